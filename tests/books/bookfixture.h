#pragma once
// Fixtures of the book tests: a temporary archive (schema and the demo county's code tables),
// the main-window state, a store ("S:\"), a restore folder ("R:\") and a scanning folder,
// scripted dialogs, a fixed clock and a scripted random source.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "books/bookfile.h"
#include "core/mainstate.h"
#include "platform/dialogs.h"
#include "support/testdb.h"

// Failed checks on texts show the texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rz::test {

class BookArchive {
public:
    explicit BookArchive(Engine engine = Engine::Sqlite);
    ~BookArchive();

    QTemporaryDir dir;
    QString storeDir;    // native folder of "S:\"
    QString restoreDir;  // native folder of "R:\"
    QString scanDir;     // native scanning folder, ending with "/"
    QString appDir;      // native FAppDir
    std::unique_ptr<TestDb> db;
    TMainState state;
    ScriptedDialogs dialogs;
    std::deque<int> draws;   // answers of the random generator (then its default)

    static QString saveDir() { return QStringLiteral("S:\\"); }
    static QString reDir() { return QStringLiteral("R:\\"); }

    // A small JPEG scan in the scanning folder; returns its native path.
    QString MakeScan(const QString& name, int width = 60, int height = 40) const;
    // Writes the kind's settings (savedir, redir, opendir) into FAppDir's revozod.ini.
    void WriteSettings(TBookKind kind) const;
    // Sets the clock to the given moment.
    void SetClock(const QDateTime& at);
    // One integer of a query (the first column of the first row; 0 without a row).
    int Count(const QString& sql);
    // Rows of a query as texts "a|b|c" (every column).
    QStringList Rows(const QString& sql);
    // Native path of a stored file.
    QString Stored(const QString& relative) const;
    // Registers a book of the given scans (made on the fly) with default values.
    int Register(TBookKind kind, const QStringList& scans, const QString& sdate = QStringLiteral("2006"));
};

} // namespace rz::test
