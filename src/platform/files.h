#pragma once
// File operations with the platform's semantics. All paths may be Windows-form or native;
// they go through NativePath(). None of them ever replaces an existing file, and each reports
// failure to its caller.
#include <QString>

namespace rz {

// Moves a file. Never replaces an existing target: within one file system a rename without
// replace; across file systems the source is copied to a new file, flushed and then deleted.
// Returns false (and leaves the source in place) when the move cannot be made.
bool MoveFileNoReplace(const QString& from, const QString& to);
// Copies a file; with failIfExists the copy fails when the target exists, else the target is
// replaced (through a temporary file renamed over it).
bool CopyFileTo(const QString& from, const QString& to, bool failIfExists);
bool DeleteFileAt(const QString& path);
// Size in bytes, or -1 when the file cannot be opened.
qint64 FileSizeOf(const QString& path);

} // namespace rz
