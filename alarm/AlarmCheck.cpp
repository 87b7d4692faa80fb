#include "alarm/AlarmCheck.h"

#include <utility>

namespace {
// A skipped wake minute still fires while it is less than this far in the past.
constexpr qint64 kLateLimitMs = 60 * 60 * 1000;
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
    const QDateTime start(day, wake);
    const bool skipped = previous.isValid() && start.isValid() && previous < start &&
                         start.msecsTo(now) < kLateLimitMs;
    if (!inside && !skipped)
        return false;
    firedDay_ = day;
    firedTime_ = wake;
    return true;
}
