// The statement cycle of the shared queries and the connection of the data module.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "support/testdb.h"

using rz::Error;
using rz::Query;

namespace {

class ModuleTest : public rz::test::EngineTest {
protected:
    rz::test::TestDb db{GetParam(), false};
    Query& q = rz::module->TempQuery;

    void Run(std::initializer_list<QString> lines)
    {
        q.Close();
        q.Clear();
        for (const QString& l : lines)
            q.AddLine(l);
    }
    void AddMember(const QString& id, const QString& name, int power)
    {
        Query& e = rz::module->ExeQuery;
        e.Close();
        e.Clear();
        e.AddLine("insert into c_member (xname, xid, xpass, xmark, xtel, xpower) ");
        e.AddLine(" values (:aa, :bb, :cc, :dd, :ee, :ff)");
        e.Param("aa", name);
        e.Param("bb", id);
        e.Param("cc", QString("pw"));
        e.Param("dd", QString());
        e.Param("ee", QString("010"));
        e.Param("ff", power);
        e.ExecSQL();
    }
};

TEST_P(ModuleTest, CountWithAliasReturnsOneRowReadByAlias)
{
    AddMember("a", "가", 0);
    AddMember("b", "나", 2);
    Run({"select count(xcode) as xtotal from c_member ", " where xpower = :aa"});
    q.Param(":aa", 5);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("XTOTAL"), 0); // field names compare without regard to case
    q.Close();
    q.Param("aa", 2);
    q.Open();
    EXPECT_EQ(q.AsInteger("xtotal"), 1);
}

TEST_P(ModuleTest, EmptyResultIsEofAtOnceAndFieldsStillKnown)
{
    Run({"select * from c_member ", " where xid = :aa and xpass = :bb"});
    q.Param("aa", QString("nobody"));
    q.Param("bb", QString("x"));
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.AsString("xname"), "");
    EXPECT_THROW(q.AsString("nosuch"), Error);
}

TEST_P(ModuleTest, NullsReadAsEmptyTextAndZero)
{
    db.Exec("insert into c_member (xname, xid, xpass, xmark, xtel, xpower) values (NULL, 'n', NULL, NULL, NULL, NULL)");
    Run({"select * from c_member"});
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString("xname"), "");
    EXPECT_EQ(q.AsInteger("xpower"), 0);
    EXPECT_EQ(q.AsFloat("xpower"), 0.0);
    EXPECT_FALSE(q.AsBoolean("xpower"));
    EXPECT_TRUE(q.AsVariant("xtel").isNull());
}

TEST_P(ModuleTest, ParameterKinds)
{
    // SQLite names the type of each bound value; PostgreSQL takes a parameter's type from its
    // place in the statement, so there the values alone are compared.
    const bool lite = rz::module->QuorDB.IsSqlite();
    if (lite)
        Run({"select :aa as t, :bb as i, :cc as f, :dd as d, typeof(:cc) as ft, typeof(:aa) as tt"});
    else
        Run({"select :aa as t, :bb as i, :cc as f, :dd as d"});
    q.Param("aa", QString("0012"));
    q.Param("bb", 42);
    q.Param("cc", true);
    q.Param("dd", 2.5);
    q.Open();
    EXPECT_EQ(q.AsString("t"), "0012"); // text stays text
    EXPECT_EQ(q.AsInteger("i"), 42);
    EXPECT_EQ(q.AsInteger("f"), 1);     // a flag binds as the integer 1
    EXPECT_TRUE(q.AsBoolean("f"));
    EXPECT_DOUBLE_EQ(q.AsFloat("d"), 2.5);
    if (lite) {
        EXPECT_EQ(q.AsString("tt"), "text");
        EXPECT_EQ(q.AsString("ft"), "integer");
    }
}

TEST_P(ModuleTest, WalkFirstNextAndLastRowStaysCurrentAtEof)
{
    AddMember("a", "가", 0);
    AddMember("b", "나", 1);
    AddMember("c", "다", 2);
    Run({"select * from c_member ", " order by xid"});
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    QStringList ids;
    for (; !q.Eof(); q.Next())
        ids << q.AsString("xid");
    EXPECT_EQ(ids, QStringList({"a", "b", "c"}));
    EXPECT_EQ(q.AsString("xid"), "c");
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.First();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString("xid"), "a");
}

