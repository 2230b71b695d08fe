// Inserts and fills where one misplaced step would go unseen on the usual drawings: the extents
// of nested inserts whose transforms do not commute, a block scaled up into the view from a box
// that lies outside it, a by-block linetype after a dashed insert, the holes of a printed hatch
// of many batches, the extents of an insert that leans one axis, a line to a point far past the
// view at a high zoom, and the measure of a nest of blocks held to the budget of a draw.
#include <gtest/gtest.h>

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/cadlinetype.h"
#include "cadfixture.h"

namespace rz {
namespace {

using cad::Drawing;

constexpr QRgb kPaper = qRgb(255, 255, 255);

// The drawing painted into target on a white picture of w x h: on a screen (a picture of our
// own), or printed (through the painter's own lines, as a printer draws it).
QImage Paint(const Drawing& d, int w, int h, const QRectF& target, bool printed)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kPaper);
    QPainter p(&img);
    if (printed)
        p.scale(1, 1.0000001);
    d.Draw(p, target, Qt::white);
    return img;
}

bool Inked(const QImage& img, int x, int y)
{
    return (img.pixel(x, y) | 0xFF000000u) != kPaper;
}

cad::Insert InsertOf(int block, const QTransform& m)
{
    cad::Insert ins;
    ins.block = block;
    ins.m = m;
    return ins;
}

// Block INNER holds the line (0,0)-(1,1); block OUTER inserts it at (3,0) stretched twice along
// x; the drawing inserts OUTER at (10,20) turned a quarter. The line's ends, inner transform
// first: (3,0)-(5,1) in OUTER, then (10,23)-(9,25). Turned first and stretched after, the box
// would be (8,23)-(10,24).
TEST(CadSlips, NestedInsertsMeasureTheOuterTransformAfterTheInner)
{
    Drawing d;
    const int layer = d.AddLayer("0", 7);
    const int inner = d.AddBlock("INNER");
    d.AddLine(d.blocks[size_t(inner)].entities, layer, 256, 0, 0, 1, 1);
    const int outer = d.AddBlock("OUTER");
    d.AddInsert(d.blocks[size_t(outer)].entities, layer, 256,
                InsertOf(inner, QTransform::fromScale(2, 1) * QTransform::fromTranslate(3, 0)));
    d.AddInsert(d.entities, layer, 256, InsertOf(outer, QTransform().rotate(90) * QTransform::fromTranslate(10, 20)));
    d.Finish();
    const cad::Box e = d.Extents();
    EXPECT_NEAR(e.x0, 9, 1e-9);
    EXPECT_NEAR(e.y0, 23, 1e-9);
    EXPECT_NEAR(e.x1, 10, 1e-9);
    EXPECT_NEAR(e.y1, 25, 1e-9);
}

// A block of the line (1,1)-(2,2) inserted at scale 40: the line (40,40)-(80,80). The view shows
// (60..70, 60..70) at ten pixels a unit, which the block's own box at (1,1)-(2,2) lies far
// outside (on a screen, outside the kept tiles of the view too): the line is drawn where it
// crosses the view, on a screen and printed.
TEST(CadSlips, AScaledUpBlockReachingIntoTheViewIsDrawn)
{
    Drawing d;
    const int layer = d.AddLayer("0", 7);
    d.AddPoint(d.entities, layer, 256, 0, 0);
    d.AddPoint(d.entities, layer, 256, 100, 100);
    const int b = d.AddBlock("B");
    d.AddLine(d.blocks[size_t(b)].entities, layer, 256, 1, 1, 2, 2);
    d.AddInsert(d.entities, layer, 256, InsertOf(b, QTransform::fromScale(40, 40)));
    d.Finish();
    // x at -600 + 10x, y at 700 - 10y.
    const QRectF zoomed(-600, -300, 1000, 1000);
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "on a screen");
        const QImage img = Paint(d, 100, 100, zoomed, printed);
        for (const double at : {61.0, 65.0, 69.0}) {
            const int x = int(-600 + 10 * at), y = int(700 - 10 * at);
            EXPECT_TRUE(Inked(img, x, y) || Inked(img, x, y - 1) || Inked(img, x + 1, y)) << at;
        }
        EXPECT_FALSE(Inked(img, 50, 80)); // (65, 62): off the line
    }
}

