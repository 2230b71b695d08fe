#include "support/outsidefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace rz::test {

OutsideFile::OutsideFile(const QString& storeDir)
{
    folder = QDir(storeDir + QStringLiteral("/../outside")).absolutePath();
    path = folder + QStringLiteral("/victim.jpg");
    QDir().mkpath(folder);
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

bool OutsideFile::Untouched() const
{
    QFile f(path);
    return QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("victim.jpg")}
        && f.open(QIODevice::ReadOnly) && f.readAll() == data;
}

} // namespace rz::test
