// The classify windows: a waiting book found and opened, pages classified and changed, pages
// and books maintained, on each kind's own tables.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <optional>

#include "bookfixture.h"
#include "books/bookclassify.h"
#include <QRadioButton>
#include "books/bookcommon.h"
#include "platform/errors.h"
#include "books/booklots.h"
#include "books/bookselect.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "core/imagestore.h"
#include "platform/grid.h"
#include "support/backslashscans.h"
#include "support/boxsize.h"
#include "support/foldermoved.h"
#include "support/gridcheck.h"
#include "support/outsidefile.h"
#include "support/testdb.h"
#include "viewer/documentviewer.h"

using namespace rz;
using namespace rz::test;

class BookSelectWindow : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookSelectWindow);

namespace {

void PressEnter(QWidget* w)
{
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString LastMessage(const BookArchive& a)
{
    return a.dialogs.messages.isEmpty() ? QString() : a.dialogs.messages.last();
}

// A clerk's click past the text of a masked field, then typing.
void ClickPastTextAndType(QLineEdit* field, const QString& typed)
{
    QApplication::setActiveWindow(field->window());
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, typed);
}

struct SelectWindow {
    SelectWindow(BookArchive& a, TBookKind kind)
    {
        a.WriteSettings(kind);
        switch (kind) {
        case TBookKind::Tjb: w = new Ttjb_select(&slot); break;
        case TBookKind::Bb: w = new Tbb_select(&slot); break;
        case TBookKind::Hz: w = new Thz_select(&slot); break;
        default: w = new Tidn_select(&slot); break;
        }
        w->show();
        QApplication::processEvents();
    }
    ~SelectWindow()
    {
        if (slot)
            delete w;
    }
    // Opens a book by its number from the 코드검색 tab.
    void Open(int book)
    {
        w->f_sel->setCurrentIndex(1);
        w->f_regcode->setEditText(QString::number(book));
        w->suiButton18Click();
    }
    template <typename T>
    T* Find(const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
    QWidget* slot = nullptr;
    TBookSelect* w = nullptr;
};

} // namespace

TEST_P(BookSelectWindow, OpeningABookShowsItsFirstWaitingPage)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    a.db->Exec(QString("update c_idnfile set xkind = 2 where xcode = %1 and fcode = 1").arg(x));
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    EXPECT_EQ(w->f_regcode->itemText(0), QString::number(x));
    sw.Open(x);
    EXPECT_EQ(w->fgrid->DataRowCount(), 3);
    EXPECT_EQ(w->fgrid->Cell(1, 1), QStringLiteral("결의서"));
    EXPECT_EQ(w->fgrid->Cell(3, 1), "v");
    EXPECT_EQ(w->fgrid->Cell(1, 2), QStringLiteral("자료없음"));
    EXPECT_EQ(w->FPageRow, 2);
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->sel->currentIndex(), 1);
    EXPECT_EQ(w->s_bname->text(), QStringLiteral("서류"));

    // Nothing found.
    w->f_regcode->setEditText("999");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색한 대장이 존재하지 않습니다."));

    // Enter on the number 0 searches nothing.
    a.dialogs.messages.clear();
    w->f_regcode->setEditText("0");
    w->f_regcodeEnter();
    EXPECT_TRUE(a.dialogs.messages.isEmpty());

    // The class number is found anywhere in the stored one ("K-1"); an empty one is asked for.
    w->f_sel->setCurrentIndex(0);
    w->djck1->setChecked(true);
    const struct {
        const char* typed;
        int books;
        QString told;
    } searches[] = {{"", 0, QStringLiteral("검색할 분류번호를 입력하십시오!")},
                    {"-1", 1, QString()},
                    {"K-", 1, QString()},
                    {"K-2", 0, QStringLiteral("검색한 대장이 존재하지 않습니다.")}};
    for (const auto& c : searches) {
        w->ClearBookView();
        a.dialogs.messages.clear();
        w->f_kname->setText(QString::fromUtf8(c.typed));
        w->suiButton18Click();
        EXPECT_EQ(w->xgrid->DataRowCount(), c.books) << c.typed;
        EXPECT_EQ(LastMessage(a), c.told) << c.typed;
    }
}

TEST_P(BookSelectWindow, IdnClassifyAndChange)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    a.db->Exec("insert into c_idnown(xcode, fcode, oname, oreg) values (99, 1, '김철수', '8001011234567')");
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    sw.Open(x);
    ASSERT_EQ(w->FPageRow, 1);
    auto* f_xkind = sw.Find<QComboBox>("f_xkind");
    auto* f_gkind = sw.Find<QComboBox>("f_gkind");
    auto* f_oname = sw.Find<QLineEdit>("f_oname");
    auto* f_oreg = sw.Find<QLineEdit>("f_oreg");
    auto* lots = sw.Find<TBookLotPanel>("p_jibun");
    ASSERT_TRUE(f_xkind && lots);

    // F2 chooses "신청서" (position 3): applicant fields enabled, movement kind position 3.
    w->FormKeyDown(Qt::Key_F2);
    EXPECT_EQ(f_xkind->currentText(), QStringLiteral("신청서"));
    EXPECT_TRUE(f_oname->isEnabled());
    EXPECT_EQ(f_gkind->currentText(), QStringLiteral("분할"));

    // One stored number for the name fills it in.
    f_oname->setText(QStringLiteral("김철수"));
    PressEnter(f_oname);
    EXPECT_EQ(f_oreg->text(), "800101-1234567");

    // Lots: "12" and "012" are one lot.
    lots->lot->xjuso1->setEditText(QStringLiteral("새별읍"));
    lots->lot->SelectTown();
    const QString zip = GetRidongCode(lots->lot->TownText(), lots->lot->VillageText());
    ASSERT_NE(zip, "00000");
    lots->lot->xjuso3->setText("12");
    lots->lot->xjuso4->setText("");
    lots->suiButton10Click();
    lots->lot->xjuso3->setText("012");
    lots->suiButton10Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("이미 추가된 주소 중복입니다! 확인하십시오."));
    lots->SetSide(true);
    lots->lot->xjuso3->setText("13");
    lots->lot->san->setChecked(true);
    lots->suiButton10Click();
    ASSERT_EQ(lots->Lots().size(), 2u);

    w->FormKeyDown(Qt::Key_F12);
    EXPECT_EQ(a.Rows(QString("select xkind, gkind from c_idnfile where xcode = %1 and fcode = 1").arg(x)),
              QStringList({"4|4"}));
    EXPECT_EQ(a.Rows(QString("select oname, oreg from c_idnown where xcode = %1").arg(x)),
              QStringList({QStringLiteral("김철수|8001011234567")}));
    EXPECT_EQ(a.Rows(QString("select zipcode, san, juso1, juso2 from c_idnbefor where xcode = %1").arg(x)),
              QStringList({zip + "|0|12|0"}));
    if (!module->QuorDB.IsPostgres()) { // SQLite keeps a column's type per value: check it
        EXPECT_EQ(a.Rows(QString("select typeof(juso1), typeof(san) from c_idnbefor where xcode = %1").arg(x)),
                  QStringList({"integer|integer"}));
    }
    EXPECT_EQ(a.Rows(QString("select zipcode, san, juso1 from c_idnafter where xcode = %1").arg(x)),
              QStringList({zip + "|1|13"}));
    // The reload shows the next waiting page; the page list shows page 1's kind and movement kind.
    EXPECT_EQ(w->FPageRow, 2);
    EXPECT_EQ(w->fgrid->Cell(1, 1), QStringLiteral("신청서"));
    EXPECT_EQ(w->fgrid->Cell(2, 1), QStringLiteral("분할"));
    EXPECT_EQ(w->fgrid->Cell(2, 2), QString());

    // 입력 on the classified page is refused; back on page 1 its attributes show.
    w->fgrid->SetRow(1);
    EXPECT_EQ(f_oname->text(), QStringLiteral("김철수"));
    EXPECT_EQ(lots->Lots().size(), 2u);
    w->FormKeyDown(Qt::Key_F12);
    EXPECT_EQ(LastMessage(a), QStringLiteral("이미 입력된 서류입니다! 확인하십시오."));

    // Changed to a kind without lots: its rows go, gkind 0.
    SelectKindCode(f_xkind, 2);
    sw.Find<QPushButton>("suiButton4")->click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("수정이 완료되었습니다."));
    EXPECT_EQ(a.Rows(QString("select xkind, gkind from c_idnfile where xcode = %1 and fcode = 1").arg(x)),
              QStringList({"2|0"}));
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnown where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnbefor where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnafter where xcode = %1").arg(x)), 0);
    EXPECT_EQ(w->FPageRow, 1);

    // 수정 of a waiting page is refused.
    w->fgrid->SetRow(3);
    sw.Find<QPushButton>("suiButton4")->click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("입력되지 않은 서류입니다! 확인하십시오."));
}

