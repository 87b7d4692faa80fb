/*
 * Checks what Qt's accessibility layer, and so a screen reader, gets from the main form and the
 * about box, and how their controls answer the keyboard. One table of expected names, roles and
 * descriptions is read in both directions: its rows are looked up in the windows, and the windows'
 * controls are looked up in the table. The later tests cover values, relations, actions, focus and
 * key presses on the live widgets. A fixture builds fresh windows for each test and points the
 * global Form1 at the form while the test runs. Tests that open a blocking box queue a callback
 * first, collect what it sees, and compare after the box has closed.
 */
#include "about/Unit2.h"
#include "app/Unit1.h"
#include "support/ScopedServices.h"
#include "support/WindowSystem.h"
#include "toolkit/MessageBox.h"
#include "toolkit/SpinEdit.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A row's name that is the control's own text, too long to repeat here.
const QString kOwnText = QStringLiteral("(its text)");

// What a screen reader is told about a control.
struct AccessibleRow {
    const char* window; // "Form1" or "AboutBox"
    // Unique only within its window: both windows have a Label1 and a Label2, so a row is
    // identified by window and name together.
    const char* name;   // the control's object name
    QAccessible::Role role;
    // kOwnText here means that the expected name is whatever text the label itself shows.
    QString accessibleName;
    // Compared even when empty, so "" states that the control must have no description. An empty
    // value, by contrast, switches its check off.
    QString description;
    QString value; // only checked where not empty
};

// The expected state of freshly built windows, which is why the number fields read "0 часов" and
// "0 минут". The order of the rows does not matter. A new control needs a row here, or the test
// that walks the windows fails.
const AccessibleRow kAccessible[] = {
    {"Form1", "GroupBox1", QAccessible::Grouping, "Время срабатывания", "", ""},
    {"Form1", "SpinEdit1", QAccessible::SpinBox, "Часы", "Час срабатывания будильника", "0 часов"},
    {"Form1", "Label1", QAccessible::StaticText, "часов", "", ""},
    {"Form1", "SpinEdit2", QAccessible::SpinBox, "Минуты", "Минута срабатывания будильника",
     "0 минут"},
    {"Form1", "Label2", QAccessible::StaticText, "минут", "", ""},
    {"Form1", "GroupBox2", QAccessible::Grouping, "Настройки", "", ""},
    {"Form1", "CheckBox1", QAccessible::CheckBox, "Запускаться вместе с Windows",
     "Запускать программу при входе в систему", ""},
    {"Form1", "CheckBox2", QAccessible::CheckBox, "Проигрывать звуковой файл", "", ""},
    {"Form1", "Edit1", QAccessible::EditableText, "Звуковой файл", "Файл, который играет будильник",
     ""},
    {"Form1", "Button1", QAccessible::Button, "Выбрать звуковой файл", "", ""},
    {"Form1", "CheckBox4", QAccessible::CheckBox, "Проигрывать циклически", "", ""},
    {"Form1", "Label4", QAccessible::StaticText, "Громкость", "", ""},
    {"Form1", "TrackBar1", QAccessible::Slider, "Громкость", "Громкость звука будильника", ""},
    {"Form1", "CheckBox5", QAccessible::CheckBox, "Восстанавливать громкость",
     "Вернуть прежнюю громкость, когда будильник выключен", ""},
    {"Form1", "Label3", QAccessible::StaticText, "Сообщение", "", ""},
    {"Form1", "Edit2", QAccessible::EditableText, "Сообщение",
     "Текст, который будильник показывает", "Вставай!!!"},
    {"Form1", "CheckBox3", QAccessible::CheckBox, "Включить будильник", "", ""},
    {"Form1", "Button2", QAccessible::Button, "О программе", "", ""},
    {"Form1", "Button3", QAccessible::Button, "Свернуть", "Спрятать окно в область уведомлений",
     ""},
    {"Form1", "Button4", QAccessible::Button, "Выход", "Закрыть программу", ""},
    {"AboutBox", "Panel1", QAccessible::Border, "Сведения о программе", "", ""},
    {"AboutBox", "ProgramIcon", QAccessible::Graphic, "Открытый глаз", "Картинка программы", ""},
    {"AboutBox", "ProductName", QAccessible::StaticText, "Рассветник :)", "", ""},
    {"AboutBox", "Version", QAccessible::StaticText, "Версия 0.1 alpha", "", ""},
    {"AboutBox", "Copyright", QAccessible::StaticText, "© 2026 Команда Dawnling", "", ""},
    {"AboutBox", "Comments", QAccessible::StaticText, kOwnText, "", ""},
    {"AboutBox", "Label1", QAccessible::StaticText, "Сайт автора:", "", ""},
    {"AboutBox", "Label2", QAccessible::Link, "dawnling.example.org",
     "Сайт автора: открыть в браузере", ""},
    {"AboutBox", "Label3", QAccessible::StaticText, "Написать письмо:", "", ""},
    {"AboutBox", "Label4", QAccessible::Link, "mailto:dawnling@example.org",
     "Написать письмо автору", ""},
    {"AboutBox", "OKButton", QAccessible::Button, "OK", "Закрыть окно", ""},
};

