#!/usr/bin/env bash
# A two-line text pasted into «Сообщение» is one line, as the field shows it: after a
# change of the hour and «Выход» the settings file holds the new hour and exactly one
# Message= line, with a space where the line break was.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import openbox xclip unshare
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm

ini=/var/lib/dawnling/sleeper.ini
edit2=(124 330) # the middle of «Сообщение»'s field

e2e_step "start with the settings of a first run"
e2e_start_program

e2e_step "paste two lines into «Сообщение»"
printf 'Line one\r\nLine two' >"$E2E_TMP/clip.txt"
xclip -selection clipboard -quiet -in "$E2E_TMP/clip.txt" >>"$E2E_TMP/xclip.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for 10 xclip -selection clipboard -out >/dev/null 2>&1 || e2e_fail "xclip holds no clipboard"
e2e_click "$E2E_WIN" "${edit2[@]}"
xdotool key --clearmodifiers ctrl+a ctrl+v

e2e_step "one hour on, then «Выход»"
e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
xdotool key Up
e2e_quit

e2e_step "the file keeps the hour and one Message= line"
[ -f "$ini" ] || e2e_fail "no settings file"
[ "$(e2e_saved Hour)" = 1 ] || e2e_fail "the hour is not saved: $(cat -A "$ini")"
[ "$(grep -c '^Message=' "$ini")" = 1 ] || e2e_fail "not one Message= line: $(cat -A "$ini")"
[ "$(e2e_saved Message)" = "Line one Line two" ] || e2e_fail "the message: $(cat -A "$ini")"
[ "$(grep -c '=' "$ini")" = 9 ] || e2e_fail "not nine keys: $(cat -A "$ini")"

echo "PASS: a pasted line break is a space and costs no setting"
