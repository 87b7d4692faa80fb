// The alarm against a sound server that is slow, stops answering, goes away or keeps its
// output muted: the level and the sound are put in place as soon as the server lets
// them, for as long as the alarm stays armed, and the message never waits for them.
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using platform::MMSYSERR_NODRIVER;
using platform::MMSYSERR_NOERROR;
using platform::MMSYSERR_TIMEDOUT;
using platform::PlaybackState;

const QString kLoop = QStringLiteral("play '/s/ring.wav' 9");          // SND_ASYNC | SND_LOOP
const QString kOnce = QStringLiteral("play '/s/ring.wav' 20000");      // SND_FILENAME
const QString kOnceLater = QStringLiteral("play '/s/ring.wav' 20001"); // and SND_ASYNC
const QString kLevel = QStringLiteral("volume 75307530");              // the slider's 30000

class FiringRetry : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form->CheckBox2->SetChecked(true);
        form->Edit1->SetText("/s/ring.wav");
        form->TrackBar1->SetPosition(30000);
        form->SpinEdit1->SetValue(6);
        form->SpinEdit2->SetValue(0);
        boxes.during = [this](int n) {
            log << QStringLiteral("box %1").arg(n);
            if (whileBoxOpen)
                whileBoxOpen();
        };
    }

    // Fires at the first check, 10 s after arming at 05:59:55.
    void fire(bool loop) {
        form->CheckBox4->SetChecked(loop);
        clock.SetTime(QTime(5, 59, 55));
        form->CheckBox3->SetChecked(true);
        log.clear();
        clock.Advance(10000);
    }

    testing_support::ScopedManualClock clock;
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    testing_support::MessageBoxRecorder boxes;
    const testing_support::ScopedSavedLevels saved{20000, 20000};
    std::function<void()> whileBoxOpen;
    std::unique_ptr<TForm1> form;
};

struct StallCase {
    const char* name;
    bool loop;
    QStringList atFiring; // the firing's own calls, while the server does not answer
    QStringList whenBack; // what follows once it answers again
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << c.name;
}

class StalledAtTheWakeMoment : public FiringRetry,
                               public ::testing::WithParamInterface<StallCase> {};

TEST_P(StalledAtTheWakeMoment, OnlyDelaysTheLevelAndTheSound) {
    const StallCase& c = GetParam();
    sound.answer = MMSYSERR_TIMEDOUT;
    sound.playStarts = false;
    QStringList whileOpen;
    // The box is not held back, and the retries go on while it is open.
    whileBoxOpen = [&] {
        clock.AdvanceSeconds(5); // the server still silent
        sound.answer = MMSYSERR_NOERROR;
        sound.playStarts = true;
        clock.AdvanceSeconds(2);
        whileOpen = log;
    };
    fire(c.loop);
    EXPECT_EQ(whileOpen, c.atFiring + c.whenBack);
    EXPECT_EQ(boxes.Texts().size(), 1);

    // In place: nothing is asked again, however long the alarm stays armed.
    const QStringList done = log;
    clock.AdvanceSeconds(30);
    EXPECT_EQ(log, done);
}

