#include "platform/SoundFile.h"

#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/SndfileCalls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr int kMinRate = 1000;
constexpr int kMaxRate = 384000;
constexpr std::size_t kChunkFrames = 4096;

qint16 toSample(float value) {
    if (!std::isfinite(value))
        return 0;
    const long s = std::lrint(double(std::clamp(value, -1.0f, 1.0f)) * 32768.0);
    return static_cast<qint16>(std::clamp(s, -32768L, 32767L));
}

struct Memory {
    const unsigned char* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memoryLength(void* user) {
    return static_cast<Memory*>(user)->size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = m->pos;
        break;
    case SEEK_END:
        base = m->size;
        break;
    default:
        return -1;
    }
    sf_count_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return -1;
    m->pos = target;
    return m->pos;
}

sf_count_t memoryRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (count <= 0 || m->pos >= m->size)
        return 0;
    const sf_count_t n = std::min(count, m->size - m->pos);
    std::copy_n(m->data + m->pos, n, static_cast<unsigned char*>(ptr));
    m->pos += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memoryTell(void* user) {
    return static_cast<Memory*>(user)->pos;
}

// Where libsndfile reads from: a file descriptor of ours or bytes in memory. Either
// can be opened again from its start, for formats that cannot seek back.
class Origin {
public:
    virtual ~Origin() = default;
    virtual SNDFILE* Open(SF_INFO& info) = 0;
};

class FileOrigin final : public Origin {
public:
    explicit FileOrigin(int fd) : fd_(fd) {}
    ~FileOrigin() override { ::close(fd_); }
    SNDFILE* Open(SF_INFO& info) override {
        if (::lseek(fd_, 0, SEEK_SET) != 0)
            return nullptr;
        // The descriptor stays ours: closed once, whatever libsndfile made of it.
        return sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
    }

private:
    int fd_;
};

class MemoryOrigin final : public Origin {
public:
    MemoryOrigin(const void* data, std::size_t size)
        : memory_{static_cast<const unsigned char*>(data), sf_count_t(size), 0} {}
    SNDFILE* Open(SF_INFO& info) override {
        memory_.pos = 0;
        return sf_open_virtual(&io_, SFM_READ, &info, &memory_);
    }

private:
    Memory memory_;
    SF_VIRTUAL_IO io_{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
};

class DecodedSound final : public SoundSource {
public:
    // nullptr unless the origin opens as a sound of bounded rate and channels whose first
    // frames decode.
    static std::unique_ptr<DecodedSound> Open(std::unique_ptr<Origin> origin) {
        if (!SoundLibraryOpen()) {
            qCWarning(lcSound) << "no sound file can be decoded:" << SoundLibraryError().c_str();
            return nullptr;
        }
        std::unique_ptr<DecodedSound> sound(new DecodedSound(std::move(origin)));
        if (!sound->open())
            return nullptr;
        qint16 first[kMaxSoundChannels];
        if (sound->Read(first, 1, false) != 1 || sound->ended_ || !sound->rewind())
            return nullptr;
        return sound;
    }

    ~DecodedSound() override { close(); }

    int SampleRate() const override { return info_.samplerate; }
    int Channels() const override { return info_.channels; }
    qint64 Frames() const override {
        return info_.frames > 0 && info_.frames != SF_COUNT_MAX ? info_.frames : -1;
    }

    std::size_t Read(qint16* out, std::size_t frames, bool loop) override {
        const auto channels = std::size_t(info_.channels);
        std::size_t done = 0;
        while (done < frames) {
            if (ended_) {
                // A pass without a single frame: the file changed under us.
                if (!loop || pass_ == 0 || !rewind())
                    break;
            }
            const std::size_t want = std::min(frames - done, kChunkFrames);
            sf_count_t got = file_ ? sf_readf_float(file_, scratch_.data(), sf_count_t(want)) : 0;
            got = std::clamp<sf_count_t>(got, 0, sf_count_t(want));
            std::transform(scratch_.begin(), scratch_.begin() + std::ptrdiff_t(got * channels),
                           out + done * channels, &toSample);
            done += std::size_t(got);
            pass_ += got;
            // Short of what was asked: the end, or a fault further in that ends it there.
            if (std::size_t(got) < want || (file_ && sf_error(file_) != SF_ERR_NO_ERROR))
                ended_ = true;
        }
        return done;
    }

private:
    explicit DecodedSound(std::unique_ptr<Origin> origin) : origin_(std::move(origin)) {}

    bool open() {
        info_ = SF_INFO{};
        file_ = origin_->Open(info_);
        if (!file_)
            return false;
        if (info_.channels < 1 || info_.channels > kMaxSoundChannels ||
            info_.samplerate < kMinRate || info_.samplerate > kMaxRate)
            return false;
        scratch_.resize(kChunkFrames * std::size_t(info_.channels));
        return true;
    }

    void close() {
        if (file_)
            sf_close(file_);
        file_ = nullptr;
    }

