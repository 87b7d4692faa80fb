#include "about/Unit2.h"
#include "app/Unit1.h"
#include "support/Recorders.h"
#include "support/ScopedServices.h"
#include "toolkit/Application.h"
#include "toolkit/Exception.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct ControlRow {
    const char* name;
    const char* parent;
    QRect geometry;
    QString caption; // empty: not checked
    bool enabled;
    int tab; // -1: not in the keyboard order
};

// The main window's layout at 96 dpi; left and top relative to the parent.
const ControlRow kControls[] = {
    {"GroupBox1", "Form1", {8, 8, 233, 65}, "Время срабатывания", true, 0},
    {"Label1", "GroupBox1", {80, 32, 29, 13}, "часов", true, -1},
    {"Label2", "GroupBox1", {184, 32, 30, 13}, "минут", true, -1},
    {"SpinEdit1", "GroupBox1", {16, 24, 57, 22}, "0", true, 0},
    {"SpinEdit2", "GroupBox1", {120, 24, 57, 22}, "0", true, 1},
    {"GroupBox2", "Form1", {8, 104, 233, 257}, "Настройки", true, 1},
    {"CheckBox1", "GroupBox2", {16, 24, 185, 17}, "Запускаться вместе с Windows", true, 0},
    {"CheckBox2", "GroupBox2", {16, 48, 169, 17}, "Проигрывать звуковой файл", true, 1},
    {"Edit1", "GroupBox2", {16, 72, 177, 21}, "", false, 2},
    {"Button1", "GroupBox2", {192, 72, 25, 21}, "...", false, 3},
    {"CheckBox4", "GroupBox2", {16, 104, 153, 17}, "Проигрывать циклически", false, 6},
    {"Label4", "GroupBox2", {8, 128, 55, 13}, "Громкость", true, -1},
    {"TrackBar1", "GroupBox2", {8, 144, 209, 25}, "", true, 5},
    {"CheckBox5", "GroupBox2", {16, 176, 169, 17}, "Восстанавливать громкость", true, 7},
    {"Label3", "GroupBox2", {8, 200, 58, 13}, "Сообщение", true, -1},
    {"Edit2", "GroupBox2", {16, 216, 201, 21}, "Вставай!!!", true, 4},
    {"CheckBox3", "Form1", {24, 80, 137, 17}, "Включить будильник", true, 2},
    {"Button2", "Form1", {248, 112, 73, 81}, "О программе", true, 3},
    {"Button3", "Form1", {248, 200, 73, 81}, "Свернуть", true, 4},
    {"Button4", "Form1", {248, 288, 73, 73}, "Выход", true, 5},
};

QString captionOf(QWidget* w) {
    if (auto* c = qobject_cast<toolkit::TGroupBox*>(w))
        return c->Caption();
    if (auto* c = qobject_cast<toolkit::TLabel*>(w))
        return c->Caption();
    if (auto* c = qobject_cast<toolkit::TCheckBox*>(w))
        return c->Caption();
    if (auto* c = qobject_cast<toolkit::TEdit*>(w))
        return c->Text();
    if (auto* c = qobject_cast<toolkit::TButton*>(w))
        return c->Caption();
    if (auto* c = qobject_cast<toolkit::TSpinEdit*>(w))
        return c->Text();
    return {};
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    void TearDown() override { Form1 = nullptr; }

    QWidget* control(const char* name) { return form->findChild<QWidget*>(name); }

    std::unique_ptr<TForm1> form;
};

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
    for (const auto& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(row.name);
        ASSERT_NE(w, nullptr);
        const QString parent = w->parentWidget() == form.get() ? QStringLiteral("Form1")
                                                               : w->parentWidget()->objectName();
        EXPECT_EQ(parent, row.parent);
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_EQ(captionOf(w), row.caption);
        EXPECT_EQ(w->isEnabled(), row.enabled);
        if (row.tab >= 0) {
            EXPECT_EQ(w->property("TabOrder").toInt(), row.tab);
        }
    }
}

TEST_F(MainWindow, KeyboardOrderFollowsTabOrderWithinEachParent) {
    // The focus chain visits each parent's controls by their tab index, group boxes
    // standing for the controls they hold.
    const QStringList expected = {"SpinEdit1", "SpinEdit2", "CheckBox1", "CheckBox2", "Edit1",
                                  "Button1",   "Edit2",     "TrackBar1", "CheckBox4", "CheckBox5",
                                  "CheckBox3", "Button2",   "Button3",   "Button4"};
    QStringList chain;
    QWidget* w = control("SpinEdit1");
    for (int i = 0; i < 200 && chain.size() < expected.size(); ++i) {
        QWidget* named = w;
        while (named && !expected.contains(named->objectName()))
            named = named->parentWidget();
        if (named && (chain.isEmpty() || chain.back() != named->objectName()) &&
            !chain.contains(named->objectName()))
            chain << named->objectName();
        w = w->nextInFocusChain();
    }
    EXPECT_EQ(chain, expected);
}

TEST_F(MainWindow, WindowHasFixedSizePlaceAndOnlyAMinimiseBox) {
    EXPECT_EQ(form->size(), QSize(325, 374));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->pos(), QPoint(192, 107));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_TRUE(form->Caption().isEmpty()) << "the title is set by start-up";
}

