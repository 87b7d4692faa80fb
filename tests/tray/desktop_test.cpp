#include "TrayFixture.h"

#include "support/ManualClock.h"
#include "support/WindowSystem.h"

#include <QMenu>

#include <functional>
#include <string>

// The icon and the window on real desktops: no notification area, the focus across a
// hide and a restore, and the menu that StatusNotifierItem hosts draw themselves.

namespace tray_tests {
namespace {

// Shows the window and makes it the active one.
void showActive(TForm1& form) {
    form.show();
    form.activateWindow();
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), &form);
}

// ---- Without a notification area ----

enum class State { Shown, Minimised };

struct NoTrayRow {
    std::string name;
    State from;
    std::function<void(TForm1&)> event;
    State to;
};

void PrintTo(const NoTrayRow& row, std::ostream* os) {
    *os << row.name;
}

// Nothing could bring a hidden window back: every way of hiding minimises it to the
// taskbar, where it stays (and every way of restoring brings it back from there).
class NoTrayTest : public TrayFixture, public ::testing::WithParamInterface<NoTrayRow> {
protected:
    void SetUp() override {
        trayAvailable = false;
        TrayFixture::SetUp();
    }
};

TEST_P(NoTrayTest, HidingMinimisesToTheTaskbar) {
    const NoTrayRow& row = GetParam();
    showActive(*form);
    if (row.from == State::Minimised) {
        form->Button3->Click();
        Settle();
        ASSERT_TRUE(form->isMinimized());
    }

    row.event(*form);
    Settle();

    const bool minimised = row.to == State::Minimised;
    EXPECT_TRUE(form->isVisible()) << "still on the taskbar";
    EXPECT_EQ(form->isMinimized(), minimised);
    EXPECT_EQ(form->N2->Caption(), minimised ? kRestore : kMinimize);
    EXPECT_EQ(form->Button3->Caption(), kMinimize);
    if (!minimised) {
        EXPECT_EQ(QApplication::activeWindow(), form.get());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tray, NoTrayTest,
    ::testing::Values(
        NoTrayRow{"Button3", State::Shown, [](TForm1& f) { f.Button3->Click(); }, State::Minimised},
        NoTrayRow{"N2Hide", State::Shown, [](TForm1& f) { f.N2->Click(); }, State::Minimised},
        NoTrayRow{"SysCommandMinimise", State::Shown, [](TForm1& f) { f.HandleSysCommand(0xF020); },
                  State::Minimised},
        NoTrayRow{"WindowManagerMinimise", State::Shown, minimise, State::Minimised},
        NoTrayRow{"DoubleClickRestores", State::Minimised,
                  [](TForm1& f) { f.HandleTrayMessage(0x0203); }, State::Shown},
        NoTrayRow{"N2Restores", State::Minimised, [](TForm1& f) { f.N2->Click(); }, State::Shown},
        NoTrayRow{"AnotherStartRestores", State::Minimised,
                  [](TForm1& f) { f.RestoreFromAnotherStart(); }, State::Shown},
        // The taskbar (or the window manager) restores it by itself: the state follows.
        NoTrayRow{"TaskbarRestores", State::Minimised,
                  [](TForm1& f) { f.setWindowState(f.windowState() & ~Qt::WindowMinimized); },
                  State::Shown}),
    [](const auto& info) { return info.param.name; });

// When a notification area appears later, hiding goes into it as usual.
TEST_F(TrayFixture, HidingGoesIntoATrayThatAppearedLater) {
    trayAvailable = false;
    showActive(*form);
    form->Button3->Click();
    Settle();
    ASSERT_TRUE(form->isMinimized());
    form->HandleTrayMessage(0x0203);
    Settle();
    ASSERT_FALSE(form->isMinimized());

    trayAvailable = true;
    form->Button3->Click();
    Settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->N2->Caption(), kRestore);
}

// The notification area comes and goes while the window is up, hidden or minimised.
struct AreaRow {
    std::string name;
    bool hiddenFirst; // put away («Свернуть») before the area changes
    bool areaAfter;   // whether an area shows the icon after the change
    bool visible;
    bool minimised;
};

void PrintTo(const AreaRow& row, std::ostream* os) {
    *os << row.name;
}

class TrayAreaTest : public TrayFixture, public ::testing::WithParamInterface<AreaRow> {};

