// The page classification writes (입력 and 수정 of the classify windows) and the special-act
// kind editor's writes against another client
// that holds the database with a real second connection: each is tried again a bounded number
// of times and then told in the system's words, with every row as it was.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>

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

RZ_INSTANTIATE_ENGINES(BookBusy);

} // namespace
} // namespace rz