TEST_P(ModuleTest, ErrorsRaiseWithTheDriversMessage)
{
    Run({"select * from c_nosuchtable"});
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("c_nosuchtable")) << e.message().toStdString();
    }
    EXPECT_FALSE(q.Active());

    Run({"select * from c_member ", " where xid = :aa"});
    q.Param("zz", 1); // a parameter that the statement does not hold
    EXPECT_THROW(q.Open(), Error);

    Run({"select * from c_member"});
    q.Open();
    try {
        q.AsString("nosuch");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Field 'nosuch' not found");
    }
}

TEST_P(ModuleTest, ExecSqlCountsRowsAndLeavesTheQueryClosed)
{
    AddMember("a", "가", 0);
    AddMember("b", "나", 0);
    Query& e = rz::module->ExeQuery;
    e.Close();
    e.Clear();
    e.AddLine("update c_member set xpower = :aa ");
    e.AddLine(" where xpower = :bb");
    e.Param("aa", 2);
    e.Param("bb", 0);
    e.ExecSQL();
    EXPECT_EQ(e.RowsAffected(), 2);
    EXPECT_FALSE(e.Active());
    EXPECT_EQ(e.Text(), "update c_member set xpower = :aa \n where xpower = :bb");
}

TEST_P(ModuleTest, CloseAllClosesEveryQuery)
{
    rz::Tmodule& m = *rz::module;
    for (Query* x : {&m.TempQuery, &m.TempQuery2, &m.FuncQuery, &m.PrnQuery}) {
        x->Close();
        x->Clear();
        x->AddLine("select 1 as one");
        x->Open();
        EXPECT_TRUE(x->Active());
    }
    m.CloseAll();
    for (Query* x : {&m.TempQuery, &m.TempQuery2, &m.ExeQuery, &m.FuncQuery, &m.PrnQuery}) {
        EXPECT_FALSE(x->Active());
        EXPECT_TRUE(x->Eof());
    }
}

TEST(Connection, SqliteConnectionUsesWalAndWaitsWhenBusy)
{
    rz::test::TestDb db(rz::test::Engine::Sqlite, false);
    Query& q = rz::module->TempQuery;
    auto Run = [&q](std::initializer_list<QString> lines) {
        q.Close();
        q.Clear();
        for (const QString& l : lines)
            q.AddLine(l);
    };
    EXPECT_TRUE(rz::module->QuorDB.IsSqlite());
    EXPECT_TRUE(rz::module->QuorDB.Connected());
    Run({"PRAGMA journal_mode"});
    q.Open();
    EXPECT_EQ(q.AsString("journal_mode").toLower(), "wal");
    // A second client's write lock is waited for, not reported at once as "database is locked".
    Run({"PRAGMA busy_timeout"});
    q.Open();
    EXPECT_GE(q.AsInteger("timeout"), 1000);
}

TEST(Connection, MissingSqliteFileFailsAndCreatesNothing)
{
    QTemporaryDir dir;
    rz::Connection c;
    const QString file = dir.filePath("none.db");
    EXPECT_THROW(c.Open(file, ""), Error);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(c.Connected());
}

// A file that is not an SQLite database (empty, or of another kind) is refused before any
// statement runs, and left byte for byte as it was.
TEST(Connection, EmptyOrForeignFileIsNoDatabaseAndStaysUntouched)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.db", QByteArray()},
        {"notes.db", QByteArray("[public]\ndb_dir=notes.db\n")},
        {"short.db", QByteArray("SQLite form")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(c.name);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        rz::Connection conn;
        try {
            conn.Open(file, "");
            ADD_FAILURE() << "opened";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith("file is not a database")) << e.message().toStdString();
        }
        EXPECT_FALSE(conn.Connected());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
        EXPECT_FALSE(QFile::exists(file + "-wal"));
    }
}

