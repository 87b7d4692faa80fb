#include "TrayFixture.h"

#include "about/Unit2.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <string>

namespace tray_tests {
namespace {

enum class Placement { Shown, TrayOnly };

struct Transition {
    std::string name;
    Placement from;
    std::function<void(TForm1&)> event;
    Placement to;
    bool activates = false; // the main window ends up the active window
};

void PrintTo(const Transition& row, std::ostream* os) {
    *os << row.name;
}

// Puts the window into a state as the program would have left it: a window that is
// tray only has been on screen before.
void enter(TForm1& form, Placement state) {
    form.show();
    Settle();
    if (state == Placement::TrayOnly) {
        form.hide();
        form.N2->SetCaption(kRestore);
    }
}

std::string hex(quint32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::vector<Transition> transitions() {
    std::vector<Transition> rows = {
        {"MinimiseHides", Placement::Shown, minimise, Placement::TrayOnly},
        {"Button3Hides", Placement::Shown, [](TForm1& f) { f.Button3->Click(); },
         Placement::TrayOnly},
        {"N2MinimiseHides", Placement::Shown, [](TForm1& f) { f.N2->Click(); },
         Placement::TrayOnly},
        {"DoubleClickMessageRestores", Placement::TrayOnly,
         [](TForm1& f) { f.HandleTrayMessage(0x0203); }, Placement::Shown, true},
        {"DoubleClickActivationRestores", Placement::TrayOnly,
         [](TForm1&) { activate(QSystemTrayIcon::DoubleClick); }, Placement::Shown, true},
        // Offscreen the icon has no place on screen, as with a StatusNotifierItem host.
        {"PrimaryActivationWithoutDoubleClicksRestores", Placement::TrayOnly,
         [](TForm1&) { activate(QSystemTrayIcon::Trigger); }, Placement::Shown, true},
        {"N2RestoreRestores", Placement::TrayOnly, [](TForm1& f) { f.N2->Click(); },
         Placement::Shown, true},
        {"DoubleClickWhileShownActivates", Placement::Shown,
         [](TForm1& f) { f.HandleTrayMessage(0x0203); }, Placement::Shown, true},
        {"DoubleClickActivationWhileShownActivates", Placement::Shown,
         [](TForm1&) { activate(QSystemTrayIcon::DoubleClick); }, Placement::Shown, true},
        // The caption is the state: only the exact restore caption restores.
        {"N2RestoreCaptionRestoresEvenWhenShown", Placement::Shown,
         [](TForm1& f) {
             f.N2->SetCaption(kRestore);
             f.N2->Click();
         },
         Placement::Shown, true},
        {"N2OtherCaptionHides", Placement::Shown,
         [](TForm1& f) {
             f.N2->SetCaption(kRestore + u' ');
             f.N2->Click();
         },
         Placement::TrayOnly},
        {"MinimiseWhileTrayOnlyStaysHidden", Placement::TrayOnly, minimise, Placement::TrayOnly},
    };
    // Moves, single clicks, releases, the middle button, and values that only contain
    // a double click in some of their bits.
    for (quint32 message : {0x0200u, 0x0201u, 0x0202u, 0x0205u, 0x0206u, 0x0207u, 0x0208u, 0x0209u,
                            0x10203u, 0x0203FFFFu, 0u}) {
        for (Placement from : {Placement::Shown, Placement::TrayOnly}) {
            rows.push_back({"Message" + hex(message) + "DoesNothingWhen" +
                                (from == Placement::Shown ? "Shown" : "TrayOnly"),
                            from, [message](TForm1& f) { f.HandleTrayMessage(message); }, from});
        }
    }
    for (Placement from : {Placement::Shown, Placement::TrayOnly}) {
        const std::string when = from == Placement::Shown ? "Shown" : "TrayOnly";
        rows.push_back({"MiddleClickDoesNothingWhen" + when, from,
                        [](TForm1&) { activate(QSystemTrayIcon::MiddleClick); }, from});
        rows.push_back({"UnknownActivationDoesNothingWhen" + when, from,
                        [](TForm1&) { activate(QSystemTrayIcon::Unknown); }, from});
    }
    // Only the minimise command hides; the whole value is compared.
    for (quint32 command : {0xF060u, 0xF120u, 0xF030u, 0xF021u, 0xF02Fu, 0x1F020u}) {
        rows.push_back({"SysCommand" + hex(command) + "DoesNothing", Placement::Shown,
                        [command](TForm1& f) { f.HandleSysCommand(command); }, Placement::Shown});
    }
    rows.push_back({"SysCommandMinimiseHides", Placement::Shown,
                    [](TForm1& f) { f.HandleSysCommand(0xF020); }, Placement::TrayOnly});
    return rows;
}

class TransitionTest : public TrayFixture, public ::testing::WithParamInterface<Transition> {};

TEST_P(TransitionTest, EndsInExpectedState) {
    const Transition& row = GetParam();
    // Another window holds the focus, so that an activation can be seen.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.move(600, 400);
    other.show();
    enter(*form, row.from);
    other.activateWindow();
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);

    row.event(*form);
    Settle();

    const bool shown = row.to == Placement::Shown;
    EXPECT_EQ(form->isVisible(), shown);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(form->N2->Caption(), shown ? kMinimize : kRestore);
    EXPECT_EQ(form->Button3->Caption(), kMinimize);
    if (row.activates) {
        EXPECT_EQ(QApplication::activeWindow(), form.get());
    } else if (row.from == row.to) {
        EXPECT_EQ(QApplication::activeWindow(), &other);
    }
    ASSERT_NE(Icon(), nullptr) << "the icon stays in every state";
}

INSTANTIATE_TEST_SUITE_P(Tray, TransitionTest, ::testing::ValuesIn(transitions()),
                         [](const auto& info) { return info.param.name; });

// A restore after hiding by minimise brings back a normal window, not a minimised one.
TEST_F(TrayFixture, RestoreAfterMinimiseShowsNormalWindow) {
    form->show();
    Settle();
    form->setWindowState(Qt::WindowMinimized);
    Settle();
    ASSERT_FALSE(form->isVisible());
    form->HandleTrayMessage(0x0203);
    Settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowState() & Qt::WindowMinimized, Qt::WindowNoState);
    EXPECT_EQ(form->N2->Caption(), kMinimize);
}

struct OpenedMenu {
    bool opened = false;
    QPoint pos;
    QStringList items;
    QList<QWindow*> focusOrder; // windows that got the focus, in order
};

// Presses the right button on the icon (by message or by the host's context request)
// and reads the menu that opens; the menu is closed without a choice.
OpenedMenu rightPress(const std::function<void()>& press) {
    OpenedMenu seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        seen.opened = true;
        seen.pos = menu->pos();
        for (QAction* action : menu->actions())
            seen.items << action->text();
        menu->close();
    });
    poll.start(5);
    const auto focus = QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                                        [&](QWindow* window) { seen.focusOrder << window; });
    press();
    QObject::disconnect(focus);
    return seen;
}

