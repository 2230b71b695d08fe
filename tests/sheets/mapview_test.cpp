// The map view windows on a temporary archive: search and year range, the single-sheet
// shortcut, the lot arrows over integer-ordered lots, opening a sheet with its lots, markers and
// attachments, measuring in the window, the outputs on the opened sheet, the scale change of a
// cadastral sheet and closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "common/lotentry.h"
#include "mapfixture.h"
#include "mapview_pictures.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "sheets/map_view.h"
#include "support/outsidefile.h"
#include "viewer/documentviewer.h"
#include "viewer/handover.h"
#include "viewer/viewerout.h"

namespace rz {
namespace {

using test::MapArchive;

TMapLot Lot(const QString& j1, const QString& j2, int xv, int yv, const QString& xcode = QStringLiteral("31101"),
            int san = 0)
{
    TMapLot l;
    l.xcode = xcode;
    l.san = san;
    l.juso1 = j1;
    l.juso2 = j2;
    l.zimok = QStringLiteral("08");
    l.xv = xv;
    l.yv = yv;
    return l;
}

// A user's click on a row of a list (a pick of the current row runs the click handler too).
void Click(StringGrid* g, int row)
{
    const QPoint p = g->visualRect(g->model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(g->viewport()->mapToGlobal(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(g->viewport()->mapToGlobal(p)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &release);
}

QColor Pixel(TDocumentViewer* v, int x, int y) { return QColor::fromRgb(v->Bitmap().pixel(x, y)); }
bool IsPaper(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }

class MapViewTest : public test::EngineTest {
protected:
    std::unique_ptr<MapArchive> arch;
    QString oldCDrive;
    SpyLauncher spy;
    std::vector<QWidget*> windows;
    bool started = false;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        started = true;
        arch = std::make_unique<MapArchive>(GetParam());
        MapArchive& a = *arch;
        a.WriteMapSettings();
        QDir().mkpath(a.appDir + "/Lib");
        test::WriteMapJpeg(a.appDir + "/Lib/msg01.jpg", 40, 30, 0, QColor(0, 0, 0));
        oldCDrive = DriveTable::instance().CDrive();
        QDir().mkpath(a.dir.filePath("C"));
        DriveTable::instance().SetCDrive(a.dir.filePath("C"));
        setLauncher(&spy);
    }
    void TearDown() override
    {
        if (!started)
            return;
        for (QWidget* w : windows)
            delete w;
        setLauncher(nullptr);
        DriveTable::instance().SetCDrive(oldCDrive);
        arch.reset();
    }

    template <class W> W* Open()
    {
        auto* w = new W;
        windows.push_back(w);
        w->show();
        return w;
    }

    // A stored sheet with its file, row, lots and attachments; returns its xbun.
    MapArchive& A() { return *arch; }

    int AddSheet(TMapKind kind, const QString& year, int xscale, const std::vector<TMapLot>& lots,
                 int dpi = 300, QSize size = QSize(400, 300), const QList<QPair<int, int>>& ext = {},
                 const QString& remark = QString(), const QString& doho = QStringLiteral("1"))
    {
        const TMapKindInfo& k = MapKindInfo(kind);
        static int serial = 0;
        ++serial;
        TSheetInfo s;
        s.xdate = year;
        s.xkind = 1;
        s.xscale = xscale;
        s.doho = doho;
        s.remark = remark;
        s.path = (k.hasYear ? year : lots.front().xcode) + "\\";
        s.name = QStringLiteral("s%1.jpg").arg(serial);
        s.iuser = 12;
        QDir().mkpath(A().Stored(s.path));
        EXPECT_TRUE(test::WriteMapJpeg(A().Stored(s.path + s.name), size.width(), size.height(), dpi));
        InsertMapSheet(A().mod->ExeQuery, k, s);
        const std::vector<int> back = ReadBackMapSheet(A().mod->TempQuery, k, s);
        EXPECT_EQ(back.size(), 1u);
        const int xbun = back.front();
        for (TMapLot l : lots) {
            l.xbun = xbun;
            InsertMapLot(A().mod->ExeQuery, k, l);
        }
        int n = 2;
        for (const auto& [extKind, extDpi] : ext) {
            TMapAttachment at{xbun, extKind, QStringLiteral("s%1_%2.jpg").arg(serial).arg(n++)};
            EXPECT_TRUE(test::WriteMapJpeg(A().Stored(s.path + at.name), 300, 200, extDpi, QColor(200, 230, 255)));
            InsertMapAttachment(A().mod->ExeQuery, k, at);
        }
        return xbun;
    }

    void EnterLot(TMapViewWindow* w, const QString& town, const QString& village, const QString& j1,
                  const QString& j2, bool san = false)
    {
        w->xjuso1->setCurrentIndex(w->xjuso1->findText(town));
        w->lot->SelectTown();
        w->xjuso2->setCurrentIndex(w->xjuso2->findText(village));
        w->san->setChecked(san);
        w->xjuso3->setText(j1);
        w->xjuso4->setText(j2);
    }

    int ScaleOf(int xbun)
    {
        Query q(A().mod->QuorDB);
        q.AddLine("select xscale from c_zifile where xbun = :aa");
        q.Param("aa", xbun);
        q.Open();
        return q.AsInteger("xscale");
    }

    QString LastMessage() { return A().dialogs.messages.isEmpty() ? QString() : A().dialogs.messages.last(); }

    // The MicroStation program in the settings and the hand-over macro in the program folder.
    bool OfferMicroStation()
    {
        IniFile(A().state.FIniPath).WriteString("public", "msurl", "C:\\ms\\ustation.exe");
        QFile mvba(A().appDir + "/Lib/QuorLink01.mvba");
        return mvba.open(QIODevice::WriteOnly) && mvba.write("macro") == 5;
    }
};

// ---- search, year range, shortcut -----------------------------------------------------------

TEST_P(MapViewTest, SearchListsEveryBundleAndTheYearRangeNarrowsIt)
{
    const int b1 = AddSheet(TMapKind::Ck, "1998", 4, {Lot("12", "", 50, 50)});
    const int b2 = AddSheet(TMapKind::Ck, "2003", 3, {Lot("12", "", 60, 60), Lot("13", "", 70, 70)});
    const int b3 = AddSheet(TMapKind::Ck, "2003", 0, {Lot("12", "", 80, 80)});
    AddSheet(TMapKind::Ck, "2003", 0, {Lot("12", "1", 80, 80)});   // another lot

    auto* w = Open<Tck_view>();
    EXPECT_EQ(w->windowTitle(), "측량결과도 조회");
    EnterLot(w, "새별읍", "중앙리", "12", "0");   // "0": no sub-number
    w->suiButton18Click();
    EXPECT_EQ(w->xjuso4->text(), "");
    ASSERT_EQ(w->xgrid->DataRowCount(), 3);
    EXPECT_EQ(w->xgrid->Cell(5, 1).toInt(), b1);
    EXPECT_EQ(w->xgrid->Cell(5, 2).toInt(), b2);
    EXPECT_EQ(w->xgrid->Cell(5, 3).toInt(), b3);
    EXPECT_EQ(w->xgrid->Cell(0, 1), "1998");
    EXPECT_EQ(w->xgrid->Cell(1, 2), "분할측량");
    EXPECT_EQ(w->xgrid->Cell(2, 2), "1/1000");
    EXPECT_EQ(w->xgrid->Cell(4, 2), "2");           // lot count of the bundle
    EXPECT_EQ(w->resultPanel->title(), "검색된 측량결과도 (3건)");
    EXPECT_TRUE(w->ImgView->IsEmpty());             // nothing opens until a double click
    EXPECT_EQ(w->FOpened.row, -1);

    // 1998 to 2002: the one bundle of that range replaces the list and opens.
    w->extck->setChecked(true);
    w->fdate->setText("1998");
    w->rdate->setText("2002");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->xgrid->Cell(5, 1).toInt(), b1);
    EXPECT_EQ(w->FOpened.xbun, b1);

    w->fdate->setText("2003");
    w->rdate->setText("2003");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    EXPECT_EQ(w->xgrid->Cell(5, 1).toInt(), b2);

    w->rdate->setText("2002");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(), "시작 연도가 범위 연도보다 큽니다! 확인하십시오.");
    EXPECT_EQ(w->xgrid->DataRowCount(), 2);         // refused: nothing changed

    // The survey kind narrows too; an unknown village finds nothing, without a message.
    w->extck->setChecked(false);
    w->dhck->setChecked(true);
    w->xkind->setCurrentIndex(w->xkind->findText("경계복원측량"));
    w->suiButton18Click();
    EXPECT_EQ(w->xgrid->DataRowCount(), 0);
    EXPECT_EQ(w->resultPanel->title(), "검색된 측량결과도 (0건)");

    const int before = int(A().dialogs.messages.size());
    w->xjuso3->clear();
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(), "주소를 입력하십시오!");
    w->xjuso3->setText("1a");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(), "본번이 숫자가 아닙니다! 확인하십시오.");
    EXPECT_EQ(int(A().dialogs.messages.size()), before + 2);
}

