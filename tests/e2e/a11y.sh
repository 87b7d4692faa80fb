#!/usr/bin/env bash
# The program as a screen reader reads it, on a private accessibility bus with the
# at-spi2 registry, under openbox, driven from the keyboard: the alarm's box is an
# alert whose message is readable text; the wake-time fields take the focus as spin
# buttons and report each step with its value and word; the volume slider moves by
# 10 % on Page Down and reads as a percentage; the file chooser gives the focus back to
# «…» every time it closes, accepted or cancelled; the About box's links are reached
# with Tab between its text and OK.
# ctest: LABELS a11y
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox dbus-daemon gdbus xprop xdotool xdpyinfo xwininfo import unshare \
  sox /usr/bin/python3 /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "SKIP: no Atspi for Python (gir1.2-atspi-2.0)"; exit 0; }
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_bus
e2e_start_a11y
e2e_tone "$E2E_TMP/tone.wav" 1
e2e_write_alarm_settings "" 0
sed -i 's/^PlaySound=1/PlaySound=0/; s/^Message=.*/Message=Пора вставать\r/' \
  /var/lib/dawnling/sleeper.ini
e2e_watch_a11y

a11y() { "${E2E_ATSPI[@]}" "$@"; }
events() { cat "$E2E_TMP/atspi-events.log"; }
# The field of a line the probe printed: 1 role, 2 name, 3 description, 4 value, 5 text.
field() { cut -f "$1"; }

e2e_step "the alarm's box is an alert with its message as text"
e2e_start_program
box=$(e2e_wait_window '^Рассветник$' 40) || e2e_fail "the alarm's message box did not appear"
alert=""
an_alert() { alert=$(a11y find alert); }
e2e_wait_for 20 an_alert || e2e_fail "no object of role alert; events: $(events)"
e2e_a11y_event $'^object:state-changed:showing\talert\t' ||
  e2e_fail "the alert's showing was not announced: $(events)"
message=$(a11y find label 'Пора вставать') ||
  e2e_fail "no label named with the message: $(a11y find label || true)"
[ "$(field 5 <<<"$message")" = "Пора вставать" ] ||
  e2e_fail "the message's text reads \"$(field 5 <<<"$message")\""
echo "ok: $alert / $message"
xdotool windowactivate --sync "$box" 2>/dev/null
e2e_wait_for 10 e2e_has_focus "$box" || e2e_fail "the box did not get the focus"
xdotool key Return
e2e_wait_for 20 e2e_hidden "$box" || e2e_fail "the message box did not take the answer"
e2e_disarm

e2e_step "the hour field takes the focus as a spin button and reads each step"
xdotool windowactivate --sync "$E2E_WIN" 2>/dev/null
e2e_wait_for 10 e2e_has_focus "$E2E_WIN" || e2e_fail "the main window did not get the focus"
# Steps a field with a key and waits for the value it reports: $1 the field's name,
# $2 the key, $3 the value expected, $4 the words its text may end in.
step_field() {
  local mark
  mark=$(e2e_a11y_mark)
  xdotool key "$2"
  e2e_wait_for 10 e2e_a11y_event \
    $'^object:property-change:accessible-value\tspin button\t'"$1"$'\t[^\t]*\t'"$3"$'\t'"$3 ($4)\$" \
    "$mark" || e2e_fail "no value $3 reported by \"$1\" after $2: $(tail -n +"$((mark + 1))" \
    "$E2E_TMP/atspi-events.log")"
}
mark=$(e2e_a11y_mark)
e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
e2e_wait_for 10 e2e_a11y_event $'^object:state-changed:focused\tspin button\tЧасы\t' "$mark" ||
  e2e_fail "the hour field's focus was not reported on a spin button: $(events)"
hour=$(a11y find 'spin button' 'Часы' | field 4)
# The hour is the clock's: 23 steps up to 0, and down from 0 the field stops, so from 23
# it goes down and back up.
if [ "$hour" -lt 23 ]; then
  step_field 'Часы' Up "$((hour + 1))" 'час|часа|часов'
  step_field 'Часы' Down "$hour" 'час|часа|часов'
else
  step_field 'Часы' Down 22 'час|часа|часов'
  step_field 'Часы' Up 23 'час|часа|часов'
fi
echo "ok: hour $hour stepped up and down"

e2e_step "Tab to the minute field, which reads each step too"
mark=$(e2e_a11y_mark)
xdotool key Tab
e2e_wait_for 10 e2e_a11y_event $'^object:state-changed:focused\tspin button\tМинуты\t' "$mark" ||
  e2e_fail "the minute field's focus was not reported on a spin button: $(events)"
[ "$(a11y focused | field 2)" = "Минуты" ] || e2e_fail "the minute field does not read as focused"
minute=$(a11y find 'spin button' 'Минуты' | field 4)
# Down from 0 the field stops: from 0 it goes up.
if [ "$minute" -gt 0 ]; then
  step_field 'Минуты' Down "$((minute - 1))" 'минута|минуты|минут'
  echo "ok: minute $minute stepped down"
