// Each output put back exactly as it was, against a private server with outputs of every
// kind: two outputs with the default switched while the alarm rings, six uneven channels,
// levels above normal, and a placeholder before the real output appears.

#include "platform/PulseVolume.h"
#include "support/ManualClock.h"
#include "support/PulseServer.h"
#include "support/SavedLevels.h"
#include "support/SoundQueue.h"
#include "support/TestSounds.h"
#include "system/Sound.h"
#include "system/SoundKeeper.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using testing_support::PulseServer;

namespace {

using Volumes = std::vector<quint32>;

constexpr quint32 kNorm = PA_VOLUME_NORM;

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Start()) << server.Error().toStdString();
        ASSERT_TRUE(tones.isValid());
        tone = tones.filePath(QStringLiteral("tone.wav"));
        ASSERT_TRUE(testing_support::WriteTone(tone, 0.5, 440));
        keeper = std::make_unique<SoundKeeper>([this](int position) { slider = position; });
    }
    void TearDown() override {
        keeper.reset();
        StopPlayback();
        ASSERT_TRUE(testing_support::DrainSound());
    }

    // A null sink of its own; channels as `map` gives them.
    void addSink(const QString& name, const QString& map = {}) {
        QStringList arguments{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=") + name};
        if (!map.isEmpty())
            arguments << QStringLiteral("channels=%1").arg(map.count(QLatin1Char(',')) + 1)
                      << QStringLiteral("channel_map=") + map;
        ASSERT_TRUE(server.Pactl(arguments)) << name.toStdString();
    }
    void setDefault(const QString& sink) {
        ASSERT_TRUE(server.Pactl({QStringLiteral("set-default-sink"), sink}));
    }
    void set(const QString& sink, const Volumes& volumes, bool muted = false) {
        QStringList arguments{QStringLiteral("set-sink-volume"), sink};
        for (quint32 v : volumes)
            arguments << QString::number(v);
        ASSERT_TRUE(server.Pactl(arguments));
        ASSERT_TRUE(server.Pactl({QStringLiteral("set-sink-mute"), sink,
                                  muted ? QStringLiteral("1") : QStringLiteral("0")}));
    }
    Volumes volumes(const QString& sink) const {
        // "Volume: front-left: 32768 /  50% / -18.06 dB,   front-right: ..."
        const auto out = server.Pactl({QStringLiteral("get-sink-volume"), sink});
        Volumes found;
        static const QRegularExpression value(QStringLiteral(":\\s*(\\d+)\\s*/"));
        if (out)
            for (auto it = value.globalMatch(out->section(QLatin1Char('\n'), 0, 0)); it.hasNext();)
                found.push_back(it.next().captured(1).toUInt());
        return found;
    }
    bool muted(const QString& sink) const {
        const auto out = server.Pactl({QStringLiteral("get-sink-mute"), sink});
        return out && out->contains(QStringLiteral("yes"));
    }

    void capture() {
        keeper->CaptureStartUpVolume();
        ASSERT_TRUE(testing_support::DrainSound());
    }
    // A looped alarm at `level`, waited for until it plays (bounded).
    void ringLoop(quint16 level) {
        AlarmSound::Request request;
        request.level = level;
        request.name = tone;
        request.loop = true;
        keeper->FireAlarm(request);
        ASSERT_TRUE(testing_support::DrainSound());
        platform::PlaybackState state = platform::PlaybackState::Lost;
        for (int i = 0; i < 100 && state != platform::PlaybackState::Playing; ++i) {
            state = CurrentPlayback();
            if (state != platform::PlaybackState::Playing)
                QThread::msleep(50);
        }
        ASSERT_EQ(state, platform::PlaybackState::Playing);
    }
    // One turn of the retries' timer.
    void retry() {
        clock.Advance(1000);
        ASSERT_TRUE(testing_support::DrainSound());
    }
    // Waits (5 s at most) while the server's news is handled, with no timer turning,
    // until `done` holds; true when it does.
    template <typename Done> bool byTheServersNews(Done done) {
        for (int i = 0; i < 250; ++i) {
            QCoreApplication::processEvents();
            if (!testing_support::DrainSound())
                return false;
            if (done())
                return true;
            QThread::msleep(20);
        }
        return false;
    }
    void disarm(bool restore) {
        keeper->EndAlarm();
        StopPlayback();
        keeper->RestoreOutputs(restore);
        ASSERT_TRUE(testing_support::DrainSound());
    }

    PulseServer server;
    testing_support::ScopedManualClock clock;
    const testing_support::ScopedSavedLevels saved{0, 0, false}; // as at a program's start
    QTemporaryDir tones;
    QString tone;
    int slider = -1;
    std::unique_ptr<SoundKeeper> keeper;
};

