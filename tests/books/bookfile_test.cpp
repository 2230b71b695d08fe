// Naming rules, statements and store writes of the book unit, on every kind.
#include <QDir>
#include <algorithm>
#include <functional>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>

#include "bookfixture.h"
#include "books/bookfile.h"
#include "common/c8lib.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/backslashscans.h"
#include "support/outsidefile.h"
#include "support/testdb.h"

using namespace rz;
using namespace rz::test;

class BookRegister : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookRegister);
class BookPages : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookPages);
class BookEdit : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookEdit);
class BookWaiting : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookWaiting);

namespace {

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Each token is the fixed moment's twelve digits followed by the three draws written without
// padding, taken from the archive's draws list in order: 061220153015 with 7, 12 and 3 gives
// "0612201530157123".
TEST(BookNaming, TokenIsTheMomentAndThreeDraws)
{
    BookArchive a;
    a.draws = {7, 12, 3};
    EXPECT_EQ(NewRegCode(), QStringLiteral("0612201530157123"));
    a.draws = {0, 1, 0, 1, 1};   // zero draws are drawn again
    // Of 0, 1, 0, 1, 1 the two zeros are skipped, leaving 1, 1 and 1, so the token is fifteen
    // characters long and ends in "111".
    EXPECT_EQ(NewRegCode(), QStringLiteral("061220153015111"));
    a.draws = {998, 998, 98};
    const QString longest = NewRegCode();
    // Twelve digits of moment plus 3 + 3 + 2 digits of the largest draws (998, 998, 98) make 20,
    // the longest a token can be.
    EXPECT_EQ(longest.size(), 20);
    EXPECT_EQ(longest, QStringLiteral("06122015301599899898"));
    // The three draws are taken below 999, 999 and 99.
    std::vector<int> ranges;
    // The generator is handed the exclusive bound of each draw; returning 1 every time lets the
    // test record the three bounds without caring about the token it builds.
    SetRandomGenerator([&](int n) {
        ranges.push_back(n);
        return 1;
    });
    NewRegCode();
    EXPECT_EQ(ranges, std::vector<int>({999, 999, 99}));
}

TEST(BookNaming, FoldersAndNames)
{
    // Idn, Bb and Tjb books share one layout, the date text then the book number; an Hz book uses
    // its zone name instead, trailing blank kept, so 123 does not appear in its folder.
    EXPECT_EQ(BookFolder(TBookKind::Idn, "2006", 123), QStringLiteral("2006\\123\\"));
    EXPECT_EQ(BookFolder(TBookKind::Bb, "2006", 123), QStringLiteral("2006\\123\\"));
    EXPECT_EQ(BookFolder(TBookKind::Tjb, "20061220", 123), QStringLiteral("20061220\\123\\"));
    EXPECT_EQ(BookFolder(TBookKind::Hz, "2006", 123, "동부 "), QStringLiteral("2006\\동부 \\"));

    // A register name is book, underscore, page padded to three digits and the scan's own
    // extension with its case kept; the pair 43, 87 is appended as "_4387" only when the fourth
    // argument is true.
    EXPECT_EQ(RegisterPageName(123, 1, "a.jpg", false), QStringLiteral("123_001.jpg"));
    EXPECT_EQ(RegisterPageName(123, 2, "b.JPG", true, 43, 87), QStringLiteral("123_002_4387.JPG"));
    const QDateTime at(QDate(2006, 12, 20), QTime(15, 30, 15));
    // A stamped name puts the moment and the pair after the page; the page is padded only when the
    // third argument is true (7 stays "7", 4 becomes "004"), and both results end in ".jpg".
    EXPECT_EQ(StampedPageName(123, 7, false, at, 43, 87), QStringLiteral("123_7_0612201530154387.jpg"));
    EXPECT_EQ(StampedPageName(123, 4, true, at, 43, 87), QStringLiteral("123_004_0612201530154387.jpg"));
    EXPECT_EQ(RestoreFileName("123_001.jpg"), QStringLiteral("re_123_001.jpg"));

    // The extension check depends on the kind: Idn takes "a.TIF" but refuses the mixed-case
    // "a.Jpg", while Hz refuses tif and takes bmp.
    EXPECT_TRUE(IsImageFileName(TBookKind::Idn, "a.TIF"));
    EXPECT_FALSE(IsImageFileName(TBookKind::Idn, "a.Jpg"));
    EXPECT_FALSE(IsImageFileName(TBookKind::Hz, "a.tif"));
    EXPECT_TRUE(IsImageFileName(TBookKind::Hz, "a.bmp"));

    // Traced for a five-page book: a nonzero first argument wins but is held to one past the end
    // (9 becomes 6), a zero first argument falls back to the second (3), and both zero place the
    // page after the last, 6.
    EXPECT_EQ(PageAddPosition(0, 3, 5), 3);
    EXPECT_EQ(PageAddPosition(9, 3, 5), 6);
    EXPECT_EQ(PageAddPosition(5, 0, 5), 5);
    EXPECT_EQ(PageAddPosition(0, 0, 5), 6);
}

TEST_P(BookRegister, IdnBookStoresPagesInListOrder)
{
    BookArchive a(GetParam());
    // Three scans with mixed extension case; the rows below show that list order becomes page
    // order and that each stored name keeps its scan's extension as written.
    const int xcode = a.Register(TBookKind::Idn, {"a.jpg", "b.JPG", "c.tif"});
    const QString folder = QStringLiteral("2006\\%1\\").arg(xcode);
    EXPECT_EQ(a.Rows(QString("select fcode, xkind, gkind, path, name from c_idnfile where xcode = %1 order by fcode").arg(xcode)),
              QStringList({QString("1|0|0|%1|%2_001.jpg").arg(folder).arg(xcode),
                           QString("2|0|0|%1|%2_002.JPG").arg(folder).arg(xcode),
                           QString("3|0|0|%1|%2_003.tif").arg(folder).arg(xcode)}));
    // The three files were moved, not copied: the book folder holds three and the scanning folder
    // is left empty.
    EXPECT_EQ(FilesIn(a.Stored(folder)).size(), 3);
    EXPECT_TRUE(FilesIn(a.scanDir).isEmpty());
    // Beside the fixture's sdate, kname and bname, the row records member 1 and the fixed moment
    // as idate 20061220 and itime 1530.
    EXPECT_EQ(a.Rows(QString("select sdate, kname, bname, iuser, idate, itime from c_idnbook where xcode = %1").arg(xcode)),
              QStringList({QStringLiteral("2006|K-1|서류|1|20061220|1530")}));
    // The book waits.
    EXPECT_EQ(LoadWaitingBooks(TBookKind::Idn, module->TempQuery, 0, 1), std::vector<int>({xcode}));
}

TEST_P(BookRegister, TakenNameGetsRandomPairs)
{
    BookArchive a(GetParam());
    // Book numbers are known in advance on a fresh table: the first book is 1.
    QDir().mkpath(a.Stored("2006\\1\\"));
    // A file already lying under page 2's register name forces the naming to draw a pair for that
    // page.
    QFile f(a.Stored("2006\\1\\1_002.JPG"));
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    // The first three draws go to the registration token, so 43 and 87 remain for the pair that
    // turns 1_002.JPG into 1_002_4387.JPG.
    a.draws = {5, 5, 5, 43, 87};
    const int xcode = a.Register(TBookKind::Idn, {"a.jpg", "b.JPG"});
    // The expected name rests on the book being number 1, so the test stops here if the fresh
    // table numbers from elsewhere.
    ASSERT_EQ(xcode, 1);
    EXPECT_EQ(a.Rows("select name from c_idnfile where fcode = 2"), QStringList({"1_002_4387.JPG"}));
}

TEST_P(BookRegister, EachKindWritesItsOwnColumns)
{
    BookArchive a(GetParam());
    struct Case {
        TBookKind kind;
        QString sdate;
        QString pageQuery;
        QString expected;   // first page row (%1 = book)
    };
    // Expected first-page rows: Hz pages go into the zone folder "2006\지구\" with every
    // classification column at zero, Tjb keeps the full date in its folder with jcode 0, and Bb
    // names its file like an Idn page.
    const Case cases[] = {
        {TBookKind::Hz, "2006", "select fcode, xkind, zcode1, zcode2, ct1, ct2, path from c_hzfile", "1|0|0|0|0|0|2006\\지구\\"},
        {TBookKind::Tjb, "20061220", "select fcode, xkind, jcode, fpath from c_tjbfile", "1|0|0|20061220\\%1\\"},
        {TBookKind::Bb, "2006", "select fcode, bkind, fpath, fname from c_bbfile", "1|0|2006\\%1\\|%1_001.jpg"},
    };
    for (const Case& c : cases) {
        // Each kind gets its own pair of draws for its registration.
        a.draws = {43, 87};
        const int xcode = a.Register(c.kind, {"p1.jpg", "p2.jpg"}, c.sdate);
        const QStringList rows = a.Rows(c.pageQuery + QString(" where xcode = %1 order by fcode").arg(xcode));
        ASSERT_EQ(rows.size(), 2) << BookKindInfo(c.kind).code.toStdString();
        // The %1 in the expected text is swapped for the book number afterwards, since xcode is
        // known only once the book is registered.
        EXPECT_EQ(rows[0], QString(c.expected).replace("%1", QString::number(xcode)));
    }
    // hz names carry the time stamp and two pairs.
    const QStringList hzNames = a.Rows("select name from c_hzfile order by fcode");
    // Hz names are stamped with the page unpadded, so the first page of book 1 begins "1_1_" and
    // the moment follows.
    EXPECT_TRUE(hzNames[0].startsWith("1_1_061220153015")) << hzNames[0].toStdString();
    EXPECT_TRUE(hzNames[0].endsWith(".jpg"));
    // tjb book row keeps its sequence number column.
    EXPECT_EQ(a.Count("select count(*) from c_tjbbook where scode = 0"), 1);

    // Every value of a book row in its own column, with the member and the moment of the register.
    struct BookCase {
        TBookKind kind;
        TBookRow row;
        QString query;
        QString expected;
    };
    // Three filled rows check that each book value lands in its own column; the values are
    // distinct (3, 4, 5, 6 for the counts, 12.5 for the area) so any swapped column shows.
    TBookRow idn, tjb, hz;
    idn.sdate = "2007";
    idn.kname = "K-7";
    idn.bname = QStringLiteral("결의서 묶음");
    tjb.sdate = "20070102";
    tjb.kname = QStringLiteral("제7호");
    tjb.scode = 9;
    tjb.bname = QStringLiteral("보증서");
    hz.sdate = "2007";
    hz.edate = "20070501";
    hz.zname = QStringLiteral("동부");
    hz.xarea = 12.5;
    hz.jbct = 3;
    hz.jact = 4;
    hz.obct = 5;
    hz.oact = 6;
    const BookCase books[] = {
        {TBookKind::Idn, idn, "select sdate, kname, bname, iuser, idate, itime from c_idnbook",
         QStringLiteral("2007|K-7|결의서 묶음|7|20061220|1530")},
        {TBookKind::Tjb, tjb, "select sdate, kname, scode, bname, iuser, idate, itime from c_tjbbook",
         QStringLiteral("20070102|제7호|9|보증서|7|20061220|1530")},
        {TBookKind::Hz, hz, "select sdate, edate, zname, xarea, jbct, jact, obct, oact, iuser, idate, itime from c_hzbook",
         QStringLiteral("2007|20070501|동부|12.5|3|4|5|6|7|20061220|1530")},
    };
    for (const BookCase& b : books) {
        const QString scan = QStringLiteral("book_%1.jpg").arg(BookKindInfo(b.kind).code);
        a.MakeScan(scan);
        // Member 7 is passed here and appears as iuser in every expected row; the zone name
        // argument is b.row.zname, which only the Hz row sets.
        const int xcode = RegisterBook(b.kind, a.saveDir(), b.row, 7, {{a.scanDir, scan}}, b.row.zname);
        EXPECT_EQ(a.Rows(b.query + QString(" where xcode = %1").arg(xcode)), QStringList({b.expected}))
            << BookKindInfo(b.kind).code.toStdString();
    }
}

TEST_P(BookRegister, FailedMoveLeavesNoRowAndEveryScanInPlace)
{
    BookArchive a(GetParam());
    std::vector<TBookScan> scans;
    // Six scans, s1.jpg to s6.jpg, in the one scanning folder.
    for (int i = 1; i <= 6; ++i) {
        const QString n = QString("s%1.jpg").arg(i);
        a.MakeScan(n);
        scans.push_back({a.scanDir, n});
    }
    // The fifth scan vanishes before its move.
    QFile::remove(a.scanDir + "s5.jpg");
    TBookRow book;
    book.sdate = "2006";
    book.bname = "x";
    try {
        // Registration stops at s5 with an error naming that scan; no book or page row is kept and
        // the scans moved before s5 are put back, so the folder shows the other five.
        RegisterBook(TBookKind::Idn, a.saveDir(), book, 1, scans);
        FAIL() << "registration reported success";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("s5.jpg")) << e.message().toStdString();
    }
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 0);
    EXPECT_EQ(a.Count("select count(*) from c_idnfile"), 0);
    EXPECT_EQ(FilesIn(a.scanDir), QStringList({"s1.jpg", "s2.jpg", "s3.jpg", "s4.jpg", "s6.jpg"}));
    // A retry after the scan is back stores one book with every page.
    a.MakeScan("s5.jpg");
    // pop_back drops s6 from the list and its file is removed, so the retry registers exactly s1
    // to s5.
    scans.pop_back();
    QFile::remove(a.scanDir + "s6.jpg");
    std::vector<int> progress;
    const int xcode = RegisterBook(TBookKind::Idn, a.saveDir(), book, 1, scans, QString(),
                                   [&](int p) { progress.push_back(p); });
    // Progress starts at 0 and rises by 100 / 5 = 20 for each of the five stored scans.
    EXPECT_EQ(progress, std::vector<int>({0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 1);
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(xcode)), 5);
}

