/*
 * Runs libpulse's threaded main loop and turns its callbacks into waits bounded by a deadline.
 * Callbacks on the loop's thread signal; the waiting thread, which holds the lock, then wakes and
 * tests its own condition again. Connect builds on Open and WaitUntil, and hands a context that
 * did not become ready to Release.
 */
#include "platform/PulseLoop.h"

#include <pulse/timeval.h>

namespace platform::pulse {

namespace {

void signalContext(pa_context*, void* userdata) {
    static_cast<Loop*>(userdata)->Signal();
}

struct Timer {
    Loop* loop;
    bool expired = false;
};

void timerExpired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* timer = static_cast<Timer*>(userdata);
    timer->expired = true;
    timer->loop->Signal();
}

void operationDone(pa_operation*, void* userdata) {
    static_cast<Loop*>(userdata)->Signal();
}

} // namespace

std::unique_ptr<Loop> Loop::Start() {
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop)
        return nullptr;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return nullptr;
    }
    return std::unique_ptr<Loop>(new Loop(loop));
}

Loop::Loop(pa_threaded_mainloop* loop) : loop_(loop), api_(pa_threaded_mainloop_get_api(loop)) {}

// The lock must not be held here: stopping joins the loop's thread, which may need the lock to
// finish.
Loop::~Loop() {
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool Loop::WaitUntil(const std::function<bool()>& done, Deadline deadline) {
    if (done())
        return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return false;
    // The wait below has no timeout of its own, so a timer event supplies the wake-up at the
    // deadline. Timer events take wall-clock time, hence the remaining steady time is added to the
    // current time of day.
    Timer timer{this};
    struct timeval when;
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(
                              std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
    pa_time_event* event = api_->time_new(api_, &when, &timerExpired, &timer);
    // Waiting gives up the lock while asleep, and a signal may be meant for another waiter, so
    // each wake tests everything again.
    while (!done() && !timer.expired && std::chrono::steady_clock::now() < deadline)
        pa_threaded_mainloop_wait(loop_);
    // The event points at the timer on this stack frame, so it must go before the return.
    api_->time_free(event);
    return done();
}

// Uses up the caller's reference to the operation, whatever the result.
bool Loop::WaitFor(pa_operation* op, Deadline deadline) {
    if (!op)
        return false;
    pa_operation_set_state_callback(op, &operationDone, this);
    const bool done =
        WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, deadline);
    pa_operation_set_state_callback(op, nullptr, nullptr);
    // An operation cancelled elsewhere also stops running, but does not count as completed.
    const bool completed = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return completed;
}

pa_context* Loop::Connect(Deadline deadline, bool* timedOut) {
    if (timedOut)
        *timedOut = false;
    pa_context* context = Open(&signalContext, this);
    if (!context)
        return nullptr;
    const bool settled = WaitUntil(
        [context] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        deadline);
    if (!settled || pa_context_get_state(context) != PA_CONTEXT_READY) {
        if (timedOut)
            *timedOut = !settled;
        Release(context);
        return nullptr;
    }
    return context;
}

pa_context* Loop::Open(pa_context_notify_cb_t notify, void* userdata) {
    pa_context* context = pa_context_new(api_, "Dawnling");
    if (!context)
        return nullptr;
    pa_context_set_state_callback(context, notify, userdata);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Release(context);
        return nullptr;
    }
    return context;
}

void Loop::Release(pa_context* context) {
    if (!context)
        return;
    // Cleared first, as disconnecting changes the state and would call back into the owner.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

} // namespace platform::pulse
