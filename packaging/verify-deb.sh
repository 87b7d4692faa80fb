#!/usr/bin/env bash
# Builds the Debian package and checks it on this machine the way its users meet it:
# the package's contents and dependencies, lintian, installing it with apt-get, the
# manual pages, the launcher, two users who share the one settings file, a link planted
# by one of them, removal and purge. Prints PASS or FAIL.
#
# Run as root on Debian 12:  packaging/verify-deb.sh [build folder, default build-pkg]
#
# It installs and removes the package, creates the users dawntest1 and dawntest2 for
# the duration and starts its own Xvfb; afterwards the machine is as it was: no
# package, no users, no /var/lib/dawnling. It refuses to run when any of these is
# already there. Needs: cmake, g++, dpkg-dev, lintian, man-db, xvfb, xdotool,
# x11-utils, desktop-file-utils, libglib2.0-bin (gio); appstream when present.
set -uo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$src/build-pkg}")
users=(dawntest1 dawntest2)
dir=/var/lib/dawnling
ini=$dir/sleeper.ini
title='^Рассветник'
silent_env=(DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent PULSE_SERVER=unix:/nonexistent)

failures=0
tmp=""
pids=()
created_users=()

check() { # description, command...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}

give_up() {
  echo "FAIL $*"
  failures=$((failures + 1))
  exit 1
}

cleanup() {
  local pid user
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for user in "${created_users[@]}"; do
    for pid in $(pgrep -u "$user"); do
      kill -KILL "$pid" 2>/dev/null
    done
  done
  wait 2>/dev/null
  # There was no dawnling package when we started.
  if dpkg-query -W -f='${db:Status-Abbrev}' dawnling 2>/dev/null | grep -q '^.[^n]'; then
    dpkg --purge dawnling >/dev/null 2>&1
  fi
  for user in "${created_users[@]}"; do
    userdel -r "$user" 2>/dev/null
  done
  rm -rf "$dir" # it was not there when we started, nor was the entry
  rm -f "$entry"
  [ -n "$tmp" ] && rm -rf "$tmp"
  if [ "$failures" -eq 0 ]; then
    echo PASS
  else
    echo "FAIL ($failures)"
    exit 1
  fi
}

# --- Preconditions: never work over somebody's installation or settings.
[ "$(id -u)" -eq 0 ] || { echo "FAIL: run as root"; exit 1; }
for tool in cmake cpack dpkg-shlibdeps dpkg-parsechangelog lintian man Xvfb xdotool xdpyinfo \
  desktop-file-validate gio runuser; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
if dpkg-query -W -f='${db:Status-Abbrev}' dawnling 2>/dev/null | grep -q '^.[^n]'; then
  echo "FAIL: the package dawnling is already on this machine; remove it first"
  exit 1
fi
[ -e "$dir" ] && { echo "FAIL: $dir exists; move it away first"; exit 1; }
[ -e /usr/bin/dawnling ] && { echo "FAIL: /usr/bin/dawnling exists"; exit 1; }
for user in "${users[@]}"; do
  id "$user" >/dev/null 2>&1 && { echo "FAIL: the user $user exists"; exit 1; }
done
entry=/etc/xdg/autostart/Dawnling.desktop
[ -e "$entry" ] && { echo "FAIL: $entry exists"; exit 1; }
autostart_before=$(ls -l /etc/xdg/autostart 2>/dev/null)

trap cleanup EXIT
tmp=$(mktemp -d /tmp/dawnling-verify.XXXXXX)
chmod 755 "$tmp"

# --- Build.
echo "building the package in $build"
if ! { cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDAWNLING_TESTS=OFF &&
  nice cmake --build "$build" -j2 &&
  rm -f "$build"/dawnling_*.deb &&
  (cd "$build" && cpack); } >"$tmp/build.log" 2>&1; then
  tail -n 30 "$tmp/build.log"
  give_up "build"
fi
debs=("$build"/dawnling_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  give_up "exactly one dawnling_*.deb"
fi
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
echo "package: $deb"

# --- The package itself.
contents=$(dpkg-deb -c "$deb")
only_0755_folders() { # but the settings folder
  local odd
  odd=$(grep '^d' <<<"$contents" | grep -v '/var/lib/dawnling/$' | grep -v '^drwxr-xr-x root/root')
  [ -z "$odd" ] || { echo "$odd"; false; }
}
check "settings folder is drwxrwxrwx root/root in the package" \
  grep -Eq '^drwxrwxrwx root/root .* \./var/lib/dawnling/$' <<<"$contents"
check "no other folder but 0755" only_0755_folders
depends=$(dpkg-deb -f "$deb" Depends)
echo "     Depends: $depends"
echo "     Recommends: $(dpkg-deb -f "$deb" Recommends)"
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g')
# Run-time libraries, and setcap's package, which the install script runs.
only_libraries() {
  local odd
  odd=$(grep -Ev '^lib[a-z0-9.+-]+[0-9]$' <<<"$names" | grep -vx libcap2-bin)
  [ -z "$odd" ] || { echo "$odd"; false; }
}
check "Depends lists run-time libraries and libcap2-bin only" only_libraries
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libpulse0 libsndfile1; do
  check "Depends names $lib" grep -qxF "$lib" <<<"$names"
done
check "Recommends the window fonts, the sound theme, Qt's translations and its Wayland plugin" \
  grep -Eq '^fonts-wine, fonts-liberation, sound-theme-freedesktop, qt6-translations-l10n, qt6-wayland$' \
  <<<"$(dpkg-deb -f "$deb" Recommends)"
metainfo=$src/packaging/org.example.dawnling.metainfo.xml
valid_metainfo() {
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log"; false; }
}
if command -v appstreamcli >/dev/null; then
  check "AppStream metainfo is valid" valid_metainfo
fi
check "the metainfo lists release $version" grep -q "<release version=\"$version\"" "$metainfo"
packaged() { # path in the package -> its contents on stdout
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ".$1"
}
changelog_version() {
  packaged /usr/share/doc/dawnling/changelog.gz | gzip -dc >"$tmp/changelog" &&
    dpkg-parsechangelog -l "$tmp/changelog" -S Version
}
check "the changelog's latest entry is $version" [ "$(changelog_version)" = "$version" ]

# --- lintian: no error and no warning. An overridden tag must have its reason written
# above it in the package's overrides file, and every override must still be needed.
overrides_explained() {
  packaged /usr/share/lintian/overrides/dawnling >"$tmp/overrides" || return 1
  awk '/^#/ { reason = 1; next }
       /^[[:space:]]*$/ { reason = 0; next }
       !reason { print "     no reason above: " $0; bad = 1 }
       END { exit bad }' "$tmp/overrides"
}
lintian_clean() {
  # lintian unpacks what it checks; it need not do that as root.
  install -d -o nobody -g nogroup -m 700 "$tmp/lintian"
  install -m 644 "$deb" "$tmp/lintian/"
  runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$tmp/lintian" TMPDIR="$tmp/lintian" \
    LANG=C.UTF-8 lintian --display-info --pedantic --display-experimental --show-overrides \
    "$tmp/lintian/${deb##*/}" >"$tmp/lintian.log" 2>&1
  local status=$?
  sed 's/^/     /' "$tmp/lintian.log"
  # Status 1 means lintian itself failed. The verdict is read from the printed tags:
  # lintian 2.116 counts overridden tags towards --fail-on once --show-overrides is
  # given. An overridden tag prints as "O:", never as "E:" or "W:"; the settings
  # folder's override shows that the package was checked at all.
  { [ "$status" -eq 0 ] || [ "$status" -eq 2 ]; } &&
    grep -q '^O: dawnling: non-standard-dir-perm ' "$tmp/lintian.log" &&
    ! grep -Eq '^[EW]: |: (unused|mismatched)-override ' "$tmp/lintian.log"
}
check "every lintian override says why" overrides_explained
check "lintian: no error, no warning, no stale override" lintian_clean

# --- Install as a user of the machine would.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$tmp/apt-install.log" 2>&1 ||
  { tail -n 20 "$tmp/apt-install.log"; give_up "apt-get install $deb"; }
echo "ok   apt-get install"
files=$(dpkg -L dawnling)
installed() { grep -qxF "$1" <<<"$files" && [ -e "$1" ]; }
for f in /usr/bin/dawnling /usr/libexec/dawnling-wake /usr/share/applications/dawnling.desktop \
  /usr/share/metainfo/org.example.dawnling.metainfo.xml \
  /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/dawnling.png \
  /usr/share/icons/hicolor/scalable/apps/dawnling.svg \
  /usr/share/doc/dawnling/{copyright,changelog.gz} \
  /usr/share/man/man1/dawnling.1.gz /usr/share/man/ru/man1/dawnling.1.gz \
  /usr/share/lintian/overrides/dawnling "$dir"; do
  check "installed $f" installed "$f"
done
# The wake helper: the one capability that wakes the machine, set by the package's
# script, and nothing more (no set-user-ID, no other capability).
check "the wake helper has cap_wake_alarm=ep and no other capability" \
  [ "$(getcap /usr/libexec/dawnling-wake)" = "/usr/libexec/dawnling-wake cap_wake_alarm=ep" ]
check "the wake helper is 755 root:root" \
  [ "$(stat -c '%a %U:%G' /usr/libexec/dawnling-wake)" = "755 root:root" ]
helper_arms_for_a_user() {
  echo "$(($(date +%s) + 600))" |
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
      /usr/libexec/dawnling-wake | grep -q '^armed '
}
check "the wake helper arms the wake for an ordinary user" helper_arms_for_a_user
check "man dawnling finds the English page" \
  [ "$(LC_ALL=C.UTF-8 man -w dawnling)" = /usr/share/man/man1/dawnling.1.gz ]
check "man -L ru dawnling finds the Russian page" \
  [ "$(LC_ALL=C.UTF-8 man -L ru -w dawnling)" = /usr/share/man/ru/man1/dawnling.1.gz ]
check "$dir is 777 root:root" [ "$(stat -c '%a %U:%G' "$dir")" = "777 root:root" ]
# dpkg keeps the mode of a folder that is already there (made by a root run before the
# package, say); the package's own script sets it.
chmod 755 "$dir"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" >>"$tmp/apt-install.log" 2>&1
check "installing over a 755 folder makes it 777" [ "$(stat -c %a "$dir")" = 777 ]
check "the launcher is valid" desktop-file-validate /usr/share/applications/dawnling.desktop
launcher_names() {
  grep -qx 'Name=Dawnling' "$1" && grep -qx 'Name\[ru\]=Рассветник' "$1"
}
check "the launcher is named Dawnling and Рассветник" \
  launcher_names /usr/share/applications/dawnling.desktop

# --- An X server that the test users may use too (-ac), on a display number that it
# picks itself, so that no other server, seen or not from here, can take it first.
# -noreset: by default the server resets whenever its last client leaves (every
# xdotool call, every run of the program), and turns away a client that connects
# during the reset.
Xvfb -displayfd 3 -noreset -ac -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" \
  >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log"; give_up "Xvfb did not start"; }
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
for _ in $(seq 1 50); do
  xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || give_up "Xvfb does not answer on $DISPLAY"

for user in "${users[@]}"; do
  useradd -m -s /bin/bash "$user" || give_up "useradd $user"
  created_users+=("$user")
  install -d -m 700 -o "$user" -g "$user" "$tmp/run-$user"
done
install -d -m 700 "$tmp/run-root" "$tmp/home-root"

as() { # user, command... (a clean login-like environment on our display)
  local user=$1 home=/home/$1
  shift
  [ "$user" = root ] && home=$tmp/home-root # root's own files stay untouched
  runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" \
    USER="$user" LOGNAME="$user" LANG=C.UTF-8 DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$tmp/run-$user" "${silent_env[@]}" "$@"
}

window=""
program=""
# Waits for the main window and notes it and its process.
wait_for_window() {
  window=""
  for _ in $(seq 1 200); do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || return 1
  program=$(xdotool getwindowpid "$window")
  [ -n "$program" ]
}

# Ends the program the way a session's end does (SIGTERM: the normal shutdown, which
# saves the settings) and waits until it is gone.
stop_program() {
  kill -TERM "$program" 2>/dev/null || return 1
  for _ in $(seq 1 100); do
    kill -0 "$program" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$program"
  return 1
}

# Runs the installed program as the user; with "up", raises the hour by one with the
# keyboard (the hour field has the focus) before it ends.
run_as() { # user [up]
  local user=$1 change=${2:-}
  as "$user" dawnling >"$tmp/$user.log" 2>&1 &
  local runner=$!
  if ! wait_for_window; then
    echo "     no window for $user; its output:"
    sed 's/^/     /' "$tmp/$user.log"
    return 1
  fi
  if [ "$change" = up ]; then
    sleep 0.5
    xdotool windowfocus --sync "$window" && xdotool key Up
    sleep 0.3
  fi
  stop_program || return 1
  wait "$runner"
}

value() { # key -> its value in the settings file
  sed -n "s/^$1=\(.*\)\r\$/\1/p" "$ini"
}

# --- The launcher starts the program.
as dawntest1 gio launch /usr/share/applications/dawnling.desktop >"$tmp/gio.log" 2>&1
if wait_for_window; then
  echo "ok   the launcher opens the window \"$(xdotool getwindowname "$window")\""
  check "it is the installed program" [ "$(readlink "/proc/$program/exe")" = /usr/bin/dawnling ]
  check "the program ends normally" stop_program
else
  cat "$tmp/gio.log"
  check "the launcher opens the window" false
fi
rm -f "$ini"

# --- Two users save the one shared file in turn, each over the other's.
check "dawntest1 saves a change" run_as dawntest1 up
check "  the file is dawntest1's, 644" [ "$(stat -c '%U %a' "$ini")" = "dawntest1 644" ]
check "  Hour=1 was saved" [ "$(value Hour)" = 1 ]
check "dawntest2 saves a change over it" run_as dawntest2 up
check "  the file is dawntest2's now" [ "$(stat -c '%U %a' "$ini")" = "dawntest2 644" ]
check "  Hour=2: dawntest1's value read, changed and saved" [ "$(value Hour)" = 2 ]
check "dawntest1 again" run_as dawntest1 up
check "  the file is dawntest1's again, Hour=3" \
  [ "$(stat -c %U "$ini") $(value Hour)" = "dawntest1 3" ]
check "no temporary file left" [ "$(ls -A "$dir")" = sleeper.ini ]

# --- dawntest2 plants a link to a file that only dawntest1 can reach.
as dawntest1 bash -c 'umask 022 && mkdir -m 700 ~/private &&
  printf "[WakeTime]\r\nHour=20\r\n; dawntest1-secret\r\n" >~/private/target'
target=/home/dawntest1/private/target
sum_before=$(sha256sum <"$target")
stat_before=$(stat -c '%s %Y %a %U' "$target")
as dawntest2 bash -c "rm -f '$ini' && ln -s '$target' '$ini'"
unreadable_for_dawntest2() { ! runuser -u dawntest2 -- cat "$1" >/dev/null 2>&1; }
check "dawntest2 cannot read the target itself" unreadable_for_dawntest2 "$target"
check "dawntest1's program runs and ends with the link planted" run_as dawntest1
check "  the target is unchanged" \
  [ "$(sha256sum <"$target") $(stat -c '%s %Y %a %U' "$target")" = "$sum_before $stat_before" ]
regular_file_of_dawntest1() { [ ! -L "$1" ] && [ -f "$1" ] && [ "$(stat -c %U "$1")" = dawntest1 ]; }
check "  the link is replaced by a regular file of dawntest1" regular_file_of_dawntest1 "$ini"
nothing_of_target() { ! grep -q secret "$1" && grep -q '^Hour=0' "$1"; }
check "  nothing of the target was read into it" nothing_of_target "$ini"

# --- dawntest2 plants a set-user-ID file of its own making.
as dawntest2 bash -c "printf '[WakeTime]\r\nHour=4\r\n' >'$dir/.planted' && chmod 6777 '$dir/.planted' &&
  mv -f '$dir/.planted' '$ini'"
check "dawntest1's program saves over a set-user-ID file" run_as dawntest1
check "  the new file is dawntest1's without special bits" [ "$(stat -c '%U %a' "$ini")" = "dawntest1 777" ]
check "  its values were read" [ "$(value Hour)" = 4 ]

check "no autostart entry appeared" [ "$(ls -l /etc/xdg/autostart 2>/dev/null)" = "$autostart_before" ]

# --- The administrator's program with the autostart option ticked writes the entry.
sed -i 's/^AutoStart=.*\r$/AutoStart=1\r/' "$ini"
check "root's program runs with autostart on" run_as root
check "  it wrote the autostart entry" grep -qx 'Exec=/usr/bin/dawnling' "$entry"

# --- Remove keeps the shared settings; purge takes them away.
saved=$(sha256sum <"$ini")
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q dawnling >"$tmp/apt-remove.log" 2>&1
check "apt-get remove" [ $? -eq 0 ]
package_files_gone() {
  local left
  left=$(ls -d /usr/bin/dawnling /usr/libexec/dawnling-wake /usr/share/applications/dawnling.desktop \
    /usr/share/metainfo/org.example.dawnling.metainfo.xml \
    /usr/share/icons/hicolor/*/apps/dawnling.* /usr/share/doc/dawnling \
    /usr/share/man/man1/dawnling.1.gz /usr/share/man/ru/man1/dawnling.1.gz \
    /usr/share/lintian/overrides/dawnling 2>/dev/null)
  [ -z "$left" ] || { echo "$left"; false; }
}
check "  the program, launcher, icons, metainfo, documents and manual pages are gone" \
  package_files_gone
check "  the settings file is kept as it was" [ "$(sha256sum <"$ini" 2>/dev/null)" = "$saved" ]
check "  the autostart entry is kept" [ -f "$entry" ]
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q dawnling >"$tmp/apt-purge.log" 2>&1
check "apt-get purge" [ $? -eq 0 ]
check "  the settings folder is gone" [ ! -e "$dir" ]
check "  the autostart entry is gone" [ ! -e "$entry" ]
check "  dpkg knows no dawnling" bash -c '! dpkg-query -W dawnling >/dev/null 2>&1'
# cleanup (on exit) removes the users, the X server and the temporary files.
