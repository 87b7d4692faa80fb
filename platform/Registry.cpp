#include "platform/Registry.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Services.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

struct RegKey {
    enum class Kind { CurrentUserRoot, LocalMachineRoot, Run };
    explicit RegKey(Kind k, bool w = false, QString f = {}, QString u = {})
        : kind(k), writable(w), folder(std::move(f)), userFolder(std::move(u)) {}

    Kind kind;
    bool writable; // opened with the right to change values
    // Run: the machine-wide autostart folder as it was when the key was opened, empty when
    // it could not be opened so; and the user's own one, where it was opened.
    QString folder;
    QString userFolder;
};

namespace {

RegKey currentUserRoot{RegKey::Kind::CurrentUserRoot};
RegKey localMachineRoot{RegKey::Kind::LocalMachineRoot};

bool isRoot(HKEY key) {
    return key == &currentUserRoot || key == &localMachineRoot;
}

bool wantsWrite(REGSAM desired) {
    return (desired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

// Which key a path names, relative to an open key; false for keys that do not exist here.
bool resolve(HKEY key, const QString& subKey, RegKey::Kind& kind) {
    if (key == nullptr)
        return false;
    if (subKey.isEmpty()) {
        kind = key->kind;
        return true;
    }
    if (key->kind == RegKey::Kind::LocalMachineRoot &&
        subKey.compare(RunKeyPath, Qt::CaseInsensitive) == 0) {
        kind = RegKey::Kind::Run;
        return true;
    }
    return false;
}

// The start of opening a key: the result cleared, the key that the path names found. `missing`
// is the answer for a path that names no key here.
LONG findKey(HKEY key, const QString& subKey, HKEY* result, LONG missing, RegKey::Kind& kind) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!resolve(key, subKey, kind))
        return key == nullptr ? ERROR_INVALID_HANDLE : missing;
    return ERROR_SUCCESS;
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool isDirectory(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks the kernel rather than the mode bits: root passes every mode check, but not a
// read-only mount or an immutable folder.
bool canWriteFolder(const QByteArray& path) {
    if (!isDirectory(path))
        return false;
    if (::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    struct statvfs vfs {};
    return ::statvfs(path.constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) == 0;
}

// Opens an autostart folder that exists, for writing when asked: the folder, or an empty
// text with the reason in `rc`.
QString openFolder(const QString& folder, bool writable, LONG& rc) {
    const QByteArray f = encoded(folder);
    if (folder.isEmpty() || !isDirectory(f)) {
        rc = ERROR_FILE_NOT_FOUND;
        return {};
    }
    if (writable && !canWriteFolder(f)) {
        rc = ERROR_ACCESS_DENIED;
        return {};
    }
    rc = ERROR_SUCCESS;
    return folder;
}

// Creates an autostart folder where it is missing and opens it for writing; empty when
// it cannot be.
QString makeFolder(const QString& folder, bool* created = nullptr) {
    if (folder.isEmpty() || !MakeFolders(folder, created))
        return {};
    LONG rc = ERROR_SUCCESS;
    return openFolder(folder, true, rc);
}

// The Run key as the user sees it: the machine-wide folder, and for a user who may not
// change that one, the user's own folder: an entry of the same name there overrides the
// machine-wide one for that user.
LONG openRun(REGSAM desired, HKEY* result) {
    const bool writable = wantsWrite(desired);
    LONG rc = ERROR_SUCCESS;
    QString machine = openFolder(AutostartFolder(), writable, rc);
    QString user;
    if (writable) {
        LONG userRc = ERROR_SUCCESS;
        user = openFolder(UserAutostartFolder(), true, userRc);
    }
    if (machine.isEmpty() && user.isEmpty())
        return rc;
    *result = new RegKey{RegKey::Kind::Run, writable, machine, user};
    return ERROR_SUCCESS;
}

// The value name becomes a file name and a desktop file ID: keep it to their plain characters.
bool validValueName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    for (const QChar ch : name) {
        const char16_t c = ch.unicode();
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.';
        if (!plain)
            return false;
    }
    return true;
}

QString entryFileName(const QString& valueName) {
    return valueName + QStringLiteral(".desktop");
}

// The path as a plain string value: a backslash doubled, and a space at the end kept as
// "\s" (a reader may drop it otherwise). execValue has refused every path this cannot name.
QString stringValue(const QString& path) {
    QString value = path;
    value.replace(u'\\', QStringLiteral("\\\\"));
    if (value.endsWith(u' '))
        value = value.chopped(1) + QStringLiteral("\\s");
    return value;
}

// The Exec value that starts exactly the program file `path` with no arguments, or an
// empty text when no Exec line can name it. First the Exec rules: an argument holding a
// reserved character is quoted whole, with " ` $ \ escaped inside; every % is doubled.
// Then the escaping of every string value: a backslash is doubled.
QString execValue(const QString& path) {
    if (!path.startsWith(u'/') || !QStringView(path).isValidUtf16())
        return {}; // a bare name would be looked up in PATH
    for (const QChar ch : path) {
        // A line break would end the line; other control characters have no escape.
        if (ch.category() == QChar::Other_Control)
            return {};
    }
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    bool quote = false;
    for (const QChar ch : path)
        quote = quote || reserved.contains(ch);

    QString argument;
    if (quote)
        argument += u'"';
    for (const QChar ch : path) {
        if (quote && escapedInQuotes.contains(ch))
            argument += u'\\';
        argument += ch;
        if (ch == u'%')
            argument += u'%';
    }
    if (quote)
        argument += u'"';
    return stringValue(argument); // a path with a space is quoted: no space ends it
}

LONG writeEntry(const QString& folder, const QString& valueName, const QByteArray& entry) {
    if (folder.isEmpty())
        return ERROR_WRITE_FAULT;
    // Readable by every user's session, whatever the entry was before.
    return ReplaceFile(folder, entryFileName(valueName), entry) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG deleteEntry(const QString& folder, const QString& valueName) {
    if (folder.isEmpty())
        return ERROR_ACCESS_DENIED;
    // unlink never removes a folder, and removes a link itself rather than what it names.
    const QByteArray file = encoded(folder + u'/' + entryFileName(valueName));
    if (::unlink(file.constData()) == 0)
        return ERROR_SUCCESS;
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
}

QString homeFolder() {
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.startsWith(u'/'))
        return home;
    const passwd* user = ::getpwuid(::geteuid());
    return user && user->pw_dir ? QFile::decodeName(user->pw_dir) : QString();
}

} // namespace

const HKEY HKEY_CURRENT_USER = &currentUserRoot;
const HKEY HKEY_LOCAL_MACHINE = &localMachineRoot;

QString AutostartFolder() {
    if (const QString& folder = CurrentServices().autostartFolder; !folder.isEmpty())
        return folder;
    // The XDG rules: the first absolute folder of the list; relative ones are ignored.
    const QString dirs = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
    for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts)) {
        if (dir.startsWith(u'/'))
            return QDir::cleanPath(dir + QStringLiteral("/autostart"));
    }
    return QStringLiteral("/etc/xdg/autostart");
}

