#include "ProfileFolder.h"

#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "toolkit/Application.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Exception.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <vector>

namespace {
using settings_test::kWakeUp1251;

// A main window over a temporary profile folder. The handlers the settings set off
// are the real ones, counted on the way; the autostart handler is only recorded, so
// no test writes a machine-wide entry.
class Configuration : public settings_test::ProfileFolderTest {
protected:
    void SetUp() override {
        ProfileFolderTest::SetUp();
        savedXdg_ = qgetenv("XDG_CONFIG_DIRS");
        savedPulse_ = qgetenv("PULSE_SERVER");
        qputenv("XDG_CONFIG_DIRS", TempPath("xdg").toLocal8Bit());
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        services->errorBox = [this](const QString& caption, const QString& text) {
            errorBoxes.push_back({caption, text});
        };
        NewForm();
    }

    void TearDown() override {
        form.reset();
        Form1 = nullptr;
        restoreEnv("XDG_CONFIG_DIRS", savedXdg_);
        restoreEnv("PULSE_SERVER", savedPulse_);
        ProfileFolderTest::TearDown();
    }

    void NewForm() {
        form.reset();
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        runs.clear();
        TForm1* f = form.get();
        // Each handler counts its runs, then does its work (the autostart entry's excepted).
        const auto counted = [this, f](const char* name, void (TForm1::*handler)()) {
            return [this, f, name, handler] {
                ++runs[name];
                if (handler)
                    (f->*handler)();
            };
        };
        f->SpinEdit1->OnChange = counted("SpinEdit1Change", &TForm1::SpinEdit1Change);
        f->SpinEdit2->OnChange = counted("SpinEdit2Change", &TForm1::SpinEdit2Change);
        f->CheckBox1->OnClick = counted("CheckBox1Click", nullptr);
        f->CheckBox2->OnClick = counted("CheckBox2Click", &TForm1::CheckBox2Click);
        f->CheckBox3->OnClick = counted("CheckBox3Click", &TForm1::CheckBox3Click);
    }

    // A fresh window that loads the given file.
    void Load(const QByteArray& file) {
        NewForm();
        WriteIni(file);
        form->LoadConfiguration();
    }

    bool Armed() const {
        return form->CheckBox3->Checked() && form->Timer1->Enabled() &&
               form->N3->Caption() == QStringLiteral("Выключить");
    }

    struct Box {
        QString caption;
        QString text;
    };

    testing_support::ScopedManualClock clock; // before the form: its timer uses it
    std::unique_ptr<TForm1> form;
    std::vector<Box> errorBoxes;
    std::map<std::string, int> runs;

private:
    static void restoreEnv(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray savedXdg_;
    QByteArray savedPulse_;
};

TEST_F(Configuration, NoFileRunsNothingAndKeepsTheLayout) {
    form->LoadConfiguration();
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(form->SpinEdit1->Value(), 0);
    EXPECT_EQ(form->SpinEdit2->Value(), 0);
    EXPECT_EQ(form->Label1->Caption(), "часов");
    EXPECT_EQ(form->Label2->Caption(), "минут");
    for (auto* box :
         {form->CheckBox1, form->CheckBox2, form->CheckBox3, form->CheckBox4, form->CheckBox5})
        EXPECT_FALSE(box->Checked()) << box->objectName().toStdString();
    EXPECT_EQ(form->Edit1->Text(), "");
    EXPECT_EQ(form->Edit2->Text(), "Вставай!!!");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->N3->Caption(), "Включить");
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_FALSE(form->CheckBox4->isEnabled());
    EXPECT_TRUE(errorBoxes.empty());
    EXPECT_TRUE(FolderEntries().isEmpty()) << "loading writes nothing";
}

TEST_F(Configuration, LaidOutValuesRunNothing) {
    Load("[WakeTime]\r\nHour=0\r\nMin=0\r\n[Common]\r\nWakeEnabled=0\r\nAutoStart=0\r\n"
         "PlaySound=0\r\nSndFileName=\r\nRestoreSound=0\r\nMessage=Вставай!!!\r\nisCyclic=0\r\n");
    EXPECT_TRUE(runs.empty());
}

TEST_F(Configuration, FirstSaveWritesTheElevenLines) {
    form->SpinEdit1->SetValue(7);
    form->SpinEdit2->SetValue(30);
    form->CheckBox3->SetChecked(true);
    form->CheckBox2->SetChecked(true);
    form->Edit1->SetText("C:\\Sounds\\ring.wav");
    form->CheckBox5->SetChecked(true);
    form->CheckBox4->SetChecked(true);
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), "[WakeTime]\r\n"
                         "Hour=7\r\n"
                         "Min=30\r\n"
                         "[Common]\r\n"
                         "WakeEnabled=1\r\n"
                         "AutoStart=0\r\n"
                         "PlaySound=1\r\n"
                         "SndFileName=C:\\Sounds\\ring.wav\r\n"
                         "RestoreSound=1\r\n"
                         "Message=Вставай!!!\r\n"
                         "isCyclic=1\r\n");
    EXPECT_EQ(FolderEntries(), QStringList{"sleeper.ini"});
}

