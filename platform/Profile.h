#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>

// Private-profile (INI) files: sections in square brackets, "key=value" lines.
// Names are matched without regard to case; the value is the text after the first
// "=", without the blanks and tabs around it and without one pair of enclosing
// quote marks. Lines this code writes end with CR LF. Files are UTF-8; a file that
// is not valid UTF-8 is read as Windows-1251.

namespace platform {

// The machine-wide folder that holds a profile file named without a folder: the
// services' profile folder, /var/lib/dawnling unless a test put it elsewhere.
QString WindowsDirectory();

// A value read is cut to this many characters.
inline constexpr qsizetype MaxProfileValueLength = 2047;
// Larger files are neither read nor rewritten (a settings file is a few hundred bytes).
inline constexpr qsizetype MaxProfileFileSize = 1024 * 1024;

// A symbolic link in the file's place counts as no file: it is never read through,
// and a write replaces it with a regular file.

// The value of the key, or the default when the file, the section or the key is
// missing (an empty value is the empty text).
QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& fileName);

// Sets the key's value: creates the folder (for a bare name), the file, the section
// and the key when missing, changes nothing else in the file. The file is replaced
// atomically, keeping the old file's permission bits (0644 for a new file); on
// failure it is left as it was and the result is false.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

// One key's new value, for setting several keys at once.
struct ProfileValue {
    QString section;
    QString key;
    QString value;
};

// Sets several keys of one file in one replace, each as WritePrivateProfileString would,
// in turn: the file then holds all of them, or on failure is left as it was and the
// result is false. Nothing to set writes nothing.
bool WriteProfileValues(std::span<const ProfileValue> values, const QString& fileName);

// The flush form (section, key and value all absent). Every write is already on
// disk when it returns, so there is nothing to flush; always true.
bool WritePrivateProfileString(std::nullptr_t, std::nullptr_t, std::nullptr_t,
                               const QString& fileName);

// Pure functions on a file's bytes, shared by the calls above.

// The value of the key in the first section of that name, its first line of that
// key; nullopt when the section or the key is missing.
std::optional<QString> FindProfileValue(QByteArrayView file, QStringView section, QStringView key);

// The file's bytes after setting the key's value: the key's own line becomes
// name=value (the name as the file spells it, the line's own end) and every other byte
// is kept; nullopt when the names or the value cannot be stored (empty names, line
// breaks, "]" in a section name, "=" in a key name). A Windows-1251 file stays in that
// code page while the new text fits it, otherwise the whole file is converted to UTF-8.
std::optional<QByteArray> SetProfileValue(QByteArrayView file, QStringView section, QStringView key,
                                          QStringView value);

// The file's bytes after setting each of the values in turn as SetProfileValue does;
// nullopt when one of them cannot be stored.
std::optional<QByteArray> SetProfileValues(QByteArrayView file,
                                           std::span<const ProfileValue> values);

} // namespace platform
