#pragma once

#include <QString>
#include <cstdint>

// The registry, as far as this program uses it: the machine-wide Run key, whose values
// start programs when a user logs on. On this desktop the key is the machine-wide XDG
// autostart folder and each value is a desktop entry "<value name>.desktop" in it whose
// Exec line starts the program file named by the value's data. Other keys do not exist:
// opening them fails and creating them is refused.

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

// Creates the key when missing (the folder, with its parents) and opens it. Fails when the
// folder cannot be created, or cannot be written while write access is asked for.
LONG RegCreateKeyEx(HKEY key, const QString& subKey, DWORD reserved, const QString& keyClass,
                    DWORD options, REGSAM desired, const void* securityAttributes, HKEY* result,
                    DWORD* disposition);
// Opens an existing key; write access needs a folder that can be written.
LONG RegOpenKeyEx(HKEY key, const QString& subKey, DWORD options, REGSAM desired, HKEY* result);
// Writes a string value: the desktop entry, replaced atomically. Fails for a path that the
// entry cannot name exactly (not absolute, or holding control characters).
LONG RegSetValueEx(HKEY key, const QString& valueName, DWORD reserved, DWORD type,
                   const QString& data);
// Deletes the value's entry file, nothing else.
LONG RegDeleteValue(HKEY key, const QString& valueName);
LONG RegCloseKey(HKEY key);

} // namespace platform