// Block DASHED_PART holds a by-block line; block A inserts it with a dashed linetype (dash 5,
// gap 5) and then holds a by-block line of its own; the drawing inserts A continuous, then
// holds a by-block line. The part's line is dashed; the lines after the dashed insert are drawn
// with the linetype of their own level (continuous): their gaps are inked.
TEST(CadSlips, AByBlockLineAfterADashedInsertTakesItsOwnLevelsLinetype)
{
    Drawing d;
    const int layer = d.AddLayer("0", 7);
    const int dashed = d.AddLinetype("DASHED", cad::MakeDashPattern({5, -5}, 0));
    const uint16_t byBlock = d.LineStyleOf(cad::kByBlock, 1);
    d.AddPoint(d.entities, layer, 256, 0, -10);
    d.AddPoint(d.entities, layer, 256, 100, 30);
    const int part = d.AddBlock("DASHED_PART");
    d.AddLine(d.blocks[size_t(part)].entities, layer, 256, 0, 20, 100, 20);
    d.blocks[size_t(part)].entities.back().style = byBlock;
    const int a = d.AddBlock("A");
    d.AddInsert(d.blocks[size_t(a)].entities, layer, 256, InsertOf(part, QTransform()));
    d.blocks[size_t(a)].entities.back().style = d.LineStyleOf(dashed, 1);
    d.AddLine(d.blocks[size_t(a)].entities, layer, 256, 0, 0, 100, 0);
    d.blocks[size_t(a)].entities.back().style = byBlock;
    d.AddInsert(d.entities, layer, 256, InsertOf(a, QTransform()));
    d.AddLine(d.entities, layer, 256, 0, -5, 100, -5);
    d.entities.back().style = byBlock;
    d.Finish();
    // Ten pixels a unit: x at 10x, y at 10 (30 - y).
    const auto inked = [](const QImage& img, double x, double y) {
        const int px = int(10 * x), py = int(10 * (30 - y));
        return Inked(img, px, py) || Inked(img, px, py - 1) || Inked(img, px, py + 1);
    };
    for (const bool printed : {false, true}) {
        SCOPED_TRACE(printed ? "printed" : "on a screen");
        const QImage img = Paint(d, 1000, 400, QRectF(0, 0, 1000, 400), printed);
        EXPECT_TRUE(inked(img, 2.5, 20));  // the part's dash
        EXPECT_FALSE(inked(img, 7.5, 20)); // the part's gap
        for (const double x : {2.5, 7.5, 12.5, 17.5}) {
            EXPECT_TRUE(inked(img, x, 0)) << "A's line at " << x;
            EXPECT_TRUE(inked(img, x, -5)) << "the drawing's line at " << x;
        }
    }
}

// A printed solid hatch of 160 x 160 squares, each with its hole, all the squares first in the
// file and then all the holes: a printer column holds more loops than one batch, so the holes of
// a column come batches after their squares. Every hole stays paper white and every square is
// filled, as on a screen.
TEST(CadSlips, APrintedHatchOfManyBatchesKeepsItsHolesEmpty)
{
    const int side = 160;
    Drawing d;
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(test::SquaresWithHoles(side), d, error)) << error.toStdString();
    const int w = 1600; // ten pixels a cell
    const QImage img = Paint(d, w, w, QRectF(0, 0, w, w), true);
    const cad::Box e = d.Extents();
    const auto px = [&](double x, double y) {
        return QPoint(int(std::floor((x - e.x0) / (e.x1 - e.x0) * w)), int(std::floor((e.y1 - y) / (e.y1 - e.y0) * w)));
    };
    int holesFilled = 0, squaresEmpty = 0;
    for (int i = 0; i < side * side; ++i) {
        const double x = i % side, y = i / side;
        const QPoint hole = px(x + 0.5, y + 0.5), square = px(x + 0.25, y + 0.5);
        holesFilled += Inked(img, hole.x(), hole.y());
        squaresEmpty += !Inked(img, square.x(), square.y());
    }
    EXPECT_EQ(holesFilled, 0);
    EXPECT_EQ(squaresEmpty, 0);
}