TEST_F(Configuration, SavingRewritesOnlyTheKeyLines) {
    const QByteArray before = ";  Dawnling settings, edited by hand\r\n"
                              "\r\n"
                              "[Other]\r\n"
                              "Hour=99\r\n"
                              "[ wAkEtImE ]\r\n"
                              "  hour =  7 \r\n"
                              "Extra=keep me\r\n"
                              "min\t=\t30\r\n"
                              "[Common]\n"
                              "WakeEnabled=1\n"
                              "AutoStart=0\r\n"
                              "; PlaySound=0\r\n"
                              "PlaySound = 1\r\n"
                              "SndFileName=  'C:\\Sounds\\ring.wav'  \r\n"
                              "RestoreSound=0\r\n"
                              "Message=  Подъём, соня!  \r\n"
                              "isCyclic=yes\r\n"
                              "Unknown=value\r\n"
                              "\r\n"
                              "[Tail]\r\n"
                              "x=y";
    Load(before);
    EXPECT_EQ(form->SpinEdit1->Value(), 7);
    EXPECT_EQ(form->SpinEdit2->Value(), 30);
    EXPECT_TRUE(Armed());
    EXPECT_TRUE(form->CheckBox2->Checked());
    EXPECT_EQ(form->Edit1->Text(), "C:\\Sounds\\ring.wav");
    EXPECT_EQ(form->Edit2->Text(), "Подъём, соня!");
    EXPECT_FALSE(form->CheckBox4->Checked());

    form->SpinEdit2->SetValue(45);
    form->CheckBox5->SetChecked(true);
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), ";  Dawnling settings, edited by hand\r\n"
                         "\r\n"
                         "[Other]\r\n"
                         "Hour=99\r\n"
                         "[ wAkEtImE ]\r\n"
                         "hour=7\r\n"
                         "Extra=keep me\r\n"
                         "min=45\r\n"
                         "[Common]\n"
                         "WakeEnabled=1\n"
                         "AutoStart=0\r\n"
                         "; PlaySound=0\r\n"
                         "PlaySound=1\r\n"
                         "SndFileName=C:\\Sounds\\ring.wav\r\n"
                         "RestoreSound=1\r\n"
                         "Message=Подъём, соня!\r\n"
                         "isCyclic=0\r\n"
                         "Unknown=value\r\n"
                         "\r\n"
                         "[Tail]\r\n"
                         "x=y");
}

TEST_F(Configuration, MissingKeysAreAddedToTheirSections) {
    Load("[Common]\r\nMessage=Hi\r\n[Mine]\r\nk=v\r\n");
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), "[Common]\r\nMessage=Hi\r\nWakeEnabled=0\r\nAutoStart=0\r\nPlaySound=0\r\n"
                         "SndFileName=\r\nRestoreSound=0\r\nisCyclic=0\r\n[Mine]\r\nk=v\r\n"
                         "[WakeTime]\r\nHour=0\r\nMin=0\r\n");
}

