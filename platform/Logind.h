#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;

namespace platform {

// The login manager (logind, org.freedesktop.login1 on the system bus): tells when the
// machine has resumed from suspend, and keeps it from going back to sleep while the alarm
// needs it awake. Every call is asynchronous; without a system bus or logind nothing
// happens and nothing is said.
class Logind : public QObject {
    Q_OBJECT
public:
    explicit Logind(QObject* parent = nullptr);
    // Lets go of a held inhibitor.
    ~Logind() override;

    // Holds the inhibitor of sleep, the lid switch and idle ("block") while `hold` is
    // true; lets go of it at once when it is false.
    void HoldAwake(bool hold, const QString& why);

    // The machine has just resumed from suspend or hibernation.
    std::function<void()> OnResume;

private Q_SLOTS:
    void PrepareForSleep(bool start);

private:
    void release();

    std::unique_ptr<QDBusConnection> bus_;
    bool connected_ = false;
    bool wanted_ = false; // the inhibitor is wanted now
    bool asking_ = false; // an Inhibit call is on its way
    int inhibitor_ = -1;  // the held inhibitor's descriptor
};

} // namespace platform
