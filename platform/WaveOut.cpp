#include "platform/WaveOut.h"

#include "platform/PulseVolume.h"
#include "platform/Services.h"
#include "platform/SoundService.h"

namespace platform {

quint32 WaveOut::waveOutGetName(quint32, QString& name) {
    name.clear();
    return MMSYSERR_NOERROR;
}

quint32 WaveOut::waveOutKeepLevels(quint32) {
    return MMSYSERR_NOERROR;
}

quint32 WaveOut::waveOutRestore(quint32 device, const WaveRestore& what) {
    quint32 result = MMSYSERR_NOERROR;
    if (what.levels && what.saved)
        result = waveOutSetVolume(device, *what.saved);
    if (what.unmutes) {
        const quint32 mute = waveOutSetMute(device, true);
        if (result == MMSYSERR_NOERROR || mute == MMSYSERR_TIMEDOUT)
            result = mute;
    }
    return result;
}

WaveOut& CurrentWaveOut() {
    if (WaveOut* chosen = CurrentServices().waveOut)
        return *chosen;
    if (SoundService* service = SoundService::Current())
        return service->OwnWaveOut();
    // No service (before main() made it): every call fails as with no server.
    static const std::unique_ptr<WaveOut> none = MakePulseWaveOut(nullptr);
    return *none;
}

} // namespace platform
