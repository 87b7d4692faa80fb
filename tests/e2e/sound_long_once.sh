#!/usr/bin/env bash
# A long sound played once: the window answers while it plays, unticking the alarm
# stops it at once and the message box follows; SIGTERM while it plays ends the program
# through its shutdown.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536
e2e_tone "$E2E_TMP/long.wav" 60

_playing() { [ -n "$(pactl list short sink-inputs)" ]; }
_silent() { ! _playing; }

e2e_step "the alarm plays its minute-long sound once"
e2e_write_alarm_settings "$E2E_TMP/long.wav" 0 0
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_start_program
e2e_wait_for 30 _playing || e2e_fail "the alarm's sound did not start"
sleep 2

e2e_step "the window answers while it plays"
e2e_toggle "${E2E_CHECKBOX5[@]}"
[ -z "$(xdotool search --onlyvisible --name '^Рассветник$' 2>/dev/null)" ] ||
  e2e_fail "the message box opened before the sound ended"

e2e_step "unticking the alarm stops the sound and the box follows"
clicked=$(e2e_recorded_seconds)
e2e_click "$E2E_WIN" "${E2E_CHECKBOX3[@]}"
e2e_wait_for 5 e2e_unticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the untick was not seen"
box=$(e2e_wait_window '^Рассветник$' 5) || e2e_fail "no message box after the stop"
e2e_wait_for 2 _silent || e2e_fail "the sound still plays"
sleep 1
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "sound from $onset s to $silence s; clicked at $clicked s"
awk -v s="$silence" -v c="$clicked" 'BEGIN { exit !(s != "none" && s > c - 0.1 && s < c + 1) }' ||
  e2e_fail "the sound did not stop at the untick"
e2e_answer_box "$box"
e2e_quit

e2e_step "SIGTERM while the sound plays"
e2e_write_alarm_settings "$E2E_TMP/long.wav" 0 0
e2e_start_program
e2e_wait_for 30 _playing || e2e_fail "the alarm's sound did not start"
sleep 1
kill -TERM "$E2E_APP"
e2e_wait_exit 10
e2e_wait_for 2 _silent || e2e_fail "the sound outlived the program"
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "settings not saved"
echo "PASS: a long sound played once left the window usable, stopped at the untick, and SIGTERM ended the program"
