#!/usr/bin/env bash
# "Запускаться вместе с Windows" on the real program: ticking writes a valid
# /etc/xdg/autostart/Dawnling.desktop whose Exec names the program file (links
# resolved); a stored AutoStart=1 writes it again at every start, with the path the
# program has then; unticking deletes it; a stored AutoStart=0 leaves an entry alone.
# Every other autostart entry stays as it was. The folders are the namespace's overlays.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare desktop-file-validate sha1sum
e2e_enter_namespace "$@"
e2e_start_x

dir=/etc/xdg/autostart
entry=$dir/Dawnling.desktop
ini=/var/lib/dawnling/sleeper.ini
mkdir -p "$dir"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\n' >"$dir/Other.desktop"
others() { (cd "$dir" && find . -path ./Dawnling.desktop -prune -o -type f -print0 | sort -z |
  xargs -0 sha1sum); }
others >"$E2E_TMP/others.before"

# The program file under two names: reached through a link, and a copy in a folder
# whose name needs quoting in an Exec line.
mkdir -p "$E2E_TMP/real" "$E2E_TMP/links" "$E2E_TMP/moved here"
cp "$E2E_PROGRAM" "$E2E_TMP/real/dawnling"
ln -s "$E2E_TMP/real/dawnling" "$E2E_TMP/links/dawnling"
cp "$E2E_PROGRAM" "$E2E_TMP/moved here/dawnling"

# Fails unless the entry is there, valid, readable by all, and starts the given Exec.
expect_entry() {
  [ -f "$entry" ] || e2e_fail "no $entry"
  desktop-file-validate "$entry" || e2e_fail "$entry is not a valid desktop entry"
  [ "$(stat -c %a "$entry")" = 644 ] || e2e_fail "mode $(stat -c %a "$entry")"
  local exec
  exec=$(sed -n 's/^Exec=//p' "$entry")
  [ "$exec" = "$1" ] || e2e_fail "Exec=$exec instead of Exec=$1"
}
entry_there() { [ -f "$entry" ]; }
entry_gone() { [ ! -e "$entry" ]; }
stored() { grep -q "^AutoStart=$1"$'\r$' "$ini" || e2e_fail "AutoStart=$1 was not saved"; }

e2e_step "ticking writes the entry"
e2e_start_program "$E2E_TMP/links/dawnling"
e2e_toggle "${E2E_CHECKBOX1[@]}"
e2e_wait_for 20 entry_there || e2e_fail "no entry after the tick"
expect_entry "$E2E_TMP/real/dawnling"
e2e_quit
stored 1

e2e_step "a stored AutoStart=1 writes a deleted entry again at start, with the new path"
rm "$entry"
e2e_start_program "$E2E_TMP/moved here/dawnling"
entry_there || e2e_fail "no entry once the window is shown"
expect_entry "\"$E2E_TMP/moved here/dawnling\""
e2e_wait_for 20 e2e_ticked "${E2E_CHECKBOX1[@]}" || e2e_fail "the box is not shown ticked"

e2e_step "unticking deletes the entry, and only it"
e2e_toggle "${E2E_CHECKBOX1[@]}"
e2e_wait_for 20 entry_gone || e2e_fail "the entry is still there after the untick"
e2e_quit
stored 0

e2e_step "a stored AutoStart=0 leaves an entry alone"
printf '[Desktop Entry]\nType=Application\nName=Dawnling\nExec=/bin/true\n' >"$entry"
cp "$entry" "$E2E_TMP/entry.kept"
e2e_start_program
e2e_quit
cmp -s "$entry" "$E2E_TMP/entry.kept" || e2e_fail "the entry changed"
rm "$entry"
others | diff "$E2E_TMP/others.before" - >&2 || e2e_fail "other autostart entries changed"
echo "PASS: the autostart entry follows the check box"