TEST_F(Outputs, TheDefaultSwitchedWhileTheAlarmRingsPutsBackBothOutputs) {
    addSink(QStringLiteral("phones"));
    set(QStringLiteral("nul"), {kNorm * 3 / 10, kNorm * 3 / 10}, true);
    set(QStringLiteral("phones"), {kNorm / 2, kNorm / 2}, true);
    capture();
    ASSERT_TRUE(SavedVolumeCaptured);
    const Volumes first = volumes(QStringLiteral("nul"));

    ringLoop(45000);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes(2, platform::LevelToPulse(45000)));
    EXPECT_FALSE(muted(QStringLiteral("nul")));
    EXPECT_EQ(volumes(QStringLiteral("phones")), Volumes(2, kNorm / 2)) << "not yet its turn";
    EXPECT_TRUE(muted(QStringLiteral("phones")));

    setDefault(QStringLiteral("phones")); // headphones plugged in: the stream moves there
    EXPECT_TRUE(byTheServersNews([this] {
        return volumes(QStringLiteral("phones")) == Volumes(2, platform::LevelToPulse(45000));
    })) << "the level follows the alarm";
    EXPECT_FALSE(muted(QStringLiteral("phones")));

    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("nul")), first);
    EXPECT_TRUE(muted(QStringLiteral("nul")));
    EXPECT_EQ(volumes(QStringLiteral("phones")), Volumes(2, kNorm / 2));
    EXPECT_TRUE(muted(QStringLiteral("phones")));
}

TEST_F(Outputs, TheLevelGoesWhereTheSoundPlaysWhateverTheDefault) {
    addSink(QStringLiteral("speaker"));
    set(QStringLiteral("nul"), {kNorm / 4, kNorm / 4});
    set(QStringLiteral("speaker"), {kNorm / 5, kNorm / 5}, true);
    capture();
    ringLoop(50000);
    // The user sends the alarm to another output in a mixer; the default stays.
    const auto inputs = server.Pactl(
        {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    ASSERT_TRUE(inputs && !inputs->isEmpty());
    ASSERT_TRUE(server.Pactl({QStringLiteral("move-sink-input"),
                              inputs->section(QLatin1Char('\t'), 0, 0).trimmed(),
                              QStringLiteral("speaker")}));
    EXPECT_TRUE(byTheServersNews([this] {
        return volumes(QStringLiteral("speaker")) == Volumes(2, platform::LevelToPulse(50000)) &&
               !muted(QStringLiteral("speaker"));
    })) << "the level and the unmute follow the sound";

    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes(2, kNorm / 4));
    EXPECT_EQ(volumes(QStringLiteral("speaker")), Volumes(2, kNorm / 5));
    EXPECT_TRUE(muted(QStringLiteral("speaker")));
}

TEST_F(Outputs, ARestoreTouchesNoOutputTheProgramDidNotChange) {
    addSink(QStringLiteral("other"));
    set(QStringLiteral("nul"), {kNorm / 4, kNorm / 4});
    capture();
    ringLoop(40000);
    // The user turns another output up and mutes it meanwhile; the alarm never rang there.
    set(QStringLiteral("other"), {kNorm * 9 / 10, kNorm * 8 / 10}, true);
    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes(2, kNorm / 4));
    EXPECT_EQ(volumes(QStringLiteral("other")), Volumes({kNorm * 9 / 10, kNorm * 8 / 10}));
    EXPECT_TRUE(muted(QStringLiteral("other")));
}

