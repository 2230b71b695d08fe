// The statement cycle of the shared queries and the connection of the data module.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/errors.h"
#include "support/testdb.h"

using rz::Error;
using rz::Query;

namespace {

class ModuleTest : public ::testing::Test {
protected:
    rz::test::TestDb db{false};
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

TEST_F(ModuleTest, CountWithAliasReturnsOneRowReadByAlias)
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

TEST_F(ModuleTest, EmptyResultIsEofAtOnceAndFieldsStillKnown)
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

TEST_F(ModuleTest, NullsReadAsEmptyTextAndZero)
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

TEST_F(ModuleTest, ParameterKinds)
{
    Run({"select :aa as t, :bb as i, :cc as f, :dd as d, typeof(:cc) as ft, typeof(:aa) as tt"});
    q.Param("aa", QString("0012"));
    q.Param("bb", 42);
    q.Param("cc", true);
    q.Param("dd", 2.5);
    q.Open();
    EXPECT_EQ(q.AsString("t"), "0012"); // text stays text
    EXPECT_EQ(q.AsString("tt"), "text");
    EXPECT_EQ(q.AsInteger("i"), 42);
    EXPECT_EQ(q.AsInteger("f"), 1);     // a flag binds as the integer 1
    EXPECT_EQ(q.AsString("ft"), "integer");
    EXPECT_TRUE(q.AsBoolean("f"));
    EXPECT_DOUBLE_EQ(q.AsFloat("d"), 2.5);
}

TEST_F(ModuleTest, WalkFirstNextAndLastRowStaysCurrentAtEof)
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

TEST_F(ModuleTest, ErrorsRaiseWithTheDriversMessage)
{
    Run({"select * from c_nosuchtable"});
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("no such table")) << e.message().toStdString();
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

TEST_F(ModuleTest, ExecSqlCountsRowsAndLeavesTheQueryClosed)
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

TEST_F(ModuleTest, CloseAllClosesEveryQuery)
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

TEST_F(ModuleTest, SqliteConnectionUsesWalAndWaitsWhenBusy)
{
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

TEST(Connection, RelativeSqliteFileLiesInTheProgramFolder)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("archive.sqlite"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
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

} // namespace

TEST_F(ModuleTest, EmptyTextIsStoredAsTextNotNull)
{
    Run({"select typeof(:aa) as t1, typeof(:bb) as t2"});
    q.Param("aa", QString());   // a null QString, as an empty edit gives
    q.Param("bb", QString(""));
    q.Open();
    EXPECT_EQ(q.AsString("t1"), "text");
    EXPECT_EQ(q.AsString("t2"), "text");
}
