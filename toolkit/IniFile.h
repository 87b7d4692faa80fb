#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace platform {
struct ProfileValue;
}

namespace toolkit {

// Text to a signed 32-bit number: leading spaces, at most one sign, then decimal digits
// or a hexadecimal prefix ("$", "x", "X", "0x", "0X") with one to eight significant
// digits taken as a two's-complement pattern; nothing may follow. nullopt otherwise.
std::optional<qint32> ParseInteger(const QString& text);

// What every INI file shares: numbers in decimal, truth as 1 or 0.
class TCustomIniFile {
public:
    virtual ~TCustomIniFile() = default;
    virtual QString ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const = 0;
    // The default when the value is missing or is not a number.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // True exactly when the number read is not 0.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    virtual void WriteString(const QString& section, const QString& key, const QString& value) = 0;
    void WriteInteger(const QString& section, const QString& key, int value) {
        WriteString(section, key, QString::number(value));
    }
    void WriteBool(const QString& section, const QString& key, bool value) {
        WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

// An INI file reached through the profile functions. A name without a folder lives
// in the machine-wide profile folder. Every write goes to disk at once; a failed
// write raises EIniFileException("Unable to write to <name>").
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(QString fileName);
    // Flushes the profile functions' view of the file.
    ~TIniFile() override;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    QString FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;

private:
    QString fileName_;
};

// The file read into memory once, at the first read, and answered from there as TIniFile
// would answer from the file; writes kept in memory until UpdateFile puts them all into
// the file in one replace, with the same line rules as TIniFile's writes, so a save
// killed half-way leaves the file as it was or holds the whole save.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(QString fileName);
    ~TMemIniFile() override;
    TMemIniFile(const TMemIniFile&) = delete;
    TMemIniFile& operator=(const TMemIniFile&) = delete;

    // What the file held at the first read; the writes since are not read back.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;

    // Every write so far, in order, into the file at once. When the file cannot be written
    // it is left as it was and EIniFileException("Unable to write to <name>") is raised.
    // A value the file cannot hold (a line break) is left out and costs no other: the rest
    // is written, then EIniFileException("Unable to write <keys> to <name>") names the
    // keys left out.
    void UpdateFile();

private:
    QString fileName_;
    // The file's bytes once read; nullopt inside: there was none to read.
    mutable std::optional<std::optional<QByteArray>> read_;
    std::vector<platform::ProfileValue> pending_;
};

} // namespace toolkit
