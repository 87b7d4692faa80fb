#include "TrayFixture.h"

#include "support/ScopedServices.h"
#include "toolkit/Exception.h"
#include "toolkit/TrayMessages.h"

#include <QDir>
#include <QFileInfo>

#include <string>
#include <utility>

namespace tray_tests {
namespace {

using platform::NIM_ADD;
using platform::NIM_DELETE;
using platform::Shell_NotifyIcon;
constexpr auto findIcon = &platform::FindNotifyIcon;

// ---- The main window's icon ----

// The call and the part of the record that both the add and the delete carry.
void expectCall(const NotifyCall& call, quint32 message, bool iconExisted, const TForm1* form) {
    EXPECT_EQ(call.message, message);
    EXPECT_EQ(call.iconExisted, iconExisted);
    EXPECT_EQ(call.data.cbSize, 88u);
    EXPECT_EQ(call.data.hWnd, form);
    EXPECT_EQ(call.data.uID, 1u);
}

TEST_F(TrayFixture, FormCreateAddsTheIconWithItsRecord) {
    ASSERT_EQ(calls.size(), 1u);
    const NotifyCall& add = calls.front();
    expectCall(add, NIM_ADD, false, form.get());
    EXPECT_EQ(add.data.uFlags, 7u);
    EXPECT_EQ(add.data.uCallbackMessage, 0x047Bu);
    EXPECT_EQ(add.data.uCallbackMessage, TrayCallbackMessage);
    EXPECT_EQ(add.data.hIcon.cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(add.data.szTip, QStringLiteral("Рассветник :)"));

    QSystemTrayIcon* icon = Icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Рассветник :)"));
    EXPECT_FALSE(icon->icon().pixmap(QSize(22, 22)).isNull());
}

TEST_F(TrayFixture, FormDestroyRemovesTheIcon) {
    calls.clear();
    form->FormDestroy();
    ASSERT_FALSE(calls.empty());
    expectCall(calls.front(), NIM_DELETE, true, form.get());
    EXPECT_EQ(Icon(), nullptr);
}

TEST_F(TrayFixture, IconIsGoneBeforeTheSettingsAreWritten) {
    const QString settings = QDir(settingsDir.path()).filePath(QStringLiteral("sleeper.ini"));
    ASSERT_FALSE(QFileInfo::exists(settings));
    int removals = 0;
    services->notifyIconObserver = [&](quint32 message, const NotifyIconData& data) {
        if (message != NIM_DELETE)
            return;
        ++removals;
        EXPECT_NE(findIcon(data.hWnd, data.uID), nullptr);
        EXPECT_FALSE(QFileInfo::exists(settings)) << "settings written before the icon went";
    };
    form->FormDestroy();
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(Icon(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(settings));
}

// ---- Activations to mouse messages ----

struct ActivationCase {
    std::string name;
    QSystemTrayIcon::ActivationReason reason;
    bool hostReportsDoubleClick;
    quint32 message;
};

void PrintTo(const ActivationCase& row, std::ostream* os) {
    *os << row.name;
}

class ActivationTest : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(ActivationTest, TranslatesToMouseMessage) {
    const ActivationCase& row = GetParam();
    EXPECT_EQ(platform::TrayActivationMessage(row.reason, row.hostReportsDoubleClick), row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Tray, ActivationTest,
    ::testing::Values(
        ActivationCase{"DoubleClick", QSystemTrayIcon::DoubleClick, true, 0x0203},
        ActivationCase{"DoubleClickOnHostWithoutIt", QSystemTrayIcon::DoubleClick, false, 0x0203},
        ActivationCase{"ContextRequest", QSystemTrayIcon::Context, true, 0x0204},
        ActivationCase{"ContextRequestOnHostWithoutDoubleClick", QSystemTrayIcon::Context, false,
                       0x0204},
        // The press before a double click must not restore on its own.
        ActivationCase{"SingleClickWhereDoubleClicksArrive", QSystemTrayIcon::Trigger, true,
                       0x0202},
        ActivationCase{"PrimaryActivationOfHostWithoutDoubleClick", QSystemTrayIcon::Trigger, false,
                       0x0203},
        ActivationCase{"MiddleClick", QSystemTrayIcon::MiddleClick, true, 0x0208},
        ActivationCase{"MiddleClickOnHostWithoutDoubleClick", QSystemTrayIcon::MiddleClick, false,
                       0x0208},
        ActivationCase{"Unknown", QSystemTrayIcon::Unknown, true, 0x0200},
        ActivationCase{"UnknownOnHostWithoutDoubleClick", QSystemTrayIcon::Unknown, false, 0x0200}),
    [](const auto& info) { return info.param.name; });

// ---- The stand-in itself ----

class RecordingWindow : public QWidget, public platform::TrayMessageTarget {
public:
    void TrayMessage(quint32 uCallbackMessage, quint32 lParam) override {
        received.emplace_back(uCallbackMessage, lParam);
    }
    std::vector<std::pair<quint32, quint32>> received;
};

// A window whose callbacks run as event handlers, as the program's windows take them.
class HandlingWindow : public QWidget, public toolkit::TTrayMessageWindow {
protected:
    void TrayCallback(quint32, quint32) override {
        throw toolkit::Exception(QStringLiteral("handler failed"));
    }
};

class NotifyIconTest : public ::testing::Test {
protected:
    NotifyIconData Record(QWidget* window, quint32 flags = 7) {
        NotifyIconData data;
        data.cbSize = 88;
        data.hWnd = window;
        data.uID = 5;
        data.uFlags = flags;
        data.uCallbackMessage = 0x0401;
        data.szTip = QStringLiteral("tip");
        return data;
    }
    testing_support::ScopedServices services;
};

TEST_F(NotifyIconTest, AddAndDeleteFollowTheIconsThatExist) {
    RecordingWindow window;
    NotifyIconData data = Record(&window);
    NotifyIconData noWindow = Record(nullptr);

    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, data)) << "nothing to delete yet";
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, noWindow));
    EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, data)) << "the same icon twice";
    EXPECT_FALSE(Shell_NotifyIcon(1 /* NIM_MODIFY */, data));
    ASSERT_NE(findIcon(&window, 5), nullptr);
    EXPECT_EQ(findIcon(&window, 5)->toolTip(), QStringLiteral("tip"));
    EXPECT_EQ(findIcon(&window, 6), nullptr);
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, data));
    EXPECT_EQ(findIcon(&window, 5), nullptr);
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, data));
}

