// The sound service's one queue, seen from the window: calls reach the server in the
// order they were asked, and the window goes on while the server does not answer.
#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::SoundRecorder;

class SoundQueue : public ::testing::Test {
protected:
    void SetUp() override {
        sound.deviceVolume = (30000u << 16) | 50000u;
        form = std::make_unique<TForm1>();
    }
    void TearDown() override {
        // Whatever a test left held, the queue drains before the doubles go.
        sound.Release();
        ASSERT_TRUE(sound.Drain());
    }

    // Arms the looped alarm with the sound and the restore ticked; it fires at the next
    // check, 10 s after `fire` starts.
    void armLoop() {
        form->CheckBox2->SetChecked(true);
        form->CheckBox4->SetChecked(true);
        form->CheckBox5->SetChecked(true);
        form->Edit1->SetText("/s/ring.wav");
        form->SpinEdit1->SetValue(6);
        form->SpinEdit2->SetValue(0);
        clock.SetTime(QTime(5, 59, 55));
        form->CheckBox3->SetChecked(true);
    }

    testing_support::ScopedManualClock clock;
    QStringList log;
    SoundRecorder sound{&log, SoundRecorder::Settle::Manual};
    testing_support::MessageBoxRecorder boxes;
    const testing_support::ScopedSavedLevels saved{20000, 20000};
    std::unique_ptr<TForm1> form;
};

TEST_F(SoundQueue, CallsReachTheServerInTheOrderAsked) {
    // The server holds the first call; everything the window asks meanwhile queues up
    // behind it.
    sound.Hold();
    form->FormCreate(); // the start-up capture
    ASSERT_TRUE(sound.WaitUntilStalled());
    form->TrackBar1->SetPosition(30000); // the user's level: the alarm's
    armLoop();
    qsizetype whileOpen = -1;
    boxes.during = [&](int) {
        whileOpen = log.size();
        // What a disarm asks, asked with the box open.
        StopPlayback();
        SetWaveVolume(SavedLeftVolume, SavedRightVolume);
    };
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1) << "the message waited for the server";
    EXPECT_EQ(whileOpen, 0);
    EXPECT_TRUE(log.isEmpty()) << "nothing reached the held server";

    sound.Release();
    ASSERT_TRUE(sound.Drain());
    EXPECT_EQ(log, QStringList({"volume c350c350",             // capture, levelled
                                "volume 75307530",             // the alarm's level
                                "play '/s/ring.wav' 9",        // its loop
                                "stop 0", "volume 4e204e20"})) // the disarm's
        << log.join(", ").toStdString();
    EXPECT_EQ(form->TrackBar1->Position(), 30000) << "the user's choice stands";
    EXPECT_EQ(SavedLeftVolume, 50000);
}

TEST_F(SoundQueue, AFiringDisarmedBeforeItsCallsRanMakesNone) {
    sound.Hold();
    // The server is busy with an earlier call when the alarm fires.
    SoundRecorder::service().Post([](const platform::SoundService::Seams& s) {
        quint32 packed = 0;
        s.waveOut.waveOutGetVolume(platform::WAVE_MAPPER, packed);
    });
    ASSERT_TRUE(sound.WaitUntilStalled());
    armLoop();
    boxes.during = [&](int) { form->CheckBox3->SetChecked(false); };
    clock.Advance(10000);
    ASSERT_EQ(boxes.Texts().size(), 1);
    sound.Release();
    ASSERT_TRUE(sound.Drain());
    // The alarm's level and loop, still queued at the disarm, are dropped; the disarm's
    // own calls come.
    EXPECT_EQ(log, QStringList({"stop 0", "volume 4e204e20"})) << log.join(", ").toStdString();
}

TEST_F(SoundQueue, TheWindowNeverWaitsForAStalledServer) {
    sound.Hold();
    // Each call returns while the server holds the first one of them.
    SetWaveVolume(1000, 1000);
    ASSERT_TRUE(sound.WaitUntilStalled());
    PlayLooped(QStringLiteral("/s/ring.wav"));
    SetWaveMute(true);
    StopPlayback();
    PlayOnceAsync(QStringLiteral("/s/once.wav"));
    EXPECT_TRUE(log.isEmpty());
    sound.Release();
    ASSERT_TRUE(sound.Drain());
    EXPECT_EQ(log, QStringList({"volume 03e803e8", "play '/s/ring.wav' 9", "mute 1", "stop 0",
                                "play '/s/once.wav' 20001"}));
}

TEST_F(SoundQueue, ADisarmWhileTheServerIsStoppedRestoresOnceItAnswers) {
    sound.deviceMuted = true;
    armLoop();
    clock.Advance(10000);
    ASSERT_TRUE(sound.Drain());
    ASSERT_EQ(log, QStringList({"volume 00000000", "mute 0", "play '/s/ring.wav' 9"}));
    ASSERT_FALSE(sound.deviceMuted);
    log.clear();

    sound.Hold(); // the server stops answering while the loop plays
    // News of the loop (moved to another output): the watch asks the server, and waits.
    sound.Tell();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sound.WaitUntilStalled());
    form->CheckBox3->SetChecked(false);
    EXPECT_FALSE(form->Timer1->Enabled()) << "the disarm itself went through at once";
    EXPECT_TRUE(log.isEmpty());

    sound.Release(); // back: the stop and the restore follow, in order
    ASSERT_TRUE(sound.Drain());
    EXPECT_EQ(log, QStringList({"stop 0", "volume 4e204e20", "mute 1"}));
    EXPECT_TRUE(sound.deviceMuted);
    EXPECT_EQ(sound.deviceVolume, 0x4e204e20u);
}

} // namespace
