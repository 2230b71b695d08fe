#pragma once
// The database schema and the code-table data (db/schema.sql, db/codes.sql, compiled in),
// and a runner for such scripts. Tests use CreateDatabase() to get an empty archive database.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace rz::demo {

QString SchemaSql(); // every table and index of the archive
QString CodesSql();  // code-table rows of the demo county

// Statements of a script: split at semicolons that end a line; comment lines ("--") and
// blank statements are dropped.
QStringList SplitStatements(const QString& script);

// Runs every statement of the script on db inside one transaction. Raises rz::Error with the
// driver's message and the failing statement's first line when a statement fails (the
// transaction is rolled back).
void RunScript(QSqlDatabase& db, const QString& script);

// Creates a new SQLite database file at path with the schema and, when withCodes is set, the
// code-table rows. Raises rz::Error when the file exists already or a statement fails.
void CreateDatabase(const QString& path, bool withCodes = true);

} // namespace rz::demo
