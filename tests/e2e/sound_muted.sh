#!/usr/bin/env bash
# A looped alarm on a muted output: the alarm unmutes it with its level and is heard;
# disarming with «Восстанавливать громкость» puts the output back as it was, muted, at
# the level found at start-up.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536
pactl set-sink-mute nul 1
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

e2e_step "the alarm fires on the muted output"
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_start_program
e2e_sink_muted || e2e_fail "the start-up capture unmuted the output"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
sleep 2
e2e_sink_unmuted || e2e_fail "the output is still muted"
volume=$(e2e_sink_volume)
[ "$volume" = "92 92" ] || e2e_fail "the alarm's level is $volume %, not the slider's 92 %"

e2e_step "disarming with the restore option"
clicked=$(e2e_recorded_seconds)
e2e_disarm
e2e_wait_for 5 e2e_sink_muted || e2e_fail "the output was not muted again"
volume=$(e2e_sink_volume)
[ "$volume" = "100 100" ] || e2e_fail "the level was not put back: $volume %"
sleep 1
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0 "the alarm was not heard"
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "heard from $onset s to $silence s; disarmed at $clicked s"
awk -v o="$onset" -v s="$silence" -v c="$clicked" 'BEGIN { exit !(s != "none" && s - o > 1.5 && s < c + 1.5) }' ||
  e2e_fail "not heard until the disarm"
e2e_answer_box "$box"
e2e_quit
echo "PASS: heard through a muted output, which the restore muted again"
