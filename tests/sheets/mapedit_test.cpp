// Map sheets after registration: searches, arrows, the year change with its file moves, lot
// operations by stored values, attachments and removal to the restore folder, on both engines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "core/imagestore.h"
#include "mapfixture.h"
#include "platform/errors.h"
#include "sheets/mapedit.h"
#include "support/backslashscans.h"
#include "support/outsidefile.h"

namespace rz {
namespace {

using test::MapArchive;

TMapLot Lot(const QString& xcode, int san, const QString& j1, const QString& j2, int xv = 5,
            int yv = 6, const QString& zimok = QStringLiteral("08"))
{
    TMapLot l;
    l.xcode = xcode;
    l.san = san;
    l.juso1 = j1;
    l.juso2 = j2;
    l.zimok = zimok;
    l.xv = xv;
    l.yv = yv;
    return l;
}

class MapEdit : public test::EngineTest {
protected:
    std::unique_ptr<MapArchive> arch;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        arch = std::make_unique<MapArchive>(GetParam());
    }
    void TearDown() override { SetStoreHooks(nullptr); }

    // Registers a sheet of the kind with the given lots and attachment kinds; returns it as
    // the modify window loads it.
    TSheetInfo Register(TMapKind kind, const QString& year, std::vector<TMapLot> lots,
                        std::vector<int> attachmentKinds = {})
    {
        MapArchive& a = *arch;
        const TMapKindInfo& k = MapKindInfo(kind);
        TMapRegistration r;
        r.sheet.xdate = year;
        r.sheet.xkind = 1;
        r.frontSource = a.MakeScan(QStringLiteral("f%1.jpg").arg(serial_++));
        r.lots = std::move(lots);
        for (int kd : attachmentKinds)
            r.attachments.push_back({kd, a.MakeScan(QStringLiteral("a%1.jpg").arg(serial_++))});
        r.nameMember = r.rowMember = 12;
        const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
        EXPECT_TRUE(OpenMapSheet(a.mod->TempQuery, k, done.xbun));
        const TSheetInfo s = ReadMapSheetRow(a.mod->TempQuery, k);
        a.mod->TempQuery.Close();
        return s;
    }
    int serial_ = 0;
};

// The eight corner values of a sheet, ltx, lty, rtx, rty, rbx, rby, lbx, lby, numbered from base.
void SetCorners(TSheetInfo& s, int base)
{
    QString* corners[] = {&s.ltx, &s.lty, &s.rtx, &s.rty, &s.rbx, &s.rby, &s.lbx, &s.lby};
    for (int i = 0; i < 8; ++i)
        *corners[i] = QString::number(base + i + 1);
}
QStringList CornersOf(const TSheetInfo& s) { return {s.ltx, s.lty, s.rtx, s.rty, s.rbx, s.rby, s.lbx, s.lby}; }
QStringList Numbered(int base)
{
    QStringList l;
    for (int i = 0; i < 8; ++i)
        l << QString::number(base + i + 1);
    return l;
}
// The corner columns of a stored sheet read by their names, in the order above.
QStringList StoredCorners(Query& q, const TMapKindInfo& k, int xbun)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select ltx, lty, rtx, rty, rbx, rby, lbx, lby from %1 where xbun = :aa").arg(k.fileTable));
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    QStringList l;
    for (const char* c : {"ltx", "lty", "rtx", "rty", "rbx", "rby", "lbx", "lby"})
        l << (q.Eof() ? QString() : q.AsString(QString::fromLatin1(c)));
    q.Close();
    return l;
}

