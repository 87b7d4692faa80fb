#!/usr/bin/env bash
# The real program, armed for the current minute by its settings file, plays a real
# file once into the null sink and then opens its message box; SIGTERM with the box
# still open ends the program through its normal shutdown.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool pulseaudio parec sox xdpyinfo xwininfo import unshare python3
e2e_enter_namespace "$@"
e2e_alarm_setup 1.5 0

e2e_step "the alarm fires"
e2e_start_recording "$E2E_TMP/rec.wav"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
e2e_stop_recording
peak=$(e2e_peak "$E2E_TMP/rec.wav")
echo "recorded peak: $peak"
# The tone's own peak is 0.5; the alarm plays at the slider's level, at most 60000.
awk -v p="$peak" 'BEGIN { exit !(p > 0.2) }' || e2e_fail "no sound in the sink's monitor"
# Played once and whole before the box opened: 1.5 s of sound, then silence.
e2e_heard "$E2E_TMP/rec.wav" 0
onset=$E2E_ONSET silence=$E2E_SILENCE
echo "sound from $onset s to $silence s"
awk -v o="$onset" -v s="$silence" 'BEGIN { exit !(s != "none" && s - o > 1.3 && s - o < 1.7) }' ||
  e2e_fail "not the whole file once before the box"

e2e_step "a logout's SIGTERM while the box is still open"
# The box's own loop ends too; the fired alarm is stored as armed.
e2e_viewable "$box" || e2e_fail "the message box closed by itself"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "settings not saved"
echo "PASS: alarm fired into the sink, its message box opened, and SIGTERM still saved"