TEST_P(MapViewTest, OneBundleOpensAtOnceAndTheShortcutKeepsTheShownImage)
{
    const int b = AddSheet(TMapKind::Ck, "2010", 4, {Lot("12", "", 100, 80), Lot("12", "3", 250, 200)}, 300,
                           QSize(400, 300), {{0, 150}, {2, 0}}, QStringLiteral("도근점 3개"));
    auto* w = Open<Tck_view>();
    ASSERT_TRUE(w->marked->isChecked());            // default "1"
    EnterLot(w, "새별읍", "중앙리", "12", "");
    w->suiButton18Click();

    ASSERT_EQ(w->FOpened.xbun, b);
    EXPECT_EQ(w->FImageDpi, 300);
    EXPECT_EQ(w->ImgView->Bitmap().width(), 400);
    EXPECT_EQ(w->zgrid->DataRowCount(), 2);
    EXPECT_EQ(w->zgrid->Cell(0, 1), "새별읍");
    EXPECT_EQ(w->zgrid->Cell(2, 1), "토지");
    EXPECT_EQ(w->zgrid->Cell(4, 2), "3");
    EXPECT_EQ(w->FLotRow, 1);
    EXPECT_EQ(w->ygrid->Cell(0, 1), "뒷면");
    EXPECT_EQ(w->ygrid->Cell(0, 2), "첨부 서류");
    EXPECT_EQ(w->remark->toPlainText(), "도근점 3개");
    EXPECT_EQ(w->lotPanel->title(), "등록된 지번 (2건)");
    EXPECT_EQ(w->attachPanel->title(), "등록된 첨부 서류 (2건)");
    EXPECT_EQ(Pixel(w->ImgView, 100, 80), QColor(255, 0, 0));   // the searched lot's marker
    EXPECT_TRUE(IsPaper(Pixel(w->ImgView, 250, 200)));

    // Another lot of the one bundle shown: its row is selected and marked on the same image.
    w->xjuso4->setText("3");
    w->suiButton18Click();
    EXPECT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->FLotRow, 2);
    EXPECT_EQ(Pixel(w->ImgView, 100, 80), QColor(255, 0, 0));   // not reloaded
    EXPECT_EQ(Pixel(w->ImgView, 250, 200), QColor(255, 0, 0));

    // Opened again, the stored image comes back unmarked; a lot it does not carry marks none.
    w->xjuso3->setText("99");
    w->xjuso4->clear();
    w->xgridDblClick();
    EXPECT_EQ(w->FLotRow, 1);
    EXPECT_TRUE(IsPaper(Pixel(w->ImgView, 100, 80)));
    EXPECT_TRUE(IsPaper(Pixel(w->ImgView, 250, 200)));
    // Opened with the second lot searched: that row is chosen and only its marker drawn.
    w->xjuso3->setText("12");
    w->xjuso4->setText("3");
    w->xgridDblClick();
    EXPECT_EQ(w->FLotRow, 2);
    EXPECT_TRUE(IsPaper(Pixel(w->ImgView, 100, 80)));
    EXPECT_EQ(Pixel(w->ImgView, 250, 200), QColor(255, 0, 0));
}

