#!/usr/bin/env bash
# Shows how the real program behaves on a desktop with a real window manager (openbox)
# and a StatusNotifierItem host (Xfce's status tray), as a user and the desktop see it.
# It checks nothing and passes or fails nothing: it prints what happens, for looking at
# while the tray and minimise handling change. Kept out of the test suite (tests/e2e/*.sh
# only). As root:
#   bash tests/e2e/probes/desktop.sh build/release/dawnling
# shellcheck source=../lib.sh
source "$(dirname "$0")/../lib.sh"
e2e_skip_unless Xvfb openbox xfce4-panel trayer dbus-daemon gdbus xprop xdotool xdpyinfo \
  xwininfo import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_bus
e2e_start_sni_host
echo "window manager: $(e2e_wm_name) $(dpkg-query -W -f='${Version}' openbox)," \
  "host: xfce4-panel $(dpkg-query -W -f='${Version}' xfce4-panel)"

see() { echo "   $*"; }
report() { see "window: $(e2e_window_report "$E2E_WIN")"; }
drawn() {
  if ! e2e_viewable "$E2E_WIN"; then
    see "contents: not on screen"
  elif e2e_painted "$E2E_WIN"; then
    see "contents: drawn"
  else
    see "contents: not drawn (black)"
  fi
}
stop_program() {
  kill -TERM "$E2E_APP"
  e2e_wait_exit 30
}
# Opens a popup with the given command and prints the WM_CLASS of its owner.
popup_by() {
  local before
  before=$(e2e_viewable_toplevels)
  "$@"
  if e2e_wait_for 5 _e2e_new_popup "$before"; then
    read -r px py pw ph < <(e2e_geometry "$E2E_POPUP")
    see "popup ${pw}x$ph at $px,$py of $(xprop -id "$E2E_POPUP" WM_CLASS | sed 's/.* = //')"
    xdotool key Escape
    e2e_wait_for 5 e2e_hidden "$E2E_POPUP" || true
  else
    see "no popup"
  fi
}
# Minimises by the given command and shows what the desktop saw in the next 3 seconds.
minimise_by() {
  e2e_watch_window "$E2E_WIN"
  e2e_watch_mark "$*"
  "$@"
  sleep 3
  e2e_stop_watch
  e2e_watch_since "$*" | sed 's/^/     /'
  report
  drawn
}
restore_by_activate() {
  e2e_sni_activate "$E2E_SNI"
  e2e_wait_for 5 e2e_window_shown "$E2E_WIN" || true
  sleep 1
}

e2e_step "1. the program started with the host on the bus"
e2e_start_program
e2e_wait_sni_item 20
report
for p in Id Title Status ItemIsMenu Menu ToolTip; do
  see "item $E2E_SNI $p = $(e2e_sni_prop "$E2E_SNI" "$p")"
done
if layout=$(e2e_sni_menu_layout "$E2E_SNI"); then see "menu layout: $layout"; else
  see "menu layout: GetLayout on $(e2e_sni_menu "$E2E_SNI") fails"
fi

e2e_step "2. a right click on the icon in the host"
read -r ix iy < <(e2e_sni_host_icon_point)
popup_by xdotool mousemove "$ix" "$iy" click 3

e2e_step "3. ContextMenu called on the item (as a host that leaves the menu to the item)"
xdotool mousemove 400 500
popup_by e2e_sni_context_menu "$E2E_SNI" 400 500

e2e_step "4. a left click, then a double click on the icon in the host, window shown"
xdotool mousemove "$ix" "$iy" click 1
sleep 1
report
xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
sleep 1
report

e2e_step "5. xdotool windowminimize (WM_CHANGE_STATE Iconic, as a taskbar sends it)"
minimise_by xdotool windowminimize "$E2E_WIN"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
sleep 1
see "after a click on Свернуть in it:"
report
restore_by_activate
see "after Activate:"
report
drawn

e2e_step "6. openbox's minimise button in the title bar"
minimise_by e2e_click_minimise_box "$E2E_WIN"
restore_by_activate

e2e_step "7. Свернуть, then Activate"
minimise_by e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
restore_by_activate
report

e2e_step "8. a second copy in the same session"
"$E2E_PROGRAM" >>"$E2E_TMP/program2.log" 2>&1 &
second=$!
E2E_PIDS+=("$second")
sleep 5
if kill -0 "$second" 2>/dev/null; then see "still running after 5 s"; else see "ended"; fi
see "main windows shown: $(e2e_main_window_count); items: $(e2e_sni_items | paste -sd ' ')"
see "sockets in XDG_RUNTIME_DIR: $(e2e_runtime_sockets | paste -sd ' ')"
kill -TERM "$second"
wait "$second" || true
e2e_forget "$second"
stop_program

e2e_step "9. the program started before the host (on the bus, no watcher yet)"
e2e_stop_sni_host
e2e_start_program
e2e_start_sni_host
sleep 3
see "items: [$(e2e_sni_items | paste -sd ' ')]"
if e2e_xembed_icon; then see "XEmbed icon $E2E_ICON in the host's tray"; else see "no XEmbed icon"; fi
stop_program

e2e_step "10. no notification area at all (no bus, no tray): minimise button, Свернуть"
e2e_stop_sni_host
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent e2e_start_program
minimise_by e2e_click_minimise_box "$E2E_WIN"
minimise_by e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
stop_program

e2e_step "11. an XEmbed tray (trayer) under openbox"
e2e_start_tray
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent e2e_start_program
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no XEmbed icon"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" || true
xdotool mousemove --window "$E2E_ICON" 11 15 click --repeat 2 --delay 80 1
e2e_wait_for 10 e2e_window_shown "$E2E_WIN" || true
sleep 1
see "after Свернуть and a double click on the icon:"
report
minimise_by xdotool windowminimize "$E2E_WIN"
stop_program
echo "done"
