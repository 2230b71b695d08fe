// Map sheets: kind descriptors, names and folders, statements and the registration unit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/c8lib.h"
#include "mapfixture.h"
#include "platform/errors.h"
#include "sheets/mapfile.h"

namespace rz {
namespace {

using test::MapArchive;

// Parameterized over database engines; each test gets a fresh MapArchive for the engine GetParam
// names, so store files and rows never carry over between tests.
class MapRegister : public test::EngineTest {
protected:
    std::unique_ptr<MapArchive> arch;
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine leaves arch null; the archive is built only when the engine is there.
        if (IsSkipped())
            return;
        arch = std::make_unique<MapArchive>(GetParam());
    }
};

// Reads a whole file for byte comparisons; a missing or unopenable file yields an empty array, so
// a comparison against real bytes fails instead of throwing.
QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds one lot as RegisterMapSheet takes it; zimok defaults to "08" so only the lots that test
// that column pass their own.
TMapLot Lot(const QString& xcode, int san, const QString& j1, const QString& j2, int xv, int yv,
            const QString& zimok = QStringLiteral("08"))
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

// Pins the per-kind fields the register code branches on: ck and wd share a help topic but differ
// in drop-down rows, and zi has no year, survey kind, attachment table or help topic and stores
// lot numbers as integers. Section lookup accepts "WD" and gives no kind for an unknown section;
// the scale list holds eight texts.
TEST(MapKinds, DescriptorsDifferWhereTheKindsDo)
{
    const TMapKindInfo& ck = MapKindInfo(TMapKind::Ck);
    const TMapKindInfo& wd = MapKindInfo(TMapKind::Wd);
    const TMapKindInfo& zi = MapKindInfo(TMapKind::Zi);
    EXPECT_EQ(ck.fileTable, "c_ckfile");
    EXPECT_EQ(wd.lotTable, "c_wdjuso");
    EXPECT_EQ(wd.extTable, "c_wdextfile");
    EXPECT_TRUE(zi.extTable.isEmpty());
    EXPECT_EQ(zi.pathColumn, "fpath");
    EXPECT_EQ(zi.nameColumn, "fname");
    EXPECT_FALSE(zi.hasYear || zi.hasSurveyKind || zi.hasAttachments);
    EXPECT_EQ(zi.lotStorage, LotStorage::Integer);
    EXPECT_EQ(ck.insertCaption, "측량결과도 등록");
    EXPECT_EQ(wd.insertPanelCaption, "세부측량원도 정보 입력");
    EXPECT_EQ(zi.registerQuestion, "지적(임야)도 한 묶음을 등록합니다. 등록하겠습니까?");
    EXPECT_EQ(wd.editQuestion, "세부측량원도 정보를 수정합니다. 수정하겠습니까?");
    EXPECT_EQ(ck.pickFirstMessage, "수정할 측량결과도를 먼저 선택하십시오!");
    EXPECT_EQ(wd.restoreQuestion, "선택한 세부측량원도 한 묶음을 복구하겠습니까?");
    EXPECT_EQ(ck.insertHelpTopic, "3_14_h.htm");
    EXPECT_EQ(wd.insertHelpTopic, "3_14_h.htm");
    EXPECT_TRUE(zi.insertHelpTopic.isEmpty());
    EXPECT_EQ(ck.insertDropDownRows, 20);
    EXPECT_EQ(wd.insertDropDownRows, 0);
    EXPECT_EQ(zi.insertClass, "Tzi_insert");
    EXPECT_EQ(MapKindOfSection("WD"), TMapKind::Wd);
    EXPECT_FALSE(MapKindOfSection("card").has_value());
    EXPECT_EQ(MapScaleTexts().size(), 8);
    EXPECT_EQ(MapScaleTexts().at(7), "1/6000");
}

// Front names join the clock stamp, "_1_" for ck and wd but not zi, and the member code;
// attachments put their given side number in that slot. ck folders come from the year, zi folders
// from the village code, each ending in a backslash.
TEST(MapNaming, NamesAndFolders)
{
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const TMapKindInfo& ck = MapKindInfo(TMapKind::Ck);
    const TMapKindInfo& zi = MapKindInfo(TMapKind::Zi);
    EXPECT_EQ(MapFrontName(ck, at, 12), "240305140709_1_12.jpg");
    EXPECT_EQ(MapFrontName(MapKindInfo(TMapKind::Wd), at, 0), "240305140709_1_0.jpg");
    EXPECT_EQ(MapFrontName(zi, at, 12), "240305140709_12.jpg");
    EXPECT_EQ(MapAttachmentName(at, 2, 12), "240305140709_2_12.jpg");
    EXPECT_EQ(MapAttachmentName(at, 3, 12), "240305140709_3_12.jpg");
    EXPECT_EQ(MapSheetFolder(ck, "2024", "31101"), "2024\\");
    EXPECT_EQ(MapSheetFolder(zi, "2024", "31101"), "31101\\");
    EXPECT_EQ(MapRestoreName("240305140709_1_12.jpg"), "re_240305140709_1_12.jpg");
}

// A ck sheet with two lots, a back side and an attached document: three files in the year
// folder, one bundle row, two lot rows, two extra-file rows; nothing left in the scanning folder.
TEST_P(MapRegister, CkBundleWithLotsAndAttachments)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    TMapRegistration r;
    // The sheet's year differs from the clock's year, so the folder assertion shows the folder
    // follows the sheet and not the clock.
    r.sheet.xdate = "2023";
    r.sheet.xkind = 2;
    r.sheet.xscale = 3;
    r.sheet.doho = "17";
    r.sheet.ltx = "1234567";
    r.sheet.remark = "비고";
    r.frontSource = a.MakeScan("front.jpg");
    r.lots = {Lot("31101", 0, "12", "", 40, 50), Lot("31102", 1, "7", "3", 60, 70, "05")};
    // The extra-file rows keep kinds 0 and 2 as given, while the file names take side numbers 2
    // and 3 in list order, not from the kind.
    r.attachments = {{0, a.MakeScan("back.jpg")}, {2, a.MakeScan("doc.jpg")}};
    // Both members resolve to 12 in the fixture, the 12 that ends every stored name and is read
    // back as iuser.
    r.nameMember = GetMemberCode(a.state.FUserId);
    r.rowMember = a.state.FMemberCode;
    // Read before registering because the source is moved out of the scanning folder; the stored
    // copy is compared to these bytes.
    const QByteArray frontBytes = Contents(r.frontSource);

