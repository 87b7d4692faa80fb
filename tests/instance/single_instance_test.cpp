#include "app/SingleInstance.h"
#include "support/ScopedServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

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
    SingleInstance first(folder);
    ASSERT_EQ(first.Claim(), Start::First);
    HandOverServer server(first.SocketPath());
    ASSERT_TRUE(server.Listening());
    int activations = 0;
    server.OnActivate = [&] { ++activations; };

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

// The session's folder: the runtime folder when it is the user's alone, else a folder of
// the user's own in the temporary folder, else none.
TEST_F(SingleInstanceTest, SessionFolderIsTheUsersAlone) {
    testing_support::ScopedServices services;
    const RestoredVariable restoredTmp("TMPDIR");
    const RestoredVariable restoredRuntime("XDG_RUNTIME_DIR");
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    const QString own = tmp + QStringLiteral("/dawnling-%1").arg(::geteuid());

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
        {"open to others", openRuntime, false, own},
        {"a link", link, false, own},
        {"relative", QStringLiteral("runtime"), false, own},
        {"unset", std::nullopt, false, own},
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
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's folder in its place (here: one open to all) guards nothing.
    ::chmod(QFile::encodeName(own).constData(), 0777);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SessionFolder(), QString());
}

} // namespace
