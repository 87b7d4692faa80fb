// Decoding sound files and finding the sounds of the freedesktop theme.

#include "platform/SoundFile.h"
#include "support/ScopedServices.h"
#include "support/TestSounds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <random>

using platform::Pcm;
using testing_support::WriteTone;

// libsndfile leaks libvorbis' stream record when an Ogg stream breaks off inside its
// headers (the mangled files below do): a leak of the library, not of this program.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its plain C name and drops the leaks whose call stack
    // passes through a module matching the pattern. Leaks from other libraries and from the
    // program are still reported.
    return "leak:libvorbis.so\n";
}

namespace {

// The whole of a sound, read block by block as playback reads it; bounded, so that
// no input can make a test hold more than a few minutes of samples.
std::optional<Pcm> readSound(std::unique_ptr<platform::SoundSource> source,
                             std::size_t blockFrames = 1000) {
    // A refused sound arrives as a null source and leaves as an empty optional, which is how the
    // tests below recognise a refusal.
    if (!source)
        return std::nullopt;
    Pcm pcm;
    pcm.sampleRate = source->SampleRate();
    pcm.channels = source->Channels();
    const auto channels = std::size_t(pcm.channels);
    // Read() counts frames while the buffer counts samples, so the room is frames times channels:
    // 1000 stereo frames need 2000 entries.
    std::vector<qint16> block(blockFrames * channels);
    // With looping off, a count of zero marks the end of the sound and ends the loop.
    while (const std::size_t got = source->Read(block.data(), blockFrames, false)) {
        // A count beyond the request would make the copy below run past the end of the block.
        if (got > blockFrames)
            return std::nullopt;
        pcm.samples.insert(pcm.samples.end(), block.begin(),
                           block.begin() + std::ptrdiff_t(got * channels));
        // The limit is 28.8 million frames, ten minutes at 48 kHz and far longer at low rates. It
        // is tested after a block is added, so the result can exceed it by up to one block.
        if (pcm.samples.size() > std::size_t(48000) * 600 * channels)
            break;
    }
    return pcm;
}

std::optional<Pcm> decodeSound(const QString& path) {
    return readSound(platform::OpenSound(path));
}

std::optional<Pcm> decodeSoundData(const void* data, std::size_t size) {
    // The sound is read to its end before this returns, so the caller's bytes need to live no
    // longer than the call.
    return readSound(platform::OpenSoundData(data, size));
}

// The result is on a scale where full amplitude is 1, so a sine with peak 0.5 gives about 0.354.
// An empty sound divides zero by zero, and the resulting NaN fails the comparisons the tests make.
double rms(const Pcm& pcm) {
    double sum = 0;
    for (qint16 s : pcm.samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(pcm.samples.size())) / 32768.0;
}

// Zero crossings of the first channel over the first seconds, as a frequency.
double frequency(const Pcm& pcm, double seconds) {
    const qint64 frames = std::min(pcm.Frames(), qint64(seconds * pcm.sampleRate));
    std::size_t crossings = 0;
    // Starts at 1 because each frame is compared with the one before it. Multiplying by the
    // channel count picks the first channel, and a zero sample counts as positive.
    for (qint64 i = 1; i < frames; ++i)
        if ((pcm.samples[std::size_t(i - 1) * pcm.channels] < 0) !=
            (pcm.samples[std::size_t(i) * pcm.channels] < 0))
            ++crossings;
    // A sine crosses zero twice per period: 396 crossings in 0.45 s make 198 periods, which is 440
    // Hz.
    return double(crossings) / 2.0 / (double(frames) / pcm.sampleRate);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file; the callers find
    // out when decoding or a later check fails.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

class SoundFile : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A theme folder of the test's own, used in place of the installed ones.
    QString UseOwnTheme() {
        const QString stereo = Path(QStringLiteral("share/sounds/freedesktop/stereo"));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(QDir().mkpath(stereo));
        // The list holds the base folder only; the look-up adds sounds/freedesktop/stereo itself,
        // so the path made above has to match that layout.
        services_->soundThemeDirs = QStringList{Path(QStringLiteral("share"))};
        return stereo;
    }

    QTemporaryDir dir_;
    testing_support::ScopedServices services_;
};

struct Encoding {
    const char* what;
    int format;
    int rate;
    int channels;
};

class Encodings : public SoundFile, public ::testing::WithParamInterface<Encoding> {};

TEST_P(Encodings, DecodeToTheSameTone) {
    const Encoding& e = GetParam();
    // The name has no extension, so the format has to be recognised from the content.
    const QString path = Path(QStringLiteral("tone"));
    ASSERT_TRUE(WriteTone(path, 0.5, 440, 0.5, e.rate, e.channels, e.format));

    const std::optional<Pcm> pcm = decodeSound(path);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->sampleRate, e.rate);
    EXPECT_EQ(pcm->channels, e.channels);
    // Accepts 0.49 to 0.57 s for a tone of 0.5 s.
    EXPECT_NEAR(pcm->Seconds(), 0.53, 0.04); // block codecs pad the end
    EXPECT_NEAR(rms(*pcm), 0.5 / std::sqrt(2.0), 0.05);
    // Measured over 0.45 s so that padding at the end stays out. One crossing more or less shifts
    // the result by about 1.1 Hz, well within the tolerance of 25.
    EXPECT_NEAR(frequency(*pcm, 0.45), 440, 25);

