#include "platform/Window.h"

#include "platform/XdgActivation.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

namespace {

// WM_HINTS: flags, input, initial_state, ...; StateHint says initial_state is given,
// UrgencyHint that the window wants the user's attention.
constexpr std::size_t kHintWords = 9;
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kUrgencyHint = 1u << 8;
constexpr std::uint32_t kNormalState = 1;
constexpr int kUrgencyAgainMs = 1000;

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}
bool onWayland() {
    return QGuiApplication::platformName() == QLatin1String("wayland");
}

// Changes the WM_HINTS of a window that has them (Qt writes them when it creates the
// window); `change` returns false to leave them as they are.
template <class Change> void changeHints(QWidget& window, Change change) {
    if (!onX11() || !window.testAttribute(Qt::WA_WState_Created))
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
    if (!change(hints))
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, std::uint32_t(words), hints.data());
    xcb_flush(connection);
}

// Qt's xcb backend (QXcbWindow::setWindowState, Qt 6.4) writes WM_HINTS asking for an
// iconic start when it minimises a window, and leaves them so when the window manager
// restores it: a window hidden later would come back minimised when shown again. Before a
// hidden window is shown, its hints ask for a normal start.
void askForNormalStart(QWidget& window) {
    changeHints(window, [](auto& hints) {
        if ((hints[0] & kStateHint) && hints[2] == kNormalState)
            return false;
        hints[0] |= kStateHint;
        hints[2] = kNormalState;
        return true;
    });
}

// `again` writes the hints even when they already say so, for a window manager that
// missed them.
void setUrgency(QWidget& window, bool urgent, bool again = false) {
    changeHints(window, [urgent, again](auto& hints) {
        if (bool(hints[0] & kUrgencyHint) == urgent && !again)
            return false;
        hints[0] = urgent ? hints[0] | kUrgencyHint : hints[0] & ~kUrgencyHint;
        return true;
    });
}

// Takes the urgency hint back once the window is active: the client sets and clears it.
class UrgencyUntilActive : public QObject {
public:
    explicit UrgencyUntilActive(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::WindowActivate) {
            setUrgency(window_, false);
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
};

// The token for the next activation (UseActivationToken), and when it came.
struct PendingToken {
    QString token;
    std::chrono::steady_clock::time_point given;
};
constexpr std::chrono::seconds kTokenLifetime{10};

PendingToken& pendingToken() {
    static PendingToken pending;
    return pending;
}

// Runs `step` once the window is on the screen. A compositor ignores an activation
// request for a surface it has not mapped yet: a window just shown is mapped with its
// first frame, which Qt draws while it handles the window's first exposure. Qt's Wayland
// plugin also calls a mapped window unexposed while the compositor asks it for no frames
// (on a workspace out of sight), and no exposure comes then: the step waits half a second
// at most.
class OnceExposed : public QObject {
public:
    OnceExposed(QWidget& widget, std::function<void()> step)
        : QObject(&widget), step_(std::move(step)) {
        widget.windowHandle()->installEventFilter(this);
        QTimer::singleShot(kWaitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window && window->isExposed()) {
            window->removeEventFilter(this);
            // After the exposure's frame has gone out.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

private:
    static constexpr int kWaitMs = 500;

    void run() {
        if (!step_)
            return;
        std::exchange(step_, nullptr)();
        deleteLater();
    }

    std::function<void()> step_;
};

void whenExposed(QWidget& widget, std::function<void()> step) {
    QWindow* window = widget.windowHandle();
    if (!window || window->isExposed())
        step();
    else
        new OnceExposed(widget, std::move(step));
}

// Qt's Wayland plugin (Qt 6.4) activates a window through xdg-activation with the token
// in XDG_ACTIVATION_TOKEN when it is asked to activate it, and has no other way to give
// one; without a token it asks only while the program has the focus already. A token of
// the program's own is asked for when none is given.
void activateWithToken(QWidget& widget, const QString& given) {
    whenExposed(widget, [&widget, given] {
        const QString token = given.isEmpty() ? RequestXdgActivationToken() : given;
        if (token.isEmpty() || !widget.isVisible())
            return;
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        widget.activateWindow();
        qunsetenv("XDG_ACTIVATION_TOKEN");
    });
}

void hide(QWidget& window) {
    window.hide();
    if (!(window.windowState() & Qt::WindowMinimized))
        return;
    // Qt's xcb backend maps a window when its minimised state is cleared
    // (QXcbWindow::setWindowState, Qt 6.4), which would bring a hidden window back as an
    // unpainted frame. There the window manager clears the state when it withdraws the
    // window (it empties _NET_WM_STATE), and a restore clears whatever is left.
    if (onX11())
        return;
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

} // namespace

QPoint GetCursorPos() {
    return QCursor::pos();
}

bool IsActivationToken(QStringView token) {
    return !token.isEmpty() && token.size() <= kMaxActivationToken &&
           std::all_of(token.begin(), token.end(),
                       [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f; });
}

void UseActivationToken(const QString& token) {
    pendingToken() = {IsActivationToken(token) ? token : QString(),
                      std::chrono::steady_clock::now()};
}

void SetForegroundWindow(QWidget* window) {
    const PendingToken pending = std::exchange(pendingToken(), PendingToken());
    const QString token = std::chrono::steady_clock::now() - pending.given < kTokenLifetime
                              ? pending.token
                              : QString();
    if (!window)
        return;
    window->raise();
    // On Wayland only the compositor brings a window forward, and only when it is asked
    // with a token: the launcher's, or else one of the program's own, which compositors
    // honour or turn into urgency as their rules say.
    if (onWayland() && window->isVisible()) {
        activateWithToken(*window, token);
        return;
    }
    window->activateWindow();
}

void FlashWindow(QWidget* window) {
    if (!window || !window->isVisible())
        return;
    if (onWayland()) {
        // An activation request without a user's token: compositors that do not give
        // the focus for it mark the window urgent.
        activateWithToken(*window, {});
        return;
    }
    // _NET_WM_STATE_DEMANDS_ATTENTION on X11, until the window is activated.
    QApplication::alert(window);
    // And the ICCCM urgency hint, which window managers that know no
    // _NET_WM_STATE_DEMANDS_ATTENTION (sway's XWayland among them) read.
    // Set once the window is on the screen: sway ignores the hints of a window it has not
    // mapped.
    if (onX11() && !window->isActiveWindow()) {
        new UrgencyUntilActive(*window);
        whenExposed(*window, [window] {
            if (!window->isActiveWindow())
                setUrgency(*window, true);
            // sway reads the hints of an X window only once its surface is mapped, which on
            // a loaded machine may come well after X's map: they are written once more.
            QTimer::singleShot(kUrgencyAgainMs, window, [window] {
                if (!window->isActiveWindow())
                    setUrgency(*window, true, true);
            });
        });
    }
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
