// Card actions against another client that holds the database or the face's row with a real
// second connection: a busy database is tried again a bounded number of times and then told in
// the system's words with nothing changed; a 수정 or 복구 that another client's change of the
// same face came before waits for it and then says that another client changed the face.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <future>
#include <thread>

#include "cardfixture.h"
#include "core/imagestore.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace rz {
namespace {

using test::CardArchive;
using test::Engine;

void Exec(Connection& conn, const QString& sql)
{
    QSqlQuery q(conn.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + "\n" + sql);
}

// Every file under the folders with its contents, sorted: where each file is.
QStringList Files(const QStringList& folders)
{
    QStringList all;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            all << path + "=" + QString::number(qHash(f.readAll()));
        }
    }
    all.sort();
    return all;
}

enum class Action { Register, Modify, Restore };

class CardBusy : public test::EngineTest {
protected:
    std::unique_ptr<CardArchive> a;
    TCardFace face;      // a stored face
    QString scan;        // a scan waiting in the scanning folder

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        a = std::make_unique<CardArchive>(GetParam());
        ASSERT_TRUE(a->available());
        face = RegisterCardScan("S:\\", {a->MakeScan("mine.jpg"), "31101", 111, "5", "", "", "앞면"},
                                a->mod->ExeQuery, test::Sequence({5}));
        face.xbun = Xbun(face);
        scan = a->MakeScan("waiting.jpg");
    }
    void TearDown() override
    {
        SetStoreSleep({});
        a.reset();
    }
    int Xbun(const TCardFace& f)
    {
        Query q(a->mod->QuorDB);
        q.AddLine("select xbun from c_cardfile where path = :aa and name = :bb");
        q.Param("aa", f.path);
        q.Param("bb", f.name);
        q.Open();
        return q.AsInteger("xbun");
    }
    QStringList Rows()
    {
        Query q(a->mod->QuorDB);
        q.AddLine("select xbun, juso1, gubun, path, name from c_cardfile order by xbun");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << QStringList{q.AsString("xbun"), q.AsString("juso1"), q.AsString("gubun"),
                                q.AsString("path") + q.AsString("name")}.join('|');
        return rows;
    }
    QStringList Folders() const { return {a->storeDir, a->scanDir, a->restoreDir}; }
    QString StoredFile(const TCardFace& f) const { return NativePath("S:\\" + f.path + f.name); }
    // Runs one action as its window does; returns the error text ("" when it succeeded).
    QString Run(Action action)
    {
        try {
            switch (action) {
            case Action::Register:
                return RegisterCardScans("S:\\", {{scan, "31101", 111, "6", "", "", "앞면"}},
                                         a->mod->ExeQuery, test::Sequence({7})).error;
            case Action::Modify: {
                TCardFace edited = face;
                edited.juso1 = "8";
                edited.gubun = 112;
                ModifyCardFace("S:\\", face, edited, a->mod->ExeQuery, test::Sequence({3}));
                return QString();
            }
            case Action::Restore:
                RestoreCardFace("S:\\", "R:\\", face.path + face.name, face.xbun, a->mod->ExeQuery,
                                test::Sequence({4}));
                return QString();
            }
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    }
};

const struct {
    const char* what;
    Action action;
} kActions[] = {
    {"등록", Action::Register},
    {"수정", Action::Modify},
    {"복구", Action::Restore},
};

// SQLite: another client's write transaction holds the database through every run. Each run
// waits the busy time-out, the action runs again after a pause a bounded number of times, and
// the user is told in Korean that nothing was done: every row and every file as it was, the
// scan still in its folder. When the other client ends during a pause, the next run succeeds.
TEST_P(CardBusy, ABusyDatabaseIsTriedAgainThenToldWithNothingChanged)
{
    if (GetParam() != Engine::Sqlite)
        GTEST_SKIP() << "PostgreSQL waits for a row lock instead of refusing (LockedFaceIsWaitedFor)";
    // A short wait for the lock, so that each run gives up at once.
    Exec(a->mod->QuorDB, "PRAGMA busy_timeout = 20");
    for (const auto& c : kActions) {
        SCOPED_TRACE(c.what);
        Connection other;
        other.Open(a->dbDir, "");
        other.Begin();
        int pauses = 0;
        SetStoreSleep([&](int) { ++pauses; });
        const QStringList rows = Rows();
        const QStringList files = Files(Folders());

        EXPECT_EQ(Run(c.action).toStdString(), StoreBusyText().toStdString());
        EXPECT_EQ(pauses, kStoreConflictAttempts - 1);
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(Files(Folders()), files);
        EXPECT_TRUE(QFile::exists(c.action == Action::Register ? scan : StoredFile(face)));

        // The other client commits during the first pause: the second run does the action.
        pauses = 0;
        SetStoreSleep([&](int) {
            if (pauses++ == 0)
                other.Commit();
        });
        EXPECT_EQ(Run(c.action).toStdString(), "");
        EXPECT_EQ(pauses, 1);
        EXPECT_NE(Rows(), rows);
        SetStoreSleep({});
        other.Close();
        if (c.action == Action::Register) {
            EXPECT_FALSE(QFile::exists(scan));
        } else if (c.action == Action::Modify) {
            EXPECT_FALSE(QFile::exists(StoredFile(face)));
            // The face as modified is the one the next case restores.
            Query q(a->mod->QuorDB);
            q.AddLine("select * from c_cardfile where xbun = :aa");
            q.Param("aa", face.xbun);
            q.Open();
            face = ReadCardFace(q);
            EXPECT_EQ(face.juso1, "8");
            EXPECT_TRUE(QFile::exists(StoredFile(face)));
        } else {
            EXPECT_FALSE(QFile::exists(StoredFile(face)));
            EXPECT_EQ(QDir(a->restoreDir).entryList(QDir::Files).size(), 1);
        }
    }
}