// Eight distinct corners keep their own columns through the registration, a save in the same
// year and (ck, wd) a save that changes the year, in every kind.
TEST_P(MapEdit, EightCornersKeepTheirColumns)
{
    MapArchive& a = *arch;
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Wd, TMapKind::Zi}) {
        const TMapKindInfo& k = MapKindInfo(kind);
        SCOPED_TRACE(k.section.toStdString());
        TMapRegistration r;
        r.sheet.xdate = "2022";
        r.sheet.xkind = 1;
        r.sheet.doho = "4";
        SetCorners(r.sheet, 100);
        r.frontSource = a.MakeScan(QStringLiteral("c%1.jpg").arg(serial_++));
        r.lots = {Lot("31101", 0, "1", "")};
        r.nameMember = r.rowMember = 12;
        const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
        EXPECT_EQ(StoredCorners(a.mod->TempQuery, k, done.xbun), Numbered(100));
        ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, done.xbun));
        const TSheetInfo loaded = ReadMapSheetRow(a.mod->TempQuery, k);
        a.mod->TempQuery.Close();
        EXPECT_EQ(CornersOf(loaded), Numbered(100));

        TSheetInfo edited = loaded;
        SetCorners(edited, 200);
        const TSheetInfo saved = SaveMapSheet(k, MapArchive::saveDirSetting(), loaded, edited, 12, a.mod->ExeQuery);
        EXPECT_EQ(CornersOf(saved), Numbered(200));
        EXPECT_EQ(StoredCorners(a.mod->TempQuery, k, done.xbun), Numbered(200));
        if (!k.hasYear)
            continue;
        a.clock = a.clock.addSecs(60);
        edited = saved;
        edited.xdate = "2021";
        SetCorners(edited, 300);
        SaveMapSheet(k, MapArchive::saveDirSetting(), saved, edited, 12, a.mod->ExeQuery);
        EXPECT_EQ(StoredCorners(a.mod->TempQuery, k, done.xbun), Numbered(300));
    }
}

// A year change moves the front and every attachment into the new year folder under fresh
// names numbered in kind order, and the rows follow; a failure on the second move leaves every
// file and row as it was.
TEST_P(MapEdit, YearChangeMovesEveryFileAndRowsFollow)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const TSheetInfo loaded = Register(TMapKind::Ck, "2022", {Lot("31101", 0, "1", "")}, {2, 0});
    const std::vector<TMapAttachment> before = ReadMapAttachments(a.mod->TempQuery, k, loaded.xbun);
    ASSERT_EQ(before.size(), 2u);
    a.clock = a.clock.addSecs(60);

    TSheetInfo edited = loaded;
    edited.xdate = "2021";
    edited.remark = "연도 변경";

    // Fault first: the second move fails.
    int moves = 0;
    TStoreHooks hooks;
    hooks.beforeMove = [&](const QString&, const QString&) {
        if (++moves == 2)
            throw Error("injected");
    };
    SetStoreHooks(&hooks);
    EXPECT_THROW(SaveMapSheet(k, MapArchive::saveDirSetting(), loaded, edited, 12, a.mod->ExeQuery), Error);
    SetStoreHooks(nullptr);
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2022/" + loaded.name)));
    for (const TMapAttachment& x : before)
        EXPECT_TRUE(QFileInfo::exists(a.Stored("2022/" + x.name)));
    EXPECT_TRUE(QDir(a.Stored("2021")).entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, loaded.xbun));
    EXPECT_EQ(ReadMapSheetRow(a.mod->TempQuery, k).path, "2022\\");

    const TSheetInfo saved = SaveMapSheet(k, MapArchive::saveDirSetting(), loaded, edited, 12, a.mod->ExeQuery);
    EXPECT_EQ(saved.path, "2021\\");
    EXPECT_EQ(saved.name, "240305140809_1_12.jpg");
    EXPECT_TRUE(QDir(a.Stored("2022")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(a.Stored("2021")).entryList(QDir::Files, QDir::Name),
              QStringList({"240305140809_1_12.jpg", "240305140809_2_12.jpg", "240305140809_3_12.jpg"}));
    ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, loaded.xbun));
    const TSheetInfo row = ReadMapSheetRow(a.mod->TempQuery, k);
    EXPECT_EQ(row.xdate, "2021");
    EXPECT_EQ(row.name, saved.name);
    EXPECT_EQ(row.remark, "연도 변경");
    const std::vector<TMapAttachment> after = ReadMapAttachments(a.mod->TempQuery, k, loaded.xbun);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].kind, 0);   // in kind order: the back side takes k = 2
    EXPECT_EQ(after[0].name, "240305140809_2_12.jpg");
    EXPECT_EQ(after[1].kind, 2);
    EXPECT_EQ(after[1].name, "240305140809_3_12.jpg");

    // The same year: no file moves; a stale load (row moved meanwhile) is refused.
    edited = saved;
    edited.doho = "9";
    SaveMapSheet(k, MapArchive::saveDirSetting(), saved, edited, 12, a.mod->ExeQuery);
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2021/" + saved.name)));
    try {
        SaveMapSheet(k, MapArchive::saveDirSetting(), loaded, edited, 12, a.mod->ExeQuery);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kMsgSheetGone);
    }
}

