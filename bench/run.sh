#!/usr/bin/env bash
# Benchmark: Dawnling beside its floor (bench/floor: the least a Qt 6 tray program with a
# window of its size and a line of Cyrillic text costs, built like the release preset)
# and a peer tray alarm clock (Debian's alarm-clock-applet), in interleaved rounds under
# Xvfb with a private PulseAudio null sink, a tray host and a private session bus.
#
#   sudo bench/run.sh [path/to/dawnling]      (ROUNDS=5, IDLE_SECONDS=60 by default)
#
# Each program's first start ever (a fresh home, a fresh settings folder) is measured
# once; then every round starts each program again, warm, in a rotating order. Prints
# min / median / max of each figure and the ratios of the medians: start to the main
# window shown (found by its title), resident memory and CPU time 2 s after it, the start
# with the sound server not answering, CPU wake-ups per second while idle (context
# switches of all threads), and for Dawnling the delay from firing to sound in the sink's
# monitor and from disarming to silence. Packages it installs are purged afterwards, so
# the machine is left as it was found.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
# shellcheck source=../tests/e2e/lib.sh disable=SC1091 # followed with shellcheck -x
source "$here/../tests/e2e/lib.sh"
program=$(realpath "${1:-$here/../build/release/dawnling}")
ROUNDS=${ROUNDS:-5}
IDLE_SECONDS=${IDLE_SECONDS:-60}
floor_build="$here/../build/bench-floor"

if [ -z "${DAWNLING_E2E_INSIDE:-}" ] && [ -z "${BENCH_PREPARED:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "run it as root (a private mount namespace)" >&2; exit 1; }
  installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}' | sort; }
  before=$(installed)
  # shellcheck disable=SC2317 # run by the trap
  put_back() {
    local added
    mapfile -t added < <(comm -13 <(echo "$before") <(installed))
    if [ ${#added[@]} -gt 0 ]; then
      echo "(purging what the benchmark installed: ${added[*]})"
      DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${added[@]}" >/dev/null
    fi
  }
  trap put_back EXIT
  for p in alarm-clock-applet dbus bc; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p" >/dev/null
  done
  "$here/../scripts/install-deps"
  cmake -S "$here/floor" -B "$floor_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$floor_build" >/dev/null
  BENCH_PREPARED=1 bash "$0" "$@"
  exit
fi

e2e_skip_unless Xvfb xdotool xev pulseaudio parec sox trayer dbus-daemon alarm-clock-applet python3 bc
e2e_faketime_library >/dev/null || { echo "libfaketime is missing (package faketime)" >&2; exit 1; }
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_pulse
pactl set-sink-volume nul 32768
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  { read -r a; read -r p; echo "export DBUS_SESSION_BUS_ADDRESS='$a'; E2E_PIDS+=($p)"; })"
trayer --edge top --align right --widthtype pixel --width 120 --height 32 >/dev/null 2>&1 &
E2E_PIDS+=("$!")
sleep 1

results="$E2E_TMP/results.txt"
: >"$results"
# The shell's own clock: a forked date costs milliseconds a line.
now() { echo "$EPOCHREALTIME"; }
record() { echo "$1 $2 $3" >>"$results"; }

# When each top-level window is mapped (with no window manager, that is when it shows),
# stamped as the X server reports it: looking for a window by its title takes a few
# milliseconds a look, which would add up to 15 ms to a start. Lines: "<time> <window>".
maps="$E2E_TMP/maps.txt"
: >"$maps"
xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
  case $line in
    MapNotify*)
      IFS= read -r line # "    event 0x..., window 0x..., override NO"
      line=${line#*window }
      echo "$EPOCHREALTIME ${line%%,*}" >>"$maps"
      ;;
  esac
done &
E2E_PIDS+=("$!")
sleep 0.5

# Each program: how it is started and the title of its main window. The peer's title is
# its English one.
command_of() {
  case $1 in
    dawnling) echo "$program" ;;
    floor) echo "$floor_build/bench_floor" ;;
    peer) echo alarm-clock-applet ;;
  esac
}
title_of() {
  case $1 in
    dawnling) echo '^Рассветник v0\.1 alpha$' ;;
    floor) echo '^Floor$' ;;
    peer) echo '^Alarms$' ;;
  esac
}

# Starts program $1 with the home $2; waits for its main window. Sets pid and seconds.
start_and_time() {
  local t0 id="" title _
  title=$(title_of "$1")
  t0=$(now)
  env HOME="$2" LC_ALL=C.UTF-8 "$(command_of "$1")" >/dev/null 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
  for _ in $(seq 1 3000); do
    id=$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.005
  done
  [ -n "$id" ] || e2e_fail "no main window from $1"
  local found mapped="" window
  found=$(now)
  window=$(printf '0x%x' "$id")
  for _ in $(seq 1 50); do # the watcher's line can come just after the window was found
    mapped=$(awk -v w="$window" -v t0="$t0" '$2 == w && $1 >= t0 {print $1; exit}' "$maps")
    [ -n "$mapped" ] && break
    sleep 0.01
  done
  [ -n "$mapped" ] || echo "(no map event seen for $1: timed by the search)" >&2
  seconds=$(echo "${mapped:-$found} - $t0" | bc -l)
}

