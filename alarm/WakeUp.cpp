#include "app/Unit1.h"

#include "alarm/AlarmCheck.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Logind.h"
#include "platform/WakeAlarm.h"

namespace {
// The machine wakes this long before the wake minute, so that the sound devices (a
// Bluetooth speaker too) are back when it begins; from then on it is kept awake.
constexpr int kWakeLeadSeconds = 60;
// A wake closer than this may be past before the helper has read it.
constexpr int kLeastAheadSeconds = 5;
} // namespace

// While the alarm is armed: the machine set to wake shortly before the next wake minute,
// and kept from sleeping from then until the alarm is answered or disarmed; never else.
void TForm1::KeepWakeUp(const QDateTime& now) {
    if (!CheckBox3->Checked()) {
        wakeAlarm_->Set(std::nullopt);
        logind_->HoldAwake(false, {});
        return;
    }
    const QDateTime next = alarmCheck_->NextWake(now, SpinEdit1->Value(), SpinEdit2->Value());
    if (!next.isValid())
        return;
    const QDateTime wake = next.addSecs(-kWakeLeadSeconds);
    if (now.secsTo(wake) >= kLeastAheadSeconds)
        wakeAlarm_->Set(wake);
    else if (now.secsTo(next) >= kLeastAheadSeconds)
        wakeAlarm_->Set(next);
    logind_->HoldAwake(
        ringing_ > 0 || now >= wake,
        QStringLiteral("Будильник на %1").arg(next.toString(QStringLiteral("HH:mm"))));
}

// On a resume the clock is checked at once, not at the next tick, which counts only the
// time the machine was awake.
void TForm1::LogindResume() {
    qCInfo(platform::lcAlarm, "the machine has resumed: the alarm is checked now");
    if (Timer1->Enabled())
        Timer1Timer();
}
