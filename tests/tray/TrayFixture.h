#pragma once

#include "app/Unit1.h"
#include "platform/NotifyIcon.h"
#include "support/ScopedServices.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tray_tests {

struct NotifyCall {
    quint32 message;
    NotifyIconData data;
    bool iconExisted; // whether (hWnd, uID) had a live icon when the call came
};

// Runs posted events (the icon's callbacks, the queued minimise) and window-system events.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A main window that went through FormCreate, with every Shell_NotifyIcon call recorded.
// The settings folder and the sound server are kept away from the real ones.
class TrayFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("PULSE_SERVER", "unix:/nonexistent/pulse-native"); }

    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        services->profileFolder = settingsDir.path();
        // A notification area takes the icon unless a test takes it away.
        services->systemTrayAvailable = [this] { return trayAvailable; };
        services->notifyIconObserver = [this](quint32 message, const NotifyIconData& data) {
            calls.push_back(
                {message, data, platform::FindNotifyIcon(data.hWnd, data.uID) != nullptr});
        };
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->FormCreate();
    }

    void TearDown() override {
        Form1 = nullptr;
        form.reset();
    }

    QSystemTrayIcon* Icon() const { return platform::FindNotifyIcon(form.get(), 1); }

    bool trayAvailable = true;
    QTemporaryDir settingsDir;
    testing_support::ScopedServices services;
    std::vector<NotifyCall> calls;
    std::unique_ptr<TForm1> form;
};

} // namespace tray_tests
