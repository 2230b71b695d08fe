// The digitisation analysis counts card faces and survey maps from indexes alone on SQLite
// (covering indexes of the schema), so that its modes stay fast on a large archive. (SQLite
// walks an index it picks whatever the table's size; PostgreSQL's plans for a whole-table count
// depend on the table's size and are printed by bench_stats instead.)
#include <gtest/gtest.h>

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

} // namespace
} // namespace rz
