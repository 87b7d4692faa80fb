#!/usr/bin/env bash
# The display going away (the X server killed, as at a logout without a session
# manager) ends the real program, but first it saves the settings as SIGTERM does: a
# change just made through the window is in the file. Qt ends the program itself with
# exit status 1; no crash and no sanitizer report.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xdotool xdpyinfo xwininfo import unshare cmp
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_program

e2e_step "a change through the window: \"Восстанавливать громкость\" ticked"
e2e_toggle "${E2E_CHECKBOX5[@]}"

e2e_step "the X server killed"
kill -KILL "$E2E_XVFB"
rc=0
e2e_wait_for 30 _e2e_ended || e2e_fail "the program still runs without its display"
wait "$E2E_APP" || rc=$?
e2e_forget "$E2E_APP"
echo "   exit status $rc"
grep -q 'The X11 connection broke' "$E2E_TMP/program.log" ||
  e2e_fail "the program did not end on the broken connection"
[ "$rc" -eq 1 ] || e2e_fail "the program ended with exit code $rc, not Qt's 1"
! grep -Eq 'Sanitizer|runtime error|Segmentation|Aborted' "$E2E_TMP/program.log" ||
  e2e_fail "a crash or sanitizer report at the end"

printf '%s\r\n' '[WakeTime]' 'Hour=0' 'Min=0' '[Common]' 'WakeEnabled=0' 'AutoStart=0' \
  'PlaySound=0' 'SndFileName=' 'RestoreSound=1' 'Message=Вставай!!!' 'isCyclic=0' \
  >"$E2E_TMP/expected.ini"
e2e_expect_file /var/lib/dawnling/sleeper.ini "$E2E_TMP/expected.ini"
echo "PASS: the settings were saved when the display went away"
