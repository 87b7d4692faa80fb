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

// The captions of the minimise item, and of the restore item it becomes.
inline const QString kMinimize = QStringLiteral("Свернуть");
inline const QString kRestore = QStringLiteral("Развернуть");

// Runs posted events (the icon's callbacks, the queued minimise) and window-system events.
inline void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The main window's icon reports an activation, as the tray host sends it.
inline void activate(QSystemTrayIcon::ActivationReason reason) {
    QSystemTrayIcon* icon = platform::FindNotifyIcon(Form1, 1);
    ASSERT_NE(icon, nullptr);
    Q_EMIT icon->activated(reason);
}

// Minimises the window as the window manager does.
inline void minimise(TForm1& f) {
    f.setWindowState(f.windowState() | Qt::WindowMinimized);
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
