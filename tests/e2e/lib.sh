# shellcheck shell=bash
# Shared set-up for the end-to-end scripts: a private mount namespace whose
# /var/lib/dawnling and /etc/xdg/autostart are temporary, an X server, a window manager
# (openbox), an XEmbed tray (trayer), a private session bus with a StatusNotifierItem
# host (Xfce's status tray), a private PulseAudio server with a null sink, the program
# itself, and clean-up of everything started; and looks at what a user and the desktop
# see: window states as the window manager and a taskbar keep them, the tray icon, its
# StatusNotifierItem and DBusMenu.
# Source it, then call e2e_enter_namespace "$@" first.

set -euo pipefail

E2E_PIDS=()
E2E_TMP=""
E2E_PROGRAM=""
E2E_APP=""
E2E_WIN=""
E2E_TITLE="Рассветник v0.1 alpha"
E2E_STEP="start"
E2E_SHOTS="" # where e2e_sway_screenshot saves, once sway runs
# The sound server behind e2e_start_pulse: pulseaudio, or pipewire (PipeWire with
# pipewire-pulse and WirePlumber). tests/CMakeLists.txt sets it for the variants a script
# asks for in its "# sound-servers:" line.
E2E_SOUND_SERVER=${E2E_SOUND_SERVER:-pulseaudio}
E2E_PIPEWIRE_SINK=nul # the PipeWire stack's sink, named by its configuration
case $E2E_SOUND_SERVER in
  pulseaudio | pipewire) ;;
  *) echo "FAIL: unknown sound server \"$E2E_SOUND_SERVER\"" >&2 && exit 1 ;;
esac
E2E_SOUND_PIDS=()

# A sleep without a process. The scripts poll every 0.1 s, thousands of times in a run of
# the suite, and a forked sleep costs several milliseconds of CPU each on a loaded
# machine: the polls alone kept a core busy. read times out on a pipe that this shell
# holds both ends of, so nothing ever arrives.
exec {_E2E_NAP}<> <(:)
sleep() { read -r -t "$1" -u "$_E2E_NAP" _ || :; }

e2e_fail() {
  echo "FAIL: ${E2E_STEP}: $*" >&2
  local log
  # On a Wayland desktop, what the screen showed (e2e_start_sway).
  if [ -n "$E2E_SHOTS" ]; then e2e_sway_screenshot failed >&2 || true; fi
  for log in "${E2E_TMP:-/nonexistent}"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log") (last lines)" >&2
    tail -n 20 "$log" >&2
  done
  e2e_display_windows >&2
  e2e_program_stacks >&2
  # Everything the script made (recordings, every log), for a look afterwards.
  if [ -n "${E2E_KEEP:-}" ] && [ -n "${E2E_TMP:-}" ]; then
    mkdir -p "$E2E_KEEP" && cp -a "$E2E_TMP" "$E2E_KEEP/$(basename "$0" .sh)-$$" 2>/dev/null &&
      echo "--- kept in $E2E_KEEP/$(basename "$0" .sh)-$$" >&2
  fi
  exit 1
}

# The X display's windows that have a name (the program's among them), each with its map
# state, and the window manager's view of the program's: what a wait for a window saw.
e2e_display_windows() {
  [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null || return 0
  local id name
  echo "--- the windows of $DISPLAY that have a name"
  xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": .*/\1 \2/p' |
    head -n 40 | while read -r id name; do
      echo "$id \"$name\": $(e2e_map_state "$id")"
      if [ -n "${E2E_APP:-}" ] && [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$E2E_APP" ]; then
        echo "  $(e2e_window_report "$id" 2>/dev/null)"
      fi
    done
}

# Where each thread of the still-running program is, when the program is still running:
# a hang shows itself here rather than as a wait that timed out.
e2e_program_stacks() {
  [ -n "${E2E_APP:-}" ] && kill -0 "$E2E_APP" 2>/dev/null && command -v gdb >/dev/null || return 0
  echo "--- the program's threads"
  timeout 60 gdb -p "$E2E_APP" -batch -nx -ex 'set print frame-arguments none' \
    -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(Thread|#)' || true
}

e2e_step() {
  E2E_STEP=$*
  echo "-- $*"
}

e2e_skip_unless() {
  local tool
  for tool in "$@"; do
    # A script names the sound server it needs as "pulseaudio": on a PipeWire run that
    # stands for the PipeWire stack.
    if [ "$tool" = pulseaudio ] && [ "$E2E_SOUND_SERVER" = pipewire ]; then
      e2e_skip_unless pipewire pipewire-pulse wireplumber dbus-daemon
      continue
    fi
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
    umount /var/lib /etc/xdg /var/cache/fontconfig 2>/dev/null || true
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
  # No library is unloaded in any process of the script (tests/support/keep_modules.cpp):
  # the program's leak check then sees the globals of every library it loaded.
  if [ -n "${E2E_KEEP_MODULES:-}" ] && [ -r "$E2E_KEEP_MODULES" ]; then
    export LD_PRELOAD="$E2E_KEEP_MODULES${LD_PRELOAD:+:$LD_PRELOAD}"
  fi
  # Every unexpected failure ends the script with a FAIL line (once, from the script's
  # own shell rather than from a command substitution).
  set -E
  trap '[ "$BASHPID" = "$$" ] || exit 1; e2e_fail "line $LINENO: $BASH_COMMAND failed"' ERR
  local dir
  # Fontconfig's cache too: a program that writes it (one with a clock in the past finds it
  # stale) must not make every later program on the machine scan the fonts again.
  for dir in /var/lib /etc/xdg /var/cache/fontconfig; do
    [ -d "$dir" ] || continue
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
  # Nor the machine's system bus: its login manager would take the program's inhibitor.
  export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
  export PULSE_SERVER="unix:$E2E_TMP/no-pulse-server"
  export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  unset SESSION_MANAGER XDG_CONFIG_HOME QT_QPA_PLATFORM
  # Nor the caller's desktop: a platform theme of its own can change how Qt shows its
  # tray icon, and a Wayland session turns Qt away from Xvfb.
  unset XDG_CURRENT_DESKTOP DESKTOP_SESSION QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY \
    XDG_SESSION_TYPE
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

# Starts Xvfb on a display it picks itself and exports DISPLAY (E2E_XVFB is its pid).
# -noreset: by default
# the server resets whenever its last client leaves (every xdotool call, every run of
# the program), and a client that connects during the reset is turned away.
e2e_start_x() {
  local file="$E2E_TMP/display"
  : >"$file"
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$file" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  E2E_XVFB=$!
  E2E_PIDS+=("$E2E_XVFB")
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

# Starts a private sound server with the null sink "nul" (stereo) as its default output
# and points clients at it: PulseAudio, or the PipeWire stack (E2E_SOUND_SERVER). An
# argument, if any, adds to the sink's module arguments ("rate=48000"). Called again after
# e2e_sound_kill_pulse, it starts the server anew on the same socket. E2E_PULSE is the pid
# of the process that serves the clients' socket; E2E_SOUND_PIDS are all of the server's.
# shellcheck disable=SC2120 # the argument is optional
e2e_start_pulse() {
  local run="$E2E_TMP/pulse-run" home="$E2E_TMP/pulse-home"
  mkdir -p "$run" "$home"
  chmod 700 "$run"
  export PULSE_SERVER="unix:$run/pulse/native"
  if [ "$E2E_SOUND_SERVER" = pipewire ]; then
    _e2e_start_pipewire "$run" "$home" "${1:-}"
    return
  fi
  env -u DISPLAY XDG_RUNTIME_DIR="$run" HOME="$home" \
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no \
    --load="module-null-sink sink_name=nul ${1:-}" --load=module-native-protocol-unix \
    >>"$E2E_TMP/pulse.log" 2>&1 &
  E2E_PULSE=$!
  E2E_SOUND_PIDS=("$E2E_PULSE")
  E2E_PIDS+=("$E2E_PULSE")
  e2e_wait_for 20 pactl info >/dev/null 2>&1 || { cat "$E2E_TMP/pulse.log" >&2; e2e_fail "PulseAudio did not start"; }
}

# The PipeWire stack as a desktop runs it: pipewire, WirePlumber as its session manager
# and pipewire-pulse serving the PulseAudio socket, in the runtime folder $1 with the home
# $2. Nothing of the machine's user is read: configuration, state and data folders are
# the test's own, and the sinks come from a fragment there. WirePlumber watches no
# devices, so no real sound card is opened. It needs a session bus: the script's own if
# it has one, otherwise one of the stack's own (the program is not pointed at it).
_e2e_start_pipewire() {
  local run=$1 home=$2 conf="$E2E_TMP/pipewire-conf" bus
  _e2e_pipewire_config "$conf" "$3"
  bus=$DBUS_SESSION_BUS_ADDRESS
  if [ "$bus" = unix:path=/nonexistent ]; then
    [ -n "${E2E_SOUND_BUS:-}" ] || _e2e_start_sound_bus
    bus=$E2E_SOUND_BUS
  fi
  local env=(env -u DISPLAY -u PIPEWIRE_CONFIG_DIR -u PIPEWIRE_CONFIG_NAME -u PIPEWIRE_REMOTE
    -u PIPEWIRE_RUNTIME_DIR -u WIREPLUMBER_CONFIG_DIR -u WIREPLUMBER_DATA_DIR
    -u PULSE_RUNTIME_PATH -u PULSE_SERVER XDG_RUNTIME_DIR="$run" HOME="$home"
    XDG_CONFIG_HOME="$conf" XDG_STATE_HOME="$home/state" XDG_DATA_HOME="$home/data"
    DBUS_SESSION_BUS_ADDRESS="$bus")
  # A killed server leaves its socket behind; the new one would replace it, but the
  # wait below must see the new one.
  rm -f "$run/pipewire-0"
  "${env[@]}" pipewire >>"$E2E_TMP/pipewire.log" 2>&1 &
  E2E_SOUND_PIDS=("$!")
  E2E_PIDS+=("$!")
  e2e_wait_for 20 test -S "$run/pipewire-0" || e2e_fail "pipewire did not start"
  "${env[@]}" wireplumber >>"$E2E_TMP/wireplumber.log" 2>&1 &
  E2E_SOUND_PIDS+=("$!")
  E2E_PIDS+=("$!")
  # pipewire-pulse moves the clients' sound between its real-time thread and its main
  # thread, which on a loaded test machine falls behind by more than a stream's buffer:
  # the main thread runs real-time too (PulseAudio keeps up without).
  "${env[@]}" chrt --rr 10 pipewire-pulse >>"$E2E_TMP/pipewire-pulse.log" 2>&1 &
  E2E_PULSE=$!
  E2E_SOUND_PIDS+=("$E2E_PULSE")
  E2E_PIDS+=("$E2E_PULSE")
  # Ready once the socket answers and WirePlumber has made the sink the default, which
  # is when it links new streams to it.
  e2e_wait_for 20 _e2e_pipewire_ready ||
    e2e_fail "the PipeWire stack did not start: $(pactl info 2>&1 | grep -i 'default sink\|error')"
}
_e2e_pipewire_ready() { [ "$(pactl get-default-sink 2>/dev/null)" = "$E2E_PIPEWIRE_SINK" ]; }

# A session bus for the sound stack alone, kept beyond the stack's restarts.
_e2e_start_sound_bus() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$E2E_TMP/sound-bus" \
    >>"$E2E_TMP/sound-bus.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 20 test -S "$E2E_TMP/sound-bus" || e2e_fail "the sound stack's bus did not start"
  E2E_SOUND_BUS="unix:path=$E2E_TMP/sound-bus"
}

# The stack's private configuration in $1: the null sink "nul" (PulseAudio's null sink's
# arguments $2 turned into node properties) and WirePlumber without device monitors.
_e2e_pipewire_config() {
  local conf=$1 props="" arg position="FL FR" map name sink=nul description=nul
  for arg in $2; do
    case $arg in
      rate=*) props+=" audio.rate = ${arg#*=}" ;;
      sink_name=*) sink=${arg#*=} description=$sink ;;
      sink_properties=device.description=*) description=${arg#*description=} ;;
      channels=*) ;; # the channel map names them
      channel_map=*)
        position=""
        map=${arg#*=}
        for name in ${map//,/ }; do
          case $name in
            front-left) position+=" FL" ;;
            front-right) position+=" FR" ;;
            front-center) position+=" FC" ;;
            lfe) position+=" LFE" ;;
            rear-left) position+=" RL" ;;
            rear-right) position+=" RR" ;;
            side-left) position+=" SL" ;;
            side-right) position+=" SR" ;;
            *) e2e_fail "the channel $name has no PipeWire name in lib.sh" ;;
          esac
        done
        ;;
      *) e2e_fail "the sink argument $arg has no PipeWire form in lib.sh" ;;
    esac
  done
  E2E_PIPEWIRE_SINK=$sink
  mkdir -p "$conf/pipewire/pipewire.conf.d" "$conf/wireplumber/main.lua.d" \
    "$conf/wireplumber/bluetooth.lua.d"
  # The monitor carries the sink's volume, as PulseAudio's does: a recording hears
  # the level the program sets. The graph's period is 2048 frames (43 ms), the most
  # PipeWire allows by default: every node must do its part within each period or the
  # sink plays silence for it, and with the recorder's low latency the period would be
  # 10 ms, which a loaded test machine does not keep.
  cat >"$conf/pipewire/pipewire.conf.d/50-null-sink.conf" <<CONF
