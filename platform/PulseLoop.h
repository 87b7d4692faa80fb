#pragma once

#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace platform::pulse {

using Deadline = std::chrono::steady_clock::time_point;

// How long one call may wait for the sound server before it gives up: a server that
// hangs (stopped, overloaded) must never freeze the window.
constexpr std::chrono::milliseconds kCallDeadline{1000};

inline Deadline DeadlineIn(std::chrono::steady_clock::duration d) {
    return std::chrono::steady_clock::now() + d;
}

// The sound layer's one libpulse main loop, running on a thread of its own, owned by the
// sound service, with the one connection to the server on it (PulseConnection.h). Every
// libpulse call is made with the loop locked; waits are bounded by a deadline.
class Loop {
public:
    // Not yet running: it starts at its first Run or Lock, from whichever thread asks
    // first (the sound service's worker does at once), and libpulse is opened then.
    Loop() = default;
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Starts it on the first call; true when it runs. One that cannot (no libpulse, no
    // thread) stays stopped, and the sound layer works as with no server.
    bool Run();

    void Lock() {
        if (Run())
            pa_threaded_mainloop_lock(loop_);
    }
    void Unlock() {
        if (loop_)
            pa_threaded_mainloop_unlock(loop_);
    }
    // Wakes every waiter; for callbacks running on the loop's thread.
    void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Locked: sleeps until done() holds or the deadline passes; returns done().
    bool WaitUntil(const std::function<bool()>& done, Deadline deadline);
    // Locked: waits for an operation to finish; one that is late is cancelled, so its
    // callback never runs afterwards. True when it completed.
    bool WaitFor(pa_operation* op, Deadline deadline);

    // Locked: the loop's interface, or nullptr when it does not run.
    pa_mainloop_api* Api() const { return api_; }

    class Guard {
    public:
        explicit Guard(Loop& loop) : loop_(loop) { loop_.Lock(); }
        ~Guard() { loop_.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        Loop& loop_;
    };

private:
    void start();

    std::once_flag started_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
};

} // namespace platform::pulse
