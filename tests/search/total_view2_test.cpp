// The integrated search: its rules, its statements on both engines, and the window's roads
// (search, open into a layer, hand-over between tabs, attachments to the CAD layer and to the
// VP program, synchronised zoom).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "cad/cadfixture.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "search/cadlayer.h"
#include "search/fourlayer.h"
#include "search/total_rules.h"
#include "search/total_view2.h"
#include "support/gridcheck.h"
#include "support/outsidefile.h"
#include "support/testdb.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

using namespace rz;

// ---- rules without a window -----------------------------------------------------------------------

TEST(TotalRules, TargetLayers)
{
    // For the map, the first true flag of e1, e3, e4 names layer 1, 3 or 4, and all false gives 1.
    // For a page, only e1 and e3 count, and both false gives 4.
    struct Case { bool e1, e3, e4; int map, page; };
    const Case cases[] = {
        {true, true, true, 1, 1},   {false, true, true, 3, 3},  {false, false, true, 4, 4},
        {false, false, false, 1, 4}, {true, false, false, 1, 1}, {false, true, false, 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TargetLayerForMap(c.e1, c.e3, c.e4), c.map) << c.e1 << c.e3 << c.e4;
        EXPECT_EQ(TargetLayerForPage(c.e1, c.e3), c.page) << c.e1 << c.e3;
    }
}

TEST(TotalRules, AttachmentKindByExactSpelling)
{
    // Extensions dwg and dxf give Drawing and vcf gives Hybrid, in any letter case; anything else
    // is an Image.
    EXPECT_EQ(AttachmentKindOf("plan.dwg"), TAttachmentKind::Drawing);
    EXPECT_EQ(AttachmentKindOf("plan.DXF"), TAttachmentKind::Drawing);
    EXPECT_EQ(AttachmentKindOf("plan.Dwg"), TAttachmentKind::Drawing) << "any letter case";
    EXPECT_EQ(AttachmentKindOf("x.Vcf"), TAttachmentKind::Hybrid);
    EXPECT_EQ(AttachmentKindOf("x.vcf"), TAttachmentKind::Hybrid);
    EXPECT_EQ(AttachmentKindOf("x.VCF"), TAttachmentKind::Hybrid);
    EXPECT_EQ(AttachmentKindOf("back.jpg"), TAttachmentKind::Image);
}

TEST(TotalRules, ZoomTextAndSteps)
{
    // Text that cannot be read or lies out of range still applies, but with the current scale: 0.5
    // comes back as 50 percent, so the zoom is unchanged.
    for (const char* keep : {"0%", "abc", "2500", "-5"}) {
        const TZoomApply z = ApplyZoomText(keep, 0.5);
        EXPECT_TRUE(z.apply) << keep;
        EXPECT_EQ(z.percent, 50) << keep;
    }
    // Spaces and the percent sign are stripped before the number is read. A text with no digits at
    // all is not applied.
    EXPECT_EQ(ApplyZoomText(" 37 %", 1.0).percent, 37);
    EXPECT_FALSE(ApplyZoomText(" % ", 1.0).apply);
    const QStringList& items = LayerZoomList();
    // Stepping past either end of the list returns -1. A typed value that is not a list item steps
    // to index 0, and a listed one steps to its neighbour's index.
    EXPECT_EQ(StepZoomItem(items, "2000%", +1), -1);
    EXPECT_EQ(StepZoomItem(items, "5%", -1), -1);
    EXPECT_EQ(StepZoomItem(items, "37%", +1), 0) << "a typed zoom steps to 5%";
    EXPECT_EQ(StepZoomItem(items, "100%", +1), 10);
    // The percent is view width over layer width times 100: 500 / 1000 gives 50. A zero width
    // yields no value rather than a division.
    EXPECT_EQ(FitWidthPercent(500, 1000), 50);
    EXPECT_FALSE(FitWidthPercent(500, 0)) << "an empty layer has no width to fit";
}

// ---- the four layers ------------------------------------------------------------------------------------