// Opened for a mountain lot, the sheet chooses and marks that lot's row, not the plain lot of the
// same numbers; a lot the sheet lists twice is chosen at its last row.
TEST_P(MapViewTest, OpeningChoosesTheSearchedMountainLotAndTheLastOfTwins)
{
    AddSheet(TMapKind::Ck, "2010", 4,
             {Lot("12", "", 100, 80, QStringLiteral("31101"), 1), Lot("12", "", 250, 200), Lot("7", "", 60, 60),
              Lot("7", "", 300, 250)});
    auto* w = Open<Tck_view>();
    EnterLot(w, "새별읍", "중앙리", "12", "", true);
    w->suiButton18Click();
    ASSERT_EQ(w->zgrid->DataRowCount(), 4);
    EXPECT_EQ(w->zgrid->Cell(2, w->FLotRow), TLotEntry::SanText(1));
    EXPECT_EQ(w->zgrid->Cell(6, w->FLotRow), "100");
    EXPECT_EQ(w->SelectedLotLabel(), QStringLiteral("새별읍 중앙리 (산) 12 대"));
    EXPECT_EQ(Pixel(w->ImgView, 100, 80), QColor(255, 0, 0));
    EXPECT_TRUE(IsPaper(Pixel(w->ImgView, 250, 200)));
    EnterLot(w, "새별읍", "중앙리", "12", "", false);
    w->xgridDblClick();
    EXPECT_EQ(w->zgrid->Cell(2, w->FLotRow), TLotEntry::SanText(0));
    EXPECT_EQ(w->zgrid->Cell(6, w->FLotRow), "250");
    EXPECT_EQ(w->SelectedLotLabel(), QStringLiteral("새별읍 중앙리 12 대"));

    int first = 0, last = 0;
    for (int r = 1; r <= 4; ++r)
        if (w->zgrid->Cell(3, r) == "7") {
            last = r;
            if (!first)
                first = r;
        }
    ASSERT_NE(first, last);
    EnterLot(w, "새별읍", "중앙리", "7", "", false);
    w->xgridDblClick();
    EXPECT_EQ(w->FLotRow, last);
}

// The search repeated on the one sheet shown selects its lot field by field: lot 12-3 is not
// lot 1-23, although their numbers join to the same text.
TEST_P(MapViewTest, TheShortcutTellsLot12Dash3FromLot1Dash23)
{
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Zi}) {
        SCOPED_TRACE(int(kind));
        AddSheet(kind, "2010", 4, {Lot("1", "23", 100, 80), Lot("12", "3", 250, 200)});
        TMapViewWindow* w = kind == TMapKind::Ck ? static_cast<TMapViewWindow*>(Open<Tck_view>())
                                                 : static_cast<TMapViewWindow*>(Open<Tzi_view>());
        w->marked->setChecked(true);
        EnterLot(w, "새별읍", "중앙리", "1", "23");
        w->suiButton18Click();
        ASSERT_EQ(w->zgrid->DataRowCount(), 2);
        ASSERT_EQ(w->FLotRow, 1);
        ASSERT_TRUE(IsPaper(Pixel(w->ImgView, 250, 200)));

        w->xjuso3->setText("12");
        w->xjuso4->setText("3");
        w->suiButton18Click();
        EXPECT_EQ(w->xgrid->DataRowCount(), 1);
        EXPECT_EQ(w->FLotRow, 2);
        EXPECT_EQ(w->zgrid->Cell(3, w->FLotRow), "12");
        EXPECT_EQ(Pixel(w->ImgView, 250, 200), QColor(255, 0, 0)) << "the marker of 12-3 is burnt";
    }
}