// Builds both windows anew for each test, so a test may change captions, values and handlers
// without affecting the next one.
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        // The global is set before the about box is created and stays set for the whole test.
        Form1 = form.get();
        box = std::make_unique<TAboutBox>();
        // The AboutBox rows describe the box as it stands after its OnCreate handlers have run.
        box->OnCreate.Fire();
    }
    // Only the pointer is cleared here. The windows go later with the fixture, in reverse order of
    // declaration: first the box, then the form, both with Form1 already null.
    void TearDown() override { Form1 = nullptr; }

    // Any name other than "Form1" gives the about box, so a table row for a third window would
    // need a branch of its own here.
    QWidget* window(const char* name) {
        // QByteArray compares the characters, not the pointers. The cast gives both branches the
        // common type QWidget*.
        return QByteArray(name) == "Form1" ? static_cast<QWidget*>(form.get()) : box.get();
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TAboutBox> box;
};

TEST_F(Accessibility, EveryControlHasItsNameRoleAndDescription) {
    for (const AccessibleRow& row : kAccessible) {
        // Names the row in each failure message, as in "Form1.Edit1", since all rows share the
        // same checks.
        SCOPED_TRACE(std::string(row.window) + "." + row.name);
        // The search is recursive, so controls inside group boxes and panels are found by name as
        // well.
        auto* control = window(row.window)->findChild<QWidget*>(QString::fromLatin1(row.name));
        // A missing control ends the whole test, because the lines below use the pointer. A wrong
        // role or text only marks a failure, and the remaining rows are still checked.
        ASSERT_NE(control, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), row.role);
        // A row marked with kOwnText must name a QLabel, because the result of the cast is used
        // directly to fetch the text.
        if (row.accessibleName == kOwnText) {
            EXPECT_EQ(a->text(QAccessible::Name), qobject_cast<QLabel*>(control)->text());
        } else {
            EXPECT_EQ(a->text(QAccessible::Name), row.accessibleName);
        }
        EXPECT_EQ(a->text(QAccessible::Description), row.description);
        if (!row.value.isEmpty()) {
            EXPECT_EQ(a->text(QAccessible::Value), row.value);
        }
    }
}

// The reverse of the test above: it starts from the widgets that exist and asks for a row, where
// the other starts from the rows and asks for a widget.
TEST_F(Accessibility, TheTableHoldsEveryControlOfBothWindows) {
    // A control added to a layout without a row here has not been given its name.
    for (const char* windowName : {"Form1", "AboutBox"}) {
        QWidget* w = window(windowName);
        for (QWidget* child : w->findChildren<QWidget*>()) {
            // Qt gives its own inner widgets no name or one beginning with "qt_", such as
            // "qt_spinbox_lineedit".
            if (child->objectName().isEmpty() || child->objectName().startsWith(u"qt_"))
                continue; // the parts inside a control
            // Only direct children of the window, of a group box or of Panel1 count as controls. A
            // named widget nested in anything else is taken as a part of that control.
            if (child->parentWidget() != w && !child->parentWidget()->inherits("QGroupBox") &&
                child->parentWidget()->objectName() != u"Panel1")
                continue;
            SCOPED_TRACE(std::string(windowName) + "." + child->objectName().toStdString());
            const bool listed =
                std::any_of(std::begin(kAccessible), std::end(kAccessible), [&](const auto& row) {
                    // The window has to match too, or the Form1 row for Label1 would vouch for the
                    // Label1 of the about box.
                    return QByteArray(row.window) == windowName &&
                           child->objectName() == QLatin1String(row.name);
                });
            // An EXPECT, so that one run reports all the controls without a row.
            EXPECT_TRUE(listed);
        }
    }
}

