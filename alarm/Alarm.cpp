#include "app/Unit1.h"

#include "alarm/AlarmCheck.h"
#include "platform/Clock.h"

void TForm1::Timer1Timer() {
    const QDateTime now = platform::CurrentClock().Now();
    if (!alarmCheck_->Due(now, SpinEdit1->Value(), SpinEdit2->Value())) {
        KeepWakeUp(now);
        return;
    }
    // The alarm stays armed while its box is ticked: the checks go on while the box
    // below is open.
    FireAlarm();
}

void TForm1::CheckBox3Click() {
    if (CheckBox3->Checked())
        alarmCheck_->Arm(platform::CurrentClock().Now());
    Timer1->SetEnabled(CheckBox3->Checked());
    if (CheckBox3->Checked()) {
        N3->SetCaption(QStringLiteral("Выключить"));
        KeepWakeUp(platform::CurrentClock().Now());
        return;
    }
    N3->SetCaption(QStringLiteral("Включить"));
    KeepWakeUp(platform::CurrentClock().Now());
    SilenceAlarm();
}

void TForm1::N3Click() {
    CheckBox3->SetChecked(!CheckBox3->Checked());
}
