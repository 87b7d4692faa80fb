#!/usr/bin/env bash
# The real program, armed for the current minute by its settings file, plays a real
# file into the null sink and opens its message box.
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool pulseaudio parec sox xdpyinfo unshare
program=$(realpath "$1")
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_pulse
pactl set-sink-volume nul 65536

sox -n -r 44100 -c 2 -b 16 "$E2E_TMP/tone.wav" synth 1.5 sine 440 vol 0.5

# Fire at the first check, 10 s after start: stay clear of the minute's end.
if [ "$(date +%-S)" -gt 40 ]; then
  sleep $((62 - $(date +%-S)))
fi
hour=$(date +%-H)
minute=$(date +%-M)
e2e_write_settings <<INI
[WakeTime]
Hour=$hour
Min=$minute
[Common]
WakeEnabled=1
AutoStart=0
PlaySound=1
SndFileName=$E2E_TMP/tone.wav
RestoreSound=0
Message=Подъём!
isCyclic=0
INI

e2e_start_recording "$E2E_TMP/rec.wav"
"$program" >"$E2E_TMP/program.log" 2>&1 &
app=$!
E2E_PIDS+=($app)

box=$(e2e_wait_window '^Рассветник$' 25) || e2e_fail "the alarm's message box did not appear"
e2e_stop_recording
peak=$(e2e_peak "$E2E_TMP/rec.wav")
echo "recorded peak: $peak"
# The tone's own peak is 0.5; the alarm plays at the slider's level, at most 60000.
awk -v p="$peak" 'BEGIN { exit !(p > 0.2) }' || e2e_fail "no sound in the sink's monitor"

# Dismiss the box, then end the program as a logout would.
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
kill -TERM "$app"
wait "$app" || e2e_fail "the program did not end cleanly"
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "settings not saved"
echo "PASS: alarm fired into the sink and its message box opened"
