#!/usr/bin/env bash
# The file chooser holds back only the main window: a looped alarm that fires while the
# chooser is open sounds, the icon's menu in a real XEmbed tray (trayer) opens and
# "Выключить" in it stops the sound, and the alarm's box takes the user's answer, all
# with the chooser still open. The chooser then closes as usual.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb trayer xdotool pulseaudio parec sox xdpyinfo xwininfo import unshare python3
e2e_enter_namespace "$@"
e2e_alarm_setup 1 1
e2e_start_tray

e2e_step "the chooser opens before the alarm is due"
rec="$E2E_TMP/rec.wav"
e2e_start_recording "$rec"
e2e_start_program
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no icon of the program inside trayer's panel"
before=$(e2e_viewable_toplevels)
e2e_click "$E2E_WIN" 212 186 # "..." beside the sound file's name
chooser=""
new_window() {
  chooser=$(comm -13 <(echo "$before") <(e2e_viewable_toplevels) | head -n1)
  [ -n "$chooser" ]
}
e2e_wait_for 20 new_window || e2e_fail "the file chooser did not open"
echo "ok: chooser $chooser open"

e2e_step "the alarm fires with the chooser open"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
fired=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$fired" 2 || e2e_fail "the recording stalled"
e2e_viewable "$chooser" || e2e_fail "the chooser closed"

e2e_step "the icon's menu opens and disarms"
before=$(e2e_viewable_toplevels)
xdotool mousemove --window "$E2E_ICON" 11 15 click 3
e2e_wait_popup "$before" 10
clicked=$(e2e_recorded_seconds)
e2e_choose_menu_item "$E2E_POPUP" 3 4 # "Выключить"
e2e_wait_for 20 e2e_unticked "${E2E_CHECKBOX3[@]}" || e2e_fail "\"Выключить\" did not disarm"
disarmed=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$disarmed" 2 || e2e_fail "the recording stalled"
e2e_stop_recording
e2e_heard "$rec" 0 "no sound in the sink's monitor"
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "sound from $onset s to $silence s; box at $fired s; menu click at $clicked s," \
  "untick seen at $disarmed s"
awk -v s="$silence" -v c="$clicked" -v d="$disarmed" \
  'BEGIN { exit !(s != "none" && s > c - 0.1 && s < d + 1) }' ||
  e2e_fail "the loop did not sound until the menu's choice, or did not stop at it"

e2e_step "the alarm's box takes the answer"
e2e_viewable "$box" || e2e_fail "the message box closed by itself"
e2e_answer_box "$box"
e2e_viewable "$chooser" || e2e_fail "the chooser closed with the box"

e2e_step "the chooser closes and the main window works again"
xdotool windowfocus --sync "$chooser" key Escape
e2e_wait_for 20 e2e_hidden "$chooser" || e2e_fail "the chooser stays open"
e2e_quit
grep -q $'^WakeEnabled=0\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "the disarmed alarm was not saved"
echo "PASS: the alarm was stopped and answered with the file chooser open"
