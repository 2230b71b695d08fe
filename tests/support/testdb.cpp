/*
 * Builds the databases that tests run on, plus helpers that load the schema and inject failing
 * statements. ScratchDb makes an empty database: an SQLite file in its own temporary folder, or a
 * uniquely named database created on the server in RZ_TEST_PG and dropped in its destructor.
 * TestDb holds a ScratchDb, opens the global module's QuorDB on it and loads the schema. It
 * creates the module only when none exists and deletes only a module it created. RefuseRows and
 * AcceptRows add and remove a trigger whose name both derive from the table and event.
 */
#include "support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <atomic>

#include "core/dbscript.h"
#include "core/module.h"
#include "platform/errors.h"

namespace rz::test {

void CreateSqliteFile(const QString& path)
{
    // Each call gets its own connection name, because QSqlDatabase keeps a process-wide registry
    // of named connections.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("rz_create_%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A table made and dropped writes the file's header: the file is then a database.
        const bool ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE TABLE rz_new (x INTEGER)"))
                        && QSqlQuery(db).exec(QStringLiteral("DROP TABLE rz_new"));
        db.close();
        if (!ok) {
            // The handle is released before removeDatabase so that no QSqlDatabase still refers to
            // the connection being removed. The normal path gets the same result by leaving the
            // block before the call below.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(QStringLiteral("Cannot create %1").arg(path));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

QString SchemaFile()
{
    // RZ_SOURCE_DIR is joined to the literal at compile time, so the path points into the source
    // tree the tests were built from.
    return QStringLiteral(RZ_SOURCE_DIR "/db/schema.sql");
}

QString CodesFile()
{
    return QStringLiteral(RZ_SOURCE_DIR "/db/codes.sql");
}

void RunSqlScript(Connection& conn, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Error(QStringLiteral("Cannot read %1").arg(file));
    try {
        RunDbScript(conn, QString::fromUtf8(f.readAll()));
    } catch (const Error& e) {
        throw Error(file + QStringLiteral(": ") + e.message());
    }
}

void LoadSchema(Connection& conn, bool withCodes)
{
    RunSqlScript(conn, SchemaFile());
    if (withCodes)
        RunSqlScript(conn, CodesFile());
}

namespace {

QString RefusalName(const QString& table, const QString& event)
{
    // Lower-cased so that any spelling of the same table and event gives one name. For example,
    // ("C_Cardfile", "INSERT") gives rz_refuse_c_cardfile_insert, which AcceptRows then finds
    // again.
    return QStringLiteral("rz_refuse_%1_%2").arg(table, event).toLower();
}

void ExecAll(Connection& conn, const QStringList& statements)
{
    for (const QString& sql : statements) {
        QSqlQuery q(conn.db());
        if (!q.exec(sql))
            throw Error(q.lastError().text() + QLatin1Char('\n') + sql);
    }
}

} // namespace

void AcceptRows(Connection& conn, const QString& table, const QString& event)
{
    const QString name = RefusalName(table, event);
    // On PostgreSQL the trigger calls a function of the same name. Both are dropped, the trigger
    // first, because it depends on the function.
    if (conn.IsPostgres())
        ExecAll(conn, {QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table),
                       QStringLiteral("DROP FUNCTION %1()").arg(name)});
    else
        ExecAll(conn, {QStringLiteral("DROP TRIGGER %1").arg(name)});
}

void RefuseRows(Connection& conn, const QString& table, const QString& event,
                const QString& condition, const QString& message)
{
    const QString name = RefusalName(table, event);
    QString quoted = message;
    // Single quotes are doubled so the message stays a single SQL string literal: it's becomes
    // 'it''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    QStringList statements;
    if (conn.IsPostgres()) {
        // The value a BEFORE row trigger returns decides the row's fate, and returning NULL would
        // silently skip the row. So rows that fail the condition get OLD for DELETE (where NEW is
        // null) and NEW otherwise, and go through unchanged.
        const QString row = event.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0
                                ? QStringLiteral("OLD") : QStringLiteral("NEW");
        // An empty condition becomes true, so every row of that event is refused.
        statements << QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $f$ "
                                     "BEGIN IF %2 THEN RAISE EXCEPTION '%3'; END IF; RETURN %4; END $f$")
                          .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, quoted, row)
                   << QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                          .arg(name, event, table);
    } else {
        // For an empty condition the WHEN clause is left out entirely, and RAISE(ABORT) fails the
        // whole statement with the message.
        statements << QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                          .arg(name, event, table,
                               condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition,
                               quoted);
    }
    ExecAll(conn, statements);
}