// Each combination of the two synchronisation flags: a pan drag and a zoom of layer 1 move
// exactly the image layers that follow it, and the flags' ticks say which those are.
TEST(FourLayers, LayerOneMovesExactlyTheLayersThatFollowIt)
{
    // Both scrollbar values are read as one point, so a pan can be checked as a difference of two
    // points.
    auto scroll = [](TImageLayer* l) {
        return QPoint(l->ImgView->horizontalScrollBar()->value(), l->ImgView->verticalScrollBar()->value());
    };
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    // Bit 0 of combo makes layer 3 follow and bit 1 makes layer 4 follow; for example, combo 2
    // makes only layer 4 follow.
    for (int combo = 0; combo < 4; ++combo) {
        const bool s3 = combo & 1;
        const bool s4 = combo & 2;
        SCOPED_TRACE(testing::Message() << "layer 3 follows " << s3 << ", layer 4 follows " << s4);
        // A fresh view for each combination keeps the flags of one pass from leaking into the
        // next.
        TFourLayerView v(nullptr);
        v.resize(620, 420);
        v.Place(QPoint(0, 0), 300, 200);
        v.show();
        for (TImageLayer* l : {v.Layer1, v.Layer3, v.Layer4})
            l->ImgView->SetBitmap(page);
        // Pending events are processed before any scroll position or tick is read.
        QApplication::processEvents();
        if (s3)
            v.Layer3->SyncAction->trigger();
        if (s4)
            v.Layer4->SyncAction->trigger();
        EXPECT_EQ(v.FSyncLayer3, s3);
        EXPECT_EQ(v.FSyncLayer4, s4);
        EXPECT_EQ(v.Layer3->SyncAction->isChecked(), s3);
        EXPECT_EQ(v.Layer4->SyncAction->isChecked(), s4);

        const QPoint from1 = scroll(v.Layer1), from3 = scroll(v.Layer3), from4 = scroll(v.Layer4);
        TDocumentViewer* view1 = v.Layer1->ImgView;
        // Dragging from (100, 100) to (60, 70) moves the content by (-40, -30), so the scrollbars
        // rise by (40, 30). The ASSERT guards the follower checks, which compare against this
        // delta.
        view1->ImgViewMouseDown(Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        view1->ImgViewMouseMove(QPoint(60, 70));
        view1->ImgViewMouseUp(Qt::LeftButton, QPoint(60, 70));
        ASSERT_EQ(scroll(v.Layer1) - from1, QPoint(40, 30));
        EXPECT_EQ(scroll(v.Layer3) - from3, s3 ? QPoint(40, 30) : QPoint());
        EXPECT_EQ(scroll(v.Layer4) - from4, s4 ? QPoint(40, 30) : QPoint());

        // A follower's own pan moves no other layer.
        const QPoint now1 = scroll(v.Layer1), now4 = scroll(v.Layer4);
        // The pan starts in layer 3, and neither layer 1 nor the other follower may move.
        TDocumentViewer* view3 = v.Layer3->ImgView;
        view3->ImgViewMouseDown(Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        view3->ImgViewMouseMove(QPoint(90, 95));
        view3->ImgViewMouseUp(Qt::LeftButton, QPoint(90, 95));
        EXPECT_EQ(scroll(v.Layer1), now1);
        EXPECT_EQ(scroll(v.Layer4), now4);

        // The typed 50 becomes scale 0.5. A follower also gets its combo text rewritten to "50%",
        // while a non-follower keeps "100%" and 1.0.
        v.Layer1->ScaleCombo->setEditText("50");
        v.Layer1->ScaleComboChange();
        EXPECT_DOUBLE_EQ(v.Layer1->ImgView->Scale(), 0.5);
        EXPECT_DOUBLE_EQ(v.Layer3->ImgView->Scale(), s3 ? 0.5 : 1.0);
        EXPECT_DOUBLE_EQ(v.Layer4->ImgView->Scale(), s4 ? 0.5 : 1.0);
        EXPECT_EQ(v.Layer4->ScaleCombo->currentText(), s4 ? "50%" : "100%");

        // A second tick of an item ends the following; the reset of a map tab ends both.
        if (s3)
            v.Layer3->SyncAction->trigger();
        if (s4)
            v.Layer4->SyncAction->trigger();
        EXPECT_FALSE(v.FSyncLayer3 || v.FSyncLayer4);
        EXPECT_FALSE(v.Layer3->SyncAction->isChecked() || v.Layer4->SyncAction->isChecked());
        v.Layer3->SyncAction->trigger();
        v.Layer4->SyncAction->trigger();
        ASSERT_TRUE(v.FSyncLayer3 && v.FSyncLayer4);
        // ResetSync clears both flags and both ticks at once.
        v.ResetSync();
        EXPECT_FALSE(v.FSyncLayer3 || v.FSyncLayer4);
        EXPECT_FALSE(v.Layer3->SyncAction->isChecked() || v.Layer4->SyncAction->isChecked());
        // After the reset, zooming layer 1 to 25 leaves layers 3 and 4 where they were: 0.5 if
        // they had followed, 1.0 if not.
        v.Layer1->ScaleCombo->setEditText("25");
        v.Layer1->ScaleComboChange();
        EXPECT_DOUBLE_EQ(v.Layer3->ImgView->Scale(), s3 ? 0.5 : 1.0);
        EXPECT_DOUBLE_EQ(v.Layer4->ImgView->Scale(), s4 ? 0.5 : 1.0);
    }
}

// The CAD layer follows layer 1's pan and zoom only while its own item is ticked.
TEST(FourLayers, TheCadLayerFollowsOnlyWhileTicked)
{
    QTemporaryDir dir;
    const QString dxf = dir.filePath("plan.dxf");
    // The drawing file lives in a temporary folder that is removed with dir at the end of the
    // test.
    ASSERT_TRUE(test::WriteFile(dxf, test::SmallDxf()));
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync);
        TFourLayerView v(nullptr);
        v.resize(620, 420);
        v.Place(QPoint(0, 0), 300, 200);
        v.show();
        v.Layer1->ImgView->SetBitmap(page);
        v.Layer2->OpenAttachment(dxf);
        QApplication::processEvents();
        // Triggering N17 is what sets FSyncCad; without it the CAD layer keeps its offset and
        // zoom.
        if (sync)
            v.Layer2->N17->trigger();
        ASSERT_EQ(v.Layer2->FSyncCad, sync);
        const QPoint before = v.Layer2->cad.FCadOffset;
        TDocumentViewer* view1 = v.Layer1->ImgView;
        view1->ImgViewMouseDown(Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        view1->ImgViewMouseMove(QPoint(60, 70));
        view1->ImgViewMouseUp(Qt::LeftButton, QPoint(60, 70));
        // The CAD offset moves against the image scroll: a layer-1 scroll of (40, 30) shifts it by
        // (-40, -30).
        EXPECT_EQ(v.Layer2->cad.FCadOffset - before, sync ? QPoint(-40, -30) : QPoint());
        v.Layer1->ScaleCombo->setEditText("50");
        v.Layer1->ScaleComboChange();
        // FCadZoom is a whole percent, so scale 0.5 arrives as 50.
        EXPECT_EQ(v.Layer2->cad.FCadZoom, sync ? 50 : 100);
    }
}

// ---- statements on both engines ----------------------------------------------------------------------

class TotalStatements : public test::EngineTest {
protected:
    // One database per engine parameter, so every statement runs against each engine.
    test::TestDb db{GetParam()};
};

TEST_P(TotalStatements, CardFacesByLotAndBuildingAndStepsAsNumbers)
{
    // Rows with juso2 "" for lot 10 are a1 (class 111), a2 and a3 (class 112, faces 1 and 0).
    // d.jpg has juso2 2 and is left out of the first search.
    db.Exec("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
            "('31101', 112, '10', '', '한빛아파트', 1, 'c\\', 'a2.jpg'),"
            "('31101', 111, '10', '', '', 0, 'c\\', 'a1.jpg'),"
            "('31101', 112, '10', '', '한빛아파트', 0, 'c\\', 'a3.jpg'),"
            "('31101', 111, '9', '', '', 0, 'c\\', 'b.jpg'),"
            "('31101', 111, '100', '3', '', 0, 'c\\', 'c.jpg'),"
            "('31101', 111, '10', '2', '', 7, 'c\\', 'd.jpg')");
    Query& q = module->TempQuery;
    // An empty name matches every row, so all three lot-10 cards come back: a1 first by class,
    // then a3 (face 0) and a2 (face 1).
    auto rows = SearchCardFaces(q, {"31101", "10", "", ""});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][5], "c\\a1.jpg") << "by classification code, then face";
    EXPECT_EQ(rows[1][3], "앞면");
    EXPECT_EQ(rows[2][3], "뒷면");
    EXPECT_EQ(rows[1][2], "집합건물");
    // The name matches as a part of juso3, so "한빛" finds both 한빛아파트 cards, ordered by face.
    rows = SearchCardFaces(q, {"31101", "10", "", "한빛"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], "한빛아파트");
    EXPECT_EQ(rows[0][5], "c\\a3.jpg") << "by name, then face";
    // d.jpg has frck 7, which reads as the back face just as 1 does.
    EXPECT_EQ(SearchCardFaces(q, {"31101", "10", "2", ""})[0][3], "뒷면") << "a face other than 0 or 1";

    // Neighbours compare juso1 as numbers: going up from 9 gives 10, although "10" sorts before
    // "9" as text.
    auto up = CardNeighbourLot(q, {"31101", "9", "0", ""}, true);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->first, "10") << "10 follows 9 as a number";
    EXPECT_EQ(up->second, "");
    up = CardNeighbourLot(q, {"31101", "10", "2", ""}, true);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->first, "100");
    // Going down from 100-0 takes the highest lot below, 10-2, with its sub-number.
    auto down = CardNeighbourLot(q, {"31101", "100", "0", ""}, false);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->first, "10");
    EXPECT_EQ(down->second, "2");
    // The name filter also applies to neighbours: no 한빛 card lies above 100-3, and the nearest one
    // below 100-0 is lot 10.
    EXPECT_FALSE(CardNeighbourLot(q, {"31101", "100", "3", "한빛"}, true));
    EXPECT_EQ(CardNeighbourLot(q, {"31101", "100", "0", "한빛"}, false)->first, "10");
}

namespace {
// Grid rows as text, one line each, for readable failures.
std::string Lines(const std::vector<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& r : rows)
        lines << r.join(" | ");
    return lines.join("\n").toStdString();
}
} // namespace

TEST_P(TotalStatements, BookPagesByLotOncePerPageAndNeighbours)
{
    // Book 4 has a page but no book row, and book 3 has a lot row but no page; both are left out
    // of the result.
    db.Exec("insert into c_idnbook (xcode, sdate, kname, bname) values (1, '2001', 'k', '분할결의'), (2, '1999', 'k', '합병결의'),"
            "(10, '2003', 'k', '등록전환')");
    db.Exec("insert into c_idnfile (xcode, fcode, xkind, gkind, path, name) values "
            "(1, 2, 1, 1, '2001\\1\\', 'p2.jpg'), (1, 1, 1, 1, '2001\\1\\', 'p1.jpg'), (2, 1, 2, 1, '1999\\2\\', 'q.jpg'),"
            "(10, 1, 1, 1, '2003\\10\\', 'r.jpg'), (4, 1, 1, 1, '2004\\4\\', 'nobook.jpg')");
    // Page (1,2) is listed twice for lot 5-0 but must appear once. The other juso2 values and the
    // san 1 row serve the neighbour checks further down.
    db.Exec("insert into c_idnbefor (xcode, fcode, zipcode, san, juso1, juso2) values "
            "(2, 1, '31101', 0, 5, 0), (1, 2, '31101', 0, 5, 0), (1, 2, '31101', 0, 5, 0), (1, 1, '31101', 0, 5, 0),"
            "(10, 1, '31101', 0, 5, 0), (4, 1, '31101', 0, 5, 0),"
            "(3, 1, '31101', 0, 5, 0), (1, 1, '31101', 0, 5, 9), (1, 1, '31101', 0, 5, 5), (1, 1, '31101', 0, 4, 1),"
            "(1, 1, '31101', 1, 5, 7)");
    db.Exec("insert into c_hzbook (xcode, sdate, edate, zname) values (1, '1998', '19991231', '중앙지구')");
    db.Exec("insert into c_hzfile (xcode, fcode, xkind, path, name) values (1, 2, 2, 'hz\\', 'h2.jpg'), (1, 1, 6, 'hz\\', 'h1.jpg')");
    db.Exec("insert into c_hzafter (xcode, fcode, zipcode, san, juso1, juso2) values "
            "(1, 2, '31101', 0, 5, 0), (1, 1, '31101', 0, 5, 0), (2, 1, '31101', 0, 5, 0)");
    // s.juso2 is left at its default and s.san at 0 for the page search; the later neighbour
    // checks set them explicitly.
    Query& q = module->TempQuery;
    TBookLotSearch s;
    s.zipcode = "31101";
    s.juso1 = 5;
    // Every statement run, counted per text and values: the pages are read in one statement
    // whatever their number (a statement per page is a round trip each on a server), and a name
    // is looked up once per search.
    std::map<QString, int> runs;
    // The key joins the statement text with its bound values, so the same statement run with
    // different values counts separately.
    QueryObserver = [&](const Query& run) {
        QString key = run.Text().simplified();
        for (const auto& [name, value] : run.Params())
            key += " " + name + "=" + value.toString();
        ++runs[key];
    };
    // The observer is cleared right after the search, so the neighbour statements below are not
    // counted.
    const auto rows = SearchBookLotPages(q, s);
    QueryObserver = nullptr;
    // Book 10 sorts after book 2 as a number. The kind column reads xkind 1 as 공문 and 2 as 결의서.
    const std::vector<QStringList> idn = {{"2001", "분할결의", "신규등록", "공문", "2001\\1\\", "p1.jpg"},
                                          {"2001", "분할결의", "신규등록", "공문", "2001\\1\\", "p2.jpg"},
                                          {"1999", "합병결의", "신규등록", "결의서", "1999\\2\\", "q.jpg"},
                                          {"2003", "등록전환", "신규등록", "공문", "2003\\10\\", "r.jpg"}};
    EXPECT_EQ(Lines(rows), Lines(idn)) << "each page once, by book number then page; no page without its page or book row";
    int pageReads = 0;
    // Every distinct statement ran exactly once, and only one of them read c_idnfile.
    for (const auto& [text, n] : runs) {
        EXPECT_EQ(n, 1) << text.toStdString();
        pageReads += text.contains("c_idnfile") ? 1 : 0;
    }
    EXPECT_EQ(pageReads, 1);
    // No c_idnafter rows exist, so the after side of the movement books is empty.
    s.after = true;
    EXPECT_TRUE(SearchBookLotPages(q, s).empty());
    // With hz the after lots come from c_hzafter. Book 2 has no c_hzbook row and drops out,
    // leaving h1 (kind 6) and h2 (kind 2) in page order.
    s.hz = true;
    const std::vector<QStringList> hz = {{"1998", "19991231", "중앙지구", "환지확정도", "hz\\", "h1.jpg"},
                                         {"1998", "19991231", "중앙지구", "환지계획서", "hz\\", "h2.jpg"}};
    EXPECT_EQ(Lines(SearchBookLotPages(q, s)), Lines(hz));
    s.hz = false;
    s.after = false;

    // Neighbours walk the san 0 lots of 31101 (4-1, 5-0, 5-5, 5-9) as number pairs: down from 5-10
    // gives 5-9, from 5-5 gives 5-0, and from 5-0 gives 4-1.
    s.juso2 = 10;
    EXPECT_EQ(BookLotNeighbour(q, s, false), std::make_pair(5, 9));
    s.juso2 = 5;
    EXPECT_EQ(BookLotNeighbour(q, s, false), std::make_pair(5, 0));
    s.juso2 = 0;
    EXPECT_EQ(BookLotNeighbour(q, s, false), std::make_pair(4, 1));
    EXPECT_EQ(BookLotNeighbour(q, s, true), std::make_pair(5, 5));
    s.juso2 = 9;
    EXPECT_FALSE(BookLotNeighbour(q, s, true)) << "the highest lot of the 산 flag 0";
    // With san 1 only the lot 5-7 is in play, so going up from 5-0 finds it.
    s.san = 1;
    s.juso2 = 0;
    EXPECT_EQ(BookLotNeighbour(q, s, true), std::make_pair(5, 7));
}