// Another client's write on the face's row, in a second connection of its own thread: it
// begins, changes the row (moving its file as a 수정 or 복구 does) and commits a moment later.
struct OtherClient {
    enum class Change { None, Modify, Restore };
    std::promise<void> started;
    std::thread thread;
    QString error;

    OtherClient(const QString& dbDir, Change change, int xbun, const QString& from, const QString& to)
    {
        std::future<void> ready = started.get_future();
        thread = std::thread([this, dbDir, change, xbun, from, to] {
            bool signalled = false;
            try {
                Connection conn;
                conn.Open(dbDir, "");
                conn.Begin();
                if (change == Change::Modify) {
                    QDir().mkpath(QFileInfo(to).path());
                    Exec(conn, QString("update c_cardfile set juso1 = '9', gubun = 112, path = '311\\112\\', "
                                       "name = 'theirs.jpg' where xbun = %1").arg(xbun));
                } else if (change == Change::Restore) {
                    Exec(conn, QString("delete from c_cardfile where xbun = %1").arg(xbun));
                } else {
                    // Holds the row without changing it.
                    Exec(conn, QString("update c_cardfile set juso1 = juso1 where xbun = %1").arg(xbun));
                }
                if (change != Change::None && !QFile::rename(from, to))
                    throw Error("the other client could not move " + from);
                started.set_value();
                signalled = true;
                QThread::msleep(400);
                conn.Commit();
                conn.Close();
            } catch (const std::exception& e) {
                error = StoreErrorText(e);
                if (!signalled)
                    started.set_value();
            }
        });
        ready.wait();
    }
    ~OtherClient()
    {
        if (thread.joinable())
            thread.join();
    }
};

// The race of two clients on one face: the other client's 수정 or 복구 came first and is still
// running when ours starts. Ours waits for it (the row on PostgreSQL, the database on SQLite),
// then finds the row changed and says so: nothing of ours moved, the other's change stands.
TEST_P(CardBusy, AFaceAnotherClientChangedFirstIsToldAsChangedByAnother)
{
    const struct {
        const char* what;
        OtherClient::Change theirs;
        Action ours;
    } cases[] = {
        {"수정 after their 수정", OtherClient::Change::Modify, Action::Modify},
        {"복구 after their 수정", OtherClient::Change::Modify, Action::Restore},
        {"수정 after their 복구", OtherClient::Change::Restore, Action::Modify},
        {"복구 after their 복구", OtherClient::Change::Restore, Action::Restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString from = StoredFile(face);
        const QString to = c.theirs == OtherClient::Change::Modify ? a->storeDir + "/311/112/theirs.jpg"
                                                                   : a->restoreDir + "/re_theirs.jpg";
        QString told;
        {
            OtherClient other(a->dbDir, c.theirs, face.xbun, from, to);
            ASSERT_EQ(other.error, "");
            told = Run(c.ours);
        }
        EXPECT_EQ(told.toStdString(), RowChangedText(from).toStdString());
        EXPECT_TRUE(QFile::exists(to));
        EXPECT_FALSE(QFile::exists(from));
        EXPECT_TRUE(QDir(a->restoreDir).entryList(QDir::Files).size() == (c.theirs == OtherClient::Change::Restore ? 1 : 0));
        const QStringList rows = Rows();
        if (c.theirs == OtherClient::Change::Modify)
            EXPECT_EQ(rows, QStringList{QString("%1|9|112|311\\112\\theirs.jpg").arg(face.xbun)});
        else
            EXPECT_TRUE(rows.isEmpty()) << rows.join(' ').toStdString();
        // The next case starts from a stored face again.
        a->mod->ExeQuery.Close();
        Exec(a->mod->QuorDB, "delete from c_cardfile");
        QFile::remove(to);
        face = RegisterCardScan("S:\\", {a->MakeScan("mine.jpg"), "31101", 111, "5", "", "", "앞면"},
                                a->mod->ExeQuery, test::Sequence({5}));
        face.xbun = Xbun(face);
    }
}

// A client holding the face's row without changing it: ours waits for it and then does its
// work (PostgreSQL waits for the row, SQLite for the database within its busy time-out).
TEST_P(CardBusy, LockedFaceIsWaitedFor)
{
    const QString from = StoredFile(face);
    QString told;
    {
        OtherClient other(a->dbDir, OtherClient::Change::None, face.xbun, from, from);
        ASSERT_EQ(other.error, "");
        told = Run(Action::Modify);
    }
    EXPECT_EQ(told.toStdString(), "");
    EXPECT_FALSE(QFile::exists(from));
    const QStringList rows = Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(QString("%1|8|112|311\\112\\").arg(face.xbun))) << rows[0].toStdString();
}

RZ_INSTANTIATE_ENGINES(CardBusy);

} // namespace
} // namespace rz