// The lot list of a classified page as the clerk sees it: each stored lot on its row, its side
// of the movement in the 구분 column; a row clicked puts its numbers, 산 and side into their own
// boxes, so that a 수정 with one number typed over stores the lot with the other as it was.
TEST_P(BookSelectWindow, IdnLotListShowsEachSideAndAClickedRowInItsOwnBoxes)
{
    struct Case {
        const char* what;
        int row;                       // the row clicked
        QString main, sub;             // the boxes 본번 and 부번 after the click
        bool san, after;               // 산 and the side checked after the click
        bool typedIsMain;              // the number typed over before 수정
        QString typed;
        QStringList before, afterRows; // stored lots of the page: "san|juso1|juso2"
    };
    const Case cases[] = {
        {"the lot before the movement, its main number changed", 1, "12", "3", false, false, true, "14",
         {"0|14|3"}, {"1|40|7"}},
        {"the lot after the movement, its sub-number changed", 2, "40", "7", true, true, false, "8", {"0|12|3"},
         {"1|40|8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookArchive a(GetParam());
        const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
        a.db->Exec(QString("update c_idnfile set xkind = 4, gkind = 4 where xcode = %1 and fcode = 1").arg(x));
        a.db->Exec(QString("insert into c_idnbefor(xcode, fcode, zipcode, san, juso1, juso2) "
                           "values (%1, 1, '31101', 0, 12, 3)")
                       .arg(x));
        a.db->Exec(QString("insert into c_idnafter(xcode, fcode, zipcode, san, juso1, juso2) "
                           "values (%1, 1, '31102', 1, 40, 7)")
                       .arg(x));
        SelectWindow sw(a, TBookKind::Idn);
        TBookSelect* w = sw.w;
        sw.Open(x);
        w->fgrid->SetRow(1);
        auto* lots = sw.Find<TBookLotPanel>("p_jibun");
        ASSERT_TRUE(lots);
        StringGrid* grid = lots->jgrid;
        ASSERT_EQ(grid->DataRowCount(), 2);
        const auto shown = [grid](int row) {
            QStringList cells;
            for (int col = 0; col < 6; ++col)
                cells << grid->Cell(col, row);
            return cells.join('|');
        };
        EXPECT_EQ(shown(1), QStringLiteral("새별읍|중앙리|토지|12|3|이동전"));
        EXPECT_EQ(shown(2), QStringLiteral("새별읍|동산리|임야|40|7|이동후"));

        QApplication::setActiveWindow(w);
        const QRect cell = grid->visualItemRect(grid->item(c.row, 3));
        ASSERT_TRUE(grid->viewport()->rect().contains(cell.center()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(lots->lot->xjuso3->text(), c.main);
        EXPECT_EQ(lots->lot->xjuso4->text(), c.sub);
        EXPECT_EQ(lots->lot->san->isChecked(), c.san);
        EXPECT_EQ(lots->jusock1->isChecked(), c.after);
        EXPECT_EQ(lots->jusock0->isChecked(), !c.after);

        (c.typedIsMain ? lots->lot->xjuso3 : lots->lot->xjuso4)->setText(c.typed);
        lots->suiButton3->click();
        sw.Find<QPushButton>("suiButton4")->click();
        EXPECT_EQ(LastMessage(a), QStringLiteral("수정이 완료되었습니다."));
        EXPECT_EQ(a.Rows(QString("select san, juso1, juso2 from c_idnbefor where xcode = %1").arg(x)), c.before);
        EXPECT_EQ(a.Rows(QString("select san, juso1, juso2 from c_idnafter where xcode = %1").arg(x)), c.afterRows);
    }
}

TEST_P(BookSelectWindow, FunctionKeyPastTheListAndSeveralOwners)
{
    BookArchive a(GetParam());
    // Five kinds only, codes with a gap.
    a.db->Exec("delete from c_idnkind");
    for (const char* r : {"(1,'공문')", "(2,'결의서')", "(4,'신청서')", "(5,'토지이동지조서')", "(9,'기타')"})
        a.db->Exec(QString("insert into c_idnkind(xcode, xname) values %1").arg(r));
    a.db->Exec("insert into c_idnown(xcode, fcode, oname, oreg) values (98, 1, '이영희', '7001012345678')");
    a.db->Exec("insert into c_idnown(xcode, fcode, oname, oreg) values (99, 1, '이영희', '7202022345678')");
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    a.db->Exec(QString("update c_idnfile set xkind = 9 where xcode = %1 and fcode = 2").arg(x));
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    sw.Open(x);
    auto* f_xkind = sw.Find<QComboBox>("f_xkind");
    f_xkind->setCurrentIndex(1);
    w->FormKeyDown(Qt::Key_F6);   // position 13: past the end chooses no kind
    EXPECT_EQ(f_xkind->currentIndex(), -1);
    // ... so F12 cannot classify the waiting page with the kind chosen before.
    w->FormKeyDown(Qt::Key_F12);
    EXPECT_EQ(LastMessage(a), QStringLiteral("입력할 서류를 선택하십시오!"));
    EXPECT_EQ(a.Rows(QString("select xkind from c_idnfile where xcode = %1 and fcode = 1").arg(x)), QStringList({"0"}));
    w->FormKeyDown(Qt::Key_F3);   // position 4 holds code 9
    EXPECT_EQ(f_xkind->currentText(), QStringLiteral("기타"));
    // Page 2's stored kind 9 is shown by its code.
    f_xkind->setCurrentIndex(0);
    w->fgrid->SetRow(2);
    EXPECT_EQ(f_xkind->currentText(), QStringLiteral("기타"));

    w->fgrid->SetRow(1);
    SelectKindCode(f_xkind, 4);
    auto* f_oname = sw.Find<QLineEdit>("f_oname");
    f_oname->setText(QStringLiteral("이영희"));
    PressEnter(f_oname);
    EXPECT_EQ(sw.Find<QLineEdit>("f_oreg")->text(), "000000-0000000");
}

// The key legend beside the viewer keeps every key on one line, "F3:토지이동지조서" included.
TEST_P(BookSelectWindow, KeyLegendKeepsEveryKeyOnOneLine)
{
    BookArchive a(GetParam());
    SelectWindow sw(a, TBookKind::Idn);
    auto* memo = sw.Find<QPlainTextEdit>("suiMemo1");
    ASSERT_TRUE(memo);
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[2], QStringLiteral("F3:토지이동지조서"));
    const QFontMetrics fm(memo->font());
    const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
    for (const QString& line : lines)
        EXPECT_LE(fm.horizontalAdvance(line), room) << line.toStdString();
}

TEST_P(BookSelectWindow, TjbLotsAndReceiptNumber)
{
    BookArchive a(GetParam());
    a.db->Exec("insert into c_tjbkind(xname) values ('확인서발급신청서')");
    const int kindCode = a.Count("select xcode from c_tjbkind where xname = '확인서발급신청서'");
    const int x = a.Register(TBookKind::Tjb, {"1.jpg", "2.jpg"}, "20081105");
    a.db->Exec(QStringLiteral("update c_tjbbook set kname = '제2008-특조-000123호 보증서류 묶음'"));
    a.SetClock(QDateTime(QDate(2009, 1, 10), QTime(9, 30))); // 2008 is a past year
    // Thirteen kinds: F6 (position 13) chooses none.
    a.db->Exec("delete from c_tjbkind where xcode > 12 and xname <> '확인서발급신청서'");
    ASSERT_EQ(a.Count("select count(*) from c_tjbkind"), 13);
    SelectWindow sw(a, TBookKind::Tjb);
    TBookSelect* w = sw.w;
    sw.Find<QComboBox>("f_xkind")->setCurrentIndex(2);
    w->FormKeyDown(Qt::Key_F6);
    EXPECT_EQ(sw.Find<QComboBox>("f_xkind")->currentIndex(), -1);
    // A year search finds the eight-digit date; the year is typed over the current one after a
    // click past its text.
    w->f_sel->setCurrentIndex(0);
    ClickPastTextAndType(w->f_sdate, "2008");
    EXPECT_EQ(w->f_sdate->text(), "2008");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->fgrid->DataRowCount(), 2);
    EXPECT_EQ(test::CutCells(*w->xgrid), QStringList()) << "the book list shows its values whole";
    EXPECT_EQ(test::CutCells(*w->fgrid), QStringList());
    auto* f_xkind = sw.Find<QComboBox>("f_xkind");
    auto* f_jcode = sw.Find<QLineEdit>("f_jcode");
    auto* lots = sw.Find<TBookLotPanel>("p_jibun");
    SelectKindCode(f_xkind, kindCode);
    f_jcode->setText("17");
    w->FormKeyDown(Qt::Key_F12);
    EXPECT_EQ(LastMessage(a), QStringLiteral("부동산 지번 정보를 추가하십시오!"));
    lots->lot->xjuso1->setEditText(QStringLiteral("새별읍"));
    lots->lot->SelectTown();
    lots->lot->xjuso3->setText("5");
    lots->lot->xjuso4->setText("2");
    lots->suiButton10Click();
    const QString zip = lots->Lots().empty() ? QString() : lots->Lots()[0].zipcode;
    w->FormKeyDown(Qt::Key_F12);
    EXPECT_EQ(a.Rows(QString("select xkind, jcode from c_tjbfile where xcode = %1 and fcode = 1").arg(x)),
              QStringList({QString("%1|17").arg(kindCode)}));
    EXPECT_EQ(a.Rows(QString("select zipcode, san, juso1, juso2 from c_tjbjuso where xcode = %1 and fcode = 1").arg(x)),
              QStringList({zip + "|0|5|2"}));
    // The list shows the receipt number; the waiting page 2 shown next keeps the number typed.
    EXPECT_EQ(w->fgrid->Cell(1, 1), "17");
    EXPECT_EQ(w->fgrid->Cell(1, 2), "0");
    ASSERT_EQ(w->FPageRow, 2);
    EXPECT_EQ(f_jcode->text(), "17");
    // Change: lots replaced (here: removed), kind kept by code.
    w->fgrid->SetRow(1);
    ASSERT_EQ(lots->Lots().size(), 1u);
    lots->FLotRow = 1;
    lots->suiButton11Click();
    sw.Find<QPushButton>("suiButton4")->click();
    EXPECT_EQ(a.Count(QString("select count(*) from c_tjbjuso where xcode = %1").arg(x)), 0);
}

TEST_P(BookSelectWindow, BbEntryAndChange)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Bb, {"1.jpg", "2.jpg"});
    SelectWindow sw(a, TBookKind::Bb);
    TBookSelect* w = sw.w;
    sw.Open(x);
    auto* f_bkind = sw.Find<QComboBox>("f_bkind");
    w->FormKeyDown(Qt::Key_F5);   // 등록대장정리결의서, an entry kind
    EXPECT_EQ(f_bkind->currentText(), QStringLiteral("등록대장정리결의서"));
    EXPECT_TRUE(sw.Find<QLineEdit>("f_bdate")->isEnabled());
    sw.Find<QLineEdit>("f_bname")->setText(QStringLiteral("솔내마을회"));
    sw.Find<QLineEdit>("f_bid")->setText("123-45");
    a.dialogs.questionAnswers = {true, true};
    w->FormKeyDown(Qt::Key_F9);
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("결의일자가 입력되지 않았습니다! 입력하겠습니까?"));
    EXPECT_EQ(a.Rows(QString("select bkind from c_bbfile where xcode = %1 and fcode = 1").arg(x)), QStringList({"1"}));
    EXPECT_EQ(a.Rows(QString("select bdate, bname, bid, bgubun from c_bbinfor where xcode = %1").arg(x)),
              QStringList({QStringLiteral("00000000|솔내마을회|123-45|1")}));
    // Back to page 1: the date field shows empty ("0000-00-00"), and takes a date typed after a
    // click past its text.
    w->fgrid->SetRow(1);
    auto* f_bdate = sw.Find<QLineEdit>("f_bdate");
    EXPECT_EQ(MaskedText(f_bdate), "0000-00-00");
    ClickPastTextAndType(f_bdate, "20080315");
    EXPECT_EQ(MaskedText(f_bdate), "2008-03-15");
    // Changed to 기타서류: the entry goes, the page stays classified.
    SelectKindCode(f_bkind, 8);
    sw.Find<QPushButton>("suiButton4")->click();
    EXPECT_EQ(a.Count(QString("select count(*) from c_bbinfor where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Rows(QString("select bkind from c_bbfile where xcode = %1 and fcode = 1").arg(x)), QStringList({"8"}));
}

// Enter in the kind list goes on to the kind's own first field, or to 입력 for a kind without
// one; it never presses 입력.
TEST_P(BookSelectWindow, EnterInTheKindListGoesToTheKindsFirstField)
{
    BookArchive a(GetParam());
    const struct {
        TBookKind kind;
        const char* list;
        int fieldKey;          // a kind with fields of its own
        const char* field;
        int plainKey;          // a kind without
    } cases[] = {
        {TBookKind::Idn, "f_xkind", Qt::Key_F2, "f_gkind", Qt::Key_F5},
        {TBookKind::Hz, "f_xkind", Qt::Key_F11, "f_pname", Qt::Key_F10},
        {TBookKind::Bb, "f_bkind", Qt::Key_F5, "f_bdate", Qt::Key_F6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(BookKindInfo(c.kind).code.toStdString());
        const int x = a.Register(c.kind, {"1.jpg"});
        a.WriteSettings(c.kind);
        QWidget* slot = nullptr;
        TBookSelect* w = c.kind == TBookKind::Hz ? static_cast<TBookSelect*>(new Thz_select(&slot))
                       : c.kind == TBookKind::Bb ? static_cast<TBookSelect*>(new Tbb_select(&slot))
                                                 : static_cast<TBookSelect*>(new Tidn_select(&slot));
        w->show();
        QApplication::processEvents();
        w->f_sel->setCurrentIndex(1);
        w->f_regcode->setEditText(QString::number(x));
        w->suiButton18Click();
        auto* list = w->findChild<QComboBox*>(c.list);
        auto* input = w->findChild<QPushButton*>("suiButton2");
        ASSERT_TRUE(list && input);
        const int questions = int(a.dialogs.questions.size());
        w->FormKeyDown(c.fieldKey);
        list->setFocus();
        PressEnter(list);
        EXPECT_EQ(QApplication::focusWidget(), w->findChild<QWidget*>(c.field));
        w->FormKeyDown(c.plainKey);
        list->setFocus();
        PressEnter(list);
        EXPECT_EQ(QApplication::focusWidget(), input);
        EXPECT_EQ(int(a.dialogs.questions.size()), questions);
        delete w;
    }
}

TEST_P(BookSelectWindow, PageAddWithNoPageChosenGoesAfterTheLast)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    a.db->Exec(QString("update c_idnfile set xkind = 2 where xcode = %1").arg(x));
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    // Nothing waits: the book opens with no page chosen (the grid's row 1 is no choice).
    sw.Open(x);
    ASSERT_EQ(w->fgrid->DataRowCount(), 3);
    EXPECT_TRUE(w->ImgView->IsEmpty());
    a.dialogs.fileAnswers = {a.MakeScan("new.jpg")};
    w->suiButton13Click();
    w->suiButton12Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 서류를4 번으로 추가하겠습니까?"));
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1 and fcode = 4 and name like '%1_4_%'").arg(x)), 1);
    // A page chosen, even row 1 clicked where the grid stood: that page's number.
    w->fgrid->onClick();
    a.dialogs.fileAnswers = {a.MakeScan("first.jpg")};
    w->suiButton13Click();
    w->suiButton12Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 서류를1 번으로 추가하겠습니까?"));
    EXPECT_EQ(a.Rows(QString("select fcode from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1", "2", "3", "4", "5"}));
}

// A picked page whose name holds a backslash, or whose name or folder is not UTF-8 as the file
// dialog gives it, is refused before it is shown or offered to 추가: the book keeps its pages and
// the store its files.
TEST_P(BookSelectWindow, APageNameThatCannotBeRegisteredIsNotTaken)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb, TBookKind::Bb}) {
        SCOPED_TRACE(int(kind));
        BookArchive a(GetParam());
        const int x = a.Register(kind, {"1.jpg", "2.jpg"});
        const RefusedScans scans(a.scanDir);
        const QStringList stored = FilesBelow(a.storeDir);
        SelectWindow sw(a, kind);
        TBookSelect* w = sw.w;
        sw.Open(x);
        ASSERT_EQ(w->fgrid->DataRowCount(), 2);
        for (const RefusedPick& pick : scans.picks) {
            SCOPED_TRACE(pick.path.toStdString());
            a.dialogs.fileAnswers = {pick.path};
            EXPECT_FALSE(Guard([&] { w->suiButton13Click(); }));
            EXPECT_EQ(LastMessage(a), pick.message);
            EXPECT_TRUE(w->imgname->text().isEmpty());
            w->suiButton12Click();
            EXPECT_EQ(LastMessage(a), QStringLiteral("추가할 서류를 선택하십시오!"));
        }
        EXPECT_TRUE(scans.Untouched());
        EXPECT_EQ(FilesBelow(a.storeDir), stored);
        EXPECT_EQ(a.Count(QString("select count(*) from %1").arg(BookKindInfo(kind).fileTable)), 2);
    }
}

