#include "app/SingleInstance.h"
#include "support/ScopedServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Start = SingleInstance::Start;

// Puts an environment variable back as it was when the scope ends, however it ends.
class RestoredVariable {
public:
    explicit RestoredVariable(const char* name) : name_(name), value_(qgetenv(name)) {}
    ~RestoredVariable() {
        if (value_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, value_);
    }
    RestoredVariable(const RestoredVariable&) = delete;
    RestoredVariable& operator=(const RestoredVariable&) = delete;

private:
    const char* name_;
    QByteArray value_;
};

// A later start claims in a thread of its own, as another process would, while this
// thread runs the events of the copy that answers.
class LaterStart {
public:
    LaterStart(const QString& folder, int patienceMs)
        : thread_([this, folder, patienceMs] {
              SingleInstance instance(folder);
              result_ = instance.Claim(patienceMs);
              done_ = true;
          }) {}
    ~LaterStart() {
        if (thread_.joinable())
            thread_.join();
    }
    // Runs events until the claim has been decided.
    Start Result() {
        QDeadlineTimer deadline(30000);
        while (!done_ && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread_.join();
        return result_;
    }

private:
    std::atomic<bool> done_ = false;
    Start result_ = Start::First;
    std::thread thread_;
};

// The copy that starts first: it holds the session and answers the later starts, which it
// counts.
struct RunningCopy {
    explicit RunningCopy(const QString& folder) : instance(folder) {
        claimed = instance.Claim() == Start::First;
        server.emplace(instance.SocketPath());
        server->OnActivate = [this] {
            ++activations;
            tokens.push_back(server->ActivationToken());
        };
    }
    bool Listening() const { return claimed && server->Listening(); }
    QString SocketPath() const { return instance.SocketPath(); }

    SingleInstance instance;
    bool claimed = false;
    std::optional<HandOverServer> server;
    int activations = 0;
    QStringList tokens; // the token each hand-over brought
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
    }

    // A socket file as a copy killed with SIGKILL leaves it: bound, nobody listening.
    void LeaveStaleSocket(const QString& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(path));
    }

    QTemporaryDir dir;
    QString folder;
};

TEST_F(SingleInstanceTest, ALaterStartHandsOverToTheRunningCopy) {
    RunningCopy first(folder);
    ASSERT_TRUE(first.Listening());
    const int& activations = first.activations;

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        LaterStart later(folder, 5000);
        EXPECT_EQ(later.Result(), Start::HandedOver);
        EXPECT_EQ(activations, start);
    }
}

// A copy that has ended in any way leaves no lock: the socket it left is replaced.
TEST_F(SingleInstanceTest, ASocketLeftBehindDoesNotBlockTheNextStart) {
    {
        SingleInstance killed(folder);
        ASSERT_EQ(killed.Claim(), Start::First);
        LeaveStaleSocket(killed.SocketPath());
    } // its lock goes with the process

    SingleInstance next(folder);
    ASSERT_EQ(next.Claim(2000), Start::First);
    HandOverServer server(next.SocketPath());
    EXPECT_TRUE(server.Listening());
    int activations = 0;
    server.OnActivate = [&] { ++activations; };
    LaterStart later(folder, 5000);
    EXPECT_EQ(later.Result(), Start::HandedOver);
    EXPECT_EQ(activations, 1);
}

// The session is held but nobody answers (a copy that hangs): the later start gives up.
TEST_F(SingleInstanceTest, AHeldSessionThatDoesNotAnswerIsNoAnswer) {
    SingleInstance holder(folder);
    ASSERT_EQ(holder.Claim(), Start::First);
    LeaveStaleSocket(holder.SocketPath());
    SingleInstance later(folder);
    EXPECT_EQ(later.Claim(300), Start::NoAnswer);
}