TEST_F(Configuration, SaveWritesHandWrittenValuesInTheirOwnForm) {
    Load("[WakeTime]\r\nHour=0x0A\r\nMin=007\r\n[Common]\r\nWakeEnabled=yes\r\nPlaySound=2\r\n"
         "RestoreSound=-1\r\nisCyclic=true\r\n");
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), "[WakeTime]\r\nHour=10\r\nMin=7\r\n[Common]\r\nWakeEnabled=0\r\n"
                         "PlaySound=1\r\nRestoreSound=1\r\nisCyclic=0\r\nAutoStart=0\r\n"
                         "SndFileName=\r\nMessage=Вставай!!!\r\n");
}

TEST_F(Configuration, SavedSettingsLoadBack) {
    const QString longMessage = "A message far longer than the thirty-two typed characters";
    form->SpinEdit1->SetValue(21);
    form->SpinEdit2->SetValue(5);
    form->CheckBox2->SetChecked(true);
    form->Edit1->SetText("/home/user/Звуки/ring.wav");
    form->CheckBox4->SetChecked(true);
    form->Edit2->SetText(longMessage);
    form->SaveConfiguration();

    NewForm();
    form->LoadConfiguration();
    EXPECT_EQ(form->SpinEdit1->Value(), 21);
    EXPECT_EQ(form->Label1->Caption(), "час");
    EXPECT_EQ(form->SpinEdit2->Value(), 5);
    EXPECT_EQ(form->Label2->Caption(), "минут");
    EXPECT_FALSE(Armed());
    EXPECT_TRUE(form->CheckBox2->Checked());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_TRUE(form->CheckBox4->isEnabled());
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_EQ(form->Edit1->Text(), "/home/user/Звуки/ring.wav");
    EXPECT_EQ(form->Edit2->Text(), longMessage);
}

TEST_F(Configuration, TheFileIsOpenedOnceForAllItsKeys) {
    form->SpinEdit1->SetValue(21);
    form->CheckBox2->SetChecked(true);
    form->Edit2->SetText("Пора");
    form->SaveConfiguration();

    // Every open of the file, by anyone, as the file system reports it (with the closes
    // between, so that no two opens in a row are merged into one event).
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(
        inotify_add_watch(watch, IniPath().toLocal8Bit().constData(), IN_OPEN | IN_CLOSE_NOWRITE),
        0);
    NewForm();
    form->LoadConfiguration();
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* e = events; e < events + n;
             e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len)
            opens += (reinterpret_cast<inotify_event*>(e)->mask & IN_OPEN) != 0;
    close(watch);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(form->SpinEdit1->Value(), 21);
    EXPECT_TRUE(form->CheckBox2->Checked());
    EXPECT_EQ(form->Edit2->Text(), "Пора");
}

struct HourCase {
    QByteArray text;
    int value;
    QString word;
};

