// The wake-time fields of the main window: words, wrap and carry, steps by key and
// arrow, the fields' typing rules, and the held arrow's repeat.

#include "Input.h"
#include "alarm/WakeWords.h"
#include "app/Unit1.h"
#include "support/ManualClock.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace wake_test;
using toolkit::TSpinEdit;

namespace {

const QString kHour1 = QStringLiteral("час");
const QString kHour2 = QStringLiteral("часа");
const QString kHour5 = QStringLiteral("часов");
const QString kMin1 = QStringLiteral("минута");
const QString kMin2 = QStringLiteral("минуты");
const QString kMin5 = QStringLiteral("минут");
const QString kMark = QStringLiteral("?"); // a caption no handler writes

// The agreement tables, written out as lists rather than computed.
QString expectedHourWord(int hour) {
    static const std::set<int> one{1, 21};
    static const std::set<int> few{2, 3, 4, 22, 23, 24};
    return one.count(hour) ? kHour1 : few.count(hour) ? kHour2 : kHour5;
}

QString expectedMinuteWord(int minute) {
    static const std::set<int> one{1, 21, 31, 41, 51};
    static const std::set<int> few{2, 3, 4, 22, 23, 24, 32, 33, 34, 42, 43, 44, 52, 53, 54};
    return one.count(minute) ? kMin1 : few.count(minute) ? kMin2 : kMin5;
}

TEST(WakeWords, HourWordCoversZeroTo24) {
    for (int hour = -2; hour <= 26; ++hour) {
        SCOPED_TRACE(hour);
        const auto word = HourWord(hour);
        if (hour < 0 || hour > 24) {
            EXPECT_FALSE(word.has_value());
            continue;
        }
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(*word, expectedHourWord(hour));
    }
}

TEST(WakeWords, MinuteWordCoversZeroTo59) {
    for (int minute = -2; minute <= 62; ++minute) {
        SCOPED_TRACE(minute);
        const auto word = MinuteWord(minute);
        if (minute < 0 || minute > 59) {
            EXPECT_FALSE(word.has_value());
            continue;
        }
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(*word, expectedMinuteWord(minute));
    }
}

// The same form for expected values.
std::string show(int hour, int minute, const QString& hourWord, const QString& minuteWord) {
    return (QString::number(hour) + u':' + QString::number(minute) + u' ' + hourWord + u'|' +
            minuteWord)
        .toStdString();
}

class WakeTimeTest : public ::testing::Test {
protected:
    WakeTimeTest() { form->show(); }

    TSpinEdit* Hour() const { return form->SpinEdit1; }
    TSpinEdit* Minute() const { return form->SpinEdit2; }

    void SetTime(int hour, int minute) {
        Hour()->SetValue(hour);
        Minute()->SetValue(minute);
        ASSERT_EQ(Hour()->Value(), hour);
        ASSERT_EQ(Minute()->Value(), minute);
    }

    // What the window shows: "h:m hourWord|minuteWord".
    std::string Shown() const {
        return (Hour()->Text() + u':' + Minute()->Text() + u' ' + form->Label1->Caption() + u'|' +
                form->Label2->Caption())
            .toStdString();
    }

