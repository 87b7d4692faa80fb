#include "platform/SoundFile.h"

#include "platform/Services.h"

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
// Ten minutes of 48 kHz stereo, whatever the file's own rate and channels.
constexpr qint64 kMaxSamples = qint64(kMaxSoundSeconds) * 48000 * 2;
constexpr sf_count_t kChunkFrames = 4096;

qint16 toSample(float value) {
    if (!std::isfinite(value))
        return 0;
    const long s = std::lrint(double(std::clamp(value, -1.0f, 1.0f)) * 32768.0);
    return static_cast<qint16>(std::clamp(s, -32768L, 32767L));
}

// Reads the whole of an opened file, refusing what would not fit the bounds.
std::optional<Pcm> decode(SNDFILE* file, const SF_INFO& info) {
    if (info.channels < 1 || info.channels > kMaxSoundChannels)
        return std::nullopt;
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate)
        return std::nullopt;
    const qint64 maxFrames =
        std::min(qint64(info.samplerate) * kMaxSoundSeconds, kMaxSamples / info.channels);
    if (info.frames > maxFrames && info.frames != SF_COUNT_MAX)
        return std::nullopt;

    Pcm pcm;
    pcm.sampleRate = info.samplerate;
    pcm.channels = info.channels;
    if (info.frames > 0 && info.frames <= maxFrames)
        pcm.samples.reserve(std::size_t(info.frames) * std::size_t(info.channels));
    std::vector<float> chunk(std::size_t(kChunkFrames) * std::size_t(info.channels));
    qint64 frames = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(file, chunk.data(), kChunkFrames);
        if (got <= 0)
            break;
        if (got > kChunkFrames || frames + got > maxFrames)
            return std::nullopt;
        frames += got;
        const auto count = std::size_t(got) * std::size_t(info.channels);
        std::transform(chunk.begin(), chunk.begin() + std::ptrdiff_t(count),
                       std::back_inserter(pcm.samples), &toSample);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR || frames == 0)
        return std::nullopt;
    return pcm;
}

std::optional<Pcm> decodeOpened(SNDFILE* file, const SF_INFO& info) {
    if (!file)
        return std::nullopt;
    std::optional<Pcm> pcm = decode(file, info);
    sf_close(file);
    return pcm;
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

} // namespace

std::optional<Pcm> DecodeSound(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    // Non-blocking, so a named pipe cannot hold the caller at open; only regular
    // files are read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        ::close(fd);
        return std::nullopt;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    SF_INFO info{};
    // The descriptor stays ours: closed here once, whatever libsndfile made of it.
    std::optional<Pcm> pcm = decodeOpened(sf_open_fd(fd, SFM_READ, &info, SF_FALSE), info);
    ::close(fd);
    return pcm;
}

std::optional<Pcm> DecodeSoundData(const void* data, std::size_t size) {
    if (!data || size == 0 || size > std::size_t(SF_COUNT_MAX))
        return std::nullopt;
    Memory memory{static_cast<const unsigned char*>(data), sf_count_t(size), 0};
    SF_VIRTUAL_IO io{&memoryLength, &memorySeek, &memoryRead, &memoryWrite, &memoryTell};
    SF_INFO info{};
    return decodeOpened(sf_open_virtual(&io, SFM_READ, &info, &memory), info);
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

Pcm DefaultSound() {
    const QString path = FindThemeSound(QLatin1String(kDefaultSoundName));
    if (!path.isEmpty())
        if (std::optional<Pcm> pcm = DecodeSound(path))
            return std::move(*pcm);
    return BuiltInAlarmTone();
}

Pcm ResolveSound(const QString& name, bool asFile) {
    if (!asFile) {
        const QString path = FindThemeSound(name);
        if (!path.isEmpty())
            if (std::optional<Pcm> pcm = DecodeSound(path))
                return std::move(*pcm);
    }
    if (std::optional<Pcm> pcm = DecodeSound(name))
        return std::move(*pcm);
    return DefaultSound();
}

} // namespace platform
