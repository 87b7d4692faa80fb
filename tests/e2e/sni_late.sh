#!/usr/bin/env bash
# A StatusNotifierItem host (Xfce's status tray, which also embeds XEmbed icons) that
# starts after the program, under openbox with a private session bus. Until it comes,
# "Свернуть" minimises to the taskbar; once it is there the program's item is registered
# with its watcher and shown once (no XEmbed icon beside it), its menu works and hiding
# goes into it; while the host restarts the hidden window waits on the taskbar, and goes
# back into the tray when the item is registered again. With the session
# bus stopped (a stuck dbus-daemon), "Свернуть" still hides the window at once, with what
# the program already knows of the tray.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xfce4-panel dbus-daemon gdbus xprop xdotool xdpyinfo xwininfo \
  import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_bus

e2e_step "no tray yet"
e2e_start_program
e2e_wait_restored "$E2E_WIN"
[ -z "$(e2e_sni_items 2>/dev/null || true)" ] || e2e_fail "items without a host"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_iconic "$E2E_WIN" ||
  e2e_fail "not minimised to the taskbar: $(e2e_window_report "$E2E_WIN")"
xdotool windowactivate "$E2E_WIN"
e2e_wait_restored "$E2E_WIN"
echo "ok: Свернуть minimised to the taskbar"

e2e_step "the host starts after the program"
e2e_start_sni_host
e2e_wait_sni_item 20
echo "ok: item $E2E_SNI registered with the watcher that appeared"
e2e_wait_for 10 e2e_no_xembed_icon || e2e_fail "an XEmbed icon ($E2E_ICON) beside the item"
sleep 1 # the icon stays single
e2e_no_xembed_icon || e2e_fail "an XEmbed icon ($E2E_ICON) came back beside the item"
[ "$(e2e_sni_items | wc -l)" -eq 1 ] || e2e_fail "items: $(e2e_sni_items | paste -sd ' ')"
echo "ok: one icon"

e2e_step "the item's menu"
[ "$(e2e_sni_menu "$E2E_SNI")" != /NO_DBUSMENU ] || e2e_fail "no DBusMenu exported"
e2e_sni_menu_items "$E2E_SNI" | cut -f 2 >"$E2E_TMP/menu"
printf '%s\n' "О Программе..." "Свернуть" "Включить" "Выход" | diff - "$E2E_TMP/menu" >&2 ||
  e2e_fail "the exported menu is not as expected"
e2e_sni_menu_click "$E2E_SNI" "$(e2e_sni_menu_id "$E2E_SNI" "Свернуть")"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not hidden into the tray: $(e2e_window_report "$E2E_WIN")"
e2e_sni_activate "$E2E_SNI"
e2e_wait_restored "$E2E_WIN"
echo "ok: Свернуть in the menu hid the window into the tray, the activation brought it back"

e2e_step "the host restarts while the window is in it"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not hidden into the tray: $(e2e_window_report "$E2E_WIN")"
e2e_stop_sni_host
e2e_wait_for 10 e2e_no_sni_item || e2e_fail "the item outlived the watcher"
e2e_wait_for 10 e2e_window_iconic "$E2E_WIN" ||
  e2e_fail "hidden with no tray to bring it back: $(e2e_window_report "$E2E_WIN")"
echo "ok: on the taskbar, minimised, while no host is there"
e2e_start_sni_host
e2e_wait_sni_item 20
e2e_wait_for 10 e2e_no_xembed_icon || e2e_fail "an XEmbed icon ($E2E_ICON) beside the item"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "left on the taskbar: $(e2e_window_report "$E2E_WIN")"
e2e_sni_activate "$E2E_SNI"
e2e_wait_restored "$E2E_WIN"
echo "ok: item $E2E_SNI registered again, the window back in it"

e2e_step "Свернуть with the session bus stopped"
e2e_hide_with_bus_stopped

e2e_step "the bus answers again"
e2e_sni_activate "$E2E_SNI"
e2e_wait_restored "$E2E_WIN"
e2e_quit
echo "ok: restored, and Выход ended the program with exit code 0"
echo "PASS: a StatusNotifierItem host that starts after the program"
