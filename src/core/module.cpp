#include "core/module.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>

#include "core/mainstate.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace rz {

Tmodule* module = nullptr;
std::function<void(const Query&)> QueryObserver;

namespace {

// Seconds the SQL Server login may take before the connection counts as failed.
constexpr int kLoginTimeoutSeconds = 5;
constexpr int kBusyTimeoutMs = 10000;
const char* const kFreeTdsLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("rz_connection_%1").arg(++counter);
}

// The file of an embedded database named by db_dir, or "" when db_dir names a server.
QString SqliteFileOf(const QString& dbDir)
{
    QString file;
    if (dbDir.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive))
        file = dbDir.mid(7);
    else if (dbDir.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)
             || dbDir.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive))
        file = dbDir;
    else
        return QString();
    file = NativePath(file.trimmed());
    // A relative file lies in the program folder.
    if (QFileInfo(file).isRelative() && main && !main->FAppDir.isEmpty())
        file = NativePath(JoinPath(main->FAppDir, file));
    return file;
}

// The DRIVER= value for FreeTDS: the driver registered under that name, else the library.
QString FreeTdsDriver()
{
    QFile f(QStringLiteral("/etc/odbcinst.ini"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString text = QString::fromUtf8(f.readAll());
        static const QRegularExpression re(QStringLiteral("^\\s*\\[FreeTDS\\]\\s*$"),
                                           QRegularExpression::MultilineOption
                                               | QRegularExpression::CaseInsensitiveOption);
        if (re.match(text).hasMatch())
            return QStringLiteral("{FreeTDS}");
    }
    return QString::fromLatin1(kFreeTdsLibrary);
}

// An ODBC attribute value in braces, so that ";" or "=" in it cannot start another attribute.
QString OdbcValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// The server as the settings name it: "host" (port 1433), "host,port", or "host\instance"
// (the port of a named instance is asked of the server's browser service).
QString FreeTdsConnectString(const QString& dbDir, const QString& password)
{
    QString server = dbDir.trimmed();
    QString port = QStringLiteral("1433");
    const qsizetype comma = server.lastIndexOf(QLatin1Char(','));
    if (comma > 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    } else if (server.contains(QLatin1Char('\\'))) {
        port.clear();
    }
    QString s = QStringLiteral("DRIVER=%1;SERVER=%2;").arg(FreeTdsDriver(), OdbcValue(server));
    if (!port.isEmpty())
        s += QStringLiteral("PORT=%1;").arg(OdbcValue(port));
    s += QStringLiteral("DATABASE=RUVA;UID=sbuser;PWD=%1;TDS_Version=7.4").arg(OdbcValue(password));
    return s;
}

// A PostgreSQL server named by db_dir ("postgresql://[user@]host[:port]/dbname" or
// "postgres://..."): the settings of the driver, or ok = false when db_dir is another form.
struct PostgresTarget {
    bool ok = false;
    QString host;
    int port = 5432;
    QString user;
    QString database;
    QString options; // further libpq settings from the URL's query, "key='value'" joined by ";"
};

// libpq's quoting of a connection setting's value.
QString ConnInfoValue(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

PostgresTarget PostgresTargetOf(const QString& dbDir)
{
    PostgresTarget t;
    const QString text = dbDir.trimmed();
    if (!text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return t;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw Error(QStringLiteral("The database address is not a valid postgresql:// URL"));
    t.ok = true;
    t.host = url.host();
    t.port = url.port(5432);
    t.user = url.userName().isEmpty() ? QStringLiteral("sbuser") : url.userName();
    t.database = url.path().mid(1);
    if (t.database.isEmpty())
        t.database = QStringLiteral("RUVA");
    // Settings such as sslmode pass on to libpq; the password comes from the settings file only.
    static const QRegularExpression key(QStringLiteral("^[a-z_]+$"));
    QStringList options{QStringLiteral("connect_timeout=%1").arg(kLoginTimeoutSeconds)};
    for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!key.match(item.first).hasMatch() || item.first == QLatin1String("password"))
            continue;
        options << item.first + QLatin1Char('=') + ConnInfoValue(item.second);
    }
    t.options = options.join(QLatin1Char(';'));
    return t;
}

// The driver's own message; never the connection string or the password.
QString DriverMessage(const QSqlError& e, const QString& secret = QString(),
                      const QString& connectString = QString())
{
    QString msg = e.databaseText().trimmed();
    if (msg.isEmpty())
        msg = e.driverText().trimmed();
    // PostgreSQL's driver ends its text with the SQL state in brackets, "()" when it has none.
    static const QRegularExpression noState(QStringLiteral("\\s*\\(\\)$"));
    msg.remove(noState);
    if (msg.isEmpty())
        msg = QStringLiteral("Database error");
    if (!connectString.isEmpty())
        msg.replace(connectString, QStringLiteral("***"));
    if (!secret.isEmpty())
        msg.replace(secret, QStringLiteral("***"));
    return msg;
}

QVariant BindValue(const QVariant& v)
{
    // A text value is always text: an empty (null) QString binds as "", never as NULL, so
    // that an empty sub-number is stored and found as the empty text it is.
    if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    // A NUL (pasted into a field) never reaches a statement: PostgreSQL's driver would cut the
    // statement there and the server answer in its own words. It is dropped, so the text is
    // what the user sees.
    if (v.metaType().id() == QMetaType::QString && v.toString().contains(QChar(0))) {
        QString text = v.toString();
        text.remove(QChar(0));
        return QVariant(text);
    }
    if (!v.isValid() || v.isNull())
        return v;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return QVariant(v.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(v.toInt());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(v.toDouble());
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::QByteArray:
        return v;
    default:
        return QVariant(v.toString());
    }
}

bool IsTextVariant(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Connection

// An empty or foreign file named as the database is refused before SQLite opens it: opening
// it would write into it (the WAL set-up makes a database of an empty file).
static void RequireSqliteFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.read(16) != QByteArray("SQLite format 3\0", 16))
        throw Error(QStringLiteral("file is not a database: %1").arg(file));
}

