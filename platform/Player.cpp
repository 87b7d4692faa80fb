#include "platform/Player.h"

#include "platform/PulsePlayer.h"

namespace platform {

namespace {
Player* installed = nullptr;
}

Player& CurrentPlayer() {
    return installed ? *installed : PulsePlayer();
}

void InstallPlayer(Player* p) {
    installed = p;
}

} // namespace platform
