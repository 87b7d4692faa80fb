#!/usr/bin/env bash
# A sound server that stops answering two seconds before the wake check and comes back
# five seconds after the message box opened: the box still opens at once, and the alarm
# is heard as soon as the server answers again, looped or played once.
# Sound timing (gaps, stops, the box at the check) wants the cores it is measured on.
# ctest: PROCESSORS 2
# sound-servers: pulseaudio pipewire
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_sound_start_pulse
pactl set-sink-volume nul 65536

# One alarm with the server stopped around its firing; $1: looped (1) or once (0),
# $2: the sound's seconds.
stalled_alarm() {
  local tone="$E2E_TMP/tone$1.wav" rec="$E2E_TMP/rec$1.wav" t0 t1 box opened onset silence end
  e2e_tone "$tone" "$2"
  e2e_write_alarm_settings "$tone" "$1" 0
  e2e_start_recording "$rec"
  t0=$(e2e_now)
  e2e_start_program
  t1=$(e2e_now) # the window is up, and with it the check's timer
  # The first check comes 10 s after the start: the server is stopped before it, and
  # stays stopped until a while after the box has opened.
  e2e_sleep_until "$t0" 8
  e2e_sound_stop
  box=$(e2e_wait_window '^Рассветник$' 15) || e2e_fail "no message box while the server was stopped"
  opened=$(e2e_since "$t1")
  echo "server stopped 8 s after the start; message box $opened s after the window showed"
  awk -v o="$opened" 'BEGIN { exit !(o < 12) }' || e2e_fail "the message box waited for the server"
  sleep 5
  e2e_sound_continue
  sleep 6
  if [ "$1" = 1 ]; then
    e2e_disarm
    sleep 1
  fi
  e2e_stop_recording
  e2e_heard "$rec" 0 "the alarm was never heard"
  onset=$E2E_ONSET silence=$E2E_SILENCE
  echo "heard from $onset s to $silence s of the recording"
  if [ "$1" = 1 ]; then
    awk -v o="$onset" -v s="$silence" 'BEGIN { exit !(s != "none" && s - o > 3.5) }' ||
      e2e_fail "the loop did not sound until it was disarmed"
  else
    # The whole sound, once: its last sound ends one length after its first. A gap on
    # the way (the first silence, shown above) is a loaded machine's, not a second play.
    end=$(python3 "$E2E_ANALYZE" "$rec" end "$onset")
    echo "its last sound ends at $end s"
    awk -v o="$onset" -v s="$end" -v d="$2" 'BEGIN { exit !(s != "none" && s - o > d - 0.2 && s - o < d + 0.3) }' ||
      e2e_fail "not the whole sound, once"
  fi
  e2e_answer_box "$box"
  e2e_quit
}

e2e_step "a looped alarm"
stalled_alarm 1 1
e2e_step "a sound played once"
stalled_alarm 0 2
echo "PASS: a server stopped at the wake moment only delayed the alarm's sound"
