#!/usr/bin/env bash
# The real program under a real window manager (openbox) with a StatusNotifierItem host
# (Xfce's status tray) on a private session bus: the window is managed and has the
# focus; the icon is the program's StatusNotifierItem with its tip, and the only icon; "Свернуть" takes
# the window off the screen and off the taskbar; a left click on the icon in the host
# brings it back with the focus; the icon comes back after the host restarts; with the
# session bus stopped (a stuck dbus-daemon) "Свернуть" still hides the window at once;
# SIGTERM ends the program through its normal shutdown and takes the icon away.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sni_begin "$@"

e2e_step "the window under openbox"
e2e_start_program
e2e_wait_for 10 e2e_window_shown "$E2E_WIN" || e2e_fail "not shown: $(e2e_window_report "$E2E_WIN")"
read -r _ _ top _ <<<"$(e2e_frame_extents "$E2E_WIN")"
[ "${top:-0}" -gt 0 ] || e2e_fail "no title bar: $(e2e_window_report "$E2E_WIN")"
e2e_wait_for 10 e2e_has_focus "$E2E_WIN" || e2e_fail "no focus: $(e2e_window_report "$E2E_WIN")"
echo "ok: managed, decorated and focused ($(e2e_window_report "$E2E_WIN"))"

e2e_step "the icon is a StatusNotifierItem"
e2e_wait_sni_item 20
tip=$(e2e_sni_prop "$E2E_SNI" ToolTip)
[[ $tip == *"'Рассветник :)'"* ]] || e2e_fail "tool tip $tip"
[ "$(e2e_sni_prop "$E2E_SNI" Status)" = Active ] || e2e_fail "status $(e2e_sni_prop "$E2E_SNI" Status)"
sleep 1 # a second icon (Qt's own) would be registered by now
[ "$(e2e_sni_items | wc -l)" -eq 1 ] || e2e_fail "items: $(e2e_sni_items | paste -sd ' ')"
e2e_no_xembed_icon || e2e_fail "an XEmbed icon ($E2E_ICON) beside the item"
echo "ok: item $E2E_SNI with the tip \"Рассветник :)\""

e2e_step "Свернуть"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not withdrawn: $(e2e_window_report "$E2E_WIN")"
e2e_sni_item >/dev/null || e2e_fail "the icon went away with the window"
echo "ok: off the screen and the taskbar, the icon stays"

e2e_step "a left click on the icon in the host"
read -r ix iy < <(e2e_sni_host_icon_point) || e2e_fail "the host shows no icon"
xdotool mousemove "$ix" "$iy" click 1
e2e_wait_for 10 e2e_window_shown "$E2E_WIN" || e2e_fail "not shown: $(e2e_window_report "$E2E_WIN")"
e2e_wait_for 10 e2e_painted || e2e_fail "the window came back undrawn"
e2e_wait_for 10 e2e_has_focus "$E2E_WIN" || e2e_fail "no focus: $(e2e_window_report "$E2E_WIN")"
echo "ok: restored, drawn and focused"

e2e_step "the host restarts"
e2e_stop_sni_host
e2e_start_sni_host
e2e_wait_sni_item 20
echo "ok: item $E2E_SNI registered with the new host"

e2e_step "Свернуть with the session bus stopped"
e2e_hide_with_bus_stopped

e2e_step "SIGTERM"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
e2e_wait_for 10 e2e_no_sni_item || e2e_fail "the icon outlived the program"
[ -z "$(e2e_sni_items)" ] || e2e_fail "items left: $(e2e_sni_items)"
echo "ok: ended with exit code 0 and took its icon away"
echo "PASS: StatusNotifierItem host under openbox"
