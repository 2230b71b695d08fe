// Rules of the card store: naming, collisions, checked moves, statements and the print plan.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cardfixture.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "support/backslashscans.h"
#include "support/outsidefile.h"

namespace rz {
namespace {

using test::CardArchive;
using test::Sequence;

QString Store(const CardArchive& a, const QString& rel)
{
    QString r = rel;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return a.storeDir + QLatin1Char('/') + r;
}

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ClockAt {
    explicit ClockAt(const QDateTime& t) { setClock([t] { return t; }); }
    ~ClockAt() { setClock({}); }
};

TEST(CardNaming, FoldersAndNames)
{
    struct Case { QString xcode, juso1, juso2, face, expected; };
    const Case cases[] = {
        {"31101", "12", "", "앞면", "311010012000001.jpg"},
        {"31101", "12", "3", "뒷면", "311010012000302.jpg"},
        {"31101", "12345", "7", "앞면", "3110112345000701.jpg"},   // long main number kept
        {"31101", "1", "12345", "앞면", "31101000112345" "01.jpg"},
        {"31101", "5", "", "", "311010005000002.jpg"},             // anything but 앞면 is a back
        {"00000", "1", "", "앞면", "000000001000001.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardRegisterName(c.xcode, c.juso1, c.juso2, c.face), c.expected) << c.juso1.toStdString();

    EXPECT_EQ(CardRegisterFolder("31101", 111), "31101\\111\\");
    EXPECT_EQ(CardModifyFolder("31101", 111), "311\\111\\");
    EXPECT_EQ(CardModifyFolder("00000", 0), "000\\0\\");
    EXPECT_EQ(CardSubNumber("0"), "");
    EXPECT_EQ(CardSubNumber("10"), "10");

    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(CardTimeName(t, 7, 42), "240305070809742.jpg");
    EXPECT_EQ(CardRestoreName(t, 99, 1), "re_240305070809991.jpg");
}

TEST(CardNaming, Juso3Rules)
{
    EXPECT_EQ(CardJuso3Rule("집합건물"), TJuso3Rule::Required);
    EXPECT_EQ(CardJuso3Rule("공유지연명부"), TJuso3Rule::Optional);
    EXPECT_EQ(CardJuso3Rule("임야공유지연명부"), TJuso3Rule::Optional);
    EXPECT_EQ(CardJuso3Rule("토지대장"), TJuso3Rule::MustBeEmpty);
    EXPECT_EQ(CardJuso3Rule("집합건물 "), TJuso3Rule::MustBeEmpty); // whole texts only
}

class CardRegister : public test::EngineTest {};

TEST_P(CardRegister, MovesScanIntoStoreAndWritesRow)
{
    CardArchive a(GetParam());
    const QString scan = a.MakeScan("scan001.jpg");
    const QByteArray data = Contents(scan);
    TCardScan s{scan, "31101", 111, "12", "0", "", "앞면"};
    const TCardFace f = RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery, Sequence({5}));

    EXPECT_EQ(f.path, "31101\\111\\");
    EXPECT_EQ(f.name, "311010012000001.jpg");
    EXPECT_EQ(f.juso2, "");                          // "0" stored as empty, named 0000
    EXPECT_FALSE(QFile::exists(scan));
    EXPECT_EQ(Contents(Store(a, f.path + f.name)), data);

    OpenCardSearch(a.mod->TempQuery, "31101", "12", "", "");
    ASSERT_EQ(a.mod->TempQuery.RecordCount(), 1);
    const TCardFace row = ReadCardFace(a.mod->TempQuery);
    EXPECT_EQ(row.gubun, 111);
    EXPECT_EQ(row.frck, 0);
    EXPECT_EQ(row.path, f.path);
    EXPECT_EQ(row.name, f.name);
}

TEST_P(CardRegister, CollisionsAppendNumbersAndNeverOverwrite)
{
    CardArchive a(GetParam());
    Touch(Store(a, "31101\\111\\311010012000001.jpg"));
    Touch(Store(a, "31101\\111\\31101001200000117.jpg"));
    const QString scan1 = a.MakeScan("a.jpg");
    const QString scan2 = a.MakeScan("b.jpg");
    const QString scan3 = a.MakeScan("c.jpg");
    const auto random = Sequence({17, 5, 17, 5, 63});

    TCardScan s{scan1, "31101", 111, "12", "", "", "앞면"};
    EXPECT_EQ(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery, random).name,
              "311010012000001175.jpg");            // 17 taken, so 17 then 5
    s.source = scan2;
    EXPECT_EQ(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery, random).name,
              "31101001200000117563.jpg");          // suffixes accumulate
    EXPECT_EQ(Contents(Store(a, "31101\\111\\311010012000001.jpg")), "x");
    EXPECT_EQ(Contents(Store(a, "31101\\111\\31101001200000117.jpg")), "x");

