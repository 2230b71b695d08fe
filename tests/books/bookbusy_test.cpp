// The page classification writes (입력 and 수정 of the classify windows) and the special-act
// kind editor's writes against another client
// that holds the database with a real second connection: each is tried again a bounded number
// of times and then told in the system's words, with every row as it was.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QThread>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "bookfixture.h"
#include "books/bookclassify.h"
#include "books/bookfile.h"
#include "books/tjbkind.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"

namespace rz {
namespace {

using test::BookArchive;

class BookBusy : public test::EngineTest {};

TEST_P(BookBusy, EveryPageClassificationAndKindEditIsTriedAgainThenToldWithNothingChanged)
{
    if (GetParam() != test::Engine::Sqlite)
        GTEST_SKIP() << "PostgreSQL waits for the book's row instead of refusing";
    BookArchive a(GetParam());
    const auto firstPage = [&](TBookKind kind, const QString& scan) {
        const int x = a.Register(kind, {scan});
        return LoadBookPages(kind, module->TempQuery, x).front();
    };
    const TBookPage idn = firstPage(TBookKind::Idn, "i.jpg");
    const TBookPage hz = firstPage(TBookKind::Hz, "h.jpg");
    const TBookPage tjb = firstPage(TBookKind::Tjb, "t.jpg");
    const TBookPage bb = firstPage(TBookKind::Bb, "b.jpg");
    TIdnInput in;
    in.kind = 1;
    THzInput hin;
    hin.kind = 1;
    const struct {
        const char* what;
        std::function<void()> write;
        QString told;
    } cases[] = {
        {"idn 입력", [&] { ClassifyIdnPage(idn, in); }, BookBusyText()},
        {"idn 수정", [&] { ChangeIdnPage(idn, false, in); }, BookBusyText()},
        {"hz", [&] { ClassifyHzPage(hz, hin, false, false); }, BookBusyText()},
        {"tjb", [&] { ClassifyTjbPage(tjb, 1, 0, {}, false); }, BookBusyText()},
        {"bb", [&] { ClassifyBbPage(bb, 1, false, {}, false); }, BookBusyText()},
        {"tjb kind added", [&] { InsertTjbKind("새 종류"); }, StoreBusyText()},
        {"tjb kind renamed", [&] { RenameTjbKind(1, "바뀐 종류"); }, StoreBusyText()},
        {"tjb kind deleted", [&] { DeleteTjbKind(1); }, StoreBusyText()},
    };
    const auto rows = [&] {
        return a.Rows("select * from c_idnfile") + a.Rows("select * from c_hzfile")
            + a.Rows("select * from c_tjbfile") + a.Rows("select * from c_bbfile")
            + a.Rows("select * from c_tjbkind order by xcode");
    };

    QSqlQuery(module->QuorDB.db()).exec("PRAGMA busy_timeout = 20");
    Connection other;
    other.Open(a.db->dbDir, "");
    other.Begin();
    int pauses = 0;
    SetStoreSleep([&](int) { ++pauses; });
    const QStringList before = rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pauses = 0;
        try {
            c.write();
            ADD_FAILURE() << "reported success";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.told.toStdString());
        }
        EXPECT_EQ(pauses, kStoreConflictAttempts - 1);
        EXPECT_EQ(rows(), before);
    }
    // The other client ends during the first pause: the next run writes.
    pauses = 0;
    SetStoreSleep([&](int) {
        if (pauses++ == 0)
            other.Rollback();
    });
    ClassifyIdnPage(idn, in);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(a.Count(QString("select xkind from c_idnfile where xcode = %1").arg(idn.xcode)), 1);
    SetStoreSleep({});
}

