#!/usr/bin/env bash
# The wake helper (dawnling-wake) on its own: what it refuses, what it says without its
# capability, and, run with the capability (as root, and as an ordinary user through a
# copy with the file capability the package gives it), the CLOCK_REALTIME_ALARM timer it
# arms, every capability gone afterwards, and its end when the pipe closes.
# Usage: wake_helper.sh <dawnling-wake>
set -euo pipefail

helper=$(realpath "$1")
failures=0
tmp=$(mktemp -d)
pid=""
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

now=$(date +%s)

echo "-- bad moments are refused, on the command line and on standard input"
# input | why the reply names
cases=(
  "|not a moment"
  "abc|not a moment"
  "-5|not a moment"
  "+$((now + 600))|not a moment"
  " $((now + 600))|not a moment"
  "$((now + 600)) |not a moment"
  "1e9|not a moment"
  "0x10|not a moment"
  "99999999999999999999999999|too far ahead"
  "$((now - 10))|past"
  "0|past"
  "$((now + 9 * 86400))|too far ahead"
)
for entry in "${cases[@]}"; do
  input=${entry%%|*} why=${entry#*|}
  for how in stdin argv; do
    [ "$how" = argv ] && [ -z "$input" ] && continue
    rc=0
    if [ "$how" = stdin ]; then
      out=$(printf '%s\n' "$input" | "$helper" 2>&1) || rc=$?
    else
      out=$("$helper" "$input" 2>&1) || rc=$?
    fi
    if ! { [ "$rc" -eq 2 ] && [ "$out" = "refused $why" ]; }; then
      fail "\"$input\" on $how: exit $rc, said \"$out\" (expected 2, \"refused $why\")"
    fi
  done
done
rc=0
out=$("$helper" </dev/null 2>&1) || rc=$?
if ! [ "$rc" -eq 2 ] || ! [ "$out" = "refused no moment given" ]; then
  fail "nothing on standard input: exit $rc, said \"$out\""
fi
rc=0
out=$(printf '%s' "$((now + 600))" | "$helper" 2>&1) || rc=$?
if ! { [ "$rc" -eq 2 ] && [ "$out" = "refused not a moment" ]; }; then
  fail "a line without its end: exit $rc, said \"$out\""
fi
rc=0
out=$("$helper" "$((now + 600))" "$((now + 700))" 2>&1) || rc=$?
if ! { [ "$rc" -eq 2 ] && [ "$out" = "refused more than one moment" ]; }; then
  fail "two moments: exit $rc, said \"$out\""
fi

# Runs the helper in the background (its standard input a pipe this script holds open),
# sending the moment $1, as the command given after it; waits for its reply. Sets pid,
# reply and the pipe's descriptor.
start_helper() {
  local moment=$1
  shift
  rm -f "$tmp/in" "$tmp/out"
  mkfifo "$tmp/in"
  "$@" <"$tmp/in" >"$tmp/out" 2>&1 &
  pid=$!
  exec {pipe}>"$tmp/in"
  echo "$moment" >&"$pipe"
  reply=""
  for _ in $(seq 1 100); do
    reply=$(head -n 1 "$tmp/out")
    [ -n "$reply" ] && break
    kill -0 "$pid" 2>/dev/null || { reply=$(head -n 1 "$tmp/out"); break; }
    sleep 0.1
  done
}

# Closes the pipe and expects the helper to end with exit status 0 within 5 s.
expect_end_on_eof() {
  exec {pipe}>&-
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$1: still running 5 s after its standard input ended"
    kill "$pid"
  fi
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" -eq 0 ] || fail "$1: ended with exit status $rc after its standard input ended"
}

# What a running helper holds: no capability at all, no new privileges, and one timerfd
# on CLOCK_REALTIME_ALARM (clock id 8), absolute, about $1 seconds from now.
expect_armed() {
  local label=$1 ahead=$2 status fdinfo seconds
  case $reply in
    "armed $moment" | "armed $moment without a wake clock") ;;
    *) fail "$label: said \"$reply\", not \"armed $moment\""; return ;;
  esac
  status=$(cat "/proc/$pid/status")
  for set in CapEff CapPrm CapInh CapAmb; do
    grep -q "^$set:[[:space:]]*0000000000000000$" <<<"$status" ||
      fail "$label: $(grep "^$set:" <<<"$status") after arming"
  done
  grep -q "^NoNewPrivs:[[:space:]]*1$" <<<"$status" || fail "$label: no_new_privs is not set"
  fdinfo=$(grep -l '^clockid:' /proc/"$pid"/fdinfo/* 2>/dev/null | head -n 1 || true)
  if [ -z "$fdinfo" ]; then
    fail "$label: holds no timerfd"
    return
  fi
  fdinfo=$(cat "$fdinfo")
  grep -q '^clockid: 8$' <<<"$fdinfo" || fail "$label: the timer is not on CLOCK_REALTIME_ALARM: $fdinfo"
  grep -q '^settime flags: 01$' <<<"$fdinfo" || fail "$label: the timer is not absolute: $fdinfo"
  seconds=$(sed -n 's/^it_value: (\([0-9]*\),.*/\1/p' <<<"$fdinfo")
  if ! { [ -n "$seconds" ] && [ "$seconds" -le "$ahead" ] && [ "$seconds" -ge $((ahead - 30)) ]; }; then
    fail "$label: the timer runs out in ${seconds:-?} s, not about $ahead s: $fdinfo"
  fi
  echo "$label: $reply; the timer runs out in $seconds s; no capability left"
}

