#!/usr/bin/env bash
# The real program under a real window manager (openbox): "О программе" shows the About
# box centred on the screen by its outer frame, the title bar included (each half of the
# spare room, the remainder dropped, never off the screen's top-left corner). Hidden and
# shown again, it comes back where it was, also after it was moved.
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xdotool xprop xwininfo import
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
# What the box saw of its frame, in the program's log that a failure shows.
export QT_LOGGING_RULES="dawnling.desktop.debug=true"
e2e_start_program

# "x y width height" of a window's outer frame: its inside and the manager's frame.
outer_geometry() {
  local x y w h left right top bottom
  read -r x y w h < <(e2e_geometry "$1")
  read -r left right top bottom <<<"$(e2e_frame_extents "$1")"
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0}))" \
    "$((h + ${top:-0} + ${bottom:-0}))"
}

# Whether the box has a frame from the manager and stays at one place for half a second.
settled() {
  local before after
  [ -n "$(e2e_frame_extents "$ABOUT")" ] || return 1
  before=$(outer_geometry "$ABOUT")
  sleep 0.5
  after=$(outer_geometry "$ABOUT")
  [ "$before" = "$after" ]
}

# Whether the box has its title bar and its outer frame is centred: each half of the spare
# room, the remainder dropped, never off the screen. The box centres itself again when the
# manager's frame arrives, which on a busy machine may come late: this is waited for.
centred() {
  local top
  read -r _ _ _ top <<<"$(e2e_frame_extents "$ABOUT")"
  [ "${top:-0}" -gt 0 ] || return 1
  read -r ox oy ow oh < <(outer_geometry "$ABOUT")
  want_x=$(((screen_w - ow) / 2))
  want_y=$(((screen_h - oh) / 2))
  [ "$want_x" -ge 0 ] || want_x=0
  [ "$want_y" -ge 0 ] || want_y=0
  [ "$ox,$oy" = "$want_x,$want_y" ]
}

e2e_step "the box opens centred by its outer frame"
e2e_click "$E2E_WIN" 284 150 # "О программе"
ABOUT=$(e2e_wait_window '^О программе\.\.\.$') || e2e_fail "no About box"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
if ! e2e_wait_for 10 centred; then
  e2e_fail "the box's frame is at $ox,$oy (frame $(e2e_frame_extents "$ABOUT")), centred would be $want_x,$want_y"
fi
e2e_wait_for 10 settled || e2e_fail "the box does not come to rest"
centred || e2e_fail "the box moved away from the centre to $ox,$oy"
echo "   screen ${screen_w}x$screen_h, box ${ow}x$oh at $ox,$oy (frame $(e2e_frame_extents "$ABOUT"))"

# Closes the box with OK and opens it again from the window; waits until it rests.
close_and_reopen() {
  e2e_click "$ABOUT" 137 320 # OK
  e2e_wait_for 10 e2e_hidden "$ABOUT" || e2e_fail "OK does not hide the box"
  e2e_click "$E2E_WIN" 284 150
  e2e_wait_for 10 e2e_viewable "$ABOUT" || e2e_fail "the box does not come back"
  e2e_wait_for 10 settled || e2e_fail "the box does not come to rest"
}

e2e_step "hidden and shown again, it stays where it was"
close_and_reopen
[ "$(outer_geometry "$ABOUT")" = "$ox $oy $ow $oh" ] ||
  e2e_fail "the box came back at $(outer_geometry "$ABOUT"), not at $ox,$oy"

e2e_step "moved, hidden and shown again, it comes back where it was moved to"
xdotool windowmove "$ABOUT" 40 60
e2e_wait_for 10 settled || e2e_fail "the box does not come to rest"
moved=$(outer_geometry "$ABOUT")
[ "$moved" != "$ox $oy $ow $oh" ] || e2e_fail "the box did not move"
close_and_reopen
[ "$(outer_geometry "$ABOUT")" = "$moved" ] ||
  e2e_fail "the box came back at $(outer_geometry "$ABOUT"), not at $moved"

kill -TERM "$E2E_APP"
e2e_wait_exit 30
echo PASS