TEST_P(BookSelectWindow, PageAddOutAndBookOut)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    // Rows hanging on pages 2 and 3, followed through the renumbering.
    for (int p : {2, 3}) {
        a.db->Exec(QString("insert into c_idnown(xcode, fcode, oname, oreg) values (%1, %2, 'o%2', '')").arg(x).arg(p));
        a.db->Exec(QString("insert into c_idnbefor(xcode, fcode, zipcode, san, juso1, juso2) values (%1, %2, '41110', 0, %2, 0)")
                       .arg(x).arg(p));
        a.db->Exec(QString("insert into c_idnafter(xcode, fcode, zipcode, san, juso1, juso2) values (%1, %2, '41110', 0, 1%2, 0)")
                       .arg(x).arg(p));
    }
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    const auto hanging = [&] {
        QStringList rows;
        for (const char* t : {"c_idnown", "c_idnbefor", "c_idnafter"})
            rows << a.Rows(QString("select fcode, %1 from %2 where xcode = %3 order by fcode")
                               .arg(QString(t) == "c_idnown" ? "oname" : "juso1").arg(t).arg(x));
        return rows;
    };
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    sw.Open(x);
    EXPECT_EQ(w->suiPanel7->title(), QStringLiteral("검색된 서류 : 3건"));

    // Page add at the chosen page 2: the new page is 2, the old pages 2 and 3 and what hangs on
    // them move up in every table.
    const QString picked = a.MakeScan("new.jpg");
    a.dialogs.fileAnswers = {picked};
    w->suiButton13Click();
    EXPECT_EQ(w->imgname->text(), "new.jpg");
    w->fgrid->SetRow(2);
    SelectKindCode(w->s_xkind, 4);
    w->suiButton12Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 서류를2 번으로 추가하겠습니까?"));
    EXPECT_EQ(LastMessage(a), QStringLiteral("서류가 추가되었습니다. 서류속성입력 및 수정을 선택하여 서류 정보를 입력하십시오."));
    const QStringList added = a.Rows(QString("select name from c_idnfile where xcode = %1 and fcode = 2").arg(x));
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(a.Rows(QString("select fcode, xkind, name from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1|0|" + pages[0].name, "2|4|" + added[0], "3|0|" + pages[1].name, "4|0|" + pages[2].name}));
    EXPECT_EQ(hanging(), QStringList({"3|o2", "4|o3", "3|2", "4|3", "3|12", "4|13"}));
    EXPECT_FALSE(QFile::exists(picked));
    EXPECT_TRUE(QFile::exists(a.Stored(pages[0].path + added[0])));
    EXPECT_EQ(w->fgrid->DataRowCount(), 4);

    // Page out of page 3 (the former page 2): its file to the restore folder as re_ + name, its
    // rows gone, the later page and its rows one down.
    w->fgrid->SetRow(3);
    w->suiButton1Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 서류룰 복구하겠습니까?"));
    EXPECT_EQ(LastMessage(a), QStringLiteral("R:\\ 으로 복구가 완료되었습니다."));
    EXPECT_EQ(FilesIn(a.restoreDir), QStringList({"re_" + pages[1].name}));
    EXPECT_FALSE(QFile::exists(a.Stored(pages[1].path + pages[1].name)));
    EXPECT_EQ(a.Rows(QString("select fcode, name from c_idnfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1|" + pages[0].name, "2|" + added[0], "3|" + pages[2].name}));
    EXPECT_EQ(hanging(), QStringList({"3|o3", "3|3", "3|13"}));
    EXPECT_EQ(w->fgrid->DataRowCount(), 3);
    EXPECT_EQ(w->FPageRow, 3);

    // Book out of the opened book only: every page file to the restore folder, every row gone.
    const int other = a.Register(TBookKind::Idn, {"9.jpg"});
    w->suiButton26Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 이동결의서 한 권을 복구하겠습니까?"));
    EXPECT_TRUE(a.dialogs.messages.contains(QStringLiteral("R:\\ 으로 복구가 완료되었습니다.")));
    EXPECT_EQ(FilesIn(a.restoreDir).size(), 4);
    for (const QString& n : {pages[0].name, added[0], pages[2].name})
        EXPECT_TRUE(QFile::exists(a.restoreDir + "/re_" + n)) << n.toStdString();
    for (const char* t : {"c_idnbook", "c_idnfile", "c_idnown", "c_idnbefor", "c_idnafter"})
        EXPECT_EQ(a.Count(QString("select count(*) from %1 where xcode = %2").arg(t).arg(x)), 0) << t;
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(other)), 1);
    // Nothing of the removed book stays on screen: counts and book fields are cleared.
    EXPECT_EQ(w->suiPanel6->title(), QStringLiteral("검색된 대장"));
    EXPECT_EQ(w->suiPanel7->title(), QStringLiteral("검색된 서류"));
    EXPECT_EQ(w->fgrid->DataRowCount(), 0);
    EXPECT_EQ(MaskedText(w->s_sdate), "0000");
    EXPECT_TRUE(w->s_kname->text().isEmpty());
    EXPECT_TRUE(w->s_bname->text().isEmpty());
    // No book opened now: nothing happens.
    const int questions = int(a.dialogs.questions.size());
    w->suiButton26Click();
    EXPECT_EQ(int(a.dialogs.questions.size()), questions);
}

