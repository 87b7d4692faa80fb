#!/usr/bin/env bash
# A looped alarm: the real program, armed for the current minute with "Проигрывать
# циклически", keeps its one-second sound going into the null sink well past the
# file's length; unticking "Включить будильник" while the alarm's message box is still
# open (the box has no owner, so the main window stays usable) ends the sound.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool pulseaudio parec sox xdpyinfo xwininfo import unshare python3
e2e_enter_namespace "$@"
e2e_alarm_setup 1 1

e2e_step "the alarm fires"
rec="$E2E_TMP/rec.wav"
e2e_start_recording "$rec"
e2e_start_program
e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the stored alarm is not shown armed"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"

e2e_step "the loop goes on past the file's length"
fired=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$fired" 5 || e2e_fail "the recording stalled"

e2e_step "unticking the alarm while its message box is open"
e2e_viewable "$box" || e2e_fail "the message box closed by itself"
clicked=$(e2e_recorded_seconds)
e2e_click "$E2E_WIN" "${E2E_CHECKBOX3[@]}"
e2e_wait_for 20 e2e_unticked "${E2E_CHECKBOX3[@]}" ||
  e2e_fail "the click on the main window had no effect while the box was open"
disarmed=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$disarmed" 3 || e2e_fail "the recording stalled"
e2e_stop_recording
e2e_viewable "$box" || e2e_fail "disarming closed the message box"

e2e_heard "$rec" 0 "no sound in the sink's monitor"
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "sound from $onset s to $silence s; box at $fired s; click at $clicked s, untick seen at $disarmed s"
# Sound without a gap from the onset until the click, then silence soon after the
# untick shows.
awk -v o="$onset" -v s="$silence" -v c="$clicked" -v d="$disarmed" \
  'BEGIN { exit !(s != "none" && s - o > 3.5 && s > c - 0.1 && s < d + 1) }' ||
  e2e_fail "the loop did not sound until the untick, or did not stop at it"
tail_peak=$(e2e_peak "$rec" "$(awk -v s="$silence" 'BEGIN { print s + 0.2 }')")
echo "peak after the stop: $tail_peak"
awk -v p="$tail_peak" 'BEGIN { exit !(p < 0.01) }' || e2e_fail "sound after the stop"

e2e_step "dismissing the box and leaving"
e2e_answer_box "$box"
e2e_quit
grep -q $'^WakeEnabled=0\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "the disarmed alarm was not saved"
echo "PASS: the looped alarm sounded until it was disarmed with its message box open"
