#include "toolkit/AppSetup.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Tests with a display must not start a session bus that outlives them.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    QApplication app(argc, argv);
    toolkit::SetUpLookAndFeel();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
