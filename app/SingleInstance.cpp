#include "app/SingleInstance.h"

#include "platform/FileDescriptor.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kSocketName = QStringLiteral("dawnling.socket");
const QString kLockName = QStringLiteral("dawnling.lock");
constexpr char kActivate[] = "activate\n";
constexpr char kDone[] = "ok\n";
constexpr int kAnswerMs = 5000;    // a running copy answers well within this
constexpr int kRetryMs = 50;       // between looks at a copy that is still starting
constexpr int kAbandonedMs = 5000; // a later start that says nothing is let go

using Clock = std::chrono::steady_clock;

// A folder that is the user's alone: a real folder (not a link), owned by the user and
// closed to everyone else.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Asks the copy listening on the socket to take the start over; true once it has.
bool handOver(const QByteArray& socketPath, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    platform::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false; // nobody listens: no socket, or one left by a copy that is gone
    const std::size_t length = sizeof kActivate - 1;
    if (::send(fd.get(), kActivate, length, MSG_NOSIGNAL) != ssize_t(length))
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        pollfd wait{fd.get(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[64];
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // it ended before answering
        reply.append(buffer, std::size_t(got));
    }
    return reply == kDone;
}

} // namespace

QString SessionFolder() {
    const QString& seam = platform::CurrentServices().runtimeFolder;
    const QString runtime = seam.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : seam;
    if (runtime.startsWith(u'/') && privateFolder(QFile::encodeName(runtime)))
        return QDir::cleanPath(runtime);

    const QString own = QDir::tempPath() + QStringLiteral("/dawnling-%1").arg(quint64(::geteuid()));
    const QByteArray path = QFile::encodeName(own);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return privateFolder(path) ? own : QString();
}

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    Release();
}

void SingleInstance::Release() {
    if (lockFd_ >= 0)
        ::close(std::exchange(lockFd_, -1)); // the lock goes with it
}

QString SingleInstance::SocketPath() const {
    return folder_.isEmpty() ? QString() : folder_ + u'/' + kSocketName;
}

bool SingleInstance::lock() {
    if (lockFd_ < 0) {
        const QByteArray path = QFile::encodeName(folder_ + u'/' + kLockName);
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0)
            return false;
    }
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Start SingleInstance::Claim(int patienceMs) {
    if (folder_.isEmpty())
        return Start::First;
    const QByteArray socket = QFile::encodeName(SocketPath());
    const auto deadline = Clock::now() + std::chrono::milliseconds(patienceMs);
    for (;;) {
        if (lock()) {
            // The lock is free, so whoever left the socket has ended; but a copy that
            // holds no lock (its lock file deleted under it) still gets the start.
            if (handOver(socket, kAnswerMs)) {
                Release();
                return Start::HandedOver;
            }
            return Start::First;
        }
        if (lockFd_ < 0)
            return Start::First; // no lock file can be made here: nothing to guard with
        if (handOver(socket, std::min(kAnswerMs, std::max(remainingMs(deadline), kRetryMs))))
            return Start::HandedOver;
        if (remainingMs(deadline) == 0)
            return Start::NoAnswer;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
}

HandOverServer::HandOverServer(const QString& socketPath, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    if (socketPath.isEmpty())
        return;
    // Only the copy that holds the lock gets here, and nobody answered on the socket: what
    // is there is left over from a copy that has ended.
    QLocalServer::removeServer(socketPath);
    if (server_->listen(socketPath))
        connect(server_, &QLocalServer::newConnection, this, &HandOverServer::answer);
}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::Listening() const {
    return server_->isListening();
}

void HandOverServer::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kAbandonedMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() != kActivate) {
                socket->abort();
                return;
            }
            OnActivate.Fire();
            socket->write(kDone);
            socket->disconnectFromServer(); // once the answer has been written
        });
    }
}
