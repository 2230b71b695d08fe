// bench_total: the lot searches of the integrated search's tabs on a large archive, on SQLite
// and (given a server) on PostgreSQL.
//
// Fills a database made from db/ with 1,000,000 card faces, 200,000 survey-result maps (400,000
// lots), 50,000 cadastral maps (200,000 lots), 100,000 land-movement pages (one lot each) and
// 4,000 non-corporate volumes, then times each tab's search for one lot (target < 20 ms; the
// median of --runs runs, 5 unless told, after one run that warms the caches) and prints the
// engine's plan (EXPLAIN QUERY PLAN / EXPLAIN) of every statement the search ran. The
// PostgreSQL tables are vacuumed after the fill, as autovacuum leaves them.
// Usage: bench_total [--pg postgresql://user@host:port/maintenance-db] [--scale F] [--runs N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "benchdb.h"
#include "core/dbscript.h"
#include "core/module.h"
#include "search/total_rules.h"
#include "sheets/map_view_data.h"

namespace {

double scale = 1.0;
int runs = 5;
bool postgres = false;

using rzbench::Exec;

void Fill(const QString& table, const QString& columns, const QString& select, int n)
{
    rzbench::FillRows(postgres, table, columns, select, 1, int(n * scale));
}

void Populate()
{
    rz::module->QuorDB.Begin();
    Fill("c_cardfile", "xcode, gubun, juso1, juso2, juso3, frck, path, name",
         "cast(31101 + (i % 4) as text), 111 + (i % 4), cast(i % 900 as text), '', '', i % 2, 'c', 'f' || cast(i as text)",
         1000000);
    Fill("c_ckfile", "xdate, xkind, xscale, doho, remark, path, name",
         "cast(1990 + (i % 30) as text), 1, 1, '', '', 'ck', 'm' || cast(i as text)", 200000);
    Fill("c_ckjuso", "xbun, xcode, san, juso1, juso2, zimok, xv, yv",
         "1 + (i % 200000), '31101', 0, cast(i % 900 as text), '', '01', 0, 0", 400000);
    Fill("c_zifile", "doho, xscale, remark, fpath, fname", "i, 1, '', 'zi', 'z' || cast(i as text)", 50000);
    Fill("c_zijuso", "xbun, xcode, san, juso1, juso2, zimok, xv, yv", "1 + (i % 50000), '31101', 0, i % 900, 0, '01', 0, 0",
         200000);
    Fill("c_idnbook", "sdate, kname, bname", "cast(1990 + (i % 30) as text), '', 'b' || cast(i as text)", 5000);
    Fill("c_idnfile", "xcode, fcode, xkind, gkind, path, name", "1 + (i % 5000), 1 + i / 5000, 1, 1, 'idn', 'p' || cast(i as text)",
         100000);
    Fill("c_idnbefor", "xcode, fcode, zipcode, san, juso1, juso2", "1 + (i % 5000), 1 + i / 5000, '31101', 0, i % 900, 0",
         100000);
    Fill("c_bbbook", "sdate, kname, bname", "cast(1990 + (i % 30) as text), '', 'v' || cast(i as text)", 4000);
    rz::module->QuorDB.Commit();
    if (!postgres) {
        Exec("analyze");
        return;
    }
    for (const char* table : {"c_cardfile", "c_ckfile", "c_ckjuso", "c_zifile", "c_zijuso", "c_idnbook", "c_idnfile", "c_idnbefor", "c_bbbook"})
        rzbench::VacuumAnalyze(rz::module->QuorDB, QString::fromLatin1(table));
}

// Times one search (median of runs after a warming run) and prints the plan of every
// statement it ran.
void Measure(const char* name, const std::function<size_t()>& run)
{
    run(); // warm
    size_t rows = 0;
    rzbench::StatementLog log;
    const double ms = rzbench::MedianMs(runs, [&] { rows = run(); });
    std::printf("  %-28s %7.2f ms  (%zu rows)  %s\n", name, ms, rows, qPrintable(rzbench::Goal(ms, 20)));
    log.PrintPlans(rz::module->QuorDB, "      ");
}

void MeasureEngine(const char* engine, bool onPostgres)
{
    rz::Tmodule& m = *rz::module;
    postgres = onPostgres;
    std::printf("\n== %s ==\n", engine);
    QElapsedTimer t;
    t.start();
    Populate();
    std::printf("filled in %.0f ms (load average %s)\nlot searches of the tabs (target < 20 ms each; median of %d runs):\n",
                rzbench::Ms(t), qPrintable(rzbench::LoadAverage()), runs);

    rz::Query& q = m.TempQuery;
    rz::TMapSearch ms;
    ms.lot.RegionCode = "31101";
    ms.lot.Juso1 = "123";
    ms.orderByYear = true;
    Measure("지적측량결과도 (ck)", [&] { return rz::SearchMapSheets(q, rz::MapKindInfo(rz::TMapKind::Ck), ms).size(); });
    ms.lot.Juso2 = "0";
    ms.orderByYear = false;
    Measure("지적(임야)도 (zi)", [&] { return rz::SearchMapSheets(q, rz::MapKindInfo(rz::TMapKind::Zi), ms).size(); });
    Measure("토지대장 (card)", [&] { return rz::SearchCardFaces(m.TempQuery2, {"31104", "123", "", ""}).size(); });
    rz::TBookLotSearch bs;
    bs.zipcode = "31101";
    bs.juso1 = 123;
    Measure("이동결의서 (idn)", [&] { return rz::SearchBookLotPages(q, bs).size(); });
    Measure("비법인등록대장 (bb, year)", [&] { return rz::SearchBbVolumes(q, rz::TBbMode::Year, "2001").size(); });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString pg = rzbench::ParseArgs(argc, argv, runs, [](const char* name, const char* value) {
        if (!std::strcmp(name, "--scale"))
            scale = std::atof(value);
    });
    return rzbench::OnBothEngines("rz_bench_total", pg, MeasureEngine);
}
