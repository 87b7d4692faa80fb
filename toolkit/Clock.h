#pragma once

#include <QDateTime>
#include <functional>
#include <memory>

namespace toolkit {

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

// Wall clock and timers behind one seam, so alarm and repeat tests never sleep.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0; // local wall-clock time
    virtual std::unique_ptr<Ticker> CreateTicker() = 0;

    // The clock in use; the system clock unless a test installed another.
    static Clock& Current();
    // Installs a clock (not owned); nullptr returns to the system clock.
    static void Install(Clock* clock);
};

class SystemClock : public Clock {
public:
    QDateTime Now() const override;
    std::unique_ptr<Ticker> CreateTicker() override;
};

} // namespace toolkit
