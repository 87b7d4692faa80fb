#pragma once

#include <pulse/operation.h>
#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>
#include <memory>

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
    // A running loop, or nullptr when none can run.
    static std::unique_ptr<Loop> Start();

    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void Lock() { pa_threaded_mainloop_lock(loop_); }
    void Unlock() { pa_threaded_mainloop_unlock(loop_); }
    // Wakes every waiter; for callbacks running on the loop's thread.
    void Signal() { pa_threaded_mainloop_signal(loop_, 0); }

    // Locked: sleeps until done() holds or the deadline passes; returns done().
    bool WaitUntil(const std::function<bool()>& done, Deadline deadline);
    // Locked: waits for an operation to finish; one that is late is cancelled, so its
    // callback never runs afterwards. True when it completed.
    bool WaitFor(pa_operation* op, Deadline deadline);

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
    Loop(pa_threaded_mainloop* loop);

    pa_threaded_mainloop* loop_;
    pa_mainloop_api* api_;
};

} // namespace platform::pulse
