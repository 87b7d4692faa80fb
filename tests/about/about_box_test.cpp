#include "AboutFixture.h"
#include "support/Ink.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>

namespace {

int topLevelAboutBoxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<TAboutBox*>(w) != nullptr;
    return n;
}

} // namespace

TEST_F(AboutBoxTest, IsHiddenAfterStartWithTheVersionFilledIn) {
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->Caption(), "О программе...");
    EXPECT_EQ(box->Version->Caption(), "Версия 0.1 alpha");
    EXPECT_NE(app->MainForm(), box);
}

TEST_F(AboutBoxTest, ButtonAndMenuItemShowTheOneBox) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Button2 click", [] { Click(Form1->Button2); }},
        {"N1 chosen", [] { Form1->N1->Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->hide();
        c.open();
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->Version->Caption(), "Версия 0.1 alpha");
        c.open(); // again while shown: the same box, still shown
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(topLevelAboutBoxes(), 1);
        EXPECT_EQ(AboutBox, box);
    }
    EXPECT_TRUE(errorBoxes.isEmpty());
}

// The program makes the box at its first opening, not at the start.
TEST(AboutBoxMaking, TheFirstOpeningMakesTheBoxOnceAndShowsIt) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"Button2 click", [] { Form1->Button2->Click(); }},
        {"N1 chosen", [] { Form1->N1->Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScopedServices services;
        QStringList errorBoxes;
        services->errorBox = [&](const QString&, const QString& text) { errorBoxes << text; };
        {
            toolkit::TApplication program;
            toolkit::TForm* mainWindow = nullptr;
            program.CreateForm(mainWindow);
            TForm1 form; // its handlers only; its start-up is not run
            Form1 = &form;
            ASSERT_EQ(AboutBox, nullptr);
            c.open();
            ASSERT_NE(AboutBox, nullptr);
            TAboutBox* const made = AboutBox;
            EXPECT_TRUE(made->isVisible());
            EXPECT_EQ(made->Version->Caption(), "Версия 0.1 alpha") << "its FormCreate ran";
            EXPECT_EQ(program.MainForm(), mainWindow);
            made->hide();
            c.open();
            EXPECT_EQ(AboutBox, made);
            EXPECT_TRUE(made->isVisible());
            EXPECT_EQ(topLevelAboutBoxes(), 1);
            program.DestroyForms();
            EXPECT_EQ(topLevelAboutBoxes(), 0) << "the program's end destroys it";
            Form1 = nullptr;
        }
        AboutBox = nullptr;
        EXPECT_TRUE(errorBoxes.isEmpty());
    }
}

TEST_F(AboutBoxTest, ShowingAgainBringsTheBoxToTheFront) {
    box->Show();
    mainWindow->Show();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), mainWindow);

    Form1->Button2->Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), box);
}

