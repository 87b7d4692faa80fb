#include "platform/Clock.h"

#include "platform/Services.h"

#include <QTimer>

#include <atomic>

namespace platform {

namespace {

class QtTicker final : public Ticker {
public:
    QtTicker() {
        // Precise: a coarse timer may come up to 5 % late, half a second of a 10-second
        // check, enough to miss the last seconds of the wake minute.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Started afresh: Qt delivers no tick of a timer whose previous tick is
            // still being handled (QTimerInfoList::activateTimers), and a handler may
            // wait in a box for hours while its timer should go on ticking.
            timer_.start();
            if (OnTick)
                OnTick();
        });
    }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }
    QObject* Timer() { return &timer_; }

private:
    QTimer timer_;
};

} // namespace

QObject* TickerTimer(Ticker& ticker) {
    auto* real = dynamic_cast<QtTicker*>(&ticker);
    return real ? real->Timer() : nullptr;
}

Clock::Clock() {
    static std::atomic<quint64> next{1};
    identity_ = next++;
}

QDateTime SystemClock::Now() const {
    return QDateTime::currentDateTime();
}

std::unique_ptr<Ticker> SystemClock::CreateTicker() {
    return std::make_unique<QtTicker>();
}

Clock& CurrentClock() {
    static SystemClock system;
    Clock* chosen = CurrentServices().clock;
    return chosen ? *chosen : system;
}

} // namespace platform
