// The two real boxes of the toolkit. The alarm's box: no owner, other windows usable,
// wide enough for its caption, its message as plain text with no line cut. The error box:
// application title, error icon, one OK, the text as given, the program's windows disabled; raised
// while the forms are being created, it waits for the end of start-up.
#include "support/Recorders.h"
#include "support/WindowSystem.h"
#include "toolkit/Application.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Exception.h"
#include "toolkit/MessageBox.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::AtNextTurn;
using testing_support::ClickAsUser;

toolkit::TMessageText* messageOf(QWidget* box) {
    return box->findChild<toolkit::TMessageText*>();
}

// Opens the real alarm box; `whileOpen` runs inside its loop with the box, which is then
// closed from here.
void withAlarmBox(const QString& text, const QString& caption,
                  const std::function<void(QWidget*)>& whileOpen) {
    bool seen = false;
    const AtNextTurn inBox([&] {
        const auto boxes = testing_support::OpenWindows(caption);
        seen = boxes.size() == 1;
        if (seen)
            whileOpen(boxes.front());
        for (QWidget* box : boxes)
            box->close();
    });
    toolkit::MessageBox(text, caption);
    EXPECT_TRUE(seen) << "no box";
}

struct WidthCase {
    const char* name;
    QString caption;
    QString text;
};

TEST(AlarmBox, IsAtLeastAsWideAsItsCaptionNeeds) {
    const WidthCase cases[] = {
        {"short message", QStringLiteral("Рассветник"), QStringLiteral("Hi")},
        {"empty message", QStringLiteral("Рассветник"), QString()},
        {"long caption", QStringLiteral("Рассветник — будильник в области уведомлений"),
         QStringLiteral("x")},
        {"long message", QStringLiteral("Рассветник"), QStringLiteral("Подъём! ").repeated(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        withAlarmBox(c.text, c.caption, [&](QWidget* box) {
            const QSize screen = box->screen()->availableGeometry().size();
            const int wanted = qMin(toolkit::CaptionWidth(c.caption), screen.width());
            const auto check = [&] {
                EXPECT_GE(box->width(), wanted);
                EXPECT_LE(box->width(), screen.width());
                const auto* message = messageOf(box);
                ASSERT_NE(message, nullptr);
                EXPECT_GE(message->height(), message->heightForWidth(message->width()))
                    << "lines cut off below";
            };
            check();
            // A new font (or style) sizes the box again.
            QFont bigger = box->font();
            bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() + 3 : 16);
            box->setFont(bigger);
            QCoreApplication::processEvents();
            SCOPED_TRACE("after a new font");
            check();
        });
    }
}

// The rule itself: the caption in the desktop's title font, bold, plus the icon and
// three buttons of a title bar at least as wide as it is high.
TEST(AlarmBox, CaptionWidthLeavesRoomForTheTitleBarsButtons) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    for (const QString& caption : {QStringLiteral("Рассветник"), QStringLiteral("W"),
                                   QStringLiteral("Рассветник ").repeated(5)}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_GE(toolkit::CaptionWidth(caption),
                  metrics.horizontalAdvance(caption) + 4 * metrics.height());
    }
    EXPECT_LT(toolkit::CaptionWidth(QStringLiteral("Рассветник")),
              toolkit::CaptionWidth(QStringLiteral("Рассветник Рассветник")));

    // Qt's own message box for a short message is narrower than its caption needs.
    QMessageBox plain(QMessageBox::NoIcon, QStringLiteral("Рассветник"), QStringLiteral("Hi"),
                      QMessageBox::Ok);
    plain.setWindowModality(Qt::NonModal);
    plain.show();
    EXPECT_LT(plain.width(), toolkit::CaptionWidth(QStringLiteral("Рассветник")));
}

TEST(AlarmBox, HasNoOwnerAndLeavesOtherWindowsUsable) {
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("other"), &other);
    button->resize(80, 30);
    other.show();
    withAlarmBox(QStringLiteral("Подъём!"), QStringLiteral("Рассветник"), [&](QWidget* box) {
        EXPECT_EQ(box->parentWidget(), nullptr);
        // A dialog would be made transient for the program's windows: an owner in effect.
        EXPECT_EQ(box->windowType(), Qt::Window);
        ASSERT_NE(box->windowHandle(), nullptr);
        EXPECT_EQ(box->windowHandle()->transientParent(), nullptr);
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(ClickAsUser(button)) << "another window of the program is blocked";
        const auto buttons = box->findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front(), testing_support::OkButton(box));
        EXPECT_TRUE(box->findChildren<QLabel*>().isEmpty()) << "no icon, no label";
    });
}

TEST(AlarmBox, ReturnsWhenTheUserAnswersIt) {
    struct Answer {
        const char* name;
        std::function<void(QWidget* box)> answer;
    };
    const Answer answers[] = {
        {"OK clicked",
         [](QWidget* box) { EXPECT_TRUE(ClickAsUser(testing_support::OkButton(box))); }},
        {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"closed by the window manager", [](QWidget* box) { EXPECT_TRUE(box->close()); }},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        bool answered = false;
        bool closedByTest = false;
        const AtNextTurn inBox([&] {
            const QString caption = QStringLiteral("Рассветник");
            const auto boxes = testing_support::OpenWindows(caption);
            EXPECT_EQ(boxes.size(), 1);
            if (boxes.size() == 1) {
                // The box deletes itself once closed.
                const QPointer<QWidget> box = boxes.front();
                a.answer(box);
                QCoreApplication::processEvents();
                answered = !box || !box->isVisible();
            }
            // Whatever is still open is closed here, so that the box's loop ends.
            const auto left = testing_support::OpenWindows(caption);
            closedByTest = !left.isEmpty();
            for (QWidget* box : left)
                box->close();
        });
        toolkit::MessageBox(QStringLiteral("Подъём!"), QStringLiteral("Рассветник"));
        EXPECT_TRUE(answered);
        EXPECT_FALSE(closedByTest) << "the box stayed open";
    }
}

