#include "system/Sound.h"

#include "platform/Player.h"
#include "platform/WaveOut.h"

quint16 SavedLeftVolume = 0;
quint16 SavedRightVolume = 0;

bool GetWaveVolume(quint16& left, quint16& right) {
    using namespace platform;
    WaveOut& waveOut = CurrentWaveOut();
    WAVEOUTCAPS caps;
    if (waveOut.waveOutGetDevCaps(WAVE_MAPPER, caps) != MMSYSERR_NOERROR)
        return false;
    if ((caps.dwSupport & WAVECAPS_VOLUME) == 0)
        return false;
    quint32 packed = 0;
    if (waveOut.waveOutGetVolume(WAVE_MAPPER, packed) != MMSYSERR_NOERROR)
        return false;
    left = static_cast<quint16>(packed & 0xFFFF);
    right = static_cast<quint16>(packed >> 16);
    return true;
}

void SetWaveVolume(quint16 left, quint16 right) {
    using namespace platform;
    const quint32 packed = quint32(left & 0xFFFF) | (quint32(right & 0xFFFF) << 16);
    CurrentWaveOut().waveOutSetVolume(WAVE_MAPPER, packed);
}

void PlayLooped(const QString& name) {
    using namespace platform;
    CurrentPlayer().PlaySound(&name, SND_ASYNC | SND_LOOP);
}

void PlayOnce(const QString& fileName) {
    using namespace platform;
    CurrentPlayer().PlaySound(&fileName, SND_FILENAME);
}

void StopPlayback() {
    platform::CurrentPlayer().PlaySound(nullptr, 0);
}
