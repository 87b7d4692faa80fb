#include "platform/Window.h"

#include <QCursor>
#include <QWidget>

namespace platform {

QPoint GetCursorPos() {
    return QCursor::pos();
}

void SetForegroundWindow(QWidget* window) {
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

} // namespace platform
