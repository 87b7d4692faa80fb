#include "platform/StatusNotifierWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <utility>

namespace platform {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

StatusNotifierWatch::StatusNotifierWatch(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus),
      watcher_(
          new QDBusServiceWatcher(kWatcher, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // A watcher that went knows nothing of the item any longer; a new one is
                // told of it.
                ++attempt_;
                Set(false, false);
                if (!newOwner.isEmpty())
                    Register();
            });
    // From whichever watcher sends them: no name to look up, nothing to wait for.
    bus_.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"),
                 this, SLOT(HostRegistered()));
    bus_.connect(QString(), kWatcherPath, kWatcher,
                 QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(HostUnregistered()));
    Register();
}

void StatusNotifierWatch::Register() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
    call.setArguments({bus_.baseService()});
    // No watcher is started for it: the one the desktop starts is waited for.
    call.setAutoStartService(false);
    const unsigned attempt = attempt_;
    WhenAnswered(bus_.asyncCall(call), [this, attempt](const QDBusMessage& reply) {
        // No watcher yet (its appearance registers the item), or an answer of one gone.
        if (attempt != attempt_ || reply.type() != QDBusMessage::ReplyMessage)
            return;
        Set(true, hostRegistered_);
        AskForHost();
    });
}

void StatusNotifierWatch::AskForHost() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call.setArguments({kWatcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    call.setAutoStartService(false);
    const unsigned attempt = attempt_;
    WhenAnswered(bus_.asyncCall(call), [this, attempt](const QDBusMessage& reply) {
        if (attempt != attempt_ || reply.type() != QDBusMessage::ReplyMessage ||
            reply.arguments().isEmpty())
            return;
        const bool host =
            qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
        Set(registered_, host);
    });
}

void StatusNotifierWatch::HostRegistered() {
    Set(registered_, true);
}

void StatusNotifierWatch::HostUnregistered() {
    AskForHost(); // another host may still be there
}

void StatusNotifierWatch::Set(bool registered, bool hostRegistered) {
    const bool was = Shown();
    registered_ = registered;
    hostRegistered_ = hostRegistered;
    if (Shown() != was)
        Q_EMIT ShownChanged(Shown());
}

// The answer on this thread, unless the watch is gone by then.
void StatusNotifierWatch::WhenAnswered(const QDBusPendingCall& call,
                                       std::function<void(const QDBusMessage&)> done) {
    auto* pending = new QDBusPendingCallWatcher(call, this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [pending, done = std::move(done)] {
        pending->deleteLater();
        done(pending->reply());
    });
}

} // namespace platform
