/*
 * Keeps a single libpulse context alive on the shared loop and replaces it when it failed, stayed
 * silent too long or was made for another server. Begin does the checking and replacing without
 * waiting, and Ready adds a bounded wait on top of it. libpulse reports progress to stateChanged
 * on the loop's thread, which wakes the waiters and tells the listeners. An ended context stays in
 * context_ until the next Begin or the destructor drops it, so callers must look at its state and
 * not just at the pointer. The loop's lock guards all of this state.
 */
#include "platform/PulseConnection.h"

#include "platform/Log.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::pulse {

namespace {

// A connection still not ready after this long is begun again: the server it reached
// may never answer it (one stopped and then replaced by another).
constexpr std::chrono::seconds kStaleConnection{10};

// Read afresh at each Begin, so a change of the variable takes effect at the next call. Unset and
// set to nothing both give the empty text and count as the same server.
std::string namedServer() {
    const char* named = std::getenv("PULSE_SERVER");
    return named ? named : "";
}

} // namespace

// Holds a reference only, so the loop must outlive the connection, whose destructor still locks
// it.
Connection::Connection(Loop& loop) : loop_(loop) {}

Connection::~Connection() {
    Loop::Guard guard(loop_);
    // Emptied before the drop, which would otherwise call ConnectionLost on listeners that may be
    // gone already.
    listeners_.clear();
    drop();
}

pa_context* Connection::Begin() {
    // Comes before any other libpulse call: without a running loop there is no interface to make a
    // context on.
    if (!loop_.Run())
        return nullptr;
    const std::string server = namedServer();
    if (context_) {
        const pa_context_state_t state = pa_context_get_state(context_);
        // Checked first, so even a ready connection is given up when the name differs: one begun
        // with no server named is dropped as soon as PULSE_SERVER holds a name.
        if (server != server_) {
            qCDebug(lcSound) << "another sound server named:" << server.c_str();
            drop();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            qCWarning(lcSound) << "the connection to the sound server was lost; connecting again";
            drop();
        } else if (state != PA_CONTEXT_READY &&
                   std::chrono::steady_clock::now() - begun_ > kStaleConnection) {
            // Only a context still on its way gets here: at 9 s it is kept, at 11 s it is
            // replaced. The steady clock keeps a change of the system time from counting as
            // waiting.
            qCWarning(lcSound) << "the sound server has not answered the connection for"
                               << kStaleConnection.count() << "s; connecting again";
            drop();
        }
    }
    if (context_)
        return context_;
    pa_context* context = pa_context_new(loop_.Api(), "Dawnling");
    if (!context)
        return nullptr;
    pa_context_set_state_callback(context, &stateChanged, this);
    // Set before the connect, because libpulse can report a state change from inside
    // pa_context_connect, and stateChanged ignores a context that is not the current one.
    context_ = context;
    server_ = server;
    begun_ = std::chrono::steady_clock::now();
    // No server is passed, so libpulse picks it itself, PULSE_SERVER included; server_ serves for
    // comparison. NOAUTOSPAWN keeps libpulse from starting a server of its own.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        // Forgotten before it is released, so that nothing finds a dead pointer in context_; the
        // next Begin starts afresh without any delay.
        context_ = nullptr;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_unref(context);
        return nullptr;
    }
    return context_;
}

pa_context* Connection::Ready(Deadline deadline, bool* timedOut) {
    if (timedOut)
        *timedOut = false;
    pa_context* context = Begin();
    if (!context)
        return nullptr;
    // The wait gives up the lock while it sleeps, so another thread may drop or replace the
    // context meanwhile. The pointers are compared first because a dropped context must not be
    // asked for its state.
    const auto settled = [this, context] {
        if (context_ != context)
            return true;
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    // With the usual 1 s deadline a slow server can fail several calls in a row and still become
    // ready, say after 4 s, for the next one. A deadline already past makes this a mere look at
    // the state.
    if (!loop_.WaitUntil(settled, deadline)) {
        // Left on its way: a server that answers later finds it waiting.
        if (timedOut)
            *timedOut = true;
        return nullptr;
    }
    // Settled also covers a context that failed or was replaced, so readiness is checked again, in
    // the same order.
    if (context_ != context || pa_context_get_state(context) != PA_CONTEXT_READY)
        return nullptr;
    return context;
}

void Connection::Listen(Listener* listener) {
    // A listener added twice is still told once. The pointers are not owned: a listener must be
    // taken off the list before it is destroyed.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Connection::Unlisten(Listener* listener) {
    std::erase(listeners_, listener);
}

void Connection::stateChanged(pa_context* context, void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    // Wakes Ready for any change, even of a context no longer current. The waiters go on once this
    // callback has returned and the lock is free.
    self->loop_.Signal();
    if (context != self->context_)
        return;
    const pa_context_state_t state = pa_context_get_state(context);
    // A copy, so that a listener may call Listen or Unlisten while it is being told without
    // upsetting the loop over the list.
    const std::vector<Listener*> listeners = self->listeners_;
    if (state == PA_CONTEXT_READY) {
        qCDebug(lcSound) << "connected to the sound server";
        for (Listener* listener : listeners)
            listener->ConnectionReady(context);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The context is not released inside its own callback. It stays in context_, where a
        // listener can still read its error, until Begin finds it bad and drops it.
        for (Listener* listener : listeners)
            listener->ConnectionLost();
    }
}

void Connection::drop() {
    // Cleared first, so whatever runs during the disconnect, and the listeners told below, already
    // find no current connection.
    pa_context* context = std::exchange(context_, nullptr);
    if (!context)
        return;
    playingSink_.clear();
    // Read before the disconnect, which ends the context and would make the answer false every
    // time.
    const bool good = PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    // Taken off so that the disconnect is not reported through stateChanged as well; the listeners
    // are told below, once.
    pa_context_set_state_callback(context, nullptr, nullptr);
    // Its streams end here, and are told so.
    pa_context_disconnect(context);
    pa_context_unref(context);
    // One that failed has said so already.
    if (good) {
        const std::vector<Listener*> listeners = listeners_;
        for (Listener* listener : listeners)
            listener->ConnectionLost();
    }
}

} // namespace platform::pulse
