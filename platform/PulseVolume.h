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

// A level pair put on a device volume that already holds `current`, keeping what a pair
// cannot say: each side's channels are scaled together (their balance kept), channels of
// neither side by the louder side's factor, and a side already at the level it is asked
// for (also one above normal, which reads as 65535) is left exactly as it is.
pa_cvolume LevelledVolume(const pa_cvolume& current, const pa_channel_map& map, quint16 left,
                          quint16 right);

// Whether a sink is the server's stand-in for "no device" (PulseAudio's auto_null,
// PipeWire's dummy output): it counts as no output at all.
bool IsPlaceholderSink(const char* name, const char* description);

namespace pulse {
class Connection;
}

// The default sink of the PulseAudio server that libpulse finds, reached through the
// connection (none: every call fails as with no server); while the alarm's sound plays,
// the sink it plays on.
std::unique_ptr<WaveOut> MakePulseWaveOut(pulse::Connection* connection);

} // namespace platform
