#pragma once

#include <QByteArray>

#include <chrono>

namespace platform {

// What a message bus does with a new client.
enum class BusAnswer {
    Answers, // it takes part in the handshake (or its address is of a kind not tried here)
    Missing, // nothing listens there: a connection fails at once
    Silent,  // something listens but says nothing (a stopped or stuck dbus-daemon)
};

// Begins a connection to the bus at a D-Bus address (its first unix:path= or
// unix:abstract= part) and waits at most `bound` for the first answer of its handshake.
BusAnswer ProbeBus(const QByteArray& address, std::chrono::milliseconds bound);

// How long a bus may take to answer before the program goes on without it.
inline constexpr std::chrono::milliseconds kBusAnswerBound{5000};

// Before Qt first reaches the session bus and the system bus: one that is there but does
// not answer would hold the program for good (Qt's accessibility bridge, the tray and the
// login manager's calls wait on its handshake without end, before any window shows and
// any alarm can ring). Such a bus is replaced, for this run, by an address where nothing
// listens, and the journal says so.
void AvoidSilentBuses();

} // namespace platform