// A listed name holding a backslash, or the text of a name or folder that is not UTF-8, as a
// page of a new book or a page added to a book, is refused before anything is written or moved.
// The name that truly holds U+FFFD beside "bad\xff.jpg" is registered as itself.
TEST_P(BookRegister, AScanNameThatCannotBeRegisteredIsRefusedBeforeAnythingMoves)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"p1.jpg"});
    // Each refused pick carries its path and the message expected for it; Untouched later checks
    // that none of these files was moved or changed.
    const RefusedScans scans(a.scanDir);
    a.MakeScan("good.jpg");
    const QStringList stored = FilesBelow(a.storeDir);
    TBookRow book;
    book.sdate = "2006";
    book.bname = "x";
    for (const RefusedPick& r : scans.refused) {
        const QString& path = r.path;
        // The path is split just after its last slash into folder (slash kept) and file name, the
        // form RegisterBook takes; AddBookPage is given the whole path.
        const qsizetype slash = path.lastIndexOf('/') + 1;
        const struct {
            const char* what;
            std::function<void()> act;
        } actions[] = {
            {"book", [&] { RegisterBook(TBookKind::Idn, a.saveDir(), book, 1, {{a.scanDir, "good.jpg"}, {path.left(slash), path.mid(slash)}}); }},
            {"page add", [&] { AddBookPage(TBookKind::Idn, a.saveDir(), x, 1, path, 0); }},
        };
        // Both actions must answer each pick with the same message; RefusalOf returns the message
        // the action threw.
        for (const auto& act : actions)
            EXPECT_EQ(RefusalOf(act.act), r.message) << act.what << " " << path.toStdString();
    }
    // After every refusal the picked files, the good scan, the store's file list and the one-page
    // book are all as they were.
    EXPECT_TRUE(scans.Untouched());
    EXPECT_TRUE(QFile::exists(a.scanDir + "good.jpg"));
    EXPECT_EQ(FilesBelow(a.storeDir), stored);
    EXPECT_EQ(a.Rows("select xcode from c_idnbook"), QStringList({QString::number(x)}));
    EXPECT_EQ(a.Rows("select fcode, name from c_idnfile"), QStringList({"1|1_001.jpg"}));

    // The name that truly holds U+FFFD is registered as page 2; its stored file is then found by
    // its row's name and compared byte for byte with that scan.
    const int y = RegisterBook(TBookKind::Idn, a.saveDir(), book, 1,
                               {{a.scanDir, "good.jpg"}, {scans.undecodable.folder, "bad\uFFFD.jpg"}});
    const QStringList now = FilesBelow(a.storeDir);
    ASSERT_EQ(now.size(), stored.size() + 2);
    const QStringList pages = a.Rows(QString("select fcode, name from c_idnfile where xcode = %1 order by fcode").arg(y));
    ASSERT_EQ(pages.size(), 2);
    // The second field of a "fcode|name" row is the stored file name.
    const QString second = pages[1].section('|', 1);
    const auto page = std::find_if(now.begin(), now.end(), [&](const QString& f) { return f.endsWith("/" + second); });
    ASSERT_NE(page, now.end());
    EXPECT_EQ(BytesOf(QDir(a.storeDir).filePath(*page)), scans.undecodable.twinData);
    // The real U+FFFD file has left the scanning folder, while the undecodable pick beside it
    // stays untouched.
    EXPECT_FALSE(QFile::exists(scans.undecodable.twin));
    EXPECT_TRUE(scans.Untouched());
}

