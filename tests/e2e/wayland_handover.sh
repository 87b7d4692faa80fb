#!/usr/bin/env bash
# A second start on a Wayland desktop (headless sway, which focuses a window that asks
# with a valid xdg-activation token: focus_on_window_activation focus) brings the running
# copy's window forward from another workspace, natively and through XWayland:
# - with the launcher's token (XDG_ACTIVATION_TOKEN, as sway hands out), which the
#   running copy uses for its activation request: the window has the focus;
# - without one: the window still asks, with a token of its own, and comes forward;
# - where sway refuses the focus (focus_on_window_activation urgent), the window is marked
#   urgent instead;
# - the second start ends with exit code 0 each time;
# - the icon's activation in waybar's tray brings the window forward too, and so does one
#   that comes with the host's token (ProvideXdgActivationToken, as KDE's hosts call it),
#   which the window activates with.
# ctest: LABELS wayland
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
e2e_skip_unless waybar gdbus
e2e_wayland_begin "$@"
e2e_start_bus
e2e_start_waybar

# Takes the program's window to another workspace and shows the user's other window on
# the first one, with the focus: the window is out of sight. (sway stacks floating
# windows, as the program's fixed-size window is, above tiled ones, and an activation
# gives a floating window the focus without raising it over another floating one.)
cover_window() {
  e2e_sway "[pid=$E2E_APP] move to workspace 2"
  e2e_sway "workspace 1"
  e2e_sway "[title=\"^Other\$\"] focus"
  e2e_wait_for 20 e2e_sway_focused Other ||
    e2e_fail "the other window has no focus: $(e2e_sway_report)"
  e2e_wait_for 20 e2e_sway_hidden "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the program's window is still in sight: $(e2e_sway_report)"
}

# Starts the program once more (with the environment given) and expects it to hand over.
second_start() {
  local rc=0
  env "$@" "$E2E_PROGRAM" >>"$E2E_TMP/program2.log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || e2e_fail "the second start ended with $rc"
}

for platform in native xwayland; do
  e2e_wayland_platform "$platform"
  e2e_sway "focus_on_window_activation focus"
  e2e_step "$platform: start, and the window out of sight"
  # Native: the program's Wayland messages show the token it activates with.
  WAYLAND_DEBUG=1 e2e_start_program_wayland
  e2e_start_other_window Other
  cover_window
  echo "ok: out of sight ($E2E_SWAY_STATE)"

  e2e_step "$platform: a second start with the launcher's token"
  token=$(e2e_wayland_token dawnling) || e2e_fail "sway gave no xdg-activation token"
  second_start XDG_ACTIVATION_TOKEN="$token"
  e2e_wait_for 20 e2e_sway_focused "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window did not come forward: $(e2e_sway_report)"
  e2e_wait_for 30 e2e_sway_drawn "$E2E_TITLE" "$E2E_APP" focused ||
    e2e_fail "the screen does not show the window in front"
  e2e_sway_screenshot "$platform-token"
  if [ "$platform" = native ]; then
    grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\"" "$E2E_TMP/program.log" ||
      e2e_fail "the program did not activate with the launcher's token $token"
  fi
  echo "ok: focused ($E2E_SWAY_STATE)"

  e2e_step "$platform: a second start without a token"
  cover_window
  second_start -u XDG_ACTIVATION_TOKEN -u DESKTOP_STARTUP_ID
  e2e_wait_for 20 e2e_sway_forward "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window did not come forward: $(e2e_sway_report)"
  echo "ok: forward ($E2E_SWAY_STATE)"

  e2e_step "$platform: the icon's activation"
  cover_window
  e2e_wait_sni_item 20
  e2e_sni_activate "$E2E_SNI"
  e2e_wait_for 20 e2e_sway_focused "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window did not come forward: $(e2e_sway_report)"
  e2e_wait_for 30 e2e_sway_drawn "$E2E_TITLE" "$E2E_APP" focused ||
    e2e_fail "the screen does not show the window in front"
  e2e_sway_screenshot "$platform-icon"
  echo "ok: focused ($E2E_SWAY_STATE)"

  e2e_step "$platform: the icon's activation with the host's token (as KDE's hosts give it)"
  cover_window
  token=$(e2e_wayland_token dawnling) || e2e_fail "sway gave no xdg-activation token"
  e2e_sni_provide_token "$E2E_SNI" "$token"
  e2e_sni_activate "$E2E_SNI"
  e2e_wait_for 20 e2e_sway_focused "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window did not come forward: $(e2e_sway_report)"
  if [ "$platform" = native ]; then
    grep -q "xdg_activation_v1@[0-9]*\.activate(\"$token\"" "$E2E_TMP/program.log" ||
      e2e_fail "the program did not activate with the host's token $token"
  fi
  echo "ok: focused ($E2E_SWAY_STATE)"

  e2e_step "$platform: sway refuses the focus"
  cover_window
  e2e_sway "focus_on_window_activation urgent"
  second_start XDG_ACTIVATION_TOKEN="$(e2e_wayland_token dawnling)"
  e2e_wait_for 20 e2e_sway_urgent "$E2E_TITLE" "$E2E_APP" ||
    e2e_fail "the window is not marked urgent: $(e2e_sway_report)"
  e2e_sway_focused Other || e2e_fail "the other window lost the focus: $(e2e_sway_report)"
  e2e_sway_screenshot "$platform-urgent"
  echo "ok: urgent ($E2E_SWAY_STATE)"

  e2e_step "$platform: the end"
  kill "$E2E_OTHER"
  wait "$E2E_OTHER" 2>/dev/null || true
  e2e_forget "$E2E_OTHER"
  e2e_sway "[pid=$E2E_APP] kill"
  e2e_wait_exit 30
done
