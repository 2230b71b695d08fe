#pragma once
// Shared pieces of the database benchmarks: the source tree's SQL scripts, a new SQLite
// database file (the data module refuses an empty file as "not a database", as it should), a
// PostgreSQL database of the benchmark's own, medians, and the statements the measured code
// runs (for the engine's plan of each).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/dbscript.h"
#include "core/module.h"
#include "platform/errors.h"

namespace rzbench {

using Params = std::vector<std::pair<QString, QVariant>>;

// A file of the source tree's db/ folder ("schema.sql", "codes.sql") as text.
inline QString ReadDbScript(const char* name)
{
    QFile f(QStringLiteral(RZ_SOURCE_DIR "/db/") + QString::fromLatin1(name));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Makes path a SQLite database with no tables (a table made and dropped writes its header).
inline void CreateSqliteFile(const QString& path)
{
    const QString name = QStringLiteral("rz_bench_create");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE rz_new (x INTEGER)"));
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE rz_new"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A database of the benchmark's own on the PostgreSQL server named by serverUrl (an account
// that may create databases), dropped again at the end. url opens it.
class PgDatabase {
public:
    PgDatabase(const QString& serverUrl, const char* prefix)
    {
        name_ = QStringLiteral("%1_%2").arg(QString::fromLatin1(prefix)).arg(QCoreApplication::applicationPid());
        admin_.Open(serverUrl, QString());
        QSqlQuery q(admin_.db());
        if (!q.exec(QStringLiteral("create database %1").arg(name_)))
            throw rz::Error(q.lastError().text());
        QUrl u(serverUrl);
        u.setPath(QLatin1Char('/') + name_);
        url = u.toString();
    }
    ~PgDatabase() { QSqlQuery(admin_.db()).exec(QStringLiteral("drop database %1 with (force)").arg(name_)); }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;
    QString url;

private:
    rz::Connection admin_;
    QString name_;
};

// Runs one statement on the data module's connection; a failure raises with the statement.
inline void Exec(const QString& sql)
{
    QSqlQuery q(rz::module->QuorDB.db());
    if (!q.exec(sql))
        throw rz::Error(q.lastError().text() + QLatin1Char('\n') + sql);
}

// Inserts the generated rows i = from..to into table: `select` is an expression list over the row
// number i (generate_series on PostgreSQL, a recursive series on SQLite).
inline void FillRows(bool postgres, const QString& table, const QString& columns, const QString& select, int from,
                     int to)
{
    if (postgres)
        Exec(QStringLiteral("insert into %1 (%2) select %3 from generate_series(%4, %5) as s(i)")
                 .arg(table, columns, select)
                 .arg(from)
                 .arg(to));
    else
        Exec(QStringLiteral("with recursive s(i) as (select %4 union all select i + 1 from s where i < %5) "
                            "insert into %1 (%2) select %3 from s")
                 .arg(table, columns, select)
                 .arg(from)
                 .arg(to));
}

// VACUUM ANALYZE of a PostgreSQL table, as autovacuum leaves a table after a fill: the planner's
// statistics and the visibility map (an index-only scan reads the table for every page not
// marked all-visible). A transaction open elsewhere when it runs (an autovacuum worker's, say)
// keeps pages unmarked: it is run again, up to five times. Returns "N of M pages all-visible".
inline QString VacuumAnalyze(rz::Connection& conn, const QString& table)
{
    QSqlQuery q(conn.db());
    qint64 visible = 0, pages = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0)
            QThread::sleep(1);
        if (!q.exec(QStringLiteral("vacuum analyze %1").arg(table)))
            throw rz::Error(q.lastError().text());
        q.exec(QStringLiteral("select relallvisible, relpages from pg_class where relname = '%1'").arg(table));
        if (q.next()) {
            visible = q.value(0).toLongLong();
            pages = q.value(1).toLongLong();
        }
        if (visible >= pages)
            break;
    }
    return QStringLiteral("%1 of %2 pages all-visible").arg(visible).arg(pages);
}

// The machine's load average over the last minute (/proc/loadavg), printed beside the figures:
// the machine may be shared.
inline QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0);
}

