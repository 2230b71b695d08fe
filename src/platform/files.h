#pragma once
// File operations with the platform's semantics. All paths may be Windows-form or native;
// they go through NativePath(). None of them ever replaces an existing file, and each reports
// failure to its caller.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace rz {

// Moves a file. Never replaces an existing target: within one file system a rename without
// replace. Across file systems the source is copied into a hidden file beside the target
// (MoveCopyName), flushed, put in place under the target's name without replacing, the
// target's folder flushed, and only then the source deleted (and its folder flushed): a
// process ended on the way leaves the whole source in place, beside at most the hidden copy
// or a whole second copy, never a part of a file under the target's name. A copy is kept only
// when the source did not change while it was read (its size and its modification and change
// times, from its descriptor before the first read and after the last, are equal, and the bytes
// read are that size); the source is removed only as the file copied: taken off its name to a
// private name beside it (".<name>.rzgone"), confirmed there to be that file of that size and
// modification time, then removed; anything else goes back to its name and the copy goes. On a
// local file system the copy also holds a read lease on the source from before its first read
// until the source is removed or put back (see TWriterCheck): nothing is copied of a file another
// process holds open for writing, and the copy does not count when one opens it so meanwhile
// (the lease found broken after the last read, or just before the source is removed).
// Returns false (and leaves the source in place) when the move cannot be made.
bool MoveFileNoReplace(const QString& from, const QString& to);
// The same move for a place checked below a root (a store's or the restore folder's setting;
// empty: that side as MoveFileNoReplace takes it). The side's folder is resolved, every link
// followed, used only when it lies below the resolved root or is it, then opened once level by
// level from "/" following no link, and the move is made on the names in what was opened. A
// link put into the way after the caller's check therefore makes the move fail instead of
// leading out of the root; a source name that is a link is moved as the link (as a rename
// does), and across file systems its file is read only when it resolves below the root.
bool MoveFileNoReplaceBelow(const QString& from, const QString& fromRoot, const QString& to,
                            const QString& toRoot);
// A regular file as a move checked it: its identity on its file system.
struct TFileIdentity {
    quint64 device = 0, inode = 0;
};
// What became of the move of a file checked.
enum class TCheckedMove {
    Moved,    // the file checked stands at the target (across file systems, keptAt not empty: its
              // copy is the only one left of it, another file was put at its name after the copy
              // and could not go back there, and stands at the private name keptAt)
    Failed,   // nothing moved: whatever stands at the source's name is still there
    Replaced, // the source's name held something else than the file checked (a link, a FIFO, a
              // device, another file): nothing of it is left at the target (put back, or never read)
    Kept,     // the same, but what the rename took could not be put back: it stands at the target
              // (across file systems: at the private name beside the source, keptAt)
    Changed,  // across file systems, the file was written to while or after it was copied (a scan
              // still being written): the copy is gone, the file stays at its name (or, when the
              // name was taken meanwhile, at the private name keptAt)
    Writing   // across file systems, another program holds the file open for writing (the
              // kernel refused the copy's read lease, or broke it while the copy was made or
              // before the source was removed): nothing of it is stored, the file stays at its
              // name (or at the private name keptAt)
};
// How a move across file systems learns that no other program writes the file it copies:
// a read lease on the descriptor it reads (the kernel refuses it while any process holds the file
// open for writing, a shared writable map included, and breaks it when one opens it so), on a
// local file system where the lease can be had; or the file's size and times alone (a network or
// unknown file system, another user's file). Local: ext2/3/4, xfs, btrfs, tmpfs, f2fs, FAT,
// exFAT, NTFS, reiserfs, jfs, zfs (asked with fstatfs once per device an action); not an overlay,
// where a writer through its upper layer's own name breaks no lease. The lease's break signal
// (SIGIO) is taken by a handler that does nothing, set at the first lease where SIGIO is left as
// the default.
enum class TWriterCheck { Lease, TimesOnly };
// For tests: the check a move gives the source open at fd (empty: the program's own choice).
void SetWriterCheckHook(std::function<TWriterCheck(int fd)> hook);
// The same move inside an action (a current TPlaceChecks), a source given no root taken from its
// folder as the checks hold it (HeldFolderOf): the folder resolved (every link followed) and
// opened at the first file the action takes from it, and the same opened folder for every later
// one, so a link put at the folder's name since is never followed. A side given a root is reached
// as MoveFileNoReplaceBelow reaches it. The file moved is the file checked (`checked`), whatever
// was put at its name since: within one file system the entry the rename put at the target is
// looked at without following a link and must be a regular file of that identity, else it is
// renamed back; across file systems the source is opened without following a link and without
// blocking, confirmed by its descriptor to be that regular file and copied from it, and removed
// only as the file copied (see MoveFileNoReplace). When another file was put at its name after
// the copy, that file stays; the copy is kept where the file checked is found nowhere else (the
// other was renamed over it), else it goes and the move is Replaced. keptAt, when given,
// receives the native place where what was taken off the source's name stands when it could not
// be put back ("" when it was, or nothing was taken off), whatever the move's result.
TCheckedMove MoveFileNoReplaceHeld(const QString& from, const QString& fromRoot, const QString& to,
                                   const QString& toRoot, const TFileIdentity& checked,
                                   QString* keptAt = nullptr);
