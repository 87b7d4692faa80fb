#pragma once

#include <QPoint>
#include <QString>
#include <QStringView>

class QWidget;

namespace platform {

// The mouse cursor's position in screen coordinates.
QPoint GetCursorPos();

// Brings the window to the front and asks for the input focus; harmless for a hidden
// window. On Wayland the request carries the token UseActivationToken gave, if any.
void SetForegroundWindow(QWidget* window);

// Whether a text is a token as launchers and desktops make them (an xdg-activation token,
// a startup id): printable ASCII without blanks, at most kMaxActivationToken characters.
inline constexpr int kMaxActivationToken = 255;
bool IsActivationToken(QStringView token);

// The token that came with the request for the window (a launcher's, given with another
// start; a desktop's, given with the icon's activation), for the next SetForegroundWindow
// only, and only for a few seconds: a token the desktop gave is good for a moment. Nothing
// that is no token is kept.
void UseActivationToken(const QString& token);

// Asks for the user's attention without taking the focus: the window is marked urgent
// (X11's urgency hint and _NET_WM_STATE_DEMANDS_ATTENTION until it is activated; on
// Wayland an activation request, which a compositor that refuses the focus turns into
// urgency). Nothing for a hidden window.
void FlashWindow(QWidget* window);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// SW_HIDE takes the window off the screen and off the taskbar without minimising it;
// SW_MINIMIZE minimises it to the taskbar (showing it so, if it was hidden); SW_RESTORE
// shows it, unminimised at its place, and brings it to the front with the focus.
void ShowWindow(QWidget* window, int nCmdShow);

} // namespace platform