context.properties = {
  default.clock.min-quantum = 2048
}
context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = $sink
      node.description = $description
      media.class = Audio/Sink
      audio.position = [ $position ]
      monitor.channel-volumes = true
      object.linger = true$props
    }
  }
]
CONF
  cat >"$conf/wireplumber/main.lua.d/80-no-devices.lua" <<LUA
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
LUA
  echo "bluez_monitor.enabled = false" >"$conf/wireplumber/bluetooth.lua.d/80-no-devices.lua"
}

# Stops the sound server (SIGSTOP), as a server that does not answer, until
# e2e_sound_continue. PipeWire: pipewire-pulse, which serves the socket, and pipewire,
# the graph behind it.
e2e_sound_stop() {
  kill -STOP "$E2E_PULSE"
  [ "$E2E_SOUND_SERVER" != pipewire ] || kill -STOP "${E2E_SOUND_PIDS[0]}"
}
e2e_sound_continue() {
  [ "$E2E_SOUND_SERVER" != pipewire ] || kill -CONT "${E2E_SOUND_PIDS[0]}"
  kill -CONT "$E2E_PULSE"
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

# Starts the program (or the program file given; E2E_START when set) in the background
# (output in program.log); E2E_APP is its pid and E2E_WIN its main window once that is shown.
# shellcheck disable=SC2120 # the argument is optional
e2e_start_program() {
  "${1:-${E2E_START:-$E2E_PROGRAM}}" >>"$E2E_TMP/program.log" 2>&1 &
  E2E_APP=$!
  E2E_PIDS+=("$E2E_APP")
  e2e_wait_for 60 _e2e_main_window || e2e_fail "no main window \"$E2E_TITLE\""
  e2e_wait_for 30 e2e_painted || e2e_fail "the main window is not drawn"
}

_e2e_main_window() {
  kill -0 "$E2E_APP" 2>/dev/null || e2e_fail "the program ended at start"
  E2E_WIN=$(xdotool search --onlyvisible --name "^$E2E_TITLE\$" 2>/dev/null | head -n 1) &&
    [ -n "$E2E_WIN" ]
}

# Whether a window (default: the main window) is drawn: mostly the light button face
# rather than an unpainted window's black.
e2e_painted() {
  local mean
  mean=$(import -window "${1:-$E2E_WIN}" -colorspace gray -format '%[fx:mean]' info: 2>/dev/null) &&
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

# Sound set-up shared by the alarm scripts (after e2e_enter_namespace): X, a private
# sink at full volume, a 440 Hz tone of the given seconds in $E2E_TMP/tone.wav, and
# settings armed for the current minute, looped or not (1/0).
# shellcheck disable=SC2034 # used by the scripts
E2E_ANALYZE="$(realpath "$(dirname "${BASH_SOURCE[0]}")/../../bench/analyze_recording.py")"
e2e_alarm_setup() {
  e2e_start_x
  e2e_start_pulse
  pactl set-sink-volume nul 65536
  e2e_tone "$E2E_TMP/tone.wav" "$1"
  e2e_write_alarm_settings "$E2E_TMP/tone.wav" "$2"
}

# A 440 Hz tone of $2 seconds at half scale, in the wave file $1.
e2e_tone() { sox -n -r 44100 -c 2 -b 16 "$1" synth "$2" sine 440 vol 0.5; }

# Unticks «Включить будильник» in the main window and waits until it shows unticked.
e2e_disarm() {
  e2e_click "$E2E_WIN" "${E2E_CHECKBOX3[@]}"
  e2e_wait_for 20 e2e_unticked "${E2E_CHECKBOX3[@]}" || e2e_fail "could not disarm"
}

# Settings that arm the alarm, with a sound file $1 played once (isCyclic 0) or looped
# (1) as $2 says, and the restore option $3 (default 0), for a wake minute two hours
# ahead that only the program's own wall clock reaches: from here on e2e_start_program
# starts the program (E2E_START) with a libfaketime clock that shows a few seconds into
# the wake minute at its start, so its first check, 10 s after the start, falls inside
# the minute unless the start takes most of a minute, and no script waits for a real
# minute. Only the wall clock is offset, and it runs on: Qt's timers and the sound run on
# the real monotonic clock, and libpulse ages its timing information on the wall clock,
# so a clock that stood still would show as gaps in the sound.
E2E_START=""
e2e_write_alarm_settings() {
  local wake
  wake=$(($(date +%s) / 60 * 60 + 2 * 3600))
  e2e_wake_clock "$wake"
  e2e_write_settings <<INI
[WakeTime]
Hour=$(date -d "@$wake" +%-H)
Min=$(date -d "@$wake" +%-M)
[Common]
WakeEnabled=1
AutoStart=0
PlaySound=1
SndFileName=$1
RestoreSound=${3:-0}
Message=Подъём!
isCyclic=$2
INI
}

# Makes E2E_START a command that starts the program with its wall clock at 2 s into the
# minute that begins at $1 (seconds since the epoch), counted from the moment it starts.
e2e_wake_clock() {
  local lib
  lib=$(e2e_faketime_library) || e2e_fail "libfaketime is not installed (package faketime)"
  E2E_START="$E2E_TMP/wake-clock"
  cat >"$E2E_START" <<SH
#!/bin/sh
offset=\$(($1 + 2 - \$(date +%s)))
case \$offset in -*) ;; *) offset=+\$offset ;; esac
exec env LD_PRELOAD="$lib\${LD_PRELOAD:+:\$LD_PRELOAD}" FAKETIME="\$offset" FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 \\
  ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}$E2E_FAKETIME_ASAN" "$E2E_PROGRAM" "\$@"
SH
  chmod +x "$E2E_START"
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

# --- A real window manager ------------------------------------------------------------
# Window ids are decimal, as xdotool prints them; "root" stands for the root window.

# Starts openbox on the X display with its stock configuration (no autostart, no
# session manager) and waits until it manages windows; start it before the program.
# E2E_WM is its pid.
e2e_start_wm() { _e2e_start_openbox /etc/xdg/openbox/rc.xml; }

