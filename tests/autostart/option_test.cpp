/*
 * Ticks and unticks the real form's CheckBox1 and checks what reaches the disk and the user. A
 * change of the box runs the form's handler, which writes or deletes the desktop entry, in the
 * user's own folder where the machine-wide one refuses; a failure ends up as text in boxes_. The
 * start-up tests reach the same handler through FormCreate and a settings file. Old entries,
 * blocked folders and stored settings must be in place before the box changes.
 */
#include "AutostartFixture.h"

#include "app/Unit1.h"
#include "platform/Profile.h"
#include "toolkit/Application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace {

// Expected where the machine-wide folder exists but the entry cannot be put into it; a folder that
// cannot be made gives kCreateKeyError instead.
const QString kSetDataError = QStringLiteral("Failed to set data for 'Dawnling'");

class AutoStartOption : public AutostartTest {
protected:
    // The form is built after the base set-up and destroyed before the base tear-down, so it lives
    // only while the fixture's folders and services are in force.
    void SetUp() override {
        AutostartTest::SetUp();
        form = std::make_unique<TForm1>();
    }
    void TearDown() override {
        form.reset();
        AutostartTest::TearDown();
    }

    // Setting the value the box already has is no change, so the handler does not run.
    void Tick(bool ticked) { form->CheckBox1->SetChecked(ticked); }

    // Without an Exec value this gives nullopt, which equals no list, so a comparison fails
    // cleanly instead of reading an empty optional.
    std::optional<QStringList> ExecArguments() {
        const auto exec = ExecValue(Entry());
        return exec ? ParseExec(*exec) : std::nullopt;
    }