TEST_P(TotalStatements, RegisterVolumesByYearNameAndNumber)
{
    db.Exec("insert into c_bbbook (xcode, sdate, kname, bname) values (1, '1990', '가-1', '종중대장'), (2, '1991', '가-2', '교회대장')");
    db.Exec("insert into c_bbfile (xcode, fcode, bkind, fpath, fname) values (1, 1, 0, 'b\\', '1.jpg'), (1, 2, 0, 'b\\', '2.jpg')");
    db.Exec("insert into c_bbinfor (xcode, fcode, bname, bid) values (1, 1, '김씨종중', '123456-1234567'),"
            "(1, 2, '이씨종중', '1234-56789'), (2, 1, '새별교회', '9999')");
    Query& q = module->TempQuery;
    // A year search matches sdate, so "1991" finds volume 2 only.
    auto v = SearchBbVolumes(q, TBbMode::Year, "1991");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].xcode, 2);
    // The name is trimmed and matched as a part of c_bbinfor.bname. Volume 1 has two 종중 entries
    // and is still one row.
    v = SearchBbVolumes(q, TBbMode::Name, " 종중 ");
    ASSERT_EQ(v.size(), 1u) << "a volume with two matching entries is listed once";
    EXPECT_EQ(v[0].cells, (QStringList{"1990", "가-1", "종중대장", "1"}));
    EXPECT_EQ(SearchBbVolumes(q, TBbMode::Number, "123456-1234567").size(), 1u);
    const auto pages = ListBbVolumePages(q, 1);
    ASSERT_EQ(pages.size(), 2u);
    // A page row holds fcode, a text for bkind 0, then folder and name.
    EXPECT_EQ(pages[0], (QStringList{"1", "자료없음", "b\\", "1.jpg"}));
    // MatchBbEntryPages lists the fcodes of the matching entries inside one volume: the name fits
    // pages 1 and 2, the exact number only page 2.
    EXPECT_EQ(MatchBbEntryPages(q, TBbMode::Name, "종중", 1), (std::vector<int>{1, 2}));
    EXPECT_EQ(MatchBbEntryPages(q, TBbMode::Number, "1234-56789", 1), (std::vector<int>{2}));
}

// The suite is instantiated once for each database engine.
RZ_INSTANTIATE_ENGINES(TotalStatements);

// ---- the window ------------------------------------------------------------------------------------------

namespace {

void SaveJpeg(const QString& path, int w, int h, QColor c)
{
    // The folder is created first because the stored paths nest several levels deep. The ASSERT
    // inside this void helper ends only the helper, not the calling test.
    QDir().mkpath(QFileInfo(path).path());
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(path, "JPG"));
}

} // namespace

class TotalWindow : public test::EngineTest {
protected:
    test::TestDb db{GetParam()};
    QTemporaryDir dir;
    QString store;
    TMainState state;
    // Saved so TearDown can put the global main state back.
    TMainState* oldMain = nullptr;
    ScriptedDialogs dlg;
    SpyLauncher spy;
    // Owned by the fixture and deleted in TearDown; a test that destroys it itself sets it to
    // null.
    Ttotal_view2* w = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine returns before any global is touched. TearDown then finds oldMain null
        // and main not pointing at state, and leaves main alone.
        if (IsSkipped())
            return;
        // The trailing slash lets stored folder texts be appended straight to store.
        store = dir.filePath("store") + "/";
        const QString app = dir.filePath("app") + "/";
        QDir().mkpath(app + "Tools");
        SaveJpeg(app + "Lib/msg01.jpg", 40, 30, Qt::gray);
        state.FAppDir = app;
        state.FIniPath = app + "revozod.ini";
        state.FUserLevel = ulChiefAdmin;
        // The fields are set before main is pointed at state, so the window built below sees them
        // all.
        state.FDbConnected = true;
        state.FCardScale = 9;
        state.FCkScale = 9;
        state.FIdnScale = 9;
        oldMain = rz::main;
        rz::main = &state;
        setDialogs(&dlg);
        setLauncher(&spy);
        IniFile ini(state.FIniPath);
        // Every tab's savedir names the same store, so one folder holds the files of all the rows
        // below.
        for (const char* k : {"ck", "card", "idn", "hz", "bb", "zi", "wd"})
            ini.WriteString(k, "savedir", store);
        // The launcher target checked in the attachment test comes from this key.
        ini.WriteString("public", "vpurl", "/opt/vp/vpstudio");
        ini.WriteString("ck", "marked", "0");

        // Two survey maps on lot 새별읍 중앙리 10-1, one of them with lots, a back side, a drawing
        // and a hybrid file.
        db.Exec("insert into c_ckfile (xbun, xdate, xkind, xscale, doho, path, name, remark) values "
                "(1, '2003', 1, 2, '7', 'ck\\2003\\', 'm1.jpg', '첫 도면'), (2, '2001', 2, 3, '8', 'ck\\2001\\', 'm2.jpg', '')");
        db.Exec("insert into c_ckjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values "
                "(1, '31101', 0, '10', '1', '01', 50, 40), (1, '31101', 0, '10', '2', '01', 150, 90),"
                "(2, '31101', 0, '10', '1', '01', 20, 20), (2, '31101', 0, '12', '', '01', 30, 30)");
        db.Exec("insert into c_ckextfile (xbun, kind, name) values (1, 0, 'back.jpg'), (1, 1, 'plan.dxf'), (1, 2, 'x.vcf')");
        SaveJpeg(store + "ck/2003/m1.jpg", 300, 200, Qt::white);
        SaveJpeg(store + "ck/2001/m2.jpg", 300, 200, Qt::white);
        SaveJpeg(store + "ck/2003/back.jpg", 100, 80, Qt::blue);
        ASSERT_TRUE(test::WriteFile(store + "ck/2003/plan.dxf", test::SmallDxf()));
        db.Exec("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
                "('31101', 111, '10', '1', '', 0, 'card\\', 'f.jpg')");
        SaveJpeg(store + "card/f.jpg", 120, 160, Qt::white);