QString UserAutostartFolder() {
    if (const QString& folder = CurrentServices().userAutostartFolder; !folder.isEmpty())
        return folder;
    // The XDG rules: an absolute $XDG_CONFIG_HOME, else ~/.config.
    const QString configHome = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (configHome.startsWith(u'/'))
        return QDir::cleanPath(configHome + QStringLiteral("/autostart"));
    const QString home = homeFolder();
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QStringLiteral("/.config/autostart"));
}

LONG RegCreateKeyEx(HKEY key, const QString& subKey, DWORD, const QString&, DWORD, REGSAM desired,
                    const void*, HKEY* result, DWORD* disposition) {
    RegKey::Kind kind{};
    if (const LONG rc = findKey(key, subKey, result, ERROR_ACCESS_DENIED, kind);
        rc != ERROR_SUCCESS)
        return rc;
    if (kind != RegKey::Kind::Run) {
        *result = new RegKey{kind};
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    bool created = false;
    if (!wantsWrite(desired)) {
        if (!MakeFolders(AutostartFolder(), &created))
            return ERROR_ACCESS_DENIED;
        const LONG rc = openRun(desired, result);
        if (rc == ERROR_SUCCESS && disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
    }
    // The user's own folder is made only for a user who may not write the machine-wide one.
    QString machine = makeFolder(AutostartFolder(), &created);
    QString user;
    if (machine.isEmpty())
        user = makeFolder(UserAutostartFolder(), &created);
    if (machine.isEmpty() && user.isEmpty())
        return ERROR_ACCESS_DENIED;
    *result = new RegKey{RegKey::Kind::Run, true, machine, user};
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, const QString& subKey, DWORD, REGSAM desired, HKEY* result) {
    RegKey::Kind kind{};
    if (const LONG rc = findKey(key, subKey, result, ERROR_FILE_NOT_FOUND, kind);
        rc != ERROR_SUCCESS)
        return rc;
    if (kind != RegKey::Kind::Run) {
        *result = new RegKey{kind};
        return ERROR_SUCCESS;
    }
    return openRun(desired, result);
}

LONG RegSetValueEx(HKEY key, const QString& valueName, DWORD, DWORD type, const QString& data) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (key->kind != RegKey::Kind::Run || !key->writable)
        return ERROR_ACCESS_DENIED;
    if (type != REG_SZ || !validValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    const QString exec = execValue(data);
    if (exec.isEmpty())
        return ERROR_INVALID_PARAMETER;
    // TryExec: an entry left behind by a program that has gone starts nothing.
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=%1\n"
                                            "TryExec=%2\n"
                                            "Exec=%3\n"
                                            "Terminal=false\n")
                                 .arg(valueName, stringValue(data), exec)
                                 .toUtf8();
    if (!key->folder.isEmpty() && writeEntry(key->folder, valueName, entry) == ERROR_SUCCESS) {
        qCInfo(lcAutostart, "autostart entry %s written in %s", qUtf8Printable(valueName),
               qUtf8Printable(key->folder));
        return ERROR_SUCCESS;
    }
    // Where the machine-wide entry cannot be written, the user's own one is.
    const QString user =
        key->userFolder.isEmpty() ? makeFolder(UserAutostartFolder()) : key->userFolder;
    const LONG rc = writeEntry(user, valueName, entry);
    if (rc == ERROR_SUCCESS)
        qCInfo(lcAutostart, "autostart entry %s written in the user's own folder %s",
               qUtf8Printable(valueName), qUtf8Printable(user));
    else
        qCWarning(lcAutostart, "autostart entry %s written neither in %s nor in %s (error %ld)",
                  qUtf8Printable(valueName), qUtf8Printable(key->folder),
                  qUtf8Printable(user.isEmpty() ? UserAutostartFolder() : user),
                  static_cast<long>(rc));
    return rc;
}

LONG RegDeleteValue(HKEY key, const QString& valueName) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (key->kind != RegKey::Kind::Run || !key->writable)
        return ERROR_ACCESS_DENIED;
    if (!validValueName(valueName))
        return ERROR_FILE_NOT_FOUND;
    // The user's own entry, and the machine-wide one where it may be changed.
    const LONG user = deleteEntry(key->userFolder, valueName);
    const LONG machine = deleteEntry(key->folder, valueName);
    if (user == ERROR_SUCCESS || machine == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    return key->folder.isEmpty() ? user : machine;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    if (!isRoot(key))
        delete key;
    return ERROR_SUCCESS;
}

} // namespace platform
