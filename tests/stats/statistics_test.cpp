// The worker registration statistics and the digitisation analysis on a small archive whose
// figures are counted by hand (members whose names share a prefix among them), on SQLite and
// PostgreSQL; two analyses run by two processes at once give what one alone gives; the
// windows fill their grids and labels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "stats/fcheck.h"
#include "stats/fcheck_rules.h"
#include "stats/inslist.h"
#include "stats/inslist_rules.h"
#include "support/testdb.h"

namespace rz {
namespace {

using test::Engine;
using test::EngineTest;
using test::TestDb;

// Inserts a book (or map) row and its hanging rows, all by hand-written statements.
void Archive(TestDb& db)
{
    // Member 2's name begins with member 1's, so any count matched by a name prefix would mix the
    // two; member 3 (xid 'boss', xpower 0) is the member the window fixture logs in as.
    db.Exec("insert into c_member (xcode, xname, xid, xpass, xmark, xtel, xpower) values (1, '김철', 'kim', '', '', '', 2)");
    db.Exec("insert into c_member (xcode, xname, xid, xpass, xmark, xtel, xpower) values (2, '김철수', 'kims', '', '', '', 2)");
    db.Exec("insert into c_member (xcode, xname, xid, xpass, xmark, xtel, xpower) values (3, '관리자', 'boss', '', '', '', 0)");
    // Inserts one book row into the named table: regcode is 'r' followed by the code, and the
    // registering member, the date (yyyymmdd) and the time (hhmm) come from the arguments. Values
    // are spliced into the statement's text, not bound, so none of them may contain a quote.
    const auto book = [&](const char* table, int code, const char* sdate, int user, const char* idate, const char* itime) {
        db.Exec(QStringLiteral("insert into %1 (xcode, sdate, kname, bname, regcode, iuser, idate, itime) values "
                               "(%2, '%3', '', '', 'r%2', %4, '%5', '%6')")
                    .arg(table).arg(code).arg(sdate).arg(user).arg(idate).arg(itime));
    };
    // Runs the statement n times, each time putting the counter (0 to n-1) into its %1, so n pages
    // or lots are numbered from 0 upward.
    const auto rows = [&](const QString& sql, int n) {
        for (int i = 0; i < n; ++i)
            db.Exec(sql.arg(i));
    };
    // %1 is the book's code and %2 the page's number. Both also appear in the file name, which
    // keeps each name distinct.
    const QString idnPage = "insert into c_idnfile (xcode, fcode, xkind, gkind, path, name) values (%1, %2, 1, 0, 'p', 'f%1_%2')";
    const QString befor = "insert into c_idnbefor (xcode, fcode, zipcode, san, juso1, juso2) values (%1, 1, '31101', 0, %2, 0)";
    const QString after = "insert into c_idnafter (xcode, fcode, zipcode, san, juso1, juso2) values (%1, 1, '31101', 0, %2, 0)";
    // Member 1 (김철): three books on 2024-03-04 (09:10, 11:30, 16:45), one on 03-05, one in April.
    book("c_idnbook", 1, "2010", 1, "20240304", "0910");
    // arg(1) puts the book code into every %1, including the one in the file name. Turning the
    // remaining %2 into %1 lets rows number the pages, giving twelve files, f1_0 to f1_11. The
    // report counts book 1 as 13 pages.
    rows(idnPage.arg(1).replace("%2", "%1"), 12);
    // Three lots before and four after: the seven lots the report gives book 1.
    rows(befor.arg(1).replace("%2", "%1"), 3);
    rows(after.arg(1).replace("%2", "%1"), 4);
    // Book 2 has no files or lots, yet it still adds one page on the 4th: 13 + 2 + 1 = 16.
    book("c_idnbook", 2, "2010", 1, "20240304", "1645");
    book("c_idnbook", 3, "2011", 1, "20240304", "1130");
    // Book 3 has one file (two pages in the report) and one lot.
    rows(idnPage.arg(3).replace("%2", "%1"), 1);
    rows(befor.arg(3).replace("%2", "%1"), 1);
    book("c_idnbook", 4, "2011", 1, "20240305", "0800");
    // Book 4 is alone on the 5th: two files, which the report counts as three pages.
    rows(idnPage.arg(4).replace("%2", "%1"), 2);
    book("c_idnbook", 5, "2012", 1, "20240401", "0900");
    // Member 2 (김철수), whose name begins with member 1's: never counted for member 1.
    book("c_idnbook", 6, "2012", 2, "20240304", "1000");
    // Five files, the six pages member 2 is credited with.
    rows(idnPage.arg(6).replace("%2", "%1"), 5);

    // Non-corporate registers: member 1, 2015 (two registers: 2 pages and 3 entries, 1 page),
    // 2016 (no pages).
    book("c_bbbook", 1, "2015", 1, "20240304", "0930");
    // Register 1 of member 1: two files and three entries. Registers 2 and 3 belong to member 2.
    rows(QString("insert into c_bbfile (xcode, fcode, bkind, fpath, fname) values (1, %1, 1, 'p', 'b1_%1')"), 2);
    rows(QString("insert into c_bbinfor (xcode, fcode, bdate, bname, bid, bgubun) values (1, 1, '', 'n%1', '', 1)"), 3);
    book("c_bbbook", 2, "2015", 2, "20240304", "0930");
    rows(QString("insert into c_bbfile (xcode, fcode, bkind, fpath, fname) values (2, %1, 1, 'p', 'b2_%1')"), 1);
    book("c_bbbook", 3, "2016", 2, "20240304", "0930");

    // Replotting plans: 2009, one book of 2 pages.
    db.Exec("insert into c_hzbook (xcode, sdate, edate, zname, xarea, jbct, jact, obct, oact, regcode, iuser, idate, itime)"
            " values (1, '2009', '', '', 0, 0, 0, 0, 0, 'h1', 1, '20240304', '1000')");
    // Two files under plan 1, the 2009 row with 1 book and 2 attachments that mode 5 shows.
    rows(QString("insert into c_hzfile (xcode, fcode, xkind, zcode1, zcode2, ct1, ct2, path, name) values (1, %1, 1, 0, 0, 0, 0, 'p', 'h%1')"), 2);

    // Survey-result maps: 2010 three maps (2 attachments), 2011 one; member 1's map 1 has 3 lots.
    for (int i = 1; i <= 4; ++i)
        db.Exec(QStringLiteral("insert into c_ckfile (xbun, xdate, xkind, xscale, doho, remark, path, name, iuser, idate, itime)"
                               " values (%1, '%2', 1, 1, '', '', 'p', 'ck%1', %3, '20240304', '1200')")
                    .arg(i).arg(i <= 3 ? "2010" : "2011").arg(i == 1 ? 1 : 2));
    // Both attachments hang on map 1, so in mode 6 the year 2010 shows 2 and 2011 shows 0.
    rows(QString("insert into c_ckextfile (xbun, kind, name) values (1, 1, 'e%1')"), 2);
    // Three lots on map 1, the only survey map whose iuser is member 1.
    rows(QString("insert into c_ckjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (1, '31101', 0, '%1', '', '01', 0, 0)"), 3);

    // Cadastral maps: four; member 1's map 1 has 5 lots.
    for (int i = 1; i <= 4; ++i)
        db.Exec(QStringLiteral("insert into c_zifile (xbun, doho, xscale, remark, fpath, fname, iuser, idate, itime)"
                               " values (%1, %1, 1, '', 'p', 'zi%1', %2, '20240306', '0700')")
                    .arg(i).arg(i == 1 ? 1 : 2));
    // Five lots on cadastral map 1. At the rate of 25 per lot these make the 125 the Zi report
    // shows.
    rows(QString("insert into c_zijuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values (1, '31101', 0, %1, 0, '01', 0, 0)"), 5);

    // Card faces: 31101 토지대장 카드 3 front + 1 back, 토지대장 부책 2; 31201 임야대장 카드 1;
    // 31102 one face of a classification that no table names.
    int n = 0;
    // n is shared across every call, so each face's name 'card<n>' is unique in the table.
    const auto card = [&](const char* code, int gubun, int frck, int count) {
        for (int i = 0; i < count; ++i, ++n)
            db.Exec(QStringLiteral("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
                                   "('%1', %2, '1', '', '', %3, 'c', 'card%4')")
                        .arg(code).arg(gubun).arg(frck).arg(n));
    };
    // 31101 classification 111 gives three fronts and one back, then 121 gives two faces. Mode 0
    // counts 111 and 211 together as 카드 (5) and 121 as 부책 (2).
    card("31101", 111, 0, 3);
    card("31101", 111, 1, 1);
    card("31101", 121, 0, 2);
    card("31201", 211, 0, 1);
    // Classification 999 has no name in any table. Modes 0 and 1 leave it out, and modes 2 and 3
    // list it as 자료없슴, which is why their total is 8 rather than 7.
    card("31102", 999, 0, 1);
}

// Gives every engine a fresh database that already holds the hand-counted archive. The data is
// built in SetUp rather than at construction because the engine comes from GetParam, and a skipped
// engine must not open a database.
class Statistics : public EngineTest {
protected:
    // Stays null when the engine is skipped.
    std::unique_ptr<TestDb> db;
    void SetUp() override
    {
        EngineTest::SetUp();
        // An unavailable engine marks the test as skipped, and SetUp then returns before touching
        // any database.
        if (IsSkipped())
            return;
        db = std::make_unique<TestDb>(GetParam());
        Archive(*db);
    }
};

TEST_P(Statistics, RegistrationsOfOneMemberByCode)
{
    // Dates are inclusive yyyymmdd integers, and only rows whose iuser is the given member code
    // are read.
    const auto regs = ReadRegistrations(TWorkKind::Idn, 1, 20240301, 20240331);
    ASSERT_EQ(regs.size(), 4u); // books 1, 3, 2 on the 4th in time order, book 4 on the 5th
    EXPECT_EQ(regs[0].key, 1);
    EXPECT_EQ(regs[0].pages, 13);
    // Seven lots: three before and four after.
    EXPECT_EQ(regs[0].lots, 7);
    EXPECT_EQ(regs[1].key, 3);
    EXPECT_EQ(regs[2].key, 2);
    EXPECT_EQ(regs[3].key, 4);

    const TWorkReport r = BuildWorkReport(TWorkKind::Idn, regs, "김철");
    ASSERT_EQ(r.days.size(), 2u);
    // The cells are member, date, earliest to latest time, pages, lots, page amount, lot amount
    // and total. On the 4th the pages are 13 + 2 + 1 = 16 and the lots 7 + 1 + 0 = 8. At the rates
    // of 2 and 10 these give 32 + 80 = 112.
    EXPECT_EQ(r.days[0].Cells(), (QStringList{"김철", "2024-03-04", "09시10분 ~ 16시45분", "16", "8", "32", "80", "112"}));
    EXPECT_EQ(r.days[1].Cells(), (QStringList{"김철", "2024-03-05", "08시00분 ~ 08시00분", "3", "0", "6", "0", "6"}));
    // mid(3) drops the name, date and time columns. The figures are 16 + 3 pages and 32 + 6 page
    // amounts, so the total amount is 118.
    EXPECT_EQ(r.total.Cells().mid(3), (QStringList{"19", "8", "38", "80", "118"}));
    EXPECT_EQ(r.dayCount, 2);
    // A total amount of 118 yields 1,000, the same value EstimatedWage gives for 0 in the rules
    // test below.
    EXPECT_EQ(FormatWon(r.wage), "1,000 원");
    ASSERT_TRUE(r.hasMinimumWage);
    // 83,360 is the 41,680 minimum-wage field times the two counted days.
    EXPECT_EQ(FormatWon(r.minimumWage), "83,360 원");

    // The member whose name continues member 1's counts only his own.
    const auto other = ReadRegistrations(TWorkKind::Idn, 2, 20240301, 20240331);
    ASSERT_EQ(other.size(), 1u);
    // Book 6's five files, counted as six pages.
    EXPECT_EQ(other[0].pages, 6);
    // Start and end on the same day: that day is counted.
    EXPECT_EQ(ReadRegistrations(TWorkKind::Idn, 1, 20240305, 20240305).size(), 1u);
    // Nothing is returned for this kind, even though a c_hzbook row by member 1 falls in the
    // range.
    EXPECT_TRUE(ReadRegistrations(TWorkKind::Hz, 1, 20240301, 20240331).empty());
}

TEST_P(Statistics, EachKindCountsItsPagesAndLots)
{
    // One work kind with its expected total cells and whether it reports a minimum wage.
    struct Case {
        TWorkKind kind;
        QStringList total; // columns 3..7
        bool minimumWage;
    };
    // Bb: (2 + 1) pages × 15 = 45 and 3 entries × 20 = 60. Ck: (2 + 1) × 1 = 3 and 3 lots × 15 =
    // 45. Zi: 1 page and 5 lots × 25 = 125. Only Bb sets the minimum-wage flag.
    const Case cases[] = {
        {TWorkKind::Bb, {"3", "3", "45", "60", "105"}, true},  // 1 + 2 pages, 3 entries
        {TWorkKind::Ck, {"3", "3", "3", "45", "48"}, false},   // 1 + 2 attachments, 3 lots
        {TWorkKind::Zi, {"1", "5", "1", "125", "126"}, false}, // a map of 5 lots
    };
    for (const Case& c : cases) {
        const auto regs = ReadRegistrations(c.kind, 1, 20240301, 20240331);
        ASSERT_EQ(regs.size(), 1u);
        const TWorkReport r = BuildWorkReport(c.kind, regs, "김철");
        EXPECT_EQ(r.total.Cells().mid(3), c.total);
        EXPECT_EQ(r.hasMinimumWage, c.minimumWage);
    }
}

TEST(StatisticsRules, EstimatedWageAndDates)
{
    // The cases shown: 12,345 and 12,000 both become 13,000, and 0 becomes 1,000.
    EXPECT_EQ(EstimatedWage(12345), 13000);
    EXPECT_EQ(EstimatedWage(12000), 13000);
    EXPECT_EQ(EstimatedWage(0), 1000);
    EXPECT_EQ(FormatWon(13000), "13,000 원");
    EXPECT_EQ(DateToYmd("2024-03-04"), 20240304);
    // A month of 13 throws rather than rolling over into the next year.
    EXPECT_THROW(DateToYmd("2024-13-04"), Error);
    EXPECT_EQ(WorkKindOf("환지계획서"), TWorkKind::Hz);
    EXPECT_EQ(WorkKindOf("측량결과도"), TWorkKind::Ck);

    // The estimated wage comes from the total of both amounts (1,500 + 10,800), not from either.
    const TWorkReport big = BuildWorkReport(TWorkKind::Bb, {{1, "20240304", "0900", 100, 540}}, "김철");
    EXPECT_EQ(big.total.Cells().mid(5), (QStringList{"1500", "10800", "12300"}));
    EXPECT_EQ(FormatWon(big.wage), "13,000 원");
    // A map's lot amount is rounded to a whole number: 3 lots at 2.5 are 8.
    TWorkRates half;
    // Only the lot rate of the Zi kind is changed; the other rates keep their defaults.
    half.ziPsu = 2.5;
    EXPECT_EQ(BuildWorkReport(TWorkKind::Zi, {{1, "20240304", "0900", 1, 3}}, "김철", half).days[0].lotAmount, 8);
}

// Flattens an analysis result to its cell texts, dropping the colours, so that whole results can
// be compared in one expectation.
QList<QStringList> Cells(const TAnalysisResult& r)
{
    QList<QStringList> out;
    for (const TAnalysisRow& row : r.rows)
        out << row.cells;
    return out;
}

// Counts the rows of a table through the shared module connection. It is used on c_azck and
// c_azcard, which the analysis modes leave filled or emptied. The table name is spliced into the
// query text.
int Count(const char* table)
{
    Query q(module->QuorDB);
    q.AddLine(QStringLiteral("select count(*) as n from %1").arg(table));
    q.Open();
    return q.AsInteger("n");
}

// The modes run in this order on purpose: each Count checks what the preceding mode left in c_azck
// or c_azcard.
TEST_P(Statistics, AnalysisModesCountedByHand)
{
    using L = QList<QStringList>;
    EXPECT_EQ(Cells(RunAnalysis(0)), (L{{"카드", "5"}, {"부책", "2"}, {"합계", "7"}}));
    // Mode 0 leaves one row per counted classification; 999 gets none.
    EXPECT_EQ(Count("c_azck"), 3); // 111, 211 and 121 each one row
    EXPECT_EQ(Cells(RunAnalysis(1)), (L{{"31101", "새별읍", "중앙리", "카드", "4"},
                                        {"31101", "새별읍", "중앙리", "부책", "2"},
                                        {"31201", "한빛면", "한빛리", "카드", "1"},
                                        {"합계", "", "", "", "7"}}));
    EXPECT_EQ(Count("c_azcard"), 3);
    EXPECT_EQ(Cells(RunAnalysis(2)), (L{{"31101", "새별읍", "중앙리", "토지", "카드", "토지대장", "4"},
                                        {"31101", "새별읍", "중앙리", "토지", "부책", "토지대장", "2"},
                                        {"31102", "새별읍", "동산리", "자료없슴", "자료없슴", "자료없슴", "1"},
                                        {"31201", "한빛면", "한빛리", "임야", "카드", "임야대장", "1"},
                                        {"합계", "", "", "", "", "", "8"}}));
    // Mode 2 leaves c_azcard empty, although mode 1 had left three rows in it.
    EXPECT_EQ(Count("c_azcard"), 0);
    // Six rows: 111 front and back, 121, 999, 211, and the total.
    const L mode3 = Cells(RunAnalysis(3));
    ASSERT_EQ(mode3.size(), 6);
    EXPECT_EQ(mode3[0], (QStringList{"31101", "새별읍", "중앙리", "토지", "카드", "토지대장", "앞면", "3"}));
    EXPECT_EQ(mode3[1], (QStringList{"31101", "새별읍", "중앙리", "토지", "카드", "토지대장", "뒷면", "1"}));
    EXPECT_EQ(mode3.last().last(), "8");

    // Refills c_azck so the next Count shows that mode 4 empties it.
    RunAnalysis(0);
    EXPECT_EQ(Cells(RunAnalysis(4)), (L{{"2010", "2", "12"}, {"2011", "2", "3"}, {"2012", "2", "5"}, {"합계", "6", "20"}}));
    EXPECT_EQ(Count("c_azck"), 0);
    EXPECT_EQ(Cells(RunAnalysis(5)), (L{{"2009", "1", "2"}, {"합계", "1", "2"}}));
    EXPECT_EQ(Cells(RunAnalysis(6)),
              (L{{"2010", "3", "2"}, {"2011", "1", "0"}, {"소계", "4", "2"}, {"합계", "", "6"}}));
    // Mode 6 leaves one row per year.
    EXPECT_EQ(Count("c_azck"), 2);
    EXPECT_EQ(Cells(RunAnalysis(7)), (L{{"2015", "2", "3"}, {"2016", "1", "0"}, {"합계", "3", "3"}}));
    // Mode 8 gives only the number of cadastral maps, four.
    EXPECT_EQ(Cells(RunAnalysis(8)), (L{{"4"}, {"합계"}}));
}

// Each mode's rows in their colours: data rows tinted in the card modes and mode 6, plain in
// the book modes and mode 8; closing rows red on the grid's background, mode 6's subtotal blue.
TEST_P(Statistics, AnalysisRowColoursByMode)
{
    // The colours expected on closing rows: blue for mode 6's subtotal and red for each final
    // total.
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // tinted is whether the data rows carry kAnalysisTint, and closing lists the text colour of
    // each closing row, in order.
    struct Case { int mode; bool tinted; QList<QColor> closing; };
    const Case cases[] = {
        {0, true, {red}},   {1, true, {red}},   {2, true, {red}},  {3, true, {red}},         {4, false, {red}},
        {5, false, {red}},  {6, true, {blue, red}}, {7, false, {red}}, {8, false, {red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const TAnalysisResult r = RunAnalysis(c.mode);
        // Requires at least one data row ahead of the closing rows, so the split below is never
        // empty or negative.
        ASSERT_GT(r.rows.size(), size_t(c.closing.size()));
        // The closing rows come last; every row before them counts as data.
        const size_t data = r.rows.size() - size_t(c.closing.size());
        for (size_t i = 0; i < data; ++i) {
            // An invalid QColor means no text colour was set, so the grid's own colour shows.
            EXPECT_FALSE(r.rows[i].text.isValid()) << "row " << i;
            EXPECT_EQ(r.rows[i].background, c.tinted ? kAnalysisTint : QColor()) << "row " << i;
        }
        for (int j = 0; j < c.closing.size(); ++j) {
            EXPECT_EQ(r.rows[data + size_t(j)].text, c.closing[j]) << "closing " << j;
            // The closing rows set no background, so they keep the grid's own background.
            EXPECT_FALSE(r.rows[data + size_t(j)].background.isValid()) << "closing " << j;
        }
    }
}

TEST_P(Statistics, NoCardFacesGiveOnlyTheTotal)
{
    // With no faces left, mode 0 writes neither 카드 nor 부책, only a zero total.
    db->Exec("delete from c_cardfile");
    EXPECT_EQ(Cells(RunAnalysis(0)), (QList<QStringList>{{"합계", "0"}}));
}

// ---- the windows ----

class StatisticsWindows : public Statistics {
protected:
    // The main state the window reads, installed in place of the global one for the duration of
    // the test.
    TMainState state;
    TMainState* saved = nullptr;
    // Records the messages and calls the windows make instead of showing dialogs.
    ScriptedDialogs dialogs;
    void SetUp() override
    {
        Statistics::SetUp();
        if (IsSkipped())
            return;
        // The previous global is kept so that TearDown can put it back.
        saved = rz::main;
        rz::main = &state;
        state.FUserLevel = ulChiefAdmin;
        state.FUserId = "boss";
        state.FMemberCode = 3;
        setDialogs(&dialogs);
    }
    void TearDown() override
    {
        // Restores the global only if SetUp got as far as replacing it. A skipped engine returns
        // early, which leaves saved null and rz::main untouched. The second test covers a previous
        // value that was itself null.
        if (saved || rz::main == &state)
            rz::main = saved;
        setDialogs(nullptr);
    }
};

TEST_P(StatisticsWindows, WorkerStatisticsOfAMemberPickedByTheChief)
{
    Tinslist w;
    // A chief administrator sees every member, listed by member code.
    ASSERT_EQ(w.gubun->count(), 3);
    // 41,680 is the minimum-wage field, which equals 5,210 × 8, the hourly minimum and the
    // standard hours shown in the same panel.
    EXPECT_EQ(w.f_mun->text(), "41680");
    w.gubun->setCurrentIndex(w.gubun->findText("김철"));
    // The dates as a clerk types them: the first one emptied, then each clicked past its text.
    w.show();
    QApplication::setActiveWindow(&w);
    w.m1_dt->setFocus();
    w.m1_dt->selectAll();
    // Clearing the selected text leaves only the input mask's placeholders.
    QTest::keyClick(w.m1_dt, Qt::Key_Backspace);
    ASSERT_EQ(w.m1_dt->displayText(), "____-__-__");
    for (auto [field, typed] : {std::pair{w.m1_dt, "20240301"}, std::pair{w.m2_dt, "20240331"}}) {
        // The click lands near the field's right edge, past its text. The typed digits must still
        // fill the date in order. m2_dt is not emptied first, so its earlier date must give way to
        // 2024-03-31.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
        QTest::keyClicks(field, typed);
    }
    EXPECT_EQ(w.m1_dt->text(), "2024-03-01");
    EXPECT_EQ(w.m2_dt->text(), "2024-03-31");
    w.suiButton18->click();
    // Two day rows and the total row below the header row.
    ASSERT_EQ(w.ygrid->DataRowCount(), 3);
    // Cell takes the column first and then the row, with row 0 as the header; item below takes the
    // row first.
    EXPECT_EQ(w.ygrid->Cell(0, 1), "김철");
    EXPECT_EQ(w.ygrid->Cell(2, 1), "09시10분 ~ 16시45분");
    EXPECT_EQ(w.ygrid->Cell(0, 3), "합계");
    // Column 7 of the total row holds the total amount of 118.
    EXPECT_EQ(w.ygrid->Cell(7, 3), "118");
    // Day rows in the grid's own text colour; the total row red in every cell, its date and
    // time empty; columns 0 to 2 centred, 3 to 7 right-aligned.
    for (int c = 0; c < w.ygrid->ColCount(); ++c) {
        for (int r : {1, 2})
            EXPECT_EQ(w.ygrid->item(r, c)->foreground().style(), Qt::NoBrush) << r << "," << c;
        // Row 3 is the total row; every one of its cells is red.
        EXPECT_EQ(w.ygrid->item(3, c)->foreground().color(), QColor(Qt::red)) << c;
        EXPECT_EQ(w.ygrid->item(1, c)->textAlignment(),
                  int(c < 3 ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter)) << c;
    }
    // The total row's date and time cells are empty.
    EXPECT_EQ(w.ygrid->Cell(1, 3), QString());
    EXPECT_EQ(w.ygrid->Cell(2, 3), QString());
    // The progress bar ends full after a fill.
    EXPECT_EQ(w.ingbar->value(), 100);
    EXPECT_EQ(w.totdt->text(), "2 일");
    EXPECT_EQ(w.deval->text(), "83,360 원");
    EXPECT_EQ(w.totval->text(), "1,000 원");

    // A range of one day is a range: that day's row and the total.
    const QString day = w.ygrid->Cell(1, 1);
    w.m1_dt->setText(day);
    w.m2_dt->setText(day);
    // Calling the slot directly runs the same handler as a click, without the button.
    w.suiButton18Click();
    ASSERT_EQ(w.ygrid->DataRowCount(), 2);
    EXPECT_EQ(w.ygrid->Cell(1, 1), day);
    EXPECT_EQ(w.totdt->text(), "1 일");
    w.m1_dt->setText("2024-03-01");
    w.m2_dt->setText("2024-03-31");
    w.suiButton18Click();

    // A map kind leaves the minimum-wage line as it was.
    w.xlist->setCurrentIndex(w.xlist->findText("지적(임야)도"));
    w.suiButton18Click();
    // Column 6 of the first row is the lot amount: 5 lots × 25 = 125.
    EXPECT_EQ(w.ygrid->Cell(6, 1), "125");
    EXPECT_EQ(w.deval->text(), "83,360 원");

    // Nothing in range: the message, and the report stays.
    w.m1_dt->setText("2020-01-01");
    w.m2_dt->setText("2020-01-31");
    w.suiButton18Click();
    EXPECT_EQ(dialogs.messages.last(), kInslistNoDataMessage);
    // The earlier Zi report is still in the grid.
    EXPECT_EQ(w.ygrid->Cell(6, 1), "125");
    // End before start.
    w.m1_dt->setText("2024-03-05");
    w.m2_dt->setText("2024-03-04");
    // Focus starts on the end date so that the move back to the start date can be seen.
    w.m2_dt->setFocus();
    w.suiButton18->click();
    EXPECT_EQ(dialogs.messages.last(), kInslistOrderMessage);
    // The window moves focus to the start date and selects its whole text.
    EXPECT_TRUE(w.m1_dt->hasFocus());
    EXPECT_EQ(w.m1_dt->selectedText(), "2024-03-05");
    EXPECT_EQ(w.ygrid->Cell(6, 1), "125");
    // Both dates "0000-00-00": nothing happens; one of them: the date error, the grid untouched.
    dialogs.clear();
    w.m1_dt->setText("0000-00-00");
    w.m2_dt->setText("0000-00-00");
    w.suiButton18->click();
    // With both dates empty the button does nothing, and no dialog of any kind is called.
    EXPECT_TRUE(dialogs.calls.isEmpty());
    w.m2_dt->setText("2024-03-31");
    w.suiButton18->click();
    // With one date empty the date error comes through as a message, and the grid keeps its last
    // report.
    EXPECT_EQ(dialogs.messages, QStringList{"'0000-00-00' is not a valid date"});
    // 2024-03-06 is the date of the cadastral map still shown.
    EXPECT_EQ(w.ygrid->Cell(1, 1), "2024-03-06");
    // 환지계획서: nothing happens.
    dialogs.clear();
    w.m1_dt->setText("2024-03-01");
    w.xlist->setCurrentIndex(w.xlist->findText("환지계획서"));
    w.suiButton18Click();
    // Unlike an empty range of another kind, this kind shows no message at all.
    EXPECT_TRUE(dialogs.calls.isEmpty());
    EXPECT_EQ(w.ygrid->Cell(6, 1), "125");
}

// The window as it opens: its lists, dates, rates, grid columns and labels; the calendar
// buttons, the export and the close button.
TEST_P(StatisticsWindows, WorkerStatisticsWindowAsItOpens)
{
    // A fixed clock sets the default dates and the calendar's upper limit.
    setClock([] { return QDateTime(QDate(2024, 3, 17), QTime(10, 0)); });
    struct RestoreClock {
        // The destructor resets the clock even when an assertion ends the test early.
        ~RestoreClock() { setClock({}); }
    } restoreClock;
    Tinslist w;
    EXPECT_EQ(w.windowTitle(), "작업자 등록 현황 조회");
    QStringList kinds;
    for (int i = 0; i < w.xlist->count(); ++i)
        kinds << w.xlist->itemText(i);
    EXPECT_EQ(kinds, (QStringList{"이동결의서", "환지계획서", "비법인등록대장", "측량결과도", "지적(임야)도"}));
    EXPECT_EQ(w.xlist->currentText(), "이동결의서");
    QStringList workers;
    for (int i = 0; i < w.gubun->count(); ++i)
        workers << w.gubun->itemText(i);
    EXPECT_EQ(workers, (QStringList{"김철", "김철수", "관리자"})); // by member code
    EXPECT_EQ(w.gubun->currentText(), "김철");
    // The start date defaults to the first day of the clock's month, and the end date to the
    // clock's day.
    EXPECT_EQ(w.m1_dt->text(), "2024-03-01");
    EXPECT_EQ(w.m2_dt->text(), "2024-03-17");
    EXPECT_EQ(w.totdt->text(), "0 일");
    EXPECT_EQ(w.deval->text(), "0 원");
    EXPECT_EQ(w.totval->text(), "0 원");

    // Each rate with its panel and its label.
    struct Rate { QLineEdit* field; const char* panel; const char* label; const char* text; };
    // Each read-only rate field, the titled group box that holds it, and the label in column 0 of
    // its row.
    const Rate rates[] = {
        {w.f_pri, "산출 조건 (2014년 적용 기준)", "최저시급 :", "5210"},
        {w.f_si, "산출 조건 (2014년 적용 기준)", "기준시간 :", "8"},
        {w.f_mun, "산출 조건 (2014년 적용 기준)", "최저임금 :", "41680"},
        {w.f_idnmsu, "이동결의서,환지계획서", "면당금액 :", "2"},
        {w.f_idnpsu, "이동결의서,환지계획서", "필지금액 :", "10"},
        {w.f_ckmsu, "측량결과도", "면당금액 :", "1"},
        {w.f_ckpsu, "측량결과도", "필지금액 :", "15"},
        {w.f_zimsu, "지적(임야)도", "면당금액 :", "1"},
        {w.f_zipsu, "지적(임야)도", "필지금액 :", "25.00"},
        {w.f_bbmsu, "비법인등록대장", "면당금액 :", "15"},
        {w.f_bbpsu, "비법인등록대장", "결의금액 :", "20.00"},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.field->objectName().toStdString());
        EXPECT_EQ(r.field->text(), QString::fromUtf8(r.text));
        EXPECT_TRUE(r.field->isReadOnly());
        // The panel is the field's direct parent, and its title is what gets compared.
        auto* panel = qobject_cast<QGroupBox*>(r.field->parentWidget());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->title(), QString::fromUtf8(r.panel));
        auto* grid = qobject_cast<QGridLayout*>(panel->layout());
        ASSERT_TRUE(grid);
        int row = -1, col = -1, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(r.field), &row, &col, &rs, &cs);
        // The label sits in column 0 of the row that holds the field.
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QString::fromUtf8(r.label));
    }

