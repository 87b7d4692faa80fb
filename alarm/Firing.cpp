#include "app/Unit1.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "system/SoundKeeper.h"
#include "toolkit/MessageBox.h"

// The alarm itself: the level and the sound, then the message. What the sound server
// cannot give at once follows as soon as it answers, while the alarm stays armed.
void TForm1::FireAlarm() {
    // Kept awake until the box is answered, also through an exception on the way.
    ++ringing_;
    KeepWakeUp(platform::CurrentClock().Now());
    struct Answered {
        TForm1* form;
        ~Answered() {
            --form->ringing_;
            form->KeepWakeUp(platform::CurrentClock().Now());
        }
    } answered{this};
    qCInfo(platform::lcAlarm, "the alarm fires (wake time %02d:%02d): %s",
           static_cast<int>(SpinEdit1->Value()), static_cast<int>(SpinEdit2->Value()),
           !CheckBox2->Checked()  ? "message only"
           : CheckBox4->Checked() ? "looped sound and message"
                                  : "sound once and message");
    if (CheckBox2->Checked()) {
        AlarmSound::Request request;
        request.level = Sound().AlarmLevel(TrackBar1->Position());
        request.name = Edit1->Text();
        request.loop = CheckBox4->Checked();
        // Returns at once for a loop; for a sound played once, when it has ended.
        Sound().FireAlarm(std::move(request));
    }
    toolkit::MessageBox(Edit2->Text(), QStringLiteral("Рассветник"));
}

// Disarming ends a looping sound and puts the outputs back, as the two boxes say: each output
// the program changed gets what it had (the start-up levels on the one found at start-up),
// and one the alarm unmuted is muted again. Each call is queued after the alarm's own, and
// none waits for the server.
void TForm1::SilenceAlarm() {
    qCInfo(platform::lcAlarm, "the alarm is silenced%s",
           CheckBox5->Checked() ? "; the outputs are put back" : "");
    toolkit::WithdrawMessageNotifications();
    Sound().EndAlarm();
    if (CheckBox2->Checked())
        StopPlayback();
    Sound().RestoreOutputs(CheckBox5->Checked());
}