    // A back of the same lot takes the plain back name.
    s.source = scan3;
    s.faceText = "뒷면";
    EXPECT_EQ(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery, random).name,
              "311010012000002.jpg");
    EXPECT_EQ(a.CountRows(), 3);
}

TEST_P(CardRegister, FailedMoveWritesNoRow)
{
    CardArchive a(GetParam());
    // A main number far too long for a file name: the move fails with the scan in place.
    const QString scan = a.MakeScan("long.jpg");
    TCardScan s{scan, "31101", 111, QString(300, QLatin1Char('1')), "", "", "앞면"};
    EXPECT_THROW(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery), Error);
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_EQ(a.CountRows(), 0);

    // A scan that vanished from the scanning folder.
    TCardScan gone{a.scanDir + "/gone.jpg", "31101", 111, "1", "", "", "앞면"};
    EXPECT_THROW(RegisterCardScan(a.saveDirSetting(), gone, a.mod->ExeQuery), Error);
    EXPECT_EQ(a.CountRows(), 0);
}

TEST_P(CardRegister, FailedInsertMovesTheScanBackAndStopsTheList)
{
    CardArchive a(GetParam());
    test::RefuseRows(a.mod->QuorDB, "c_cardfile", "INSERT", "NEW.juso1 = '666'", "row refused");

    const std::vector<TCardScan> scans = {
        {a.MakeScan("1.jpg"), "31101", 111, "1", "", "", "앞면"},
        {a.MakeScan("2.jpg"), "31101", 111, "666", "", "", "앞면"},
        {a.MakeScan("3.jpg"), "31101", 111, "3", "", "", "앞면"},
    };
    const TCardRegisterResult r = RegisterCardScans(a.saveDirSetting(), scans, a.mod->ExeQuery);
    EXPECT_EQ(r.registered, 1);
    EXPECT_TRUE(r.error.contains("row refused")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("되돌렸습니다")) << r.error.toStdString();
    EXPECT_FALSE(QFile::exists(scans[0].source));
    EXPECT_TRUE(QFile::exists(scans[1].source));   // moved back to the scanning folder
    EXPECT_TRUE(QFile::exists(scans[2].source));   // untouched
    EXPECT_FALSE(QFile::exists(Store(a, "31101\\111\\311010666000001.jpg")));
    EXPECT_EQ(a.CountRows(), 1);
}

TEST_P(CardRegister, UnwritableFolderEndsBeforeTheMove)
{
    CardArchive a(GetParam());
    Touch(Store(a, "31101"));   // a file where the village folder should be
    const QString scan = a.MakeScan("x.jpg");
    TCardScan s{scan, "31101", 111, "1", "", "", "앞면"};
    EXPECT_THROW(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery), Error);
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_EQ(a.CountRows(), 0);
}

TEST_P(CardRegister, AMissingStoreRootIsNeverMadeAnew)
{
    // The store's share is not there: registering must not build the store on the local disk.
    CardArchive a(GetParam());
    QDir(a.storeDir).removeRecursively();
    const QString scan = a.MakeScan("x.jpg");
    TCardScan s{scan, "31101", 111, "1", "", "", "앞면"};
    EXPECT_THROW(RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery), Error);
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_FALSE(QFileInfo::exists(a.storeDir));
    EXPECT_EQ(a.CountRows(), 0);
}

