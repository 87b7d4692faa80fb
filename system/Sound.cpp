#include "system/Sound.h"

#include "platform/WaveOut.h"

quint16 SavedLeftVolume = 0;
quint16 SavedRightVolume = 0;
bool SavedVolumeCaptured = false;

namespace {

SoundAnswer answerOf(quint32 result) {
    using namespace platform;
    if (result == MMSYSERR_NOERROR)
        return SoundAnswer::Done;
    return result == MMSYSERR_TIMEDOUT ? SoundAnswer::NoAnswer : SoundAnswer::NoDevice;
}

} // namespace

SoundAnswer QueryWaveVolume(quint16& left, quint16& right) {
    using namespace platform;
    WaveOut& waveOut = CurrentWaveOut();
    WAVEOUTCAPS caps;
    if (const quint32 result = waveOut.waveOutGetDevCaps(WAVE_MAPPER, caps);
        result != MMSYSERR_NOERROR)
        return answerOf(result);
    if ((caps.dwSupport & WAVECAPS_VOLUME) == 0)
        return SoundAnswer::NoDevice;
    quint32 packed = 0;
    if (const quint32 result = waveOut.waveOutGetVolume(WAVE_MAPPER, packed);
        result != MMSYSERR_NOERROR)
        return answerOf(result);
    left = static_cast<quint16>(packed & 0xFFFF);
    right = static_cast<quint16>(packed >> 16);
    return SoundAnswer::Done;
}

bool GetWaveVolume(quint16& left, quint16& right) {
    return QueryWaveVolume(left, right) == SoundAnswer::Done;
}

SoundAnswer ChangeWaveVolume(quint16 left, quint16 right) {
    using namespace platform;
    const quint32 packed = quint32(left & 0xFFFF) | (quint32(right & 0xFFFF) << 16);
    return answerOf(CurrentWaveOut().waveOutSetVolume(WAVE_MAPPER, packed));
}

void SetWaveVolume(quint16 left, quint16 right) {
    ChangeWaveVolume(left, right);
}

SoundAnswer QueryWaveMute(bool& muted) {
    using namespace platform;
    bool found = false;
    const SoundAnswer answer = answerOf(CurrentWaveOut().waveOutGetMute(WAVE_MAPPER, found));
    if (answer == SoundAnswer::Done)
        muted = found;
    return answer;
}

SoundAnswer ChangeWaveMute(bool muted) {
    using namespace platform;
    return answerOf(CurrentWaveOut().waveOutSetMute(WAVE_MAPPER, muted));
}

bool PlayLooped(const QString& name) {
    using namespace platform;
    return CurrentPlayer().PlaySound(&name, SND_ASYNC | SND_LOOP);
}

bool PlayOnce(const QString& fileName) {
    using namespace platform;
    return CurrentPlayer().PlaySound(&fileName, SND_FILENAME);
}

bool PlayOnceAsync(const QString& fileName) {
    using namespace platform;
    return CurrentPlayer().PlaySound(&fileName, SND_ASYNC | SND_FILENAME);
}

void StopPlayback() {
    platform::CurrentPlayer().PlaySound(nullptr, 0);
}

platform::PlaybackState CurrentPlayback() {
    return platform::CurrentPlayer().State();
}
