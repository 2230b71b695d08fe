// Map sheet store actions and lot edits against another client that holds the database with a
// real second connection: each is tried again a bounded number of times and then told in the
// system's words, with every row and every file as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "core/imagestore.h"
#include "mapfixture.h"
#include "platform/errors.h"
#include "sheets/mapedit.h"

namespace rz {
namespace {

using test::MapArchive;

TMapLot Lot(const QString& j1)
{
    TMapLot l;
    l.xcode = QStringLiteral("31101");
    l.juso1 = j1;
    l.zimok = QStringLiteral("08");
    l.xv = 5;
    l.yv = 6;
    return l;
}

QStringList Files(const QStringList& folders)
{
    QStringList all;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
    }
    all.sort();
    return all;
}

class MapBusy : public test::EngineTest {};

// SQLite: another client's write transaction holds the database through every run (each run
// waits the busy time-out). PostgreSQL has no such refusal: a writer waits for the rows it needs.
TEST_P(MapBusy, EveryMapWriteIsTriedAgainThenToldWithNothingChanged)
{
    if (GetParam() != test::Engine::Sqlite)
        GTEST_SKIP() << "PostgreSQL waits for a row lock instead of refusing";
    MapArchive a(GetParam());
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    TMapRegistration r;
    r.sheet.xdate = "2022";
    r.sheet.xkind = 1;
    r.frontSource = a.MakeScan("front.jpg");
    r.lots = {Lot("1"), Lot("2")};
    r.attachments.push_back({0, a.MakeScan("back.jpg")});
    r.nameMember = r.rowMember = 12;
    const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, done.xbun));
    const TSheetInfo s = ReadMapSheetRow(a.mod->TempQuery, k);
    a.mod->TempQuery.Close();
    const std::vector<TMapAttachment> ext = ReadMapAttachments(a.mod->TempQuery, k, s.xbun);
    ASSERT_EQ(ext.size(), 1u);

    TMapRegistration another = r;
    another.frontSource = a.MakeScan("front2.jpg");
    another.attachments = {{0, a.MakeScan("back2.jpg")}};
    TSheetInfo sameYear = s;
    sameYear.remark = "비고";
    TSheetInfo newYear = s;
    newYear.xdate = "2021";
    TMapLot stored = Lot("2");
    stored.xbun = s.xbun;
    const QString attachment = a.MakeScan("extra.jpg");
    const QString save = MapArchive::saveDirSetting();
    const QString re = MapArchive::reDirSetting();
    Query& exe = a.mod->ExeQuery;
    const struct {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"registration", [&] { RegisterMapSheet(k, save, another, exe); }},
        {"save in the same year", [&] { SaveMapSheet(k, save, s, sameYear, 12, exe); }},
        {"save in another year", [&] { SaveMapSheet(k, save, s, newYear, 12, exe); }},
        {"lot removal", [&] { DeleteMapLotFromSheet(exe, k, stored); }},
        {"attachment added", [&] { AddMapAttachmentFile(k, save, s, 1, attachment, 12, exe); }},
        {"attachment removed", [&] { RemoveMapAttachment(k, save, re, s, ext[0], exe); }},
        {"sheet removal", [&] { RemoveMapSheet(k, save, re, s, exe); }},
        {"lot added", [&] { TMapLot l = Lot("3"); l.xbun = s.xbun; AddMapLotToSheet(exe, k, l); }},
        {"lot changed", [&] { UpdateMapLotOnSheet(exe, k, stored, Lot("4")); }},
        {"lots to another village", [&] { MoveMapLotsToVillage(exe, k, s.xbun, "31102"); }},
        {"attachment kind changed", [&] { ChangeMapAttachmentKind(exe, k, ext[0], 2); }},
    };

    QSqlQuery(a.mod->QuorDB.db()).exec("PRAGMA busy_timeout = 20");
    Connection other;
    other.Open(a.db.dbDir, "");
    other.Begin();
    const auto rows = [&] {
        QStringList all;
        for (const QString t : {"c_ckfile", "c_ckjuso", "c_ckextfile"}) {
            Query q(a.mod->QuorDB);
            q.AddLine(QString("select * from %1").arg(t));
            q.Open();
            for (; !q.Eof(); q.Next()) {
                QStringList values;
                for (const QString& f : q.FieldNames())
                    values << q.AsString(f);
                all << t + QString(": ") + values.join('|');
            }
        }
        return all;
    };
    const QStringList rowsBefore = rows();
    const QStringList filesBefore = Files({a.storeDir, a.restoreDir, a.scanDir});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int waits = a.waits;
        try {
            c.action();
            ADD_FAILURE() << "reported success";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), StoreBusyText().toStdString());
        }
        EXPECT_EQ(a.waits - waits, kStoreConflictAttempts - 1);
        EXPECT_EQ(rows(), rowsBefore);
        EXPECT_EQ(Files({a.storeDir, a.restoreDir, a.scanDir}), filesBefore);
    }
    other.Rollback();
    other.Close();
    // With the other client gone the same action goes through.
    DeleteMapLotFromSheet(exe, k, stored);
    EXPECT_EQ(MapLotCount(a.mod->TempQuery, k, s.xbun), 1);
}

