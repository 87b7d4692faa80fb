#include "platform/Player.h"

#include "platform/PulsePlayer.h"
#include "platform/Services.h"

namespace platform {

Player& CurrentPlayer() {
    Player* chosen = CurrentServices().player;
    return chosen ? *chosen : PulsePlayer();
}

} // namespace platform
