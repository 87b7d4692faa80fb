// The output volume through the real sound layer, against a private server.

#include "app/Unit1.h"
#include "platform/PulseVolume.h"
#include "platform/WaveOut.h"
#include "support/PulseServer.h"
#include "support/PulseServerTest.h"
#include "support/SoundQueue.h"
#include "support/TestSounds.h"
#include "system/Sound.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using testing_support::NoPulseServer;
using testing_support::PulseServer;

namespace {

// What a level is sent as, written out here on its own.
quint32 sent(quint16 level) {
    // The 16-bit range 0..65535 is stretched onto 0..65536, rounding to nearest: 1 gives 1, 50000
    // gives 50001 and 65535 gives 65536, which is PA_VOLUME_NORM. The level is widened first
    // because a quint16 would be promoted to int, where 65535 * 65536 overflows.
    return static_cast<quint32>((quint64(level) * 65536 + 32767) / 65535);
}

using Volume = testing_support::PulseServerTest;

TEST_F(Volume, ReadsEachChannelOfTheDevice) {
    // The pair 32768/32767 sits where rounding starts to add one: 32767 is sent as 32767 but 32768
    // as 32769. The unequal pairs show up swapped channels.
    const std::pair<quint16, quint16> levels[] = {{50000, 30000}, {0, 65535},     {65535, 0},
                                                  {1, 65534},     {32768, 32767}, {60000, 60000}};
    for (const auto& [l, r] : levels) {
        SCOPED_TRACE(testing::Message() << l << "/" << r);
        ASSERT_TRUE(server_->SetSinkVolumes({sent(l), sent(r)}));
        // 7 is none of the levels above, so an output that was not written cannot pass for a
        // correct reading.
        quint16 left = 7, right = 7;
        EXPECT_TRUE(GetWaveVolume(left, right));
        EXPECT_EQ(left, l);
        EXPECT_EQ(right, r);
    }
}

TEST_F(Volume, TheDefaultSinkHasAVolumeControl) {
    platform::WAVEOUTCAPS caps;
    EXPECT_EQ(platform::CurrentWaveOut().waveOutGetDevCaps(platform::WAVE_MAPPER, caps),
              platform::MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwSupport & platform::WAVECAPS_VOLUME, 0u);
}

struct Capture {
    quint16 deviceLeft, deviceRight;
    quint16 saved; // both saved levels after the capture
    quint32 sent;  // what the device holds on both channels afterwards
    int slider;    // TrackBar1's position
};

TEST_F(Volume, StartUpCaptureLevelsTheOutputToTheLeftChannel) {
    // The first row levels 50000/30000 to 50000 on both sides. In the second the slider ends at
    // 60000 while the device and the saved levels stay at 65535, so placing the slider must not
    // write its shorter range back to the device.
    const Capture cases[] = {
        {50000, 30000, 50000, sent(50000), 50000},
        {65535, 20000, 65535, PA_VOLUME_NORM, 60000},
        {40000, 20000, 40000, sent(40000), 40000},
    };
    for (const Capture& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deviceLeft << "/" << c.deviceRight);
        ASSERT_TRUE(server_->SetSinkVolumes({sent(c.deviceLeft), sent(c.deviceRight)}));
        auto form = std::make_unique<TForm1>();
        // Cleared after the form is built, so that nothing its constructor may leave in these
        // globals can stand in for the reading below.
        SavedLeftVolume = SavedRightVolume = 0;

        // The capture, step by step as the main window runs it at start-up.
        GetWaveVolume(SavedLeftVolume, SavedRightVolume);
        EXPECT_EQ(SavedLeftVolume, c.deviceLeft);
        EXPECT_EQ(SavedRightVolume, c.deviceRight);
        // The left level overwrites the right one before anything is sent; in the reverse order
        // the device would just get its own unequal levels back.
        SavedRightVolume = SavedLeftVolume;
        SetWaveVolume(SavedLeftVolume, SavedRightVolume);
        // SetWaveVolume hands its request to a worker, so the queue has to run empty before the
        // server's levels mean anything.
        testing_support::DrainSound();
        form->TrackBar1->SetPosition(SavedLeftVolume);

        EXPECT_EQ(SavedLeftVolume, c.saved);
        EXPECT_EQ(SavedRightVolume, c.saved);
        EXPECT_EQ(server_->SinkVolumes(), (std::vector<quint32>{c.sent, c.sent}));
        EXPECT_EQ(form->TrackBar1->Position(), c.slider);
        quint16 left = 0, right = 0;
        EXPECT_TRUE(GetWaveVolume(left, right));
        EXPECT_EQ(left, c.saved);
        EXPECT_EQ(right, c.saved);
    }
    // These are globals of the program and outlive the test, so they are put back to zero for
    // whatever runs next in the process.
    SavedLeftVolume = SavedRightVolume = 0;
}

