#!/usr/bin/env bash
# Benchmark: Dawnling beside a peer tray alarm clock (alarm-clock-applet) in one run
# under Xvfb, with a private PulseAudio null sink and a tray host.
#
#   sudo bench/run.sh [path/to/dawnling]      (IDLE_SECONDS=60 by default)
#
# Prints, for each program and as ratios: time from start to its window shown,
# resident memory after start, CPU wake-ups per second while idle (context switches of
# all threads); for Dawnling also the delay from firing to sound in the sink's monitor
# and from disarming to silence.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
# shellcheck source=../tests/e2e/lib.sh disable=SC1091 # followed with shellcheck -x
source "$here/../tests/e2e/lib.sh"
program=$(realpath "${1:-$here/../build/release/dawnling}")
IDLE_SECONDS=${IDLE_SECONDS:-60}
# The peer and the tools come from Debian's packages.
for p in alarm-clock-applet dbus bc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p" >/dev/null
done
"$here/../scripts/install-deps"
e2e_skip_unless Xvfb xdotool pulseaudio parec sox trayer dbus-daemon alarm-clock-applet python3
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_pulse
pactl set-sink-volume nul 32768
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; E2E_PIDS+=($p)"; })"
trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 &
E2E_PIDS+=("$!")
sleep 1

# The shell's own clock: a forked date costs milliseconds a line.
now() { echo "$EPOCHREALTIME"; }

# Starts a program, waits for its first visible window; prints "pid seconds". It runs in
# a subshell (read < <(...)): the caller adds the pid to E2E_PIDS.
start_and_time() {
  local t0 pid id
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 3000); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.005
  done
  [ -n "$id" ] || e2e_fail "no window from $1"
  echo "$pid $(echo "$(now) - $t0" | bc -l)"
}

# Ends a program started by start_and_time (not a child of this shell) and waits
# until its shutdown, which saves the settings, is over.
stop_program() {
  kill "$1" 2>/dev/null || true
  e2e_forget "$1"
  local _
  for _ in $(seq 1 200); do
    [ -e "/proc/$1" ] || return 0
    sleep 0.05
  done
  e2e_fail "program $1 did not end"
}

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

# Wake-ups per second of each process over the idle period, one line each.
wakeups() {
  python3 "$here/switches.py" snapshot "$@" >"$E2E_TMP/before"
  sleep "$IDLE_SECONDS"
  python3 "$here/switches.py" snapshot "$@" >"$E2E_TMP/after"
  python3 "$here/switches.py" delta "$E2E_TMP/before" "$E2E_TMP/after" "$IDLE_SECONDS" |
    awk '{print $2}'
}

settings() { # armed hour minute loop
  e2e_write_settings <<INI
[WakeTime]
Hour=$2
Min=$3
[Common]
WakeEnabled=$1
AutoStart=0
PlaySound=1
SndFileName=$E2E_TMP/tone.wav
RestoreSound=0
Message=bench
isCyclic=$4
INI
}

sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/tone.wav" synth 2 sine 440 vol 0.5

# 1. Start-up, memory and idle wake-ups, both programs side by side, Dawnling disarmed.
settings 0 0 0 0
read -r dpid dstart < <(start_and_time "$program")
read -r ppid pstart < <(start_and_time alarm-clock-applet)
E2E_PIDS+=("$dpid" "$ppid")
sleep 3
drss=$(rss_kib "$dpid")
prss=$(rss_kib "$ppid")
mapfile -t idle < <(wakeups "$dpid" "$ppid")
stop_program "$dpid"

# 2. Dawnling armed for a time far away: one check every 10 s.
settings 1 $(( ($(date +%-H) + 12) % 24 )) 0 0
read -r dpid _ < <(start_and_time "$program")
E2E_PIDS+=("$dpid")
sleep 3
mapfile -t armed < <(wakeups "$dpid")
stop_program "$dpid"

# 3. Firing to sound, disarming to silence, with a looped alarm. The firing moment is
#    when the program's playback stream appears on the server; the recording's first
#    sample is placed in time by watching its file start to grow.
pactl subscribe 2>/dev/null | while read -r line; do echo "$EPOCHREALTIME $line"; done >"$E2E_TMP/events" &
E2E_PIDS+=($!)
parec -d nul.monitor --latency-msec=5 --file-format=wav "$E2E_TMP/rec.wav" &
E2E_RECORDER=$!
E2E_PIDS+=("$E2E_RECORDER")
for _ in $(seq 1 2000); do
  size=$(stat -c %s "$E2E_TMP/rec.wav" 2>/dev/null || echo 0)
  [ "$size" -gt 200 ] && break
  sleep 0.001
done
seen=$(now)
# Armed for the current minute, with the first check (10 s after start) inside it.
[ "$(date +%-S)" -gt 40 ] && sleep $((62 - $(date +%-S)))
settings 1 "$(date +%-H)" "$(date +%-M)" 1
read -r dpid _ < <(start_and_time "$program")
E2E_PIDS+=("$dpid")
main=$(xdotool search --onlyvisible --name 'Рассветник v0.1 alpha' | head -n 1)
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire"
# A looped sound returns at once, so the box can show before the stream is on the server.
stream_seen() {
  fired=$(awk "/'new' on sink-input/ {print \$1; exit}" "$E2E_TMP/events")
  [ -n "$fired" ]
}
e2e_wait_for 10 stream_seen || e2e_fail "no playback stream seen"
sleep 3
disarm=$(now)
# Untick «Включить будильник» (left 24, top 80, 17 high).
xdotool mousemove --window "$main" 30 88 click 1
sleep 2
e2e_stop_recording
rec0=$(python3 "$here/analyze_recording.py" "$E2E_TMP/rec.wav" start "$seen" "$size")
onset=$(python3 "$here/analyze_recording.py" "$E2E_TMP/rec.wav" onset "$(echo "$fired - $rec0 - 0.5" | bc -l)")
silence=$(python3 "$here/analyze_recording.py" "$E2E_TMP/rec.wav" silence "$(echo "$disarm - $rec0" | bc -l)")
stop_program "$dpid"

fire_ms=$(echo "($rec0 + $onset - $fired) * 1000" | bc -l)
stop_ms=$(echo "($rec0 + $silence - $disarm) * 1000" | bc -l)

printf '\n%-40s %12s %12s %8s\n' "measure" "Dawnling" "peer" "ratio"
row() { printf '%-40s %12.3f %12.3f %8.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }
row "start to window shown (s)" "$dstart" "$pstart"
row "resident memory after start (MiB)" "$(echo "$drss / 1024" | bc -l)" "$(echo "$prss / 1024" | bc -l)"
row "idle wake-ups per second (disarmed)" "${idle[0]}" "${idle[1]}"
printf '%-40s %12.3f\n' "idle wake-ups per second (armed)" "${armed[0]}"
printf '%-40s %12.0f   (resolution about 50 ms: the null sink renders slightly ahead)\n' "firing to sound in the monitor (ms)" "$fire_ms"
printf '%-40s %12.0f\n' "disarming to silence (ms)" "$stop_ms"
echo "(peer: alarm-clock-applet $(dpkg-query -W -f='${Version}' alarm-clock-applet); idle period ${IDLE_SECONDS} s)"
