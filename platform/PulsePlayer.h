#pragma once

#include "platform/Player.h"

#include <functional>
#include <memory>

namespace platform {

namespace pulse {
class Connection;
}

// Plays on the default sink of the PulseAudio server that libpulse finds, on the
// connection (none: nothing plays). `changed` is called from the loop's thread whenever
// the state of the sound may have changed, and when the server moves it to another output.
std::unique_ptr<Player> MakePulsePlayer(pulse::Connection* connection,
                                        std::function<void()> changed);

} // namespace platform