else
  step_field 'Минуты' Up 1 'минута|минуты|минут'
  echo "ok: minute $minute stepped up"
fi

e2e_step "the volume slider moves by ten per cent on Page Down and reads as a percentage"
a11y focus slider 'Громкость' || e2e_fail "the slider does not take the focus"
step_slider() {
  local mark
  mark=$(e2e_a11y_mark)
  xdotool key "$1"
  e2e_wait_for 10 e2e_a11y_event $'^object:property-change:accessible-value\tslider\tГромкость\t[^\t]*\t'"$2"$'\t' \
    "$mark" || e2e_fail "the slider did not report $2 % after $1: $(tail -n +"$((mark + 1))" \
    "$E2E_TMP/atspi-events.log")"
}
step_slider End 100
step_slider Next 90
step_slider Left 89
step_slider Home 0
echo "ok: End 100 %, Page Down 90 %, Left 89 %, Home 0 %"

e2e_step "the file chooser gives the focus back to «…», accepted or cancelled"
a11y focus 'check box' 'Проигрывать звуковой файл' || e2e_fail "the check box does not take the focus"
xdotool key space
# «…» is enabled by the tick.
e2e_wait_for 10 a11y focus 'push button' 'Выбрать звуковой файл' ||
  e2e_fail "«…» does not take the focus"
chooser=""
# The program's window shown beside the main window (openbox frames it: its own id is
# not among the root's children).
chooser_shown() {
  chooser=$(xdotool search --onlyvisible --pid "$E2E_APP" --name . 2>/dev/null |
    grep -vx "$E2E_WIN" | head -n 1 || true)
  [ -n "$chooser" ]
}
for round in 1 2 3 4 5 6; do
  xdotool key Return
  e2e_wait_for 20 chooser_shown || e2e_fail "round $round: the file chooser did not open"
  e2e_wait_for 10 e2e_has_focus "$chooser" || e2e_fail "round $round: the chooser has no focus"
  mark=$(e2e_a11y_mark)
  if [ $((round % 2)) -eq 1 ]; then
    how=accepted
    [ "$round" -eq 1 ] && xdotool type --delay 30 "$E2E_TMP/tone.wav"
    # A completion list open over the name takes the first Enter; another goes only to
    # a chooser that still has the keyboard, never to «…» behind it.
    for _ in 1 2 3; do
      if ! { e2e_viewable "$chooser" && e2e_has_focus "$chooser"; }; then break; fi
      xdotool key Return
      e2e_wait_for 5 e2e_hidden "$chooser" && break
    done
  else
    how=cancelled
    xdotool key Escape
  fi
  e2e_wait_for 10 e2e_hidden "$chooser" || e2e_fail "round $round: the chooser stays open"
  e2e_wait_for 10 e2e_has_focus "$E2E_WIN" ||
    e2e_fail "round $round ($how): the main window has no focus; focus on $(e2e_focused_window)," \
      "active $(e2e_active_window)"
  e2e_wait_for 10 e2e_a11y_event $'^object:state-changed:focused\tpush button\tВыбрать звуковой файл\t' \
    "$mark" || e2e_fail "round $round ($how): the focus did not come back to «…»:" \
    "$(tail -n +"$((mark + 1))" "$E2E_TMP/atspi-events.log")"
  [ "$(a11y focused | field 2)" = "Выбрать звуковой файл" ] ||
    e2e_fail "round $round ($how): \"$(a11y focused || true)\" reads as focused, not «…»"
  echo "ok: round $round, $how: the focus is back on «…»"
done
a11y find text 'Звуковой файл' | field 5 | grep -qx "$E2E_TMP/tone.wav" ||
  e2e_fail "the chosen file is not in the field: $(a11y find text 'Звуковой файл' || true)"

e2e_step "the About box: Tab runs from its links to OK"
a11y focus 'push button' 'О программе' || e2e_fail "«О программе» does not take the focus"
xdotool key Return
about=$(e2e_wait_window '^О программе\.\.\.$' 20) || e2e_fail "the About box did not open"
e2e_wait_for 10 e2e_has_focus "$about" || e2e_fail "the About box has no focus"
for expected in $'link\tdawnling.example.org' $'link\tmailto:dawnling@example.org' \
  $'push button\tOK' $'link\tdawnling.example.org'; do
  mark=$(e2e_a11y_mark)
  xdotool key Tab
  e2e_wait_for 10 e2e_a11y_event $'^object:state-changed:focused\t'"$expected"$'\t' "$mark" ||
    e2e_fail "Tab did not reach \"$expected\": $(tail -n +"$((mark + 1))" "$E2E_TMP/atspi-events.log")"
done
echo "ok: links, OK, links"

kill -TERM "$E2E_APP"
e2e_wait_exit 30
echo "PASS: the alarm, the wake time, the volume, the chooser and the links read as they should"
