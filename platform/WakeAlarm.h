#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class QProcess;

namespace platform {

// Wakes the machine from suspend at a moment, through the helper dawnling-wake (it holds
// a CLOCK_REALTIME_ALARM timer, which takes a capability this program never has). Each
// moment is one run of the helper; closing its standard input ends it and the wake with
// it, so the wake also ends when this program does, however it ends. Where the helper is
// missing or cannot wake the machine, one journal line says so and nothing else changes.
class WakeAlarm : public QObject {
    Q_OBJECT
public:
    explicit WakeAlarm(QObject* parent = nullptr);
    // Cancels the wake.
    ~WakeAlarm() override;

    // Wakes the machine at `moment`, or at no time.
    void Set(const std::optional<QDateTime>& moment);

private:
    void start(qint64 seconds);
    void finish(QProcess* helper);
    void replied(QProcess* helper);
    void cannotWake(const QString& why);

    QProcess* helper_ = nullptr;
    qint64 moment_ = -1;
    bool unavailable_ = false; // said once; not tried again in this run
    bool noWakeClockSaid_ = false;
};

// The helper: the one next to the program (a build folder), else the installed one.
// Empty when there is none.
QString WakeHelperPath();

} // namespace platform