// A buddy is Qt's link from a label to the field it describes. In the about box the fields are
// themselves labels that act as links.
TEST_F(Accessibility, LabelsAreTheBuddiesOfTheFieldsBesideThem) {
    EXPECT_EQ(form->Label1->buddy(), form->SpinEdit1);
    EXPECT_EQ(form->Label2->buddy(), form->SpinEdit2);
    EXPECT_EQ(form->Label4->buddy(), form->TrackBar1);
    EXPECT_EQ(form->Label3->buddy(), form->Edit2);
    EXPECT_EQ(box->Label1->buddy(), box->Label2);
    EXPECT_EQ(box->Label3->buddy(), box->Label4);

    // Screen readers learn it as a relation between the two.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(form->Edit2);
    // Asking a field for Label relations returns the objects that label it. The check is for
    // containment, so further labels would be allowed.
    QObjectList labels;
    for (const auto& [label, relation] : edit->relations(QAccessible::Label))
        labels << label->object();
    EXPECT_TRUE(labels.contains(form->Label3));
    // The opposite direction: asking a label for Labelled relations returns what it labels. Here
    // the list must hold the hour field and nothing else.
    QObjectList labelled;
    for (const auto& [field, relation] :
         QAccessible::queryAccessibleInterface(form->Label1)->relations(QAccessible::Labelled))
        labelled << field->object();
    EXPECT_EQ(labelled, QObjectList{form->SpinEdit1});
}

TEST_F(Accessibility, WhatTakesTheFocusInsideANumberFieldCarriesItsName) {
    // The keyboard focus of a number field lands on the text field inside it.
    for (auto* spin : {form->SpinEdit1, form->SpinEdit2}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        QAccessibleInterface* outer = QAccessible::queryAccessibleInterface(spin);
        QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(spin->Editor());
        EXPECT_EQ(inner->text(QAccessible::Name), outer->text(QAccessible::Name));
        EXPECT_EQ(inner->text(QAccessible::Description), outer->text(QAccessible::Description));
        // The link goes upwards only: the editor names the spin field as its parent, while the
        // spin field reports no children, as a later test checks.
        EXPECT_EQ(inner->parent()->object(), spin);
    }
}

// Sets numbers that need different Russian word forms and expects the spoken value to carry the
// right one, while the numeric interface still returns the bare number.
TEST_F(Accessibility, NumberFieldValueIsTheNumberAndItsWord) {
    struct Case {
        const char* what;
        toolkit::TSpinEdit* spin;
        int value;
        QString text;
    };
    // The word follows the last digits: 1 and 21 take the singular, 3 and 44 the form for two to
    // four, and 11 the form for many although it ends in 1.
    const Case cases[] = {
        {"one hour", form->SpinEdit1, 1, "1 час"},
        {"three hours", form->SpinEdit1, 3, "3 часа"},
        {"eleven hours", form->SpinEdit1, 11, "11 часов"},
        {"twenty-one minutes", form->SpinEdit2, 21, "21 минута"},
        {"forty-four minutes", form->SpinEdit2, 44, "44 минуты"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spin->SetValue(c.value);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.spin);
        EXPECT_EQ(a->text(QAccessible::Value), c.text);
        QAccessibleValueInterface* value = a->valueInterface();
        // Stops here if the field has no value interface, since the next lines call through it.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->currentValue().toInt(), c.value);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), c.spin->MaxValue());
    }
    // Set through the screen reader, the value runs the field's handler as typing would.
    QAccessible::queryAccessibleInterface(form->SpinEdit1)->valueInterface()->setCurrentValue(2);
    // The last hour set by the table was 11, whose word is "часов", so "часа" shows that the
    // handler ran for the 2.
    EXPECT_EQ(form->Label1->Caption(), "часа");
}