TEST_P(CardRegister, AStoredFaceIsNotRegisteredAgain)
{
    // A scanning folder inside the store lists stored faces; registering one would move it
    // away from the row that names it.
    CardArchive a(GetParam());
    TCardScan s{a.MakeScan("x.jpg"), "31101", 111, "1", "", "", "앞면"};
    const TCardFace stored = RegisterCardScan(a.saveDirSetting(), s, a.mod->ExeQuery);
    const QString storedFile = Store(a, stored.path + stored.name);
    TCardScan again{storedFile, "31101", 111, "2", "", "", "앞면"};
    try {
        RegisterCardScan(a.saveDirSetting(), again, a.mod->ExeQuery);
        FAIL() << "a stored face was registered again";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("이미 등록된 서류입니다!")) << e.message().toStdString();
    }
    EXPECT_TRUE(QFile::exists(storedFile));
    EXPECT_EQ(a.CountRows(), 1);

    // A scan in the store that no row names is a scan like any other.
    Touch(Store(a, "scan\\loose.jpg"));
    TCardScan loose{Store(a, "scan\\loose.jpg"), "31101", 111, "3", "", "", "앞면"};
    RegisterCardScan(a.saveDirSetting(), loose, a.mod->ExeQuery);
    EXPECT_EQ(a.CountRows(), 2);
}

// A listed name holding a backslash is one name: the store's calls would read it as a path
// (one of them leading out of the scanning folder), so it is refused before anything moves. So
// is the text of a name or folder that is not UTF-8, which names no file of its own (it was "not
// found" while it stood there). The name that truly holds U+FFFD beside "bad\xff.jpg" (both read
// "bad\uFFFD.jpg") is registered as itself: its own bytes go into the store, the other's stay.
TEST_P(CardRegister, AScanNameThatCannotBeRegisteredIsRefusedBeforeAnythingMoves)
{
    CardArchive a(GetParam());
    const test::RefusedScans scans(a.scanDir);
    for (const test::RefusedPick& r : scans.refused) {
        EXPECT_EQ(test::RefusalOf([&] {
                      RegisterCardScan(a.saveDirSetting(), {r.path, "31101", 111, "1", "", "", "앞면"}, a.mod->ExeQuery);
                  }),
                  r.message);
    }
    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList());
    EXPECT_EQ(a.CountRows(), 0);

    const TCardFace face = RegisterCardScan(a.saveDirSetting(), {scans.undecodable.twin, "31101", 111, "1", "", "", "앞면"},
                                            a.mod->ExeQuery);
    EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList({QString(face.path + face.name).replace('\\', '/')}));
    EXPECT_EQ(test::BytesOf(Store(a, face.path + face.name)), scans.undecodable.twinData);
    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(a.CountRows(), 1);
}

class CardModify : public test::EngineTest {
protected:
    CardArchive a{GetParam()};
    TCardFace current;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        current = {0, "31101", 111, "12", "", "", 0, "31101\\111\\", "311010012000001.jpg"};
        Touch(Store(a, current.path + current.name));
        current.xbun = a.AddRow(current);
    }
    TCardFace Row()
    {
        OpenCardSearch(a.mod->TempQuery, current.xcode, current.juso1, current.juso2, "");
        for (; !a.mod->TempQuery.Eof(); a.mod->TempQuery.Next())
            if (a.mod->TempQuery.AsInteger("xbun") == current.xbun)
                return ReadCardFace(a.mod->TempQuery);
        Query q(a.mod->QuorDB);
        q.AddLine("select * from c_cardfile where xbun = :aa");
        q.Param("aa", current.xbun);
        q.Open();
        return q.Eof() ? TCardFace{} : ReadCardFace(q);
    }
};

TEST_P(CardModify, MovesIntoThreeCharacterFolderUnderATimeName)
{
    ClockAt clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    TCardFace edited = current;
    edited.frck = 1;                     // only the face changes
    const TCardFace out = ModifyCardFace(a.saveDirSetting(), current, edited, a.mod->ExeQuery,
                                         Sequence({8, 15}));
    EXPECT_EQ(out.path, "311\\111\\");
    EXPECT_EQ(out.name, "250102030405815.jpg");
    EXPECT_TRUE(QFile::exists(Store(a, out.path + out.name)));
    EXPECT_FALSE(QFile::exists(Store(a, current.path + current.name)));
    const TCardFace row = Row();
    EXPECT_EQ(row.frck, 1);
    EXPECT_EQ(row.path, out.path);
    EXPECT_EQ(row.name, out.name);

    // A second save in the same folder: the file keeps its place and name.
    TCardFace again = row;
    again.juso3 = "";
    again.juso2 = "0";
    const TCardFace out2 = ModifyCardFace(a.saveDirSetting(), row, again, a.mod->ExeQuery);
    EXPECT_EQ(out2.path, row.path);
    EXPECT_EQ(out2.name, row.name);
    EXPECT_EQ(out2.juso2, "");
    EXPECT_TRUE(QFile::exists(Store(a, out.path + out.name)));

    // A new classification moves it again.
    TCardFace other = out2;
    other.gubun = 113;
    const TCardFace out3 = ModifyCardFace(a.saveDirSetting(), out2, other, a.mod->ExeQuery);
    EXPECT_EQ(out3.path, "311\\113\\");
    EXPECT_NE(out3.name, out2.name);
    EXPECT_TRUE(QFile::exists(Store(a, out3.path + out3.name)));
}

