#pragma once

#include "toolkit/Event.h"

#include <QtGlobal>
#include <memory>

namespace platform {
class Ticker;
}

namespace toolkit {

// Setting Enabled to its current value does nothing; switching it on starts a fresh
// full interval.
class TTimer {
public:
    TTimer();
    ~TTimer();

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return interval_; }
    void SetInterval(int ms);

    TNotifyEvent OnTimer;

private:
    void update();

    bool enabled_ = false; // components here are laid out disabled
    int interval_ = 1000;
    std::unique_ptr<platform::Ticker> ticker_;
    quint64 tickerClock_ = 0; // the identity of the clock that made ticker_
};

} // namespace toolkit
