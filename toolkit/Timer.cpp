#include "toolkit/Timer.h"

#include "platform/Clock.h"

namespace toolkit {

TTimer::TTimer() = default;

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    update();
}

void TTimer::SetInterval(int ms) {
    if (ms == interval_)
        return;
    interval_ = ms;
    update();
}

void TTimer::update() {
    if (!enabled_ || interval_ <= 0) {
        if (ticker_)
            ticker_->Stop(); // kept: this may be its own tick's handler
        return;
    }
    // Ticks come from the clock in use when the timer starts, whenever it was made.
    platform::Clock& clock = platform::CurrentClock();
    if (!ticker_ || tickerClock_ != clock.Identity()) {
        ticker_ = clock.CreateTicker();
        ticker_->OnTick = [this] { OnTimer.Fire(); };
        tickerClock_ = clock.Identity();
    }
    ticker_->Start(interval_);
}

} // namespace toolkit
