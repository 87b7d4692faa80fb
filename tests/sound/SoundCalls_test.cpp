// The sound operations against doubles of the two stand-ins: which calls, with what.

#include "platform/Player.h"
#include "platform/WaveOut.h"
#include "support/ScopedServices.h"
#include "support/SoundQueue.h"
#include "system/Sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::_;
using ::testing::DoAll;
using ::testing::Eq;
using ::testing::Pointee;
using ::testing::Return;
using ::testing::SetArgReferee;
using ::testing::StrictMock;

namespace {

// Under StrictMock a call without an expectation fails the test, so the mute functions are mocked
// here although no test expects them: touching them would be an error.
class FakeWaveOut : public platform::WaveOut {
public:
    MOCK_METHOD(quint32, waveOutGetDevCaps, (quint32, platform::WAVEOUTCAPS&), (override));
    MOCK_METHOD(quint32, waveOutGetVolume, (quint32, quint32&), (override));
    MOCK_METHOD(quint32, waveOutSetVolume, (quint32, quint32), (override));
    MOCK_METHOD(quint32, waveOutGetMute, (quint32, bool&), (override));
    MOCK_METHOD(quint32, waveOutSetMute, (quint32, bool), (override));
};

class FakePlayer : public platform::Player {
public:
    MOCK_METHOD(bool, PlaySound, (const QString*, quint32), (override));
    MOCK_METHOD(platform::PlaybackState, State, (), (override));
};

// Points the program's sound services at the two doubles for one test. The destructor's body runs
// before any member goes, so queued calls still find the doubles alive, and their expectations are
// checked after that, when the doubles are destroyed.
class SoundCalls : public ::testing::Test {
protected:
    SoundCalls() {
        services->waveOut = &waveOut;
        services->player = &player;
    }
    // The calls reach the doubles on the sound service's worker: every one asked has
    // arrived before they are checked.
    ~SoundCalls() override { EXPECT_TRUE(testing_support::DrainSound()); }
    StrictMock<FakeWaveOut> waveOut;
    StrictMock<FakePlayer> player;
    // Declared last and so destroyed first: the services that point at the doubles go before the
    // doubles do.
    testing_support::ScopedServices services;
};

platform::WAVEOUTCAPS caps(quint32 support) {
    platform::WAVEOUTCAPS caps;
    caps.dwSupport = support;
    return caps;
}

struct GetCase {
    const char* what;
    quint32 capsResult;
    quint32 support;
    // When false no volume query is expected, and the strict double turns one into a failure.
    bool asksVolume;
    quint32 volumeResult;
    // The left level is in the low 16 bits and the right one in the high 16 bits.
    quint32 packed;
    bool result;
    quint16 left, right; // expected outputs (both start at 111 and 222)
};

class GetWaveVolumeCase : public SoundCalls, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetWaveVolumeCase, FillsBothOutputsOnlyFromADeviceThatAnswers) {
    const GetCase& c = GetParam();
    ::testing::InSequence order;
    // The sequence demands that the capabilities come first, since they decide whether the volume
    // is asked for at all.
    EXPECT_CALL(waveOut, waveOutGetDevCaps(platform::WAVE_MAPPER, _))
        .WillOnce(DoAll(SetArgReferee<1>(caps(c.support)), Return(c.capsResult)));
    if (c.asksVolume)
        EXPECT_CALL(waveOut, waveOutGetVolume(platform::WAVE_MAPPER, _))
            .WillOnce(DoAll(SetArgReferee<1>(c.packed), Return(c.volumeResult)));

    quint16 left = 111, right = 222;
    EXPECT_EQ(GetWaveVolume(left, right), c.result);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}

