#include "platform/Services.h"

namespace platform {

Services& CurrentServices() {
    static Services services;
    return services;
}

} // namespace platform