        // The window is built after the ini values and rows exist, so it reads them when it
        // starts.
        w = new Ttotal_view2;
        w->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete w;
        setLauncher(nullptr);
        // A static fallback outlives the fixture, so the global never points at the destroyed dlg.
        static ScriptedDialogs fallback;
        setDialogs(&fallback);
        // main is restored only if SetUp replaced it.
        if (oldMain || rz::main == &state)
            rz::main = oldMain;
    }

    void EnterLot(TLotEntry* l, const QString& main, const QString& sub)
    {
        l->xjuso1->setCurrentIndex(0); // 새별읍
        l->SelectTown();
        l->xjuso2->setCurrentIndex(0); // 중앙리
        l->xjuso3->setText(main);
        l->xjuso4->setText(sub);
    }
};

TEST_P(TotalWindow, SurveyMapSearchOpensIntoTheFirstEmptyLayerWithItsLots)
{
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "1");
    ck->searchButton->click();
    // Lot 10-1 lies on both maps, and they are listed oldest first.
    ASSERT_EQ(ck->Grid->DataRowCount(), 2);
    EXPECT_EQ(ck->Grid->Cell(0, 1), "2001") << "by year";
    EXPECT_EQ(ck->Grid->Cell(4, 2), "2") << "lot count of the map";
    EXPECT_EQ(ck->ResultPanel->title(), "검색된 측량결과도 (2건)");

    // Row 2 is map 1, which opens into the first empty layer, layer 1.
    ck->Grid->SetRow(2);
    ck->Grid->onDblClick();
    EXPECT_FALSE(w->LayerEmpty(1));
    EXPECT_EQ(w->FTargetLayer, 1);
    EXPECT_EQ(ck->lotGrid->DataRowCount(), 2);
    // The searched lot 10-1 is its map's first lot, so the lot grid's row 1 is current.
    EXPECT_EQ(ck->lotGrid->Row(), 1) << "the searched lot is current";
    EXPECT_EQ(ck->lotGrid->Cell(0, 1), "새별읍");
    EXPECT_EQ(test::CutCells(*ck->Grid), QStringList()) << "every value shows whole";
    EXPECT_EQ(test::CutCells(*ck->lotGrid), QStringList());
    // Row 2 of the attachment grid is plan.dxf, of kind 1.
    EXPECT_EQ(ck->attachGrid->Cell(0, 2), "첨부 도면");
    EXPECT_EQ(ck->memo->toPlainText(), "첫 도면");

    // Layer 1 now holds the map, so the same row opens into layer 3 by the map rule.
    ck->Grid->onDblClick();
    EXPECT_EQ(w->FTargetLayer, 3);
    EXPECT_FALSE(w->LayerEmpty(3));

    // Nothing found: no message, an empty list, the count 0.
    EnterLot(ck->lot, "77", "");
    // Lot 77 is on no map.
    ck->searchButton->click();
    EXPECT_EQ(ck->Grid->DataRowCount(), 0);
    EXPECT_EQ(ck->ResultPanel->title(), "검색된 측량결과도 (0건)");
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join("|").toStdString();
}

TEST_P(TotalWindow, MarkersAreBurntIntoLayerOne)
{
    TMapSearchTab* ck = w->ck();
    // With markers ticked, the map opened into layer 1 gets a dot at the lot's stored point (150,
    // 90) for 10-2.
    ck->marked->setChecked(true);
    EnterLot(ck->lot, "10", "2");
    ck->searchButton->click();
    ASSERT_EQ(ck->Grid->DataRowCount(), 1);
    ck->Grid->onDblClick();
    const QImage& img = w->layers->Layer1->ImgView->Bitmap();
    const QColor c = QColor::fromRgb(img.pixel(150, 90));
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 80) << "the red dot of lot 10-2 sits on its marker point";
    EXPECT_EQ(ck->lotGrid->Row(), 2) << "the lot list ends on its last lot";
}

TEST_P(TotalWindow, StepsMoveToTheNeighbouringLotAsNumbers)
{
    TMapSearchTab* ck = w->ck();
    // From an empty lot the up step goes to the lowest lot on any map, 10-1.
    EnterLot(ck->lot, "", "");
    ck->upArrow->click();
    EXPECT_EQ(ck->lot->xjuso3->text(), "10");
    EXPECT_EQ(ck->lot->xjuso4->text(), "1");
    // 10-2 is the highest sub-number of lot 10, so the next lot up is 12, which has no sub-number.
    ck->lot->xjuso4->setText("2");
    ck->upArrow->click();
    EXPECT_EQ(ck->lot->xjuso3->text(), "12");
    EXPECT_EQ(ck->lot->xjuso4->text(), "");
    ck->downArrow->click();
    EXPECT_EQ(ck->lot->xjuso3->text(), "10");
    EXPECT_EQ(ck->lot->xjuso4->text(), "2");
}

// The search repeated on the one map opened selects its lot field by field: lot 12-3 is not
// lot 1-23, although their numbers join to the same text.
TEST_P(TotalWindow, TheShortcutTellsLot12Dash3FromLot1Dash23)
{
    // Map 3 carries the lots 1-23 and 12-3, whose numbers both join to "123".
    db.Exec("insert into c_ckfile (xbun, xdate, xkind, xscale, doho, path, name, remark) values "
            "(3, '2005', 1, 2, '9', 'ck\\2003\\', 'm3.jpg', '')");
    SaveJpeg(store + "ck/2003/m3.jpg", 300, 200, Qt::white);
    db.Exec("insert into c_ckjuso (xbun, xcode, san, juso1, juso2, zimok, xv, yv) values "
            "(3, '31101', 0, '1', '23', '01', 50, 40), (3, '31101', 0, '12', '3', '01', 150, 90)");
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "1", "23");
    ck->searchButton->click();
    ASSERT_EQ(ck->Grid->DataRowCount(), 1);
    ck->Grid->onDblClick();
    // Lot 1 sorts before lot 12, so 1-23 is row 1 and 12-3 is row 2.
    ASSERT_EQ(ck->lotGrid->DataRowCount(), 2);
    ASSERT_EQ(ck->lotGrid->Row(), 1);

    // The second search finds the same single map, and the current lot moves to row 2, whose main
    // number column reads 12.
    EnterLot(ck->lot, "12", "3");
    ck->searchButton->click();
    EXPECT_EQ(ck->Grid->DataRowCount(), 1);
    EXPECT_EQ(ck->lotGrid->Row(), 2);
    EXPECT_EQ(ck->lotGrid->Cell(3, ck->lotGrid->Row()), "12");
}

TEST_P(TotalWindow, LotHandedBetweenTheCardAndSurveyMapTabs)
{
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "1");
    // The page button copies the lot into the card tab, switches to it and runs its search; the
    // one card of 10-1 is found.
    ck->pageButton->click();
    EXPECT_EQ(w->sel->currentIndex(), int(TTotalTab::Card));
    EXPECT_EQ(w->card()->lot->xjuso3->text(), "10");
    EXPECT_EQ(w->card()->Grid->DataRowCount(), 1) << "the card search ran";
    EXPECT_EQ(w->card()->ResultPanel->title(), "검색된 토지대장 (1건)");

    w->card()->lot->xjuso3->setText("12");
    w->card()->lot->xjuso4->clear();
    // The hand-back carries 12 with no sub-number, which only map 2 holds.
    w->card()->toCk->click();
    EXPECT_EQ(w->sel->currentIndex(), int(TTotalTab::Ck));
    EXPECT_EQ(ck->lot->xjuso3->text(), "12");
    EXPECT_EQ(ck->Grid->DataRowCount(), 1);

    // A card face goes to the first empty of layers 1 and 3, else to layer 4.
    w->sel->setCurrentIndex(int(TTotalTab::Card));
    EnterLot(w->card()->lot, "10", "1");
    w->card()->searchButton->click();
    // The card row opens four times: layers 1 and 3 fill first, then layer 4 takes it twice.
    for (int expected : {1, 3, 4, 4}) {
        w->card()->Grid->onDblClick();
        EXPECT_EQ(w->FTargetLayer, expected);
    }
}

