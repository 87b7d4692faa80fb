#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;

namespace platform {

class DBusMenuAdaptor;

// A menu exported over DBusMenu (com.canonical.dbusmenu) for a desktop that draws an
// icon's menu itself. The desktop reads the items' captions and states as they are now;
// every change of an item reaches it at once. A choice triggers the item at the next turn
// of the event loop, as a choice in the program's own popup does. The menu's own items
// only (no submenus: the program's menus have none).
class DBusMenuExporter final : public QObject {
    Q_OBJECT
public:
    DBusMenuExporter(const QDBusConnection& bus, const QString& path, QObject* parent);
    ~DBusMenuExporter() override;

    // nullptr: none is exported.
    void SetMenu(QMenu* menu);
    // Where the menu is, or "/NO_DBUSMENU" while there is none.
    QString Path() const;

Q_SIGNALS:
    // The desktop is about to draw the menu, and has closed it again.
    void HostOpened();
    void HostClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DBusMenuAdaptor;

    QDBusConnection bus_;
    QString path_;
    QPointer<QMenu> menu_;
    DBusMenuAdaptor* adaptor_;
    bool registered_ = false;
};

} // namespace platform