// A book taken out whose restore folder is renamed away just after the COMMIT succeeds: the book
// is gone, so nothing of it stays listed, but the box says the take-out was made and where the
// restore folder and each page went, not that it is done.
TEST_P(BookSelectWindow, ABookTakenOutWhileTheRestoreFolderMovedIsNotToldDone)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    sw.Open(x);
    ASSERT_EQ(w->fgrid->DataRowCount(), 2);
    test::FolderMovedAtCommit moved(1, [&](const QStringList&) { return a.restoreDir; });
    a.dialogs.messages.clear();
    // As the program runs a handler: the box of an error it raises is the last word.
    Guard([&] { w->suiButton26Click(); });
    ASSERT_FALSE(moved.away.isEmpty());
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    const QStringList names = moved.Names();
    const QString box = test::FolderMovedBoxStart(moved.held, moved.away, {names.value(0), names.value(1)}, true);
    EXPECT_TRUE(a.dialogs.messages[0].startsWith(box)) << a.dialogs.messages[0].toStdString();
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(x)), 0);
    // Nothing of the book stays listed for a second take-out.
    EXPECT_EQ(w->xgrid->DataRowCount(), 0);
    EXPECT_EQ(w->fgrid->DataRowCount(), 0);
}

// A book of more pages than a box can name, whose take-out fails when its restore folder is
// renamed away before a later page, or is made while the restore folder moved after the COMMIT:
// the box calls the folder the restore folder, shows a screenful, names the list in the records'
// folder that holds every page, keeps the line of the set-aside record last, and stays on a
// 1366 x 768 screen with its button.
TEST_P(BookSelectWindow, ALongTakeOutBoxShowsAScreenfulAndListsEveryPage)
{
    constexpr int kPages = 60;
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "taken out while the restore folder moved" : "failed as the restore folder moved");
        BookArchive a(GetParam());
        const QString records = a.dir.filePath("intent");
        QStringList scans;
        for (int i = 1; i <= kPages; ++i)
            scans << QString("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        const int x = a.Register(TBookKind::Idn, scans);
        const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
        ASSERT_EQ(int(pages.size()), kPages);
        SetStoreIntentPlace({records, [](const QString&) { return TStoreFolders{}; }});
        SelectWindow sw(a, TBookKind::Idn);
        TBookSelect* w = sw.w;
        sw.Open(x);
        ASSERT_EQ(w->fgrid->DataRowCount(), kPages);
        a.dialogs.messages.clear();
        std::optional<test::FolderMovedAtCommit> moved;
        TStoreHooks hooks;
        int moves = 0;
        if (saved) {
            moved.emplace(1, [&](const QStringList&) { return a.restoreDir; });
        } else {
            // Another process renames the restore folder away before the 51st page.
            hooks.beforeMove = [&](const QString&, const QString&) {
                if (++moves != 51)
                    return;
                ASSERT_TRUE(QDir().rename(a.restoreDir, a.restoreDir + ".old"));
                ASSERT_TRUE(QDir().mkdir(a.restoreDir));
            };
            SetStoreHooks(&hooks);
        }
        Guard([&] { w->suiButton26Click(); });
        SetStoreHooks(nullptr);
        ASSERT_EQ(a.dialogs.messages.size(), 1);
        const QString box = a.dialogs.messages[0];
        QStringList files;
        if (saved) {
            ASSERT_EQ(moved->Names().size(), kPages);
            EXPECT_TRUE(box.startsWith(test::FolderMovedBoxStart(moved->held, moved->away, moved->Names().mid(0, 3), true)))
                << box.toStdString();
            for (const QString& name : moved->Names())
                files << moved->away + "/" + name;
            test::ExpectListedBox(box, records, files, "작업 기록은 따로 두었습니다: " + records + "/");
            EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(x)), 0);
        } else {
            EXPECT_TRUE(box.startsWith("작업 도중에 복구 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n"))
                << box.toStdString();
            // Every page moved so far goes back to its place, each on a line of its own.
            ASSERT_GE(moves, 51);
            for (int i = 0; i < moves; ++i)
                files << "파일은 원래 위치로 되돌렸습니다: " + pages[size_t(i)].StoredFile(BookArchive::saveDir());
            for (const TBookPage& p : pages)
                EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name))) << p.name.toStdString();
            test::ExpectListedBox(box, records, files);
            EXPECT_EQ(a.Count(QString("select count(*) from c_idnfile where xcode = %1").arg(x)), kPages);
        }
        moved.reset();
        SetStoreIntentPlace({});
    }
}