// In the movement-resolution, replotting and non-corporate register tabs, with layers 1, 3 and 4
// filling up, each page opens in the layer the rule names (the first empty of 1 and 3, then 4
// again and again); the after side lists its own pages with their columns in place.
TEST_P(TotalWindow, BookLotPagesOpenIntoTheLayerTheRuleNames)
{
    // All page rows sit on the after side, so the default before side finds nothing.
    db.Exec("insert into c_idnbook (xcode, sdate, kname, bname) values (1, '2001', 'k', '분할결의')");
    db.Exec("insert into c_idnfile (xcode, fcode, xkind, gkind, path, name) values "
            "(1, 1, 2, 1, 'idn\\', 'i1.jpg'), (1, 2, 4, 1, 'idn\\', 'i2.jpg')");
    db.Exec("insert into c_idnafter (xcode, fcode, zipcode, san, juso1, juso2) values "
            "(1, 1, '31101', 0, 10, 1), (1, 2, '31101', 0, 10, 1)");
    db.Exec("insert into c_hzbook (xcode, sdate, edate, zname) values (1, '1998', '19991231', '중앙지구')");
    db.Exec("insert into c_hzfile (xcode, fcode, xkind, path, name) values "
            "(1, 1, 2, 'hz\\', 'h1.jpg'), (1, 2, 6, 'hz\\', 'h2.jpg')");
    db.Exec("insert into c_hzafter (xcode, fcode, zipcode, san, juso1, juso2) values "
            "(1, 1, '31101', 0, 10, 1), (1, 2, '31101', 0, 10, 1)");
    SaveJpeg(store + "idn/i1.jpg", 60, 40, Qt::red);
    SaveJpeg(store + "idn/i2.jpg", 60, 40, Qt::blue);
    SaveJpeg(store + "hz/h1.jpg", 60, 40, Qt::red);
    SaveJpeg(store + "hz/h2.jpg", 60, 40, Qt::blue);

    // Each expected first row holds year, name, two kind columns, folder and file. The kind texts
    // (결의서, 환지계획서) come from xkind 2.
    struct TabCase { TTotalTab tab; QStringList firstRow; };
    const TabCase tabs[] = {
        {TTotalTab::Idn, {"2001", "분할결의", "신규등록", "결의서", "idn\\", "i1.jpg"}},
        {TTotalTab::Hz, {"1998", "19991231", "중앙지구", "환지계획서", "hz\\", "h1.jpg"}},
    };
    for (const TabCase& c : tabs) {
        SCOPED_TRACE(int(c.tab));
        // The three image layers are cleared so each tab starts the rule from empty layers.
        for (int n : {1, 3, 4})
            w->layers->Layer(n)->ClearLayer();
        TBookLotTab* t = c.tab == TTotalTab::Idn ? w->idn() : w->hz();
        w->sel->setCurrentIndex(int(c.tab));
        EnterLot(t->lot, "10", "1");
        t->searchButton->click();
        EXPECT_EQ(t->Grid->DataRowCount(), 0) << "nothing on the before side";
        t->side1->setChecked(true);
        t->searchButton->click();
        ASSERT_EQ(t->Grid->DataRowCount(), 2);
        QStringList row;
        for (int col = 0; col < 6; ++col)
            row << t->Grid->Cell(col, 1);
        EXPECT_EQ(row, c.firstRow);
        EXPECT_EQ(test::CutCells(*t->Grid), QStringList()) << "every value shows whole";

        struct Step { int row; int layer; bool red; };
        // Row 1 is the red page and row 2 the blue one: row 1 fills layer 1, row 2 fills layer 3,
        // and with both full every later page lands in layer 4, overwriting it.
        for (const Step st : {Step{1, 1, true}, Step{2, 3, false}, Step{2, 4, false}, Step{1, 4, true}}) {
            t->Grid->SetRow(st.row);
            t->Grid->onDblClick();
            ASSERT_EQ(w->FTargetLayer, st.layer) << "row " << st.row;
            // The pixel check allows for JPEG drift by testing only that a channel stays above
            // 200.
            const QColor shown = QColor::fromRgb(w->layers->ImageLayer(st.layer)->ImgView->Bitmap().pixel(5, 5));
            EXPECT_EQ(shown.red() > 200, st.red) << "layer " << st.layer;
            EXPECT_EQ(shown.blue() > 200, !st.red) << "layer " << st.layer;
        }
        EXPECT_FALSE(w->LayerEmpty(1));
        EXPECT_FALSE(w->LayerEmpty(3));
    }

    // The pages of a non-corporate register volume go by the same rule.
    db.Exec("insert into c_bbbook (xcode, sdate, kname, bname) values (1, '2008', '가-1', '종중대장')");
    db.Exec("insert into c_bbfile (xcode, fcode, bkind, fpath, fname) values "
            "(1, 1, 1, 'bb\\', 'b1.jpg'), (1, 2, 1, 'bb\\', 'b2.jpg')");
    SaveJpeg(store + "bb/b1.jpg", 60, 40, Qt::red);
    SaveJpeg(store + "bb/b2.jpg", 60, 40, Qt::blue);
    for (int n : {1, 3, 4})
        w->layers->Layer(n)->ClearLayer();
    w->sel->setCurrentIndex(int(TTotalTab::Bb));
    TBbSearchTab* bb = w->bb();
    // Year mode reads f_sdate. The volume's pages appear in fgrid only after the volume row is
    // opened.
    bb->ChooseMode(TBbMode::Year);
    bb->f_sdate->setText("2008");
    bb->searchButton->click();
    ASSERT_EQ(bb->Grid->DataRowCount(), 1);
    bb->Grid->onDblClick();
    ASSERT_EQ(bb->fgrid->DataRowCount(), 2);
    struct Step { int row; int layer; bool red; };
    // The same rule for volume pages: layers 1 and 3, then layer 4 for each later page, whatever
    // its colour.
    for (const Step st : {Step{1, 1, true}, Step{2, 3, false}, Step{1, 4, true}, Step{2, 4, false}}) {
        bb->fgrid->SetRow(st.row);
        bb->fgrid->onDblClick();
        ASSERT_EQ(w->FTargetLayer, st.layer) << "row " << st.row;
        const QColor shown = QColor::fromRgb(w->layers->ImageLayer(st.layer)->ImgView->Bitmap().pixel(5, 5));
        EXPECT_EQ(shown.red() > 200, st.red) << "layer " << st.layer;
        EXPECT_EQ(shown.blue() > 200, !st.red) << "layer " << st.layer;
    }
}

TEST_P(TotalWindow, PopupLoadsIntoAChosenLayerAndLayerOneCarriesItsZoom)
{
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "1");
    ck->searchButton->click();
    // LoadIntoLayer puts the current result row into the named layer, whether or not layer 1 is
    // empty.
    w->LoadIntoLayer(4);
    EXPECT_TRUE(w->LayerEmpty(1));
    EXPECT_FALSE(w->LayerEmpty(4));
    w->LoadIntoLayer(2);
    EXPECT_TRUE(w->LayerEmpty(1)) << "no load serves layer 2";
    w->LoadIntoLayer(1);
    ASSERT_FALSE(w->LayerEmpty(1));

    TFourLayerView* l = w->layers;
    l->Layer3->SyncAction->trigger();
    l->Layer4->SyncAction->trigger();
    ASSERT_TRUE(l->FSyncLayer3 && l->FSyncLayer4);
    // A zoom of 37 is not a list item but applies as typed, and layer 4, which holds a picture and
    // follows, takes it too.
    l->Layer1->ScaleCombo->setEditText("37");
    l->Layer1->ScaleComboChange();
    EXPECT_NEAR(l->Layer1->ImgView->Scale(), 0.37, 1e-6);
    EXPECT_EQ(l->Layer1->ScaleCombo->currentText(), "37%");
    EXPECT_NEAR(l->Layer4->ImgView->Scale(), 0.37, 1e-6) << "layer 4 follows";
    EXPECT_DOUBLE_EQ(l->Layer3->ImgView->Scale(), 1.0) << "an empty layer 3 stays";
    // 2500 is out of range, so the current 37 percent is applied again and the combo goes back to
    // "37%".
    l->Layer1->ScaleCombo->setEditText("2500");
    l->Layer1->ScaleComboChange();
    EXPECT_EQ(l->Layer1->ScaleCombo->currentText(), "37%");

    // Fit width on an empty layer keeps its zoom.
    l->Layer3->FitWidth();
    EXPECT_DOUBLE_EQ(l->Layer3->ImgView->Scale(), 1.0);

    // F7 past the last item leaves the zoom alone.
    l->Layer1->SetZoomItem(15);
    w->FormKeyDown(Qt::Key_F7);
    EXPECT_EQ(l->Layer1->ScaleCombo->currentIndex(), -1);
    EXPECT_DOUBLE_EQ(l->Layer1->ImgView->Scale(), 20.0);
}

TEST_P(TotalWindow, AttachmentsGoToTheCadLayerTheVpProgramOrAnImageLayer)
{
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "2");
    ck->searchButton->click();
    ck->Grid->onDblClick();
    ASSERT_EQ(ck->attachGrid->DataRowCount(), 3);

    // The attachment rows follow their kinds: back.jpg, plan.dxf, x.vcf.
    ck->attachGrid->SetRow(2); // plan.dxf
    ck->attachGrid->onDblClick();
    EXPECT_TRUE(w->layers->Layer2->cad.HasDrawing()) << dlg.messages.join("|").toStdString();
    EXPECT_TRUE(w->layers->Layer2->FCadFileName.endsWith("plan.dxf"));

    ck->attachGrid->SetRow(3); // x.vcf: the question, then the program with the file as one argument
    // The question is answered yes each time, so the result depends only on whether the file
    // exists.
    dlg.questionAnswers.push_back(true);
    ck->attachGrid->onDblClick();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains("x.vcf")) << "the missing file is named; nothing starts";
    ASSERT_TRUE(spy.calls.isEmpty());
    ASSERT_TRUE(test::WriteFile(store + "ck/2003/x.vcf", "vcf"));
    dlg.questionAnswers.push_back(true);
    ck->attachGrid->onDblClick();
    ASSERT_EQ(spy.calls.size(), 1);
    // The program path is the vpurl value written to the ini in SetUp.
    EXPECT_EQ(spy.calls[0].target, "/opt/vp/vpstudio");
    ASSERT_EQ(spy.calls[0].args.size(), 1);
    EXPECT_TRUE(spy.calls[0].args[0].endsWith("ck/2003/x.vcf"));

    ck->attachGrid->SetRow(1); // back.jpg into layer 3 (layer 1 holds the map)
    ck->attachGrid->onDblClick();
    EXPECT_FALSE(w->LayerEmpty(3));
    EXPECT_TRUE(w->FAttachmentShown);
    // An attachment shown in layer 3 does not move the target layer, which stays at the map's
    // layer 1.
    EXPECT_EQ(w->FTargetLayer, 1);
}

