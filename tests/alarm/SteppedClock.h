#pragma once

#include "support/ManualClock.h"
#include "support/ScopedServices.h"

// A wall clock that can be stepped, over the timers of a manual clock. A step moves only
// the wall clock, as a time synchronisation, a manual change or a resume does: the
// timers, which run on the monotonic clock, go on from where they were.
class SteppedClock : public platform::Clock {
public:
    explicit SteppedClock(testing_support::ManualClock& timers) : timers_(timers) {
        services_->clock = this;
    }

    QDateTime Now() const override { return timers_.Now().addMSecs(offsetMs_); }
    std::unique_ptr<platform::Ticker> CreateTicker() override { return timers_.CreateTicker(); }

    // Time passing: the wall clock and the timers together.
    void Advance(qint64 ms) { timers_.Advance(ms); }
    // The wall clock jumps to `wall`; the timers do not notice.
    void StepTo(const QDateTime& wall) { offsetMs_ += Now().msecsTo(wall); }

private:
    testing_support::ManualClock& timers_;
    qint64 offsetMs_ = 0;
    testing_support::ScopedServices services_;
};
