#include "mapfixture.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/ini.h"

namespace rz::test {

MapArchive::MapArchive()
{
    setClock([this] { return clock; });
    SetMapNameWait([this] {
        ++waits;
        clock = clock.addSecs(1);
    });
    Query q(mod->QuorDB);
    q.AddLine(QStringLiteral("insert into c_member (xid, xname, xcode) values (:aa, :bb, :cc)"));
    q.Param(QStringLiteral("aa"), state.FUserId);
    q.Param(QStringLiteral("bb"), QStringLiteral("김측량"));
    q.Param(QStringLiteral("cc"), 12);
    q.ExecSQL();
    state.FMemberCode = 12;
    state.FCkDirOk = state.FWdDirOk = state.FZiDirOk = true;
    // The wait picture the map windows show before every scan.
    QDir().mkpath(appDir + QStringLiteral("/Lib"));
    QImage wait(40, 30, QImage::Format_RGB32);
    wait.fill(Qt::gray);
    wait.save(appDir + QStringLiteral("/Lib/msg01.jpg"), "JPG");
}

MapArchive::~MapArchive()
{
    SetMapNameWait({});
    setClock({});
}

void MapArchive::WriteMapSettings() const
{
    IniFile ini(state.FIniPath);
    for (const char* s : {"ck", "wd", "zi"}) {
        const QString section = QString::fromLatin1(s);
        ini.WriteString(section, QStringLiteral("savedir"), saveDirSetting());
        ini.WriteString(section, QStringLiteral("redir"), reDirSetting());
        ini.WriteString(section, QStringLiteral("opendir"), scanDir + QLatin1Char('/'));
        ini.WriteString(section, QStringLiteral("view"), QStringLiteral("0"));
    }
}

int MapArchive::Count(const QString& table)
{
    Query q(mod->QuorDB);
    q.AddLine(QStringLiteral("select count(*) as n from ") + table);
    q.Open();
    return q.AsInteger(QStringLiteral("n"));
}

QString MapArchive::Stored(const QString& relative) const
{
    QString r = relative;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return storeDir + QLatin1Char('/') + r;
}

QString MapArchive::MakeBmpScan(const QString& name, int width, int height) const
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 40));
    const QString path = scanDir + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path, "BMP"));
    return path;
}

} // namespace rz::test
