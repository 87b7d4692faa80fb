#include "app/SingleInstance.h"

#include "platform/FileDescriptor.h"
#include "platform/Services.h"
#include "platform/Window.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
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
// A later start says "activate", then, where its launcher gave it one, a space and the
// token that lets the running copy bring its window forward.
constexpr char kActivate[] = "activate";
constexpr char kDone[] = "ok\n";
constexpr qsizetype kMaxLine = qsizetype(sizeof kActivate) + platform::kMaxActivationToken + 1;
constexpr int kAnswerMs = 5000;    // a running copy answers well within this
constexpr int kRetryMs = 50;       // between looks at a copy that is still starting
constexpr int kAbandonedMs = 5000; // a later start that says nothing is let go
// Out of file descriptors even after giving up the spare one: accepting waits this long.
constexpr int kOutOfFilesPauseMs = 100;

using Clock = std::chrono::steady_clock;

// A folder that is the user's alone: a real folder (not a link), owned by the user and
// closed to everyone else.
bool privateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// Whether the process at the other end of a connected local socket runs as this user.
bool sameUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::geteuid();
}

int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The token the launcher gave this start: Wayland's XDG_ACTIVATION_TOKEN, or X11's
// DESKTOP_STARTUP_ID (desktops that set both set the same); none when it is not one.
QByteArray launcherToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty())
            return platform::IsActivationToken(QString::fromLatin1(token)) ? token : QByteArray();
    }
    return {};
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
    if (!sameUser(fd.get()))
        return false; // a listener of another user never gets our start
    QByteArray line(kActivate);
    if (const QByteArray token = launcherToken(); !token.isEmpty())
        line += ' ' + token;
    line += '\n';
    if (::send(fd.get(), line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) != line.size())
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

// A folder made for the user alone (0700) where it is missing; true when what is there is
// the user's alone and can hold the socket's name.
bool ownFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const QByteArray socket = QFile::encodeName(folder + u'/' + kSocketName);
    return privateFolder(path) && socket.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// This machine's name as a file name: a home folder may be shared by several machines.
QString hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !*name)
        return QStringLiteral("localhost");
    return QFile::decodeName(name).replace(u'/', u'_');
}

} // namespace

QString SessionFolder() {
    const QString& seam = platform::CurrentServices().runtimeFolder;
    const QString runtime = seam.isEmpty() ? qEnvironmentVariable("XDG_RUNTIME_DIR") : seam;
    if (runtime.startsWith(u'/') && privateFolder(QFile::encodeName(runtime)))
        return QDir::cleanPath(runtime);
    // The user's cache folder: nobody else can make a folder there first and so switch the
    // one-copy rule off (the temporary folder is everyone's).
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.startsWith(u'/') && QDir().mkpath(cache)) {
        const QString own = QDir::cleanPath(cache) + QStringLiteral("/dawnling");
        if (ownFolder(own) && ownFolder(own + u'/' + hostName()))
            return own + u'/' + hostName();
    }
    const QString own = QDir::tempPath() + QStringLiteral("/dawnling-%1").arg(quint64(::geteuid()));
    return ownFolder(own) ? own : QString();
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

// One later start waiting to be answered; a child of the server, deleted later than it is
// let go so that it never goes inside its own notifier's or timer's signal.
struct HandOverServer::Caller : QObject {
    platform::FileDescriptor fd;
    QSocketNotifier notifier;
    QTimer abandon;
    QByteArray line;

    Caller(int descriptor, QObject* server)
        : QObject(server), fd(descriptor), notifier(descriptor, QSocketNotifier::Read) {}
};

HandOverServer::HandOverServer(const QString& socketPath, QObject* parent)
    : QObject(parent), path_(socketPath) {
    if (socketPath.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Only the copy that holds the lock gets here, and nobody answered on the socket: what
    // is there is left over from a copy that has ended.
    ::unlink(path.constData());
    platform::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    struct stat st {};
    if (!fd.valid() ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 || ::lstat(path.constData(), &st) != 0)
        return;
    inode_ = st.st_ino;
    listener_ = fd.release();
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &HandOverServer::acceptWaiting);
}

HandOverServer::~HandOverServer() {
    if (listener_ < 0)
        return;
    delete notifier_;
    ::close(listener_);
    if (spare_ >= 0)
        ::close(spare_);
    // The socket file goes with the listener, unless another has taken its place since.
    const QByteArray path = QFile::encodeName(path_);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == inode_)
        ::unlink(path.constData());
}

bool HandOverServer::Listening() const {
    return listener_ >= 0;
}

QString HandOverServer::ActivationToken() const {
    return activationToken_;
}

void HandOverServer::acceptWaiting() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                refuseOne();
            return; // EAGAIN: nobody else waits
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        if (waiting_.size() >= std::size_t(kMaxWaiting))
            drop(waiting_.front()); // a flood: the oldest is the likeliest part of it
        auto* caller = new Caller(fd, this);
        connect(&caller->notifier, &QSocketNotifier::activated, this,
                [this, caller] { read(caller); });
        caller->abandon.setSingleShot(true);
        connect(&caller->abandon, &QTimer::timeout, this, [this, caller] { drop(caller); });
        caller->abandon.start(kAbandonedMs);
        waiting_.push_back(caller);
    }
}

// Out of file descriptors: the spare one makes room to take the oldest connection off the
// queue and close it, so the queue moves on; if even that fails, accepting pauses briefly
// rather than spinning on a listener that stays readable.
void HandOverServer::refuseOne() {
    if (spare_ >= 0) {
        ::close(std::exchange(spare_, -1));
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return;
    }
    notifier_->setEnabled(false);
    QTimer::singleShot(kOutOfFilesPauseMs, this, [this] {
        notifier_->setEnabled(true);
        acceptWaiting();
    });
}

void HandOverServer::read(Caller* caller) {
    char buffer[64];
    const ssize_t got = ::read(caller->fd.get(), buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        drop(caller); // it gave up before saying anything
        return;
    }
    caller->line.append(buffer, got);
    if (!caller->line.contains('\n')) {
        if (caller->line.size() > kMaxLine)
            drop(caller);
        return;
    }
    // "activate", or "activate <token>", and nothing after it.
    const qsizetype end = caller->line.indexOf('\n');
    const QByteArray line = caller->line.left(end);
    const QByteArray word(kActivate);
    const QByteArray token = line.mid(word.size() + 1);
    if (end != caller->line.size() - 1 ||
        (line != word && (!line.startsWith(word + ' ') ||
                          !platform::IsActivationToken(QString::fromLatin1(token))))) {
        drop(caller);
        return;
    }
    caller->notifier.setEnabled(false);
    activationToken_ = line == word ? QString() : QString::fromLatin1(token);
    OnActivate.Fire();
    activationToken_.clear();
    // Written once the window has come forward; a caller that has gone meanwhile is no
    // matter.
    [[maybe_unused]] const ssize_t sent =
        ::send(caller->fd.get(), kDone, sizeof kDone - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(caller);
}

void HandOverServer::drop(Caller* caller) {
    const auto it = std::find(waiting_.begin(), waiting_.end(), caller);
    if (it == waiting_.end())
        return;
    waiting_.erase(it);
    caller->notifier.setEnabled(false);
    caller->abandon.stop();
    caller->deleteLater();
}