    // The same bytes from memory.
    const QByteArray bytes = readAll(path);
    const std::optional<Pcm> fromMemory = decodeSoundData(bytes.constData(), bytes.size());
    ASSERT_TRUE(fromMemory.has_value());
    // Both ways run the same decoder over the same bytes, so the samples must be identical even
    // for lossy formats.
    EXPECT_EQ(fromMemory->samples, pcm->samples);
}

// The rows cover rates from 8000 to 96000 Hz and one, two and six channels. The test expects both
// figures back unchanged, so resampling or mixing down while decoding would fail it.
INSTANTIATE_TEST_SUITE_P(
    , Encodings,
    ::testing::Values(Encoding{"Pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1},
                      Encoding{"Pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
                      Encoding{"Pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2},
                      Encoding{"Pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96000, 2},
                      Encoding{"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
                      Encoding{"Double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 44100, 1},
                      Encoding{"MuLaw", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
                      Encoding{"ALaw", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1},
                      Encoding{"ImaAdpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 2},
                      Encoding{"MsAdpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 22050, 1},
                      Encoding{"Gsm610", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
                      Encoding{"Extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 44100, 6},
                      Encoding{"OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
                      Encoding{"Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SoundFile, TheInstalledThemeSoundsDecode) {
    for (const char* name : {"alarm-clock-elapsed", "bell"}) {
        SCOPED_TRACE(name);
        const QString path = platform::FindThemeSound(QLatin1String(name));
        // No folder of the test's own is set here, so this needs the freedesktop sound theme
        // installed on the machine.
        ASSERT_TRUE(path.endsWith(QStringLiteral(".oga"))) << path.toStdString();
        const std::optional<Pcm> pcm = decodeSound(path);
        ASSERT_TRUE(pcm.has_value());
        EXPECT_EQ(pcm->channels, 2);
        EXPECT_GT(pcm->Seconds(), 0.1);
        EXPECT_GT(rms(*pcm), 0.01);
    }
}

TEST_F(SoundFile, WhatIsNoSoundIsRefused) {
    const QString wav = Path(QStringLiteral("good.wav"));
    ASSERT_TRUE(WriteTone(wav, 0.2, 440));
    const QByteArray good = readAll(wav);
    ASSERT_TRUE(writeAll(Path(QStringLiteral("empty.wav")), {}));
    ASSERT_TRUE(writeAll(Path(QStringLiteral("text.wav")), "just some words\n"));
    // Thirty bytes end inside the format chunk: 12 bytes of RIFF header, 8 of chunk header and 10
    // of its 16 bytes of content.
    ASSERT_TRUE(writeAll(Path(QStringLiteral("torn.wav")), good.left(30)));
    // 44 bytes are the whole header of a plain PCM file, so this one is well formed but holds no
    // frames.
    ASSERT_TRUE(writeAll(Path(QStringLiteral("noframes.wav")), good.left(44)));
    // The length 20 is given because the text contains zero bytes, at which a plain C string would
    // stop. The header claims a size of 0x7fffffff, and the format fields are all 0xff.
    ASSERT_TRUE(writeAll(Path(QStringLiteral("riff.wav")),
                         QByteArray("RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0", 20) +
                             QByteArray(200, '\xff')));
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("folder.wav"))));
    // Opening a pipe for reading blocks until somebody writes to it, and here nobody does. The
    // decoder must turn it down without such an open, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path(QStringLiteral("pipe.wav"))).constData(), 0600), 0);
    // More channels than any sink: refused rather than guessed at.
    ASSERT_TRUE(WriteTone(Path(QStringLiteral("nine.wav")), 0.1, 440, 0.5, 8000, 9,
                          SF_FORMAT_WAVEX | SF_FORMAT_PCM_16));

    for (const char* name : {"missing.wav", "empty.wav", "text.wav", "torn.wav", "noframes.wav",
                             "riff.wav", "folder.wav", "pipe.wav", "nine.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decodeSound(Path(QLatin1String(name))).has_value());
    }
    EXPECT_FALSE(decodeSound(QString()).has_value());
    EXPECT_FALSE(decodeSoundData(nullptr, 0).has_value());
    EXPECT_FALSE(decodeSoundData(good.constData(), 30).has_value());
    // The control: the file that the torn copies were cut from does decode, so the refusals come
    // from the damage.
    EXPECT_TRUE(decodeSound(wav).has_value());
}

TEST_F(SoundFile, AnyLengthIsReadAsItPlays) {
    // Longer than the ten minutes once refused; the lowest rate accepted keeps it small.
    const QString path = Path(QStringLiteral("long.wav"));
    // 660 s at 1000 Hz are 660000 frames, which also stays far below the limit in readSound().
    constexpr int kSeconds = 11 * 60;
    ASSERT_TRUE(WriteTone(path, kSeconds, 100, 0.5, 1000, 1));
    auto source = platform::OpenSound(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Frames(), qint64(kSeconds) * 1000);
    const std::optional<Pcm> pcm = readSound(std::move(source), 4096);
    ASSERT_TRUE(pcm.has_value());
    EXPECT_EQ(pcm->Frames(), qint64(kSeconds) * 1000);
    EXPECT_NEAR(rms(*pcm), 0.5 / std::sqrt(2.0), 0.01);
    // Played in its own right, not replaced by the default sound.
    services_->soundThemeDirs = QStringList{};
    // With no theme folders the fallback would be the built-in tone of one second, so the frame
    // count tells which of the two was opened.
    EXPECT_EQ(platform::ResolveSound(path, true)->Frames(), qint64(kSeconds) * 1000);
}

struct LoopCase {
    const char* what;
    int format;
    bool fromMemory;
};

class LoopedReading : public SoundFile, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopedReading, TheStartFollowsTheEndWithoutAGap) {
    const LoopCase& c = GetParam();
    const QString path = Path(QStringLiteral("loop"));
    ASSERT_TRUE(WriteTone(path, 0.1, 440, 0.5, 8000, 2, c.format));
    // One plain pass serves as the reference. It goes through the same decoder, so the loss of a
    // lossy format cancels out and the comparison can be exact.
    const std::optional<Pcm> once = decodeSound(path);
    ASSERT_TRUE(once.has_value());
    // Kept in a variable that outlives the source, because the source may still read from these
    // bytes.
    const QByteArray bytes = readAll(path);
    auto source = c.fromMemory ? platform::OpenSoundData(bytes.constData(), bytes.size())
                               : platform::OpenSound(path);
    ASSERT_TRUE(source);

    // Blocks that never meet the end of a pass evenly, as a stream asks for them.
    const std::size_t frames = std::size_t(once->Frames());
    std::vector<qint16> looped;
    // 333 stereo frames. A pass of 800 frames ends 134 frames into the third block, and the other
    // 199 must come from the start of the next pass.
    std::vector<qint16> block(333 * 2);
    while (looped.size() < 5 * once->samples.size()) {
        // A short count stops the test at once, since the samples after it in the block would be
        // stale.
        ASSERT_EQ(source->Read(block.data(), 333, true), 333u) << "a loop never runs short";
        looped.insert(looped.end(), block.begin(), block.end());
    }
    for (std::size_t i = 0; i + 1 < looped.size() / 2; ++i) {
        // Frame i of the loop must be frame i modulo the length of one pass; a gap, a repeated
        // frame or leftover padding at the seam shifts everything after it.
        const std::size_t frame = i % frames;
        ASSERT_EQ(looped[2 * i], once->samples[2 * frame]) << "frame " << i;
        ASSERT_EQ(looped[2 * i + 1], once->samples[2 * frame + 1]) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , LoopedReading,
    ::testing::Values(LoopCase{"WavFile", SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
                      LoopCase{"WavInMemory", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
                      LoopCase{"FlacFile", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
                      LoopCase{"OggVorbisFile", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
                      LoopCase{"ImaAdpcmFile", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SoundFile, ALoopWhoseFileIsEmptiedEndsInsteadOfSpinning) {
    const QString path = Path(QStringLiteral("vanishing.wav"));
    ASSERT_TRUE(WriteTone(path, 0.1, 440, 0.5, 8000, 1));
    auto source = platform::OpenSound(path);
    ASSERT_TRUE(source);
    // Cut to its header while it is open: the next pass has not a single frame.
    ASSERT_TRUE(QFile::resize(path, 44));
    std::vector<qint16> block(100000);
    std::size_t total = 0;
    // Each of the ten reads has to return even though going back to the start finds nothing to
    // read; a loop that kept retrying would hang here.
    for (int i = 0; i < 10; ++i)
        total += source->Read(block.data(), block.size(), true);
    // 0.1 s at 8000 Hz are 800 frames, so at most the one pass that was there at opening may be
    // delivered.
    EXPECT_LE(total, 800u);
}

TEST_F(SoundFile, ArbitraryBytesNeverCrashTheDecoder) {
    const QString wav = Path(QStringLiteral("good.wav"));
    ASSERT_TRUE(WriteTone(wav, 0.05, 440, 0.5, 8000, 1));
    const QString ogg = Path(QStringLiteral("good.ogg"));
    ASSERT_TRUE(WriteTone(ogg, 0.05, 440, 0.5, 8000, 1, SF_FORMAT_OGG | SF_FORMAT_VORBIS));

    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The plain
    // remainder is used because the results of the standard distributions differ between library
    // implementations.
    std::mt19937 random(20260615);
    for (const QString& seed : {wav, ogg}) {
        const QByteArray original = readAll(seed);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = original;
            // One to eight bytes are overwritten with random values; a new value can happen to
            // equal the old one.
            const int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips; ++i)
                bytes[int(random() % bytes.size())] = char(random());
            // Every fifth round is also cut short, possibly down to nothing.
            if (round % 5 == 0)
                bytes.truncate(int(random() % bytes.size()));
            const std::optional<Pcm> pcm = decodeSoundData(bytes.constData(), bytes.size());
            // Refusing the bytes is fine. If they are accepted, the format must stay within the
            // limits that playback relies on, with whole frames only.
            if (pcm) {
                ASSERT_GE(pcm->channels, 1);
                ASSERT_LE(pcm->channels, platform::kMaxSoundChannels);
                ASSERT_EQ(pcm->samples.size() % std::size_t(pcm->channels), 0u);
                ASSERT_GE(pcm->sampleRate, 1000);
                ASSERT_LE(pcm->sampleRate, 384000);
            }
        }
    }
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(random() % 4096), '\0');
        for (char& c : bytes)
            c = char(random());
        // Half of the rounds get a valid RIFF/WAVE start so that the noise reaches the chunk
        // parser instead of being refused at the first bytes. Shorter arrays are left as they are.
        if (round % 2 == 0 && bytes.size() >= 12)
            bytes.replace(0, 12, QByteArray("RIFF\x24\x08\0\0WAVE", 12));
        // The result does not matter; the test passes when the call returns without a crash.
        decodeSoundData(bytes.constData(), bytes.size());
    }
}

TEST_F(SoundFile, ThemeFoldersFollowTheXdgVariables) {
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is remembered separately.
    const bool hadHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const bool hadDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");

    qputenv("XDG_DATA_HOME", "/data/home");
    qputenv("XDG_DATA_DIRS", "/opt/share/:relative/share::/usr/share");
    // The relative and the empty entry are dropped, the trailing slash is removed, and the home
    // folder comes first.
    EXPECT_EQ(platform::SoundThemeDirs(), (QStringList{"/data/home", "/opt/share", "/usr/share"}));
    qputenv("XDG_DATA_DIRS", "/opt/share");
    // /usr/share is added at the end when the variable leaves it out, while the list above shows
    // that it is not added twice.
    EXPECT_EQ(platform::SoundThemeDirs(), (QStringList{"/data/home", "/opt/share", "/usr/share"}));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(platform::SoundThemeDirs(),
              (QStringList{QDir::homePath() + "/.local/share", "/usr/local/share", "/usr/share"}));

    // The environment belongs to the whole process, so both variables are put back for the other
    // tests. The checks above do not leave the test when they fail, so these lines are reached.
    hadHome ? qputenv("XDG_DATA_HOME", home) : qunsetenv("XDG_DATA_HOME");
    hadDirs ? qputenv("XDG_DATA_DIRS", dirs) : qunsetenv("XDG_DATA_DIRS");
}

TEST_F(SoundFile, OnlyPlainNamesAreLookedUpInTheTheme) {
    const QString stereo = UseOwnTheme();
    ASSERT_TRUE(WriteTone(stereo + "/bell.wav", 0.1, 440));
    ASSERT_TRUE(
        WriteTone(stereo + "/bell.oga", 0.1, 440, 0.5, 44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    // Both files exist, so this fixes the order of preference: .oga before .wav.
    EXPECT_EQ(platform::FindThemeSound(QStringLiteral("bell")), stereo + "/bell.oga");
    // "../stereo/bell" and the absolute path would both lead to the existing bell files if they
    // were simply joined or opened, so it is the form of the name that has to rule them out.
    for (const QString& name :
         {QStringLiteral(""), QStringLiteral("../stereo/bell"), stereo + "/bell",
          QStringLiteral(".bell"), QStringLiteral("no-such-sound"), QStringLiteral("bell ")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(platform::FindThemeSound(name).isEmpty());
    }
}

TEST_F(SoundFile, ANameIsAThemeSoundFirstThenAFile) {
    const QString stereo = UseOwnTheme();
    // The lengths identify the sounds: 0.1 s is the theme's bell, 0.2 s the file of that name and
    // 0.3 s the default sound.
    ASSERT_TRUE(WriteTone(stereo + "/bell.wav", 0.1, 440, 0.5, 8000, 1));
    ASSERT_TRUE(WriteTone(stereo + "/alarm-clock-elapsed.wav", 0.3, 440, 0.5, 8000, 1));
    ASSERT_TRUE(WriteTone(Path("bell"), 0.2, 440, 0.5, 8000, 1));
    const QString previous = QDir::currentPath();
    // A bare "bell" taken as a file is looked up in the working folder, so that has to be the
    // folder holding the 0.2 s file.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));

    struct Case {
        QString name;
        bool asFile;
        double seconds;
    } const cases[] = {
        {"bell", false, 0.1},       // the theme's, though a file has the name
        {"bell", true, 0.2},        // a file name is a file
        {Path("bell"), false, 0.2}, // a path is no theme name
        {"no-such-sound", false, 0.3},
        {"", false, 0.3},
        {"", true, 0.3},
        {Path("missing.wav"), true, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name.toStdString() << " as file " << c.asFile);
        // An unknown name, an empty name and a missing file are expected to give the default sound
        // and not a null source.
        const auto sound = platform::ResolveSound(c.name, c.asFile);
        ASSERT_TRUE(sound);
        EXPECT_NEAR(double(sound->Frames()) / sound->SampleRate(), c.seconds, 0.001);
    }
    // The working folder is shared by the whole process, and this temporary one is removed with
    // the fixture.
    QDir::setCurrent(previous);
}

TEST_F(SoundFile, WithoutAThemeTheDefaultIsTheProgramsOwnTone) {
    // An empty list has to mean no theme at all; if it fell back to the installed folders, the
    // default would be found there and the tone would not be used.
    services_->soundThemeDirs = QStringList{};
    const Pcm tone = platform::BuiltInAlarmTone();
    EXPECT_DOUBLE_EQ(tone.Seconds(), 1.0);
    EXPECT_GT(rms(tone), 0.1);
    // A missing file leads to the default sound, and with no theme to supply one, on to the
    // built-in tone; equal samples prove that both steps were taken.
    EXPECT_EQ(readSound(platform::ResolveSound(Path("missing.wav"), false))->samples, tone.samples);
    // A default sound that cannot be decoded gives the tone too.
    const QString stereo = UseOwnTheme();
    ASSERT_TRUE(writeAll(stereo + "/alarm-clock-elapsed.oga", "not a sound"));
    // Here the default sound is found but does not decode, so finding the file must not be enough
    // to end the search.
    EXPECT_EQ(readSound(platform::DefaultSound())->samples, tone.samples);
}

} // namespace
