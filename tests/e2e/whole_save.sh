#!/usr/bin/env bash
# A save is all or nothing, with the real program. Killed with SIGKILL during its save
# at exit, at points of the save and at random moments after SIGTERM, it leaves the
# settings file holding one whole save; the temporary files such kills leave are gone
# after a later save, once a minute old. Two programs with different settings (the
# second in another session of the same user, or another user's) ending at once leave
# one whole save and no temporary file.
# Some fifty starts of the program: on a loaded machine it needs more than the usual 300 s.
# ctest: TIMEOUT 600
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless Xvfb xdotool xdpyinfo xwininfo import unshare inotifywait stdbuf setpriv cmp python3
e2e_enter_namespace "$@"
e2e_start_x

ini=/var/lib/dawnling/sleeper.ini
# Two sets of settings that differ in every key the program can take without writing an
# autostart entry; the alarm's wake time is two hours away.
hour=$(date -d '+2 hours' +%-H)
printf '%s\r\n' '; shared by every user' '[WakeTime]' "Hour=$hour" 'Min=30' '[Common]' \
  'WakeEnabled=1' 'AutoStart=0' 'PlaySound=1' 'SndFileName=/first.wav' 'RestoreSound=1' \
  'Message=Первый' 'isCyclic=1' 'Unknown=kept' >"$E2E_TMP/first.ini"
printf '%s\r\n' '; shared by every user' '[WakeTime]' "Hour=$(((hour + 1) % 24))" 'Min=45' \
  '[Common]' 'WakeEnabled=0' 'AutoStart=0' 'PlaySound=0' 'SndFileName=/second.wav' \
  'RestoreSound=0' 'Message=Второй' 'isCyclic=0' 'Unknown=kept' >"$E2E_TMP/second.ini"

mkdir -p /var/lib/dawnling
chmod 0777 /var/lib/dawnling # as the package leaves it: every user saves there
put_settings() {
  cp "$E2E_TMP/$1.ini" "$ini.new"
  chmod 0644 "$ini.new"
  mv -f "$ini.new" "$ini"
}
# Which whole save the file holds, or "a mix".
held() {
  if cmp -s "$ini" "$E2E_TMP/first.ini"; then echo first
  elif cmp -s "$ini" "$E2E_TMP/second.ini"; then echo second
  else echo "a mix"; fi
}
# Fails unless it holds one whole save; HELD names it. (Not in a command substitution:
# a failure there would end only the subshell.)
expect_whole() {
  HELD=$(held)
  if [ "$HELD" = "a mix" ]; then
    cat -A "$ini" >&2
    e2e_fail "the settings file mixes two saves"
  fi
}

# A program holding the first settings, while the file holds the second, as another
# copy's save would leave it: its save changes every key.
start_first_over_second() {
  put_settings first
  e2e_start_program
  put_settings second
}

# Tries that a SIGKILL ended, and those of them that it ended inside the save (between
# the temporary file's creation and the replace, which leaves that file behind).
killed=0 inside=0
count_try() {
  killed=$((killed + E2E_KILLED))
  [ "$(e2e_settings_temporaries | wc -l)" -gt "$1" ] && inside=$((inside + 1))
  return 0
}

for point in CREATE CLOSE_WRITE MOVED_TO; do
  e2e_step "SIGKILL at $point of the save, three times"
  killed=0 inside=0 tries=0
  # Three times; at CREATE, on until one kill lands inside the save (a fast disk may
  # finish a save before the kill arrives).
  while [ "$tries" -lt 3 ] ||
    { [ "$point" = CREATE ] && [ "$inside" -eq 0 ] && [ "$tries" -lt 20 ]; }; do
    tries=$((tries + 1))
    before=$(e2e_settings_temporaries | wc -l)
    start_first_over_second
    e2e_kill_in_save "$point"
    expect_whole
    count_try "$before"
    echo "file: the $HELD save"
  done
  echo "$tries tries: $killed killed before they ended, $inside of them inside the save"
  # The temporary file is written and flushed after its creation is seen.
  [ "$point" != CREATE ] || [ "$inside" -gt 0 ] || e2e_fail "no kill landed inside the save"