TEST(Connection, RelativeSqliteFileLiesInTheProgramFolder)
{
    QTemporaryDir dir;
    rz::test::CreateSqliteFile(dir.filePath("archive.sqlite"));
    rz::TMainState state;
    state.FAppDir = dir.path() + "/";
    rz::main = &state;
    rz::Connection c;
    EXPECT_NO_THROW(c.Open("archive.sqlite", ""));
    EXPECT_TRUE(c.Connected());
    EXPECT_NO_THROW(c.Open("sqlite:archive.sqlite", "")); // a second open replaces the first
    EXPECT_TRUE(c.IsSqlite());
    c.Close();
    EXPECT_FALSE(c.Connected());
    rz::main = nullptr;
}

TEST(Connection, ServerAddressThatNamesNoServerFailsQuicklyWithoutSecrets)
{
    if (!QSqlDatabase::isDriverAvailable("QODBC")
        || !QFile::exists("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"))
        GTEST_SKIP() << "ODBC driver for FreeTDS not installed";
    // A host and a host with a port (a named instance, "host\name", is asked of the server's
    // browser service, which takes the driver's own 16 seconds to give up); a password that
    // holds the separators of the connection string.
    for (const char* server : {"0.0.0.0", "0.0.0.0,1433"}) {
        SCOPED_TRACE(server);
        for (const char* password : {"Secret#Pw1", "Se;cr}et=1"}) {
            rz::Connection c;
            QElapsedTimer t;
            t.start();
            try {
                c.Open(server, password);
                FAIL() << "connected to " << server;
            } catch (const Error& e) {
                EXPECT_FALSE(e.message().isEmpty());
                EXPECT_FALSE(e.message().contains(password));
                EXPECT_FALSE(e.message().contains("PWD="));
                EXPECT_FALSE(e.message().contains("sbuser"));
            }
            EXPECT_LT(t.elapsed(), 20000);
            EXPECT_FALSE(c.Connected());
        }
    }
}

TEST(Connection, PostgresAddressOpensTheServerAndFailuresSayWhyWithoutSecrets)
{
    const QString password = "Se;cr'et=1";
    for (const char* address : {"postgresql://sbuser@127.0.0.1:1/RUVA", "postgres://127.0.0.1:1"}) {
        SCOPED_TRACE(address);
        rz::Connection c;
        QElapsedTimer t;
        t.start();
        try {
            c.Open(address, password);
            FAIL() << "connected";
        } catch (const Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_TRUE(e.message().contains("127.0.0.1")) << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(password));
        }
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_FALSE(c.Connected());
        EXPECT_FALSE(c.IsPostgres());
    }
    rz::Connection c;
    EXPECT_THROW(c.Open("postgresql:///RUVA", ""), Error); // no host

    if (!rz::test::EngineAvailable(rz::test::Engine::Postgres))
        GTEST_SKIP() << rz::test::SkipMessage(rz::test::Engine::Postgres).toStdString();
    rz::test::ScratchDb pg(rz::test::Engine::Postgres);
    c.Open(pg.dbDir, "");
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(c.IsPostgres());
    EXPECT_FALSE(c.IsSqlite());
    QUrl other(pg.dbDir);
    other.setPath("/" + pg.name + "_none");
    try {
        c.Open(other.toString(), password);
        FAIL() << "connected";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("does not exist")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(password));
    }
    EXPECT_FALSE(c.Connected());
}

// The server ends the session (a restart, a network cut): each statement ends with the standard
// error box showing the driver's message, nothing crashes, and the program still closes.
TEST(Connection, LostServerSessionGivesTheErrorBoxAndNoCrash)
{
    if (!rz::test::EngineAvailable(rz::test::Engine::Postgres))
        GTEST_SKIP() << rz::test::SkipMessage(rz::test::Engine::Postgres).toStdString();
    rz::test::TestDb db(rz::test::Engine::Postgres);
    rz::ScriptedDialogs dlg;
    rz::Dialogs* previous = &rz::dialogs();
    rz::setDialogs(&dlg);
    Query& q = rz::module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine("select pg_backend_pid() as pid");
    q.Open();
    const int pid = q.AsInteger("pid");
    {
        rz::Connection admin;
        admin.Open(rz::test::PostgresServer(), "");
        Query kill(admin);
        kill.AddLine("select pg_terminate_backend(:aa) as done");
        kill.Param("aa", pid);
        kill.Open();
        ASSERT_TRUE(kill.AsBoolean("done"));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(rz::Guard([&] {
            q.Close();
            q.Clear();
            q.AddLine("select count(*) as n from c_umgu");
            q.Open();
        }));
        EXPECT_FALSE(q.Active());
    }
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_TRUE(dlg.messages[0].contains("terminating connection")) << dlg.messages[0].toStdString();
    EXPECT_FALSE(dlg.messages[0].endsWith("()")) << dlg.messages[0].toStdString();
    rz::module->CloseAll();
    rz::module->QuorDB.Close();
    EXPECT_FALSE(rz::module->QuorDB.Connected());
    rz::setDialogs(previous);
}

} // namespace