Connection::~Connection()
{
    Close();
}

void Connection::Open(const QString& dbDir, const QString& dbPassword)
{
    Close();
    const QString name = NextConnectionName();
    const QString file = SqliteFileOf(dbDir);
    if (!file.isEmpty()) {
        // The program never creates a database: a missing file is a failed connection.
        if (!QFileInfo::exists(file))
            throw Error(QStringLiteral("Database file not found: %1").arg(file));
        RequireSqliteFile(file);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
            if (!db.open()) {
                const QString msg = DriverMessage(db.lastError());
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw Error(msg);
            }
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
            q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        name_ = name;
        sqlite_ = true;
        postgres_ = false;
        return;
    }

    const PostgresTarget pg = PostgresTargetOf(dbDir);
    if (pg.ok) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            throw Error(QStringLiteral("The PostgreSQL database driver is not available"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(pg.host);
            db.setPort(pg.port);
            db.setUserName(pg.user);
            db.setDatabaseName(pg.database);
            db.setPassword(dbPassword);
            db.setConnectOptions(pg.options);
            if (!db.open()) {
                const QString msg = DriverMessage(db.lastError(), dbPassword);
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw Error(msg);
            }
        }
        name_ = name;
        sqlite_ = false;
        postgres_ = true;
        return;
    }

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        throw Error(QStringLiteral("The ODBC database driver is not available"));
    const QString connectString = FreeTdsConnectString(dbDir, dbPassword);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(connectString);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1")
                                 .arg(kLoginTimeoutSeconds));
        if (!db.open()) {
            const QString msg = DriverMessage(db.lastError(), dbPassword, connectString);
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(msg);
        }
    }
    name_ = name;
    sqlite_ = false;
    postgres_ = false;
}

