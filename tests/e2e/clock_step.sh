#!/usr/bin/env bash
# A wake minute skipped by a clock step still fires: the real program's wall clock is
# stepped by libfaketime while its timers run on. A step forward over the wake minute
# fires at the next check; a step back over it does not fire it again; a wake time 61
# minutes past is let go, and the next day's fires as usual.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_stepped_begin "$@"

# Two hours ahead of the real clock, so only the stepped clock reaches it.
wake=$(($(date +%s) / 60 * 60 + 2 * 3600))
day=86400
e2e_start_armed_stepped "$wake"
sleep 11 # the first check, on the real time

e2e_step "a step forward over the wake minute, five minutes past it"
e2e_step_clock_to "@$((wake + 5 * 60))"
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the skipped wake minute did not fire"
e2e_dismiss_boxes

e2e_step "a step back over the wake minute"
e2e_step_clock_to "@$((wake - 5))"
sleep 25 # two or three checks inside the wake minute
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "the same wake minute fired twice"

e2e_step "a step forward to 61 minutes past the next day's wake time"
e2e_step_clock_to "@$((wake + day + 61 * 60))"
sleep 25
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "a wake time more than an hour past fired"

e2e_step "the day after, the wake time comes as usual"
e2e_step_clock_to "@$((wake + 2 * day - 5))"
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire the day after"
e2e_dismiss_boxes
kill -TERM "$E2E_APP"
e2e_wait_exit 30
grep -q $'^WakeEnabled=1\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "settings not saved"
echo "PASS: the skipped wake minute fired, once, and the alarm went on"