// The message's own widget: plain text whatever it looks like, lines broken at spaces
// where they can and anywhere where they must, line feeds kept.
TEST(MessageText, BreaksLinesSoThatNoneIsCut) {
    const struct {
        const char* name;
        QString text;
        int width;
        int minLines;
        int maxLines;
    } cases[] = {
        {"one word", QStringLiteral("Подъём!"), 300, 1, 1},
        {"empty", QString(), 300, 1, 1},
        {"line feeds", QStringLiteral("a\nb\r\nc\rd"), 300, 4, 4},
        {"words", QStringLiteral("Подъём! ").repeated(60), 300, 5, 60},
        {"one word wider than the box", QString(600, QChar(0x042f)), 300, 5, 600},
        {"markup", QStringLiteral("<br><br><p>x</p>"), 300, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::TMessageText message(c.text);
        EXPECT_EQ(message.Text(), c.text);
        const int lines = message.LineCount(c.width);
        EXPECT_GE(lines, c.minLines);
        EXPECT_LE(lines, c.maxLines);
        message.resize(c.width, message.heightForWidth(c.width));
        EXPECT_GE(message.height(), lines * QFontMetrics(message.font()).height() * 9 / 10);
        if (!c.text.isEmpty()) {
            EXPECT_GE(testing_support::LowestInk(&message),
                      (lines - 1) * QFontMetrics(message.font()).height())
                << "the last line is not drawn";
        }
    }
}

TEST(ErrorBox, KeepsItsRulesAndShowsTheTextAsGiven) {
    const toolkit::TApplication app;
    QWidget other;
    auto* button = new QPushButton(QStringLiteral("other"), &other);
    button->resize(80, 30);
    other.show();
    struct {
        bool open = false;
        QString caption, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        Qt::WindowModality modality = Qt::NonModal;
        bool otherWindowTookClick = true;
        bool answered = false;
    } seen;
    const AtNextTurn inBox([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen.open = box != nullptr;
        if (!box)
            return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        seen.caption = box->windowTitle();
        seen.text = label->text();
        seen.format = label->textFormat();
        seen.icon = box->icon();
        seen.buttons = int(box->buttons().size());
        seen.modality = box->windowModality();
        seen.otherWindowTookClick = ClickAsUser(button);
        seen.answered = ClickAsUser(box->button(QMessageBox::Ok));
        if (!seen.answered)
            box->close();
    });
    toolkit::Dispatch(
        [] { throw toolkit::Exception("Unable to write to <b>sleeper.ini</b> & co"); });

    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.caption, app.Title());
    EXPECT_EQ(seen.text, "Unable to write to <b>sleeper.ini</b> & co.");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_FALSE(seen.otherWindowTookClick) << "the program's windows are disabled";
    EXPECT_TRUE(seen.answered);
}

// Forms whose creation raises errors, as loading the settings can.
class FailingForm : public toolkit::TForm {
public:
    explicit FailingForm(QStringList errors) {
        OnCreate = [this, errors] {
            for (const QString& e : errors)
                toolkit::Dispatch([&] { throw toolkit::Exception(e); });
            created = true;
        };
    }
    bool created = false;
};
struct MainForm : FailingForm {
    MainForm() : FailingForm({QStringLiteral("first"), QStringLiteral("second")}) {}
};
struct OtherForm : FailingForm {
    OtherForm() : FailingForm({QStringLiteral("third")}) {}
};

TEST(StartUpErrors, WaitUntilEveryFormIsCreatedAndComeInTheirOrder) {
    struct Box {
        QString text;
        bool everyFormCreated;
        bool mainShown;
    };
    std::vector<Box> boxes;
    MainForm* main = nullptr;
    OtherForm* other = nullptr;
    testing_support::ScopedServices services;
    services->errorBox = [&](const QString&, const QString& text) {
        boxes.push_back(
            {text, main && other && main->created && other->created, main && main->isVisible()});
    };
    {
        toolkit::TApplication app;
        app.CreateForm(main);
        app.CreateForm(other);
        EXPECT_TRUE(boxes.empty()) << "a box opened while the forms were being created";
        const AtNextTurn inLoop([&] {
            // Once the loop runs, an error is shown at once again.
            toolkit::Dispatch([] { throw toolkit::Exception("later"); });
            main->Close();
        });
        app.Run();
    }
    ASSERT_EQ(boxes.size(), 4u);
    const char* texts[] = {"first.", "second.", "third.", "later."};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(boxes[i].text, texts[i]);
        EXPECT_TRUE(boxes[i].everyFormCreated);
        EXPECT_EQ(boxes[i].mainShown, i == 3) << "start-up boxes come before the window";
    }
}

// Forms created outside the application's start-up (a test's own window) show their
// errors at once, and one that the loop never ran for still shows them at shutdown.
TEST(StartUpErrors, AreNotLostWhenTheLoopNeverRuns) {
    const testing_support::ErrorBoxRecorder errors;
    const QStringList& texts = errors.Texts();
    {
        toolkit::TApplication app;
        MainForm* main = nullptr;
        app.CreateForm(main);
        EXPECT_TRUE(texts.isEmpty());
        app.DestroyForms();
        EXPECT_EQ(texts, QStringList({"first.", "second."}));
    }
    MainForm loose;
    loose.OnCreate.Fire();
    EXPECT_EQ(texts, QStringList({"first.", "second.", "first.", "second."}));
}

} // namespace
