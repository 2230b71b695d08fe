// The book view windows: searches by book data, lot, person and register entry on fixtures
// of each kind, the lot arrows, the frame's page and match lists, the page step, range
// certified copies with their print log, and a registered book viewed end to end.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "bookfixture.h"
#include "books/bb_view.h"
#include "books/book_view.h"
#include "books/hz_view.h"
#include "books/idn_view.h"
#include "books/tjb_view.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "support/testdb.h"
#include "support/outsidefile.h"
#include "support/printtofile.h"
#include "viewer/documentviewer.h"
#include "viewer/printer.h"

using namespace rz;
using namespace rz::test;

namespace {

const QString kZip = QStringLiteral("31101");   // 새별읍 중앙리 of the code tables

// An archive with books of a kind registered and classified by statements.
struct Books : BookArchive {
    using BookArchive::BookArchive;
    void Sql(const QString& sql) { db->Exec(sql); }
    void Lot(const QString& table, int book, int page, int j1, int j2, int san = 0, const QString& zip = kZip)
    {
        Sql(QStringLiteral("insert into %1 (xcode, fcode, zipcode, san, juso1, juso2) values (%2, %3, '%4', %5, %6, %7)")
                .arg(table).arg(book).arg(page).arg(zip).arg(san).arg(j1).arg(j2));
    }
    void Owner(const QString& table, int book, int page, const QString& name, const QString& reg)
    {
        Sql(QStringLiteral("insert into %1 (xcode, fcode, oname, oreg) values (%2, %3, '%4', '%5')")
                .arg(table).arg(book).arg(page).arg(name, reg));
    }
    int Book(TBookKind kind, int pages, const QString& sdate = QStringLiteral("2006"))
    {
        QStringList scans;
        for (int i = 1; i <= pages; ++i)
            scans << QStringLiteral("s%1_%2.jpg").arg(++scanSerial).arg(i);
        return Register(kind, scans, sdate);
    }
    int scanSerial = 0;
};

// Types text into a widget key by key, as the keyboard does.
void TypeInto(QWidget* w, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

QStringList Cells(const std::vector<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

QStringList BookCells(const std::vector<TBookHit>& hits)
{
    QStringList out;
    for (const TBookHit& h : hits)
        out << h.cells.join(QLatin1Char('|'));
    return out;
}

} // namespace

// ---- statements without a window -------------------------------------------------------------

namespace {
class BookViewSearch : public EngineTest {
protected:
    std::unique_ptr<Books> archive;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        archive = std::make_unique<Books>(GetParam());
    }
    Books& Fresh()   // a new archive (the old one is closed first)
    {
        archive.reset();
        archive = std::make_unique<Books>(GetParam());
        return *archive;
    }
};
using BookViewLots = BookViewSearch;
} // namespace

TEST_P(BookViewSearch, LotSearchFindsTheBooksAndMatchesThePagesOfEachKind)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb}) {
        SCOPED_TRACE(BookKindInfo(kind).code.toStdString());
        Books& a = Fresh();
        const QString stem = "c_" + BookKindInfo(kind).code;
        const QString before = kind == TBookKind::Tjb ? stem + "juso" : stem + "befor";
        const int b1 = a.Book(kind, 2);
        const int b2 = a.Book(kind, 3);
        a.Book(kind, 1);
        a.Lot(before, b1, 2, 100, 12);
        a.Lot(before, b2, 1, 100, 12);
        a.Lot(before, b2, 3, 100, 12);
        a.Lot(before, b2, 2, 100, 13);
        a.Lot(before, b2, 2, 100, 12, 1);   // the 산 lot of the same numbers is another lot
        if (kind == TBookKind::Hz)
            a.Sql(QStringLiteral("update c_hzfile set zcode1 = 7, zcode2 = 0, ct1 = 3, ct2 = 4 where xcode = %1 and fcode = 3").arg(b2));

        TBookLot lot{false, kZip, 0, 100, 12};
        std::vector<TBookHit> hits = SearchBooksByLot(kind, lot);
        ASSERT_EQ(hits.size(), 2u);
        QList<int> books{hits[0].xcode, hits[1].xcode};
        std::sort(books.begin(), books.end());
        EXPECT_EQ(books, QList<int>({b1, b2}));
        const QStringList pages = Cells(MatchPagesByLot(kind, b2, lot));
        if (kind == TBookKind::Hz)
            EXPECT_EQ(pages, QStringList({"1||", "3|7|3-4"}));
        else
            EXPECT_EQ(pages, QStringList({"1", "3"}));

        lot.san = 1;
        EXPECT_EQ(SearchBooksByLot(kind, lot).size(), 1u);
        lot = {false, kZip, 0, 100, 14};
        EXPECT_TRUE(SearchBooksByLot(kind, lot).empty());
        if (kind != TBookKind::Tjb) {
            // The lots after the movement are another table.
            a.Lot(stem + "after", b1, 1, 200, 0);
            EXPECT_TRUE(SearchBooksByLot(kind, {false, kZip, 0, 200, 0}).empty());
            EXPECT_EQ(SearchBooksByLot(kind, {true, kZip, 0, 200, 0}).size(), 1u);
        }
    }
}

TEST_P(BookViewSearch, PersonSearchByNamePrefixOrResidentNumber)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz}) {
        SCOPED_TRACE(BookKindInfo(kind).code.toStdString());
        Books& a = Fresh();
        const QString own = "c_" + BookKindInfo(kind).code + "own";
        const int b1 = a.Book(kind, 2);
        const int b2 = a.Book(kind, 2);
        const int b3 = a.Book(kind, 2);
        a.Owner(own, b1, 1, "홍길동", "8001011234567");
        a.Owner(own, b1, 2, "홍길동", "8001011234567");   // one row per person and book
        a.Owner(own, b2, 2, "홍길동", "8001011234567");
        a.Owner(own, b3, 1, "홍길순", "");
        a.Owner(own, b3, 2, "김홍길", "7001012234567");

        std::vector<TBookHit> byName = SearchBooksByPerson(kind, false, QStringLiteral(" 홍길 "));
        ASSERT_EQ(byName.size(), 3u);
        EXPECT_EQ(byName[0].cells.mid(1, 2), QStringList({"홍길동", "800101-1234567"}));
        EXPECT_EQ(byName[2].cells.mid(1, 2), QStringList({"홍길순", ""}));
        EXPECT_EQ(SearchBooksByPerson(kind, true, QStringLiteral("8001011234567")).size(), 2u);
        EXPECT_TRUE(SearchBooksByPerson(kind, true, QStringLiteral("8001011234568")).empty());

        EXPECT_EQ(Cells(MatchPagesByPerson(kind, b1, "홍길동", "8001011234567")).size(), 2);
        EXPECT_EQ(Cells(MatchPagesByPerson(kind, b3, "홍길순", "")).value(0).section('|', 0, 0), "1");
    }
}