    const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);

    EXPECT_EQ(done.folder, "2023\\");
    EXPECT_EQ(done.frontName, "240305140709_1_12.jpg");
    EXPECT_EQ(done.attachmentNames, QStringList({"240305140709_2_12.jpg", "240305140709_3_12.jpg"}));
    EXPECT_EQ(Contents(a.Stored("2023/240305140709_1_12.jpg")), frontBytes);
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2023/240305140709_2_12.jpg")));
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2023/240305140709_3_12.jpg")));
    EXPECT_TRUE(QDir(a.scanDir).entryList(QDir::Files).isEmpty());

    Query& q = a.mod->TempQuery;
    // Positions q on the bundle row numbered done.xbun; the lot and attachment reads then query by
    // the same number.
    ASSERT_TRUE(OpenMapSheet(q, k, done.xbun));
    const TSheetInfo s = ReadMapSheetRow(q, k);
    EXPECT_EQ(s.xdate, "2023");
    EXPECT_EQ(s.xkind, 2);
    EXPECT_EQ(s.xscale, 3);
    EXPECT_EQ(s.doho, "17");
    EXPECT_EQ(s.ltx, "1234567");
    EXPECT_EQ(s.remark, "비고");
    EXPECT_EQ(s.path, "2023\\");
    EXPECT_EQ(s.name, "240305140709_1_12.jpg");
    EXPECT_EQ(s.iuser, 12);
    // idate and itime come from the fixture clock; itime keeps hours and minutes only, dropping
    // the seconds the file name has.
    EXPECT_EQ(s.idate, "20240305");
    EXPECT_EQ(s.itime, "1407");

    const std::vector<TMapLot> lots = ReadMapLots(q, k, done.xbun);
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].xcode, "31101");
    EXPECT_EQ(lots[0].juso2, "");   // no sub-number stores the empty text
    EXPECT_EQ(lots[0].xv, 40);
    EXPECT_EQ(lots[1].san, 1);
    EXPECT_EQ(lots[1].juso2, "3");
    EXPECT_EQ(lots[1].zimok, "05");
    const std::vector<TMapAttachment> ext = ReadMapAttachments(q, k, done.xbun);
    ASSERT_EQ(ext.size(), 2u);
    EXPECT_EQ(ext[0].kind, 0);
    EXPECT_EQ(ext[0].name, "240305140709_2_12.jpg");
    EXPECT_EQ(ext[1].kind, 2);
    EXPECT_EQ(ext[1].name, "240305140709_3_12.jpg");
}

