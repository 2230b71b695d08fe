// bench_stats: the worker registration statistics and the digitisation analysis on a large
// archive, on SQLite and (given a server) on PostgreSQL.
//
// Makes a database from db/ and fills it with 1,000,000 card faces, 200,000 survey-result maps
// (100,000 attachments, 400,000 lots), 50,000 cadastral maps (200,000 lots) and 100,000 book
// pages (land-movement resolutions, replotting plans, non-corporate registers), then measures
//   - the worker statistics of one member for a year, per kind (target < 1 s);
//   - each mode of the analysis (target <= 0.5 s each) and all nine together (target < 5 s);
// each figure the median of 5 runs, and below each the engine's plan (EXPLAIN QUERY PLAN /
// EXPLAIN) of every select statement it ran. The PostgreSQL tables are vacuumed after the fill,
// as autovacuum leaves them (an index-only scan needs the visibility map).
// Usage: bench_stats [--pg postgresql://user@host:port/maintenance-db] [--scale F] [--runs N]
#include <QCoreApplication>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "benchdb.h"
#include "core/dbscript.h"
#include "core/module.h"
#include "stats/fcheck_rules.h"
#include "stats/inslist_rules.h"

namespace {

bool postgres = false;
double scale = 1.0;
int runs = 5;

using rzbench::Exec;

// Inserts n generated rows: `select` is an expression list over the row number i.
void Fill(const QString& table, const QString& columns, const QString& select, int n)
{
    rzbench::FillRows(postgres, table, columns, select, 1, int(n * scale));
}

long Count(const char* table)
{
    QSqlQuery q(rz::module->QuorDB.db());
    q.exec(QStringLiteral("select count(*) from %1").arg(table));
    return q.next() ? q.value(0).toLongLong() : 0;
}

void Populate()
{
    const QString day = "cast(20240101 + (i % 28) + 100 * (i % 12) as text)";
    const QString time = "cast(1000 + (i % 50) as text)";
    for (int m = 1; m <= 5; ++m)
        Exec(QStringLiteral("insert into c_member (xname, xid, xpass, xmark, xtel, xpower) values ('작업자%1', 'w%1', '', '', '', 2)").arg(m));
    rz::module->QuorDB.Begin();
    Fill("c_cardfile", "xcode, gubun, juso1, juso2, juso3, frck, path, name",
         "cast(31101 + (i % 4) + 100 * ((i / 4) % 4) as text), "
         "case when i % 5 = 0 then 121 + (i % 3) else 111 + (i % 4) end, cast(i % 900 as text), '', '', i % 2, 'c', 'f' || cast(i as text)",
         1000000);
    Fill("c_ckfile", "xdate, xkind, xscale, doho, remark, path, name, iuser, idate, itime",
         "cast(1990 + (i % 30) as text), 1, 1, '', '', 'ck', 'm' || cast(i as text), 1 + (i % 5), " + day + ", " + time, 200000);
    Fill("c_ckextfile", "xbun, kind, name", "1 + ((i * 2) % 200000), 1, 'e' || cast(i as text)", 100000);
    Fill("c_ckjuso", "xbun, xcode, san, juso1, juso2, zimok, xv, yv", "1 + (i % 200000), '31101', 0, cast(i % 900 as text), '', '01', 0, 0", 400000);
    Fill("c_zifile", "doho, xscale, remark, fpath, fname, iuser, idate, itime",
         "i, 1, '', 'zi', 'z' || cast(i as text), 1 + (i % 5), " + day + ", " + time, 50000);
    Fill("c_zijuso", "xbun, xcode, san, juso1, juso2, zimok, xv, yv", "1 + (i % 50000), '31101', 0, i % 900, 0, '01', 0, 0", 200000);
    Fill("c_idnbook", "sdate, kname, bname, regcode, iuser, idate, itime",
         "cast(1990 + (i % 30) as text), '', '', 'r' || cast(i as text), 1 + (i % 5), " + day + ", " + time, 6000);
    Fill("c_idnfile", "xcode, fcode, xkind, gkind, path, name", "1 + (i % 6000), i, 1, 0, 'i', 'p' || cast(i as text)", 60000);
    Fill("c_idnbefor", "xcode, fcode, zipcode, san, juso1, juso2", "1 + (i % 6000), 1, '31101', 0, i % 900, 0", 30000);
    Fill("c_idnafter", "xcode, fcode, zipcode, san, juso1, juso2", "1 + (i % 6000), 1, '31101', 0, i % 900, 0", 30000);
    Fill("c_hzbook", "sdate, edate, zname, xarea, jbct, jact, obct, oact, regcode, iuser, idate, itime",
         "cast(1990 + (i % 30) as text), '', '', 0, 0, 0, 0, 0, 'h' || cast(i as text), 1 + (i % 5), " + day + ", " + time, 2000);
    Fill("c_hzfile", "xcode, fcode, xkind, zcode1, zcode2, ct1, ct2, path, name", "1 + (i % 2000), i, 1, 0, 0, 0, 0, 'h', 'q' || cast(i as text)", 20000);
    Fill("c_bbbook", "sdate, kname, bname, regcode, iuser, idate, itime",
         "cast(1990 + (i % 30) as text), '', '', 'b' || cast(i as text), 1 + (i % 5), " + day + ", " + time, 4000);
    Fill("c_bbfile", "xcode, fcode, bkind, fpath, fname", "1 + (i % 4000), i, 1, 'b', 'r' || cast(i as text)", 20000);
    Fill("c_bbinfor", "xcode, fcode, bdate, bname, bid, bgubun", "1 + (i % 4000), 1, '', 'n', '', 1", 20000);
    rz::module->QuorDB.Commit();
    if (!postgres) {
        Exec("analyze");
        return;
    }
    for (const char* table : {"c_cardfile", "c_ckfile", "c_ckextfile", "c_ckjuso", "c_zifile", "c_zijuso", "c_idnbook", "c_idnfile",
                              "c_idnbefor", "c_idnafter", "c_hzbook", "c_hzfile", "c_bbbook", "c_bbfile", "c_bbinfor"}) {
        const QString state = rzbench::VacuumAnalyze(rz::module->QuorDB, QString::fromLatin1(table));
        if (!std::strcmp(table, "c_cardfile") || !std::strcmp(table, "c_ckfile"))
            std::printf("vacuumed %s: %s\n", table, qPrintable(state));
    }
}

using rzbench::Ms;

// PostgreSQL: each statement alone, the planner's own plan beside each way of reading the table
// (an index alone, or the whole table; with parallel workers as the server allows and without),
// each the median of `runs` runs with EXPLAIN (ANALYZE) of one more run: which plan is faster on
// this archive, not only which one the planner costs lower.
void ComparePlans(const std::vector<std::pair<int, QString>>& statements)
{
    struct Way {
        const char* label;
        QStringList settings; // turned off
    };
    const QStringList noSeq = {"enable_seqscan", "enable_bitmapscan"};
    const QStringList noIndex = {"enable_indexscan", "enable_indexonlyscan", "enable_bitmapscan"};
    const Way ways[] = {
        {"the planner's plan", {}},
        {"an index alone (sequential, bitmap scans off)", noSeq},
        {"the whole table (index scans off)", noIndex},
        {"an index alone, no parallel workers", noSeq + QStringList{"max_parallel_workers_per_gather"}},
        {"the whole table, no parallel workers", noIndex + QStringList{"max_parallel_workers_per_gather"}},
    };
    QSqlDatabase db = rz::module->QuorDB.db();
    std::printf("grouping statements alone on PostgreSQL: the planner's plan beside each way of reading the table (median "
                "of %d runs each, then EXPLAIN ANALYZE of one more run; load average %s):\n",
                runs, qPrintable(rzbench::LoadAverage()));
    for (const auto& [mode, sql] : statements) {
        std::printf("  mode %d: %s\n", mode, qPrintable(sql));
        QString chosen, fastest;
        double best = 0;
        for (const Way& way : ways) {
            for (const QString& s : way.settings)
                Exec(s == QLatin1String("max_parallel_workers_per_gather") ? QStringLiteral("set %1 = 0").arg(s)
                                                                            : QStringLiteral("set %1 = off").arg(s));
            const double ms = rzbench::MedianMs(runs, [&] {
                QSqlQuery q(db);
                if (!q.exec(sql))
                    throw rz::Error(q.lastError().text());
                while (q.next()) {
                }
            });
            QSqlQuery q(db);
            QStringList plan;
            if (q.exec(QStringLiteral("explain (analyze) ") + sql))
                while (q.next())
                    plan << q.value(0).toString();
            for (const QString& s : way.settings)
                Exec(QStringLiteral("reset %1").arg(s));
            std::printf("    %-48s %7.1f ms\n", way.label, ms);
            for (const QString& line : plan)
                std::printf("        %s\n", qPrintable(line));
            if (way.settings.isEmpty())
                for (const QString& line : plan)
                    if (line.contains(QLatin1String(" Scan ")) && chosen.isEmpty())
                        chosen = line.trimmed().remove(QRegularExpression(QStringLiteral("^->\\s*"))).section(QStringLiteral("  ("), 0, 0);
            if (!way.settings.isEmpty() && (fastest.isEmpty() || ms < best)) {
                best = ms;
                fastest = QString::fromLatin1(way.label);
            }
        }
        std::printf("    -> the planner reads: %s; the fastest way here: %s (%.1f ms)\n", qPrintable(chosen), qPrintable(fastest),
                    best);
    }
}

void Measure(const char* engine)
{
    std::printf("\n== %s ==\n", engine);
    QElapsedTimer t;
    t.start();
    Populate();
    std::printf("filled in %.0f ms (load average %s): %ld card faces, %ld survey maps (%ld attachments, %ld lots), %ld cadastral maps "
                "(%ld lots), %ld book pages (%ld + %ld + %ld)\n",
                Ms(t), qPrintable(rzbench::LoadAverage()), Count("c_cardfile"), Count("c_ckfile"), Count("c_ckextfile"), Count("c_ckjuso"), Count("c_zifile"),
                Count("c_zijuso"), Count("c_idnfile") + Count("c_hzfile") + Count("c_bbfile"), Count("c_idnfile"),
                Count("c_hzfile"), Count("c_bbfile"));
    std::printf("worker statistics of one member for 2024 (target < 1000 ms; median of %d runs):\n", runs);
    const std::pair<rz::TWorkKind, const char*> kinds[] = {
        {rz::TWorkKind::Idn, "이동결의서"}, {rz::TWorkKind::Bb, "비법인등록대장"}, {rz::TWorkKind::Ck, "측량결과도"}, {rz::TWorkKind::Zi, "지적(임야)도"}};
    for (const auto& [kind, name] : kinds) {
        rzbench::StatementLog log;
        size_t registrations = 0;
        int days = 0;
        const double ms = rzbench::MedianMs(runs, [&] {
            const auto regs = rz::ReadRegistrations(kind, 1, 20240101, 20241231);
            registrations = regs.size();
            days = rz::BuildWorkReport(kind, regs, "작업자1").dayCount;
        });
        std::printf("  %-16s %7.1f ms  (%zu registrations, %d days)  %s\n", name, ms, registrations, days,
                    qPrintable(rzbench::Goal(ms, 1000)));
        log.PrintPlans(rz::module->QuorDB);
    }
    std::printf("digitisation analysis (target: each mode <= 500 ms, all nine < 5000 ms; median of %d runs):\n", runs);
    double total = 0;
    std::vector<std::pair<int, QString>> grouping; // the statement that groups the whole table, per mode
    for (int mode = 0; mode < 9; ++mode) {
        rzbench::StatementLog log;
        size_t rows = 0;
        const double ms = rzbench::MedianMs(runs, [&] { rows = rz::RunAnalysis(mode).rows.size(); });
        total += ms;
        std::printf("  mode %d %-36s %7.1f ms  (%zu rows)  %s\n", mode, qPrintable(rz::AnalysisModes()[mode].item), ms, rows,
                    qPrintable(rzbench::Goal(ms, 500, true)));
        log.PrintPlans(rz::module->QuorDB);
        for (const auto& [text, params] : log.statements)
            if ((mode == 2 || mode == 3 || mode == 6) && params.empty() && text.contains(QLatin1String("group by"))) {
                grouping.emplace_back(mode, text.simplified());
                break;
            }
    }
    std::printf("  all nine modes: %.1f ms (sum of the medians)  %s\n", total, qPrintable(rzbench::Goal(total, 5000)));
    if (postgres)
        ComparePlans(grouping);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString pg = rzbench::ParseArgs(argc, argv, runs, [](const char* name, const char* value) {
        if (!std::strcmp(name, "--scale"))
            scale = std::atof(value);
    });
    return rzbench::OnBothEngines("rz_bench_stats", pg, [](const char* engine, bool onPostgres) {
        postgres = onPostgres;
        Measure(engine);
    });
}
