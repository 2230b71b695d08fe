// The key a store action leaves in its record tells its own row from another row that took
// the same values since. A map attachment's row holds its name alone (its file lies in its
// sheet's folder), and another client's move of the sheet to another year renames the sheet's
// attachments with that second's time stamp: in the same second the moved attachment's row
// takes the name of one just taken out. The take-out's key holds the sheet at its folder too,
// so the start knows the take-out was saved and leaves its file where the rows say.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/imagestore.h"
#include "core/module.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "sheets/mapedit.h"
#include "sheets/mapfile.h"
#include "support/testdb.h"

namespace rz {
namespace {

class StoreKeys : public test::EngineTest {
protected:
    void TearDown() override
    {
        SetStoreHooks(nullptr);
        SetStoreIntentPlace({});
        SetStoreSleep({});
        setClock({});
    }
};

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// An attachment taken out, the take-out ended between its commit and the note of it; another
// client then moves the sheet to another year in the same second, and the sheet's other
// attachment takes the taken-out one's name in the new folder. The start tells the take-out
// saved: its file stays in the restore folder, and the old year folder gets no file back.
TEST_P(StoreKeys, AnAttachmentTakenOutStaysOutWhenAMovedSheetsRowTookItsName)
{
    const TMapKindInfo& k = MapKindInfo(TMapKind::Ck);
    test::TestDb db(GetParam());
    QTemporaryDir dir;
    const QString store = dir.path() + "/store/", restore = dir.path() + "/restore/";
    const QString scans = dir.path() + "/scan", intents = dir.path() + "/intent";
    for (const QString& d : {store, restore, scans})
        QDir().mkpath(d);
    RegisterMapStoreRows();
    SetStoreIntentPlace({intents, [=](const QString&) { return TStoreFolders{store, restore, {scans}}; },
                         RegisteredStoreRows});
    SetStoreSleep([](int) {});
    const QDateTime second(QDate(2023, 5, 4), QTime(10, 20, 30));
    setClock([second] { return second; });

    TMapRegistration r;
    r.sheet.xdate = "2023";
    r.sheet.xkind = 2;
    QStringList sources;
    for (const QString name : {"front.jpg", "back.jpg", "doc.jpg"}) {
        QFile f(scans + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("scan " + name.toUtf8());
        sources << scans + "/" + name;
    }
    r.frontSource = sources[0];
    TMapLot lot;
    lot.xcode = "31101";
    lot.juso1 = "12";
    r.lots = {lot};
    r.attachments = {{0, sources[1]}, {2, sources[2]}};
    r.nameMember = r.rowMember = 12;
    const int xbun = RegisterMapSheet(k, store, r, module->ExeQuery).xbun;
    Query& t = module->TempQuery;
    OpenMapSheet(t, k, xbun);
    const TSheetInfo loaded = ReadMapSheetRow(t, k);
    t.Close();
    const TMapAttachment first = ReadMapAttachments(t, k, xbun).front();
    const QString oldPlace = MapStoredFile(store, loaded.path, first.name);

    QString record;
    QByteArray left; // the record as the end left it
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int) {
        if (step == TStoreStep::Committed) {
            record = intents + "/" + QDir(intents).entryList({"*.intent"}, QDir::Files).front();
            left = Read(record);
        }
    };
    SetStoreHooks(&hooks);
    const QString out = RemoveMapAttachment(k, store, restore, loaded, first, module->ExeQuery);
    SetStoreHooks(nullptr);
    ASSERT_FALSE(left.isEmpty());
    {
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(left);
    }

    TSheetInfo edited = loaded;
    edited.xdate = "2022";
    const TSheetInfo moved = SaveMapSheet(k, store, loaded, edited, 12, module->ExeQuery);
    ASSERT_NE(moved.path, loaded.path);
    ASSERT_EQ(ReadMapAttachments(t, k, xbun).front().name, first.name); // the name taken again

    const QString text = RecoverStoreActions(module->QuorDB);
    const QString heading = text.section('\n', 2, 2);
    EXPECT_EQ(heading.mid(heading.indexOf(QLatin1Char(':'))).toStdString(),
              ": 저장된 작업입니다. 파일은 저장된 위치에 있습니다.")
        << text.toStdString();
    EXPECT_TRUE(text.contains("\n  " + out)) << text.toStdString();
    EXPECT_EQ(Read(out), "scan back.jpg");
    EXPECT_EQ(Read(oldPlace), "<none>");
    EXPECT_TRUE(QDir(store + loaded.path.section('\\', 0, 0))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    EXPECT_TRUE(QDir(intents).entryList(QDir::Files).isEmpty());
    // The moved sheet keeps its files where its rows name them.
    EXPECT_EQ(Read(MapStoredFile(store, moved.path, moved.name)), "scan front.jpg");
    EXPECT_EQ(Read(MapStoredFile(store, moved.path, first.name)), "scan doc.jpg");
}

RZ_INSTANTIATE_ENGINES(StoreKeys);

} // namespace
} // namespace rz
