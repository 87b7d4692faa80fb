#pragma once

#include "support/ScopedServices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

// The error box's text when the autostart entry cannot be written.
inline const QString kCreateKeyError =
    QStringLiteral("Failed to create key Software\\Microsoft\\Windows\\CurrentVersion\\Run.");

// A private machine-wide autostart folder (XDG_CONFIG_DIRS pointed at a temporary folder),
// a private folder for the user's own one, and a recorder in place of the error box.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        hadDirs_ = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        oldDirs_ = qgetenv("XDG_CONFIG_DIRS");
        // The second folder must never be used: only the first one counts.
        PointConfigDirsAt(Path("xdg") + QStringLiteral(":") + Path("second"));
        services_->userAutostartFolder = UserFolder();
        services_->errorBox = [this](const QString&, const QString& text) {
            boxes_.push_back(text);
        };
    }

    void TearDown() override {
        if (hadDirs_)
            qputenv("XDG_CONFIG_DIRS", oldDirs_);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }

    QString Path(const QString& name) const { return tmp_.filePath(name); }
    QString Folder() const { return Path(QStringLiteral("xdg/autostart")); }
    QString Entry() const { return Folder() + QStringLiteral("/Dawnling.desktop"); }
    QString UserFolder() const { return Path(QStringLiteral("home/.config/autostart")); }
    QString UserEntry() const { return UserFolder() + QStringLiteral("/Dawnling.desktop"); }

    // Folders that cannot be created: their parent is a regular file (root passes every
    // permission check, but not this one).
    void MakeFolderUncreatable() {
        Write(Path("file"), "not a folder");
        PointConfigDirsAt(Path("file"));
    }
    void MakeUserFolderUncreatable() { Write(Path("home"), "not a folder"); }

    static void PointConfigDirsAt(const QString& dirs) {
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dirs));
    }

    // Every name in the folder, hidden ones too.
    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QByteArray Read(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    static void Write(const QString& file, const QByteArray& content) {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // The raw value of one of the entry's keys, or nullopt when there is not exactly one.
    static std::optional<QString> KeyValue(const QString& file, const QString& key) {
        std::optional<QString> value;
        const QString text = QString::fromUtf8(Read(file));
        for (const QString& line : text.split(u'\n')) {
            if (!line.startsWith(key + u'='))
                continue;
            if (value)
                return std::nullopt;
            value = line.mid(key.size() + 1);
        }
        return value;
    }
    static std::optional<QString> ExecValue(const QString& file) {
        return KeyValue(file, QStringLiteral("Exec"));
    }

    // Reads a string value back as a desktop entry reader does (the escapes \s \n \t \r
    // \\); nullopt for an unknown escape.
    static std::optional<QString> ParseString(const QString& value) {
        QString text;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] != u'\\') {
                text += value[i];
                continue;
            }
            static const QString escapes = QStringLiteral("sntr\\");
            static const QString meanings = QStringLiteral(" \n\t\r\\");
            const qsizetype escape = ++i < value.size() ? escapes.indexOf(value[i]) : -1;
            if (escape < 0)
                return std::nullopt;
            text += meanings[escape];
        }
        return text;
    }

    // Reads an Exec value back as a launcher does: the string escapes first, then the
    // quoting of each argument, then "%%" to "%". Any other field code, a reserved
    // character outside quotes or an unknown escape reads as nullopt.
    static std::optional<QStringList> ParseExec(const QString& value) {
        const std::optional<QString> string = ParseString(value);
        if (!string)
            return std::nullopt;
        const QString& unescaped = *string;

        static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
        static const QString escapable = QStringLiteral("\"`$\\");
        QStringList arguments;
        qsizetype i = 0;
        while (i < unescaped.size()) {
            if (unescaped[i] == u' ') {
                ++i;
                continue;
            }
            QString argument;
            if (unescaped[i] == u'"') {
                for (++i;; ++i) {
                    if (i == unescaped.size())
                        return std::nullopt; // unterminated quote
                    if (unescaped[i] == u'"')
                        break;
                    if (unescaped[i] == u'\\') {
                        if (++i == unescaped.size() || !escapable.contains(unescaped[i]))
                            return std::nullopt;
                    }
                    argument += unescaped[i];
                }
                ++i;
                if (i < unescaped.size() && unescaped[i] != u' ')
                    return std::nullopt; // a quoted argument is quoted whole
            } else {
                for (; i < unescaped.size() && unescaped[i] != u' '; ++i) {
                    if (reserved.contains(unescaped[i]))
                        return std::nullopt;
                    argument += unescaped[i];
                }
            }
            QString plain;
            for (qsizetype j = 0; j < argument.size(); ++j) {
                if (argument[j] == u'%') {
                    if (++j == argument.size() || argument[j] != u'%')
                        return std::nullopt;
                }
                plain += argument[j];
            }
            arguments << plain;
        }
        return arguments;
    }

    // desktop-file-validate's verdict: empty when the entry is valid, else its remarks.
    static QString Validate(const QString& file) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("desktop-file-validate"), {file});
        if (!p.waitForFinished(60000))
            return QStringLiteral("desktop-file-validate did not run");
        // Warnings and hints count too: a good entry gets no remark at all.
        const QString out = QString::fromUtf8(p.readAll());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return out.isEmpty() ? QStringLiteral("invalid") : out;
        return out;
    }

    QTemporaryDir tmp_;
    QStringList boxes_;
    testing_support::ScopedServices services_;

private:
    bool hadDirs_ = false;
    QByteArray oldDirs_;
};
