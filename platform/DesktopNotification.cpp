/*
 * Shows one critical notification through the desktop's service and takes it back on request. Show
 * asks for the server's capabilities, the answer leads to notify, and the answer to that brings
 * the id by which the notification can be closed and its signals recognised. Withdraw may come at
 * any point of this chain, so the id and the withdrawn flag sit in a shared state that the pending
 * reply keeps alive.
 */
#include "platform/DesktopNotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <utility>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr uchar kCritical = 2; // urgency: shown over everything, kept until answered

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// The reply handed to done on this thread, whenever it comes, also after the notification
// that asked is gone (its state lives on with the call).
void whenAnswered(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Owned by the application, not by the notification, so that the reply still arrives after the
    // notification is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         if (!watcher->isError())
                             done(watcher->reply());
                     });
}

QString escapeMarkup(const QString& text) {
    return text.toHtmlEscaped(); // &, <, > and quotes
}

} // namespace

// An id of 0 means there is nothing to close: not yet answered, already closed, or never shown.
// Once set, withdrawn stays set.
struct DesktopNotification::State {
    uint id = 0;
    bool withdrawn = false;
};

DesktopNotification::DesktopNotification(QString summary, QString body, QObject* parent)
    : QObject(parent), summary_(std::move(summary)), body_(std::move(body)),
      state_(std::make_shared<State>()) {}

DesktopNotification::~DesktopNotification() {
    Withdraw();
}

void DesktopNotification::Show() {
    if (shown_)
        return;
    shown_ = true;
    // Servers that take markup would read a message such as "<b>" or "&amp;" as markup.
    const QPointer<DesktopNotification> self = this;
    // A weak pointer is enough here: if the notification is gone by now, nothing has been shown
    // yet and nothing needs closing.
    whenAnswered(call(QStringLiteral("GetCapabilities")), [self](const QDBusMessage& reply) {
        const QStringList capabilities = reply.arguments().value(0).toStringList();
        if (self)
            self->notify(capabilities.contains(QStringLiteral("body-markup")));
    });
}

void DesktopNotification::notify(bool markup) {
    if (state_->withdrawn)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The signals are connected before Notify is sent, so that none is missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(closed(uint, uint)));
    QDBusMessage message = call(QStringLiteral("Notify"));
    QVariantMap hints;
    // The server expects a byte here, hence the uchar constant.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCritical));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("dawnling"));
    // A resident notification stays after its action is chosen, until it is withdrawn or closed.
    hints.insert(QStringLiteral("resident"), true);
    message << QStringLiteral("Dawnling") << uint(0) << QStringLiteral("dawnling") << summary_
            << (markup ? escapeMarkup(body_) : body_)
            << QStringList{kDefaultAction, QStringLiteral("Показать")} << hints
            << int(0); // never expires by itself
    // Holds the state, not the object: the server may already be showing the notification when its
    // owner is destroyed, and the late id is then needed to close it.
    whenAnswered(message, [state = state_](const QDBusMessage& reply) {
        state->id = reply.arguments().value(0).toUInt();
        if (state->withdrawn) // withdrawn while the server was still answering
            close(*state);
    });
}

void DesktopNotification::close(State& state) {
    if (state.id == 0)
        return;
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    // The id is cleared as it is sent, so a Withdraw followed by the destructor sends one request
    // only.
    message << std::exchange(state.id, 0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(message);
}

void DesktopNotification::Withdraw() {
    // Set before closing: while the id is still unknown, close does nothing, and the reply to
    // Notify finishes the job.
    state_->withdrawn = true;
    close(*state_);
}

// The server may signal other programs' notifications too, so the id is compared; 0 is ruled out
// because it is also the value before the reply.
void DesktopNotification::actionInvoked(uint id, const QString& action) {
    if (id != 0 && id == state_->id && action == kDefaultAction && OnActivated)
        OnActivated();
}

void DesktopNotification::closed(uint id, uint) {
    if (id != 0 && id == state_->id)
        state_->id = 0; // gone from the screen; nothing left to withdraw
}

} // namespace platform
