#include "app/Unit1.h"

#include "alarm/AlarmCheck.h"
#include "platform/Clock.h"

void TForm1::Timer1Timer() {
    const QDateTime now = platform::CurrentClock().Now();
    if (!alarmCheck_->Due(now, SpinEdit1->Value(), SpinEdit2->Value()))
        return;
    // The alarm stays armed while its box is ticked. The timer is started afresh because
    // Qt delivers no tick of a timer whose previous tick is still being handled
    // (QTimerInfoList::activateTimers), and this one is until the box below is dismissed:
    // the checks go on meanwhile, in the same 10-s rhythm.
    Timer1->SetEnabled(false);
    Timer1->SetEnabled(true);
    FireAlarm();
}

void TForm1::CheckBox3Click() {
    if (CheckBox3->Checked())
        alarmCheck_->Arm(platform::CurrentClock().Now());
    Timer1->SetEnabled(CheckBox3->Checked());
    if (CheckBox3->Checked()) {
        N3->SetCaption(QStringLiteral("Выключить"));
        return;
    }
    N3->SetCaption(QStringLiteral("Включить"));
    SilenceAlarm();
}

void TForm1::N3Click() {
    CheckBox3->SetChecked(!CheckBox3->Checked());
}