TEST_F(Configuration, HourIsConvertedThenClampedAndWrapped) {
    const std::vector<HourCase> cases = {
        {"0x0A", 10, "часов"}, {"$0a", 10, "часов"},  {"x0A", 10, "часов"}, {"+10", 10, "часов"},
        {"10a", 0, "часов"},   {"ten", 0, "часов"},   {"--5", 0, "часов"},  {"- 5", 0, "часов"},
        {"", 0, "часов"},      {"99", 0, "часов"},    {"24", 0, "часов"},   {"23", 23, "часа"},
        {"1", 1, "час"},       {" 007 ", 7, "часов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Load("[WakeTime]\r\nHour=" + c.text + "\r\n");
        EXPECT_EQ(form->SpinEdit1->Value(), c.value);
        EXPECT_EQ(form->Label1->Caption(), c.word);
    }
}

TEST_F(Configuration, NegativeHourIsClampedWithoutAnyHandler) {
    Load("[WakeTime]\r\nHour=-3\r\n");
    EXPECT_EQ(form->SpinEdit1->Value(), 0);
    EXPECT_EQ(form->SpinEdit1->Text(), "0");
    EXPECT_TRUE(runs.empty());
}

struct TimeCase {
    QByteArray file;
    int hour;
    int minute;
    QString hourWord;
    QString minuteWord;
};

TEST_F(Configuration, MinuteCarriesIntoTheLoadedHour) {
    const std::vector<TimeCase> cases = {
        {"Hour=23\r\nMin=60", 0, 0, "часов", "минут"},
        {"Hour=7\r\nMin=75", 8, 0, "часов", "минут"},
        {"Hour=7\r\nMin=30", 7, 30, "часов", "минут"},
        {"Hour=22\r\nMin=$22", 22, 34, "часа", "минуты"},
        {"Min=60", 1, 0, "час", "минут"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        Load("[WakeTime]\r\n" + c.file + "\r\n");
        EXPECT_EQ(form->SpinEdit1->Value(), c.hour);
        EXPECT_EQ(form->SpinEdit2->Value(), c.minute);
        EXPECT_EQ(form->Label1->Caption(), c.hourWord);
        EXPECT_EQ(form->Label2->Caption(), c.minuteWord);
    }
}

TEST_F(Configuration, StoredFlagArmsWhenItsNumberIsNotZero) {
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {"1", true}, {"2", true},     {"-1", true},   {"$FFFFFFFF", true}, {"0", false},
        {"", false}, {"true", false}, {"yes", false}, {"0x0", false},
    };
    for (const auto& [text, armed] : cases) {
        SCOPED_TRACE(text.toStdString());
        Load("[Common]\r\nWakeEnabled=" + text + "\r\n");
        EXPECT_EQ(Armed(), armed);
        EXPECT_EQ(runs["CheckBox3Click"], armed ? 1 : 0);
        if (!armed) {
            EXPECT_FALSE(form->Timer1->Enabled());
            EXPECT_EQ(form->N3->Caption(), "Включить");
        }
    }
}

TEST_F(Configuration, CyclicWithoutSoundIsTickedButStaysDisabled) {
    Load("[Common]\r\nPlaySound=0\r\nisCyclic=1\r\n");
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_FALSE(form->CheckBox4->isEnabled());
    EXPECT_FALSE(form->Button1->isEnabled());
    EXPECT_EQ(runs["CheckBox2Click"], 0);
}

TEST_F(Configuration, NamesInOtherLetterCaseAreFound) {
    Load("[waketime]\r\nhour=5\r\nMIN=9\r\n[COMMON]\r\nwakeenabled=1\r\nMESSAGE=Hi\r\n"
         "iscyclic=1\r\n");
    EXPECT_EQ(form->SpinEdit1->Value(), 5);
    EXPECT_EQ(form->SpinEdit2->Value(), 9);
    EXPECT_TRUE(Armed());
    EXPECT_EQ(form->Edit2->Text(), "Hi");
    EXPECT_TRUE(form->CheckBox4->Checked());
}

TEST_F(Configuration, LongSoundFileNameLoadsAndSavesAsItsFirst2047Characters) {
    const QByteArray name = "/" + QByteArray(2999, 'a');
    Load("[Common]\r\nSndFileName=" + name + "\r\n");
    EXPECT_EQ(form->Edit1->Text(), QString::fromLatin1(name.left(2047)));
    form->SaveConfiguration();
    EXPECT_TRUE(ReadIni().startsWith("[Common]\r\nSndFileName=" + name.left(2047) + "\r\n"));
}

TEST_F(Configuration, MessageForms) {
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"[Common]\r\nMessage=\r\n", ""},
        {"[Common]\r\nMessage=   \r\n", ""},
        {"[Common]\r\nOther=1\r\n", "Вставай!!!"},
        {"[Common]\r\nMessage='Hi'\r\n", "Hi"},
        {"[Common]\r\nMessage=\"Hi\"\r\n", "Hi"},
        {"[Common]\r\nMessage=  Hi there  \r\n", "Hi there"},
    };
    for (const auto& [file, message] : cases) {
        SCOPED_TRACE(file.toStdString());
        Load(file);
        EXPECT_EQ(form->Edit2->Text(), message);
    }
}