TEST_P(TotalWindow, AMissingStoredFileIsNamed)
{
    // The only card row's file is removed before the search, so opening it must name the file and
    // load nothing.
    QFile::remove(store + "card/f.jpg");
    w->sel->setCurrentIndex(int(TTotalTab::Card));
    EnterLot(w->card()->lot, "10", "1");
    w->card()->searchButton->click();
    w->card()->Grid->onDblClick();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_TRUE(dlg.messages[0].contains("f.jpg")) << dlg.messages[0].toStdString();
    EXPECT_TRUE(w->LayerEmpty(1));
}

// A card face or an attachment whose row leads through a link out of the store (its folder, a
// deeper level, its name, a name leading nowhere) is neither shown nor handed to a program: the
// window names the row's place.
TEST_P(TotalWindow, AStoredFileReachedThroughALinkOutOfTheStoreIsNotUsed)
{
    // OutsideFile makes a file beside the store. MakeLinksOut builds one link per way out of the
    // card folder and returns the stored folder and name that lead through it.
    const test::OutsideFile victim(store);
    ASSERT_TRUE(test::WriteFile(victim.folder + "/x.vcf", "vcf"));
    const std::vector<test::LinkedPlace> places = test::MakeLinksOut(store, "card\\", victim);
    w->sel->setCurrentIndex(int(TTotalTab::Card));
    for (const test::LinkedPlace& place : places) {
        SCOPED_TRACE(place.what);
        db.Exec(QString("update c_cardfile set path = '%1', name = '%2'").arg(place.folder, place.name));
        dlg.messages.clear();
        EnterLot(w->card()->lot, "10", "1");
        w->card()->searchButton->click();
        w->card()->Grid->onDblClick();
        // The message holds the row's stored folder and name, not the target the link points to.
        EXPECT_EQ(dlg.messages, QStringList{test::kPlaceRefused + place.folder + place.name});
        EXPECT_TRUE(w->LayerEmpty(1));
    }
    // An attachment whose name is a link to a file outside goes to no program.
    ASSERT_TRUE(test::MakeLink(store + "ck/2003/x.vcf", victim.folder + "/x.vcf"));
    w->sel->setCurrentIndex(int(TTotalTab::Ck));
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "2");
    ck->searchButton->click();
    ck->Grid->onDblClick();
    ASSERT_EQ(ck->attachGrid->DataRowCount(), 3);
    ck->attachGrid->SetRow(3);
    dlg.messages.clear();
    dlg.questionAnswers.push_back(true);
    ck->attachGrid->onDblClick();
    EXPECT_EQ(dlg.messages, QStringList{test::kPlaceRefused + "ck\\2003\\x.vcf"});
    EXPECT_TRUE(spy.calls.isEmpty());
    // The outside folder still holds just its two files, and the victim file keeps its bytes, so
    // nothing was written or launched through the link.
    EXPECT_EQ(QDir(victim.folder).entryList(QDir::Files), QStringList({"victim.jpg", "x.vcf"}));
    QFile outside(victim.path);
    EXPECT_TRUE(outside.open(QIODevice::ReadOnly) && outside.readAll() == victim.data);
}

// A row that cannot be shown leaves nothing of the document its layer showed before: a place
// refused or a file that is no picture empties the layer (the wait picture of a map too); the
// other layers keep their documents. An
// attachment refused empties its layer too, and a drawing refused leaves no drawing open.
TEST_P(TotalWindow, ARowThatCannotBeShownLeavesNothingOfTheDocumentBefore)
{
    const test::OutsideFile victim(store);
    ASSERT_TRUE(test::WriteFile(store + "ck/2003/junk.jpg", "no picture"));
    ASSERT_TRUE(test::WriteFile(store + "card/junk.jpg", "no picture"));
    struct Case {
        const char* what;
        TTotalTab tab;
        QString folder, name;
        // layer 1 for a map and 4 for a card face: with layers 1, 3 and 4 all full, the map rule
        // falls back to 1 and the page rule to 4.
        int layer;      // where it goes: layers 1, 3 and 4 all hold the row shown before
        QSize after;    // the layer's picture after the failure
    };
    const Case cases[] = {
        {"map, place refused", TTotalTab::Ck, "..\\outside\\", "victim.jpg", 1, QSize()},
        {"map, no picture", TTotalTab::Ck, "ck\\2003\\", "junk.jpg", 1, QSize()},   // no wait picture either
        {"card face, place refused", TTotalTab::Card, "..\\outside\\", "victim.jpg", 4, QSize()},
        {"card face, no picture", TTotalTab::Card, "card\\", "junk.jpg", 4, QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool map = c.tab == TTotalTab::Ck;
        const auto place = [&](const QString& folder, const QString& name) {
            db.Exec(map ? QString("update c_ckfile set path = '%1', name = '%2' where xbun = 1").arg(folder, name)
                        : QString("update c_cardfile set path = '%1', name = '%2'").arg(folder, name));
        };
        TTotalTabBase* page = map ? static_cast<TTotalTabBase*>(w->ck()) : w->card();
        QPushButton* search = map ? w->ck()->searchButton : w->card()->searchButton;
        // Every case starts from the good file, so the three opens below fill layers 1, 3 and 4
        // with real pictures.
        place(map ? "ck\\2003\\" : "card\\", map ? "m1.jpg" : "f.jpg");
        for (int n : {1, 3, 4})
            w->layers->ImageLayer(n)->ClearLayer();
        w->sel->setCurrentIndex(int(c.tab));
        EnterLot(map ? w->ck()->lot : w->card()->lot, "10", "1");
        search->click();
        // For a map, column 7 holds the bare file name; for a card, column 5 holds folder and name
        // together.
        ASSERT_EQ(page->Grid->DataRowCount(), map ? 2 : 1);   // the map of 2003 lists last, chosen
        ASSERT_EQ(page->Grid->Cell(map ? 7 : 5, page->Grid->Row()), map ? "m1.jpg" : "card\\f.jpg");
        for (int i = 0; i < 3; ++i)
            page->Grid->onDblClick();
        for (int n : {1, 3, 4})
            ASSERT_FALSE(w->LayerEmpty(n)) << n;

        // The row is pointed at the failing place and searched again before it is opened.
        place(c.folder, c.name);
        search->click();
        dlg.messages.clear();
        page->Grid->onDblClick();
        ASSERT_EQ(dlg.messages.size(), 1);
        // Only a refused place has a fixed message text; the text for a file that is no picture is
        // not compared.
        if (c.name == "victim.jpg") {
            EXPECT_EQ(dlg.messages[0], test::kPlaceRefused + c.folder + c.name);
        }
        EXPECT_EQ(w->FTargetLayer, c.layer);
        EXPECT_EQ(w->layers->ImageLayer(c.layer)->ImgView->ImageSize(), c.after);
        for (int n : {1, 3, 4})
            EXPECT_EQ(w->LayerEmpty(n), n == c.layer && c.after.isEmpty()) << n;
    }

    // Attachments of the map: the back side into layer 1 (every image layer is full), the
    // drawing onto the CAD layer.
    db.Exec("update c_ckfile set path = 'ck\\2003\\', name = 'm1.jpg' where xbun = 1");
    w->sel->setCurrentIndex(int(TTotalTab::Ck));
    TMapSearchTab* ck = w->ck();
    ck->searchButton->click();
    ck->Grid->onDblClick();
    ASSERT_FALSE(w->LayerEmpty(1));
    ck->attachGrid->SetRow(2);   // plan.dxf
    ck->attachGrid->onDblClick();
    ASSERT_TRUE(w->layers->Layer2->cad.HasDrawing());
    // The SQL || operator prefixes the back side and the drawing with a path climbing two levels
    // out of the map's folder.
    db.Exec("update c_ckextfile set name = '..\\..\\outside\\' || name where kind in (0, 1)");
    // Opening the map again reloads the attachment grid with the changed names.
    ck->Grid->onDblClick();
    ASSERT_EQ(ck->attachGrid->Cell(1, 1), "..\\..\\outside\\back.jpg");
    dlg.messages.clear();
    ck->attachGrid->SetRow(1);
    ck->attachGrid->onDblClick();
    ck->attachGrid->SetRow(2);
    ck->attachGrid->onDblClick();
    EXPECT_EQ(dlg.messages, QStringList({test::kPlaceRefused + "ck\\2003\\..\\..\\outside\\back.jpg",
                                         test::kPlaceRefused + "ck\\2003\\..\\..\\outside\\plan.dxf"}));
    EXPECT_TRUE(w->LayerEmpty(1));
    EXPECT_FALSE(w->LayerEmpty(3));
    // The drawing opened before is closed by the refused one, not left on the CAD layer.
    EXPECT_FALSE(w->layers->Layer2->cad.HasDrawing());
    EXPECT_TRUE(victim.Untouched());
}

TEST_P(TotalWindow, ClosingWritesTheMarkerBoxes)
{
    w->zi()->marked->setChecked(false);
    w->ck()->marked->setChecked(true);
    w->close();
    // close schedules deletion, and sending the posted DeferredDelete events runs it now. w is
    // then nulled so TearDown's delete does nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = nullptr;
    IniFile ini(state.FIniPath);
    EXPECT_EQ(ini.ReadString("ck", "marked", ""), "1");
    EXPECT_EQ(ini.ReadString("zi", "marked", ""), "0");
}

TEST_P(TotalWindow, ExpandingALayerAndBrightnessFifteen)
{
    TFourLayerView* l = w->layers;
    // Layer 3's geometry is kept so the second Expand can be checked to restore it exactly.
    const QRect home3 = l->Layer3->geometry();
    l->Expand(3);
    EXPECT_FALSE(l->Layer1->isVisible());
    EXPECT_FALSE(l->Layer2->isVisible());
    EXPECT_FALSE(l->Layer4->isVisible());
    EXPECT_EQ(l->Layer3->pos(), l->Layer1->pos());
    EXPECT_EQ(l->Layer3->width(), 2 * l->Layer1->width() + 2);
    l->Expand(3);
    EXPECT_EQ(l->Layer3->geometry(), home3);
    for (QWidget* p : {static_cast<QWidget*>(l->Layer1), static_cast<QWidget*>(l->Layer2),
                       static_cast<QWidget*>(l->Layer4)})
        EXPECT_TRUE(p->isVisible());

    // "명도15 + 보정" lowers by 70 what it raised: a clipped pixel comes back as 185.
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "1");
    ck->searchButton->click();
    w->LoadIntoLayer(1);
    ASSERT_FALSE(w->LayerEmpty(1));
    // The first trigger ticks 명도15 and interpolation; the second clears both and sets the
    // brightness field back to 0.
    w->N151->trigger();
    EXPECT_EQ(w->bright1->text(), "15");
    EXPECT_TRUE(w->ImageInterpolate->isChecked());
    w->N151->trigger();
    EXPECT_EQ(w->bright1->text(), "0");
    EXPECT_FALSE(w->ImageInterpolate->isChecked());
    EXPECT_EQ(QColor::fromRgb(l->Layer1->ImgView->Bitmap().pixel(10, 10)).red(), 185);
}