# Starts openbox with the configuration $1 and waits until it has finished starting: it
# names its check window early, but takes windows in only once it has looked at those
# already there, and then it puts the focus on that check window. A window mapped while a
# loaded openbox was still starting was seen never taken in.
_e2e_start_openbox() {
  openbox --sm-disable --config-file "$1" >>"$E2E_TMP/openbox.log" 2>&1 &
  E2E_WM=$!
  E2E_PIDS+=("$E2E_WM")
  e2e_wait_for 20 _e2e_wm_is Openbox || e2e_fail "openbox does not manage the display"
  e2e_wait_for 20 _e2e_wm_started ||
    e2e_fail "openbox did not finish starting: the focus is on $(xdotool getwindowfocus 2>&1)"
}
_e2e_wm_started() {
  local check
  check=$(_e2e_prop_ids root _NET_SUPPORTING_WM_CHECK | head -n 1)
  [ -n "$check" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$check" ]
}

# The name of the window manager that runs (empty when none does): the _NET_WM_NAME of
# the window named by the root's _NET_SUPPORTING_WM_CHECK.
e2e_wm_name() {
  local check
  check=$(_e2e_prop_ids root _NET_SUPPORTING_WM_CHECK | head -n 1)
  [ -n "$check" ] || return 0
  xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}
_e2e_wm_is() { [ "$(e2e_wm_name)" = "$1" ]; }

_e2e_xprop() {
  if [ "$1" = root ]; then
    xprop -root -notype "$2" 2>/dev/null
  else
    xprop -id "$1" -notype "$2" 2>/dev/null
  fi
}

# The window ids a property of type WINDOW holds, one a line.
_e2e_prop_ids() {
  local id
  for id in $(_e2e_xprop "$1" "$2" | sed -n 's/^[^#]*# //p' | tr ',' ' '); do
    echo $((id))
  done
}

# The ICCCM WM_STATE of a client window: Normal, Iconic or Withdrawn; "none" when it has
# none (never managed, or withdrawn: openbox deletes the property then).
e2e_wm_state() {
  local state
  state=$(_e2e_xprop "$1" WM_STATE | sed -n 's/^[[:space:]]*window state: //p')
  echo "${state:-none}"
}

# Whether a window is one of the manager's clients (_NET_CLIENT_LIST of the root): what
# a taskbar lists, unless the window asks to be skipped (SKIP_TASKBAR below).
e2e_in_client_list() { _e2e_prop_ids root _NET_CLIENT_LIST | grep -qx "$(($1))"; }

# The atoms of a window's _NET_WM_STATE without their prefix, one a line: HIDDEN (the
# manager's mark of an iconic window), SKIP_TASKBAR, MAXIMIZED_VERT, ...
e2e_net_wm_state() {
  _e2e_xprop "$1" _NET_WM_STATE | sed -n 's/^_NET_WM_STATE = //p' | tr ',' '\n' |
    sed -n 's/^ *_NET_WM_STATE_//p'
}
e2e_has_net_wm_state() { e2e_net_wm_state "$1" | grep -qx "$2"; }

# The widths of the manager's frame around a window, "left right top bottom"; empty for
# a window that is not managed.
e2e_frame_extents() {
  _e2e_xprop "$1" _NET_FRAME_EXTENTS | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ','
}

# The window that has the X keyboard focus, and the one the manager calls active
# (_NET_ACTIVE_WINDOW; 0 for none). Which widget inside has the focus X cannot tell:
# type a key and look at its effect.
e2e_focused_window() { xdotool getwindowfocus -f 2>/dev/null; }
e2e_active_window() { _e2e_prop_ids root _NET_ACTIVE_WINDOW | head -n 1; }
e2e_has_focus() { [ "$(e2e_focused_window)" = "$(($1))" ] && [ "$(e2e_active_window)" = "$(($1))" ]; }

# The three states a user tells apart, each as the screen, the manager and a taskbar
# show it:
#   shown:     mapped, Normal, a client (on the taskbar);
#   iconic:    minimised to the taskbar: unmapped, Iconic, HIDDEN, still a client;
#   withdrawn: hidden for good: unmapped, no WM_STATE (or Withdrawn), not a client.
e2e_window_shown() {
  e2e_viewable "$1" && [ "$(e2e_wm_state "$1")" = Normal ] && e2e_in_client_list "$1"
}
e2e_window_iconic() {
  ! e2e_viewable "$1" && [ "$(e2e_wm_state "$1")" = Iconic ] && e2e_in_client_list "$1" &&
    e2e_has_net_wm_state "$1" HIDDEN
}
e2e_window_withdrawn() {
  local state
  state=$(e2e_wm_state "$1")
  ! e2e_viewable "$1" && { [ "$state" = none ] || [ "$state" = Withdrawn ]; } &&
    ! e2e_in_client_list "$1"
}

# One line with all of the above, for failure messages and probes.
e2e_window_report() {
  local list=no
  e2e_in_client_list "$1" && list=yes
  echo "map $(e2e_map_state "$1"), WM_STATE $(e2e_wm_state "$1"), client list $list," \
    "_NET_WM_STATE [$(e2e_net_wm_state "$1" | paste -sd ' ')]," \
    "frame [$(e2e_frame_extents "$1")], focus $(e2e_focused_window), active $(e2e_active_window)"
}

# "x y width height" of a window's inside, in screen coordinates. (xdotool
# getwindowgeometry is off by the frame under a reparenting manager.)
e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# Records every change of a window's WM_STATE and _NET_WM_STATE and of the root's
# _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW into $E2E_TMP/watch.log, a line each (with
# its time and "window" or "root"), until e2e_stop_watch: what happened between two
# looks, such as a window that was iconic for a moment and came back.
e2e_watch_window() {
  E2E_WATCH=()
  xprop -spy -id "$1" WM_STATE _NET_WM_STATE 2>/dev/null > >(_e2e_stamp window) &
  E2E_WATCH+=("$!")
  xprop -spy -root _NET_CLIENT_LIST _NET_ACTIVE_WINDOW 2>/dev/null > >(_e2e_stamp root) &
  E2E_WATCH+=("$!")
  E2E_PIDS+=("${E2E_WATCH[@]}")
  sleep 0.5 # xprop prints the values it starts with
}
_e2e_stamp() {
  local line
  while IFS= read -r line; do
    printf '%s %s %s\n' "$EPOCHREALTIME" "$1" "${line#"${line%%[![:space:]]*}"}"
  done >>"$E2E_TMP/watch.log"
}

# Puts a line "<time> mark <text>" into the watch log.
e2e_watch_mark() { printf '%s mark %s\n' "$EPOCHREALTIME" "$*" >>"$E2E_TMP/watch.log"; }

# The watch log after the last mark with the given text.
e2e_watch_since() {
  awk -v m="mark $*" '{ l[NR] = $0; sub(/^[^ ]+ /, "") } $0 == m { n = NR }
    END { for (i = n + 1; n && i <= NR; i++) print l[i] }' "$E2E_TMP/watch.log"
}

e2e_stop_watch() {
  local pid
  for pid in "${E2E_WATCH[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    e2e_forget "$pid"
  done
  E2E_WATCH=()
}

# Clicks openbox's minimise button in a window's title bar. The stock theme (Clearlooks,
# title layout NLIMC) puts it 43 pixels left of the frame's right edge, in the middle of
# the title bar. Openbox animates the minimise (animateIconify) for a moment after that.
e2e_click_minimise_box() {
  local x y w _ right top
  read -r x y w _ < <(e2e_geometry "$1")
  read -r _ right top _ <<<"$(e2e_frame_extents "$1")"
  [ "${top:-0}" -gt 0 ] || e2e_fail "window $1 has no title bar"
  xdotool mousemove "$((x + w + right - 43))" "$((y - top + top / 2))" click 1
}

# Viewable top-level windows (frames, popups), one id a line, sorted.
e2e_viewable_toplevels() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    if e2e_viewable "$id"; then echo $((id)); fi
  done | sort
}

# Waits until a popup (an override-redirect top-level on the screen) appears that was
# not among the given list of e2e_viewable_toplevels; E2E_POPUP is its id. (GTK maps a
# 10x10 helper off-screen as well.)
e2e_wait_popup() {
  local before=$1 seconds=${2:-10}
  e2e_wait_for "$seconds" _e2e_new_popup "$before" || e2e_fail "no popup appeared"
}
_e2e_new_popup() {
  local id x y w h
  for id in $(comm -13 <(echo "$1") <(e2e_viewable_toplevels)); do
    read -r x y w h < <(e2e_geometry "$id") || continue
    if [ $((x + w)) -le 0 ] || [ $((y + h)) -le 0 ]; then continue; fi
    if xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes"; then
      # shellcheck disable=SC2034 # used by the scripts
      E2E_POPUP=$id
      return 0
    fi
  done
  return 1
}

# --- The program's icon in an XEmbed tray ---------------------------------------------

# Finds the program's icon embedded in a tray (trayer's panel or the Xfce status tray),
# if it is shown; E2E_ICON is its window.
e2e_xembed_icon() {
  local name root id
  name=$(basename "$E2E_PROGRAM")
  root=$(xwininfo -root | awk '/Window id/ {print $4}')
  for id in $(xwininfo -root -tree 2>/dev/null | awk -v n="\"$name\":" '$2 == n {print $1}'); do
    # The program's other windows of that name are top-level (and unmapped).
    [ "$(xwininfo -children -id "$id" | awk '/Parent window id/ {print $4}')" != "$root" ] ||
      continue
    if e2e_viewable "$id"; then
      # shellcheck disable=SC2034 # used by the scripts
      E2E_ICON=$((id))
      return 0
    fi
  done
  return 1
}
e2e_no_xembed_icon() { ! e2e_xembed_icon; }

# --- A private session bus and a StatusNotifierItem host ------------------------------

