#!/usr/bin/env bash
# The default output changes while a looped alarm rings (headphones plugged in): the
# alarm's level and unmute follow the sound to the new output, and disarming with
# «Восстанавливать громкость» puts each output back as it was: the first at its start-up
# level and unmuted, the new one at its own level and muted.
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse

# An output's volume in percent per channel, and its mute switch: "50 50 no".
output_state() {
  local volume mute
  volume=$(pactl get-sink-volume "$1" | head -n 1 | grep -o '[0-9]*%' | tr -d % | xargs)
  mute=$(pactl get-sink-mute "$1" | awk '{ print $2 }')
  echo "$volume $mute"
}
output_is() { [ "$(output_state "$1")" = "$2" ]; }

pactl load-module module-null-sink sink_name=phones >/dev/null
pactl set-default-sink nul
pactl set-sink-volume nul 65536
pactl set-sink-mute nul 0
pactl set-sink-volume phones 32768
pactl set-sink-mute phones 1
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

e2e_step "the looped alarm rings on the first output"
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_start_program
e2e_alarm_rings_at "92 92" "the slider's 92 %"
output_is phones "50 50 yes" || e2e_fail "the other output was touched: $(output_state phones)"

e2e_step "the default output changes to the headphones"
pactl set-default-sink phones
e2e_wait_for 10 output_is phones "92 92 no" ||
  e2e_fail "the alarm's level and unmute did not follow: $(output_state phones)"
echo "headphones while the alarm rings there: $(output_state phones)"

e2e_step "disarming with the restore option"
e2e_disarm
e2e_wait_for 10 output_is phones "50 50 yes" ||
  e2e_fail "the headphones were not put back: $(output_state phones)"
e2e_wait_for 10 output_is nul "100 100 no" ||
  e2e_fail "the first output was not put back: $(output_state nul)"
e2e_stop_recording
e2e_answer_box "$E2E_BOX"
e2e_quit
grep 'dawnling.sound' "$E2E_TMP/program.log" || true
echo "PASS: both outputs were put back as they were after the disarm"