// Lot rows are changed by the values stored in them, even a village code or land category that
// the code tables do not know; the last lot cannot go; a lot gone meanwhile is reported.
TEST_P(MapEdit, LotOperationsByStoredValues)
{
    MapArchive& a = *arch;
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Zi}) {
        const TMapKindInfo& k = MapKindInfo(kind);
        const TSheetInfo s = Register(kind, "2020", {Lot("99999", 0, "7", kind == TMapKind::Zi ? "0" : "", 1, 2, "77"),
                                                     Lot("31101", 1, "8", "2")});
        std::vector<TMapLot> lots = ReadMapLots(a.mod->TempQuery, k, s.xbun);
        ASSERT_EQ(lots.size(), 2u);
        const TMapLot odd = lots[0].xcode == "99999" ? lots[0] : lots[1];
        EXPECT_TRUE(MapLotOnSheet(a.mod->TempQuery, k, odd));

        TMapLot edited = odd;
        edited.juso1 = "70";
        UpdateMapLotOnSheet(a.mod->ExeQuery, k, odd, edited);
        EXPECT_FALSE(MapLotOnSheet(a.mod->TempQuery, k, odd));
        EXPECT_TRUE(MapLotOnSheet(a.mod->TempQuery, k, edited));
        try {
            UpdateMapLotOnSheet(a.mod->ExeQuery, k, odd, edited);   // the old tuple is gone
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), kMsgLotGone);
        }

        TMapLot added = Lot("31102", 0, "3", kind == TMapKind::Zi ? "0" : "", 9, 9);
        added.xbun = s.xbun;
        AddMapLotToSheet(a.mod->ExeQuery, k, added);
        lots = ReadMapLots(a.mod->TempQuery, k, s.xbun);
        EXPECT_EQ(lots.size(), 3u);
        for (const TMapLot& l : lots) {
            if (l.xcode == "31101") {
                EXPECT_EQ(DeleteMapLotFromSheet(a.mod->ExeQuery, k, l), 1);
            }
        }
        EXPECT_EQ(DeleteMapLotFromSheet(a.mod->ExeQuery, k, edited), 1);
        EXPECT_EQ(MapLotCount(a.mod->TempQuery, k, s.xbun), 1);
        const TMapLot last = ReadMapLots(a.mod->TempQuery, k, s.xbun).front();
        EXPECT_THROW(DeleteMapLotFromSheet(a.mod->ExeQuery, k, last), Error);
        EXPECT_EQ(MapLotCount(a.mod->TempQuery, k, s.xbun), 1);

        EXPECT_EQ(MoveMapLotsToVillage(a.mod->ExeQuery, k, s.xbun, "31203"), 1);
        EXPECT_EQ(ReadMapLots(a.mod->TempQuery, k, s.xbun).front().xcode, "31203");
        EXPECT_THROW(MoveMapLotsToVillage(a.mod->ExeQuery, k, s.xbun + 1000, "31203"), Error);
    }
}

// A back side and two attachments make the next k = 5; a kind change of a row gone is reported.
TEST_P(MapEdit, NextAttachmentNumberAndKindChange)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Wd);
    const TSheetInfo s = Register(TMapKind::Wd, "2019", {Lot("31101", 0, "1", "")}, {0, 1, 2});
    const QString name = AddMapAttachmentFile(k, MapArchive::saveDirSetting(), s, 1, a.MakeScan("new.jpg"), 12,
                                              a.mod->ExeQuery);
    EXPECT_EQ(name, "240305140709_5_12.jpg");
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2019/" + name)));
    std::vector<TMapAttachment> list = ReadMapAttachments(a.mod->TempQuery, k, s.xbun);
    ASSERT_EQ(list.size(), 4u);

    // A stored file is no source.
    EXPECT_THROW(AddMapAttachmentFile(k, MapArchive::saveDirSetting(), s, 1, a.Stored("2019/" + name), 12,
                                      a.mod->ExeQuery), Error);

    TMapAttachment first = list.front();
    ChangeMapAttachmentKind(a.mod->ExeQuery, k, first, 2);
    EXPECT_THROW(ChangeMapAttachmentKind(a.mod->ExeQuery, k, first, 1), Error);   // kind 0 is gone
}

