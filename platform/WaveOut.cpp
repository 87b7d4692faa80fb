#include "platform/WaveOut.h"

#include "platform/PulseVolume.h"

namespace platform {

namespace {
WaveOut* installed = nullptr;
}

WaveOut& CurrentWaveOut() {
    return installed ? *installed : PulseWaveOut();
}

void InstallWaveOut(WaveOut* w) {
    installed = w;
}

} // namespace platform
