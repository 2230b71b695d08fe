/*
 * Records the distinct statements that the data module's queries run, and turns a statement's
 * query plan into the plan lines an index test checks. StatementRecorder installs a QueryObserver
 * callback in its constructor and clears it in its destructor, so recording lasts exactly as long
 * as the recorder. Reading then picks out the select statements that name a table. IndexPlan
 * builds the plan, and RowReads and SortsAndHashes filter its lines by engine.
 */
#include "support/plans.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include "core/dbscript.h"
#include "core/module.h"
#include "platform/errors.h"

namespace rz::test {

StatementRecorder::StatementRecorder()
{
    // The callback captures this, which is why the destructor must clear it. A text already
    // recorded is skipped, so params stay those of the statement's first run.
    QueryObserver = [this](const Query& q) {
        const QString text = q.Text();
        for (const Statement& s : statements)
            if (s.text == text)
                return;
        statements.push_back({text, q.Params()});
    };
}

StatementRecorder::~StatementRecorder()
{
    QueryObserver = nullptr;
}

std::vector<Statement> StatementRecorder::Reading(const QString& table) const
{
    std::vector<Statement> out;
    // The match is a case-insensitive substring, so Reading("card") also returns statements naming
    // c_cardfile.
    for (const Statement& s : statements)
        if (s.text.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)
            && s.text.contains(table, Qt::CaseInsensitive))
            out.push_back(s);
    return out;
}

namespace {

void Exec(Connection& conn, const QString& sql)
{
    QSqlQuery q(conn.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + QLatin1Char('\n') + sql);
}

} // namespace

QStringList IndexPlan(Connection& conn, const Statement& statement, const QStringList& tables)
{
    // SQLite needs no statistics or planner settings, so its plan comes straight from
    // StatementPlan.
    if (!conn.IsPostgres())
        return StatementPlan(conn, statement.text, statement.params);
    for (const QString& table : tables)
        Exec(conn, QStringLiteral("vacuum analyze %1").arg(table));
    // These settings stay on the connection until they are reset. The catch resets them before
    // rethrowing, so a failed plan does not leave later statements on this connection planned
    // without these scans.
    Exec(conn, QStringLiteral("set enable_seqscan = off"));
    Exec(conn, QStringLiteral("set enable_bitmapscan = off"));
    QStringList plan;
    try {
        plan = StatementPlan(conn, statement.text, statement.params);
    } catch (...) {
        Exec(conn, QStringLiteral("reset enable_seqscan"));
        Exec(conn, QStringLiteral("reset enable_bitmapscan"));
        throw;
    }
    Exec(conn, QStringLiteral("reset enable_seqscan"));
    Exec(conn, QStringLiteral("reset enable_bitmapscan"));
    return plan;
}

QStringList RowReads(Connection& conn, const Statement& statement, const QStringList& tables)
{
    QStringList reads;
    const QStringList plan = IndexPlan(conn, statement, tables);
    if (!conn.IsPostgres()) {
        for (const QString& line : plan) {
            // Only table access lines count. SCAN or SEARCH lines through a covering index or the
            // integer primary key are dropped, as is SQLite's constant-row scan of a select
            // without FROM.
            const bool access = line.startsWith(QLatin1String("SCAN ")) || line.startsWith(QLatin1String("SEARCH "));
            if (access && !line.contains(QLatin1String("COVERING INDEX")) && !line.contains(QLatin1String("INTEGER PRIMARY KEY"))
                && line != QLatin1String("SCAN CONSTANT ROW"))
                reads << line;
        }
        return reads;
    }
    for (const QString& line : plan) {
        // PostgreSQL nodes (Seq Scan, Index Scan, Bitmap Heap Scan) contain " Scan"; Index Only
        // Scan is skipped. The table must follow "on" as a whole word, ending at a space or at the
        // line's end, so table t does not match "on tx".
        if (!line.contains(QLatin1String(" Scan")) || line.contains(QLatin1String("Index Only Scan")))
            continue;
        for (const QString& table : tables)
            if (line.contains(QStringLiteral(" on %1 ").arg(table)) || line.endsWith(QStringLiteral(" on %1").arg(table)))
                reads << line.trimmed();
    }
    return reads;
}

QStringList SortsAndHashes(Connection& conn, const Statement& statement, const QStringList& tables)
{
    QStringList out;
    for (const QString& line : IndexPlan(conn, statement, tables)) {
        // Strips the indentation and the "->" that PostgreSQL puts before child nodes, so "  ->
        // Sort  (cost=...)" becomes "Sort  (cost=...)" and startsWith works at any depth.
        const QString node = line.trimmed().remove(QRegularExpression(QStringLiteral("^->\\s*")));
        if (line.contains(QLatin1String("USE TEMP B-TREE")) || node.startsWith(QLatin1String("Sort "))
            || node.startsWith(QLatin1String("Incremental Sort ")) || node.contains(QLatin1String("HashAggregate ")))
            out << line.trimmed();
    }
    return out;
}

} // namespace rz::test
