#!/usr/bin/env bash
# A ticked "Включить будильник" stays armed after the alarm fires: the real program, its
# wall clock stepped by libfaketime while its timers run on, fires once in the wake
# minute, fires again at the next day's wake time while the first box is still open,
# and again at a new wake time set through the window; unticking ends it.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_stepped_begin "$@"

# Two hours ahead of the real clock, so only the stepped clock reaches it.
wake=$(($(date +%s) / 60 * 60 + 2 * 3600))
day=86400
e2e_start_armed_stepped "$wake"

e2e_step "the alarm fires in its wake minute, once"
e2e_step_clock_to "@$((wake - 5))"
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "the alarm did not fire"
sleep 25 # two or three more checks inside the wake minute
[ "$(e2e_alarm_boxes)" -eq 1 ] || e2e_fail "$(e2e_alarm_boxes) boxes in one wake minute"
e2e_ticked "${E2E_CHECKBOX3[@]}" || e2e_fail "the box is no longer ticked"

e2e_step "the next day it fires again, with the first box still open"
e2e_step_clock_to "@$((wake + day - 5))"
e2e_wait_for 30 e2e_alarm_boxes_are 2 ||
  e2e_fail "$(e2e_alarm_boxes) boxes: no alarm the next day while the first box was open"

e2e_step "a new wake time set through the window, a minute on"
e2e_dismiss_boxes
e2e_click "$E2E_WIN" 140 43 # the minute field
xdotool key Up
e2e_step_clock_to "@$((wake + day + 60 - 5))"
e2e_wait_window '^Рассветник$' 30 >/dev/null || e2e_fail "no alarm at the new wake time"
e2e_dismiss_boxes

e2e_step "unticked, it fires no more"
e2e_toggle "${E2E_CHECKBOX3[@]}"
e2e_step_clock_to "@$((wake + 2 * day + 60 - 5))"
sleep 20
[ "$(e2e_alarm_boxes)" -eq 0 ] || e2e_fail "an alarm fired while unticked"
e2e_quit
grep -q $'^WakeEnabled=0\r$' /var/lib/dawnling/sleeper.ini || e2e_fail "the untick was not saved"
echo "PASS: the ticked alarm fired once per wake minute, again the next day and at a new time"
