#include "ProfileFolder.h"

#include "platform/Profile.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

using platform::FindProfileValue;
using platform::GetPrivateProfileString;
using platform::SetProfileValue;
using platform::WritePrivateProfileString;
using settings_test::ProfileFolderTest;

namespace {
using settings_test::kWakeUp1251;

// "Вставай!!!" and "привет" in Windows-1251.
const QByteArray kHello1251("\xEF\xF0\xE8\xE2\xE5\xF2");

struct FindCase {
    const char* what;
    QByteArray file;
    QString section;
    QString key;
    std::optional<QString> expected;
};

TEST(FindProfileValue, ReadsAsThePrivateProfileFunctionsDo) {
    const QString x2047(2047, u'x');
    const std::vector<FindCase> cases = {
        {"plain", "[WakeTime]\r\nHour=7\r\n", "WakeTime", "Hour", "7"},
        {"names in any case", "[wakeTIME]\r\nHOUR=7\r\n", "WakeTime", "hour", "7"},
        {"blanks and tabs around names and value", "  [ WakeTime ] \r\n \t Hour \t= \t 7 \t\r\n",
         "WakeTime", "Hour", "7"},
        {"names passed with blanks", "[s]\r\nk=1\r\n", " s\t", "\tk ", "1"},
        {"value after the first =", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        {"double quotes", "[s]\r\nk=\"Hi there\"\r\n", "s", "k", "Hi there"},
        {"single quotes", "[s]\r\nk='Hi'\r\n", "s", "k", "Hi"},
        {"quotes inside blanks, blanks inside quotes", "[s]\r\nk=  ' Hi '  \r\n", "s", "k", " Hi "},
        {"one pair only", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        {"unmatched quotes stay", "[s]\r\nk=\"Hi'\r\n", "s", "k", "\"Hi'"},
        {"a lone quote stays", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
        {"blank value", "[s]\r\nk= \t \r\n", "s", "k", ""},
        {"inner tab kept", "[s]\r\nk=a\tb\r\n", "s", "k", "a\tb"},
        {"missing key", "[s]\r\nj=1\r\n", "s", "k", std::nullopt},
        {"missing section", "[t]\r\nk=1\r\n", "s", "k", std::nullopt},
        {"empty file", "", "s", "k", std::nullopt},
        {"key of another section", "[a]\r\nk=1\r\n[b]\r\n", "b", "k", std::nullopt},
        {"key before any section", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
        {"first of duplicate keys", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
        {"first of duplicate sections", "[s]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "s", "k", "1"},
        {"later duplicate section unseen", "[s]\r\nk=1\r\n[S]\r\nj=3\r\n", "s", "j", std::nullopt},
        {"LF only", "[s]\nk=1\nj=2\n", "s", "j", "2"},
        {"CR only", "[s]\rk=1\rj=2\r", "s", "j", "2"},
        {"no final line break", "[s]\r\nk=1", "s", "k", "1"},
        {"byte order mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "1"},
        {"U+FEFF after the start of the file is text",
         "\xEF\xBB\xBF[s]\r\n\xEF\xBB\xBFk=\xEF\xBB\xBFv\r\n", "s", QStringLiteral("\uFEFFk"),
         QStringLiteral("\uFEFFv")},
        {"U+FEFF is part of the name", "[s]\r\n\xEF\xBB\xBFk=1\r\n", "s", "k", std::nullopt},
        {"comment is not the key", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", "2"},
        {"comment after heading", "[s] ; note\r\nk=1\r\n", "s", "k", "1"},
        {"broken heading is no heading", "[s]\r\n[broken\r\nk=1\r\n", "s", "k", "1"},
        {"line without =", "[s]\r\nk\r\nk=1\r\n", "s", "k", "1"},
        {"UTF-8 value", "[Common]\r\nMessage=Вставай!!!\r\n", "Common", "Message", "Вставай!!!"},
        {"UTF-8 names in any case", "[РАЗДЕЛ]\r\nКлюч=1\r\n", "раздел", "КЛЮЧ", "1"},
        {"Windows-1251", "[Common]\r\nMessage=" + kWakeUp1251 + "\r\n", "Common", "Message",
         "Вставай!!!"},
        {"Windows-1251 names", "[" + kHello1251 + "]\r\nk=" + kHello1251 + "\r\n", "ПРИВЕТ", "k",
         "привет"},
        {"cut to 2047", "[s]\r\nk=" + QByteArray(3000, 'x') + "\r\n", "s", "k", x2047},
        {"quoted, then cut", "[s]\r\nk=\"" + QByteArray(3000, 'x') + "\"\r\n", "s", "k", x2047},
        {"a character outside the BMP counts once",
         "[s]\r\nk=" + QByteArray(2046, 'x') + "\xF0\x9F\x98\x80y\r\n", "s", "k",
         QString(2046, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindProfileValue(c.file, c.section, c.key), c.expected);
    }
}

struct SetCase {
    const char* what;
    QByteArray before;
    QString section;
    QString key;
    QString value;
    std::optional<QByteArray> after;
};

TEST(SetProfileValue, RewritesOnlyTheKeysLineOrAddsWhatIsMissing) {
    const std::vector<SetCase> cases = {
        {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"byte order mark only", "\xEF\xBB\xBF", "s", "k", "v", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
        {"replace", "[s]\r\nk=1\r\nj=2\r\n", "s", "k", "10", "[s]\r\nk=10\r\nj=2\r\n"},
        {"name keeps its spelling, blanks around it and the value go", "[S]\r\n  K \t=  1  \r\n",
         "s", "k", "22", "[S]\r\nK=22\r\n"},
        {"padded message", "[Common]\r\nMessage=  Подъём, соня!  \r\n", "Common", "Message",
         "Вставай!!!", "[Common]\r\nMessage=Вставай!!!\r\n"},
        {"quoted and padded path", "[Common]\r\nSndFileName=  'C:\\Sounds\\ring.wav'  \r\n",
         "Common", "SndFileName", "C:\\Sounds\\ring.wav",
         "[Common]\r\nSndFileName=C:\\Sounds\\ring.wav\r\n"},
        {"tabs around the name and the value", "[s]\r\n\tk\t=\tv\t\r\nj=2\r\n", "s", "k", "w",
         "[s]\r\nk=w\r\nj=2\r\n"},
        {"blank name inside kept", "[s]\r\n  my key = 1\r\n", "s", "my key", "2",
         "[s]\r\nmy key=2\r\n"},
        {"second = stays part of the old value", "[s]\r\nk = a=b \r\n", "s", "k", "c",
         "[s]\r\nk=c\r\n"},
        {"padded line with LF keeps its LF", "[s]\nk =  1 \nj=2\n", "s", "k", "5",
         "[s]\nk=5\nj=2\n"},
        {"padded line with a lone CR keeps its CR", "[s]\rk = 1 \rj=2\r", "s", "k", "5",
         "[s]\rk=5\rj=2\r"},
        {"padded last line without break", "[s]\r\n k = 1 ", "s", "k", "2", "[s]\r\nk=2"},
        {"padded line written to empty", "[s]\r\nk =  1  \r\n", "s", "k", "", "[s]\r\nk=\r\n"},
        {"empty value", "[s]\r\nk=\r\n", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"blank value", "[s]\r\nk=  \r\n", "s", "k", "v", "[s]\r\nk=v\r\n"},
        {"to empty", "[s]\r\nk=abc\r\n", "s", "k", "", "[s]\r\nk=\r\n"},
        {"quoted value replaced whole", "[s]\r\nk=\"a\"\r\n", "s", "k", "b", "[s]\r\nk=b\r\n"},
        {"LF line keeps its LF", "[s]\nk=1\nj=2\n", "s", "k", "5", "[s]\nk=5\nj=2\n"},
        {"no final line break", "[s]\r\nk=1", "s", "k", "2", "[s]\r\nk=2"},
        {"new key after the section's last key", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "z", "3",
         "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
        {"new key in an empty section", "[a]\r\n[b]\r\n", "a", "k", "1", "[a]\r\nk=1\r\n[b]\r\n"},
        {"new key after a last line without break", "[a]\r\nx=1", "a", "k", "2",
         "[a]\r\nx=1\r\nk=2\r\n"},
        {"new key after a heading without break", "[a]", "a", "k", "1", "[a]\r\nk=1\r\n"},
        {"new key in an LF file", "[a]\nx=1\n", "a", "k", "2", "[a]\nx=1\nk=2\r\n"},
        {"new section at the end", "[a]\r\nx=1\r\n", "b", "k", "1", "[a]\r\nx=1\r\n[b]\r\nk=1\r\n"},
        {"new section after a last line without break", "[a]\r\nx=1", "b", "k", "1",
         "[a]\r\nx=1\r\n[b]\r\nk=1\r\n"},
        {"first of duplicate keys", "[s]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\n", "s", "k", "9",
         "[s]\r\nk=9\r\nk=2\r\n[s]\r\nk=3\r\n"},
        {"first of duplicate sections", "[s]\r\na=1\r\n[s]\r\nk=3\r\n", "s", "k", "9",
         "[s]\r\na=1\r\nk=9\r\n[s]\r\nk=3\r\n"},
        {"names in other case", "[COMMON]\r\nmessage=x\r\n", "Common", "Message", "y",
         "[COMMON]\r\nmessage=y\r\n"},
        {"names passed with blanks", "", " s ", "\tk", "v", "[s]\r\nk=v\r\n"},
        {"value with blanks and quotes written as it is", "", "s", "k", " 'a' ",
         "[s]\r\nk= 'a' \r\n"},
        {"comments and other lines untouched", ";top\r\n[s]\r\n; k=1\r\nk=1\r\n#x\r\n", "s", "k",
         "2", ";top\r\n[s]\r\n; k=1\r\nk=2\r\n#x\r\n"},
        {"UTF-8 value", "[s]\r\nk=1\r\n", "s", "k", "Вставай!!!", "[s]\r\nk=Вставай!!!\r\n"},
        {"Windows-1251 stays so", "[Common]\r\nMessage=" + kWakeUp1251 + "\r\nOther=" + kHello1251,
         "Common", "Message", "Привет",
         "[Common]\r\nMessage=\xCF\xF0\xE8\xE2\xE5\xF2\r\nOther=" + kHello1251},
        {"Windows-1251 padded line", "[Common]\r\n Message = " + kWakeUp1251 + " \r\n", "Common",
         "Message", "Привет", "[Common]\r\nMessage=\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
        {"Windows-1251 padded line becoming UTF-8",
         "[Common]\r\n Message = " + kWakeUp1251 + " \r\nOther=" + kHello1251 + "\r\n", "Common",
         "Message", "日本", "[Common]\r\nMessage=日本\r\nOther=привет\r\n"},
        {"Windows-1251 with text outside it becomes UTF-8",
         "[Common]\r\nMessage=" + kWakeUp1251 + "\r\nOther=" + kHello1251 + "\r\n", "Common",
         "Message", "日本", "[Common]\r\nMessage=日本\r\nOther=привет\r\n"},
        {"Windows-1251 that would read as UTF-8 becomes UTF-8",
         "[s]\r\nk=" + kWakeUp1251 + "\r\nj=\xD0\xB8\r\n", "s", "k", "x", "[s]\r\nk=x\r\nj=Рё\r\n"},
        {"empty section name refused", "", "", "k", "v", std::nullopt},
        {"empty key name refused", "", "s", " ", "v", std::nullopt},
        {"] in section name refused", "", "a]b", "k", "v", std::nullopt},
        {"= in key name refused", "", "s", "a=b", "v", std::nullopt},
        {"[ opening a key name refused", "", "s", "[k", "v", std::nullopt},
        {"line break in section refused", "", "a\nb", "k", "v", std::nullopt},
        {"line break in key refused", "", "s", "a\rb", "v", std::nullopt},
        {"LF in value refused", "[s]\r\nk=1\r\n", "s", "k", "a\nb", std::nullopt},
        {"CR in value refused", "[s]\r\nk=1\r\n", "s", "k", "a\rb", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SetProfileValue(c.before, c.section, c.key, c.value), c.after);
        if (c.after) { // the key's line is in its written form: the same write changes nothing
            EXPECT_EQ(SetProfileValue(*c.after, c.section, c.key, c.value), c.after);
        }
    }
}

TEST(SetProfileValue, WhatIsWrittenReadsBack) {
    const QByteArray start = "; mine\r\n[Common]\r\nMessage=old\r\n[Other]\r\nx = 1 \r\n";
    const QStringList values = {"",
                                "7",
                                "-12",
                                "Вставай!!!",
                                "a=b",
                                "C:\\Sounds\\ring.wav",
                                QString(2047, u'z'),
                                "日本",
                                "tab\tinside",
                                QStringLiteral("\uFEFFwake up")};
    for (const QString& v : values) {
        SCOPED_TRACE(v.left(20).toStdString());
        auto bytes = SetProfileValue(start, u"Common", u"Message", v);
        ASSERT_TRUE(bytes);
        bytes = SetProfileValue(*bytes, u"New", u"Key", v);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(FindProfileValue(*bytes, u"Common", u"Message"), v);
        EXPECT_EQ(FindProfileValue(*bytes, u"New", u"Key"), v);
        EXPECT_EQ(FindProfileValue(*bytes, u"Other", u"x"), QString("1"));
        EXPECT_TRUE(bytes->startsWith("; mine\r\n[Common]\r\nMessage="));
    }
}

TEST(SetProfileValue, HandlesLargeInputInOnePass) {
    // Many lines and sections before the one wanted; the result stays exact.
    QByteArray file;
    for (int i = 0; i < 20000; ++i)
        file += "[S" + QByteArray::number(i) + "]\r\nk=" + QByteArray::number(i) + "\r\n";
    const auto after = SetProfileValue(file, u"S19999", u"k", u"x");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), file.size() - 4);
    EXPECT_TRUE(after->endsWith("[S19999]\r\nk=x\r\n"));
    EXPECT_EQ(FindProfileValue(*after, u"s12345", u"K"), QString("12345"));
}

TEST(ProfileValueReadsBack, OnlyWhatComesBackAsItWas) {
    const struct {
        const char* what;
        QString value;
        bool readsBack;
    } cases[] = {
        {"a plain path", "/home/me/sounds/ring.wav", true},
        {"empty", "", true},
        {"blanks, tabs and quotes inside", "/a b/c\td/'e\".wav", true},
        {"Cyrillic and outside the BMP", QString::fromUtf8("/звуки/\xF0\x9F\x98\x80.wav"), true},
        {"2047 characters", QString(2047, u'x'), true},
        {"a line feed", "/sounds/a\nb.wav", false},
        {"a carriage return", "/sounds/a\rb.wav", false},
        {"a blank at the end", "/sounds/a.wav ", false},
        {"a tab at the start", "\t/sounds/a.wav", false},
        {"in double quotes", "\"/sounds/a.wav\"", false},
        {"in single quotes", "'a.wav'", false},
        {"2048 characters", QString(2048, u'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::ProfileValueReadsBack(c.value), c.readsBack);
    }
}

TEST(SetProfileValues, AValueThatCannotBeStoredCostsNoOther) {
    const std::vector<platform::ProfileValue> values = {
        {"WakeTime", "Hour", "7"},
        {"Common", "SndFileName", "/a\nb.wav"},
        {"Common", "Message", "two\r\nlines"},
        {"Common", "isCyclic", "1"},
    };
    const platform::ProfileEdit edit =
        platform::SetProfileValues("[Common]\r\nMessage=old\r\n", values);
    EXPECT_EQ(edit.refused, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(edit.bytes, QByteArray("[Common]\r\nMessage=old\r\nisCyclic=1\r\n"
                                     "[WakeTime]\r\nHour=7\r\n"));
}

// ---------------------------------------------------------------------------
// Files on disk.

using ProfileFile = ProfileFolderTest;

TEST_F(ProfileFile, MissingFolderOrFileGivesTheDefault) {
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");
    EXPECT_FALSE(QFileInfo::exists(Folder())) << "reading creates nothing";
}

TEST_F(ProfileFile, FirstWriteCreatesFolderAndFile) {
    ASSERT_TRUE(WritePrivateProfileString("WakeTime", "Hour", "7", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), "[WakeTime]\r\nHour=7\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(Folder().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(FolderEntries(), QStringList{"sleeper.ini"}) << "no temporary file left";
    EXPECT_EQ(GetPrivateProfileString("waketime", "hour", "", "sleeper.ini"), "7");
}

TEST_F(ProfileFile, PathWithFolderIsUsedAsItIs) {
    const QString path = TempPath("elsewhere.ini");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", path));
    EXPECT_EQ(settings_test::ReadFile(path), "[s]\r\nk=v\r\n");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", path), "v");
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

TEST_F(ProfileFile, RewriteKeepsPermissionBitsButNoSpecialOnes) {
    struct ModeCase {
        const char* what;
        mode_t before;
        mode_t after;
    };
    const ModeCase cases[] = {
        {"private to owner and group", 0640, 0640},
        {"writable by all", 0666, 0666},
        {"set-user-ID dropped", 04755, 0755},
        {"set-group-ID dropped", 02755, 0755},
        {"sticky dropped", 01644, 0644},
    };
    const QByteArray path = IniPath().toLocal8Bit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIni("[s]\r\nk=1\r\n");
        ASSERT_EQ(::chmod(path.constData(), c.before), 0);
        ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(ReadIni(), "[s]\r\nk=2\r\n");
    }
}

TEST_F(ProfileFile, NewFileIsReadableByEveryoneWhateverTheUmask) {
    const mode_t saved = ::umask(077);
    const bool written = WritePrivateProfileString("s", "k", "1", "sleeper.ini");
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(IniPath().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(ProfileFile, SymbolicLinkInTheFilesPlaceIsNeitherReadNorWrittenThrough) {
    // Another user's link to a file only the reader may see, and a dangling one.
    const QString secret = TempPath("secret");
    settings_test::WriteFile(secret, "[Common]\r\nMessage=secret\r\n[s]\r\nk=1\r\n");
    const struct {
        const char* what;
        QString target;
    } cases[] = {{"link to a readable file", secret}, {"dangling link", TempPath("nowhere")}};
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QByteArray path = IniPath().toLocal8Bit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path.constData());
        ASSERT_EQ(::symlink(c.target.toLocal8Bit().constData(), path.constData()), 0);
        EXPECT_EQ(GetPrivateProfileString("Common", "Message", "def", "sleeper.ini"), "def");
        EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");

        ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
        EXPECT_FALSE(QFileInfo(IniPath()).isSymLink());
        EXPECT_EQ(ReadIni(), "[s]\r\nk=2\r\n") << "nothing of the link's target copied";
        EXPECT_EQ(FolderEntries(), QStringList{"sleeper.ini"});
    }
    EXPECT_EQ(settings_test::ReadFile(secret), "[Common]\r\nMessage=secret\r\n[s]\r\nk=1\r\n");
    EXPECT_FALSE(QFileInfo::exists(TempPath("nowhere")));
}

TEST_F(ProfileFile, Windows1251FileFromDisk) {
    WriteIni("[Common]\r\nMessage=" + kWakeUp1251 + "\r\nSndFileName=c:\\" + kHello1251 +
             ".wav\r\n");
    EXPECT_EQ(GetPrivateProfileString("Common", "Message", "", "sleeper.ini"), "Вставай!!!");
    ASSERT_TRUE(WritePrivateProfileString("Common", "Message", "Подъём", "sleeper.ini"));
    EXPECT_EQ(GetPrivateProfileString("Common", "Message", "", "sleeper.ini"), "Подъём");
    EXPECT_EQ(GetPrivateProfileString("Common", "SndFileName", "", "sleeper.ini"),
              "c:\\привет.wav");
}

TEST_F(ProfileFile, OversizedFileIsNeitherReadNorReplaced) {
    QByteArray big = "[s]\r\nk=1\r\n;";
    big += QByteArray(platform::MaxProfileFileSize, 'x');
    WriteIni(big);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), big);
}

TEST_F(ProfileFile, NoRegularFileInItsPlace) {
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QByteArray path = IniPath().toLocal8Bit();
    {
        SCOPED_TRACE("FIFO: must not hang");
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");
        EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "sleeper.ini"));
        ASSERT_EQ(::unlink(path.constData()), 0);
    }
    {
        SCOPED_TRACE("folder");
        ASSERT_TRUE(QDir().mkpath(IniPath()));
        EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");
        EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "sleeper.ini"));
    }
    EXPECT_EQ(FolderEntries(), QStringList{"sleeper.ini"});
}

TEST_F(ProfileFile, SymbolicLinkAtTheTemporaryNameIsNotFollowed) {
    WriteIni("[s]\r\nk=1\r\n");
    const QString victim = TempPath("victim");
    settings_test::WriteFile(victim, "precious");
    const QString planted = Folder() + "/.sleeper.ini.planted";
    ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(), planted.toLocal8Bit().constData()), 0);
    const QString dangling = Folder() + "/.sleeper.ini.dangling";
    ASSERT_EQ(::symlink(TempPath("nowhere").toLocal8Bit().constData(),
                        dangling.toLocal8Bit().constData()),
              0);

    QStringList names = {".sleeper.ini.planted", ".sleeper.ini.dangling", ".sleeper.ini.fresh"};
    services->temporaryNames = [&] { return names.takeFirst(); };
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));

    EXPECT_EQ(settings_test::ReadFile(victim), "precious");
    EXPECT_FALSE(QFileInfo::exists(TempPath("nowhere")));
    EXPECT_TRUE(QFileInfo(planted).isSymLink());
    EXPECT_EQ(ReadIni(), "[s]\r\nk=2\r\n");
    EXPECT_EQ(FolderEntries(),
              (QStringList{".sleeper.ini.dangling", ".sleeper.ini.planted", "sleeper.ini"}));
}

TEST_F(ProfileFile, NoFreeTemporaryNameFailsAndChangesNothing) {
    WriteIni("[s]\r\nk=1\r\n");
    const QString taken = Folder() + "/.taken";
    settings_test::WriteFile(taken, "x");
    services->temporaryNames = [] { return QStringLiteral(".taken"); };
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), "[s]\r\nk=1\r\n");
    EXPECT_EQ(settings_test::ReadFile(taken), "x");
}

TEST_F(ProfileFile, CrashBeforeTheReplaceLeavesTheOldFileWhole) {
    const QByteArray old = "[WakeTime]\r\nHour=7\r\nMin=30\r\n";
    WriteIni(old);
    // A real crash: a child process is killed between writing the temporary file and
    // renaming it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        services->temporaryNames = [] { return QStringLiteral(".sleeper.ini.t1"); };
        services->beforeReplace = [](const QString&) { ::raise(SIGKILL); };
        WritePrivateProfileString("WakeTime", "Hour", "8", "sleeper.ini");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_EQ(ReadIni(), old);
    EXPECT_EQ(settings_test::ReadFile(Folder() + "/.sleeper.ini.t1"),
              "[WakeTime]\r\nHour=8\r\nMin=30\r\n")
        << "the temporary file was complete";
    EXPECT_EQ(GetPrivateProfileString("WakeTime", "Hour", "", "sleeper.ini"), "7");

    // The next write steps past the stale file and leaves it alone.
    QStringList names = {".sleeper.ini.t1", ".sleeper.ini.t2"};
    services->temporaryNames = [&] { return names.takeFirst(); };
    ASSERT_TRUE(WritePrivateProfileString("WakeTime", "Min", "45", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), "[WakeTime]\r\nHour=7\r\nMin=45\r\n");
    EXPECT_EQ(FolderEntries(), (QStringList{".sleeper.ini.t1", "sleeper.ini"}));
}

TEST_F(ProfileFile, TheFileIsReplacedNotRewritten) {
    WriteIni("[s]\r\nk=1\r\n");
    // A reader holding the old file keeps seeing it whole while the write happens.
    QFile reader(IniPath());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    QString seenBeforeReplace;
    services->beforeReplace = [&](const QString& temp) {
        seenBeforeReplace = GetPrivateProfileString("s", "k", "", "sleeper.ini");
        EXPECT_EQ(settings_test::ReadFile(temp), "[s]\r\nk=2\r\n");
    };
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
    EXPECT_EQ(seenBeforeReplace, "1");
    EXPECT_EQ(reader.readAll(), "[s]\r\nk=1\r\n");
    EXPECT_EQ(ReadIni(), "[s]\r\nk=2\r\n");
}

TEST_F(ProfileFile, FullDiskLeavesTheOldFileWhole) {
    const QByteArray old = "[s]\r\nk=" + QByteArray(200, 'a') + "\r\n";
    WriteIni(old);
    bool written = true;
    {
        // Writing the temporary file fails part-way.
        const testing_support::FullDisk full(100);
        ASSERT_TRUE(full.Ok());
        written = WritePrivateProfileString("s", "k", QString(200, u'b'), "sleeper.ini");
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadIni(), old);
    EXPECT_EQ(FolderEntries(), QStringList{"sleeper.ini"}) << "the partial file is removed";
}

TEST_F(ProfileFile, UnwritableFolderFailsAndChangesNothing) {
    const QByteArray old = "[s]\r\nk=1\r\n";
    WriteIni(old);
    settings_test::UnwritableFolder locked(Folder());
    if (!locked.Ok())
        GTEST_SKIP() << locked.Why().toStdString();
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), old);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", "sleeper.ini"), "1");
}

TEST_F(ProfileFile, FolderThatCannotBeCreatedFails) {
    // The folder's place is taken by a regular file.
    settings_test::WriteFile(TempPath("var"), "not a folder");
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "1", "sleeper.ini"));
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", "sleeper.ini"), "def");
}

