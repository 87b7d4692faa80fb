#include "app/CommandLine.h"

#include "about/VersionInfo.h"

#include <string_view>

const char* const kTitleVersion = "v0.1 alpha";

namespace {

constexpr int kUsageError = 2;

struct QtOption {
    std::string_view name;
    enum { Flag, Separate, Joined } value; // -name; -name value; -name=value
};

// The options QGuiApplication, QApplication and the xcb platform take out of the
// arguments, each also with "--" in front. Their spellings of the window's geometry,
// title and icon without the "qwindow" are the xcb platform's.
constexpr QtOption kQtOptions[] = {
    {"platform", QtOption::Separate},
    {"platformpluginpath", QtOption::Separate},
    {"platformtheme", QtOption::Separate},
    {"plugin", QtOption::Separate},
    {"qwindowgeometry", QtOption::Separate},
    {"qwindowtitle", QtOption::Separate},
    {"qwindowicon", QtOption::Separate},
    {"geometry", QtOption::Separate},
    {"title", QtOption::Separate},
    {"icon", QtOption::Separate},
    {"display", QtOption::Separate},
    {"name", QtOption::Separate},
    {"session", QtOption::Separate},
    {"style", QtOption::Separate},
    {"stylesheet", QtOption::Separate},
    {"style", QtOption::Joined},
    {"stylesheet", QtOption::Joined},
    {"qmljsdebugger", QtOption::Joined},
    {"reverse", QtOption::Flag},
    {"widgetcount", QtOption::Flag},
    {"nograb", QtOption::Flag},
    {"dograb", QtOption::Flag},
    {"testability", QtOption::Flag},
};

constexpr int kMissingValue = -1;

// How many arguments, from this one, make up one of Qt's options: 0 for none of Qt's,
// kMissingValue for one whose value is missing.
int qtOptionLength(std::string_view argument, bool valueFollows) {
    if (argument.size() < 2 || argument[0] != '-')
        return 0;
    argument.remove_prefix(argument.starts_with("--") ? 2 : 1);
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    for (const QtOption& option : kQtOptions) {
        if (option.name != name)
            continue;
        if (option.value == QtOption::Joined && equals != std::string_view::npos)
            return 1;
        if (equals != std::string_view::npos)
            continue;
        if (option.value == QtOption::Flag)
            return 1;
        if (option.value == QtOption::Separate)
            return valueFollows ? 2 : kMissingValue;
    }
    return 0;
}

std::string programName(const char* argv0) {
    std::string_view name = argv0 && *argv0 ? argv0 : "dawnling";
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return std::string(name);
}

std::string usageLine(const std::string& program) {
    return "Usage: " + program + " [--help | --version] [Qt options]\n";
}

std::string helpText(const std::string& program) {
    return usageLine(program) +
           "Рассветник (Dawnling), an alarm clock that lives in the notification area.\n"
           "\n"
           "  --help       show this help and exit\n"
           "  --version    show the version and exit\n"
           "\n"
           "Qt's own options (-platform, -display, -style and the others) are left to Qt.\n"
           "Started again in the same session, it brings the running copy's window to the\n"
           "front instead of starting a second copy.\n";
}

std::string versionText() {
    const TVersionRecord& record = VersionRecord();
    return "Рассветник (Dawnling) " + record.ProductVersionText.toStdString() + "\nFile version " +
           record.FileVersionText.toStdString() + "; the window's title reads \"Рассветник " +
           kTitleVersion + "\".\n";
}

CommandLine usageError(const std::string& program, const std::string& problem) {
    CommandLine result;
    result.exitStatus = kUsageError;
    result.err = program + ": " + problem + "\n" + usageLine(program);
    return result;
}

} // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            CommandLine result;
            result.exitStatus = 0;
            result.out = helpText(program);
            return result;
        }
        if (argument == "--version") {
            CommandLine result;
            result.exitStatus = 0;
            result.out = versionText();
            return result;
        }
        const int length = qtOptionLength(argument, i + 1 < argc);
        if (length == kMissingValue)
            return usageError(program, "option '" + std::string(argument) + "' needs a value");
        if (length > 0) {
            i += length - 1;
            continue;
        }
        if (argument.starts_with('-') && argument != "-")
            return usageError(program, "unknown option '" + std::string(argument) + "'");
        return usageError(program, "unexpected argument '" + std::string(argument) + "'");
    }
    return {};
}
