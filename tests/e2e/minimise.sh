#!/usr/bin/env bash
# Minimising the real program under a real window manager (openbox) with an XEmbed tray
# (trayer): the title bar's minimise button, the window menu's "Iconify", a taskbar's
# minimise (xdotool windowminimize sends what a taskbar sends) and "Свернуть" in the
# icon's menu (one menu, the program's own, at the cursor) each take the window off the
# screen and off the taskbar (withdrawn: unmapped, not in _NET_CLIENT_LIST) and never
# leave a mapped frame behind; a double click on the icon brings it back at its place,
# drawn, unminimised and focused, with the focus on the control that had it: the Up key
# then changes the hour, as the settings written at the end show.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox trayer xdotool xprop xwininfo xdpyinfo import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_tray

e2e_step "the window under openbox, its icon in the tray"
e2e_start_program
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no icon of the program inside trayer's panel"
e2e_wait_restored "$E2E_WIN"
read -r x0 y0 w0 h0 < <(e2e_geometry "$E2E_WIN")

e2e_step "the hour has the focus"
e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
xdotool key Up
hour=1
echo "ok: the hour field has the focus"

# A right click on the icon opens one menu, the program's own (no second one from Qt's
# XEmbed icon), at the cursor; "Свернуть" is its second item of four.
icon_menu_hide() {
  local before menus=0 id _ h
  before=$(e2e_viewable_toplevels)
  xdotool mousemove --window "$E2E_ICON" 11 15
  eval "$(xdotool getmouselocation --shell)" # X, Y
  xdotool click 3
  e2e_wait_popup "$before" 10
  sleep 0.5 # a second menu would be up by now
  for id in $(comm -13 <(echo "$before") <(e2e_viewable_toplevels)); do
    read -r _ _ _ h < <(e2e_geometry "$id")
    # A menu, not a tool tip.
    if xwininfo -id "$id" | grep -q "Override Redirect State: yes" && [ "$h" -ge 40 ]; then
      menus=$((menus + 1))
    fi
  done
  [ "$menus" -eq 1 ] || e2e_fail "$menus menus opened"
  read -r mx my mw mh < <(e2e_geometry "$E2E_POPUP")
  if [ $((mx - X)) -lt -2 ] || [ $((mx - X)) -gt 2 ] || [ $((my - Y)) -lt -2 ] ||
    [ $((my - Y)) -gt 2 ]; then
    e2e_fail "menu at $mx,$my, cursor at $X,$Y"
  fi
  xdotool mousemove "$((mx + mw / 2))" "$((my + mh * 3 / 8))" click 1
}

minimise() {
  case $1 in
    "the minimise button") e2e_click_minimise_box "$E2E_WIN" ;;
    "the window menu") e2e_window_menu_iconify ;;
    "a taskbar") xdotool windowminimize "$E2E_WIN" ;;
    "the icon's menu") icon_menu_hide ;;
  esac
}

for way in "the minimise button" "the window menu" "a taskbar" "the icon's menu"; do
  e2e_step "minimised by $way"
  e2e_watch_window "$E2E_WIN"
  e2e_watch_mark "$way"
  minimise "$way"
  e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
    e2e_fail "not withdrawn: $(e2e_window_report "$E2E_WIN")"
  sleep 1 # a frame mapped again would be back well within this
  e2e_stop_watch
  e2e_window_withdrawn "$E2E_WIN" || e2e_fail "back on screen: $(e2e_window_report "$E2E_WIN")"
  if e2e_watch_saw_normal "$way"; then
    e2e_watch_since "$way" >&2
    e2e_fail "the window was mapped again after the minimise"
  fi
  e2e_xembed_icon || e2e_fail "the icon went away"
  echo "ok: withdrawn, off the taskbar; the icon stays"

  e2e_step "a double click on the icon after $way"
  e2e_double_click_icon
  e2e_wait_restored "$E2E_WIN"
  ! e2e_has_net_wm_state "$E2E_WIN" HIDDEN || e2e_fail "still marked hidden"
  read -r x y w h < <(e2e_geometry "$E2E_WIN")
  [ "$x $y $w $h" = "$x0 $y0 $w0 $h0" ] ||
    e2e_fail "back at $x,$y ${w}x$h instead of $x0,$y0 ${w0}x$h0"
  xdotool key Up
  hour=$((hour + 1))
  echo "ok: back at its place, drawn and focused"
done

e2e_step "the focus stayed on the hour"
e2e_quit
if [ "$(e2e_saved Hour)" != "$hour" ] || [ "$(e2e_saved Min)" != 0 ]; then
  e2e_fail "saved $(e2e_saved Hour):$(e2e_saved Min) instead of $hour:0 (the Up keys went elsewhere)"
fi
echo "ok: every Up changed the hour ($hour:00 saved)"
echo "PASS: minimising under openbox"
