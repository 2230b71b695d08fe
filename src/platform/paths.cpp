/*
 * Turns the Windows-form path strings kept in settings and the database into paths of this
 * machine, and turns native paths back again. A process-wide table maps drive letters to local
 * folders, and "C:" falls back to a per-user folder. NativePath is the first step of every file
 * check below (DirExists, FileExists, AnythingAt, ResolvedPath, ForceDirectories). WindowsPath
 * reverses it by picking the longest mapped folder that holds a native path. Drives with no folder
 * and UNC names are placed below a root where nothing can exist, so calls on them fail. The
 * Extract helpers work on the string alone, and take backslash, slash and colon as separators.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace rz {

namespace {

// Root under which paths of unmapped drives and UNC names are placed: nothing can ever be
// created below a character device, not even by root, so every file call on such a path
// fails as it does on Windows for a drive that does not exist.
const QString kUnreachableRoot = QStringLiteral("/dev/null/unmapped");

// Accepts "h", "H:", "H:\" or "H:/", ignoring surrounding whitespace, and writes the upper-case
// letter. Anything longer, such as "HH" or "H:\x", is rejected, and letter is left untouched
// whenever the result is false.
bool driveLetter(const QString& drive, QChar* letter)
{
    QString d = drive.trimmed();
    // isLetter is also true for letters of other scripts; the check against 0x7F keeps only ASCII
    // letters.
    if (d.isEmpty() || !d.at(0).isLetter() || d.at(0).unicode() > 0x7F)
        return false;
    const QString rest = d.mid(1);
    if (!(rest.isEmpty() || rest == QLatin1String(":") || rest == QLatin1String(":\\")
          || rest == QLatin1String(":/")))
        return false;
    *letter = d.at(0).toUpper();
    return true;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Stops at one character, so "/" stays "/" rather than becoming empty; "/srv/store//" gives
// "/srv/store".
QString withoutTrailingSeparators(QString folder)
{
    while (folder.size() > 1 && isSeparator(folder.back()))
        folder.chop(1);
    return folder;
}

} // namespace

bool HasDrivePrefix(const QString& path)
{
    // Only the first two characters are looked at, so "h:" and "H:rest" both count, while a
    // non-ASCII letter before the colon does not.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 0x80
        && path.at(0).isLetter();
}

DriveTable& DriveTable::instance()
{
    // A function-local static, built on first use; every caller shares this one table.
    static DriveTable table;
    return table;
}

bool DriveTable::Map(const QString& drive, const QString& folder)
{
    QChar letter;
    if (!driveLetter(drive, &letter) || folder.isEmpty())
        return false;
    // Mapping a letter again replaces its folder. The folder is not checked for existence here.
    drives_.insert(letter, folder);
    return true;
}

void DriveTable::Unmap(const QString& drive)
{
    QChar letter;
    if (driveLetter(drive, &letter))
        drives_.remove(letter);
}

bool DriveTable::IsMapped(const QString& drive) const
{
    QChar letter;
    return driveLetter(drive, &letter) && drives_.contains(letter);
}

QString DriveTable::FolderOf(const QString& drive) const
{
    QChar letter;
    if (!driveLetter(drive, &letter))
        return QString();
    return drives_.value(letter);
}

QString DriveTable::CDrive() const
{
    // An explicit SetCDrive folder wins. Otherwise the per-user default is used, and it is created
    // on every call so a path built on it can be used at once.
    QString folder = cdrive_;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/revozod/C");
    QDir().mkpath(folder);
    return folder;
}

void DriveTable::SetCDrive(const QString& folder)
{
    cdrive_ = folder;
}

void DriveTable::Clear()
{
    drives_.clear();
}

// Example: with H: mapped to "/mnt/h/", "H:\card\41110\" becomes "/mnt/h/card/41110/". An unmapped
// "Q:\x" becomes "/dev/null/unmapped/drive-Q/x".
QString NativePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));

    // Tested on the original string; the replace above keeps every position, so the letter and
    // rest line up.
    if (HasDrivePrefix(path)) {
        const QChar letter = path.at(0).toUpper();
        QString rest = p.mid(2);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/')); // "C:x" is taken as "C:\x"
        const DriveTable& table = DriveTable::instance();
        QString folder = table.FolderOf(QString(letter));
        // The C fallback applies only when C has no mapping of its own, so Map("C:", ...)
        // overrides CDrive().
        if (folder.isEmpty() && letter == QLatin1Char('C'))
            folder = table.CDrive();
        if (folder.isEmpty())
            return kUnreachableRoot + QStringLiteral("/drive-") + letter + rest;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        folder = withoutTrailingSeparators(folder);
        // A drive mapped onto "/" returns rest itself, which avoids "//x"; a bare "H:" then gives
        // "/".
        if (folder == QLatin1String("/"))
            return rest.isEmpty() ? folder : rest;
        return folder + rest;
    }
    // Requires the original to start with two backslashes, so a native "//x" passes through.
    // Example: "\\server\share\x" becomes "/dev/null/unmapped/unc/server/share/x".
    if (p.startsWith(QLatin1String("//")) && path.startsWith(QLatin1String("\\\\")))
        return kUnreachableRoot + QStringLiteral("/unc") + p.mid(1); // \\server\share\x
    return p;
}

QString WindowsPath(const QString& native)
{
    // Only absolute native paths are looked at. Among equally long folders, the first letter from
    // A wins, because the length comparison is strict.
    if (native.isEmpty() || HasDrivePrefix(native) || !native.startsWith(QLatin1Char('/')))
        return native;
    const DriveTable& table = DriveTable::instance();
    QString bestLetter;
    QString bestFolder;
    for (char l = 'A'; l <= 'Z'; ++l) {
        const QString letter(QLatin1Char{l});
        QString folder = table.FolderOf(letter);
        if (folder.isEmpty() && l == 'C')
            folder = table.CDrive();
        folder = withoutTrailingSeparators(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
        if (folder.isEmpty() || folder == QLatin1String("/"))
            continue; // a drive on the root would claim every path
        // The separator check keeps "/srv/share2" from counting as lying under "/srv/share".
        const bool under = native == folder || native.startsWith(folder + QLatin1Char('/'));
        if (under && folder.size() > bestFolder.size()) {
            bestLetter = letter;
            bestFolder = folder;
        }
    }
    if (bestLetter.isEmpty())
        return native;
    // When native is the folder itself, rest is empty and becomes "\", so "/srv/share" with N: on
    // it gives "N:\".
    QString rest = native.mid(bestFolder.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!rest.startsWith(QLatin1Char('\\')))
        rest.prepend(QLatin1Char('\\'));
    return bestLetter + QLatin1Char(':') + rest;
}

// Examples: "H:\card\" with "\scan.jpg" gives "H:\card\scan.jpg", "/srv/" with "x" gives "/srv/x",
// and "/" with "x" gives "/x". An empty name leaves the folder followed by one separator.
QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    const QChar sep = (folder.contains(QLatin1Char('\\')) || HasDrivePrefix(folder))
        ? QLatin1Char('\\')
        : QLatin1Char('/');
    qsizetype end = folder.size();
    while (end > 0 && isSeparator(folder.at(end - 1)))
        --end;
    qsizetype start = 0;
    while (start < name.size() && isSeparator(name.at(start)))
        ++start;
    return folder.left(end) + sep + name.mid(start);
}

bool DirExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(NativePath(path)).isDir();
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(NativePath(path));
    return info.exists() && !info.isDir();
}

bool AnythingAt(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    // lstat does not follow a final link, so a link that leads nowhere still counts as something
    // at path.
    return ::lstat(QFile::encodeName(NativePath(path)).constData(), &st) == 0;
}

QString ResolvedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString native = NativePath(path);
    // A relative path is made absolute against the current folder, and "." and ".." are removed as
    // text before any link is followed.
    QString level = QDir::cleanPath(native.startsWith(QLatin1Char('/')) ? native : QDir::current().absoluteFilePath(native));
    QString below;
    for (;;) {
        const QByteArray bytes = QFile::encodeName(level);
        struct stat st;
        // Example: for "/srv/a/b/c" where only "/srv/a" exists, "c" and then "b" fail with ENOENT.
        // below becomes "b/c", and the resolved "/srv/a" gets "/b/c" appended.
        if (::lstat(bytes.constData(), &st) == 0) {
            char resolved[PATH_MAX];
            // realpath fails on a link that leads nowhere or loops; that place gets "" rather than
            // a guess.
            if (!::realpath(bytes.constData(), resolved))
                return QString();
            const QString found = QFile::decodeName(resolved);
            return below.isEmpty() ? found : QDir::cleanPath(found + QLatin1Char('/') + below);
        }
        // Missing (or below a file): the level above decides where it would be made.
        if (errno != ENOENT && errno != ENOTDIR)
            return QString();
        // Climbing past the root, or any error other than missing or not-a-folder (such as no
        // search permission), gives "".
        const qsizetype slash = level.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || level == QLatin1String("/"))
            return QString();
        const QString name = level.mid(slash + 1);
        below = below.isEmpty() ? name : name + QLatin1Char('/') + below;
        level = slash == 0 ? QStringLiteral("/") : level.left(slash);
    }
}

bool ForceDirectories(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    // A whitespace-only path is refused. Paths that NativePath sent under the unreachable root are
    // refused before mkpath tries them.
    const QString native = withoutTrailingSeparators(NativePath(path));
    if (native.startsWith(kUnreachableRoot))
        return false;
    if (QFileInfo(native).isDir())
        return true;
    QDir().mkpath(native); // one level at a time, parents first
    // The result is checked again instead of trusting mkpath, so a file already standing at the
    // path gives false.
    return QFileInfo(native).isDir();
}

QString ExtractFileName(const QString& path)
{
    // The colon counts as a separator, so "C:x.jpg" gives "x.jpg"; a path with none comes back
    // whole.
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (isSeparator(c) || c == QLatin1Char(':'))
            return path.mid(i + 1);
    }
    return path;
}

QString ExtractFilePath(const QString& path)
{
    // "C:x.jpg" gives "C:"; a path with no separator or colon gives "".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (isSeparator(c) || c == QLatin1Char(':'))
            return path.left(i + 1);
    }
    return QString();
}

QString ExtractFileExt(const QString& path)
{
    const QString name = ExtractFileName(path);
    // The dot is searched in the name only: "a.b\c" gives "", "x.tar.gz" gives ".gz", and
    // ".bashrc" gives ".bashrc".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace rz