    // The grid's columns: header, width (at least the set width, and the header's text whole).
    const QStringList headers = {"등록자", "등록일자", "등록시간", "면(합계)", "필지(합계)", "면금액", "필지금액", "합계금액"};
    const int widths[8] = {93, 85, 155, 60, 60, 80, 80, 86};
    ASSERT_EQ(w.ygrid->ColCount(), 8);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(w.ygrid->Cell(c, 0), headers[c]);
        // The pixel width of the header text in the grid's font.
        const int header = w.ygrid->fontMetrics().horizontalAdvance(headers[c]);
        EXPECT_GE(w.ygrid->ColWidth(c), widths[c]);
        EXPECT_GT(w.ygrid->ColWidth(c), header);
        // A column may widen to fit its header. Only when the header plus 16 pixels fits in the
        // set width must the column be exactly that width.
        if (header + 16 <= widths[c]) {
            EXPECT_EQ(w.ygrid->ColWidth(c), widths[c]);
        }
    }

    // The calendar of each date: it opens on the field's date (today for "0000-00-00"), reaches
    // five years ahead, and a right click writes its date into that field.
    w.show();
    // Opens the calendar with the given button and returns the date it showed. It then picks a
    // date and sends the right-click signal directly, which writes the date into the button's
    // field and hides the calendar.
    const auto pick = [&](QPushButton* button, QDate date) {
        button->click();
        EXPECT_TRUE(w.Calendar1->isVisible());
        // 1,825 days ahead of the clock's date.
        EXPECT_EQ(w.Calendar1->maximumDate(), QDate(2024, 3, 17).addDays(1825));
        const QDate shown = w.Calendar1->selectedDate();
        w.Calendar1->setSelectedDate(date);
        emit w.Calendar1->customContextMenuRequested(QPoint(5, 5));
        EXPECT_FALSE(w.Calendar1->isVisible());
        return shown;
    };
    // The start button opens on the start field's date, 2024-03-01.
    EXPECT_EQ(pick(w.suiButton15, QDate(2024, 2, 10)), QDate(2024, 3, 1));
    EXPECT_EQ(w.m1_dt->text(), "2024-02-10");
    EXPECT_EQ(w.m2_dt->text(), "2024-03-17");
    w.m2_dt->setText("0000-00-00");
    // An empty end date opens the calendar on the clock's day instead.
    EXPECT_EQ(pick(w.suiButton16, QDate(2024, 3, 31)), QDate(2024, 3, 17));
    EXPECT_EQ(w.m1_dt->text(), "2024-02-10");
    EXPECT_EQ(w.m2_dt->text(), "2024-03-31");

    // "엑셀" hands the report to the spreadsheet program; "닫기" closes the window.
    w.suiButton18->click();
    ASSERT_EQ(w.ygrid->DataRowCount(), 3);
    // Records the launch instead of opening a program, and is removed again right after the click.
    SpyLauncher spy;
    setLauncher(&spy);
    w.suiButton1->click();
    setLauncher(nullptr);
    ASSERT_EQ(spy.calls.size(), 1);
    EXPECT_EQ(spy.calls[0].kind, "OpenDocument");
    EXPECT_TRUE(spy.calls[0].target.endsWith(".xlsx"));
    // Deletes the exported workbook that the spy kept from opening.
    QFile::remove(spy.calls[0].target);
    EXPECT_TRUE(dialogs.calls.isEmpty());
    w.suiButton4->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_P(StatisticsWindows, AUserCountsOnlyHisOwnRegistrations)
{
    // An ordinary user, logged in as member 2.
    state.FUserLevel = ulUser;
    state.FUserId = "kims";
    state.FMemberCode = 2;
    Tinslist w;
    // The member list then holds only the user's own name.
    ASSERT_EQ(w.gubun->count(), 1);
    EXPECT_EQ(w.gubun->itemText(0), "김철수");
    w.m1_dt->setText("2024-03-01");
    w.m2_dt->setText("2024-03-31");
    w.suiButton18Click();
    // One day row and the total row.
    ASSERT_EQ(w.ygrid->DataRowCount(), 2);
    EXPECT_EQ(w.ygrid->Cell(0, 1), "김철수");
    // Column 3 of the day row holds six pages, from book 6's five files.
    EXPECT_EQ(w.ygrid->Cell(3, 1), "6");
}