// A listed name holding a backslash, or the text of a name or folder that is not UTF-8, as a
// sheet's front, its attachment or an attachment added later, is refused before anything moves:
// the store and the tables stay as they were. The name that truly holds U+FFFD beside
// "bad\xff.jpg" is registered as itself.
TEST_P(MapEdit, AScanNameThatCannotBeRegisteredIsRefusedBeforeAnythingMoves)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const TSheetInfo s = Register(TMapKind::Ck, "2019", {Lot("31101", 0, "1", "")}, {0});
    const test::RefusedScans scans(a.scanDir);
    const QString good = a.MakeScan("good.jpg");
    const QStringList stored = test::FilesBelow(a.storeDir);
    const auto sheet = [&](const QString& front, const QString& attachment) {
        TMapRegistration r;
        r.sheet.xdate = "2020";
        r.frontSource = front;
        r.lots = {Lot("31101", 0, "2", "")};
        r.attachments = {{0, attachment}};
        RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    };
    for (const test::RefusedPick& r : scans.refused) {
        const QString& path = r.path;
        const struct {
            const char* what;
            std::function<void()> act;
        } actions[] = {
            {"front", [&] { sheet(path, good); }},
            {"attachment of a new sheet", [&] { sheet(good, path); }},
            {"attachment added", [&] {
                 AddMapAttachmentFile(k, MapArchive::saveDirSetting(), s, 1, path, 12, a.mod->ExeQuery);
             }},
        };
        for (const auto& act : actions)
            EXPECT_EQ(test::RefusalOf(act.act), r.message) << act.what << " " << path.toStdString();
    }
    EXPECT_TRUE(scans.Untouched());
    EXPECT_TRUE(QFileInfo::exists(good));
    EXPECT_EQ(test::FilesBelow(a.storeDir), stored);
    EXPECT_EQ(a.Count("c_ckfile"), 1);
    EXPECT_EQ(a.Count("c_ckjuso"), 1);
    EXPECT_EQ(a.Count("c_ckextfile"), 1);

    const QString added =
        AddMapAttachmentFile(k, MapArchive::saveDirSetting(), s, 1, scans.undecodable.twin, 12, a.mod->ExeQuery);
    const QStringList now = test::FilesBelow(a.storeDir);
    ASSERT_EQ(now.size(), stored.size() + 1);
    for (const QString& f : now)
        if (!stored.contains(f)) {
            EXPECT_TRUE(f.endsWith("/" + added)) << f.toStdString();
            EXPECT_EQ(test::BytesOf(QDir(a.storeDir).filePath(f)), scans.undecodable.twinData) << f.toStdString();
        }
    EXPECT_FALSE(QFileInfo::exists(scans.undecodable.twin));
    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(a.Count("c_ckextfile"), 2);
}