TEST_P(BookRegister, ReadBackOfTwoRowsFailsWithTheToken)
{
    BookArchive a(GetParam());
    // These draws make the token "0612201530157123", and the row inserted beforehand carries that
    // same regcode, so reading the new book back by its token finds two rows.
    a.draws = {7, 12, 3};
    a.db->Exec("insert into c_idnbook(sdate, regcode) values ('2006', '0612201530157123')");
    a.MakeScan("a.jpg");
    TBookRow book;
    book.sdate = "2006";
    try {
        RegisterBook(TBookKind::Idn, a.saveDir(), book, 1, {{a.scanDir, "a.jpg"}});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), ReadBackFailedText("0612201530157123"));
    }
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 1);   // only the other client's row
    EXPECT_TRUE(QFile::exists(a.scanDir + "a.jpg"));
}

TEST_P(BookRegister, AStoredPageIsNeverTakenIntoAnotherBook)
{
    BookArchive a(GetParam());
    const int first = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, first);
    const QString folder = a.Stored(pages[0].path);   // the scanning folder browsed into the store
    // Page 2's file, picked by its full path for the page add below.
    const QString held = folder + QLatin1Char('/') + pages[1].name;
    const QStringList storedRows = a.Rows("select * from c_idnfile order by xcode, fcode");

    // Registration of that folder: refused before anything moves, the file named.
    TBookRow book;
    book.sdate = "2006";
    book.bname = "x";
    try {
        // Both listed scans lie in the store under rows of the first book; the refusal names the
        // first of them.
        RegisterBook(TBookKind::Idn, a.saveDir(), book, 1, {{folder + "/", pages[0].name}, {folder + "/", pages[1].name}});
        ADD_FAILURE() << "registration took stored pages";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), StoredSourceText(folder + "/" + pages[0].name));
    }
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 1);
    // A page add picking a stored page: refused the same way.
    const int second = a.Register(TBookKind::Idn, {"3.jpg"});
    try {
        AddBookPage(TBookKind::Idn, a.saveDir(), second, 1, held, 0);
        ADD_FAILURE() << "page add took a stored page";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), StoredSourceText(held));
    }
    // The first book is whole: its rows, its files, and it can still be taken out.
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(second)), 1);
    EXPECT_EQ(a.Rows(QString("select * from c_idnfile where xcode = %1 order by fcode").arg(first)), storedRows);
    for (const TBookPage& p : pages)
        EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name)));
    // Taking the first book out returns 2, its pages moved, showing its rows and files survived
    // both refused attempts.
    EXPECT_EQ(TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), first), 2);

    // A loose scan lying in the store's folders (no row holds it) is taken as any scan is.
    const QString loose = folder + "/loose.jpg";
    // MakeScan returns the new scan's path; renaming moves it into the book folder with no row
    // naming it, so it is accepted as page 2 of the second book.
    QFile::rename(a.MakeScan("loose.jpg"), loose);
    EXPECT_EQ(AddBookPage(TBookKind::Idn, a.saveDir(), second, 2, loose, 0).fcode, 2);
}

