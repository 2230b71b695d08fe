// bench_cards: the card window's lot search and the main window's status-memo counts on an
// archive of 1,000,000 card faces, on SQLite and (given a server) on PostgreSQL, each figure
// printed beside the engine's plan of its statement (EXPLAIN QUERY PLAN / EXPLAIN).
// Goals: lot search < 5 ms, the memo's counts < 1 s, through indexes.
// Usage: bench_cards [--pg postgresql://user@host:port/maintenance-db] [--cards N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "benchdb.h"
#include "app/shellrules.h"
#include "core/dbscript.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "sheets/cardfile.h"

namespace {

int cards = 1000000;

void Exec(const QString& sql)
{
    QSqlQuery q(rz::module->QuorDB.db());
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
        std::exit(1);
    }
}

// Card faces spread over 16 villages, 900 main numbers and sub-numbers 0..9, front and back.
void Populate(bool postgres)
{
    const QString select = QStringLiteral(
        "cast(31101 + (i % 4) + 100 * ((i / 4) % 4) as text), 111 + (i % 4), cast((i / 16) % 900 as text), "
        "case when (i / 14400) % 10 = 0 then '' else cast((i / 14400) % 10 as text) end, '', i % 2, "
        "'31101\\111\\', 'f' || cast(i as text) || '.jpg'");
    const QString columns = QStringLiteral("xcode, gubun, juso1, juso2, juso3, frck, path, name");
    rz::module->QuorDB.Begin();
    if (postgres)
        Exec(QStringLiteral("insert into c_cardfile (%1) select %2 from generate_series(1, %3) as s(i)")
                 .arg(columns, select).arg(cards));
    else
        Exec(QStringLiteral("with recursive s(i) as (select 1 union all select i + 1 from s where i < %3) "
                            "insert into c_cardfile (%1) select %2 from s")
                 .arg(columns, select).arg(cards));
    rz::module->QuorDB.Commit();
    Exec(QStringLiteral("analyze")); // the planner's statistics, as a maintained server has them
}

// The engine's plan of a statement with its parameters, one line per plan row. PostgreSQL
// does not prepare an EXPLAIN: there the bench's own constant values are written in.
void PrintPlan(const QString& text, const std::vector<std::pair<QString, QVariant>>& params)
{
    if (rz::module->QuorDB.IsPostgres()) {
        QString sql = text;
        for (const auto& p : params) {
            QString literal = p.second.toString();
            if (p.second.metaType().id() == QMetaType::QString)
                literal = QLatin1Char('\'') + literal.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            sql.replace(p.first, literal);
        }
        QSqlQuery q(rz::module->QuorDB.db());
        if (!q.exec(QStringLiteral("EXPLAIN ") + sql))
            throw rz::Error(q.lastError().text());
        while (q.next())
            std::printf("      %s\n", qPrintable(q.value(0).toString()));
        return;
    }
    rz::Query q(rz::module->QuorDB);
    q.AddLine(QStringLiteral("EXPLAIN QUERY PLAN ") + text);
    for (const auto& p : params)
        q.Param(p.first, p.second);
    q.Open();
    for (; !q.Eof(); q.Next())
        std::printf("      %s\n", qPrintable(q.AsString(QStringLiteral("detail"))));
}

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void Measure(const char* engine, bool postgres, const QString& appDir)
{
    std::printf("\n== %s: %d card faces ==\n", engine, cards);
    QElapsedTimer fill;
    fill.start();
    Populate(postgres);
    std::printf("  filled in %.1f s\n", Ms(fill) / 1000.0);

    // The lot search of the card windows: many lots, each search on its own.
    rz::Query& q = rz::module->TempQuery;
    constexpr int kSearches = 200;
    qint64 rows = 0;
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < kSearches; ++k) {
        const QString juso1 = QString::number((k * 37) % 900);
        rz::OpenCardSearch(q, QStringLiteral("31102"), juso1, QString(), QString());
        rows += q.RecordCount();
    }
    std::printf("  card lot search: %.3f ms per search (%lld rows in %d searches; goal < 5 ms)\n",
                Ms(t) / kSearches, static_cast<long long>(rows), kSearches);
    rz::OpenCardSearch(q, QStringLiteral("31102"), QStringLiteral("123"), QString(), QString());
    const QString searchText = q.Text();
    PrintPlan(searchText, {{QStringLiteral(":aa"), QStringLiteral("31102")},
                           {QStringLiteral(":bb"), QStringLiteral("123")},
                           {QStringLiteral(":cc"), QStringLiteral("")}});

    // The status memo of the chief administrator (every count of the statistics block).
    rz::TMainState state;
    state.FAppDir = appDir;
    state.FIniPath = appDir + QStringLiteral("revozod.ini");
    state.FUserId = rz::kStatisticsUserId;
    state.FDbConnected = true;
    rz::main = &state;
    QStringList memo;
    t.restart();
    rz::BuildSystemStatus(state, [&memo](const QString& line) { memo << line; });
    std::printf("  status memo with its counts: %.1f ms (goal < 1 s)\n", Ms(t));
    for (const QString& line : memo)
        if (line.contains(QStringLiteral("토지대장")))
            std::printf("    %s\n", qPrintable(line));
    PrintPlan(QStringLiteral("select count(xbun) as cardcount1 from c_cardfile where frck = :aa"),
              {{QStringLiteral(":aa"), 0}});
    rz::module->CloseAll();
    rz::main = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString pg;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--pg"))
            pg = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--cards"))
            cards = std::atoi(argv[++i]);
    }
    if (pg.isEmpty())
        pg = qEnvironmentVariable("RZ_TEST_PG");
    const QString schema = rzbench::ReadDbScript("schema.sql");
    const QString codes = rzbench::ReadDbScript("codes.sql");

    QTemporaryDir dir;
    const QString appDir = dir.path() + QStringLiteral("/");
    rz::IniFile(appDir + QStringLiteral("revozod.ini"))
        .WriteString(QStringLiteral("public"), QStringLiteral("memock"), QStringLiteral("1"));
    try {
        {
            rz::Tmodule m;
            rz::module = &m;
            rzbench::CreateSqliteFile(dir.filePath("bench.db"));
            m.QuorDB.Open(dir.filePath("bench.db"), QString());
            rz::RunDbScript(m.QuorDB, schema);
            rz::RunDbScript(m.QuorDB, codes);
            Measure("SQLite", false, appDir);
            m.QuorDB.Close();
            rz::module = nullptr;
        }
        if (pg.isEmpty()) {
            std::printf("\n(PostgreSQL: no server given; --pg URL or RZ_TEST_PG)\n");
            return 0;
        }
        // A database of its own on the server, dropped at the end.
        const QString name = QStringLiteral("rz_bench_cards_%1").arg(QCoreApplication::applicationPid());
        rz::Connection admin;
        admin.Open(pg, QString());
        QSqlQuery(admin.db()).exec(QStringLiteral("create database %1").arg(name));
        QUrl dbUrl(pg);
        dbUrl.setPath(QLatin1Char('/') + name);
        {
            rz::Tmodule m;
            rz::module = &m;
            m.QuorDB.Open(dbUrl.toString(), QString());
            rz::RunDbScript(m.QuorDB, schema);
            rz::RunDbScript(m.QuorDB, codes);
            Measure("PostgreSQL", true, appDir);
            m.QuorDB.Close();
            rz::module = nullptr;
        }
        QSqlQuery(admin.db()).exec(QStringLiteral("drop database %1 with (force)").arg(name));
    } catch (const rz::Error& e) {
        std::fprintf(stderr, "bench_cards: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
