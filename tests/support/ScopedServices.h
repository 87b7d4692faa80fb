#pragma once

#include "platform/Services.h"

namespace testing_support {

// Puts test doubles into the program's services for one scope: whatever is changed
// through it is undone when the scope ends, so no double outlives its test. Overrides
// nest; each restores what was in place when it began. Declare it after the doubles it
// names, so it ends before they do.
class ScopedServices {
public:
    ScopedServices() : saved_(platform::CurrentServices()) {}
    ~ScopedServices() { platform::CurrentServices() = saved_; }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

    platform::Services* operator->() const { return &platform::CurrentServices(); }

private:
    platform::Services saved_;
};

} // namespace testing_support
