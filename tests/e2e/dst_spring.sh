#!/usr/bin/env bash
# The day summer time starts (Europe/Berlin, 2027-03-28: 02:00 becomes 03:00), a wake
# time inside the skipped hour (02:30) fires at the first check after the jump. The
# real program runs on a clock of libfaketime, stepped to just before the jump.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_stepped_begin "$@"
export TZ=Europe/Berlin
if [ "$(date -d '2027-03-28 01:59:59 +0100' +%H:%M)" != 01:59 ] ||
  [ "$(date -d '2027-03-28 03:00:00 +0200' +%H:%M)" != 03:00 ]; then
  e2e_fail "no zone data for Europe/Berlin"
fi

e2e_write_armed_settings 2 30
jump=$(date -d '2027-03-28 03:00:00 +0200' +%s)

e2e_step "armed for 02:30 at 01:50, the clock set to 01:59:55 runs over the jump"
# Armed well before the jump however long the start takes, then stepped close to it.
e2e_start_program_stepped_clock "@$((jump - 600))"
e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the stored alarm is not shown armed"
e2e_step_clock_to "@$((jump - 5))"
stepped=$(date +%s.%N)
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "the alarm fired before the jump"
# Only the first check after the jump can fire it: every later one has its previous
# check after the jump too. So a box at all is a box within a check of the jump.
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the skipped wake minute did not fire"
echo "   the box appeared $(awk -v t0="$stepped" -v now="$(date +%s.%N)" \
  'BEGIN { printf "%.1f", now - t0 - 5 }') s after the jump"
e2e_answer_box "$box"

kill -TERM "$E2E_APP"
e2e_wait_exit 30
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "the alarm did not stay armed"
echo "PASS: 02:30 fired at the jump from 02:00 to 03:00"
