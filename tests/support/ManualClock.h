#pragma once

#include "platform/Clock.h"
#include "support/ScopedServices.h"

#include <vector>

namespace testing_support {

// A clock that moves only when told: Advance fires every due tick in time order,
// with Now() showing the tick's own moment while it runs.
class ManualClock : public platform::Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(6, 0)));
    ~ManualClock() override;

    QDateTime Now() const override { return now_; }
    std::unique_ptr<platform::Ticker> CreateTicker() override;

    void Set(const QDateTime& now) { now_ = now; }
    void SetTime(const QTime& time) { now_.setTime(time); }
    void Advance(qint64 ms);
    // Whole seconds, one at a time, as the once-a-second retries come.
    void AdvanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i)
            Advance(1000);
    }

private:
    class ManualTicker;
    friend class ManualTicker;

    QDateTime now_;
    std::vector<ManualTicker*> tickers_;
};

// A manual clock in use for one scope.
class ScopedManualClock : public ManualClock {
public:
    explicit ScopedManualClock(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(6, 0)))
        : ManualClock(std::move(start)) {
        services_->clock = this;
    }

private:
    ScopedServices services_;
};

} // namespace testing_support