TEST_P(BookRegister, AZoneNameIsOneFolderLevelInsideTheStore)
{
    BookArchive a(GetParam());
    a.MakeScan("a.jpg");
    TBookRow book;
    book.sdate = "2006";
    // Each name climbs out, splits into levels, names a drive, is a lone dot, or, as "동부.. ", has
    // dots before a trailing blank; every one gets the same zone message.
    const QString bad[] = {"..", "..\\..\\outside", "a\\b", "a/b", "C:x", ".", "동부.. "};
    for (const QString& zone : bad) {
        // The row carries the trimmed name while the last argument passes the name as written.
        book.zname = zone.trimmed();
        try {
            RegisterBook(TBookKind::Hz, a.saveDir(), book, 1, {{a.scanDir, "a.jpg"}}, zone);
            ADD_FAILURE() << zone.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), ZoneNameRefusedText()) << zone.toStdString();
        }
        EXPECT_FALSE(IsFolderLevel(zone)) << zone.toStdString();
    }
    EXPECT_EQ(a.Count("select count(*) from c_hzbook"), 0);
    EXPECT_TRUE(QFile::exists(a.scanDir + "a.jpg"));
    // Still four entries in the fixture's directory: a refused name that had made a folder beside
    // the store would raise the count.
    EXPECT_EQ(QDir(a.dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);   // nothing beside the store

    // A good name (blanks and all) is one level; a book edit to a bad one changes nothing.
    EXPECT_TRUE(IsFolderLevel("동부 1지구 "));
    // The Hz book gets the fixture's zone "지구", checked below after the refused edit.
    const int x = a.Register(TBookKind::Hz, {"p.jpg"});
    const QStringList rows = a.Rows("select * from c_hzfile");
    TBookRow edited;
    edited.xcode = x;
    edited.sdate = "2006";
    edited.zname = "..";
    edited.xarea = 1;
    // Editing to ".." throws, and both the page rows and the stored zone name stay as they were.
    EXPECT_THROW(EditBook(TBookKind::Hz, a.saveDir(), edited, ".."), Error);
    EXPECT_EQ(a.Rows("select * from c_hzfile"), rows);
    EXPECT_EQ(a.Rows("select zname from c_hzbook"), QStringList({"지구"}));
    // A zone name stored by an older client that climbs out or splits into levels: a page add
    // refuses it with the window's message and changes nothing.
    const QString src = a.MakeScan("n.jpg");
    for (const char* stored : {"..\\..\\outside", "a\\b"}) {
        // Writes each bad zone straight into the book row, past the checks RegisterBook and
        // EditBook make.
        a.db->Exec(QString("update c_hzbook set zname = '%1'").arg(stored));
        try {
            AddBookPage(TBookKind::Hz, a.saveDir(), x, 2, src, 0);
            ADD_FAILURE() << stored;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), ZoneNameRefusedText()) << stored;
        }
        EXPECT_TRUE(QFile::exists(src)) << stored;
        EXPECT_EQ(a.Rows("select * from c_hzfile"), rows) << stored;
    }
}

