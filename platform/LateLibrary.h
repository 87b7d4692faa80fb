#pragma once

#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A shared library opened when the program first needs it, not with the program: the
// sound libraries are opened by the sound service's thread, so the window's start
// neither waits for them nor looks up its own libraries through them. Every function the
// program calls is looked up at the opening, so a library that lacks one is missing.
class LateLibrary {
public:
    LateLibrary(const char* soname, std::span<const char* const> functions)
        : soname_(soname), names_(functions) {}
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    // Opens it on the first call, from whichever thread asks first (the others wait for
    // it); true when it and all its functions are there. It stays open to the end.
    bool Open();
    // Why Open() failed.
    const std::string& Error() const { return error_; }
    // The function named at `index` of the names given. Only for a library open: the
    // program ends here, with the reason, when it is not.
    void* Function(std::size_t index);

private:
    void open();

    const char* soname_;
    std::span<const char* const> names_;
    std::once_flag once_;
    std::vector<void*> functions_;
    std::string error_;
};

} // namespace platform

// In a source file of its own: from CALLS, a list of the library's functions as
// X(return type, name, (parameters), (arguments)), defines lateLibrary(), the library
// `soname` with those functions, and each function, passing its calls on to it. The
// compiler checks each against the library's own declaration. They are hidden: kept out
// of the program's exported symbols, so that the library itself (in a test that links
// it too) never comes back through them.
#define DAWNLING_LATE_INDEX(r, name, p, a) k_##name,
#define DAWNLING_LATE_NAME(r, name, p, a) #name,
#define DAWNLING_LATE_FORWARD(r, name, params, args)                                               \
    __attribute__((visibility("hidden"))) r name params {                                          \
        return reinterpret_cast<decltype(::name)*>(lateLibrary().Function(k_##name)) args;         \
    }
#define DAWNLING_LATE_LIBRARY(soname, CALLS)                                                       \
    namespace {                                                                                    \
    enum : std::size_t { CALLS(DAWNLING_LATE_INDEX) };                                             \
    constexpr const char* kLateNames[] = {CALLS(DAWNLING_LATE_NAME)};                              \
    platform::LateLibrary& lateLibrary() {                                                         \
        static platform::LateLibrary library(soname, kLateNames);                                  \
        return library;                                                                            \
    }                                                                                              \
    }                                                                                              \
    CALLS(DAWNLING_LATE_FORWARD)