TEST_F(Configuration, Windows1251FileLoadsAndKeepsItsCodePage) {
    const QByteArray stored =
        "[WakeTime]\r\nHour=6\r\nMin=45\r\n[Common]\r\nWakeEnabled=1\r\n"
        "AutoStart=0\r\nPlaySound=1\r\nSndFileName=C:\\\xC7\xE2\xF3\xEA.wav\r\n"
        "RestoreSound=1\r\nMessage=" +
        kWakeUp1251 + "\r\nisCyclic=0\r\n";
    Load(stored);
    EXPECT_EQ(form->Edit2->Text(), "Вставай!!!");
    EXPECT_EQ(form->Edit1->Text(), "C:\\Звук.wav");
    EXPECT_EQ(form->SpinEdit1->Value(), 6);
    EXPECT_EQ(form->SpinEdit2->Value(), 45);
    EXPECT_TRUE(Armed());
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), stored) << "unchanged values keep every byte";

    form->Edit2->SetText("Подъём!");
    form->SaveConfiguration();
    NewForm();
    form->LoadConfiguration();
    EXPECT_EQ(form->Edit2->Text(), "Подъём!");
    EXPECT_EQ(form->Edit1->Text(), "C:\\Звук.wav");
}

TEST_F(Configuration, StoredAutoStartRunsItsHandlerEveryStart) {
    Load("[Common]\r\nAutoStart=1\r\n");
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_EQ(runs["CheckBox1Click"], 1);
    Load("[Common]\r\nAutoStart=0\r\n");
    EXPECT_EQ(runs["CheckBox1Click"], 0);
}

// An error in a handler set off while loading is reported once and loading goes on, so
// no stored value is left unread (and then overwritten at exit).
TEST_F(Configuration, ErrorWhileLoadingIsShownOnceAndEveryLaterKeyLoads) {
    WriteIni("[WakeTime]\r\nHour=6\r\nMin=15\r\n[Common]\r\nWakeEnabled=1\r\nAutoStart=1\r\n"
             "PlaySound=1\r\nSndFileName=/snd/ring.wav\r\nRestoreSound=1\r\nMessage=Up!\r\n"
             "isCyclic=1\r\n");
    form->CheckBox1->OnClick = [] {
        throw toolkit::ERegistryException(
            "Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    };
    form->FormCreate();

    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].text,
              "Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run.");
    EXPECT_TRUE(form->CheckBox1->Checked()) << "the box keeps its new state";
    EXPECT_EQ(form->SpinEdit1->Value(), 6);
    EXPECT_EQ(form->SpinEdit2->Value(), 15);
    EXPECT_TRUE(Armed());
    EXPECT_TRUE(form->CheckBox2->Checked());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->Edit1->Text(), "/snd/ring.wav");
    EXPECT_TRUE(form->CheckBox5->Checked());
    EXPECT_EQ(form->Edit2->Text(), "Up!");
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_EQ(form->Caption(), "Рассветник v0.1 alpha") << "the later start-up steps ran";

    // And the exit stores what was loaded.
    const QByteArray stored = ReadIni();
    form->SaveConfiguration();
    EXPECT_EQ(ReadIni(), stored);
}

// The whole shutdown path: the application destroys the window, FormDestroy's save
// fails, the error box shows once, the file keeps its previous values.
TEST_F(Configuration, UnwritableFileAtExitShowsTheErrorBoxAndKeepsTheFile) {
    const QByteArray old = "[WakeTime]\r\nHour=7\r\nMin=30\r\n[Common]\r\nMessage=old\r\n";
    WriteIni(old);
    form.reset();
    Form1 = nullptr;

    toolkit::TApplication app;
    app.CreateForm(Form1); // runs FormCreate, which loads
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->SpinEdit1->Value(), 7);
    Form1->SpinEdit1->SetValue(9);
    Form1->Edit2->SetText("new");

    settings_test::UnwritableFolder locked(Folder());
    if (!locked.Ok())
        GTEST_SKIP() << locked.Why().toStdString();
    app.DestroyForms();
    Form1 = nullptr;

    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].text, "Unable to write to sleeper.ini.");
    EXPECT_EQ(errorBoxes[0].caption, app.Title());
    EXPECT_EQ(ReadIni(), old);
}

TEST_F(Configuration, FolderThatCannotBeCreatedGivesTheErrorBoxAtExit) {
    settings_test::WriteFile(TempPath("var"), "a file where the folder should be");
    toolkit::Dispatch([this] { form->SaveConfiguration(); });
    ASSERT_EQ(errorBoxes.size(), 1u);
    EXPECT_EQ(errorBoxes[0].text, "Unable to write to sleeper.ini.");
}

} // namespace
