#!/usr/bin/env bash
# A looped alarm whose file is emptied while it rings (`: > file`, as anyone who can
# write the shared settings' sound file may do) is still heard 10 s later: the loop goes
# on with the default sound, and the journal says so.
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

e2e_step "the looped alarm rings"
rec="$E2E_TMP/rec.wav"
e2e_start_recording "$rec"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
fired=$(e2e_recorded_seconds)
e2e_wait_for 30 e2e_recorded_since "$fired" 1.5 || e2e_fail "the recording stalled"

e2e_step "the sound file is emptied while it rings"
: >"$E2E_TMP/tone.wav"
emptied=$(e2e_recorded_seconds)
e2e_wait_for 40 e2e_recorded_since "$emptied" 11 || e2e_fail "the recording stalled"
e2e_viewable "$box" || e2e_fail "the message box closed by itself"

e2e_step "still heard 10 s later"
e2e_stop_recording
e2e_heard "$rec" 0 "the alarm was not heard at all"
echo "heard from $E2E_ONSET s; first silence at $E2E_SILENCE s; emptied at $emptied s"
late=$(awk -v e="$emptied" 'BEGIN { print e + 10 }')
peak=$(e2e_peak "$rec" "$late" 1)
echo "peak from $late s for 1 s: $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.1) }' || e2e_fail "silent 10 s after the file was emptied (peak $peak)"
grep -a 'dawnling.sound' "$E2E_TMP/program.log" || true
grep -aq 'gives no sound any more' "$E2E_TMP/program.log" ||
  e2e_fail "the journal does not say that the file gave no more sound"
grep -aq 'goes on with the default sound' "$E2E_TMP/program.log" ||
  e2e_fail "the journal does not name the fallback to the default sound"

e2e_disarm
e2e_answer_box "$box"
e2e_quit
echo "PASS: the loop rang on with the default sound after its file was emptied"