struct MenuCase {
    std::string name;
    Placement state;
    bool byActivation;
};

void PrintTo(const MenuCase& row, std::ostream* os) {
    *os << row.name;
}

class RightPressTest : public TrayFixture, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(RightPressTest, OpensMenuAtCursorAndKeepsState) {
    const MenuCase& row = GetParam();
    const bool shown = row.state == Placement::Shown;
    QWidget other;
    other.move(600, 400);
    other.show();
    enter(*form, row.state);
    other.activateWindow();
    Settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    const QPoint cursor(300, 250);
    QCursor::setPos(cursor);

    const OpenedMenu menu = rightPress([&] {
        if (row.byActivation) {
            activate(QSystemTrayIcon::Context);
            Settle(); // the callback is posted: it runs (and the menu opens) here
        } else {
            form->HandleTrayMessage(0x0204);
        }
    });
    Settle();

    ASSERT_TRUE(menu.opened);
    EXPECT_EQ(menu.pos, cursor);
    const QStringList expected{QStringLiteral("О Программе..."), shown ? kMinimize : kRestore,
                               QStringLiteral("Включить"), QStringLiteral("Выход")};
    EXPECT_EQ(menu.items, expected);
    EXPECT_EQ(form->isVisible(), shown);
    EXPECT_EQ(form->N2->Caption(), shown ? kMinimize : kRestore);
    // The main window is made the foreground window before the menu takes the focus.
    ASSERT_FALSE(menu.focusOrder.isEmpty());
    if (shown) {
        EXPECT_EQ(menu.focusOrder.front(), form->windowHandle());
    } else {
        EXPECT_FALSE(menu.focusOrder.contains(form->windowHandle()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tray, RightPressTest,
    ::testing::Values(MenuCase{"ShownByMessage", Placement::Shown, false},
                      MenuCase{"TrayOnlyByMessage", Placement::TrayOnly, false},
                      MenuCase{"ShownByContextRequest", Placement::Shown, true},
                      MenuCase{"TrayOnlyByContextRequest", Placement::TrayOnly, true}),
    [](const auto& info) { return info.param.name; });

// Choosing N2 in the opened menu runs N2Click after the menu has closed.
TEST_F(TrayFixture, ChoosingN2InTheMenuHides) {
    form->show();
    Settle();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            poll.stop();
            menu->setActiveAction(menu->actions().value(1));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        }
    });
    poll.start(5);
    form->HandleTrayMessage(0x0204);
    Settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->N2->Caption(), kRestore);
}

// The menu's About item opens the About box as the window's button does; the window's
// state is left alone.
TEST_F(TrayFixture, N1OpensTheAboutBox) {
    TAboutBox box;
    AboutBox = &box;
    enter(*form, Placement::TrayOnly);
    form->N1->Click();
    Settle();
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->N2->Caption(), kRestore);
    AboutBox = nullptr;
}

} // namespace
} // namespace tray_tests
