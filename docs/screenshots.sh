#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/: the main window and the About box at the
# scales 1, 1.5 and 2, with Wine's "MS Sans Serif" (fonts-wine) and without it, and with
# the last font that stands in for it (DejaVu Sans) alone, as the real program draws
# them under Xvfb. Runs as root, in a private mount namespace where font folders can be
# hidden.
#   docs/screenshots.sh build/dev/dawnling
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/../tests/e2e/lib.sh"
e2e_skip_unless Xvfb xdotool import
e2e_enter_namespace "$@"

out=$(realpath "$(dirname "$0")")/screenshots
mkdir -p "$out"

# A screen large enough for the main window at its place at twice the size.
display_file="$E2E_TMP/display"
Xvfb -displayfd 3 -noreset -screen 0 2048x1536x24 -nolisten tcp 3>"$display_file" \
  >"$E2E_TMP/xvfb.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_for 30 test -s "$display_file" || e2e_fail "Xvfb did not start"
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY

# Clicks a point of a window given in the window's own (unscaled) pixels.
click_scaled() {
  xdotool mousemove --window "$1" "$(awk -v p="$2" -v s="$4" 'BEGIN { printf "%d", p * s }')" \
    "$(awk -v p="$3" -v s="$4" 'BEGIN { printf "%d", p * s }')" click 1
}

shoot() {
  local scale=$1 fonts=$2 name about
  name="$scale"x
  [ "$fonts" = wine ] || name="$name-$fonts"
  e2e_step "scale $scale, $fonts"
  QT_SCALE_FACTOR=$scale e2e_start_program "$E2E_PROGRAM"
  import -window "$E2E_WIN" "$out/main-window-$name.png"
  click_scaled "$E2E_WIN" 284 150 "$scale" # "О программе"
  about=$(e2e_wait_window '^О программе\.\.\.$') || e2e_fail "no About box"
  sleep 0.5 # drawn
  import -window "$about" "$out/about-$name.png"
  kill -TERM "$E2E_APP"
  e2e_wait_exit 30
}

for scale in 1 1.5 2; do
  shoot "$scale" wine
done
# Without fonts-wine: its folder hidden in this namespace only.
mount -t tmpfs none /usr/share/wine/fonts
for scale in 1 1.5 2; do
  shoot "$scale" no-wine
done
# Nor the scalable stand-ins before DejaVu Sans (fonts-liberation, fonts-croscore).
mount -t tmpfs none /usr/share/fonts/truetype/liberation
mount -t tmpfs none /usr/share/fonts/truetype/croscore
for scale in 1 2; do
  shoot "$scale" dejavu
done
umount /usr/share/fonts/truetype/croscore /usr/share/fonts/truetype/liberation /usr/share/wine/fonts
echo "screenshots in $out"