TEST_P(MapViewTest, AttachmentsAndTheLotClickBackToTheFront)
{
    A().state.FCardScale = 3;
    AddSheet(TMapKind::Wd, "1975", 4, {Lot("8", "", 300, 250), Lot("7", "", 30, 40)}, 300, QSize(400, 300),
             {{0, 0}, {1, 0}});
    auto* w = Open<Twd_view>();
    EXPECT_EQ(w->windowTitle(), "세부측량원도 조회");
    w->marked->setChecked(false);
    EnterLot(w, "새별읍", "중앙리", "7", "");
    w->suiButton18Click();
    EXPECT_EQ(w->resultPanel->title(), "검색된 세부측량원도 (1건)");
    EXPECT_EQ(w->zgrid->Cell(3, 1), "7");            // lots listed in lot order
    w->ImgView->SetZoomItem(7);

    Click(w->ygrid, 1);                              // the back side keeps the zoom
    EXPECT_TRUE(w->FShowingAttachment);
    EXPECT_EQ(w->ImgView->Bitmap().width(), 300);
    EXPECT_EQ(w->ImgView->ZoomItem(), 7);
    Click(w->ygrid, 2);                              // an attached drawing takes FCardScale
    EXPECT_EQ(w->ImgView->ZoomItem(), 3);

    Click(w->zgrid, 2);
    EXPECT_FALSE(w->FShowingAttachment);
    EXPECT_EQ(w->ImgView->Bitmap().width(), 400);
    EXPECT_EQ(w->FLotRow, 2);
    EXPECT_EQ(w->zgrid->Row(), 2);
}

// A row that cannot be shown after another was leaves nothing of the one before: an attachment
// whose place is refused empties the view (a lot click brings the front back); a sheet whose
// place is refused opens nothing (view, lots and attachments empty), so the hand-over gives
// away no sheet.
TEST_P(MapViewTest, ARowThatCannotBeShownLeavesNothingOfTheRowBefore)
{
    const test::OutsideFile victim(A().storeDir);
    const int shown = AddSheet(TMapKind::Ck, "2001", 4, {Lot("12", "", 10, 10)}, 300, QSize(400, 300), {{0, 0}, {1, 0}});
    const int gone = AddSheet(TMapKind::Ck, "2002", 1, {Lot("12", "", 10, 10)}, 300, QSize(500, 300));
    const QString climbing = "..\\..\\outside\\victim.jpg";
    A().Exec(QString("update c_ckextfile set name = '%1' where xbun = %2 and kind = 1").arg(climbing).arg(shown));
    A().Exec(QString("update c_ckfile set path = '..\\outside\\', name = 'victim.jpg' where xbun = %1").arg(gone));
    ASSERT_TRUE(OfferMicroStation());

    auto* w = Open<Tck_view>();
    w->marked->setChecked(false);
    EnterLot(w, "새별읍", "중앙리", "12", "");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    const int shownRow = w->xgrid->Cell(5, 1) == QString::number(shown) ? 1 : 2;
    w->xgrid->SetRow(shownRow);
    w->xgrid->onDblClick();
    ASSERT_EQ(w->ImgView->Bitmap().width(), 400);
    ASSERT_EQ(w->ygrid->Cell(1, 2), climbing);

    A().dialogs.messages.clear();
    Click(w->ygrid, 2);
    EXPECT_EQ(A().dialogs.messages, QStringList{test::kPlaceRefused + "2001\\" + climbing});
    EXPECT_TRUE(w->ImgView->IsEmpty());
    Click(w->zgrid, 1);
    EXPECT_EQ(w->ImgView->Bitmap().width(), 400) << "a lot click shows the front again";
    Click(w->ygrid, 1);
    ASSERT_EQ(w->ImgView->Bitmap().width(), 300);
    Click(w->ygrid, 2);
    EXPECT_TRUE(w->ImgView->IsEmpty()) << "the back side shown before is gone";

    A().dialogs.messages.clear();
    w->xgrid->SetRow(3 - shownRow);
    w->xgrid->onDblClick();
    EXPECT_EQ(A().dialogs.messages, QStringList{test::kPlaceRefused + "..\\outside\\victim.jpg"});
    EXPECT_TRUE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->FOpened.row, -1);
    EXPECT_EQ(w->zgrid->DataRowCount() + w->ygrid->DataRowCount(), 0);
    w->Output().SendToMicroStation();
    EXPECT_TRUE(spy.calls.isEmpty());
    EXPECT_TRUE(victim.Untouched());
}

