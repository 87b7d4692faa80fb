#pragma once

#include <QPoint>

class QWidget;

namespace platform {

// The mouse cursor's position in screen coordinates.
QPoint GetCursorPos();

// Brings the window to the front and asks for the input focus; harmless for a hidden
// window.
void SetForegroundWindow(QWidget* window);

} // namespace platform
