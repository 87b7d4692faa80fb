#include "app/DisplayOpening.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QtMessageHandler previous = nullptr;
std::string messageProgramName;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previous)
            previous(type, context, message);
        return;
    }
    // Qt's reasons come first (they name the plugins it tried), then what to do.
    std::fprintf(stderr,
                 "%s\n%s: no display can be used: neither an X11 display (DISPLAY) nor a "
                 "Wayland compositor (WAYLAND_DISPLAY, with the package qt6-wayland) "
                 "answers\n",
                 message.toLocal8Bit().constData(), messageProgramName.c_str());
    std::fflush(stderr);
    std::_Exit(1); // nothing has started yet: nothing to end or save
}

} // namespace

DisplayOpening::DisplayOpening(const char* program) {
    messageProgramName = program ? program : "dawnling";
    if (const auto slash = messageProgramName.rfind('/'); slash != std::string::npos)
        messageProgramName.erase(0, slash + 1);
    previous = qInstallMessageHandler(&handle);
}

DisplayOpening::~DisplayOpening() {
    qInstallMessageHandler(previous);
    previous = nullptr;
}
