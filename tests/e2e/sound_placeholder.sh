#!/usr/bin/env bash
# Only a placeholder output (PulseAudio's auto_null, "Dummy Output") when the program
# starts, the real output a moment later: the placeholder counts as no output, the start-up
# capture takes the real one's level, the alarm rings at it, and the restore never raises
# the real output to the placeholder's level.
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
placeholder="sink_name=auto_null sink_properties=device.description=Dummy_Output"
if [ "$E2E_SOUND_SERVER" = pipewire ]; then
  # The stack's sink comes from its configuration, made the placeholder from the start.
  e2e_start_pulse "$placeholder"
else
  e2e_sound_start_pulse
  pactl unload-module module-null-sink
  # shellcheck disable=SC2086 # two module arguments
  pactl load-module module-null-sink $placeholder >/dev/null
fi
pactl set-sink-volume auto_null 65536
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

logged() { grep -q "$1" "$E2E_TMP/program.log"; }

e2e_step "the program starts with the placeholder alone"
e2e_start_program
e2e_wait_for 20 logged 'is a placeholder' ||
  e2e_fail "the placeholder was not waited out: $(cat "$E2E_TMP/program.log")"

e2e_step "the real output appears at 40 %"
pactl load-module module-null-sink sink_name=nul >/dev/null
pactl set-sink-volume nul 26214
pactl set-default-sink nul
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_wait_for 20 logged 'start-up levels found' ||
  e2e_fail "the real output was not captured: $(cat "$E2E_TMP/program.log")"
e2e_sink_volume_is "40 40" || e2e_fail "the capture changed the output: $(e2e_sink_volume) %"

e2e_step "the alarm rings at the real output's level"
e2e_alarm_rings_at "40 40" "the real output's 40 %"
e2e_disarm
sleep 1
e2e_sink_volume_is "40 40" || e2e_fail "the restore raised the output to $(e2e_sink_volume) %"
placeholder=$(pactl get-sink-volume auto_null | head -n 1 | grep -o '[0-9]*%' | tr -d % | xargs)
[ "$placeholder" = "100 100" ] || e2e_fail "the placeholder was changed: $placeholder %"
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0 "the alarm was not heard on the real output"
e2e_answer_box "$E2E_BOX"
e2e_quit
grep 'dawnling.sound' "$E2E_TMP/program.log" || true
echo "PASS: the placeholder counted as no output; the real one was captured and kept"
