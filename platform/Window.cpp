#include "platform/Window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// WM_HINTS: flags, input, initial_state, ...; StateHint says initial_state is given.
constexpr std::size_t kHintWords = 9;
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kNormalState = 1;

// Qt's xcb backend (QXcbWindow::setWindowState, Qt 6.4) writes WM_HINTS asking for an
// iconic start when it minimises a window, and leaves them so when the window manager
// restores it: a window hidden later would come back minimised when shown again. Before a
// hidden window is shown, its hints ask for a normal start.
void askForNormalStart(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        !window.testAttribute(Qt::WA_WState_Created))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, kHintWords);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return;
    const auto words = std::size_t(xcb_get_property_value_length(reply.get())) / 4;
    if (words < 3 || words > kHintWords)
        return;
    std::array<std::uint32_t, kHintWords> hints{};
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()), words * 4);
    if ((hints[0] & kStateHint) && hints[2] == kNormalState)
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, std::uint32_t(words), hints.data());
}

void hide(QWidget& window) {
    window.hide();
    if (!(window.windowState() & Qt::WindowMinimized))
        return;
    // Qt's xcb backend maps a window when its minimised state is cleared
    // (QXcbWindow::setWindowState, Qt 6.4), which would bring a hidden window back as an
    // unpainted frame. There the window manager clears the state when it withdraws the
    // window (it empties _NET_WM_STATE), and a restore clears whatever is left.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return;
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

} // namespace

QPoint GetCursorPos() {
    return QCursor::pos();
}

void SetForegroundWindow(QWidget* window) {
    if (!window)
        return;
    window->raise();
    window->activateWindow();
}

void ShowWindow(QWidget* window, int nCmdShow) {
    if (!window)
        return;
    switch (nCmdShow) {
    case SW_HIDE:
        hide(*window);
        break;
    case SW_MINIMIZE:
        if (window->isVisible())
            window->setWindowState(window->windowState() | Qt::WindowMinimized);
        else
            window->showMinimized();
        break;
    case SW_RESTORE:
        if (window->isHidden())
            askForNormalStart(*window);
        window->showNormal(); // also brings back a minimised window
        SetForegroundWindow(window);
        break;
    default:
        break;
    }
}

} // namespace platform
