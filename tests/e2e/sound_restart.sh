#!/usr/bin/env bash
# A looped alarm whose sound server is killed and started again on the same socket (a
# crash, a restart of the user's service, an upgrade): within a few seconds of the new
# server the alarm's level is set again and the loop sounds again, until disarmed.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
# Half volume found at start-up: the slider, and so the alarm's level, take it.
pactl set-sink-volume nul 32768
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 0

e2e_step "the alarm fires"
e2e_start_recording "$E2E_TMP/before.wav"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
sleep 2
e2e_stop_recording
e2e_heard "$E2E_TMP/before.wav" 0

e2e_step "the server is killed and started again 2 s later"
e2e_sound_kill_pulse
sleep 2
e2e_sound_start_pulse
back=$(e2e_now)
echo "the new server's sink: $(e2e_sink_volume) %"
e2e_start_recording "$E2E_TMP/after.wav"
e2e_wait_for 10 e2e_sink_volume_is "50 50" || e2e_fail "the level was not set again: $(e2e_sink_volume) %"
echo "level set again $(e2e_since "$back") s after the server was back"
sleep 3

e2e_step "disarming stops it"
clicked=$(e2e_recorded_seconds)
e2e_disarm
sleep 2
e2e_stop_recording
e2e_heard "$E2E_TMP/after.wav" 0 "the loop was not heard from the new server"
# Sound until the click and silence soon after it. A gap on the way (the first silence)
# is shown, not failed: on a loaded machine the server may run dry for a moment while
# the program waits for a core, which is not the loop ending.
onset=$E2E_ONSET silence=$E2E_SILENCE
end=$(python3 "$E2E_ANALYZE" "$E2E_TMP/after.wav" end "$onset")
echo "heard from the new server from $onset s to $end s (first silence at $silence s);" \
  "disarmed at $clicked s"
awk -v o="$onset" -v s="$end" -v c="$clicked" 'BEGIN { exit !(s != "none" && o < 5 && s > c - 0.2 && s < c + 1.5) }' ||
  e2e_fail "the loop did not sound again until the disarm, or outlived it"
e2e_answer_box "$box"
e2e_quit
echo "PASS: the looped alarm sounded again from a restarted server until it was disarmed"
