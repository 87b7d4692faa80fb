// Every control fires its handler exactly when its state really changes: once for a
// different value (before the setter returns), never for an equal one, once for a
// user action.
#include "support/ManualClock.h"
#include "toolkit/Controls.h"
#include "toolkit/SpinEdit.h"
#include "toolkit/Timer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

void pressKey(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void clickMouse(QWidget* w) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

struct ControlCase {
    const char* kind;
    std::function<QWidget*(QWidget* parent, toolkit::THandler handler)> make;
    std::function<void(QWidget*)> setEqual;
    std::function<void(QWidget*)> setDifferent;
    std::function<bool(QWidget*)> showsDifferent; // the new state is already visible
    std::function<void(QWidget*)> userAction;
};

std::vector<ControlCase> controlCases() {
    return {
        {"TCheckBox",
         [](QWidget* p, toolkit::THandler h) {
             auto* c = new toolkit::TCheckBox(p);
             c->OnClick = h;
             return c;
         },
         [](QWidget* w) { static_cast<toolkit::TCheckBox*>(w)->SetChecked(false); },
         [](QWidget* w) { static_cast<toolkit::TCheckBox*>(w)->SetChecked(true); },
         [](QWidget* w) { return static_cast<toolkit::TCheckBox*>(w)->Checked(); },
         [](QWidget* w) { clickMouse(w); }},
        {"TEdit",
         [](QWidget* p, toolkit::THandler h) {
             auto* c = new toolkit::TEdit(p);
             c->SetText("abc");
             c->OnChange = h;
             return c;
         },
         [](QWidget* w) { static_cast<toolkit::TEdit*>(w)->SetText("abc"); },
         [](QWidget* w) { static_cast<toolkit::TEdit*>(w)->SetText("abd"); },
         [](QWidget* w) { return static_cast<toolkit::TEdit*>(w)->Text() == "abd"; },
         [](QWidget* w) { pressKey(w, Qt::Key_X, "x"); }},
        {"TTrackBar",
         [](QWidget* p, toolkit::THandler h) {
             auto* c = new toolkit::TTrackBar(p);
             c->setRange(0, 60000);
             c->SetPosition(100);
             c->OnChange = h;
             return c;
         },
         [](QWidget* w) { static_cast<toolkit::TTrackBar*>(w)->SetPosition(100); },
         [](QWidget* w) { static_cast<toolkit::TTrackBar*>(w)->SetPosition(200); },
         [](QWidget* w) { return static_cast<toolkit::TTrackBar*>(w)->Position() == 200; },
         [](QWidget* w) { pressKey(w, Qt::Key_Right); }},
        {"TSpinEdit",
         [](QWidget* p, toolkit::THandler h) {
             auto* c = new toolkit::TSpinEdit(p);
             c->SetMinValue(0);
             c->SetMaxValue(60);
             c->SetValue(5);
             c->OnChange = h;
             return c;
         },
         [](QWidget* w) { static_cast<toolkit::TSpinEdit*>(w)->SetValue(5); },
         [](QWidget* w) { static_cast<toolkit::TSpinEdit*>(w)->SetValue(6); },
         [](QWidget* w) { return static_cast<toolkit::TSpinEdit*>(w)->Value() == 6; },
         [](QWidget* w) { pressKey(static_cast<toolkit::TSpinEdit*>(w)->Editor(), Qt::Key_Up); }},
    };
}

TEST(ControlContract, HandlerRunsExactlyOnRealChange) {
    for (const auto& c : controlCases()) {
        SCOPED_TRACE(c.kind);
        QWidget window;
        int runs = 0;
        bool sawNewState = false;
        QWidget* control = nullptr;
        control = c.make(&window, [&] {
            ++runs;
            sawNewState = c.showsDifferent(control);
        });
        window.show();

        c.setEqual(control);
        EXPECT_EQ(runs, 0) << "equal value";

        c.setDifferent(control);
        EXPECT_EQ(runs, 1) << "different value runs once, before the setter returns";
        EXPECT_TRUE(sawNewState) << "the handler sees the new state";

        c.setDifferent(control);
        EXPECT_EQ(runs, 1) << "setting the same value again";

        c.userAction(control);
        EXPECT_EQ(runs, 2) << "a user action runs it once";
    }
}

TEST(ControlContract, ButtonRunsOnClickOncePerClick) {
    QWidget window;
    auto* button = new toolkit::TButton(&window);
    button->resize(60, 30);
    int runs = 0;
    button->OnClick = [&] { ++runs; };
    window.show();
    clickMouse(button);
    EXPECT_EQ(runs, 1);
    button->Click();
    EXPECT_EQ(runs, 2);
}

TEST(ControlContract, DisabledCheckBoxTakesNewStateFromCode) {
    toolkit::TCheckBox box;
    int runs = 0;
    box.OnClick = [&] { ++runs; };
    box.setEnabled(false);
    box.SetChecked(true);
    EXPECT_TRUE(box.Checked());
    EXPECT_EQ(runs, 1);
}

TEST(ControlContract, TrackBarKeepsPositionWithinRange) {
    toolkit::TTrackBar bar;
    bar.setRange(0, 60000);
    bar.SetPosition(65535);
    EXPECT_EQ(bar.Position(), 60000);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
}

TEST(ControlContract, EditLimitsTypingButKeepsLongerTextFromCode) {
    QWidget window;
    auto* edit = new toolkit::TEdit(&window);
    edit->SetMaxLength(3);
    window.show();
    edit->setFocus();
    for (const char* ch : {"a", "b", "c", "d"})
        pressKey(edit, Qt::Key_A, ch);
    EXPECT_EQ(edit->Text(), "abc");

    const QString longText(40, u'x');
    edit->SetText(longText);
    EXPECT_EQ(edit->Text(), longText);
    pressKey(edit, Qt::Key_Y, "y");
    EXPECT_EQ(edit->Text(), longText)
        << "typing past the limit is refused: " << edit->Text().toStdString();
    pressKey(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text().size(), 39) << "a long text can still be shortened";
}

void paste(QWidget* w, const QString& text) {
    QApplication::clipboard()->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(w, &press);
}

// One line, as the field shows it: a line break, pasted or set, becomes one space.
TEST(ControlContract, EditHoldsOneLineWithASpaceForEachLineBreak) {
    const struct {
        const char* what;
        QString text;
        QString held;
    } cases[] = {
        {"LF", "Line one\nLine two", "Line one Line two"},
        {"CR LF is one break", "Line one\r\nLine two", "Line one Line two"},
        {"a lone CR", "a\rb", "a b"},
        {"several, and at the ends", "\na\n\r\nb\r", " a  b "},
        {"LF CR is two breaks", "a\n\rb", "a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* edit = new toolkit::TEdit(&window);
        edit->SetMaxLength(32);
        int runs = 0;
        edit->OnChange = [&] { ++runs; };
        window.show();
        edit->setFocus();

        paste(edit, c.text);
        EXPECT_EQ(edit->Text(), c.held);
        EXPECT_EQ(runs, 1) << "a paste runs the handler once";
        EXPECT_EQ(edit->cursorPosition(), c.held.size()) << "the cursor after the pasted text";

        edit->SetText("x");
        edit->SetText(c.text);
        EXPECT_EQ(edit->Text(), c.held) << "set from code";
        EXPECT_EQ(runs, 3);
    }
}

TEST(ControlContract, EditRunsNothingWhenAPasteGivesBackTheSameText) {
    QWidget window;
    auto* edit = new toolkit::TEdit(&window);
    edit->SetText("a b");
    int runs = 0;
    edit->OnChange = [&] { ++runs; };
    window.show();
    edit->setFocus();
    edit->selectAll();
    paste(edit, "a\nb");
    EXPECT_EQ(edit->Text(), "a b");
    EXPECT_EQ(runs, 0);
    edit->SetText("a\r\nb");
    EXPECT_EQ(runs, 0) << "set from code: the same text shown";
}

// The context menu's Paste, the middle button and a drop insert without a key: their line
// breaks become spaces too.
TEST(ControlContract, EditMakesALineBreakASpaceWhateverWayItComesIn) {
    QWidget window;
    auto* edit = new toolkit::TEdit(&window);
    int runs = 0;
    edit->OnChange = [&] { ++runs; };
    window.show();
    QApplication::clipboard()->setText("Line one\r\nLine two");
    edit->paste(); // what the context menu's Paste calls
    EXPECT_EQ(edit->Text(), "Line one Line two");
    EXPECT_EQ(runs, 1);
}

TEST(ControlContract, EditLimitBindsAPastedTextButNotOneSetFromCode) {
    QWidget window;
    auto* edit = new toolkit::TEdit(&window);
    edit->SetMaxLength(5);
    window.show();
    edit->setFocus();
    paste(edit, "abc\ndefgh");
    EXPECT_EQ(edit->Text(), "") << "a paste past the limit is refused";
    paste(edit, "ab\r\ncd");
    EXPECT_EQ(edit->Text(), "ab cd");
    edit->SetText("long\nline from code");
    EXPECT_EQ(edit->Text(), "long line from code");
}

TEST(TimerContract, EqualEnabledKeepsRunningIntervalAndSwitchingOnRestartsIt) {
    testing_support::ScopedManualClock clock;
    toolkit::TTimer timer;
    timer.SetInterval(10000);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };

    timer.SetEnabled(true);
    clock.Advance(6000);
    timer.SetEnabled(true); // equal: the interval is not restarted
    clock.Advance(4000);
    EXPECT_EQ(ticks, 1);

    clock.Advance(6000);
    timer.SetEnabled(false);
    timer.SetEnabled(true); // switched on: a fresh full interval
    clock.Advance(9999);
    EXPECT_EQ(ticks, 1);
    clock.Advance(1);
    EXPECT_EQ(ticks, 2);

    timer.SetEnabled(false);
    clock.Advance(60000);
    EXPECT_EQ(ticks, 2);
}

} // namespace
