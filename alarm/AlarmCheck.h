#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// What the alarm check remembers from one tick to the next: when it last looked at the
// clock, and the wake minute it last fired for.
class AlarmCheck {
public:
    // Arming: nothing fired yet, and the clock was last seen now.
    void Arm(const QDateTime& now);

    // One check of the clock against the wake time; true when the alarm fires now. It
    // fires while the clock is inside the wake minute, and also when that minute began
    // after the previous check and less than an hour ago: a clock step or a suspend
    // skipped it. It never fires twice for one wake minute, not even after the clock
    // steps back over it. A wake time in the hour skipped at the start of summer time
    // fires at the first check after the jump.
    bool Due(const QDateTime& now, int hour, int minute);

    // When the next wake minute that has not fired begins: today's while it has not
    // fired and is not over, otherwise tomorrow's. Invalid for an invalid wake time.
    QDateTime NextWake(const QDateTime& now, int hour, int minute) const;

private:
    QDateTime lastSeen_;
    QDate firedDay_;
    QTime firedTime_;
};
