#include "system/AutoStart.h"

#include "platform/Registry.h"
#include "toolkit/RegIniFile.h"

void AddAutoStart(const QString& name, const QString& path) {
    toolkit::TRegIniFile registry(QString{});
    registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    registry.WriteString(platform::RunKeyPath, name, path);
}

void RemoveAutoStart(const QString& name) {
    toolkit::TRegIniFile registry(QString{});
    registry.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    registry.DeleteKey(platform::RunKeyPath, name);
}
