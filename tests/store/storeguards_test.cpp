// A book's move to another year (its pages moved within the store by one action) under two
// things another process or a kill may do to it: the new folder moved away after the first
// page went in is seen at the very next page, and the start after a kill in the middle puts a
// page back into the store only where a row still names its old place (each page's line in the
// record says it was a stored file, not a loose scan).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include <unistd.h>

#include "books/bookfile.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "support/testdb.h"

namespace rz {
namespace {

const TBookKind kBook = TBookKind::Idn;

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Every file under folder (hidden ones too), native paths -> bytes.
std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = QFileInfo(it.next()).absoluteFilePath();
        files[f] = Read(f);
    }
    return files;
}

// The pages' rows: number, folder and name.
QStringList PageRows()
{
    Query q(module->QuorDB);
    q.AddLine("select fcode, path, name from c_idnfile order by fcode");
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next())
        rows << QString("%1 %2%3").arg(q.AsInteger("fcode")).arg(q.AsString("path"), q.AsString("name"));
    return rows;
}

// An archive laid out as the killed clients of StoreCrash lay it out (root/store/,
// root/restore/, root/intent; the scanning folder beside it), holding one book of three pages
// registered in 2006.
class BookGuards : public test::EngineTest {
protected:
    test::TestDb db{GetParam()};
    QTemporaryDir dir;
    QString root, store, restore, intents, scans, outside;
    int xcode = 0;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        root = dir.path() + "/archive";
        store = root + "/store/";
        restore = root + "/restore/";
        intents = root + "/intent";
        scans = dir.path() + "/scan";
        outside = dir.path() + "/outside";
        for (const QString& d : {store, restore, scans, outside})
            QDir().mkpath(d);
        RegisterBookStoreRows();
        SetStoreIntentPlace({intents,
                             [this](const QString&) { return TStoreFolders{store, restore, {scans}}; },
                             RegisteredStoreRows});
        SetStoreSleep([](int) {});
        std::vector<TBookScan> list;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QString("p%1.jpg").arg(i);
            QFile f(scans + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("page " + name.toUtf8() + QByteArray(100 * i, 'a'));
            list.push_back({scans + "/", name});
        }
        TBookRow book;
        book.sdate = "2006";
        book.kname = "K-1";
        book.bname = "서류";
        xcode = RegisterBook(kBook, store, book, 12, list, QString());
    }
    void TearDown() override
    {
        SetStoreHooks(nullptr);
        SetStoreSleep({});
        SetStoreIntentPlace({});
    }

    // The book moved to year (EditBook, as 수정 with a new 연도 moves it).
    void MoveBookTo(const QString& year)
    {
        Query q(module->QuorDB);
        TBookRow book;
        ASSERT_TRUE(LoadBook(kBook, q, xcode, book));
        book.sdate = year;
        EditBook(kBook, store, book);
    }
    // The stored place of page n in the year's folder.
    QString PagePlace(const QString& year, const QString& name) const
    {
        return QDir::cleanPath(store + year + "/" + QString::number(xcode) + "/" + name);
    }
};