TEST_P(TotalWindow, NoMarkersOnAMapOpenedBesideLayerOne)
{
    TMapSearchTab* ck = w->ck();
    ck->marked->setChecked(true);
    EnterLot(ck->lot, "10", "2");
    ck->searchButton->click();
    // The first load puts the map into layer 1, so the double click sends it to layer 3, where no
    // marker is drawn; the white at (150, 90) shows in the green channel.
    w->LoadIntoLayer(1); // layer 1 holds a picture: the map goes to layer 3
    ck->Grid->onDblClick();
    ASSERT_EQ(w->FTargetLayer, 3);
    const QColor c = QColor::fromRgb(w->layers->Layer3->ImgView->Bitmap().pixel(150, 90));
    EXPECT_GT(c.green(), 200) << "no marker burnt into layer 3";
}

// Above level 1 the tool strip of layer 1 loses the hand-over and the three capture buttons;
// the prints, the file buttons and the printer change stay.
TEST_P(TotalWindow, LevelTwoHidesTheHandOverAndCaptureButtons)
{
    const QStringList restricted = {"suiButton2", "suiButton7", "suiButton10", "suiButton3"};
    const QStringList kept = {"suiButton13", "suiButton1", "suiButton4", "suiButton15"};
    // Each level gets a freshly built window, since FUserLevel is read from state when the window
    // is built. Only ulUser loses the restricted buttons.
    for (int level : {ulChiefAdmin, ulAdmin, ulUser}) {
        SCOPED_TRACE(level);
        state.FUserLevel = level;
        Ttotal_view2 v;
        v.show();
        QApplication::processEvents();
        for (const QString& name : restricted + kept) {
            auto* b = v.findChild<QPushButton*>(name);
            ASSERT_TRUE(b) << name.toStdString();
            EXPECT_EQ(b->isVisibleTo(&v), level < ulUser || kept.contains(name)) << name.toStdString();
        }
    }
}

TEST_P(TotalWindow, YearFieldsTakeWhatIsTypedAfterAClickPastTheirText)
{
    db.Exec("insert into c_bbbook (xcode, sdate, kname, bname) values (1, '2008', '가-1', '종중대장')");
    // The window is made active so the mouse click gives focus to the field and the typed keys
    // reach it.
    QApplication::setActiveWindow(w);
    const auto clickPastText = [](QLineEdit* e) {
        // The click lands 4 pixels from the right edge, past any text in the field.
        QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
    };

    // The empty year of the non-corporate tab: typed, then searched.
    w->sel->setCurrentIndex(int(TTotalTab::Bb));
    QApplication::processEvents();
    TBbSearchTab* bb = w->bb();
    clickPastText(bb->f_sdate);
    ASSERT_TRUE(bb->f_sdate->hasFocus());
    QTest::keyClicks(bb->f_sdate, "2008");
    EXPECT_EQ(bb->f_sdate->text(), "2008");
    bb->searchButton->click();
    EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    ASSERT_EQ(bb->Grid->DataRowCount(), 1);
    EXPECT_EQ(bb->Grid->Cell(0, 1), "2008");
    EXPECT_EQ(test::CutCells(*bb->Grid), QStringList());

    // The survey years, shown "0000": typed over from the start.
    w->sel->setCurrentIndex(int(TTotalTab::Ck));
    QApplication::processEvents();
    for (QLineEdit* year : {w->ck()->fromYear, w->ck()->toYear}) {
        clickPastText(year);
        QTest::keyClicks(year, "1998");
        EXPECT_EQ(year->text(), "1998");
    }
}

// A capture hides the window's tool box over the layers and shows it again; the output block
// knows the tool box, which exists only once the window has built it.
TEST_P(TotalWindow, CapturesHideTheToolBoxAndShowItAgain)
{
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "2");
    ck->searchButton->click();
    ASSERT_EQ(ck->Grid->DataRowCount(), 1);
    ck->Grid->onDblClick();
    // The output block's host lists one overlay, and it is the window's toolbox1.
    const auto& overlays = w->Output()->Host().Overlays;
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays.front().Panel, w->toolbox1);
    ASSERT_TRUE(w->toolbox1->isVisible());
    // dlg has no file answers, so the save dialog returns an empty path.
    w->findChild<QPushButton*>("suiButton10")->click(); // 캡쳐저장; its file dialog is cancelled
    EXPECT_TRUE(w->toolbox1->isVisible());
}