TEST(BookStoreFolder, TheStoreUnitRefusesAFolderThatClimbsOut)
{
    BookArchive a;
    // Refused folders: a leading climb, a climb behind a name, a ".. " part, a rooted path, a
    // drive path and a climb written with forward slashes.
    for (const QString folder : {"..\\x\\", "2006\\..\\..\\x\\", "2006\\.. \\", "\\abs\\", "C:\\x\\", "2006/../../x/"}) {
        EXPECT_FALSE(StoreFolderInside(folder)) << folder.toStdString();
        try {
            MakeStoreFolder(a.saveDir(), folder);
            ADD_FAILURE() << folder.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), StoreFolderRefusedText(folder));
        }
        const QString scan = a.MakeScan("s.jpg");
        // The store unit's own move refuses the same folders, and the scan is checked to be still
        // where MakeScan put it.
        TStoreUnit unit(module->QuorDB);
        EXPECT_THROW(unit.MoveToFreeName(scan, a.saveDir(), folder, "s.jpg", [](const QString& n) { return "x" + n; }, {}),
                     Error);
        EXPECT_TRUE(QFile::exists(scan));
    }
    // Dots inside a name are no climb, a plain year and book folder passes, and an empty folder is
    // accepted.
    for (const QString folder : {"2006\\동부..지구\\", "2006\\123\\", ""})
        EXPECT_TRUE(StoreFolderInside(folder)) << folder.toStdString();
    // Four entries again, as in the zone test: no refused folder was made beside the store.
    EXPECT_EQ(QDir(a.dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
}

namespace {

// A book of five pages with rows hanging on pages 2 to 5.
int FivePageIdnBook(BookArchive& a)
{
    // Pages 1 to 5; the owner and address rows for pages 2 to 5 carry the page number in oname and
    // juso1 (o2..o5, 2..5), so after any renumbering each row still shows which page it came from.
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
    for (int p = 2; p <= 5; ++p) {
        a.db->Exec(QString("insert into c_idnown(xcode, fcode, oname, oreg) values (%1, %2, 'o%2', '')").arg(x).arg(p));
        a.db->Exec(QString("insert into c_idnbefor(xcode, fcode, zipcode, san, juso1, juso2) values (%1, %2, '41110', 0, %2, 0)").arg(x).arg(p));
    }
    return x;
}

} // namespace

TEST_P(BookPages, AddInTheMiddleRenumbersEveryTable)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    const QString src = a.MakeScan("new.bmp");
    a.draws = {43, 87};
    // Adding at 3 with kind 2 shifts old pages 3..5 to 4..6 and carries their owner and address
    // rows along: o3 lands on 4 and o5 on 6, while o2 stays on 2.
    const TBookPage p = AddBookPage(TBookKind::Idn, a.saveDir(), x, 3, src, 2);
    EXPECT_EQ(p.fcode, 3);
    // Added pages get a stamped name with the page unpadded and ".jpg" even though the scan is a
    // .bmp; 43 and 87 give the pair.
    EXPECT_EQ(p.name, QString("%1_3_0612201530154387.jpg").arg(x));
    EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name)));
    EXPECT_EQ(a.Rows(QString("select fcode, xkind from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1|0", "2|0", "3|2", "4|0", "5|0", "6|0"}));
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_idnown where xcode = %1 order by fcode").arg(x)),
              QStringList({"2|o2", "4|o3", "5|o4", "6|o5"}));
    EXPECT_EQ(a.Rows(QString("select fcode, juso1 from c_idnbefor where xcode = %1 order by fcode").arg(x)),
              QStringList({"2|2", "4|3", "5|4", "6|5"}));
}

TEST_P(BookPages, AddedTjbPageKeepsItsKindOutOfTheReceiptNumber)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Tjb, {"1.jpg"}, "20061220");
    // Kind 4 is given for the added page.
    AddBookPage(TBookKind::Tjb, a.saveDir(), x, 2, a.MakeScan("n.jpg"), 4);
    EXPECT_EQ(a.Rows(QString("select fcode, xkind, jcode from c_tjbfile where xcode = %1 and fcode = 2").arg(x)),
              QStringList({"2|4|0"}));
}

TEST_P(BookPages, TakeOutClosesTheGapAndAFailedMoveChangesNothing)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    // pages[1] is page 2: its file goes to the restore folder under "re_" plus its name, its owner
    // row o2 is removed, and o3..o5 move down to 2..4.
    const QString restored = TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[1]);
    EXPECT_EQ(restored, "re_" + pages[1].name);
    EXPECT_TRUE(QFile::exists(a.restoreDir + "/" + restored));
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_idnown where xcode = %1 order by fcode").arg(x)),
              QStringList({"2|o3", "3|o4", "4|o5"}));
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(x)), 4);

    // Taking out the same file again puts it beside, never over, the first.
    pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    // A copy already under the restore name the next take-out would use forces a pair: draws 12
    // and 34 give "re_<name>_1234.jpg".
    QFile::copy(a.Stored(pages[0].path + pages[0].name), a.restoreDir + "/re_" + pages[0].name);
    a.draws = {12, 34};
    const QString second = TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[0]);
    // chopped(4) and right(4) split the name around its four-character ".jpg".
    EXPECT_EQ(second, "re_" + pages[0].name.chopped(4) + "_1234" + pages[0].name.right(4));

    // A page whose file vanished: no row changes.
    pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    // The file of the current page 2 is deleted while its row stays, so the take-out must fail
    // before touching a row.
    QFile::remove(a.Stored(pages[1].path + pages[1].name));
    const QStringList before = a.Rows("select * from c_idnfile order by fcode");
    EXPECT_THROW(TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[1]), Error);
    EXPECT_EQ(a.Rows("select * from c_idnfile order by fcode"), before);

    // A stale list (the row names another file now) moves nothing.
    TBookPage stale = pages[2];
    // The list entry keeps page 3's number but names another file, so it no longer matches the
    // row.
    stale.name = "other.jpg";
    EXPECT_THROW(TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, stale), Error);
    EXPECT_TRUE(QFile::exists(a.Stored(pages[2].path + pages[2].name)));
}

TEST_P(BookPages, TakeOutBookMovesBackOnFailure)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    // The fourth page's file is gone: the three moved before go back, no row is deleted.
    const QString fourth = a.Stored(pages[3].path + pages[3].name);
    // Renamed aside rather than deleted, so it can be put back for the successful run below.
    QFile::rename(fourth, fourth + ".away");
    // The three files moved before the failure go back: the restore folder is empty and all five
    // page rows and the book row remain.
    EXPECT_THROW(TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x), Error);
    EXPECT_TRUE(FilesIn(a.restoreDir).isEmpty());
    EXPECT_EQ(a.Count("select count(*) from c_idnfile"), 5);
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 1);
    QFile::rename(fourth + ".away", fourth);

    std::vector<int> progress;
    EXPECT_EQ(TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x, [&](int p) { progress.push_back(p); }), 5);
    // Take-out progress has no opening 0: one step of 100 / 5 = 20 per moved page.
    EXPECT_EQ(progress, std::vector<int>({20, 40, 60, 80, 100}));
    EXPECT_EQ(FilesIn(a.restoreDir).size(), 5);
    for (const QString t : {"c_idnbook", "c_idnfile", "c_idnown", "c_idnbefor"})
        EXPECT_EQ(a.Count(QString("select count(*) from %1").arg(t)), 0) << t.toStdString();
}