// Two clients on one book of two pages: A lists both, B takes page 2 out, then A's take-out of
// page 1 would leave the book without a page. It is refused with the window's own message and
// nothing moves; reopened, A's window refuses the one page before asking anything.
TEST_P(BookSelectWindow, TheLastPageIsNeverTakenOutFromAStaleList)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    SelectWindow first(a, TBookKind::Idn);
    first.Open(x);
    ASSERT_EQ(first.w->fgrid->DataRowCount(), 2);
    SelectWindow second(a, TBookKind::Idn);
    second.Open(x);
    second.w->fgrid->SetRow(2);
    second.w->suiButton1Click();
    EXPECT_EQ(FilesIn(a.restoreDir), QStringList({"re_" + pages[1].name}));

    first.w->fgrid->SetRow(1);
    const int questions = int(a.dialogs.questions.size());
    EXPECT_FALSE(Guard([&] { first.w->suiButton1Click(); }));
    EXPECT_EQ(LastMessage(a), LastPageText());
    EXPECT_EQ(int(a.dialogs.questions.size()), questions + 1);
    EXPECT_EQ(a.Rows(QString("select fcode, name from c_idnfile where xcode = %1").arg(x)),
              QStringList({"1|" + pages[0].name}));
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnbook where xcode = %1").arg(x)), 1);
    EXPECT_TRUE(QFile::exists(a.Stored(pages[0].path + pages[0].name)));
    EXPECT_EQ(FilesIn(a.restoreDir), QStringList({"re_" + pages[1].name}));

    first.Open(x);
    ASSERT_EQ(first.w->fgrid->DataRowCount(), 1);
    first.w->fgrid->SetRow(1);
    a.dialogs.messages.clear();
    first.w->suiButton1Click();
    EXPECT_EQ(a.dialogs.messages, QStringList({LastPageText()}));
    EXPECT_EQ(int(a.dialogs.questions.size()), questions + 1);
    EXPECT_TRUE(QFile::exists(a.Stored(pages[0].path + pages[0].name)));
}

