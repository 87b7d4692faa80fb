#include "platform/NotifyIcon.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "platform/StatusNotifierItem.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A host that draws the exported menu and also sends its context request does both for
// the same click, well within this time.
constexpr qint64 kHostMenuMs = 1000;

// The menu an icon exports, and when a host last opened it (null: closed since).
struct ExportedMenu {
    QPointer<QMenu> menu;
    QDateTime hostOpened;
};

// An icon is shown two ways: as a StatusNotifierItem of our own (on the session bus, for
// every desktop that follows those rules, whenever its panel comes) and, while no such
// desktop shows it, by Qt's QSystemTrayIcon in an X11 tray (XEmbed). The QSystemTrayIcon
// also holds the icon's record (picture, tip, menu) and reports both ways' activations.
struct LiveIcon {
    const QWidget* hWnd;
    quint32 uID;
    QSystemTrayIcon* icon;
    std::shared_ptr<ExportedMenu> exported;
    StatusNotifierItem* item; // a child of icon
};

// Whether Qt shows this process's icons in an XEmbed tray (it decides once, at the
// first icon).
bool xembedTray = false;

// Qt (6.4) decides once per process, at its first QSystemTrayIcon, whether its icons are
// StatusNotifierItems of its own: only when a host is registered at that moment. Such an
// icon is never shown (ours is); one of the other kind goes into an XEmbed tray.
enum class QtIcons { Unknown, OnTheBus, XEmbed };
QtIcons qtIcons = QtIcons::Unknown;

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

bool hostShowsMenu(const ExportedMenu& exported) {
    if (!exported.menu || !exported.hostOpened.isValid())
        return false;
    const qint64 since = exported.hostOpened.msecsTo(CurrentClock().Now());
    return since >= 0 && since < kHostMenuMs;
}

// Whether a notification area showed the icons when the windows were last told.
bool trayAreaShown = false;

// Tells the icons' windows when the notification areas have all gone or one has come.
// Asked after the change has settled (a hidden tray icon counts as hidden once its hide
// is over).
void checkTrayArea() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            const bool shown = SystemTrayAvailable();
            if (shown == std::exchange(trayAreaShown, shown))
                return;
            for (const LiveIcon& live : liveIcons()) {
                auto* target = dynamic_cast<TrayMessageTarget*>(const_cast<QWidget*>(live.hWnd));
                if (!target)
                    continue;
                QMetaObject::invokeMethod(
                    live.icon, [target] { target->TrayAreaChanged(); }, Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

// Follows Qt's XEmbed icon (QSystemTrayIconSys, Qt 6.4), shown while an XEmbed tray holds
// it and hidden when the tray goes away. Qt's icon opens an icon's context menu by itself
// on a right press, before it reports the press. The right press is WM_RBUTTONDOWN alone
// (the window is brought forward before the menu opens), so once Qt shows the icons over
// XEmbed, none of them keeps a context menu.
class XEmbedWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The icon's window is a widget: other objects' events (a socket notifier's, whose
        // private event type UBSan cannot check) are not looked at.
        if (!watched->isWidgetType())
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::MouseButtonPress)
            return false;
        if (!watched->inherits("QSystemTrayIconSys"))
            return false;
        if (type != QEvent::Hide && !xembedTray) {
            xembedTray = true;
            for (const LiveIcon& live : liveIcons())
                live.icon->setContextMenu(nullptr);
        }
        if (type != QEvent::MouseButtonPress)
            checkTrayArea();
        return false;
    }
};

void watchForXEmbed() {
    static QPointer<XEmbedWatch> watch;
    if (!watch && qApp) {
        watch = new XEmbedWatch(qApp);
        qApp->installEventFilter(watch);
    }
}

// Posted, as the shell posts it: a menu opened by the handler must not run its loop
// inside the tray's own mouse handling. Only an XEmbed icon is a window of ours with a
// place on screen (placed), and only it sees double clicks; a StatusNotifierItem host
// reports its activation without a place.
void post(QSystemTrayIcon* icon, const std::shared_ptr<ExportedMenu>& exported,
          TrayMessageTarget* target, quint32 callback, QSystemTrayIcon::ActivationReason reason,
          bool placed) {
    const bool doubleClicks = reason != QSystemTrayIcon::Trigger || placed;
    const quint32 lParam = TrayActivationMessage(reason, doubleClicks);
    const bool contextRequest = reason == QSystemTrayIcon::Context && !placed;
    QMetaObject::invokeMethod(
        icon,
        [exported, contextRequest, target, callback, lParam] {
            // Looked at when it is delivered: the host's own opening of the menu may
            // arrive just after its request.
            if (contextRequest && hostShowsMenu(*exported))
                return;
            target->TrayMessage(callback, lParam);
        },
        Qt::QueuedConnection);
}