// A page row whose folder or name leads out of the store (written by a damaged client): page
// out, book out and a new year refuse it with its place before anything moves, and the file
// outside stays where it is.
TEST_P(BookPages, ARowLeadingOutOfTheStoreMovesNothing)
{
    // A Place is a folder and name written into page 3's row; each Action runs one operation
    // against book x.
    struct Place { QString folder, name; };
    struct Action { const char* what; std::function<void(int x)> run; };
    BookArchive a(GetParam());
    const Action actions[] = {
        {"page out", [&](int x) { TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x,
                                              LoadBookPages(TBookKind::Idn, module->TempQuery, x)[2]); }},
        {"book out", [&](int x) { TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x); }},
        {"new year", [&](int x) {
             TBookRow edited;
             edited.xcode = x;
             edited.sdate = "2005";
             edited.kname = "K";
             EditBook(TBookKind::Idn, a.saveDir(), edited);
         }},
    };
    for (const Action& action : actions) {
        // A fresh book for each action, since the previous one was left with a bad page 3.
        const int x = FivePageIdnBook(a);
        const QString folder = QString("2006\\%1\\").arg(x);
        // Three written places: a folder climbing out, and a name climbing out with backslashes or
        // with slashes; MakeLinksOut adds places that reach the outside file through links inside
        // the store.
        std::vector<Place> places = {{"..\\outside\\", "victim.jpg"},
                                     {folder, "..\\..\\..\\outside\\victim.jpg"},
                                     {folder, "../../../outside/victim.jpg"}};
        for (const LinkedPlace& l : MakeLinksOut(a.storeDir, folder, OutsideFile(a.storeDir)))
            places.push_back({l.folder, l.name});
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(action.what) + " " + (place.folder + place.name).toStdString());
            // A fresh outside file for every place, checked untouched after the refusal.
            const OutsideFile victim(a.storeDir);
            Query q(module->QuorDB);
            // The place goes into page 3's row through bound parameters, so its backslashes and
            // dots reach the row as written.
            q.AddLine("update c_idnfile set path = :aa, name = :bb where xcode = :cc and fcode = 3");
            q.Param("aa", place.folder);
            q.Param("bb", place.name);
            q.Param("cc", x);
            q.ExecSQL();
            const QStringList rows = a.Rows("select * from c_idnfile order by xcode, fcode");
            try {
                action.run(x);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                // The message is kPlaceRefused followed by the row's folder and name exactly as
                // stored.
                EXPECT_EQ(e.message(), kPlaceRefused + place.folder + place.name);
            }
            EXPECT_TRUE(victim.Untouched());
            EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files | QDir::System).isEmpty());
            // The new-year edit would move pages into a 2005 folder; none may be made.
            EXPECT_FALSE(QDir(a.Stored("2005")).exists());
            EXPECT_EQ(a.Rows("select * from c_idnfile order by xcode, fcode"), rows);
            // The other four pages keep their files under their register names.
            for (int page : {1, 2, 4, 5})
                EXPECT_TRUE(QFile::exists(a.Stored(folder + QString("%1_00%2.jpg").arg(x).arg(page)))) << page;
        }
    }
}

// The book's folder swapped for a link out of the store after its pages were checked: page out
// and book out move nothing through the link, and every row stays.
TEST_P(BookPages, AFolderSwappedForALinkAfterTheCheckIsNotFollowed)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    const QString folder = a.Stored(QString("2006\\%1").arg(x));
    const QStringList rows = a.Rows("select * from c_idnfile order by xcode, fcode");
    const std::function<void()> actions[] = {
        [&] { TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[2]); },
        [&] { TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x); },
    };
    for (const auto& action : actions) {
        const OutsideFile victim(a.storeDir);
        // The outside folder gets a file named like each page, so a move through the swapped link
        // would find something to take.
        for (const TBookPage& p : pages)
            QFile::copy(victim.path, victim.folder + "/" + p.name);
        {
            // The swap holds for this block only; swapped confirms it took place while the action
            // ran.
            FolderSwappedForLink swap(folder, victim.folder);
            EXPECT_THROW(action(), Error);
            EXPECT_TRUE(swap.swapped);
        }
        // Six files stay in the outside folder, so nothing was taken through the link; each copy
        // is compared with the outside data and removed, and the next action makes a new
        // OutsideFile.
        EXPECT_EQ(QDir(victim.folder).entryList(QDir::Files).size(), 6);
        for (const TBookPage& p : pages) {
            QFile f(victim.folder + "/" + p.name);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == victim.data) << p.fcode;
            f.remove();
        }
        EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files | QDir::System).isEmpty());
        EXPECT_EQ(a.Rows("select * from c_idnfile order by xcode, fcode"), rows);
        // All five pages are still in the real book folder.
        EXPECT_EQ(FilesIn(folder).size(), 5);
    }
}

// A folder of the store that is a link to another folder of the store is the store: the
// pages listed through it are taken out, moved to a new year and taken out as a book.
TEST_P(BookPages, PagesListedThroughAFolderLinkedInsideTheStoreAreUsed)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    // MakeLinkInside gives the book's folder a second name within the store, and every page row is
    // pointed at that name.
    const QString alias = MakeLinkInside(a.storeDir, QString("2006\\%1\\").arg(x));
    a.db->Exec(QString("update c_idnfile set path = '%1' where xcode = %2").arg(alias).arg(x));
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    ASSERT_EQ(pages.size(), 5u);
    // Page 2 leaves through the alias and its file is gone from the real folder, so the alias
    // reaches the same files.
    EXPECT_EQ(TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[1]), "re_" + pages[1].name);
    EXPECT_FALSE(QFile::exists(a.Stored(QString("2006\\%1\\").arg(x) + pages[1].name)));

    TBookRow edited;
    edited.xcode = x;
    edited.sdate = "2005";
    edited.kname = "K";
    // The four remaining pages all move to 2005, and each row's path is rewritten to the new
    // folder rather than the alias.
    EXPECT_EQ(EditBook(TBookKind::Idn, a.saveDir(), edited), 4);
    EXPECT_EQ(a.Rows(QString("select distinct path from c_idnfile where xcode = %1").arg(x)),
              QStringList{QString("2005\\%1\\").arg(x)});
    EXPECT_EQ(FilesIn(a.Stored(QString("2005\\%1\\").arg(x))).size(), 4);
    EXPECT_EQ(TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x), 4);
    // Five restored files: page 2 from earlier plus the four the book take-out moved.
    EXPECT_EQ(FilesIn(a.restoreDir).size(), 5);
}

