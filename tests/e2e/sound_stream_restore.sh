#!/usr/bin/env bash
# The program's own stream, muted and turned down once in a mixer while an alarm rings,
# with the server's stream restore loaded (as every desktop has it): the server remembers
# that for streams of its kind, but the next alarm is still heard, unmuted at full
# stream volume.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
# PulseAudio remembers streams in a module; on PipeWire the session manager does it.
if ! pactl info | grep -q 'on PipeWire'; then
  pactl load-module module-stream-restore restore_device=false >/dev/null ||
    e2e_fail "the server's stream restore did not load"
fi
pactl set-sink-volume nul 65536
e2e_tone "$E2E_TMP/tone.wav" 1

# The index of the first playback stream of the application named $1.
sink_input_of() {
  pactl --format=json list sink-inputs | python3 -c '
import json, sys
for s in json.load(sys.stdin):
    if s["properties"].get("application.name") == sys.argv[1]:
        print(s["index"])
        break
else:
    sys.exit(1)' "$1"
}
# "yes 100%" or "no 30%": the stream's mute and the volume of its first channel.
sink_input_state() {
  pactl --format=json list sink-inputs | python3 -c '
import json, sys
for s in json.load(sys.stdin):
    if s["index"] == int(sys.argv[1]):
        v = next(iter(s["volume"].values()))["value_percent"].strip()
        print("yes" if s["mute"] else "no", v)' "$1"
}
sink_input_is() { [ "$(sink_input_state "$1")" = "$2" ]; }

e2e_step "the first alarm rings; the user mutes it in the mixer and turns it down"
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 0
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
e2e_wait_for 10 sink_input_of Dawnling >/dev/null || e2e_fail "the program's stream is not on the server"
first=$(sink_input_of Dawnling)
echo "the first alarm's stream: #$first, $(sink_input_state "$first")"
pactl set-sink-input-mute "$first" 1
pactl set-sink-input-volume "$first" 30%
e2e_wait_for 5 sink_input_is "$first" "yes 30%" ||
  e2e_fail "the mixer's change did not take: $(sink_input_state "$first")"

e2e_step "the server remembers it for a stream of the kind that says nothing of its own"
e2e_tone "$E2E_TMP/long.wav" 30
paplay --client-name=Remembered --property=media.role=alarm "$E2E_TMP/long.wav" &
other=$!
E2E_PIDS+=("$other")
e2e_wait_for 10 sink_input_of Remembered >/dev/null || e2e_fail "paplay's stream is not on the server"
remembered=$(sink_input_state "$(sink_input_of Remembered)")
kill "$other" 2>/dev/null || true
wait "$other" 2>/dev/null || true
e2e_forget "$other"
echo "paplay's stream: $remembered"
[ "${remembered%% *}" = yes ] || e2e_fail "the server did not remember the mute: nothing to test"
e2e_answer_box "$box"
e2e_quit

e2e_step "the next alarm is heard"
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 0
rec="$E2E_TMP/rec.wav"
e2e_start_recording "$rec"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the next alarm's message box did not appear"
e2e_wait_for 10 sink_input_of Dawnling >/dev/null || e2e_fail "the program's stream is not on the server"
next=$(sink_input_of Dawnling)
echo "the next alarm's stream: #$next, $(sink_input_state "$next")"
sink_input_is "$next" "no 100%" || e2e_fail "the next alarm's stream is $(sink_input_state "$next")"
fired=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$fired" 2 || e2e_fail "the recording stalled"
e2e_stop_recording
e2e_heard "$rec" 0 "the next alarm was not heard"
peak=$(e2e_peak "$rec" "$E2E_ONSET" 1)
echo "heard from $E2E_ONSET s, peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.3) }' || e2e_fail "the next alarm was too quiet: peak $peak"
e2e_disarm
e2e_answer_box "$box"
e2e_quit
echo "PASS: a stream muted once in the mixer left the next alarm heard at full stream volume"
