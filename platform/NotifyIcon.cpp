#include "platform/NotifyIcon.h"

#include "platform/Services.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

struct LiveIcon {
    const QWidget* hWnd;
    quint32 uID;
    QSystemTrayIcon* icon;
};

std::vector<LiveIcon>& liveIcons() {
    static std::vector<LiveIcon> icons;
    return icons;
}

std::vector<LiveIcon>::iterator findLive(const QWidget* hWnd, quint32 uID) {
    auto& icons = liveIcons();
    return std::find_if(icons.begin(), icons.end(),
                        [&](const LiveIcon& live) { return live.hWnd == hWnd && live.uID == uID; });
}

// An icon without a picture would leave an empty slot nobody can find, and a hidden
// window could then never be brought back.
QIcon visibleIcon(const NotifyIconData& data) {
    if ((data.uFlags & NIF_ICON) && !data.hIcon.pixmap(QSize(22, 22)).isNull())
        return data.hIcon;
    return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

// Posted, as the shell posts it: a menu opened by the handler must not run its loop
// inside the tray's own mouse handling.
void post(QSystemTrayIcon* icon, TrayMessageTarget* target, quint32 callback,
          QSystemTrayIcon::ActivationReason reason) {
    // Only an XEmbed icon is a window of ours with a place on screen, and only it sees
    // double clicks; a StatusNotifierItem host reports its activation without a place.
    const bool doubleClicks = reason != QSystemTrayIcon::Trigger || icon->geometry().isValid();
    const quint32 lParam = TrayActivationMessage(reason, doubleClicks);
    QMetaObject::invokeMethod(
        icon, [target, callback, lParam] { target->TrayMessage(callback, lParam); },
        Qt::QueuedConnection);
}

bool add(const NotifyIconData& data) {
    if (!data.hWnd || findLive(data.hWnd, data.uID) != liveIcons().end())
        return false;

    // A child of its window, so it never outlives the window it reports to.
    auto* icon = new QSystemTrayIcon(visibleIcon(data), data.hWnd);
    if (data.uFlags & NIF_TIP)
        icon->setToolTip(data.szTip);
    liveIcons().push_back({data.hWnd, data.uID, icon});
    QObject::connect(icon, &QObject::destroyed, [icon] {
        std::erase_if(liveIcons(), [icon](const LiveIcon& live) { return live.icon == icon; });
    });

    auto* target = dynamic_cast<TrayMessageTarget*>(data.hWnd);
    if ((data.uFlags & NIF_MESSAGE) && target) {
        const quint32 callback = data.uCallbackMessage;
        QObject::connect(icon, &QSystemTrayIcon::activated, icon,
                         [icon, target, callback](QSystemTrayIcon::ActivationReason reason) {
                             post(icon, target, callback, reason);
                         });
    }
    // Qt puts the icon back by itself when the tray host restarts or appears late: an
    // XEmbed icon docks into the new tray manager, a StatusNotifierItem registers with
    // the new watcher.
    icon->show();
    return true;
}

bool remove(const NotifyIconData& data) {
    const auto it = findLive(data.hWnd, data.uID);
    if (it == liveIcons().end())
        return false;
    QSystemTrayIcon* icon = it->icon;
    liveIcons().erase(it);
    icon->hide();
    delete icon;
    return true;
}

} // namespace

bool Shell_NotifyIcon(quint32 message, NotifyIconData& data) {
    if (const auto& observer = CurrentServices().notifyIconObserver)
        observer(message, data);
    switch (message) {
    case NIM_ADD:
        return add(data);
    case NIM_DELETE:
        return remove(data);
    default:
        return false;
    }
}

quint32 TrayActivationMessage(QSystemTrayIcon::ActivationReason reason,
                              bool hostReportsDoubleClick) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::Trigger:
        return hostReportsDoubleClick ? WM_LBUTTONUP : WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONUP;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return WM_MOUSEMOVE;
}

QSystemTrayIcon* FindNotifyIcon(const QWidget* hWnd, quint32 uID) {
    const auto it = findLive(hWnd, uID);
    return it == liveIcons().end() ? nullptr : it->icon;
}

} // namespace platform
