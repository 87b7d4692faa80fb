#!/usr/bin/env bash
# Takes the screenshots in docs/ on a desktop of openbox and Xfce's status tray (a
# StatusNotifierItem host), after a minimise and a restore: the main window and the About
# box in their frames, and the host drawing the program's menu. Kept out of the test suite
# (tests/e2e/*.sh only): look at the pictures after a change of the windows. As root:
#   bash tests/e2e/probes/screenshots.sh build/release/dawnling
# shellcheck source=../lib.sh
source "$(dirname "$0")/../lib.sh"
e2e_skip_unless Xvfb openbox xfce4-panel dbus-daemon gdbus xprop xdotool xdpyinfo xwininfo \
  import unshare
docs=$(realpath "$(dirname "$0")/../../../docs")
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_bus
e2e_start_sni_host
e2e_start_program
e2e_wait_sni_item 20

# The window with openbox's frame around it.
frame_of() { xwininfo -children -id "$1" | awk '/Parent window id/ {print $4}'; }

e2e_step "the main window after a minimise and a restore"
xdotool windowminimize "$E2E_WIN"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" || e2e_fail "not withdrawn"
e2e_sni_activate "$E2E_SNI"
e2e_wait_restored "$E2E_WIN"
sleep 1 # openbox's frame is drawn
import -window "$(frame_of "$E2E_WIN")" "$docs/main-window-openbox.png"

e2e_step "the About box"
e2e_click "$E2E_WIN" 284 150
about=$(e2e_wait_window "^О программе" 20) || e2e_fail "no About box"
e2e_wait_for 10 e2e_painted "$about" || e2e_fail "the About box is not drawn"
sleep 1
import -window "$(frame_of "$about")" "$docs/about-openbox.png"
xdotool key --window "$about" Escape
xdotool windowactivate --sync "$E2E_WIN"

e2e_step "the program's menu drawn by the host"
read -r ix iy < <(e2e_sni_host_icon_point)
before=$(e2e_viewable_toplevels)
xdotool mousemove "$ix" "$iy" click 3
e2e_wait_popup "$before" 10
read -r mx my mw mh < <(e2e_geometry "$E2E_POPUP")
sleep 0.5
import -window root -crop "$((mx + mw + 40))x$((my + mh + 10))+0+0" +repage \
  "$docs/tray-menu-sni.png"
xdotool key Escape
echo "done: $docs/main-window-openbox.png $docs/about-openbox.png $docs/tray-menu-sni.png"
