#include "alarm/AlarmCheck.h"

#include <utility>

namespace {
// A skipped wake minute still fires while it is less than this far in the past.
constexpr qint64 kLateLimitMs = 60 * 60 * 1000;

// When the wake minute of `day` begins. A wake time inside the hour skipped at the start
// of summer time has no valid local time that day; its minute begins with the first
// valid one after it, the moment of the jump, so the first check after the jump fires.
QDateTime WakeStart(const QDate& day, const QTime& wake) {
    const int wakeMinute = wake.msecsSinceStartOfDay() / 60000;
    for (int minutes = 0; minutes <= 24 * 60; ++minutes) { // a gap never lasts a day
        const int at = wakeMinute + minutes;
        const QDateTime start(day.addDays(at / (24 * 60)),
                              QTime(0, 0).addSecs(at % (24 * 60) * 60));
        if (start.isValid())
            return start;
    }
    return {};
}
} // namespace

void AlarmCheck::Arm(const QDateTime& now) {
    lastSeen_ = now;
    firedDay_ = QDate();
    firedTime_ = QTime();
}

bool AlarmCheck::Due(const QDateTime& now, int hour, int minute) {
    const QDateTime previous = std::exchange(lastSeen_, now);
    const QTime wake(hour, minute);
    if (!wake.isValid()) // 24 and 60 stand only inside the fields' own handlers
        return false;
    // The latest wake minute at or before now, named by its local day and time, so a
    // repeated hour at the end of summer time is still one wake minute.
    const QDate day = now.time() >= wake ? now.date() : now.date().addDays(-1);
    if (day == firedDay_ && wake == firedTime_)
        return false;
    const bool inside = now.time().hour() == hour && now.time().minute() == minute;
    const QDateTime start = WakeStart(day, wake);
    const bool skipped = previous.isValid() && start.isValid() && previous < start &&
                         start.msecsTo(now) < kLateLimitMs;
    if (!inside && !skipped)
        return false;
    firedDay_ = day;
    firedTime_ = wake;
    return true;
}

QDateTime AlarmCheck::NextWake(const QDateTime& now, int hour, int minute) const {
    const QTime wake(hour, minute);
    if (!wake.isValid())
        return {};
    const QDateTime today = WakeStart(now.date(), wake);
    const bool fired = now.date() == firedDay_ && wake == firedTime_;
    if (today.isValid() && !fired && now < today.addSecs(60))
        return today;
    return WakeStart(now.date().addDays(1), wake);
}
