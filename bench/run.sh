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
source "$here/../tests/e2e/lib.sh"
program=$(realpath "${1:-$here/../build/dawnling}")
IDLE_SECONDS=${IDLE_SECONDS:-60}
e2e_skip_unless Xvfb xdotool pulseaudio parec sox trayer dbus-daemon alarm-clock-applet python3
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_pulse
pactl set-sink-volume nul 32768
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; E2E_PIDS+=($p)"; })"
trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 &
E2E_PIDS+=($!)
sleep 1

now() { date +%s.%N; }

# Starts a program, waits for its first visible window; prints "pid seconds".
start_and_time() {
  local t0 pid id i
  t0=$(now)
  "$@" >/dev/null 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  for i in $(seq 1 3000); do
    id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.005
  done
  [ -n "$id" ] || e2e_fail "no window from $1"
  echo "$pid $(echo "$(now) - $t0" | bc -l)"
}

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

switches() {
  local total=0 f n
  for f in /proc/"$1"/task/*/status; do
    n=$(awk '/ctxt_switches/ {s += $2} END {print s + 0}' "$f" 2>/dev/null || echo 0)
    total=$((total + n))
  done
  echo "$total"
}

# Wake-ups per second of a set of processes over the idle period.
wakeups() {
  local before=() after=() sum=0 i
  for i in "$@"; do before+=("$(switches "$i")"); done
  sleep "$IDLE_SECONDS"
  for i in "$@"; do after+=("$(switches "$i")"); done
  for i in "${!before[@]}"; do
    echo "scale=3; (${after[$i]} - ${before[$i]}) / $IDLE_SECONDS" | bc -l
  done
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
sleep 3
drss=$(rss_kib "$dpid")
prss=$(rss_kib "$ppid")
mapfile -t idle < <(wakeups "$dpid" "$ppid")
kill "$dpid"; wait "$dpid" 2>/dev/null || true

# 2. Dawnling armed for a time far away: one check every 10 s.
settings 1 $(( ($(date +%-H) + 12) % 24 )) 0 0
read -r dpid _ < <(start_and_time "$program")
sleep 3
mapfile -t armed < <(wakeups "$dpid")
kill "$dpid"; wait "$dpid" 2>/dev/null || true

# 3. Firing to sound, disarming to silence: a looped alarm, whose message box opens as
#    soon as the sound has been started.
[ "$(date +%-S)" -gt 40 ] && sleep $((62 - $(date +%-S)))
settings 1 "$(date +%-H)" "$(date +%-M)" 1
rec0=$(now)
e2e_start_recording "$E2E_TMP/rec.wav"
read -r dpid _ < <(start_and_time "$program")
main=$(xdotool search --onlyvisible --name 'Рассветник v0.1 alpha' | head -n 1)
for i in $(seq 1 6000); do
  box=$(xdotool search --onlyvisible --name '^Рассветник$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.005
done
fired=$(now)
[ -n "$box" ] || e2e_fail "the alarm did not fire"
sleep 3
disarm=$(now)
# Untick «Включить будильник» (left 24, top 80, 17 high).
xdotool mousemove --window "$main" 30 88 click 1
sleep 2
e2e_stop_recording
onset=$(python3 "$here/analyze_recording.py" "$E2E_TMP/rec.wav" onset "$(echo "$fired - $rec0 - 1" | bc -l)")
silence=$(python3 "$here/analyze_recording.py" "$E2E_TMP/rec.wav" silence "$(echo "$disarm - $rec0" | bc -l)")
kill "$dpid"; wait "$dpid" 2>/dev/null || true

fire_ms=$(echo "($rec0 + $onset - $fired) * 1000" | bc -l)
stop_ms=$(echo "($rec0 + $silence - $disarm) * 1000" | bc -l)

printf '\n%-40s %12s %12s %8s\n' "measure" "Dawnling" "peer" "ratio"
row() { printf '%-40s %12.3f %12.3f %8.2f\n' "$1" "$2" "$3" "$(echo "$2 / $3" | bc -l)"; }
row "start to window shown (s)" "$dstart" "$pstart"
row "resident memory after start (MiB)" "$(echo "$drss / 1024" | bc -l)" "$(echo "$prss / 1024" | bc -l)"
row "idle wake-ups per second (disarmed)" "${idle[0]}" "${idle[1]}"
printf '%-40s %12.3f\n' "idle wake-ups per second (armed)" "${armed[0]}"
printf '%-40s %12.0f\n' "firing to sound in the monitor (ms)" "$fire_ms"
printf '%-40s %12.0f\n' "disarming to silence (ms)" "$stop_ms"
echo "(peer: alarm-clock-applet $(dpkg-query -W -f='${Version}' alarm-clock-applet); idle period ${IDLE_SECONDS} s)"
