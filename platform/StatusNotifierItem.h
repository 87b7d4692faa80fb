#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <optional>

class QMenu;

namespace platform {

class DBusMenuExporter;
class StatusNotifierWatch;

// The icon as desktops that follow the StatusNotifierItem rules show it (KDE Plasma, Xfce,
// waybar, GNOME with the AppIndicator extension): an object on a session-bus connection of
// its own, registered with the desktop's watcher whenever one is there (a panel that
// starts after the program, or restarts), its menu exported over DBusMenu. Its unique
// name leaves the bus with it, and the desktop takes the icon away. The connection is made
// at the loop's turn after it is created; nothing here waits on the bus after that.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    // Inert (never shown) when the session bus cannot be reached.
    explicit StatusNotifierItem(QObject* parent);
    ~StatusNotifierItem() override;

    void SetIcon(const QIcon& icon);
    void SetToolTip(const QString& tip);
    // The menu the desktop draws; nullptr for none.
    void SetMenu(QMenu* menu);

    // Whether a desktop shows it now, as far as the bus has told.
    bool Shown() const;

    QIcon Icon() const { return icon_; }
    QString ToolTip() const { return toolTip_; }
    QString MenuPath() const;

Q_SIGNALS:
    // The desktop's activations: Activate (Trigger), SecondaryActivate (MiddleClick),
    // ContextMenu (Context).
    void Activated(QSystemTrayIcon::ActivationReason reason);
    // The desktop is about to draw the exported menu, and has closed it.
    void HostMenuOpened();
    void HostMenuClosed();
    void ShownChanged(bool shown);

    // For the bus.
    void NewIcon();
    void NewToolTip();

private:
    void connectToBus();

    QString connectionName_;
    // None while no session bus is known: even an unconnected QDBusConnection starts Qt's
    // bus thread.
    std::optional<QDBusConnection> bus_;
    QIcon icon_;
    QString toolTip_;
    DBusMenuExporter* menu_ = nullptr;
    QPointer<QMenu> menuToExport_; // given before the connection was made
    StatusNotifierWatch* watch_ = nullptr;
};

} // namespace platform