// zi: folder of the first lot's village, no _1_, integer lots with 0 for no sub-number, a BMP
// scan kept byte for byte under .jpg; a second sheet in the same second takes the next second.
TEST_P(MapRegister, ZiSheetFolderIntegersBmpAndNextSecond)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Zi);
    TMapRegistration r;
    r.sheet.doho = "5";
    // The stored file keeps the .jpg name yet must equal these BMP bytes, so the store copies
    // without re-encoding.
    r.frontSource = a.MakeBmpScan("sheet.bmp");
    r.lots = {Lot("31203", 0, "12", "", 1, 2), Lot("31101", 1, "8", "2", 3, 4)};
    r.nameMember = 12;
    r.rowMember = 12;
    const QByteArray bmp = Contents(r.frontSource);
    ASSERT_TRUE(bmp.startsWith("BM"));

    const TMapRegistered first = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    // The folder is the first listed lot's village, 31203, even though 31101 would sort first.
    EXPECT_EQ(first.folder, "31203\\");
    EXPECT_EQ(first.frontName, "240305140709_12.jpg");
    EXPECT_EQ(Contents(a.Stored("31203/240305140709_12.jpg")), bmp);
    // The first name was free, so the store never paused.
    EXPECT_EQ(a.waits, 0);

    // Still in the same clock second, so the name the second sheet would take already exists; the
    // store pauses, the sleep hook moves the clock on, and the stamp ends in 10 instead of 09.
    r.frontSource = a.MakeScan("sheet2.jpg");
    const TMapRegistered second = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    EXPECT_EQ(second.frontName, "240305140710_12.jpg");
    EXPECT_GE(a.waits, 1);
    EXPECT_NE(first.xbun, second.xbun);

    Query q(a.mod->QuorDB);
    // With integer lot storage the rows sort 8 before 12; text storage would put "12" first.
    q.AddLine("select juso1, juso2, doho from c_zijuso j, c_zifile f where j.xbun = f.xbun and f.xbun = :aa order by juso1");
    q.Param("aa", first.xbun);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.AsVariant("juso1").toInt(), 8);
    q.Next();
    EXPECT_EQ(q.AsVariant("juso1").toInt(), 12);
    // A lot given with an empty sub-number is stored as 0 here, where ck stores the empty text.
    EXPECT_EQ(q.AsVariant("juso2").toInt(), 0);
    EXPECT_EQ(q.AsVariant("doho").toInt(), 5);
}

// The third statement (the first lot row) fails: no row of the sheet stays and every file is
// back in the scanning folder; a second try after the cause is gone registers one bundle.
TEST_P(MapRegister, FailedStatementLeavesNothingAndFilesGoBack)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    TMapRegistration r;
    r.sheet.xdate = "2020";
    r.frontSource = a.MakeScan("front.jpg");
    r.lots = {Lot("31101", 0, "1", "", 5, 5)};
    r.attachments = {{1, a.MakeScan("drawing.jpg")}};
    r.nameMember = r.rowMember = 12;
    // Hiding the lot table makes the insert of the first lot row fail after the bundle row and the
    // file moves have already run, driving the undo path.
    a.Exec("alter table c_ckjuso rename to c_ckjuso_away");

    try {
        RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
        // Reached only if registration returns normally.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("파일은 원래 위치로 되돌렸습니다")) << e.message().toStdString();
    }
    // Neither the bundle row nor the extra-file row remains, so the statements are undone
    // together.
    EXPECT_EQ(a.Count("c_ckfile"), 0);
    EXPECT_EQ(a.Count("c_ckextfile"), 0);
    EXPECT_TRUE(QFileInfo::exists(r.frontSource));
    EXPECT_TRUE(QFileInfo::exists(r.attachments[0].source));
    EXPECT_TRUE(QDir(a.Stored("2020")).entryList(QDir::Files).isEmpty());

    // With the table back, the same registration r succeeds, showing the failure left its sources
    // usable.
    a.Exec("alter table c_ckjuso_away rename to c_ckjuso");
    RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);
    EXPECT_EQ(a.Count("c_ckfile"), 1);
    EXPECT_EQ(a.Count("c_ckjuso"), 1);
    EXPECT_EQ(a.Count("c_ckextfile"), 1);
}

// A source that is a stored file named by a row is refused before anything moves; a missing
// source is refused too.
TEST_P(MapRegister, StoredOrMissingSourceRefused)
{
    MapArchive& a = *arch;
    const TMapKindInfo& k = MapKindInfo(TMapKind::Wd);
    TMapRegistration r;
    r.sheet.xdate = "2021";
    r.frontSource = a.MakeScan("front.jpg");
    r.lots = {Lot("31101", 0, "1", "", 5, 5)};
    const TMapRegistered done = RegisterMapSheet(k, MapArchive::saveDirSetting(), r, a.mod->ExeQuery);

    TMapRegistration again = r;
    // Points a new registration at the file the first one stored, a file already named by a row.
    again.frontSource = a.Stored("2021/" + done.frontName);
    EXPECT_THROW(RegisterMapSheet(k, MapArchive::saveDirSetting(), again, a.mod->ExeQuery), Error);
    // The refused stored file stays where it is.
    EXPECT_TRUE(QFileInfo::exists(again.frontSource));
    again.frontSource = a.MakeScan("new.jpg");
    // A fresh front but a nonexistent attachment source: the whole registration is refused and the
    // front does not move.
    again.attachments = {{0, a.scanDir + "/missing.jpg"}};
    EXPECT_THROW(RegisterMapSheet(k, MapArchive::saveDirSetting(), again, a.mod->ExeQuery), Error);
    EXPECT_TRUE(QFileInfo::exists(again.frontSource));
    // Only the first registration wrote a bundle row.
    EXPECT_EQ(a.Count("c_wdfile"), 1);
}

// Runs each MapRegister test once for every engine the macro instantiates.
RZ_INSTANTIATE_ENGINES(MapRegister);

} // namespace
} // namespace rz
