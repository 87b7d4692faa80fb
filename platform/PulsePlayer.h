#pragma once

#include "platform/Player.h"

namespace platform {

// Plays on the default sink of the PulseAudio server that libpulse finds.
Player& PulsePlayer();

} // namespace platform
