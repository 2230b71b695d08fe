#pragma once
// Scripts of the database: the schema and the code-table data of db/ (written in SQLite's
// form) run on either engine. The program itself never runs them (its tables exist
// beforehand); the demo generator, the tests and the benchmark make databases with them.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace rz {

class Connection;

// Statements of a script: split at semicolons that end a line; comment lines ("--") and blank
// statements are dropped.
QStringList SplitSqlStatements(const QString& script);

// A statement of db/ in PostgreSQL's form: an INTEGER PRIMARY KEY AUTOINCREMENT column becomes
// an identity column, REAL becomes DOUBLE PRECISION. Tables, columns and their order stay.
QString PostgresStatement(const QString& statement);

// Runs every statement of script on conn in one transaction (on PostgreSQL in PostgreSQL's
// form, and with every identity counter moved past the keys the script inserted). Raises
// rz::Error with the driver's message and the failing statement; nothing of the script stays.
void RunDbScript(Connection& conn, const QString& script);

// The engine's plan of a statement with its named parameters (as a Query holds them), one line
// per plan row: EXPLAIN QUERY PLAN's details on SQLite, EXPLAIN EXECUTE of the prepared
// statement on PostgreSQL (the values as untyped literals, so their types are inferred as when
// the statement runs). Raises rz::Error with the driver's message. For the benchmarks and the
// tests that check which index answers a statement.
QStringList StatementPlan(Connection& conn, const QString& text, const std::vector<std::pair<QString, QVariant>>& params);

} // namespace rz
