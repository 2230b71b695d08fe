#include "platform/files.h"

#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rz {

namespace {

QByteArray nativeBytes(const QString& path)
{
    return QFile::encodeName(NativePath(path));
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the open source into the open target, flushes it to the disk and gives it the
// source's permission bits and modification time.
bool copyContents(int src, int dst, const struct stat& st)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(src, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        if (!writeAll(dst, buffer, static_cast<size_t>(n)))
            return false;
    }
    ::fchmod(dst, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(dst, times);
    return ::fsync(dst) == 0;
}

// Copies from into a file created at `to`, which must not exist. On any failure the partial
// target is removed and false returned.
bool copyToNewFile(const QByteArray& from, const QByteArray& to)
{
    const int src = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (src < 0)
        return false;
    struct stat st;
    if (::fstat(src, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(src);
        return false;
    }
    const int dst = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (dst < 0) {
        ::close(src);
        return false;
    }
    bool ok = copyContents(src, dst, st);
    ::close(src);
    if (::close(dst) != 0)
        ok = false;
    if (!ok)
        ::unlink(to.constData());
    return ok;
}

bool isRegularFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

std::function<void(TMoveCopyStep)>& MoveCopyHook()
{
    static std::function<void(TMoveCopyStep)> hook;
    return hook;
}

// Flushes the folder holding path (best effort: some file systems refuse a folder's fsync).
void syncFolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Renames src to dst without ever replacing dst. Returns 0, or the errno of the failure
// (EXDEV: src and dst lie on different file systems).
int renameNoReplace(const QByteArray& src, const QByteArray& dst)
{
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // The file system cannot rename without replace: a hard link cannot replace either.
    if (::link(src.constData(), dst.constData()) == 0) {
        if (::unlink(src.constData()) == 0)
            return 0;
        err = errno;
        ::unlink(dst.constData());
        return err;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP)
        return err;
    // No hard links here (e.g. a FAT or SMB mount): reserve the name with a new empty file,
    // then rename over our own reservation.
    const int fd = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(src.constData(), dst.constData()) == 0)
        return 0;
    err = errno;
    ::unlink(dst.constData());
    return err;
}

// A read-only file (no write permission bit, even for a privileged user) is neither replaced
// nor deleted, as the read-only attribute protects it on the platform the data was made on.
bool writableFile(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && (st.st_mode & 0222) != 0
        && ::access(path.constData(), W_OK) == 0;
}

} // namespace

bool MoveFileNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray src = nativeBytes(from);
    const QByteArray dst = nativeBytes(to);
    if (!exists(src))
        return false;
    const int err = renameNoReplace(src, dst);
    if (err == 0)
        return true;
    if (err != EXDEV || exists(dst))
        return false;

    // Across file systems: a whole, flushed copy gets the target's name before the source goes.
    const QByteArray tmp = QFile::encodeName(MoveCopyName(to));
    if (!copyToNewFile(src, tmp))
        return false;
    if (MoveCopyHook())
        MoveCopyHook()(TMoveCopyStep::Copied);
    if (renameNoReplace(tmp, dst) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    syncFolderOf(dst);
    if (MoveCopyHook())
        MoveCopyHook()(TMoveCopyStep::Placed);
    // When the source cannot be deleted the copy is removed again, so the file exists only once.
    if (::unlink(src.constData()) != 0) {
        ::unlink(dst.constData());
        return false;
    }
    syncFolderOf(src);
    return true;
}

QString MoveCopyName(const QString& to)
{
    const QFileInfo target(NativePath(to));
    return target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".rzcopy");
}

void SetMoveCopyHook(std::function<void(TMoveCopyStep)> hook)
{
    MoveCopyHook() = std::move(hook);
}

bool SyncFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QByteArray path = nativeBytes(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool CopyFileTo(const QString& from, const QString& to, bool failIfExists)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    const QByteArray src = nativeBytes(from);
    const QByteArray dst = nativeBytes(to);
    if (!isRegularFile(src))
        return false;
    if (failIfExists || !exists(dst))
        return copyToNewFile(src, dst);

    // Replace: a read-only target or a folder is not replaced.
    if (!isRegularFile(dst) || !writableFile(dst))
        return false;
    struct stat a, b;
    if (::stat(src.constData(), &a) == 0 && ::stat(dst.constData(), &b) == 0
        && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return false; // copying a file onto itself
    QByteArray tmp = dst + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(tmp.constData());
    if (!copyToNewFile(src, tmp))
        return false;
    if (::rename(tmp.constData(), dst.constData()) != 0) {
        ::unlink(tmp.constData());
        return false;
    }
    return true;
}

bool DeleteFileAt(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray p = nativeBytes(path);
    struct stat st;
    if (::lstat(p.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (S_ISREG(st.st_mode) && !writableFile(p))
        return false;
    return ::unlink(p.constData()) == 0;
}

qint64 FileSizeOf(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray p = nativeBytes(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    qint64 size = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        size = static_cast<qint64>(st.st_size);
    ::close(fd);
    return size;
}

} // namespace rz

// ---- Files the program makes --------------------------------------------------------------

namespace rz {

bool NothingAt(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::lstat(nativeBytes(path).constData(), &st) != 0 && errno == ENOENT;
}

int CreateNewFile(const QString& path, int mode)
{
    if (path.isEmpty())
        return -1;
    return ::open(nativeBytes(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  mode_t(mode));
}

bool WriteWholeTo(int fd, const QByteArray& data)
{
    return writeAll(fd, data.constData(), size_t(data.size()));
}

bool StillAt(int fd, const QString& path)
{
    struct stat held, named;
    return fd >= 0 && !path.isEmpty() && ::fstat(fd, &held) == 0
        && ::lstat(nativeBytes(path).constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

bool RenameNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    return renameNoReplace(nativeBytes(from), nativeBytes(to)) == 0;
}

int OpenFolderNoFollow(const QString& folder)
{
    if (folder.isEmpty())
        return -1;
    return ::open(nativeBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool OwnPrivateFolder(const QString& folder)
{
    struct stat st;
    return !folder.isEmpty() && ::lstat(nativeBytes(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

} // namespace rz
