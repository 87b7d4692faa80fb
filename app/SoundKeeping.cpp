#include "app/Unit1.h"

#include "system/SoundKeeper.h"

SoundKeeper& TForm1::Sound() {
    return *sound_;
}

// The levels found are levelled to the left channel, set back and shown on the slider.
// A server that answers late, or only later, is asked again in the background.
void TForm1::CaptureStartUpVolume() {
    Sound().CaptureStartUpVolume();
}
