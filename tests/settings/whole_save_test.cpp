// A save is all or nothing: the nine keys reach the file in one replace, so a save killed
// at any point, or two copies saving at once, leave the file holding one whole save.
#include "ProfileFolder.h"

#include "app/Unit1.h"
#include "support/ManualClock.h"
#include "support/Recorders.h"
#include "toolkit/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Settings {
    const char* name;
    int hour;
    int minute;
    bool armed;
    bool autoStart;
    bool playSound;
    const char* soundFile;
    bool restore;
    const char* message;
    bool cyclic;
};

// Every key differs between A and B, so a file that mixes the two is neither.
const Settings kOld{"old", 6, 15, true, false, true, "/old.wav", false, "Old", false};
const Settings kA{"A", 7, 30, true, false, true, "/a.wav", true, "Подъём, A", true};
const Settings kB{"B", 22, 45, false, true, false, "/b.wav", false, "Sleep, B", false};

QByteArray flag(bool on) {
    return on ? "1" : "0";
}

// The settings file after a save of `s` over any file of this shape.
QByteArray fileOf(const Settings& s) {
    return "; shared by every user of the machine\r\n"
           "[WakeTime]\r\n"
           "Hour=" +
           QByteArray::number(s.hour) + "\r\nMin=" + QByteArray::number(s.minute) +
           "\r\n[Common]\r\nWakeEnabled=" + flag(s.armed) + "\r\nAutoStart=" + flag(s.autoStart) +
           "\r\nPlaySound=" + flag(s.playSound) + "\r\nSndFileName=" + s.soundFile +
           "\r\nRestoreSound=" + flag(s.restore) + "\r\nMessage=" + s.message +
           "\r\nisCyclic=" + flag(s.cyclic) + "\r\nUnknown=kept\r\n";
}

// Which whole save a file holds, or "a mix" when it is none of them.
std::string wholeSave(const QByteArray& file) {
    for (const Settings* s : {&kOld, &kA, &kB})
        if (file == fileOf(*s))
            return s->name;
    return "a mix: " + file.toStdString();
}

void apply(TForm1& form, const Settings& s) {
    form.SpinEdit1->SetValue(s.hour);
    form.SpinEdit2->SetValue(s.minute);
    form.CheckBox3->SetChecked(s.armed);
    form.CheckBox1->SetChecked(s.autoStart);
    form.CheckBox2->SetChecked(s.playSound);
    form.Edit1->SetText(QString::fromUtf8(s.soundFile));
    form.CheckBox5->SetChecked(s.restore);
    form.Edit2->SetText(QString::fromUtf8(s.message));
    form.CheckBox4->SetChecked(s.cyclic);
}

// A main window whose autostart option writes no entry, so only the settings file is
// written.
std::unique_ptr<TForm1> newForm() {
    auto form = std::make_unique<TForm1>();
    form->CheckBox1->OnClick = [] {};
    return form;
}

// ---------------------------------------------------------------------------
// The saving process: this test binary again, running only SaveChild.SavesAsTold, its
// orders in the environment.

constexpr char kFolderVariable[] = "DAWNLING_SAVE_FOLDER";
constexpr char kSettingsVariable[] = "DAWNLING_SAVE_SETTINGS"; // "A", "B" or "AB" in turn
constexpr char kTimesVariable[] = "DAWNLING_SAVE_TIMES";
constexpr char kKillVariable[] = "DAWNLING_SAVE_KILL";
constexpr char kWaitVariable[] = "DAWNLING_SAVE_WAIT";

// Where a save kills its own process.
constexpr char kKillAtName[] = "name";            // as the writer names its temporary file
constexpr char kKillWhileWriting[] = "write";     // part-way through writing it
constexpr char kKillBeforeReplace[] = "replace";  // the temporary complete, not yet renamed
constexpr char kKillAtSecondReplace[] = "second"; // where a later key's replace would come
constexpr char kKillAfterSave[] = "after";        // once the save has returned