TEST_P(BookViewSearch, BookDataPatternsOfEachKind)
{
    Books& a = *archive;
    a.Sql("insert into c_hzbook (sdate, zname, regcode) values ('2001', '가람지구', 'r1')");
    a.Sql("insert into c_hzbook (sdate, zname, regcode) values ('2001', '나가지구', 'r2')");
    EXPECT_EQ(SearchBooksByData(TBookKind::Hz, true, QStringLiteral("가")).size(), 1u);   // a prefix
    EXPECT_EQ(SearchBooksByData(TBookKind::Hz, false, QStringLiteral("2001")).size(), 2u);

    a.Sql("insert into c_tjbbook (sdate, kname, scode, bname, regcode) values ('20080514', 'N-1', 3, '보증서 묶음', 't1')");
    a.Sql("insert into c_tjbbook (sdate, kname, scode, bname, regcode) values ('20071231', 'N-2', 4, '확인서', 't2')");
    const std::vector<TBookHit> y = SearchBooksByData(TBookKind::Tjb, false, QStringLiteral("2008"));
    ASSERT_EQ(y.size(), 1u);
    EXPECT_EQ(y[0].cells.mid(0, 4), QStringList({"20080514", "N-1", "3", "보증서 묶음"}));
    EXPECT_EQ(SearchBooksByData(TBookKind::Tjb, true, QStringLiteral("증서")).size(), 1u);   // anywhere

    a.Sql("insert into c_bbbook (sdate, kname, bname, regcode) values ('2003', '분-7', '마을회', 'b1')");
    a.Sql("insert into c_bbbook (sdate, kname, bname, regcode) values ('1999', '분-17', '종중', 'b2')");
    EXPECT_EQ(BookCells(SearchBooksByData(TBookKind::Bb, true, QStringLiteral("분-"))),
              QStringList({"1999|분-17|종중|2", "2003|분-7|마을회|1"}));   // in year order
}

TEST_P(BookViewSearch, RegisterEntriesByNameNumberAndResolutionDate)
{
    Books& a = *archive;
    const int v1 = a.Book(TBookKind::Bb, 3);
    const int v2 = a.Book(TBookKind::Bb, 2);
    auto entry = [&](int book, int page, const QString& date, const QString& name, const QString& id) {
        a.Sql(QStringLiteral("insert into c_bbinfor (xcode, fcode, bdate, bname, bid, bgubun) values (%1, %2, '%3', '%4', '%5', 1)")
                  .arg(book).arg(page).arg(date, name, id));
    };
    entry(v1, 1, "20050310", "새별마을회", "1234-56789");
    entry(v1, 3, "20050417", "새별마을 노인회", "9999-00001");
    entry(v2, 2, "20050310", "한빛종중", "1234-56780");

    TBbEntryFilter f{false, QStringLiteral("마을"), false, QString()};
    EXPECT_EQ(SearchBbByEntry(f).size(), 1u);
    EXPECT_EQ(Cells(MatchBbPages(v1, f)), QStringList({"1", "3"}));
    f = {true, FormatRegNo(QStringLiteral("123456789")), false, QString()};
    EXPECT_EQ(f.text, "1234-56789");
    EXPECT_EQ(SearchBbByEntry(f).size(), 1u);
    f = {true, QStringLiteral("1234-5678"), false, QString()};
    EXPECT_EQ(SearchBbByEntry(f).size(), 2u);
    // The typed date "YYYY-MM-DD" finds the entries stored as "YYYYMMDD"; a day 00 a month.
    f = {false, QString(), true, QStringLiteral("2005-03-10")};
    EXPECT_EQ(SearchBbByEntry(f).size(), 2u);
    EXPECT_EQ(Cells(MatchBbPages(v1, f)), QStringList({"1"}));
    f.date = QStringLiteral("2005-04-00");
    EXPECT_EQ(Cells(MatchBbPages(v1, f)), QStringList({"3"}));
    f.date = QStringLiteral("2005-04-16");
    EXPECT_TRUE(SearchBbByEntry(f).empty());
}

TEST_P(BookViewSearch, PagesMemoAndZoomRule)
{
    Books& a = *archive;
    const int b = a.Book(TBookKind::Hz, 2);
    a.Sql(QStringLiteral("update c_hzbook set xarea = 12345.67, jbct = 1234, jact = 56, obct = 0, oact = 7 where xcode = %1").arg(b));
    a.Sql(QStringLiteral("update c_hzfile set xkind = 6, zcode1 = 2, zcode2 = 1, ct1 = 5, ct2 = 0 where xcode = %1 and fcode = 2").arg(b));
    EXPECT_EQ(HzBookMemo(b), QStringList({" 면적 : 12,345.7㎡", " 필지 : 종전 1,234, 환지 56", " 소유자 : 종전 0, 환지 7"}));
    const std::vector<TBookPageRow> pages = ListBookPages(TBookKind::Hz, b);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].cells.mid(0, 4), QStringList({"1", "", "", "자료없음"}));
    EXPECT_EQ(pages[1].cells.mid(0, 4), QStringList({"2", "2-1", "5", "환지확정도"}));

    const TViewScales s{3, 9, 4};
    EXPECT_EQ(PageZoomItem(TBookKind::Idn, "지적측량성과도", s), 9);
    EXPECT_EQ(PageZoomItem(TBookKind::Idn, "첨부도면", s), 9);
    EXPECT_EQ(PageZoomItem(TBookKind::Idn, "결의서", s), 4);
    EXPECT_EQ(PageZoomItem(TBookKind::Hz, "환지확정도", s), 0);
    EXPECT_EQ(PageZoomItem(TBookKind::Hz, "환지명세서", s), 3);
    EXPECT_EQ(PageZoomItem(TBookKind::Tjb, "도면", s), 3);
    EXPECT_EQ(PageZoomItem(TBookKind::Bb, "기타도면", s), 9);
    EXPECT_EQ(PageZoomItem(TBookKind::Bb, "등록대장", s), 4);
}

