#pragma once

#include "platform/PulseLoop.h"

#include <pulse/context.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::pulse {

// The program's one connection to the sound server, on the sound service's loop: the
// volume calls and the alarm's streams all go through it. It is made again when the
// server went away or another server is named, and tells its listeners when it is ready
// and when it has ended. Everything here is called with the loop locked.
class Connection {
public:
    // Told on the loop's thread, with the loop locked.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The connection is ready: what waited for it may go on.
        virtual void ConnectionReady(pa_context*) {}
        // The connection has ended (the server went away, or it was given up); anything
        // made on it is gone with it.
        virtual void ConnectionLost() {}
    };

    explicit Connection(Loop& loop);
    ~Connection(); // takes the loop's lock itself
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Loop& EventLoop() { return loop_; }

    // A ready connection, begun when there is none and waited for until the deadline;
    // nullptr when none is ready by then. timedOut tells a server that was still silent
    // at the deadline from one that refused or is not there.
    pa_context* Ready(Deadline deadline, bool* timedOut = nullptr);
    // The connection, ready or on its way, begun when there is none; does not wait.
    // nullptr when none can even begin.
    pa_context* Begin();
    // The connection as it is now (in any state), or nullptr.
    pa_context* Context() const { return context_; }
    // The server (PULSE_SERVER, empty for libpulse's own choice) the connection is for.
    const std::string& Server() const { return server_; }

    void Listen(Listener* listener);
    void Unlisten(Listener* listener);

    // The output the alarm's sound plays on now, as the server says (where it started, and
    // every move since); empty while no sound plays. The level goes there: the default
    // output a connection sees can lag behind the server's moves (PipeWire's pulse server
    // tells of no change of its default output).
    const std::string& PlayingSink() const { return playingSink_; }
    void SetPlayingSink(std::string sink) { playingSink_ = std::move(sink); }

private:
    static void stateChanged(pa_context* context, void* userdata);
    void drop();

    Loop& loop_;
    pa_context* context_ = nullptr;
    std::string server_;
    Deadline begun_{};
    std::vector<Listener*> listeners_;
    std::string playingSink_;
};

} // namespace platform::pulse