TEST_P(StatisticsWindows, AnalysisWindowFillsTheModesGrid)
{
    Tfcheck w;
    EXPECT_EQ(w.gubun->count(), 9);
    // Index 6 is the survey-map mode.
    w.gubun->setCurrentIndex(6);
    w.suiButton18Click();
    ASSERT_EQ(w.ygrid->ColCount(), 3);
    EXPECT_EQ(w.ygrid->Cell(1, 0), "측량결과도");
    // 2010, 2011, the subtotal and the total.
    ASSERT_EQ(w.ygrid->DataRowCount(), 4);
    EXPECT_EQ(w.ygrid->Cell(0, 3), "소계");
    // Row 3 is the subtotal, blue, and row 4 the total, red; data rows are tinted.
    EXPECT_EQ(w.ygrid->item(3, 0)->foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(w.ygrid->item(4, 0)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(w.ygrid->item(1, 0)->background().color(), kAnalysisTint);
    EXPECT_EQ(w.suiProgressBar->value(), 100);
    // Mode 8 has a single column, holding the map count of 4.
    w.gubun->setCurrentIndex(8);
    w.suiButton18Click();
    EXPECT_EQ(w.ygrid->ColCount(), 1);
    EXPECT_EQ(w.ygrid->Cell(0, 1), "4");

    // Every mode's item, headers and column widths; the grid at least as wide as the mode says.
    struct Mode { const char* item; int width; QStringList headers; QList<int> widths; };
    // The six leading columns shared by modes 2 and 3, with their widths.
    const QStringList card = {"코드", "구읍면", "동리", "구분1", "구분2", "구분3"};
    const QList<int> cardWidths = {60, 60, 60, 60, 39, 106};
    const Mode modes[] = {
        {"토지대장 : 카드/부책 검색", 200, {"구분", "갯수"}, {80, 70}},
        {"토지대장 : 동리별-카드/부책 검색", 400, {"코드", "구읍면", "동리", "구분", "갯수"}, {60, 60, 60, 80, 70}},
        {"토지대장 : 동리별-구분 검색", 500, card + QStringList{"갯수"}, cardWidths + QList<int>{70}},
        {"토지대장 : 동리별-구분-면 검색", 600, card + QStringList{"면", "갯수"}, cardWidths + QList<int>{60, 70}},
        {"이동결의서 : 연도별 검색", 340, {"연도", "권", "첨부서류/도면"}, {80, 80, 110}},
        {"환지계획서 : 연도별 검색", 340, {"연도", "권", "첨부서류/도면"}, {80, 80, 110}},
        {"측량결과도 : 연도별 검색", 340, {"연도", "측량결과도", "첨부도면/서류"}, {80, 80, 110}},
        {"비법인등록대장 : 연도별 검색", 340, {"시행연도", "대장", "서류"}, {80, 80, 80}},
        {"지적(임야)도 : 지역별 검색", 200, {"지적(임야도)"}, {100}},
    };
    // Runs every mode in turn through the same window, so that each one's columns can be seen to
    // replace the previous mode's.
    for (int m = 0; m < 9; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(w.gubun->itemText(m), QString::fromUtf8(modes[m].item));
        w.gubun->setCurrentIndex(m);
        w.suiButton18Click();
        ASSERT_EQ(w.ygrid->ColCount(), modes[m].headers.size());
        for (int c = 0; c < modes[m].headers.size(); ++c) {
            EXPECT_EQ(w.ygrid->Cell(c, 0), modes[m].headers[c]) << "column " << c;
            EXPECT_EQ(w.ygrid->ColWidth(c), modes[m].widths[c]) << "column " << c;
        }
        // The window may make the grid wider than the mode's width, never narrower.
        EXPECT_GE(w.ygrid->width(), modes[m].width);
    }
}

RZ_INSTANTIATE_ENGINES(Statistics);
RZ_INSTANTIATE_ENGINES(StatisticsWindows);

// ---- two clients at once ----

const char* const kEnvDb = "RZ_FCHECK_CLIENT_DB";
const char* const kEnvOut = "RZ_FCHECK_CLIENT_OUT";
const char* const kEnvGo = "RZ_FCHECK_CLIENT_GO";
// Each client runs modes 0, 1 and 6 this many times.
constexpr int kRounds = 20;

// Cells joined with '|' and rows with newlines, without colours, so that two runs can be compared
// as text.
QString Serialise(const TAnalysisResult& r)
{
    QStringList lines;
    for (const TAnalysisRow& row : r.rows)
        lines << row.cells.join('|');
    return lines.join('\n');
}

// Runs as a child process of the concurrency test, which sets the variables below. Run any other
// way, it skips.
TEST(FcheckClient, Run)
{
    const QString dbDir = qEnvironmentVariable(kEnvDb);
    if (dbDir.isEmpty())
        GTEST_SKIP() << "runs only as a client of TwoAnalysesAtOnceCountAsOne";
    // Installs its own module with its own connection to the parent's database in place of the
    // global one, and restores the old one at the end.
    Tmodule mod;
    Tmodule* old = module;
    module = &mod;
    mod.QuorDB.Open(dbDir, QString());
    QElapsedTimer t;
    t.start();
    // Waits for the start file so that both clients begin their analyses together. After 20
    // seconds it starts anyway.
    while (!QFile::exists(qEnvironmentVariable(kEnvGo)) && t.elapsed() < 20000)
        QThread::msleep(1);
    QFile out(qEnvironmentVariable(kEnvOut));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Writes each result followed by a "=" line, the same layout the parent builds as its
    // expectation.
    for (int round = 0; round < kRounds; ++round)
        for (int m : {0, 1, 6})
            out.write((Serialise(RunAnalysis(m)) + "\n=\n").toUtf8());
    out.close();
    mod.QuorDB.Close();
    module = old;
}

// Inherits the fixture's archive on each engine.
class FcheckConcurrency : public Statistics {};

TEST_P(FcheckConcurrency, TwoAnalysesAtOnceCountAsOne)
{
    // Many villages and classifications: each refill writes a few hundred rows.
    int n = 0;
    // Ten villages × 12 classifications add 120 faces to the archive's eight.
    for (const char* code : {"31101", "31102", "31103", "31104", "31201", "31202", "31203", "31204", "31301", "31302"})
        for (int g : {111, 112, 113, 114, 121, 122, 123, 211, 212, 213, 221, 222})
            db->Exec(QStringLiteral("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
                                    "('%1', %2, '1', '', '', 0, 'x', 'x%3')").arg(code).arg(g).arg(n++));
    // The output a single process gives with no other analysis running.
    QString expected;
    for (int m : {0, 1, 6})
        expected += Serialise(RunAnalysis(m)) + "\n=\n";
    QTemporaryDir tmp;
    const QString go = tmp.filePath("go");
    QList<QProcess*> clients;
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kEnvDb, db->dbDir);
        env.insert(kEnvOut, tmp.filePath(QString("out%1").arg(i)));
        env.insert(kEnvGo, go);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // Starts this same test binary, filtered down to the client test.
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FcheckClient.Run"});
        ASSERT_TRUE(p->waitForStarted());
        clients << p;
    }
    // Gives both clients time to open the database before the start file appears.
    QThread::msleep(300);
    // Creating the empty start file releases both clients. The temporary QFile closes at the end
    // of the statement.
    QFile(go).open(QIODevice::WriteOnly);
    for (QProcess* p : clients) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    for (int i = 0; i < 2; ++i) {
        QFile f(tmp.filePath(QString("out%1").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Each client must write exactly 20 copies of the solo output. Any row lost or doubled by
        // the other client's concurrent refills would break the match.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), expected.repeated(kRounds)) << "client " << i;
    }
}

RZ_INSTANTIATE_ENGINES(FcheckConcurrency);

} // namespace
} // namespace rz
