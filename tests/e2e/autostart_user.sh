#!/usr/bin/env bash
# "Запускаться вместе с Windows" for an ordinary user (a user id of the test's own, run
# through setpriv without root's rights), who may not write the machine-wide autostart
# folder: ticking shows no error box and writes the user's own
# ~/.config/autostart/Dawnling.desktop (the same name as the machine-wide entry, which it
# overrides for that user), a valid entry of the user's own whose TryExec and Exec name the
# program file; a start with AutoStart=1 stored writes it again, silently; unticking removes
# the user's entry and leaves the machine-wide one (which only an administrator may
# remove); $XDG_CONFIG_HOME moves the user's folder. Where neither folder may be written,
# the error box comes as before.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare setpriv desktop-file-validate
e2e_enter_namespace "$@"
e2e_start_x
e2e_user_setup
# The settings folder as the package makes it: every user may replace the file.
mkdir -p /var/lib/dawnling
chmod 777 /var/lib/dawnling

machine=/etc/xdg/autostart/Dawnling.desktop
user_entry=$E2E_USER_HOME/.config/autostart/Dawnling.desktop

expect_user_entry() {
  local entry=$1
  [ -f "$entry" ] || e2e_fail "no $entry"
  [ "$(stat -c '%u %a' "$entry")" = "$E2E_USER 644" ] ||
    e2e_fail "$entry: owner and mode $(stat -c '%u %a' "$entry")"
  desktop-file-validate "$entry" || e2e_fail "$entry is not a valid desktop entry"
  [ "$(sed -n 's/^Exec=//p' "$entry")" = "$E2E_PROGRAM" ] || e2e_fail "$(cat "$entry")"
  [ "$(sed -n 's/^TryExec=//p' "$entry")" = "$E2E_PROGRAM" ] || e2e_fail "$(cat "$entry")"
}
_e2e_no_error_box() { ! e2e_error_box_shown; }
no_error_box() {
  sleep 1 # the box would be up by now
  ! e2e_error_box_shown || e2e_fail "the error box is shown"
}

e2e_step "an ordinary user ticks the box"
[ ! -e "$machine" ] || e2e_fail "a machine-wide entry before the test"
e2e_start_program_as_user
e2e_toggle "${E2E_CHECKBOX1[@]}"
no_error_box
expect_user_entry "$user_entry"
[ ! -e "$machine" ] || e2e_fail "the user wrote the machine-wide entry"
e2e_quit
[ "$(e2e_saved AutoStart)" = 1 ] || e2e_fail "AutoStart=1 was not saved"
echo "ok: the user's own entry, no error box"

e2e_step "an administrator's machine-wide entry; a start with AutoStart=1"
mkdir -p /etc/xdg/autostart
printf '[Desktop Entry]\nType=Application\nName=Dawnling\nExec=/usr/bin/dawnling\n' >"$machine"
cp "$machine" "$E2E_TMP/machine.kept"
rm "$user_entry"
e2e_start_program_as_user
no_error_box
expect_user_entry "$user_entry"
[ "$(basename "$user_entry")" = "$(basename "$machine")" ] # the user's entry overrides it
echo "ok: written again at start, silently"

e2e_step "the user unticks the box"
e2e_toggle "${E2E_CHECKBOX1[@]}"
e2e_wait_for 10 test ! -e "$user_entry" || e2e_fail "the user's entry is still there"
no_error_box
cmp -s "$machine" "$E2E_TMP/machine.kept" || e2e_fail "the machine-wide entry changed"
e2e_quit
[ "$(e2e_saved AutoStart)" = 0 ] || e2e_fail "AutoStart=0 was not saved"
echo "ok: the user's entry removed, the machine-wide one kept"

e2e_step "\$XDG_CONFIG_HOME names the user's folder"
e2e_as_user mkdir -p "$E2E_USER_HOME/elsewhere"
e2e_start_program_as_user env XDG_CONFIG_HOME="$E2E_USER_HOME/elsewhere" "$E2E_PROGRAM"
e2e_toggle "${E2E_CHECKBOX1[@]}"
no_error_box
expect_user_entry "$E2E_USER_HOME/elsewhere/autostart/Dawnling.desktop"
[ ! -e "$user_entry" ] || e2e_fail "the entry went to ~/.config after all"
e2e_quit
echo "ok: the entry in \$XDG_CONFIG_HOME/autostart"

e2e_step "neither folder may be written: the error box"
rm -rf "$E2E_USER_HOME/.config"
echo "root's file" >"$E2E_USER_HOME/.config" # the user's folder cannot be made
"${E2E_AS_USER[@]}" "$E2E_PROGRAM" >>"$E2E_TMP/program-user.log" 2>&1 &
E2E_APP=$!
E2E_PIDS+=("$E2E_APP")
# The box comes before the main window, while the stored settings are loaded.
e2e_wait_for 30 e2e_error_box_shown || e2e_fail "no error box at start with AutoStart=1 stored"
xdotool key Return
e2e_wait_for 10 _e2e_no_error_box || e2e_fail "the error box did not close"
e2e_wait_for 30 _e2e_main_window_of "$E2E_APP" || e2e_fail "no main window after the box"
e2e_wait_for 30 e2e_painted || e2e_fail "the main window is not drawn"
e2e_quit
echo "ok: the error box as before, only when nothing can be written"
echo "PASS: autostart for an ordinary user"
