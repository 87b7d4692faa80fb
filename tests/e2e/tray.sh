#!/usr/bin/env bash
# The real program in a real XEmbed tray (trayer) under Xvfb, driven by xdotool:
# the icon is embedded and comes back after the tray host restarts; "Свернуть" hides
# the window; a single click on the icon leaves it hidden; a double click restores it;
# a right click opens the menu at the cursor; "Выход" in the menu ends the program
# through the normal shutdown.
# Usage: tray.sh path/to/dawnling
set -u

BIN=${1:?usage: tray.sh path/to/dawnling}
NAME=$(basename "$BIN")
TITLE="Рассветник v0.1 alpha"

for tool in Xvfb trayer xdotool xwininfo unshare; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 0
    fi
done

WORK=$(mktemp -d /tmp/dawnling-tray.XXXXXX)
XVFB_PID="" TRAYER_PID="" NS_PID=""
STEP="start"

cleanup() {
    local pid
    # The program first (its pid is written by the namespace's shell), then the rest.
    for pid in "$(cat "$WORK/program.pid" 2>/dev/null)" "$NS_PID" "$TRAYER_PID" "$XVFB_PID"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null
        fi
    done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: tray end-to-end: $STEP: $*"
    if [ -s "$WORK/program.log" ]; then
        echo "--- program output"
        cat "$WORK/program.log"
    fi
    exit 1
}

# Polls a condition (a shell function) every 0.1 s for up to $1 seconds.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
window_viewable() { [ "$(map_state "$1")" = IsViewable ]; }
window_unmapped() { [ "$(map_state "$1")" = IsUnMapped ]; }

# The program's icon window inside trayer's panel, if it is embedded and shown.
find_icon() {
    local panel line
    for panel in $(xdotool search --name '^panel$' 2>/dev/null); do
        line=$(xwininfo -tree -id "$panel" 2>/dev/null | grep -m1 ": (\"$NAME\" ") || continue
        ICON=$(awk '{print $1}' <<<"$line")
        window_viewable "$ICON" && return 0
    done
    return 1
}

# Viewable top-level windows, one id a line, sorted.
viewable_toplevels() {
    local id
    for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        window_viewable "$id" && echo "$id"
    done | sort
}

geometry_of() { # x y width height of a window, in screen coordinates
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

start_trayer() {
    trayer --edge top --align left --widthtype pixel --width 100 --height 32 \
        --transparent false >"$WORK/trayer.log" 2>&1 &
    TRAYER_PID=$!
}

# ---- the X server and the tray host ----
STEP="starting Xvfb"
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
display_known() { [ -s "$WORK/display" ]; }
wait_for 10 display_known || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$WORK/display")"
# No session bus (libdbus would start one that outlives the test), no sound server,
# and folders of our own for everything the program might look at.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
export PULSE_SERVER="unix:$WORK/no-pulse-server"
export XDG_RUNTIME_DIR="$WORK/runtime" HOME="$WORK/home" XDG_CONFIG_DIRS="$WORK/xdg"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_DIRS" "$WORK/ns" "$WORK/out"
chmod 700 "$XDG_RUNTIME_DIR"

STEP="starting trayer"
start_trayer
tray_ready() { xdotool search --name '^panel$' >/dev/null 2>&1; }
wait_for 10 tray_ready || fail "trayer shows no panel"

# ---- the program, with a private /var/lib/dawnling ----
# In its own mount namespace /var/lib is an overlay whose changes live in a tmpfs, so
# the real /var/lib/dawnling is never touched; the settings file is copied out after.
STEP="starting the program"
unshare -m --propagation private -- bash -c '
    set -e
    work=$1 bin=$2
    mount -t tmpfs tmpfs "$work/ns"
    mkdir "$work/ns/upper" "$work/ns/work"
    mount -t overlay overlay \
        -o "lowerdir=/var/lib,upperdir=$work/ns/upper,workdir=$work/ns/work" /var/lib
    mkdir -p /var/lib/dawnling
    set +e
    "$bin" &
    echo $! >"$work/program.pid"
    wait $!
    rc=$?
    cp -a /var/lib/dawnling/. "$work/out/" 2>/dev/null
    exit $rc
' namespace "$WORK" "$BIN" >"$WORK/program.log" 2>&1 &
NS_PID=$!

main_window() { WIN=$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null | head -n1) && [ -n "$WIN" ]; }
wait_for 20 main_window || fail "no main window titled \"$TITLE\""

