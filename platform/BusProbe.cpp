#include "platform/BusProbe.h"

#include "platform/FileDescriptor.h"
#include "platform/Log.h"

#include <QList>
#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Steady = std::chrono::steady_clock;

// Where nothing listens: a connection there fails at once.
constexpr char kNowhere[] = "unix:path=/nonexistent/dawnling/bus-that-does-not-answer";

struct UnixAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

// The first unix:path= or unix:abstract= of an address list ("unix:path=/run/user/1000/bus",
// "unix:abstract=/tmp/dbus-x,guid=..."; values with %xx escapes).
std::optional<UnixAddress> unixAddress(const QByteArray& list) {
    for (const QByteArray& entry : list.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray& pair : entry.mid(5).split(',')) {
            const bool path = pair.startsWith("path=");
            const bool abstract = pair.startsWith("abstract=");
            if (!path && !abstract)
                continue;
            const QByteArray value =
                QByteArray::fromPercentEncoding(pair.mid(pair.indexOf('=') + 1));
            UnixAddress found;
            found.address.sun_family = AF_UNIX;
            const qsizetype offset = abstract ? 1 : 0; // an abstract name begins with a zero byte
            if (value.isEmpty() ||
                value.size() + offset >= qsizetype(sizeof found.address.sun_path))
                return std::nullopt;
            std::memcpy(found.address.sun_path + offset, value.constData(),
                        std::size_t(value.size()));
            found.length = socklen_t(offsetof(sockaddr_un, sun_path) + std::size_t(offset) +
                                     std::size_t(value.size()) + (abstract ? 0 : 1));
            return found;
        }
    }
    return std::nullopt;
}

// Waits for the events until the deadline; false when it passed first.
bool waitFor(int fd, short events, Steady::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0)
            return false;
        pollfd one{fd, events, 0};
        const int ready = ::poll(&one, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the call that follows find out what is wrong
    }
}

void avoidIfSilent(const char* variable, const QByteArray& address, const char* which,
                   BusAnswer answer) {
    if (answer != BusAnswer::Silent)
        return;
    qCWarning(lcDesktop,
              "the %s bus (%s) does not answer within %lld ms: this run goes on without it "
              "(no icon for StatusNotifierItem hosts, no notifications, no screen reader, "
              "no resume from the login manager)",
              which, address.constData(), static_cast<long long>(kBusAnswerBound.count()));
    qputenv(variable, kNowhere);
}

} // namespace

BusAnswer ProbeBus(const QByteArray& address, std::chrono::milliseconds bound) {
    const std::optional<UnixAddress> target = unixAddress(address);
    if (!target)
        return BusAnswer::Answers; // not tried: left to the bus library as it is
    const FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        return BusAnswer::Answers;
    const Steady::time_point deadline = Steady::now() + bound;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target->address), target->length) !=
        0) {
        // A listener with a full queue of clients not yet taken.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return BusAnswer::Missing;
        if (!waitFor(fd.get(), POLLOUT, deadline))
            return BusAnswer::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return BusAnswer::Missing;
    }
    // The first words of the handshake (SASL EXTERNAL with the user's id in hexadecimal
    // digits of its decimal form); any answer at all shows the bus at work.
    QByteArray hello("\0AUTH EXTERNAL ", 15);
    hello += QByteArray::number(::getuid()).toHex() + "\r\n";
    const ssize_t sent =
        ::send(fd.get(), hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL);
    if (sent != hello.size())
        return sent < 0 && errno == EAGAIN ? BusAnswer::Silent : BusAnswer::Missing;
    if (!waitFor(fd.get(), POLLIN, deadline))
        return BusAnswer::Silent;
    char answer[64];
    return ::recv(fd.get(), answer, sizeof answer, 0) > 0 ? BusAnswer::Answers : BusAnswer::Missing;
}

void AvoidSilentBuses() {
    QByteArray session = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (session.isEmpty()) {
        // Where the bus library looks without one: the user's bus in the runtime folder.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty())
            session = "unix:path=" + runtime + "/bus";
    }
    QByteArray system = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (system.isEmpty())
        system = "unix:path=/var/run/dbus/system_bus_socket";
    // Both at once: two stuck buses cost one wait, not two.
    auto systemAnswer =
        std::async(std::launch::async, [system] { return ProbeBus(system, kBusAnswerBound); });
    if (!session.isEmpty())
        avoidIfSilent("DBUS_SESSION_BUS_ADDRESS", session, "session",
                      ProbeBus(session, kBusAnswerBound));
    avoidIfSilent("DBUS_SYSTEM_BUS_ADDRESS", system, "system", systemAnswer.get());
}

} // namespace platform
