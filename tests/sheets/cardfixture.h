#pragma once
// Fixtures of the card tests: a temporary SQLite archive made from the schema and the demo
// county's code tables, the main-window state, a store, a restore folder and a scanning folder
// reached through drive letters, and small JPEG scans.
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "sheets/cardfile.h"
#include "support/testdb.h"

namespace rz::test {

// Opens an archive database (a db_dir value) on a new data module; with create, loads the
// schema and the code tables into the empty database first.
std::unique_ptr<Tmodule> OpenArchive(const QString& dbDir, bool create);

class CardArchive {
public:
    // The archive on the given engine; on PostgreSQL without a server available() is false
    // and nothing is opened (the test skips).
    explicit CardArchive(Engine engine = Engine::Sqlite);
    ~CardArchive();
    bool available() const { return db.available; }

    QTemporaryDir dir;
    ScratchDb db;
    QString dbDir;       // db_dir of the database (also for client processes)
    QString dbFile;      // native path of the SQLite file ("" on PostgreSQL)
    QString storeDir;    // native folder of the store ("S:\")
    QString restoreDir;  // native folder of the restore folder ("R:\")
    QString scanDir;     // native scanning folder
    QString appDir;      // native program folder (FAppDir)
    std::unique_ptr<Tmodule> mod;
    TMainState state;
    ScriptedDialogs dialogs;

    static QString saveDirSetting() { return QStringLiteral("S:\\"); }
    static QString reDirSetting() { return QStringLiteral("R:\\"); }

    // Writes a JPEG scan of the given size into the scanning folder; returns its native path.
    QString MakeScan(const QString& name, int width = 120, int height = 80,
                     QColor color = QColor(200, 40, 40)) const;
    // Writes the settings file (card section savedir/redir/opendir) in FAppDir.
    void WriteSettings() const;
    // Inserts a row directly.
    int AddRow(const TCardFace& face);
    int CountRows();

private:
    Tmodule* oldModule_ = nullptr;
    TMainState* oldMain_ = nullptr;
};

// A random source that returns the given numbers in turn (then repeats the last).
TCardRandom Sequence(std::initializer_list<int> numbers);

} // namespace rz::test
