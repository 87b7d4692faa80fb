#pragma once

#include <QString>
#include <QtGlobal>

// Playback of the alarm sound, in the multimedia interface's terms.
namespace platform {

constexpr quint32 SND_SYNC = 0x0000, SND_ASYNC = 0x0001, SND_LOOP = 0x0008, SND_FILENAME = 0x20000;

class Player {
public:
    virtual ~Player() = default;
    // name == nullptr: stop. Returns as PlaySoundA would (true when something plays).
    virtual bool PlaySound(const QString* name, quint32 flags) = 0;
};

// The player in use: PulseAudio unless the services name another.
Player& CurrentPlayer();

} // namespace platform