TEST_F(AboutBoxTest, DoesNotBlockTheMainWindow) {
    box->Show();
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST_F(AboutBoxTest, OkClickHidesTheBoxAndKeepsIt) {
    box->Show();
    Click(box->OKButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(AboutBox, box);
    EXPECT_EQ(box->Version->Caption(), "Версия 0.1 alpha");
}

TEST_F(AboutBoxTest, EnterHidesEscDoesNot) {
    struct Case {
        const char* name;
        int key;
        bool focusOnButton;
        bool staysShown;
    };
    const Case cases[] = {
        {"Return, focus on OK", Qt::Key_Return, true, false},
        {"Enter, focus on OK", Qt::Key_Enter, true, false},
        {"Return, no focus", Qt::Key_Return, false, false},
        {"Enter, no focus", Qt::Key_Enter, false, false},
        {"Esc, focus on OK", Qt::Key_Escape, true, true},
        {"Esc, no focus", Qt::Key_Escape, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->Show();
        PressKey(c.focusOnButton ? static_cast<QWidget*>(box->OKButton) : box, c.key);
        EXPECT_EQ(box->isVisible(), c.staysShown);
    }
}

TEST_F(AboutBoxTest, FirstShowingIsCentredOnTheScreen) {
    box->Show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = box->frameGeometry().size();
    EXPECT_EQ(box->frameGeometry().topLeft(),
              QPoint(screen.x() + std::max(0, (screen.width() - outer.width()) / 2),
                     screen.y() + std::max(0, (screen.height() - outer.height()) / 2)));
}

TEST_F(AboutBoxTest, LaterShowingsKeepWhereTheBoxWasLeft) {
    box->Show();
    const QPoint centred = box->pos();

    box->move(centred + QPoint(-100, -70)); // moved by the program
    box->OKButton->Click();
    box->Show();
    EXPECT_EQ(box->pos(), centred + QPoint(-100, -70));

    // Moved by the window system, as a drag by the title bar does.
    box->windowHandle()->setFramePosition(QPoint(40, 30));
    QCoreApplication::processEvents();
    ASSERT_EQ(box->pos(), QPoint(40, 30));
    box->OKButton->Click();
    Form1->Button2->Click();
    EXPECT_EQ(box->pos(), QPoint(40, 30));
}

struct CentreCase {
    QRect screen;
    QSize outer;
    QPoint expected;
};

class ScreenCentre : public ::testing::TestWithParam<CentreCase> {};

TEST_P(ScreenCentre, HalvesTheSpareRoomDroppingRemaindersNeverBelowZero) {
    EXPECT_EQ(ScreenCentredPosition(GetParam().screen, GetParam().outer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenCentre,
    ::testing::Values(CentreCase{{0, 0, 1024, 768}, {278, 364}, {373, 202}},
                      CentreCase{
                          {0, 0, 1024, 768}, {279, 365}, {372, 201}}, // odd: remainder dropped
                      CentreCase{{0, 0, 272, 338}, {272, 338}, {0, 0}},
                      CentreCase{{0, 0, 200, 300}, {272, 338}, {0, 0}},   // screen too small
                      CentreCase{{0, 0, 200, 800}, {272, 338}, {0, 231}}, // too narrow only
                      CentreCase{{1024, 0, 800, 600}, {272, 338}, {1288, 131}})); // second screen

TEST_F(AboutBoxTest, LinksHandTheirAddressesOverAndTheBoxStaysOpen) {
    box->Show();
    Click(box->Label2);
    Click(box->Label4);
    Click(box->Label4); // every click hands the address over anew
    EXPECT_EQ(opened, QStringList({"http://" + box->Label2->Caption() + "/",
                                   "mailto:dawnling@example.org", "mailto:dawnling@example.org"}));
    EXPECT_EQ(box->Label4->Caption(), "mailto:dawnling@example.org");
    EXPECT_EQ(box->Label2->Caption(), "dawnling.example.org");
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(errorBoxes.isEmpty());
}

TEST_F(AboutBoxTest, ReleaseOutsideALinkHandsNothingOver) {
    box->Show();
    Click(box->Label4, QPoint(-5, 5));
    EXPECT_TRUE(opened.isEmpty());
}

// The close box stays: a box that can be closed but not minimised is never out of reach.
// (Qt adds the system menu hint to any window with a close box.)
TEST_F(AboutBoxTest, TitleBarHasTheCaptionAndTheCloseBoxAlone) {
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_EQ(box->windowType(), Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    for (Qt::WindowType absent : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                  Qt::WindowContextHelpButtonHint}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(flags & absent);
    }
}

TEST(AboutBoxCreation, FormCreateFillsTheVersionAndKeepsTheCloseBox) {
    TAboutBox box;
    const Qt::WindowFlags laidOut = box.windowFlags();
    EXPECT_EQ(box.Version->Caption(), "");
    box.OnCreate.Fire();
    EXPECT_EQ(box.windowFlags(), laidOut);
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(box.Version->Caption(), "Версия 0.1 alpha");
    EXPECT_FALSE(box.isVisible());
}

// The close box, Alt+F4 and the window menu all send a close request: it hides the box
// as OK does, and the program goes on.
TEST_F(AboutBoxTest, CloseRequestHidesTheBoxAsOkDoes) {
    box->Show();
    box->close();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(AboutBox, box);
    box->Show();
    EXPECT_TRUE(box->isVisible());
}

// Minimised by the window manager anyway, "О программе" brings the box back un-minimised.
TEST_F(AboutBoxTest, ShowBringsAMinimisedBoxBack) {
    Form1->Button2->Click();
    box->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(box->isMinimized());
    Form1->Button2->Click();
    EXPECT_FALSE(box->isMinimized());
    EXPECT_TRUE(box->isVisible());
}

struct Placement {
    const char* name;
    const char* parent;
    QRect geometry; // width -1: its text's width; height -1: its wrapped lines' height
};

class AboutBoxLayout : public AboutBoxTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(AboutBoxLayout, ComponentSitsWhereLaidOut) {
    const Placement& p = GetParam();
    auto* widget = box->findChild<QWidget*>(QString::fromLatin1(p.name));
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(p.parent));
    QRect expected = p.geometry;
    if (expected.width() == -1)
        expected.setWidth(widget->sizeHint().width());
    if (expected.height() == -1)
        expected.setHeight(widget->heightForWidth(expected.width()));
    EXPECT_EQ(widget->geometry(), expected);
}

INSTANTIATE_TEST_SUITE_P(Components, AboutBoxLayout,
                         ::testing::Values(Placement{"Panel1", "AboutBox", {8, 8, 257, 289}},
                                           Placement{"ProgramIcon", "Panel1", {8, 8, 73, 65}},
                                           Placement{"ProductName", "Panel1", {88, 16, -1, 13}},
                                           Placement{"Version", "Panel1", {88, 40, -1, 13}},
                                           Placement{"Copyright", "Panel1", {8, 80, -1, 13}},
                                           Placement{"Comments", "Panel1", {8, 104, 237, -1}},
                                           Placement{"Label1", "Panel1", {8, 208, -1, 13}},
                                           Placement{"Label2", "Panel1", {96, 224, -1, 13}},
                                           Placement{"Label3", "Panel1", {8, 240, -1, 13}},
                                           Placement{"Label4", "Panel1", {96, 256, -1, 13}},
                                           Placement{"OKButton", "AboutBox", {96, 308, 82, 25}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AboutBoxTest, TextsStayInsideTheFrameAndClearOfEachOther) {
    const QRect inside = box->Panel1->contentsRect();
    QList<QLabel*> labels = box->Panel1->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(inside.contains(label->geometry()));
        for (QLabel* other : labels) {
            if (other != label) {
                EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                    << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(AboutBoxTest, ClientAreaIsFixedAt272By338) {
    EXPECT_EQ(box->size(), QSize(272, 338));
    EXPECT_EQ(box->minimumSize(), QSize(272, 338));
    EXPECT_EQ(box->maximumSize(), QSize(272, 338));
}

TEST_F(AboutBoxTest, PanelIsAnEtchedFrame) {
    EXPECT_EQ(box->Panel1->frameShape(), QFrame::Box);
    EXPECT_EQ(box->Panel1->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(box->Panel1->lineWidth(), 1);
    EXPECT_EQ(box->Panel1->midLineWidth(), 0);
}

TEST_F(AboutBoxTest, OkIsTheDefaultButton) {
    EXPECT_EQ(box->OKButton->Caption(), "OK");
    EXPECT_TRUE(box->OKButton->isDefault());
}

TEST_F(AboutBoxTest, LabelsUseTheBoxFontAndLinksLookLikeLinks) {
    const QList<toolkit::TLabel*> plain = {box->ProductName, box->Version, box->Copyright,
                                           box->Comments,    box->Label1,  box->Label3};
    const QList<toolkit::TLabel*> links = {box->Label2, box->Label4};
    for (toolkit::TLabel* label : plain + links) {
        SCOPED_TRACE(label->objectName().toStdString());
        const bool link = links.contains(label);
        EXPECT_EQ(label->font().family(), "MS Sans Serif");
        EXPECT_EQ(label->font().pixelSize(), 11);
        EXPECT_EQ(label->font().underline(), link);
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText) ==
                      QColor(Qt::blue),
                  link);
        EXPECT_EQ(label->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

TEST_F(AboutBoxTest, TextsHaveTheirForms) {
    EXPECT_EQ(box->ProductName->Caption(), "Рассветник :)");
    EXPECT_EQ(box->Label1->Caption(), "Сайт автора:");
    EXPECT_EQ(box->Label3->Caption(), "Написать письмо:");
    EXPECT_TRUE(box->Copyright->Caption().contains(QRegularExpression("^© \\d{4} \\S")));

    // A dedication ending in ":)", 129 spaces, then the notice.
    const QString comments = box->Comments->Caption();
    const qsizetype run = comments.indexOf(QString(129, u' '));
    ASSERT_GT(run, 0);
    EXPECT_TRUE(comments.left(run).endsWith(":)"));
    EXPECT_FALSE(comments.left(run).contains("  "));
    ASSERT_LT(run + 129, comments.size());
    EXPECT_NE(comments[run + 129], u' ');
    EXPECT_TRUE(box->Comments->wordWrap());
}

TEST_F(AboutBoxTest, CommentsWrapPutsTheNoticeOnANewLineWithinTheLabel) {
    const QString text = box->Comments->Caption();
    const qsizetype notice = text.indexOf(QString(129, u' ')) + 129;

    QTextLayout layout(text, box->Comments->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    bool noticeStartsALine = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(237);
        noticeStartsALine = noticeStartsALine || line.textStart() == notice;
    }
    layout.endLayout();
    EXPECT_TRUE(noticeStartsALine);
    EXPECT_LE(box->Comments->heightForWidth(237), 91);
}

TEST_F(AboutBoxTest, NoCaptionIsClipped) {
    for (QLabel* label : {static_cast<QLabel*>(box->ProductName),
                          static_cast<QLabel*>(box->Version), static_cast<QLabel*>(box->Copyright),
                          static_cast<QLabel*>(box->Label1), static_cast<QLabel*>(box->Label2),
                          static_cast<QLabel*>(box->Label3), static_cast<QLabel*>(box->Label4)}) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QPoint ink = testing_support::InkExtent(label->font(), label->text());
        EXPECT_LT(ink.x(), label->width());
        EXPECT_LT(ink.y(), label->height());
    }
}
