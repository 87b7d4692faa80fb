#!/usr/bin/env bash
# The real program in a real XEmbed tray (trayer) under Xvfb, driven by xdotool:
# the icon is embedded and comes back after the tray host restarts; "Свернуть" hides
# the window; a single click on the icon leaves it hidden; a double click restores it;
# a right click opens the menu at the cursor; "Выход" in the menu ends the program
# through the normal shutdown.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb trayer xdotool xdpyinfo xwininfo import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_tray

e2e_step "icon embedded"
e2e_start_program
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no icon of the program inside trayer's panel"
echo "ok: icon $E2E_ICON embedded in the tray"

e2e_step "tray host restart"
kill "$E2E_TRAYER"
wait "$E2E_TRAYER" 2>/dev/null || true
e2e_forget "$E2E_TRAYER"
e2e_wait_for 10 e2e_no_xembed_icon || e2e_fail "the icon outlived its tray"
e2e_start_tray
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "the icon did not come back into the new tray"
echo "ok: icon $E2E_ICON back after the tray host restarted"

e2e_step "Свернуть"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_unmapped "$E2E_WIN" || e2e_fail "the main window is still $(e2e_map_state "$E2E_WIN")"
echo "ok: \"Свернуть\" hid the window"

e2e_step "single click on the icon"
e2e_click "$E2E_ICON" 11 15
sleep 1.5 # longer than a double-click interval
e2e_unmapped "$E2E_WIN" || e2e_fail "a single click changed the window to $(e2e_map_state "$E2E_WIN")"
echo "ok: a single click left it hidden"

e2e_step "double click on the icon"
xdotool mousemove --window "$E2E_ICON" 11 15 click --repeat 2 --delay 80 1
e2e_wait_for 10 e2e_viewable "$E2E_WIN" || e2e_fail "the window is still $(e2e_map_state "$E2E_WIN")"
echo "ok: a double click restored the window"

e2e_step "right click on the icon"
sleep 0.5 # let the double click's timing pass
before=$(e2e_viewable_toplevels)
xdotool mousemove --window "$E2E_ICON" 11 15
eval "$(xdotool getmouselocation --shell)" # X, Y
xdotool click 3
e2e_wait_popup "$before" 10
read -r mx my mw mh < <(e2e_geometry "$E2E_POPUP")
if [ $((mx - X)) -lt -2 ] || [ $((mx - X)) -gt 2 ] || [ $((my - Y)) -lt -2 ] ||
  [ $((my - Y)) -gt 2 ]; then
  e2e_fail "menu at $mx,$my, cursor at $X,$Y"
fi
e2e_viewable "$E2E_WIN" || e2e_fail "the menu changed the window to $(e2e_map_state "$E2E_WIN")"
echo "ok: the menu opened at the cursor ($mx,$my ${mw}x${mh})"

e2e_step "Выход in the menu"
# Four items of equal height: the last one's middle is at 7/8 of the height.
xdotool mousemove "$((mx + mw / 2))" "$((my + mh * 7 / 8))" click 1
e2e_wait_exit 30
echo "ok: \"Выход\" ended the program with exit code 0"

e2e_step "settings written at shutdown"
[ -s /var/lib/dawnling/sleeper.ini ] || e2e_fail "no sleeper.ini in the private /var/lib/dawnling"
echo "ok: sleeper.ini written"

echo "PASS: tray end-to-end"
