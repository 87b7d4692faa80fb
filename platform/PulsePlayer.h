#pragma once

#include "platform/Player.h"

#include <functional>
#include <memory>

namespace platform {

namespace pulse {
class Loop;
}

// Plays on the default sink of the PulseAudio server that libpulse finds, through
// `loop` (none: nothing plays). `changed` is called from the loop's thread whenever the
// state of the sound may have changed.
std::unique_ptr<Player> MakePulsePlayer(pulse::Loop* loop, std::function<void()> changed);

} // namespace platform