TEST_F(Volume, SetLevelsReachTheDeviceAndReadBackExactly) {
    // 0x1234 and 0xABCD differ in each byte, so a swap of channels or of bytes is seen. 1 and 2
    // check that the smallest steps survive the scaling both ways.
    const std::pair<quint16, quint16> levels[] = {{60000, 60000}, {0x1234, 0xABCD}, {65535, 65535},
                                                  {0, 0},         {1, 2},           {12345, 54321}};
    for (const auto& [l, r] : levels) {
        SCOPED_TRACE(testing::Message() << l << "/" << r);
        SetWaveVolume(l, r);
        testing_support::DrainSound();
        EXPECT_EQ(server_->SinkVolumes(), (std::vector<quint32>{sent(l), sent(r)}));
        quint16 left = 7, right = 7;
        EXPECT_TRUE(GetWaveVolume(left, right));
        EXPECT_EQ(left, l);
        EXPECT_EQ(right, r);
    }
    SetWaveVolume(65535, 65535);
    testing_support::DrainSound();
    // Full level is compared with the library's own constant instead of sent(), which ties the
    // helper's formula to PulseAudio's 100 % mark.
    EXPECT_EQ(server_->SinkVolumes(), (std::vector<quint32>{PA_VOLUME_NORM, PA_VOLUME_NORM}));
}

TEST_F(Volume, AboveNormalReadsAsFullVolume) {
    // These are 98304 and 65537, both beyond what 16 bits hold. Without a limit the narrowing
    // would wrap them, the first to about half volume and the second to nearly nothing.
    ASSERT_TRUE(server_->SetSinkVolumes({PA_VOLUME_NORM * 3 / 2, PA_VOLUME_NORM + 1}));
    quint16 left = 0, right = 0;
    EXPECT_TRUE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 65535);
    EXPECT_EQ(right, 65535);
}

// Each sound call, timed on its own.
struct TimedCall {
    const char* what;
    std::function<void()> call;
};

// The expectations inside these calls are for a server that is absent or silent: the two queries
// must fail. With a working server they would not hold. The tone is captured by value, so the list
// does not depend on the caller's string.
std::vector<TimedCall> everySoundCall(const QString& tone) {
    return {
        {"GetWaveVolume",
         [] {
             // Two different start values show both that a failed read leaves the outputs alone
             // and that it does not exchange them.
             quint16 left = 111, right = 222;
             EXPECT_FALSE(GetWaveVolume(left, right));
             EXPECT_EQ(left, 111);
             EXPECT_EQ(right, 222);
         }},
        {"waveOutGetDevCaps",
         [] {
             platform::WAVEOUTCAPS caps;
             EXPECT_NE(platform::CurrentWaveOut().waveOutGetDevCaps(platform::WAVE_MAPPER, caps),
                       platform::MMSYSERR_NOERROR);
         }},
        {"SetWaveVolume", [] { SetWaveVolume(30000, 30000); }},
        {"PlayLooped", [tone] { PlayLooped(tone); }},
        {"PlayOnce", [tone] { PlayOnce(tone); }},
        {"PlayOnceMissing", [] { PlayOnce(QStringLiteral("/nonexistent/a.wav")); }},
        {"StopPlayback", [] { StopPlayback(); }},
    };
}

TEST_F(Volume, AStoppedServerHoldsNoCallPastItsDeadline) {
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing_support::WriteTone(tone, 0.2, 440));
    // The tone is written before the pause. server_ is shared by the tests of this fixture, as the
    // lambdas that use it without a capture show, so a paused server has to be resumed before the
    // test ends.
    server_->Pause();
    for (const TimedCall& c : everySoundCall(tone)) {
        // One of each kind of call is enough here: each waits out its deadline.
        const std::string what = c.what;
        // The names are matched as text against those in everySoundCall(); renaming an entry there
        // without changing it here would bring its wait back into the loop.
        if (what == "waveOutGetDevCaps" || what == "PlayOnceMissing")
            continue;
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        // A failed EXPECT in here does not leave the test, so Resume() below is still reached.
        c.call();
        // A bound, not a speed: one deadline of about a second, then the call gives up.
        EXPECT_LT(timer.elapsed(), 2500);
    }
    server_->Resume();
    quint16 left = 0, right = 0;
    EXPECT_TRUE(GetWaveVolume(left, right)) << "the server did not come back";
}

