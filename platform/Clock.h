#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace platform {

// A repeating tick source. The real one is a QTimer; tests step a manual one.
class Ticker {
public:
    virtual ~Ticker() = default;
    // (Re)starts with a fresh full interval.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;

    std::function<void()> OnTick;
};

// The Qt timer behind a ticker of the system clock, null for any other ticker: the
// event dispatcher's list of registered timers shows its kind.
QObject* TickerTimer(Ticker& ticker);

// Wall clock and timers behind one seam, so alarm and repeat tests never sleep.
class Clock {
public:
    Clock();
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0; // local wall-clock time
    virtual std::unique_ptr<Ticker> CreateTicker() = 0;

    // Tells clocks apart for the life of the process, also one made where another was.
    quint64 Identity() const { return identity_; }

private:
    quint64 identity_;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override;
    std::unique_ptr<Ticker> CreateTicker() override;
};

// The clock in use: the system clock unless the services name another.
Clock& CurrentClock();

} // namespace platform
