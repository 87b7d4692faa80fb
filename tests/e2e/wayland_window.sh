#!/usr/bin/env bash
# The program on a Wayland desktop (headless sway with waybar's tray), natively through
# Qt's Wayland plugin and as an X client of sway's XWayland:
# - it starts and shows its main window, drawn, in front and focused;
# - waybar, started after it (as at a login where the panel comes last), and started
#   again after it quits, gets its icon: registered with waybar's StatusNotifierWatcher;
# - its close box ends it with exit code 0.
# ctest: LABELS wayland
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless waybar xdpyinfo gdbus
e2e_wayland_begin "$@"
e2e_start_bus

for platform in native xwayland; do
  e2e_wayland_platform "$platform"

  e2e_step "$platform: the window is shown, with no panel yet"
  e2e_start_program_wayland
  e2e_wait_for 20 e2e_sway_focused "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window has no focus: $(e2e_sway_report)"
  e2e_sway_screenshot "$platform-shown"
  echo "ok: shown and focused ($E2E_SWAY_STATE)"

  e2e_step "$platform: waybar starts after the program, and its tray gets the icon"
  e2e_start_waybar
  e2e_wait_sni_item 20
  echo "ok: item $E2E_SNI"

  e2e_step "$platform: waybar quits and starts again, and gets the icon again"
  kill "$E2E_WAYBAR"
  wait "$E2E_WAYBAR" 2>/dev/null || true
  e2e_forget "$E2E_WAYBAR"
  e2e_wait_for 20 e2e_no_sni_item || e2e_fail "the icon is still registered with no panel"
  e2e_start_waybar
  e2e_wait_sni_item 20
  echo "ok: item $E2E_SNI"

  e2e_step "$platform: the close box"
  e2e_sway "[con_id=$E2E_SWAY_WIN] kill"
  e2e_wait_exit 30
  echo "ok: ended with 0"
  kill "$E2E_WAYBAR"
  wait "$E2E_WAYBAR" 2>/dev/null || true
  e2e_forget "$E2E_WAYBAR"
done
