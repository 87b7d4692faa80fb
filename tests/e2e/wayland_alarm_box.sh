#!/usr/bin/env bash
# The alarm's message box on a Wayland desktop (headless sway, natively and through
# XWayland) while the user works in another window. Sway is set as a desktop that keeps
# the focus where the user has it: a new box does not take it (no_focus), and an
# activation request only marks a window urgent (focus_on_window_activation urgent, sway's
# own default). The box comes up and asks for attention: sway marks it urgent, the
# user's window keeps the focus; giving the box the focus ends the urgency.
# ctest: LABELS wayland
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
E2E_SWAY_ACTIVATION=urgent
E2E_SWAY_CONFIG='no_focus [title="^Рассветник$"]'
e2e_wayland_begin "$@"
box_title=Рассветник

for platform in native xwayland; do
  e2e_wayland_platform "$platform"
  e2e_write_alarm_settings "" 0
  sed -i 's/^PlaySound=1/PlaySound=0/' /var/lib/dawnling/sleeper.ini

  e2e_step "$platform: another window has the focus"
  e2e_start_program_wayland
  e2e_start_other_window Other
  e2e_sway "[title=\"^Other\$\"] floating enable, resize set 900 700, move position center, focus"

  e2e_step "$platform: the alarm's box"
  e2e_wait_for 40 e2e_sway_window "$box_title" "$E2E_APP" ||
    e2e_fail "the alarm's message box did not appear: $(e2e_sway_report)"
  e2e_wait_for 10 e2e_sway_urgent "$box_title" "$E2E_APP" ||
    e2e_fail "the box is not marked urgent: $(e2e_sway_report)"
  box=$E2E_SWAY_WIN
  e2e_wait_for 30 e2e_sway_drawn "$box_title" "$E2E_APP" urgent ||
    e2e_fail "the screen does not show the box in front, marked urgent"
  e2e_sway_screenshot "$platform-box"
  e2e_sway_focused Other || e2e_fail "the box took the focus from the user's window: $(e2e_sway_report)"
  echo "ok: urgent, the user's window keeps the focus"

  e2e_step "$platform: the box with the focus is no longer urgent"
  e2e_sway "[con_id=$box] focus"
  calm() { e2e_sway_focused "$box_title" "$E2E_APP" && ! e2e_sway_urgent "$box_title" "$E2E_APP"; }
  e2e_wait_for 10 calm || e2e_fail "the box stays urgent: $(e2e_sway_report)"
  echo "ok: focused, not urgent"

  e2e_step "$platform: the end"
  e2e_sway "[con_id=$box] kill"
  gone() { ! e2e_sway_window "$box_title" "$E2E_APP"; }
  e2e_wait_for 20 gone ||
    e2e_fail "the box did not close: $(e2e_sway_report)"
  kill "$E2E_OTHER"
  wait "$E2E_OTHER" 2>/dev/null || true
  e2e_forget "$E2E_OTHER"
  kill -TERM "$E2E_APP"
  e2e_wait_exit 30
done
