#include "platform/Shell.h"

#include "platform/Services.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {

void ShellExecute(const QString& address) {
    if (const auto& shell = CurrentServices().shell) {
        shell(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address)); // the desktop reports its own failures
}

} // namespace platform
