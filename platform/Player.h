#pragma once

#include <QString>
#include <QtGlobal>

// Playback of the alarm sound, in the multimedia interface's terms.
namespace platform {

constexpr quint32 SND_SYNC = 0x0000, SND_ASYNC = 0x0001, SND_LOOP = 0x0008, SND_FILENAME = 0x20000;

// What has become of the sound last asked for.
enum class PlaybackState {
    Silent,   // nothing asked for, or stopped
    Starting, // waiting for the sound server
    Playing,
    Finished, // a sound played once has been played out
    Lost,     // could not start, or the server or its stream went away
};

class Player {
public:
    virtual ~Player() = default;
    // Called on the sound service's worker. name == nullptr: stops, also a sound that is
    // still starting. With SND_ASYNC the call returns at once and the sound starts as
    // soon as the server lets it; without it the call returns once the sound has started
    // or could not start within the call's deadline, and the caller waits for it to be
    // played out through State(). True when the sound was started or, asynchronously, is
    // on its way.
    virtual bool PlaySound(const QString* name, quint32 flags) = 0;
    virtual PlaybackState State() = 0;
};

// The player in use: the sound service's own unless the services name another.
Player& CurrentPlayer();

} // namespace platform
