// The start-up volume capture through the sound seam: the levels found, levelled to
// the left channel, set back and shown on the slider.
#include "app/Unit1.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"
#include "system/Sound.h"

#include <gtest/gtest.h>

namespace {

struct CaptureCase {
    const char* name;
    bool deviceExists;
    bool hasVolumeControl;
    quint32 found;
    quint16 saved;
    const char* setTo;
    int slider;
};

TEST(StartUpCapture, LevelsTheOutputAndShowsItOnTheSlider) {
    const CaptureCase cases[] = {
        {"left 50000, right 30000", true, true, (30000u << 16) | 50000u, 50000, "volume c350c350",
         50000},
        {"full volume", true, true, 0xFFFFFFFFu, 65535, "volume ffffffff", 60000},
        {"right louder than left", true, true, (65535u << 16) | 1000u, 1000, "volume 03e803e8",
         1000},
        {"no device", false, true, 0x12345678u, 0, "volume 00000000", 0},
        {"no volume control", true, false, 0x12345678u, 0, "volume 00000000", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        testing_support::SoundRecorder sound(&log);
        sound.deviceExists = c.deviceExists;
        sound.hasVolumeControl = c.hasVolumeControl;
        sound.deviceVolume = c.found;
        const testing_support::ScopedSavedLevels saved(0, 0);
        TForm1 form;
        form.FormCreate();
        EXPECT_EQ(SavedLeftVolume, c.saved);
        EXPECT_EQ(SavedRightVolume, c.saved);
        EXPECT_EQ(log, QStringList({c.setTo}));
        EXPECT_EQ(form.TrackBar1->Position(), c.slider);
        form.FormDestroy();
    }
}

TEST(StartUpCapture, GetWaveVolumeLeavesOutputsAloneOnFailure) {
    QStringList log;
    testing_support::SoundRecorder sound(&log);
    sound.hasVolumeControl = false;
    quint16 left = 7, right = 9;
    EXPECT_FALSE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 9);
    sound.hasVolumeControl = true;
    sound.deviceVolume = 0xABCD1234u;
    EXPECT_TRUE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 0x1234);
    EXPECT_EQ(right, 0xABCD);
}

TEST(StartUpCapture, SetWaveVolumePacksLeftLowRightHigh) {
    QStringList log;
    testing_support::SoundRecorder sound(&log);
    SetWaveVolume(0x1234, 0xABCD);
    EXPECT_EQ(log, QStringList({"volume abcd1234"}));
}

} // namespace