TEST(SaveChild, SavesAsTold) {
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the whole-save tests";
    const QByteArray settings = qgetenv(kSettingsVariable);
    const QByteArray kill = qgetenv(kKillVariable);
    const int times = qEnvironmentVariableIntValue(kTimesVariable);
    ASSERT_FALSE(settings.isEmpty());

    testing_support::ScopedServices services;
    services->profileFolder = folder;
    int replaces = 0;
    if (kill == kKillAtName) {
        services->temporaryNames = [] {
            ::raise(SIGKILL);
            return QString();
        };
    } else if (kill == kKillBeforeReplace) {
        services->beforeReplace = [](const QString&) { ::raise(SIGKILL); };
    } else if (kill == kKillAtSecondReplace) {
        services->beforeReplace = [&replaces](const QString&) {
            if (++replaces == 2)
                ::raise(SIGKILL);
        };
    }
    auto form = newForm();

    if (qEnvironmentVariableIsSet(kWaitVariable)) {
        std::puts("ready");
        std::fflush(stdout);
        char line[16];
        ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    }
    if (kill == kKillWhileWriting) {
        // The file-size limit's signal ends the process at the write that crosses it.
        const struct rlimit noCore = {0, 0};
        const struct rlimit small = {40, 40};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    std::puts("saving");
    std::fflush(stdout);
    for (int i = 0; i < std::max(1, times); ++i) {
        apply(*form, settings[i % settings.size()] == 'A' ? kA : kB);
        form->SaveConfiguration();
    }
    if (!kill.isEmpty())
        ::raise(SIGKILL); // kAfterSave, and any point the save never reached
}

// One saving process.
class Saver {
public:
    struct Orders {
        QByteArray settings = "A";
        int times = 1;
        QByteArray kill;
        bool wait = false;
        std::optional<uid_t> user; // another user's process (root only)
    };

    Saver(const QString& folder, const QString& temporaryFolder, const Orders& orders) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kFolderVariable), folder);
        env.insert(QLatin1String(kSettingsVariable), QString::fromLatin1(orders.settings));
        env.insert(QLatin1String(kTimesVariable), QString::number(orders.times));
        env.insert(QLatin1String(kKillVariable), QString::fromLatin1(orders.kill));
        if (orders.wait)
            env.insert(QLatin1String(kWaitVariable), QStringLiteral("1"));
        // A killed child cannot remove its own temporary folders; they go where ours do.
        env.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process_.setProcessEnvironment(env);
        if (orders.user) {
            const uid_t user = *orders.user;
            process_.setChildProcessModifier([user] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(127);
            });
        }
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SaveChild.SavesAsTold")});
    }
    ~Saver() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

    // Waits until the child prints the line; false when it ends or takes too long.
    bool WaitForLine(const QByteArray& wanted) {
        for (int i = 0; i < 600; ++i) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                output_ += line + '\n';
                if (line == wanted)
                    return true;
            }
            if (process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
        }
        return false;
    }
    // Sent at once, not when the event loop next runs.
    void Go() {
        process_.write("go\n");
        process_.waitForBytesWritten(1000);
    }
    void Kill() { process_.kill(); }
    bool Finish() { return process_.waitForFinished(60000); }

    bool Crashed() const { return process_.exitStatus() == QProcess::CrashExit; }
    // The signal that ended it, or its exit code.
    int ExitCode() const { return process_.exitCode(); }
    std::string Output() {
        output_ += process_.readAllStandardOutput() + process_.readAllStandardError();
        return output_.toStdString();
    }

private:
    QProcess process_;
    QByteArray output_;
};

class WholeSave : public settings_test::ProfileFolderTest {
protected:
    void SetUp() override {
        ProfileFolderTest::SetUp();
        childTemporary_ = TempPath(QStringLiteral("child-tmp"));
        ASSERT_TRUE(QDir().mkpath(childTemporary_));
        ::chmod(QFile::encodeName(childTemporary_).constData(), 01777);
    }

    Saver::Orders orders(QByteArray settings, int times = 1) const {
        Saver::Orders o;
        o.settings = std::move(settings);
        o.times = times;
        return o;
    }
    std::unique_ptr<Saver> startSaver(const Saver::Orders& o) const {
        return std::make_unique<Saver>(Folder(), childTemporary_, o);
    }

    // Our temporary files in the profile folder.
    QStringList temporaries() const {
        QStringList found = FolderEntries();
        found.removeAll(QStringLiteral("sleeper.ini"));
        return found;
    }
    // Makes every temporary file look as old as one a writer killed two minutes ago left.
    void ageTemporaries() const {
        for (const QString& name : temporaries()) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Folder() + u'/' + name).constData(),
                                  times, AT_SYMLINK_NOFOLLOW),
                      0);
        }
    }
    // A save in this process, as the program saves at its end.
    void saveHere(const Settings& s) const {
        testing_support::ScopedManualClock clock;
        auto form = newForm();
        apply(*form, s);
        form->SaveConfiguration();
    }

private:
    QString childTemporary_;
};

