#include "system/Sound.h"

quint16 SavedLeftVolume = 0;
quint16 SavedRightVolume = 0;

bool GetWaveVolume(quint16&, quint16&) {
    return false;
}
void SetWaveVolume(quint16, quint16) {}
void PlayLooped(const QString&) {}
void PlayOnce(const QString&) {}
void StopPlayback() {}
