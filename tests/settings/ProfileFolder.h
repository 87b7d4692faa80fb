#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/Printers.h"
#include "support/ScopedServices.h"

namespace settings_test {

// "Вставай!!!" in Windows-1251, the code page of settings files written elsewhere.
inline const QByteArray kWakeUp1251("\xC2\xF1\xF2\xE0\xE2\xE0\xE9!!!");

// Points the machine-wide profile folder at a fresh temporary folder (not created yet:
// the first write creates it); the writer's hooks are back as they were afterwards.
class ProfileFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Folder() const { return folder_; }
    QString IniPath() const { return folder_ + QStringLiteral("/sleeper.ini"); }
    QString TempPath(const QString& name) const { return tmp_.path() + u'/' + name; }

    // Creates the folder and writes the settings file's bytes as they are.
    void WriteIni(const QByteArray& bytes) const;
    QByteArray ReadIni() const;
    // Names in the profile folder, sorted.
    QStringList FolderEntries() const;

    // The profile folder and the writer's hooks, for this test alone.
    testing_support::ScopedServices services;

private:
    QTemporaryDir tmp_;
    QString folder_;
};

// Makes a folder refuse new entries, even for root (immutable attribute; plain
// permissions for an ordinary user). Undone on destruction.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    // False when this machine offers no way; the reason is in Why().
    bool Ok() const { return ok_; }
    QString Why() const { return why_; }

private:
    QString path_;
    bool ok_ = false;
    bool immutable_ = false;
    QString why_;
};

void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

} // namespace settings_test
