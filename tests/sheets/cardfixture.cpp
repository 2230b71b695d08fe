/*
 * Builds a throwaway card archive for tests. The constructor makes the store, restore, scan and
 * program folders in a temporary directory and maps drive letters to the first two. When the
 * database is available, it opens the archive, points the global module and main-window state at
 * this fixture and installs its scripted dialogs. The destructor undoes these in reverse. The
 * helpers write JPEG scans and the settings file, and insert or count card rows.
 */
#include "cardfixture.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "support/testdb.h"

namespace rz::test {

std::unique_ptr<Tmodule> OpenArchive(const QString& dbDir, bool create)
{
    auto mod = std::make_unique<Tmodule>();
    mod->QuorDB.Open(dbDir, QString());
    if (create)
        LoadSchema(mod->QuorDB, true);
    return mod;
}

CardArchive::CardArchive(Engine engine) : db(engine)
{
    const QString root = dir.path();
    storeDir = root + QStringLiteral("/store");
    restoreDir = root + QStringLiteral("/restore");
    scanDir = root + QStringLiteral("/scan");
    appDir = root + QStringLiteral("/app");
    for (const QString& d : {storeDir, restoreDir, scanDir, appDir + QStringLiteral("/Tools")})
        QDir().mkpath(d);
    // Mapping S: and R: lets the settings name the store and restore folders by drive letter while
    // files land in the temporary directory.
    DriveTable::instance().Map(QStringLiteral("S:"), storeDir);
    DriveTable::instance().Map(QStringLiteral("R:"), restoreDir);

    dbDir = db.dbDir;
    dbFile = db.path;
    // Returning here leaves mod null, so the destructor neither restores the globals nor closes a
    // database.
    if (!db.available)
        return;
    mod = OpenArchive(dbDir, true);
    // The previous globals are kept so the destructor can put them back.
    oldModule_ = rz::module;
    rz::module = mod.get();

    state.FAppDir = appDir + QLatin1Char('/');
    state.FIniPath = state.FAppDir + QStringLiteral("revozod.ini");
    state.FUserId = QStringLiteral("kim");
    state.FUserLevel = ulChiefAdmin;
    state.FDbConnected = true;
    state.FCardDirOk = true;
    state.FCardScale = 5;
    oldMain_ = rz::main;
    rz::main = &state;

    setDialogs(&dialogs);
}

CardArchive::~CardArchive()
{
    if (mod) {
        // The static fallback keeps the dialogs pointer valid once this fixture's own dialogs
        // member is destroyed.
        static ScriptedDialogs fallback;
        setDialogs(&fallback);
        rz::module = oldModule_;
        rz::main = oldMain_;
        mod->CloseAll();
        mod->QuorDB.Close();
    }
    // Unmapping runs even after an early return, because mapping preceded it.
    DriveTable::instance().Unmap(QStringLiteral("S:"));
    DriveTable::instance().Unmap(QStringLiteral("R:"));
}

QString CardArchive::MakeScan(const QString& name, int width, int height, QColor color) const
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    const QString path = scanDir + QLatin1Char('/') + name;
    EXPECT_TRUE(img.save(path, "JPG"));
    return path;
}

void CardArchive::WriteSettings() const
{
    IniFile ini(state.FIniPath);
    ini.WriteString(QStringLiteral("card"), QStringLiteral("savedir"), saveDirSetting());
    ini.WriteString(QStringLiteral("card"), QStringLiteral("redir"), reDirSetting());
    ini.WriteString(QStringLiteral("card"), QStringLiteral("opendir"), scanDir + QLatin1Char('/'));
}

int CardArchive::AddRow(const TCardFace& face)
{
    InsertCardRow(mod->ExeQuery, face);
    Query q(mod->QuorDB);
    q.AddLine(QStringLiteral("select max(xbun) as m from c_cardfile"));
    q.Open();
    // The largest xbun is taken as the number of the row just inserted.
    return q.AsInteger(QStringLiteral("m"));
}

int CardArchive::CountRows()
{
    Query q(mod->QuorDB);
    q.AddLine(QStringLiteral("select count(*) as n from c_cardfile"));
    q.Open();
    return q.AsInteger(QStringLiteral("n"));
}

TCardRandom Sequence(std::initializer_list<int> numbers)
{
    // The values and position are shared so copies of the returned source advance together.
    auto values = std::make_shared<std::vector<int>>(numbers);
    auto pos = std::make_shared<size_t>(0);
    return [values, pos] {
        // The index is clamped to the last element, so Sequence({3, 5}) yields 3, 5, 5, 5 and so
        // on.
        const int v = (*values)[std::min(*pos, values->size() - 1)];
        ++*pos;
        return v;
    };
}

} // namespace rz::test
