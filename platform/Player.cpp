#include "platform/Player.h"

#include "platform/PulsePlayer.h"
#include "platform/Services.h"
#include "platform/SoundService.h"

namespace platform {

Player& CurrentPlayer() {
    if (Player* chosen = CurrentServices().player)
        return *chosen;
    if (SoundService* service = SoundService::Current())
        return service->OwnPlayer();
    // No service (before main() made it): nothing plays.
    static const std::unique_ptr<Player> none = MakePulsePlayer(nullptr, {});
    return *none;
}

} // namespace platform
