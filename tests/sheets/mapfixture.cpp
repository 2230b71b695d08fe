/*
 * Builds the temporary archive the map tests run against. It makes a temporary root holding store,
 * restore, scanning and program folders, and maps drive letters S: and R: onto the first two. It
 * installs its own main state in place of the global one, along with scripted dialogs and clock
 * and store-sleep hooks tied to the fixture's clock and wait counter. When the engine's database
 * is available it also adds member 12 under the state's user id. The destructor undoes each global
 * hook it set. Helpers turn store names into native paths, count table rows, write the map
 * settings sections and create JPG or BMP scans in the scanning folder.
 */
#include "mapfixture.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "core/imagestore.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace rz::test {

MapArchive::MapArchive(Engine engine) : db(engine)
{
    const QString root = dir.path();
    storeDir = root + QStringLiteral("/store");
    restoreDir = root + QStringLiteral("/restore");
    scanDir = root + QStringLiteral("/scan");
    appDir = root + QStringLiteral("/app");
    // Tools and Lib are made under the program folder; Lib receives the wait picture below.
    for (const QString& d : {storeDir, restoreDir, scanDir, appDir + QStringLiteral("/Tools"),
                             appDir + QStringLiteral("/Lib")})
        QDir().mkpath(d);
    DriveTable::instance().Map(QStringLiteral("S:"), storeDir);
    DriveTable::instance().Map(QStringLiteral("R:"), restoreDir);
    // The wait picture the map windows show before every scan.
    QImage wait(40, 30, QImage::Format_RGB32);
    wait.fill(Qt::gray);
    wait.save(appDir + QStringLiteral("/Lib/msg01.jpg"), "JPG");

    state.FAppDir = appDir + QLatin1Char('/');
    state.FIniPath = state.FAppDir + QStringLiteral("revozod.ini");
    state.FUserId = QStringLiteral("kim");
    state.FUserLevel = ulChiefAdmin;
    state.FDbConnected = true;
    state.FMemberCode = 12;
    state.FCkDirOk = state.FWdDirOk = state.FZiDirOk = true;
    // The previous global state is kept so the destructor can put it back; until then every map
    // call in the tests reads this fixture's state through rz::main.
    oldMain_ = rz::main;
    rz::main = &state;
    setDialogs(&dialogs);
    // Stored names depend only on this member clock and the sleep hook below.
    setClock([this] { return clock; });
    // Each pause of the store adds one to waits and moves the clock on by a second, so a retried
    // name gets the next second's stamp.
    SetStoreSleep([this](int) {
        ++waits;
        clock = clock.addSecs(1);
    });
    // Without a database the folders and hooks are still set but mod stays null, so Count and
    // registration need an available engine.
    if (!db.available())
        return;
    mod = rz::module;
    Query q(mod->QuorDB);
    q.AddLine(QStringLiteral("insert into c_member (xcode, xname, xid) values (:aa, :bb, :cc)"));
    q.Param(QStringLiteral("aa"), 12);
    q.Param(QStringLiteral("bb"), QStringLiteral("김측량"));
    q.Param(QStringLiteral("cc"), state.FUserId);
    q.ExecSQL();
}

MapArchive::~MapArchive()
{
    // A static fallback outlives the fixture, so the dialogs pointer never refers to this
    // destroyed object.
    static ScriptedDialogs fallback;
    setDialogs(&fallback);
    SetStoreSleep({});
    setClock({});
    rz::main = oldMain_;
    DriveTable::instance().Unmap(QStringLiteral("S:"));
    DriveTable::instance().Unmap(QStringLiteral("R:"));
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
    // Takes store names in the backslash form the rows keep, such as a year folder and file, and
    // turns them into a native path below the store folder.
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return storeDir + QLatin1Char('/') + r;
}

QString MapArchive::Restored(const QString& name) const
{
    return restoreDir + QLatin1Char('/') + name;
}

QString MapArchive::MakeScan(const QString& name, int width, int height, QColor color) const
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    const QString path = scanDir + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path, "JPG"));
    return path;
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