# Starts a private session bus and exports its address for the rest of the script (in
# place of the dead address e2e_enter_namespace sets, so a program started before this
# sees no bus). The bus starts no services of its own accord: whatever runs on it the
# test starts, and clean-up ends. E2E_BUS is the daemon's pid.
e2e_start_bus() {
  _e2e_start_dbus session bus
  E2E_BUS=$_E2E_DBUS
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$E2E_TMP/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
  # Whole stacks in leak reports of programs on the bus: Qt's libraries keep no frame
  # pointers, so the fast unwinder ends a stack (or reads garbage) at their first frame,
  # and the suppression of Qt's D-Bus introspection leak (tests/lsan.supp), which names
  # a function of Qt's a few frames down, would not match. (It costs some CPU at every
  # allocation, so only here.)
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
  e2e_wait_for 20 e2e_bus_has_name org.freedesktop.DBus || e2e_fail "the private bus does not answer"
}

_e2e_gdbus() { gdbus call --session --timeout 5 "$@" 2>/dev/null; }

# The start of a StatusNotifierItem script: its own namespace (the script's arguments),
# X with openbox, a private session bus and a host with its watcher.
e2e_sni_begin() {
  e2e_skip_unless Xvfb openbox xfce4-panel dbus-daemon gdbus xprop xdotool xdpyinfo xwininfo \
    import unshare
  e2e_enter_namespace "$@"
  e2e_start_x
  e2e_start_wm
  e2e_start_bus
  e2e_start_sni_host
}

# «Свернуть» while the session bus is stopped (SIGSTOP) hides the window into the tray
# within 10 s: the window never waits on the bus (a call to it would hold it for the
# bus's 25 s). Not a measure of speed.
e2e_hide_with_bus_stopped() {
  local t0 hidden=yes took
  kill -STOP "$E2E_BUS"
  t0=$(e2e_now)
  e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
  e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" || hidden=no
  took=$(e2e_since "$t0")
  kill -CONT "$E2E_BUS"
  [ "$hidden" = yes ] ||
    e2e_fail "not hidden within 10 s of the click (${took} s): $(e2e_window_report "$E2E_WIN")"
  echo "ok: hidden ${took} s after the click"
}

# Whether a name has an owner on the session bus.
e2e_bus_has_name() {
  _e2e_gdbus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

# --- A private system bus and a stand-in login manager --------------------------------

# Starts a private system bus (a dbus-daemon with a system bus's type and a policy that
# lets its test clients own and call anything) and exports DBUS_SYSTEM_BUS_ADDRESS for the
# rest of the script.
e2e_start_system_bus() {
  _e2e_start_dbus system system-bus
  DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$E2E_TMP/system-bus.address")
  export DBUS_SYSTEM_BUS_ADDRESS
}

# Starts a dbus-daemon of the type $1 (session or system) listening on $E2E_TMP/$2, with a
# policy that lets its test clients own and call anything (tests/support/private-bus.conf,
# which the unit tests' private bus uses too); its address is written to
# $E2E_TMP/$2.address, its log to $E2E_TMP/$2.log (dbus.log for the session bus, as
# before). _E2E_DBUS is its pid.
_e2e_start_dbus() {
  local type=$1 name=$2 file="$E2E_TMP/$2.address" log="$E2E_TMP/$2.log"
  [ "$type" = session ] && log="$E2E_TMP/dbus.log"
  sed -e "s|@TYPE@|$type|" -e "s|@SOCKET@|$E2E_TMP/$name|" \
    "$(dirname "${BASH_SOURCE[0]}")/../support/private-bus.conf" >"$E2E_TMP/$name.conf"
  : >"$file"
  dbus-daemon --config-file="$E2E_TMP/$name.conf" --nofork --nopidfile --print-address=3 \
    3>"$file" >>"$log" 2>&1 &
  _E2E_DBUS=$!
  E2E_PIDS+=("$_E2E_DBUS")
  e2e_wait_for 20 test -s "$file" || e2e_fail "the $type bus's dbus-daemon did not start"
}

# Starts a stand-in logind on the private system bus (python3-dbusmock's logind template:
# Inhibit hands out a pipe's end and forgets the inhibitor when it is closed,
# ListInhibitors lists the held ones); its calls are logged in $E2E_TMP/logind.log.
e2e_start_logind() {
  /usr/bin/python3 -m dbusmock --system --template logind --logfile "$E2E_TMP/logind.log" \
    >>"$E2E_TMP/dbusmock-logind.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 20 _e2e_logind_answers || e2e_fail "the stand-in logind does not answer"
}
_e2e_logind_call() {
  gdbus call --system --timeout 5 --dest org.freedesktop.login1 \
    --object-path /org/freedesktop/login1 "$@" 2>/dev/null
}
_e2e_logind_answers() { _e2e_logind_call --method org.freedesktop.login1.Manager.ListInhibitors >/dev/null; }

# The inhibitors the stand-in logind holds, as ListInhibitors gives them.
e2e_inhibitors() { _e2e_logind_call --method org.freedesktop.login1.Manager.ListInhibitors; }
e2e_no_inhibitor() {
  local held
  held=$(e2e_inhibitors) && ! grep -q "'Dawnling'" <<<"$held"
}
e2e_has_inhibitor() { e2e_inhibitors | grep -q "'Dawnling'"; }

# The stand-in logind says the machine goes to sleep (true) or has resumed (false).
e2e_prepare_for_sleep() {
  _e2e_logind_call --method org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.login1.Manager \
    PrepareForSleep b "[<$1>]" >/dev/null
}

# Starts a StatusNotifierItem host on the private bus (after e2e_start_bus): Xfce's panel
# with nothing but its status tray plugin, along the top edge, 32 pixels high. The
# plugin owns org.kde.StatusNotifierWatcher, registers itself as the host, shows each
# item's icon, calls Activate on a left click (once per click: it reports no double
# click) and SecondaryActivate on a middle click, and on a right click draws the item's
# DBusMenu itself; it never calls ContextMenu. It also embeds XEmbed icons, so a Qt
# program started before the host is up docks there over XEmbed instead (Qt chooses once,
# at its first tray icon). The panel's settings come from a private xfconfd; no
# accessibility bus, dconf or gvfs is started. E2E_SNI_HOST is the panel's pid (the
# plugin runs in a child of it, which ends with it).
e2e_start_sni_host() {
  local config="$E2E_TMP/xfce-config" xfconfd
  local channels="$config/xfce4/xfconf/xfce-perchannel-xml"
  if [ ! -f "$channels/xfce4-panel.xml" ]; then
    mkdir -p "$channels" "$E2E_TMP/xfce-config-dirs"
    cat >"$channels/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="30"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
    E2E_XFCE_ENV=(XDG_CONFIG_HOME="$config" XDG_CONFIG_DIRS="$E2E_TMP/xfce-config-dirs"
      NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory GIO_USE_VFS=local)
  fi
  if ! e2e_bus_has_name org.xfce.Xfconf; then
    xfconfd=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.xfce.Xfconf.service)
    env "${E2E_XFCE_ENV[@]}" "$xfconfd" >>"$E2E_TMP/xfconfd.log" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_wait_for 20 e2e_bus_has_name org.xfce.Xfconf || e2e_fail "xfconfd is not on the bus"
  fi
  env "${E2E_XFCE_ENV[@]}" xfce4-panel --disable-wm-check --sm-client-disable \
    >>"$E2E_TMP/xfce4-panel.log" 2>&1 &
  E2E_SNI_HOST=$!
  E2E_PIDS+=("$E2E_SNI_HOST")
  e2e_wait_for 30 e2e_sni_host_registered || e2e_fail "no StatusNotifierItem host on the bus"
}

# Ends the host (as when the panel crashes or restarts); the watcher leaves the bus.
e2e_stop_sni_host() {
  kill "$E2E_SNI_HOST" 2>/dev/null || true
  wait "$E2E_SNI_HOST" 2>/dev/null || true
  e2e_forget "$E2E_SNI_HOST"
  e2e_wait_for 10 _e2e_no_watcher || e2e_fail "the StatusNotifierWatcher outlived the panel"
}
_e2e_no_watcher() { ! e2e_bus_has_name org.kde.StatusNotifierWatcher; }

# The middle of the host's status tray on screen: with a single item, that item's icon.
e2e_sni_host_icon_point() {
  local id x y w h
  for id in $(xdotool search --onlyvisible --class '^wrapper-2\.0$' 2>/dev/null); do
    read -r x y w h < <(e2e_geometry "$id")
    # The plugin's window sits inside the panel; the wrapper's other windows are
    # off-screen or top-level.
    if [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$h" -ge 16 ]; then
      echo "$((x + w / 2)) $((y + h / 2))"
      return 0
    fi
  done
  return 1
}

# --- StatusNotifierItem and DBusMenu, as a host sees them (gdbus) ---------------------
# An item is named as the watcher lists it: a bus name and an object path.

# A property's value as gdbus prints it, without the "(<" ">,)" around it.
_e2e_dbus_prop() { # destination path interface property
  _e2e_gdbus --dest "$1" --object-path "$2" --method org.freedesktop.DBus.Properties.Get \
    "$3" "$4" | sed 's/^(<\(.*\)>,)$/\1/'
}

_e2e_watcher_prop() {
  _e2e_dbus_prop org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.kde.StatusNotifierWatcher "$1"
}

# Whether a host has registered with the watcher: what Qt checks (once, at the first
# tray icon) before it shows a tray icon as a StatusNotifierItem rather than over XEmbed.
e2e_sni_host_registered() { [ "$(_e2e_watcher_prop IsStatusNotifierHostRegistered)" = true ]; }

# The items registered with the watcher, one a line. Qt registers its unique bus name,
# so the Xfce watcher lists ":1.14/StatusNotifierItem".
e2e_sni_items() { _e2e_watcher_prop RegisteredStatusNotifierItems | grep -o "'[^']*'" | tr -d "'"; }

# The registered item of a process (default: the program), or status 1.
e2e_sni_item() {
  local pid=${1:-$E2E_APP} item owner
  for item in $(e2e_sni_items); do
    owner=$(_e2e_gdbus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$(_e2e_sni_dest "$item")" |
      sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
    if [ "$owner" = "$pid" ]; then
      echo "$item"
      return 0
    fi
  done
  return 1
}

# Waits up to $1 seconds (default 20) until the program's item is registered; E2E_SNI is
# that item.
e2e_wait_sni_item() {
  e2e_wait_for "${1:-20}" _e2e_sni_item_found || e2e_fail "the program registered no StatusNotifierItem"
}
_e2e_sni_item_found() { E2E_SNI=$(e2e_sni_item "$E2E_APP") && [ -n "$E2E_SNI" ]; }
e2e_no_sni_item() { ! e2e_sni_item "$E2E_APP" >/dev/null; }

_e2e_sni_dest() { echo "${1%%/*}"; }
_e2e_sni_path() {
  case $1 in
    */*) echo "/${1#*/}" ;;
    *) echo /StatusNotifierItem ;;
  esac
}