TEST_F(WholeSave, OneSaveReplacesTheFileOnceAndTheOldFileStaysWholeUntilThen) {
    WriteIni(fileOf(kOld));
    int replaces = 0;
    services->beforeReplace = [&](const QString& temporary) {
        ++replaces;
        EXPECT_EQ(ReadIni(), fileOf(kOld));
        EXPECT_EQ(settings_test::ReadFile(temporary), fileOf(kA));
    };
    saveHere(kA);
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(ReadIni(), fileOf(kA));
    EXPECT_TRUE(temporaries().isEmpty());
}

// A message with a line break is saved as the field shows it, one line with a space for
// the break, and costs no other key.
TEST_F(WholeSave, AMessageWithALineBreakIsSavedAsShownWithTheRest) {
    WriteIni(fileOf(kOld));
    testing_support::ScopedManualClock clock;
    const testing_support::ErrorBoxRecorder errors;
    auto form = newForm();
    apply(*form, kA);
    form->Edit2->SetText(QStringLiteral("two\r\nlines"));
    toolkit::Dispatch([&] { form->SaveConfiguration(); });
    EXPECT_TRUE(errors.Texts().isEmpty()) << errors.Texts().join(u'|').toStdString();
    Settings shown = kA;
    shown.message = "two lines";
    EXPECT_EQ(ReadIni(), fileOf(shown));
    EXPECT_TRUE(temporaries().isEmpty());
}

// A file that cannot be written gets nothing of the save, and the error says so.
TEST_F(WholeSave, ASaveThatFailsWritesNothingOfIt) {
    WriteIni(fileOf(kOld));
    settings_test::UnwritableFolder locked(Folder());
    if (!locked.Ok())
        GTEST_SKIP() << locked.Why().toStdString();
    testing_support::ScopedManualClock clock;
    const testing_support::ErrorBoxRecorder errors;
    auto form = newForm();
    apply(*form, kA);
    toolkit::Dispatch([&] { form->SaveConfiguration(); });
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_EQ(errors.Texts()[0], "Unable to write to sleeper.ini.");
    EXPECT_EQ(ReadIni(), fileOf(kOld));
    EXPECT_TRUE(temporaries().isEmpty());
}

