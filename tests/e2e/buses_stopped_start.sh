#!/usr/bin/env bash
# The real program started while its session bus and system bus are there but stopped
# (SIGSTOP: a stuck dbus-daemon), under openbox with an XEmbed tray (trayer): Qt's first
# calls to a bus wait on its handshake without end, so the program goes on without them.
# - the main window shows within 20 s, and the journal says which buses it goes on without;
# - its icon is in the XEmbed tray, and «Свернуть» hides the window into it;
# - armed for the minute (a faked clock), the alarm fires;
# - with the buses running again, SIGTERM (a logout) saves and ends with exit code 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox trayer xdotool xwininfo import dbus-daemon unshare
e2e_faketime_library >/dev/null || { echo "SKIP: libfaketime is not installed"; exit 0; }
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_tray
e2e_start_bus
session_bus=$E2E_BUS
e2e_start_system_bus
system_bus=$_E2E_DBUS
kill -STOP "$session_bus" "$system_bus"

e2e_step "the start with both buses stopped"
e2e_write_alarm_settings "" 0
sed -i 's/^PlaySound=1/PlaySound=0/' /var/lib/dawnling/sleeper.ini
started=$SECONDS
e2e_start_program "$E2E_START"
echo "   main window after $((SECONDS - started)) s"
[ $((SECONDS - started)) -le 20 ] || e2e_fail "the window took $((SECONDS - started)) s"
for bus in session system; do
  grep -q "dawnling.desktop: the $bus bus .* does not answer" "$E2E_TMP/program.log" ||
    e2e_fail "the journal does not say that the $bus bus does not answer"
done
echo "ok: shown, and the journal names both buses"

e2e_step "the icon is in the XEmbed tray, and «Свернуть» hides the window into it"
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no icon in trayer"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_hidden "$E2E_WIN" || e2e_fail "«Свернуть» did not hide the window"
echo "ok: hidden into the tray"

e2e_step "the alarm fires"
e2e_wait_window '^Рассветник$' 40 >/dev/null || e2e_fail "the alarm's box did not appear"
echo "ok: the box is there"

e2e_step "the buses run again; SIGTERM saves and ends the program"
kill -CONT "$session_bus" "$system_bus"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
grep -q '^WakeEnabled=1' /var/lib/dawnling/sleeper.ini || e2e_fail "the settings were not saved"
echo "PASS: with its buses stopped the program started, hid into the tray, rang and saved"
