#pragma once
// The card kind's store, shared by the image store unit's tests: a card row, a file made or read
// whole (a scan of several parts, one last modified long ago), a folder on another file system,
// and a fixture whose records, store, scanning and restore folders are the card kind's places
// under a temporary folder, with a card's registration and take-out.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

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

// A scan of several parts (a copy reads 64 KiB at a time), its bytes told apart by `tag`.
inline QByteArray ScanBytes(char tag, int size = 200 * 1024)
{
    QByteArray data(size, tag);
    for (int i = 0; i < size; i += 4096)
        data[i] = char('0' + (i / 4096) % 10);
    return data;
}

// The file written whole at path, last modified long ago as a scan on the clerk's disk is: a write
// to it now always moves its time. Returns path.
inline QString MakeOld(const QString& path, const QByteArray& data)
{
    Make(path, data);
    const struct timespec old[2] = {{1577934000, 0}, {1577934000, 0}}; // 2020-01-02
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
    return path;
}

// A folder on another file system than `than` for the moves across (/dev/shm where it is one);
// none when there is none.
inline std::unique_ptr<QTemporaryDir> OtherFileSystem(const QString& than)
{
    struct stat a, b;
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    auto other = std::make_unique<QTemporaryDir>("/dev/shm/rzacross-XXXXXX");
    return other->isValid() ? std::move(other) : nullptr;
}

// The next name a registration tries when one is taken.
inline QString Next(const QString& name)
{
    return "x" + name;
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
    // The records left, hidden ones too.
    QStringList Records() const { return QDir(intents).entryList(QDir::Files | QDir::Hidden); }
    // The record as a client killed at a step of an action would leave it: read at that step (the
    // action then goes on, and its end removes the record) and put back with PutBack().
    struct LeftRecord {
        QString name;
        QByteArray bytes;
    };
    // Sets hooks.step to read the action's record into left at step `at`.
    void ReadRecordAt(TStoreHooks& hooks, TStoreStep at, LeftRecord& left)
    {
        hooks.step = [this, at, &left](TStoreStep step, int) {
            if (step == at) {
                left.name = Records().front();
                left.bytes = Read(intents + "/" + left.name);
            }
        };
    }
    void PutBack(const LeftRecord& left) { Make(intents + "/" + left.name, left.bytes); }
    // The card rows as "folder+name", sorted.
    QStringList Rows()
    {
        Query q(module->QuorDB);
        q.AddLine("select path, name from c_cardfile order by path, name");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.AsString("path") + q.AsString("name");
        return rows;
    }
    // The card registration of scan (one row at f\, the first free name from a.jpg).
    void Register(const QString& scan)
    {
        MakeStoreFolder(store + "/", "f\\");
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        const QString name = unit.MoveToFreeName(scan, store + "/", "f\\", "a.jpg", Next,
                                                 RowHoldsIn(module->FuncQuery, {"c_cardfile", "path", "name"}));
        unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, "f\\", name); });
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", name}}});
    }
    // The take-out of the card stored at f\<name> into `to`: its row deleted, its file moved.
    void TakeOut(const QString& to, const QString& name = "a.jpg")
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 삭제"});
        unit.Exec(module->ExeQuery, 1, [&name](Query& q) {
            q.Close();
            q.Clear();
            q.AddLine("delete from c_cardfile where path = :aa and name = :bb");
            q.Param("aa", QString("f\\"));
            q.Param("bb", name);
            q.ExecSQL();
        });
        unit.Move(store + "/f/" + name, to, store + "/", QString());
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", name}}, false});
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
