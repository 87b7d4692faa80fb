#include "app/Unit1.h"

#include "system/SoundKeeper.h"

SoundKeeper& TForm1::Sound() {
    if (!sound_) {
        sound_ = std::make_unique<SoundKeeper>(
            [this](int position) { TrackBar1->SetPosition(position); });
        // Tells a level the user chose from one the capture showed.
        TrackBar1->OnChange = [this] {
            if (sound_)
                sound_->SliderChanged();
        };
    }
    return *sound_;
}

// The levels found are levelled to the left channel, set back and shown on the slider.
// A server that answers late, or only later, is asked again in the background.
void TForm1::CaptureStartUpVolume() {
    Sound().CaptureStartUpVolume();
}
