// An error raised while the settings load (the autostart entry without rights) is shown
// once start-up is done: an alarm that falls due while its box is open fires with every
// setting loaded and the start-up volume captured.
#include "about/Unit2.h"
#include "app/Unit1.h"
#include "platform/NotifyIcon.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "support/SavedLevels.h"
#include "support/SoundRecorder.h"
#include "support/WindowSystem.h"
#include "toolkit/Application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kCreateKeyError =
    QStringLiteral("Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run.");

// Counts the times a window is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++count;
        return false;
    }
};

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        services->profileFolder = tmp.filePath(QStringLiteral("settings"));
        // A regular file where the autostart folders' parent should be: neither the
        // machine-wide folder nor the user's own can be created, whatever the rights.
        QFile blocker(tmp.filePath(QStringLiteral("xdg")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        services->autostartFolder = tmp.filePath(QStringLiteral("xdg/autostart"));
        services->userAutostartFolder = tmp.filePath(QStringLiteral("xdg/user/autostart"));
        sound.deviceVolume = (40000u << 16) | 40000u;
        boxes.during = [this](int) { log << QStringLiteral("box '%1'").arg(boxes.Texts().back()); };
    }

    void writeSettings(const QByteArray& common) {
        QDir().mkpath(services->profileFolder);
        QFile ini(services->profileFolder + QStringLiteral("/sleeper.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[WakeTime]\r\nHour=7\r\nMin=0\r\n[Common]\r\n" + common);
    }

    // The program's entry as main() runs it; the main window closes at the loop's first
    // turn.
    void runProgram() {
        {
            toolkit::TApplication app;
            app.Initialize();
            app.CreateForm(Form1);
            app.CreateForm(AboutBox);
            const testing_support::AtNextTurn closeAtFirstTurn([] { Form1->Close(); });
            app.Run();
        }
        Form1 = nullptr;
        AboutBox = nullptr;
    }

    QTemporaryDir tmp;
    testing_support::ScopedServices services;
    testing_support::ScopedManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(6, 59, 55))};
    testing_support::ScopedSavedLevels saved{0, 0};
    QStringList log;
    testing_support::SoundRecorder sound{&log};
    testing_support::MessageBoxRecorder boxes;
};

TEST_F(StartUp, AlarmDueWhileTheLoadErrorIsShownFiresWithTheLoadedSettings) {
    writeSettings("WakeEnabled=1\r\nAutoStart=1\r\nPlaySound=1\r\nSndFileName=/s/ring.wav\r\n"
                  "RestoreSound=1\r\nMessage=Подъём!\r\nisCyclic=1\r\n");
    struct {
        QString title;
        bool icon = false;
        quint16 savedLeft = 0;
        bool aboutBoxCreated = false;
        bool windowShown = true;
        int slider = 0;
    } atErrorBox;
    QStringList errorCaptions;
    services->errorBox = [&](const QString& caption, const QString& text) {
        errorCaptions << caption;
        log << QStringLiteral("error box '%1'").arg(text);
        atErrorBox = {Form1->Caption(),   platform::FindNotifyIcon(Form1, 1) != nullptr,
                      SavedLeftVolume,    AboutBox != nullptr,
                      Form1->isVisible(), Form1->TrackBar1->Position()};
        // The box's loop runs the alarm check that falls due while it is open.
        clock.Advance(10000);
    };

    runProgram();

    // The program then ends while the alarm rings: the way out puts the level back.
    EXPECT_EQ(log, QStringList({"volume 9c409c40", "error box '" + kCreateKeyError + "'",
                                "volume 9c409c40", "play '/s/ring.wav' 9", "box 'Подъём!'",
                                "stop 0", "volume 9c409c40"}));
    ASSERT_EQ(errorCaptions.size(), 1) << "one box, as before";
    EXPECT_EQ(errorCaptions[0],
              toolkit::TApplication::TitleFromFileName(toolkit::TApplication::ExeName()));
    EXPECT_EQ(atErrorBox.title, "Рассветник v0.1 alpha") << "start-up finished first";
    EXPECT_TRUE(atErrorBox.icon);
    EXPECT_EQ(atErrorBox.savedLeft, 40000);
    EXPECT_EQ(atErrorBox.slider, 40000);
    EXPECT_TRUE(atErrorBox.aboutBoxCreated);
    EXPECT_FALSE(atErrorBox.windowShown) << "the box still comes before the window";
}

// A signal while the held box is open ends the program through its shutdown, before
// the main window is ever shown.
TEST_F(StartUp, SignalWhileTheHeldErrorBoxIsOpenEndsTheProgram) {
    writeSettings("AutoStart=1\r\n");
    int shownBoxes = 0;
    services->errorBox = [&](const QString&, const QString&) {
        ++shownBoxes;
        toolkit::Application->Terminate(); // as SIGTERM's handler does
        QCoreApplication::processEvents();
    };
    int saves = 0;
    {
        toolkit::TApplication app;
        app.CreateForm(Form1);
        app.CreateForm(AboutBox);
        Form1->OnDestroy = [&] {
            ++saves;
            Form1->FormDestroy();
        };
        ShowCounter shows(Form1);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(5000);
        app.Run();
        EXPECT_TRUE(watchdog.isActive()) << "the loop ran until the watchdog";
        EXPECT_EQ(shows.count, 0) << "the main window was shown";
    }
    Form1 = nullptr;
    AboutBox = nullptr;
    EXPECT_EQ(shownBoxes, 1);
    EXPECT_EQ(saves, 1);
}

} // namespace
