#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the real program through its normal shutdown: exit
# code 0, and the settings file holds a change just made through the window.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare cmp
e2e_enter_namespace "$@"
e2e_start_x

ini=/var/lib/dawnling/sleeper.ini
restore=0
for sig in TERM INT HUP; do
  e2e_step "SIG$sig after a click on \"Восстанавливать громкость\""
  e2e_start_program
  e2e_toggle "${E2E_CHECKBOX5[@]}"
  restore=$((1 - restore))
  kill -"$sig" "$E2E_APP"
  e2e_wait_exit 30
  printf '%s\r\n' '[WakeTime]' 'Hour=0' 'Min=0' '[Common]' 'WakeEnabled=0' 'AutoStart=0' \
    'PlaySound=0' 'SndFileName=' "RestoreSound=$restore" 'Message=Вставай!!!' 'isCyclic=0' \
    >"$E2E_TMP/expected.ini"
  e2e_expect_file "$ini" "$E2E_TMP/expected.ini"
done
echo "PASS: the signals saved the settings and ended the program with exit code 0"