// The replotting-plan book edit: a new zone moves every page into the folder of the zone as
// typed (blanks kept) and stores the book's values; a page added later goes to the folder of
// the stored (trimmed) name, waiting, with every later page shifted.
TEST_P(BookSelectWindow, HzBookEditMovesPagesWithTheZoneAndAPageAddFollows)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Hz, {"1.jpg", "2.jpg"});
    a.db->Exec(QString("insert into c_hzown(xcode, fcode, oname, oreg) values (%1, 2, 'o2', '')").arg(x));
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Hz, module->TempQuery, x);
    SelectWindow sw(a, TBookKind::Hz);
    TBookSelect* w = sw.w;
    sw.Open(x);
    ASSERT_EQ(w->fgrid->DataRowCount(), 2);
    EXPECT_EQ(w->s_zname->text(), QStringLiteral("지구"));
    w->s_zname->setText(QStringLiteral("동부 "));
    w->s_edate->setText("2007-05-01");
    w->s_xarea->setText("12.5");
    w->s_jbct->setText("3");
    w->s_jact->setText("4");
    w->s_obct->setText("5");
    w->s_oact->setText("7");
    w->suiButton14Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 한 권의 정보를 수정하겠습니까?"));
    EXPECT_TRUE(a.dialogs.messages.contains(QStringLiteral("수정이 완료되었습니다.")));
    EXPECT_EQ(a.Rows(QString("select sdate, edate, zname, xarea, jbct, jact, obct, oact from c_hzbook where xcode = %1").arg(x)),
              QStringList({QStringLiteral("2006|20070501|동부|12.5|3|4|5|7")}));
    // The search runs again: the book list and the book's fields show the stored values.
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->xgrid->Cell(1, 1), "2007-05-01");
    EXPECT_EQ(w->xgrid->Cell(2, 1), QStringLiteral("동부"));
    EXPECT_EQ(w->s_edate->text(), "2007-05-01");
    EXPECT_EQ(w->s_xarea->text(), "12.5");
    EXPECT_EQ(QStringList({w->s_jbct->text(), w->s_jact->text(), w->s_obct->text(), w->s_oact->text()}),
              QStringList({"3", "4", "5", "7"}));
    const QString moved = QStringLiteral("2006\\동부 \\");
    EXPECT_EQ(a.Rows(QString("select fcode, path, name from c_hzfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1|" + moved + "|" + pages[0].name, "2|" + moved + "|" + pages[1].name}));
    for (const TBookPage& p : pages) {
        EXPECT_TRUE(QFile::exists(a.Stored(moved + p.name)));
        EXPECT_FALSE(QFile::exists(a.Stored(p.path + p.name)));
    }

    // A page added at 1: into the stored name's folder, waiting, the others one up.
    sw.Open(x);
    const QString picked = a.MakeScan("plan.bmp");
    a.dialogs.fileAnswers = {picked};
    w->suiButton13Click();
    w->s_fcode->setText("1");
    w->suiButton12Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("선택한 서류를1 번으로 추가하겠습니까?"));
    EXPECT_TRUE(a.dialogs.messages.contains(
        QStringLiteral("서류가 추가되었습니다. 환지계획서 등록(입력)을 선택하여 서류 정보를 입력하십시오.")));
    const QStringList added = a.Rows(QString("select xkind, zcode1, zcode2, ct1, ct2, path, name from c_hzfile "
                                             "where xcode = %1 and fcode = 1").arg(x));
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added[0].startsWith(QString("0|0|0|0|0|2006\\동부\\|%1_1_061220153015").arg(x))) << added[0].toStdString();
    EXPECT_TRUE(added[0].endsWith(".jpg"));
    EXPECT_TRUE(QFile::exists(a.Stored(QStringLiteral("2006\\동부\\") + added[0].section('|', 6))));
    EXPECT_FALSE(QFile::exists(picked));
    EXPECT_EQ(a.Rows(QString("select fcode, name from c_hzfile where xcode = %1 and fcode > 1 order by fcode").arg(x)),
              QStringList({"2|" + pages[0].name, "3|" + pages[1].name}));
    EXPECT_EQ(a.Rows(QString("select fcode, oname from c_hzown where xcode = %1").arg(x)), QStringList({"3|o2"}));

    // An area of 0 is refused and changes nothing; a completion date of zeros is stored empty.
    sw.Open(x);
    w->s_xarea->setText("0");
    a.dialogs.messages.clear();
    w->suiButton14Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 수정하십시오!"));
    EXPECT_EQ(a.Rows(QString("select edate, xarea from c_hzbook where xcode = %1").arg(x)), QStringList({"20070501|12.5"}));
    w->s_xarea->setText("12.5");
    w->s_edate->setText("0000-00-00");
    w->suiButton14Click();
    EXPECT_EQ(a.Rows(QString("select edate, xarea from c_hzbook where xcode = %1").arg(x)), QStringList({"|12.5"}));

    // With no page waiting, a replotting plan opens at its first page.
    a.db->Exec(QString("update c_hzfile set xkind = 1 where xcode = %1").arg(x));
    sw.Open(x);
    EXPECT_EQ(w->FPageRow, 1);
    EXPECT_FALSE(w->ImgView->IsEmpty());
}

// The special-act book edit: a new date moves every page into the folder of that date and
// stores the book's number, sequence and title.
TEST_P(BookSelectWindow, TjbBookEditMovesPagesWithTheDate)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Tjb, {"1.jpg", "2.jpg"}, "20061105");
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Tjb, module->TempQuery, x);
    SelectWindow sw(a, TBookKind::Tjb);
    TBookSelect* w = sw.w;
    sw.Open(x);
    EXPECT_EQ(w->s_sdate->text(), "20061105");
    w->s_sdate->setText("20051231");
    w->s_kname->setText(QStringLiteral(" 제7호 "));
    w->s_scode->setText("5");
    w->s_bname->setText(QStringLiteral("보증서 묶음"));
    w->suiButton14Click();
    EXPECT_TRUE(a.dialogs.messages.contains(QStringLiteral("수정이 완료되었습니다.")));
    EXPECT_EQ(a.Rows(QString("select sdate, kname, scode, bname from c_tjbbook where xcode = %1").arg(x)),
              QStringList({QStringLiteral("20051231|제7호|5|보증서 묶음")}));
    // Found again, the book shows the values stored.
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->xgrid->Cell(2, 1), QStringLiteral("보증서 묶음")); // the title, under "문서순번"
    EXPECT_EQ(QStringList({w->s_sdate->text(), w->s_kname->text(), w->s_scode->text(), w->s_bname->text()}),
              QStringList({QStringLiteral("20051231"), QStringLiteral("제7호"), QStringLiteral("5"), QStringLiteral("보증서 묶음")}));
    const QString moved = QString("20051231\\%1\\").arg(x);
    EXPECT_EQ(a.Rows(QString("select fcode, fpath, fname from c_tjbfile where xcode = %1 order by fcode").arg(x)),
              QStringList({"1|" + moved + "|" + pages[0].name, "2|" + moved + "|" + pages[1].name}));
    for (const TBookPage& p : pages) {
        EXPECT_TRUE(QFile::exists(a.Stored(moved + p.name)));
        EXPECT_FALSE(QFile::exists(a.Stored(p.path + p.name)));
    }
    // An emptied date is refused and changes nothing.
    sw.Open(x);
    w->s_sdate->setText("");
    w->suiButton14Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 수정하십시오!"));
    EXPECT_EQ(a.Rows(QString("select sdate from c_tjbbook where xcode = %1").arg(x)), QStringList({"20051231"}));

    // A page added while the classification list reads 신청서 or 토지이동지조서 brings the notice.
    const QString notice = QStringLiteral("서류가 추가되었습니다. 서류속성입력 및 수정을 선택하여 서류 정보를 입력하십시오.");
    const struct {
        int kind;
        bool told;
    } adds[] = {{4, true}, {5, true}, {1, false}};
    int n = 0;
    for (const auto& c : adds) {
        sw.Open(x);
        SelectKindCode(sw.Find<QComboBox>("f_xkind"), c.kind);
        a.dialogs.messages.clear();
        a.dialogs.fileAnswers = {a.MakeScan(QString("n%1.jpg").arg(++n))};
        w->suiButton13Click();
        w->suiButton12Click();
        EXPECT_EQ(a.dialogs.messages.contains(notice), c.told) << c.kind;
        EXPECT_EQ(a.Count(QString("select count(*) from c_tjbfile where xcode = %1").arg(x)), 2 + n) << c.kind;
    }
}

// A non-corporate register page added from the window: the kind chosen in its list, the number
// zero-filled in the name, a position past the end taken as the next page, and the register
// entries of later pages moved with them.
TEST_P(BookSelectWindow, BbPageAddEndToEnd)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Bb, {"1.jpg", "2.jpg"});
    a.db->Exec(QString("insert into c_bbinfor(xcode, fcode, bdate, bname, bid, bgubun) values (%1, 2, '20060101', '솔내', '1', 3)").arg(x));
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Bb, module->TempQuery, x);
    SelectWindow sw(a, TBookKind::Bb);
    TBookSelect* w = sw.w;
    sw.Open(x);
    struct Case {
        const char* file;
        const char* position;
        int kindCode;
        const char* question;
        int page;
        int shown;   // the row the reload shows: the page of the number typed, else the first waiting
    };
    const Case cases[] = {
        {"a.jpg", "2", 3, "선택한 서류를2 번으로 추가하겠습니까?", 2, 2},
        {"b.jpg", "9", 8, "선택한 서류를4 번으로 추가하겠습니까?", 4, 1},
    };
    for (const Case& c : cases) {
        a.dialogs.fileAnswers = {a.MakeScan(c.file)};
        w->suiButton13Click();
        w->s_fcode->setText(c.position);
        SelectKindCode(w->s_xkind, c.kindCode);
        w->suiButton12Click();
        EXPECT_EQ(a.dialogs.questions.last(), QString::fromUtf8(c.question));
        const QStringList row = a.Rows(QString("select bkind, fpath, fname from c_bbfile where xcode = %1 and fcode = %2")
                                           .arg(x).arg(c.page));
        ASSERT_EQ(row.size(), 1) << c.file;
        EXPECT_TRUE(row[0].startsWith(QString("%1|%2|%3_%4_061220153015")
                                          .arg(c.kindCode).arg(pages[0].path).arg(x).arg(c.page, 3, 10, QLatin1Char('0'))))
            << row[0].toStdString();
        EXPECT_TRUE(QFile::exists(a.Stored(pages[0].path + row[0].section('|', 2))));
        EXPECT_EQ(w->fgrid->DataRowCount(), c.page == 2 ? 3 : 4);
        EXPECT_EQ(w->FPageRow, c.shown);
    }
    EXPECT_EQ(a.Rows(QString("select fcode, fname from c_bbfile where xcode = %1 and fcode in (1, 3) order by fcode").arg(x)),
              QStringList({"1|" + pages[0].name, "3|" + pages[1].name}));
    EXPECT_EQ(a.Rows(QString("select fcode, bname from c_bbinfor where xcode = %1").arg(x)), QStringList({QStringLiteral("3|솔내")}));
}

