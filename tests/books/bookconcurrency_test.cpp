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
            // Refused after every retry: said in the system's words, the scan left where it was.
            EXPECT_EQ(e.message().toStdString(), PageNotAddedText(scans.absoluteFilePath(name)).toStdString());
            EXPECT_TRUE(QFile::exists(scans.absoluteFilePath(name)));
        }
    }
    module = old;
}

class BookConcurrency : public test::EngineTest {};

TEST_P(BookConcurrency, ClientsAddPagesToOneBook)
{
    test::BookArchive a(GetParam());
    const int book = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    const QString go = a.dir.filePath(QStringLiteral("go"));
    QList<QByteArray> contents;
    for (const TBookPage& p : LoadBookPages(TBookKind::Idn, module->TempQuery, book))
        contents << ReadAll(a.Stored(p.path + p.name));
    QList<QProcess*> clients;
    QStringList folders, outputs;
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
    {
        QFile f(go);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    for (QProcess* p : clients) {
        ASSERT_TRUE(p->waitForFinished(120000));
        const QByteArray out = p->readAll();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        delete p;
    }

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
    // Every scan in exactly one place: stored once, or still in its folder.
    QList<QByteArray> everywhere = stored;
    for (const QString& folder : folders)
        for (const QString& f : QDir(folder).entryList(QDir::Files))
            everywhere << ReadAll(folder + QLatin1Char('/') + f);
    std::sort(everywhere.begin(), everywhere.end());
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(everywhere, contents);
    // Every page a client was told it added is a page of the book.
    int told = 0;
    for (const QString& o : outputs)
        for (const QString& line : QString::fromUtf8(ReadAll(o)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(rows.contains(line)) << line.toStdString();
            ++told;
        }
    EXPECT_EQ(int(pages.size()), 3 + told);
}

RZ_INSTANTIATE_ENGINES(BookConcurrency);

} // namespace
} // namespace rz
