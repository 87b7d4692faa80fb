#!/bin/bash
# The settings survive a restart in the machine-wide /var/lib/dawnling/sleeper.ini.
# The real program runs in a private mount namespace whose /var/lib is an overlay on a
# temporary folder, so the machine's own /var/lib is never touched.
set -euo pipefail

bin=$(readlink -f "$1")
if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: needs root and mount namespaces"
    exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/up" "$tmp/work" "$tmp/xdg" "$tmp/runtime" "$tmp/expect"
chmod 700 "$tmp/runtime"

# Expected files.
printf '[WakeTime]\r\nHour=0\r\nMin=0\r\n[Common]\r\nWakeEnabled=0\r\nAutoStart=0\r\nPlaySound=0\r\nSndFileName=\r\nRestoreSound=0\r\nMessage=\xd0\x92\xd1\x81\xd1\x82\xd0\xb0\xd0\xb2\xd0\xb0\xd0\xb9!!!\r\nisCyclic=0\r\n' \
    >"$tmp/expect/first"
# Hand-written: LF lines, a comment, an unknown key, hexadecimal, a flag of 2, and the
# message in Windows-1251, as older files hold it.
printf '; hand-written\n[WakeTime]\nHour=0x0A\nMin=5\nFoo=bar\n[Common]\nWakeEnabled=2\nAutoStart=0\nPlaySound=0\nSndFileName=\nRestoreSound=0\nMessage=\xc2\xf1\xf2\xe0\xe2\xe0\xe9!!!\nisCyclic=0\n' \
    >"$tmp/expect/hand"
printf '; hand-written\n[WakeTime]\nHour=10\nMin=5\nFoo=bar\n[Common]\nWakeEnabled=1\nAutoStart=0\nPlaySound=0\nSndFileName=\nRestoreSound=0\nMessage=\xc2\xf1\xf2\xe0\xe2\xe0\xe9!!!\nisCyclic=0\n' \
    >"$tmp/expect/hand-saved"

export bin tmp
unshare -m --propagation private bash -euo pipefail -c '
    mount -t overlay overlay \
        -o "lowerdir=/var/lib,upperdir=$tmp/up,workdir=$tmp/work" /var/lib
    rm -rf /var/lib/dawnling   # only in the overlay

    run() {
        env QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
            PULSE_SERVER=unix:/nonexistent/native XDG_CONFIG_DIRS="$tmp/xdg" \
            XDG_RUNTIME_DIR="$tmp/runtime" "$bin" &
        local pid=$!
        sleep 3
        kill -TERM "$pid"
        wait "$pid"
    }

    echo "first run, no settings file"
    run
    cmp /var/lib/dawnling/sleeper.ini "$tmp/expect/first"
    [ "$(stat -c %a /var/lib/dawnling)" = 755 ]

    echo "hand-written file"
    cp "$tmp/expect/hand" /var/lib/dawnling/sleeper.ini
    chmod 640 /var/lib/dawnling/sleeper.ini
    run
    cmp /var/lib/dawnling/sleeper.ini "$tmp/expect/hand-saved"
    [ "$(stat -c %a /var/lib/dawnling/sleeper.ini)" = 640 ]
    [ "$(ls -A /var/lib/dawnling)" = sleeper.ini ]
'
echo "PASS"