TEST_F(Volume, AServerThatHangsDuringASoundHoldsNoCall) {
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing_support::WriteTone(tone, 0.5, 440));

    // A loop is stopped at once even when its server no longer answers.
    PlayLooped(tone);
    server_->Pause();
    QElapsedTimer timer;
    timer.start();
    StopPlayback();
    // 500 ms is less than the deadline of about a second, so a stop that waited for the server's
    // answer would fail here.
    EXPECT_LT(timer.elapsed(), 500);
    server_->Resume();

    // A sound played once gives up a little after its own length.
    std::thread pauser([] {
        // 150 ms falls inside the 0.5 s tone, so the server is meant to freeze partway through the
        // sound and not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        server_->Pause();
    });
    timer.restart();
    PlayOnce(tone);
    // Taken before the join, so that waiting for the other thread does not count towards the call.
    const qint64 elapsed = timer.elapsed();
    // The thread must be finished before Resume(): a late Pause() would otherwise land after it
    // and leave the shared server stopped.
    pauser.join();
    server_->Resume();
    EXPECT_LT(elapsed, 3000);
}

TEST(MonoSink, BothChannelsAreItsOneChannel) {
    PulseServer mono(1);
    ASSERT_TRUE(mono.Start()) << mono.Error().toStdString();
    ASSERT_EQ(mono.SinkVolumes().size(), 1u);

    ASSERT_TRUE(mono.SetSinkVolumes({sent(40000)}));
    quint16 left = 0, right = 0;
    EXPECT_TRUE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 40000);
    EXPECT_EQ(right, 40000);

    SetWaveVolume(50000, 50000);
    testing_support::DrainSound();
    EXPECT_EQ(mono.SinkVolumes(), std::vector<quint32>{sent(50000)});
    // Unequal levels: the one channel takes the louder.
    SetWaveVolume(20000, 30000);
    testing_support::DrainSound();
    // 20000 and 30000 meet on one channel, which gets the larger one; reading back then gives
    // 30000 for both sides, so the 20000 is lost.
    EXPECT_EQ(mono.SinkVolumes(), std::vector<quint32>{sent(30000)});
    EXPECT_TRUE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 30000);
    EXPECT_EQ(right, 30000);
}

TEST(NoSink, AServerWithoutASinkHasNoVolumeControl) {
    PulseServer bare;
    ASSERT_TRUE(bare.Start()) << bare.Error().toStdString();
    ASSERT_TRUE(bare.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));

    platform::WAVEOUTCAPS caps;
    // The bit is set beforehand, so the zero checked below proves that the call cleared it.
    caps.dwSupport = platform::WAVECAPS_VOLUME;
    // The query itself succeeds because the server answers; it is the missing volume bit that
    // makes GetWaveVolume fail and leave its outputs alone.
    EXPECT_EQ(platform::CurrentWaveOut().waveOutGetDevCaps(platform::WAVE_MAPPER, caps),
              platform::MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwSupport, 0u);
    quint16 left = 111, right = 222;
    EXPECT_FALSE(GetWaveVolume(left, right));
    EXPECT_EQ(left, 111);
    EXPECT_EQ(right, 222);
    SetWaveVolume(30000, 30000);
    testing_support::DrainSound();

    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing_support::WriteTone(tone, 0.2, 440));
    QElapsedTimer timer;
    timer.start();
    PlayOnce(tone);
    PlayLooped(tone);
    StopPlayback();
    EXPECT_LT(timer.elapsed(), 2500);
}

TEST(NoServer, EveryCallFailsAtOnceAndChangesNothing) {
    NoPulseServer none;
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(testing_support::WriteTone(tone, 0.2, 440));
    for (const TimedCall& c : everySoundCall(tone)) {
        SCOPED_TRACE(c.what);
        QElapsedTimer timer;
        timer.start();
        c.call();
        // Refused at once: well within the deadline a server that hangs would take.
        EXPECT_LT(timer.elapsed(), 500);
    }
}

