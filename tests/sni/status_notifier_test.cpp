// The program's StatusNotifierItem against a private dbus-daemon and a watcher that the
// test runs on a connection of its own: registered whenever a watcher appears, shown only
// while the watcher has a host, its menu readable and usable over DBusMenu, and whether a
// tray exists known at once while the bus is stopped.
#include "platform/BusProbe.h"
#include "platform/FileDescriptor.h"
#include "platform/NotifyIcon.h"
#include "platform/StatusNotifierItem.h"
#include "support/ScopedServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <vector>

namespace tray_tests {
namespace {

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

// Turns the event loop until the condition holds, for at most ten seconds (a bound on
// hanging, not a measure of speed).
bool eventually(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(10000);
    // The condition is checked before the deadline, so one that already holds returns true without
    // turning the loop, and a late success still counts if it is seen before the next deadline
    // check.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The desktop's side: the watcher object, on the test's own connection.
class StandInWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
public:
    bool IsStatusNotifierHostRegistered() const { return host; }
    // Read over the bus through the property above. It starts true, so a test that only calls
    // WatcherComes gets a watcher that can show items.
    bool host = true;
    // One entry for each registration call, duplicates kept, so an item that registers again with
    // a restarted watcher appears twice under the same name.
    QStringList items;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }

Q_SIGNALS:
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
};

// One bus for the whole binary: libdbus reads the session bus's address once per process.
class StatusNotifierTest : public ::testing::Test {
protected:
    // Every early return leaves address empty, and SetUp takes that as the sign to skip. The
    // environment variable is changed last, once the daemon has printed its address, and before
    // any test creates an item.
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        // The whole-program tests' private bus, as a session bus on a socket of our own.
        QFile shared(qEnvironmentVariable("DAWNLING_SOURCE_DIR") +
                     QStringLiteral("/tests/support/private-bus.conf"));
        QFile config(folder->filePath(QStringLiteral("bus.conf")));
        if (!shared.open(QIODevice::ReadOnly) || !config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QString::fromUtf8(shared.readAll())
                .replace(QStringLiteral("@TYPE@"), QStringLiteral("session"))
                .replace(QStringLiteral("@SOCKET@"), folder->filePath(QStringLiteral("bus")))
                .toUtf8());
        // Closing flushes the buffered text to disk. The daemon is another process and reads the
        // file as it starts, so this has to come first.
        config.close();
        daemon = new QProcess;
        daemon->setProgram(QStringLiteral("dbus-daemon"));
        // With --nofork the daemon stays the very process QProcess started, so processId() is the
        // right target for the SIGSTOP and SIGCONT the tests send. The address goes to descriptor
        // 1, the output read below.
        daemon->setArguments({QStringLiteral("--config-file=") + config.fileName(),
                              QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon->start();
        if (!daemon->waitForStarted(10000) || !eventually([] { return daemon->canReadLine(); }))
            return;
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }

    // SIGKILL ends the daemon even if it is stopped. It goes before the folder, which holds its
    // configuration and its socket.
    static void TearDownTestSuite() {
        if (daemon && daemon->state() == QProcess::Running) {
            daemon->kill();
            daemon->waitForFinished();
        }
        delete daemon;
        daemon = nullptr;
        delete folder;
        folder = nullptr;
        // An empty address means the setup returned before it touched the variable, so there is
        // nothing to put back.
        if (!address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    }

    void SetUp() override {
        if (address.isEmpty())
            GTEST_SKIP() << "no private dbus-daemon (is it installed?)";
        // A named connection of its own, apart from the shared session bus connection, so the
        // desktop's side and the program's side are two clients that talk through the daemon.
        desktop = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("test-desktop")));
        ASSERT_TRUE(desktop->isConnected());
        // Exported before any test claims the watcher's name, so an item that sees the name appear
        // finds the object there. ExportAllContents covers the property, the slot and the signals.
        ASSERT_TRUE(desktop->registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                            QDBusConnection::ExportAllContents));
    }

