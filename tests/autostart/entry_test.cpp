#include "AutostartFixture.h"

#include "platform/Registry.h"
#include "system/AutoStart.h"
#include "toolkit/Dispatch.h"
#include "toolkit/Exception.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

namespace {

struct PathCase {
    const char* what;
    QString path;
    // The Exec value exactly as written to the file.
    QString exec;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.what;
}

// Paths that need quoting or escaping, and how each must be written. Every one has to read
// back as exactly itself.
const PathCase kPaths[] = {
    {"plain", QStringLiteral("/usr/bin/dawnling"), QStringLiteral("/usr/bin/dawnling")},
    {"space", QStringLiteral("/opt/My Programs/dawnling"),
     QStringLiteral("\"/opt/My Programs/dawnling\"")},
    {"double quote", QStringLiteral("/opt/a\"b/dawnling"),
     QStringLiteral("\"/opt/a\\\\\"b/dawnling\"")},
    {"single quote", QStringLiteral("/opt/it's/dawnling"),
     QStringLiteral("\"/opt/it's/dawnling\"")},
    {"dollar", QStringLiteral("/opt/$HOME/dawnling"),
     QStringLiteral("\"/opt/\\\\$HOME/dawnling\"")},
    {"backquote", QStringLiteral("/opt/`id`/dawnling"),
     QStringLiteral("\"/opt/\\\\`id\\\\`/dawnling\"")},
    // A literal backslash inside quotes takes four in the file.
    {"backslash", QStringLiteral("/opt/a\\b/dawnling"),
     QStringLiteral("\"/opt/a\\\\\\\\b/dawnling\"")},
    {"percent", QStringLiteral("/opt/100%/dawnling"), QStringLiteral("/opt/100%%/dawnling")},
    {"field code lookalike", QStringLiteral("/opt/%f %u/dawnling"),
     QStringLiteral("\"/opt/%%f %%u/dawnling\"")},
    {"shell operators", QStringLiteral("/opt/a;b&c|d>e<f/dawnling"),
     QStringLiteral("\"/opt/a;b&c|d>e<f/dawnling\"")},
    {"globs and comment", QStringLiteral("/opt/*?#~(x)/dawnling"),
     QStringLiteral("\"/opt/*?#~(x)/dawnling\"")},
    {"equals sign", QStringLiteral("/opt/a=b/dawnling"), QStringLiteral("/opt/a=b/dawnling")},
    {"cyrillic", QStringLiteral("/home/Пользователь/Рассветник/dawnling"),
     QStringLiteral("/home/Пользователь/Рассветник/dawnling")},
    {"everything", QStringLiteral("/opt/ \"$`\\%'/dawnling"),
     QStringLiteral("\"/opt/ \\\\\"\\\\$\\\\`\\\\\\\\%%'/dawnling\"")},
    // A reader may drop a value's last space unless it is written as an escape.
    {"space at the end", QStringLiteral("/opt/dawnling "), QStringLiteral("\"/opt/dawnling \"")},
};

class EntryPath : public AutostartTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(EntryPath, ReadsBackAsExactlyTheProgramFile) {
    const PathCase& c = GetParam();
    AddAutoStart(QStringLiteral("Dawnling"), c.path);

    EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(Validate(Entry()), QString());
    const auto exec = ExecValue(Entry());
    ASSERT_TRUE(exec.has_value());
    EXPECT_EQ(*exec, c.exec);
    EXPECT_EQ(ParseExec(*exec), QStringList{c.path});
    // TryExec names the same file, as a plain string.
    const auto tryExec = KeyValue(Entry(), QStringLiteral("TryExec"));
    ASSERT_TRUE(tryExec.has_value());
    EXPECT_EQ(ParseString(*tryExec), c.path) << tryExec->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Quoting, EntryPath, ::testing::ValuesIn(kPaths));

TEST_F(AutostartTest, EntryIsAPlainApplicationReadableByEveryone) {
    // A root shell with a strict umask must still give every session the entry.
    const mode_t oldMask = ::umask(077);
    AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/usr/bin/dawnling"));
    ::umask(oldMask);

    EXPECT_EQ(Read(Entry()), QByteArray("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Dawnling\n"
                                        "TryExec=/usr/bin/dawnling\n"
                                        "Exec=/usr/bin/dawnling\n"
                                        "Terminal=false\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Entry()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    for (const QString& folder : {Path("xdg"), Folder()}) {
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("second"))) << "only the first folder of the list";
    EXPECT_FALSE(QFileInfo::exists(Path("home"))) << "the machine-wide entry is enough";
}

// Where the machine-wide folder cannot be written, the user's own folder takes the same
// entry; removing takes it away again. The machine-wide folder is left as it was.
TEST_F(AutostartTest, UserFolderTakesTheEntryWhereMachineWideIsRefused) {
    MakeFolderUncreatable();
    const mode_t oldMask = ::umask(077);
    AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/opt/My Programs/dawnling"));
    ::umask(oldMask);

    EXPECT_EQ(Names(UserFolder()), QStringList{QStringLiteral("Dawnling.desktop")});
    EXPECT_EQ(Validate(UserEntry()), QString());
    EXPECT_EQ(ParseExec(ExecValue(UserEntry()).value_or(QString())),
              QStringList{QStringLiteral("/opt/My Programs/dawnling")});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(UserEntry()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Read(Path("file")), QByteArray("not a folder"));

    RemoveAutoStart(QStringLiteral("Dawnling"));
    EXPECT_TRUE(Names(UserFolder()).isEmpty());
    EXPECT_TRUE(QFileInfo(UserFolder()).isDir()) << "the folder stays";
}

// A machine-wide entry that cannot be written (a folder in its place) also goes to the
// user's own folder rather than failing.
TEST_F(AutostartTest, UserFolderTakesTheEntryWhereMachineWideEntryFails) {
    QDir().mkpath(Entry() + QStringLiteral("/inside"));
    AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/usr/bin/dawnling"));
    EXPECT_TRUE(QFileInfo(Entry() + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(ExecValue(UserEntry()), QStringLiteral("/usr/bin/dawnling"));
}

// Removing deletes the user's own entry and the machine-wide one where it may; other
// entries stay.
TEST_F(AutostartTest, RemoveDeletesBothEntries) {
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\n";
    for (const QString& folder : {Folder(), UserFolder()}) {
        Write(folder + QStringLiteral("/Dawnling.desktop"), "[Desktop Entry]\n");
        Write(folder + QStringLiteral("/Other.desktop"), other);
    }
    RemoveAutoStart(QStringLiteral("Dawnling"));
    for (const QString& folder : {Folder(), UserFolder()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(Names(folder), QStringList{QStringLiteral("Other.desktop")});
        EXPECT_EQ(Read(folder + QStringLiteral("/Other.desktop")), other);
    }
}

// Paths that no Exec line can name exactly: the write fails and the old entry stays.
TEST_F(AutostartTest, UnrepresentablePathIsRefusedAndOldEntryKept) {
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"newline", QStringLiteral("/opt/a\nb/dawnling")},
        {"carriage return", QStringLiteral("/opt/a\rb/dawnling")},
        {"tab", QStringLiteral("/opt/a\tb/dawnling")},
        {"control character", QStringLiteral("/opt/a\x01"
                                             "b/dawnling")},
        {"delete character", QStringLiteral("/opt/a\x7f"
                                            "b/dawnling")},
        {"C1 control", QString::fromUtf16(u"/opt/a\u0085b/dawnling")},
        {"relative", QStringLiteral("bin/dawnling")},
        {"bare name", QStringLiteral("dawnling")},
        {"empty", QString()},
    };
    AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/usr/bin/dawnling"));
    const QByteArray old = Read(Entry());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes_.clear();
        toolkit::Dispatch([&] { AddAutoStart(QStringLiteral("Dawnling"), c.path); });
        EXPECT_EQ(boxes_, QStringList{QStringLiteral("Failed to set data for 'Dawnling'")});
        EXPECT_EQ(Read(Entry()), old);
        EXPECT_EQ(Names(Folder()), QStringList{QStringLiteral("Dawnling.desktop")});
    }
}

// Only when neither folder can take the entry.
TEST_F(AutostartTest, AddRaisesRegistryErrors) {
    MakeFolderUncreatable();
    MakeUserFolderUncreatable();
    try {
        AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/usr/bin/dawnling"));
        FAIL() << "no error raised";
    } catch (const toolkit::ERegistryException& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral(
                      "Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    }
}

// Whatever sits under the entry's name is replaced, never written through, in either
// folder.
TEST_F(AutostartTest, LinkAtEntryNameIsReplacedNotFollowed) {
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "user's own folder" : "machine-wide folder");
        if (user)
            MakeFolderUncreatable();
        const QString entry = user ? UserEntry() : Entry();
        Write(Path("target"), "someone else's file");
        QDir().mkpath(QFileInfo(entry).path());
        ASSERT_TRUE(QFile::link(Path("target"), entry));

        AddAutoStart(QStringLiteral("Dawnling"), QStringLiteral("/usr/bin/dawnling"));

        EXPECT_FALSE(QFileInfo(entry).isSymLink());
        EXPECT_EQ(ExecValue(entry), QStringLiteral("/usr/bin/dawnling"));
        EXPECT_EQ(Read(Path("target")), QByteArray("someone else's file"));
    }
}

TEST_F(AutostartTest, FolderFollowsConfigDirs) {
    const struct {
        const char* dirs; // nullptr: unset
        const char* folder;
    } cases[] = {
        {nullptr, "/etc/xdg/autostart"},    {"", "/etc/xdg/autostart"},
        {"/a:/b", "/a/autostart"},          {"/a/", "/a/autostart"},
        {"::/a", "/a/autostart"},           {"relative:/b", "/b/autostart"},
        {"relative", "/etc/xdg/autostart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dirs ? c.dirs : "unset");
        if (c.dirs)
            qputenv("XDG_CONFIG_DIRS", c.dirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(platform::AutostartFolder(), QString::fromLatin1(c.folder));
    }
}

TEST_F(AutostartTest, UserFolderFollowsConfigHome) {
    services_->userAutostartFolder.clear();
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", "/home/someone");
    const struct {
        const char* configHome; // nullptr: unset
        const char* folder;
    } cases[] = {
        {nullptr, "/home/someone/.config/autostart"},
        {"", "/home/someone/.config/autostart"},
        {"/elsewhere/config/", "/elsewhere/config/autostart"},
        {"relative/config", "/home/someone/.config/autostart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome ? c.configHome : "unset");
        if (c.configHome)
            qputenv("XDG_CONFIG_HOME", c.configHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(platform::UserAutostartFolder(), QString::fromLatin1(c.folder));
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
}

TEST_F(AutostartTest, OnlyTheRunKeyExists) {
    using namespace platform;
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Other"), 0, KEY_ALL_ACCESS,
                           &key),
              ERROR_SUCCESS);
    EXPECT_NE(RegCreateKeyEx(HKEY_CURRENT_USER,
                             QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), 0,
                             QString(), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

// A real launcher (GLib's, as GNOME's session uses) runs exactly the program file the
// entry names. Each program here is a script that records how it was called.
class DesktopLaunch : public AutostartTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(DesktopLaunch, RunsExactlyTheProgramFile) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const QString program = Path("bin") + GetParam().path;
    const QString marker = Path("ran");
    QDir().mkpath(QFileInfo(program).path());
    const QByteArray m = QFile::encodeName(marker);
    Write(program,
          "#!/bin/sh\nprintf '%s' \"$0\" > '" + m + ".new' && mv '" + m + ".new' '" + m + "'\n");
    ASSERT_TRUE(
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    AddAutoStart(QStringLiteral("Dawnling"), program);
    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {QStringLiteral("launch"), Entry()});
    ASSERT_TRUE(launch.waitForFinished(60000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();

    // The launcher starts the program detached: wait for its record.
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(QFile::decodeName(Read(marker)), program);
}

// GLib looks for the program under the Exec text before undoing "%%", so it refuses entries
// for paths with "%"; those rows are left to the reading-back test above.
std::vector<PathCase> launchablePaths() {
    std::vector<PathCase> rows;
    for (const PathCase& c : kPaths) {
        if (!c.path.contains(u'%'))
            rows.push_back(c);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Quoting, DesktopLaunch, ::testing::ValuesIn(launchablePaths()));

// An entry whose program file has gone (the program removed, the entry left behind in a
// user's folder) starts nothing: the launcher refuses it for its TryExec.
TEST_F(AutostartTest, EntryOfARemovedProgramStartsNothing) {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    // The Exec line still names a program that runs (the shell) by way of the PATH; only
    // TryExec can tell that the program file is gone.
    const QString program = Path("bin/dawnling");
    Write(program, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    AddAutoStart(QStringLiteral("Dawnling"), program);
    ASSERT_TRUE(QFile::remove(program));
    const QString marker = Path("ran");
    const QByteArray entry = Read(Entry()).replace("\nExec=" + QFile::encodeName(program),
                                                   "\nExec=touch " + QFile::encodeName(marker));
    ASSERT_TRUE(entry.contains("\nExec=touch ")) << entry.toStdString();
    Write(Entry(), entry);

    QProcess launch;
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(gio, {QStringLiteral("launch"), Entry()});
    ASSERT_TRUE(launch.waitForFinished(60000));
    // gio starts a program only for an entry it could load.
    EXPECT_NE(launch.exitCode(), 0) << launch.readAll().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));

    // The same entry with the program file back does start.
    Write(program, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    launch.start(gio, {QStringLiteral("launch"), Entry()});
    ASSERT_TRUE(launch.waitForFinished(60000));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAll().toStdString();
    QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(marker));
}

} // namespace
