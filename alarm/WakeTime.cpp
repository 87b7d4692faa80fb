#include "app/Unit1.h"

#include "alarm/WakeWords.h"
#include "platform/Clock.h"

void TForm1::SpinEdit1Change() {
    if (const auto word = HourWord(SpinEdit1->Value()))
        Label1->SetCaption(*word);
    // 24 is allowed by the field only so that stepping up past 23 can wrap here.
    if (SpinEdit1->Value() == 24)
        SpinEdit1->SetValue(SpinEdit1->MinValue());
    KeepWakeUp(platform::CurrentClock().Now());
}

void TForm1::SpinEdit2Change() {
    const int minute = SpinEdit2->Value();
    if (minute > 60 || minute < 0)
        return;
    if (minute == 60) {
        // Carry: the hour first (it may wrap), then the minute back to 0.
        SpinEdit1->SetValue(SpinEdit1->Value() + 1);
        SpinEdit2->SetValue(SpinEdit2->MinValue());
        Label2->SetCaption(QStringLiteral("минут"));
        return;
    }
    if (const auto word = MinuteWord(minute))
        Label2->SetCaption(*word);
    KeepWakeUp(platform::CurrentClock().Now());
}
