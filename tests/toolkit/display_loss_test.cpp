// When the display connection breaks, Qt's platform plugin says so and ends the program
// itself (exit or _exit): the application's OnDisplayLost runs first, once, on the main
// thread, and never once the forms are being destroyed.
#include "toolkit/Application.h"
#include "toolkit/DisplayLoss.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr const char* kX11Broke = "The X11 connection broke (error 1). Did the X11 server die?";
constexpr const char* kWaylandBroke =
    "The Wayland connection broke. Did the Wayland compositor die?";

TEST(DisplayLoss, TheLastWordsOfQtsPlugins) {
    struct Case {
        QtMsgType type;
        const char* message;
        bool loss;
    };
    const Case cases[] = {
        {QtWarningMsg, kX11Broke, true},
        {QtWarningMsg, kWaylandBroke, true},
        {QtWarningMsg, "The Wayland connection experienced a fatal error: Protocol error", true},
        {QtWarningMsg, "qt.qpa.xcb: QXcbConnection: XCB error: 3 (BadWindow)", false},
        {QtDebugMsg, kX11Broke, false},
        {QtWarningMsg, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(toolkit::IsDisplayLossMessage(c.type, QString::fromUtf8(c.message)), c.loss);
    }
}

class DisplayLossRun : public ::testing::Test {
protected:
    void SetUp() override {
        app.CreateForm(form);
        app.OnDisplayLost = [this] {
            ++saves;
            onMainThread = QThread::currentThread() == qApp->thread();
            formAlive = form != nullptr && form->isVisible();
        };
        form->OnDestroy = [this] { form = nullptr; };
    }

    toolkit::TApplication app;
    toolkit::TForm* form = nullptr;
    int saves = 0;
    bool onMainThread = false;
    bool formAlive = false;
};

TEST_F(DisplayLossRun, SavesOnceWhileTheLoopRunsAndNotAfterTheForms) {
    QTimer::singleShot(0, [this] {
        qWarning("%s", kX11Broke);
        qWarning("%s", kX11Broke); // said again during the end: no second save
        app.Terminate();
    });
    app.Run();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(formAlive);
    qWarning("%s", kWaylandBroke); // the forms are gone
    EXPECT_EQ(saves, 1);
}

TEST_F(DisplayLossRun, AMessageFromAnotherThreadSavesOnTheMainThreadBeforeItGoesOn) {
    std::atomic<int> savesSeenByTheThread = -1;
    std::thread plugin;
    QTimer::singleShot(0, [&] {
        plugin = std::thread([&] {
            qWarning("%s", kWaylandBroke); // returns once the save is done
            savesSeenByTheThread = saves;
        });
        // The loop must run for the save: a timer ends it once the thread goes on.
        auto* waiter = new QTimer(qApp);
        QObject::connect(waiter, &QTimer::timeout, [&, waiter] {
            if (savesSeenByTheThread < 0)
                return;
            waiter->deleteLater();
            app.Terminate();
        });
        waiter->start(10);
    });
    app.Run();
    plugin.join();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savesSeenByTheThread, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(formAlive);
}

TEST_F(DisplayLossRun, NothingBeforeTheLoopRuns) {
    qWarning("%s", kX11Broke);
    EXPECT_EQ(saves, 0);
}

} // namespace
