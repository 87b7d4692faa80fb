// Every way of closing the main window ends in the same orderly shutdown.
#include "about/Unit2.h"
#include "app/Unit1.h"
#include "support/Recorders.h"
#include "support/ScopedServices.h"
#include "toolkit/Application.h"
#include "toolkit/Exception.h"
#include "toolkit/ShutdownSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct ClosePath {
    const char* name;
    std::function<void(TForm1*)> close;
};

const ClosePath kClosePaths[] = {
    {"Выход button", [](TForm1* f) { f->Button4->Click(); }},
    {"Выход in the icon's menu", [](TForm1* f) { f->N4->Click(); }},
    {"close box, Alt+F4 and window menu (a close request)", [](TForm1* f) { f->close(); }},
    {"close event from the window system",
     [](TForm1* f) {
         QCloseEvent e;
         QApplication::sendEvent(f, &e);
     }},
    {"SIGTERM", [](TForm1*) { ::raise(SIGTERM); }},
    {"SIGINT", [](TForm1*) { ::raise(SIGINT); }},
};

// Runs the real application until the given action closes it; counts FormDestroy.
struct RunResult {
    int destroys = 0;
    bool visibleWhenDestroyRan = true;
    bool controlsAliveInDestroy = false;
    bool loopEnded = false;
};

RunResult runAndClose(const std::function<void(TForm1*)>& close) {
    RunResult result;
    {
        toolkit::TApplication app;
        toolkit::InstallShutdownSignals();
        app.CreateForm(Form1);
        app.CreateForm(AboutBox);
        TForm1* form = Form1;
        form->OnDestroy = [&result, form] {
            ++result.destroys;
            result.visibleWhenDestroyRan = form->isVisible();
            result.controlsAliveInDestroy = form->Edit2->Text() == "Вставай!!!";
            form->FormDestroy();
        };
        QTimer::singleShot(0, form, [form, close] { close(form); });
        // A safety net so a broken close path fails instead of hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(10000);
        app.Run();
        result.loopEnded = watchdog.isActive();
        EXPECT_EQ(app.MainForm(), nullptr) << "forms are destroyed after the loop";
    }
    Form1 = nullptr;
    AboutBox = nullptr;
    return result;
}

TEST(Shutdown, EveryClosePathRunsFormDestroyExactlyOnce) {
    for (const auto& path : kClosePaths) {
        SCOPED_TRACE(path.name);
        const RunResult r = runAndClose(path.close);
        EXPECT_TRUE(r.loopEnded);
        EXPECT_EQ(r.destroys, 1);
        EXPECT_FALSE(r.visibleWhenDestroyRan) << "the window is hidden before FormDestroy";
        EXPECT_TRUE(r.controlsAliveInDestroy) << "controls still exist in FormDestroy";
    }
}

TEST(Shutdown, CloseKeepsWindowUpUntilTheLoopTurns) {
    toolkit::TApplication app;
    app.CreateForm(Form1);
    app.CreateForm(AboutBox);
    Form1->show();
    bool visibleAfterClose = false;
    QTimer::singleShot(0, Form1, [&] {
        Form1->Button4->Click();
        visibleAfterClose = Form1->isVisible();
    });
    app.Run();
    EXPECT_TRUE(visibleAfterClose);
    Form1 = nullptr;
    AboutBox = nullptr;
}

TEST(Shutdown, ErrorDuringFormDestroyIsShownAndShutdownGoesOn) {
    testing_support::ErrorBoxRecorder boxes;
    const RunResult r = runAndClose([](TForm1* f) {
        f->OnDestroy = [] { throw toolkit::EIniFileException("Unable to write to sleeper.ini"); };
        f->Button4->Click();
    });
    EXPECT_TRUE(r.loopEnded);
    EXPECT_EQ(boxes.Texts(), QStringList({"Unable to write to sleeper.ini."}));
}

TEST(Application, TitleComesFromTheProgramFileName) {
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/dawnling", "Dawnling"},
        {"/opt/x/DAWNLING", "Dawnling"},
        {"/opt/x/dawn.ling.bin", "Dawn"},
        {"/home/u/My Alarm", "My alarm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(toolkit::TApplication::TitleFromFileName(c.path), c.title);
    }
}

} // namespace

namespace {

TEST(Shutdown, SignalWhileStartUpErrorBoxIsOpenStillEndsTheProgram) {
    testing_support::ErrorBoxRecorder boxes;
    testing_support::ScopedServices services;
    services->errorBox = [](const QString&, const QString&) {
        // The box's own loop sees the signal.
        ::raise(SIGTERM);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    int destroys = 0;
    {
        toolkit::TApplication app;
        toolkit::InstallShutdownSignals();
        app.CreateForm(Form1);
        Form1->OnDestroy = [&] { ++destroys; };
        toolkit::Dispatch([] { throw toolkit::Exception("Start-up failed"); });
        app.CreateForm(AboutBox);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(5000);
        app.Run();
        EXPECT_TRUE(watchdog.isActive()) << "the loop did not run until the watchdog";
    }
    Form1 = nullptr;
    AboutBox = nullptr;
    EXPECT_EQ(destroys, 1);
}

} // namespace
