/*
 * Runs a libpulse main loop on its own thread and turns its callbacks into waits with a deadline.
 * Run starts the loop once, and Lock goes through it. A waiter sleeps in WaitUntil with the lock
 * given up, until a callback on the loop's thread calls Signal and the condition is tested again.
 * WaitFor builds on that for a single operation.
 */
#include "platform/PulseLoop.h"

#include "platform/Log.h"
#include "platform/PulseCalls.h"

#include <pulse/timeval.h>

namespace platform::pulse {

namespace {

// Lives on the stack of WaitUntil, so its event must be freed before that call returns.
struct Timer {
    Loop* loop;
    bool expired = false;
};

void timerExpired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* timer = static_cast<Timer*>(userdata);
    timer->expired = true;
    // Setting the flag is not enough: the waiter is asleep and tests it only when woken.
    timer->loop->Signal();
}

// Called for any change of the operation's state; WaitFor's own condition decides whether it is
// over.
void operationDone(pa_operation*, void* userdata) {
    static_cast<Loop*>(userdata)->Signal();
}

} // namespace

bool Loop::Run() {
    // Threads that ask at the same time wait here until start has finished, so loop_ is settled
    // when it is read. A failed start is not tried again.
    std::call_once(started_, [this] { start(); });
    return loop_ != nullptr;
}

void Loop::start() {
    if (!ClientLibraryOpen()) {
        qCWarning(lcSound) << "no sound: the sound server's client library cannot be opened:"
                           << ClientLibraryError().c_str();
        return;
    }
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop)
        return;
    // On failure the loop is freed and both members stay nullptr, which is how the rest of the
    // class knows it is not running.
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        return;
    }
    api_ = pa_threaded_mainloop_get_api(loop);
    loop_ = loop;
}

Loop::~Loop() {
    if (!loop_)
        return;
    // Stopping joins the loop's thread, so the lock must not be held here, and it has to come
    // before the free.
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// Must not be called from a callback: the loop's thread would be waiting for itself. A condition
// that already holds gives true even with the deadline past or no loop running.
bool Loop::WaitUntil(const std::function<bool()>& done, Deadline deadline) {
    if (done())
        return true;
    if (!loop_)
        return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return false;
    Timer timer{this};
    struct timeval when;
    // libpulse timers take wall-clock time, so the time left on the steady clock is added to the
    // present: 250 ms left becomes now plus 250000 microseconds.
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(
                              std::chrono::duration_cast<std::chrono::microseconds>(left).count()));
    pa_time_event* event = api_->time_new(api_, &when, &timerExpired, &timer);
    // A signal may be meant for another waiter, so the condition is tested after each wake. The
    // timer fires once, so its flag ends the wait even if the steady clock is a little behind;
    // another sleep might have nothing to end it.
    while (!done() && !timer.expired && std::chrono::steady_clock::now() < deadline)
        pa_threaded_mainloop_wait(loop_);
    api_->time_free(event);
    return done();
}

// Takes over the caller's reference and releases it on every path. Null, meaning the request could
// not even be made, counts as not completed.
bool Loop::WaitFor(pa_operation* op, Deadline deadline) {
    if (!op)
        return false;
    pa_operation_set_state_callback(op, &operationDone, this);
    const bool done =
        WaitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, deadline);
    // Taken off before the cancel below, which changes the state and would call it again.
    pa_operation_set_state_callback(op, nullptr, nullptr);
    // An operation also stops running when it is cancelled, for instance because its connection
    // ended, so that case is told apart here. Completed means the server answered, not that it
    // granted the request.
    const bool completed = done && pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return completed;
}

} // namespace platform::pulse
