#include "app/Unit1.h"

#include "platform/Clock.h"
#include "system/Sound.h"
#include "toolkit/MessageBox.h"

void TForm1::Timer1Timer() {
    const QTime now = platform::CurrentClock().Now().time();
    if (SpinEdit1->Value() != now.hour())
        return;
    if (SpinEdit2->Value() != now.minute())
        return;
    // Off before anything else, so no later tick can fire a second time.
    Timer1->SetEnabled(false);
    if (CheckBox2->Checked()) {
        const auto level = static_cast<quint16>(TrackBar1->Position());
        SetWaveVolume(level, level);
        if (CheckBox4->Checked())
            PlayLooped(Edit1->Text());
        else
            PlayOnce(Edit1->Text());
    }
    toolkit::MessageBox(Edit2->Text(), QStringLiteral("Рассветник"));
}

void TForm1::CheckBox3Click() {
    Timer1->SetEnabled(CheckBox3->Checked());
    if (CheckBox3->Checked()) {
        N3->SetCaption(QStringLiteral("Выключить"));
        return;
    }
    N3->SetCaption(QStringLiteral("Включить"));
    if (CheckBox2->Checked())
        StopPlayback();
    if (CheckBox5->Checked())
        SetWaveVolume(SavedLeftVolume, SavedRightVolume);
}

void TForm1::N3Click() {
    CheckBox3->SetChecked(!CheckBox3->Checked());
}