TEST_P(BookViewLots, ArrowsStepToTheNextStoredLot)
{
    struct Case {
        TBookKind kind;
        int fromMain, fromSub;
        bool up;
        QString expected;   // "main-sub" or "" for none
    };
    // Stored: 99-7, 100-3, 100-12, 100-15, 101-1 and the 산 lot 100-13 (hz ignores the 산 flag).
    const std::vector<Case> cases = {
        {TBookKind::Idn, 100, 12, false, "100-3"},  {TBookKind::Idn, 100, 12, true, "100-15"},
        {TBookKind::Idn, 100, 15, true, "101-1"},   {TBookKind::Idn, 101, 1, true, ""},
        {TBookKind::Idn, 99, 7, false, ""},         {TBookKind::Idn, 100, 3, false, "99-7"},
        {TBookKind::Hz, 100, 12, true, "100-13"},   {TBookKind::Hz, 100, 12, false, "100-3"},
        {TBookKind::Tjb, 100, 12, true, "100-15"},  {TBookKind::Tjb, 100, 12, false, "100-3"},
        {TBookKind::Tjb, 100, 3, false, "99-7"},    {TBookKind::Tjb, 101, 1, true, ""},
    };
    // One archive for every case: a step only reads, and each kind reads its own table.
    Books& a = *archive;
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb}) {
        const QString table = kind == TBookKind::Tjb ? "c_tjbjuso" : "c_" + BookKindInfo(kind).code + "befor";
        for (auto [m, s] : std::vector<std::pair<int, int>>{{100, 15}, {100, 12}, {100, 3}, {99, 7}, {101, 1}})
            a.Lot(table, 1, 1, m, s);
        a.Lot(table, 1, 1, 100, 13, 1);
        a.Lot(table, 1, 1, 150, 1, 0, "31102");   // another village
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(BookKindInfo(c.kind).code.toStdString() + " " + std::to_string(c.fromMain) + "-" +
                     std::to_string(c.fromSub) + (c.up ? " up" : " down"));
        const auto next = NeighbourLot(c.kind, c.up, {false, kZip, 0, c.fromMain, c.fromSub});
        EXPECT_EQ(next ? QStringLiteral("%1-%2").arg(next->first).arg(next->second) : QString(), c.expected);
    }
}

// The arrow down (후 부번) steps to the stored lot just below the typed one: never the typed lot
// itself, nor a lower one further down, nor a lot of another village or (but in hz) of the
// other 산 flag; from the first stored lot there is none; from past the last it is the last.
TEST_P(BookViewLots, ThePreviousLotIsTheStoredLotJustBelow)
{
    // Stored in each table: 99-2, 99-7, 100-1, 100-3, 100-12, 100-15, 101-1, the 산 lot 100-13
    // (hz ignores the 산 flag), and 100-11 and 100-2 in another village.
    struct Table {
        TBookKind kind;
        bool after;
        QString table;
    };
    const std::vector<Table> tables = {
        {TBookKind::Idn, false, "c_idnbefor"}, {TBookKind::Idn, true, "c_idnafter"},
        {TBookKind::Hz, false, "c_hzbefor"},   {TBookKind::Hz, true, "c_hzafter"},
        {TBookKind::Tjb, false, "c_tjbjuso"},
    };
    Books& a = *archive;
    for (const Table& t : tables) {
        for (auto [m, s] : std::vector<std::pair<int, int>>{{100, 12}, {99, 7}, {101, 1}, {100, 1}, {100, 15}, {99, 2}, {100, 3}})
            a.Lot(t.table, 1, 1, m, s);
        a.Lot(t.table, 1, 1, 100, 13, 1);
        a.Lot(t.table, 1, 1, 100, 11, 0, "31102");
        a.Lot(t.table, 1, 1, 100, 2, 0, "31102");
    }
    struct Case {
        const char* where;
        int fromMain, fromSub;
        QString expected;   // "main-sub", "" for none
        QString expectedHz; // where hz, which counts the 산 lot, differs
    };
    const std::vector<Case> cases = {
        {"a stored lot in the middle", 100, 12, "100-3", {}},
        {"a lot not stored, in the middle", 100, 5, "100-3", {}},
        {"the first sub-number of a main number", 100, 1, "99-7", {}},
        {"sub-number 0 of a main number", 100, 0, "99-7", {}},
        {"the numbers of the 산 lot", 100, 13, "100-12", {}},
        {"the lot above a 산 lot", 100, 15, "100-12", "100-13"},
        {"the last stored lot", 101, 1, "100-15", {}},
        {"the first stored lot", 99, 2, "", {}},
        {"below the first stored lot", 99, 1, "", {}},
        {"far below the first", 50, 9, "", {}},
        {"after the last, the same main number", 101, 4, "101-1", {}},
        {"after the last", 105, 0, "101-1", {}},
    };
    for (const Table& t : tables)
        for (const Case& c : cases) {
            SCOPED_TRACE(t.table.toStdString() + " from " + std::to_string(c.fromMain) + "-" +
                         std::to_string(c.fromSub) + ": " + c.where);
            const auto prev = NeighbourLot(t.kind, false, {t.after, kZip, 0, c.fromMain, c.fromSub});
            const QString expected = t.kind == TBookKind::Hz && !c.expectedHz.isNull() ? c.expectedHz : c.expected;
            EXPECT_EQ(prev ? QStringLiteral("%1-%2").arg(prev->first).arg(prev->second) : QString(), expected);
        }
}

// ---- the windows --------------------------------------------------------------------------------

