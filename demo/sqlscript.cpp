/*
 * Splits SQL script text into statements and runs them as one transaction. It also creates a fresh
 * SQLite archive file with the compiled-in schema and, optionally, the code rows. CreateDatabase
 * opens its own uniquely named connection and removes it again on every path, including failure.
 */
#include "demo/sqlscript.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "platform/errors.h"

namespace rz::demo {

// Works line by line on trimmed text. Only a ';' at a line's end closes a statement, and one in
// the middle of a line does not split it. For example, "CREATE TABLE a (", "x INT", ");" gives
// "CREATE TABLE a (\nx INT\n)". Text left without a closing ';' still becomes a final statement.
QStringList SplitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const QStringList lines = script.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Only whole lines starting with "--" are dropped. A trailing "--" comment after code
        // stays in the statement.
        if (trimmed.startsWith(QLatin1String("--")))
            continue;
        if (trimmed.endsWith(';')) {
            current += trimmed.left(trimmed.size() - 1);
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
        } else if (!trimmed.isEmpty()) {
            current += trimmed + '\n';
        }
    }
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

void RunScript(QSqlDatabase& db, const QString& script)
{
    const QStringList statements = SplitStatements(script);
    if (!db.transaction())
        throw Error(db.lastError().text());
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            // The message is built before finish() and rollback(). It names the driver error and
            // the first line of the failing statement.
            const QString message = query.lastError().text() + "\n" + statement.section('\n', 0, 0);
            // Finishes the active query before rollback or commit, so no open statement remains on
            // the connection.
            query.finish();
            db.rollback();
            throw Error(message);
        }
    }
    query.finish();
    if (!db.commit())
        throw Error(db.lastError().text());
}

void CreateDatabase(const QString& path, bool withCodes)
{
    if (QFileInfo::exists(path))
        throw Error(QStringLiteral("Database exists already: %1").arg(path));
    // A unique connection name, so parallel calls or tests never reuse or clash with another
    // connection.
    const QString name = "rz_demo_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open()) {
            const QString message = db.lastError().text();
            // Drops the last handle before removeDatabase, which Qt expects when it removes a
            // connection that is no longer in use.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(message);
        }
        try {
            RunScript(db, SchemaSql());
            if (withCodes)
                RunScript(db, CodesSql());
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    // Runs after the block has destroyed db, so no handle to the connection is left.
    QSqlDatabase::removeDatabase(name);
}

} // namespace rz::demo