TEST_P(ModuleTest, EmptyTextIsStoredAsTextNotNull)
{
    AddMember("a", QString(), 0); // a null QString, as an empty edit gives
    AddMember("b", QString(""), 0);
    Run({"select count(*) as n from c_member where xname = :aa"});
    q.Param("aa", QString(""));
    q.Open();
    EXPECT_EQ(q.AsInteger("n"), 2);
    Run({"select count(*) as n from c_member where xname is null"});
    q.Open();
    EXPECT_EQ(q.AsInteger("n"), 0);
}

// A NUL pasted into a field reaches no statement: the text is bound without it, so a search or
// a login finds what the user sees instead of failing with the server's own words (PostgreSQL's
// driver cut the statement at the NUL), and a stored text holds no NUL.
TEST_P(ModuleTest, NulInATextIsDroppedBeforeTheStatement)
{
    const QString nul(QChar(0));
    AddMember("kim", "김" + nul + "철수", 0);
    const struct {
        const char* what;
        QString value;
        int found;
    } cases[] = {
        {"inside", "k" + nul + "im", 1},
        {"at the end", "kim" + nul, 1},
        {"only", nul, 0},
        {"many", nul + "k" + nul + nul + "im" + nul, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run({"select count(*) as n from c_member where xid = :aa and xpass = :bb"});
        q.Param("aa", c.value);
        q.Param("bb", "p" + nul + "w");
        q.Open();
        EXPECT_EQ(q.AsInteger("n"), c.found);
    }
    Run({"select xname from c_member where xid = :aa"});
    q.Param("aa", QString("kim"));
    q.Open();
    EXPECT_EQ(q.AsString("xname"), "김철수");
}

// Two clients on one database: a transaction's rows are seen by the other client only once
// committed, a name taken by one is refused to the other by the unique index, and a failed
// statement inside a transaction is rolled back with everything before it, leaving the
// connection usable.
TEST_P(ModuleTest, TransactionsIsolateTheUniqueIndexRefusesAndAFailureRollsBack)
{
    rz::Connection other;
    other.Open(db.dbDir, "");
    auto insert = [](rz::Connection& conn, const QString& name) {
        Query e(conn);
        e.AddLine("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) ");
        e.AddLine(" values ('31101', 111, '1', '', '', 0, :aa, :bb)");
        e.Param("aa", QString("31101\\111\\"));
        e.Param("bb", name);
        e.ExecSQL();
    };
    auto count = [](rz::Connection& conn) {
        Query c(conn);
        c.AddLine("select count(*) as n from c_cardfile");
        c.Open();
        return c.AsInteger("n");
    };
    rz::Connection& mine = rz::module->QuorDB;
    {
        rz::Transaction t(mine);
        insert(mine, "a.jpg");
        EXPECT_EQ(count(mine), 1);
        EXPECT_EQ(count(other), 0); // not committed yet
        t.Commit();
    }
    EXPECT_EQ(count(other), 1);
    EXPECT_THROW(insert(other, "a.jpg"), Error); // the other client cannot take the name

    {
        rz::Transaction t(mine);
        insert(mine, "b.jpg");
        EXPECT_THROW(insert(mine, "a.jpg"), Error); // fails halfway through the write
        EXPECT_TRUE(t.Rollback());
    }
    EXPECT_FALSE(mine.InTransaction());
    EXPECT_EQ(count(mine), 1); // b.jpg went with the failure
    insert(mine, "c.jpg");     // the connection goes on
    EXPECT_EQ(count(other), 2);
}

RZ_INSTANTIATE_ENGINES(ModuleTest);
