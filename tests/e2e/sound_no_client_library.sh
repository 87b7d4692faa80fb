#!/usr/bin/env bash
# A sound server's client library that cannot be used (a copy without the functions the
# program calls, found first on the library path): the program starts, says why it has no
# sound, and the alarm still shows its message; the output is left alone. The server and
# its tools, beside it, go on with the real library.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_sound_begin "$@"
e2e_skip_unless cc
e2e_sound_start_pulse
pactl set-sink-volume nul 32768
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "$E2E_TMP/tone.wav" 1 1

broken="$E2E_TMP/libs"
mkdir -p "$broken"
echo 'int not_the_sound_client;' |
  cc -shared -fPIC -Wl,-soname,libpulse.so.0 -o "$broken/libpulse.so.0" -x c - ||
  e2e_fail "the stand-in library was not built"
start="$E2E_TMP/start-without-client"
printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' "$broken" "${E2E_START:-$E2E_PROGRAM}" >"$start"
chmod +x "$start"

logged() { grep -q "$1" "$E2E_TMP/program.log"; }

e2e_step "the program starts with that library first on its path"
e2e_start_program "$start"
e2e_wait_for 10 logged "client library cannot be opened" ||
  e2e_fail "no word of the library: $(cat "$E2E_TMP/program.log")"
logged "libpulse.so.0 has no pa_" || e2e_fail "the reason is not told: $(cat "$E2E_TMP/program.log")"

e2e_step "the alarm shows its message, and the output is left alone"
E2E_BOX=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
sleep 1
e2e_sink_volume_is "50 50" || e2e_fail "the output was changed: $(e2e_sink_volume) %"
e2e_answer_box "$E2E_BOX"
e2e_quit
e2e_sink_volume_is "50 50" || e2e_fail "the output was changed at the end: $(e2e_sink_volume) %"
echo "PASS: without a usable client library the program said why and the alarm showed its message"