    // An entry as another copy of the program, now moved away, left it.
    void WriteOldEntry() {
        // The path differs from the running test program's, so a rewritten entry can be told from
        // an untouched one.
        Write(Entry(), "[Desktop Entry]\nType=Application\nName=Dawnling\n"
                       "Exec=/old/place/dawnling\n");
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(AutoStartOption, TickWritesOneValidEntryForTheProgram) {
    Tick(true);

    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(Validate(Entry()), QString());
    const QString program = toolkit::TApplication::ExeName();
    ASSERT_FALSE(program.isEmpty());
    EXPECT_EQ(program, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // A list of one also shows that the entry passes the program no arguments.
    EXPECT_EQ(ExecArguments(), QStringList{program});
}

TEST_F(AutoStartOption, UntickDeletesOnlyTheEntry) {
    // The neighbour is there before the tick, so both the write and the delete have to spare it.
    Write(Folder() + QStringLiteral("/other.desktop"), "[Desktop Entry]\nType=Application\n"
                                                       "Name=Other\nExec=/usr/bin/other\n");
    Tick(true);
    Tick(false);

    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("other.desktop")});
    EXPECT_EQ(ExecValue(Folder() + QStringLiteral("/other.desktop")),
              QStringLiteral("/usr/bin/other"));
}

TEST_F(AutoStartOption, TickUntickTickLeavesOneEntry) {
    Tick(true);
    Tick(false);
    Tick(true);

    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(ExecArguments(), QStringList{toolkit::TApplication::ExeName()});
}

// Loading a stored AutoStart=1 ticks the box, which registers the program where it is now.
TEST_F(AutoStartOption, StoredTickRewritesEntryWithCurrentPath) {
    WriteOldEntry();
    Tick(true);

    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(ExecArguments(), QStringList{toolkit::TApplication::ExeName()});
}

// Loading AutoStart=0 leaves the box as it is: an entry made elsewhere stays.
TEST_F(AutoStartOption, StoredUntickLeavesEntryAlone) {
    WriteOldEntry();
    const QByteArray old = Read(Entry());
    // The box starts unticked, so nothing here may delete the entry.
    Tick(false);

    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(Read(Entry()), old);
}

// The error box only when neither the machine-wide nor the user's own folder takes the
// entry.
TEST_F(AutoStartOption, TickWithoutRightShowsErrorAndStaysTicked) {
    MakeFolderUncreatable();
    MakeUserFolderUncreatable();
    Tick(true);

    EXPECT_EQ(boxes_, QStringList{kCreateKeyError});
    EXPECT_TRUE(form->CheckBox1->Checked());
    // Only these two names may remain, so the failed attempts left nothing beside them. The extra
    // parentheses keep the macro from splitting at the comma inside the braces.
    EXPECT_EQ(Names(Path("")), (QStringList{QStringLiteral("file"), QStringLiteral("home")}));
}

// An ordinary user: the machine-wide folder refuses, the user's own entry starts the
// program for that user, and unticking takes it away. No error box either way.
TEST_F(AutoStartOption, WithoutMachineWideRightTheUsersOwnEntryFollowsTheBox) {
    MakeFolderUncreatable();
    Tick(true);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_EQ(Names(UserFolder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(Validate(UserEntry()), QString());
    EXPECT_EQ(ParseExec(ExecValue(UserEntry()).value_or(QString())),
              QStringList{toolkit::TApplication::ExeName()});

    Tick(false);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
    EXPECT_TRUE(Names(UserFolder()).isEmpty());
}

TEST_F(AutoStartOption, FailedEntryWriteShowsSetDataErrorAndStaysTicked) {
    // A folder under the entry's name: the new entry cannot be put in its place, nor in
    // the user's own folder.
    QDir().mkpath(Entry() + QStringLiteral("/inside"));
    MakeUserFolderUncreatable();
    Tick(true);

    // Both folders fail, the user's own because it cannot be made, yet the one message is about
    // the machine-wide failure.
    EXPECT_EQ(boxes_, QStringList{kSetDataError});
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")})
        << "no temporary file left behind";
    EXPECT_TRUE(QFileInfo(Entry() + QStringLiteral("/inside")).isDir());
}

TEST_F(AutoStartOption, UntickReportsNothing) {
    const struct {
        const char* what;
        bool uncreatable;
    } cases[] = {
        {"no entry", false},
        {"folder cannot be made", true},
    };
    // Both passes share one form, and each ends unticked so that the next tick is a real change.
    // The blocked folder comes last because nothing here unblocks it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.uncreatable)
            MakeFolderUncreatable();
        Tick(true);
        // In the first pass this leaves the untick nothing to delete. In the second the entry went
        // to the user's own folder, so there is nothing to remove here.
        QFile::remove(Entry());
        boxes_.clear();

        Tick(false);

        EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'\n').toStdString();
        EXPECT_FALSE(form->CheckBox1->Checked());
    }
}

TEST_F(AutoStartOption, UntickLeavesAFolderUnderTheEntryName) {
    // An empty folder is the harder case: the C library's remove() would delete it, but would
    // refuse one with contents.
    QDir().mkpath(Entry());
    Tick(true);
    boxes_.clear();
    Tick(false);

    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_TRUE(QFileInfo(Entry()).isDir());
}

// Start-up with a settings file: loading sets the box, and its handler does the rest.
class AutoStartAtStartUp : public AutoStartOption {
protected:
    // The form already exists at this point, but settings are read in FormCreate, so each test can
    // still store its file first.
    void SetUp() override {
        AutoStartOption::SetUp();
        services_->profileFolder = Path("settings");
    }
    void StoreAutoStart(const char* flag) {
        // The keys after AutoStart hold values that show up in the form, so loading that stops at
        // AutoStart is noticed.
        Write(Path("settings/sleeper.ini"),
              QByteArray("[Common]\r\nAutoStart=") + flag +
                  "\r\nPlaySound=1\r\nMessage=Later key\r\nisCyclic=1\r\n");
    }
};

TEST_F(AutoStartAtStartUp, StoredTickRewritesTheEntryWithTheCurrentPath) {
    WriteOldEntry();
    StoreAutoStart("1");
    form->FormCreate();
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(ExecArguments(), QStringList{toolkit::TApplication::ExeName()});
}

TEST_F(AutoStartAtStartUp, StoredUntickLeavesAnExistingEntryAlone) {
    WriteOldEntry();
    const QByteArray old = Read(Entry());
    StoreAutoStart("0");
    form->FormCreate();
    EXPECT_EQ(Read(Entry()), old);
}

TEST_F(AutoStartAtStartUp, NoRightShowsOneBoxAndTheRestOfStartUpStillHappens) {
    MakeFolderUncreatable();
    MakeUserFolderUncreatable();
    StoreAutoStart("1");
    // The handler's error must end in its box: an exception escaping from here would skip the
    // remaining keys and the caption.
    form->FormCreate();
    EXPECT_EQ(boxes_, QStringList{kCreateKeyError});
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_TRUE(form->CheckBox2->Checked()) << "keys after AutoStart are loaded";
    EXPECT_EQ(form->Edit2->Text(), "Later key");
    EXPECT_TRUE(form->CheckBox4->Checked());
    EXPECT_EQ(form->Caption(), "Рассветник v0.1 alpha") << "later start-up steps run";
}

} // namespace