// Follows a host's opening and closing of the exported menu. The menu opens on this
// screen too (the program's own popup): that one is visible once it has been asked for.
void followHost(QSystemTrayIcon* icon, const std::shared_ptr<ExportedMenu>& exported) {
    QMenu* menu = exported->menu;
    if (!menu)
        return;
    const std::weak_ptr<ExportedMenu> weak = exported;
    QObject::connect(menu, &QMenu::aboutToShow, icon, [weak, menu] {
        if (menu->isVisible()) {
            // The host opens it while the popup is up: the host's is the one shown.
            menu->close();
            if (const auto state = weak.lock())
                state->hostOpened = CurrentClock().Now();
            return;
        }
        QMetaObject::invokeMethod(
            menu,
            [weak, menu] {
                if (const auto state = weak.lock(); state && !menu->isVisible())
                    state->hostOpened = CurrentClock().Now();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(menu, &QMenu::aboutToHide, icon, [weak] {
        if (const auto state = weak.lock())
            state->hostOpened = QDateTime();
    });
}

// Which kind of icon Qt makes, learnt from the first one (the one that made Qt decide):
// an icon on the bus gives its menu a platform menu (DBusMenu) of Qt's, an XEmbed icon
// none. The probe menu stays with the window: Qt's icon keeps a pointer to it.
void learnQtIcons(QSystemTrayIcon* icon, QWidget* window) {
    if (qtIcons != QtIcons::Unknown)
        return;
    auto* probe = new QMenu(window);
    icon->setContextMenu(probe);
    qtIcons = probe->platformMenu() ? QtIcons::OnTheBus : QtIcons::XEmbed;
    icon->setContextMenu(nullptr);
    QObject::connect(icon, &QObject::destroyed, probe, &QObject::deleteLater);
}

// The XEmbed icon is shown while no StatusNotifierItem host shows ours, so a panel that
// offers both shows one icon. Qt docks it into a tray that starts later by itself.
void placeXEmbed(QSystemTrayIcon* icon, const StatusNotifierItem* item) {
    const bool wanted = qtIcons == QtIcons::XEmbed && !(item && item->Shown());
    if (icon->isVisible() != wanted)
        icon->setVisible(wanted);
}

bool add(const NotifyIconData& data) {
    if (!data.hWnd || findLive(data.hWnd, data.uID) != liveIcons().end())
        return false;

    watchForXEmbed();
    // A child of its window, so it never outlives the window it reports to.
    auto* icon = new QSystemTrayIcon(visibleIcon(data), data.hWnd);
    learnQtIcons(icon, data.hWnd);
    if (data.uFlags & NIF_TIP)
        icon->setToolTip(data.szTip);
    auto* item = new StatusNotifierItem(icon);
    item->SetIcon(icon->icon());
    item->SetToolTip(icon->toolTip());
    const auto exported = std::make_shared<ExportedMenu>();
    liveIcons().push_back({data.hWnd, data.uID, icon, exported, item});
    QObject::connect(icon, &QObject::destroyed, [icon] {
        std::erase_if(liveIcons(), [icon](const LiveIcon& live) { return live.icon == icon; });
    });

    auto* target = dynamic_cast<TrayMessageTarget*>(data.hWnd);
    if ((data.uFlags & NIF_MESSAGE) && target) {
        const quint32 callback = data.uCallbackMessage;
        QObject::connect(
            icon, &QSystemTrayIcon::activated, icon,
            [icon, exported, target, callback](QSystemTrayIcon::ActivationReason reason) {
                post(icon, exported, target, callback, reason, icon->geometry().isValid());
            });
        QObject::connect(
            item, &StatusNotifierItem::Activated, icon,
            [icon, exported, target, callback](QSystemTrayIcon::ActivationReason reason) {
                post(icon, exported, target, callback, reason, false);
            });
    }
    const std::weak_ptr<ExportedMenu> weak = exported;
    QObject::connect(item, &StatusNotifierItem::HostMenuOpened, icon, [weak] {
        if (const auto state = weak.lock())
            state->hostOpened = CurrentClock().Now();
    });
    QObject::connect(item, &StatusNotifierItem::HostMenuClosed, icon, [weak] {
        if (const auto state = weak.lock())
            state->hostOpened = QDateTime();
    });
    QObject::connect(item, &StatusNotifierItem::ShownChanged, icon, [icon, item] {
        placeXEmbed(icon, item);
        checkTrayArea();
    });
    placeXEmbed(icon, item);
    trayAreaShown = SystemTrayAvailable();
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

bool SetNotifyIconMenu(const QWidget* hWnd, quint32 uID, QMenu* menu) {
    const auto it = findLive(hWnd, uID);
    if (it == liveIcons().end())
        return false;
    ExportedMenu& exported = *it->exported;
    if (exported.menu)
        QObject::disconnect(exported.menu, nullptr, it->icon, nullptr);
    // A host's opening of the old menu says nothing about the new one.
    exported.menu = menu;
    exported.hostOpened = QDateTime();
    followHost(it->icon, it->exported);
    it->item->SetMenu(menu);
    // Qt's own icon on the bus is never shown, and changing its menu would connect it to
    // the bus (waiting for the bus) for nothing.
    if (!xembedTray && qtIcons != QtIcons::OnTheBus)
        it->icon->setContextMenu(menu);
    return true;
}

// Known without asking anyone: whether a StatusNotifierItem host shows an icon of ours (the
// bus's answers so far), or Qt's icon sits in an XEmbed tray (its window is shown there).
// A stuck session bus never holds up the caller.
bool SystemTrayAvailable() {
    if (const auto& available = CurrentServices().systemTrayAvailable)
        return available();
    for (const LiveIcon& live : liveIcons()) {
        if (live.item->Shown())
            return true;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWidget* window) {
        return window->inherits("QSystemTrayIconSys") && window->isVisible();
    });
}

} // namespace platform
