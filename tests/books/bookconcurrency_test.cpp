// Clients writing to one book at the same time: several processes on one database (SQLite, or a
// PostgreSQL server) and one store add pages to the same book, at its front, in its middle and
// after its end, so that every add renumbers what the others wrote. The book ends with the page
// numbers 1..n, every scan lies in exactly one place (the store under a row, or still in its
// scanning folder when its add was refused), and every page a client was told it added is there.
//
// The test program runs itself as the clients (BookConcurrencyClient.Client, which does nothing
// unless the environment names its work).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <memory>

#include "bookfixture.h"
#include "books/bookfile.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace rz {
namespace {

constexpr int kClients = 4;
constexpr int kPagesPerClient = 10;
const char* const kEnvDb = "RZ_BOOK_CLIENT_DB";
const char* const kEnvStore = "RZ_BOOK_CLIENT_STORE";
const char* const kEnvScans = "RZ_BOOK_CLIENT_SCANS";
const char* const kEnvBook = "RZ_BOOK_CLIENT_BOOK";
const char* const kEnvGo = "RZ_BOOK_CLIENT_GO";
const char* const kEnvOut = "RZ_BOOK_CLIENT_OUT";

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BookConcurrencyClient, Client)
{
    const QString db = qEnvironmentVariable(kEnvDb);
    if (db.isEmpty())
        GTEST_SKIP() << "runs only as a client of ClientsAddPagesToOneBook";
    DriveTable::instance().Map(QStringLiteral("S:"), qEnvironmentVariable(kEnvStore));
    Tmodule mod;
    mod.QuorDB.Open(db, QString());
    Tmodule* old = module;
    module = &mod;
    const int book = qEnvironmentVariableIntValue(kEnvBook);
    const QDir scans(qEnvironmentVariable(kEnvScans));
    QFile out(qEnvironmentVariable(kEnvOut));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QTextStream added(&out);

    const QString go = qEnvironmentVariable(kEnvGo);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(go) && t.elapsed() < 20000)
        QThread::msleep(1);

    int i = 0;
    for (const QString& name : scans.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name)) {
        // The front, the middle, and past the end (which goes right after the last page).
        const int position = i % 3 == 0 ? 1 : i % 3 == 1 ? 3 : 9999;
        ++i;
        try {
            const TBookPage p = AddBookPage(TBookKind::Idn, QStringLiteral("S:\\"), book, position,
                                            scans.absoluteFilePath(name), 0);
            added << p.path << p.name << '\n';
        } catch (const Error& e) {
            // Refused after every retry, or the book was taken out meanwhile: said in the
            // system's words, the scan left where it was.
            const QString m = e.message();
            EXPECT_TRUE(m == PageNotAddedText(scans.absoluteFilePath(name)) || m == ReadBackFailedText(QString::number(book)))
                << m.toStdString();
            EXPECT_TRUE(QFile::exists(scans.absoluteFilePath(name)));
        }
    }
    module = old;
}

