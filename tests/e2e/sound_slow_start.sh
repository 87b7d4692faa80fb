#!/usr/bin/env bash
# A sound server that answers only after the start-up capture's deadline (a login
# under load): the program turns no volume down. It captures the level once the server
# answers, the slider takes it, and the alarm later rings at that level.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 0

e2e_step "the server stopped while the program starts, back 1.3 s later"
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_sound_stop
t0=$(e2e_now)
(sleep 1.3 && e2e_sound_continue) &
e2e_start_program
e2e_sleep_until "$t0" 4
volume=$(e2e_sink_volume)
echo "sink after the late answer: $volume %"
[ "$volume" = "100 100" ] || e2e_fail "the volume was changed to $volume % (was 100 %)"

e2e_step "the alarm rings at the captured level"
# 65535 found, so the slider shows its highest level, 60000.
e2e_alarm_rings_at "92 92" "the slider's 92 %"
e2e_disarm
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0
onset=$E2E_ONSET
peak=$(e2e_peak "$E2E_TMP/rec.wav" "$onset" 1)
echo "heard from $onset s, peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.3) }' || e2e_fail "the alarm was too quiet: peak $peak"
e2e_answer_box "$E2E_BOX"
e2e_quit
echo "PASS: a late server kept its volume, and the alarm rang at the captured level"