namespace {

class BookViewWindow : public EngineTest {
protected:
    Books a{GetParam()};
    std::unique_ptr<SpyPrinterService> spy;
    QWidget* slot = nullptr;
    TBookView* w = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        for (TBookKind k : BookKinds())
            a.WriteSettings(k);
        QDir().mkpath(a.appDir + "Tools");
        QDir().mkpath(a.dir.path() + "/print");
        QImage wait(40, 20, QImage::Format_RGB32);
        wait.fill(Qt::white);
        wait.save(a.appDir + "Lib/msg01.jpg", "JPG");
        QImage marker(20, 8, QImage::Format_ARGB32);
        marker.fill(Qt::red);
        marker.save(a.appDir + "Tools/NameMarker01.bmp", "BMP");
        marker.save(a.appDir + "Tools/NameMarker07.bmp", "BMP");
        spy = std::make_unique<SpyPrinterService>(a.dir.path() + "/print");
        setPrinters(spy.get());
    }
    void TearDown() override
    {
        delete w;
        setPrinters(nullptr);
    }
    TBookView* Open(TBookKind kind)
    {
        switch (kind) {
        case TBookKind::Idn: w = new Tidn_view; break;
        case TBookKind::Hz: w = new Thz_view; break;
        case TBookKind::Tjb: w = new Ttjb_view; break;
        case TBookKind::Bb: w = new Tbb_view; break;
        }
        w->show();
        QApplication::processEvents();
        return w;
    }
    // Opens the kind's window, lists the books of 2006 and shows the first page of the first.
    void ShowFirstPageOf2006(TBookKind kind)
    {
        Open(kind);
        w->ShowPage(TBookSearchPage::Book);
        w->f_sdate->setText("2006");
        w->suiButton18->click();
        w->fgrid->SetRow(1);
    }
    void LotSearch(int main, int sub, bool after = false)
    {
        w->ShowPage(TBookSearchPage::Lot);
        w->xjuso1->setCurrentText(QStringLiteral("새별읍"));
        w->lot->SelectTown();
        w->xjuso2->setCurrentIndex(w->xjuso2->findText(QStringLiteral("중앙리")));
        if (w->jusock)
            w->jusock->SetItemIndex(after ? 1 : 0);
        w->xjuso3->setText(QString::number(main));
        w->xjuso4->setText(QString::number(sub));
        w->suiButton18->click();
    }
    QStringList Column(StringGrid* g, int col)
    {
        QStringList out;
        for (int r = 1; r <= g->RowCount() - 2; ++r)
            out << g->Cell(col, r);
        return out;
    }
};

} // namespace

TEST_P(BookViewWindow, LotSearchOpensTheOnlyBookAndListsItsMatchingPages)
{
    const int b = a.Book(TBookKind::Idn, 5);
    a.Book(TBookKind::Idn, 2);
    a.Lot("c_idnbefor", b, 3, 100, 12);
    a.Lot("c_idnbefor", b, 5, 100, 12);
    a.Sql(QStringLiteral("update c_idnfile set xkind = 2, gkind = 4 where fcode = 3"));
    Open(TBookKind::Idn);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("이동결의서 조회"));
    EXPECT_EQ(w->f_sel->tabText(w->f_sel->currentIndex()), QStringLiteral("지번검색"));
    for (auto [grid, col] : std::vector<std::pair<StringGrid*, int>>{{w->xgrid, 0}, {w->xgrid, 1}, {w->xgrid, 2},
                                                                     {w->fgrid, 3}, {w->fgrid, 4}})
        EXPECT_EQ(grid->ColWidth(col), 0) << col;   // key columns, and the person columns until a person search

    LotSearch(100, 12);
    EXPECT_TRUE(a.dialogs.messages.isEmpty()) << a.dialogs.messages.join(";").toStdString();
    EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 1건"));
    EXPECT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 5건"));
    EXPECT_EQ(Column(w->ogrid, 0), QStringList({"3", "5"}));
    EXPECT_TRUE(w->ownPanel->isVisibleTo(w));
    EXPECT_EQ(w->FPageRow, 3);
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->fgrid->Cell(1, 3), QStringLiteral("결의서"));
    EXPECT_EQ(w->fgrid->Cell(2, 3), QStringLiteral("분할"));
    EXPECT_EQ(w->fgrid->Cell(1, 1), QString());   // a waiting page shows no kind
    // A print log row takes the lot as searched on this tab; no village, no code.
    TLotSearch logged = w->LogLot();
    EXPECT_TRUE(logged.onLotTab);
    EXPECT_EQ(logged.zipcode, kZip);
    EXPECT_FALSE(logged.san);
    EXPECT_EQ(logged.juso1 + "-" + logged.juso2, "100-12");
    w->xjuso2->setCurrentIndex(-1);
    EXPECT_EQ(w->LogLot().zipcode, QString());
    w->xjuso2->setCurrentIndex(w->xjuso2->findText(QStringLiteral("중앙리")));
    w->ShowPage(TBookSearchPage::Book);
    EXPECT_FALSE(w->LogLot().onLotTab);
    w->ShowPage(TBookSearchPage::Lot);

    // The side list steps to page 5; a lot on page 1 alone still shows page 1.
    w->ogrid->SetRow(2);
    EXPECT_EQ(w->FPageRow, 5);
    a.Lot("c_idnbefor", b, 1, 200, 1);
    LotSearch(200, 1);
    EXPECT_EQ(Column(w->ogrid, 0), QStringList({"1"}));
    EXPECT_FALSE(w->ownPanel->isVisibleTo(w));
    EXPECT_EQ(w->FPageRow, 1);
    EXPECT_FALSE(w->ImgView->IsEmpty());

    // The arrow down from 200-1 steps to 100-12 and searches it; a mountain lot of the same
    // numbers is another lot.
    w->SuiArrowButton2Click();
    EXPECT_EQ(w->xjuso3->text() + "-" + w->xjuso4->text(), "100-12");
    EXPECT_EQ(Column(w->ogrid, 0), QStringList({"3", "5"}));
    a.Lot("c_idnbefor", b, 2, 100, 12, 1);
    w->xsan->setChecked(true);
    w->suiButton18->click();
    EXPECT_EQ(Column(w->ogrid, 0), QStringList({"2"}));
    EXPECT_TRUE(w->LogLot().san);
}