// Two starts at the same moment, with no copy running yet: one runs, the other hands
// over to it once it listens.
TEST_F(SingleInstanceTest, TwoStartsAtOnceEndWithOneCopy) {
    // Each start's answer as an int, written by its thread; -1 until it is decided.
    constexpr int kUndecided = -1;
    std::atomic<int> ready = 0;
    std::atomic<int> results[2] = {kUndecided, kUndecided};
    const auto decided = [&](int i) { return results[i].load() != kUndecided; };
    const auto result = [&](int i) { return Start(results[i].load()); };
    std::optional<SingleInstance> instances[2];
    instances[0].emplace(folder);
    instances[1].emplace(folder);
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            ++ready;
            while (ready < 2) {
            }
            results[i] = int(instances[i]->Claim(10000));
        });
    }
    std::optional<HandOverServer> server;
    int activations = 0;
    QDeadlineTimer deadline(30000);
    while ((!decided(0) || !decided(1)) && !deadline.hasExpired()) {
        for (int i = 0; i < 2; ++i) {
            if (!server && decided(i) && result(i) == Start::First) {
                server.emplace(instances[i]->SocketPath());
                server->OnActivate = [&] { ++activations; };
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_TRUE(decided(0) && decided(1));
    EXPECT_EQ(int(result(0) == Start::First) + int(result(1) == Start::First), 1);
    EXPECT_EQ(int(result(0) == Start::HandedOver) + int(result(1) == Start::HandedOver), 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, WithoutAFolderEveryStartRuns) {
    SingleInstance first{QString()};
    SingleInstance second{QString()};
    EXPECT_EQ(first.Claim(), Start::First);
    EXPECT_EQ(second.Claim(), Start::First);
    EXPECT_EQ(first.SocketPath(), QString());
}

// The session's folder: the runtime folder when it is the user's alone, else a folder for
// this host in the user's cache folder, else a folder of the user's own in the temporary
// folder, else none.
TEST_F(SingleInstanceTest, SessionFolderIsTheUsersAlone) {
    testing_support::ScopedServices services;
    const RestoredVariable restoredTmp("TMPDIR");
    const RestoredVariable restoredRuntime("XDG_RUNTIME_DIR");
    const RestoredVariable restoredCache("XDG_CACHE_HOME");
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString cache = dir.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const QString inCache = cache + QStringLiteral("/dawnling/") + QString::fromLocal8Bit(host);
    const QString inTmp = tmp + QStringLiteral("/dawnling-%1").arg(::geteuid());

    const auto folderWithMode = [&](const char* name, mode_t mode) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString privateRuntime = folderWithMode("runtime", 0700);
    const QString openRuntime = folderWithMode("open", 0755);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(privateRuntime, link));

    const struct {
        const char* what;
        std::optional<QString> runtime; // nullopt: unset
        bool seam;                      // given through the services rather than the variable
        QString expected;
    } cases[] = {
        {"private runtime folder", privateRuntime, false, privateRuntime},
        {"the services' folder", privateRuntime, true, privateRuntime},
        {"open to others", openRuntime, false, inCache},
        {"a link", link, false, inCache},
        {"relative", QStringLiteral("runtime"), false, inCache},
        {"unset", std::nullopt, false, inCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        services->runtimeFolder = c.seam ? *c.runtime : QString();
        if (c.runtime && !c.seam)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(SessionFolder(), c.expected);
    }
    qunsetenv("XDG_RUNTIME_DIR");
    for (const QString& made : {cache + QStringLiteral("/dawnling"), inCache}) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made.toStdString();
    }

    // Another user who makes the temporary folder's name first changes nothing: the
    // cache folder is the user's own.
    ASSERT_TRUE(QDir().mkpath(inTmp));
    ::chmod(QFile::encodeName(inTmp).constData(), 0777);
    EXPECT_EQ(SessionFolder(), inCache);

    // A cache folder that is not the user's alone is passed over for the temporary folder,
    // and one there that is not either guards nothing.
    ::chmod(QFile::encodeName(inCache).constData(), 0755);
    EXPECT_EQ(SessionFolder(), QString());
    ::chmod(QFile::encodeName(inTmp).constData(), 0700);
    EXPECT_EQ(SessionFolder(), inTmp);
}

// Connects to a socket from another process and holds the connections open without saying
// anything, as a flood does; ends when its standard input closes.
class Flood {
public:
    Flood(const QString& socketPath, int connections) {
        const QString script =
            qEnvironmentVariable("DAWNLING_SOURCE_DIR") + QStringLiteral("/tests/support/flood.py");
        process_.start(QStringLiteral("python3"),
                       {script, socketPath, QString::number(connections)});
    }
    ~Flood() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    // The number of connections made, once they all are.
    int Made() {
        QDeadlineTimer deadline(30000);
        while (!process_.canReadLine() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return process_.readLine().trimmed().toInt();
    }

private:
    QProcess process_;
};

// A listener of another user in the session's place (a folder that user could write, as
// a shared temporary folder is) answers as a running copy would: it never gets the start.
TEST_F(SingleInstanceTest, NoHandOverToAnotherUsersListener) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    const QString socketPath = folder + QStringLiteral("/dawnling.socket");
    QProcess other;
    other.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import os, socket, sys
os.setgid(65534)
os.setuid(65534)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(8)
print("listening", flush=True)
while True:
    c, _ = s.accept()
    c.recv(64)
    c.sendall(b"ok\n")
    c.close()
)"),
                                            socketPath});
    QDeadlineTimer deadline(10000);
    while (!other.canReadLine() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(other.readLine().trimmed(), QByteArray("listening"));

    SingleInstance instance(folder);
    EXPECT_EQ(instance.Claim(1000), Start::First);
    other.kill();
    other.waitForFinished(5000);
}

