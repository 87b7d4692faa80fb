#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// An urgent announcement through the desktop's notification service
// (org.freedesktop.Notifications on the session bus): desktops show it over fullscreen
// windows and on lock screens. Every call is asynchronous, so a bus that is slow or stuck
// never holds the window; without a notification service nothing happens. The body is
// plain text: where the service takes markup, what it could read as markup is escaped.
class DesktopNotification : public QObject {
    Q_OBJECT
public:
    DesktopNotification(QString summary, QString body, QObject* parent = nullptr);
    // Withdraws the notification.
    ~DesktopNotification() override;

    void Show();
    // Takes it off the screen (also one whose Show is still on its way).
    void Withdraw();

    // The user chose the notification itself (its default action).
    std::function<void()> OnActivated;

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);
    void closed(uint id, uint reason);

private:
    struct State; // outlives the notification while the server still answers
    static void close(State& state);
    void notify(bool markup);

    QString summary_;
    QString body_;
    std::shared_ptr<State> state_;
    bool shown_ = false;
};

} // namespace platform