TEST_F(Accessibility, LinksCanBePressed) {
    QStringList clicked;
    // The test's own handlers replace those of the links, so a press is only recorded.
    box->Label2->OnClick = [&] { clicked << "Label2"; };
    box->Label4->OnClick = [&] { clicked << "Label4"; };
    for (auto* link : {box->Label2, box->Label4}) {
        QAccessibleActionInterface* action =
            QAccessible::queryAccessibleInterface(link)->actionInterface();
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
    }
    // Compares order and number, so a press that fired a handler twice would fail as well.
    EXPECT_EQ(clicked, QStringList({"Label2", "Label4"}));
}

TEST_F(Accessibility, WrappedCaptionStaysTheButtonsName) {
    // The caption changes after construction, so a name stored once when the form was built would
    // not pass.
    form->Button2->SetCaption("Другая надпись");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Button2)->text(QAccessible::Name),
              "Другая надпись");
}

// The whole text a screen reader reads through the text interface.
QString readText(QAccessibleInterface* a) {
    // A null interface, or one without text support, gives a readable marker instead of a crash,
    // and the failed comparison then shows the cause.
    QAccessibleTextInterface* text = a ? a->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text interface)");
}

// Sends press and release straight to the target and returns when both are handled. The release
// goes to the same widget even if the press moved the focus, and the target need not have the
// focus at all.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &release);
}

TEST_F(Accessibility, AlarmBoxIsAnAlertWhoseMessageIsReadableText) {
    const QString message = QStringLiteral("Пора вставать!\nЧай на кухне");
    // NoRole and the empty strings are what remains if the callback finds no box, so the checks
    // after the call fail in that case.
    QAccessible::Role boxRole = QAccessible::NoRole;
    QAccessible::Role messageRole = QAccessible::NoRole;
    QString messageName, messageText;
    // Has to be set up before MessageBox is called, because that call does not return until the
    // box is closed. The callback runs inside the box's own loop and copies its findings into the
    // locals above.
    const testing_support::AtNextTurn inBox([&] {
        const auto boxes = testing_support::OpenWindows(QStringLiteral("Рассветник"));
        if (boxes.isEmpty())
            return;
        QWidget* box = boxes.back();
        boxRole = QAccessible::queryAccessibleInterface(box)->role();
        if (auto* text = box->findChild<toolkit::TMessageText*>()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(text);
            messageRole = a->role();
            messageName = a->text(QAccessible::Name);
            messageText = readText(a);
        }
        // Ends the box's loop so that MessageBox returns. The interfaces are not used after this
        // point, only the copied values.
        box->close();
    });
    toolkit::MessageBox(message, QStringLiteral("Рассветник"));
    EXPECT_EQ(boxRole, QAccessible::AlertMessage);
    EXPECT_EQ(messageRole, QAccessible::StaticText);
    // The message holds a line break, so both comparisons also prove that its second line is not
    // lost.
    EXPECT_EQ(messageName, message);
    EXPECT_EQ(messageText, message);
}

TEST_F(Accessibility, NumberFieldIsOneSpinButtonWhoseTextIsItsValue) {
    // The text part inside is not an object of its own: the focus and the steps are
    // reported on the spin button, where a screen reader reads them.
    for (auto* spin : {form->SpinEdit1, form->SpinEdit2}) {
        SCOPED_TRACE(spin->objectName().toStdString());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(spin);
        EXPECT_EQ(a->childCount(), 0);
        EXPECT_EQ(a->child(0), nullptr);
    }
    form->SpinEdit1->SetValue(3);
    QAccessibleInterface* hour = QAccessible::queryAccessibleInterface(form->SpinEdit1);
    EXPECT_EQ(readText(hour), "3 часа");
    // The end offset is exclusive: 0 to 1 is the first character, the digit without its word.
    EXPECT_EQ(hour->textInterface()->text(0, 1), "3");
    form->SpinEdit1->SetValue(24); // wraps to 0 through its handler
    // The interface fetched before the change is used again, so it must read the field live rather
    // than keep a copy.
    EXPECT_EQ(readText(hour), "0 часов");
    EXPECT_EQ(hour->valueInterface()->currentValue().toInt(), 0);
}