// Removal: every file to the restore folder (a taken "re_" name gets "_2"), then every row gone;
// a row changed by another client meanwhile or a missing file stops it with nothing moved.
TEST_P(MapEdit, RemovalToTheRestoreFolder)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const TSheetInfo s = Register(TMapKind::Ck, "2018", {Lot("31101", 0, "1", ""), Lot("31101", 0, "2", "")}, {0, 2});
    const std::vector<TMapAttachment> ext = ReadMapAttachments(a.mod->TempQuery, k, s.xbun);

    // Another client moved the sheet since it was loaded: nothing happens.
    TSheetInfo stale = s;
    stale.name = "elsewhere.jpg";
    EXPECT_THROW(RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), stale, a.mod->ExeQuery),
                 Error);
    // A missing attachment file: nothing happens.
    QFile::rename(a.Stored("2018/" + ext[1].name), a.Stored("2018/hidden.jpg"));
    EXPECT_THROW(RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s, a.mod->ExeQuery),
                 Error);
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2018/" + s.name)));
    QFile::rename(a.Stored("2018/hidden.jpg"), a.Stored("2018/" + ext[1].name));
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());

    // A taken restore name.
    QFile taken(a.Restored("re_" + s.name));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("old");
    taken.close();
    const QStringList written = RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s,
                                               a.mod->ExeQuery);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(QFileInfo(written[0]).fileName(), "re_" + s.name.chopped(4) + "_2.jpg");
    EXPECT_EQ(QFileInfo(written[1]).fileName(), "re_" + ext[0].name);
    for (const QString& f : written)
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    QFile old(a.Restored("re_" + s.name));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    EXPECT_TRUE(QDir(a.Stored("2018")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(a.Count("c_ckfile"), 0);
    EXPECT_EQ(a.Count("c_ckjuso"), 0);
    EXPECT_EQ(a.Count("c_ckextfile"), 0);
}

// A sheet or attachment row whose folder or name leads out of the store (written by a damaged
// client): removal, removal of the attachment and a year change refuse it with its place
// before anything moves; the file outside and the bundle stay where they are.
TEST_P(MapEdit, ARowLeadingOutOfTheStoreMovesNothing)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    struct Case { const char* what; std::vector<int> attachments; QString folder, name, attachmentName; };
    // Links out of the store made in each place a row names: the store's level, the sheet's
    // folder, the sheet's name, an attachment's name.
    QDir().mkpath(a.Stored("2016"));
    test::MakeLinksOut(a.storeDir, "2016\\", test::OutsideFile(a.storeDir));
    const Case cases[] = {
        {"sheet folder", {}, "..\\outside\\", "victim.jpg", ""},
        {"sheet name", {0}, "2016\\", "..\\..\\outside\\victim.jpg", ""},
        {"attachment name", {0, 2}, "2016\\", "", "..\\..\\outside\\victim.jpg"},
        {"sheet folder link", {0}, "lnkout\\", "victim.jpg", ""},
        {"sheet folder link below", {}, "2016\\lnkdeep\\", "victim.jpg", ""},
        {"sheet name link", {0}, "2016\\", "linked.jpg", ""},
        {"attachment name link", {0, 2}, "2016\\", "", "linked.jpg"},
    };
    for (const Case& c : cases) {
        const TSheetInfo registered = Register(TMapKind::Ck, "2016", {Lot("31101", 0, "1", "")}, c.attachments);
        Query q(a.mod->QuorDB);
        q.AddLine("update c_ckfile set path = :aa, name = :bb where xbun = :cc");
        q.Param("aa", c.folder);
        q.Param("bb", c.name.isEmpty() ? registered.name : c.name);
        q.Param("cc", registered.xbun);
        q.ExecSQL();
        if (!c.attachmentName.isEmpty()) {
            Query e(a.mod->QuorDB);
            e.AddLine("update c_ckextfile set name = :aa where xbun = :bb and kind = 2");
            e.Param("aa", c.attachmentName);
            e.Param("bb", registered.xbun);
            e.ExecSQL();
        }
        ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, registered.xbun));
        const TSheetInfo s = ReadMapSheetRow(a.mod->TempQuery, k);
        a.mod->TempQuery.Close();
        const std::vector<TMapAttachment> ext = ReadMapAttachments(a.mod->TempQuery, k, s.xbun);
        const QString refused = test::kPlaceRefused + c.folder
            + (c.attachmentName.isEmpty() ? s.name : c.attachmentName);

        TSheetInfo newYear = s;
        newYear.xdate = "2015";
        std::vector<std::pair<QString, std::function<void()>>> actions{
            {"removal", [&] { RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s, a.mod->ExeQuery); }},
            {"year", [&] { SaveMapSheet(k, MapArchive::saveDirSetting(), s, newYear, 12, a.mod->ExeQuery); }}};
        if (!c.attachmentName.isEmpty())
            actions.push_back({"attachment", [&] {
                                   RemoveMapAttachment(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s,
                                                       ext.back(), a.mod->ExeQuery);
                               }});
        for (const auto& [what, run] : actions) {
            SCOPED_TRACE(std::string(c.what) + " " + what.toStdString());
            const test::OutsideFile victim(a.storeDir);
            const QStringList stored = QDir(a.Stored("2016")).entryList(QDir::Files, QDir::Name);
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), refused);
            }
            EXPECT_TRUE(victim.Untouched());
            EXPECT_EQ(QDir(a.Stored("2016")).entryList(QDir::Files, QDir::Name), stored);
            EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files | QDir::System).isEmpty());
            EXPECT_FALSE(QDir(a.Stored("2015")).exists());
            ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, s.xbun));
            EXPECT_EQ(ReadMapSheetRow(a.mod->TempQuery, k).name, s.name);
            a.mod->TempQuery.Close();
            EXPECT_EQ(ReadMapAttachments(a.mod->TempQuery, k, s.xbun).size(), c.attachments.size());
        }
    }
}

