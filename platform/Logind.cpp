#include "platform/Logind.h"

#include "platform/Log.h"
#include "platform/Services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

Logind::Logind(QObject* parent) : QObject(parent) {
    const std::optional<QString>& address = CurrentServices().systemBus;
    if (address && address->isEmpty())
        return;
    const QDBusConnection bus =
        address ? QDBusConnection::connectToBus(*address, QStringLiteral("dawnling-system-bus"))
                : QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    bus_ = std::make_unique<QDBusConnection>(bus);
    connected_ =
        bus_->connect(kLogindService, kLogindPath, kLogindManager,
                      QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
}

Logind::~Logind() {
    release();
}

void Logind::PrepareForSleep(bool start) {
    qCDebug(lcAlarm, "the machine %s", start ? "goes to sleep" : "has resumed");
    if (!start && OnResume)
        OnResume();
}

void Logind::HoldAwake(bool hold, const QString& why) {
    if (hold == wanted_)
        return;
    wanted_ = hold;
    if (!hold) {
        release();
        return;
    }
    if (!connected_ || asking_ || inhibitor_ >= 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("handle-lid-switch:sleep:idle") << QStringLiteral("Dawnling") << why
         << QStringLiteral("block");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                asking_ = false;
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *answer;
                if (reply.isError()) {
                    qCWarning(lcAlarm, "the machine may go to sleep before the alarm: %s",
                              qPrintable(reply.error().message()));
                    return;
                }
                // Let go of at once when it is no longer wanted (a disarm while the call
                // was on its way): the reply's own copy closes with it.
                if (!wanted_)
                    return;
                inhibitor_ = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                qCInfo(lcAlarm, "the machine is kept awake for the alarm");
            });
}

void Logind::release() {
    if (inhibitor_ < 0)
        return;
    ::close(inhibitor_);
    inhibitor_ = -1;
    qCInfo(lcAlarm, "the machine may sleep again");
}

} // namespace platform