# Ends a program and waits until its shutdown, which saves the settings, is over.
stop_program() {
  kill "$1" 2>/dev/null || true
  e2e_wait_for 10 _ended "$1" || e2e_fail "program $1 did not end"
  wait "$1" 2>/dev/null || true
  e2e_forget "$1"
}
_ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

rss_mib() { awk '/^VmRSS/ {printf "%.1f\n", $2 / 1024}' "/proc/$1/status"; }
# CPU time of all its threads in ms, to the nanosecond (the scheduler's own count; the
# clock ticks of /proc/PID/stat come in steps of 10 ms).
cpu_ms() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ns += $1} END {printf "%.1f\n", ns / 1e6}'; }

# One start of program $1 with home $2, figures recorded with the prefix $3.
measure() {
  local pid seconds
  start_and_time "$1" "$2"
  sleep 2
  record "$1" "${3}start_s" "$seconds"
  record "$1" "${3}rss_mib" "$(rss_mib "$pid")"
  [ -n "$3" ] || record "$1" cpu_ms "$(cpu_ms "$pid")"
  stop_program "$pid"
  sleep 1
}

# Wake-ups per second of each process over $1 seconds, one line each.
wakeups() {
  local seconds=$1
  shift
  python3 "$here/switches.py" snapshot "$@" >"$E2E_TMP/before"
  sleep "$seconds"
  python3 "$here/switches.py" snapshot "$@" >"$E2E_TMP/after"
  python3 "$here/switches.py" delta "$E2E_TMP/before" "$E2E_TMP/after" "$seconds" |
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
programs=(dawnling floor peer)

# 1. The first start ever of each: a fresh home (the peer migrates its settings then) and
#    no settings file. Each keeps that home for its later starts.
rm -f /var/lib/dawnling/sleeper.ini
for p in "${programs[@]}"; do
  mkdir -p "$E2E_TMP/home-$p"
  measure "$p" "$E2E_TMP/home-$p" first_
done

# 2. Warm starts in interleaved rounds, Dawnling disarmed.
settings 0 0 0 0
for round in $(seq 0 $((ROUNDS - 1))); do
  for i in 0 1 2; do
    p=${programs[$(((round + i) % 3))]}
    measure "$p" "$E2E_TMP/home-$p" ""
  done
done

# 3. Dawnling started while its sound server does not answer.
for _ in $(seq 1 "$ROUNDS"); do
  e2e_sound_stop
  start_and_time dawnling "$E2E_TMP/home-dawnling"
  record dawnling stalled_start_s "$seconds"
  e2e_sound_continue
  stop_program "$pid"
  sleep 1
done

# 4. Idle wake-ups: all three side by side, Dawnling disarmed; then Dawnling armed for a
#    time far away (one check every 10 s).
pids=()
for p in "${programs[@]}"; do
  start_and_time "$p" "$E2E_TMP/home-$p"
  pids+=("$pid")
done
sleep 3
mapfile -t idle < <(wakeups "$IDLE_SECONDS" "${pids[@]}")
for i in 0 1 2; do
  record "${programs[$i]}" idle_wakeups "${idle[$i]}"
  stop_program "${pids[$i]}"
done
settings 1 $((($(date +%-H) + 12) % 24)) 0 0
start_and_time dawnling "$E2E_TMP/home-dawnling"
sleep 3
mapfile -t armed < <(wakeups "$IDLE_SECONDS" "$pid")
record dawnling armed_wakeups "${armed[0]}"
stop_program "$pid"

# 5. Wake-ups while a looped alarm rings (RINGING_SECONDS, 10; all of Dawnling's threads),
#    with nothing recording the sink: a recorder at a low latency makes the sink, and so
#    every stream on it, run at that latency. The program's clock is set to the wake
#    minute (libfaketime), so it fires at its first check.
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1
env HOME="$E2E_TMP/home-dawnling" LC_ALL=C.UTF-8 "$E2E_START" >/dev/null 2>&1 &
pid=$!
E2E_PIDS+=("$pid")
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire"
sleep 2
mapfile -t ringing < <(wakeups "${RINGING_SECONDS:-10}" "$pid")
record dawnling ringing_wakeups "${ringing[0]}"
stop_program "$pid"
sleep 1

# 6. Firing to sound, disarming to silence, with a looped alarm. The firing moment is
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
start_and_time dawnling "$E2E_TMP/home-dawnling"
main=$(xdotool search --all --onlyvisible --pid "$pid" --name "$(title_of dawnling)" | head -n 1)
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire"
# A looped sound returns at once, so the box can show before the stream is on the server.
stream_seen() {
  fired=$(python3 "$here/figures.py" first-stream "$E2E_TMP/events")
  [ "$fired" != none ]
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
stop_program "$pid"
record dawnling fire_ms "$(echo "($rec0 + $onset - $fired) * 1000" | bc -l)"
record dawnling disarm_ms "$(echo "($rec0 + $silence - $disarm) * 1000" | bc -l)"

echo
python3 "$here/figures.py" table "$results"
echo
echo "(peer: alarm-clock-applet $(dpkg-query -W -f='${Version}' alarm-clock-applet); $ROUNDS rounds;" \
  "idle period ${IDLE_SECONDS} s; firing and disarming: resolution about 50 ms, the null sink" \
  "renders slightly ahead)"
cp "$results" "${BENCH_RESULTS:-/tmp/dawnling-bench-results.txt}" 2>/dev/null || true