    void TearDown() override {
        // A failed ASSERT can leave a test before its own SIGCONT. Without this one the daemon
        // would stay stopped for the tests that follow. A running daemon is not disturbed by it.
        if (daemon)
            ::kill(pid_t(daemon->processId()), SIGCONT);
        // Our handle is dropped and then the named connection, which gives up the watcher's name
        // if the test still held it. The next SetUp can then connect under the same name with no
        // watcher present.
        desktop.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-desktop"));
    }

    // A failed ASSERT here ends only this helper; the calling test goes on and fails at its next
    // wait.
    void WatcherComes() { ASSERT_TRUE(desktop->registerService(kWatcherName)); }
    void WatcherGoes() { ASSERT_TRUE(desktop->unregisterService(kWatcherName)); }

    QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        // The item lives in this same thread, so a plain blocking call would wait for an answer
        // that nobody could send. BlockWithGui keeps the event loop turning meanwhile, which also
        // means that slots and timers may run during a call.
        return desktop->call(call, QDBus::BlockWithGui, 10000);
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QProcess* daemon = nullptr;
    static inline QString address;
    static inline QByteArray savedAddress;
    std::unique_ptr<QDBusConnection> desktop;
    // Built anew with the fixture for each test, so items starts empty and host starts true.
    StandInWatcher watcher;
};