// The slider keeps positions from 0 to 60000 but reports 0 to 100, so one per cent is 600
// positions and ten per cent is 6000.
TEST_F(Accessibility, VolumeSliderStepsByPercentsAndReadsAsAPercentage) {
    toolkit::TTrackBar* bar = form->TrackBar1;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    QAccessibleValueInterface* value = a->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(bar->Max(), 60000); // the stored scale stays
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);

    struct Case {
        const char* what;
        int key;
        int position; // afterwards
        int percent;
    };
    // One continuous run, not separate cases: each key starts where the last one ended, so the
    // order matters. From 60000, Page Down takes off 6000 and gives 54000, Left takes off 600 and
    // gives 53400, and Page Up leads to 59400.
    const Case cases[] = {
        {"End: the maximum", Qt::Key_End, 60000, 100},
        {"Page Down: ten per cent", Qt::Key_PageDown, 54000, 90},
        {"Left: one per cent", Qt::Key_Left, 53400, 89},
        {"Page Up: ten per cent", Qt::Key_PageUp, 59400, 99},
        {"Right: one per cent", Qt::Key_Right, 60000, 100},
        {"Right at the end stays", Qt::Key_Right, 60000, 100},
        {"Home: zero", Qt::Key_Home, 0, 0},
        {"Up: one per cent", Qt::Key_Up, 600, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pressKey(bar, c.key);
        EXPECT_EQ(bar->Position(), c.position);
        EXPECT_EQ(value->currentValue().toInt(), c.percent);
        EXPECT_EQ(a->text(QAccessible::Value), QString::number(c.percent) + " %");
    }
    // A percentage set by the screen reader lands on the slider's own scale.
    value->setCurrentValue(25);
    // 25 per cent of 60000 is 15000.
    EXPECT_EQ(bar->Position(), 15000);
    bar->SetPosition(30001); // between two percentages: the nearer one
    // 30001 / 600 is just over 50, so 50 is reported although the position is not a whole
    // percentage.
    EXPECT_EQ(value->currentValue().toInt(), 50);
}

TEST_F(Accessibility, AboutBoxLinksAreReachedWithTabAndOpenWithEnterOrSpace) {
    QStringList opened;
    testing_support::ScopedServices services;
    // Records the addresses passed to the shell service, so the test can compare them without a
    // browser or mail program.
    services->shell = [&](const QString& address) { opened << address; };
    box->Show();
    // Keyboard focus belongs to the active window, so the box has to be active before
    // focusWidget() can name one of its controls.
    QApplication::setActiveWindow(box.get());
    ASSERT_EQ(QApplication::focusWidget(), box->OKButton); // Enter closes the box at once

    // Text, links, OK: Tab runs from OK round to the first link.
    QStringList order;
    // There are three stops, so the fourth Tab shows that the focus wraps from OK back to the
    // first link.
    for (int i = 0; i < 4; ++i) {
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, QStringList({"Label2", "Label4", "OKButton", "Label2"}));

    pressKey(box->Label2, Qt::Key_Return);
    box->Label4->setFocus(Qt::TabFocusReason);
    pressKey(box->Label4, Qt::Key_Space);
    // The keypad's Enter is a key code of its own, Key_Enter, apart from the Key_Return of the
    // main block, so both are tried.
    pressKey(box->Label4, Qt::Key_Enter, Qt::KeypadModifier);
    // Three key presses give exactly three addresses, so the release that follows each press opens
    // nothing more.
    EXPECT_EQ(opened, QStringList({"http://dawnling.example.org/", "mailto:dawnling@example.org",
                                   "mailto:dawnling@example.org"}));
    EXPECT_TRUE(box->isVisible()); // Enter on a link opens the link, not OK
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(box->Label2)->state().focusable);
    box->hide();
}

