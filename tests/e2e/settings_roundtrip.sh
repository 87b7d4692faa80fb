#!/usr/bin/env bash
# The settings file through a whole run of the real program: loaded at start, saved by
# "Выход". The first save creates exactly the nine keys; a hand-written file keeps its
# comments, unknown keys and sections, names in other letter case, line ends, code page
# and permissions, while the values come back as the program read them.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo unshare cmp
e2e_enter_namespace "$@"
e2e_start_x

ini=/var/lib/dawnling/sleeper.ini
exp="$E2E_TMP/expected.ini"

# Starts the program on the settings as they are and leaves it by "Выход".
run_and_quit() {
  e2e_start_program
  e2e_quit
}

e2e_step "first save, no settings file"
run_and_quit
printf '%s\r\n' '[WakeTime]' 'Hour=0' 'Min=0' '[Common]' 'WakeEnabled=0' 'AutoStart=0' \
  'PlaySound=0' 'SndFileName=' 'RestoreSound=0' 'Message=Вставай!!!' 'isCyclic=0' >"$exp"
e2e_expect_file "$ini" "$exp"
[ "$(stat -c %a /var/lib/dawnling)" = 755 ] || e2e_fail "folder mode $(stat -c %a /var/lib/dawnling)"
[ "$(stat -c %a "$ini")" = "$(printf '%o' $((0666 & ~$(umask))))" ] ||
  e2e_fail "file mode $(stat -c %a "$ini") under umask $(umask)"

e2e_step "hand-written file: hexadecimal, odd flags, quotes, blanks, letter case"
# The alarm stays disarmed (yes is no number) and no autostart entry is written.
printf '%s\r\n' '; edited by hand' '[Other]' 'Hour=5' '[ WAKETIME ]' 'hour=0x0A' \
  ' Min = 5 ' 'Foo=bar' '' '[common]' 'wakeenabled=yes' 'AUTOSTART=' 'PlaySound=2' \
  'SndFileName= "/tmp/a b.wav" ' "Message= 'Hi' " 'Extra=keep me' 'isCyclic=-0x1' \
  '[Trailer]' 'RestoreSound=1' >"$ini"
chmod 640 "$ini"
run_and_quit
# Only the program's key lines change, each in its own place and written as name=value
# with the name spelled as the file has it; RestoreSound, missing from [common], is
# added after the section's last key.
printf '%s\r\n' '; edited by hand' '[Other]' 'Hour=5' '[ WAKETIME ]' 'hour=10' \
  'Min=5' 'Foo=bar' '' '[common]' 'wakeenabled=0' 'AUTOSTART=0' 'PlaySound=1' \
  'SndFileName=/tmp/a b.wav' 'Message=Hi' 'Extra=keep me' 'isCyclic=1' 'RestoreSound=0' \
  '[Trailer]' 'RestoreSound=1' >"$exp"
e2e_expect_file "$ini" "$exp"
[ "$(stat -c %a "$ini")" = 640 ] || e2e_fail "permissions $(stat -c %a "$ini") instead of 640"

e2e_step "minute carry, LF line ends, a Windows-1251 message"
# "Доброе утро!" in Windows-1251, as older files hold it.
msg=$'\xc4\xee\xe1\xf0\xee\xe5 \xf3\xf2\xf0\xee!'
printf '%s\n' '[WakeTime]' 'Hour=7' 'Min=75' '[Common]' 'WakeEnabled=0' 'AutoStart=0' \
  'PlaySound=0' 'SndFileName=' 'RestoreSound=1' "Message=$msg" 'isCyclic=0' >"$ini"
run_and_quit
printf '%s\n' '[WakeTime]' 'Hour=8' 'Min=0' '[Common]' 'WakeEnabled=0' 'AutoStart=0' \
  'PlaySound=0' 'SndFileName=' 'RestoreSound=1' "Message=$msg" 'isCyclic=0' >"$exp"
e2e_expect_file "$ini" "$exp"
left=$(find /var/lib/dawnling -mindepth 1 -printf '%f\n' | sort)
[ "$left" = sleeper.ini ] || e2e_fail "left behind: $(tr '\n' ' ' <<<"$left")"

echo "PASS: settings loaded and saved back"
