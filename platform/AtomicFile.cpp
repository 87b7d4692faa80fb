#include "platform/AtomicFile.h"

#include "platform/FileDescriptor.h"
#include "platform/Services.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kNewFolderMode = 0755;
constexpr mode_t kNewFileMode = 0644;

bool isFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

constexpr char kRandomChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomLength = 10;

QString randomTemporaryName(const QString& name) {
    QString temporary = u'.' + name + u'.';
    for (int i = 0; i < kRandomLength; ++i)
        temporary +=
            QChar(kRandomChars[QRandomGenerator::global()->bounded(int(sizeof kRandomChars - 1))]);
    return temporary;
}

// Whether a folder entry has the form of our random temporary names for `name`.
bool isOurTemporaryName(const QByteArray& entry, const QByteArray& prefix) {
    if (entry.size() != prefix.size() + kRandomLength || !entry.startsWith(prefix))
        return false;
    return std::all_of(entry.begin() + prefix.size(), entry.end(),
                       [](char c) { return c != '\0' && std::strchr(kRandomChars, c) != nullptr; });
}

// A writer killed between creating its temporary file and renaming it leaves the file
// behind, in a folder every user shares; the next write of the same file removes it. Only
// names of our own form, regular files of this user, and old enough that no live writer
// can still be busy with them.
void removeStaleTemporaries(int dir, const QString& name) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const QByteArray prefix = QFile::encodeName(u'.' + name + u'.');
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::vector<QByteArray> stale;
    while (const struct dirent* entry = ::readdir(entries)) {
        const QByteArray entryName(entry->d_name);
        if (!isOurTemporaryName(entryName, prefix))
            continue;
        struct stat st {};
        if (::fstatat(dir, entryName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now.tv_sec - st.st_mtim.tv_sec > StaleTemporaryAge)
            stale.push_back(entryName);
    }
    ::closedir(entries);
    for (const QByteArray& entryName : stale)
        ::unlinkat(dir, entryName.constData(), 0);
}

// Opens a new temporary file in the folder; its name is in `temporary`. -1 when no name is
// free or the folder refuses it.
int createTemporary(int dir, const QString& name, QByteArray& temporary) {
    const auto& names = CurrentServices().temporaryNames;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const QString candidate = names ? names() : randomTemporaryName(name);
        if (candidate.isEmpty() || candidate.contains(u'/'))
            return -1;
        temporary = QFile::encodeName(candidate);
        // O_EXCL: never an existing file, and never through a link planted there.
        const int fd = ::openat(dir, temporary.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool setOwnership(int fd, const std::optional<FileOwnership>& replaced) {
    if (!replaced)
        return ::fchmod(fd, kNewFileMode) == 0;
    // Only root may give a file away; for anyone else the new file stays the writer's own.
    [[maybe_unused]] const int given = ::fchown(fd, replaced->uid, replaced->gid);
    // Never set-user-ID, set-group-ID or sticky: another user may have planted the old file
    // with those bits and chosen most of its bytes, which the new file keeps.
    return ::fchmod(fd, replaced->mode & 0777) == 0;
}

} // namespace

bool MakeFolders(const QString& folder, bool* created) {
    if (created)
        *created = false;
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    QString path = folder.startsWith(u'/') ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        path += u'/' + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), kNewFolderMode) == 0) {
            ::chmod(native.constData(), kNewFolderMode);
            if (created)
                *created = true;
        } else if (errno != EEXIST || !isFolder(native)) {
            return false;
        }
    }
    return isFolder(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
}

bool ReplaceFile(const QString& folder, const QString& name, const QByteArray& bytes,
                 const std::optional<FileOwnership>& replaced) {
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    FileDescriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    removeStaleTemporaries(dir.get(), name);
    QByteArray temporary;
    FileDescriptor fd(createTemporary(dir.get(), name, temporary));
    if (fd.get() < 0)
        return false;

    bool ok =
        writeAll(fd.get(), bytes) && setOwnership(fd.get(), replaced) && ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    if (ok) {
        if (const auto& hook = CurrentServices().beforeReplace)
            hook(folder + u'/' + QFile::decodeName(temporary));
        ok = ::renameat(dir.get(), temporary.constData(), dir.get(),
                        QFile::encodeName(name).constData()) == 0;
    }
    if (!ok) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return false;
    }
    ::fsync(dir.get()); // makes the rename itself durable
    return true;
}

} // namespace platform
