#pragma once

#include "platform/WaveOut.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <memory>
#include <utility>

namespace platform {

// A level of 0..65535 as a PulseAudio volume: 65535 is PA_VOLUME_NORM, and every level
// comes back unchanged through PulseToLevel.
pa_volume_t LevelToPulse(quint16 level);
// A PulseAudio volume as a level, rounded to nearest; above normal reads 65535.
quint16 PulseToLevel(pa_volume_t volume);

// The left and right levels of a device volume by its channel map. A channel on
// neither side (a mono device, centre-only) counts for both.
std::pair<quint16, quint16> LevelsOf(const pa_cvolume& volume, const pa_channel_map& map);
// A device volume with the left level on the left channels, the right level on the
// right ones, and the louder of the two on channels of neither side.
pa_cvolume VolumeFor(const pa_channel_map& map, quint16 left, quint16 right);

namespace pulse {
class Loop;
}

// The default sink of the PulseAudio server that libpulse finds, reached through `loop`
// (none: every call fails as with no server).
std::unique_ptr<WaveOut> MakePulseWaveOut(pulse::Loop* loop);

} // namespace platform
