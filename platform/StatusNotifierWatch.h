#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCall;
class QDBusServiceWatcher;

namespace platform {

// Keeps an item registered with the desktop's StatusNotifierItem watcher
// (org.kde.StatusNotifierWatcher): at once when one is there, and again whenever one
// appears on the bus (a panel that starts after the program, or restarts). Learns whether
// a host shows the registered item (the watcher has a host) from the bus's answers and
// signals. Every call is asynchronous: a stuck bus never holds up the caller, who gets
// what is known.
class StatusNotifierWatch final : public QObject {
    Q_OBJECT
public:
    // The item is the connection's own unique name (its object at /StatusNotifierItem).
    StatusNotifierWatch(const QDBusConnection& bus, QObject* parent);

    // Registered with a watcher that has a host.
    bool Shown() const { return registered_ && hostRegistered_; }

Q_SIGNALS:
    void ShownChanged(bool shown);

private Q_SLOTS:
    void HostRegistered();
    void HostUnregistered();

private:
    void Register();
    void AskForHost();
    void Set(bool registered, bool hostRegistered);
    void WhenAnswered(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_;
    unsigned attempt_ = 0; // answers to an earlier watcher's calls are stale
    bool registered_ = false;
    bool hostRegistered_ = false;
};

} // namespace platform