// A sheet listed through a folder that is a link to another folder of the store is removed as
// from its own folder.
TEST_P(MapEdit, ASheetListedThroughAFolderLinkedInsideTheStoreIsRemoved)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const TSheetInfo registered = Register(TMapKind::Ck, "2016", {Lot("31101", 0, "1", "")}, {0});
    ASSERT_EQ(registered.path, "2016\\");
    const QString alias = test::MakeLinkInside(a.storeDir, registered.path);
    a.db.Exec(QString("update c_ckfile set path = '%1' where xbun = %2").arg(alias).arg(registered.xbun));
    ASSERT_TRUE(OpenMapSheet(a.mod->TempQuery, k, registered.xbun));
    const TSheetInfo s = ReadMapSheetRow(a.mod->TempQuery, k);
    a.mod->TempQuery.Close();
    const QStringList written = RemoveMapSheet(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s,
                                               a.mod->ExeQuery);
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(QDir(a.restoreDir).entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(QDir(a.Stored("2016")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(OpenMapSheet(a.mod->TempQuery, k, registered.xbun));
    a.mod->TempQuery.Close();
}

TEST_P(MapEdit, RemoveOneAttachment)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    const TSheetInfo s = Register(TMapKind::Ck, "2017", {Lot("31101", 0, "1", "")}, {0, 1});
    const std::vector<TMapAttachment> ext = ReadMapAttachments(a.mod->TempQuery, k, s.xbun);
    const QString written = RemoveMapAttachment(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s,
                                                ext[1], a.mod->ExeQuery);
    EXPECT_EQ(QFileInfo(written).fileName(), "re_" + ext[1].name);
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(ReadMapAttachments(a.mod->TempQuery, k, s.xbun).size(), 1u);
    EXPECT_EQ(MapLotCount(a.mod->TempQuery, k, s.xbun), 1);
    EXPECT_THROW(RemoveMapAttachment(k, MapArchive::saveDirSetting(), MapArchive::reDirSetting(), s, ext[1],
                                     a.mod->ExeQuery), Error);
}

// Searches: by lot (each sheet once, year range), by kind, by serial range; the arrows.
TEST_P(MapEdit, SearchesAndArrows)
{
    MapArchive& a = *arch;
    const TMapKindInfo& ck = MapKindInfo(TMapKind::Ck);
    const TSheetInfo s1 = Register(TMapKind::Ck, "2010", {Lot("31101", 0, "12", ""), Lot("31101", 0, "12", "", 9, 9, "01")});
    const TSheetInfo s2 = Register(TMapKind::Ck, "2015", {Lot("31101", 0, "12", ""), Lot("31101", 0, "12", "3")});
    Register(TMapKind::Ck, "2016", {Lot("31101", 0, "20", "")});
    Query& q = a.mod->TempQuery;
    Query& n = a.mod->TempQuery2;

    std::vector<TMapHit> r = SearchMapsByLot(q, n, ck, "31101", 0, "12", "", TYearRange());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sheet.xbun, s1.xbun);
    EXPECT_EQ(r[0].lots, 2);
    r = SearchMapsByLot(q, n, ck, "31101", 0, "12", "", TYearRange{true, 2011, 2020});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sheet.xbun, s2.xbun);
    EXPECT_EQ(SearchMapsByKind(q, n, ck, 1, TYearRange{true, 2015, 2016}).size(), 2u);

    auto step = [&](bool up, const QString& j1, const QString& j2, TYearRange y = {}) {
        auto s = StepMapLot(q, n, ck, up, "31101", 0, j1, j2, y);
        return s ? s->first + "-" + s->second : QString("none");
    };
    EXPECT_EQ(step(true, "12", "0"), "12-3");
    EXPECT_EQ(step(true, "12", "3"), "20-");
    EXPECT_EQ(step(true, "20", "0"), "none");
    EXPECT_EQ(step(false, "20", "0"), "12-3");
    EXPECT_EQ(step(false, "12", "3"), "12-");
    EXPECT_EQ(step(true, "12", "0", TYearRange{true, 2016, 2016}), "none");   // 12-3 lies out of range

    // zi: serial range a..a gives at most one sheet; a reversed range is refused.
    const TMapKindInfo& zi = MapKindInfo(TMapKind::Zi);
    const TSheetInfo z = Register(TMapKind::Zi, "", {Lot("31101", 0, "5", "0")});
    EXPECT_EQ(SearchMapsBySerial(q, n, zi, z.xbun, z.xbun).size(), 1u);
    EXPECT_TRUE(SearchMapsBySerial(q, n, zi, z.xbun + 1, z.xbun + 1).empty());
    EXPECT_FALSE(CheckMapSerialRange(3, 2).isEmpty());
    EXPECT_TRUE(CheckMapSerialRange(2, 2).isEmpty());
    EXPECT_EQ(SearchMapsByLot(q, n, zi, "31101", 0, "5", "", TYearRange()).size(), 1u);   // "" is 0
}

RZ_INSTANTIATE_ENGINES(MapEdit);

} // namespace
} // namespace rz
