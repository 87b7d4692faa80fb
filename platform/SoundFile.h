#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// Decoded sound: interleaved signed 16-bit samples.
struct Pcm {
    int sampleRate = 0;
    int channels = 0;
    std::vector<qint16> samples;

    qint64 Frames() const { return channels > 0 ? qint64(samples.size()) / channels : 0; }
    double Seconds() const { return sampleRate > 0 ? double(Frames()) / sampleRate : 0.0; }
};

constexpr int kMaxSoundChannels = 8;

// A sound read a block at a time, so that one of any length takes no more memory than
// a block: interleaved signed 16-bit samples.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
    // Frames in one pass as the file states them; -1 when it does not say.
    virtual qint64 Frames() const = 0;
    // Fills out with up to `frames` frames. With loop the start follows the end in the
    // same call, so a loop has no gap; without it fewer frames mean the end. 0: nothing
    // more (also a loop whose file no longer gives a single frame).
    virtual std::size_t Read(qint16* out, std::size_t frames, bool loop) = 0;
};

// Any file libsndfile reads (every WAV encoding it knows, Ogg Vorbis and Opus, FLAC...),
// of any length, read from disk as it plays. nullptr for what it cannot decode: a file
// that is missing, not a regular file, without a single frame, of a rate outside 1 to
// 384 kHz, or of more than kMaxSoundChannels channels. A file that breaks off further
// in ends there.
std::unique_ptr<SoundSource> OpenSound(const QString& path);
// The same for a file's bytes held in memory; the bytes must outlive the source.
std::unique_ptr<SoundSource> OpenSoundData(const void* data, std::size_t size);
// Samples already in memory.
std::unique_ptr<SoundSource> PcmSound(Pcm pcm);

// The sound the program makes itself when no theme provides one: a second of beeps.
Pcm BuiltInAlarmTone();

// Data folders searched for the freedesktop sound theme: the services' folders when they
// name any, else $XDG_DATA_HOME (default ~/.local/share), then $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), then /usr/share when not already named.
QStringList SoundThemeDirs();

// The file of a named sound of the freedesktop theme ("bell", "alarm-clock-elapsed"),
// or an empty string. Only plain names are looked up, never paths.
QString FindThemeSound(const QString& name);

// The name of the sound that replaces one that cannot be played.
inline constexpr char kDefaultSoundName[] = "alarm-clock-elapsed";
// The theme's default sound, or the built-in tone when there is no theme.
std::unique_ptr<SoundSource> DefaultSound();

// The sound a play request names: without asFile, a theme sound of that name first, then
// the file. nullptr when neither can be found or decoded.
std::unique_ptr<SoundSource> OpenAskedSound(const QString& name, bool asFile);
// What a play request sounds like: the asked sound, or the default sound in its place.
// Never nullptr.
std::unique_ptr<SoundSource> ResolveSound(const QString& name, bool asFile);

} // namespace platform
