#include "toolkit/Clock.h"

#include <QTimer>

namespace toolkit {

namespace {

class QtTicker final : public Ticker {
public:
    QtTicker() {
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (OnTick)
                OnTick();
        });
    }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

Clock* installed = nullptr;

} // namespace

Clock& Clock::Current() {
    static SystemClock system;
    return installed ? *installed : system;
}

void Clock::Install(Clock* clock) {
    installed = clock;
}

QDateTime SystemClock::Now() const {
    return QDateTime::currentDateTime();
}

std::unique_ptr<Ticker> SystemClock::CreateTicker() {
    return std::make_unique<QtTicker>();
}

} // namespace toolkit