# A property of an item (Id, Title, Status, Category, ToolTip, Menu, ItemIsMenu, ...): a
# string or object path without quotes and type, anything else as gdbus prints it.
e2e_sni_prop() {
  _e2e_dbus_prop "$(_e2e_sni_dest "$1")" "$(_e2e_sni_path "$1")" org.kde.StatusNotifierItem \
    "$2" | sed -E "s/^(objectpath )?'(.*)'\$/\\2/"
}

# The object path of an item's menu: "/MenuBar" when Qt exports one over DBusMenu,
# "/NO_DBUSMENU" when it exports none.
e2e_sni_menu() { e2e_sni_prop "$1" Menu; }

# The calls a host makes for a click on the icon: Activate (primary), SecondaryActivate
# (middle), ContextMenu (right, for a host that leaves the menu to the item), each with
# the screen point the host passes (default 0 0). Qt reports them as the activation
# reasons Trigger, MiddleClick and Context.
e2e_sni_activate() { _e2e_sni_call "$1" Activate "${2:-0}" "${3:-0}"; }
e2e_sni_secondary_activate() { _e2e_sni_call "$1" SecondaryActivate "${2:-0}" "${3:-0}"; }
e2e_sni_context_menu() { _e2e_sni_call "$1" ContextMenu "${2:-0}" "${3:-0}"; }
# What KDE's hosts do before they activate an item: give it the token of the user's click.
e2e_sni_provide_token() {
  _e2e_gdbus --dest "$(_e2e_sni_dest "$1")" --object-path "$(_e2e_sni_path "$1")" \
    --method org.kde.StatusNotifierItem.ProvideXdgActivationToken "$2" >/dev/null ||
    e2e_fail "ProvideXdgActivationToken on the StatusNotifierItem $1 failed"
}
_e2e_sni_call() {
  _e2e_gdbus --dest "$(_e2e_sni_dest "$1")" --object-path "$(_e2e_sni_path "$1")" \
    --method "org.kde.StatusNotifierItem.$2" "$3" "$4" >/dev/null ||
    e2e_fail "$2 on the StatusNotifierItem $1 failed"
}

# The whole layout of an item's DBusMenu (com.canonical.dbusmenu GetLayout from the root,
# every level, all properties) as gdbus prints it; status 1 when the item exports none.
e2e_sni_menu_layout() {
  local menu
  menu=$(e2e_sni_menu "$1")
  _e2e_gdbus --dest "$(_e2e_sni_dest "$1")" --object-path "$menu" \
    --method com.canonical.dbusmenu.GetLayout 0 -- -1 '[]'
}

