#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The output volume of the default wave-output device, in the multimedia interface's
// terms: a level is 0 to 65535 per channel, a pair packed with left in the low word.
namespace platform {

constexpr quint32 WAVE_MAPPER = 0xFFFFFFFFu;
constexpr quint32 WAVECAPS_VOLUME = 0x0004;
constexpr quint32 WAVECAPS_LRVOLUME = 0x0008;

// Results of the wave-output calls.
constexpr quint32 MMSYSERR_NOERROR = 0;
constexpr quint32 MMSYSERR_ERROR = 1;
constexpr quint32 MMSYSERR_BADDEVICEID = 2;
constexpr quint32 MMSYSERR_NODRIVER = 6;
// Not a code of the multimedia interface: the sound server did not answer within the
// call's deadline (stopped, overloaded, still starting). Unlike the codes above it says
// nothing about the device, so it must never be taken for "no device".
constexpr quint32 MMSYSERR_TIMEDOUT = 0x100;

struct WAVEOUTCAPS {
    quint32 dwSupport = 0;
};

// What a restore puts back.
struct WaveRestore {
    bool levels = false;          // each changed output's levels
    std::optional<quint32> saved; // the start-up pair, where a capture found one
    bool unmutes = false;         // mute again each output the program unmuted
};

// Called on the sound service's worker, one call at a time.
class WaveOut {
public:
    virtual ~WaveOut() = default;
    virtual quint32 waveOutGetDevCaps(quint32 device, WAVEOUTCAPS& caps) = 0; // 0 = success
    virtual quint32 waveOutGetVolume(quint32 device, quint32& packed) = 0;    // 0 = success
    virtual quint32 waveOutSetVolume(quint32 device, quint32 packed) = 0;
    // The device's mute switch, apart from its volume.
    virtual quint32 waveOutGetMute(quint32 device, bool& muted) = 0; // 0 = success
    virtual quint32 waveOutSetMute(quint32 device, bool muted) = 0;

    // The program's changes are remembered per output, with what the output had before
    // the first of them, so that a restore puts each one back exactly and touches no
    // other. An output that cannot tell them apart (one device, no record) takes the
    // saved pair and the mute switch.

    // The default output's name (the one the alarm's sound plays on, while it plays);
    // empty when it has none to give.
    virtual quint32 waveOutGetName(quint32 device, QString& name);
    // The default output as it is now is what a restore puts back on it: the levels
    // found (and levelled) at start-up.
    virtual quint32 waveOutKeepLevels(quint32 device);
    // Puts back what `what` asks for, then forgets every change but the start-up
    // levels. MMSYSERR_TIMEDOUT: the server went silent midway; what is still to put
    // back is kept for the next call.
    virtual quint32 waveOutRestore(quint32 device, const WaveRestore& what);
};

// The wave output in use: the sound service's own (PulseAudio) unless the services name
// another.
WaveOut& CurrentWaveOut();

} // namespace platform
