#include "toolkit/Timer.h"

#include "toolkit/Clock.h"

namespace toolkit {

TTimer::TTimer() : ticker_(Clock::Current().CreateTicker()) {
    ticker_->OnTick = [this] { OnTimer.Fire(); };
}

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
    if (enabled_ && interval_ > 0)
        ticker_->Start(interval_);
    else
        ticker_->Stop();
}

} // namespace toolkit
