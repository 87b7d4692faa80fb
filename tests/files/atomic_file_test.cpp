// The one writer of whole files: the settings file and the autostart entries go through it.
#include "platform/AtomicFile.h"
#include "support/FullDisk.h"
#include "support/Printers.h"
#include "support/ScopedServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::FileOwnership;
using platform::MakeFolders;
using platform::ReplaceFile;

// Each test gets a temporary folder of its own, so a test may compare Entries() with an exact list
// of names: a stray file shows up as surely as a lost one.
class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }

    QString Folder() const { return tmp_.path(); }
    QString Path(const QString& name) const { return tmp_.filePath(name); }

    static void Write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty one.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Uses lstat, so a link is judged by itself and not by its target. The mask 07777 keeps the
    // set-id and sticky bits beside the permissions, or the row "SpecialBitsDropped" could not see
    // them. The result is 0 when there is no such entry.
    static mode_t Mode(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Hidden is needed because temporary names start with a dot, and System because QDir leaves
    // out broken links without it. The list is sorted by name, so expected lists have to be
    // written in that order.
    QStringList Entries() const {
        return QDir(Folder()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    testing_support::ScopedServices services;

private:
    QTemporaryDir tmp_;
};

// Sets the umask for one scope.
class Umask {
public:
    // umask() returns the mask it replaces, which the destructor puts back. The mask belongs to
    // the whole process, not to the object.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

struct ModeCase {
    const char* name;
    std::optional<mode_t> replacedMode; // none: a new file
    mode_t expected;
};

class AtomicFileModes : public AtomicFile, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AtomicFileModes, NewFileIsReadableByAllAndAReplacedOneKeepsItsPlainBits) {
    const ModeCase& c = GetParam();
    // Under this mask a file merely created with 0644 would end up as 0600 (0644 & ~077), so the
    // expected modes hold only if the writer sets them regardless of the umask.
    const Umask strict(077);
    std::optional<FileOwnership> replaced;
    // The owner is the user running the test, so these rows need no special rights; giving a file
    // away has its own test below.
    if (c.replacedMode)
        replaced = FileOwnership{::geteuid(), ::getegid(), *c.replacedMode};
    ASSERT_TRUE(ReplaceFile(Folder(), "f", "text", replaced));
    EXPECT_EQ(Read(Path("f")), "text");
    EXPECT_EQ(Mode(Path("f")), c.expected);
    EXPECT_EQ(Entries(), QStringList{"f"}) << "no temporary file left";
}

// In the last row the three special bits and 0755 add up to 07755, of which just 0755 may survive.
INSTANTIATE_TEST_SUITE_P(
    , AtomicFileModes,
    ::testing::Values(ModeCase{"NewFile", std::nullopt, 0644}, ModeCase{"Private", 0600, 0600},
                      ModeCase{"SharedWritable", 0666, 0666},
                      ModeCase{"SpecialBitsDropped", S_ISUID | S_ISGID | S_ISVTX | 0755, 0755}),
    [](const auto& info) { return info.param.name; });

TEST_F(AtomicFile, ReplacedFileKeepsItsOwnerWhereTheWriterMayGiveItAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    ASSERT_TRUE(ReplaceFile(Folder(), "f", "new", FileOwnership{65534, 65534, 0640}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("f")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(AtomicFile, ReplacesTheOldFileWholeAndNeverRewritesIt) {
    Write(Path("f"), "old");
    // Opened before the replace and read only after it. The handle stays on the old file even when
    // the name goes to a new one; had the file been rewritten in place, the late read would return
    // "new".
    QFile reader(Path("f"));
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    QByteArray seenBeforeReplace;
    // The hook runs when the temporary file already holds all the new bytes and the target still
    // has the old ones. Checking both here shows that nothing is left to write once the name
    // changes hands.
    services->beforeReplace = [&](const QString& temporary) {
        seenBeforeReplace = Read(Path("f"));
        EXPECT_EQ(Read(temporary), "new");
        EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".f."));
    };
    ASSERT_TRUE(ReplaceFile(Folder(), "f", "new"));
    EXPECT_EQ(seenBeforeReplace, "old");
    EXPECT_EQ(reader.readAll(), "old") << "a reader of the old file keeps it whole";
    EXPECT_EQ(Read(Path("f")), "new");
}

TEST_F(AtomicFile, LinksAreReplacedOrSteppedPastButNeverFollowed) {
    const QString victim = Path("victim");
    Write(victim, "precious");
    // The target name is itself a link. Writing through it would overwrite "precious", so the link
    // has to be replaced by a plain file.
    ASSERT_EQ(::symlink("victim", QFile::encodeName(Path("f")).constData()), 0);
    ASSERT_EQ(::symlink("victim", QFile::encodeName(Path(".planted")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(Path(".dangling")).constData()), 0);
    // The first two names are taken by links, one of them dangling. Opening that one without
    // insisting on a new file would create "nowhere". Only the third name is free, and it is
    // absent from the final list because the file was renamed to "f".
    QStringList names = {".planted", ".dangling", ".fresh"};
    services->temporaryNames = [&] { return names.takeFirst(); };

    ASSERT_TRUE(ReplaceFile(Folder(), "f", "new"));
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(QFileInfo::exists(Path("nowhere")));
    EXPECT_FALSE(QFileInfo(Path("f")).isSymLink());
    EXPECT_EQ(Read(Path("f")), "new");
    EXPECT_EQ(Entries(), (QStringList{".dangling", ".planted", "f", "victim"}));
}

TEST_F(AtomicFile, FailuresLeaveTheTargetAsItWasAndNoTemporaryFile) {
    struct Case {
        const char* name;
        QString folder;
        QString file;
        std::function<QString()> temporaryNames;
    };
    Write(Path(".taken"), "x");
    const Case cases[] = {
        {"missing folder", Path("missing"), "f", {}},
        {"name with a folder", Folder(), "sub/f", {}},
        {"no free temporary name", Folder(), "f", [] { return QStringLiteral(".taken"); }},
        {"temporary name with a folder", Folder(), "f", [] { return QStringLiteral("a/b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Path("f"), "old");
        services->temporaryNames = c.temporaryNames;
        EXPECT_FALSE(ReplaceFile(c.folder, c.file, "new"));
        EXPECT_EQ(Read(Path("f")), "old");
        EXPECT_EQ(Read(Path(".taken")), "x");
        // The exact list also shows that neither "missing" nor "sub" was created on the way to the
        // failure.
        EXPECT_EQ(Entries(), (QStringList{".taken", "f"}));
    }
}

TEST_F(AtomicFile, FullDiskFailsAndLeavesTheOldFile) {
    Write(Path("f"), "old");
    bool written = true;
    {
        // The 200 bytes written below exceed the 100 given here. The result is kept in a variable
        // so that the checks run after the block, when the limit is gone.
        const testing_support::FullDisk full(100);
        ASSERT_TRUE(full.Ok());
        written = ReplaceFile(Folder(), "f", QByteArray(200, 'b'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(Read(Path("f")), "old");
    EXPECT_EQ(Entries(), QStringList{"f"});
}

TEST_F(AtomicFile, AKilledWriterLeavesTheOldFileOrTheNewOneWhole) {
    Write(Path("f"), "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so the hooks exist in the child's copy of memory alone. The fixed
        // name lets the parent find the file afterwards.
        services->temporaryNames = [] { return QStringLiteral(".f.t1"); };
        // SIGKILL cannot be caught, so no destructor or cleanup runs: the child dies with the
        // temporary file written and the target not yet replaced.
        services->beforeReplace = [](const QString&) { ::raise(SIGKILL); };
        ReplaceFile(Folder(), "f", "new");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Had the hook not run, the child would have reached _exit(0) and this would fail, so the
    // checks below cannot pass by accident.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Read(Path("f")), "old");
    EXPECT_EQ(Read(Path(".f.t1")), "new") << "the temporary file was complete";
}

struct StaleCase {
    const char* name;
    const char* entry;
    enum class Kind { File, Link, Folder } kind;
    int ageSeconds; // negative: in the future, as after the clock stepped back
    bool anotherUser;
    bool removed;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicFileStale : public AtomicFile, public ::testing::WithParamInterface<StaleCase> {};

// What a killed writer left behind goes at the next replace of the same file; nothing
// else in the folder is touched.
TEST_P(AtomicFileStale, OnlyOurOldTemporaryFilesAreRemoved) {
    const StaleCase& c = GetParam();
    if (c.anotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "only root may make a file of another user";
    const QString path = Path(c.entry);
    const QByteArray native = QFile::encodeName(path);
    switch (c.kind) {
    case StaleCase::Kind::File:
        Write(path, "left");
        break;
    case StaleCase::Kind::Link:
        Write(Path("target"), "kept");
        ASSERT_EQ(::symlink("target", native.constData()), 0);
        break;
    case StaleCase::Kind::Folder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    }
    if (c.anotherUser) {
        ASSERT_EQ(::lchown(native.constData(), 65534, 65534), 0);
    }
    // The access time is left alone; the modification time becomes now minus the age. An age of
    // -3600 therefore lies an hour ahead.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - c.ageSeconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW the link row would age the target and leave the link itself new.
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW), 0);

    ASSERT_TRUE(ReplaceFile(Folder(), "f", "new"));
    EXPECT_EQ(Read(Path("f")), "new");
    // exists() follows links and is false for a broken one, so isSymLink() is asked too: a link
    // whose target had vanished still counts as present.
    EXPECT_EQ(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !c.removed);
    if (c.kind == StaleCase::Kind::Link) {
        EXPECT_EQ(Read(Path("target")), "kept");
    }
}

using Kind = StaleCase::Kind;

// Each row that must stay differs from a removable one in one respect. Names need ".f." and
// exactly ten letters or digits: eleven, nine or a '-' spare the file. The ages 30 and 120 put the
// limit somewhere between them without fixing it.
INSTANTIATE_TEST_SUITE_P(
    , AtomicFileStale,
    ::testing::Values(
        StaleCase{"OursTwoMinutesOld", ".f.Ab3dEf7hIj", Kind::File, 120, false, true},
        StaleCase{"OursADayOld", ".f.abcdefghij", Kind::File, 86400, false, true},
        StaleCase{"OursHalfAMinuteOld", ".f.abcdefghij", Kind::File, 30, false, false},
        StaleCase{"OursInTheFuture", ".f.abcdefghij", Kind::File, -3600, false, false},
        StaleCase{"AnotherUsers", ".f.abcdefghij", Kind::File, 120, true, false},
        StaleCase{"NameTooLong", ".f.abcdefghijk", Kind::File, 120, false, false},
        StaleCase{"NameTooShort", ".f.abcdefghi", Kind::File, 120, false, false},
        StaleCase{"NameWithOtherCharacters", ".f.abcde-ghij", Kind::File, 120, false, false},
        StaleCase{"AnotherFilesTemporary", ".g.abcdefghij", Kind::File, 120, false, false},
        StaleCase{"NoLeadingDot", "f.abcdefghij", Kind::File, 120, false, false},
        StaleCase{"LinkWithOurName", ".f.abcdefghij", Kind::Link, 120, false, false},
        StaleCase{"FolderWithOurName", ".f.abcdefghij", Kind::Folder, 120, false, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(AtomicFile, MakeFoldersCreatesEveryMissingPartReadableByAll) {
    // With this mask a plain mkdir would give 0700, so 0755 on each part shows that the parents,
    // too, get their mode set explicitly.
    const Umask strict(077);
    bool created = false;
    ASSERT_TRUE(MakeFolders(Path("a/b/c"), &created));
    EXPECT_TRUE(created);
    for (const char* part : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(Mode(Path(part)), 0755u);
    }
    // The flag is still true from the first call, so this also checks that MakeFolders resets it
    // when it creates nothing.
    EXPECT_TRUE(MakeFolders(Path("a/b/c"), &created));
    EXPECT_FALSE(created) << "it was there already";

    // A plain file in the way is a failure both as a parent and as the last part, although the
    // path exists in the second case.
    Write(Path("file"), "x");
    EXPECT_FALSE(MakeFolders(Path("file/sub"), &created));
    EXPECT_FALSE(MakeFolders(Path("file"), &created));
    EXPECT_FALSE(created);
}

} // namespace
