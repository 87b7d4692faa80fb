# Shared set-up for the end-to-end scripts: a private mount namespace whose
# /var/lib/dawnling and /etc/xdg/autostart are temporary, an X server, a tray host, a
# private PulseAudio server with a null sink, the program itself, and clean-up of
# everything started.
# Source it, then call e2e_enter_namespace "$@" first.

set -euo pipefail

E2E_PIDS=()
E2E_TMP=""
E2E_PROGRAM=""
E2E_APP=""
E2E_WIN=""
E2E_TITLE="Рассветник v0.1 alpha"
E2E_STEP="start"

e2e_fail() {
  echo "FAIL: ${E2E_STEP}: $*" >&2
  local log
  for log in "${E2E_TMP:-/nonexistent}"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log") (last lines)" >&2
    tail -n 20 "$log" >&2
  done
  exit 1
}

e2e_step() {
  E2E_STEP=$*
  echo "-- $*"
}

e2e_skip_unless() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 0
    fi
  done
}

e2e_forget() {
  local pid kept=()
  for pid in "${E2E_PIDS[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  E2E_PIDS=("${kept[@]}")
}

e2e_cleanup() {
  local pid _
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$E2E_TMP" ]; then
    umount /var/lib /etc/xdg 2>/dev/null || true
    rm -rf "$E2E_TMP"
  fi
  return 0
}