TEST_P(TrayAreaTest, TheWindowFollowsTheArea) {
    const AreaRow& row = GetParam();
    trayAvailable = !row.areaAfter;
    showActive(*form);
    if (row.hiddenFirst) {
        form->Button3->Click();
        Settle();
        ASSERT_EQ(form->isVisible(), !trayAvailable);
    }

    trayAvailable = row.areaAfter;
    static_cast<platform::TrayMessageTarget&>(*form).TrayAreaChanged();
    Settle();

    EXPECT_EQ(form->isVisible(), row.visible);
    EXPECT_EQ(form->isVisible() && form->isMinimized(), row.minimised);
    EXPECT_EQ(form->N2->Caption(), row.hiddenFirst ? kRestore : kMinimize);

    // Whichever way it went, a double click on the icon brings it back.
    form->HandleTrayMessage(0x0203);
    Settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

INSTANTIATE_TEST_SUITE_P(
    Tray, TrayAreaTest,
    ::testing::Values(
        // Nothing else could bring it back: the taskbar holds it.
        AreaRow{"HiddenAreaGoes", true, false, true, true},
        // Minimised to the taskbar for want of an area: into the area that came.
        AreaRow{"MinimisedAreaComes", true, true, false, false},
        AreaRow{"ShownAreaGoes", false, false, true, false},
        AreaRow{"ShownAreaComes", false, true, true, false}),
    [](const auto& info) { return info.param.name; });

// ---- The focus across a hide and a restore ----

struct FocusRow {
    std::string name;
    bool tray;
    std::function<void(TForm1&)> hide;
    std::function<void(TForm1&)> restore;
};

void PrintTo(const FocusRow& row, std::ostream* os) {
    *os << row.name;
}

class FocusTest : public TrayFixture, public ::testing::WithParamInterface<FocusRow> {};

// The control that had the focus has it again, whichever way the window went and came back.
TEST_P(FocusTest, TheControlKeepsTheFocus) {
    const FocusRow& row = GetParam();
    trayAvailable = row.tray;
    QWidget other;
    other.move(600, 400);
    other.show();
    showActive(*form);
    for (QWidget* control :
         {static_cast<QWidget*>(form->SpinEdit1), static_cast<QWidget*>(form->Edit2)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        control->setFocus(Qt::MouseFocusReason);
        Settle();
        ASSERT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));

        row.hide(*form);
        Settle();
        ASSERT_EQ(form->N2->Caption(), kRestore);
        // Meanwhile the user works in another window.
        other.activateWindow();
        Settle();
        row.restore(*form);
        Settle();

        ASSERT_EQ(QApplication::activeWindow(), form.get());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == control || control->isAncestorOf(focus))
            << "focus on " << (focus ? focus->objectName().toStdString() : "nothing");
    }
}

std::vector<FocusRow> focusRows() {
    const std::pair<const char*, std::function<void(TForm1&)>> hides[] = {
        {"N2", [](TForm1& f) { f.N2->Click(); }},
        {"Button3", [](TForm1& f) { f.Button3->Click(); }},
        {"Minimise", minimise},
    };
    const std::pair<const char*, std::function<void(TForm1&)>> restores[] = {
        {"DoubleClick", [](TForm1& f) { f.HandleTrayMessage(0x0203); }},
        {"N2", [](TForm1& f) { f.N2->Click(); }},
        {"PrimaryActivation", [](TForm1&) { activate(QSystemTrayIcon::Trigger); }},
    };
    std::vector<FocusRow> rows;
    for (const auto& [hideName, hide] : hides) {
        for (const auto& [restoreName, restore] : restores)
            rows.push_back({std::string(hideName) + "Then" + restoreName, true, hide, restore});
    }
    // The taskbar restores the window and the window manager activates it.
    rows.push_back({"NoTrayN2ThenTaskbar", false, [](TForm1& f) { f.N2->Click(); },
                    [](TForm1& f) {
                        f.setWindowState(f.windowState() & ~Qt::WindowMinimized);
                        f.activateWindow();
                    }});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Tray, FocusTest, ::testing::ValuesIn(focusRows()),
                         [](const auto& info) { return info.param.name; });

// ---- The menu the desktop draws ----

