#pragma once
// A temporary SQLite database for tests, made from db/schema.sql and, when asked, the code
// data of db/codes.sql. It creates the global data module when there is none and opens its
// connection QuorDB on the database; the destructor closes it again (and deletes a module it
// created).
#include <QString>
#include <QTemporaryDir>

namespace rz {
class Connection;
}

namespace rz::test {

class TestDb {
public:
    explicit TestDb(bool withCodes = true);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // Runs one statement on the module's connection; raises rz::Error on failure.
    void Exec(const QString& sql);

    QString path; // the database file

private:
    QTemporaryDir dir_;
    bool ownsModule_ = false;
};

// Runs a SQL script file on conn: statements end with a semicolon at the end of a line;
// lines starting with "--" are comments. Raises rz::Error naming the failing statement.
void RunSqlScript(Connection& conn, const QString& file);

// Paths of the schema and the code data in the source tree.
QString SchemaFile();
QString CodesFile();

} // namespace rz::test