// Called within one file system when the rename of MoveFileNoReplaceHeld is made, before its
// result is looked at, and across file systems when a move (of a file checked or not) has taken
// the source off its name, before what it took is looked at (tests put something at the source's
// name there); empty in the program.
void SetMoveRenamedHook(std::function<void()> hook);
// Called with each folder MoveFileNoReplaceBelow has resolved below a root, before it opens it
// (tests put a link in its way there); empty in the program.
void SetMoveResolvedHook(std::function<void(const QString& folder)> hook);
// A folder opened for the names in it (O_PATH), closed with the object.
class TFolderHandle {
public:
    TFolderHandle() = default;
    explicit TFolderHandle(int fd) : fd_(fd) {}
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    TFolderHandle(TFolderHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TFolderHandle& operator=(TFolderHandle&& o) noexcept;
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
// A folder (absolute, native) opened level by level from "/" following no link: a level that is
// a link, or no folder, leaves the handle not ok. The checks of a folder and the moves into it
// act on the handle, so a move lands in the folder that was checked wherever its path leads
// later.
TFolderHandle OpenFolderWithoutLinks(const QString& folder);
// True when folder, opened again without links, is still the folder held.
bool FolderStillAt(const TFolderHandle& held, const QString& folder);
// True when the folder held stands at `resolved` (a place as TPlaceChecks::Resolved gives it), as
// TPlaceChecks::StillAt tells it of a folder the checks hold.
bool FolderStandsAt(const TFolderHandle& held, const QString& resolved);
// Where the folder held stands now (the system's own name of it; "" when it cannot tell).
QString FolderPathNow(const TFolderHandle& held);
// While hidden, the system names no open folder, as where /proc is not mounted: FolderPathNow
// and TPlaceChecks::PlaceNow tell nothing, and a folder's place is checked by opening its name
// again. For tests of that case; the program never hides them.
void SetFolderNamesHidden(bool hidden);
// Moves name fromName of folder from to toName of folder to, as MoveFileNoReplace moves (never
// replacing; across file systems a flushed hidden copy made in `to` is put in place before the
// source goes). A source that is a link is moved as the link, never read through. kept, when
// given, gets appended the native place where something taken off fromName across file systems
// stands under its private name, as it could not go back to fromName (nothing when nothing
// does): with the move made, another file put at the name after the copy; else the file itself.
// The folder is named as the system names it now (the private name alone where it names no open
// folder).
bool MoveFileNoReplaceAt(const TFolderHandle& from, const QString& fromName, const TFolderHandle& to,
                         const QString& toName, QStringList* kept = nullptr);
// The folder that file lies in, opened as MoveFileNoReplaceBelow reaches it (below root as it
// resolves, through no link put in its way; an empty root: as the path names it), with the
// current checks or checks of its own; not ok when it cannot be reached so.
TFolderHandle FolderOfBelow(const QString& file, const QString& root);
// The folder file lies in, opened by the current checks as MoveFileNoReplaceHeld takes a file from
// it (with a root, below it as MoveFileNoReplaceBelow reaches it; without, as its name resolves at
// its first use) and held by them: the descriptor, which the checks close, and in `resolved` the
// place they name it by (IsOpen, StillAt, PlaceNow, Release); -1 when there are no current checks
// or it cannot be reached so.
int HeldFolderOf(const QString& file, const QString& root, QString& resolved);
// True when anything (a link too) stands at name in the folder held.
bool AnythingIn(const TFolderHandle& folder, const QString& name);
// OpenRegularFile() for name in the folder held (no link followed).
int OpenRegularFileIn(const TFolderHandle& folder, const QString& name);
// Removes name (no folder; a link as itself) from the folder held.
bool DeleteFileIn(const TFolderHandle& folder, const QString& name);

// The places one action has checked, while it lives the thread's current one (see
// ResolvedPlace): each folder is resolved once (opened and named by the system, or an lstat
// below a folder already resolved) and opened once (by its name, kept only where the system
// names it as resolved, or without links from the nearest folder already opened), and
// MoveFileNoReplaceBelow moves on the folders it opened. A store root and the folder of a
// book's pages are then checked once per action instead of once per file: on a network share
// each call is a round trip. A link put in after a folder was opened is not followed; one put in
// before it was opened makes its opening fail. Forget() lets the next use check afresh (an undo
// trusts nothing it saw before).
class TPlaceChecks {
public:
    TPlaceChecks();
    ~TPlaceChecks(); // closes what it opened; the checks before it are the current ones again
    TPlaceChecks(const TPlaceChecks&) = delete;
    TPlaceChecks& operator=(const TPlaceChecks&) = delete;

    static TPlaceChecks* Current();
    // ResolvedPath(path), the folders on the way remembered.
    QString Resolved(const QString& path);
    // The folder `resolved` (as Resolved gave it) opened (O_PATH) so that no link leads
    // elsewhere, kept until Forget(); -1 when a level is missing, not a folder or a link.
    int OpenedFolder(const QString& resolved);
    bool IsOpen(const QString& resolved) const;
    // True when the folder opened for `resolved` still stands there: its descriptor as the
    // system names it now (one call), or, where the system cannot name it, the folder opened
    // again at `resolved` without links and found the same. A folder renamed away, or moved
    // elsewhere with a link left at its name, is not. False when none is open.
    bool StillAt(const QString& resolved) const;
    // Where the folder opened for `resolved` stands now ("" when none is open or the system
    // cannot name it).
    QString PlaceNow(const QString& resolved) const;
    // True when the folder opened for `resolved` holds no name, or has been removed (only an empty
    // folder can be); false when none is open or it cannot be read.
    bool HeldEmpty(const QString& resolved) const;
    // Flushes the entries of the folder opened for `resolved` to the disk; false when none is
    // open or it cannot be flushed.
    bool SyncHeld(const QString& resolved) const;
    // Hands the folder opened for `resolved` to the caller (not ok when none is): the checks
    // no longer hold it, and Forget() leaves it open.
    TFolderHandle Release(const QString& resolved);
    // True when this action has found (or made) the native folder path; MakeStoreFolder
    // remembers each level it has made sure of.
    bool KnownFolder(const QString& native) const { return folders_.contains(native); }
    void AddKnownFolder(const QString& native) { folders_.insert(native); }
    // Whether a read lease sees every writer of a file on the file system of `device` (see
    // TWriterCheck), as this action's first move across file systems from it asked (one call):
    // false when not asked yet, else true with `local` told.
    bool KnownLeaseDevice(quint64 device, bool& local) const
    {
        const auto known = leases_.constFind(device);
        if (known == leases_.constEnd())
            return false;
        local = *known;
        return true;
    }
    void AddLeaseDevice(quint64 device, bool local) { leases_.insert(device, local); }
    void Forget();

private:
    QString ResolvedClean(const QString& clean);
    bool HasOpenAbove(const QString& resolved) const;

    QHash<QString, QString> resolved_; // native folder (absolute, clean) -> resolved
    QHash<QString, int> opened_;       // resolved folder -> descriptor
    QSet<QString> folders_;
    QHash<quint64, bool> leases_; // device -> a lease sees every writer there
    TPlaceChecks* before_;
};
// ResolvedPath(path) through the current TPlaceChecks, or as ResolvedPath when none.
QString ResolvedPlace(const QString& path);
// The hidden copy of a move across file systems to `to` (native): ".<name>.rzcopy" beside it.
// Where that would be longer than a name may be (NAME_MAX bytes), it and the private names below
// hold the name's first bytes (cut where a character begins) and a digest of the whole name
// (".<first bytes>.<16 hex digits>.rzcopy"), so every name the file system takes has them.
QString MoveCopyName(const QString& to);
// The private name beside a source that a move across file systems takes the source off its
// name to before removing it: n = 1 ".<name>.rzgone", then ".<name>.<n>.rzgone" up to
// kTakenOffNames (a process ended on the way leaves the whole file under it); shortened as
// MoveCopyName's where it would be too long.
inline constexpr int kTakenOffNames = 9;
QString TakenOffName(const QString& name, int n);
// Points of a move across file systems: the first part of the copy is written (the rest not
// yet); the copy is complete and flushed; the copy is in place under the target's name (the
// source not yet deleted).
enum class TMoveCopyStep { Part, Copied, Placed };
// Called at those points (tests end a process there); empty in the program.
void SetMoveCopyHook(std::function<void(TMoveCopyStep)> hook);
// Flushes a folder's entries to the disk (fsync); false when it cannot be opened.
bool SyncFolder(const QString& folder);
// Copies a file; with failIfExists the copy fails when the target exists, else the target is
// replaced (through a temporary file renamed over it).
bool CopyFileTo(const QString& from, const QString& to, bool failIfExists);
bool DeleteFileAt(const QString& path);
// Size in bytes of a regular file (a link at the last level followed), or -1 when it is none
// or cannot be opened; a FIFO, socket or device standing there never blocks it.
qint64 FileSizeOf(const QString& path);
// Opens a file the program did not make for reading, only when it is a regular file: looked at
// without following a link (with followLink, a link at the last level is followed), opened
// O_NONBLOCK, so that a FIFO or device put there meanwhile never blocks the open, and confirmed
// with fstat to be the regular file looked at. Returns the descriptor (close-on-exec; the
// caller closes it), or -1.
int OpenRegularFile(const QString& path, bool followLink = false);
// True when path names a regular file (a link followed).
bool RegularFileAt(const QString& path);

} // namespace rz

// ---- Files the program makes --------------------------------------------------------------
// A file the program makes is created new at a name where nothing stands (a link there, even
// a dangling one, is not followed and the name counts as taken), written through the
// descriptor it got and never reopened by name; a folder's mode is changed only on the
// folder itself, never through a link.
namespace rz {

// Creates a new file for writing (O_CREAT|O_EXCL|O_NOFOLLOW, close-on-exec), with `mode` at
// creation (less the umask). Returns its descriptor, or -1 with errno set: EEXIST when anything
// stands at the name (a link too, even one leading nowhere), else why it cannot be made.
int CreateNewFile(const QString& path, int mode = 0666);
// Writes the whole of data to fd; false on an error.
bool WriteWholeTo(int fd, const QByteArray& data);
// True when the file fd holds still stands at path itself (same file, lstat: not a link to it).
bool StillAt(int fd, const QString& path);
// Renames from to `to` without replacing anything standing there (also a link): renameat2
// RENAME_NOREPLACE, or link and unlink where the file system lacks it. False when `to` is
// taken or the rename fails.
bool RenameNoReplace(const QString& from, const QString& to);
// Opens a folder itself (O_DIRECTORY|O_NOFOLLOW: a link at its last level is refused), for
// fstat/fchmod on it; -1 when none.
int OpenFolderNoFollow(const QString& folder);
// True when folder is this user's own private folder: a folder (not a link: lstat), owned by
// the user, mode 0700.
bool OwnPrivateFolder(const QString& folder);
// Copies the whole of `from` (a regular file the program wrote in a private folder of its own,
// for a writer that names its file) into fd (a file it made at `path` and holds), flushes it to
// the disk and checks that path still holds that file (StillAt): the bytes go through the
// descriptor, never through what another put at the name. False when any of that fails.
bool CopyWholeTo(const QString& from, int fd, const QString& path);

} // namespace rz
