#!/usr/bin/env bash
# No sound server when the program starts (autostarted before the sound server, as at
# login): as soon as one with an output answers, the program captures its level and
# levels it, the slider takes it, and the alarm rings at that level rather than at 0.
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 0

e2e_step "the program starts with no server at its address"
late="$E2E_TMP/late"
mkdir -p "$late"
t0=$(e2e_now)
PULSE_SERVER="unix:$late/native" e2e_start_program

e2e_step "a server appears there, its sink at 50 % left and 25 % right"
e2e_sound_start_pulse
pactl set-sink-volume nul 32768 16384
e2e_start_recording "$E2E_TMP/rec.wav"
ln -s "${PULSE_SERVER#unix:}" "$late/native"
appeared=$(e2e_since "$t0")
e2e_wait_for 5 e2e_sink_volume_is "50 50" ||
  e2e_fail "not captured and levelled: the sink is at $(e2e_sink_volume) %"
echo "levelled $(e2e_since "$t0") s after start (the server appeared at $appeared s)"

e2e_step "the alarm rings at the captured level"
e2e_alarm_rings_at "50 50" "the captured 50 %"
e2e_disarm
e2e_stop_recording
e2e_heard "$E2E_TMP/rec.wav" 0
onset=$E2E_ONSET
peak=$(e2e_peak "$E2E_TMP/rec.wav" "$onset" 1)
echo "heard from $onset s, peak $peak"
# The tone's 0.5 at half volume, on PulseAudio's cubic scale: about 0.06.
awk -v p="$peak" 'BEGIN { exit !(p > 0.03) }' || e2e_fail "the alarm was too quiet: peak $peak"
e2e_quit
echo "PASS: a server that came after the program was captured, and the alarm rang at its level"
