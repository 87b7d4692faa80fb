#!/usr/bin/env bash
# The real program on a desktop without a notification area (openbox, no tray, no session
# bus): "Свернуть" and the title bar's minimise button minimise the window to the taskbar
# (it stays in _NET_CLIENT_LIST, Iconic) instead of hiding it for good; the taskbar brings
# it back (_NET_ACTIVE_WINDOW, as a taskbar asks for it), drawn and with the focus on the
# control that had it. A tray that starts later takes the icon, and hiding goes into it
# again: withdrawn, and a double click on the icon brings the window back. When that tray
# goes away with the window in it, the window goes to the taskbar, minimised, and into the
# tray again when one comes.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox trayer xdotool xprop xwininfo xdpyinfo import unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm

e2e_step "no notification area"
e2e_start_program
e2e_wait_restored "$E2E_WIN"
e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
hour=0
e2e_no_xembed_icon || e2e_fail "an icon without a tray"

for way in "Свернуть" "the minimise button"; do
  e2e_step "$way without a notification area"
  if [ "$way" = "Свернуть" ]; then
    # A click gives the button the focus: the hour gets it back first.
    e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
  else
    e2e_click_minimise_box "$E2E_WIN"
  fi
  e2e_wait_for 10 e2e_window_iconic "$E2E_WIN" ||
    e2e_fail "not minimised to the taskbar: $(e2e_window_report "$E2E_WIN")"
  sleep 1 # it stays there
  e2e_window_iconic "$E2E_WIN" || e2e_fail "left the taskbar: $(e2e_window_report "$E2E_WIN")"
  echo "ok: minimised to the taskbar"

  e2e_step "the taskbar restores it after $way"
  xdotool windowactivate "$E2E_WIN"
  e2e_wait_restored "$E2E_WIN"
  if [ "$way" = "Свернуть" ]; then
    # The button had the focus when it hid the window; the hour takes it for what follows.
    e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
  fi
  xdotool key Up
  hour=$((hour + 1))
  echo "ok: back, drawn and focused"
done

e2e_step "a tray that starts later"
e2e_start_tray
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "the icon did not dock into the tray that started"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not hidden into the tray: $(e2e_window_report "$E2E_WIN")"
e2e_double_click_icon
e2e_wait_restored "$E2E_WIN"
echo "ok: the icon docked, and hiding goes into the tray"

e2e_step "the tray goes away while the window is in it"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "not hidden into the tray: $(e2e_window_report "$E2E_WIN")"
kill "$E2E_TRAYER"
wait "$E2E_TRAYER" 2>/dev/null || true
e2e_forget "$E2E_TRAYER"
e2e_wait_for 10 e2e_window_iconic "$E2E_WIN" ||
  e2e_fail "hidden with nothing to bring it back: $(e2e_window_report "$E2E_WIN")"
echo "ok: on the taskbar, minimised"

e2e_step "a tray that comes again takes it back"
e2e_start_tray
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "the icon did not dock into the new tray"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" ||
  e2e_fail "left on the taskbar: $(e2e_window_report "$E2E_WIN")"
e2e_double_click_icon
e2e_wait_restored "$E2E_WIN"
echo "ok: back in the tray, and the icon brings it back"

e2e_step "the keys went to the hour"
e2e_quit
if [ "$(e2e_saved Hour)" != "$hour" ] || [ "$(e2e_saved Min)" != 0 ]; then
  e2e_fail "saved $(e2e_saved Hour):$(e2e_saved Min) instead of $hour:0"
fi
echo "ok: $hour:00 saved"
echo "PASS: no notification area"
