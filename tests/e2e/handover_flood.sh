#!/usr/bin/env bash
# The hand-over survives a flood: 1,100 connections held open on the running copy's socket
# (more than the usual limit of 1,024 open files) leave it listening, and a second start
# still hands over and ends with exit code 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xdotool xprop xwininfo xdpyinfo import unshare python3
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm

e2e_step "the running copy, with the usual open-file limit"
ulimit -Sn 1024
e2e_start_program
socket=$XDG_RUNTIME_DIR/dawnling.socket
[ -S "$socket" ] || e2e_fail "no socket at $socket"

e2e_step "1,100 connections held open"
coproc FLOOD {
  exec python3 "$(dirname "$0")/../support/flood.py" "$socket" 1100
}
flood=$FLOOD_PID
E2E_PIDS+=("$flood")
read -r -t 60 made <&"${FLOOD[0]}" || e2e_fail "the flood did not connect"
echo "connections made: $made"
[ "$made" -gt 1024 ] || e2e_fail "only $made connections were made"

e2e_step "a second start during the flood"
e2e_run_second_copy 20
[ "$E2E_SECOND_RC" -eq 0 ] || e2e_fail "the second start ended with $E2E_SECOND_RC"
[ -S "$socket" ] || e2e_fail "the socket is gone"
e2e_wait_restored "$E2E_WIN"
[ "$(e2e_main_window_count)" -eq 1 ] || e2e_fail "$(e2e_main_window_count) main windows"

e2e_step "the flood ends; the hand-over goes on"
eval "exec ${FLOOD[1]}>&-"
wait "$flood" 2>/dev/null || true
e2e_forget "$flood"
e2e_run_second_copy 20
[ "$E2E_SECOND_RC" -eq 0 ] || e2e_fail "the start after the flood ended with $E2E_SECOND_RC"
e2e_quit
echo "PASS: the hand-over survived 1,100 connections held open"
