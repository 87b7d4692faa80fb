#include "ProfileFolder.h"

#include "toolkit/Exception.h"
#include "toolkit/IniFile.h"

#include <limits>
#include <optional>
#include <vector>

using toolkit::ParseInteger;

namespace {

struct IntegerCase {
    QString text;
    std::optional<qint32> expected;
};

TEST(ParseInteger, AcceptsExactlyTheIntegerForms) {
    const std::optional<qint32> fails;
    const std::vector<IntegerCase> cases = {
        // hexadecimal prefixes, signs
        {"0x0A", 10},
        {"0X0a", 10},
        {"$0a", 10},
        {"x0A", 10},
        {"X0A", 10},
        {"+10", 10},
        {"-10", -10},
        {"+$A", 10},
        {"-$1", -1},
        {"-0x10", -16},
        // decimal forms
        {"7", 7},
        {" 7", 7},
        {"   -7", -7},
        {"007", 7},
        {"0", 0},
        {"-0", 0},
        {"00000000000000000000001", 1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<qint32>::min()},
        // hexadecimal as a 32-bit pattern, at most eight significant digits
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", std::numeric_limits<qint32>::min()},
        {"-$80000000", std::numeric_limits<qint32>::min()},
        {"-$FFFFFFFF", 1},
        {"$000000001", 1},
        {"0x00000000FFFFFFFF", -1},
        {"$100000000", fails},
        {"0x123456789", fails},
        // everything else
        {"", fails},
        {" ", fails},
        {"+", fails},
        {"-", fails},
        {"$", fails},
        {"x", fails},
        {"0x", fails},
        {"-$", fails},
        {"10a", fails},
        {"ten", fails},
        {"true", fails},
        {"yes", fails},
        {"--5", fails},
        {"+-5", fails},
        {"- 5", fails},
        {"7 ", fails},
        {"\t7", fails},
        {"1 2", fails},
        {"1.0", fails},
        {"1e3", fails},
        {"$G", fails},
        {"0x1g", fails},
        {"$-1", fails},
        {"2147483648", fails},
        {"-2147483649", fails},
        {"99999999999999999999", fails},
        {QString::fromUtf16(u"\uFF17"), fails}, // a fullwidth 7
        {QString::fromUtf16(u"\u0667"), fails}, // an Arabic-Indic 7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ParseInteger(c.text), c.expected);
    }
}

using IniFile = settings_test::ProfileFolderTest;

TEST_F(IniFile, ReadsWithDefaultsAndConversion) {
    WriteIni("[S]\r\nhex=$0a\r\nbad=10a\r\nempty=\r\nflag2=2\r\nflagM=-1\r\nflagT=true\r\n"
             "flag0=0\r\ntext=  'Hi'  \r\n");
    const toolkit::TIniFile ini("sleeper.ini");
    EXPECT_EQ(ini.ReadInteger("S", "hex", 5), 10);
    EXPECT_EQ(ini.ReadInteger("S", "bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "empty", 5), 5);
    EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Missing", "hex", 5), 5);
    EXPECT_TRUE(ini.ReadBool("S", "flag2", false));
    EXPECT_TRUE(ini.ReadBool("S", "flagM", false));
    EXPECT_FALSE(ini.ReadBool("S", "flagT", false));
    EXPECT_TRUE(ini.ReadBool("S", "flagT", true)) << "not a number: the default";
    EXPECT_FALSE(ini.ReadBool("S", "flag0", true));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
    EXPECT_EQ(ini.ReadString("S", "text", "d"), "Hi");
    EXPECT_EQ(ini.ReadString("S", "empty", "d"), "");
    EXPECT_EQ(ini.ReadString("S", "missing", "d"), "d");
}

TEST_F(IniFile, WritesDecimalAndFlags) {
    {
        toolkit::TIniFile ini("sleeper.ini");
        ini.WriteInteger("S", "a", -12);
        ini.WriteInteger("S", "b", 0);
        ini.WriteBool("S", "c", true);
        ini.WriteBool("S", "d", false);
        ini.WriteString("S", "e", "");
    }
    EXPECT_EQ(ReadIni(), "[S]\r\na=-12\r\nb=0\r\nc=1\r\nd=0\r\ne=\r\n");
}

TEST_F(IniFile, FailedWriteRaisesWithTheNameAsPassed) {
    WriteIni("[S]\r\na=1\r\n");
    settings_test::UnwritableFolder locked(Folder());
    if (!locked.Ok())
        GTEST_SKIP() << locked.Why().toStdString();
    toolkit::TIniFile ini("sleeper.ini");
    try {
        ini.WriteInteger("S", "a", 2);
        FAIL() << "no error raised";
    } catch (const toolkit::EIniFileException& e) {
        EXPECT_EQ(e.Message, "Unable to write to sleeper.ini");
    }
    EXPECT_EQ(ReadIni(), "[S]\r\na=1\r\n");
}

// A value the file cannot hold costs no other: the rest is saved in the one replace, and
// the error names what was not. A file that cannot be written at all keeps the old error.
TEST_F(IniFile, OneReplaceSavesWhatItCanAndNamesWhatItCannot) {
    const auto save = [](toolkit::TMemIniFile& ini) {
        ini.WriteInteger("WakeTime", "Hour", 7);
        ini.WriteString("Common", "SndFileName", "/a\nb.wav");
        ini.WriteString("Common", "Message", "two\r\nlines");
        ini.WriteBool("Common", "isCyclic", true);
        try {
            ini.UpdateFile();
        } catch (const toolkit::EIniFileException& e) {
            return e.Message;
        }
        return QStringLiteral("no error raised");
    };
    const QByteArray old = "[Common]\r\nMessage=old\r\n";
    WriteIni(old);
    {
        toolkit::TMemIniFile ini("sleeper.ini");
        EXPECT_EQ(save(ini), "Unable to write SndFileName, Message to sleeper.ini");
    }
    EXPECT_EQ(ReadIni(), "[Common]\r\nMessage=old\r\nisCyclic=1\r\n[WakeTime]\r\nHour=7\r\n");

    WriteIni(old);
    settings_test::UnwritableFolder locked(Folder());
    if (!locked.Ok())
        GTEST_SKIP() << locked.Why().toStdString();
    toolkit::TMemIniFile ini("sleeper.ini");
    EXPECT_EQ(save(ini), "Unable to write to sleeper.ini");
    EXPECT_EQ(ReadIni(), old);
}

} // namespace
