#include "support/testdb.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "core/module.h"
#include "platform/errors.h"

namespace rz::test {

QString SchemaFile()
{
    return QStringLiteral(RZ_SOURCE_DIR "/db/schema.sql");
}

QString CodesFile()
{
    return QStringLiteral(RZ_SOURCE_DIR "/db/codes.sql");
}

void RunSqlScript(Connection& conn, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Error(QStringLiteral("Cannot read %1").arg(file));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QSqlDatabase db = conn.db();
    db.transaction();
    QString statement;
    auto run = [&] {
        const QString sql = statement.trimmed();
        statement.clear();
        if (sql.isEmpty() || sql == QLatin1String(";"))
            return;
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            const QString msg = q.lastError().text();
            db.rollback();
            throw Error(QStringLiteral("%1: %2\n%3").arg(file, msg, sql));
        }
    };
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';')))
            run();
    }
    run();
    db.commit();
}

TestDb::TestDb(bool withCodes)
{
    path = dir_.filePath(QStringLiteral("test.db"));
    {
        QFile f(path); // an empty file is an empty SQLite database
        f.open(QIODevice::WriteOnly);
    }
    if (!module) {
        module = new Tmodule;
        ownsModule_ = true;
    }
    module->QuorDB.Open(QStringLiteral("sqlite:") + path, QString());
    if (QFile::exists(SchemaFile()))
        RunSqlScript(module->QuorDB, SchemaFile());
    if (withCodes && QFile::exists(CodesFile()))
        RunSqlScript(module->QuorDB, CodesFile());
}

TestDb::~TestDb()
{
    if (!module)
        return;
    module->CloseAll();
    module->QuorDB.Close();
    if (ownsModule_) {
        delete module;
        module = nullptr;
    }
}

void TestDb::Exec(const QString& sql)
{
    QSqlQuery q(module->QuorDB.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + QStringLiteral("\n") + sql);
}

} // namespace rz::test
