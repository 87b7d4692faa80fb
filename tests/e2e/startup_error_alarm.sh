#!/usr/bin/env bash
# An error while the settings load (the autostart entry cannot be written) is shown once
# start-up is done: a looped alarm that falls due while that error box is still open
# sounds with the stored sound options and shows its box. Once both boxes are answered
# the main window comes up as usual.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool pulseaudio parec sox xdpyinfo xwininfo import unshare python3
e2e_enter_namespace "$@"
e2e_alarm_setup 1 1
sed -i 's/^AutoStart=0/AutoStart=1/' /var/lib/dawnling/sleeper.ini
# Files where the autostart folders should be, the machine-wide one and the user's own:
# "Failed to create key ...".
rm -rf /etc/xdg/autostart
echo "not a folder" >/etc/xdg/autostart
mkdir -p "$HOME/.config"
echo "not a folder" >"$HOME/.config/autostart"

e2e_step "the error box opens, without the main window"
rec="$E2E_TMP/rec.wav"
e2e_start_recording "$rec"
"$E2E_START" >>"$E2E_TMP/program.log" 2>&1 &
E2E_APP=$!
E2E_PIDS+=("$E2E_APP")
title=$(basename "$E2E_PROGRAM")
title=${title^}
error=$(e2e_wait_window "^$title\$" 30) || e2e_fail "no error box \"$title\""
[ -z "$(xdotool search --onlyvisible --name "^$E2E_TITLE\$" 2>/dev/null)" ] ||
  e2e_fail "the main window came before the error box"

e2e_step "the alarm falls due while the error box is open"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
fired=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$fired" 3 || e2e_fail "the recording stalled"
e2e_stop_recording
e2e_heard "$rec" 0 "the alarm is silent: the sound options were not loaded yet"
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "sound from $onset s to $silence s; box at $fired s"
[ "$silence" = none ] || e2e_fail "the loop stopped at $silence s"
e2e_viewable "$error" || e2e_fail "the error box closed by itself"

e2e_step "the error box, then the alarm's box, then the main window"
# The alarm's box opened inside the error box's loop: both are answered before start-up
# goes on to show the main window.
e2e_answer_box "$error"
e2e_answer_box "$box"
e2e_wait_main_window 30 || e2e_fail "no main window after the boxes"
e2e_ticked "${E2E_CHECKBOX1[@]}" || e2e_fail "the stored autostart is not shown"
e2e_toggle "${E2E_CHECKBOX3[@]}" # disarm
e2e_quit
echo "PASS: the alarm fired with the loaded settings while the start-up error was shown"
