#include "platform/files.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace rz {

namespace {

std::atomic<bool> namesHidden{false};

bool FolderNamesHidden()
{
    return namesHidden.load(std::memory_order_relaxed);
}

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

// The file at name in dir opened for reading only when it is a regular file: looked at without
// following a link (or following one at the last level with follow), opened without blocking
// (a FIFO or device put there meanwhile does not hang the open) and confirmed to be the file
// looked at (and, with `checked`, the file of that identity). -1 otherwise. `opened`, when given,
// receives the file as its descriptor showed it then (before any read).
int openRegularAt(int dir, const QByteArray& name, bool follow, const TFileIdentity* checked = nullptr,
                  struct stat* opened = nullptr)
{
    struct stat seen, mine;
    struct stat& now = opened ? *opened : mine;
    if (::fstatat(dir, name.constData(), &seen, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
        return -1;
    if (checked && (quint64(seen.st_dev) != checked->device || quint64(seen.st_ino) != checked->inode))
        return -1;
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::function<void()>& RenamedHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void(TMoveCopyStep)>& MoveCopyHook()
{
    static std::function<void(TMoveCopyStep)> hook;
    return hook;
}

std::function<TWriterCheck(int)>& WriterCheckHook()
{
    static std::function<TWriterCheck(int)> hook;
    return hook;
}

// What became of a copy.
enum class Copy { Done, Failed, Changed, Writing };

// True when two looks at one file (fstat of its descriptor) find it as it was: the same file of
// the same size, modified and changed at the same times.
bool unchanged(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// True while the read lease taken on fd is held whole: one opening the file for writing since
// has started to break it (F_GETLEASE then tells the lease it is broken to, none).
bool leaseHeld(int fd)
{
    return ::fcntl(fd, F_GETLEASE) == F_RDLCK;
}

// Copies the open source into the open target, flushes it to the disk and gives it the
// source's permission bits and modification time. The copy counts only when the source did not
// change while it was read: as its descriptor shows it after the last read it is as `seen`
// showed it before the first (size, modification and change times), and the bytes read are that
// size; a scan still being written, or written anew while it is copied, is never copied torn.
// With `leased` (a read lease held on the source since before the first read) it counts only
// while the lease is still whole after the last read: another program opened the file for
// writing meanwhile, and the lease is given up at once, so its opening waits no longer. The copy
// of a move tells its hook when the first part is written.
Copy copyContents(int src, int dst, const struct stat& seen, bool move, bool leased)
{
    char buffer[1 << 16];
    qint64 read = 0;
    for (int part = 0;; ++part) {
        if (move && part == 1 && MoveCopyHook())
            MoveCopyHook()(TMoveCopyStep::Part);
        const ssize_t n = ::read(src, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Copy::Failed;
        }
        if (n == 0)
            break;
        read += n;
        if (!writeAll(dst, buffer, static_cast<size_t>(n)))
            return Copy::Failed;
    }
    if (leased && !leaseHeld(src)) {
        ::fcntl(src, F_SETLEASE, F_UNLCK);
        return Copy::Writing;
    }
    struct stat after;
    if (::fstat(src, &after) != 0)
        return Copy::Failed;
    if (!unchanged(seen, after) || read != qint64(seen.st_size))
        return Copy::Changed;
    ::fchmod(dst, seen.st_mode & 07777);
    const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
    ::futimens(dst, times);
    return ::fsync(dst) == 0 ? Copy::Done : Copy::Failed;
}

// Copies the open source, a regular file as `seen` shows it before the first read, into a file
// created at name in folder dir, which must not exist (nor a link there). On any failure the
// partial target is removed.
Copy copyToNewFileAt(int src, int dir, const QByteArray& name, const struct stat& seen, bool move = false,
                     bool leased = false)
{
    const int dst = ::openat(dir, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (dst < 0)
        return Copy::Failed;
    Copy copied = copyContents(src, dst, seen, move, leased);
    if (::close(dst) != 0 && copied == Copy::Done)
        copied = Copy::Failed;
    if (copied != Copy::Done)
        ::unlinkat(dir, name.constData(), 0);
    return copied;
}

// Copies from into a file created at `to`, which must not exist. On any failure the partial
// target is removed and false returned.
bool copyToNewFile(const QByteArray& from, const QByteArray& to)
{
    struct stat seen;
    const int src = openRegularAt(AT_FDCWD, from, true, nullptr, &seen);
    if (src < 0)
        return false;
    const qsizetype slash = to.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : to.left(slash);
    const int dir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && copyToNewFileAt(src, dir, to.mid(slash + 1), seen) == Copy::Done;
    if (dir >= 0)
        ::close(dir);
    ::close(src);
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

bool existsAt(int dir, const QByteArray& name)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True when the entry at name in dir itself (no link followed) is the regular file checked.
bool checkedAt(int dir, const QByteArray& name, const TFileIdentity& checked)
{
    struct stat st;
    return ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
        && quint64(st.st_dev) == checked.device && quint64(st.st_ino) == checked.inode;
}

// Flushes an open folder (best effort: some file systems refuse a folder's fsync).
void syncFolderAt(int dir)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Renames src to dst (each a name in an open folder) without ever replacing dst. Returns 0, or
// the errno of the failure (EXDEV: src and dst lie on different file systems).
int renameNoReplace(int srcDir, const QByteArray& src, int dstDir, const QByteArray& dst)
{
    if (::renameat2(srcDir, src.constData(), dstDir, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
        return err;
    // The file system cannot rename without replace: a hard link cannot replace either.
    if (::linkat(srcDir, src.constData(), dstDir, dst.constData(), 0) == 0) {
        if (::unlinkat(srcDir, src.constData(), 0) == 0)
            return 0;
        err = errno;
        ::unlinkat(dstDir, dst.constData(), 0);
        return err;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP)
        return err;
    // No hard links here (e.g. a FAT or SMB mount): reserve the name with a new empty file,
    // then rename over our own reservation.
    const int fd = ::openat(dstDir, dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::renameat(srcDir, src.constData(), dstDir, dst.constData()) == 0)
        return 0;
    err = errno;
    ::unlinkat(dstDir, dst.constData(), 0);
    return err;
}

std::function<void(const QString&)>& ResolvedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

using OpenFolder = TFolderHandle;

// A folder opened for a move: its own descriptor, or one the current checks keep.
class HeldFolder {
public:
    HeldFolder() = default;
    explicit HeldFolder(int fd, bool own = true) : fd_(fd), own_(own) {}
    ~HeldFolder()
    {
        if (own_ && fd_ >= 0)
            ::close(fd_);
    }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    HeldFolder(HeldFolder&& o) noexcept : fd_(std::exchange(o.fd_, -1)), own_(o.own_) {}
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool own_ = true;
};

QString folderOf(const QString& native)
{
    const qsizetype slash = native.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : native.left(slash);
}

// Opens a folder (absolute, clean) level by level from "/", following no link: a level that is
// a link is refused, not followed.
OpenFolder openWithoutLinks(const QString& resolved)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QString& level : resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (fd < 0)
            break;
        const int next = ::openat(fd, QFile::encodeName(level).constData(),
                                  O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return OpenFolder(fd);
}

// The folder that `native` lies in, opened: with a root, as it resolves (every link followed)
// and only when that lies below the resolved root or is the root, opened without links by the
// current checks; without a root, as the path names it, or with `hold` as it resolves, opened
// and kept by the current checks (the folder of the action's first file from it, for every
// later one).
HeldFolder openFolderOf(const QString& native, const QString& root, bool hold = false)
{
    const QString folder = folderOf(native);
    if (root.isEmpty() && !hold)
        return HeldFolder(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    TPlaceChecks& checks = *TPlaceChecks::Current();
    if (root.isEmpty()) {
        const QString resolved = checks.Resolved(folder);
        return resolved.isEmpty() ? HeldFolder() : HeldFolder(checks.OpenedFolder(resolved), false);
    }
    const QString resolvedRoot = checks.Resolved(root);
    const QString resolved = checks.Resolved(folder);
    if (resolvedRoot.isEmpty() || resolved.isEmpty())
        return HeldFolder();
    const QString prefix = resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot : resolvedRoot + QLatin1Char('/');
    if (resolved != resolvedRoot && !resolved.startsWith(prefix))
        return HeldFolder();
    if (ResolvedHook() && !checks.IsOpen(resolved))
        ResolvedHook()(resolved);
    return HeldFolder(checks.OpenedFolder(resolved), false);
}

// The file at name in dir opened for reading. A name that is a link is followed only with a
// root, and only to a file that resolves below it (opened through its folder without links).
// Only a regular file is read (see openRegularAt); `opened` receives it as its descriptor shows it.
int openSourceAt(int dir, const QByteArray& name, const QString& native, const QString& root, bool& link,
                 struct stat* opened)
{
    struct stat st;
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    link = S_ISLNK(st.st_mode);
    if (!link)
        return openRegularAt(dir, name, false, nullptr, opened);
    if (native.isEmpty())
        return -1; // a name in a held folder: a link is never read through
    if (root.isEmpty())
        return openRegularAt(dir, name, true, nullptr, opened);
    const QString target = ResolvedPlace(native);
    if (target.isEmpty())
        return -1;
    const HeldFolder targetDir = openFolderOf(target, root);
    if (!targetDir.ok())
        return -1;
    return openRegularAt(targetDir.fd(), QFile::encodeName(target.mid(target.lastIndexOf(QLatin1Char('/')) + 1)), false,
                         nullptr, opened);
}

TCheckedMove moveAt(int srcDir, const QByteArray& srcName, const QString& src, const QString& srcRoot, int dstDir,
                    const QByteArray& dstName, const TFileIdentity* checked = nullptr, QString* keptAt = nullptr);

TCheckedMove moveNoReplace(const QString& from, const QString& fromRoot, const QString& to, const QString& toRoot,
                           bool holdSource = false, const TFileIdentity* checked = nullptr,
                           QString* keptAt = nullptr)
{
    if (from.isEmpty() || to.isEmpty())
        return TCheckedMove::Failed;
    const QString src = QDir::cleanPath(NativePath(from));
    const QString dst = QDir::cleanPath(NativePath(to));
    // Outside an action, checks of this move's own: the roots and folders resolved once.
    std::optional<TPlaceChecks> own;
    if (!TPlaceChecks::Current())
        own.emplace();
    const HeldFolder srcDir = openFolderOf(src, fromRoot.isEmpty() ? QString() : NativePath(fromRoot), holdSource);
    const HeldFolder dstDir = openFolderOf(dst, toRoot.isEmpty() ? QString() : NativePath(toRoot));
    if (!srcDir.ok() || !dstDir.ok())
        return TCheckedMove::Failed;
    const QByteArray srcName = QFile::encodeName(src.mid(src.lastIndexOf(QLatin1Char('/')) + 1));
    const QByteArray dstName = QFile::encodeName(dst.mid(dst.lastIndexOf(QLatin1Char('/')) + 1));
    QString aside;
    const TCheckedMove moved = moveAt(srcDir.fd(), srcName, src, fromRoot.isEmpty() ? QString() : NativePath(fromRoot),
                                      dstDir.fd(), dstName, checked, &aside);
    if (keptAt)
        *keptAt = aside.isEmpty() ? QString() : folderOf(src) + QLatin1Char('/') + aside;
    return moved;
}

// A name the program gives beside a file of its own: "." + name + suffix where that is a name the
// file system takes (NAME_MAX bytes); for a longer name, its first bytes (cut where a character
// begins) and a digest of the whole name, so that two long names never share one.
QByteArray privateName(const QByteArray& name, const QByteArray& suffix)
{
    const QByteArray whole = '.' + name + suffix;
    if (whole.size() <= NAME_MAX)
        return whole;
    const QByteArray digest = '.' + QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
    qsizetype keep = NAME_MAX - 1 - digest.size() - suffix.size();
    while (keep > 0 && (static_cast<unsigned char>(name.at(keep)) & 0xC0) == 0x80)
        --keep; // a UTF-8 continuation byte: the character begins before it
    return '.' + name.left(keep) + digest + suffix;
}

// The hidden copy's name beside a target named `name`: ".<name>.rzcopy".
QByteArray moveCopyName(const QByteArray& name)
{
    return privateName(name, QByteArrayLiteral(".rzcopy"));
}

// A free private name in dir for a file taken off `name` before it is removed: ".<name>.rzgone"
// (".<name>.2.rzgone", ... when a process ended on the way left one). The file stays whole under
// it until it is confirmed to be the file copied.
int takeOffName(int dir, const QByteArray& name, QByteArray& taken)
{
    for (int n = 1; n <= kTakenOffNames; ++n) {
        taken = QFile::encodeName(TakenOffName(QFile::decodeName(name), n));
        const int err = renameNoReplace(dir, name, dir, taken);
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

// SIGIO tells the holder of a lease that another process breaks it, and by default ends the
// process. A handler that does nothing takes it instead (a read or write it interrupts is
// restarted, and the loops retry EINTR besides), set once and only where nothing else has
// chosen for SIGIO: a handler and not SIG_IGN, so programs the client starts get SIGIO as the
// default again rather than ignored.
void quietLeaseBreaks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction now {};
        if (::sigaction(SIGIO, nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL)
            return;
        struct sigaction quiet {};
        quiet.sa_handler = [](int) {};
        quiet.sa_flags = SA_RESTART;
        sigemptyset(&quiet.sa_mask);
        ::sigaction(SIGIO, &quiet, nullptr);
    });
}

// True for a file system whose files the kernel writes for every process that writes them, so
// that a lease sees each writer: the local disk and memory file systems. A network file system
// (a writer on another machine never breaks a lease), FUSE, an overlay (a writer to its upper
// layer's own name breaks no lease on the overlay's file) or any type not known is not.
bool leaseSeesEveryWriter(long type)
{
    static constexpr unsigned long local[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0x01021994, // tmpfs
        0xF2F52010, // f2fs
        0x4d44,     // vfat, msdos
        0x2011BAB0, // exfat
        0x5346544e, // ntfs, ntfs3
        0x52654973, // reiserfs
        0x3153464a, // jfs
        0x2fc12fc1, // zfs
    };
    return std::find(std::begin(local), std::end(local), static_cast<unsigned long>(type) & 0xFFFFFFFFul)
        != std::end(local);
}

// Whether the file open at fd (on `device`, as its descriptor shows) is checked for writers by a
// lease: the tests' choice, else whether its file system sees every writer, asked once per device
// an action (the current checks remember it).
TWriterCheck writerCheckOf(int fd, dev_t device)
{
    if (WriterCheckHook())
        return WriterCheckHook()(fd);
    TPlaceChecks* checks = TPlaceChecks::Current();
    bool local = false;
    if (checks && checks->KnownLeaseDevice(quint64(device), local))
        return local ? TWriterCheck::Lease : TWriterCheck::TimesOnly;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return TWriterCheck::TimesOnly;
    local = leaseSeesEveryWriter(long(fs.f_type));
    if (checks)
        checks->AddLeaseDevice(quint64(device), local);
    return local ? TWriterCheck::Lease : TWriterCheck::TimesOnly;
}

// What the copy of a move across file systems learns of other writers before its first read.
enum class Lease {
    Held,    // a read lease on the source: no process holds it open for writing, and one that opens
             // it so breaks the lease (and waits until it is released)
    Writing, // refused: a process holds the file open for writing (a shared writable map too)
    None,    // no lease here (a network or unknown file system, another user's file, a file system
             // without leases): the file's size and times alone tell a writer
    Failed   // the kernel could not say
};

Lease takeReadLease(int fd, const struct stat& seen)
{
    if (writerCheckOf(fd, seen.st_dev) == TWriterCheck::TimesOnly)
        return Lease::None;
    quietLeaseBreaks();
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        return Lease::Held;
    switch (errno) {
    case EAGAIN:
        return Lease::Writing;
    case EACCES: // another user's file
    case EINVAL: // a file system without leases, or leases switched off
        return Lease::None;
    default:
        return Lease::Failed;
    }
}

// The move between names in opened folders. src (native) and srcRoot tell where a source that
// is a link may be read across file systems; without src it is not. With `checked` only that
// regular file is moved (see MoveFileNoReplaceHeld): a rename takes whatever entry stands at the
// name, so its result is looked at (one call) and put back when it is anything else. keptAt
// receives the name in srcDir where what a move across file systems took off the source's name
// stands when it could not be put back.
TCheckedMove moveAt(int srcDir, const QByteArray& srcName, const QString& src, const QString& srcRoot, int dstDir,
                    const QByteArray& dstName, const TFileIdentity* checked, QString* keptAt)
{
    // A file checked was just seen at its name: the rename tells when it is gone.
    if (!checked && !existsAt(srcDir, srcName))
        return TCheckedMove::Failed;
    const int err = renameNoReplace(srcDir, srcName, dstDir, dstName);
    if (err == 0) {
        if (!checked)
            return TCheckedMove::Moved;
        if (RenamedHook())
            RenamedHook()();
        if (checkedAt(dstDir, dstName, *checked))
            return TCheckedMove::Moved;
        return renameNoReplace(dstDir, dstName, srcDir, srcName) == 0 ? TCheckedMove::Replaced : TCheckedMove::Kept;
    }
    if (err != EXDEV || existsAt(dstDir, dstName))
        return TCheckedMove::Failed;

    // Across file systems: a whole, flushed copy gets the target's name before the source goes.
    const QByteArray tmp = moveCopyName(dstName);
    // A file checked is read only through a descriptor of that very file (no link followed, no
    // FIFO waited on); anything else at its name has replaced it.
    bool link = false;
    struct stat seen;
    int in = checked ? openRegularAt(srcDir, srcName, false, checked, &seen)
                     : openSourceAt(srcDir, srcName, src, srcRoot, link, &seen);
    if (in < 0)
        return checked && existsAt(srcDir, srcName) ? TCheckedMove::Replaced : TCheckedMove::Failed;
    // Before the first read, a read lease where the kernel sees every writer: nothing is copied of
    // a file another program holds open for writing. It is held until the source is removed or
    // put back, and released then at once (the descriptor closed), so that a writer's opening
    // waits no longer than that.
    const auto release = [&in] {
        if (in >= 0)
            ::close(std::exchange(in, -1));
    };
    const Lease lease = takeReadLease(in, seen);
    if (lease == Lease::Writing || lease == Lease::Failed) {
        release();
        return lease == Lease::Writing ? TCheckedMove::Writing : TCheckedMove::Failed;
    }
    const bool leased = lease == Lease::Held;
    const Copy copied = copyToNewFileAt(in, dstDir, tmp, seen, true, leased);
    if (copied != Copy::Done) {
        release();
        // A file that changed while it was read, or that another program opened for writing
        // meanwhile, stays as it is at its name; the copy is gone.
        return copied == Copy::Changed ? TCheckedMove::Changed
            : copied == Copy::Writing  ? TCheckedMove::Writing
                                       : TCheckedMove::Failed;
    }
    if (MoveCopyHook())
        MoveCopyHook()(TMoveCopyStep::Copied);
    if (renameNoReplace(dstDir, tmp, dstDir, dstName) != 0) {
        release();
        ::unlinkat(dstDir, tmp.constData(), 0);
        return TCheckedMove::Failed;
    }
    syncFolderAt(dstDir);
    if (MoveCopyHook())
        MoveCopyHook()(TMoveCopyStep::Placed);
    const auto dropCopy = [&](TCheckedMove result) {
        release();
        ::unlinkat(dstDir, dstName.constData(), 0);
        return result;
    };
    if (link) {
        // A link read through under a root (a move outside an action): the link goes, as a
        // rename would take it; the copy again when it cannot, so the file exists only once.
        // A file another program opened for writing since its copy is not taken either.
        if (leased && !leaseHeld(in))
            return dropCopy(TCheckedMove::Writing);
        if (::unlinkat(srcDir, srcName.constData(), 0) != 0)
            return dropCopy(TCheckedMove::Failed);
        release();
        syncFolderAt(srcDir);
        return TCheckedMove::Moved;
    }
    // The source goes only as the file copied: taken off its name first (so nothing put at the
    // name meanwhile is removed), confirmed there to be that file of the size and modification
    // time it was copied at (the rename itself sets its change time) and, under a lease, opened
    // for writing by no other program since, and only then removed.
    QByteArray taken;
    if (const int off = takeOffName(srcDir, srcName, taken); off != 0) {
        // Nothing at its name any more: the copy is kept where it is the file's only one left.
        struct stat held;
        if (off == ENOENT && ::fstat(in, &held) == 0 && held.st_nlink == 0) {
            release();
            return TCheckedMove::Moved;
        }
        return dropCopy(checked && off == ENOENT ? TCheckedMove::Replaced : TCheckedMove::Failed);
    }
    if (RenamedHook())
        RenamedHook()();
    struct stat now;
    const bool present = ::fstatat(srcDir, taken.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    const bool same = present && S_ISREG(now.st_mode) && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino;
    // Opened for writing since the copy was read: the copy does not count.
    const bool writing = same && leased && !leaseHeld(in);
    if (same && !writing && now.st_size == seen.st_size && now.st_mtim.tv_sec == seen.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec) {
        if (::unlinkat(srcDir, taken.constData(), 0) != 0) {
            if (renameNoReplace(srcDir, taken, srcDir, srcName) != 0 && keptAt)
                *keptAt = QFile::decodeName(taken);
            return dropCopy(TCheckedMove::Failed);
        }
        release();
        syncFolderAt(srcDir);
        return TCheckedMove::Moved;
    }
    // What the name held is not the file as copied: back at its name, untouched.
    const bool back = renameNoReplace(srcDir, taken, srcDir, srcName) == 0;
    if (!back && keptAt)
        *keptAt = QFile::decodeName(taken);
    if (same) // written to after its copy (a scan still being written): the copy is not the file
        return dropCopy(writing ? TCheckedMove::Writing : TCheckedMove::Changed);
    // Another file was put at the name after the copy: it stays. The file copied, read whole and
    // unchanged, keeps its copy where that is the only one left of it (the other file was renamed
    // over it): the move is made, and keptAt names where the other file stands when it could not
    // go back to the name (another was put there since), for the caller to tell. One still found
    // elsewhere is not moved.
    struct stat held;
    if (::fstat(in, &held) == 0 && held.st_nlink == 0) {
        release();
        return TCheckedMove::Moved;
    }
    if (!checked)
        return dropCopy(TCheckedMove::Failed);
    return dropCopy(back ? TCheckedMove::Replaced : TCheckedMove::Kept);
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
    return moveNoReplace(from, QString(), to, QString()) == TCheckedMove::Moved;
}

bool MoveFileNoReplaceBelow(const QString& from, const QString& fromRoot, const QString& to, const QString& toRoot)
{
    return moveNoReplace(from, fromRoot, to, toRoot) == TCheckedMove::Moved;
}

TCheckedMove MoveFileNoReplaceHeld(const QString& from, const QString& fromRoot, const QString& to,
                                   const QString& toRoot, const TFileIdentity& checked, QString* keptAt)
{
    return moveNoReplace(from, fromRoot, to, toRoot, true, &checked, keptAt);
}

void SetMoveResolvedHook(std::function<void(const QString& folder)> hook)
{
    ResolvedHook() = std::move(hook);
}

TFolderHandle::~TFolderHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

TFolderHandle OpenFolderWithoutLinks(const QString& folder)
{
    if (!QDir::isAbsolutePath(folder))
        return TFolderHandle();
    return openWithoutLinks(QDir::cleanPath(folder));
}

bool FolderStillAt(const TFolderHandle& held, const QString& folder)
{
    const TFolderHandle now = OpenFolderWithoutLinks(folder);
    struct stat a, b;
    return held.ok() && now.ok() && ::fstat(held.fd(), &a) == 0 && ::fstat(now.fd(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

void SetFolderNamesHidden(bool hidden)
{
    namesHidden.store(hidden, std::memory_order_relaxed);
}

QString FolderPathNow(const TFolderHandle& held)
{
    if (!held.ok() || FolderNamesHidden())
        return QString();
    const QFileInfo link(QStringLiteral("/proc/self/fd/%1").arg(held.fd()));
    return link.symLinkTarget();
}

bool MoveFileNoReplaceAt(const TFolderHandle& from, const QString& fromName, const TFolderHandle& to,
                         const QString& toName, QStringList* kept)
{
    if (!from.ok() || !to.ok() || fromName.isEmpty() || toName.isEmpty() || fromName.contains(QLatin1Char('/'))
        || toName.contains(QLatin1Char('/')))
        return false;
    QString aside;
    const bool moved = moveAt(from.fd(), QFile::encodeName(fromName), QString(), QString(), to.fd(),
                              QFile::encodeName(toName), nullptr, &aside)
        == TCheckedMove::Moved;
    if (kept && !aside.isEmpty()) {
        const QString folder = FolderPathNow(from);
        *kept << (folder.isEmpty() ? aside : JoinPath(folder, aside));
    }
    return moved;
}

TFolderHandle FolderOfBelow(const QString& file, const QString& root)
{
    if (file.isEmpty())
        return TFolderHandle();
    std::optional<TPlaceChecks> own;
    if (!TPlaceChecks::Current())
        own.emplace();
    const HeldFolder folder = openFolderOf(QDir::cleanPath(NativePath(file)), root.isEmpty() ? QString() : NativePath(root));
    // A descriptor of its own: the checks close theirs when they forget.
    return TFolderHandle(folder.ok() ? ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0) : -1);
}

int HeldFolderOf(const QString& file, const QString& root, QString& resolved)
{
    TPlaceChecks* checks = TPlaceChecks::Current();
    if (!checks || file.isEmpty())
        return -1;
    const QString native = QDir::cleanPath(NativePath(file));
    const HeldFolder folder = openFolderOf(native, root.isEmpty() ? QString() : NativePath(root), true);
    if (!folder.ok())
        return -1;
    resolved = checks->Resolved(folderOf(native));
    return folder.fd();
}

bool AnythingIn(const TFolderHandle& folder, const QString& name)
{
    return folder.ok() && !name.isEmpty() && existsAt(folder.fd(), QFile::encodeName(name));
}

int OpenRegularFileIn(const TFolderHandle& folder, const QString& name)
{
    return folder.ok() && !name.isEmpty() && !name.contains(QLatin1Char('/'))
        ? openRegularAt(folder.fd(), QFile::encodeName(name), false)
        : -1;
}

bool DeleteFileIn(const TFolderHandle& folder, const QString& name)
{
    return folder.ok() && !name.isEmpty() && !name.contains(QLatin1Char('/'))
        && ::unlinkat(folder.fd(), QFile::encodeName(name).constData(), 0) == 0;
}

namespace {

thread_local TPlaceChecks* currentChecks = nullptr;

QString absoluteClean(const QString& path)
{
    const QString native = NativePath(path);
    return QDir::cleanPath(native.startsWith(QLatin1Char('/')) ? native : QDir::current().absoluteFilePath(native));
}

QString joined(const QString& folder, const QString& name)
{
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The place an open descriptor stands for, every link on the way followed, as the kernel
// names it ("" when it cannot tell: no /proc, a folder removed since).
QString placeOf(int fd)
{
    if (FolderNamesHidden())
        return QString();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char place[PATH_MAX];
    const ssize_t n = ::readlink(link, place, sizeof place);
    if (n <= 0 || n >= ssize_t(sizeof place) || place[0] != '/')
        return QString();
    const QString found = QFile::decodeName(QByteArray(place, int(n)));
    return found.endsWith(QLatin1String(" (deleted)")) ? QString() : found;
}

} // namespace

TPlaceChecks::TPlaceChecks() : before_(currentChecks)
{
    currentChecks = this;
}

TPlaceChecks::~TPlaceChecks()
{
    Forget();
    currentChecks = before_;
}

TPlaceChecks* TPlaceChecks::Current()
{
    return currentChecks;
}

void TPlaceChecks::Forget()
{
    for (const int fd : std::as_const(opened_))
        ::close(fd);
    opened_.clear();
    resolved_.clear();
    folders_.clear();
    leases_.clear();
}

QString TPlaceChecks::Resolved(const QString& path)
{
    return path.isEmpty() ? QString() : ResolvedClean(absoluteClean(path));
}

QString TPlaceChecks::ResolvedClean(const QString& clean)
{
    if (clean == QLatin1String("/"))
        return clean;
    const auto known = resolved_.constFind(clean);
    if (known != resolved_.constEnd())
        return *known;
    // A folder that exists, in a folder not resolved yet: opened (every link followed, as the
    // file calls follow them) and named by the kernel, three calls however deep it lies.
    const int fd = resolved_.contains(folderOf(clean))
        ? -1
        : ::open(QFile::encodeName(clean).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        const QString place = placeOf(fd);
        ::close(fd);
        if (!place.isEmpty()) {
            resolved_.insert(clean, place);
            return place;
        }
    }
    const QString folder = ResolvedClean(folderOf(clean));
    if (folder.isEmpty())
        return QString();
    const QString name = clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1);
    struct stat st;
    if (::lstat(QFile::encodeName(clean).constData(), &st) != 0)
        // Missing (or below a file): the level above decides where it would be made.
        return errno == ENOENT || errno == ENOTDIR ? joined(folder, name) : QString();
    if (S_ISLNK(st.st_mode))
        return ResolvedPath(clean);
    const QString resolved = joined(folder, name);
    // Only a folder is kept: a name's file comes and goes with the action's moves.
    if (S_ISDIR(st.st_mode))
        resolved_.insert(clean, resolved);
    return resolved;
}

bool TPlaceChecks::IsOpen(const QString& resolved) const
{
    return opened_.contains(resolved);
}

namespace {

bool standsAt(int held, const QString& resolved)
{
    if (held < 0)
        return false;
    const QString place = placeOf(held);
    if (!place.isEmpty())
        return place == resolved;
    // No /proc (or a folder removed): the name opened again, level by level without links.
    const TFolderHandle now = openWithoutLinks(resolved);
    struct stat a, b;
    return now.ok() && ::fstat(held, &a) == 0 && ::fstat(now.fd(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

} // namespace

bool FolderStandsAt(const TFolderHandle& held, const QString& resolved)
{
    return standsAt(held.fd(), resolved);
}

bool TPlaceChecks::StillAt(const QString& resolved) const
{
    const auto held = opened_.constFind(resolved);
    return held != opened_.constEnd() && standsAt(*held, resolved);
}

bool TPlaceChecks::HeldEmpty(const QString& resolved) const
{
    const auto held = opened_.constFind(resolved);
    if (held == opened_.constEnd())
        return false;
    struct stat st;
    if (::fstat(*held, &st) == 0 && st.st_nlink == 0)
        return true; // removed
    const int fd = ::openat(*held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool TPlaceChecks::SyncHeld(const QString& resolved) const
{
    const auto held = opened_.constFind(resolved);
    if (held == opened_.constEnd())
        return false;
    const int fd = ::openat(*held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString TPlaceChecks::PlaceNow(const QString& resolved) const
{
    const auto held = opened_.constFind(resolved);
    return held == opened_.constEnd() ? QString() : placeOf(*held);
}

TFolderHandle TPlaceChecks::Release(const QString& resolved)
{
    return opened_.contains(resolved) ? TFolderHandle(opened_.take(resolved)) : TFolderHandle();
}

bool TPlaceChecks::HasOpenAbove(const QString& resolved) const
{
    for (QString above = folderOf(resolved); above != QLatin1String("/"); above = folderOf(above))
        if (opened_.contains(above))
            return true;
    return false;
}

int TPlaceChecks::OpenedFolder(const QString& resolved)
{
    if (!resolved.startsWith(QLatin1Char('/')))
        return -1;
    const auto known = opened_.constFind(resolved);
    if (known != opened_.constEnd())
        return *known;
    int fd = -1;
    if (resolved == QLatin1String("/")) {
        fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else if (!HasOpenAbove(resolved)) {
        // The first folder of an action: opened by its name and kept only when the kernel
        // names it as resolved, so no link on the way led anywhere else.
        fd = ::open(QFile::encodeName(resolved).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && placeOf(fd) != resolved) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0 && resolved != QLatin1String("/")) {
        // Each level opened in the one above, following no link: a level that became a link
        // since it was resolved is refused, not followed.
        const int above = OpenedFolder(folderOf(resolved));
        if (above >= 0)
            fd = ::openat(above, QFile::encodeName(resolved.mid(resolved.lastIndexOf(QLatin1Char('/')) + 1)).constData(),
                          O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd >= 0)
        opened_.insert(resolved, fd);
    return fd;
}

QString ResolvedPlace(const QString& path)
{
    TPlaceChecks* checks = TPlaceChecks::Current();
    return checks ? checks->Resolved(path) : ResolvedPath(path);
}

QString TakenOffName(const QString& name, int n)
{
    const QByteArray suffix = (n <= 1 ? QByteArray() : '.' + QByteArray::number(n)) + QByteArrayLiteral(".rzgone");
    return QFile::decodeName(privateName(QFile::encodeName(name), suffix));
}

QString MoveCopyName(const QString& to)
{
    const QFileInfo target(NativePath(to));
    return target.path() + QLatin1Char('/') + QFile::decodeName(moveCopyName(QFile::encodeName(target.fileName())));
}

void SetMoveCopyHook(std::function<void(TMoveCopyStep)> hook)
{
    MoveCopyHook() = std::move(hook);
}

void SetWriterCheckHook(std::function<TWriterCheck(int fd)> hook)
{
    WriterCheckHook() = std::move(hook);
}

void SetMoveRenamedHook(std::function<void()> hook)
{
    RenamedHook() = std::move(hook);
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
    const int fd = openRegularAt(AT_FDCWD, nativeBytes(path), true);
    if (fd < 0)
        return -1;
    struct stat st;
    qint64 size = -1;
    if (::fstat(fd, &st) == 0)
        size = static_cast<qint64>(st.st_size);
    ::close(fd);
    return size;
}

int OpenRegularFile(const QString& path, bool followLink)
{
    return path.isEmpty() ? -1 : openRegularAt(AT_FDCWD, nativeBytes(path), followLink);
}

bool RegularFileAt(const QString& path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(nativeBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace rz

// ---- Files the program makes --------------------------------------------------------------

namespace rz {

int CreateNewFile(const QString& path, int mode)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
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
    return renameNoReplace(AT_FDCWD, nativeBytes(from), AT_FDCWD, nativeBytes(to)) == 0;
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

bool CopyWholeTo(const QString& from, int fd, const QString& path)
{
    if (from.isEmpty() || fd < 0)
        return false;
    const int src = ::open(nativeBytes(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (src < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(src, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(src, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = writeAll(fd, buffer, static_cast<size_t>(n));
    }
    ::close(src);
    return ok && ::fsync(fd) == 0 && StillAt(fd, path);
}

} // namespace rz