TEST_P(CardModify, FailedUpdateLeavesTheFileWhereTheRowSays)
{
    test::RefuseRows(a.mod->QuorDB, "c_cardfile", "UPDATE", "", "update refused");
    TCardFace edited = current;
    edited.xcode = "31203";
    try {
        ModifyCardFace(a.saveDirSetting(), current, edited, a.mod->ExeQuery);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("update refused"));
    }
    const TCardFace row = Row();
    EXPECT_EQ(row.path, current.path);
    EXPECT_TRUE(QFile::exists(Store(a, row.path + row.name)));
    EXPECT_TRUE(QDir(Store(a, "312\\111\\")).entryList(QDir::Files).isEmpty());
}

TEST_P(CardModify, MissingFileChangesNothing)
{
    QFile::remove(Store(a, current.path + current.name));
    TCardFace edited = current;
    edited.juso1 = "13";
    EXPECT_THROW(ModifyCardFace(a.saveDirSetting(), current, edited, a.mod->ExeQuery), Error);
    EXPECT_EQ(Row().juso1, "12");
}

TEST_P(CardModify, AStaleFaceIsNotSavedOverAnotherClientsMove)
{
    // Both clients found the face; the first moves it to another classification.
    const TCardFace first = ModifyCardFace(a.saveDirSetting(), current, current, a.mod->ExeQuery);
    TCardFace moved = first;
    moved.gubun = 113;
    const TCardFace afterOther = ModifyCardFace(a.saveDirSetting(), first, moved, a.mod->ExeQuery);

    // The second still holds the first place; a save that would not move the file must not
    // point the row back at that place.
    TCardFace stale = first;
    stale.juso3 = "";
    stale.juso1 = "13";
    EXPECT_THROW(ModifyCardFace(a.saveDirSetting(), first, stale, a.mod->ExeQuery), Error);
    const TCardFace row = Row();
    EXPECT_EQ(row.path, afterOther.path);
    EXPECT_EQ(row.name, afterOther.name);
    EXPECT_EQ(row.juso1, "12");
    EXPECT_TRUE(QFile::exists(Store(a, row.path + row.name)));
}

TEST_P(CardModify, AStaleSearchNeverTakesTheFaceNowUnderItsOldName)
{
    // Another client modified the face (its file left the registration folder) and a new face
    // of the same lot was then registered under the old name. This client's search still
    // lists the old place: neither 수정 nor 복구 may move the new face.
    const TCardFace moved = ModifyCardFace(a.saveDirSetting(), current, current, a.mod->ExeQuery);
    TCardScan newer{a.MakeScan("newer.jpg"), "31101", 111, "12", "", "", "앞면"};
    const TCardFace other = RegisterCardScan(a.saveDirSetting(), newer, a.mod->ExeQuery);
    ASSERT_EQ(other.path + other.name, current.path + current.name);
    const QByteArray otherData = Contents(Store(a, other.path + other.name));

    TCardFace stale = current;
    stale.juso1 = "13";
    EXPECT_THROW(ModifyCardFace(a.saveDirSetting(), current, stale, a.mod->ExeQuery), Error);
    EXPECT_THROW(RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), current.path + current.name,
                                 current.xbun, a.mod->ExeQuery), Error);
    EXPECT_EQ(Contents(Store(a, other.path + other.name)), otherData);
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(a.CountRows(), 2);
    const TCardFace row = Row();
    EXPECT_EQ(row.path + row.name, moved.path + moved.name);
    EXPECT_EQ(row.juso1, "12");
}