// What each kind of call comes to: the server's answer, told apart from a server that
// does not answer in time.
struct Answers {
    SoundAnswer getVolume, setVolume, getMute, setMute;
};

Answers answersNow() {
    quint16 left = 111, right = 222;
    bool muted = true;
    // A braced list is evaluated from left to right, so the level is read before it is changed.
    // Where a server answers, this leaves the sink at 30000 and unmuted.
    Answers answers{QueryWaveVolume(left, right), ChangeWaveVolume(30000, 30000),
                    QueryWaveMute(muted), ChangeWaveMute(false)};
    // Either the read was answered or both outputs still hold their start values; a partly filled
    // pair fails.
    EXPECT_TRUE(answers.getVolume == SoundAnswer::Done || (left == 111 && right == 222))
        << "outputs filled without an answer";
    return answers;
}

void expectAll(const Answers& answers, SoundAnswer expected) {
    EXPECT_EQ(answers.getVolume, expected);
    EXPECT_EQ(answers.setVolume, expected);
    EXPECT_EQ(answers.getMute, expected);
    EXPECT_EQ(answers.setMute, expected);
}

TEST_F(Volume, AServerThatDoesNotAnswerInTimeIsNotNoDevice) {
    // This first round shows that the server does answer, so the NoAnswer that follows comes from
    // the pause alone.
    expectAll(answersNow(), SoundAnswer::Done);
    server_->Pause();
    expectAll(answersNow(), SoundAnswer::NoAnswer);
    platform::WAVEOUTCAPS caps;
    EXPECT_EQ(platform::CurrentWaveOut().waveOutGetDevCaps(platform::WAVE_MAPPER, caps),
              platform::MMSYSERR_TIMEDOUT);
    quint32 packed = 0;
    EXPECT_EQ(platform::CurrentWaveOut().waveOutGetVolume(platform::WAVE_MAPPER, packed),
              platform::MMSYSERR_TIMEDOUT);
    server_->Resume();
    expectAll(answersNow(), SoundAnswer::Done);
}

TEST(NoServer, IsNoDevice) {
    NoPulseServer none;
    expectAll(answersNow(), SoundAnswer::NoDevice);
}

TEST(NoSink, IsNoDevice) {
    PulseServer bare;
    ASSERT_TRUE(bare.Start()) << bare.Error().toStdString();
    ASSERT_TRUE(bare.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    // The device query reports success here, as the other NoSink test shows, yet the four
    // operations must give the same answer as with no server at all.
    expectAll(answersNow(), SoundAnswer::NoDevice);
}

TEST_F(Volume, TheMuteSwitchOfTheDefaultSink) {
    const auto pactlMuted = [] {
        const auto out =
            server_->Pactl({QStringLiteral("get-sink-mute"), QLatin1String(PulseServer::kSink)});
        // A failed pactl becomes an empty string, which equals neither "Mute: no" nor "Mute: yes",
        // so it fails the comparison instead of passing for a state.
        return out.value_or(QString()).trimmed();
    };
    for (const bool mute : {true, false, true, false}) {
        SCOPED_TRACE(mute);
        ASSERT_TRUE(server_->Pactl({QStringLiteral("set-sink-mute"),
                                    QLatin1String(PulseServer::kSink), mute ? "1" : "0"}));
        // Starts as the opposite of the expected state, so an output that was not written is
        // noticed.
        bool muted = !mute;
        EXPECT_EQ(QueryWaveMute(muted), SoundAnswer::Done);
        EXPECT_EQ(muted, mute);
        // The call returns the server's answer, so the new state can be checked at once without
        // draining the queue.
        EXPECT_EQ(ChangeWaveMute(!mute), SoundAnswer::Done);
        EXPECT_EQ(pactlMuted(), mute ? "Mute: no" : "Mute: yes");
    }
    // The level is left alone by either.
    SetWaveVolume(40000, 40000);
    testing_support::DrainSound();
    ChangeWaveMute(true);
    // The loop above ends with the sink muted; this last call also leaves the shared sink unmuted
    // for later tests.
    ChangeWaveMute(false);
    EXPECT_EQ(server_->SinkVolumes(), (std::vector<quint32>{sent(40000), sent(40000)}));
}

} // namespace