// The open-file limit of this process lowered for a scope, and files opened until only
// `spare` more can be; all put back when the scope ends.
class FewFiles {
public:
    explicit FewFiles(rlim_t limit, int spare = -1) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(limit, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        if (spare < 0)
            return;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            filler_.push_back(fd);
        for (int i = 0; i < spare && !filler_.empty(); ++i) {
            ::close(filler_.back());
            filler_.pop_back();
        }
    }
    ~FewFiles() {
        for (int fd : filler_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    FewFiles(const FewFiles&) = delete;
    FewFiles& operator=(const FewFiles&) = delete;

private:
    rlimit saved_{};
    std::vector<int> filler_;
};

// Runs this thread's events for a while, so the server sees what waits for it.
void runEvents(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A burst of connections, more than a process may usually have files open (1,024),
// neither stops the listening nor keeps a later start from being answered.
TEST_F(SingleInstanceTest, AFloodOfConnectionsDoesNotStopTheHandOver) {
    RunningCopy first(folder);
    ASSERT_TRUE(first.Listening());
    const int& activations = first.activations;

    const FewFiles usual(1024);
    Flood flood(first.SocketPath(), 1100);
    EXPECT_GT(flood.Made(), 1024);
    runEvents(500);
    LaterStart later(folder, 10000);
    EXPECT_EQ(later.Result(), Start::HandedOver);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(first.Listening());
    EXPECT_TRUE(QFileInfo::exists(first.SocketPath()));
}

// Out of file descriptors while callers wait: accepting waits instead of giving up.
TEST_F(SingleInstanceTest, RunningOutOfFilesOnlyDelaysTheAnswer) {
    RunningCopy first(folder);
    ASSERT_TRUE(first.Listening());
    const int& activations = first.activations;

    {
        Flood flood(first.SocketPath(), 200); // started while files can still be opened
        const FewFiles none(1024, 4);
        runEvents(200);
        EXPECT_EQ(flood.Made(), 200);
        runEvents(500);
    }
    EXPECT_TRUE(first.Listening());
    EXPECT_TRUE(QFileInfo::exists(first.SocketPath()));
    LaterStart later(folder, 10000);
    EXPECT_EQ(later.Result(), Start::HandedOver);
    EXPECT_EQ(activations, 1);
}

// The launcher's token travels with the hand-over: Wayland's XDG_ACTIVATION_TOKEN, or
// X11's DESKTOP_STARTUP_ID where that is all there is; one that is no token (blanks, too
// long) is left behind, and the start still hands over.
TEST_F(SingleInstanceTest, ALaterStartBringsItsLaunchersToken) {
    struct Case {
        const char* name;
        const char* activationToken; // nullptr: unset
        const char* startupId;
        QString expected;
    };
    const QByteArray tooLong(256, 'a');
    const Case cases[] = {
        {"none", nullptr, nullptr, {}},
        {"Wayland's", "4f0e8b1c_TIME123", nullptr, "4f0e8b1c_TIME123"},
        {"X11's", nullptr, "host;1234;5678_TIME42", "host;1234;5678_TIME42"},
        {"both: Wayland's", "wl-token", "x11-id", "wl-token"},
        {"with a blank", "two words", nullptr, {}},
        {"with a line break", "one\nactivate", nullptr, {}},
        {"too long", tooLong.constData(), nullptr, {}},
    };
    RunningCopy first(folder);
    ASSERT_TRUE(first.Listening());
    RestoredVariable activation("XDG_ACTIVATION_TOKEN");
    RestoredVariable startup("DESKTOP_STARTUP_ID");
    int handOvers = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{"XDG_ACTIVATION_TOKEN", c.activationToken},
                                          std::pair{"DESKTOP_STARTUP_ID", c.startupId}}) {
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        LaterStart later(folder, 5000);
        ASSERT_EQ(later.Result(), Start::HandedOver);
        ++handOvers;
        ASSERT_EQ(first.tokens.size(), handOvers);
        EXPECT_EQ(first.tokens.back(), c.expected);
    }
}

// What the running copy takes as a hand-over: "activate", or "activate <token>", one
// line. Anything else is let go unanswered and brings nothing forward.
TEST_F(SingleInstanceTest, OnlyAnActivateLineIsAnswered) {
    struct Case {
        const char* name;
        QByteArray sent;
        bool answered;
        QString token;
    };
    const Case cases[] = {
        {"bare", "activate\n", true, {}},
        {"with a token", "activate abc_TIME1\n", true, "abc_TIME1"},
        {"empty token", "activate \n", false, {}},
        {"two words", "activate a b\n", false, {}},
        {"more after the line", "activate abc\nactivate\n", false, {}},
        {"a control character", "activate a\tb\n", false, {}},
        {"another word", "activatex\n", false, {}},
        {"too long", "activate " + QByteArray(300, 'a') + "\n", false, {}},
    };
    RunningCopy first(folder);
    ASSERT_TRUE(first.Listening());
    const QByteArray path = QFile::encodeName(first.SocketPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = first.activations;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, c.sent.constData(), std::size_t(c.sent.size()), MSG_NOSIGNAL),
                  c.sent.size());
        // The answer ("ok"), or the end of the connection when it is let go.
        QByteArray reply;
        QDeadlineTimer deadline(10000);
        bool ended = false;
        while (!ended && !reply.contains('\n') && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                reply.append(buffer, got);
            ended = got == 0;
        }
        ::close(fd);
        EXPECT_EQ(reply == "ok\n", c.answered) << reply.constData();
        EXPECT_EQ(first.activations - before, c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(first.tokens.back(), c.token);
        }
    }
}

} // namespace
