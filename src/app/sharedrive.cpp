/*
 * Resolves the configured share to a local folder and maps a drive letter to that folder in
 * DriveTable. ShareFolder accepts an existing local path, or otherwise looks up the server share
 * among the CIFS, SMB3 or SMBFS lines of the mount table. Connect validates the letter, resolves
 * the folder, and either accepts an existing mapping that already points at the same canonical
 * folder or makes a new one, which it records in own_. CancelOwn and IsOwn act only on letters in
 * own_.
 */
#include "app/sharedrive.h"

#include <QDir>
#include <QFile>

#include "platform/paths.h"

namespace rz {

namespace {

// Unescapes the octal escapes of a mount table field ("\040" for a blank).
QString UnescapeMountField(const QString& field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape is read as three octal digits. For example, "//srv/my\040docs" becomes
        // "//srv/my docs"; a backslash not followed by valid digits is kept as it stands.
        if (field.at(i) == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field.at(i);
    }
    return out;
}

// For example, "\\SRV\Data\" becomes "//srv/data", so the settings' form and the mount table's
// form compare equal.
QString NormaliseUnc(QString unc)
{
    unc.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (unc.endsWith(QLatin1Char('/')))
        unc.chop(1);
    return unc.toLower();
}

} // namespace

ShareDrives& ShareDrives::instance()
{
    static ShareDrives drives;
    return drives;
}

QString ShareDrives::DriveName(const QString& drive)
{
    if (drive.size() != 2 || !HasDrivePrefix(drive))
        return QString();
    return drive.toUpper();
}

QString ShareDrives::FindCifsMount(const QString& unc, const QString& mountsText)
{
    const QString wanted = NormaliseUnc(unc);
    const QStringList lines = mountsText.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A mount line holds device, mount point and type separated by blanks: "//srv/data
        // /mnt/data cifs ..." yields "/mnt/data" for "\\srv\data".
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() < 3)
            continue;
        const QString type = f.at(2).toLower();
        if (type != QLatin1String("cifs") && type != QLatin1String("smb3") && type != QLatin1String("smbfs"))
            continue;
        if (NormaliseUnc(UnescapeMountField(f.at(0))) == wanted)
            return UnescapeMountField(f.at(1));
    }
    return QString();
}

QString ShareDrives::ShareFolder(const QString& serverDir) const
{
    const QString dir = serverDir.trimmed();
    if (dir.isEmpty())
        return QString();
    if (dir.startsWith(QLatin1Char('/')) || HasDrivePrefix(dir)) {
        const QString native = NativePath(dir);
        return QDir(native).exists() ? native : QString();
    }
    // A share of a server: "host\share" as the settings keep it, or a full "\\host\share".
    const QString unc = dir.startsWith(QLatin1String("\\\\")) ? dir : QStringLiteral("\\\\") + dir;
    QFile f(mounts_);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString mountPoint = FindCifsMount(unc, QString::fromUtf8(f.readAll()));
    return mountPoint.isEmpty() || !QDir(mountPoint).exists() ? QString() : mountPoint;
}

bool ShareDrives::Connect(const ShareRequest& request)
{
    const QString drive = DriveName(request.drive);
    if (drive.isEmpty())
        return false;
    const QString folder = ShareFolder(request.serverDir);
    if (folder.isEmpty())
        return false;
    DriveTable& table = DriveTable::instance();
    if (table.IsMapped(drive)) {
        // Somebody else's mapping of the letter is kept; it counts when it is the share.
        return QDir(table.FolderOf(drive)).canonicalPath() == QDir(folder).canonicalPath();
    }
    // Only a mapping made here goes into own_, so CancelOwn never removes a mapping that something
    // else made.
    if (!table.Map(drive, folder))
        return false;
    own_.insert(drive);
    return true;
}

void ShareDrives::CancelOwn(const QString& drive)
{
    const QString name = DriveName(drive);
    if (name.isEmpty() || !own_.contains(name))
        return;
    DriveTable::instance().Unmap(name);
    own_.remove(name);
}

bool ShareDrives::IsOwn(const QString& drive) const
{
    return own_.contains(DriveName(drive));
}

void ShareDrives::Reset()
{
    own_.clear();
}

} // namespace rz
