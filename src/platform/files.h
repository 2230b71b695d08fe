#pragma once
// File operations with the platform's semantics. All paths may be Windows-form or native;
// they go through NativePath(). None of them ever replaces an existing file, and each reports
// failure to its caller.
#include <QString>
#include <functional>

namespace rz {

// Moves a file. Never replaces an existing target: within one file system a rename without
// replace. Across file systems the source is copied into a hidden file beside the target
// (MoveCopyName), flushed, put in place under the target's name without replacing, the
// target's folder flushed, and only then the source deleted (and its folder flushed): a
// process ended on the way leaves the whole source in place, beside at most the hidden copy
// or a whole second copy, never a part of a file under the target's name.
// Returns false (and leaves the source in place) when the move cannot be made.
bool MoveFileNoReplace(const QString& from, const QString& to);
// The hidden copy of a move across file systems to `to` (native): ".<name>.rzcopy" beside it.
QString MoveCopyName(const QString& to);
// Points of a move across file systems: the copy is complete and flushed; the copy is in
// place under the target's name (the source not yet deleted).
enum class TMoveCopyStep { Copied, Placed };
// Called at those points (tests end a process there); empty in the program.
void SetMoveCopyHook(std::function<void(TMoveCopyStep)> hook);
// Flushes a folder's entries to the disk (fsync); false when it cannot be opened.
bool SyncFolder(const QString& folder);
// Copies a file; with failIfExists the copy fails when the target exists, else the target is
// replaced (through a temporary file renamed over it).
bool CopyFileTo(const QString& from, const QString& to, bool failIfExists);
bool DeleteFileAt(const QString& path);
// Size in bytes, or -1 when the file cannot be opened.
qint64 FileSizeOf(const QString& path);

} // namespace rz
