// bench_cards: the card window's lot search and the chief administrator's status memo on an
// archive of 1,000,000 card faces and of --cards faces (5,000,000 unless told), on SQLite and
// (given a server) on PostgreSQL. Every figure at the larger size is printed beside the one at
// 1,000,000 with the growth, and each statement's plan (EXPLAIN QUERY PLAN / EXPLAIN) at both.
// Figures are medians of --runs runs (5 unless told). The PostgreSQL table is vacuumed after
// each fill, as autovacuum leaves it (an index-only scan needs the visibility map).
// Goals: lot search < 5 ms; the memo's face counts (one statement) <= 100 ms; the memo < 1 s.
// Usage: bench_cards [--pg postgresql://user@host:port/maintenance-db] [--cards N] [--runs N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "benchdb.h"
#include "app/shellrules.h"
#include "core/dbscript.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "sheets/cardfile.h"

namespace {

int cards = 5000000;
int runs = 5;
constexpr int kFirstSize = 1000000;

using rzbench::Exec;

// Card faces i = from..to spread over 16 villages, 900 main numbers and sub-numbers 0..9, front
// and back (the same rows whether filled at once or in two steps).
QString Populate(bool postgres, int from, int to)
{
    const QString select = QStringLiteral(
        "cast(31101 + (i % 4) + 100 * ((i / 4) % 4) as text), 111 + (i % 4), cast((i / 16) % 900 as text), "
        "case when (i / 14400) % 10 = 0 then '' else cast((i / 14400) % 10 as text) end, '', i % 2, "
        "'31101\\111\\', 'f' || cast(i as text) || '.jpg'");
    const QString columns = QStringLiteral("xcode, gubun, juso1, juso2, juso3, frck, path, name");
    rz::module->QuorDB.Begin();
    rzbench::FillRows(postgres, QStringLiteral("c_cardfile"), columns, select, from, to);
    rz::module->QuorDB.Commit();
    // The planner's statistics (and on PostgreSQL the visibility map), as a maintained server has them.
    if (postgres)
        return QStringLiteral("; vacuumed: ") + rzbench::VacuumAnalyze(rz::module->QuorDB, QStringLiteral("c_cardfile"));
    Exec(QStringLiteral("analyze"));
    return QString();
}

struct Figures {
    double search = 0;     // ms per lot search
    qint64 searchRows = 0; // rows of the 200 searches
    double memo = 0;       // ms, the whole memo
    double counts = 0;     // ms, the memo's face-count statement alone
    QString memoLine;      // the memo's card line
    QStringList plans;     // printed after the table
};

Figures Measure(const QString& appDir)
{
    Figures f;
    // The lot search of the card windows: 200 lots, each search on its own.
    rz::Query& q = rz::module->TempQuery;
    constexpr int kSearches = 200;
    f.search = rzbench::MedianMs(runs, [&] {
                   f.searchRows = 0;
                   for (int k = 0; k < kSearches; ++k) {
                       rz::OpenCardSearch(q, QStringLiteral("31102"), QString::number((k * 37) % 900), QString(), QString());
                       f.searchRows += q.RecordCount();
                   }
               }) / kSearches;
    {
        rzbench::StatementLog log;
        rz::OpenCardSearch(q, QStringLiteral("31102"), QStringLiteral("123"), QString(), QString());
        for (const auto& [text, params] : log.statements) {
            f.plans << QStringLiteral("  card lot search: ") + text.simplified();
            for (const QString& line : rz::StatementPlan(rz::module->QuorDB, text, params))
                f.plans << QStringLiteral("      ") + line;
        }
    }

    // The status memo of the chief administrator (every count of the statistics block).
    rz::TMainState state;
    state.FAppDir = appDir;
    state.FIniPath = appDir + QStringLiteral("revozod.ini");
    state.FUserId = rz::kStatisticsUserId;
    state.FDbConnected = true;
    rz::main = &state;
    QStringList memo;
    std::vector<std::pair<QString, rzbench::Params>> statements;
    {
        rzbench::StatementLog log;
        f.memo = rzbench::MedianMs(runs, [&] {
            memo.clear();
            rz::BuildSystemStatus(state, [&memo](const QString& line) { memo << line; });
        });
        statements = log.statements;
    }
    rz::main = nullptr;
    for (const QString& line : memo)
        if (line.contains(QStringLiteral("토지대장 등록")))
            f.memoLine = line.trimmed();
    for (const auto& [text, params] : statements) {
        if (!text.contains(QStringLiteral("c_cardfile")))
            continue;
        rz::Query& c = rz::module->TempQuery2;
        f.counts = rzbench::MedianMs(runs, [&] {
            c.Close();
            c.Clear();
            c.AddLine(text);
            for (const auto& [name, value] : params)
                c.Param(name, value);
            c.Open();
        });
        f.plans << QStringLiteral("  memo's face counts: ") + text.simplified();
        for (const QString& line : rz::StatementPlan(rz::module->QuorDB, text, params))
            f.plans << QStringLiteral("      ") + line;
    }
    rz::module->CloseAll();
    return f;
}

void MeasureEngine(const char* engine, bool postgres, const QString& appDir)
{
    std::printf("\n== %s ==\n", engine);
    std::vector<int> sizes{std::min(cards, kFirstSize)};
    if (cards > kFirstSize)
        sizes.push_back(cards);
    std::vector<Figures> figures;
    int filled = 0;
    for (int size : sizes) {
        QElapsedTimer fill;
        fill.start();
        const QString vacuum = Populate(postgres, filled + 1, size);
        filled = size;
        std::printf("  filled to %d faces in %.1f s%s; load average %s\n", size, rzbench::Ms(fill) / 1000.0,
                    qPrintable(vacuum), qPrintable(rzbench::LoadAverage()));
        figures.push_back(Measure(appDir));
    }
    std::printf("  %-52s", qPrintable(QStringLiteral("ms, median of %1 runs; faces:").arg(runs)));
    for (int size : sizes)
        std::printf(" %12d", size);
    std::printf("%s\n", sizes.size() > 1 ? "   growth" : "");
    auto row = [&](const char* label, double Figures::*field) {
        std::printf("  %-52s", label);
        for (const Figures& f : figures)
            std::printf(" %12.3f", f.*field);
        if (figures.size() > 1)
            std::printf("   %5.2fx", figures.back().*field / figures.front().*field);
        std::printf("\n");
    };
    row("card lot search, per search (goal < 5)", &Figures::search);
    row("memo's front/back face counts, one statement (<= 100)", &Figures::counts);
    row("status memo, all its counts (goal < 1000)", &Figures::memo);
    std::printf("  %-52s", "rows found by the 200 lot searches");
    for (const Figures& f : figures)
        std::printf(" %12lld", static_cast<long long>(f.searchRows));
    std::printf("\n");
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::printf("  at %d faces: %s\n", sizes[i], qPrintable(figures[i].memoLine));
        for (const QString& line : figures[i].plans)
            std::printf("  %s\n", qPrintable(line));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString pg = rzbench::ParseArgs(argc, argv, runs, [](const char* name, const char* value) {
        if (!std::strcmp(name, "--cards"))
            cards = std::max(1, std::atoi(value));
    });
    std::printf("bench_cards: %d card faces (and 1,000,000 beside them), %u cores\n", cards,
                std::thread::hardware_concurrency());

    QTemporaryDir dir;
    const QString appDir = dir.path() + QStringLiteral("/");
    rz::IniFile(appDir + QStringLiteral("revozod.ini"))
        .WriteString(QStringLiteral("public"), QStringLiteral("memock"), QStringLiteral("1"));
    return rzbench::OnBothEngines("rz_bench_cards", pg, [&](const char* engine, bool postgres) {
        MeasureEngine(engine, postgres, appDir);
    });
}
