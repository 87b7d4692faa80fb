#include "platform/Clock.h"

#include <QAbstractEventDispatcher>

#include <gtest/gtest.h>

namespace {

// The alarm's check, the spin buttons' repeat and the retries tick on the real clock's
// ticker. A coarse timer may come half a second late on a 10-second interval, which can
// carry the last check of the wake minute past its end: the ticker is precise.
TEST(RealTicker, IsAPreciseQtTimer) {
    platform::SystemClock clock;
    const auto ticker = clock.CreateTicker();
    ticker->Start(10000);
    QObject* timer = platform::TickerTimer(*ticker);
    ASSERT_NE(timer, nullptr);
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(timer);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].timerType, Qt::PreciseTimer);
    EXPECT_EQ(timers[0].interval, 10000);
}

} // namespace
