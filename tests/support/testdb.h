#pragma once
// Test databases, on SQLite and on PostgreSQL.
//
// Every test that touches the database runs once per engine through one fixture parameter:
//
//     class MyTest : public rz::test::EngineTest {     // = ::testing::TestWithParam<Engine>
//     protected:
//         rz::test::TestDb db{GetParam()};             // schema + code tables; {GetParam(), false}: schema only
//         void SetUp() override                        // only when the fixture has a SetUp
//         {
//             EngineTest::SetUp();                     // skips the PostgreSQL half without a server
//             if (IsSkipped())
//                 return;
//             ...
//         }
//     };
//     TEST_P(MyTest, Something) { ... rz::module->TempQuery ... db.Exec("...") ... }
//     RZ_INSTANTIATE_ENGINES(MyTest);                  // MyTest.Something/Sqlite, .../Postgres
//
// - TestDb opens the global data module's QuorDB on a new, empty database (making the module
//   when there is none) and closes (and drops) it again at its end.
// - db.dbDir is the `db_dir` value that opens the same database (for settings files and for
//   client processes: "sqlite:<file>" or "postgresql://..."); db.path is the SQLite file
//   ("" on PostgreSQL). ScratchDb is the database alone, for tests that open their own modules.
// - PostgreSQL: each TestDb/ScratchDb creates a fresh database on the server named by the
//   environment variable RZ_TEST_PG (e.g. postgresql://postgres@127.0.0.1:54321/postgres, an
//   account that may create databases; a password comes from ~/.pgpass) and drops it at the end.
//   Without RZ_TEST_PG the PostgreSQL half is skipped with a message; with it, a server that
//   cannot be reached fails the test. scripts/test.sh starts a throw-away server and sets it;
//   by hand: export RZ_TEST_PG=$(bash scripts/pg-cluster.sh start /tmp/rzpg)
// - Statements must run on both: no LIKE on integer columns, no CAST of an empty text,
//   integers bound as integers, a column list on every INSERT. Engine-specific checks
//   (PRAGMA, typeof) ask rz::module->QuorDB.IsPostgres(). A failing statement is injected with
//   RefuseRows(conn, "c_cardfile", "INSERT", "NEW.juso1 = '666'", "row refused") (a trigger on
//   either engine), ended with AcceptRows(conn, "c_cardfile", "INSERT").
// - A test running on one engine only (a timing, a SQLite pragma) keeps TEST(...) with
//   TestDb db(Engine::Sqlite); a PostgreSQL-only test starts with
//   if (!EngineAvailable(Engine::Postgres)) GTEST_SKIP() << SkipMessage(Engine::Postgres).toStdString();
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace rz {
class Connection;
}

namespace rz::test {

enum class Engine { Sqlite, Postgres };

// "Sqlite" / "Postgres" (the suffix of the test names).
const char* EngineName(Engine engine);
inline void PrintTo(Engine engine, std::ostream* os)
{
    *os << EngineName(engine);
}
// The server of the PostgreSQL half (RZ_TEST_PG), or "" when it is not configured.
QString PostgresServer();
// False for PostgreSQL without RZ_TEST_PG; then SkipMessage() says why.
bool EngineAvailable(Engine engine);
QString SkipMessage(Engine engine);

// A new, empty database of the engine: a file in a temporary folder, or a database of its own
// on the PostgreSQL server (dropped at the end, with any connection still open to it).
class ScratchDb {
public:
    explicit ScratchDb(Engine engine);
    ~ScratchDb();
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    Engine engine;
    bool available = false; // false: PostgreSQL without a server (the test is skipped)
    QString dbDir;          // the db_dir value that opens it
    QString path;           // the SQLite file; "" on PostgreSQL
    QString name;           // the PostgreSQL database's name; "" on SQLite

private:
    QTemporaryDir dir_;
};

class TestDb {
public:
    explicit TestDb(bool withCodes = true); // SQLite
    explicit TestDb(Engine engine, bool withCodes = true);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // Runs one statement on the module's connection; raises rz::Error on failure.
    void Exec(const QString& sql);
    bool available() const { return scratch_.available; }

private:
    ScratchDb scratch_;
    bool ownsModule_ = false;

public:
    const Engine engine;
    const QString& path;  // the SQLite file ("" on PostgreSQL)
    const QString& dbDir; // the db_dir value of the database
};

// The base of a fixture that runs on both engines: its SetUp skips the PostgreSQL half when
// no server is configured.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
};

// Names a parameterised test's instances by engine.
struct EngineParamName {
    std::string operator()(const ::testing::TestParamInfo<Engine>& info) const
    {
        return EngineName(info.param);
    }
};

// Runs every TEST_P of a fixture on SQLite and on PostgreSQL.
#define RZ_INSTANTIATE_ENGINES(Fixture)                                                         \
    INSTANTIATE_TEST_SUITE_P(, Fixture,                                                        \
                             ::testing::Values(::rz::test::Engine::Sqlite,                     \
                                               ::rz::test::Engine::Postgres),                  \
                             ::rz::test::EngineParamName())

// Runs a SQL script file on conn in one transaction (on PostgreSQL in its form, see
// core/dbscript.h). Raises rz::Error naming the failing statement.
void RunSqlScript(Connection& conn, const QString& file);
// Creates the tables (db/schema.sql) and, when asked, the code rows (db/codes.sql) on conn.
void LoadSchema(Connection& conn, bool withCodes = true);

// Makes every statement of kind event ("INSERT", "UPDATE" or "DELETE") on table fail with
// message while condition holds (an expression on NEW. or OLD. columns; "" = always), on either
// engine: the way a test injects a failing statement.
void RefuseRows(Connection& conn, const QString& table, const QString& event,
                const QString& condition, const QString& message);
// Ends what RefuseRows(conn, table, event, ...) began.
void AcceptRows(Connection& conn, const QString& table, const QString& event);
// Creates an SQLite database file with no tables (the data module opens no empty file).
void CreateSqliteFile(const QString& path);

// Paths of the schema and the code data in the source tree.
QString SchemaFile();
QString CodesFile();

} // namespace rz::test
