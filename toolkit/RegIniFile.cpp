/*
 * Writes and deletes registry values by key path, opening and closing a key within each call.
 * Paths start at the current key if the constructor got one, otherwise at the root key. Only
 * writing reports failure by exception; the constructor and deletion stay silent.
 */
#include "toolkit/RegIniFile.h"

#include "toolkit/Exception.h"

namespace toolkit {

using namespace platform;

TRegIniFile::TRegIniFile(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    HKEY key = nullptr;
    if (RegCreateKeyEx(rootKey_, fileName, 0, QString(), REG_OPTION_NON_VOLATILE, access_, nullptr,
                       &key, nullptr) == ERROR_SUCCESS)
        currentKey_ = key;
}

TRegIniFile::~TRegIniFile() {
    closeCurrentKey();
}

void TRegIniFile::SetRootKey(HKEY rootKey) {
    // baseKey() prefers the current key, so one left open would keep hiding the new root.
    closeCurrentKey();
    rootKey_ = rootKey;
}

HKEY TRegIniFile::baseKey() const {
    return currentKey_ ? currentKey_ : rootKey_;
}

void TRegIniFile::closeCurrentKey() {
    if (currentKey_)
        RegCloseKey(currentKey_);
    // Null sends baseKey() back to the root and keeps the destructor from closing the same handle
    // twice.
    currentKey_ = nullptr;
}

void TRegIniFile::WriteString(const QString& keyPath, const QString& valueName,
                              const QString& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(baseKey(), keyPath, 0, QString(), REG_OPTION_NON_VOLATILE, access_, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        throw ERegistryException(QStringLiteral("Failed to create key ") + keyPath);
    // Creation only ensures that the key exists; its handle is released before the variable is
    // reused for the open below.
    RegCloseKey(key);

    if (RegOpenKeyEx(baseKey(), keyPath, 0, access_, &key) != ERROR_SUCCESS)
        return;
    const LONG result = RegSetValueEx(key, valueName, 0, REG_SZ, text);
    RegCloseKey(key); // closed whether or not the value was set
    if (result != ERROR_SUCCESS)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(valueName));
}

void TRegIniFile::DeleteKey(const QString& keyPath, const QString& valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(baseKey(), keyPath, 0, access_, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValue(key, valueName); // a missing value or a failed deletion goes unreported
    RegCloseKey(key);
}

} // namespace toolkit
