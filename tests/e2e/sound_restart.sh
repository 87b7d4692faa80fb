#!/usr/bin/env bash
# A looped alarm whose sound server is killed and started again on the same socket (a
# crash, a restart of the user's service, an upgrade): within a few seconds of the new
# server the alarm's level is set again and the loop sounds again, until disarmed.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool pulseaudio pactl parec sox xdpyinfo xwininfo import unshare python3
e2e_enter_namespace "$@"
e2e_start_x
e2e_sound_start_pulse
# Half volume found at start-up: the slider, and so the alarm's level, take it.
pactl set-sink-volume nul 32768
sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/tone.wav" synth 1 sine 440 vol 0.5
e2e_sound_alarm_settings "$E2E_TMP/tone.wav" 1 0

e2e_step "the alarm fires"
e2e_start_recording "$E2E_TMP/before.wav"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
sleep 2
e2e_stop_recording
[ "$(python3 "$E2E_ANALYZE" "$E2E_TMP/before.wav" onset 0)" != none ] || e2e_fail "the alarm was not heard"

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
e2e_click "$E2E_WIN" "${E2E_CHECKBOX3[@]}"
e2e_wait_for 20 e2e_unticked "${E2E_CHECKBOX3[@]}" || e2e_fail "could not disarm"
sleep 2
e2e_stop_recording
onset=$(python3 "$E2E_ANALYZE" "$E2E_TMP/after.wav" onset 0)
[ "$onset" != none ] || e2e_fail "the loop was not heard from the new server"
silence=$(python3 "$E2E_ANALYZE" "$E2E_TMP/after.wav" silence "$onset")
echo "heard from the new server from $onset s to $silence s; disarmed at $clicked s"
awk -v o="$onset" -v s="$silence" -v c="$clicked" 'BEGIN { exit !(s != "none" && o < 5 && s > c - 0.2 && s < c + 1.5) }' ||
  e2e_fail "the loop did not sound again until the disarm, or outlived it"
xdotool windowfocus --sync "$box" key Return
e2e_wait_for 20 e2e_hidden "$box" || e2e_fail "the message box stays open"
e2e_quit
echo "PASS: the looped alarm sounded again from a restarted server until it was disarmed"
