// The start-up volume capture through the sound seam: the levels found, levelled to
// the left channel, set back and shown on the slider.
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"
#include "system/Sound.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using platform::MMSYSERR_NODRIVER;
using platform::MMSYSERR_NOERROR;
using platform::MMSYSERR_TIMEDOUT;

// One state of the output and what the capture must leave behind. `found` packs the left level in
// the low 16 bits and the right in the high 16; `saved` is expected on both channels.
struct CaptureCase {
    const char* name;
    bool deviceExists;
    bool hasVolumeControl;
    quint32 found;
    quint16 saved;
    const char* setTo;
    int slider;
};

// The left level goes to both channels: left 50000 is 0xc350, so the one call is "volume
// c350c350", whatever the right was. At full volume 65535 is saved and set while the slider shows
// 60000. Without a device or a volume control the found word must not leak through: both levels
// become 0.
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
        // Each row gets its own recorder, saved levels and form, so no row sees the log or the
        // levels of the one before.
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

// A failed read must not touch the caller's variables, so 7 and 9 have to survive it. On success
// 0xABCD1234 splits into left 0x1234 and right 0xABCD: the channels come back as found, and only
// the capture levels them.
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

// The two halves differ, so swapped channels would show as 1234abcd.
TEST(StartUpCapture, SetWaveVolumePacksLeftLowRightHigh) {
    QStringList log;
    testing_support::SoundRecorder sound(&log);
    SetWaveVolume(0x1234, 0xABCD);
    EXPECT_EQ(log, QStringList({"volume abcd1234"}));
}

// A sound server that cannot give the capture at start-up: what the capture does then,
// and once the server answers.
class LateCapture : public ::testing::Test {
protected:
    // FormCreate is left to each test, because the server's answer has to be chosen before the
    // capture runs in it.
    void SetUp() override {
        sound.deviceVolume = (30000u << 16) | 50000u;
        form = std::make_unique<TForm1>();
    }

    testing_support::ScopedManualClock clock;
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    testing_support::MessageBoxRecorder boxes;
    const testing_support::ScopedSavedLevels saved{0, 0, false};
    // Declared last, so it is destroyed first, while the clock, the recorder and the saved levels
    // it works with still exist.
    std::unique_ptr<TForm1> form;
};

struct LateCase {
    const char* name;
    quint32 answer;               // what the server gives at start-up
    bool deviceExists;            // whether it has an output then
    QStringList atStart;          // the capture's own calls then
    std::optional<int> userMoves; // the user's own slider position before the answer
    int slider;                   // the slider once the server with an output has answered
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds GetParam to the existing fixture; TestWithParam would bring in a second
// Test base.
class LateCaptureCases : public LateCapture, public ::testing::WithParamInterface<LateCase> {};

// The server fails at start-up, stays that way for 120 s, then answers. After a timeout nothing
// may be written; with no server or no output a level of 0 is asked for once. Neither counts as
// captured, so the tries go on until a real level is found.
TEST_P(LateCaptureCases, CapturesAsSoonAsAServerWithAnOutputAnswers) {
    const LateCase& c = GetParam();
    sound.answer = c.answer;
    sound.deviceExists = c.deviceExists;
    form->FormCreate();
    EXPECT_EQ(log, c.atStart) << "a server that did not answer in time must change no level";
    EXPECT_FALSE(SavedVolumeCaptured);
    EXPECT_EQ(form->TrackBar1->Position(), 0);

    // Still nothing while the server keeps silent, however long.
    clock.AdvanceSeconds(120);
    // The tries made meanwhile must not repeat the zero level, so the log is still exactly what
    // start-up left.
    EXPECT_EQ(log, c.atStart);
    // A move before the capture is the user's choice, and the late capture must not overwrite it:
    // with 20000 chosen, 50000 is still saved and set on the output, but the slider stays at
    // 20000.
    if (c.userMoves)
        form->TrackBar1->SetPosition(*c.userMoves);

    sound.answer = MMSYSERR_NOERROR;
    sound.deviceExists = true;
    // The next try falls within 5 s of the server's return.
    clock.AdvanceSeconds(5);
    EXPECT_EQ(log, c.atStart + QStringList{"volume c350c350"}) << "captured and levelled";
    EXPECT_TRUE(SavedVolumeCaptured);
    EXPECT_EQ(SavedLeftVolume, 50000);
    EXPECT_EQ(SavedRightVolume, 50000);
    EXPECT_EQ(form->TrackBar1->Position(), c.slider);

    // Captured once: no more asking.
    sound.deviceVolume = 0x11111111u;
    // Another capture would save 0x1111 and add a call. The saved level and a log just one call
    // longer than at start-up show that none came.
    clock.AdvanceSeconds(60);
    EXPECT_EQ(SavedLeftVolume, 50000);
    EXPECT_EQ(log.size(), c.atStart.size() + 1);
}

// The name of each case becomes part of its test's name, so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    , LateCaptureCases,
    ::testing::Values(
        LateCase{"SlowServer", MMSYSERR_TIMEDOUT, true, {}, std::nullopt, 50000},
        LateCase{"SlowServerUserMovedTheSlider", MMSYSERR_TIMEDOUT, true, {}, 20000, 20000},
        // The usual rule for no device first: levels of 0, nowhere to go.
        LateCase{"NoServerYet",
                 MMSYSERR_NODRIVER,
                 true,
                 {"volume 00000000 (no device)"},
                 std::nullopt,
                 50000},
        LateCase{"ServerWithoutOutputYet",
                 MMSYSERR_NOERROR,
                 false,
                 {"volume 00000000"},
                 std::nullopt,
                 50000},
        LateCase{"NoServerYetUserMovedTheSlider",
                 MMSYSERR_NODRIVER,
                 true,
                 {"volume 00000000 (no device)"},
                 30000,
                 30000}),
    [](const auto& info) { return std::string(info.param.name); });