// NoDevice sets the volume bit along with a non-zero result, so the result has to win.
// VolumeNotRead delivers 0x12345678 together with an error, and that value must not reach the
// outputs. 0xABCD1234 splits into left 0x1234 and right 0xABCD. Silence returns true with zeros,
// which keeps it apart from a failure. The names become part of the test names, so they must be
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    , GetWaveVolumeCase,
    ::testing::Values(GetCase{"NoDevice", 2, platform::WAVECAPS_VOLUME, false, 0, 0, false, 111,
                              222},
                      GetCase{"NoVolumeControl", 0, 0x0008 | 0x0010, false, 0, 0, false, 111, 222},
                      GetCase{"VolumeNotRead", 0, platform::WAVECAPS_VOLUME, true, 1, 0x12345678,
                              false, 111, 222},
                      GetCase{"LeftLowRightHigh", 0, platform::WAVECAPS_VOLUME, true, 0, 0xABCD1234,
                              true, 0x1234, 0xABCD},
                      GetCase{"FullVolume", 0, platform::WAVECAPS_VOLUME | 0x0008, true, 0,
                              0xFFFFFFFF, true, 65535, 65535},
                      GetCase{"Silence", 0, platform::WAVECAPS_VOLUME, true, 0, 0, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.what); });

struct SetCase {
    quint16 left, right;
    quint32 packed;
};

class SetWaveVolumeCase : public SoundCalls, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetWaveVolumeCase, PacksLeftLowAndRightHigh) {
    const SetCase& c = GetParam();
    // The double answers with an error code, and SetWaveVolume is still expected to send its one
    // request and carry on.
    EXPECT_CALL(waveOut, waveOutSetVolume(platform::WAVE_MAPPER, c.packed)).WillOnce(Return(1));
    // No drain is needed here because the fixture's destructor does it before the double is
    // checked.
    SetWaveVolume(c.left, c.right);
}

// 60000 is 0xEA60 and 50000 is 0xC350, repeated in both halves. The pair 65535/0 shows that a full
// left level does not spill into the right half.
INSTANTIATE_TEST_SUITE_P(, SetWaveVolumeCase,
                         ::testing::Values(SetCase{0x1234, 0xABCD, 0xABCD1234},
                                           SetCase{60000, 60000, 0xEA60EA60},
                                           SetCase{50000, 50000, 0xC350C350},
                                           SetCase{65535, 65535, 0xFFFFFFFF},
                                           SetCase{65535, 0, 0x0000FFFF}, SetCase{0, 0, 0}));

TEST_F(SoundCalls, PlayLoopedAsksForAnAsynchronousLoopOfTheName) {
    for (const QString& name : {QStringLiteral("/home/u/Музыка/wake up.wav"),
                                QStringLiteral("alarm-clock-elapsed"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        // Pointee looks through the pointer and rejects a null one, so the empty name in the list
        // must arrive as an empty string. 0x0009 joins the asynchronous bit 0x0001 and the loop
        // bit 0x0008, as in the Win32 PlaySound call.
        EXPECT_CALL(player, PlaySound(Pointee(Eq(name)), 0x0009)).WillOnce(Return(true));
        PlayLooped(name);
        // The call has to arrive before the expectations are verified and cleared; otherwise this
        // round would fail and its late call would disturb the next one.
        ASSERT_TRUE(testing_support::DrainSound());
        ::testing::Mock::VerifyAndClearExpectations(&player);
    }
}

TEST_F(SoundCalls, PlayOnceAsksForTheFileAlone) {
    for (const QString& name : {QStringLiteral("/tmp/a.wav"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        // An empty name is an empty string, never the stop request.
        EXPECT_CALL(player, PlaySound(Pointee(Eq(name)), 0x20000)).WillOnce(Return(false));
        // The flags expected above carry neither the loop bit nor the asynchronous bit that
        // PlayLooped uses. The player's false is not handed back to the caller.
        PlayOnce(name);
        ASSERT_TRUE(testing_support::DrainSound());
        ::testing::Mock::VerifyAndClearExpectations(&player);
    }
}

TEST_F(SoundCalls, StopPlaybackIsANullNameWithoutFlags) {
    // The null pointer is what sets a stop apart from playing an empty name, so the two must not
    // be merged.
    EXPECT_CALL(player, PlaySound(nullptr, 0u)).WillOnce(Return(true));
    StopPlayback();
}

} // namespace