TEST_F(StatusNotifierTest, RegistersWithEveryWatcherThatAppears) {
    platform::StatusNotifierItem item(nullptr);
    int changes = 0;
    QObject::connect(&item, &platform::StatusNotifierItem::ShownChanged, [&] { ++changes; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(item.Shown()) << "no watcher yet";

    WatcherComes(); // the panel starts after the program
    ASSERT_TRUE(eventually([&] { return item.Shown(); }))
        << "items: " << watcher.items.join(' ').toStdString();
    ASSERT_EQ(watcher.items.size(), 1);
    const QString name = watcher.items.constFirst();
    EXPECT_TRUE(name.startsWith(u':')) << "the item's own unique name";
    EXPECT_EQ(changes, 1);

    WatcherGoes(); // the panel ends...
    ASSERT_TRUE(eventually([&] { return !item.Shown(); }));
    WatcherComes(); // ...and starts again
    ASSERT_TRUE(eventually([&] { return item.Shown(); }));
    // The same name twice: the item kept its connection while the watcher was away and registered
    // again on it.
    EXPECT_EQ(watcher.items, QStringList({name, name}));
    // One change for each turn: shown, hidden, shown again.
    EXPECT_EQ(changes, 3);
}

// The item connects at the loop's turn after it was made, not in its constructor; one
// gone before that turn leaves nothing behind.
TEST_F(StatusNotifierTest, ConnectsAtTheNextTurnAndNotAtAllWhenGoneBefore) {
    WatcherComes();
    // The list includes unique names, so a connection opened by the discarded item and left behind
    // would show up as an extra entry. It is first taken after WatcherComes, so the watcher's own
    // name is in both lists.
    const auto clients = [&] { return desktop->interface()->registeredServiceNames().value(); };
    const QStringList before = clients();
    QMenu menu;
    menu.addAction(QStringLiteral("Выход"));
    {
        // No event loop turn happens between this constructor and the end of the block, which is
        // the case under test.
        platform::StatusNotifierItem gone(nullptr);
        gone.SetMenu(&menu);
        EXPECT_EQ(gone.MenuPath(), "/NO_DBUSMENU") << "connected in the constructor";
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_TRUE(watcher.items.isEmpty());
    EXPECT_EQ(clients(), before);

    platform::StatusNotifierItem item(nullptr);
    item.SetMenu(&menu); // before the connection: exported once it is made
    EXPECT_EQ(item.MenuPath(), "/NO_DBUSMENU");
    ASSERT_TRUE(eventually([&] { return item.Shown(); }));
    EXPECT_NE(item.MenuPath(), "/NO_DBUSMENU");
    EXPECT_EQ(watcher.items.size(), 1);
}

TEST_F(StatusNotifierTest, ShownOnlyWhileTheWatcherHasAHost) {
    watcher.host = false;
    WatcherComes();
    platform::StatusNotifierItem item(nullptr);
    // Waiting for the registration first separates the two states: the watcher knows the item by
    // now, and the turns that follow give a wrong Shown the chance to appear.
    ASSERT_TRUE(eventually([&] { return watcher.items.size() == 1; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(item.Shown()) << "registered, but no host draws it";

    watcher.host = true;
    // The host flag is changed before the signal is sent, so a property read that the signal
    // prompts gets the new value.
    Q_EMIT watcher.StatusNotifierHostRegistered();
    ASSERT_TRUE(eventually([&] { return item.Shown(); }));
    watcher.host = false;
    Q_EMIT watcher.StatusNotifierHostUnregistered();
    ASSERT_TRUE(eventually([&] { return !item.Shown(); }));
}

TEST_F(StatusNotifierTest, TheHostReadsAndUsesTheItemAndItsMenu) {
    QWidget window;
    QMenu menu(&window);
    QAction* first = menu.addAction(QStringLiteral("О Программе..."));
    QAction* second = menu.addAction(QStringLiteral("Свернуть"));
    int chosen = 0;
    QObject::connect(second, &QAction::triggered, [&] { ++chosen; });
    platform::StatusNotifierItem item(nullptr);
    item.SetToolTip(QStringLiteral("Рассветник :)"));
    item.SetMenu(&menu);
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
    QObject::connect(&item, &platform::StatusNotifierItem::Activated,
                     [&](QSystemTrayIcon::ActivationReason reason) { reasons.push_back(reason); });
    WatcherComes();
    ASSERT_TRUE(eventually([&] { return item.Shown(); }));
    const QString name = watcher.items.constFirst();

    // Properties.Get wraps its result in a variant, so the first argument is unwrapped once more.
    // An error reply ends as an invalid variant, which fails the comparisons instead of crashing.
    const auto property = [&](const QString& interface, const QString& path, const QString& which) {
        const QDBusMessage reply =
            Call(name, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {interface, which});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    const QString sni = QStringLiteral("org.kde.StatusNotifierItem");
    const QString itemPath = QStringLiteral("/StatusNotifierItem");
    EXPECT_EQ(property(sni, itemPath, QStringLiteral("Status")).toString(), "Active");
    const QString menuPath =
        property(sni, itemPath, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    EXPECT_EQ(menuPath, QStringLiteral("/MenuBar"));

    for (const QString& method : {QStringLiteral("Activate"), QStringLiteral("SecondaryActivate"),
                                  QStringLiteral("ContextMenu")})
        EXPECT_EQ(Call(name, itemPath, sni, method, {0, 0}).type(), QDBusMessage::ReplyMessage);
    // The replies may arrive before the signals are emitted, so the count is awaited. The order
    // then has to match the calls: Activate gives Trigger, SecondaryActivate gives MiddleClick,
    // ContextMenu gives Context.
    ASSERT_TRUE(eventually([&] { return reasons.size() == 3; }));
    EXPECT_EQ(reasons, (std::vector{QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick,
                                    QSystemTrayIcon::Context}));

    const QString dbusmenu = QStringLiteral("com.canonical.dbusmenu");
    // Asks for one entry's caption by its menu id. The two actions answer to 1 and 2, in the order
    // they were added.
    const auto label = [&](int id) {
        const QDBusMessage reply = Call(name, menuPath, dbusmenu, QStringLiteral("GetProperty"),
                                        {id, QStringLiteral("label")});
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    };
    EXPECT_EQ(label(1), first->text());
    EXPECT_EQ(label(2), QStringLiteral("Свернуть"));
    second->setText(QStringLiteral("Развернуть"));
    EXPECT_EQ(label(2), QStringLiteral("Развернуть")) << "the caption as it is now";

    // Chosen in the host's menu: triggered once, after the call (not inside the bus's
    // dispatch).
    EXPECT_EQ(Call(name, menuPath, dbusmenu, QStringLiteral("Event"),
                   {2, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(eventually([&] { return chosen == 1; }));
    // The wait above stops at the first trigger; these further turns let a second one arrive,
    // which the next check would catch.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(chosen, 1);
}

// What the hide asks before it hides: answered from what is known, with the bus stopped.
TEST_F(StatusNotifierTest, TrayPresenceIsKnownWithTheBusStopped) {
    testing_support::ScopedServices services;
    QWidget window;
    platform::NotifyIconData data;
    data.hWnd = &window;
    data.uID = 1;
    data.uFlags = platform::NIF_ICON | platform::NIF_TIP;
    data.hIcon = QApplication::windowIcon();
    data.szTip = QStringLiteral("tip");
    WatcherComes();
    ASSERT_TRUE(platform::Shell_NotifyIcon(platform::NIM_ADD, data));
    // Adding the icon does not make the tray known at once, since the item connects and registers
    // in later loop turns. This has to be settled before the daemon is stopped.
    ASSERT_TRUE(eventually([] { return platform::SystemTrayAvailable(); }));

    ASSERT_EQ(::kill(pid_t(daemon->processId()), SIGSTOP), 0);
    // Would wait for the bus (25 s for each call) if it asked it.
    EXPECT_TRUE(platform::SystemTrayAvailable());
    EXPECT_TRUE(platform::Shell_NotifyIcon(platform::NIM_DELETE, data));
    // No loop turn lies between the delete and this check, so the answer must change within the
    // delete itself, with no word from the bus.
    EXPECT_FALSE(platform::SystemTrayAvailable());
    ::kill(pid_t(daemon->processId()), SIGCONT);
}

TEST_F(StatusNotifierTest, ABusIsProbedForAnAnswerWithinItsBound) {
    using platform::BusAnswer;
    using platform::ProbeBus;
    using namespace std::chrono_literals;
    const QByteArray bus = address.toUtf8();
    EXPECT_EQ(ProbeBus(bus, 5s), BusAnswer::Answers);

    // The kernel still accepts connections for a stopped daemon's listening socket, so the probe
    // can connect and then hears nothing: Silent, not Missing.
    ASSERT_EQ(::kill(pid_t(daemon->processId()), SIGSTOP), 0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(ProbeBus(bus, 300ms), BusAnswer::Silent) << "a stopped bus";
    // Far looser than the 300 ms bound, so a slow machine passes but a probe that ignores its
    // bound does not.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "waited past its bound";
    ::kill(pid_t(daemon->processId()), SIGCONT);
    EXPECT_EQ(ProbeBus(bus, 5s), BusAnswer::Answers) << "running again";

    // A socket that takes clients and never answers them, as a bus that hangs does.
    const QByteArray silent = folder->filePath(QStringLiteral("silent")).toUtf8();
    const platform::FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zeroed first, because the copy below brings the path without its terminator.
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::memcpy(where.sun_path, silent.constData(), std::size_t(silent.size()));
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    // Nothing ever calls accept: clients wait in the queue, connected but unanswered. Three of the
    // cases below name this socket, and a queue of four has room for them.
    ASSERT_EQ(::listen(listener.get(), 4), 0);

    struct Case {
        QByteArray address;
        BusAnswer answer;
    };
    // The third case walks a list: the tcp entry is passed over, then %2f is decoded to a slash
    // and the silent socket is reached. The tcp entry alone gives Answers, so an address the probe
    // does not try is not reported as a dead bus.
    const std::vector<Case> cases = {
        {"unix:path=" + silent, BusAnswer::Silent},
        {"unix:path=" + silent + ",guid=0123", BusAnswer::Silent},
        {"tcp:host=127.0.0.1,port=1;unix:path=" + QByteArray(silent).replace('/', "%2f"),
         BusAnswer::Silent},
        {"unix:path=/nonexistent/bus", BusAnswer::Missing},
        {"unix:abstract=/nonexistent/dawnling-probe-test", BusAnswer::Missing},
        {"tcp:host=127.0.0.1,port=1", BusAnswer::Answers}, // not tried
        {"", BusAnswer::Answers},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProbeBus(c.address, 200ms), c.answer) << c.address.toStdString();
}

} // namespace
} // namespace tray_tests

#include "status_notifier_test.moc"
