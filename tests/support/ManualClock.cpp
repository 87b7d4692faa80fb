#include "support/ManualClock.h"

#include <algorithm>

namespace testing_support {

class ManualClock::ManualTicker final : public platform::Ticker {
public:
    explicit ManualTicker(ManualClock* clock) : clock_(clock) { clock_->tickers_.push_back(this); }
    ~ManualTicker() override {
        if (clock_)
            std::erase(clock_->tickers_, this);
    }
    void Start(int intervalMs) override {
        interval_ = intervalMs;
        due_ = clock_->now_.addMSecs(intervalMs);
        active_ = true;
    }
    void Stop() override { active_ = false; }
    bool Active() const override { return active_; }

    ManualClock* clock_;
    int interval_ = 0;
    QDateTime due_;
    bool active_ = false;
};

ManualClock::ManualClock(QDateTime start) : now_(std::move(start)) {}

ManualClock::~ManualClock() {
    for (auto* t : tickers_)
        t->clock_ = nullptr;
}

std::unique_ptr<platform::Ticker> ManualClock::CreateTicker() {
    return std::make_unique<ManualTicker>(this);
}

void ManualClock::Advance(qint64 ms) {
    const QDateTime end = now_.addMSecs(ms);
    for (;;) {
        ManualTicker* next = nullptr;
        for (auto* t : tickers_)
            if (t->active_ && t->due_ <= end && (!next || t->due_ < next->due_))
                next = t;
        if (!next)
            break;
        now_ = next->due_;
        next->due_ = now_.addMSecs(std::max(1, next->interval_));
        if (next->OnTick)
            next->OnTick();
    }
    // A tick handler may have moved the clock further itself (nested Advance).
    now_ = std::max(now_, end);
}

} // namespace testing_support
