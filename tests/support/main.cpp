#include "app/LookAndFeel.h"
#include "platform/Services.h"
#include "platform/SoundService.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests with a display must not start a session bus that outlives them.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // Nor reach the machine's login manager (an inhibitor of its sleep).
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // No test may reach the machine's own sound server, autostart folder or settings
    // file: tests that want these start or make their own. A test's own child process
    // keeps the server its parent gave it.
    if (!getenv("DAWNLING_TEST_CHILD"))
        setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
    QTemporaryDir machine;
    if (!machine.isValid())
        return 2;
    const QString xdg = machine.filePath(QStringLiteral("xdg"));
    setenv("XDG_CONFIG_DIRS", xdg.toLocal8Bit().constData(), 1);
    const QString configHome = machine.filePath(QStringLiteral("config-home"));
    setenv("XDG_CONFIG_HOME", configHome.toLocal8Bit().constData(), 1);
    // No test wakes the machine or talks to its login manager: a test that wants the wake
    // helper or a system bus names it.
    platform::CurrentServices().systemBus = QString();
    platform::CurrentServices().wakeHelper = QStringLiteral("/nonexistent/dawnling-wake");
    platform::CurrentServices().profileFolder =
        machine.filePath(QStringLiteral("var-lib-dawnling"));

    QApplication app(argc, argv);
    platform::SoundService sound; // as the program makes it
    SetUpLookAndFeel();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
