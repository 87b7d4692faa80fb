#!/usr/bin/env bash
# Starts where the session offers no usable display end with a message of the program's
# own and exit status 1, never an abort; with a Wayland address that leads nowhere beside a
# working X display, the program falls back to X and starts.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare
e2e_enter_namespace "$@"

# Runs the program with the given environment changes; its exit status in rc, its
# standard error in $E2E_TMP/stderr.
run_without_display() {
  rc=0
  timeout 30 env "$@" "$E2E_PROGRAM" >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr" || rc=$?
  echo "exit status $rc; standard error:"
  sed 's/^/  /' "$E2E_TMP/stderr"
}
expect_clear_end() {
  [ "$rc" -eq 1 ] || e2e_fail "exit status $rc instead of 1"
  grep -q '^dawnling: no display can be used' "$E2E_TMP/stderr" ||
    e2e_fail "no message of the program's own"
  ! grep -qi 'abort' "$E2E_TMP/stderr" || e2e_fail "it aborted"
}

e2e_step "neither DISPLAY nor WAYLAND_DISPLAY"
run_without_display -u DISPLAY -u WAYLAND_DISPLAY
expect_clear_end

e2e_step "a Wayland address without a compositor, no X display"
run_without_display -u DISPLAY WAYLAND_DISPLAY=wayland-nobody
expect_clear_end

e2e_step "an X display that does not answer"
run_without_display -u WAYLAND_DISPLAY DISPLAY=:4242
expect_clear_end

e2e_step "a dead Wayland address beside a working X display"
e2e_start_x
WAYLAND_DISPLAY=wayland-nobody e2e_start_program
e2e_quit
echo "PASS: no display gives a clear message and exit status 1; X still serves beside a dead Wayland address"