// PostgreSQL: another client holds the page's row and asks for the book's row that our 입력
// holds, and ours then asks for the page: a real deadlock, which the engine breaks by cancelling
// ours (the other client looks for deadlocks only after 10 s). Ours has written nothing, runs
// again once the other client has committed, and is done.
// (SQLite writers never deadlock: each takes the database's write lock when it begins.)
TEST_P(BookBusy, AWriteTheEngineCancelledForADeadlockRunsAgain)
{
    if (GetParam() != test::Engine::Postgres)
        GTEST_SKIP() << "SQLite writers take the write lock at their start and never deadlock";
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"i.jpg"});
    const TBookPage page = LoadBookPages(TBookKind::Idn, module->TempQuery, x).front();
    TIdnInput in;
    in.kind = 3;

    const auto backendPid = [](Connection& conn) {
        QSqlQuery q(conn.db());
        if (!q.exec(QStringLiteral("select pg_backend_pid()")) || !q.next())
            throw Error(q.lastError().text());
        return q.value(0).toInt();
    };
    const int ours = backendPid(module->QuorDB);
    // A third connection sees the engine's lock waits: pid waits for a lock that blocker holds.
    Connection watch;
    watch.Open(a.db->dbDir, "");
    const auto waitsFor = [&watch](int pid, int blocker) {
        QSqlQuery q(watch.db());
        q.prepare(QStringLiteral("select ? = any(pg_blocking_pids(?))"));
        q.addBindValue(blocker);
        q.addBindValue(pid);
        return q.exec() && q.next() && q.value(0).toBool();
    };

    std::promise<int> holding; // the other client's backend once it holds the page (0: it failed)
    std::future<int> held = holding.get_future();
    std::promise<void> askBook;
    std::future<void> bookAsked = askBook.get_future();
    std::promise<void> ending;
    std::shared_future<void> ended = ending.get_future().share();
    QString otherError;
    bool asked = false;
    bool otherWaited = false;
    int pauses = 0;
    std::thread other([&] {
        bool signalled = false;
        try {
            Connection conn;
            conn.Open(a.db->dbDir, "");
            const auto exec = [&conn](const QString& sql, const QVariantList& values) {
                QSqlQuery q(conn.db());
                q.prepare(sql);
                for (const QVariant& v : values)
                    q.addBindValue(v);
                if (!q.exec())
                    throw Error(q.lastError().text());
            };
            QSqlQuery set(conn.db());
            if (!set.exec("set deadlock_timeout = '10s'")) // ours finds the deadlock first
                throw Error(set.lastError().text());
            const int pid = backendPid(conn);
            conn.Begin();
            exec("update c_idnfile set gkind = gkind where xcode = ? and fcode = ?", {x, page.fcode});
            holding.set_value(pid);
            signalled = true;
            bookAsked.wait();
            exec("select xcode from c_idnbook where xcode = ? for update", {x});
            conn.Commit();
        } catch (const std::exception& e) {
            otherError = StoreErrorText(e);
            if (!signalled)
                holding.set_value(0);
        }
        ending.set_value();
    });
    // The hooks go and the other client ends whatever this test meets.
    bool finished = false;
    const auto finish = [&] {
        if (finished)
            return;
        finished = true;
        QueryObserver = nullptr;
        SetStoreSleep({});
        if (!asked)
            askBook.set_value();
        other.join();
    };
    const auto finishing = qScopeGuard(finish);
    const int otherPid = held.get();

    // Ours holds the book when it comes to the page: the other client asks for the book then,
    // and ours goes on to the page only once the other is seen waiting for the book behind ours.
    // So the deadlock is whole before ours waits, and ours, the first to look, finds it.
    QueryObserver = [&](const Query& run) {
        if (asked || !run.Text().contains(QLatin1String("update c_idnfile")))
            return;
        asked = true;
        askBook.set_value();
        for (int poll = 0; poll < 5000 && otherPid != 0 && !otherWaited; ++poll) {
            otherWaited = waitsFor(otherPid, ours);
            if (!otherWaited)
                QThread::msleep(1);
        }
    };
    // The pause lets the other client, no longer blocked, take the book and commit; were ours
    // to run again at once it could take the book first and form the same deadlock once more.
    SetStoreSleep([&](int) {
        if (pauses++ == 0)
            ended.wait_for(std::chrono::seconds(60)); // a bound only so a fault fails, not hangs
    });
    QString told;
    try {
        ClassifyIdnPage(page, in);
    } catch (const Error& e) {
        told = e.message();
    }
    finish();
    EXPECT_TRUE(otherWaited) << "the other client was never seen waiting for the book";
    EXPECT_EQ(otherError.toStdString(), "");
    EXPECT_EQ(told.toStdString(), "");
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(a.Count(QString("select xkind from c_idnfile where xcode = %1").arg(x)), 3);
}

RZ_INSTANTIATE_ENGINES(BookBusy);

} // namespace
} // namespace rz
