#pragma once
// Fixtures of the map tests: an archive on either engine (schema and the demo county's codes)
// with a member of code 12, the main state, a store S:, a restore folder R:, a scanning folder,
// the wait picture, the map sections in the settings file, scripted dialogs, and a clock that
// the store's pause between name attempts moves on by a second.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "sheets/mapfile.h"
#include "support/testdb.h"

namespace rz::test {

class MapArchive {
public:
    explicit MapArchive(Engine engine = Engine::Sqlite);
    ~MapArchive();
    bool available() const { return db.available(); }

    TestDb db;
    QTemporaryDir dir;
    QString storeDir;    // native folder of the store ("S:\")
    QString restoreDir;  // native folder of the restore folder ("R:\")
    QString scanDir;     // native scanning folder
    QString appDir;      // native program folder (FAppDir)
    TMainState state;
    ScriptedDialogs dialogs;
    Tmodule* mod = nullptr;

    static QString saveDirSetting() { return QStringLiteral("S:\\"); }
    static QString reDirSetting() { return QStringLiteral("R:\\"); }

    // Writes savedir, redir, opendir and view of the map sections.
    void WriteMapSettings() const;
    int Count(const QString& table);
    // Native path of a store file "2024\x.jpg" or a restore file.
    QString Stored(const QString& relative) const;
    QString Restored(const QString& name) const;
    QString MakeScan(const QString& name, int width = 120, int height = 80,
                     QColor color = QColor(200, 40, 40)) const;
    // A BMP scan (bytes start with "BM").
    QString MakeBmpScan(const QString& name, int width = 64, int height = 48) const;
    // Runs a statement on the archive.
    void Exec(const QString& sql) { db.Exec(sql); }

    // Clock of the names; each pause of the store's name search moves it on by one second.
    QDateTime clock = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    int waits = 0;

private:
    TMainState* oldMain_ = nullptr;
};

} // namespace rz::test