struct KillCase {
    const char* name;
    const char* point;
    int signal;
    const Settings* fileAfter;
    enum class Leftover { None, Partial, Whole } leftover;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeSaveKilled : public WholeSave, public ::testing::WithParamInterface<KillCase> {};

// A real process killed at each point of its save: the file holds the old save or the
// new one, whole; what it left behind goes at a later save once it is a minute old.
TEST_P(WholeSaveKilled, LeavesOneWholeSaveAndTheNextSavesTidyUp) {
    const KillCase& c = GetParam();
    WriteIni(fileOf(kOld));
    Saver::Orders o = orders("A");
    o.kill = c.point;
    auto saver = startSaver(o);
    ASSERT_TRUE(saver->Finish()) << saver->Output();
    ASSERT_TRUE(saver->Crashed()) << saver->Output();
    EXPECT_EQ(saver->ExitCode(), c.signal) << saver->Output();

    EXPECT_EQ(wholeSave(ReadIni()), c.fileAfter->name);
    const QStringList left = temporaries();
    switch (c.leftover) {
    case KillCase::Leftover::None:
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        break;
    case KillCase::Leftover::Partial:
    case KillCase::Leftover::Whole: {
        ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
        EXPECT_TRUE(left[0].startsWith(QStringLiteral(".sleeper.ini.")));
        const QByteArray bytes = settings_test::ReadFile(Folder() + u'/' + left[0]);
        if (c.leftover == KillCase::Leftover::Whole)
            EXPECT_EQ(bytes, fileOf(kA));
        else
            EXPECT_EQ(bytes, fileOf(kA).left(40));
        break;
    }
    }

    // A fresh temporary file may be a live writer's: the next save leaves it.
    saveHere(kB);
    EXPECT_EQ(ReadIni(), fileOf(kB));
    EXPECT_EQ(temporaries(), left);
    // A minute later it is a killed writer's: the next save removes it.
    ageTemporaries();
    saveHere(kA);
    EXPECT_EQ(ReadIni(), fileOf(kA));
    EXPECT_TRUE(temporaries().isEmpty());
}

using Leftover = KillCase::Leftover;

INSTANTIATE_TEST_SUITE_P(
    , WholeSaveKilled,
    ::testing::Values(
        KillCase{"AsItNamesItsTemporaryFile", kKillAtName, SIGKILL, &kOld, Leftover::None},
        KillCase{"WhileWritingItsTemporaryFile", kKillWhileWriting, SIGXFSZ, &kOld,
                 Leftover::Partial},
        KillCase{"BeforeTheReplace", kKillBeforeReplace, SIGKILL, &kOld, Leftover::Whole},
        KillCase{"WhereALaterKeysReplaceWouldCome", kKillAtSecondReplace, SIGKILL, &kA,
                 Leftover::None},
        KillCase{"AfterTheSave", kKillAfterSave, SIGKILL, &kA, Leftover::None}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGKILL at random moments of a process that saves A and B in turn, again and again.
TEST_F(WholeSave, KilledAtRandomMomentsTheFileIsAlwaysOneWholeSave) {
    constexpr int kTries = 40;
    WriteIni(fileOf(kOld));
    int insideASave = 0; // tries that left a temporary file: killed between its creation and rename
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto before = temporaries().size();
        // The first process kills itself inside its first save, its temporary file complete
        // and not yet renamed, so that one kill at least lands there whatever the timing;
        // the others are killed from here at a random moment.
        const bool killsItself = attempt == 1;
        Saver::Orders o = orders("AB", 1000000);
        if (killsItself)
            o.kill = kKillBeforeReplace;
        auto saver = startSaver(o);
        if (!killsItself) {
            ASSERT_TRUE(saver->WaitForLine("saving")) << saver->Output();
            QThread::usleep(QRandomGenerator::global()->bounded(30000));
            saver->Kill();
        }
        ASSERT_TRUE(saver->Finish());
        ASSERT_TRUE(saver->Crashed()) << saver->Output();
        const std::string held = wholeSave(ReadIni());
        ASSERT_TRUE(held == "old" || held == "A" || held == "B") << held;
        if (temporaries().size() > before)
            ++insideASave;
    }
    std::printf("%d of %d kills left a temporary file behind\n", insideASave, kTries);
    EXPECT_GT(insideASave, 0) << "no kill landed inside a save";
    ageTemporaries();
    saveHere(kB);
    EXPECT_EQ(ReadIni(), fileOf(kB));
    EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(u' ').toStdString();
}

struct TwoCopiesCase {
    const char* name;
    bool anotherUser;
};

void PrintTo(const TwoCopiesCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeSaveTwoCopies : public WholeSave, public ::testing::WithParamInterface<TwoCopiesCase> {};

// Two copies with different settings save at the same moment, in a folder both write
// to: the file ends with one whole save, and no temporary file is left.
TEST_P(WholeSaveTwoCopies, EndWithOneWholeSave) {
    constexpr int kRounds = 15;
    constexpr int kSaves = 10; // each, so the two overlap
    const TwoCopiesCase& c = GetParam();
    std::optional<uid_t> other;
    if (c.anotherUser) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root may run a copy as another user";
        other = 65534; // nobody
    }
    WriteIni(fileOf(kOld));
    // The shared folder is writable by every user, as /var/lib/dawnling is.
    for (const QString& part : {TempPath(QString()), TempPath("var"), TempPath("var/lib")})
        ASSERT_EQ(::chmod(QFile::encodeName(part).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Folder()).constData(), 0777), 0);
    int lastA = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        WriteIni(fileOf(kOld));
        Saver::Orders a = orders("A", kSaves);
        Saver::Orders b = orders("B", kSaves);
        a.wait = b.wait = true;
        b.user = other;
        auto first = startSaver(a);
        auto second = startSaver(b);
        ASSERT_TRUE(first->WaitForLine("ready")) << first->Output();
        ASSERT_TRUE(second->WaitForLine("ready")) << second->Output();
        // Either may start first.
        if (round % 2)
            std::swap(first, second);
        first->Go();
        second->Go();
        ASSERT_TRUE(first->Finish());
        ASSERT_TRUE(second->Finish());
        ASSERT_FALSE(first->Crashed()) << first->Output();
        ASSERT_FALSE(second->Crashed()) << second->Output();
        EXPECT_EQ(first->ExitCode(), 0) << first->Output();
        EXPECT_EQ(second->ExitCode(), 0) << second->Output();
        const std::string held = wholeSave(ReadIni());
        ASSERT_TRUE(held == "A" || held == "B") << held;
        lastA += held == "A";
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(u' ').toStdString();
    }
    std::printf("A saved last in %d of %d rounds\n", lastA, kRounds);
}

INSTANTIATE_TEST_SUITE_P(, WholeSaveTwoCopies,
                         ::testing::Values(TwoCopiesCase{"SameUser", false},
                                           TwoCopiesCase{"TwoUsers", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
