#pragma once

#include <QIcon>
#include <QString>
#include <QSystemTrayIcon>
#include <QtGlobal>

class QMenu;
class QWidget;

namespace platform {

// The notification-icon record. hWnd is the window that receives the callbacks.
struct NotifyIconData {
    quint32 cbSize = 0;
    QWidget* hWnd = nullptr;
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    QIcon hIcon;
    QString szTip;
};

inline constexpr quint32 NIM_ADD = 0;
inline constexpr quint32 NIM_DELETE = 2;

inline constexpr quint32 NIF_MESSAGE = 1;
inline constexpr quint32 NIF_ICON = 2;
inline constexpr quint32 NIF_TIP = 4;

// The mouse messages an icon's callback carries as its second parameter.
inline constexpr quint32 WM_MOUSEMOVE = 0x0200;
inline constexpr quint32 WM_LBUTTONDOWN = 0x0201;
inline constexpr quint32 WM_LBUTTONUP = 0x0202;
inline constexpr quint32 WM_LBUTTONDBLCLK = 0x0203;
inline constexpr quint32 WM_RBUTTONDOWN = 0x0204;
inline constexpr quint32 WM_RBUTTONUP = 0x0205;
inline constexpr quint32 WM_MBUTTONDOWN = 0x0207;
inline constexpr quint32 WM_MBUTTONUP = 0x0208;
inline constexpr quint32 WM_MBUTTONDBLCLK = 0x0209;

// A window that takes the callbacks of the icons it owns (hWnd of the record). The
// callbacks arrive through the event loop, outside the tray host's own event handling.
class TrayMessageTarget {
public:
    virtual void TrayMessage(quint32 uCallbackMessage, quint32 lParam) = 0;
    // Every notification area went away, or one came where there was none
    // (SystemTrayAvailable() says which), as a panel quits, crashes or starts. Posted to
    // the windows of the live icons; nothing is sent for the first area of the run.
    virtual void TrayAreaChanged() {}

protected:
    ~TrayMessageTarget() = default;
};

// NIM_ADD shows an icon for (hWnd, uID), in every notification area that is there or
// comes later (a StatusNotifierItem host, or an XEmbed tray while no such host shows it);
// NIM_DELETE removes it. False when there is
// nothing to delete, the icon exists already, hWnd is missing or the message is
// unknown. The icon lives at most as long as its window. Callbacks (NIF_MESSAGE) are
// posted to hWnd's TrayMessage. The services' observer sees every call first.
bool Shell_NotifyIcon(quint32 message, NotifyIconData& data);

// The mouse message an activation of the icon stands for: a double click, the
// context request (the right press), or a value that asks for nothing. A host that
// reports no double click (StatusNotifierItem) sends its primary activation instead,
// and that is the double click.
quint32 TrayActivationMessage(QSystemTrayIcon::ActivationReason reason,
                              bool hostReportsDoubleClick);

// The live icon of (hWnd, uID), or nullptr: its record (picture, tip, menu), which
// reports the activations of every place the icon is shown.
QSystemTrayIcon* FindNotifyIcon(const QWidget* hWnd, quint32 uID);

// Gives the icon of (hWnd, uID) the menu that desktops which draw an icon's menu
// themselves show (StatusNotifierItem hosts, over DBusMenu; the menu's changes reach them
// at once); nullptr takes it away. An XEmbed tray draws nothing: there the right press
// reaches hWnd as WM_RBUTTONDOWN alone. A host that draws the menu and also sends its
// context request gets no WM_RBUTTONDOWN for it, so the menu never shows twice. False
// when the icon does not exist.
bool SetNotifyIconMenu(const QWidget* hWnd, quint32 uID, QMenu* menu);

// Whether a notification area shows the icons now (a StatusNotifierItem host, or an XEmbed
// tray), unless the services say otherwise. Answered from what the session bus has told
// so far: it never waits for the bus.
bool SystemTrayAvailable();

} // namespace platform