STEP="icon embedded"
ICON=""
wait_for 10 find_icon || fail "no icon of $NAME inside trayer's panel"
echo "ok: icon $ICON embedded in the tray"

STEP="tray host restart"
kill "$TRAYER_PID"
wait "$TRAYER_PID" 2>/dev/null
tray_gone() { ! find_icon; }
wait_for 5 tray_gone || fail "the icon outlived its tray"
start_trayer
wait_for 10 find_icon || fail "the icon did not come back into the new tray"
echo "ok: icon $ICON back after the tray host restarted"

STEP="Свернуть"
# Button3: left 248, top 200, 73 x 81 in the window.
xdotool mousemove --window "$WIN" 284 240 click 1
wait_for 5 window_unmapped "$WIN" || fail "the main window is still $(map_state "$WIN")"
echo "ok: \"Свернуть\" hid the window"

STEP="single click on the icon"
xdotool mousemove --window "$ICON" 11 15 click 1
sleep 1.5 # longer than a double-click interval
window_unmapped "$WIN" || fail "a single click changed the window to $(map_state "$WIN")"
echo "ok: a single click left it hidden"

STEP="double click on the icon"
xdotool mousemove --window "$ICON" 11 15 click --repeat 2 --delay 80 1
wait_for 5 window_viewable "$WIN" || fail "the window is still $(map_state "$WIN")"
echo "ok: a double click restored the window"

STEP="right click on the icon"
sleep 0.5 # let the double click's timing pass
before=$(viewable_toplevels)
xdotool mousemove --window "$ICON" 11 15
eval "$(xdotool getmouselocation --shell)" # X, Y
xdotool click 3
MENU=""
menu_open() {
    MENU=$(comm -13 <(echo "$before") <(viewable_toplevels) | head -n1)
    [ -n "$MENU" ]
}
wait_for 5 menu_open || fail "no new window appeared"
xwininfo -id "$MENU" -wm -all 2>/dev/null | grep -q "Override Redirect State: yes" ||
    fail "the new window $MENU is not a popup"
read -r mx my mw mh < <(geometry_of "$MENU")
if [ $((mx - X)) -lt -2 ] || [ $((mx - X)) -gt 2 ] || [ $((my - Y)) -lt -2 ] ||
    [ $((my - Y)) -gt 2 ]; then
    fail "menu at $mx,$my, cursor at $X,$Y"
fi
window_viewable "$WIN" || fail "the menu changed the window to $(map_state "$WIN")"
echo "ok: the menu opened at the cursor ($mx,$my ${mw}x${mh})"

STEP="Выход in the menu"
# Four items of equal height: the last one's middle is at 7/8 of the height.
xdotool mousemove "$((mx + mw / 2))" "$((my + mh * 7 / 8))" click 1
ended() { ! kill -0 "$NS_PID" 2>/dev/null; }
wait_for 10 ended || fail "the program is still running"
wait "$NS_PID"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
echo "ok: \"Выход\" ended the program with exit code 0"

STEP="settings written at shutdown"
# Only a build that has the settings file writes one.
if LC_ALL=C grep -qaP 's\x00l\x00e\x00e\x00p\x00e\x00r\x00\.\x00i\x00n\x00i\x00|sleeper\.ini' "$BIN"; then
    [ -s "$WORK/out/sleeper.ini" ] || fail "no sleeper.ini in the private /var/lib/dawnling"
    echo "ok: sleeper.ini written"
else
    echo "note: this build has no settings file; not checked"
fi

echo "PASS: tray end-to-end"
