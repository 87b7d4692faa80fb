#!/usr/bin/env bash
# Memory while a long sound plays: Dawnling's resident memory while its alarm plays a
# 60-minute WAV file once (606 MiB, read from disk as it plays), beside its memory
# before the alarm, under Xvfb with a private PulseAudio null sink.
#
#   sudo bench/long_sound.sh [path/to/dawnling]      (PLAY_SECONDS=120 by default)
#
# Prints the resident memory after start, its highest value while the sound plays
# (sampled every second over PLAY_SECONDS), and its value at the end of that time.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
# shellcheck source=../tests/e2e/lib.sh disable=SC1091 # followed with shellcheck -x
source "$here/../tests/e2e/lib.sh"
program=$(realpath "${1:-$here/../build/release/dawnling}")
PLAY_SECONDS=${PLAY_SECONDS:-120}
# Once, not again inside the namespace that the script re-runs in.
[ -n "${DAWNLING_E2E_INSIDE:-}" ] || "$here/../scripts/install-deps"
e2e_skip_unless Xvfb xdotool pulseaudio pactl parec sox unshare
e2e_enter_namespace "$program"
e2e_start_x
e2e_start_pulse
pactl set-sink-volume nul 32768
# A recorder that keeps the null sink playing in real time, as a sound card would.
parec -d nul.monitor --latency-msec=20 --raw >/dev/null &
E2E_PIDS+=("$!")

sound="$E2E_TMP/hour.wav"
e2e_tone "$sound" 3600
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
playing() { [ -n "$(pactl list short sink-inputs)" ]; }

# Armed for the current minute: the first check, 10 s after the start, fires.
e2e_write_alarm_settings "$sound" 0
e2e_start_program
sleep 2
before=$(rss_kib "$E2E_APP")
e2e_wait_for 30 playing || e2e_fail "the alarm's sound did not start"
peak=0
for _ in $(seq 1 "$PLAY_SECONDS"); do
  playing || e2e_fail "the sound ended early"
  now=$(rss_kib "$E2E_APP")
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 1
done
last=$(rss_kib "$E2E_APP")
kill -TERM "$E2E_APP"
e2e_wait_exit 30

mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
printf '\n%-48s %s\n' "sound file" "$(du -m "$sound" | cut -f1) MiB, 60 minutes, 44.1 kHz stereo"
printf '%-48s %s\n' "resident memory after start" "$(mib "$before")"
printf '%-48s %s\n' "highest while playing (first ${PLAY_SECONDS} s)" "$(mib "$peak")"
printf '%-48s %s\n' "after ${PLAY_SECONDS} s of playing" "$(mib "$last")"
