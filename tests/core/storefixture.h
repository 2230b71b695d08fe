#pragma once
// The card kind's store, shared by the image store unit's tests: a card row, a file made or read
// whole, and a fixture whose records, store, scanning and restore folders are the card kind's
// places under a temporary folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "support/testdb.h"

namespace rz::test {

// A card row naming folder (path) and name.
inline void InsertCard(Query& q, const QString& path, const QString& name)
{
    q.Close();
    q.Clear();
    q.AddLine("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) ");
    q.AddLine(" values ('31101', 111, '1', '', '', 0, :aa, :bb)");
    q.Param("aa", path);
    q.Param("bb", name);
    q.ExecSQL();
}

// Writes data as the whole file at path (its folder made when missing); returns path.
inline QString Make(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

// The whole file at path, or "<none>" when it cannot be read.
inline QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The card kind's places for the records and the start: the store, the restore folder and the
// scanning folder of the test.
inline void UseCardPlaces(const QString& intents, const QString& store, const QString& restore, const QString& scans)
{
    SetStoreIntentPlace({intents,
                         [=](const QString& section) {
                             return section == "card" ? TStoreFolders{store, restore, {scans}} : TStoreFolders{};
                         },
                         [](Connection& conn, const QString& section) {
                             return section == "card" ? RowHoldsIn(conn, TStoreTable{"c_cardfile", "path", "name"})
                                                      : TRowHolds();
                         }});
}

// A database of the schema alone; the store, scanning and restore folders made under a
// temporary folder and, with its records' folder (made by the first record), used as the card
// kind's places; the store's pauses not waited out.
class CardStoreTest : public EngineTest {
public: // the cases of a table reach the folders
    TestDb db{GetParam(), false};
    QTemporaryDir dir;
    QString intents, store, scans, restore; // native folders

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        intents = dir.filePath("intent");
        store = dir.filePath("store");
        scans = dir.filePath("scan");
        restore = dir.filePath("restore");
        for (const QString& d : {store, scans, restore})
            QDir().mkpath(d);
        UseCardPlaces(intents, store, restore, scans);
        SetStoreSleep([](int) {});
    }
    void TearDown() override
    {
        SetStoreIntentPlace({});
        SetStoreHooks(nullptr);
        SetStoreSleep({});
    }
    // No record, and empty store, scanning and restore folders.
    void Fresh()
    {
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
    }
};

} // namespace rz::test
