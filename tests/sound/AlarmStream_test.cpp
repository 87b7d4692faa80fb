// The alarm's stream as the sound server sees it: its role, and a volume and mute of its
// own that no memory of the server's can take away.

#include "support/PulseServer.h"
#include "support/PulseServerTest.h"
#include "support/TestSounds.h"
#include "system/Sound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using testing_support::WriteTone;

namespace {

// One playback stream as the server lists it.
struct SinkInput {
    // The same -1 that StreamOf takes by default for "exclude nothing".
    int index = -1;
    // Muted until the server says otherwise, so a listing without the field fails the tests
    // instead of passing them.
    bool muted = true;
    std::vector<qint64> volumes;
    QJsonObject properties;

    // A missing property reads as an empty string.
    QString Property(const char* key) const {
        return properties.value(QLatin1String(key)).toString();
    }
};

class AlarmStream : public testing_support::PulseServerTest {
protected:
    void SetUp() override {
        PulseServerTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so it has to be
        // checked here.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir_.isValid());
        tone_ = dir_.filePath(QStringLiteral("loop.wav"));
        ASSERT_TRUE(WriteTone(tone_, 0.25, 440, 0.5, 44100, 2, 0, true));
    }

    void TearDown() override {
        // Done before the base's TearDown, while the server is still there to be asked. The index
        // is set only if the module was loaded.
        if (restoreModule_)
            server_->Pactl({QStringLiteral("unload-module"), QString::number(*restoreModule_)});
        PulseServerTest::TearDown();
    }

    std::vector<SinkInput> SinkInputs() const {
        std::vector<SinkInput> found;
        const std::optional<QString> out =
            server_->Pactl({QStringLiteral("--format=json"), QStringLiteral("list"),
                            QStringLiteral("sink-inputs")});
        // A failed listing looks the same as a server without streams; StreamOf simply asks again.
        if (!out)
            return found;
        for (const QJsonValue& value : QJsonDocument::fromJson(out->toUtf8()).array()) {
            const QJsonObject input = value.toObject();
            SinkInput s;
            s.index = input.value(QLatin1String("index")).toInt(-1);
            s.muted = input.value(QLatin1String("mute")).toBool(true);
            const QJsonObject volume = input.value(QLatin1String("volume")).toObject();
            // The volume is an object keyed by channel name, so a stereo stream adds two entries.
            for (const QJsonValue& channel : volume)
                s.volumes.push_back(channel.toObject().value(QLatin1String("value")).toInteger());
            s.properties = input.value(QLatin1String("properties")).toObject();
            found.push_back(s);
        }
        return found;
    }

    // A stream whose application is named `application`, other than `other`, waited for
    // (bounded).
    std::optional<SinkInput> StreamOf(const QString& application, int other = -1) const {
        QElapsedTimer timer;
        timer.start();
        do {
            for (const SinkInput& s : SinkInputs())
                if (s.Property("application.name") == application && s.index != other)
                    return s;
            // The loop is turned between listings so that playback work queued on this thread can
            // go on while the stream is awaited.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        } while (timer.elapsed() < 5000);
        return std::nullopt;
    }

    // The alarm's own loop, started and found on the server.
    std::optional<SinkInput> StartAlarm(int other = -1) {
        // PlayLooped reports nothing that is used here; success is judged by the stream appearing
        // on the server.
        PlayLooped(tone_);
        return StreamOf(QStringLiteral("Dawnling"), other);
    }

    void LoadStreamRestore() {
        const std::optional<QString> out =
            server_->Pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore"),
                            QStringLiteral("restore_device=false")});
        ASSERT_TRUE(out.has_value()) << "module-stream-restore did not load";
        // pactl prints the index of the module it loaded, which TearDown needs to unload it.
        restoreModule_ = out->trimmed().toInt();
    }

    QTemporaryDir dir_;
    QString tone_;
    std::optional<int> restoreModule_;
};

TEST_F(AlarmStream, IsAnAlarmAtFullVolumeAndUnmuted) {
    const std::optional<SinkInput> alarm = StartAlarm();
    ASSERT_TRUE(alarm.has_value()) << "the alarm's stream never reached the server";
    EXPECT_EQ(alarm->Property("media.role"), QStringLiteral("alarm"));
    EXPECT_FALSE(alarm->muted);
    // Counting the channels first keeps the loop below from passing on an empty list.
    ASSERT_EQ(alarm->volumes.size(), 2u);
    for (qint64 volume : alarm->volumes)
        EXPECT_EQ(volume, 65536);
}

TEST_F(AlarmStream, AStreamMutedAndTurnedDownOnceLeavesTheNextAlarmAlone) {
    // The module must be running before the first alarm, or it would not see the mute and the
    // volume it is meant to remember.
    LoadStreamRestore();
    if (HasFatalFailure())
        return;
    // The user mutes the ringing alarm in a mixer and turns it down: the server remembers.
    std::optional<SinkInput> first = StartAlarm();
    ASSERT_TRUE(first.has_value()) << "the alarm's stream never reached the server";
    const QString index = QString::number(first->index);
    ASSERT_TRUE(
        server_->Pactl({QStringLiteral("set-sink-input-mute"), index, QStringLiteral("1")}));
    // 30% is about 19661 of the 65536 that stands for full volume, so a restored volume could not
    // pass the last check.
    ASSERT_TRUE(
        server_->Pactl({QStringLiteral("set-sink-input-volume"), index, QStringLiteral("30%")}));
    StopPlayback();

    // What the server now does to a stream of the same kind that says nothing of its own.
    QProcess other;
    // The module files its memory under the media role when a stream has one, so this stream
    // shares the alarm's entry despite its different application name.
    other.start(QStringLiteral("paplay"), {QStringLiteral("--server=") + server_->Address(),
                                           QStringLiteral("--client-name=Remembered"),
                                           QStringLiteral("--property=media.role=alarm"), tone_});
    ASSERT_TRUE(other.waitForStarted());
    const std::optional<SinkInput> remembered = StreamOf(QStringLiteral("Remembered"));
    // The stream's state is already copied, so paplay can go. It is ended before the assertions,
    // which may leave the test early.
    other.kill();
    other.waitForFinished();
    ASSERT_TRUE(remembered.has_value()) << "paplay's stream never reached the server";
    // The control for this test: without a remembered mute, an unmuted next alarm would prove
    // nothing.
    ASSERT_TRUE(remembered->muted) << "the server did not remember the mute: nothing to test";

    // The first stream may still be listed for a moment after StopPlayback, so its index is
    // excluded; otherwise the old muted stream could be taken for the new one.
    const std::optional<SinkInput> next = StartAlarm(first->index);
    ASSERT_TRUE(next.has_value()) << "the next alarm's stream never reached the server";
    EXPECT_EQ(next->Property("media.role"), QStringLiteral("alarm"));
    EXPECT_FALSE(next->muted) << "the next alarm is silent";
    for (qint64 volume : next->volumes)
        EXPECT_EQ(volume, 65536);
}

} // namespace
