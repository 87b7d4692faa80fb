#pragma once

#include <QPoint>

class QWidget;

namespace platform {

// The mouse cursor's position in screen coordinates.
QPoint GetCursorPos();

// Brings the window to the front and asks for the input focus; harmless for a hidden
// window.
void SetForegroundWindow(QWidget* window);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// SW_HIDE takes the window off the screen and off the taskbar without minimising it;
// SW_MINIMIZE minimises it to the taskbar (showing it so, if it was hidden); SW_RESTORE
// shows it, unminimised at its place, and brings it to the front with the focus.
void ShowWindow(QWidget* window, int nCmdShow);

} // namespace platform