// A row whose folder or name leads out of the store (written by a damaged client, or through
// a link put into the store): 수정 and 복구 refuse it with its place, and neither the file
// outside nor the row changes.
TEST_P(CardModify, ARowLeadingOutOfTheStoreIsRefused)
{
    struct Place { QString folder, name; };
    std::vector<Place> places = {{"..\\outside\\", "victim.jpg"},
                                 {"31101\\111\\", "..\\..\\..\\outside\\victim.jpg"},
                                 {"31101\\111\\", "../../../outside/victim.jpg"},
                                 {"31101\\..\\..\\outside\\", "victim.jpg"}};
    for (const test::LinkedPlace& l : test::MakeLinksOut(a.storeDir, "31101\\111\\", test::OutsideFile(a.storeDir)))
        places.push_back({l.folder, l.name});
    for (const Place& place : places) {
        for (const bool restore : {false, true}) {
            SCOPED_TRACE((place.folder + place.name).toStdString() + (restore ? " restore" : " modify"));
            const test::OutsideFile victim(a.storeDir);
            TCardFace row = current;
            row.juso1 = "77";
            row.path = place.folder;
            row.name = place.name;
            row.xbun = a.AddRow(row);
            try {
                if (restore) {
                    RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), row.path + row.name, row.xbun,
                                    a.mod->ExeQuery);
                } else {
                    TCardFace edited = row;
                    edited.juso1 = "78";
                    ModifyCardFace(a.saveDirSetting(), row, edited, a.mod->ExeQuery);
                }
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), test::kPlaceRefused + place.folder + place.name);
            }
            EXPECT_TRUE(victim.Untouched());
            EXPECT_TRUE(AnythingAt(Store(a, place.folder + place.name)) || place.name.contains(".."));
            EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files | QDir::System).isEmpty());
            EXPECT_FALSE(QDir(Store(a, "311")).exists());
            Query q(a.mod->QuorDB);
            q.AddLine("select * from c_cardfile where xbun = :aa");
            q.Param("aa", row.xbun);
            q.Open();
            ASSERT_FALSE(q.Eof());
            const TCardFace after = ReadCardFace(q);
            EXPECT_EQ(after.path + after.name, place.folder + place.name);
            EXPECT_EQ(after.juso1, "77");
            q.Close();
            Query del(a.mod->QuorDB);
            del.AddLine("delete from c_cardfile where xbun = :aa");
            del.Param("aa", row.xbun);
            del.ExecSQL();
        }
    }
}

