#include "support/backslashscans.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "platform/errors.h"

namespace rz::test {

BackslashScans::BackslashScans(const QString& scanDir)
    : outside(scanDir),
      folder(QDir(scanDir).absolutePath() + QLatin1Char('/')),
      names{QStringLiteral("a\\..\\..\\outside\\victim.jpg"), QStringLiteral("back\\slash.jpg")}
{
    QDir().mkpath(folder + QStringLiteral("a"));
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    for (const QString& name : names) {
        paths << folder + name;
        QFile f(paths.back());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(data);
    }
}

bool BackslashScans::Untouched() const
{
    if (!outside.Untouched())
        return false;
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != data)
            return false;
    }
    return true;
}

QString NameRefusedText(const QStringList& paths)
{
    return QStringLiteral("등록할 파일의 이름에 '\\' 문자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n")
        + paths.join(QLatin1Char('\n'));
}

QString FolderRefusedText(const QString& folder)
{
    return QStringLiteral("등록할 파일의 폴더 이름에 '\\' 문자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n")
        + folder;
}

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
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace rz::test
