#!/usr/bin/env bash
# The run command as an ordinary user on a machine without the package: scripts/run
# prepares /var/lib/dawnling through sudo as the package makes it (root's, mode 0777,
# not sticky), so the first run's «Выход» saves the settings.
#
# It runs the real scripts/run from a copy of the source tree whose build/release/dawnling
# is the program under test. So that the test takes seconds, the copy's build step finds
# nothing to do (a stub cmake on the user's PATH) and its install-deps is a stub: real
# package installs here would record themselves in the namespace's overlaid /var/lib and
# not in the machine's. sudo is real, with a NOPASSWD rule for the test's user in a
# private /etc/sudoers.d; the user gets entries in private copies of /etc/passwd,
# /etc/group and /etc/shadow, as sudo and its PAM account check want them.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare setpriv sudo
e2e_enter_namespace "$@"
e2e_user_setup
e2e_start_x

source_tree=$(realpath "$(dirname "$0")/../..")
tree=$E2E_TMP/tree
stubs=$E2E_TMP/stubs

e2e_step "a copy of the source tree with the program built"
mkdir -p "$tree/scripts" "$tree/build/release" "$stubs"
cp "$source_tree/scripts/run" "$source_tree/scripts/prepare-settings-folder" \
  "$source_tree/scripts/configure" "$tree/scripts/"
cp "$source_tree/CMakePresets.json" "$tree/"
cp "$E2E_PROGRAM" "$tree/build/release/dawnling"
printf '#!/bin/sh\necho "install-deps: nothing missing"\n' >"$tree/scripts/install-deps"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$E2E_TMP/cmake-calls.txt" >"$stubs/cmake"
chmod 755 "$tree/scripts/install-deps" "$stubs/cmake"
chmod -R a+rX "$tree" "$stubs"
: >"$E2E_TMP/cmake-calls.txt"
chmod 666 "$E2E_TMP/cmake-calls.txt"

e2e_step "sudo for the test's user, in this namespace only"
# Unmounted before the clean-up removes the test's folder, which holds what they show.
trap 'umount /etc/sudoers.d /etc/passwd /etc/group /etc/shadow 2>/dev/null || true; e2e_cleanup' EXIT
for file in passwd group shadow; do
  cp -p "/etc/$file" "$E2E_TMP/$file" # with its mode: shadow stays unreadable to users
  mount --bind "$E2E_TMP/$file" "/etc/$file"
done
echo "dawnling-e2e:x:$E2E_USER:$E2E_USER::$E2E_USER_HOME:/bin/sh" >>/etc/passwd
echo "dawnling-e2e:x:$E2E_USER:" >>/etc/group
echo "dawnling-e2e:*:19000:0:99999:7:::" >>/etc/shadow
mkdir -p "$E2E_TMP/sudoers.d"
cp -a /etc/sudoers.d/. "$E2E_TMP/sudoers.d/" 2>/dev/null || true
mount --bind "$E2E_TMP/sudoers.d" /etc/sudoers.d
echo "dawnling-e2e ALL=(root) NOPASSWD: ALL" >/etc/sudoers.d/dawnling-e2e
chmod 0440 /etc/sudoers.d/dawnling-e2e
e2e_as_user sudo -n true || e2e_fail "sudo does not work for the test's user"
[ ! -e /var/lib/dawnling ] || e2e_fail "/var/lib/dawnling is there before the run"

e2e_step "scripts/run as the user, on a machine without the settings folder"
e2e_start_program_as_user env PATH="$stubs:$PATH" "$tree/scripts/run"
[ "$(stat -c '%U %G %a' /var/lib/dawnling)" = "root root 777" ] ||
  e2e_fail "the settings folder is $(stat -c '%U %G %a' /var/lib/dawnling)"
grep -q -- '--build --preset release' "$E2E_TMP/cmake-calls.txt" ||
  e2e_fail "the run command built nothing: $(cat "$E2E_TMP/cmake-calls.txt")"

e2e_step "a change, then «Выход»: the settings are saved"
e2e_toggle "${E2E_CHECKBOX5[@]}"
e2e_quit
[ -f /var/lib/dawnling/sleeper.ini ] || e2e_fail "no settings file: $(cat "$E2E_TMP/program-user.log")"
[ "$(e2e_saved RestoreSound)" = 1 ] || e2e_fail "the change is not saved: $(cat -A /var/lib/dawnling/sleeper.ini)"
[ "$(grep -c '=' /var/lib/dawnling/sleeper.ini)" = 9 ] || e2e_fail "not nine keys saved"
[ "$(stat -c %u /var/lib/dawnling/sleeper.ini)" = "$E2E_USER" ] || e2e_fail "not saved by the user"

e2e_step "a prepared folder needs no sudo"
rm /etc/sudoers.d/dawnling-e2e
e2e_as_user "$tree/scripts/prepare-settings-folder" >"$E2E_TMP/again.log" 2>&1 ||
  e2e_fail "preparing again failed: $(cat "$E2E_TMP/again.log")"
[ ! -s "$E2E_TMP/again.log" ] || e2e_fail "preparing again did something: $(cat "$E2E_TMP/again.log")"

echo "PASS: the run command keeps its settings"
