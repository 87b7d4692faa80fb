# Shared set-up for the end-to-end scripts: a private mount namespace whose
# /var/lib/dawnling and /etc/xdg/autostart are temporary, an X server, a private
# PulseAudio server with a null sink, and clean-up of everything started.
# Source it, then call e2e_enter_namespace "$@" first.

set -euo pipefail

E2E_PIDS=()
E2E_TMP=""

e2e_fail() {
  echo "FAIL: $*" >&2
  exit 1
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

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
  return 0
}

# Re-runs the calling script inside its own mount namespace (as root), with overlays
# over /var/lib and /etc/xdg so the program's machine-wide files are private.
e2e_enter_namespace() {
  if [ -z "${DAWNLING_E2E_INSIDE:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a private mount namespace"; exit 0; }
    exec unshare -m --propagation private env DAWNLING_E2E_INSIDE=1 bash "$0" "$@"
  fi
  E2E_TMP=$(mktemp -d /tmp/dawnling-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  local dir
  for dir in /var/lib /etc/xdg; do
    local key=${dir//\//_}
    mkdir -p "$E2E_TMP/ovl$key/upper" "$E2E_TMP/ovl$key/work"
    mount -t overlay overlay \
      -o "lowerdir=$dir,upperdir=$E2E_TMP/ovl$key/upper,workdir=$E2E_TMP/ovl$key/work" "$dir"
  done
  # Start from no settings and no autostart entry, whatever the machine has.
  rm -rf /var/lib/dawnling /etc/xdg/autostart/Dawnling.desktop
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
  unset SESSION_MANAGER
}

# Starts Xvfb on a free display and exports DISPLAY.
e2e_start_x() {
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    E2E_PIDS+=($!)
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    e2e_fail "Xvfb did not start"
  done
  e2e_fail "no free X display"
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
  E2E_PIDS+=($!)
  export PULSE_SERVER="unix:$run/pulse/native"
  local i
  for i in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$E2E_TMP/pulse.log" >&2
  e2e_fail "PulseAudio did not start"
}

# Records the null sink's monitor into a file until e2e_stop_recording.
e2e_start_recording() {
  parec -d nul.monitor --latency-msec=20 --file-format=wav "$1" &
  E2E_RECORDER=$!
  E2E_PIDS+=($E2E_RECORDER)
  sleep 1
}

e2e_stop_recording() {
  kill -INT "$E2E_RECORDER" 2>/dev/null || true
  wait "$E2E_RECORDER" 2>/dev/null || true
}

# Prints the peak amplitude of a recording (0 for silence, 1 for full scale).
e2e_peak() {
  sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'
}

# Waits until a window whose name matches the pattern is mapped; prints its id.
e2e_wait_window() {
  local pattern=$1 seconds=${2:-20} i id
  for i in $(seq 1 $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Writes a settings file with CR LF line ends from "key=value" lines on stdin,
# section headings included.
e2e_write_settings() {
  mkdir -p /var/lib/dawnling
  sed 's/$/\r/' >/var/lib/dawnling/sleeper.ini
}
