#!/usr/bin/env bash
# The icon's menu on a real StatusNotifierItem host (Xfce's status tray on a private
# session bus) under openbox. The program exports its menu over DBusMenu: the host's
# right click shows "О Программе...", "Свернуть", "Включить", "Выход", each choice runs
# its item, and the captions follow every change of state at once ("Развернуть" while
# the window is hidden, "Выключить" while the alarm is armed). The host's activation
# restores the window, and a double click (two activations) leaves it shown. A context
# request opens the program's own menu at the cursor, except when the host has just drawn
# the exported one. "Выход" in the host's menu ends the program with exit code 0.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sni_begin "$@"
menu=$E2E_TMP/menu

expect_captions() {
  e2e_sni_menu_items "$E2E_SNI" | cut -f 2 >"$menu"
  printf '%s\n' "$@" | diff - "$menu" >&2 || e2e_fail "the exported menu is not as expected"
}

e2e_step "the menu is exported"
e2e_start_program
e2e_wait_sni_item 20
[ "$(e2e_sni_menu "$E2E_SNI")" != /NO_DBUSMENU ] || e2e_fail "no DBusMenu exported"
expect_captions "О Программе..." "Свернуть" "Включить" "Выход"
echo "ok: menu $(e2e_sni_menu "$E2E_SNI") with the program's four items"

e2e_step "choosing Свернуть and Включить over DBusMenu"
e2e_sni_menu_click "$E2E_SNI" "$(e2e_sni_menu_id "$E2E_SNI" "Свернуть")"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not withdrawn: $(e2e_window_report "$E2E_WIN")"
e2e_sni_menu_click "$E2E_SNI" "$(e2e_sni_menu_id "$E2E_SNI" "Включить")"
expect_captions "О Программе..." "Развернуть" "Выключить" "Выход"
echo "ok: the items ran and the captions followed at once"

e2e_step "the host's activation restores"
e2e_sni_activate "$E2E_SNI"
e2e_wait_restored "$E2E_WIN"
e2e_wait_for 10 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the alarm is not shown armed"
expect_captions "О Программе..." "Свернуть" "Выключить" "Выход"
echo "ok: restored with the alarm armed"

e2e_step "a double click in the host (two activations)"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" || e2e_fail "Свернуть did not hide the window"
read -r ix iy < <(e2e_sni_host_icon_point) || e2e_fail "the host shows no icon"
xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
e2e_wait_restored "$E2E_WIN"
sleep 1 # the second activation has been handled
e2e_window_shown "$E2E_WIN" || e2e_fail "toggled away again: $(e2e_window_report "$E2E_WIN")"
echo "ok: shown, and it stays"

e2e_step "a context request"
xdotool mousemove 400 500
before=$(e2e_viewable_toplevels)
e2e_sni_context_menu "$E2E_SNI" 400 500
e2e_wait_popup "$before" 10
read -r mx my _ _ < <(e2e_geometry "$E2E_POPUP")
[ "$mx $my" = "400 500" ] || e2e_fail "the menu opened at $mx,$my, the cursor is at 400,500"
xdotool key Escape
e2e_wait_for 10 e2e_hidden "$E2E_POPUP" || e2e_fail "the menu did not close"
echo "ok: the program's menu at the cursor"

e2e_step "a context request right after the host drew the menu"
before=$(e2e_viewable_toplevels)
_e2e_gdbus --dest "${E2E_SNI%%/*}" --object-path "$(e2e_sni_menu "$E2E_SNI")" \
  --method com.canonical.dbusmenu.AboutToShow 0 >/dev/null || e2e_fail "AboutToShow failed"
e2e_sni_context_menu "$E2E_SNI" 400 500
sleep 1 # the program's menu would be up by now
if e2e_program_menu_opened "$before"; then
  e2e_fail "the program opened its menu besides the host's"
fi
echo "ok: the menu is not shown twice"

e2e_step "the host's own menu: Свернуть, then Выход"
sleep 1 # the host's menu was opened more than a moment ago
host_menu() { # the place (1-4) of the item to choose
  local before
  before=$(e2e_viewable_toplevels)
  xdotool mousemove "$ix" "$iy" click 3
  e2e_wait_popup "$before" 10
  xprop -id "$E2E_POPUP" WM_CLASS | grep -q wrapper || e2e_fail "the menu is not the host's"
  sleep 0.5
  ! e2e_program_menu_opened "$before" || e2e_fail "the program opened a menu as well"
  read -r mx my mw mh < <(e2e_geometry "$E2E_POPUP")
  # Four items of equal height.
  xdotool mousemove "$((mx + mw / 2))" "$((my + mh * ($1 * 2 - 1) / 8))" click 1
}
host_menu 2
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "Свернуть in the host's menu did not hide: $(e2e_window_report "$E2E_WIN")"
host_menu 4
e2e_wait_exit 30
echo "ok: the host's menu hid the window, and Выход ended the program with exit code 0"
[ "$(e2e_saved WakeEnabled)" = 1 ] || e2e_fail "the armed alarm was not saved"
echo "PASS: the icon's menu on a StatusNotifierItem host"