// The one sheet a search finds opens at once; when it cannot be shown (its place refused, its
// file no picture) its row stays listed and chosen, and the heading counts it: the heading tells
// the rows listed, in the view of every map kind.
TEST_P(MapViewTest, TheHeadingCountsTheRowsListedWhenTheOneSheetCannotBeShown)
{
    const test::OutsideFile victim(A().storeDir);
    struct Case {
        TMapKind kind;
        const char* heading;
    };
    const Case kinds[] = {
        {TMapKind::Ck, "검색된 측량결과도 (1건)"},
        {TMapKind::Wd, "검색된 세부측량원도 (1건)"},
        {TMapKind::Zi, "검색된 지적(임야)도 (1건)"},
    };
    int number = 20;
    for (const Case& c : kinds) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.heading) + (refused ? ", place refused" : ", no picture"));
            const TMapKindInfo& k = MapKindInfo(c.kind);
            const QString main = QString::number(number++);
            const int xbun = AddSheet(c.kind, "2010", 4, {Lot(main, c.kind == TMapKind::Zi ? "0" : "", 10, 10)});
            if (refused) {
                A().Exec(QString("update %1 set %2 = '..\\outside\\', %3 = 'victim.jpg' where xbun = %4")
                             .arg(k.fileTable, k.pathColumn, k.nameColumn)
                             .arg(xbun));
            } else {
                Query q(A().mod->QuorDB);
                q.AddLine(QString("select %1, %2 from %3 where xbun = %4")
                              .arg(k.pathColumn, k.nameColumn, k.fileTable)
                              .arg(xbun));
                q.Open();
                QFile junk(A().Stored(q.AsString(k.pathColumn) + q.AsString(k.nameColumn)));
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate) && junk.write("no picture") == 10);
            }
            TMapViewWindow* w = c.kind == TMapKind::Ck   ? static_cast<TMapViewWindow*>(Open<Tck_view>())
                              : c.kind == TMapKind::Wd ? static_cast<TMapViewWindow*>(Open<Twd_view>())
                                                       : static_cast<TMapViewWindow*>(Open<Tzi_view>());
            EnterLot(w, "새별읍", "중앙리", main, "");
            A().dialogs.messages.clear();
            w->suiButton18->click();
            ASSERT_EQ(A().dialogs.messages.size(), 1);
            if (refused) {
                EXPECT_EQ(A().dialogs.messages[0], test::kPlaceRefused + "..\\outside\\victim.jpg");
            }
            EXPECT_TRUE(w->ImgView->IsEmpty());
            ASSERT_EQ(w->xgrid->DataRowCount(), 1);
            EXPECT_EQ(w->xgrid->Cell(MapResultColumnsOf(k).xbun, 1), QString::number(xbun));
            EXPECT_EQ(w->xgrid->Row(), 1) << "the row stays chosen";
            EXPECT_EQ(w->resultPanel->title(), QString::fromUtf8(c.heading));
        }
    }
    EXPECT_TRUE(victim.Untouched());
}

// ---- arrows ---------------------------------------------------------------------------------

TEST_P(MapViewTest, ArrowsStepThroughLotsAsNumbers)
{
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Zi}) {
        const bool zi = kind == TMapKind::Zi;
        const QString none = zi ? "0" : "";
        AddSheet(kind, "2001", 4, {Lot("9", none, 10, 10), Lot("100", none, 20, 20)});
        AddSheet(kind, "2002", 4, {Lot("10", none, 10, 10), Lot("10", "2", 30, 30)});
        TMapViewWindow* w = zi ? static_cast<TMapViewWindow*>(Open<Tzi_view>()) : Open<Tck_view>();
        w->san->setChecked(false);
        EnterLot(w, "새별읍", "중앙리", "9", "");

        const QList<QPair<bool, QStringList>> steps = {
            {true, {"10", none}}, {true, {"10", "2"}}, {true, {"100", none}},
            {false, {"10", "2"}}, {false, {"10", none}}, {false, {"9", none}},
        };
        for (const auto& [up, expected] : steps) {
            up ? w->SuiArrowButton1Click() : w->SuiArrowButton2Click();
            EXPECT_EQ(w->xjuso3->text(), expected[0]) << int(kind) << up;
            EXPECT_EQ(w->xjuso4->text(), expected[1]) << int(kind) << up;
            EXPECT_EQ(w->xgrid->DataRowCount(), 1);   // and the lot was searched
        }
        // Below the lowest lot nothing happens but empty numbers read "0".
        w->xjuso4->clear();
        w->SuiArrowButton2Click();
        EXPECT_EQ(w->xjuso3->text(), "9");
        EXPECT_EQ(w->xjuso4->text(), "0");
        A().dialogs.messages.clear();
        w->xjuso2->setCurrentIndex(-1);
        w->xjuso2->clear();
        w->SuiArrowButton1Click();
        EXPECT_EQ(LastMessage(), "지역을 선택하십시오!");
    }
}

