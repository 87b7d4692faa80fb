#include "app/Unit1.h"

#include "platform/Clock.h"

void TForm1::Timer1Timer() {
    const QTime now = platform::CurrentClock().Now().time();
    if (SpinEdit1->Value() != now.hour())
        return;
    if (SpinEdit2->Value() != now.minute())
        return;
    // Off before anything else, so no later tick can fire a second time.
    Timer1->SetEnabled(false);
    FireAlarm();
}

void TForm1::CheckBox3Click() {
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