// A registration and a sheet removal that the database refuses as busy once their files have
// moved (the engine's own words: SQLite's lock, PostgreSQL's deadlock), and that go through on
// their next run: the rows and files are those of the run that went through and of no other,
// each attachment row naming a file that is in the store and each place told being there.
TEST_P(MapBusy, AnActionRefusedOnceAndThenDoneLeavesWhatOneRunLeaves)
{
    MapArchive a(GetParam());
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const QString busy = GetParam() == test::Engine::Sqlite
                             ? QString("database is locked")
                             : QString("ERROR:  deadlock detected\nDETAIL:  Process 1 waits for ShareLock. (40P01)");
    int refusals = 0;
    bool moved = false;
    TStoreHooks hooks;
    hooks.beforeMove = [&](const QString&, const QString&) { moved = true; };
    hooks.beforeExec = [&] {
        if (moved && refusals == 0) {
            ++refusals;
            throw Error(busy);
        }
    };
    SetStoreHooks(&hooks);
    struct Unhook {
        ~Unhook() { SetStoreHooks(nullptr); }
    } unhook;

    TMapRegistration r;
    r.sheet.xdate = "2022";
    r.sheet.xkind = 1;
    r.frontSource = a.MakeScan("front.jpg");
    r.lots = {Lot("1")};
    r.attachments = {{0, a.MakeScan("back.jpg")}, {1, a.MakeScan("side.jpg")}};
    r.nameMember = r.rowMember = 12;
    int waits = a.waits;
    const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(a.waits - waits, 1); // the pause before the second run: its names are a second on
    EXPECT_EQ(a.Count("c_ckfile"), 1);
    EXPECT_EQ(a.Count("c_ckjuso"), 1);
    QStringList rowNames;
    for (const TMapAttachment& e : ReadMapAttachments(a.mod->TempQuery, k, done.xbun)) {
        rowNames << e.name;
        EXPECT_TRUE(QFile::exists(a.Stored(done.folder + e.name))) << e.name.toStdString();
    }
    EXPECT_EQ(rowNames.size(), 2);
    EXPECT_EQ(rowNames, done.attachmentNames);
    QStringList stored{a.Stored(done.folder + done.frontName)};
    for (const QString& name : done.attachmentNames)
        stored << a.Stored(done.folder + name);
    stored.sort();
    EXPECT_EQ(Files({a.storeDir}), stored);
    EXPECT_EQ(Files({a.scanDir, a.restoreDir}), QStringList());

    ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, done.xbun));
    const TSheetInfo s = ReadMapSheetRow(a.mod->TempQuery, k);
    a.mod->TempQuery.Close();
    refusals = 0;
    moved = false;
    waits = a.waits;
    const QStringList written = RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s,
                                               a.mod->ExeQuery);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(a.waits - waits, 1);
    QStringList told = written;
    told.sort();
    EXPECT_EQ(told, Files({a.restoreDir}));
    EXPECT_EQ(written.size(), 3);
    EXPECT_EQ(Files({a.storeDir, a.scanDir}), QStringList());
    EXPECT_EQ(a.Count("c_ckfile") + a.Count("c_ckjuso") + a.Count("c_ckextfile"), 0);
}

RZ_INSTANTIATE_ENGINES(MapBusy);

} // namespace
} // namespace rz