TEST_F(NotifyIconTest, IconDiesWithItsWindow) {
    auto window = std::make_unique<RecordingWindow>();
    NotifyIconData data = Record(window.get());
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    QSystemTrayIcon* icon = findIcon(window.get(), 5);
    ASSERT_NE(icon, nullptr);
    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick); // posted, never delivered
    const QWidget* gone = window.get();
    window.reset();
    EXPECT_EQ(findIcon(gone, 5), nullptr);
    Settle();
}

TEST_F(NotifyIconTest, CallbacksArePostedWithTheRecordsMessage) {
    RecordingWindow window;
    NotifyIconData data = Record(&window);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    QSystemTrayIcon* icon = findIcon(&window, 5);

    Q_EMIT icon->activated(QSystemTrayIcon::DoubleClick);
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.received.empty()) << "delivered inside the tray's own handling";
    Settle();
    const std::vector<std::pair<quint32, quint32>> expected{{0x0401u, 0x0203u}, {0x0401u, 0x0204u}};
    EXPECT_EQ(window.received, expected);
    Shell_NotifyIcon(NIM_DELETE, data);
}

TEST_F(NotifyIconTest, NoCallbacksWithoutTheMessageFlag) {
    RecordingWindow window;
    NotifyIconData data = Record(&window, platform::NIF_ICON | platform::NIF_TIP);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    Q_EMIT findIcon(&window, 5)->activated(QSystemTrayIcon::DoubleClick);
    Settle();
    EXPECT_TRUE(window.received.empty());
    Shell_NotifyIcon(NIM_DELETE, data);
}

TEST_F(NotifyIconTest, AnEscapingErrorEndsInTheErrorBox) {
    QStringList shown;
    services->errorBox = [&](const QString&, const QString& text) { shown << text; };
    HandlingWindow window;
    NotifyIconData data = Record(&window);
    ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
    Q_EMIT findIcon(&window, 5)->activated(QSystemTrayIcon::Context);
    Settle();
    EXPECT_EQ(shown, QStringList{QStringLiteral("handler failed.")});
    Shell_NotifyIcon(NIM_DELETE, data);
}

TEST_F(NotifyIconTest, ShowsTheRecordsPictureOrAStandInForNone) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon picture(red);
    const std::pair<const char*, QIcon> cases[] = {
        {"picture", picture},
        {"missing resource", QIcon(QStringLiteral(":/no/such/icon"))},
        {"null", QIcon()},
    };
    for (const auto& [name, given] : cases) {
        SCOPED_TRACE(name);
        RecordingWindow window;
        NotifyIconData data = Record(&window);
        data.hIcon = given;
        ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, data));
        const QIcon shown = findIcon(&window, 5)->icon();
        EXPECT_FALSE(shown.pixmap(QSize(22, 22)).isNull());
        if (!given.pixmap(QSize(22, 22)).isNull()) {
            EXPECT_EQ(shown.cacheKey(), picture.cacheKey());
        }
        Shell_NotifyIcon(NIM_DELETE, data);
    }
}

} // namespace
} // namespace tray_tests