# Re-runs the calling script inside its own mount namespace (as root), with overlays
# over /var/lib and /etc/xdg so the program's machine-wide files are private. The
# first argument, if any, is the program; E2E_PROGRAM holds its resolved path.
e2e_enter_namespace() {
  if [ -z "${DAWNLING_E2E_INSIDE:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private mount namespace"; exit 0; }
    unshare -m --propagation private true 2>/dev/null ||
      { echo "SKIP: no mount namespaces here"; exit 0; }
    exec unshare -m --propagation private env DAWNLING_E2E_INSIDE=1 bash "$0" "$@"
  fi
  if [ -n "${1:-}" ]; then
    E2E_PROGRAM=$(realpath "$1")
    [ -x "$E2E_PROGRAM" ] || { echo "FAIL: $1 is not a program"; exit 1; }
  fi
  E2E_TMP=$(mktemp -d /tmp/dawnling-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  # Every unexpected failure ends the script with a FAIL line (once, from the script's
  # own shell rather than from a command substitution).
  set -E
  trap '[ "$BASHPID" = "$$" ] || exit 1; e2e_fail "line $LINENO: $BASH_COMMAND failed"' ERR
  local dir
  for dir in /var/lib /etc/xdg; do
    local key=${dir//\//_}
    mkdir -p "$E2E_TMP/ovl$key/upper" "$E2E_TMP/ovl$key/work"
    mount -t overlay overlay \
      -o "lowerdir=$dir,upperdir=$E2E_TMP/ovl$key/upper,workdir=$E2E_TMP/ovl$key/work" "$dir"
  done
  # Start from no settings and no autostart entry, whatever the machine has.
  rm -rf /var/lib/dawnling /etc/xdg/autostart/Dawnling.desktop
  # Nothing outside the namespace's own folders: the autostart folder is the overlaid
  # one, no session bus (libdbus would start one that outlives the test), no sound
  # server until e2e_start_pulse, and a home and runtime folder of our own.
  export XDG_CONFIG_DIRS=/etc/xdg
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
  export PULSE_SERVER="unix:$E2E_TMP/no-pulse-server"
  export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset SESSION_MANAGER XDG_CONFIG_HOME QT_QPA_PLATFORM
}

# Polls a command every 0.1 s for up to $1 seconds; its status at the end.
e2e_wait_for() {
  local seconds=$1 _
  shift
  for _ in $(seq 1 $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# Starts Xvfb on a display it picks itself and exports DISPLAY. -noreset: by default
# the server resets whenever its last client leaves (every xdotool call, every run of
# the program), and a client that connects during the reset is turned away.
e2e_start_x() {
  local file="$E2E_TMP/display"
  : >"$file"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$file" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 30 test -s "$file" || { cat "$E2E_TMP/xvfb.log" >&2; e2e_fail "Xvfb did not start"; }
  DISPLAY=":$(head -n 1 "$file")"
  export DISPLAY
  e2e_wait_for 30 xdpyinfo >/dev/null 2>&1 || e2e_fail "Xvfb does not answer on $DISPLAY"
}

# Starts trayer, an XEmbed tray host, along the top edge; E2E_TRAYER is its pid.
e2e_start_tray() {
  trayer --edge top --align left --widthtype pixel --width 100 --height 32 \
    --transparent false >>"$E2E_TMP/trayer.log" 2>&1 &
  E2E_TRAYER=$!
  E2E_PIDS+=("$E2E_TRAYER")
  e2e_wait_for 20 xdotool search --name '^panel$' >/dev/null 2>&1 || e2e_fail "trayer shows no panel"
}

# Starts a private PulseAudio server with the null sink "nul" and points clients at it.
e2e_start_pulse() {
  local run="$E2E_TMP/pulse-run" home="$E2E_TMP/pulse-home"
  mkdir -p "$run" "$home"
  chmod 700 "$run"
  env -u DISPLAY XDG_RUNTIME_DIR="$run" HOME="$home" \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --load="module-null-sink sink_name=nul ${1:-}" --load=module-native-protocol-unix \
    >"$E2E_TMP/pulse.log" 2>&1 &
  E2E_PIDS+=("$!")
  export PULSE_SERVER="unix:$run/pulse/native"
  e2e_wait_for 20 pactl info >/dev/null 2>&1 || { cat "$E2E_TMP/pulse.log" >&2; e2e_fail "PulseAudio did not start"; }
}

# Records the null sink's monitor into a file until e2e_stop_recording. The sink plays
# late unless a low-latency recorder runs: returns once samples arrive, then gives the
# stream a moment to settle.
e2e_start_recording() {
  E2E_RECORDING=$1
  parec -d nul.monitor --latency-msec=20 --file-format=wav "$1" &
  E2E_RECORDER=$!
  E2E_PIDS+=("$E2E_RECORDER")
  e2e_wait_for 20 _e2e_recorded_more_than 0.1 || e2e_fail "parec records nothing"
  sleep 0.5
}

e2e_stop_recording() {
  kill -INT "$E2E_RECORDER" 2>/dev/null || true
  wait "$E2E_RECORDER" 2>/dev/null || true
  e2e_forget "$E2E_RECORDER"
}

# Seconds recorded so far into the running recording (16-bit stereo at 44100 Hz,
# parec's defaults, after a 44-byte header).
e2e_recorded_seconds() {
  local size
  size=$(stat -c %s "$E2E_RECORDING" 2>/dev/null || echo 44)
  awk -v s="$size" 'BEGIN { printf "%.3f\n", (s - 44) / (44100 * 4) }'
}

# Whether more than $1 seconds have been recorded since second $2 (default 0).
_e2e_recorded_more_than() {
  awk -v now="$(e2e_recorded_seconds)" -v from="${2:-0}" -v d="$1" \
    'BEGIN { exit !(now - from > d) }'
}
e2e_recorded_since() { _e2e_recorded_more_than "$2" "$1"; } # since second $1, more than $2 s

# Prints the peak amplitude of a recording, or of its part from $2 seconds for $3
# seconds (0 for silence, 1 for full scale).
e2e_peak() {
  local trim=()
  [ -n "${2:-}" ] && trim=(trim "$2" ${3:+"$3"})
  sox "$1" -n "${trim[@]}" stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

# Waits until a window whose name matches the pattern is mapped; prints its id.
e2e_wait_window() {
  local pattern=$1 seconds=${2:-20} id _
  for _ in $(seq 1 $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

e2e_map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
e2e_viewable() { [ "$(e2e_map_state "$1")" = IsViewable ]; }
e2e_unmapped() { [ "$(e2e_map_state "$1")" = IsUnMapped ]; }
e2e_hidden() { ! e2e_viewable "$1"; } # unmapped or destroyed

# Starts the program in the background (output in program.log); E2E_APP is its pid and
# E2E_WIN its main window once that is shown.
e2e_start_program() {
  "${1:-$E2E_PROGRAM}" >>"$E2E_TMP/program.log" 2>&1 &
  E2E_APP=$!
  E2E_PIDS+=("$E2E_APP")
  e2e_wait_for 60 _e2e_main_window || e2e_fail "no main window \"$E2E_TITLE\""
  e2e_wait_for 30 _e2e_painted || e2e_fail "the main window is not drawn"
}

_e2e_main_window() {
  kill -0 "$E2E_APP" 2>/dev/null || e2e_fail "the program ended at start"
  E2E_WIN=$(xdotool search --onlyvisible --name "^$E2E_TITLE\$" 2>/dev/null | head -n 1) &&
    [ -n "$E2E_WIN" ]
}

# Drawn: mostly the light button face rather than an unpainted window's black.
_e2e_painted() {
  local mean
  mean=$(import -window "$E2E_WIN" -colorspace gray -format '%[fx:mean]' info: 2>/dev/null) &&
    awk -v m="$mean" 'BEGIN { exit !(m > 0.5) }'
}

# Waits up to $1 seconds (default 30) for the program to end; fails unless it ended
# with exit code 0.
e2e_wait_exit() {
  local seconds=${1:-30} rc=0
  e2e_wait_for "$seconds" _e2e_ended || e2e_fail "the program is still running"
  wait "$E2E_APP" || rc=$?
  e2e_forget "$E2E_APP"
  [ "$rc" -eq 0 ] || e2e_fail "the program ended with exit code $rc"
}

_e2e_ended() { ! kill -0 "$E2E_APP" 2>/dev/null; }

# Clicks the left button at a point of a window, in pixels from its top-left corner.
e2e_click() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# Places of the main window's controls (centre of their left part, window-relative).
# shellcheck disable=SC2034 # used by the scripts
{
  E2E_CHECKBOX3=(30 88)  # "Включить будильник"
  E2E_CHECKBOX1=(30 136) # "Запускаться вместе с Windows"
  E2E_CHECKBOX5=(30 288) # "Восстанавливать громкость"
  E2E_BUTTON3=(284 240)  # "Свернуть"
  E2E_BUTTON4=(284 324)  # "Выход"
}

# Whether the check box whose indicator is at a point of the main window is ticked, as
# the screen shows it: a tick mark darkens the middle of the white indicator.
_e2e_indicator() {
  local mean
  mean=$(import -window "$E2E_WIN" -crop "8x8+$(($2 - 4))+$(($3 - 4))" +repage \
    -colorspace gray -format '%[fx:mean]' info: 2>/dev/null) || return 1
  [ -n "$mean" ] && awk -v m="$mean" -v want="$1" 'BEGIN { exit !((m < 0.9) == want) }'
}
e2e_ticked() { _e2e_indicator 1 "$@"; }
e2e_unticked() { _e2e_indicator 0 "$@"; }

# Clicks a check box of the main window and waits until its tick has flipped on screen.
e2e_toggle() {
  local after=e2e_ticked
  e2e_ticked "$1" "$2" && after=e2e_unticked
  e2e_click "$E2E_WIN" "$1" "$2"
  e2e_wait_for 20 "$after" "$1" "$2" || e2e_fail "the check box at $1,$2 did not change"
}

# "Выход" on the main window; the program must end with exit code 0.
e2e_quit() {
  e2e_click "$E2E_WIN" "${E2E_BUTTON4[@]}"
  e2e_wait_exit 30
}

# Writes a settings file with CR LF line ends from "key=value" lines on stdin,
# section headings included.
e2e_write_settings() {
  mkdir -p /var/lib/dawnling
  sed 's/$/\r/' >/var/lib/dawnling/sleeper.ini
}

# Settings that arm the alarm for the current minute, with a sound file played once
# (isCyclic 0) or looped (1). The first check comes 10 s after start, so this waits
# for the next minute when the current one is too far on.
# Sound set-up shared by the alarm scripts (after e2e_enter_namespace): X, a private
# sink at full volume, a 440 Hz tone of the given seconds in $E2E_TMP/tone.wav, and
# settings armed for the current minute, looped or not (1/0).
E2E_ANALYZE="$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../bench/analyze_recording.py")"
e2e_alarm_setup() {
  e2e_start_x
  e2e_start_pulse
  pactl set-sink-volume nul 65536
  sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/tone.wav" synth "$1" sine 440 vol 0.5
  e2e_write_alarm_settings "$E2E_TMP/tone.wav" "$2"
}

e2e_write_alarm_settings() {
  if [ "$(date +%-S)" -gt 35 ]; then
    sleep $((61 - $(date +%-S)))
  fi
  e2e_write_settings <<INI
[WakeTime]
Hour=$(date +%-H)
Min=$(date +%-M)
[Common]
WakeEnabled=1
AutoStart=0
PlaySound=1
SndFileName=$1
RestoreSound=0
Message=Подъём!
isCyclic=$2
INI
}

# Fails unless two files are equal byte for byte; shows both when they are not.
e2e_expect_file() {
  local actual=$1 expected=$2
  [ -f "$actual" ] || e2e_fail "$actual is missing"
  cmp -s "$actual" "$expected" && return 0
  echo "--- expected ($expected)" >&2
  cat -A "$expected" >&2
  echo "--- found ($actual)" >&2
  cat -A "$actual" >&2
  e2e_fail "$actual differs from what was expected"
}