// Milliseconds since t started.
inline double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// "goal < 20 ms: met" (or "... : OVER") for a figure beside its goal; `atMost` for "<=".
inline QString Goal(double ms, double goal, bool atMost = false)
{
    const bool met = atMost ? ms <= goal : ms < goal;
    return QStringLiteral("goal %1 %2 ms: %3").arg(atMost ? QStringLiteral("<=") : QStringLiteral("<")).arg(goal).arg(met ? QStringLiteral("met") : QStringLiteral("OVER"));
}

// Median of `runs` timings of f (milliseconds): the machine is shared, one run says little.
inline double MedianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        v.push_back(Ms(t));
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The statements (first parameters of each distinct text) that the data module's queries run
// while it lives.
class StatementLog {
public:
    StatementLog()
    {
        rz::QueryObserver = [this](const rz::Query& q) {
            const QString text = q.Text();
            for (const auto& s : statements)
                if (s.first == text)
                    return;
            statements.emplace_back(text, q.Params());
        };
    }
    ~StatementLog() { rz::QueryObserver = nullptr; }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // Prints the plan of each statement that reads (select), its text on one line above it.
    void PrintPlans(rz::Connection& conn, const char* indent = "    ") const
    {
        for (const auto& [text, params] : statements) {
            if (!text.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive))
                continue;
            std::printf("%s%s\n", indent, qPrintable(text.simplified()));
            QStringList plan;
            try {
                plan = rz::StatementPlan(conn, text, params);
            } catch (const rz::Error& e) {
                plan << QStringLiteral("(no plan: %1)").arg(e.message());
            }
            for (const QString& line : plan)
                std::printf("%s    %s\n", indent, qPrintable(line));
        }
    }
    std::vector<std::pair<QString, Params>> statements;
};

// The options every database benchmark takes: --pg URL (else RZ_TEST_PG) and --runs N. Every
// other "--name value" pair is handed to `other`. Returns the PostgreSQL server's URL, empty
// for none.
inline QString ParseArgs(int argc, char** argv, int& runs,
                         const std::function<void(const char* name, const char* value)>& other = {})
{
    QString pg;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--pg"))
            pg = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[++i]));
        else if (other) {
            other(argv[i], argv[i + 1]);
            ++i;
        }
    }
    return pg.isEmpty() ? qEnvironmentVariable("RZ_TEST_PG") : pg;
}

// Runs measure once on a new SQLite database and, when pg names a server, once more on a new
// PostgreSQL database of the benchmark's own (dropped at the end); each time with the schema and
// code tables loaded and the data module (rz::module) open on it. Returns main's exit code.
inline int OnBothEngines(const char* bench, const QString& pg,
                         const std::function<void(const char* engine, bool postgres)>& measure)
{
    const QString schema = ReadDbScript("schema.sql");
    const QString codes = ReadDbScript("codes.sql");
    auto run = [&](const QString& url, const char* engine, bool postgres) {
        rz::Tmodule m;
        rz::module = &m;
        m.QuorDB.Open(url, QString());
        rz::RunDbScript(m.QuorDB, schema);
        rz::RunDbScript(m.QuorDB, codes);
        measure(engine, postgres);
        m.QuorDB.Close();
        rz::module = nullptr;
    };
    try {
        {
            QTemporaryDir dir;
            CreateSqliteFile(dir.filePath("bench.db"));
            run(dir.filePath("bench.db"), "SQLite", false);
        }
        if (pg.isEmpty()) {
            std::printf("\n(PostgreSQL: no server given; --pg URL or RZ_TEST_PG)\n");
            return 0;
        }
        PgDatabase db(pg, bench);
        run(db.url, "PostgreSQL", true);
    } catch (const rz::Error& e) {
        rz::module = nullptr;
        std::fprintf(stderr, "%s: %s\n", bench, qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace rzbench