    // Wraps the real handlers so each run is logged on entry and exit with what it saw.
    void RecordHandlers() {
        TForm1* f = form.get();
        Hour()->OnChange = [this, f] {
            log.push_back("enter SpinEdit1Change " + Shown());
            f->SpinEdit1Change();
            log.push_back("exit SpinEdit1Change " + Shown());
        };
        Minute()->OnChange = [this, f] {
            log.push_back("enter SpinEdit2Change " + Shown());
            f->SpinEdit2Change();
            log.push_back("exit SpinEdit2Change " + Shown());
        };
    }

    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    std::vector<std::string> log;
};

TEST_F(WakeTimeTest, LaidOutAsZeroWithTheWordsForZero) {
    EXPECT_EQ(Shown(), show(0, 0, kHour5, kMin5));
    for (TSpinEdit* field : {Hour(), Minute()}) {
        EXPECT_EQ(field->MinValue(), 0);
        EXPECT_FALSE(field->EditorEnabled());
        EXPECT_EQ(field->MaxLength(), 2);
        EXPECT_EQ(field->Increment(), 1);
    }
    EXPECT_EQ(Hour()->MaxValue(), 24);
    EXPECT_EQ(Minute()->MaxValue(), 60);
}

TEST_F(WakeTimeTest, EveryHourSetShowsItsWordAnd24WrapsToZero) {
    for (int hour = 0; hour <= 24; ++hour) {
        SCOPED_TRACE(hour);
        Hour()->SetValue(hour == 1 ? 2 : 1); // so that setting the hour is a change
        form->Label1->SetCaption(kMark);
        Hour()->SetValue(hour);
        const int stays = hour == 24 ? 0 : hour;
        EXPECT_EQ(Hour()->Text(), QString::number(stays));
        EXPECT_EQ(form->Label1->Caption(), expectedHourWord(stays));
    }
}

TEST_F(WakeTimeTest, EveryMinuteSetShowsItsWordAnd60CarriesAnHour) {
    for (int minute = 0; minute <= 60; ++minute) {
        SCOPED_TRACE(minute);
        SetTime(7, minute == 1 ? 2 : 1);
        form->Label1->SetCaption(kMark);
        form->Label2->SetCaption(kMark);
        Minute()->SetValue(minute);
        if (minute == 60)
            EXPECT_EQ(Shown(), show(8, 0, kHour5, kMin5));
        else
            EXPECT_EQ(Shown(), show(7, minute, kMark, expectedMinuteWord(minute)));
    }
}

TEST_F(WakeTimeTest, OutOfRangeValuesSetFromCodeAreClampedThenWrappedOrCarried) {
    const struct {
        int hour, minute;
        std::string shown;
    } cases[] = {
        {100, 0, show(0, 0, kHour5, kMin5)},  {-2, 0, show(0, 0, kHour5, kMin5)},
        {7, 75, show(8, 0, kHour5, kMin5)},   {23, 60, show(0, 0, kHour5, kMin5)},
        {21, -4, show(21, 0, kHour1, kMin5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ':' << c.minute);
        SetTime(1, 1);
        Hour()->SetValue(c.hour);
        Minute()->SetValue(c.minute);
        EXPECT_EQ(Shown(), c.shown);
    }
}

struct StepCase {
    const char* name;
    int hour, minute;
    bool onMinute;
    Arrow arrow;
    std::string shown;
    bool runsHandlers;
};

class WakeTimeStepTest : public WakeTimeTest,
                         public ::testing::WithParamInterface<std::tuple<StepCase, Stepper>> {};

TEST_P(WakeTimeStepTest, OneStep) {
    const auto& [c, by] = GetParam();
    SetTime(c.hour, c.minute);
    RecordHandlers();
    Step(c.onMinute ? Minute() : Hour(), c.arrow, by);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(!log.empty(), c.runsHandlers);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WakeTimeStepTest,
    ::testing::Combine(::testing::Values(StepCase{"Minute23_59UpIsMidnight", 23, 59, true,
                                                  Arrow::Up, show(0, 0, kHour5, kMin5), true},
                                         StepCase{"Minute07_59UpIsEight", 7, 59, true, Arrow::Up,
                                                  show(8, 0, kHour5, kMin5), true},
                                         StepCase{"Hour23UpWrapsToZero", 23, 10, false, Arrow::Up,
                                                  show(0, 10, kHour5, kMin5), true},
                                         StepCase{"Hour20UpIs21", 20, 22, false, Arrow::Up,
                                                  show(21, 22, kHour1, kMin2), true},
                                         StepCase{"Hour0DownStaysAndRunsNothing", 0, 30, false,
                                                  Arrow::Down, show(0, 30, kHour5, kMin5), false},
                                         StepCase{"Minute0DownLeavesTheHour", 5, 0, true,
                                                  Arrow::Down, show(5, 0, kHour5, kMin5), false},
                                         StepCase{"Minute22DownIs21", 5, 22, true, Arrow::Down,
                                                  show(5, 21, kHour5, kMin1), true}),
                       ::testing::Values(Stepper::Key, Stepper::Button)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Stepper::Key ? "_Key" : "_Button");
    });

TEST_F(WakeTimeTest, TheMidnightCarryRunsTheHandlersNestedInThisOrder) {
    SetTime(23, 59);
    form->Label1->SetCaption(kMark);
    form->Label2->SetCaption(kMark);
    RecordHandlers();
    PressKey(Minute(), Qt::Key_Up);
    const std::vector<std::string> expected{
        "enter SpinEdit2Change " + show(23, 60, kMark, kMark),
        "enter SpinEdit1Change " + show(24, 60, kMark, kMark),
        "enter SpinEdit1Change " + show(0, 60, kHour2, kMark), // the word for 24 came first
        "exit SpinEdit1Change " + show(0, 60, kHour5, kMark),
        "exit SpinEdit1Change " + show(0, 60, kHour5, kMark),
        "enter SpinEdit2Change " + show(0, 0, kHour5, kMark),
        "exit SpinEdit2Change " + show(0, 0, kHour5, kMin5),
        "exit SpinEdit2Change " + show(0, 0, kHour5, kMin5),
    };
    EXPECT_EQ(log, expected);
}

TEST_F(WakeTimeTest, HoldingTheMinuteUpArrowAt7_58RepeatsAndStepsOnceMoreOnRelease) {
    testing_support::ScopedManualClock clock;
    SetTime(7, 58);
    PressArrow(Minute(), Arrow::Up);
    EXPECT_EQ(Shown(), show(7, 58, kHour5, kMin5));
    clock.Advance(399);
    EXPECT_EQ(Shown(), show(7, 58, kHour5, kMin5));
    clock.Advance(1);
    EXPECT_EQ(Shown(), show(7, 59, kHour5, kMin5));
    clock.Advance(100);
    EXPECT_EQ(Shown(), show(8, 0, kHour5, kMin5));
    clock.Advance(99);
    EXPECT_EQ(Shown(), show(8, 0, kHour5, kMin5));
    clock.Advance(1);
    EXPECT_EQ(Shown(), show(8, 1, kHour5, kMin1));
    clock.Advance(300);
    EXPECT_EQ(Shown(), show(8, 4, kHour5, kMin2));
    ReleaseArrow(Minute(), Arrow::Up);
    EXPECT_EQ(Shown(), show(8, 5, kHour5, kMin5));
    clock.Advance(1000);
    EXPECT_EQ(Shown(), show(8, 5, kHour5, kMin5));
}

TEST_F(WakeTimeTest, TypedCharactersAreRefusedWithABeep) {
    BeepCounter beeps;
    SetTime(12, 34);
    RecordHandlers();
    const QString typed[] = {QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("+"),
                             QStringLiteral("-"), QStringLiteral("a"), QStringLiteral(" "),
                             QStringLiteral("ж")};
    int expectedBeeps = 0;
    for (TSpinEdit* field : {Hour(), Minute()}) {
        for (const QString& text : typed) {
            SCOPED_TRACE(text.toStdString());
            for (const bool atEnd : {true, false}) {
                if (atEnd)
                    field->Editor()->end(false);
                else
                    field->Editor()->selectAll();
                TypeText(field, text);
                EXPECT_EQ(beeps.count, ++expectedBeeps);
            }
        }
        // Composed text from an input method is typing too.
        QInputMethodEvent composed(QString(), {});
        composed.setCommitString(QStringLiteral("7"));
        QApplication::sendEvent(field->Editor(), &composed);
        EXPECT_EQ(beeps.count, ++expectedBeeps);
    }
    EXPECT_EQ(Shown(), show(12, 34, kHour5, kMin2));
    EXPECT_TRUE(log.empty());
}

TEST_F(WakeTimeTest, BackspaceIsRefusedWithABeep) {
    BeepCounter beeps;
    SetTime(12, 34);
    RecordHandlers();
    for (TSpinEdit* field : {Hour(), Minute()}) {
        field->Editor()->end(false);
        PressKey(field, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        PressKey(field, Qt::Key_Backspace, Qt::ControlModifier);
        field->Editor()->selectAll();
        PressKey(field, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    }
    EXPECT_EQ(beeps.count, 6);
    EXPECT_EQ(Shown(), show(12, 34, kHour5, kMin2));
    EXPECT_TRUE(log.empty());
}

// Every way of pasting or cutting text in a field.
struct ClipboardWay {
    const char* name;
    bool needsSelectionClipboard;
    std::function<void(TSpinEdit*)> act;
};

// Chooses an item of the field's context menu by QLineEdit's own text for it.
void fromContextMenu(TSpinEdit* spin, const QString& item) {
    const QPoint pos = spin->Editor()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, spin->Editor()->mapToGlobal(pos));
    QApplication::sendEvent(spin->Editor(), &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(item))
            chosen = action;
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    menu->close();
}

void dropText(TSpinEdit* spin, const QString& text) {
    QMimeData data;
    data.setText(text);
    const QPoint pos = spin->Editor()->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin->Editor(), &enter);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(spin->Editor(), &drop);
}

const ClipboardWay kClipboardWays[] = {
    {"Ctrl+V", false,
     [](TSpinEdit* s) { PressKey(s, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")); }},
    {"Shift+Insert", false, [](TSpinEdit* s) { PressKey(s, Qt::Key_Insert, Qt::ShiftModifier); }},
    {"menu Paste", false, [](TSpinEdit* s) { fromContextMenu(s, QLineEdit::tr("&Paste")); }},
    {"middle button", true,
     [](TSpinEdit* s) {
         const QPoint pos = s->Editor()->rect().center();
         SendMouse(s->Editor(), QEvent::MouseButtonPress, pos, Qt::MiddleButton, Qt::MiddleButton);
         SendMouse(s->Editor(), QEvent::MouseButtonRelease, pos, Qt::MiddleButton, Qt::NoButton);
     }},
    {"drop", false, [](TSpinEdit* s) { dropText(s, QStringLiteral("4")); }},
    {"Ctrl+X", false,
     [](TSpinEdit* s) { PressKey(s, Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18")); }},
    {"Shift+Delete", false, [](TSpinEdit* s) { PressKey(s, Qt::Key_Delete, Qt::ShiftModifier); }},
    {"menu Cut", false, [](TSpinEdit* s) { fromContextMenu(s, QLineEdit::tr("Cu&t")); }},
};

TEST_F(WakeTimeTest, PasteAndCutDoNothing) {
    BeepCounter beeps;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const bool selection = clipboard->supportsSelection();
    for (const auto& way : kClipboardWays) {
        SCOPED_TRACE(way.name);
        if (way.needsSelectionClipboard && !selection)
            continue; // nothing to paste from on this platform
        clipboard->setText(QStringLiteral("4"));
        if (selection)
            clipboard->setText(QStringLiteral("4"), QClipboard::Selection);

        // The same way works on a field whose editor is enabled, so it really reaches it.
        TSpinEdit open;
        open.resize(57, 22);
        open.SetMaxValue(99);
        open.SetValue(7);
        open.show();
        open.Editor()->selectAll();
        way.act(&open);
        EXPECT_NE(open.Text(), QStringLiteral("7"));
        clipboard->setText(QStringLiteral("4"));

        SetTime(7, 5); // one digit each, so MaxLength would let a paste through
        RecordHandlers();
        log.clear();
        for (TSpinEdit* field : {Hour(), Minute()}) {
            field->Editor()->selectAll();
            way.act(field);
        }
        EXPECT_EQ(Shown(), show(7, 5, kHour5, kMin5));
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(clipboard->text(), QStringLiteral("4")) << "a refused cut copies nothing";
    }
    EXPECT_EQ(beeps.count, 0);
}

TEST_F(WakeTimeTest, DeleteEmptiesAFieldWhichThenReadsAsZero) {
    BeepCounter beeps;
    SetTime(23, 5);
    RecordHandlers();

    Hour()->Editor()->home(false);
    PressKey(Hour(), Qt::Key_Delete);
    EXPECT_EQ(Shown(), "3:5 " + QString(kHour2 + u'|' + kMin5).toStdString());
    PressKey(Hour(), Qt::Key_Delete);
    EXPECT_EQ(Hour()->Text(), QString());
    EXPECT_EQ(Hour()->Value(), 0);
    EXPECT_EQ(form->Label1->Caption(), kHour5);
    PressKey(Hour(), Qt::Key_Up);
    EXPECT_EQ(Hour()->Text(), QStringLiteral("1"));
    EXPECT_EQ(form->Label1->Caption(), kHour1);

    Minute()->Editor()->selectAll();
    PressKey(Minute(), Qt::Key_Delete);
    EXPECT_EQ(Minute()->Text(), QString());
    EXPECT_EQ(Minute()->Value(), 0);
    EXPECT_EQ(form->Label2->Caption(), kMin5);
    PressKey(Minute(), Qt::Key_Down); // from 0: shows 0 again
    EXPECT_EQ(Shown(), show(1, 0, kHour1, kMin5));
    EXPECT_EQ(beeps.count, 0);

    // Each deletion and each step that changed the text ran its handler once.
    int runs = 0;
    for (const auto& line : log)
        runs += line.rfind("enter", 0) == 0;
    EXPECT_EQ(runs, 5);
}

} // namespace
