#!/usr/bin/env bash
# Waking from suspend for the alarm, with a stand-in logind on a private system bus and
# the program's wall clock stepped by libfaketime: armed, the program runs its wake helper
# for a minute before the wake minute and holds no inhibitor; from that minute on it holds
# logind's "block" inhibitor of the lid switch, sleep and idle; a PrepareForSleep(false)
# right after the wake minute begins fires the alarm at once rather than at the next
# 10-second check; answering the box, and on the next day disarming, lets go of the
# inhibitor at once; quitting ends the helper.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless dbus-daemon gdbus
if ! /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
  echo "SKIP: python3-dbusmock is not installed"
  exit 0
fi
e2e_stepped_begin "$@"
e2e_start_system_bus
e2e_start_logind
log=$E2E_TMP/program.log

# The program's wake helper (its child) and the seconds until its timer runs out.
helper_pid() {
  local pid
  for pid in $(ps --ppid "$E2E_APP" -o pid= 2>/dev/null); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = dawnling-wake ] && { echo "$pid"; return 0; }
  done
  return 1
}
helper_runs_out_in() {
  local pid info
  pid=$(helper_pid) || return 1
  info=$(grep -h '^it_value:' /proc/"$pid"/fdinfo/* 2>/dev/null | head -n 1) || return 1
  sed -n 's/^it_value: (\([0-9]*\),.*/\1/p' <<<"$info"
}
helper_armed() { [ -n "$(helper_runs_out_in)" ]; }
helper_gone() { ! helper_pid >/dev/null; }
# Whether the process $1 has ended (gone, or a zombie no one has reaped yet).
ended() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# Two hours ahead of the real clock, so only the stepped clock reaches it.
wake=$(($(date +%s) / 60 * 60 + 2 * 3600))
e2e_start_armed_stepped "$wake"

e2e_step "armed far from the wake minute: the wake helper, no inhibitor"
e2e_wait_for 20 helper_armed ||
  e2e_fail "no wake helper holds a timer: $(ps --ppid "$E2E_APP" -o pid=,comm= | xargs)"
left=$(helper_runs_out_in)
expected=$((wake - 60 - $(date +%s)))
echo "the helper's timer runs out in $left s; a minute before the wake minute is $expected s away"
if [ "$left" -gt "$expected" ] || [ "$left" -lt $((expected - 15)) ]; then
  e2e_fail "the wake is set for $left s from now, not a minute before the wake minute ($expected s)"
fi
sleep 11 # a check of the clock, which must take no inhibitor
e2e_no_inhibitor || e2e_fail "an inhibitor is held while merely armed: $(e2e_inhibitors)"

e2e_step "a minute before the wake minute the inhibitor is taken"
e2e_step_clock_to "@$((wake - 50))"
e2e_wait_for 20 e2e_has_inhibitor || e2e_fail "no inhibitor before the wake minute: $(e2e_inhibitors)"
inhibitors=$(e2e_inhibitors)
echo "$inhibitors"
[[ $inhibitors == *"'handle-lid-switch:sleep:idle', 'Dawnling', "*", 'block'"* ]] ||
  e2e_fail "not a block inhibitor of the lid switch, sleep and idle: $inhibitors"

e2e_step "a resume right after the wake minute begins fires at once"
# The inhibitor was taken at a check just now: the next one is nearly 10 s away, so the
# journal shows whether the resume or a check fired the alarm.
e2e_step_clock_to "@$((wake + 3))"
signalled=$(e2e_now)
e2e_prepare_for_sleep false
box=$(e2e_wait_window '^Рассветник$' 20) || e2e_fail "the alarm did not fire after the resume"
took=$(e2e_since "$signalled")
echo "the box appeared $took s after PrepareForSleep(false)"
resumed=$(grep -n 'the machine has resumed' "$log" | head -n 1 | cut -d: -f1)
fired=$(grep -n 'the alarm fires' "$log" | head -n 1 | cut -d: -f1)
if [ -z "$resumed" ] || [ -z "$fired" ] || [ "$resumed" -gt "$fired" ]; then
  e2e_fail "the alarm was not fired by the resume (resumed at line ${resumed:-none}, fired at line ${fired:-none})"
fi
e2e_has_inhibitor || e2e_fail "the inhibitor was let go while the alarm rings"

e2e_step "answering the box lets go of the inhibitor"
e2e_answer_box "$box"
e2e_wait_for 5 e2e_no_inhibitor || e2e_fail "the inhibitor is still held after the answer: $(e2e_inhibitors)"
sleep 11 # a check after the alarm, which must not take it again
e2e_no_inhibitor || e2e_fail "an inhibitor is held again after the answer: $(e2e_inhibitors)"

e2e_step "the next day, disarming before the wake minute lets go of the inhibitor"
e2e_step_clock_to "@$((wake + 86400 - 50))"
e2e_wait_for 20 e2e_has_inhibitor || e2e_fail "no inhibitor before the next day's wake minute"
e2e_disarm
e2e_wait_for 5 e2e_no_inhibitor || e2e_fail "the inhibitor is still held after the disarm: $(e2e_inhibitors)"
e2e_wait_for 5 helper_gone || e2e_fail "the wake helper still runs after the disarm"

e2e_step "armed again, quitting ends the wake helper"
e2e_toggle "${E2E_CHECKBOX3[@]}"
e2e_wait_for 20 helper_armed || e2e_fail "no wake helper after arming again"
pid=$(helper_pid)
e2e_quit
e2e_wait_for 5 ended "$pid" || e2e_fail "the wake helper outlived the program"
echo "PASS: the wake helper is set a minute ahead, the inhibitor is held only from then until the answer or the disarm, and a resume fires at once"
