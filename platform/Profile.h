#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// Private-profile (INI) files: sections in square brackets, "key=value" lines.
// Names are matched without regard to case; the value is the text after the first
// "=", without the blanks and tabs around it and without one pair of enclosing
// quote marks. Lines this code writes end with CR LF. Files are UTF-8; a file that
// is not valid UTF-8 is read as Windows-1251; a file that starts with a UTF-16 byte order
// mark (FF FE or FE FF) is UTF-16 in that byte order and is written back so.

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

// The bytes of the file as the calls below read it; nullopt when there is none to read
// (missing, a link, too large, not a regular file). GetPrivateProfileString is
// FindProfileValue on them.
std::optional<QByteArray> ReadProfileFile(const QString& fileName);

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

// What became of several keys' new values.
struct ProfileWriteResult {
    // The values that can be stored are in the file (true when there are none); false:
    // the file could not be written and is as it was.
    bool written = false;
    // The values that cannot be stored (see CanStoreProfileValue), by their place in the
    // list; they were left out.
    std::vector<std::size_t> refused;
};

// Sets several keys of one file in one replace, each as WritePrivateProfileString would,
// in turn: the file then holds all of them that can be stored, or on failure is left as
// it was. A value that cannot be stored never costs the others. Nothing to set writes
// nothing.
ProfileWriteResult WriteProfileValues(std::span<const ProfileValue> values,
                                      const QString& fileName);

// The flush form (section, key and value all absent). Every write is already on
// disk when it returns, so there is nothing to flush; always true.
bool WritePrivateProfileString(std::nullptr_t, std::nullptr_t, std::nullptr_t,
                               const QString& fileName);

// Pure functions on a file's bytes, shared by the calls above.

// The value of the key in the first section of that name, its first line of that
// key; nullopt when the section or the key is missing.
std::optional<QString> FindProfileValue(QByteArrayView file, QStringView section, QStringView key);

// Whether the names and the value can be written at all: no empty names, no line breaks,
// no "]" in a section name, no "=" in a key name, no "[" opening it.
bool CanStoreProfileValue(QStringView section, QStringView key, QStringView value);

// Whether a value reads back exactly as it was written: also no blanks or tabs at its
// ends, no enclosing pair of quote marks and at most MaxProfileValueLength characters.
bool ProfileValueReadsBack(QStringView value);

// The file's bytes after setting the key's value: the key's own line becomes
// name=value (the name as the file spells it, the line's own end) and every other byte
// is kept; nullopt when the names or the value cannot be stored (CanStoreProfileValue)
// or the file is UTF-16 with a code unit that does not pair up (it could not be
// rewritten exactly). A Windows-1251 file stays in that code page while the new text
// fits it, otherwise the whole file is converted to UTF-8.
std::optional<QByteArray> SetProfileValue(QByteArrayView file, QStringView section, QStringView key,
                                          QStringView value);

// The file's bytes after setting each of the values in turn as SetProfileValue does,
// leaving out those that cannot be stored.
struct ProfileEdit {
    std::optional<QByteArray> bytes;  // nullopt: the file cannot be rewritten exactly
    std::vector<std::size_t> refused; // the values left out, by their place in the list
};
ProfileEdit SetProfileValues(QByteArrayView file, std::span<const ProfileValue> values);

} // namespace platform