TEST_P(MapViewTest, CadastralSearchTakesBlankSubNumberAsZeroAndRefusesMainZero)
{
    const int b = AddSheet(TMapKind::Zi, "", 3, {Lot("45", "0", 10, 10)}, 300, QSize(400, 300), {}, {}, "7");
    auto* w = Open<Tzi_view>();
    EXPECT_EQ(w->windowTitle(), "지적(임야)도 조회");
    EXPECT_TRUE(w->san->isChecked());               // forest ticked at creation
    EXPECT_EQ(w->extsel->count(), 2);
    EnterLot(w, "새별읍", "중앙리", "0", "");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(), "주소를 입력하십시오!");
    EnterLot(w, "새별읍", "중앙리", "45", "");
    w->suiButton18Click();
    EXPECT_EQ(w->xjuso4->text(), "0");
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    EXPECT_EQ(w->xgrid->Cell(0, 1), "7");
    EXPECT_EQ(w->xgrid->Cell(1, 1), "1/1000");
    EXPECT_EQ(w->xgrid->Cell(2, 1), "1");
    EXPECT_EQ(w->FOpened.xbun, b);
    EXPECT_EQ(w->resultPanel->title(), "검색된 지적(임야)도 (1건)");

    // Two sheets of the lot are listed by sheet number, not in the order they were stored.
    AddSheet(TMapKind::Zi, "", 3, {Lot("45", "0", 10, 10)}, 300, QSize(400, 300), {}, {}, "2");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    EXPECT_EQ(w->xgrid->Cell(0, 1), "2");
    EXPECT_EQ(w->xgrid->Cell(0, 2), "7");
}

// ---- measuring ------------------------------------------------------------------------------

TEST_P(MapViewTest, MeasuringDrawsSegmentsAndReportsTheArea)
{
    AddSheet(TMapKind::Ck, "2010", 4, {Lot("12", "", 390, 290)});            // 1/1200, 300 dpi
    auto* w = Open<Tck_view>();
    EnterLot(w, "새별읍", "중앙리", "12", "");
    w->suiButton18Click();
    w->ImgView->SetZoomItem(9);
    auto press = [w](double x, double y, Qt::MouseButton b = Qt::LeftButton) {
        w->ImgViewMouseDown(b, w->ImgView->ImageToView(QPointF(x, y)));
    };

    press(50, 60);                                    // not measuring: only pans
    EXPECT_EQ(w->arrgrid->DataRowCount(), 0);
    press(70, 80, Qt::RightButton);                   // the A4 piece's point
    EXPECT_EQ(w->FClickPoint, QPoint(70, 80));

    w->N3Click();
    ASSERT_TRUE(w->FMeasuring);
    press(10, 20);
    press(110, 20);
    ASSERT_EQ(w->arrgrid->DataRowCount(), 2);
    EXPECT_EQ(w->arrgrid->Cell(3, 1), "0");
    EXPECT_EQ(w->arrgrid->Cell(3, 2), "8.46666666666667");
    EXPECT_EQ(w->arrgrid->Cell(4, 2), "9");
    EXPECT_EQ(Pixel(w->ImgView, 60, 20), QColor(0, 0, 255));   // the segment, burnt in
    press(110, 120);
    // The point table as it reads: number, pixels x and y, the segment, then paper millimetres
    // x and y, each truncated (x 110 and y 120 pixels at 300 dpi: 9.31 and 10.16 mm).
    const auto row = [w](int r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c)
            cells << w->arrgrid->Cell(c, r);
        return cells.join(" | ").toStdString();
    };
    ASSERT_EQ(w->arrgrid->DataRowCount(), 3);
    EXPECT_EQ(row(1), "1 | 10 | 20 | 0 | 0 | 1");
    EXPECT_EQ(row(2), "2 | 110 | 20 | 8.46666666666667 | 9 | 1");
    EXPECT_EQ(row(3), "3 | 110 | 120 | 8.46666666666667 | 9 | 10");
    w->N4Click();
    EXPECT_FALSE(w->FMeasuring);
    EXPECT_EQ(w->aval->text(), "51.613");   // (8.4667 mm)^2 / 2 at 1/1200, from unrounded mm
    EXPECT_TRUE(w->remark->toPlainText().endsWith("산출면적 : 51.613㎡"));
    EXPECT_EQ(w->extsel->currentIndex(), 2);         // "비고" shown
    EXPECT_EQ(Pixel(w->ImgView, 60, 70), QColor(0, 0, 255));   // the closing segment

    // A measurement of one point closes onto itself: length 0, area 0.
    const QString memo = w->remark->toPlainText();
    w->N3Click();
    EXPECT_EQ(w->arrgrid->DataRowCount(), 0);        // started afresh
    // A double click: its first press adds the point, the double click ends the measurement
    // and its second press adds none.
    const QPointF at = w->ImgView->ImageToView(QPointF(200, 200));
    QMouseEvent first(QEvent::MouseButtonPress, at, w->ImgView->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ImgView->viewport(), &first);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->ImgView->viewport()->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->ImgView->viewport(), &up);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, w->ImgView->viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->ImgView->viewport(), &dbl);
    EXPECT_FALSE(w->FMeasuring);
    ASSERT_EQ(w->arrgrid->DataRowCount(), 1);
    EXPECT_EQ(w->arrgrid->Cell(3, 1), "0");
    EXPECT_EQ(w->aval->text(), "0");
    EXPECT_EQ(w->remark->toPlainText(), memo + "\n산출면적 : 0㎡");
    EXPECT_EQ(Pixel(w->ImgView, 200, 200), QColor(0, 0, 255));   // the closing segment's one pixel
    int red = 0;   // the label "0m  (0mm)" written from the point to the right
    for (int y = 200; y < 214; ++y)
        for (int x = 201; x < 260; ++x) {
            const QColor c = Pixel(w->ImgView, x, y);
            red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
        }
    EXPECT_GT(red, 20);

    // While a tool holds the mouse, presses add no point.
    w->N3Click();
    w->ImgView->FPanMode = false;
    press(30, 30);
    EXPECT_EQ(w->arrgrid->DataRowCount(), 0);
    EXPECT_EQ(w->FClickPoint, QPoint(30, 30));
}