TEST(BookDrawing, WideDrawingIsHalvedAndAFailureLeavesNoOldPicture)
{
    BookArchive a;
    QImage wide(10001, 20, QImage::Format_Grayscale8);
    wide.fill(128);
    const QString stored = a.storeDir + "/wide.png";
    ASSERT_TRUE(wide.save(stored, "PNG"));
    const QString jpg = ConvertDrawingForDisplay(stored, a.appDir);
    QImage shown(jpg);
    EXPECT_EQ(shown.width(), 5000);
    EXPECT_EQ(shown.height(), 10);
    EXPECT_TRUE(QFile::exists(a.appDir + "Lib/TifTem.bmp"));

    QImage edge(10000, 20, QImage::Format_Grayscale8);
    edge.fill(200);
    edge.save(stored, "PNG");
    EXPECT_EQ(QImage(ConvertDrawingForDisplay(stored, a.appDir)).width(), 10000);

    QFile bad(a.storeDir + "/bad.jpg");
    bad.open(QIODevice::WriteOnly);
    bad.write("not a picture");
    bad.close();
    EXPECT_THROW(ConvertDrawingForDisplay(bad.fileName(), a.appDir), Error);
    EXPECT_FALSE(QFile::exists(a.appDir + "Lib/TifTem.jpg"));
}

TEST_P(BookSelectWindow, HzPlanPageQuestionsAndChange)
{
    BookArchive a(GetParam());
    a.WriteSettings(TBookKind::Hz);
    const int x = a.Register(TBookKind::Hz, {"1.jpg", "2.jpg", "3.jpg"});
    QWidget* slot = nullptr;
    auto* w = new Thz_select(&slot);
    w->show();
    QApplication::processEvents();
    // A zone search is a prefix search: "지" finds "지구", "구" finds nothing.
    w->f_sel->setCurrentIndex(0);
    w->djck1->setChecked(true);
    w->djckClick();
    w->f_kname->setText(QStringLiteral("구"));
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색한 대장이 존재하지 않습니다."));
    w->f_kname->setText(QStringLiteral("지"));
    w->suiButton18Click();
    ASSERT_EQ(w->fgrid->DataRowCount(), 3);
    EXPECT_EQ(w->FPageRow, 1);
    EXPECT_EQ(w->s_zname->text(), QStringLiteral("지구"));

    auto* f_xkind = w->findChild<QComboBox*>("f_xkind");
    auto* f_ct1 = w->findChild<QLineEdit*>("f_ct1");
    auto* f_zcode1 = w->findChild<QLineEdit*>("f_zcode1");
    auto* lots = w->findChild<TBookLotPanel*>("p_jibun");
    w->FormKeyDown(Qt::Key_F11);
    EXPECT_EQ(f_xkind->currentText(), kHzPlanKind);
    EXPECT_EQ(w->sel->currentIndex(), 1);
    // No to the serial question: nothing written, focus to the serial.
    a.dialogs.questionAnswers = {true, true, false};
    w->FormKeyDown(Qt::Key_F9);
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("연번이 입력되지 않았습니다! 입력하겠습니까?"));
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzown where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Rows(QString("select xkind from c_hzfile where xcode = %1 and fcode = 1").arg(x)), QStringList({"0"}));

    f_zcode1->setText("3");
    w->FormKeyDown(Qt::Key_F2);
    EXPECT_EQ(f_ct1->text(), "1");
    lots->lot->xjuso1->setEditText(QStringLiteral("새별읍"));
    lots->lot->SelectTown();
    lots->lot->xjuso3->setText("7");
    w->FormKeyDown(Qt::Key_F5);
    w->FormKeyDown(Qt::Key_F1);
    lots->lot->xjuso3->setText("8");
    w->FormKeyDown(Qt::Key_F5);
    ASSERT_EQ(lots->Lots().size(), 2u);
    a.dialogs.questionAnswers = {true, true};
    w->FormKeyDown(Qt::Key_F9);
    const int plan = a.Count("select xcode from c_hzkind where xname = '환지계획서'");
    EXPECT_EQ(a.Rows(QString("select xkind, zcode1, zcode2, ct1, ct2 from c_hzfile where xcode = %1 and fcode = 1").arg(x)),
              QStringList({QString("%1|3|0|1|0").arg(plan)}));
    EXPECT_EQ(a.Rows(QString("select oname, oreg from c_hzown where xcode = %1").arg(x)), QStringList({"|"}));
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzbefor where xcode = %1 and juso1 = 7").arg(x)), 1);
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzafter where xcode = %1 and juso1 = 8").arg(x)), 1);
    EXPECT_EQ(w->fgrid->Cell(1, 1), "3");
    EXPECT_EQ(w->fgrid->Cell(2, 1), "1");

    // Changed to "표지": owner and lots go.
    w->fgrid->SetRow(1);
    EXPECT_EQ(lots->Lots().size(), 2u);
    w->FormKeyDown(Qt::Key_F10);
    w->findChild<QPushButton*>("suiButton4")->click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("수정이 완료되었습니다."));
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzown where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzbefor where xcode = %1").arg(x)), 0);
    EXPECT_EQ(a.Count(QString("select count(*) from c_hzafter where xcode = %1").arg(x)), 0);
    delete w;
}

TEST_P(BookSelectWindow, TjbLotSearchReadsTheMovementTables)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Tjb, {"1.jpg", "2.jpg", "3.jpg"}, "20081105");
    SelectWindow sw(a, TBookKind::Tjb);
    TBookSelect* w = sw.w;
    w->f_sel->setCurrentIndex(2);
    // No village chosen: the address is asked for.
    w->slot->xjuso2->setCurrentIndex(-1);
    w->slot->xjuso3->setText("5");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색할 주소를 입력하십시오!"));
    w->slot->xjuso1->setEditText(QStringLiteral("새별읍"));
    w->slot->SelectTown();
    const QString zip = GetRidongCode(w->slot->TownText(), w->slot->VillageText());
    for (int page : {1, 3})
        a.db->Exec(QString("insert into c_tjbafter(xcode, fcode, zipcode, san, juso1, juso2) values (%1, %2, '%3', 0, 5, 2)")
                       .arg(x).arg(page).arg(zip));
    a.db->Exec(QString("insert into c_tjbbefor(xcode, fcode, zipcode, san, juso1, juso2) values (%1, 2, '%2', 0, 5, 10)")
                   .arg(x).arg(zip));
    w->slot->xjuso3->setText("5");
    w->slot->xjuso4->setText("2");
    // "이동전" holds 5-10 only.
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색한 대장이 존재하지 않습니다."));
    w->sjusock1->setChecked(true);
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->ogrid->DataRowCount(), 2);
    EXPECT_EQ(w->ogrid->Cell(0, 2), "3");
    EXPECT_EQ(w->ogrid->Row(), 2);   // each match became the current row as it was listed
    EXPECT_FALSE(w->ownPanel->isHidden());
    // A mountain lot of the same numbers is another lot; main number 0 names none.
    a.dialogs.messages.clear();
    w->slot->san->setChecked(true);
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색한 대장이 존재하지 않습니다."));
    w->slot->san->setChecked(false);
    w->slot->xjuso3->setText("0");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("검색할 주소를 입력하십시오!"));
    w->slot->xjuso3->setText("5");
    // The lot arrows step through the chosen side by numbers: 5-2 up on "이동전" is 5-10.
    w->sjusock0->setChecked(true);
    w->SuiArrowButton1Click();
    EXPECT_EQ(w->slot->xjuso4->text(), "10");
    w->SuiArrowButton1Click();
    EXPECT_EQ(w->slot->xjuso4->text(), "10");   // nothing higher: nothing changes
}

