#include "toolkit/ShutdownSignals.h"

#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace toolkit {

namespace {
int signalFds[2] = {-1, -1};

extern "C" void onShutdownSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the loop through the socket.
    [[maybe_unused]] auto n = ::write(signalFds[0], &byte, 1);
}
} // namespace

void InstallShutdownSignals() {
    if (signalFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalFds) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char buf[16];
        while (::read(signalFds[1], buf, sizeof buf) > 0) {
        }
        if (Application)
            Application->Terminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onShutdownSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);

    // A session manager that ends the session makes Qt quit the loop itself; Run then
    // goes on with the same shutdown.
}

} // namespace toolkit