// The arrow down of the lot tab, clicked, puts the lot just below into the number fields and
// shows the pages of that lot, in the window of each kind with lot arrows: from a lot in the
// middle the lot before (not the lot shown), from the first lot nothing changes (not even the
// page the user stepped to) and nothing is said, from past the last lot the last one.
TEST_P(BookViewWindow, ThePreviousLotArrowShowsTheLotBefore)
{
    struct Case {
        const char* where;
        int main, sub;
        bool searched;      // the lot was searched first (else only typed)
        QString shown;      // the number fields after the click
        QStringList pages;  // the pages of the side list
        int pageShown;      // the page row shown after the click
    };
    // Pages 1 to 6 of one book hold 99-2, 99-7, 100-3, 100-12, 101-1 and 100-12 again; before
    // the click the user steps the page list to page 6.
    const std::vector<Case> cases = {
        {"a lot in the middle", 100, 12, true, "100-3", {"3"}, 3},
        {"the lowest sub-number of a main number", 100, 3, true, "99-7", {"2"}, 2},
        {"the first lot", 99, 2, true, "99-2", {"1"}, 6},
        {"past the last lot", 105, 0, false, "101-1", {"5"}, 5},
    };
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb}) {
        const QString table = kind == TBookKind::Tjb ? "c_tjbjuso" : "c_" + BookKindInfo(kind).code + "befor";
        const int b = a.Book(kind, 6);
        const std::pair<int, int> lots[] = {{99, 2}, {99, 7}, {100, 3}, {100, 12}, {101, 1}, {100, 12}};
        for (int page = 1; page <= 6; ++page)
            a.Lot(table, b, page, lots[page - 1].first, lots[page - 1].second);
        for (const Case& c : cases) {
            SCOPED_TRACE(BookKindInfo(kind).code.toStdString() + ": " + c.where);
            Open(kind);
            if (c.searched) {
                LotSearch(c.main, c.sub);
                ASSERT_EQ(w->CurrentBook(), b);
            } else {
                LotSearch(99, 2);
                w->xjuso3->setText(QString::number(c.main));
                w->xjuso4->setText(QString::number(c.sub));
            }
            w->fgrid->SetRow(6);
            ASSERT_EQ(w->FPageRow, 6);
            a.dialogs.clear();
            w->SuiArrowButton2->click();
            EXPECT_EQ(w->xjuso3->text() + "-" + w->xjuso4->text(), c.shown);
            EXPECT_EQ(Column(w->ogrid, 0), c.pages);
            EXPECT_EQ(w->FPageRow, c.pageShown);
            EXPECT_EQ(w->fgrid->Row(), c.pageShown);
            EXPECT_FALSE(w->ImgView->IsEmpty());
            EXPECT_TRUE(a.dialogs.messages.isEmpty()) << a.dialogs.messages.join(";").toStdString();
            delete w;
            w = nullptr;
        }
    }
}

TEST_P(BookViewWindow, SearchRefusalsAndAFailedSearchKeepTheList)
{
    a.Book(TBookKind::Idn, 2, "2005");
    a.Book(TBookKind::Idn, 1, "2005");
    Open(TBookKind::Idn);
    w->ShowPage(TBookSearchPage::Book);
    w->f_sdate->setText("2005");
    w->suiButton18->click();
    EXPECT_EQ(w->xgrid->RowCount() - 2, 2);
    EXPECT_TRUE(w->ImgView->IsEmpty());            // two books: none is opened
    EXPECT_EQ(w->fgrid->RowCount() - 2, 0);

    w->f_sdate->setText("2004");
    w->suiButton18->click();
    EXPECT_EQ(a.dialogs.messages, QStringList{kBookNotFound});
    EXPECT_EQ(w->xgrid->RowCount() - 2, 2);

    a.dialogs.clear();
    w->ShowPage(TBookSearchPage::Person);
    w->f_pname->setText(QStringLiteral("홍"));
    w->suiButton18->click();
    w->f_pname->clear();
    w->suiButton18->click();
    w->ShowPage(TBookSearchPage::Lot);
    w->xjuso3->setText("0");
    w->suiButton18->click();
    EXPECT_EQ(a.dialogs.messages, QStringList({kApplicantTooShort, kEnterApplicant, kEnterAddress}));
    EXPECT_EQ(w->xgrid->RowCount() - 2, 2);
}

TEST_P(BookViewWindow, PageStepDropsTheMarkersOfThePageBefore)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Bb, TBookKind::Tjb}) {
        SCOPED_TRACE(BookKindInfo(kind).code.toStdString());
        const int b = a.Book(kind, 2, kind == TBookKind::Tjb ? "20061220" : "2006");
        ShowFirstPageOf2006(kind);
        ASSERT_EQ(w->CurrentBook(), b);
        ASSERT_FALSE(w->ImgView->IsEmpty());
        w->suiButton17->click();   // 마커
        w->suiButton6->click();    // 돋보기
        EXPECT_EQ(w->ImgView->Layers().size(), 2u);
        w->fgrid->SetRow(2);
        EXPECT_TRUE(w->ImgView->Layers().empty());
        EXPECT_EQ(w->ImgView->FSelection, nullptr);
        EXPECT_FALSE(w->ImgView->IsEmpty());
        delete w;
        w = nullptr;
    }
}

// A page whose row leads out of the store (by its name's text, or through a link the store
// holds: its folder, a deeper level, its name, a name leading nowhere), or whose file is no
// picture, is not shown: the window names the row's place (or the loader's error), the file
// outside is not read, and nothing of the page shown before stays for the outputs to print.
TEST_P(BookViewWindow, APageLeadingOutOfTheStoreIsNotShown)
{
    const test::OutsideFile victim(a.storeDir);
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Bb}) {
        const TBookKindInfo& k = BookKindInfo(kind);
        const int b = a.Book(kind, 2);
        const QString folder = LoadBookPages(kind, module->TempQuery, b)[1].path;
        std::vector<test::LinkedPlace> places{{"climbing name", folder, "..\\..\\..\\outside\\victim.jpg"}};
        for (const test::LinkedPlace& l : test::MakeLinksOut(a.storeDir, folder, victim))
            places.push_back(l);
        QFile junk(a.storeDir + "/" + QString(folder).replace('\\', '/') + "junk.jpg");
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("no picture") == 10);
        junk.close();
        places.push_back({"no picture", folder, "junk.jpg"});
        for (const test::LinkedPlace& place : places) {
            SCOPED_TRACE(k.code.toStdString() + " " + place.what);
            Query q(module->QuorDB);
            q.AddLine(QStringLiteral("update %1 set %2 = :aa, %3 = :cc where xcode = :bb and fcode = 2")
                          .arg(k.fileTable, k.pathColumn, k.nameColumn));
            q.Param("aa", place.folder);
            q.Param("cc", place.name);
            q.Param("bb", b);
            q.ExecSQL();
            ShowFirstPageOf2006(kind);
            ASSERT_EQ(w->CurrentBook(), b);
            ASSERT_FALSE(w->ImgView->IsEmpty());
            ASSERT_NE(w->ImgView->ImageSize(), QSize(30, 20));   // the file outside
            a.dialogs.messages.clear();
            w->fgrid->SetRow(2);
            ASSERT_EQ(a.dialogs.messages.size(), 1);
            if (place.name != "junk.jpg") {
                EXPECT_EQ(a.dialogs.messages[0], test::kPlaceRefused + place.folder + place.name);
            }
            EXPECT_TRUE(w->ImgView->IsEmpty()) << "nothing of the page shown before";
            w->suiButton13->click();   // 출력
            w->suiButton7->click();    // 화면 캡쳐 출력
            EXPECT_TRUE(spy->jobs.empty());
            delete w;
            w = nullptr;
        }
    }
    EXPECT_TRUE(victim.Untouched());
}

