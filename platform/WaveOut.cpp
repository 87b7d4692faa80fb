#include "platform/WaveOut.h"

#include "platform/PulseVolume.h"
#include "platform/Services.h"

namespace platform {

WaveOut& CurrentWaveOut() {
    WaveOut* chosen = CurrentServices().waveOut;
    return chosen ? *chosen : PulseWaveOut();
}

} // namespace platform