TEST_P(BookPages, EveryPageTableRefusesASecondRowOfOnePageNumber)
{
    BookArchive a(GetParam());
    const struct {
        const char* table;
        const char* columns;
    } tables[] = {{"c_idnfile", "xcode, fcode, xkind, gkind, path, name"},
                  {"c_hzfile", "xcode, fcode, xkind, zcode1, zcode2, ct1, ct2, path, name"},
                  {"c_tjbfile", "xcode, fcode, xkind, jcode, fpath, fname"},
                  {"c_bbfile", "xcode, fcode, bkind, fpath, fname"}};
    for (const auto& t : tables) {
        // The column count comes from the commas: 6 for c_idnfile and c_tjbfile, 9 for c_hzfile, 5
        // for c_bbfile.
        const int n = QString(t.columns).count(',') + 1;
        auto row = [&](const QString& name) {
            // Book 7, page 2, a zero for each column in between, then the folder and the name; for
            // c_idnfile that is 7, 2, 0, 0, 'x\', 'a.jpg', for c_bbfile 7, 2, 0, 'x\', 'a.jpg'.
            QStringList values{"7", "2"};
            for (int i = 2; i < n - 2; ++i)
                values << "0";
            values << "'x\\'" << "'" + name + "'";
            return QString("insert into %1(%2) values (%3)").arg(t.table, t.columns, values.join(", "));
        };
        a.db->Exec(row("a.jpg"));
        // A second row of the same book and page is refused although its name differs, and only
        // the first row is counted.
        EXPECT_THROW(a.db->Exec(row("b.jpg")), Error) << t.table;
        EXPECT_EQ(a.Count(QString("select count(*) from %1 where xcode = 7").arg(t.table)), 1) << t.table;
    }
}

TEST_P(BookPages, AConflictIsRunAgainAndAtLastToldWithNothingChanged)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    // A sleep that returns at once keeps the retries from slowing the test.
    SetStoreSleep([](int) {});
    // The engine cancels the statement after the first move of a run, as a deadlock does.
    int conflicts = 2;
    int runs = 0;
    bool moved = false;
    TStoreHooks hooks;
    // Any move marks the run, so each cancellation comes after a file was moved and that run has
    // to undo it.
    hooks.beforeMove = [&](const QString&, const QString&) { moved = true; };
    // The error text carries the deadlock code 40P01; two are thrown, and the asserts below show
    // the third run succeeding.
    hooks.beforeExec = [&] {
        if (moved && conflicts > 0) {
            --conflicts;
            ++runs;
            moved = false;
            throw Error("ERROR:  deadlock detected\nDETAIL:  Process 1 waits for ShareLock. (40P01)");
        }
    };
    SetStoreHooks(&hooks);
    const QString src = a.MakeScan("new.jpg");
    // Added at page 1 after two cancelled runs: the scan has moved, the old page 1 is now page 2,
    // and owners o2..o5 sit on 3..6.
    const TBookPage added = AddBookPage(TBookKind::Idn, a.saveDir(), x, 1, src, 0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(added.fcode, 1);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(a.Rows(QString("select fcode, name from c_idnfile where xcode = %1 and fcode <= 2 order by fcode").arg(x)),
              QStringList({"1|" + added.name, QString("2|%1_001.jpg").arg(x)}));
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_idnown where xcode = %1 order by fcode").arg(x)),
              QStringList({"3|o2", "4|o3", "5|o4", "6|o5"}));

    // Conflicts through every run: the user is told in the system's words, and nothing of the
    // book, its files or the picked scan has changed.
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    const QString src2 = a.MakeScan("again.jpg");
    struct Case {
        const char* what;
        std::function<void()> action;
        QString told;
    };
    // With 1000 conflicts every run is cancelled; the add is told with PageNotAddedText for its
    // scan, both take-outs with BookBusyText.
    const Case cases[] = {
        {"page add", [&] { AddBookPage(TBookKind::Idn, a.saveDir(), x, 2, src2, 0); }, PageNotAddedText(src2)},
        {"page out", [&] { TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[2]); }, BookBusyText()},
        {"book out", [&] { TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x); }, BookBusyText()},
    };
    const QStringList before = a.Rows("select * from c_idnfile order by xcode, fcode");
    const QStringList lotsBefore = a.Rows("select * from c_idnown order by fcode");
    for (const Case& c : cases) {
        conflicts = 1000;
        runs = 0;
        try {
            c.action();
            ADD_FAILURE() << c.what << " reported success";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.told.toStdString()) << c.what;
        }
        // Exactly kStoreConflictAttempts runs, each cancelled, before the message is given.
        EXPECT_EQ(runs, kStoreConflictAttempts) << c.what;
        EXPECT_EQ(a.Rows("select * from c_idnfile order by xcode, fcode"), before) << c.what;
        EXPECT_EQ(a.Rows("select * from c_idnown order by fcode"), lotsBefore) << c.what;
        for (const TBookPage& p : pages)
            EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name))) << c.what;
        EXPECT_TRUE(FilesIn(a.restoreDir).isEmpty()) << c.what;
        EXPECT_TRUE(QFile::exists(src2)) << c.what;
    }
    // Hooks and sleep are cleared so later tests run without them.
    SetStoreHooks(nullptr);
    SetStoreSleep({});
}

TEST_P(BookPages, TakeOutDeletesOnlyTheRowItRead)
{
    BookArchive a(GetParam());
    const int x = FivePageIdnBook(a);
    // A book left by an older client with page 2 twice.
    a.db->Exec("drop index ux_idnfile_page");
    const QString folder = QString("2006\\%1\\").arg(x);
    a.db->Exec(QString("insert into c_idnfile(xcode, fcode, xkind, gkind, path, name) values (%1, 2, 0, 0, '%2', 'twin.jpg')")
                   .arg(x).arg(folder));
    QFile::rename(a.MakeScan("twin.jpg"), a.Stored(folder + "twin.jpg"));
    TBookPage twin;
    twin.fcode = 2;
    twin.path = folder;
    twin.name = "twin.jpg";
    // The row removed is the one matching the listed name as well as the page number, so only
    // twin.jpg's row goes.
    EXPECT_EQ(TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, twin), "re_twin.jpg");
    // The other page 2 keeps its row, its file, its owner and its number; nothing shifts.
    EXPECT_EQ(a.Rows(QString("select fcode, name from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({QString("1|%1_001.jpg").arg(x), QString("2|%1_002.jpg").arg(x), QString("3|%1_003.jpg").arg(x),
                           QString("4|%1_004.jpg").arg(x), QString("5|%1_005.jpg").arg(x)}));
    EXPECT_TRUE(QFile::exists(a.Stored(folder + QString("%1_002.jpg").arg(x))));
    EXPECT_TRUE(QFile::exists(a.restoreDir + "/re_twin.jpg"));
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_idnown where xcode = %1 order by fcode").arg(x)),
              QStringList({"2|o2", "3|o3", "4|o4", "5|o5"}));
    // And that page can be taken out in its turn.
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    // pages[1] is now the real page 2, whose take-out removes o2 and shifts o3..o5 down to 2..4.
    TakeOutPage(TBookKind::Idn, a.saveDir(), a.reDir(), x, pages[1]);
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_idnown where xcode = %1 order by fcode").arg(x)),
              QStringList({"2|o3", "3|o4", "4|o5"}));
}