TEST_P(BookViewWindow, RangeCertifiedCopiesLogEachPrintedPageWithItsOwnKind)
{
    IniFile(a.state.FIniPath).WriteString("print", "prnlog", "1");
    const int b = a.Book(TBookKind::Hz, 4);
    for (auto [page, kind] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 4}, {4, 8}})
        a.Sql(QStringLiteral("update c_hzfile set xkind = %1 where xcode = %2 and fcode = %3").arg(kind).arg(b).arg(page));
    a.Lot("c_hzafter", b, 2, 55, 0);
    Open(TBookKind::Hz);
    EXPECT_EQ(w->f_sel->currentIndex(), 0);   // the replotting-plan view opens on 대장검색
    LotSearch(55, 0, true);
    ASSERT_EQ(w->CurrentBook(), b);
    EXPECT_EQ(w->ownPanel->title(), QStringLiteral("중복 지번"));
    EXPECT_EQ(w->FPageRow, 2);
    EXPECT_EQ(w->pn1->text(), "1");
    EXPECT_EQ(w->pn2->text(), "4");
    EXPECT_TRUE(w->memo1->toPlainText().startsWith(QStringLiteral(" 면적 : 0.0㎡")));

    w->psel->setChecked(true);
    w->pn1->setText("2");
    w->pn2->setText("4");
    w->coms->setCurrentIndex(1);
    w->FormKeyDown(Qt::Key_F9);
    ASSERT_EQ(spy->jobs.size(), 3);
    for (const QString& job : spy->jobs)
        EXPECT_EQ(test::PdfPageCount(job), 1) << job.toStdString();
    const QString lot = QStringLiteral("|31101|0|55|0|300|");
    EXPECT_EQ(a.Rows("select xcode, xkind, zipcode, san, juso1, juso2, fee, pnote from c_prnlog"),
              QStringList({QString::number(b) + "|2" + lot, QString::number(b) + "|4" + lot,
                           QString::number(b) + "|8" + lot}));

    // A page that does not print leaves no row; the pages after it still print and log.
    a.Sql("delete from c_prnlog");
    spy->faultAtJob = 4;   // the second page of this run
    w->suiButton13->click();
    EXPECT_EQ(spy->jobs.size(), 6);
    EXPECT_EQ(a.dialogs.messages, QStringList{QStringLiteral("출력할 프린터 상태가 올바르지 않습니다!")});
    EXPECT_EQ(a.Rows("select xkind from c_prnlog"), QStringList({"2", "8"}));

    // A reversed range prints and logs nothing.
    a.dialogs.clear();
    w->pn1->setText("4");
    w->pn2->setText("3");
    w->suiButton13->click();
    EXPECT_EQ(a.dialogs.messages, QStringList{QStringLiteral("시작 순번이 범위 순번보다 큽니다! 확인하십시오.")});
    EXPECT_EQ(a.Count("select count(*) from c_prnlog"), 2);
    EXPECT_EQ(spy->jobs.size(), 6);
}

TEST_P(BookViewWindow, ResidentNumbersAreShownButNeverLoggedOrInAnErrorText)
{
    IniFile(a.state.FIniPath).WriteString("print", "prnlog", "1");
    const int b = a.Book(TBookKind::Hz, 2);
    a.Owner("c_hzown", b, 2, "홍길동", "8001011234567");
    Open(TBookKind::Hz);
    w->ShowPage(TBookSearchPage::Person);
    w->ock->SetItemIndex(1);
    w->ockClick();
    w->f_pid->setText("800101-1234567");
    w->suiButton18->click();
    ASSERT_EQ(w->CurrentBook(), b);
    EXPECT_EQ(w->xgrid->Cell(2, 1), QStringLiteral("800101-1234567"));
    EXPECT_GT(w->xgrid->ColWidth(2), 0);
    EXPECT_EQ(w->ownPanel->title(), QStringLiteral("소유자 서류"));
    EXPECT_EQ(w->FPageRow, 2);
    w->suiButton13->click();
    ASSERT_EQ(a.Count("select count(*) from c_prnlog"), 1);
    for (const QString& row : a.Rows("select * from c_prnlog"))
        EXPECT_FALSE(row.contains("1234567")) << row.toStdString();

    // A failing statement reports the database's words, not the number searched for.
    a.Sql("drop table c_hzown");
    w->suiButton18->click();
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    EXPECT_FALSE(a.dialogs.messages[0].contains("1234567")) << a.dialogs.messages[0].toStdString();
}

