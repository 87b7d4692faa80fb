/*
 * Checks how ReadCommandLine turns arguments into an exit status and the texts for standard output
 * and standard error. A table of rows goes through one parameterized test, in which an absent
 * status means that the program starts and an empty list of texts demands an empty stream. The
 * last test builds the main form, takes the version out of its title and looks for it, and for
 * those of the version record, in what --version prints, so the three cannot drift apart.
 */
#include "about/VersionInfo.h"
#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "support/ScopedServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands for an absent exitStatus; it lies outside 0 to 255, so no real exit status can be
// mistaken for it.
constexpr int kRuns = -1;

struct ArgumentsRow {
    std::string name;
    std::vector<const char*> arguments; // after the program's own name
    int status;                         // kRuns: the program starts
    std::vector<std::string> out;       // texts standard output holds
    std::vector<std::string> err;       // texts standard error holds
};

void PrintTo(const ArgumentsRow& row, std::ostream* os) {
    *os << row.name;
}

class CommandLineTest : public ::testing::TestWithParam<ArgumentsRow> {};

TEST_P(CommandLineTest, DecidesBeforeQtStarts) {
    const ArgumentsRow& row = GetParam();
    // Unlike main's argv, this one has no closing null pointer, so the count is the only bound on
    // reading it.
    std::vector<const char*> argv{"/usr/bin/dawnling"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    const CommandLine result = ReadCommandLine(int(argv.size()), argv.data());

    EXPECT_EQ(result.exitStatus.value_or(kRuns), row.status);
    for (const std::string& text : row.out)
        EXPECT_NE(result.out.find(text), std::string::npos) << text << " in:\n" << result.out;
    for (const std::string& text : row.err)
        EXPECT_NE(result.err.find(text), std::string::npos) << text << " in:\n" << result.err;
    // The loop above checks nothing for an empty list, so unexpected output would pass unnoticed
    // without this comparison.
    if (row.out.empty()) {
        EXPECT_EQ(result.out, "");
    }
    if (row.err.empty()) {
        EXPECT_EQ(result.err, "");
    }
}

const std::string kUsage = "Usage: dawnling [--help | --version] [Qt options]\n";

// Arguments are taken from left to right and the first decisive one wins: "--hidden" before
// "--help" gives 2, not 0. A Qt option uses up its value, so "--help" after "-qwindowtitle" is a
// title and the program runs, while after "-platform xcb" it is a request for help. Usage goes to
// standard output when asked for and to standard error after a mistake.
INSTANTIATE_TEST_SUITE_P(
    Instance, CommandLineTest,
    ::testing::Values(
        ArgumentsRow{"Nothing", {}, kRuns, {}, {}},
        ArgumentsRow{"QtsOwnOptions",
                     {"-platform", "offscreen", "--display", ":1", "-style=fusion", "-reverse",
                      "-qwindowtitle", "--help", "-name", "x", "--qmljsdebugger=port:1"},
                     kRuns,
                     {},
                     {}},
        ArgumentsRow{"Help", {"--help"}, 0, {kUsage, "--version", "Qt's own options"}, {}},
        ArgumentsRow{"HelpAfterQtOptions", {"-platform", "xcb", "--help"}, 0, {kUsage}, {}},
        ArgumentsRow{"Version", {"--version"}, 0, {"0.55 beta", "0.5.5.0", "v0.1 alpha"}, {}},
        ArgumentsRow{"FirstOfHelpAndVersion", {"--version", "--help"}, 0, {"0.55 beta"}, {}},
        ArgumentsRow{
            "UnknownOption", {"--foo"}, 2, {}, {"dawnling: unknown option '--foo'\n", kUsage}},
        ArgumentsRow{"UnknownBeforeHelp", {"--hidden", "--help"}, 2, {}, {"'--hidden'", kUsage}},
        ArgumentsRow{"SingleDashHelp", {"-help"}, 2, {}, {"'-help'", kUsage}},
        ArgumentsRow{"Argument", {"alarm.wav"}, 2, {}, {"unexpected argument 'alarm.wav'", kUsage}},
        ArgumentsRow{"LoneDash", {"-"}, 2, {}, {"unexpected argument '-'", kUsage}},
        ArgumentsRow{
            "QtOptionWithoutItsValue", {"-platform"}, 2, {}, {"'-platform' needs a value"}},
        // Qt takes "=" only where it says so; anything Qt leaves would be ignored silently.
        ArgumentsRow{"QtOptionWithEquals", {"-platform=xcb"}, 2, {}, {"'-platform=xcb'"}},
        ArgumentsRow{"QtFlagWithEquals", {"-reverse=1"}, 2, {}, {"'-reverse=1'"}}),
    [](const auto& info) { return info.param.name; });

// --version names the versions that the version record and the window's title carry.
TEST(CommandLine, VersionIsTheRecordsAndTheTitles) {
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    // Declared before the form, so the form is destroyed first, while these services are still in
    // place.
    testing_support::ScopedServices services;
    services->profileFolder = settings.path();
    services->systemTrayAvailable = [] { return true; };
    auto form = std::make_unique<TForm1>();
    form->FormCreate();

    const char* argv[] = {"dawnling", "--version"};
    const std::string out = ReadCommandLine(2, argv).out;
    const QString title = form->Caption();
    ASSERT_TRUE(title.startsWith(QStringLiteral("Рассветник ")));
    // The prefix is ten Cyrillic letters and a space, 11 UTF-16 units in a QString; its length in
    // UTF-8 bytes would be 21.
    const std::string titleVersion = title.mid(11).toStdString();
    EXPECT_EQ(titleVersion, kTitleVersion);
    EXPECT_NE(out.find(titleVersion), std::string::npos) << out;
    EXPECT_NE(out.find(VersionRecord().ProductVersionText.toStdString()), std::string::npos);
    EXPECT_NE(out.find(VersionRecord().FileVersionText.toStdString()), std::string::npos);
}

} // namespace
