// Playback through the real sound layer, heard by recording the private server's sink.

#include "platform/SoundFile.h"
#include "support/PulseServer.h"
#include "support/PulseServerTest.h"
#include "support/ScopedServices.h"
#include "support/TestSounds.h"
#include "system/Sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using testing_support::Envelope;
using testing_support::MeasureWav;
using testing_support::MonitorRecorder;
using testing_support::PulseServer;
using testing_support::WriteTone;

namespace {

// Above this a 10 ms window is sound; the recorded silence is exact zeros.
constexpr double kSound = 0.02;

class Playback : public testing_support::PulseServerTest {
protected:
    void SetUp() override {
        PulseServerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(server_->SetSinkVolumes({65536, 65536}));
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A tone file in the test's folder.
    QString Tone(const QString& name, double seconds, double frequency, bool seamless = false) {
        const QString path = Path(name);
        EXPECT_TRUE(WriteTone(path, seconds, frequency, 0.5, 44100, 2, 0, seamless));
        return path;
    }

    // A theme folder of the test's own whose default sound is 0.3 s at 1000 Hz, so it
    // can be told from the sounds that are asked for.
    void UseOwnTheme() {
        const QString stereo = Path(QStringLiteral("share/sounds/freedesktop/stereo"));
        ASSERT_TRUE(QDir().mkpath(stereo));
        ASSERT_TRUE(WriteTone(stereo + QStringLiteral("/alarm-clock-elapsed.wav"), 0.3, 1000));
        services_->soundThemeDirs = QStringList{Path(QStringLiteral("share"))};
    }

    // Starts recording the sink; the recording ends with Finish.
    void Record() {
        recorder_ = std::make_unique<MonitorRecorder>(Path(QStringLiteral("out.wav")));
        ASSERT_TRUE(recorder_->Start());
    }
    Envelope Finish(int tailMs = 300) {
        QThread::msleep(static_cast<unsigned long>(tailMs));
        EXPECT_TRUE(recorder_->Stop());
        std::optional<Envelope> envelope = Envelope::Load(recorder_->Path());
        EXPECT_TRUE(envelope.has_value());
        return envelope.value_or(Envelope{});
    }

    QTemporaryDir dir_;
    testing_support::ScopedServices services_;
    std::unique_ptr<MonitorRecorder> recorder_;
};

TEST_F(Playback, OnceWaitsUntilTheSoundHasBeenPlayedOut) {
    const QString tone = Tone(QStringLiteral("tone.wav"), 1.0, 440);
    Record();
    QElapsedTimer timer;
    timer.start();
    PlayOnce(tone);
    const qint64 elapsed = timer.elapsed();
    const Envelope envelope = Finish();

    EXPECT_GE(elapsed, 950) << "returned before the sound was over";
    EXPECT_LT(elapsed, 2600);
    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_NEAR(*last - *first, 1.0, 0.08);
    EXPECT_EQ(envelope.LongestQuiet(*first, *last, kSound), 0.0);
    EXPECT_GT(envelope.Rms(*first, *last), 0.3); // a 0.5 sine at full volume: 0.35
    EXPECT_NEAR(envelope.Frequency(*first, *last), 440, 30);
    const auto stat = MeasureWav(recorder_->Path());
    ASSERT_TRUE(stat.has_value());
    EXPECT_GT(stat->seconds, 1.0);
    EXPECT_GT(stat->rms, 0.1);
}

TEST_F(Playback, LoopRepeatsWithoutGapsUntilStopped) {
    // A quarter of a second, a whole number of periods: it loops without a click.
    const QString tone = Tone(QStringLiteral("loop.wav"), 0.25, 440, true);
    Record();
    PlayLooped(tone);
    QThread::msleep(1500);
    StopPlayback();
    const Envelope envelope = Finish(600);

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_GT(*last - *first, 1.3) << "the loop ended early";
    EXPECT_LT(*last - *first, 1.7) << "the loop outlived the stop";
    EXPECT_EQ(envelope.LongestQuiet(*first, *last, kSound), 0.0) << "a gap in the loop";
    EXPECT_GT(envelope.Seconds() - *last, 0.4) << "no silence recorded after the stop";
    EXPECT_NEAR(envelope.Frequency(*first, *last), 440, 30);
}

// A looped file that changes under the alarm while it rings.
struct DryCase {
    const char* what;
    // Changes the file in place, as a user who can write it may.
    bool (*change)(const QString& path, const QString& dir);
    double frequency; // what is heard afterwards
};

// A WAV whose sound starts 64 KiB in, behind a chunk that readers skip: once the file is
// cut shorter than that, the open file gives nothing from its start.
bool writeLateDataWav(const QString& path, double seconds, double frequency) {
    const QString plain = path + QStringLiteral(".plain");
    if (!WriteTone(plain, seconds, frequency, 0.5, 44100, 2, 0, true))
        return false;
    QFile in(plain);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 12)
        return false;
    const quint32 junk = 65536;
    QByteArray chunk("JUNK");
    for (int i = 0; i < 4; ++i)
        chunk.append(char((junk >> (8 * i)) & 0xFF));
    chunk.append(QByteArray(int(junk), '\0'));
    bytes.insert(data, chunk);
    const quint32 riff = quint32(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((riff >> (8 * i)) & 0xFF);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

bool emptyFile(const QString& path, const QString&) {
    return QFile::resize(path, 0);
}

// Another sound of another format over the same file, then cut to its length: no moment
// where the file is empty.
bool overwriteWithAnotherSound(const QString& path, const QString& dir) {
    const QString other = dir + QStringLiteral("/other.wav");
    if (!WriteTone(other, 0.5, 1760, 0.5, 8000, 1, 0, true))
        return false;
    QFile source(other);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = source.readAll();
    QFile target(path);
    if (!target.open(QIODevice::ReadWrite) || target.write(bytes) != bytes.size())
        return false;
    target.close();
    return QFile::resize(path, bytes.size());
}

void PrintTo(const DryCase& c, std::ostream* os) {
    *os << c.what;
}

class LoopRunsDry : public Playback, public ::testing::WithParamInterface<DryCase> {};

TEST_P(LoopRunsDry, AndRingsOnUntilStopped) {
    UseOwnTheme(); // the default sound: 1000 Hz
    const QString path = Path(QStringLiteral("alarm.wav"));
    ASSERT_TRUE(writeLateDataWav(path, 0.5, 440));
    Record();
    ASSERT_TRUE(PlayLooped(path));
    QThread::msleep(800);
    ASSERT_TRUE(GetParam().change(path, dir_.path()));
    // What the stream holds already (up to two seconds) plays out before the change.
    QThread::msleep(3200);
    StopPlayback();
    const Envelope envelope = Finish(600);

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_GT(*last - *first, 2.2) << "the loop fell silent after the file changed";
    EXPECT_LT(envelope.LongestQuiet(*first, *last, kSound), 0.2);
    EXPECT_NEAR(envelope.Frequency(*first + 0.1, *first + 0.6), 440, 30);
    EXPECT_NEAR(envelope.Frequency(*last - 0.7, *last - 0.1), GetParam().frequency, 80);
    EXPECT_GT(envelope.Seconds() - *last, 0.4) << "the loop outlived the stop";
}

INSTANTIATE_TEST_SUITE_P(, LoopRunsDry,
                         ::testing::Values(DryCase{"EmptiedGivesTheDefault", &emptyFile, 1000},
                                           DryCase{"OverwrittenGivesTheNewSound",
                                                   &overwriteWithAnotherSound, 1760}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Playback, EachNewSoundReplacesTheOneBefore) {
    const QString low = Tone(QStringLiteral("low.wav"), 0.25, 440, true);
    const QString high = Tone(QStringLiteral("high.wav"), 0.25, 1760, true);
    const QString once = Tone(QStringLiteral("once.wav"), 0.3, 880);
    Record();
    PlayLooped(low);
    QThread::msleep(600);
    PlayLooped(high);
    QThread::msleep(600);
    PlayOnce(once);
    const Envelope envelope = Finish(600);

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    // Each sound alone in the middle of its own stretch.
    EXPECT_NEAR(envelope.Frequency(*first + 0.1, *first + 0.5), 440, 40);
    EXPECT_NEAR(envelope.Frequency(*first + 0.7, *first + 1.1), 1760, 100);
    EXPECT_NEAR(envelope.Frequency(*last - 0.25, *last - 0.05), 880, 60);
    // Neither loop goes on after the sound played once.
    EXPECT_NEAR(*last - *first, 1.5, 0.15);
    EXPECT_GT(envelope.Seconds() - *last, 0.4);
}

TEST_F(Playback, StopWithNothingPlayingDoesNothing) {
    Record();
    StopPlayback();
    StopPlayback();
    const Envelope envelope = Finish(200);
    EXPECT_FALSE(envelope.FirstSound(kSound).has_value());
    const auto stat = MeasureWav(recorder_->Path());
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->rms, 0.0);
}

struct DefaultCase {
    const char* what;
    bool looped;
    QString (*name)(const QString& dir);
};

class DefaultSound : public Playback, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultSound, PlaysInPlaceOfWhatCannotBePlayed) {
    UseOwnTheme();
    const QString name = GetParam().name(dir_.path());
    Record();
    if (GetParam().looped) {
        PlayLooped(name);
        QThread::msleep(500);
        StopPlayback();
    } else {
        PlayOnce(name);
    }
    const Envelope envelope = Finish();

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_NEAR(*last - *first, GetParam().looped ? 0.5 : 0.3, 0.1);
    EXPECT_NEAR(envelope.Frequency(*first, *last), 1000, 60);
}

QString missing(const QString& dir) {
    return dir + QStringLiteral("/no such file.wav");
}
QString empty(const QString&) {
    return QString();
}
QString garbage(const QString& dir) {
    const QString path = dir + QStringLiteral("/garbage.wav");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("RIFF\x10\0\0\0WAVEfmt garbage that is no sound at all", 48));
    return path;
}
QString notASoundName(const QString&) {
    return QStringLiteral("no-such-sound-name");
}

INSTANTIATE_TEST_SUITE_P(, DefaultSound,
                         ::testing::Values(DefaultCase{"OnceMissingFile", false, &missing},
                                           DefaultCase{"OnceEmptyName", false, &empty},
                                           DefaultCase{"LoopedEmptyName", true, &empty},
                                           DefaultCase{"OnceGarbageFile", false, &garbage},
                                           DefaultCase{"LoopedUnknownName", true, &notASoundName}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Playback, TheInstalledThemeGivesNamedSoundsAndTheDefault) {
    // The machine's own freedesktop theme: "bell" is a short ding, the default sound
    // (for a file that does not exist) a ring of several seconds.
    ASSERT_FALSE(platform::FindThemeSound(QStringLiteral("bell")).isEmpty())
        << "sound-theme-freedesktop is not installed";
    Record();
    PlayLooped(QStringLiteral("bell"));
    QThread::msleep(700);
    StopPlayback();
    QThread::msleep(300);
    PlayLooped(dir_.filePath(QStringLiteral("missing.wav")));
    QThread::msleep(700);
    StopPlayback();
    const Envelope envelope = Finish();

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_GT(envelope.Rms(*first, *first + 0.6), 0.02);
    EXPECT_GT(envelope.Rms(*last - 0.6, *last), 0.02);
    EXPECT_GE(envelope.LongestQuiet(*first + 0.6, *last - 0.6, kSound), 0.2)
        << "the stop between the two sounds was not heard";
}

constexpr char kExitLoopVariable[] = "DAWNLING_TEST_LOOP_AT_EXIT";

TEST_F(Playback, ALoopStillPlayingWhenTheProgramEndsEndsWithIt) {
    const QString tone = Tone(QStringLiteral("loop.wav"), 0.25, 440, true);
    Record();
    // This test binary again, running only the child below: it starts a loop and ends
    // the way the program does, with its application object gone first.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kExitLoopVariable), tone);
    env.insert(QStringLiteral("DAWNLING_TEST_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SoundAtExit.*")});
    ASSERT_TRUE(child.waitForFinished(20000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString() << output.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    const Envelope envelope = Finish(500);

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "the child's loop was not heard";
    EXPECT_GT(*last - *first, 0.2);
    EXPECT_GT(envelope.Seconds() - *last, 0.4) << "the loop outlived its program";
}

// The child of the test above; skipped when run on its own.
TEST(SoundAtExit, LoopPlaysOnAsTheProgramEnds) {
    const QString tone = qEnvironmentVariable(kExitLoopVariable);
    if (tone.isEmpty())
        GTEST_SKIP() << "runs only as the child of ALoopStillPlayingWhenTheProgramEndsEndsWithIt";
    PlayLooped(tone);
    // Heard for a while: the sound starts on the service's worker, and the program's end
    // comes soon after main() returns.
    for (int i = 0; i < 300 && CurrentPlayback() != platform::PlaybackState::Playing; ++i)
        QThread::msleep(10);
    QThread::msleep(300);
}

TEST_F(Playback, WithoutAnyThemeTheProgramsOwnToneIsTheDefault) {
    services_->soundThemeDirs = QStringList{Path(QStringLiteral("empty"))};
    Record();
    PlayOnce(Path(QStringLiteral("missing.wav")));
    const Envelope envelope = Finish();

    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    // Four beeps of 880 Hz over a second.
    EXPECT_NEAR(*last - *first, 0.875, 0.08);
    EXPECT_NEAR(envelope.LongestQuiet(*first, *last, kSound), 0.125, 0.03);
    EXPECT_NEAR(envelope.Frequency(*first + 0.02, *first + 0.1), 880, 40);
}

// Waits, handling events, until the sound asked for last is in the given state.
bool reaches(platform::PlaybackState state, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (CurrentPlayback() == state)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return CurrentPlayback() == state;
}

// Handles events for a while, whatever they bring.
void runEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

TEST_F(Playback, ASoundPlayedOnceLetsEventsRunAndAStopEndsItAtOnce) {
    const QString tone = Tone(QStringLiteral("long.wav"), 6.0, 440);
    Record();
    // What the window does while the sound plays: its timers tick, and a handler that
    // disarms stops the sound.
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(50);
    QElapsedTimer timer;
    // Bound to a timer of the test's own, so that it never fires after the test.
    QTimer::singleShot(600, &ticking, [&timer] {
        timer.start();
        StopPlayback();
    });
    QElapsedTimer whole;
    whole.start();
    EXPECT_TRUE(PlayOnce(tone));
    const qint64 afterStop = timer.elapsed();
    const qint64 elapsed = whole.elapsed();
    ticking.stop();
    const Envelope envelope = Finish(500);

    EXPECT_GE(ticks, 8) << "events were held while the sound played";
    EXPECT_LT(elapsed, 1500) << "the stop did not end the wait";
    EXPECT_LT(afterStop, 100);
    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_NEAR(*last - *first, 0.6, 0.25) << "not cut off at the stop";
    EXPECT_EQ(CurrentPlayback(), platform::PlaybackState::Silent);
}

TEST_F(Playback, AFileOfAnyLengthPlaysItself) {
    // Eleven minutes: once refused as too long, and the default sound played instead.
    UseOwnTheme();
    const QString path = Path(QStringLiteral("eleven minutes.wav"));
    ASSERT_TRUE(WriteTone(path, 11 * 60, 440, 0.5, 8000, 1));
    Record();
    ASSERT_TRUE(PlayLooped(path));
    QThread::msleep(1000);
    StopPlayback();
    const Envelope envelope = Finish();
    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard";
    EXPECT_NEAR(*last - *first, 1.0, 0.15);
    EXPECT_NEAR(envelope.Frequency(*first, *last), 440, 30) << "not the file's own sound";
}

TEST_F(Playback, ALoopAskedOfAServerThatHangsStartsWhenItAnswers) {
    const QString tone = Tone(QStringLiteral("loop.wav"), 0.25, 440, true);
    Record();
    server_->Pause();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(PlayLooped(tone)) << "a loop is on its way, whatever the server does";
    EXPECT_LT(timer.elapsed(), 300) << "a loop returns at once";
    QThread::msleep(1500);
    EXPECT_EQ(CurrentPlayback(), platform::PlaybackState::Starting);
    server_->Resume();
    EXPECT_TRUE(reaches(platform::PlaybackState::Playing, 3000));
    QThread::msleep(1000);
    StopPlayback();
    const Envelope envelope = Finish(500);
    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "the loop never started";
    EXPECT_GT(*last - *first, 0.7);
}

TEST_F(Playback, ASoundPlayedOnceThatCannotStartInTimeSaysSo) {
    const QString tone = Tone(QStringLiteral("tone.wav"), 0.5, 440);
    server_->Pause();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(PlayOnce(tone));
    EXPECT_LT(timer.elapsed(), 2500);
    EXPECT_EQ(CurrentPlayback(), platform::PlaybackState::Lost);
    server_->Resume();
}

TEST_F(Playback, ALoopWhoseServerGoesAwayIsLostAndPlaysAgainOnTheNextOne) {
    const QString tone = Tone(QStringLiteral("loop.wav"), 0.25, 440, true);
    ASSERT_TRUE(PlayLooped(tone));
    ASSERT_TRUE(reaches(platform::PlaybackState::Playing, 3000));
    server_->Stop();
    EXPECT_TRUE(reaches(platform::PlaybackState::Lost, 3000));
    runEvents(500);
    EXPECT_EQ(CurrentPlayback(), platform::PlaybackState::Lost) << "stays lost until asked again";
    // While no server runs, a new loop is lost at once. Stopped first, so that the loss
    // seen is the new loop's and not the one before.
    StopPlayback();
    ASSERT_EQ(CurrentPlayback(), platform::PlaybackState::Silent);
    PlayLooped(tone);
    EXPECT_TRUE(reaches(platform::PlaybackState::Lost, 1000));

    // The same socket again, as a restarted server has it.
    ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
    ASSERT_TRUE(server_->SetSinkVolumes({65536, 65536}));
    Record();
    ASSERT_TRUE(PlayLooped(tone));
    EXPECT_TRUE(reaches(platform::PlaybackState::Playing, 3000));
    QThread::msleep(800);
    StopPlayback();
    const Envelope envelope = Finish(400);
    const auto first = envelope.FirstSound(kSound);
    const auto last = envelope.LastSound(kSound);
    ASSERT_TRUE(first && last) << "nothing was heard from the new server";
    EXPECT_GT(*last - *first, 0.5);
}

} // namespace