TEST_P(BookViewWindow, NonCorporateRegisterOpensOnADoubleClickAndHasNoKeys)
{
    const int v1 = a.Book(TBookKind::Bb, 3);
    const int v2 = a.Book(TBookKind::Bb, 2);
    a.Sql(QStringLiteral("insert into c_bbinfor (xcode, fcode, bdate, bname, bid, bgubun) values (%1, 2, '20050310', '새별마을회', '1234-56789', 1)").arg(v1));
    a.Sql(QStringLiteral("insert into c_bbinfor (xcode, fcode, bdate, bname, bid, bgubun) values (%1, 3, '20050310', '새별마을회', '1234-56789', 1)").arg(v1));
    a.Sql(QStringLiteral("insert into c_bbinfor (xcode, fcode, bdate, bname, bid, bgubun) values (%1, 1, '20050310', '한빛마을회', '1111-22222', 1)").arg(v2));
    Open(TBookKind::Bb);
    EXPECT_EQ(w->f_sel->tabText(w->f_sel->currentIndex()), QStringLiteral("문서 속성"));
    EXPECT_FALSE(w->FormKeyDown(Qt::Key_F9));
    EXPECT_FALSE(w->FormKeyDown(Qt::Key_F7));

    w->f_pname->setText(QStringLiteral("마을회"));
    w->suiButton18->click();
    EXPECT_EQ(w->xgrid->RowCount() - 2, 2);
    EXPECT_EQ(w->fgrid->RowCount() - 2, 0);   // two volumes: none is opened
    w->xgrid->SetRow(1);
    EXPECT_EQ(w->fgrid->RowCount() - 2, 0);   // a single click only selects
    w->xgrid->onDblClick();
    EXPECT_EQ(w->CurrentBook(), v1);
    EXPECT_EQ(Column(w->ogrid, 0), QStringList({"2", "3"}));
    EXPECT_EQ(w->FPageRow, 2);
    EXPECT_EQ(w->fgrid->Cell(1, 1), QStringLiteral("자료없음"));

    // A number of nine digits is written 4-5 and matched anywhere in the entry.
    w->ock->SetItemIndex(1);
    w->ockClick();
    w->f_pid->setText("111122222");
    w->suiButton18->click();
    EXPECT_EQ(w->f_pid->text(), QStringLiteral("1111-22222"));
    EXPECT_EQ(w->CurrentBook(), v2);   // one volume: opened at once
    EXPECT_EQ(w->FPageRow, 1);
    // The resolution date ticked and left empty is asked for.
    a.dialogs.clear();
    w->bdck->setChecked(true);
    w->bdckClick();
    w->f_bdate->setText("");
    w->suiButton18->click();
    EXPECT_EQ(a.dialogs.messages, QStringList{kEnterResolutionDate});
    w->bdck->setChecked(false);
    w->bdckClick();

    // A drawing page of 12,000 pixels is shown from a copy of half the width at 100%.
    QImage wide(12000, 50, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    QDir().mkpath(a.Stored("w"));
    ASSERT_TRUE(wide.save(a.Stored("w\\wide.jpg"), "JPG"));
    a.Sql(QStringLiteral("update c_bbfile set bkind = 9, fpath = 'w\\', fname = 'wide.jpg' where xcode = %1 and fcode = 2").arg(v2));
    w->xgrid->onDblClick();
    w->fgrid->SetRow(2);
    EXPECT_EQ(w->fgrid->Cell(1, 2), QStringLiteral("기타도면"));
    EXPECT_EQ(w->ImgView->Bitmap().size(), QSize(6000, 25)) << a.dialogs.messages.join(";").toStdString();
    EXPECT_EQ(w->ImgView->ScaleCombo()->currentText(), QStringLiteral("100%"));
    EXPECT_EQ(QImage(a.Stored("w\\wide.jpg")).width(), 12000);   // the stored file stays as it was

    const int before = w->bookPanel->width();
    w->suiButton1->click();
    EXPECT_EQ(w->xgrid->ColWidth(2), 500);
    w->suiButton1->click();
    EXPECT_EQ(w->xgrid->ColWidth(2), 158);
    EXPECT_EQ(w->bookPanel->width(), before);
}

TEST_P(BookViewWindow, ARegisteredBookEndToEnd)
{
    a.state.FUserLevel = ulUser;
    const int b = a.Book(TBookKind::Idn, 3, "2005");
    a.Sql(QStringLiteral("update c_idnfile set xkind = 3 where xcode = %1 and fcode = 2").arg(b));
    Open(TBookKind::Idn);
    EXPECT_FALSE(w->suiButton11->isVisibleTo(w));   // level 2: no Word, capture or HWP buttons
    EXPECT_FALSE(w->suiButton14->isVisibleTo(w));
    EXPECT_TRUE(w->suiButton13->isVisibleTo(w));
    w->ShowPage(TBookSearchPage::Book);
    EXPECT_EQ(w->f_sdate->text(), "2006");           // the clock's year
    w->suiButton18->click();                        // this year's books: none
    EXPECT_EQ(a.dialogs.messages, QStringList{kBookNotFound});
    w->f_sdate->selectAll();
    TypeInto(w->f_sdate, "2005");                   // typed over the year, keeping no zeros in the way
    EXPECT_EQ(w->f_sdate->text(), "2005");
    w->suiButton18->click();
    EXPECT_EQ(w->FPageRow, 1);                      // the only book opens on its first page
    const QSize first = w->ImgView->Bitmap().size();
    EXPECT_EQ(first, QSize(60, 40));
    EXPECT_EQ(w->ImgView->ZoomItem(), a.state.FIdnScale);

    w->fgrid->SetRow(2);                            // a drawing kind opens at the map zoom
    EXPECT_EQ(w->fgrid->Cell(1, 2), QStringLiteral("지적측량성과도"));
    EXPECT_EQ(w->ImgView->ZoomItem(), a.state.FCkScale);
    w->FormKeyDown(Qt::Key_F7);
    EXPECT_EQ(w->ImgView->ZoomItem(), a.state.FCkScale + 1);
    w->FormKeyDown(Qt::Key_F9);
    ASSERT_EQ(spy->jobs.size(), 1);
    EXPECT_EQ(test::PdfPageCount(spy->jobs[0]), 1);
    EXPECT_EQ(a.Count("select count(*) from c_prnlog"), 0);   // page prints keep no log
}

RZ_INSTANTIATE_ENGINES(BookViewSearch);
RZ_INSTANTIATE_ENGINES(BookViewLots);
RZ_INSTANTIATE_ENGINES(BookViewWindow);

TEST_P(BookViewWindow, SpecialActSearchOpensTheFirstBookOfSeveral)
{
    const int b1 = a.Book(TBookKind::Tjb, 2, "20080514");
    a.Book(TBookKind::Tjb, 3, "20081130");
    a.Book(TBookKind::Tjb, 1, "20071231");
    Open(TBookKind::Tjb);
    w->ShowPage(TBookSearchPage::Book);
    w->f_sdate->setText("2008");
    w->suiButton18->click();
    EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 2건"));
    EXPECT_EQ(w->CurrentBook(), b1);
    EXPECT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 2건"));
    EXPECT_EQ(w->FPageRow, 1);
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->ImgView->ZoomItem(), a.state.FCardScale);
}