INSTANTIATE_TEST_SUITE_P(
    , StalledAtTheWakeMoment,
    ::testing::Values(StallCase{"Looped", true, {"box 1"}, {kLevel, kLoop}},
                      StallCase{"PlayedOnceAfterTheBox", false, {"box 1"}, {kLevel, kOnceLater}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiringRetry, ASoundPlayedOnceThatCouldNotStartIsPlayedWhenTheServerAnswers) {
    sound.playStarts = false; // the level got through, the sound did not start in time
    fire(false);
    EXPECT_EQ(log, QStringList({kLevel, kOnce + " (no answer)", "box 1"}));
    clock.AdvanceSeconds(3);
    EXPECT_EQ(log.mid(3), QStringList({kOnceLater + " (no answer)", kOnceLater + " (no answer)",
                                       kOnceLater + " (no answer)"}))
        << "asked again every second, without waiting for it";
    sound.playStarts = true;
    clock.AdvanceSeconds(1);
    EXPECT_EQ(log.last(), kOnceLater);
    const auto asked = log.size();
    sound.SetState(PlaybackState::Finished);
    clock.AdvanceSeconds(30);
    EXPECT_EQ(log.size(), asked) << "played once only";
}

TEST_F(FiringRetry, DisarmingEndsTheRetries) {
    sound.answer = MMSYSERR_TIMEDOUT;
    fire(true);
    clock.AdvanceSeconds(3);
    form->CheckBox3->SetChecked(false);
    sound.answer = MMSYSERR_NOERROR;
    clock.AdvanceSeconds(30);
    EXPECT_EQ(log, QStringList({"box 1", "stop 0"}));
}

TEST_F(FiringRetry, ALoopSurvivesARestartOfItsServer) {
    fire(true);
    ASSERT_EQ(log, QStringList({kLevel, kLoop, "box 1"}));
    clock.AdvanceSeconds(10);
    ASSERT_EQ(log.size(), 3) << "a loop that plays is left alone";

    // The server goes away: the stream is lost, and no server answers for a while.
    sound.answer = MMSYSERR_NODRIVER;
    sound.playStarts = false;
    sound.SetState(PlaybackState::Lost);
    clock.AdvanceSeconds(3);
    // Back with a fresh output of its own: full volume and muted.
    sound.answer = MMSYSERR_NOERROR;
    sound.playStarts = true;
    sound.deviceVolume = 0xFFFFFFFF;
    sound.deviceMuted = true;
    clock.AdvanceSeconds(2);
    const QStringList down = {kLevel + " (no device)", kLoop + " (no answer)"};
    // Asked again at once when the player tells of the loss, then every second.
    EXPECT_EQ(log.mid(3), down + down + down + down + QStringList({kLevel, "mute 0", kLoop}));
    EXPECT_EQ(sound.deviceVolume, 0x75307530u);
    EXPECT_FALSE(sound.deviceMuted);

    const auto restarted = log.size();
    clock.AdvanceSeconds(10);
    EXPECT_EQ(log.size(), restarted);
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log.mid(restarted), QStringList{"stop 0"});
    sound.SetState(PlaybackState::Lost);
    clock.AdvanceSeconds(10);
    EXPECT_EQ(log.mid(restarted), QStringList{"stop 0"}) << "nothing is started after the disarm";
}

TEST_F(FiringRetry, ALoopInPlaceIsFollowedByThePlayersNewsNotByAsking) {
    fire(true);
    ASSERT_EQ(log, QStringList({kLevel, kLoop, "box 1"}));
    const int asked = sound.stateAsked;
    clock.AdvanceSeconds(60);
    EXPECT_EQ(sound.stateAsked, asked) << "the loop's state was asked for while it played";
    EXPECT_EQ(log.size(), 3);

    sound.Tell(); // it moved to another output: one look, and it is in place
    EXPECT_EQ(sound.stateAsked, asked + 1);
    clock.AdvanceSeconds(60);
    EXPECT_EQ(sound.stateAsked, asked + 1);
    EXPECT_EQ(log.size(), 3);
}

struct MuteCase {
    const char* name;
    bool mutedBefore;
    bool restore;
    QStringList firing;
    QStringList disarm;
    bool mutedAfter;
};

void PrintTo(const MuteCase& c, std::ostream* os) {
    *os << c.name;
}

class MutedOutput : public FiringRetry, public ::testing::WithParamInterface<MuteCase> {};

TEST_P(MutedOutput, IsUnmutedWithTheLevelAndMutedAgainByTheRestore) {
    const MuteCase& c = GetParam();
    sound.deviceMuted = c.mutedBefore;
    form->CheckBox5->SetChecked(c.restore);
    fire(true);
    EXPECT_EQ(log, c.firing);
    EXPECT_FALSE(sound.deviceMuted) << "heard through a muted output";
    log.clear();
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log, c.disarm);
    EXPECT_EQ(sound.deviceMuted, c.mutedAfter);
}

