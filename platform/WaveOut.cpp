#include "platform/WaveOut.h"

#include "platform/PulseVolume.h"
#include "platform/Services.h"
#include "platform/SoundService.h"

namespace platform {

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