    // Back to the first frame: a seek where the format allows one, else opened anew.
    bool rewind() {
        ended_ = false;
        pass_ = 0;
        if (file_ && sf_seek(file_, 0, SEEK_SET) == 0)
            return true;
        const SF_INFO before = info_;
        close();
        if (!open() || info_.channels != before.channels || info_.samplerate != before.samplerate) {
            close();
            ended_ = true;
            return false;
        }
        return true;
    }

    std::unique_ptr<Origin> origin_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    std::vector<float> scratch_;
    bool ended_ = false;
    sf_count_t pass_ = 0; // frames read since the start
};

class PcmSource final : public SoundSource {
public:
    explicit PcmSource(Pcm pcm) : pcm_(std::move(pcm)) {}
    int SampleRate() const override { return pcm_.sampleRate; }
    int Channels() const override { return pcm_.channels; }
    qint64 Frames() const override { return pcm_.Frames(); }
    std::size_t Read(qint16* out, std::size_t frames, bool loop) override {
        const auto channels = std::size_t(pcm_.channels);
        const auto total = std::size_t(pcm_.Frames());
        std::size_t done = 0;
        while (done < frames && total > 0) {
            if (pos_ == total) {
                if (!loop)
                    break;
                pos_ = 0;
            }
            const std::size_t n = std::min(frames - done, total - pos_);
            std::copy_n(pcm_.samples.begin() + std::ptrdiff_t(pos_ * channels), n * channels,
                        out + done * channels);
            done += n;
            pos_ += n;
        }
        return done;
    }

private:
    Pcm pcm_;
    std::size_t pos_ = 0;
};

} // namespace

std::unique_ptr<SoundSource> OpenSound(const QString& path) {
    if (path.isEmpty())
        return nullptr;
    // Non-blocking, so a named pipe cannot hold the caller at open; only regular
    // files are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    auto origin = std::make_unique<FileOrigin>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return DecodedSound::Open(std::move(origin));
}

std::unique_ptr<SoundSource> OpenSoundData(const void* data, std::size_t size) {
    if (!data || size == 0 || size > std::size_t(SF_COUNT_MAX))
        return nullptr;
    return DecodedSound::Open(std::make_unique<MemoryOrigin>(data, size));
}

std::unique_ptr<SoundSource> PcmSound(Pcm pcm) {
    if (pcm.channels < 1 || pcm.sampleRate <= 0 || pcm.Frames() == 0)
        return nullptr;
    return std::make_unique<PcmSource>(std::move(pcm));
}

Pcm BuiltInAlarmTone() {
    constexpr int rate = 48000;
    constexpr double frequency = 880.0;
    constexpr int beep = rate / 8;   // four beeps of 125 ms, each followed by as much quiet
    constexpr int ramp = rate / 200; // 5 ms fades: no clicks
    Pcm pcm;
    pcm.sampleRate = rate;
    pcm.channels = 1;
    pcm.samples.assign(rate, 0);
    for (int b = 0; b < 4; ++b) {
        for (int i = 0; i < beep; ++i) {
            const double fade = std::min({1.0, double(i) / ramp, double(beep - 1 - i) / ramp});
            const double s = 0.5 * fade * std::sin(2 * std::numbers::pi * frequency * i / rate);
            pcm.samples[std::size_t(b * 2 * beep + i)] = static_cast<qint16>(std::lrint(s * 32767));
        }
    }
    return pcm;
}

QStringList SoundThemeDirs() {
    if (const auto& dirs = CurrentServices().soundThemeDirs)
        return *dirs;
    QStringList dirs;
    const auto add = [&dirs](const QString& dir) {
        // Relative entries are not valid in the XDG variables.
        if (!QDir::isAbsolutePath(dir))
            return;
        const QString clean = QDir::cleanPath(dir);
        if (!dirs.contains(clean))
            dirs << clean;
    };
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    add(QDir::isAbsolutePath(home) ? home : QDir::homePath() + QStringLiteral("/.local/share"));
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty())
        system = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : system.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(dir);
    add(QStringLiteral("/usr/share"));
    return dirs;
}

QString FindThemeSound(const QString& name) {
    static const QRegularExpression plainName(
        QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]{0,127}$"));
    if (!plainName.match(name).hasMatch())
        return {};
    for (const QString& dir : SoundThemeDirs()) {
        for (const char* ext : {".oga", ".ogg", ".wav"}) {
            const QString path =
                dir + QStringLiteral("/sounds/freedesktop/stereo/") + name + QLatin1String(ext);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return {};
}

std::unique_ptr<SoundSource> DefaultSound() {
    const QString path = FindThemeSound(QLatin1String(kDefaultSoundName));
    if (!path.isEmpty())
        if (auto sound = OpenSound(path))
            return sound;
    return PcmSound(BuiltInAlarmTone());
}

std::unique_ptr<SoundSource> OpenAskedSound(const QString& name, bool asFile) {
    if (!asFile) {
        const QString path = FindThemeSound(name);
        if (!path.isEmpty())
            if (auto sound = OpenSound(path))
                return sound;
    }
    return OpenSound(name);
}

std::unique_ptr<SoundSource> ResolveSound(const QString& name, bool asFile) {
    if (auto sound = OpenAskedSound(name, asFile))
        return sound;
    return DefaultSound();
}

} // namespace platform
