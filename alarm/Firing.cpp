#include "app/Unit1.h"

#include "system/Sound.h"
#include "toolkit/MessageBox.h"

// The alarm itself: the level and the sound, then the message.
void TForm1::FireAlarm() {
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

// Disarming ends a looping sound and puts the start-up levels back, as the two boxes say.
void TForm1::SilenceAlarm() {
    if (CheckBox2->Checked())
        StopPlayback();
    if (CheckBox5->Checked())
        SetWaveVolume(SavedLeftVolume, SavedRightVolume);
}
