#pragma once

#include "platform/Registry.h"

#include <QString>

namespace toolkit {

// Registry accessor in the manner of an INI file: a key path is a section, a value an
// entry. Keys are opened with full access. Lives for one call of its user.
class TRegIniFile {
public:
    // A non-empty name opens (creating it) the key under the current root as the current
    // key; an empty one opens nothing.
    explicit TRegIniFile(const QString& fileName);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    platform::HKEY RootKey() const { return rootKey_; }
    // Closes the current key; later key paths are taken relative to the new root.
    void SetRootKey(platform::HKEY rootKey);
    platform::REGSAM Access() const { return access_; }

    // Creates the key, opens it and sets the string value. Raises ERegistryException
    // "Failed to create key <keyPath>" or "Failed to set data for '<valueName>'"; when
    // the key is created but does not open, nothing is written and nothing raised.
    void WriteString(const QString& keyPath, const QString& valueName, const QString& text);
    // Deletes one value of the key (not the key). Never raises.
    void DeleteKey(const QString& keyPath, const QString& valueName);

private:
    platform::HKEY baseKey() const;
    void closeCurrentKey();

    platform::HKEY rootKey_ = platform::HKEY_CURRENT_USER;
    platform::HKEY currentKey_ = nullptr;
    platform::REGSAM access_ = platform::KEY_ALL_ACCESS;
};

} // namespace toolkit