// An insert whose transform leans one axis and keeps the other (a shear, as a slightly tilted
// extrusion gives): block B holds the falling line (0,10)-(10,0), whose box's corners are not its
// ends. Leaning y to the left, x'= x - y/2: the line runs (-5,10)-(10,0); leaning x down,
// y' = y - x/2: (0,10)-(10,-5). The extents hold both ends (the two corners of the block's box
// on its rising diagonal alone give (0,0)-(5,10) and (0,0)-(10,5)), and the whole drawing shows
// the line from corner to corner, on a screen and printed.
TEST(CadSlips, AnInsertLeaningOneAxisCountsEveryCornerOfItsBlock)
{
    struct Case {
        const char* what;
        QTransform m;
        cad::Box extents;
    };
    const Case cases[] = {
        {"x kept, y leaning left", QTransform(1, 0, -0.5, 1, 0, 0), {-5, 0, 10, 10}},
        {"y kept, x leaning down", QTransform(1, -0.5, 0, 1, 0, 0), {0, -5, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        const int layer = d.AddLayer("0", 7);
        const int b = d.AddBlock("B");
        d.AddLine(d.blocks[size_t(b)].entities, layer, 256, 0, 10, 10, 0);
        d.AddInsert(d.entities, layer, 256, InsertOf(b, c.m));
        d.Finish();
        const cad::Box e = d.Extents();
        EXPECT_NEAR(e.x0, c.extents.x0, 1e-9);
        EXPECT_NEAR(e.y0, c.extents.y0, 1e-9);
        EXPECT_NEAR(e.x1, c.extents.x1, 1e-9);
        EXPECT_NEAR(e.y1, c.extents.y1, 1e-9);
        // "Whole drawing" at ten pixels a unit: the line's ends at opposite corners of the picture.
        const int w = int(std::lround(10 * (c.extents.x1 - c.extents.x0)));
        const int h = int(std::lround(10 * (c.extents.y1 - c.extents.y0)));
        const QPointF from = c.m.map(QPointF(0, 10)), to = c.m.map(QPointF(10, 0));
        for (const bool printed : {false, true}) {
            SCOPED_TRACE(printed ? "printed" : "on a screen");
            const QImage img = Paint(d, w, h, QRectF(0, 0, w, h), printed);
            for (const QPointF& end : {from, to}) {
                const int x = std::clamp(int(10 * (end.x() - c.extents.x0)), 0, w - 1);
                const int y = std::clamp(int(10 * (c.extents.y1 - end.y())), 0, h - 1);
                bool inked = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inked = inked || (img.rect().contains(x + dx, y + dy) && Inked(img, x + dx, y + dy));
                EXPECT_TRUE(inked) << x << "," << y;
            }
        }
    }
}

// At a high zoom (a million pixels a unit) the view of 200 x 200 pixels shows a speck of the
// drawing 0..1000 about (500, 500), which lies at its middle pixel (100, 100). A line from there
// to a point past the right or the bottom edge, a little (a few views further) or far (half a
// thousand million pixels), straight or steeply, or from such a point back to the middle (a
// line of a block is drawn from its start): its ink runs from the middle to that edge, and no
// pixel off its path is inked (a run of pixels past the end of a row would come in again on the
// left of the next).
TEST(CadSlips, AtAHighZoomALineToAFarPointIsDrawnTowardItsEdgeOnly)
{
    constexpr double kScale = 1e6, kView = 200;
    struct Case {
        const char* what;
        double dx, dy; // from the middle to the far end, in device pixels (y down)
        bool fromFar;  // in a block, drawn from the far end to the middle as its file has it
    };
    const Case cases[] = {
        {"a little past the right", 1000, 0, false},
        {"a little past the bottom", 0, 1000, false},
        {"a little past the bottom right", 1000, 1000, false},
        {"far past the right", 5e8, 0, false},
        {"far past the bottom", 0, 5e8, false},
        {"far past the bottom right", 5e8, 5e8, false},
        {"steeply past the bottom", 50, 1000, false},
        {"far and steeply past the bottom", 25, 5e8, false},
        {"from far past the right, in a block", 5e8, 0, true},
        {"from far past the bottom, in a block", 0, 5e8, true},
        {"from steeply past the bottom, in a block", 50, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        const int layer = d.AddLayer("0", 7);
        d.AddPoint(d.entities, layer, 256, 0, 0);
        d.AddPoint(d.entities, layer, 256, 1000, 1000);
        const double fx = 500 + c.dx / kScale, fy = 500 - c.dy / kScale;
        if (c.fromFar) {
            const int b = d.AddBlock("B");
            d.AddLine(d.blocks[size_t(b)].entities, layer, 256, fx, fy, 500, 500);
            d.AddInsert(d.entities, layer, 256, InsertOf(b, QTransform()));
        } else {
            d.AddLine(d.entities, layer, 256, 500, 500, fx, fy);
        }
        d.Finish();
        // The drawing's corner (0, 1000) at (100 - 500 s, 100 - 500 s).
        const QRectF zoomed(100 - 500 * kScale, 100 - 500 * kScale, 1000 * kScale, 1000 * kScale);
        for (const bool printed : {false, true}) {
            SCOPED_TRACE(printed ? "printed" : "on a screen");
            const QImage img = Paint(d, int(kView), int(kView), zoomed, printed);
            // Along the path to the edge, and nowhere else.
            const double len = std::hypot(c.dx, c.dy);
            for (int k = 0; k < 100; k += 3) {
                const int x = int(100 + c.dx / len * k), y = int(100 + c.dy / len * k);
                bool inked = false;
                for (int o = -1; o <= 1; ++o)
                    inked = inked || Inked(img, x + (c.dy != 0 ? o : 0), y + (c.dy == 0 ? o : 0));
                EXPECT_TRUE(inked) << k;
            }
            int astray = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    // Pixels (x, y) of the path lie within a pixel and a half of it.
                    const double along = ((x + 0.5 - 100) * c.dx + (y + 0.5 - 100) * c.dy) / len;
                    const double across = std::abs((x + 0.5 - 100) * c.dy - (y + 0.5 - 100) * c.dx) / len;
                    astray += Inked(img, x, y) && (along < -1.5 || across > 1.5);
                }
            EXPECT_EQ(astray, 0);
        }
    }
}

// A nest of twelve blocks, each inserting the next three times, turned by 0, a and 2a (a a
// millionth of a degree, three times larger at each level down): every path down is its own
// turn, so the measure of the drawing meets 265,720 blocks to enter, more than the 100,000
// copies of a draw's budget, while the one line of the deepest block (0,0)-(100,0) costs
// fewer points than the budget's. The measure stops at the copies it may make, as a draw does,
// and the drawing measures by the circle round that line (centre (50, 0), radius 50) instead
// (measured to the end, it would be (0,0)-(100,0.31)). Without that count a nest a few levels
// deeper would keep the window measuring millions of blocks before it shows anything.
TEST(CadSlips, BlocksEnteredByTheMeasureCountAgainstTheBudget)
{
    Drawing d;
    const int layer = d.AddLayer("0", 7);
    constexpr int kLevels = 12;
    std::vector<int> nest;
    for (int k = 0; k < kLevels; ++k)
        nest.push_back(d.AddBlock(QString("N%1").arg(k)));
    double turn = 1e-6;
    for (int k = 0; k + 1 < kLevels; ++k, turn *= 3)
        for (const double a : {0.0, turn, 2 * turn})
            d.AddInsert(d.blocks[size_t(nest[size_t(k)])].entities, layer, 256,
                        InsertOf(nest[size_t(k) + 1], QTransform().rotate(a)));
    d.AddLine(d.blocks[size_t(nest.back())].entities, layer, 256, 0, 0, 100, 0);
    d.AddInsert(d.entities, layer, 256, InsertOf(nest[0], QTransform()));
    d.Finish();
    ASSERT_EQ(d.Budget().insertCells, cad::kMinInsertCellsPerDraw);
    const cad::Box e = d.Extents();
    EXPECT_NEAR(e.x0, 0, 0.5);
    EXPECT_NEAR(e.y0, -50, 0.5);
    EXPECT_NEAR(e.x1, 100, 0.5);
    EXPECT_NEAR(e.y1, 50, 0.5);
}

} // namespace
} // namespace rz
