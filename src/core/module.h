#pragma once
// Data module: the one database connection and the five shared queries.
//
// Every statement follows one cycle: Close(); SQL clear; AddLine() each line; Param() each
// named parameter (":aa", ":bb" ...); Open() or ExecSQL(); Eof()/First()/Next(); fields by
// name. A result is fetched whole when it opens, so RecordCount() is known at once and a read
// nested in another read's walk is safe on every driver. NULL reads as "" or 0.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace rz {

class Connection {
public:
    // db_dir naming a file ending .db or .sqlite, or starting "sqlite:", opens the embedded
    // SQLite database (WAL journal, busy time-out); "postgresql://[user@]host[:port]/dbname"
    // (libpq's URL form; user sbuser and database RUVA when left out) opens a PostgreSQL
    // server; anything else is a SQL Server host reached through ODBC with FreeTDS.
    // dbPassword is the account's password from the settings (a password written in the URL
    // is not used). Raises Error with the driver's message when the connection fails; the
    // connection string and the password are never part of the message.
    void Open(const QString& dbDir, const QString& dbPassword);
    void Close();
    bool Connected() const;
    bool IsSqlite() const { return sqlite_; }
    bool IsPostgres() const { return postgres_; }
    QSqlDatabase db() const;
    QString name() const { return name_; }

    // Transactions. Statements commit one by one unless a transaction is open. Begin() opens
    // one (on SQLite it takes the write lock at once, so that two clients never deadlock on
    // upgrading a read lock); a second Begin() while one is open raises Error: transactions do
    // not nest. Commit() raises Error with the driver's message when the engine refuses (the
    // transaction may then still be open: roll it back). Rollback() never raises; it returns
    // false when the engine reported a failure (the engine then drops the transaction itself
    // when the connection is lost).
    void Begin();
    void Commit();
    bool Rollback();
    bool InTransaction() const { return inTransaction_; }

    ~Connection();

private:
    QString name_;
    bool sqlite_ = false;
    bool postgres_ = false;
    bool inTransaction_ = false;
};

// Scoped transaction: begins on construction and rolls back on destruction unless Commit()
// was called and succeeded.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();                 // raises as Connection::Commit; a failed commit stays open
    bool Rollback();               // rolls back now (done at most once)
    bool Done() const { return done_; }

private:
    Connection& conn_;
    bool done_ = false;
};

class Query {
public:
    explicit Query(Connection& conn);

    void Close();
    void Clear();                         // statement text clear
    void AddLine(const QString& line);    // statement text add line
    QString Text() const;                 // lines joined with line breaks
    // Sets a named parameter ("aa" or ":aa"). QString binds text, int binds a 32-bit integer,
    // bool binds 0 or 1, double a floating-point value. A text's NUL characters are dropped.
    void Param(const QString& name, const QVariant& value);

    void Open();     // runs a statement that returns rows and fetches it whole
    // Runs a statement that returns rows and fetches at most maxRows of them (the engine may
    // stop producing the rest): for "the first row of an ordered list" reads.
    void Open(int maxRows);
    void ExecSQL();  // runs insert, update or delete; returns nothing
    int RowsAffected() const { return rowsAffected_; }

    bool Active() const { return active_; }
    bool Eof() const;
    void First();
    void Next();
    int RecordCount() const;

    // Fields of the current row by column name (case-insensitive). A name that is not in the
    // result raises Error("Field '<name>' not found"). NULL reads as "" / 0 / false / 0.0.
    QString AsString(const QString& field) const;
    int AsInteger(const QString& field) const;
    bool AsBoolean(const QString& field) const;
    double AsFloat(const QString& field) const;
    QVariant AsVariant(const QString& field) const;
    QStringList FieldNames() const { return fields_; }
    Connection& connection() const { return conn_; }
    const std::vector<std::pair<QString, QVariant>>& Params() const { return params_; }

private:
    int fieldIndex(const QString& field) const;
    Connection& conn_;
    QStringList lines_;
    std::vector<std::pair<QString, QVariant>> params_;
    QStringList fields_;
    std::vector<std::vector<QVariant>> rows_;
    int pos_ = 0;
    bool active_ = false;
    int rowsAffected_ = 0;
};

// Called with every query that opens or executes, before its statement runs; empty in the
// program. The benchmarks and the plan tests read the engine's plan of each statement with it.
extern std::function<void(const Query&)> QueryObserver;

class Tmodule {
public:
    Tmodule();
    Connection QuorDB;
    Query TempQuery;   // general reads
    Query TempQuery2;  // reads nested in a TempQuery walk, some searches
    Query ExeQuery;    // insert, update, delete
    Query FuncQuery;   // lookups of C8_Lib and existence tests
    Query PrnQuery;    // closed with the others; no statement runs on it

    void CloseAll();   // closes the five queries
};

// The program's data module (created by the program block, or by a test fixture).
extern Tmodule* module;

} // namespace rz
