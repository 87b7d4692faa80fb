#include "ProfileFolder.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings_test {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void ProfileFolderTest::SetUp() {
    ASSERT_TRUE(tmp_.isValid());
    folder_ = tmp_.path() + QStringLiteral("/var/lib/dawnling");
    services->profileFolder = folder_;
}

void ProfileFolderTest::TearDown() {}

void ProfileFolderTest::WriteIni(const QByteArray& bytes) const {
    ASSERT_TRUE(QDir().mkpath(folder_));
    WriteFile(IniPath(), bytes);
}

QByteArray ProfileFolderTest::ReadIni() const {
    return ReadFile(IniPath());
}

QStringList ProfileFolderTest::FolderEntries() const {
    return QDir(folder_).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

UnwritableFolder::UnwritableFolder(const QString& path) : path_(path) {
    const QByteArray native = path.toLocal8Bit();
    if (::geteuid() != 0) {
        ok_ = ::chmod(native.constData(), 0555) == 0;
    } else {
        // Root passes every permission check; the immutable attribute still stops it.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
        ok_ = immutable_;
    }
    if (!ok_) {
        why_ = QStringLiteral("cannot make %1 unwritable here").arg(path);
        return;
    }
    // Check that it really refuses a new file.
    const QByteArray probe = native + "/.probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
        ok_ = false;
        why_ = QStringLiteral("%1 still takes new files").arg(path);
    }
}

UnwritableFolder::~UnwritableFolder() {
    const QByteArray native = path_.toLocal8Bit();
    if (immutable_) {
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    } else {
        ::chmod(native.constData(), 0755);
    }
}

} // namespace settings_test
