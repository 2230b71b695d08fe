// The digitisation analysis counts card faces and survey maps from indexes alone (covering
// indexes of the schema), so that its modes stay fast on a large archive. (SQLite walks an index
// it picks whatever the table's size; PostgreSQL's choice between a whole-table scan and an index
// depends on the table's size, and bench_stats prints both plans' times on a large archive.)
#include <gtest/gtest.h>

#include <algorithm>

#include "core/module.h"
#include "stats/fcheck_rules.h"
#include "support/plans.h"
#include "support/testdb.h"

namespace rz {
namespace {

TEST(AnalysisPlanTest, CountingModesReadIndexesAloneOnSqlite)
{
    test::TestDb db(test::Engine::Sqlite);
    db.Exec("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
            "('31101', 111, '1', '', '', 0, 'c', 'a'), ('31101', 111, '1', '', '', 1, 'c', 'b'), "
            "('31102', 121, '2', '', '', 0, 'c', 'c')");
    db.Exec("insert into c_ckfile (xdate, xkind, path, name) values ('2001', 1, 'ck', 'a'), ('2002', 1, 'ck', 'b')");
    db.Exec("insert into c_ckextfile (xbun, kind, name) values (1, 1, 'e')");
    const struct {
        int mode;
        const char* table;
    } cases[] = {{0, "c_cardfile"}, {1, "c_cardfile"}, {2, "c_cardfile"}, {3, "c_cardfile"}, {6, "c_ckfile"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        test::StatementRecorder recorder;
        const TAnalysisResult result = RunAnalysis(c.mode);
        ASSERT_FALSE(result.rows.empty());
        const auto statements = recorder.Reading(c.table);
        ASSERT_FALSE(statements.empty());
        for (const test::Statement& s : statements)
            EXPECT_EQ(test::RowReads(module->QuorDB, s, {"c_cardfile", "c_ckfile", "c_ckextfile"}).join("\n").toStdString(), "")
                << s.text.toStdString();
    }
}

// Modes 2 and 3 group and order the faces by village, classification (and side); mode 6 the
// maps by year. Each reads its rows from an index already in that order, so neither engine sorts
// or hashes the whole table (on PostgreSQL, the plan it has when an index is the way it reads).
class AnalysisOrderTest : public test::EngineTest {
protected:
    test::TestDb db{GetParam()};
};

TEST_P(AnalysisOrderTest, GroupingModesReadAnIndexInTheirGroupOrder)
{
    db.Exec("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
            "('31102', 121, '2', '', '', 0, 'c', 'c'), ('31101', 111, '1', '', '', 1, 'c', 'b'), "
            "('31101', 111, '1', '', '', 0, 'c', 'a'), ('31101', 121, '1', '', '', 0, 'c', 'd')");
    db.Exec("insert into c_ckfile (xdate, xkind, path, name) values ('2002', 1, 'ck', 'b'), ('2001', 1, 'ck', 'a')");
    const struct {
        int mode;
        const char* grouping; // the statement's beginning
        int rows;             // data rows and the closing rows
    } cases[] = {{2, "select xcode, gubun, count(gubun) as cttotal from c_cardfile", 4},
                 {3, "select xcode, gubun, frck, count(frck) as cttotal from c_cardfile", 5},
                 {6, "select xdate, count(name) as cttotal from c_ckfile", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        test::StatementRecorder recorder;
        EXPECT_EQ(RunAnalysis(c.mode).rows.size(), size_t(c.rows));
        const auto it = std::find_if(recorder.statements.begin(), recorder.statements.end(),
                                     [&](const test::Statement& s) { return s.text.simplified().startsWith(c.grouping); });
        ASSERT_NE(it, recorder.statements.end());
        const QStringList tables = {"c_cardfile", "c_ckfile"};
        EXPECT_EQ(test::SortsAndHashes(module->QuorDB, *it, tables).join("\n").toStdString(), "") << c.grouping;
        EXPECT_EQ(test::RowReads(module->QuorDB, *it, tables).join("\n").toStdString(), "") << c.grouping;
    }
}

RZ_INSTANTIATE_ENGINES(AnalysisOrderTest);

} // namespace
} // namespace rz