// The face's folder swapped for a link out of the store after its place was checked: 수정 and
// 복구 move nothing through the link. The face is taken from its folder as checked (held since):
// with another face left in that folder, the action fails before its COMMIT (the folder is not
// where the row says) and the face goes back into it, the row unchanged; the face alone, the
// folder it emptied is not asked for and the action is done with the face it checked.
TEST_P(CardModify, AFolderSwappedForALinkAfterTheCheckIsNotFollowed)
{
    for (const bool restore : {false, true}) {
        for (const bool beside : {true, false}) {
            SCOPED_TRACE(testing::Message() << (restore ? "restore" : "modify") << (beside ? ", another face beside" : ", alone"));
            QDir(Store(a, "31101")).removeRecursively();
            QDir(Store(a, "311")).removeRecursively();
            for (const QString& f : QDir(a.restoreDir).entryList(QDir::Files | QDir::System))
                QFile::remove(a.restoreDir + "/" + f);
            Query del(a.mod->QuorDB);
            del.AddLine("delete from c_cardfile");
            del.ExecSQL();
            Touch(Store(a, current.path + current.name));
            current.xbun = a.AddRow(current);
            if (beside) {
                QFile f(Store(a, current.path + "other.jpg"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("other");
            }
            const test::OutsideFile victim(a.storeDir);
            QFile::copy(victim.path, victim.folder + "/" + current.name);
            const QByteArray mine = Contents(Store(a, current.path + current.name));
            {
                test::FolderSwappedForLink swap(Store(a, "31101\\111"), victim.folder);
                TCardFace edited = current;
                edited.juso1 = "78";
                const auto act = [&] {
                    restore ? (void)RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), current.path + current.name,
                                                    current.xbun, a.mod->ExeQuery)
                            : (void)ModifyCardFace(a.saveDirSetting(), current, edited, a.mod->ExeQuery);
                };
                if (beside)
                    EXPECT_THROW(act(), Error);
                else
                    EXPECT_NO_THROW(act());
                EXPECT_TRUE(swap.swapped);
            }
            EXPECT_EQ(QDir(victim.folder).entryList(QDir::Files), QStringList({current.name, "victim.jpg"}));
            EXPECT_EQ(Contents(victim.folder + "/" + current.name), victim.data);
            QFile::remove(victim.folder + "/" + current.name);
            const TCardFace row = Row();
            if (!beside) {
                if (restore) {
                    EXPECT_EQ(row.xbun, 0);
                    const QStringList out = QDir(a.restoreDir).entryList(QDir::Files | QDir::System);
                    ASSERT_EQ(out.size(), 1);
                    EXPECT_EQ(Contents(a.restoreDir + "/" + out.front()), mine);
                } else {
                    EXPECT_EQ(row.juso1, "78");
                    EXPECT_NE(row.path + row.name, current.path + current.name);
                    EXPECT_EQ(Contents(Store(a, row.path + row.name)), mine);
                }
                EXPECT_FALSE(QFileInfo::exists(Store(a, current.path + current.name)));
                continue;
            }
            EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files | QDir::System).isEmpty());
            EXPECT_FALSE(QDir(Store(a, "311")).exists() && !QDir(Store(a, "311/111")).isEmpty());
            EXPECT_EQ(Contents(Store(a, current.path + current.name)), mine);
            EXPECT_EQ(Contents(Store(a, current.path + "other.jpg")), "other");
            EXPECT_EQ(row.path + row.name, current.path + current.name);
            EXPECT_EQ(row.juso1, "12");
        }
    }
}

// A folder of the store that is a link to another folder of the store is the store: 수정 and
// 복구 of a face listed through it move the face as from its own folder.
TEST_P(CardModify, AFolderLinkedInsideTheStoreIsUsed)
{
    const QString folder = test::MakeLinkInside(a.storeDir, "31101\\111\\");
    ASSERT_EQ(folder, "alias\\111\\");
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "modify");
        TCardFace row = current;
        row.juso1 = "77";
        row.path = folder;
        row.name = restore ? "inside2.jpg" : "inside1.jpg";
        Touch(Store(a, "31101\\111\\" + row.name));
        row.xbun = a.AddRow(row);
        QString place;
        if (restore) {
            place = a.restoreDir + "/" + RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), row.path + row.name,
                                                         row.xbun, a.mod->ExeQuery);
        } else {
            TCardFace edited = row;
            edited.juso1 = "78";
            const TCardFace out = ModifyCardFace(a.saveDirSetting(), row, edited, a.mod->ExeQuery);
            EXPECT_EQ(out.path, "311\\111\\");
            place = Store(a, out.path + out.name);
        }
        EXPECT_EQ(Contents(place), "x");
        EXPECT_FALSE(QFile::exists(Store(a, "31101\\111\\" + row.name)));
    }
    EXPECT_EQ(a.CountRows(), 2);
}

TEST_P(CardModify, RestoreTwiceInOneSecondNeverOverwrites)
{
    ClockAt clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    // The first name the draws give is already taken in the restore folder.
    Touch(a.restoreDir + "/re_25010203040512.jpg");
    const auto random = Sequence({1, 2, 3, 4, 5, 6});
    const QString n1 = RestoreCardFace(a.saveDirSetting(), a.reDirSetting(),
                                       current.path + current.name, current.xbun, a.mod->ExeQuery, random);
    EXPECT_EQ(n1, "re_25010203040534.jpg");
    EXPECT_EQ(Contents(a.restoreDir + "/re_25010203040512.jpg"), "x");

    TCardFace second = current;
    second.name = "311010012000002.jpg";
    second.frck = 1;
    Touch(Store(a, second.path + second.name));
    second.xbun = a.AddRow(second);
    const QString n2 = RestoreCardFace(a.saveDirSetting(), a.reDirSetting(),
                                       second.path + second.name, second.xbun, a.mod->ExeQuery, random);
    EXPECT_EQ(n2, "re_25010203040556.jpg");
    EXPECT_EQ(a.CountRows(), 0);
    EXPECT_TRUE(QFile::exists(a.restoreDir + "/" + n1));
    EXPECT_TRUE(QFile::exists(a.restoreDir + "/" + n2));
}

