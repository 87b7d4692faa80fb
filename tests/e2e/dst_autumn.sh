#!/usr/bin/env bash
# The day summer time ends (Europe/Berlin, 2027-10-31: 03:00 becomes 02:00), the clock
# shows 02:30 twice: the alarm fires at the first, and not again at the second. The real
# program runs on a clock of libfaketime, stepped to a few seconds before each moment
# that matters; the jump back itself passes as it comes.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_stepped_begin "$@"
export TZ=Europe/Berlin
first=$(date -d '2027-10-31 02:30:00 +0200' +%s)
second=$(date -d '2027-10-31 02:30:00 +0100' +%s)
if [ "$((second - first))" -ne 3600 ] || [ "$(date -d "@$second" +%H:%M)" != 02:30 ]; then
  e2e_fail "no zone data for Europe/Berlin"
fi
jump=$(date -d '2027-10-31 02:00:00 +0100' +%s) # 03:00 summer time, the clock back to 02:00

e2e_write_armed_settings 2 30

e2e_step "02:30 summer time: the alarm fires"
# Armed well before 02:30 however long the start takes, then stepped close to it.
e2e_start_program_stepped_clock "@$((first - 600))"
e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the stored alarm is not shown armed"
e2e_step_clock_to "@$((first - 5))"
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "02:30 summer time did not fire"
e2e_answer_box "$box"

e2e_step "the clock goes back from 03:00 to 02:00"
e2e_step_clock_to "@$((jump - 5))"
sleep 15 # a check on each side of the jump
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "the alarm fired around the jump"

e2e_step "02:30 winter time: the same wake minute, it does not fire again"
e2e_step_clock_to "@$((second - 5))"
sleep 25 # two or three checks inside the repeated wake minute
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "the repeated 02:30 fired a second time"

e2e_step "the next day, 02:30 fires as usual"
e2e_step_clock_to "@$((second + 86400 - 5))"
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire the next day"
e2e_dismiss_boxes
kill -TERM "$E2E_APP"
e2e_wait_exit 30
echo "PASS: 02:30 fired once on the day summer time ended, and again the next day"
