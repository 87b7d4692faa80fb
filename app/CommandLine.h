#pragma once

#include <optional>
#include <string>

// What the command line asks for, read before Qt starts, so that it needs no display.
// The program's own options are --help and --version; Qt's own options (-platform,
// -display, -style, ...) are left to Qt, and anything else is a usage error.
struct CommandLine {
    // Set when the program ends at once with this status, after writing `out` to standard
    // output and `err` to standard error.
    std::optional<int> exitStatus;
    std::string out;
    std::string err;
};

CommandLine ReadCommandLine(int argc, const char* const* argv);

// The version of the window's title, "v0.1 alpha".
extern const char* const kTitleVersion;