INSTANTIATE_TEST_SUITE_P(, MutedOutput,
                         ::testing::Values(MuteCase{"MutedAndRestored",
                                                    true,
                                                    true,
                                                    {kLevel, "mute 0", kLoop, "box 1"},
                                                    {"stop 0", "volume 4e204e20", "mute 1"},
                                                    true},
                                           MuteCase{"MutedLeftAsTheAlarmLeftIt",
                                                    true,
                                                    false,
                                                    {kLevel, "mute 0", kLoop, "box 1"},
                                                    {"stop 0"},
                                                    false},
                                           MuteCase{"NotMutedNothingToUndo",
                                                    false,
                                                    true,
                                                    {kLevel, kLoop, "box 1"},
                                                    {"stop 0", "volume 4e204e20"},
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuitCase {
    const char* name;
    bool restore;
    bool disarmedFirst;
    QStringList quit; // what the way out asks of the server
    bool mutedAfter;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitWhileRinging : public FiringRetry, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitWhileRinging, PutsBackWhatADisarmWould) {
    const QuitCase& c = GetParam();
    sound.deviceMuted = true;
    form->CheckBox5->SetChecked(c.restore);
    fire(true);
    ASSERT_FALSE(sound.deviceMuted);
    if (c.disarmedFirst)
        form->CheckBox3->SetChecked(false);
    log.clear();
    form->SilenceAlarmOnQuit();
    EXPECT_EQ(log, c.quit);
    EXPECT_EQ(sound.deviceMuted, c.mutedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    , QuitWhileRinging,
    ::testing::Values(
        QuitCase{"Restored", true, false, {"stop 0", "volume 4e204e20", "mute 1"}, true},
        QuitCase{"WithoutRestoreOnlyStopped", false, false, {"stop 0"}, false},
        QuitCase{"AfterADisarmNothingMore", true, true, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FiringRetry, AnOutputUnmutedYesterdayIsMutedAgainAfterTodaysAlarm) {
    // Still armed, the alarm fires again the next day on the output it unmuted the day
    // before; the disarm then mutes it again all the same.
    sound.deviceMuted = true;
    form->CheckBox5->SetChecked(true);
    fire(true);
    ASSERT_FALSE(sound.deviceMuted);
    clock.Set(clock.Now().addDays(1).addSecs(-10)); // the next day, 05:59:55 or so
    log.clear();
    clock.AdvanceSeconds(20);
    ASSERT_TRUE(log.contains("box 2")) << log.join(", ").toStdString();
    log.clear();
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(log, QStringList({"stop 0", "volume 4e204e20", "mute 1"}));
    EXPECT_TRUE(sound.deviceMuted);
}

TEST_F(FiringRetry, AMutedOutputIsUnmutedEvenWhenItCannotReportALevel) {
    // No start-up capture (the output reports no volume): the alarm keeps its level and
    // still unmutes it.
    const testing_support::ScopedSavedLevels none(0, 0, false); // as at a program's start
    sound.deviceExists = false;
    sound.deviceMuted = true;
    form->FormCreate(); // loads the stored settings: the alarm's own are set again below
    ASSERT_EQ(form->TrackBar1->Position(), 0);
    form->CheckBox2->SetChecked(true);
    form->Edit1->SetText("/s/ring.wav");
    form->SpinEdit1->SetValue(6);
    form->SpinEdit2->SetValue(0);
    fire(false);
    EXPECT_EQ(log, QStringList({"mute 0", kOnce, "box 1"}));
}

TEST_F(FiringRetry, ARestoreTheServerDidNotAnswerIsAskedAgainUntilItIs) {
    form->CheckBox5->SetChecked(true);
    fire(true);
    sound.answer = MMSYSERR_TIMEDOUT; // the server stops answering while the loop plays
    log.clear();
    form->CheckBox3->SetChecked(false);
    const QString late = QStringLiteral("volume 4e204e20 (no answer)");
    EXPECT_EQ(log, QStringList({"stop 0", late}));
    clock.AdvanceSeconds(1);
    EXPECT_EQ(log, QStringList({"stop 0", late, late}));
    sound.answer = MMSYSERR_NOERROR;
    clock.AdvanceSeconds(1);
    clock.AdvanceSeconds(10);
    EXPECT_EQ(log, QStringList({"stop 0", late, late, "volume 4e204e20"}));
    EXPECT_EQ(sound.deviceVolume, 0x4e204e20u);
}

TEST_F(FiringRetry, TheNextAlarmEndsARestoreStillWaitingForTheServer) {
    form->CheckBox5->SetChecked(true);
    fire(true);
    sound.answer = MMSYSERR_TIMEDOUT; // silent from here until the alarm has fired again
    form->CheckBox3->SetChecked(false);
    // Armed again at once: the check 10 s later still falls inside the wake minute.
    form->CheckBox3->SetChecked(true);
    clock.AdvanceSeconds(10);
    ASSERT_TRUE(boxes.Texts().size() == 2) << log.join(", ").toStdString();
    // The server answers again: the alarm's level stands, the old restore is not made.
    log.clear();
    sound.answer = MMSYSERR_NOERROR;
    clock.AdvanceSeconds(5);
    EXPECT_FALSE(log.contains("volume 4e204e20")) << log.join(", ").toStdString();
    EXPECT_EQ(sound.deviceVolume, 0x75307530u);
}

} // namespace
