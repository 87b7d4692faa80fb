#!/usr/bin/env bash
# The real program under a real window manager (openbox): the About box asks for a
# close box alone (its Motif hints allow closing, moving and resizing, and no minimise
# or maximise), the manager offers no maximise, and closing it through the manager (its
# frame's close box) hides it as OK does. Openbox keeps its minimise action on every
# dialog whatever the hints say, so a box minimised anyway must come back with
# "О программе": shown, Normal and stacked above the main window.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xdotool xprop xwininfo import
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_program

# The actions the manager allows on a window, without their prefix, one a line.
allowed_actions() {
  xprop -id "$1" -notype _NET_WM_ALLOWED_ACTIONS 2>/dev/null |
    sed -n 's/^_NET_WM_ALLOWED_ACTIONS = //p' | tr ',' '\n' | sed -n 's/^ *_NET_WM_ACTION_//p'
}
allows() { allowed_actions "$1" | grep -qx "$2"; }

open_box() {
  e2e_click "$E2E_WIN" 284 150 # "О программе"
  ABOUT=$(e2e_wait_window '^О программе\.\.\.$') || e2e_fail "no About box"
}

# _MOTIF_WM_HINTS: flags, functions, decorations, ...; the bits of each as Motif has them.
motif_hints() {
  xprop -id "$1" -notype _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS = //p' | tr -d ','
}

e2e_step "the box asks for a close box alone; the manager offers close and no maximise"
open_box
e2e_wait_for 10 e2e_window_shown "$ABOUT" || e2e_fail "the box is not shown"
read -r flags functions decorations _ < <(motif_hints "$ABOUT")
echo "   _MOTIF_WM_HINTS: flags $flags, functions $functions, decorations $decorations"
echo "   $(xprop -id "$ABOUT" _NET_WM_WINDOW_TYPE)"
((flags & 1)) || e2e_fail "the hints leave every function allowed"
((functions & 32)) || e2e_fail "the hints allow no closing"
((!(functions & (1 | 8 | 16)))) || e2e_fail "the hints allow minimising or maximising"
((!(decorations & (1 | 32 | 64)))) || e2e_fail "the hints ask for a minimise or maximise box"
e2e_wait_for 10 allows "$ABOUT" CLOSE || e2e_fail "the manager offers no close"
echo "   openbox allows: $(allowed_actions "$ABOUT" | paste -sd ' ')"
for action in MAXIMIZE_HORZ MAXIMIZE_VERT; do
  ! allows "$ABOUT" "$action" || e2e_fail "the manager offers $action on the box"
done

e2e_step "closing it through the manager (the close box of its frame) hides the box, as OK does"
# The close box is the last one at the right of openbox's title bar. (A click, not
# Alt+F4: openbox now and then lets that key through to the window instead of closing it,
# when its own key grab is not in place.)
read -r _ right top _ < <(e2e_frame_extents "$ABOUT")
eval "$(xwininfo -id "$ABOUT" | awk -F: '/Absolute upper-left X/ {print "x=" $2+0}
  /Absolute upper-left Y/ {print "y=" $2+0} /Width/ {print "w=" $2+0}')"
xdotool mousemove $((x + w + right - 11)) $((y - top + top / 2)) click 1
e2e_wait_for 10 e2e_hidden "$ABOUT" ||
  e2e_fail "the close box does not hide the box: $(e2e_window_report "$ABOUT")"
! e2e_window_iconic "$ABOUT" || e2e_fail "the click minimised the box instead of closing it"
kill -0 "$E2E_APP" || e2e_fail "the program ended"
e2e_viewable "$E2E_WIN" || e2e_fail "the main window went away with the box"

e2e_step "minimised anyway, \"О программе\" brings it back shown and on top"
open_box
e2e_wait_for 10 e2e_window_shown "$ABOUT" || e2e_fail "the box is not shown again"
xdotool windowminimize "$ABOUT"
e2e_wait_for 10 e2e_window_iconic "$ABOUT" ||
  e2e_fail "the manager did not minimise the box: $(e2e_window_report "$ABOUT")"
xdotool windowactivate --sync "$E2E_WIN" 2>/dev/null || true
e2e_click "$E2E_WIN" 284 150 # "О программе"
e2e_wait_for 10 e2e_window_shown "$ABOUT" ||
  e2e_fail "the box did not come back: $(e2e_window_report "$ABOUT")"
! e2e_has_net_wm_state "$ABOUT" HIDDEN || e2e_fail "the box is still marked HIDDEN"
e2e_wait_for 10 e2e_stacked_above "$ABOUT" "$E2E_WIN" || e2e_fail "the box is not above the main window"

e2e_click "$ABOUT" 137 320 # OK
e2e_wait_for 10 e2e_hidden "$ABOUT" || e2e_fail "OK does not hide the box"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
echo "PASS: the box asks for a close box alone, and comes back from a minimise with \"О программе\""
