#include "system/AutoStart.h"

#include "toolkit/RegIniFile.h"

namespace {
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

void AddAutoStart(const QString& name, const QString& path) {
    toolkit::TRegIniFile registry(QString{});
    registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    registry.WriteString(kRunKey, name, path);
}

void RemoveAutoStart(const QString& name) {
    toolkit::TRegIniFile registry(QString{});
    registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    registry.DeleteKey(kRunKey, name);
}