// The survey years of both survey-map tabs: a blank left among the four characters (typed, deleted,
// or a selection typed over) becomes "0" at once with the caret after the last one filled, and
// Enter moves on only from a good year.
TEST_P(TotalWindow, SurveyYearsFillTheirBlanksAndEnterChecksTheYear)
{
    QApplication::setActiveWindow(w);
    const QString nextYear = QString::number(QDate::currentDate().year() + 1);
    for (TTotalTab tab : {TTotalTab::Ck, TTotalTab::Wd}) {
        SCOPED_TRACE(int(tab));
        w->sel->setCurrentIndex(int(tab));
        QApplication::processEvents();
        TMapSearchTab* t = tab == TTotalTab::Ck ? w->ck() : w->wd();
        struct Typing {
            const char* what;
            QString before;
            // caretAfter is the cursor position expected after typing.
            int caret;        // -1: the whole text selected
            std::function<void(QLineEdit*)> type;
            QString after;
            int caretAfter;
        };
        const auto keys = [](const char* text) { return [text](QLineEdit* e) { QTest::keyClicks(e, text); }; };
        const auto key = [](Qt::Key k) { return [k](QLineEdit* e) { QTest::keyClick(e, k); }; };
        // Typing "1 " at the front gives "10" with the caret at 2, and the untouched places stay
        // 0, so the text reads "1000".
        const Typing typings[] = {
            {"a blank typed between digits", "0000", 0, keys("20 4"), "2004", 4},
            {"a blank typed last", "0000", 0, keys("1 "), "1000", 2},
            {"a selection typed over", "1998", -1, keys("2"), "2000", 4},
            {"the last digit deleted", "2004", 4, key(Qt::Key_Backspace), "2000", 4},
            {"a middle digit deleted", "2004", 1, key(Qt::Key_Delete), "2004", 2},
        };
        for (QLineEdit* year : {t->fromYear, t->toYear}) {
            for (const Typing& c : typings) {
                SCOPED_TRACE(c.what);
                year->setText(c.before);
                year->setFocus();
                if (c.caret < 0)
                    year->selectAll();
                else
                    year->setCursorPosition(c.caret);
                c.type(year);
                EXPECT_EQ(year->displayText(), c.after) << "no blank is left";
                EXPECT_EQ(year->text(), c.after);
                EXPECT_EQ(year->cursorPosition(), c.caretAfter);
            }
        }

        struct Enter {
            QLineEdit* year;
            QString text;
            QWidget* focus;
        };
        // Years below 1000, in the future or negative keep the focus; a good from-year moves to
        // the to-year, and a good to-year moves to the search button.
        const Enter enters[] = {
            {t->fromYear, "0999", t->fromYear},  {t->fromYear, nextYear, t->fromYear},
            {t->fromYear, "-200", t->fromYear},  {t->fromYear, "1998", t->toYear},
            {t->toYear, "0000", t->toYear},      {t->toYear, "2005", t->searchButton},
        };
        for (const Enter& e : enters) {
            SCOPED_TRACE(e.text.toStdString());
            e.year->setText(e.text);
            e.year->setFocus();
            e.year->setCursorPosition(0);
            QTest::keyClick(e.year, Qt::Key_Return);
            EXPECT_TRUE(e.focus->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
            if (e.focus == e.year) {
                EXPECT_EQ(e.year->selectedText(), e.text) << "a bad year stays selected";
            }
        }
        // Checked after every Enter of both tabs: refused years are only held selected.
        EXPECT_TRUE(dlg.messages.isEmpty()) << "a bad year before Enter gives no message";
    }
}

// The search limits by the years as they show: a blank typed into the first year is a "0" there;
// Enter goes from year to year to the search button and presses it.
TEST_P(TotalWindow, TheSurveySearchReadsTheYearsAsTheyShow)
{
    QApplication::setActiveWindow(w);
    TMapSearchTab* ck = w->ck();
    EnterLot(ck->lot, "10", "1");
    ck->yearBox->setChecked(true);
    ck->fromYear->setFocus();
    ck->fromYear->setCursorPosition(0);
    // The blank in "20 2" becomes 0, so the from-year shows 2002 before Enter moves on.
    QTest::keyClicks(ck->fromYear, "20 2");
    QTest::keyClick(ck->fromYear, Qt::Key_Return);
    ASSERT_TRUE(ck->toYear->hasFocus());
    ck->toYear->setCursorPosition(0);
    QTest::keyClicks(ck->toYear, "2005");
    ASSERT_EQ(ck->fromYear->displayText(), "2002");
    QTest::keyClick(ck->toYear, Qt::Key_Return);
    ASSERT_TRUE(ck->searchButton->hasFocus());
    QTest::keyClick(ck->searchButton, Qt::Key_Return); // Enter on the button the chain ends on searches
    // Only map 1, dated 2003, lies within 2002 to 2005.
    ASSERT_EQ(ck->Grid->DataRowCount(), 1) << "2002 to 2005: the map of 2001 is left out";
    EXPECT_EQ(ck->Grid->Cell(0, 1), "2003");
}

// A load that fails leaves its layer free and says nothing is loading: whatever was going into
// layer 3 (a map or a back side, both behind the wait picture, a card face, a picture opened by
// 파일열기) and could not be read, the layer holds no picture, the progress bar is as at rest,
// and the next card face goes into that layer, not past it into layer 4. A back side whose place
// is refused (a real picture, but outside the store) is such a load: the bar, full from the map,
// goes back to rest before anything is read.
TEST_P(TotalWindow, ALoadThatFailsLeavesItsLayerFreeAndTheBarAtRest)
{
    // The bar's value and visibility are taken before any load, as the state a failed load must
    // return to.
    const int restValue = w->ingbar->value();
    const bool restShown = w->ingbar->isVisible();
    ASSERT_EQ(restValue, 0);
    // Map 2, the back side and the junk files are overwritten with bytes that are no picture.
    for (const char* junk : {"ck/2001/m2.jpg", "ck/2003/back.jpg", "card/junk.jpg", "junk.jpg"})
        ASSERT_TRUE(test::WriteFile(store + junk, "no picture"));
    // A second card face for 10-1 with junk content, listed after f.jpg.
    db.Exec("insert into c_cardfile (xcode, gubun, juso1, juso2, juso3, frck, path, name) values "
            "('31101', 112, '10', '1', '', 1, 'card\\', 'junk.jpg')");
    const test::OutsideFile victim(store);
    const QString outsideName = "..\\..\\outside\\victim.jpg";
    // A second back side of kind 0 whose name climbs out of the store to the victim file.
    db.Exec("insert into c_ckextfile (xbun, kind, name) values (1, 0, '" + outsideName + "')");
    TMapSearchTab* ck = w->ck();
    TCardSearchTab* card = w->card();
    const auto searchCards = [&] {
        w->sel->setCurrentIndex(int(TTotalTab::Card));
        EnterLot(card->lot, "10", "1");
        card->searchButton->click();
        ASSERT_EQ(card->Grid->DataRowCount(), 2);
        ASSERT_EQ(card->Grid->Cell(5, 1), "card\\f.jpg");
    };
    const auto openAttachment = [&](const QString& name) {   // both back sides are of kind 0: found by name
        // Both back sides share kind 0, so the row is found by its name column; the ASSERT catches
        // a name that is missing.
        for (int r = 1; r <= ck->attachGrid->DataRowCount(); ++r)
            if (ck->attachGrid->Cell(1, r) == name)
                ck->attachGrid->SetRow(r);
        ASSERT_EQ(ck->attachGrid->Cell(1, ck->attachGrid->Row()), name);
        ck->attachGrid->onDblClick();
    };
    struct Case {
        const char* what;
        std::function<void()> fail;   // sends an unreadable picture into layer 3
        QString message;              // the message when it is the tool's own
    };
    // Each case sends an unreadable or refused picture into layer 3: layer 1 holds the good 2003
    // map, and layer 3 is the next free one.
    const Case cases[] = {
        {"map (the map of 2001)", [&] { ck->Grid->SetRow(1); ck->Grid->onDblClick(); }, {}},
        {"back side", [&] { openAttachment("back.jpg"); }, {}},
        {"back side, place refused", [&] { openAttachment(outsideName); },
         test::kPlaceRefused + "ck\\2003\\" + outsideName},
        {"card face", [&] { searchCards(); card->Grid->SetRow(2); card->Grid->onDblClick(); }, {}},
        {"파일열기", [&] { dlg.fileAnswers.push_back(store + "junk.jpg"); w->layers->Layer3->OpenAction->trigger(); },
         QStringLiteral("올바른 파일포맷이 아니거나 파일을 찾을 수 없습니다!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three image layers are cleared so each case sees layer 1 filled and layer 3 free.
        for (int n : {1, 3, 4})
            w->layers->ImageLayer(n)->ClearLayer();
        // The map of 2003 (listed last, chosen) in layer 1.
        w->sel->setCurrentIndex(int(TTotalTab::Ck));
        EnterLot(ck->lot, "10", "1");
        ck->searchButton->click();
        ck->Grid->onDblClick();
        ASSERT_EQ(w->layers->Layer1->ImgView->ImageSize(), QSize(300, 200));
        // The bar reads 100 once the map has loaded, so a failure must bring it back to 0.
        ASSERT_EQ(w->ingbar->value(), 100);

        dlg.messages.clear();
        c.fail();
        ASSERT_EQ(dlg.messages.size(), 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(dlg.messages[0], c.message);
        }
        EXPECT_EQ(w->layers->Layer3->ImgView->ImageSize(), QSize()) << "no wait picture, no document";
        EXPECT_EQ(w->ingbar->value(), restValue);
        EXPECT_EQ(w->ingbar->isVisible(), restShown);
        EXPECT_EQ(w->layers->Layer1->ImgView->ImageSize(), QSize(300, 200));

        // A good card face opened after the failure must land in layer 3, which shows that the
        // failed load left that layer free.
        searchCards();
        card->Grid->SetRow(1);
        card->Grid->onDblClick();
        EXPECT_EQ(w->FTargetLayer, 3);
        EXPECT_EQ(w->layers->Layer3->ImgView->ImageSize(), QSize(120, 160));
        EXPECT_TRUE(w->LayerEmpty(4));
    }
    // After all cases, the outside file is still unchanged.
    EXPECT_TRUE(victim.Untouched());
}

// The window suite is instantiated once for each database engine.
RZ_INSTANTIATE_ENGINES(TotalWindow);