void Connection::Close()
{
    if (name_.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    name_.clear();
    sqlite_ = false;
    postgres_ = false;
    inTransaction_ = false;
}

void Connection::Begin()
{
    if (inTransaction_)
        throw Error(QStringLiteral("A transaction is already open on this connection"));
    QSqlDatabase db = this->db();
    if (!db.isOpen())
        throw Error(QStringLiteral("Connection is not open"));
    if (sqlite_) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw Error(DriverMessage(q.lastError()));
    } else if (!db.transaction()) {
        throw Error(DriverMessage(db.lastError()));
    }
    inTransaction_ = true;
}

void Connection::Commit()
{
    if (!inTransaction_)
        throw Error(QStringLiteral("No transaction is open on this connection"));
    QSqlDatabase db = this->db();
    if (!db.isOpen())
        throw Error(QStringLiteral("Connection is not open"));
    if (sqlite_) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("COMMIT")))
            throw Error(DriverMessage(q.lastError()));
    } else if (!db.commit()) {
        throw Error(DriverMessage(db.lastError()));
    }
    inTransaction_ = false;
}

bool Connection::Rollback()
{
    if (!inTransaction_)
        return true;
    inTransaction_ = false;
    QSqlDatabase db = this->db();
    if (!db.isOpen())
        return false;
    if (sqlite_) {
        QSqlQuery q(db);
        // SQLite may have ended the transaction itself after a failed statement.
        return q.exec(QStringLiteral("ROLLBACK")) || !db.driver()->hasFeature(QSqlDriver::Transactions)
            || q.lastError().databaseText().contains(QLatin1String("no transaction"), Qt::CaseInsensitive);
    }
    return db.rollback();
}

// ---------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Connection& conn) : conn_(conn)
{
    conn_.Begin();
}

Transaction::~Transaction()
{
    Rollback();
}

void Transaction::Commit()
{
    if (done_)
        throw Error(QStringLiteral("The transaction has already ended"));
    conn_.Commit();
    done_ = true;
}

bool Transaction::Rollback()
{
    if (done_)
        return true;
    done_ = true;
    return conn_.Rollback();
}

bool Connection::Connected() const
{
    return !name_.isEmpty() && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Connection::db() const
{
    if (name_.isEmpty())
        return QSqlDatabase();
    return QSqlDatabase::database(name_, false);
}

// ---------------------------------------------------------------------------------------
// Query

Query::Query(Connection& conn) : conn_(conn) {}

void Query::Close()
{
    active_ = false;
    fields_.clear();
    rows_.clear();
    pos_ = 0;
}

void Query::Clear()
{
    lines_.clear();
    params_.clear();
}

void Query::AddLine(const QString& line)
{
    lines_.append(line);
}

QString Query::Text() const
{
    return lines_.join(QLatin1Char('\n'));
}

void Query::Param(const QString& name, const QVariant& value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    for (auto& p : params_) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    }
    params_.emplace_back(key, value);
}