struct Uneven {
    const char* name;
    QString map;
    Volumes before;
    Volumes afterStart; // what the start-up levelling leaves
};

void PrintTo(const Uneven& c, std::ostream* os) {
    *os << c.name;
}

class UnevenOutputs : public Outputs, public ::testing::WithParamInterface<Uneven> {};

TEST_P(UnevenOutputs, KeepTheirBalanceThroughStartAlarmAndRestore) {
    const Uneven& c = GetParam();
    addSink(QStringLiteral("room"), c.map);
    setDefault(QStringLiteral("room"));
    set(QStringLiteral("room"), c.before);
    capture();
    EXPECT_EQ(volumes(QStringLiteral("room")), c.afterStart);

    ringLoop(30000);
    const Volumes ringing = volumes(QStringLiteral("room"));
    ASSERT_EQ(ringing.size(), c.afterStart.size());
    // Every channel scaled by its side's one factor: the loudest channel takes the level.
    const quint32 loudest = *std::max_element(c.afterStart.begin(), c.afterStart.end());
    for (size_t i = 0; i < ringing.size(); ++i)
        EXPECT_NEAR(double(ringing[i]),
                    double(c.afterStart[i]) * platform::LevelToPulse(30000) / loudest, 1.0)
            << "channel " << i;

    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("room")), c.afterStart);
}

INSTANTIATE_TEST_SUITE_P(
    , UnevenOutputs,
    ::testing::Values(
        Uneven{"SixChannels",
               QStringLiteral("front-left,front-right,front-center,lfe,rear-left,rear-right"),
               {40000, 40000, 30000, 20000, 35000, 25000},
               {40000, 40000, 30000, 20000, 35000, 25000}},
        Uneven{"AboveNormal", {}, {kNorm * 3 / 2, kNorm * 3 / 2}, {kNorm * 3 / 2, kNorm * 3 / 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Outputs, AboveNormalOnOneSideIsKeptAndPutBack) {
    set(QStringLiteral("nul"), {kNorm * 3 / 2, kNorm * 13 / 10});
    capture();
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes({kNorm * 3 / 2, kNorm * 13 / 10}))
        << "both sides read as full volume: nothing to level";
    EXPECT_EQ(SavedLeftVolume, 65535);
    ringLoop(30000);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes(2, platform::LevelToPulse(30000)));
    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes({kNorm * 3 / 2, kNorm * 13 / 10}));
}

TEST_F(Outputs, APlaceholderIsNoOutputUntilTheRealOneAppears) {
    ASSERT_TRUE(
        server.Pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
    addSink(QStringLiteral("auto_null"));
    set(QStringLiteral("auto_null"), {kNorm, kNorm});
    capture();
    EXPECT_FALSE(SavedVolumeCaptured) << "a placeholder's level is nobody's";
    EXPECT_TRUE(keeper->AlarmLevel(0) == std::nullopt) << "the alarm keeps the output's own";

    addSink(QStringLiteral("card"));
    set(QStringLiteral("card"), {kNorm * 35 / 100, kNorm * 35 / 100});
    setDefault(QStringLiteral("card"));
    retry(); // the capture's next try
    EXPECT_TRUE(SavedVolumeCaptured);
    EXPECT_EQ(SavedLeftVolume, platform::PulseToLevel(kNorm * 35 / 100));
    EXPECT_EQ(slider, SavedLeftVolume);

    disarm(true);
    EXPECT_EQ(volumes(QStringLiteral("card")), Volumes(2, kNorm * 35 / 100))
        << "never raised to the placeholder's level";
    EXPECT_EQ(volumes(QStringLiteral("auto_null")), Volumes(2, kNorm));
}

TEST_F(Outputs, EveryCallUsesOneConnectionMadeAgainAfterARestart) {
    quint16 left = 0, right = 0;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(GetWaveVolume(left, right));
    SetWaveVolume(20000, 20000);
    ASSERT_TRUE(testing_support::DrainSound());
    const auto clients = server.Pactl({QStringLiteral("list"), QStringLiteral("clients")});
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->count(QStringLiteral("application.name = \"Dawnling\"")), 1)
        << clients->toStdString();

    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    EXPECT_TRUE(GetWaveVolume(left, right)) << "a new connection to the new server";
}