done

e2e_step "temporary files left by the kills, a minute old, go at the next save"
[ -n "$(e2e_settings_temporaries)" ] || e2e_fail "no kill left a temporary file"
find /var/lib/dawnling -maxdepth 1 -name '.sleeper.ini.*' -exec touch -d '2 minutes ago' {} +
put_settings first
e2e_start_program
e2e_quit
expect_whole
[ "$HELD" = first ] || e2e_fail "the save did not keep the settings it loaded"
[ -z "$(e2e_settings_temporaries)" ] || e2e_fail "left: $(e2e_settings_temporaries | tr '\n' ' ')"

e2e_step "SIGKILL at random moments after SIGTERM"
tries=30 killed=0 inside=0
for _ in $(seq 1 "$tries"); do
  before=$(e2e_settings_temporaries | wc -l)
  start_first_over_second
  e2e_kill_in_save $((RANDOM % 30000))
  expect_whole
  count_try "$before"
done
echo "$tries tries: $killed killed before they ended, $inside of them inside the save"
# What these kills left is not the two programs' to clear (their saves remove only
# files a minute old): each round below must leave none of its own.
find /var/lib/dawnling -maxdepth 1 -name '.sleeper.ini.*' -delete

# Another user's program: its own home and runtime folder.
nobody_home="$E2E_TMP/nobody"
mkdir -p "$nobody_home/runtime"
chown -R 65534:65534 "$nobody_home"
chmod 0711 "$E2E_TMP" "$nobody_home/runtime"
cat >"$E2E_TMP/as-nobody" <<SH
#!/bin/sh
exec setpriv --reuid=65534 --regid=65534 --clear-groups \\
  env HOME="$nobody_home" XDG_RUNTIME_DIR="$nobody_home/runtime" "$E2E_PROGRAM"
SH
chmod 0755 "$E2E_TMP/as-nobody"
# The same user in a second desktop session: a runtime folder of its own, so the copy
# does not hand over to the first (one copy per session) and both save.
mkdir -m 0700 "$E2E_TMP/session2"
cat >"$E2E_TMP/second-session" <<SH
#!/bin/sh
exec env XDG_RUNTIME_DIR="$E2E_TMP/session2" "$E2E_PROGRAM"
SH
chmod 0755 "$E2E_TMP/second-session"

# The main window of the program with this pid.
window_of() {
  xdotool search --all --onlyvisible --pid "$1" --name "^$E2E_TITLE\$" 2>/dev/null | head -n 1
}
has_window() { [ -n "$(window_of "$1")" ]; }
# Starts a second program beside the first: its own window is waited for, not any
# window of that title.
start_second() {
  "$1" >>"$E2E_TMP/program.log" 2>&1 &
  E2E_APP=$!
  E2E_PIDS+=("$E2E_APP")
  e2e_wait_for 60 has_window "$E2E_APP" || e2e_fail "the second program shows no window"
  e2e_wait_for 30 e2e_painted "$(window_of "$E2E_APP")" || e2e_fail "its window is not drawn"
}

last_first=0
for round in $(seq 1 10); do
  user="root, in a second session"
  second_program=$E2E_TMP/second-session
  if [ $((round % 2)) = 0 ]; then
    user=nobody
    second_program=$E2E_TMP/as-nobody
  fi
  e2e_step "two programs ending at once, round $round (the second as $user)"
  put_settings first
  e2e_start_program
  first=$E2E_APP
  put_settings second
  start_second "$second_program"
  second=$E2E_APP
  kill -TERM "$first" "$second"
  for pid in "$first" "$second"; do
    E2E_APP=$pid
    e2e_wait_exit 30
  done
  expect_whole
  [ "$HELD" = first ] && last_first=$((last_first + 1))
  [ -z "$(e2e_settings_temporaries)" ] || e2e_fail "left: $(e2e_settings_temporaries | tr '\n' ' ')"
done
echo "the first program's save was the one kept in $last_first of 10 rounds"
echo "PASS: every kill left one whole save, and two programs ending at once one whole save"
