#!/usr/bin/env bash
# The alarm's message box under a real window manager (openbox, set to leave the focus
# where the user has it) while the user works in another program's window: the box
# has no owner (a window of its own on the taskbar), comes up above that window and
# demands attention without taking the keyboard; activating it ends the urgency. A
# short message still gives a box wide enough for its whole title.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox xmessage xprop xdotool xdpyinfo xwininfo import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm_keeping_focus
e2e_write_alarm_settings "" 0
sed -i 's/^PlaySound=1/PlaySound=0/; s/^Message=.*/Message=Hi\r/' /var/lib/dawnling/sleeper.ini

e2e_step "another program's window has the focus"
e2e_start_program
xmessage -geometry 900x700+50+30 "another program" >>"$E2E_TMP/xmessage.log" 2>&1 &
E2E_PIDS+=("$!")
other=$(e2e_wait_window '^xmessage$' 20) || e2e_fail "xmessage did not start"
xdotool windowactivate --sync "$other" 2>/dev/null
e2e_wait_for 10 e2e_has_focus "$other" || e2e_fail "xmessage did not get the focus"

e2e_step "the alarm's box"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
e2e_wait_for 10 e2e_has_net_wm_state "$box" DEMANDS_ATTENTION ||
  e2e_fail "the box does not demand attention: $(e2e_window_report "$box")"
e2e_has_focus "$other" || e2e_fail "the box took the keyboard from the user's window"
e2e_stacked_above "$box" "$other" || e2e_fail "the box is not above the user's window"
xprop -id "$box" WM_TRANSIENT_FOR | grep -q 'not found' || e2e_fail "the box has an owner"
if ! e2e_in_client_list "$box" || e2e_has_net_wm_state "$box" SKIP_TASKBAR; then
  e2e_fail "the box has no taskbar entry: $(e2e_window_report "$box")"
fi
# Openbox's stock title bar: the icon and three buttons of 16 pixels beside the title,
# about 75 pixels of bold 8-point "Рассветник".
read -r _ _ width _ < <(e2e_geometry "$box")
[ "$width" -ge 150 ] || e2e_fail "a box $width pixels wide cuts its title"
echo "ok: box $box ${width}px wide, above the user's window, demanding attention"

e2e_step "activating the box ends the urgency"
xdotool windowactivate --sync "$box" 2>/dev/null
e2e_wait_for 10 e2e_has_focus "$box" || e2e_fail "the box did not get the focus"
calm() { ! e2e_has_net_wm_state "$box" DEMANDS_ATTENTION; }
e2e_wait_for 10 calm ||
  e2e_fail "the box still demands attention: $(e2e_window_report "$box")"
xdotool key Return
e2e_wait_for 20 e2e_hidden "$box" || e2e_fail "the message box did not take the answer"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
echo "PASS: the alarm's box came up above the user's window and asked for attention"