// The side list holds the opened book's matches only: a book opened with none shows none, so no
// stale row can jump to a page of that book.
TEST_P(BookSelectWindow, SideListKeepsNoMatchOfAnotherBook)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg"});
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    w->f_sel->setCurrentIndex(2);
    w->slot->xjuso1->setEditText(QStringLiteral("새별읍"));
    w->slot->SelectTown();
    const QString zip = GetRidongCode(w->slot->TownText(), w->slot->VillageText());
    for (int page : {1, 3})
        a.db->Exec(QString("insert into c_idnafter(xcode, fcode, zipcode, san, juso1, juso2) values (%1, %2, '%3', 0, 5, 2)")
                       .arg(x).arg(page).arg(zip));
    w->slot->xjuso3->setText("5");
    w->slot->xjuso4->setText("2");
    w->sjusock1->setChecked(true);
    w->suiButton18Click();
    ASSERT_EQ(w->ogrid->DataRowCount(), 2);
    // The same book opened again on the other side, where the lot is on no page.
    w->sjusock0->setChecked(true);
    w->xgrid->onClick();
    EXPECT_EQ(w->ogrid->DataRowCount(), 0);
    EXPECT_TRUE(w->ownPanel->isHidden());
    // A search on another tab clears it too.
    w->sjusock1->setChecked(true);
    w->xgrid->onClick();
    ASSERT_EQ(w->ogrid->DataRowCount(), 2);
    sw.Open(x);
    EXPECT_EQ(w->ogrid->DataRowCount(), 0);

    // One matching page: listed, but the side list stays hidden, also when its tab comes back;
    // two are shown on the lot tab only.
    a.db->Exec(QString("insert into c_idnbefor(xcode, fcode, zipcode, san, juso1, juso2) values (%1, 2, '%2', 0, 5, 2)")
                   .arg(x).arg(zip));
    w->f_sel->setCurrentIndex(2);
    w->sjusock0->setChecked(true);
    w->suiButton18Click();
    ASSERT_EQ(w->ogrid->DataRowCount(), 1);
    EXPECT_TRUE(w->ownPanel->isHidden());
    w->f_sel->setCurrentIndex(0);
    w->f_sel->setCurrentIndex(2);
    EXPECT_TRUE(w->ownPanel->isHidden());
    w->sjusock1->setChecked(true);
    w->suiButton18Click();
    EXPECT_FALSE(w->ownPanel->isHidden());
    w->f_sel->setCurrentIndex(0);
    EXPECT_TRUE(w->ownPanel->isHidden());
    w->f_sel->setCurrentIndex(2);
    EXPECT_FALSE(w->ownPanel->isHidden());
}

// Of several books listed, a page out reloads the book that is open, not the first row's.
TEST_P(BookSelectWindow, APageOutReloadsTheOpenedBookOfSeveralListed)
{
    BookArchive a(GetParam());
    const int first = a.Register(TBookKind::Idn, {"a1.jpg"});
    const int second = a.Register(TBookKind::Idn, {"b1.jpg", "b2.jpg", "b3.jpg"});
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, second);
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    w->f_sel->setCurrentIndex(0);
    w->f_sdate->setText("2006");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    const int row = w->xgrid->Cell(3, 1).toInt() == second ? 1 : 2;
    ASSERT_EQ(w->xgrid->Cell(3, 3 - row).toInt(), first);
    w->xgrid->SetRow(row);
    ASSERT_EQ(w->FBook, second);
    w->fgrid->SetRow(2);
    w->suiButton1Click();
    EXPECT_EQ(w->FBook, second);
    ASSERT_EQ(w->fgrid->DataRowCount(), 2);
    EXPECT_EQ(QStringList({w->fgrid->Cell(5, 1), w->fgrid->Cell(5, 2)}), QStringList({pages[0].name, pages[2].name}));
}

TEST_P(BookSelectWindow, DrawingPageIsShownFromItsDisplayCopy)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    a.db->Exec(QString("update c_idnfile set xkind = 19 where xcode = %1 and fcode = 2").arg(x));
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    sw.Open(x);
    w->fgrid->SetRow(2);
    EXPECT_EQ(w->fgrid->Cell(1, 2), QStringLiteral("기타도면"));
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_TRUE(QFile::exists(a.appDir + "Lib/TifTem.jpg"));
    EXPECT_TRUE(QFile::exists(a.appDir + "Lib/TifTem.bmp"));
    EXPECT_EQ(QImage(a.appDir + "Lib/TifTem.bmp").size(), w->ImgView->Bitmap().size());
    // A drawing that cannot be read shows the failure and no picture.
    const TBookPage* page = w->CurrentPage();
    ASSERT_TRUE(page);
    QFile f(a.Stored(page->path + page->name));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("broken");
    f.close();
    w->fgrid->SetRow(1);
    w->fgrid->SetRow(2);
    EXPECT_TRUE(w->ImgView->IsEmpty());
    EXPECT_FALSE(LastMessage(a).isEmpty());

    // The non-corporate register's 기타도면 is shown from its display copy too.
    QFile::remove(a.appDir + "Lib/TifTem.jpg");
    QFile::remove(a.appDir + "Lib/TifTem.bmp");
    const int v = a.Register(TBookKind::Bb, {"b1.jpg", "b2.jpg"});
    a.db->Exec(QString("update c_bbfile set bkind = 9 where xcode = %1 and fcode = 2").arg(v));
    SelectWindow bw(a, TBookKind::Bb);
    bw.Open(v);
    bw.w->fgrid->SetRow(2);
    EXPECT_EQ(bw.w->fgrid->Cell(1, 2), QStringLiteral("기타도면"));
    EXPECT_FALSE(bw.w->ImgView->IsEmpty());
    EXPECT_TRUE(QFile::exists(a.appDir + "Lib/TifTem.bmp"));
    EXPECT_EQ(QImage(a.appDir + "Lib/TifTem.bmp").size(), bw.w->ImgView->Bitmap().size());
}

// A page whose place is refused (a name climbing out of the store, a folder that is a link out
// of it) shows no picture: nothing of the page shown before stays beside the page chosen.
TEST_P(BookSelectWindow, APageWhosePlaceIsRefusedShowsNothingOfThePageBefore)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg"});
    const OutsideFile victim(a.storeDir);
    const QString folder = LoadBookPages(TBookKind::Idn, module->TempQuery, x)[1].path;
    const std::vector<LinkedPlace> links = MakeLinksOut(a.storeDir, folder, victim);
    const LinkedPlace places[] = {{"climbing name", folder, "..\\..\\..\\outside\\victim.jpg"}, links[0]};
    SelectWindow sw(a, TBookKind::Idn);
    TBookSelect* w = sw.w;
    for (const LinkedPlace& place : places) {
        SCOPED_TRACE(place.what);
        a.db->Exec(QString("update c_idnfile set path = '%1', name = '%2' where xcode = %3 and fcode = 2")
                       .arg(place.folder, place.name)
                       .arg(x));
        sw.Open(x);
        w->fgrid->SetRow(1);
        ASSERT_FALSE(w->ImgView->IsEmpty());
        a.dialogs.messages.clear();
        w->fgrid->SetRow(2);
        EXPECT_EQ(a.dialogs.messages, QStringList{kPlaceRefused + place.folder + place.name});
        EXPECT_TRUE(w->ImgView->IsEmpty());
    }
    EXPECT_TRUE(victim.Untouched());
}
