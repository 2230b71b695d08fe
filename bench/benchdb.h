#pragma once
// Shared pieces of the database benchmarks: the source tree's SQL scripts and a new SQLite
// database file (the data module refuses an empty file as "not a database", as it should).
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace rzbench {

// A file of the source tree's db/ folder ("schema.sql", "codes.sql") as text.
inline QString ReadDbScript(const char* name)
{
    QFile f(QStringLiteral(RZ_SOURCE_DIR "/db/") + QString::fromLatin1(name));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Makes path a SQLite database with no tables (a table made and dropped writes its header).
inline void CreateSqliteFile(const QString& path)
{
    const QString name = QStringLiteral("rz_bench_create");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE rz_new (x INTEGER)"));
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE rz_new"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace rzbench
