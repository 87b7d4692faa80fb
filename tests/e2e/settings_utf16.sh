#!/usr/bin/env bash
# A settings file in UTF-16 with a byte order mark, as one copied from another system may
# be: its values are shown and «Выход» saves them back in UTF-16, little- or big-endian
# as the file was, all nine keys in their places and nothing else changed.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import iconv unshare cmp
e2e_enter_namespace "$@"
e2e_start_x

ini=/var/lib/dawnling/sleeper.ini

# The settings in UTF-16 ($1: LE or BE) with their mark, CR LF line ends; $2 is
# RestoreSound.
settings_utf16() {
  local mark='\xff\xfe'
  [ "$1" = BE ] && mark='\xfe\xff'
  printf '%b' "$mark"
  printf '%s\r\n' '; copied from another machine' '[WakeTime]' 'Hour=6' 'Min=45' '[Common]' \
    'WakeEnabled=0' 'AutoStart=0' 'PlaySound=1' 'SndFileName=/звуки/утро.wav' \
    "RestoreSound=$2" 'Message=Доброе утро' 'isCyclic=1' 'Extra=kept' |
    iconv -f UTF-8 -t "UTF-16$1"
}

for order in LE BE; do
  e2e_step "$order: the values are shown"
  mkdir -p /var/lib/dawnling
  settings_utf16 "$order" 1 >"$ini"
  settings_utf16 "$order" 1 >"$E2E_TMP/expected.ini"
  e2e_start_program
  e2e_wait_for 10 e2e_ticked "${E2E_CHECKBOX5[@]}" || e2e_fail "RestoreSound=1 is not shown"

  e2e_step "$order: «Выход» with nothing changed leaves the file as it was"
  e2e_quit
  e2e_expect_file "$ini" "$E2E_TMP/expected.ini"

  e2e_step "$order: a change is saved in UTF-16"
  e2e_start_program
  e2e_toggle "${E2E_CHECKBOX5[@]}"
  e2e_quit
  settings_utf16 "$order" 0 >"$E2E_TMP/expected.ini"
  e2e_expect_file "$ini" "$E2E_TMP/expected.ini"
  [ "$(iconv -f "UTF-16$order" -t UTF-8 <(tail -c +3 "$ini") | grep -c '=')" = 10 ] ||
    e2e_fail "not the nine keys and Extra"
  rm -f "$ini"
done

echo "PASS: a UTF-16 settings file is read and kept in UTF-16"