// Disarming with the restore ticked normally writes the saved levels back. Before a capture these
// are only the initial 0, and writing them would silence the output. CheckBox2 is off, so the
// disarm makes no stop call and the log shows the restore alone.
TEST_F(LateCapture, ARestoreNeverWritesALevelThatWasNotCaptured) {
    sound.answer = MMSYSERR_TIMEDOUT;
    form->FormCreate();
    form->CheckBox2->SetChecked(false);
    form->CheckBox5->SetChecked(true);
    form->CheckBox3->SetChecked(true);
    // The disarm comes 3 s after start-up and the next try at 5 s, so the server is back but its
    // level is not yet known.
    clock.AdvanceSeconds(3);
    sound.answer = MMSYSERR_NOERROR; // answers only now, before the next try
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log, QStringList{}) << "the saved levels of 0 were never found";

    clock.AdvanceSeconds(2); // captured now
    ASSERT_TRUE(SavedVolumeCaptured);
    // The capture has just logged the same "volume c350c350" that the restore must make, so
    // without clearing, the check below could not tell the two apart.
    log.clear();
    form->CheckBox3->SetChecked(true);
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log, QStringList{"volume c350c350"});
}

struct MissingLevelCase {
    const char* name;
    QList<int> userMoves; // the slider's positions, one after the other
    QStringList firing;
};

void PrintTo(const MissingLevelCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingDeviceLevel : public LateCapture,
                           public ::testing::WithParamInterface<MissingLevelCase> {};

// A slider at 0 because nothing was captured differs from a 0 the user chose. Untouched, the
// firing plays without a volume call; moved to 40000, which is 0x9c40, it sets 9c409c40 first. The
// silent case goes to 40000 before 0, since the slider already stands at 0 and would not change.
TEST_P(MissingDeviceLevel, IsNeverTheAlarmsLevel) {
    // A server whose output cannot report a level: no capture, the slider at 0.
    sound.deviceExists = false;
    form->FormCreate();
    ASSERT_EQ(form->TrackBar1->Position(), 0);
    for (int position : GetParam().userMoves)
        form->TrackBar1->SetPosition(position);
    form->CheckBox2->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->Edit1->SetText("/s/ring.wav");
    form->SpinEdit1->SetValue(6);
    form->SpinEdit2->SetValue(0);
    // Drops what start-up asked, so the log holds the firing's calls alone.
    log.clear();
    form->CheckBox3->SetChecked(true);
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(log, GetParam().firing);
}

INSTANTIATE_TEST_SUITE_P(
    , MissingDeviceLevel,
    ::testing::Values(
        MissingLevelCase{"SliderUntouchedKeepsTheOutputsLevel", {}, {"play '/s/ring.wav' 9"}},
        MissingLevelCase{
            "TheUsersOwnLevelCounts", {40000}, {"volume 9c409c40", "play '/s/ring.wav' 9"}},
        MissingLevelCase{
            "TheUsersOwnSilenceCounts", {40000, 0}, {"volume 00000000", "play '/s/ring.wav' 9"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