TEST_P(CardModify, FailedRestoreKeepsRowAndFile)
{
    // Restore folder gone: the move fails, the row stays.
    QDir(a.restoreDir).removeRecursively();
    EXPECT_THROW(RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), current.path + current.name,
                                 current.xbun, a.mod->ExeQuery), Error);
    EXPECT_EQ(a.CountRows(), 1);
    EXPECT_TRUE(QFile::exists(Store(a, current.path + current.name)));

    // The delete fails: the file comes back into the store.
    QDir().mkpath(a.restoreDir);
    test::RefuseRows(a.mod->QuorDB, "c_cardfile", "DELETE", "", "delete refused");
    EXPECT_THROW(RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), current.path + current.name,
                                 current.xbun, a.mod->ExeQuery), Error);
    EXPECT_EQ(a.CountRows(), 1);
    EXPECT_TRUE(QFile::exists(Store(a, current.path + current.name)));
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());
}

// ---- search and neighbouring lots -----------------------------------------------------------

class CardLots : public test::EngineTest {
protected:
    CardArchive a{GetParam()};
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        // Lots of village 31101 (numbers as text: text order would put "10" before "9").
        const std::pair<const char*, const char*> lots[] = {
            {"2", ""}, {"9", ""}, {"9", "2"}, {"9", "10"}, {"10", ""}, {"100", "1"}, {"100", ""},
        };
        for (auto [j1, j2] : lots)
            a.AddRow({0, "31101", 111, j1, j2, "", 0, "31101\\111\\", QString("x%1-%2.jpg").arg(j1, j2)});
        a.AddRow({0, "31101", 112, "10", "", "한빛아파트", 0, "31101\\112\\", "y.jpg"});
        a.AddRow({0, "31101", 112, "50", "", "한빛아파트", 1, "31101\\112\\", "z.jpg"});
        a.AddRow({0, "31102", 111, "11", "", "", 0, "31102\\111\\", "w.jpg"});
    }
    QString View(bool up, const char* j1, const char* j2, const char* prefix = "")
    {
        QString f1, f2;
        if (!FindViewNeighbour(a.mod->TempQuery2, up, "31101", j1, j2, prefix, f1, f2))
            return "none";
        return f1 + "-" + f2;
    }
    QString Select(bool up, const char* j1, const char* j2, const char* prefix = "")
    {
        QString f1, f2;
        if (!FindSelectNeighbour(a.mod->TempQuery, up, "31101", j1, j2, prefix, f1, f2))
            return "none";
        return f1 + "-" + f2;
    }
};

TEST_P(CardLots, SearchMatchesTheLotExactly)
{
    OpenCardSearch(a.mod->TempQuery, "31101", "10", "", "");
    EXPECT_EQ(a.mod->TempQuery.RecordCount(), 2);
    EXPECT_EQ(a.mod->TempQuery.AsInteger("gubun"), 111); // ordered by gubun
    OpenCardSearch(a.mod->TempQuery, "31101", "10", "", "한빛");
    EXPECT_EQ(a.mod->TempQuery.RecordCount(), 1);
    EXPECT_EQ(a.mod->TempQuery.AsString("juso3"), "한빛아파트");
    OpenCardSearch(a.mod->TempQuery, "31101", "010", "", "");
    EXPECT_EQ(a.mod->TempQuery.RecordCount(), 0);
    // A prefix is a prefix: a "%" typed by the user is the only pattern.
    OpenCardSearch(a.mod->TempQuery, "31101", "10", "", "빛");
    EXPECT_EQ(a.mod->TempQuery.RecordCount(), 0);
}

