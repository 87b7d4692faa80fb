#!/usr/bin/env bash
# A sound file whose name holds a line break, chosen with the keyboard in the real file
# chooser after another file was chosen, is refused with the error box, the previous
# file stays in the field and in the settings saved at «Выход», and the chooser opens on
# the previous file again.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo openbox xclip unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm

ini=/var/lib/dawnling/sleeper.ini
sounds=$E2E_TMP/sounds
mkdir -p "$sounds"
previous=$sounds/zz-previous.wav
# Sorted first in the chooser's list, ahead of the previous choice.
refused=$sounds/$'aa-line\nbreak.wav'
: >"$previous"
: >"$refused"
printf '%s\n' '[Common]' 'PlaySound=1' | e2e_write_settings
button1=(212 186) # «...» beside the sound file's name

open_chooser() {
  before=$(e2e_viewable_toplevels)
  e2e_click "$E2E_WIN" "${button1[@]}"
  chooser=""
  new_window() {
    chooser=$(comm -13 <(echo "$before") <(e2e_viewable_toplevels) | head -n1)
    [ -n "$chooser" ]
  }
  e2e_wait_for 20 new_window || e2e_fail "the file chooser did not open"
  # Keys go where the window manager puts the focus: on the chooser, once it is there.
  e2e_wait_for 20 chooser_focused ||
    e2e_fail "the chooser has no focus: \"$(xdotool getwindowfocus getwindowname 2>&1)\""
}
chooser_focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "Открыть" ]; }

e2e_step "choose a sound file from the chooser's list"
# Started in the sounds' folder, where the chooser first opens.
cd "$sounds"
e2e_start_program
cd - >/dev/null
open_chooser
# From the name's field back to the list, to its last entry, and open it.
xdotool key --clearmodifiers shift+Tab End Return
e2e_wait_for 20 e2e_hidden "$chooser" || e2e_fail "the chooser did not take \"$previous\""

e2e_step "choose the file with a line break in its name from the chooser's list"
open_chooser
echo "ok: chooser $chooser open"
# The entry above it this time (Space selects it: the list may only move its cursor).
xdotool key --clearmodifiers shift+Tab Up space Return
box=""
# The chooser gone and a window of the program's other than the main one focused.
error_box() {
  e2e_hidden "$chooser" || return 1
  box=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$box" != "$((E2E_WIN))" ] && [ "$(xdotool getwindowpid "$box" 2>/dev/null)" = "$E2E_APP" ]
}
e2e_wait_for 20 error_box ||
  e2e_fail "no error box after the chooser closed: $(e2e_viewable_toplevels | tr '\n' ' ')"

e2e_step "the error box is answered"
echo "ok: error box $box \"$(xdotool getwindowname "$box")\""
e2e_answer_box "$box"

e2e_step "the chooser opens on the previous file again"
open_chooser
# The name's field holds the previous file's name: copy it.
: | xclip -selection clipboard -in
xdotool key --clearmodifiers ctrl+a ctrl+c
field=""
field_copied() {
  field=$(xclip -selection clipboard -out 2>/dev/null)
  [ -n "$field" ]
}
e2e_wait_for 10 field_copied || e2e_fail "the chooser's name field is empty"
case "$field" in
  *zz-previous.wav*) echo "ok: the chooser offers \"$field\"" ;;
  *) e2e_fail "the chooser offers \"$field\", not the previous file" ;;
esac
xdotool key Escape
e2e_wait_for 20 e2e_hidden "$chooser" || e2e_fail "the chooser stays open"

e2e_step "«Выход» keeps the previous file"
e2e_quit
[ "$(e2e_saved SndFileName)" = "$previous" ] ||
  e2e_fail "SndFileName is not the previous file: $(cat -A "$ini")"
[ "$(grep -c '=' "$ini")" = 9 ] || e2e_fail "not nine keys: $(cat -A "$ini")"
echo "PASS: a file name with a line break is refused and the previous choice stays"
