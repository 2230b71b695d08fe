/*
 * Sets up a throwaway archive for book tests and tears it down again. The constructor creates the
 * folders in a temporary directory and maps the drive letters S: and R: to the store and restore
 * folders. It then opens the test database and installs the main state, dialogs, random source and
 * clock globally. The destructor clears those globals before the members go. The helpers make JPEG
 * scans, write a kind's ini settings, run SQL on the module's database and register whole books.
 */
#include "bookfixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QSqlRecord>

#include "common/c8lib.h"
#include "core/module.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "support/testdb.h"

namespace rz::test {

BookArchive::BookArchive(Engine engine)
{
    const QString root = dir.path();
    storeDir = root + QStringLiteral("/store");
    restoreDir = root + QStringLiteral("/restore");
    // The scan and app folders end with "/" so that a bare file name can be appended, as MakeScan
    // and Register do. The Lib folder is created because display copies of drawings are written
    // there.
    scanDir = root + QStringLiteral("/scan/");
    appDir = root + QStringLiteral("/app/");
    for (const QString& d : {storeDir, restoreDir, scanDir, appDir + QStringLiteral("Lib")})
        QDir().mkpath(d);
    DriveTable::instance().Map(QStringLiteral("S:"), storeDir);
    DriveTable::instance().Map(QStringLiteral("R:"), restoreDir);
    db = std::make_unique<TestDb>(engine);
    state.FAppDir = appDir;
    state.FIniPath = appDir + QStringLiteral("revozod.ini");
    state.FUserId = QStringLiteral("chiefadmin");
    state.FUserLevel = ulChiefAdmin;
    state.FMemberCode = 1;
    state.FDbConnected = true;
    state.FIdnDirOk = state.FHzDirOk = state.FTjbDirOk = state.FBbDirOk = true;
    rz::main = &state;
    setDialogs(&dialogs);
    // Queued draws are returned in order and unchecked against n. Once the queue is empty, n = 5
    // gives 1..4, and any n ≤ 1 gives 0.
    SetRandomGenerator([this](int n) {
        if (draws.empty())
            return n > 1 ? 1 + (std::rand() % (n - 1)) : 0;
        const int v = draws.front();
        draws.pop_front();
        return v;
    });
    SetClock(QDateTime(QDate(2006, 12, 20), QTime(15, 30, 15)));
}

BookArchive::~BookArchive()
{
    setClock({});
    SetRandomGenerator({});
    setDialogs(nullptr);
    // The pointer is cleared here because it refers to the member state, which is destroyed after
    // this body.
    rz::main = nullptr;
    db.reset();
}

QString BookArchive::MakeScan(const QString& name, int width, int height) const
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(40, 90, 200));
    const QString path = scanDir + name;
    img.save(path, "JPG");
    return path;
}

void BookArchive::WriteSettings(TBookKind kind) const
{
    IniFile ini(state.FIniPath);
    const QString s = BookKindInfo(kind).code;
    ini.WriteString(s, QStringLiteral("savedir"), saveDir());
    ini.WriteString(s, QStringLiteral("redir"), reDir());
    ini.WriteString(s, QStringLiteral("opendir"), scanDir);
}

void BookArchive::SetClock(const QDateTime& at)
{
    setClock([at] { return at; });
}

int BookArchive::Count(const QString& sql)
{
    QSqlQuery q(module->QuorDB.db());
    if (!q.exec(sql))
        throw Error(sql);
    // A failed query throws with its SQL text. A query that returns no row counts as 0.
    return q.next() ? q.value(0).toInt() : 0;
}

QStringList BookArchive::Rows(const QString& sql)
{
    QSqlQuery q(module->QuorDB.db());
    if (!q.exec(sql))
        throw Error(sql);
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << q.value(i).toString();
        // Each row becomes one text such as "2006|12|결의".
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString BookArchive::Stored(const QString& relative) const
{
    return NativePath(saveDir() + relative);
}

int BookArchive::Register(TBookKind kind, const QStringList& scans, const QString& sdate)
{
    std::vector<TBookScan> list;
    for (const QString& s : scans) {
        MakeScan(s);
        list.push_back({scanDir, s});
    }
    TBookRow book;
    book.sdate = sdate;
    book.kname = QStringLiteral("K-1");
    book.bname = QStringLiteral("서류");
    book.zname = QStringLiteral("지구");
    // Every scan is made first, so the registration has real files to store.
    return RegisterBook(kind, saveDir(), book, state.FMemberCode, list, book.zname);
}

} // namespace rz::test