TEST_P(CardLots, ArrowsStepInNumericOrder)
{
    struct Case { bool up; const char* j1; const char* j2; const char* prefix; const char* view; const char* select; };
    const Case cases[] = {
        {true, "9", "0", "", "9-2", "9-2"},
        {true, "9", "2", "", "9-10", "9-10"},     // 10 after 2, not before
        {true, "9", "10", "", "10-", "10-"},      // then the next main number
        {true, "10", "0", "", "50-", "50-"},      // the building card of lot 50
        {true, "100", "1", "", "none", "none"},   // highest lot
        {true, "0", "0", "", "2-", "2-"},
        {false, "100", "0", "", "50-", "50-"},
        {false, "100", "1", "", "100-", "100-"},   // an empty sub-number counts as 0
        {false, "9", "10", "", "9-2", "9-2"},
        {false, "9", "0", "", "2-", "2-"},
        {false, "2", "0", "", "none", "none"},
        {true, "0", "0", "한빛", "10-", "10-"},
        {true, "10", "0", "한빛", "50-", "50-"},
        {false, "50", "0", "한빛", "10-", "10-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(View(c.up, c.j1, c.j2, c.prefix), c.view)
            << (c.up ? "up " : "down ") << c.j1 << "-" << c.j2 << " " << c.prefix;
        EXPECT_EQ(Select(c.up, c.j1, c.j2, c.prefix), c.select)
            << (c.up ? "up " : "down ") << c.j1 << "-" << c.j2 << " " << c.prefix;
    }
}

RZ_INSTANTIATE_ENGINES(CardLots);

// ---- print plan of the view window -------------------------------------------------------------

TCardPrintRow PRow(const char* n3, const char* face, const char* juso3 = "", int gubun = 111,
                   const char* juso2 = "")
{
    return {"토지", "카드", n3, face, "31101", "12", juso2, juso3, gubun};
}

TEST(CardPrintPlan, FaceAndPartner)
{
    const std::vector<TCardPrintRow> rows = {
        PRow("토지대장", "앞면"), PRow("토지대장", "뒷면"),
        PRow("집합건물", "앞면", "가동", 112), PRow("집합건물", "뒷면", "나동", 112),
        PRow("폐쇄대장", "뒷면", "", 114), PRow("폐쇄대장", "앞면", "", 114),
    };
    struct Case { int selected; bool single; std::vector<int> expected; };
    const Case cases[] = {
        {0, false, {0, 1}},   // front, then its back
        {1, false, {1, 0}},   // back, then its front
        {1, true, {1}},       // 낱장
        {2, false, {2}},      // next back belongs to another building
        {3, false, {3}},
        {4, false, {4}},      // the row before is a back
        {5, false, {5}},      // front in the last row: no partner
    };
    for (const Case& c : cases) {
        const TCardPrintPlan plan = CardPrintPlanFor(rows, c.selected, c.single, false);
        EXPECT_EQ(plan.rows, c.expected) << c.selected;
        EXPECT_FALSE(plan.plainFromFirst);
    }
    // A neighbour of another classification is another card.
    const std::vector<TCardPrintRow> mixed = {PRow("토지대장", "앞면"), PRow("폐쇄대장", "뒷면", "", 114)};
    EXPECT_EQ(CardPrintPlanFor(mixed, 0, false, false).rows, std::vector<int>{0});
}

TEST(CardPrintPlan, ShareListBundle)
{
    const std::vector<TCardPrintRow> rows = {
        PRow("토지대장", "앞면"), PRow("공유지연명부", "앞면", "", 113), PRow("공유지연명부", "뒷면", "", 113),
        PRow("공유지연명부", "앞면", "", 113), PRow("임야공유지연명부", "앞면", "", 212),
    };
    EXPECT_TRUE(CardOffersBundle(rows, 2, false));
    EXPECT_FALSE(CardOffersBundle(rows, 2, true));
    EXPECT_FALSE(CardOffersBundle(rows, 4, false));

    const TCardPrintPlan all = CardPrintPlanFor(rows, 2, false, true);
    EXPECT_EQ(all.mode, TCardPrintMode::Bundle);
    EXPECT_EQ(all.rows, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(all.plainFromFirst);

    const TCardPrintPlan no = CardPrintPlanFor(rows, 2, false, false);
    EXPECT_EQ(no.rows, std::vector<int>{2});
    EXPECT_EQ(CardPrintPlanFor(rows, 3, true, true).rows, std::vector<int>{3});
}

RZ_INSTANTIATE_ENGINES(CardModify);
RZ_INSTANTIATE_ENGINES(CardRegister);

} // namespace
} // namespace rz