// A book of three pages and kClients clients, each with kPagesPerClient scans of its own,
// waiting at the start line until Go().
class BookConcurrency : public test::EngineTest {
protected:
    void StartClients()
    {
        archive = std::make_unique<test::BookArchive>(GetParam());
        test::BookArchive& a = *archive;
        book = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
        go = a.dir.filePath(QStringLiteral("go"));
        for (const TBookPage& p : LoadBookPages(TBookKind::Idn, module->TempQuery, book))
            contents << ReadAll(a.Stored(p.path + p.name));
        for (int c = 0; c < kClients; ++c) {
            const QString folder = a.dir.filePath(QStringLiteral("client%1").arg(c));
            QDir().mkpath(folder);
            for (int i = 0; i < kPagesPerClient; ++i) {
                const QByteArray data = QStringLiteral("scan %1-%2").arg(c).arg(i).toUtf8();
                QFile f(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(data);
                contents << data;
            }
            folders << folder;
            outputs << a.dir.filePath(QStringLiteral("added%1").arg(c));
            auto* p = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kEnvDb, a.db->dbDir);
            env.insert(kEnvStore, a.storeDir);
            env.insert(kEnvScans, folder);
            env.insert(kEnvBook, QString::number(book));
            env.insert(kEnvGo, go);
            env.insert(kEnvOut, outputs.last());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BookConcurrencyClient.Client")});
            ASSERT_TRUE(p->waitForStarted(10000));
            clients << p;
        }
        QThread::msleep(300); // every client is waiting at the start line
    }
    void Go()
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void WaitForClients()
    {
        for (QProcess* p : clients) {
            ASSERT_TRUE(p->waitForFinished(120000));
            const QByteArray out = p->readAll();
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        }
        qDeleteAll(clients);
        clients.clear();
    }
    // The rows the clients were told they added.
    QStringList Told() const
    {
        QStringList told;
        for (const QString& o : outputs)
            told << QString::fromUtf8(ReadAll(o)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return told;
    }
    // Every scan in exactly one place: the files given (stored or restored) and what is left in
    // the clients' folders are the scans there were, each once.
    void ExpectEveryScanOnce(QList<QByteArray> placed)
    {
        for (const QString& folder : folders)
            for (const QString& f : QDir(folder).entryList(QDir::Files))
                placed << ReadAll(folder + QLatin1Char('/') + f);
        std::sort(placed.begin(), placed.end());
        QList<QByteArray> expected = contents;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(placed, expected);
    }

    std::unique_ptr<test::BookArchive> archive;
    int book = 0;
    QString go;
    QList<QByteArray> contents;
    QList<QProcess*> clients;
    QStringList folders, outputs;
};

TEST_P(BookConcurrency, ClientsAddPagesToOneBook)
{
    StartClients();
    test::BookArchive& a = *archive;
    Go();
    WaitForClients();

    // Page numbers 1..n without a gap or a twin, each row naming a file of its own.
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, book);
    QSet<QString> rows;
    QList<QByteArray> stored;
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].fcode, int(i) + 1);
        rows.insert(pages[i].path + pages[i].name);
        stored << ReadAll(a.Stored(pages[i].path + pages[i].name));
    }
    EXPECT_EQ(rows.size(), int(pages.size()));
    // Every file of the book's folder has its row.
    EXPECT_EQ(QDir(a.Stored(pages.front().path)).entryList(QDir::Files).size(), int(pages.size()));
    ExpectEveryScanOnce(stored);
    // Every page a client was told it added is a page of the book.
    const QStringList told = Told();
    for (const QString& line : told)
        EXPECT_TRUE(rows.contains(line)) << line.toStdString();
    EXPECT_EQ(int(pages.size()), 3 + int(told.size()));
}

// The book is taken out while the clients add pages to it: the take-out removes every page it
// read and no other, a page added before it goes with the book, one added after it is refused;
// no row is left of the book and no file of it stays in the store.
TEST_P(BookConcurrency, ABookTakenOutWhileClientsAddPages)
{
    StartClients();
    test::BookArchive& a = *archive;
    Go();
    // Out while the clients are at work: once a few of their pages are in.
    QElapsedTimer t;
    t.start();
    while (a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(book)) < 3 + kClients && t.elapsed() < 20000)
        QThread::msleep(1);
    int taken = 0;
    EXPECT_NO_THROW(taken = TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), book));
    WaitForClients();

    for (const char* t : {"c_idnbook", "c_idnfile", "c_idnown", "c_idnbefor", "c_idnafter"})
        EXPECT_EQ(a.Count(QString("select count(*) from %1 where xcode = %2").arg(t).arg(book)), 0) << t;
    const QString folder = QString("2006\\%1\\").arg(book);
    EXPECT_TRUE(QDir(a.Stored(folder)).entryList(QDir::Files).isEmpty());
    QList<QByteArray> restored;
    for (const QString& f : QDir(a.restoreDir).entryList(QDir::Files))
        restored << ReadAll(a.restoreDir + QLatin1Char('/') + f);
    EXPECT_EQ(restored.size(), taken);
    ExpectEveryScanOnce(restored);
    // What the clients were told they added went out with the book.
    EXPECT_EQ(3 + int(Told().size()), taken);
}

RZ_INSTANTIATE_ENGINES(BookConcurrency);

} // namespace
} // namespace rz