const char* EngineName(Engine engine)
{
    return engine == Engine::Postgres ? "Postgres" : "Sqlite";
}

QString PostgresServer()
{
    return qEnvironmentVariable("RZ_TEST_PG").trimmed();
}

bool EngineAvailable(Engine engine)
{
    // SQLite needs nothing external. PostgreSQL counts as available only when RZ_TEST_PG is
    // non-blank after trimming.
    return engine == Engine::Sqlite || !PostgresServer().isEmpty();
}

QString SkipMessage(Engine engine)
{
    if (EngineAvailable(engine))
        return QString();
    return QStringLiteral(
        "PostgreSQL half skipped: RZ_TEST_PG names no server. bash scripts/test.sh starts one; "
        "by hand: export RZ_TEST_PG=$(bash scripts/pg-cluster.sh start /tmp/rzpg)");
}

void EngineTest::SetUp()
{
    if (!EngineAvailable(GetParam()))
        GTEST_SKIP() << SkipMessage(GetParam()).toStdString();
}

namespace {

// Runs one statement on the server's maintenance database.
void AdminExec(const QString& sql)
{
    // Connects to the database named in RZ_TEST_PG's URL, never to a scratch database, because
    // PostgreSQL cannot drop the database a session is connected to.
    Connection admin;
    admin.Open(PostgresServer(), QString());
    QSqlQuery q(admin.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + QLatin1Char('\n') + sql);
}

QString NewDatabaseName()
{
    static std::atomic<int> counter{0};
    // The process id, a per-process counter and 24 random bits as six lowercase hex digits keep
    // names apart across parallel processes and reruns, e.g. rz_t_4711_3_0a1b2c. The name uses
    // only lowercase letters, digits and underscores, so it needs no quoting in SQL.
    return QStringLiteral("rz_t_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

} // namespace

ScratchDb::ScratchDb(Engine e) : engine(e)
{
    if (engine == Engine::Sqlite) {
        path = dir_.filePath(QStringLiteral("test.db"));
        CreateSqliteFile(path);
        dbDir = QStringLiteral("sqlite:") + path;
        available = true;
        return;
    }
    // Without a server, available stays false and name stays empty, so the destructor has nothing
    // to drop.
    if (PostgresServer().isEmpty())
        return;
    // Byte order and UTF-8 whatever the server's defaults, as the embedded database sorts.
    name = NewDatabaseName();
    // Copying from template0 is what allows choosing an encoding and collation that differ from
    // the server's default template.
    AdminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' "
                             "LC_COLLATE 'C' LC_CTYPE 'C'")
                  .arg(name));
    QUrl url(PostgresServer());
    // Only the URL's path changes, so user, host, port and query options carry over to the new
    // database.
    url.setPath(QLatin1Char('/') + name);
    dbDir = url.toString();
    available = true;
}

ScratchDb::~ScratchDb()
{
    // An empty name means SQLite or no server; the SQLite file goes away with dir_. A failed drop
    // is recorded as a test failure rather than thrown, because an exception escaping a destructor
    // ends the program.
    if (name.isEmpty())
        return;
    try {
        AdminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const Error& e) {
        ADD_FAILURE() << "dropping the test database: " << e.message().toStdString();
    }
}

TestDb::TestDb(bool withCodes) : TestDb(Engine::Sqlite, withCodes) {}

// path and dbDir bind to scratch_'s members. This is valid because scratch_ is declared before
// them and so is constructed first.
TestDb::TestDb(Engine e, bool withCodes)
    : scratch_(e), engine(e), path(scratch_.path), dbDir(scratch_.dbDir)
{
    // module is the shared global. ownsModule_ records that this TestDb made it, so only that
    // module is deleted later.
    if (!module) {
        module = new Tmodule;
        ownsModule_ = true;
    }
    if (!scratch_.available)
        return; // the PostgreSQL half without a server: EngineTest::SetUp skips the test
    try {
        module->QuorDB.Open(dbDir, QString());
        LoadSchema(module->QuorDB, withCodes);
    } catch (...) {
        module->QuorDB.Close();
        if (ownsModule_) {
            delete module;
            module = nullptr;
        }
        throw;
    }
}

TestDb::~TestDb()
{
    if (!module)
        return;
    // The module's own close comes first, then the connection's. scratch_'s destructor runs after
    // this body and drops the database once this connection is closed.
    module->CloseAll();
    module->QuorDB.Close();
    if (ownsModule_) {
        delete module;
        module = nullptr;
    }
}

void TestDb::Exec(const QString& sql)
{
    QSqlQuery q(module->QuorDB.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + QStringLiteral("\n") + sql);
}

} // namespace rz::test