TEST_P(MapViewTest, ResolutionFromWidthAttachmentsAndNoResolution)
{
    AddSheet(TMapKind::Ck, "2010", 4, {Lot("12", "", 10, 10)}, 0, QSize(1900, 60), {{1, 150}});
    AddSheet(TMapKind::Ck, "2011", 0, {Lot("13", "", 10, 10)}, 0, QSize(3819, 40));
    auto* w = Open<Tck_view>();
    EnterLot(w, "새별읍", "중앙리", "12", "");
    w->suiButton18Click();
    EXPECT_EQ(w->FImageDpi, 0);                       // 1900 pixels: b = 100, no resolution
    w->N3Click();
    EXPECT_EQ(LastMessage(), kNoDpiMessage);
    EXPECT_FALSE(w->FMeasuring);

    // The attachment carries 150 dpi: measured with its own resolution.
    Click(w->ygrid, 1);
    EXPECT_EQ(w->FImageDpi, 0);
    EXPECT_EQ(w->FShownDpi, 150);
    w->N3Click();
    ASSERT_TRUE(w->FMeasuring);
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(0, 5)));
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(100, 5)));
    EXPECT_EQ(w->arrgrid->Cell(3, 2), "16.9333333333333");

    // Width 3819 gives 200 dpi; a survey map without scale measures ground lengths of 0.
    EnterLot(w, "새별읍", "중앙리", "13", "");
    w->suiButton18Click();
    EXPECT_EQ(w->FImageDpi, 200);
    EXPECT_EQ(w->arrgrid->DataRowCount(), 2);         // the table survives an opening (ck)
    w->N3Click();
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(0, 5)));
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(0, 30)));
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(100, 30)));
    w->N4Click();
    EXPECT_EQ(w->aval->text(), "0");
}

// ---- outputs on the opened sheet ------------------------------------------------------------

TEST_P(MapViewTest, OutputsAndMeasuringWorkOnTheOpenedSheetNotTheSelectedRow)
{
    AddSheet(TMapKind::Ck, "2001", 4, {Lot("12", "", 10, 10)}, 300, QSize(400, 300));
    AddSheet(TMapKind::Ck, "2002", 1, {Lot("12", "", 10, 10)}, 300, QSize(500, 300));
    ASSERT_TRUE(OfferMicroStation());

    auto* w = Open<Tck_view>();
    EnterLot(w, "새별읍", "중앙리", "12", "");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    w->xgrid->SetRow(1);
    w->xgridDblClick();
    w->xgrid->SetRow(2);                              // selected, not opened
    EXPECT_EQ(w->FResultRow, 2);

    w->Output().SendToMicroStation();
    QFile jpg(NativePath(kHandoverJpg));
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    QFile front(A().Stored(w->xgrid->Cell(6, 1) + w->xgrid->Cell(7, 1)));
    ASSERT_TRUE(front.open(QIODevice::ReadOnly));
    EXPECT_EQ(jpg.readAll(), front.readAll());
    ASSERT_EQ(spy.calls.size(), 1);

    // Measured with the opened sheet's scale 1/1200, not the selected row's 1/500.
    w->N3Click();
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(10, 20)));
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(110, 20)));
    w->ImgViewMouseDown(Qt::LeftButton, w->ImgView->ImageToView(QPointF(110, 120)));
    w->N4Click();
    EXPECT_EQ(w->aval->text(), "51.613");   // 1/500 would give 8.961
    EXPECT_EQ(w->ImgView->Bitmap().width(), 400);
    // "다시 열기" opens the sheet shown again.
    w->ImgView->ReopenImage();
    EXPECT_EQ(w->ImgView->Bitmap().width(), 400);
    EXPECT_EQ(w->FOpened.row, 1);
}

