#pragma once
// Which index answers a statement: the statements the code under test runs, and the lines of
// their plans that read a large table's rows instead of an index alone.
//
//     test::StatementRecorder rec;          // while it lives, every Query's statement is kept
//     RunAnalysis(3);
//     for (const auto& s : rec.Reading("c_cardfile"))
//         EXPECT_EQ(test::RowReads(module->QuorDB, s, {"c_cardfile"}), QStringList());
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace rz {
class Connection;
}

namespace rz::test {

struct Statement {
    QString text;
    std::vector<std::pair<QString, QVariant>> params; // those of its first run
};

// The statements the data module's queries run while it lives, each distinct text once.
class StatementRecorder {
public:
    StatementRecorder();
    ~StatementRecorder();
    StatementRecorder(const StatementRecorder&) = delete;
    StatementRecorder& operator=(const StatementRecorder&) = delete;

    // The select statements whose text names table.
    std::vector<Statement> Reading(const QString& table) const;
    std::vector<Statement> statements;
};

// The lines of the statement's plan that read rows of one of tables rather than an index
// alone. SQLite: every SCAN or SEARCH line that uses neither a covering index nor the integer
// key (aliases hide the table, so every table of the statement is held to it). PostgreSQL: the
// plan is made with sequential and bitmap scans turned off (so that a small test table is
// planned as a large one with a maintained visibility map would be) after VACUUM ANALYZE of the
// tables, and every scan node on one of tables other than an Index Only Scan counts.
QStringList RowReads(Connection& conn, const Statement& statement, const QStringList& tables);

// The lines of the statement's plan (made as for RowReads) that sort or hash rows: none when the
// rows come from an index already in the order that the statement groups and orders them.
QStringList SortsAndHashes(Connection& conn, const Statement& statement, const QStringList& tables);

// The statement's plan as RowReads makes it (on PostgreSQL with sequential and bitmap scans off
// after VACUUM ANALYZE of tables).
QStringList IndexPlan(Connection& conn, const Statement& statement, const QStringList& tables);

} // namespace rz::test
