#pragma once
// Drive letters and backslash paths.
//
// Settings and database keep Windows-form strings ("H:\card\41110\", "C:\QuorLink01.jpg"),
// because other clients may share the database. NativePath() turns such a string into a path
// of this machine at the file-system call: a drive letter goes through the drive table,
// backslashes become slashes. Native absolute paths ("/srv/store/") pass through unchanged.
#include <QMap>
#include <QString>

namespace rz {

class DriveTable {
public:
    // The process-wide table.
    static DriveTable& instance();

    // Maps a drive ("H:" or "h") to a local folder. Returns false for an invalid letter.
    bool Map(const QString& drive, const QString& folder);
    // Removes a mapping made with Map(); a drive not in the table is left alone.
    void Unmap(const QString& drive);
    bool IsMapped(const QString& drive) const;
    QString FolderOf(const QString& drive) const; // "" when not mapped

    // Folder that stands for "C:" (a per-user folder that exists; created when missing).
    // Default: <AppDataLocation>/revozod/C; tests may set their own.
    QString CDrive() const;
    void SetCDrive(const QString& folder);

    void Clear(); // removes every mapping (tests)

private:
    QMap<QChar, QString> drives_;
    QString cdrive_;
};

// True when the path starts with a drive letter ("H:", "h:\card\"); only A to Z count.
bool HasDrivePrefix(const QString& path);
// Native path of a Windows-form or native path string.
QString NativePath(const QString& path);
// The Windows form of a native path that lies under a mapped drive's folder or the folder of
// "C:" ("/srv/share/card/scan/" with N: on /srv/share gives "N:\card\scan\"), the longest
// folder first; any other path is returned unchanged. NativePath() reads both forms.
QString WindowsPath(const QString& native);
// Joins folder and name with exactly one separator, keeping the folder's style ("\" or "/").
QString JoinPath(const QString& folder, const QString& name);
// True when the native folder of path exists.
bool DirExists(const QString& path);
bool FileExists(const QString& path);
// True when anything stands at path itself, a link included (one that leads nowhere too).
bool AnythingAt(const QString& path);
// The place path (Windows form or native) names once every link on the way is followed: the
// deepest level that exists, resolved as the file calls resolve it, with the levels below it
// that do not exist (yet) appended; always absolute and without "." or ".." levels. "" when a
// level exists but cannot be resolved (a link that leads nowhere or into a loop, a folder that
// cannot be searched): such a place can be neither checked nor used.
QString ResolvedPath(const QString& path);
// Creates missing folders one level at a time; true when the folder exists afterwards.
bool ForceDirectories(const QString& path);
// File name part of a Windows-form or native path ("a\b\c.jpg" -> "c.jpg").
QString ExtractFileName(const QString& path);
// Folder part including the trailing separator ("a\b\c.jpg" -> "a\b\").
QString ExtractFilePath(const QString& path);
QString ExtractFileExt(const QString& path); // ".jpg" (with the dot; "" when none)

} // namespace rz
