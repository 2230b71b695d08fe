/*
 * Writes the outside file a store's rows may lead to, and the links and folder swaps that lead
 * there. OutsideFile writes and checks the file; MakeLinksOut and MakeLinkInside build links under
 * a store through MakeLink; FolderSwappedForLink installs store hooks that swap a folder for a
 * link at a move, and undoes the swap on destruction.
 */
#include "support/outsidefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

namespace rz::test {

OutsideFile::OutsideFile(const QString& storeDir)
{
    // absolutePath cleans the "..": a store at "/tmp/x/store" gives "/tmp/x/outside".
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
    // The listing must be exactly victim.jpg, so any file written beside it also fails the check.
    return QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("victim.jpg")}
        && f.open(QIODevice::ReadOnly) && f.readAll() == data;
}

bool MakeLink(const QString& link, const QString& target)
{
    QDir().mkpath(QFileInfo(link).path());
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

std::vector<LinkedPlace> MakeLinksOut(const QString& storeDir, const QString& realFolder, const OutsideFile& victim)
{
    // realFolder is in Windows form with its trailing backslash: "31101\111\" becomes
    // "<store>/31101/111/", so link names are appended directly.
    const QString real = storeDir + QLatin1Char('/') + QString(realFolder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir().mkpath(real);
    // The relative target is read from the link's folder: "<store>/lnkout" leads to
    // "<store>/../outside".
    MakeLink(storeDir + QStringLiteral("/lnkout"), QStringLiteral("../outside"));
    MakeLink(real + QStringLiteral("lnkdeep"), victim.folder);
    MakeLink(real + QStringLiteral("linked.jpg"), victim.path);
    // From "<store>/31101/111/" three ".." steps reach the store's parent, so for a two-level
    // realFolder this points at outside/none.jpg, which is never written.
    MakeLink(real + QStringLiteral("nowhere.jpg"), QStringLiteral("../../../outside/none.jpg"));
    return {{"folder link", QStringLiteral("lnkout\\"), QStringLiteral("victim.jpg")},
            {"deeper folder link", realFolder + QStringLiteral("lnkdeep\\"), QStringLiteral("victim.jpg")},
            {"name link", realFolder, QStringLiteral("linked.jpg")},
            {"dangling name link", realFolder, QStringLiteral("nowhere.jpg")}};
}

QString MakeLinkInside(const QString& storeDir, const QString& realFolder, const QString& alias)
{
    // E.g. "31101\111\" gives first "31101", a link "<store>/alias" to "31101", and returns
    // "alias\111\".
    const qsizetype cut = realFolder.indexOf(QLatin1Char('\\'));
    const QString first = realFolder.left(cut);
    QDir().mkpath(storeDir + QLatin1Char('/') + QString(realFolder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    MakeLink(storeDir + QLatin1Char('/') + alias, first);
    return alias + realFolder.mid(cut);
}

FolderSwappedForLink::FolderSwappedForLink(const QString& folder, const QString& target)
    : folder_(folder), target_(target)
{
    hooks_.beforeMove = [this](const QString&, const QString&) {
        if (swapped)
            return;
        // A failed rename or link leaves swapped false, so the next move tries again; once set,
        // later moves are left alone.
        swapped = QDir().rename(folder_, folder_ + QStringLiteral(".real")) && MakeLink(folder_, target_);
    };
    SetStoreHooks(&hooks_);
}

FolderSwappedForLink::~FolderSwappedForLink()
{
    SetStoreHooks(nullptr);
    // The real folder is renamed back only when the link at its name could be removed.
    if (swapped && QFile::remove(folder_))
        QDir().rename(folder_ + QStringLiteral(".real"), folder_);
}

} // namespace rz::test
