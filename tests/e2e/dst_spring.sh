#!/usr/bin/env bash
# The day summer time starts (Europe/Berlin, 2027-03-28: 02:00 becomes 03:00), a wake
# time inside the skipped hour (02:30) fires at the first check after the jump. The
# real program runs on a clock of libfaketime that starts just before the jump.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_stepped_begin "$@"
export TZ=Europe/Berlin
if [ "$(date -d '2027-03-28 01:59:59 +0100' +%H:%M)" != 01:59 ] ||
  [ "$(date -d '2027-03-28 03:00:00 +0200' +%H:%M)" != 03:00 ]; then
  e2e_fail "no zone data for Europe/Berlin"
fi

e2e_write_settings <<INI
[WakeTime]
Hour=2
Min=30
[Common]
WakeEnabled=1
AutoStart=0
PlaySound=0
SndFileName=
RestoreSound=0
Message=Подъём!
isCyclic=0
INI
jump=$(date -d '2027-03-28 03:00:00 +0200' +%s)

e2e_step "started at 01:59:45 armed for 02:30, the clock runs over the jump"
e2e_start_program_stepped_clock "@$((jump - 15))"
started=$(date +%s)
e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the stored alarm is not shown armed"
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "the alarm fired before the jump"
# The jump comes 15 s after the start on the faked clock; the first check after it at
# most one check (10 s) later.
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the skipped wake minute did not fire"
faked=$(($(date +%s) - started + jump - 15))
echo "   the box appeared at $(date -d "@$faked" +%T) on the program's clock"
[ "$faked" -le $((jump + 10 + 5)) ] ||
  e2e_fail "the box came $((faked - jump)) s after the jump, more than a check late"
e2e_answer_box "$box"

kill -TERM "$E2E_APP"
e2e_wait_exit 30
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "the alarm did not stay armed"
echo "PASS: 02:30 fired at the jump from 02:00 to 03:00"