TEST_F(Accessibility, FocusComesBackToTheControlThatOpenedTheChooser) {
    struct Case {
        const char* what;
        // The path the chooser returns, or no value when the user cancels.
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"accepted", QStringLiteral("/sounds/chosen.wav")},
        {"cancelled", std::nullopt},
    };
    testing_support::ScopedServices services;
    form->show();
    QApplication::setActiveWindow(form.get());
    form->CheckBox2->SetChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The chooser takes the focus while it is open, as a dialog does.
        services->openFileDialog = [&](const QString&) {
            // Takes the focus away from the button. Without this the button would simply have kept
            // it, and the check below would prove nothing.
            form->Edit2->setFocus(Qt::OtherFocusReason);
            return c.answer;
        };
        form->Button1->setFocus(Qt::TabFocusReason);
        pressKey(form->Button1, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), form->Button1);
    }
    // Holds after both cases: the accepted path was stored first, and the cancelled chooser that
    // followed left it in place.
    EXPECT_EQ(form->Edit1->Text(), "/sounds/chosen.wav");
    form->hide();
}

// ---------------------------------------------------------------------------
// Enter on a focused control.

struct KeyCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, without spaces.
    const char* what;
    const char* control;
    int key;
    Qt::KeyboardModifiers modifiers;
    int clicks;  // a button's
    bool ticked; // a check box's state afterwards (it starts unticked)
};

// A fixture of its own, because the cases are passed in as parameters and need only the main form.
class EnterKey : public ::testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    void TearDown() override {
        Form1 = nullptr;
        // Destroys the form now, after the global has been cleared, instead of leaving it to the
        // fixture's destructor.
        form.reset();
    }

    // The buttons' clicks; it outlives the form whose handlers count them.
    int clicks = 0;
    std::unique_ptr<TForm1> form;
};

TEST_P(EnterKey, PressesButtonsOnlyWithPlainEnterOrSpace) {
    const KeyCase& c = GetParam();
    for (auto* button : {form->Button2, form->Button3, form->Button4})
        button->OnClick = [this] { ++clicks; };
    // An empty handler in place of the form's own, so ticking the box changes its state and
    // nothing else.
    form->CheckBox3->OnClick = [] {};
    form->Show();
    QApplication::setActiveWindow(form.get());
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr);
    control->setFocus(Qt::TabFocusReason);
    // The keys below go to the focused widget, so a control that refused the focus would make the
    // case meaningless.
    ASSERT_EQ(QApplication::focusWidget(), control);

    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &press);
    // The release matters: with Space, a Qt button or check box reacts when the key comes up, not
    // when it goes down.
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &release);

    // All three buttons share the counter, so a key that also pressed a neighbouring button would
    // show up here, in the check box cases too.
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(form->CheckBox3->Checked(), c.ticked);
    form->hide();
}

// Names each case after its "what", giving for example
// Keys/EnterKey.PressesButtonsOnlyWithPlainEnterOrSpace/ButtonReturn. The cases that expect no
// effect matter as much as the others: Ctrl+Return presses nothing, and Enter leaves a check box
// unticked.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnterKey,
    ::testing::Values(
        KeyCase{"ButtonReturn", "Button3", Qt::Key_Return, Qt::NoModifier, 1, false},
        KeyCase{"ButtonKeypadEnter", "Button4", Qt::Key_Enter, Qt::KeypadModifier, 1, false},
        KeyCase{"WrappedButtonReturn", "Button2", Qt::Key_Return, Qt::NoModifier, 1, false},
        KeyCase{"ButtonSpace", "Button3", Qt::Key_Space, Qt::NoModifier, 1, false},
        KeyCase{"ButtonCtrlReturn", "Button3", Qt::Key_Return, Qt::ControlModifier, 0, false},
        KeyCase{"CheckBoxSpace", "CheckBox3", Qt::Key_Space, Qt::NoModifier, 0, true},
        KeyCase{"CheckBoxReturnUnchanged", "CheckBox3", Qt::Key_Return, Qt::NoModifier, 0, false},
        KeyCase{"CheckBoxEnterUnchanged", "CheckBox3", Qt::Key_Enter, Qt::KeypadModifier, 0,
                false}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
