#pragma once

#include <QString>
#include <cstdint>

// The registry, as far as this program uses it: the machine-wide Run key, whose values
// start programs when a user logs on. On this desktop the key is the machine-wide XDG
// autostart folder and each value is a desktop entry "<value name>.desktop" in it whose
// Exec line starts the program file named by the value's data (and whose TryExec names
// that file, so an entry left behind by a program that has gone starts nothing). For a
// user who may not change the machine-wide folder, the key is the user's own autostart
// folder, where the same entry overrides the machine-wide one for that user. Other keys
// do not exist: opening them fails and creating them is refused.

namespace platform {

// The machine-wide Run key's path under HKEY_LOCAL_MACHINE.
inline const QString RunKeyPath =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

using LONG = long;
using DWORD = std::uint32_t;
using REGSAM = DWORD;

struct RegKey;
using HKEY = RegKey*;

extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_INVALID_PARAMETER = 87;

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// The folder that stands for the Run key: the services' autostart folder, else the first
// folder of $XDG_CONFIG_DIRS (default /etc/xdg) plus "/autostart".
QString AutostartFolder();
// The user's own autostart folder: the services' one, else $XDG_CONFIG_HOME (default
// ~/.config) plus "/autostart"; empty when the user has no home folder.
QString UserAutostartFolder();

// Creates the key when missing (the folder, with its parents) and opens it. With write
// access asked for, a machine-wide folder that cannot be created or written is replaced
// by the user's own folder (created in the same way); fails when neither can be.
LONG RegCreateKeyEx(HKEY key, const QString& subKey, DWORD reserved, const QString& keyClass,
                    DWORD options, REGSAM desired, const void* securityAttributes, HKEY* result,
                    DWORD* disposition);
// Opens an existing key; write access needs a folder that can be written (the machine-wide
// one, the user's own one, or both).
LONG RegOpenKeyEx(HKEY key, const QString& subKey, DWORD options, REGSAM desired, HKEY* result);
// Writes a string value: the desktop entry, replaced atomically, in the machine-wide folder,
// or where that fails in the user's own one. Fails for a path that the entry cannot name
// exactly (not absolute, or holding control characters), or when neither folder takes it.
LONG RegSetValueEx(HKEY key, const QString& valueName, DWORD reserved, DWORD type,
                   const QString& data);
// Deletes the value's entry file in the user's own folder and in the machine-wide one where
// the key may change it; nothing else.
LONG RegDeleteValue(HKEY key, const QString& valueName);
LONG RegCloseKey(HKEY key);

} // namespace platform
