#!/usr/bin/env bash
# The alarm is also announced through the desktop's notification service (a stand-in
# server from python3-dbusmock on a private session bus): summary the program's name,
# the message as plain text (escaped, since the server takes markup), critical urgency,
# the program's icon; choosing it brings the box forward; it is withdrawn when the box is
# answered, and when the alarm is disarmed with the box still open.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox dbus-daemon gdbus xdotool xprop xdpyinfo xwininfo import unshare
if ! /usr/bin/python3 -c 'import dbusmock' 2>/dev/null; then
  echo "SKIP: python3-dbusmock is not installed"
  exit 0
fi
e2e_faketime_library >/dev/null || { echo "SKIP: libfaketime is not installed"; exit 0; }
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm_keeping_focus
e2e_start_bus
log=$E2E_TMP/notifications.log
/usr/bin/python3 -m dbusmock --session --template notification_daemon --logfile "$log" \
  >>"$E2E_TMP/dbusmock.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for 20 e2e_bus_has_name org.freedesktop.Notifications || e2e_fail "no notification server"

# A message that a markup-reading server would take for markup.
message='<b>Подъём</b> & <a href="http://example.org/">к делу</a>'
wake=$(($(date +%s) / 60 * 60 + 2 * 3600))
e2e_write_settings <<INI
[WakeTime]
Hour=$(date -d "@$wake" +%-H)
Min=$(date -d "@$wake" +%-M)
[Common]
WakeEnabled=1
PlaySound=0
Message=$message
INI
e2e_start_program_stepped_clock
notified() { grep -q ' Notify ' "$log"; }
closed() { [ "$(grep -c ' CloseNotification ' "$log")" -ge "$1" ]; }

e2e_step "the alarm fires: the box and the notification"
e2e_step_clock_to "@$((wake - 3))"
box=$(e2e_wait_window '^Рассветник$' 30) || e2e_fail "the alarm's box did not appear"
e2e_wait_for 10 notified || e2e_fail "no Notify call: $(cat "$log")"
call=$(grep ' Notify ' "$log" | head -n 1)
echo "$call"
[[ $call == *'"Рассветник"'* ]] || e2e_fail "the summary is not the program's name"
[[ $call == *'&lt;b&gt;Подъём&lt;/b&gt; &amp; &lt;a href=&quot;http://example.org/&quot;&gt;к делу&lt;/a&gt;'* ]] ||
  e2e_fail "the body is not the message as escaped plain text"
[[ $call == *'"urgency": 2'* || $call == *"'urgency': 2"* || $call == *'urgency'*'byte 0x02'* ]] ||
  e2e_fail "not critical"
[[ $call == *'"dawnling"'* ]] || e2e_fail "not the program's icon"

e2e_step "choosing the notification brings the box forward"
xdotool windowactivate --sync "$E2E_WIN"
e2e_wait_for 10 e2e_has_focus "$E2E_WIN" || e2e_fail "the main window did not take the focus"
gdbus call --session --dest org.freedesktop.Notifications \
  --object-path /org/freedesktop/Notifications --method org.freedesktop.DBus.Mock.EmitSignal \
  org.freedesktop.Notifications ActionInvoked us "[<uint32 1>, <'default'>]" >/dev/null
e2e_wait_for 10 e2e_stacked_above "$box" "$E2E_WIN" || e2e_fail "the box was not brought forward"

e2e_step "answering the box withdraws it"
e2e_answer_box "$box"
e2e_wait_for 10 closed 1 || e2e_fail "no CloseNotification after the answer: $(cat "$log")"

e2e_step "the next day: disarmed with the box open"
e2e_step_clock_to "@$((wake + 86400 - 3))"
box=$(e2e_wait_window '^Рассветник$' 30) || e2e_fail "the alarm did not fire the next day"
e2e_wait_for 10 test "$(grep -c ' Notify ' "$log")" -ge 2 || e2e_fail "no second Notify"
xdotool windowactivate --sync "$E2E_WIN"
e2e_disarm
e2e_wait_for 10 closed 2 || e2e_fail "no CloseNotification after the disarm: $(cat "$log")"
e2e_viewable "$box" || e2e_fail "the disarm closed the box"
e2e_answer_box "$box"
e2e_quit
echo "PASS: the alarm is announced as a critical plain-text notification, brings the box forward, and is withdrawn"
