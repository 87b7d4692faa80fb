#!/usr/bin/env bash
# Disarming a looped alarm with «Восстанавливать громкость» while the sound server is
# stopped (SIGSTOP): the window answers at once (the time is shown, not asserted), and once
# the server is back the sound stops and the output is put back at its start-up level.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

e2e_step "the looped alarm rings"
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_start_program
e2e_alarm_rings_at "92 92" "the slider's 92 %"

e2e_step "the server stops; the alarm is disarmed meanwhile"
stopped=$(e2e_recorded_seconds)
kill -STOP "$E2E_PULSE"
t0=$(e2e_now)
e2e_disarm
echo "the window showed the disarm $(e2e_since "$t0") s after the click was sent"
sleep 3
kill -CONT "$E2E_PULSE"

e2e_step "the server is back"
e2e_wait_for 10 e2e_sink_volume_is "100 100" ||
  e2e_fail "the output was not put back: $(e2e_sink_volume) %"
sleep 2
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0 "the alarm was not heard"
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "heard from $onset s to $silence s; the server stopped at $stopped s of the recording"
awk -v s="$silence" -v c="$stopped" 'BEGIN { exit !(s != "none" && s < c + 2) }' ||
  e2e_fail "the sound did not stop once the server was back"
e2e_answer_box "$E2E_BOX"
e2e_quit
grep 'dawnling.sound' "$E2E_TMP/program.log" || true
echo "PASS: a disarm while the server was stopped stopped the sound and restored the output"