// The book's new year folder moved out of the store with a link left at its name right after
// the first page went into it: the next page's move sees it and the action stops there. No page
// after the first is put where the folder went, the first comes back, the rows keep the old
// year, and the message names the folder, where it went, and the one page put back.
TEST_P(BookGuards, AFolderMovedAwayAfterABooksFirstPageStopsTheMoveAtTheNextPage)
{
    const std::map<QString, QByteArray> before = FilesUnder(store);
    ASSERT_EQ(before.size(), 3u);
    const QStringList rows = PageRows();
    QStringList moved;     // the pages the action moved (their sources)
    QString folder, away;  // the new folder as resolved, and where it went
    int laterIn = 0;       // pages put where the folder went, after it went
    TStoreHooks hooks;
    hooks.beforeMove = [&](const QString& from, const QString& to) {
        moved << QDir::cleanPath(from);
        if (folder.isEmpty())
            folder = QFileInfo(QFileInfo(to).path()).canonicalFilePath();
    };
    hooks.step = [&](TStoreStep step, int n) {
        if (step != TStoreStep::Moved)
            return;
        if (n == 1) {
            away = outside + "/moved";
            ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(away).constData()), 0);
            ASSERT_EQ(::symlink(QFile::encodeName(away).constData(), QFile::encodeName(folder).constData()), 0);
        } else {
            ++laterIn;
        }
    };
    SetStoreHooks(&hooks);
    QString message;
    try {
        MoveBookTo("2007");
    } catch (const Error& e) {
        message = e.message();
    }
    SetStoreHooks(nullptr);
    ASSERT_FALSE(away.isEmpty()) << message.toStdString();
    EXPECT_EQ(laterIn, 0);
    ASSERT_EQ(moved.size(), 1) << message.toStdString();
    EXPECT_EQ(message.toStdString(),
              ("작업 도중에 저장 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n" + folder + "\n→ "
               + QFileInfo(away).canonicalFilePath() + "\n파일은 원래 위치로 되돌렸습니다: " + moved.front())
                  .toStdString());
    EXPECT_EQ(PageRows(), rows);
    EXPECT_TRUE(FilesUnder(away).empty());
    ASSERT_TRUE(QFile::remove(folder)); // the link
    EXPECT_EQ(FilesUnder(store), before);
    EXPECT_TRUE(QDir(intents).entryList({"*.intent"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A client killed during the book's move to another year, after two of its three pages moved;
// before it starts again someone removes page 1's row. The start undoes the move (it was never
// committed): page 2 goes back to its old place, which its row names; page 1 was a stored file
// (not a loose scan that goes back as it came) whose old place no row names any more, so it
// stays where the move left it, the box says so, and the record is set aside. The client is
// StoreCrash's own (StoreCrashClient.Client, its "page-year" work ended at a step).
TEST_P(BookGuards, ABooksMoveKilledMidwayPutsAPageBackOnlyWhereARowNamesIt)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RZ_CRASH_DB", db.dbDir);
    env.insert("RZ_CRASH_ROOT", root);
    env.insert("RZ_CRASH_SCANS", scans);
    env.insert("RZ_CRASH_ACTION", "0");
    env.insert("RZ_CRASH_STEP", "moved");
    env.insert("RZ_CRASH_COUNT", "2");
    env.insert("RZ_CRASH_FAIL", "0");
    env.insert("RZ_CRASH_WORK", "page-year 2007");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StoreCrashClient.Client"});
    ASSERT_TRUE(client.waitForFinished(120000));
    ASSERT_EQ(client.exitStatus(), QProcess::CrashExit) << "the client ran to its end:\n"
                                                        << client.readAll().toStdString();

    Query q(module->QuorDB);
    const std::vector<TBookPage> pages = LoadBookPages(kBook, q, xcode);
    ASSERT_EQ(pages.size(), 3u);
    std::map<int, QByteArray> bytes;
    for (const TBookPage& p : pages)
        bytes[p.fcode] = Read(PagePlace(p.fcode == 3 ? "2006" : "2007", p.name));
    ASSERT_EQ(bytes[1].left(11), "page p1.jpg");
    ASSERT_EQ(bytes[2].left(11), "page p2.jpg");
    ASSERT_EQ(bytes[3].left(11), "page p3.jpg");
    db.Exec(QString("delete from c_idnfile where xcode = %1 and fcode = 1").arg(xcode));

    const QStringList records = QDir(intents).entryList({"*.intent"}, QDir::Files);
    ASSERT_EQ(records.size(), 1);
    const QString text = RecoverStoreActions(module->QuorDB);
    const QString one = PagePlace("2007", pages[0].name), two = PagePlace("2006", pages[1].name);
    EXPECT_EQ(text.toStdString(),
              ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n"
               "이동결의서 수정: 저장되지 않은 작업입니다. 파일 1개를 원래 위치로 되돌렸습니다. 저장 폴더의 원래 위치를 "
               "가리키는 행이 없어 파일 1개는 그대로 두었습니다.\n  "
               + two + "\n  " + one + " (저장 폴더의 원래 위치를 가리키는 행이 없어 그대로 두었습니다: "
               + PagePlace("2006", pages[0].name) + ")\n  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: "
               + intents + "/" + records.front() + ".set-aside")
                  .toStdString());
    EXPECT_EQ(Read(one), bytes[1]);
    EXPECT_EQ(Read(PagePlace("2006", pages[0].name)), "<none>");
    EXPECT_EQ(Read(two), bytes[2]);
    EXPECT_EQ(Read(PagePlace("2007", pages[1].name)), "<none>");
    EXPECT_EQ(Read(PagePlace("2006", pages[2].name)), bytes[3]);
    EXPECT_TRUE(QDir(intents).entryList({"*.intent"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(intents + "/" + records.front() + ".set-aside"));
    EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
}

RZ_INSTANTIATE_ENGINES(BookGuards);

} // namespace
} // namespace rz
