/*
 * Builds the scan files the header describes and the helpers tests use to check them afterwards.
 * BackslashScans writes its scans through QFile with Qt names, while UndecodableScans writes,
 * reads and removes its files through POSIX calls on byte names built by At, so a name that is not
 * UTF-8 never passes through a QString. RefusedScans puts both kinds in one folder and pairs each
 * refused path with the message the *Text functions build from the fixed first lines. RefusalOf,
 * FilesBelow, RemoveTree and BytesOf are what tests then inspect.
 */
#include "support/backslashscans.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"

namespace rz::test {

namespace {

// Each call encodes a fresh 40 x 30 image of one colour, so scans of different colours (blue,
// green, red) have different bytes and a test can tell which file ended where.
QByteArray Jpeg(Qt::GlobalColor color)
{
    QByteArray data;
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(color);
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    return data;
}

// The folder's bytes and a name's own bytes: the name is never taken through text.
QByteArray At(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + name;
}

void WriteAt(const QByteArray& path, const QByteArray& data)
{
    // O_TRUNC replaces bytes left by an earlier run; a failed open leaves no file and reports
    // nothing.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // A short or failed write removes the file, so no partial scan is left for Untouched to
    // compare.
    if (::write(fd, data.constData(), size_t(data.size())) != data.size())
        ::unlink(path.constData());
    ::close(fd);
}

QByteArray ReadAt(const QByteArray& path)
{
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[4096];
    // Reads 4096 bytes at a time until read gives 0 at the end or -1 on an error; an error keeps
    // what was read so far, and a file that cannot be opened gives an empty array.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, qsizetype(n));
    ::close(fd);
    return data;
}

// The names whose bytes are not UTF-8, each as bytes.
const QByteArray kBad("bad\xff.jpg");
const QByteArray kTwin("bad\xef\xbf\xbd.jpg");
const QByteArray kOld("old\xb0\xa1.jpg");
const QByteArray kSub("sub\xff");

} // namespace

BackslashScans::BackslashScans(const QString& scanDir)
    : outside(scanDir),
      folder(QDir(scanDir).absolutePath() + QLatin1Char('/')),
      names{QStringLiteral("a\\..\\..\\outside\\victim.jpg"), QStringLiteral("back\\slash.jpg")},
      data(Jpeg(Qt::blue))
{
    // Folder "a" is made so the first name's "a\.." names a real folder once its backslashes are
    // read as slashes; under POSIX the backslashes are ordinary name characters, so each name is
    // one file directly in folder.
    QDir().mkpath(folder + QStringLiteral("a"));
    for (const QString& name : names) {
        paths << folder + name;
        QFile f(paths.back());
        // A scan that cannot be opened stays in paths unwritten, and Untouched then fails, since
        // BytesOf gives an empty array.
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }
}

bool BackslashScans::Untouched() const
{
    if (!outside.Untouched())
        return false;
    for (const QString& path : paths)
        if (BytesOf(path) != data)
            return false;
    return true;
}

UndecodableScans::UndecodableScans(const QString& scanDir)
    : folder(QDir(scanDir).absolutePath() + QLatin1Char('/')),
      twin(folder + QStringLiteral("bad\uFFFD.jpg")),
      lone(folder + QStringLiteral("old\uFFFD\uFFFD.jpg")),
      subfolder(folder + QStringLiteral("sub\uFFFD/")),
      inSubfolder(subfolder + QStringLiteral("p.jpg")),
      refused{twin, lone},
      data(Jpeg(Qt::green)),
      twinData(Jpeg(Qt::red))
{
    // Each file is written from At's bytes, not from the QString members, which hold only how the
    // names read; the twin gets twinData, the others data.
    WriteAt(At(folder, kBad), data);
    WriteAt(At(folder, kTwin), twinData);
    WriteAt(At(folder, kOld), data);
    ::mkdir(At(folder, kSub).constData(), 0755);
    // The subfolder must exist first; when mkdir fails this open fails too and WriteAt writes
    // nothing.
    WriteAt(At(folder, kSub + "/p.jpg"), data);
}

UndecodableScans::~UndecodableScans()
{
    // Files go first and the subfolder last, since rmdir removes only an empty folder.
    for (const QByteArray& name : {kBad, kTwin, kOld, kSub + "/p.jpg"})
        ::unlink(At(folder, name).constData());
    ::rmdir(At(folder, kSub).constData());
}

bool UndecodableScans::Untouched() const
{
    // The twin is left out: only the scans whose names are not UTF-8 are compared with data.
    for (const QByteArray& name : {kBad, kOld, kSub + "/p.jpg"})
        if (ReadAt(At(folder, name)) != data)
            return false;
    return true;
}

// The first lines of the boxes, as the user reads them.
const QString kBackslashName =
    QStringLiteral("등록할 파일의 이름에 '\\' 문자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n");
const QString kBackslashFolder =
    QStringLiteral("등록할 파일의 폴더 이름에 '\\' 문자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n");
const QString kUndecodableName =
    QStringLiteral("등록할 파일의 이름에 읽을 수 없는 글자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n");
const QString kUndecodableFolder =
    QStringLiteral("등록할 파일의 폴더 이름에 읽을 수 없는 글자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n");

// Each message is the fixed first line, which ends in a newline, followed by the paths joined by
// newlines: two paths give three lines.
QString NameRefusedText(const QStringList& paths) { return kBackslashName + paths.join(QLatin1Char('\n')); }
QString FolderRefusedText(const QString& folder) { return kBackslashFolder + folder; }
QString UndecodableNameText(const QStringList& paths) { return kUndecodableName + paths.join(QLatin1Char('\n')); }
QString UndecodableFolderText(const QString& folder) { return kUndecodableFolder + folder; }

RefusedScans::RefusedScans(const QString& scanDir) : backslash(scanDir), undecodable(scanDir)
{
    // Order of refused: each backslash scan, then lone, then the file in the subfolder, whose
    // message names the subfolder rather than the file.
    for (const QString& path : backslash.paths)
        refused.push_back({path, NameRefusedText({path})});
    refused.push_back({undecodable.lone, UndecodableNameText({undecodable.lone})});
    refused.push_back({undecodable.inSubfolder, UndecodableFolderText(undecodable.subfolder)});
    picks = refused;
    picks.push_back({undecodable.twin, UndecodableNameText({undecodable.twin})});
}

// Only an Error is caught and turned into its message; any other exception leaves RefusalOf.
QString RefusalOf(const std::function<void()>& act)
{
    try {
        act();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    const QDir root(folder);
    // Hidden and System entries are listed too; sorting the relative paths lets two listings
    // compare equal whatever order the iterator gives.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

// FTW_DEPTH visits each entry after what is below it, so remove empties a folder before deleting
// it; FTW_PHYS removes a link itself instead of following it; 16 bounds the descriptors nftw keeps
// open, and a failed remove stops the walk.
void RemoveTree(const QString& folder)
{
    ::nftw(QFile::encodeName(folder).constData(),
           [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16, FTW_DEPTH | FTW_PHYS);
}

QByteArray BytesOf(const QString& path)
{
    return ReadAt(QFile::encodeName(path));
}

} // namespace rz::test
