#pragma once

#include <QString>

namespace platform {

// A fresh xdg-activation token from the Wayland compositor the program runs on, asked for
// over a short connection of its own: a request that names no seat, serial or surface,
// as a program that has no recent input of the user's to show. Compositors grant it and
// decide at the activation whether the window gets the focus or is marked urgent.
// Empty where the program does not run on Wayland (Qt's Wayland plugin has not loaded
// the Wayland client library), the compositor offers no xdg-activation, or it does not
// answer within a second.
QString RequestXdgActivationToken();

} // namespace platform