TEST_F(TrayFixture, TheIconExportsTheMenuWithCurrentCaptions) {
    QSystemTrayIcon* icon = Icon();
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->contextMenu(), form->PopupMenu1);
    const auto caption = [&](int item) {
        return icon->contextMenu()->actions().value(item)->text();
    };
    showActive(*form);
    EXPECT_EQ(caption(1), kMinimize);

    // Changed by the state, with no popup in between.
    form->Button3->Click();
    Settle();
    EXPECT_EQ(caption(1), kRestore);
    form->CheckBox3->SetChecked(true);
    EXPECT_EQ(caption(2), QStringLiteral("Выключить"));
    form->CheckBox3->SetChecked(false);
    EXPECT_EQ(caption(2), QStringLiteral("Включить"));
}

// A host reports the choice of an item by triggering it: the item's handler runs, once.
TEST_F(TrayFixture, ItemsChosenInTheDesktopsMenuRunTheirHandlers) {
    QWidget other;
    other.move(600, 400);
    other.show();
    showActive(*form);
    form->N2->trigger();
    Settle();
    other.activateWindow();
    Settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->N2->Caption(), kRestore);

    form->N3->trigger();
    EXPECT_TRUE(form->CheckBox3->Checked());
    EXPECT_EQ(form->N3->Caption(), QStringLiteral("Выключить"));

    form->N2->trigger();
    Settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

// Whether a context request opens the menu (closed again at once, without a choice).
bool menuOpens(const std::function<void()>& request) {
    bool opened = false;
    const testing_support::AtNextTurn inMenu([&] { // inside the menu's loop, if it opened
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            menu->close();
        }
    });
    request();
    Settle();
    return opened;
}

void contextRequest() {
    activate(QSystemTrayIcon::Context);
    Settle();
}

// A host that draws the exported menu and also sends its context request must not get
// the menu a second time.
TEST_F(TrayFixture, AMenuTheHostDrawsIsNotOpenedAgain) {
    testing_support::ScopedManualClock clock;
    showActive(*form);
    ASSERT_TRUE(menuOpens(contextRequest)) << "a plain context request opens it";

    Q_EMIT form->PopupMenu1->aboutToShow(); // the host asks for it before it draws it
    Settle();
    EXPECT_FALSE(menuOpens(contextRequest));

    clock.Advance(2000); // a later request is one of its own
    EXPECT_TRUE(menuOpens(contextRequest));

    Q_EMIT form->PopupMenu1->aboutToShow();
    Settle();
    Q_EMIT form->PopupMenu1->aboutToHide(); // the host's menu closed again
    EXPECT_TRUE(menuOpens(contextRequest));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

// The host opens its menu while the program's own is up: only the host's stays.
TEST_F(TrayFixture, TheHostsMenuClosesThePopup) {
    showActive(*form);
    bool closedByHost = false;
    const testing_support::AtNextTurn inMenu([&] { // inside the popup's loop
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menu->setActiveAction(menu->actions().value(1)); // "Свернуть", not chosen
        Q_EMIT menu->aboutToShow();
        closedByHost = !menu->isVisible();
        if (!closedByHost)
            menu->close();
    });
    form->HandleTrayMessage(0x0204);
    Settle();
    EXPECT_TRUE(closedByHost);
    EXPECT_TRUE(form->isVisible()) << "nothing was chosen";
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

// A double click in a StatusNotifierItem host is two primary activations: the window
// comes back and stays.
TEST_F(TrayFixture, TwoPrimaryActivationsLeaveTheWindowShown) {
    showActive(*form);
    form->Button3->Click();
    Settle();
    ASSERT_FALSE(form->isVisible());
    activate(QSystemTrayIcon::Trigger);
    activate(QSystemTrayIcon::Trigger);
    Settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

TEST_F(TrayFixture, AMenuNeedsAnIcon) {
    QMenu menu;
    EXPECT_FALSE(platform::SetNotifyIconMenu(form.get(), 2, &menu));
    EXPECT_TRUE(platform::SetNotifyIconMenu(form.get(), 1, &menu));
    EXPECT_EQ(Icon()->contextMenu(), &menu);
    EXPECT_TRUE(platform::SetNotifyIconMenu(form.get(), 1, nullptr));
    EXPECT_EQ(Icon()->contextMenu(), nullptr);
}

} // namespace
} // namespace tray_tests