namespace {

// Prepares text on db and binds every parameter by name; raises the driver's message.
void PrepareAndBind(QSqlQuery& q, const QString& text,
                    const std::vector<std::pair<QString, QVariant>>& params)
{
    if (!q.prepare(text))
        throw Error(DriverMessage(q.lastError()));
    for (const auto& p : params) {
        static const QRegularExpression ident(QStringLiteral("[A-Za-z0-9_]"));
        // The parameter must stand in the statement (as ":aa" not followed by more letters).
        qsizetype at = 0;
        bool found = false;
        while ((at = text.indexOf(p.first, at, Qt::CaseInsensitive)) >= 0) {
            const qsizetype end = at + p.first.size();
            if (end >= text.size() || !ident.match(text.mid(end, 1)).hasMatch()) {
                found = true;
                break;
            }
            at = end;
        }
        if (!found)
            throw Error(QStringLiteral("Parameter '%1' not found").arg(p.first.mid(1)));
        q.bindValue(p.first, BindValue(p.second));
    }
}

// Prepares the statement on the open connection, binds every parameter and runs it; raises
// the driver's message. Open() and ExecSQL() share it.
QSqlQuery RunStatement(const Connection& conn, const QString& text,
                       const std::vector<std::pair<QString, QVariant>>& params)
{
    QSqlDatabase db = conn.db();
    if (!db.isOpen())
        throw Error(QStringLiteral("Connection is not open"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    PrepareAndBind(q, text, params);
    if (!q.exec())
        throw Error(DriverMessage(q.lastError()));
    return q;
}

} // namespace

void Query::Open()
{
    Open(-1);
}

void Query::Open(int maxRows)
{
    Close();
    if (QueryObserver)
        QueryObserver(*this);
    {
        QSqlQuery q = RunStatement(conn_, Text(), params_);
        if (!q.isSelect())
            throw Error(QStringLiteral("CommandText does not return a result set"));
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            fields_.append(rec.fieldName(i));
        while ((maxRows < 0 || static_cast<int>(rows_.size()) < maxRows) && q.next()) {
            std::vector<QVariant> row;
            row.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                row.push_back(q.value(i));
            rows_.push_back(std::move(row));
        }
        if (q.lastError().isValid()) {
            const QString msg = DriverMessage(q.lastError());
            Close();
            throw Error(msg);
        }
    }
    pos_ = 0;
    active_ = true;
}

void Query::ExecSQL()
{
    Close();
    if (QueryObserver)
        QueryObserver(*this);
    const QSqlQuery q = RunStatement(conn_, Text(), params_);
    rowsAffected_ = q.numRowsAffected();
}

// The cursor stands on a row while pos_ < rows; Eof after Next() past the last row keeps
// the last row current (index pos_ - 1 is never read: pos_ stops at the row count).
bool Query::Eof() const
{
    return !active_ || pos_ >= static_cast<int>(rows_.size());
}

void Query::First()
{
    pos_ = 0;
}

void Query::Next()
{
    if (pos_ < static_cast<int>(rows_.size()))
        ++pos_;
}

int Query::RecordCount() const
{
    return active_ ? static_cast<int>(rows_.size()) : 0;
}

int Query::fieldIndex(const QString& field) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    throw Error(QStringLiteral("Field '%1' not found").arg(field));
}

QVariant Query::AsVariant(const QString& field) const
{
    const int i = fieldIndex(field);
    if (rows_.empty())
        return QVariant();
    // Past the end the last row stays current.
    const int row = pos_ < static_cast<int>(rows_.size()) ? pos_ : static_cast<int>(rows_.size()) - 1;
    return rows_[row][i];
}

QString Query::AsString(const QString& field) const
{
    const QVariant v = AsVariant(field);
    if (v.isNull())
        return QString();
    return v.toString();
}

int Query::AsInteger(const QString& field) const
{
    const QVariant v = AsVariant(field);
    if (v.isNull())
        return 0;
    if (IsTextVariant(v))
        return StrToInt(v.toString());
    if (v.metaType().id() == QMetaType::Double)
        return qRound(v.toDouble());
    return v.toInt();
}

bool Query::AsBoolean(const QString& field) const
{
    const QVariant v = AsVariant(field);
    if (v.isNull())
        return false;
    if (IsTextVariant(v)) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s.isEmpty())
            return false;
        return StrToInt(s) != 0;
    }
    return v.toDouble() != 0.0;
}

double Query::AsFloat(const QString& field) const
{
    const QVariant v = AsVariant(field);
    if (v.isNull())
        return 0.0;
    if (IsTextVariant(v)) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        return d;
    }
    return v.toDouble();
}

// ---------------------------------------------------------------------------------------
// Tmodule

Tmodule::Tmodule()
    : TempQuery(QuorDB), TempQuery2(QuorDB), ExeQuery(QuorDB), FuncQuery(QuorDB), PrnQuery(QuorDB)
{
}

void Tmodule::CloseAll()
{
    TempQuery.Close();
    TempQuery2.Close();
    ExeQuery.Close();
    PrnQuery.Close();
    FuncQuery.Close();
}

} // namespace rz