TEST_P(BookEdit, NewYearMovesPagesButNeverRewritesAPageThatStayed)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    // Page 2's name is already taken in the new folder.
    const QString newFolder = QString("2005\\%1\\").arg(x);
    QDir().mkpath(a.Stored(newFolder));
    // An empty file under page 2's register name in the 2005 folder.
    QFile f(a.Stored(newFolder + QString("%1_002.jpg").arg(x)));
    f.open(QIODevice::WriteOnly);
    f.close();
    TBookRow edited;
    edited.xcode = x;
    edited.sdate = "2005";
    edited.kname = "K";
    edited.bname = "새 제목";
    // EditBook returns the pages it moved: 2, because page 2's name is taken in 2005, so that page
    // keeps its 2006 path and the file already there is left as it was.
    EXPECT_EQ(EditBook(TBookKind::Idn, a.saveDir(), edited), 2);
    EXPECT_EQ(a.Rows(QString("select fcode, path from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({QString("1|%1").arg(newFolder), QString("2|2006\\%1\\").arg(x), QString("3|%1").arg(newFolder)}));
    for (const TBookPage& p : LoadBookPages(TBookKind::Idn, module->TempQuery, x))
        EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name))) << p.fcode;
    EXPECT_EQ(a.Rows(QString("select sdate, bname from c_idnbook where xcode = %1").arg(x)), QStringList({"2005|새 제목"}));

    // Title only: nothing moves.
    edited.bname = "다시";
    // A title change in the same year moves nothing, so 0 is returned.
    EXPECT_EQ(EditBook(TBookKind::Idn, a.saveDir(), edited), 0);
}

TEST_P(BookWaiting, LevelDecidesWhoseBooksAreListed)
{
    BookArchive a(GetParam());
    // This book is registered under the fixture's member, 1; the next one under member 2 once
    // FMemberCode changes.
    const int mine = a.Register(TBookKind::Bb, {"1.jpg"});
    a.state.FMemberCode = 2;
    const int theirs = a.Register(TBookKind::Bb, {"2.jpg"});
    // A third argument of 0 lists both books in xcode order, while 1 lists only the book of the
    // member given last.
    EXPECT_EQ(LoadWaitingBooks(TBookKind::Bb, module->TempQuery, 0, 1), std::vector<int>({mine, theirs}));
    EXPECT_EQ(LoadWaitingBooks(TBookKind::Bb, module->TempQuery, 1, 1), std::vector<int>({mine}));
    // Setting bkind 3 on that book's page takes it off the waiting list.
    a.db->Exec(QString("update c_bbfile set bkind = 3 where xcode = %1").arg(mine));
    EXPECT_EQ(LoadWaitingBooks(TBookKind::Bb, module->TempQuery, 0, 1), std::vector<int>({theirs}));
}

TEST_P(BookWaiting, ChiefListStaysFastWithAHundredThousandBooks)
{
    BookArchive a(GetParam());
    // The very statement a chief administrator's list runs.
    EXPECT_TRUE(LoadWaitingBooks(TBookKind::Idn, module->TempQuery, 0, 1).empty());
    QString statement = module->TempQuery.Text();
    statement.replace(QStringLiteral(":aa"), QString::number(KindWaiting));
    const int n = 100000;
    // The recursive count yields i = 1..100000: one book each, with distinct regcodes, all from
    // member 1.
    a.db->Exec(QString("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                       "INSERT INTO c_idnbook(sdate, regcode, iuser) SELECT '2006', CAST(i AS TEXT), 1 FROM k").arg(n));
    // One page per book, xkind 0 on every tenth book and 2 on the rest.
    a.db->Exec(QString("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                       "INSERT INTO c_idnfile(xcode, fcode, xkind, gkind, path, name) "
                       "SELECT i, 1, CASE WHEN i % 10 = 0 THEN 0 ELSE 2 END, 0, '', CAST(i AS TEXT) FROM k").arg(n));
    const bool pg = module->QuorDB.IsPostgres();
    // ANALYZE gives PostgreSQL row counts for the new tables, so its plan and estimates reflect
    // 100000 rows.
    if (pg)
        a.db->Exec("ANALYZE");

    // The engine's plan: the books are reached by their key from the waiting pages (a product
    // of every page with every book would read 10^9 rows). Checked before the list runs.
    const QString text = a.Rows((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + statement)
                             .join(QLatin1Char('\n'));
    if (pg) {
        // A join condition on the key (hash, merge or index) and no step estimated above the
        // rows of one table.
        static const QRegularExpression keyJoin(QStringLiteral("(Hash|Merge|Index) Cond: \\(\\(?c_idn\\w*\\.xcode = c_idn\\w*\\.xcode|"
                                                               "Index Cond: \\(xcode = c_idnfile\\.xcode\\)"));
        ASSERT_TRUE(keyJoin.match(text).hasMatch()) << text.toStdString();
        // Every estimate must stay at or below 100000; a larger one would point to a product of
        // the two tables.
        static const QRegularExpression estimate(QStringLiteral("rows=(\\d+)"));
        for (auto it = estimate.globalMatch(text); it.hasNext();)
            ASSERT_LE(it.next().captured(1).toLongLong(), n) << text.toStdString();
    } else {
        // One of the two tables is searched by the key the other gives.
        ASSERT_TRUE(text.contains(QStringLiteral("SEARCH c_idnbook USING INTEGER PRIMARY KEY (rowid=?)"))
                    || text.contains(QStringLiteral("xcode=?")))
            << text.toStdString();
    }
    // Only every tenth book is listed, 100000 / 10 = 10000 of them starting at 10: the books whose
    // page has xkind 0.
    const std::vector<int> waiting = LoadWaitingBooks(TBookKind::Idn, module->TempQuery, 0, 1);
    ASSERT_EQ(waiting.size(), size_t(n / 10));
    EXPECT_EQ(waiting.front(), 10);
}