TEST_F(ProfileFile, SeveralValuesWriteWhatCanBeStoredInOneReplace) {
    WriteIni("[s]\r\na=1\r\nb=2\r\n");
    int replaces = 0;
    services->beforeReplace = [&](const QString&) { ++replaces; };
    const std::vector<platform::ProfileValue> values = {
        {"s", "a", "10"}, {"s", "b", "x\ny"}, {"s", "c", "30"}};
    const auto result = platform::WriteProfileValues(values, "sleeper.ini");
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.refused, std::vector<std::size_t>{1});
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(ReadIni(), "[s]\r\na=10\r\nb=2\r\nc=30\r\n");

    // Nothing that can be stored: the file is not touched at all.
    const std::vector<platform::ProfileValue> none = {{"s", "a", "\r"}};
    const auto refused = platform::WriteProfileValues(none, "sleeper.ini");
    EXPECT_TRUE(refused.written);
    EXPECT_EQ(refused.refused, std::vector<std::size_t>{0});
    EXPECT_EQ(replaces, 1);
    EXPECT_FALSE(WritePrivateProfileString("s", "a", "\n", "sleeper.ini"));
    EXPECT_EQ(ReadIni(), "[s]\r\na=10\r\nb=2\r\nc=30\r\n");
}

TEST_F(ProfileFile, FlushFormDoesNothing) {
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "sleeper.ini"));
    EXPECT_FALSE(QFileInfo::exists(Folder()));
}

} // namespace