# The top level of an item's DBusMenu as a host draws it: a line for each visible item,
# "id<TAB>label", then "<TAB>disabled" for a disabled one; a separator's label is "-".
# Labels are as DBusMenu carries them (a mnemonic is "_", a "_" is doubled). Status 1
# when the item exports no menu.
e2e_sni_menu_items() {
  local layout item id props label
  layout=$(e2e_sni_menu_layout "$1") || return 1
  # gdbus prints each item as "<(id, {properties}, children)>".
  while IFS= read -r item; do
    id=$(sed -E 's/^<\(([0-9]+),.*/\1/' <<<"$item")
    props=${item#*\{}
    [[ $props == *"'visible': <false>"* ]] && continue
    if [[ $props == *"'type': <'separator'>"* ]]; then
      label=-
    else
      label=$(sed -nE "s/.*'label': <'([^']*)'>.*/\\1/p" <<<"$props")
    fi
    printf '%s\t%s' "$id" "$label"
    [[ $props == *"'enabled': <false>"* ]] && printf '\tdisabled'
    printf '\n'
  done < <(grep -o '<([0-9]*, {[^}]*}' <<<"$layout")
}

# The id of the visible menu item with the given label, or status 1.
e2e_sni_menu_id() {
  e2e_sni_menu_items "$1" | awk -F '\t' -v l="$2" '$2 == l { print $1; found = 1; exit }
    END { exit !found }'
}

# What a host sends when the user chooses a menu item: the DBusMenu "clicked" event.
e2e_sni_menu_click() {
  local menu
  menu=$(e2e_sni_menu "$1")
  _e2e_gdbus --dest "$(_e2e_sni_dest "$1")" --object-path "$menu" \
    --method com.canonical.dbusmenu.Event "$2" clicked '<int32 0>' 0 >/dev/null ||
    e2e_fail "the click on item $2 of the menu $menu of $1 failed"
}

# --- A second copy of the program -----------------------------------------------------

# Starts the program once more, in the same session (output in program2.log), and waits
# up to $1 seconds (default 20) for that copy to end; fails if it is still running then.
# E2E_SECOND_RC is its exit code.
e2e_run_second_copy() {
  local seconds=${1:-20} pid
  "${E2E_PROGRAM}" >>"$E2E_TMP/program2.log" 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
  e2e_wait_for "$seconds" _e2e_pid_ended "$pid" || e2e_fail "the second copy is still running"
  local rc=0
  wait "$pid" || rc=$?
  # shellcheck disable=SC2034 # used by the scripts
  E2E_SECOND_RC=$rc
  e2e_forget "$pid"
}
_e2e_pid_ended() { ! kill -0 "$1" 2>/dev/null; }

# The number of the program's main windows that are shown.
e2e_main_window_count() {
  xdotool search --onlyvisible --name "^$E2E_TITLE\$" 2>/dev/null | wc -l
}

# The sockets in the session's runtime folder, one path a line.
e2e_runtime_sockets() { find "$XDG_RUNTIME_DIR" -type s 2>/dev/null | sort; }

# --- Trustworthy state: a steppable wall clock, saves of the settings file ------------

# A wall clock that the scripts can step while the program runs, as a time
# synchronisation, a manual change or a resume from suspend steps it: libfaketime reads
# its offset from a control file at every call (FAKETIME_NO_CACHE). The monotonic clock,
# which Qt's timers run on, is left alone (FAKETIME_DONT_FAKE_MONOTONIC), as a real
# step leaves it.
E2E_CLOCK=""
# ASan's options under libfaketime: ASan is not the first library loaded, and its
# allocator must not read the clock while it fills a size class. That read reaches
# libfaketime before libfaketime is set up, whose fallback (dlsym) allocates from the
# same size class and waits forever on the lock the allocator holds: the program hangs
# in its first allocations, before any window.
E2E_FAKETIME_ASAN="verify_asan_link_order=0:allocator_release_to_os_interval_ms=-1"
# Files keep their real times under the faked clock (NO_FAKE_STAT): shifted, they made
# fontconfig take its cache of every font folder for stale, scan all the fonts again at
# every start and write a cache that every program with the real clock then took for
# stale in turn.
e2e_faketime_library() {
  local lib
  for lib in /usr/lib/*/faketime/libfaketimeMT.so.1; do
    [ -e "$lib" ] && { echo "$lib"; return 0; }
  done
  return 1
}

# The start of a stepped-clock script: its own namespace (the script's arguments) and X;
# skips where libfaketime is missing.
e2e_stepped_begin() {
  e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare
  e2e_faketime_library >/dev/null || { echo "SKIP: libfaketime is not installed"; exit 0; }
  e2e_enter_namespace "$@"
  e2e_start_x
}

# Arms the alarm for the wake time $1 (seconds since the epoch) and starts the program
# with a steppable clock; waits until the window shows it armed.
e2e_start_armed_stepped() {
  e2e_write_armed_settings "$1"
  e2e_start_program_stepped_clock
  e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the stored alarm is not shown armed"
}

# Starts the program (as e2e_start_program) with a steppable clock, at no offset or
# showing the time $1 (anything `date -d` reads) from the start.
# shellcheck disable=SC2120 # the argument is optional
e2e_start_program_stepped_clock() {
  local lib
  lib=$(e2e_faketime_library) || e2e_fail "libfaketime is not installed"
  E2E_CLOCK="$E2E_TMP/clock.rc"
  echo "+0" >"$E2E_CLOCK"
  [ -z "${1:-}" ] || e2e_step_clock_to "$1"
  cat >"$E2E_TMP/stepped-clock" <<SH
#!/bin/sh
exec env LD_PRELOAD="$lib\${LD_PRELOAD:+:\$LD_PRELOAD}" FAKETIME_TIMESTAMP_FILE="$E2E_CLOCK" FAKETIME_NO_CACHE=1 \\
  FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1 FAKETIME_DONT_RESET=1 \\
  ASAN_OPTIONS="\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}$E2E_FAKETIME_ASAN" "$E2E_PROGRAM"
SH
  chmod +x "$E2E_TMP/stepped-clock"
  e2e_start_program "$E2E_TMP/stepped-clock"
}

# Steps the program's wall clock so that it shows the given time (anything `date -d`
# reads) now; the step is seen at its next look at the clock.
e2e_step_clock_to() {
  local offset
  offset=$(($(date -d "$1" +%s) - $(date +%s)))
  [ "$offset" -lt 0 ] || offset="+$offset"
  # Replaced whole: a reader must never find the file empty, which means no offset.
  echo "$offset" >"$E2E_CLOCK.new"
  mv -f "$E2E_CLOCK.new" "$E2E_CLOCK"
}

# The number of open alarm message boxes, and whether it is $1.
e2e_alarm_boxes() {
  xdotool search --onlyvisible --name '^Рассветник$' 2>/dev/null | wc -l
}
e2e_alarm_boxes_are() { [ "$(e2e_alarm_boxes)" -eq "$1" ]; }

# Waits for the alarm's message box (its window in E2E_BOX), lets it ring for 2 s and
# fails unless the sink is at the levels $1 ("50 50"), which $2 names.
e2e_alarm_rings_at() {
  local volume
  # shellcheck disable=SC2034 # read by the scripts
  E2E_BOX=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
  sleep 2
  volume=$(e2e_sink_volume)
  echo "sink while the alarm rings: $volume %"
  [ "$volume" = "$1" ] || e2e_fail "the alarm's level is $volume %, not $2"
}

# Answers the message box $1 with Enter and waits until it is gone.
e2e_answer_box() {
  xdotool windowfocus --sync "$1" key Return
  e2e_wait_for 20 e2e_hidden "$1" || e2e_fail "the message box stays open"
}

# The first sound in the recording $1 from second $2 on, and the first silence after it
# (or none): E2E_ONSET and E2E_SILENCE. Fails with $3 when nothing was heard.
# On PipeWire a silence counts from 0.1 s on: a loaded test machine can make its graph miss
# a cycle (2048 frames, 43 ms), which it plays silent, where PulseAudio renders the late
# time at once; no client can prevent it. The gaps passed over are listed. A client's own
# gap shows on both servers, and the PulseAudio runs keep every gap of 5 ms or more.
e2e_heard() {
  local at_least=0.005
  [ "$E2E_SOUND_SERVER" != pipewire ] || at_least=0.1
  E2E_ONSET=$(python3 "$E2E_ANALYZE" "$1" onset "$2")
  [ "$E2E_ONSET" != none ] || e2e_fail "${3:-the alarm was not heard}"
  # shellcheck disable=SC2034 # read by the scripts
  E2E_SILENCE=$(python3 "$E2E_ANALYZE" "$1" silence "$E2E_ONSET" "$at_least")
}

# Dismisses every open alarm message box.
e2e_dismiss_boxes() {
  local box
  for box in $(xdotool search --onlyvisible --name '^Рассветник$' 2>/dev/null); do
    e2e_answer_box "$box"
  done
}

# Settings armed for a wake time, no sound: the time given in seconds since the epoch, or
# as an hour and a minute (a wake time the local clock may never show, such as one in the
# hour that summer time skips).
e2e_write_armed_settings() {
  local hour minute
  if [ $# -eq 2 ]; then
    hour=$1 minute=$2
  else
    hour=$(date -d "@$1" +%-H) minute=$(date -d "@$1" +%-M)
  fi
  e2e_write_settings <<INI
[WakeTime]
Hour=$hour
Min=$minute
[Common]
WakeEnabled=1
AutoStart=0
PlaySound=0
SndFileName=
RestoreSound=0
Message=Подъём!
isCyclic=0
INI
}

# Ends the program with SIGTERM and kills it with SIGKILL during the save that follows:
# at an event of its settings folder (CREATE, CLOSE_WRITE or MOVED_TO, as inotify names
# them; the first one seen), or, for a number, that many microseconds after the SIGTERM
# (the save comes a few milliseconds after it and lasts a few more, most of them in
# fsync). E2E_KILLED is 1 when the SIGKILL ended it, 0 when it had ended by itself.
e2e_kill_in_save() {
  local at=$1 ev name rc=0 watch
  if [[ $at =~ ^[0-9]+$ ]]; then
    # Timed from inside one process: a shell's sleep alone takes milliseconds.
    python3 -c 'import os, sys, time
pid, delay = int(sys.argv[1]), int(sys.argv[2]) / 1e6
os.kill(pid, 15)
time.sleep(delay)
os.kill(pid, 9)' "$E2E_APP" "$at" 2>/dev/null || true
  else
    coproc E2E_INOTIFY {
      exec stdbuf -oL inotifywait -m -e create,close_write,moved_to --format '%e %f' \
        /var/lib/dawnling 2>&1
    }
    watch=$E2E_INOTIFY_PID
    E2E_PIDS+=("$watch")
    local ready=0 seen=0
    while read -r -t 10 ev name <&"${E2E_INOTIFY[0]}"; do
      [ "$ev $name" = "Watches established." ] && { ready=1; break; }
    done
    [ "$ready" = 1 ] || e2e_fail "inotifywait did not start watching the settings folder"
    kill -TERM "$E2E_APP"
    while read -r -t 30 ev name <&"${E2E_INOTIFY[0]}"; do
      [[ $ev == "$at"* ]] && { seen=1; break; }
    done
    kill -KILL "$E2E_APP" 2>/dev/null || true
    kill "$watch" 2>/dev/null || true
    wait "$watch" 2>/dev/null || true
    e2e_forget "$watch"
    [ "$seen" = 1 ] || e2e_fail "the save showed no $at event"
  fi
  wait "$E2E_APP" 2>/dev/null || rc=$?
  e2e_forget "$E2E_APP"
  # shellcheck disable=SC2034 # read by the scripts
  case $rc in
    0) E2E_KILLED=0 ;;
    137) E2E_KILLED=1 ;;
    *) e2e_fail "the program ended with exit code $rc" ;;
  esac
}

# The program's temporary files in the settings folder, one a line.
e2e_settings_temporaries() {
  find /var/lib/dawnling -mindepth 1 -maxdepth 1 -name '.sleeper.ini.*' -printf '%f\n'
}

# --- The alarm's box and the windows around it ----------------------------------------

# Starts openbox as e2e_start_wm does, but set to leave the focus where the user has it
# when a window appears (focusNew off): a window that wants to be seen has to ask.
e2e_start_wm_keeping_focus() {
  sed 's#<focusNew>yes</focusNew>#<focusNew>no</focusNew>#' /etc/xdg/openbox/rc.xml \
    >"$E2E_TMP/openbox-rc.xml"
  grep -q '<focusNew>no</focusNew>' "$E2E_TMP/openbox-rc.xml" || e2e_fail "no focusNew in rc.xml"
  _e2e_start_openbox "$E2E_TMP/openbox-rc.xml"
}

# Whether the manager stacks window $1 above window $2 (_NET_CLIENT_LIST_STACKING runs
# from bottom to top).
e2e_stacked_above() {
  local stacking upper lower
  stacking=$(_e2e_prop_ids root _NET_CLIENT_LIST_STACKING)
  upper=$(grep -nx "$(($1))" <<<"$stacking" | cut -d: -f1)
  lower=$(grep -nx "$(($2))" <<<"$stacking" | cut -d: -f1)
  [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -gt "$lower" ]
}

# Chooses item $2 of the $3 items of equal height in the popup menu $1.
e2e_choose_menu_item() {
  local x y w h
  read -r x y w h < <(e2e_geometry "$1")
  xdotool mousemove "$((x + w / 2))" "$((y + h * (2 * $2 - 1) / (2 * $3)))" click 1
}

# Waits up to $1 seconds (default 30) for the main window of a program started by other
# means than e2e_start_program, until it is shown and drawn; sets E2E_WIN.
e2e_wait_main_window() {
  e2e_wait_for "${1:-30}" _e2e_main_window && e2e_wait_for 30 e2e_painted
}

# --- Sound server faults: a server that is slow, stopped, killed, restarted or muted
# under the program (tests/e2e/sound_*.sh).

# The start of a sound-fault script: its own namespace (the script's arguments), and X.
e2e_sound_begin() {
  e2e_skip_unless Xvfb xdotool pulseaudio pactl parec sox xdpyinfo xwininfo import unshare python3
  e2e_enter_namespace "$@"
  e2e_start_x
}

# Starts the private server as e2e_start_pulse does (E2E_PULSE, E2E_SOUND_PIDS).
e2e_sound_start_pulse() { e2e_start_pulse; }

# Kills the server outright, as a crash does; its socket file stays behind. PipeWire:
# the whole stack, as its services go down together when pipewire does.
e2e_sound_kill_pulse() {
  local pid
  for pid in "${E2E_SOUND_PIDS[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_SOUND_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
    e2e_forget "$pid"
  done
  E2E_SOUND_PIDS=()
}

# The sink's volume, in percent for each channel: "50 50".
e2e_sink_volume() {
  pactl get-sink-volume nul | head -n 1 | grep -o '[0-9]*%' | tr -d % | xargs
}
e2e_sink_volume_is() { [ "$(e2e_sink_volume)" = "$1" ]; }
e2e_sink_muted() { pactl get-sink-mute nul | grep -q 'yes'; }
e2e_sink_unmuted() { pactl get-sink-mute nul | grep -q 'no'; }

# Seconds since a moment taken with e2e_now.
e2e_now() { date +%s.%N; }
e2e_since() { awk -v t0="$1" -v now="$(e2e_now)" 'BEGIN { printf "%.2f\n", now - t0 }'; }
# Sleeps until $2 seconds after the moment $1.
e2e_sleep_until() {
  local left
  left=$(awk -v t0="$1" -v at="$2" -v now="$(e2e_now)" 'BEGIN { d = t0 + at - now; print (d > 0 ? d : 0) }')
  sleep "$left"
}

# --- Real desktops: minimising, no notification area, the menu on StatusNotifierItem hosts,
# one copy per session, autostart for ordinary users ------------------------------------

# shellcheck disable=SC2034 # used by the scripts
E2E_SPINEDIT1=(44 43) # the wake hour's text

# A value the program saved in its settings file ("Hour", "Min", "AutoStart", ...).
e2e_saved() {
  sed -n "s/^$1=\\(.*\\)\\r\$/\\1/p" /var/lib/dawnling/sleeper.ini 2>/dev/null | head -n 1
}

# A double click on the program's XEmbed icon (after e2e_xembed_icon).
e2e_double_click_icon() {
  xdotool mousemove --window "$E2E_ICON" 11 15 click --repeat 2 --delay 80 1
}

# Minimises the focused window through openbox's window menu (Alt+Space, "Ico_nify"; the
# menu is a window of openbox's own, not an override-redirect popup).
e2e_window_menu_iconify() {
  local before
  before=$(e2e_viewable_toplevels)
  xdotool key alt+space
  e2e_wait_for 10 _e2e_new_toplevel "$before" || e2e_fail "openbox shows no window menu"
  xdotool key n
}
_e2e_new_toplevel() { [ -n "$(comm -13 <(echo "$1") <(e2e_viewable_toplevels))" ]; }

# Waits until the window is shown as a user sees a restored window: mapped and Normal on
# the taskbar, drawn, and with the focus.
e2e_wait_restored() {
  e2e_wait_for 10 e2e_window_shown "$1" || e2e_fail "not shown: $(e2e_window_report "$1")"
  e2e_wait_for 10 e2e_painted "$1" || e2e_fail "shown undrawn: $(e2e_window_report "$1")"
  e2e_wait_for 10 e2e_has_focus "$1" || e2e_fail "no focus: $(e2e_window_report "$1")"
}

# Whether the watch log since the mark shows the window mapped Normal again.
e2e_watch_saw_normal() { e2e_watch_since "$1" | grep -q 'window state: Normal'; }

# Whether a menu (a popup at least 40 pixels high, not a tool tip) of the program opened
# since the given list of e2e_viewable_toplevels.
e2e_program_menu_opened() {
  local id _ h
  for id in $(comm -13 <(echo "$1") <(e2e_viewable_toplevels)); do
    read -r _ _ _ h < <(e2e_geometry "$id") || continue
    if [ "$h" -ge 40 ] && xwininfo -id "$id" | grep -q "Override Redirect State: yes" &&
      xprop -id "$id" WM_CLASS 2>/dev/null | grep -q "\"$(basename "$E2E_PROGRAM")\""; then
      return 0
    fi
  done
  return 1
}

# An ordinary user of the test's own: a user id that no account has (so nothing is left
# behind) and no other test running beside this one uses (it comes from the script's
# process id, which no two running scripts share), with a home and a runtime folder of its
# own in the test's folder, its programs run through setpriv without any of root's rights.
# E2E_USER is that id.
e2e_user_setup() {
  local pid_max
  pid_max=$(cat /proc/sys/kernel/pid_max)
  E2E_USER=$((1000000 + $$))
  while getent passwd "$E2E_USER" >/dev/null || getent group "$E2E_USER" >/dev/null; do
    E2E_USER=$((E2E_USER + pid_max))
  done
  E2E_USER_HOME=$E2E_TMP/user-home
  E2E_USER_RUNTIME=$E2E_TMP/user-runtime
  mkdir -p "$E2E_USER_HOME" "$E2E_USER_RUNTIME"
  chown "$E2E_USER:$E2E_USER" "$E2E_USER_HOME" "$E2E_USER_RUNTIME"
  chmod 700 "$E2E_USER_RUNTIME"
  # The test's folder is root's: the user must reach what lies inside it.
  chmod 755 "$E2E_TMP"
  # The command prefix that runs a program as that user, in that user's session (it
  # becomes the program: $! of "${E2E_AS_USER[@]}" program & is the program's).
  E2E_AS_USER=(setpriv --reuid="$E2E_USER" --regid="$E2E_USER" --clear-groups --inh-caps=-all
    env HOME="$E2E_USER_HOME" XDG_RUNTIME_DIR="$E2E_USER_RUNTIME")
}

# Runs a command as that user, in that user's session.
e2e_as_user() { "${E2E_AS_USER[@]}" "$@"; }

# Starts the program (or the command given) as that user, as e2e_start_program does
# (output in program-user.log); E2E_APP and E2E_WIN are that copy's.
e2e_start_program_as_user() {
  [ $# -gt 0 ] || set -- "$E2E_PROGRAM"
  "${E2E_AS_USER[@]}" "$@" >>"$E2E_TMP/program-user.log" 2>&1 &
  E2E_APP=$!
  E2E_PIDS+=("$E2E_APP")
  e2e_wait_for 60 _e2e_main_window_of "$E2E_APP" || e2e_fail "no main window of the user's copy"
  e2e_wait_for 30 e2e_painted || e2e_fail "the main window is not drawn"
}

# The main window of one process (the program's windows carry _NET_WM_PID).
_e2e_main_window_of() {
  kill -0 "$1" 2>/dev/null || e2e_fail "the program ended at start"
  E2E_WIN=$(xdotool search --all --onlyvisible --pid "$1" --name "^$E2E_TITLE\$" 2>/dev/null |
    head -n 1) && [ -n "$E2E_WIN" ]
}

# Whether the error box (captioned with the application title) is on the screen.
e2e_error_box_shown() {
  xdotool search --onlyvisible --name "^$(basename "$E2E_PROGRAM" | sed 's/^./\u&/')\$" \
    >/dev/null 2>&1
}

# Whether one of the given processes has ended.
_e2e_one_ended() {
  local pid
  for pid in "$@"; do
    kill -0 "$pid" 2>/dev/null || return 0
  done
  return 1
}

# --- The accessibility bus, as a screen reader reads the program ----------------------

# Starts the accessibility bus as a desktop session does, after e2e_start_x and
# e2e_start_bus: at-spi2-core's launcher on the private session bus (org.a11y.Bus, with
# accessibility switched on, as it is while a screen reader runs) starts a bus of its
# own, its socket in the runtime folder, and the at-spi2 registry on it. Qt programs started from
# here on find it through the session bus and expose themselves on it. E2E_ATSPI runs
# tests/e2e/probes/atspi.py with Debian's Python, a client as a screen reader is.
e2e_start_a11y() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
    >>"$E2E_TMP/atspi-launcher.log" 2>&1 &
  E2E_PIDS+=("$!")
  e2e_wait_for 20 e2e_bus_has_name org.a11y.Bus || e2e_fail "no accessibility bus launcher"
  AT_SPI_BUS_ADDRESS=$(_e2e_gdbus --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress | sed -n "s/^('\(.*\)',)$/\1/p")
  case $AT_SPI_BUS_ADDRESS in
    "unix:path=$XDG_RUNTIME_DIR/"*) ;;
    *) e2e_fail "the accessibility bus is not in the runtime folder: \"$AT_SPI_BUS_ADDRESS\"" ;;
  esac
  # The registry is started on the bus's first call to it.
  e2e_wait_for 20 _e2e_a11y_registry || e2e_fail "the at-spi2 registry does not answer"
  # Qt also follows the launcher's switch; without this it was seen to stop reporting
  # events in the middle of a run.
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  E2E_ATSPI=(/usr/bin/python3 "$(realpath "$(dirname "${BASH_SOURCE[0]}")/probes/atspi.py")")
}

_e2e_a11y_registry() {
  gdbus call --address "$AT_SPI_BUS_ADDRESS" --timeout 5 --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/accessible/root \
    --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible ChildCount \
    >/dev/null 2>&1
}

# Starts logging the program's accessibility events (focus, value, an alert's showing,
# window activation) to $E2E_TMP/atspi-events.log, one line each (atspi.py), and waits until
# the listener is registered.
e2e_watch_a11y() {
  : >"$E2E_TMP/atspi-events.log"
  "${E2E_ATSPI[@]}" watch "$E2E_TMP/atspi-events.log" 2>>"$E2E_TMP/atspi-watch.log" &
  E2E_PIDS+=("$!")
  e2e_wait_for 20 grep -qx ready "$E2E_TMP/atspi-events.log" ||
    e2e_fail "the accessibility listener did not start"
}

# Whether an event line matching the extended regular expression $1 was logged after
# line $2 of the event log (default: any).
e2e_a11y_event() {
  tail -n +"$((${2:-0} + 1))" "$E2E_TMP/atspi-events.log" | grep -Eq "$1"
}
# The number of lines in the event log so far (a mark for e2e_a11y_event).
e2e_a11y_mark() { wc -l <"$E2E_TMP/atspi-events.log"; }

# --- A Wayland desktop: headless sway, waybar's tray, XWayland ------------------------
# sway refuses to run as root: it runs as the unprivileged user nobody, on wlroots'
# headless backend (no GPU, no input devices, one 1024x768 output) with its sockets in a
# runtime folder of its own in the test's folder. (An account is needed: XWayland lets in
# the clients of its own user by name, and nobody is on every Debian system.) Everything
# else (the program, waybar, grim, swaymsg) stays root's and reaches the compositor by
# absolute paths: WAYLAND_DISPLAY names the socket itself, SWAYSOCK the IPC socket,
# DISPLAY sway's XWayland, where root is let in too.

E2E_SWAY_TREE="$(realpath "$(dirname "${BASH_SOURCE[0]}")/probes/sway_tree.py")"
E2E_WAYLAND_TOKEN="$(realpath "$(dirname "${BASH_SOURCE[0]}")/probes/wayland_token.py")"

# The start of a Wayland script: its own namespace (the script's arguments) and sway.
e2e_wayland_begin() {
  e2e_skip_unless sway swaymsg grim Xwayland xhost xdpyinfo dbus-daemon /usr/bin/python3 \
    setpriv unshare
  e2e_enter_namespace "$@"
  e2e_start_sway "${E2E_SWAY_ACTIVATION:-focus}"
}

# Starts sway with XWayland (started at once, not at the first X client), with
# focus_on_window_activation set to $1 (smart, urgent, focus or none: what sway does with
# a window's activation request; sway's own default is urgent) and new windows as tabs,
# so a window that is not in front is hidden behind the one that is; E2E_SWAY_CONFIG may
# hold more lines of configuration. Exports WAYLAND_DISPLAY, SWAYSOCK and DISPLAY;
# E2E_SWAY is sway's pid.
e2e_start_sway() {
  local conf="$E2E_TMP/sway.conf" env_file socket
  E2E_SWAY_RUNTIME=$E2E_TMP/sway-runtime
  env_file=$E2E_SWAY_RUNTIME/env
  mkdir -p "$E2E_SWAY_RUNTIME"
  chown nobody:nogroup "$E2E_SWAY_RUNTIME"
  chmod 700 "$E2E_SWAY_RUNTIME"
  # The test's folder is root's: sway must reach its configuration inside it.
  chmod 755 "$E2E_TMP"
  cat >"$conf" <<CONF
output HEADLESS-1 resolution 1024x768 position 0 0 background #304050 solid_color
xwayland force
focus_on_window_activation $1
workspace_layout tabbed
default_border normal
exec xhost +si:localuser:root && printenv DISPLAY >$env_file
${E2E_SWAY_CONFIG:-}
CONF
  chmod 644 "$conf"
  E2E_SHOTS=${E2E_SHOTS:-$PWD/e2e-screenshots}
  SWAYSOCK=$E2E_SWAY_RUNTIME/sway-ipc.sock
  setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all \
    env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY HOME="$E2E_SWAY_RUNTIME" \
    XDG_RUNTIME_DIR="$E2E_SWAY_RUNTIME" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 SWAYSOCK="$SWAYSOCK" \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
    sway ${E2E_SWAY_DEBUG:+-d} --config "$conf" >>"$E2E_TMP/sway.log" 2>&1 &
  E2E_SWAY=$!
  E2E_PIDS+=("$E2E_SWAY")
  e2e_wait_for 30 _e2e_sway_socket >/dev/null || e2e_fail "sway made no Wayland socket"
  socket=$(_e2e_sway_socket)
  export WAYLAND_DISPLAY=$socket SWAYSOCK
  e2e_wait_for 30 _e2e_swaymsg -t get_version || e2e_fail "sway does not answer on $SWAYSOCK"
  e2e_wait_for 30 test -s "$env_file" || e2e_fail "sway started no XWayland"
  DISPLAY=$(head -n 1 "$env_file")
  export DISPLAY
  e2e_wait_for 30 xdpyinfo >/dev/null 2>&1 || e2e_fail "XWayland does not answer on $DISPLAY"
  # Qt's platform is the script's choice (e2e_wayland_platform); none by default.
  unset QT_QPA_PLATFORM
}

_e2e_sway_socket() {
  local socket
  for socket in "$E2E_SWAY_RUNTIME"/wayland-*; do
    [ -S "$socket" ] && { echo "$socket"; return 0; }
  done
  return 1
}

_e2e_swaymsg() { swaymsg -s "$SWAYSOCK" "$@" >/dev/null 2>&1; }

# Runs a sway command (as swaymsg does); fails the script when sway refuses it.
e2e_sway() {
  swaymsg -s "$SWAYSOCK" -- "$@" >>"$E2E_TMP/swaymsg.log" 2>&1 || e2e_fail "sway refused: $*"
}

# Makes Qt programs started from here on use Qt's Wayland plugin (native) or its X11
# plugin through XWayland (xwayland); E2E_SHELL is the shell sway reports for them.
e2e_wayland_platform() {
  case $1 in
    native) export QT_QPA_PLATFORM=wayland E2E_SHELL=xdg_shell ;;
    xwayland) export QT_QPA_PLATFORM=xcb E2E_SHELL=xwayland ;;
    *) e2e_fail "no platform $1" ;;
  esac
}

# Every window sway shows, "id focused visible urgent shell pid workspace title", a line.
e2e_sway_windows() {
  swaymsg -s "$SWAYSOCK" -r -t get_tree 2>/dev/null | /usr/bin/python3 "$E2E_SWAY_TREE" windows
}

# The window titled $1 (of the shell E2E_SHELL and, where given, the process $2) as sway
# keeps it: E2E_SWAY_WIN (its container id) and E2E_SWAY_STATE ("focused visible urgent",
# each 0 or 1); status 1 when there is none.
e2e_sway_window() {
  local line id focused visible urgent
  line=$(swaymsg -s "$SWAYSOCK" -r -t get_tree 2>/dev/null |
    /usr/bin/python3 "$E2E_SWAY_TREE" find "$1" "${E2E_SHELL:-}" "${2:-}") || return 1
  read -r id focused visible urgent _ _ _ E2E_SWAY_TITLE_BAR <<<"$line"
  # shellcheck disable=SC2034 # read by the scripts
  E2E_SWAY_WIN=$id
  E2E_SWAY_STATE="$focused $visible $urgent"
}

# Whether the screen shows the title bar of the window titled $1 (of the process $2) in
# the colour sway gives a window of the state $3: focused (its default #285577) or urgent
# (#900000). What sway reports comes before what it draws: this waits for the drawing.
e2e_sway_drawn() {
  local colour
  case $3 in
    focused) colour=285577 ;;
    urgent) colour=900000 ;;
    *) e2e_fail "no title bar colour for $3" ;;
  esac
  e2e_sway_window "$1" "$2" || return 1
  # sway 1.7 draws a focus change that an activation request made only with the next
  # change of its tree; any command through its IPC socket brings that about.
  _e2e_swaymsg nop
  [ "$(grim -g "$E2E_SWAY_TITLE_BAR 1x1" - 2>/dev/null |
    convert png:- -format '%[hex:p{0,0}]' info: 2>/dev/null | cut -c1-6)" = "$colour" ]
}
e2e_sway_focused() { e2e_sway_window "$@" && [ "${E2E_SWAY_STATE%% *}" = 1 ]; }
e2e_sway_visible() { e2e_sway_window "$@" && [ "$(cut -d' ' -f2 <<<"$E2E_SWAY_STATE")" = 1 ]; }
e2e_sway_urgent() { e2e_sway_window "$@" && [ "${E2E_SWAY_STATE##* }" = 1 ]; }
e2e_sway_hidden() { e2e_sway_window "$@" && [ "$E2E_SWAY_STATE" = "0 0 0" ]; }
# Focused, or marked urgent where sway refused the focus: how a window comes forward.
e2e_sway_forward() {
  e2e_sway_window "$@" && { [ "${E2E_SWAY_STATE%% *}" = 1 ] || [ "${E2E_SWAY_STATE##* }" = 1 ]; }
}

# For failure messages: every window sway shows, on one line.
e2e_sway_report() { e2e_sway_windows | paste -sd ';' | sed 's/;/; /g'; }

# Saves a screenshot of the whole output as $E2E_SHOTS/<script>-$1.png (grim); prints
# its path.
e2e_sway_screenshot() {
  local file
  file="$E2E_SHOTS/$(basename "$0" .sh)-$1.png"
  mkdir -p "$E2E_SHOTS"
  grim "$file" 2>>"$E2E_TMP/grim.log" && echo "screenshot: $file"
}

# Starts the program (as e2e_start_program, on the platform chosen) and waits until sway
# shows its main window; E2E_APP is its pid.
# shellcheck disable=SC2120 # the argument is optional
e2e_start_program_wayland() {
  "${1:-${E2E_START:-$E2E_PROGRAM}}" >>"$E2E_TMP/program.log" 2>&1 &
  E2E_APP=$!
  E2E_PIDS+=("$E2E_APP")
  e2e_wait_for 60 _e2e_sway_main_window ||
    e2e_fail "sway shows no main window \"$E2E_TITLE\": $(e2e_sway_report)"
}
_e2e_sway_main_window() {
  kill -0 "$E2E_APP" 2>/dev/null || e2e_fail "the program ended at start"
  e2e_sway_visible "$E2E_TITLE" "$E2E_APP"
}

# Opens another window (a GTK window titled $1, on the platform chosen) in front of the
# others; E2E_OTHER is its pid.
e2e_start_other_window() {
  local backend=wayland
  [ "${QT_QPA_PLATFORM:-}" != xcb ] || backend=x11
  GDK_BACKEND=$backend NO_AT_BRIDGE=1 /usr/bin/python3 -c '
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title=sys.argv[1])
w.set_default_size(600, 400)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()' "$1" >>"$E2E_TMP/other-window.log" 2>&1 &
  E2E_OTHER=$!
  E2E_PIDS+=("$E2E_OTHER")
  local shell=${E2E_SHELL:-}
  e2e_wait_for 30 e2e_sway_focused "$1" ||
    e2e_fail "the other window did not come to the front: $(e2e_sway_report)"
  E2E_SHELL=$shell
}

# An xdg-activation token from sway, as a launcher gets one for the program it starts (the
# program's app id $1, if given).
e2e_wayland_token() { /usr/bin/python3 "$E2E_WAYLAND_TOKEN" "$@"; }

# Starts waybar on the compositor, a panel with nothing but its tray (after e2e_start_bus):
# it owns org.kde.StatusNotifierWatcher on the session bus and registers itself as the
# StatusNotifierItem host. E2E_WAYBAR is its pid.
e2e_start_waybar() {
  local dir="$E2E_TMP/waybar"
  mkdir -p "$dir"
  cat >"$dir/config" <<'JSON'
{ "layer": "top", "position": "top", "height": 30, "modules-left": ["tray"],
  "tray": { "icon-size": 22, "spacing": 4 } }
JSON
  echo 'window#waybar { background: #202020; }' >"$dir/style.css"
  GDK_BACKEND=wayland NO_AT_BRIDGE=1 waybar --config "$dir/config" --style "$dir/style.css" \
    >>"$E2E_TMP/waybar.log" 2>&1 &
  E2E_WAYBAR=$!
  E2E_PIDS+=("$E2E_WAYBAR")
  e2e_wait_for 30 e2e_sni_host_registered || e2e_fail "waybar registered no StatusNotifierItem host"
}
