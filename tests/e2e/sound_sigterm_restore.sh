#!/usr/bin/env bash
# SIGTERM while a looped alarm rings on a muted output, with «Восстанавливать
# громкость» ticked: the program puts the output back as a disarm does (muted, at the
# level found at start-up) before it ends, rather than leaving it at the alarm's level.
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536
pactl set-sink-mute nul 1
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

e2e_step "the looped alarm rings at its level on the unmuted output"
e2e_start_program
e2e_alarm_rings_at "92 92" "the slider's 92 %"
e2e_sink_unmuted || e2e_fail "the alarm did not unmute the output"

e2e_step "SIGTERM while it rings"
kill -TERM "$E2E_APP"
e2e_wait_exit 30
volume=$(e2e_sink_volume)
echo "sink after the program ended: $volume %, $(pactl get-sink-mute nul)"
[ "$volume" = "100 100" ] || e2e_fail "the output was left at $volume %, not the start-up 100 %"
e2e_sink_muted || e2e_fail "the output the alarm unmuted was left unmuted"
echo "PASS: a quit while the alarm rang put the output back"
