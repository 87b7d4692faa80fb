#!/usr/bin/env bash
# One copy of the real program per user session (openbox with an XEmbed tray):
# - a second start hands over to the running copy, whose hidden window comes back (drawn,
#   focused, one window), and ends with exit code 0 without writing the settings file;
# - a copy killed with SIGKILL leaves its socket behind, and the next start runs anyway and
#   then takes the hand-overs;
# - two copies started at the same moment end up as one;
# - another user's session has a copy of its own, and hands over to it;
# - --help, --version and a wrong option need no display, start nothing and end with 0, 0
#   and 2, also while a copy runs.
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb openbox trayer xdotool xprop xwininfo xdpyinfo import unshare setpriv
e2e_enter_namespace "$@"
e2e_start_x
e2e_start_wm
e2e_start_tray
ini=/var/lib/dawnling/sleeper.ini
expect_windows() {
  local count
  count=$(e2e_main_window_count)
  [ "$count" -eq "$1" ] || e2e_fail "$count main windows shown instead of $1"
}

e2e_step "a second start hands over"
e2e_start_program
first=$E2E_APP
e2e_wait_for 20 e2e_xembed_icon || e2e_fail "no icon in the tray"
e2e_click "$E2E_WIN" "${E2E_SPINEDIT1[@]}"
e2e_click "$E2E_WIN" "${E2E_BUTTON3[@]}"
e2e_wait_for 10 e2e_window_withdrawn "$E2E_WIN" || e2e_fail "Свернуть did not hide the window"
e2e_run_second_copy 20
[ "$E2E_SECOND_RC" -eq 0 ] || e2e_fail "the second start ended with $E2E_SECOND_RC"
e2e_wait_restored "$E2E_WIN"
expect_windows 1
[ ! -e "$ini" ] || e2e_fail "the second start wrote the settings"
[ "$(e2e_runtime_sockets | wc -l)" -eq 1 ] || e2e_fail "sockets: $(e2e_runtime_sockets)"
kill -0 "$first" || e2e_fail "the running copy ended"
echo "ok: handed over (exit 0), the window back, one copy, no settings written"

e2e_step "a second start while the window is shown"
e2e_run_second_copy 20
[ "$E2E_SECOND_RC" -eq 0 ] || e2e_fail "the second start ended with $E2E_SECOND_RC"
e2e_wait_restored "$E2E_WIN"
expect_windows 1
echo "ok: the window stays, one copy"

e2e_step "the options while a copy runs"
help=$(env -u DISPLAY "$E2E_PROGRAM" --help) || e2e_fail "--help ended with $?"
[[ $help == "Usage: dawnling [--help | --version] [Qt options]"* ]] || e2e_fail "--help: $help"
version=$(env -u DISPLAY "$E2E_PROGRAM" --version) || e2e_fail "--version ended with $?"
[[ $version == *"0.55 beta"* && $version == *0.5.5.0* && $version == *"v0.1 alpha"* ]] ||
  e2e_fail "--version: $version"
rc=0
env -u DISPLAY "$E2E_PROGRAM" --bogus >"$E2E_TMP/bogus.out" 2>"$E2E_TMP/bogus.err" || rc=$?
[ "$rc" -eq 2 ] || e2e_fail "an unknown option ended with $rc"
[ ! -s "$E2E_TMP/bogus.out" ] || e2e_fail "an unknown option wrote to standard output"
grep -q "^Usage: dawnling" "$E2E_TMP/bogus.err" || e2e_fail "no usage line: $(cat "$E2E_TMP/bogus.err")"
if ! e2e_window_shown "$E2E_WIN" || [ "$(e2e_main_window_count)" -ne 1 ]; then
  e2e_fail "an option reached the running copy"
fi
echo "ok: --help, --version (0) and --bogus (2) without a display, nothing started"

e2e_step "a copy killed with SIGKILL"
kill -KILL "$first"
wait "$first" 2>/dev/null || true
e2e_forget "$first"
[ -n "$(e2e_runtime_sockets)" ] || e2e_fail "the killed copy left no socket (nothing to test)"
e2e_start_program
second=$E2E_APP
e2e_wait_restored "$E2E_WIN"
e2e_run_second_copy 20
[ "$E2E_SECOND_RC" -eq 0 ] || e2e_fail "the start after it ended with $E2E_SECOND_RC"
expect_windows 1
kill -0 "$second" || e2e_fail "the new copy ended"
e2e_quit
[ -z "$(e2e_runtime_sockets)" ] || e2e_fail "sockets left at the end: $(e2e_runtime_sockets)"
echo "ok: the next start ran, took the hand-over, and left no socket when it ended"

e2e_step "two starts at the same moment"
"$E2E_PROGRAM" >>"$E2E_TMP/program-a.log" 2>&1 &
a=$!
"$E2E_PROGRAM" >>"$E2E_TMP/program-b.log" 2>&1 &
b=$!
E2E_PIDS+=("$a" "$b")
e2e_wait_for 30 _e2e_one_ended "$a" "$b" || e2e_fail "both copies still run"
if kill -0 "$a" 2>/dev/null; then E2E_APP=$a ended=$b; else E2E_APP=$b ended=$a; fi
rc=0
wait "$ended" || rc=$?
e2e_forget "$ended"
[ "$rc" -eq 0 ] || e2e_fail "the copy that handed over ended with $rc"
e2e_wait_for 30 _e2e_main_window || e2e_fail "no main window"
e2e_wait_restored "$E2E_WIN"
expect_windows 1
echo "ok: one copy runs, the other handed over (exit 0)"

e2e_step "another user's session"
root_copy=$E2E_APP
root_window=$E2E_WIN
chmod 777 /var/lib/dawnling 2>/dev/null || { mkdir -p /var/lib/dawnling; chmod 777 /var/lib/dawnling; }
e2e_user_setup
e2e_start_program_as_user
[ "$E2E_WIN" != "$root_window" ] || e2e_fail "the user's copy has no window of its own"
expect_windows 2
timeout 30 "${E2E_AS_USER[@]}" "$E2E_PROGRAM" >>"$E2E_TMP/program-user2.log" 2>&1 ||
  e2e_fail "the user's second start failed or did not end"
expect_windows 2
kill -0 "$root_copy" || e2e_fail "root's copy ended"
e2e_quit
E2E_APP=$root_copy E2E_WIN=$root_window
e2e_quit
echo "ok: a copy for each user, and each session hands over to its own"
echo "PASS: one copy per session"