TEST_F(Outputs, TheAlarmsSoundIsOnTheSameConnectionAndRingsAgainAfterARestart) {
    const auto ourClients = [this] {
        const auto clients = server.Pactl({QStringLiteral("list"), QStringLiteral("clients")});
        return clients ? int(clients->count(QStringLiteral("application.name = \"Dawnling\"")))
                       : -1;
    };
    const auto streams = [this] {
        const auto inputs = server.Pactl(
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        return inputs ? int(inputs->count(QLatin1Char('\n'))) : -1;
    };
    capture();
    ringLoop(40000);
    EXPECT_EQ(streams(), 1);
    EXPECT_EQ(ourClients(), 1) << "the level's calls and the alarm's stream share one";

    server.Stop();
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    // Lost with the old server; started again on the new one by the retries.
    for (int i = 0; i < 10 && streams() != 1; ++i)
        retry();
    EXPECT_EQ(streams(), 1) << "the loop rings on the new server";
    EXPECT_EQ(CurrentPlayback(), platform::PlaybackState::Playing);
    EXPECT_EQ(ourClients(), 1);
    EXPECT_EQ(volumes(QStringLiteral("nul")), Volumes(2, platform::LevelToPulse(40000)))
        << "the level first";
}

TEST(LevelledVolume, ScalesEachSideAndKeepsWhatAlreadyReadsAsAsked) {
    const auto map = [](const char* text) {
        pa_channel_map m;
        pa_channel_map_parse(&m, text);
        return m;
    };
    const auto volume = [](const Volumes& values) {
        pa_cvolume v;
        pa_cvolume_init(&v);
        v.channels = static_cast<uint8_t>(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            v.values[i] = values[i];
        return v;
    };
    struct Case {
        const char* map;
        Volumes before;
        quint16 left, right;
        Volumes after;
    } const cases[] = {
        // The right side levelled to the left; the rear keeps its share of the front.
        {"front-left,front-right,front-center,lfe,rear-left,rear-right",
         {40000, 20000, 30000, 10000, 20000, 10000},
         platform::PulseToLevel(40000),
         platform::PulseToLevel(40000),
         {40000, 40000, 30000, 10000, 20000, 20000}},
        // Above normal on both sides reads as full volume: left as it is.
        {"front-left,front-right",
         {kNorm * 2, kNorm * 3 / 2},
         65535,
         65535,
         {kNorm * 2, kNorm * 3 / 2}},
        // A level of its own: every channel by one factor.
        {"front-left,front-right,front-center,lfe",
         {kNorm, kNorm, kNorm / 2, kNorm / 4},
         32768,
         32768,
         {platform::LevelToPulse(32768), platform::LevelToPulse(32768), kNorm / 4, kNorm / 8}},
        // A stereo pair is set as asked, as before.
        {"front-left,front-right",
         {1000, 2000},
         40000,
         20000,
         {platform::LevelToPulse(40000), platform::LevelToPulse(20000)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const pa_cvolume v =
            platform::LevelledVolume(volume(c.before), map(c.map), c.left, c.right);
        ASSERT_EQ(v.channels, c.after.size());
        for (unsigned i = 0; i < v.channels; ++i)
            EXPECT_NEAR(double(v.values[i]), double(c.after[i]), 1.0) << "channel " << i;
    }
}

TEST(PlaceholderSink, ByNameOrDescription) {
    EXPECT_TRUE(platform::IsPlaceholderSink("auto_null", "Dummy Output"));
    EXPECT_TRUE(platform::IsPlaceholderSink("auto_null", nullptr));
    EXPECT_TRUE(platform::IsPlaceholderSink("dummy", "Dummy Output"));
    EXPECT_FALSE(platform::IsPlaceholderSink("alsa_output.pci", "Built-in Audio"));
    EXPECT_FALSE(platform::IsPlaceholderSink(nullptr, nullptr));
}

} // namespace
