#pragma once

#include "platform/SoundService.h"

namespace testing_support {

// Waits until every sound call asked so far has reached the server and its answer has
// been handed back to the window's thread (bounded); true when the queue is idle.
inline bool DrainSound() {
    platform::SoundService* service = platform::SoundService::Current();
    return !service || service->Flush();
}

} // namespace testing_support
