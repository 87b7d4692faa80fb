#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

namespace {
ShellExecuteHook& hook() {
    static ShellExecuteHook h;
    return h;
}
} // namespace

void ShellExecute(const QString& address) {
    if (hook()) {
        hook()(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address)); // the desktop reports its own failures
}

void SetShellExecuteHook(ShellExecuteHook h) {
    hook() = std::move(h);
}

} // namespace platform
