#!/usr/bin/env bash
# A six-channel output with uneven channels (centre, LFE and rear below the front): the
# start-up capture leaves it as it is, the alarm's level scales every channel by one
# factor so the balance stays, and the restore puts back each channel exactly.
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_start_pulse "channels=6 channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right"
E2E_PULSE=${E2E_PIDS[-1]}
# 100 % front, 70 % centre, 50 % LFE, 80 % and 60 % rear.
uneven="65536 65536 45875 32768 52429 39322"
# shellcheck disable=SC2086 # one value per channel
pactl set-sink-volume nul $uneven
raw() { pactl get-sink-volume nul | head -n 1 | grep -o ': [0-9]* /' | tr -dc '0-9 \n' | xargs; }
[ "$(raw)" = "$uneven" ] || e2e_fail "the server holds $(raw), not $uneven"
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

logged() { grep -q "$1" "$E2E_TMP/program.log"; }
restored() { [ "$(raw)" = "$uneven" ]; }

e2e_step "the start-up capture"
e2e_start_program
e2e_wait_for 20 logged 'start-up levels found' || e2e_fail "no start-up capture"
[ "$(raw)" = "$uneven" ] || e2e_fail "the capture changed the channels: $(raw)"

e2e_step "the alarm's level, every channel by one factor"
e2e_start_recording "$E2E_TMP/rec.wav"
E2E_BOX=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
e2e_wait_for 10 logged 'alarm level' || e2e_fail "no alarm level was set"
ringing=$(raw)
echo "channels while the alarm rings: $ringing (before: $uneven)"
# The slider's 60000 of 65535: 92 % of each channel, within a unit of rounding.
awk -v before="$uneven" -v now="$ringing" 'BEGIN {
  n = split(before, b, " "); if (split(now, r, " ") != n) exit 1
  for (i = 1; i <= n; i++) { want = b[i] * 60001 / 65536; if (r[i] < want - 2 || r[i] > want + 2) exit 1 }
}' || e2e_fail "the balance was lost: $ringing"

e2e_step "disarming with the restore option"
e2e_disarm
e2e_wait_for 10 restored || e2e_fail "not put back exactly: $(raw)"
e2e_stop_recording
e2e_answer_box "$E2E_BOX"
e2e_quit
grep 'dawnling.sound' "$E2E_TMP/program.log" || true
echo "PASS: the six channels kept their balance through start, alarm and restore"