echo "-- without CAP_WAKE_ALARM it says so"
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all)
fi
moment=$(($(date +%s) + 3600))
rc=0
out=$(echo "$moment" | "${unprivileged[@]}" "$helper" 2>&1) || rc=$?
if ! { [ "$rc" -eq 3 ] && [ "$out" = "unavailable no CAP_WAKE_ALARM" ]; }; then
  fail "without the capability: exit $rc, said \"$out\""
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: arming needs CAP_WAKE_ALARM: run as root to test the timer"
else
  echo "-- as root: the timer, every capability dropped, the end on EOF"
  moment=$(($(date +%s) + 3600))
  start_helper "$moment" "$helper"
  if [ "$reply" = "unavailable no alarm timers" ]; then
    echo "SKIP: this kernel refuses CLOCK_REALTIME_ALARM timers (\"$reply\")"
    expect_end_on_eof "root" 2>/dev/null || true
  else
    expect_armed "root" 3600
    # Lines after the moment change nothing: the helper could not move its timer.
    echo "$((moment + 60))" >&"$pipe"
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || fail "root: ended on a second line"
    expect_end_on_eof "root"

    echo "-- an ordinary user with the file capability, as the package installs it"
    if ! command -v setcap >/dev/null; then
      echo "SKIP: setcap is not installed (package libcap2-bin)"
    else
      cp "$helper" "$tmp/dawnling-wake"
      chmod 755 "$tmp" "$tmp/dawnling-wake"
      if ! setcap cap_wake_alarm+ep "$tmp/dawnling-wake" 2>/dev/null; then
        echo "SKIP: the test folder's file system keeps no file capabilities"
      else
        moment=$(($(date +%s) + 7200))
        start_helper "$moment" "${unprivileged[@]}" "$tmp/dawnling-wake"
        expect_armed "user" 7200
        expect_end_on_eof "user"
        # The caller's environment is not the helper's: a preload that would run code in
        # it is ignored (the capability makes the loader ignore it; the helper reads none).
        rc=0
        out=$(echo "$(($(date +%s) + 600))" |
          "${unprivileged[@]}" env LD_PRELOAD=/nonexistent/evil.so "$tmp/dawnling-wake" 2>&1) ||
          rc=$?
        if ! { [[ $out == "armed "* ]] && [[ $out != *evil* ]]; }; then
          fail "with LD_PRELOAD set: exit $rc, said \"$out\""
        fi
      fi
    fi
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures check(s) of the wake helper failed" >&2
  exit 1
fi
echo "PASS: the wake helper refuses bad moments, arms the alarm timer with no capability left, and ends with its pipe"