TEST_F(MainWindow, ComponentsWithoutAPlace) {
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 10000);
    const auto actions = form->PopupMenu1->actions();
    ASSERT_EQ(actions.size(), 4);
    const QStringList captions = {"О Программе...", "Свернуть", "Включить", "Выход"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(actions[i]->text(), captions[i]);
    EXPECT_EQ(actions[0], form->N1);
    EXPECT_EQ(actions[3], form->N4);
    EXPECT_EQ(form->OpenDialog1->Filter, "WAVE|*.wav");
    EXPECT_EQ(form->SpinEdit1->MaxValue(), 24);
    EXPECT_EQ(form->SpinEdit2->MaxValue(), 60);
    EXPECT_FALSE(form->SpinEdit1->EditorEnabled());
    EXPECT_EQ(form->TrackBar1->Max(), 60000);
    EXPECT_EQ(form->Edit2->MaxLength(), 32);
}

TEST_F(MainWindow, StartUpSetsTheTitle) {
    form->FormCreate();
    EXPECT_EQ(form->Caption(), "Рассветник v0.1 alpha");
}

TEST_F(MainWindow, PlaySoundOptionEnablesChooserAndLoopButLeavesTheirValues) {
    form->Edit1->SetText("/tmp/ring.wav");
    form->CheckBox4->SetChecked(true);

    form->CheckBox2->SetChecked(true);
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->CheckBox4->isEnabled());
    EXPECT_FALSE(form->Edit1->isEnabled()) << "Edit1 only shows the path";

    form->CheckBox2->SetChecked(false);
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->CheckBox4->isEnabled());
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_EQ(form->Edit1->Text(), "/tmp/ring.wav");
}

class FileDialogAnswer {
public:
    explicit FileDialogAnswer(std::vector<std::optional<QString>> answers)
        : answers_(std::move(answers)) {
        services_->openFileDialog = [this](const QString& initial) {
            initialNames.push_back(initial);
            auto a = answers_.front();
            answers_.erase(answers_.begin());
            return a;
        };
    }
    std::vector<QString> initialNames;

private:
    std::vector<std::optional<QString>> answers_;
    testing_support::ScopedServices services_;
};

TEST_F(MainWindow, FileChooserSetsPathOnConfirmAndRemembersItsOwnLastChoice) {
    form->CheckBox2->SetChecked(true);
    form->Edit1->SetText("/from/settings.wav");
    FileDialogAnswer dialog({std::nullopt, QString("/sounds/a.wav"), std::nullopt});

    form->Button1->Click(); // cancel
    EXPECT_EQ(form->Edit1->Text(), "/from/settings.wav");

    form->Button1->Click(); // confirm
    EXPECT_EQ(form->Edit1->Text(), "/sounds/a.wav");

    form->Edit1->SetText("/changed/elsewhere.wav");
    form->Button1->Click(); // cancel again
    EXPECT_EQ(form->Edit1->Text(), "/changed/elsewhere.wav");

    ASSERT_EQ(dialog.initialNames.size(), 3u);
    EXPECT_EQ(dialog.initialNames[0], "") << "the first opening starts empty, not with Edit1";
    EXPECT_EQ(dialog.initialNames[1], "");
    EXPECT_EQ(dialog.initialNames[2], "/sounds/a.wav") << "then with the file last chosen";
}

TEST_F(MainWindow, ChosenRelativePathBecomesFullPath) {
    form->CheckBox2->SetChecked(true);
    FileDialogAnswer dialog({QString("relative/ring.wav")});
    form->Button1->Click();
    EXPECT_TRUE(form->Edit1->Text().startsWith('/'));
    EXPECT_TRUE(form->Edit1->Text().endsWith("relative/ring.wav"));
}

// A file whose name would not come back from the settings file as it is, is refused
// with the error box; the field and the chooser keep the file chosen before.
TEST_F(MainWindow, FileChooserRefusesANameTheSettingsCannotHold) {
    const struct {
        const char* what;
        QString path;
    } refused[] = {
        {"a line break", "/sounds/Line one\nLine two.wav"},
        {"a carriage return", "/sounds/a\rb.wav"},
        {"a blank at the end", "/sounds/a.wav "},
        {"longer than the file keeps", "/" + QString(2100, u'x') + ".wav"},
    };
    form->CheckBox2->SetChecked(true);
    FileDialogAnswer dialog({QString("/sounds/kept.wav"), refused[0].path, refused[1].path,
                             refused[2].path, refused[3].path,
                             QString("/sounds/with 'quotes' and\ttab.wav")});
    testing_support::ErrorBoxRecorder boxes;
    form->Button1->Click();
    ASSERT_EQ(form->Edit1->Text(), "/sounds/kept.wav");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        form->Button1->Click();
        EXPECT_EQ(form->Edit1->Text(), "/sounds/kept.wav");
        EXPECT_EQ(form->OpenDialog1->FileName, "/sounds/kept.wav");
    }
    EXPECT_EQ(boxes.Texts(), QStringList(4, TForm1::kUnstorableSoundFile));
    form->Button1->Click();
    EXPECT_EQ(form->Edit1->Text(), "/sounds/with 'quotes' and\ttab.wav");
    ASSERT_EQ(dialog.initialNames.size(), 6u);
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(dialog.initialNames[i], "/sounds/kept.wav") << "opened again with the kept file";
}

TEST_F(MainWindow, HandlerErrorShowsBoxAndProgramGoesOn) {
    testing_support::ErrorBoxRecorder boxes;
    form->Button2->OnClick = [] { throw toolkit::Exception("Something failed"); };
    form->Button2->Click();
    EXPECT_EQ(boxes.Texts(), QStringList({"Something failed."}));
    // Other handlers still run afterwards.
    form->CheckBox2->SetChecked(true);
    EXPECT_TRUE(form->Button1->isEnabled());
}

} // namespace