TEST_P(MapViewTest, LevelTwoSeesNoCaptureOrHandOverAndClosingWritesMarked)
{
    A().state.FUserLevel = ulUser;
    auto* w = new Tck_view;
    w->show();
    EXPECT_FALSE(w->suiButton2->isVisible());
    EXPECT_FALSE(w->suiButton3->isVisible());
    EXPECT_FALSE(w->suiButton7->isVisible());
    EXPECT_FALSE(w->suiButton10->isVisible());
    EXPECT_TRUE(w->suiButton13->isVisible());
    w->marked->setChecked(false);
    QFile txt(NativePath(kHandoverKeyin));
    ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
    txt.close();
    w->close();   // frees itself
    EXPECT_FALSE(QFile::exists(NativePath(kHandoverKeyin)));
    EXPECT_EQ(IniFile(A().state.FIniPath).ReadString("ck", "marked", "1"), "0");
    auto* again = Open<Tck_view>();
    EXPECT_FALSE(again->marked->isChecked());
}

// ---- scale change ---------------------------------------------------------------------------

TEST_P(MapViewTest, ScaleChangeStoresTheOpenedSheetsScaleAndRefillsTheList)
{
    const int none = AddSheet(TMapKind::Zi, "", 0, {Lot("45", "0", 10, 10)}, 300, QSize(400, 300), {}, {}, "1");
    const int other = AddSheet(TMapKind::Zi, "", 3, {Lot("45", "0", 10, 10)}, 300, QSize(400, 300), {}, {}, "2");
    auto* w = Open<Tzi_view>();
    EnterLot(w, "새별읍", "중앙리", "45", "0");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    w->xgrid->SetRow(1);
    w->xgridDblClick();
    ASSERT_EQ(w->FOpened.xbun, none);
    w->xgrid->SetRow(2);                              // another row selected meanwhile

    A().dialogs.questionAnswers = {false};
    w->N3Click();
    EXPECT_EQ(A().dialogs.questions.last(), "축척이 설정되지 않았습니다. 변경하겠습니까?");
    EXPECT_FALSE(w->scalepanel->isVisible());
    EXPECT_FALSE(w->FMeasuring);
    w->N3Click();                                     // yes
    EXPECT_TRUE(w->scalepanel->isVisible());
    EXPECT_FALSE(w->FMeasuring);
    EXPECT_EQ(w->mscale->currentText(), "1/1200");
    w->Output().CaptureSaveClick();                   // a capture leaves the panel out, and hidden
    EXPECT_FALSE(w->scalepanel->isVisible());
    w->N3Click();
    ASSERT_TRUE(w->scalepanel->isVisible());
    w->suiButton11Click();                            // 취소 stores nothing
    EXPECT_FALSE(w->scalepanel->isVisible());
    EXPECT_EQ(ScaleOf(none), 0);

    w->N3Click();
    w->mscale->setCurrentIndex(2);
    w->suiButton4Click();
    EXPECT_FALSE(w->scalepanel->isVisible());
    EXPECT_EQ(ScaleOf(none), 2);
    EXPECT_EQ(ScaleOf(other), 3);
    ASSERT_EQ(w->FOpened.xbun, none);                 // the same sheet, opened again
    EXPECT_EQ(w->xgrid->Cell(1, w->FOpened.row), "1/600");
    EXPECT_EQ(w->xgrid->Row(), w->FOpened.row);
    w->N3Click();
    EXPECT_TRUE(w->FMeasuring);                       // now it has a scale
}

TEST_P(MapViewTest, ScaleChangeOfTheOnlySheetRefillsAndAGoneSheetIsReported)
{
    const int b = AddSheet(TMapKind::Zi, "", 0, {Lot("45", "0", 10, 10)});
    auto* w = Open<Tzi_view>();
    EnterLot(w, "새별읍", "중앙리", "45", "0");
    w->suiButton18Click();
    ASSERT_EQ(w->FOpened.xbun, b);
    w->N3Click();
    w->mscale->setCurrentIndex(5);
    w->suiButton4Click();
    EXPECT_EQ(ScaleOf(b), 5);
    EXPECT_EQ(w->xgrid->Cell(1, 1), "1/2400");        // no shortcut: the list shows the scale

    // The sheet was removed by another client meanwhile: nothing is changed, and it is said.
    A().Exec("delete from c_zifile");
    w->suiButton4Click();
    EXPECT_EQ(LastMessage(), kScaleNotStoredMessage);
}

// Enter in a year field moves on only from a good year, else the year stays selected.
TEST_P(MapViewTest, EnterLeavesAYearFieldOnlyWithAGoodYear)
{
    auto* w = Open<Tck_view>();
    QApplication::setActiveWindow(w);
    const QString nextYear = QString::number(QDate::currentDate().year() + 1);
    struct Case {
        QLineEdit* field;
        QString text;
        QWidget* focus;
    };
    const Case cases[] = {
        {w->fdate, "999", w->fdate}, {w->fdate, nextYear, w->fdate}, {w->fdate, "1998", w->rdate},
        {w->rdate, "0", w->rdate},   {w->rdate, "2003", w->suiButton18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.field->setText(c.text);
        c.field->setFocus();
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_TRUE(c.focus->hasFocus());
        if (c.focus == c.field) {
            EXPECT_EQ(c.field->selectedText(), c.text) << "the refused year is selected";
        }
    }
}

RZ_INSTANTIATE_ENGINES(MapViewTest);

} // namespace
} // namespace rz