namespace {

// Dialogs that note the headings of the book and page lists as each box comes up: what the
// window shows behind the box.
struct HeadingsAtEachBox : ScriptedDialogs {
    std::function<QString()> headings;
    QStringList seen;
    void Message(const QString& text) override
    {
        seen << headings();
        ScriptedDialogs::Message(text);
    }
};

// Installs `d` as the dialogs of the program while it lives; the fixture's come back after.
struct DialogsScope {
    DialogsScope(Dialogs* d, Dialogs* back) : back_(back) { setDialogs(d); }
    ~DialogsScope() { setDialogs(back_); }
    Dialogs* back_;
};

} // namespace

// The headings of the book and page lists count the rows listed, in the window of every kind:
// a search that lists one book whose first page cannot be shown (its place refused, its file
// no picture) counts that book and its pages before the box about the page comes up, and they
// stay listed and chosen with the view empty; a search that lists several books and opens none
// counts no pages; a database error while a book opens leaves its row counted and the emptied
// page list counted empty, never the counts of the search before.
TEST_P(BookViewWindow, TheHeadingsCountTheRowsListedWhenAPageCannotBeShown)
{
    const test::OutsideFile victim(a.storeDir);
    struct Case {
        TBookKind kind;
        const char* severalPages;   // the page heading after a search listing several books
    };
    const Case kinds[] = {
        {TBookKind::Idn, "검색된 서류 : 0건"},
        {TBookKind::Hz, "검색된 서류 : 0건"},
        {TBookKind::Tjb, "검색된 서류 : 4건"},   // the first book opens however many are listed
        {TBookKind::Bb, "검색된 서류 : 0건"},
    };
    HeadingsAtEachBox boxes;
    const DialogsScope scope(&boxes, &a.dialogs);
    for (const Case& c : kinds) {
        const TBookKindInfo& k = BookKindInfo(c.kind);
        const bool tjb = c.kind == TBookKind::Tjb;
        const auto year = [tjb](const char* y) { return QString::fromLatin1(y) + (tjb ? "0301" : ""); };
        // 2005: two books of three pages; 2007: two books of four pages.
        a.Book(c.kind, 3, year("2005"));
        a.Book(c.kind, 3, year("2005"));
        a.Book(c.kind, 4, year("2007"));
        a.Book(c.kind, 4, year("2007"));
        Open(c.kind);
        boxes.headings = [this] { return w->bookPanel->title() + " / " + w->pagePanel->title(); };
        w->ShowPage(TBookSearchPage::Book);
        // A book chosen in the list, as the user opens it (a double click in two of the kinds).
        const auto openBook = [&](int row) {
            w->xgrid->SetRow(row);
            if (w->Config().opensOnDoubleClick)
                w->xgrid->onDblClick();
        };
        // The search before: a book of 2005 opened with its first page shown.
        const auto searchBefore = [&] {
            w->f_sdate->setText("2005");
            w->suiButton18->click();
            openBook(2);
            openBook(1);
            w->fgrid->SetRow(1);
            ASSERT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 2건"));
            ASSERT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 3건"));
            ASSERT_FALSE(w->ImgView->IsEmpty());
        };

        for (const bool refused : {true, false}) {
            SCOPED_TRACE(k.code.toStdString() + (refused ? ", place refused" : ", no picture"));
            const int b = a.Book(c.kind, 2, year(refused ? "2006" : "2008"));
            Query q(module->QuorDB);
            if (refused) {
                q.AddLine(QStringLiteral("update %1 set %2 = '..\\outside\\', %3 = 'victim.jpg' where xcode = :bb and fcode = 1")
                              .arg(k.fileTable, k.pathColumn, k.nameColumn));
                q.Param("bb", b);
                q.ExecSQL();
            } else {
                const TBookPage first = LoadBookPages(c.kind, module->TempQuery, b)[0];
                QFile junk(a.Stored(first.path + first.name));
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate) && junk.write("no picture") == 10);
            }
            searchBefore();
            boxes.clear();
            boxes.seen.clear();
            w->f_sdate->setText(year(refused ? "2006" : "2008").left(4));
            w->suiButton18->click();
            if (boxes.messages.isEmpty())
                w->fgrid->SetRow(1);   // a volume of the register opens without showing a page
            ASSERT_EQ(boxes.messages.size(), 1);
            if (refused) {
                EXPECT_EQ(boxes.messages[0], test::kPlaceRefused + "..\\outside\\victim.jpg");
            }
            EXPECT_EQ(boxes.seen, QStringList{"검색된 대장 : 1건 / 검색된 서류 : 2건"}) << "behind the box";
            EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 1건"));
            EXPECT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 2건"));
            ASSERT_EQ(w->xgrid->DataRowCount(), 1);
            EXPECT_EQ(w->xgrid->Row(), 1);
            EXPECT_EQ(w->CurrentBook(), b);
            EXPECT_EQ(w->fgrid->DataRowCount(), 2);
            EXPECT_EQ(w->fgrid->Row(), 1) << "the page stays chosen";
            EXPECT_TRUE(w->ImgView->IsEmpty());
        }

        SCOPED_TRACE(k.code.toStdString());
        searchBefore();
        w->f_sdate->setText("2007");
        w->suiButton18->click();
        EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 2건"));
        EXPECT_EQ(w->pagePanel->title(), QString::fromUtf8(c.severalPages));
        EXPECT_EQ(w->fgrid->DataRowCount(), tjb ? 4 : 0);

        // The pages of a book cannot be read, when another book of the list is chosen and when a
        // search opens the one book it finds: the books are listed and counted, no page.
        searchBefore();
        a.Sql(QStringLiteral("alter table %1 rename to gone_pages").arg(k.fileTable));
        boxes.clear();
        openBook(2);
        EXPECT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 2건"));
        EXPECT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 0건")) << "another book chosen";
        boxes.clear();
        w->f_sdate->setText("2006");
        w->suiButton18->click();
        a.Sql(QStringLiteral("alter table gone_pages rename to %1").arg(k.fileTable));
        EXPECT_EQ(boxes.messages.size(), 1);
        EXPECT_EQ(w->bookPanel->title(), QStringLiteral("검색된 대장 : 1건"));
        EXPECT_EQ(w->pagePanel->title(), QStringLiteral("검색된 서류 : 0건")) << "one book found";
        EXPECT_EQ(w->xgrid->DataRowCount(), 1);
        EXPECT_EQ(w->fgrid->DataRowCount(), 0);
        EXPECT_TRUE(w->ImgView->IsEmpty());
        delete w;
        w = nullptr;
    }
    EXPECT_TRUE(victim.Untouched());
}
