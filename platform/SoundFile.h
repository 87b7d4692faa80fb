#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <optional>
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

// Longer sounds are refused as undecodable, which keeps memory bounded.
constexpr int kMaxSoundSeconds = 600;
constexpr int kMaxSoundChannels = 8;

// Any file libsndfile reads (every WAV encoding it knows, Ogg Vorbis and Opus, FLAC...).
// Arbitrary bytes give nullopt, never a crash; so do a file that is missing, not a
// regular file, without a single frame, longer than kMaxSoundSeconds or of more than
// kMaxSoundChannels channels.
std::optional<Pcm> DecodeSound(const QString& path);
// The same for a file's bytes held in memory.
std::optional<Pcm> DecodeSoundData(const void* data, std::size_t size);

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
Pcm DefaultSound();

// What a play request sounds like: without asFile, a theme sound of that name first,
// then the file; whatever cannot be found or decoded gives the default sound.
Pcm ResolveSound(const QString& name, bool asFile);

} // namespace platform
