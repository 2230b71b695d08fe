// The drawing model and its painter on models built in code: what lands on which pixel for each
// entity kind (a bulge of 1 is a half circle, solids and hatches are filled, splines pass where
// de Boor's algorithm puts them, texts sit by their alignment, MTEXT colours), hidden layers,
// national grid coordinates kept to the millimetre, and the work budget of one draw (absurd
// arc angles, blocks inserting themselves in arrays) and the depth of inserts, with what the
// viewer says about them.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/cadview.h"
#include "cadfixture.h"

namespace rz {
namespace {

using cad::Drawing;
using cad::Entity;

constexpr QRgb kInk = qRgb(0, 0, 0); // on paper, the one colour of a black-and-white draw

QImage Paint(const Drawing& d, int w, int h, QColor background = Qt::white)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    d.Draw(p, QRectF(0, 0, w, h), background);
    return img;
}

bool Inked(const QImage& img, int x, int y, int r = 1, QRgb background = qRgb(255, 255, 255))
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (img.rect().contains(x + dx, y + dy) && (img.pixel(x + dx, y + dy) | 0xFF000000u) != (background | 0xFF000000u))
                return true;
    return false;
}

bool Has(const QImage& img, const QRect& area, QRgb rgb)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && (img.pixel(x, y) | 0xFF000000u) == (rgb | 0xFF000000u))
                return true;
    return false;
}

int InkCount(const QImage& img, QRgb background = qRgb(255, 255, 255))
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u);
    return n;
}

// The bounding box of the inked pixels.
QRect InkBox(const QImage& img, QRgb background = qRgb(255, 255, 255))
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u))
                r |= QRect(x, y, 1, 1);
    return r;
}

// The device pixel of a drawing point in a paint of w x h pixels (the extents fill it).
QPoint Px(const Drawing& d, int w, int h, double x, double y)
{
    const cad::Box e = d.Extents();
    return QPoint(int(std::floor((x - e.x0) / (e.x1 - e.x0) * w)), int(std::floor((e.y1 - y) / (e.y1 - e.y0) * h)));
}

// A model whose extents are the box (x0, y0)-(x1, y1), marked by two points at its corners.
struct Model {
    Drawing d;
    int layer;
    Model(double x0, double y0, double x1, double y1)
    {
        layer = d.AddLayer("0", 7);
        d.AddPoint(d.entities, layer, 256, x0, y0);
        d.AddPoint(d.entities, layer, 256, x1, y1);
    }
};

TEST(CadPaint, ABulgeOfOneIsAHalfCircleThroughItsApex)
{
    // (0, 0) to (10, 0) with bulge 1: counter-clockwise, below the chord, apex (5, -5).
    Model m(-5, -10, 15, 10);
    m.d.AddPolyline(m.d.entities, m.layer, 256, {{0, 0, 1}, {10, 0, 0}}, false);
    m.d.Finish();
    const QImage img = Paint(m.d, 200, 200); // 10 pixels per unit, y down from 10
    EXPECT_TRUE(Inked(img, 100, 150));        // the apex (5, -5)
    EXPECT_TRUE(Inked(img, 100 - 35, 100 + 35)); // (1.46, -3.54): 45 degrees round
    EXPECT_FALSE(Inked(img, 100, 100, 2));    // no chord, nothing at the centre
    EXPECT_FALSE(Inked(img, 100, 50, 3));     // nothing above the chord
    // Bulge -1 goes the other way.
    Model up(-5, -10, 15, 10);
    up.d.AddPolyline(up.d.entities, up.layer, 256, {{0, 0, -1}, {10, 0, 0}}, false);
    up.d.Finish();
    const QImage img2 = Paint(up.d, 200, 200);
    EXPECT_TRUE(Inked(img2, 100, 50));
    EXPECT_FALSE(Inked(img2, 100, 150, 3));
}

TEST(CadPaint, SolidsTracesAndSolidHatchesAreFilled)
{
    Model m(0, 0, 100, 100);
    // A square given crosswise (the file's order 1, 2, 3, 4 is the outline 1, 2, 4, 3).
    m.d.AddSolid(m.d.entities, m.layer, 256, {{10, 10}, {40, 10}, {10, 40}, {40, 40}});
    // A hatch with a hole: the ring is filled, the hole is not.
    cad::Hatch h;
    h.solid = true;
    cad::HatchLoop outer, hole;
    outer.isPolyline = hole.isPolyline = true;
    outer.polyline = {{60, 10, 0}, {90, 10, 0}, {90, 40, 0}, {60, 40, 0}};
    hole.polyline = {{70, 20, 0}, {80, 20, 0}, {80, 30, 0}, {70, 30, 0}};
    h.loops = {outer, hole};
    m.d.AddHatch(m.d.entities, m.layer, 256, h);
    // An edge loop: a half disc (a line and a circular arc) and a clockwise arc edge.
    cad::Hatch e;
    e.solid = true;
    cad::HatchLoop edges;
    cad::HatchEdge line;
    line.kind = cad::HatchEdge::Line;
    line.x0 = 10, line.y0 = 60, line.x1 = 40, line.y1 = 60;
    cad::HatchEdge arc;
    arc.kind = cad::HatchEdge::CircularArc;
    arc.cx = 25, arc.cy = 60, arc.r = 15, arc.a0 = 0, arc.a1 = 180;
    edges.edges = {line, arc};
    e.loops = {edges};
    m.d.AddHatch(m.d.entities, m.layer, 256, e);
    cad::Hatch cw = e;
    // The same half disc below the line at x 60..90, its arc clockwise from 180 to 360 degrees
    // (stored, as files store them, with the angles of its mirror image: 0 to 180).
    cw.loops[0].edges[0].x0 = 60, cw.loops[0].edges[0].x1 = 90;
    cw.loops[0].edges[1].cx = 75, cw.loops[0].edges[1].ccw = false;
    m.d.AddHatch(m.d.entities, m.layer, 256, cw);
    m.d.Finish();
    const QImage img = Paint(m.d, 100, 100); // one pixel per unit, y = 100 - y
    EXPECT_TRUE(Inked(img, 25, 75, 0));       // the solid's centre (25, 25)
    EXPECT_TRUE(Inked(img, 63, 75, 0));       // the ring
    EXPECT_FALSE(Inked(img, 75, 75, 2));      // the hole
    EXPECT_TRUE(Inked(img, 25, 33, 0));       // (25, 67): inside the half disc
    EXPECT_FALSE(Inked(img, 25, 45, 1));      // (25, 55): below its line
    EXPECT_TRUE(Inked(img, 75, 47, 0));       // (75, 53): the clockwise half disc, below
    EXPECT_FALSE(Inked(img, 75, 33, 1));      // (75, 67): not above it
}

TEST(CadPaint, PatternLinesOfAHatchStayInsideItAndKeepTheirSpacing)
{
    Model m(0, 0, 100, 100);
    cad::Hatch h;
    cad::HatchLoop outer;
    outer.isPolyline = true;
    outer.polyline = {{20, 20, 0}, {80, 20, 0}, {80, 80, 0}, {20, 80, 0}};
    h.loops = {outer};
    cad::HatchPatternLine line; // horizontal lines 5 units apart through (0, 0)
    line.angle = 0;
    line.dx = 0;
    line.dy = 5;
    h.pattern = {line};
    m.d.AddHatch(m.d.entities, m.layer, 256, h);
    m.d.Finish();
    const QImage img = Paint(m.d, 200, 200); // 2 pixels per unit
    int rows = 0;
    for (int y = 2 * 21; y < 2 * 79; ++y) // strictly inside: y = 25, 30, .. 75
        rows += Inked(img, 100, y, 0);
    EXPECT_EQ(rows, 11);
    EXPECT_TRUE(Inked(img, 100, 200 - 2 * 50, 0)); // y = 50
    EXPECT_FALSE(Inked(img, 100, 200 - 2 * 52, 0));
    EXPECT_FALSE(Inked(img, 30, 100, 0));     // x = 15: outside
    EXPECT_TRUE(Inked(img, 44, 100, 0));      // x = 22: inside
    // Dashes of 2 units drawn, 2 left out, along x from 0.
    line.dashes = {2, -2};
    h.pattern = {line};
    Model d(0, 0, 100, 100);
    d.d.AddHatch(d.d.entities, d.layer, 256, h);
    d.d.Finish();
    const QImage dashed = Paint(d.d, 200, 200);
    EXPECT_TRUE(Inked(dashed, 2 * 41, 100, 0));  // x = 41 in 40..42
    EXPECT_FALSE(Inked(dashed, 2 * 43, 100, 0)); // x = 43 in the gap 42..44
    // A dash of 0 is a dot: one every 4 units, at x = 40, none at 42.
    line.dashes = {0, -4};
    h.pattern = {line};
    Model dots(0, 0, 100, 100);
    dots.d.AddHatch(dots.d.entities, dots.layer, 256, h);
    dots.d.Finish();
    const QImage dotted = Paint(dots.d, 200, 200);
    EXPECT_TRUE(Inked(dotted, 2 * 40, 100, 1));
    EXPECT_FALSE(Inked(dotted, 2 * 42, 100, 1));
}

// The lines of a pattern family drawn one by one: their numbers across the hatch's reach, or
// none when they are too many or numbered beyond the integers (a spacing of 1e-300 over a
// hatch of 10), which the painter draws as a tone.
TEST(CadPaint, PatternLineNumbersStayWithinTheIntegers)
{
    struct Case {
        double lo, hi, spacing;
        bool drawn;
        long long first, last;
    };
    const Case cases[] = {
        {0, 10, 1, true, 0, 10},
        {0, 10, -2, true, -5, 0},
        {-7.5, 7.5, 5, true, -1, 1},
        {0.5, 0.7, 1, true, 1, 0}, // no line within the reach
        {0, 10, 1e-300, false, 0, 0},
        {0, 1e5, 1, false, 0, 0},   // more than 20,000 lines
        {1e300, 1e300 + 1e285, 1e285, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        long long first = 0, last = 0;
        EXPECT_EQ(cad::PatternLineNumbers(c.lo, c.hi, c.spacing, 20000, first, last), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

TEST(CadPaint, SplinesPassWhereDeBoorPutsThem)
{
    // A clamped cubic on four control points is the Bezier curve: at t = 1/2 it passes
    // (P0 + 3 P1 + 3 P2 + P3) / 8 = (50, 75).
    cad::Spline s;
    s.degree = 3;
    s.control = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    s.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    const std::vector<cad::Point> pts = cad::SplinePoints(s, 2);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_NEAR(pts[1].x, 50, 1e-9);
    EXPECT_NEAR(pts[1].y, 75, 1e-9);
    // A rational quadratic with the middle weight cos 45 degrees is a quarter circle.
    cad::Spline q;
    q.degree = 2;
    q.control = {{100, 0}, {100, 100}, {0, 100}};
    q.weights = {1, std::sqrt(0.5), 1};
    q.knots = {0, 0, 0, 1, 1, 1};
    for (const cad::Point& p : cad::SplinePoints(q, 16))
        EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1e-9);

    Model m(-10, -10, 110, 110);
    m.d.AddSpline(m.d.entities, m.layer, 256, s);
    m.d.AddSpline(m.d.entities, m.layer, 256, q);
    m.d.Finish();
    const QImage img = Paint(m.d, 240, 240); // 2 pixels per unit, from (-10, 110)
    EXPECT_TRUE(Inked(img, 2 * 60, 2 * 35));  // (50, 75) on the Bezier
    EXPECT_FALSE(Inked(img, 2 * 60, 2 * 10, 2)); // not its control polygon's top (50, 100)
    const double c = 100 * std::sqrt(0.5);
    EXPECT_TRUE(Inked(img, int(2 * (c + 10)), int(2 * (110 - c)))); // (70.7, 70.7) on the arc
    EXPECT_FALSE(Inked(img, 2 * 110, 2 * 10, 3)); // (100, 100): the corner it is pulled to
}

TEST(CadPaint, ASplineOfFitPointsPassesThroughThemAndBadKnotsAreMended)
{
    cad::Spline s;
    s.fit = {{0, 0}, {30, 40}, {60, 10}, {100, 50}};
    Model m(-10, -10, 110, 60);
    m.d.AddSpline(m.d.entities, m.layer, 256, s);
    // Control points with knots that do not fit them: drawn on a clamped uniform vector.
    cad::Spline bad;
    bad.degree = 3;
    bad.control = {{0, 55}, {50, 55}, {100, 55}};
    bad.knots = {3, 2, 1};
    m.d.AddSpline(m.d.entities, m.layer, 256, bad);
    m.d.Finish();
    ASSERT_EQ(m.d.splines.size(), 2u);
    EXPECT_EQ(m.d.splines[0].control.size(), 6u); // two more than the fit points
    EXPECT_EQ(m.d.splines[1].degree, 2);
    EXPECT_EQ(m.d.splines[1].knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
    const QImage img = Paint(m.d, 240, 140);
    for (const cad::Point& p : s.fit) {
        const QPoint at = Px(m.d, 240, 140, p.x, p.y);
        EXPECT_TRUE(Inked(img, at.x(), at.y(), 1)) << p.x << "," << p.y;
    }
    const QPoint mended = Px(m.d, 240, 140, 50, 55); // a straight line at y 55
    EXPECT_TRUE(Inked(img, mended.x(), mended.y(), 1));
}

TEST(CadPaint, TextsSitOnTheirAlignmentPoints)
{
    struct Case {
        int hjust, vjust;
        const char* where; // which edge of the ink lies on the point (60, 40)
    };
    const Case cases[] = {{0, 0, "left baseline"}, {1, 0, "centre baseline"}, {2, 0, "right baseline"},
                          {4, 0, "centre middle"}, {0, 3, "left top"},         {2, 2, "right middle"},
                          {1, 1, "centre bottom"}};
    for (const Case& c : cases) {
        Model m(0, 0, 120, 80);
        cad::Text t;
        t.text = "HHHH";
        t.height = 10;
        t.x = 5, t.y = 5; // the first point: only left on the baseline uses it
        t.ax = 60, t.ay = 40;
        t.hasSecond = true;
        t.hjust = uint8_t(c.hjust);
        t.vjust = uint8_t(c.vjust);
        if (c.hjust == 0 && c.vjust == 0)
            t.x = 60, t.y = 40;
        m.d.AddText(m.d.entities, m.layer, 256, t);
        m.d.Finish();
        const QImage img = Paint(m.d, 240, 160); // 2 pixels per unit: (60, 40) at pixel (120, 80)
        const QRect ink = InkBox(img).intersected(QRect(1, 1, 238, 158)); // not the corner marks
        ASSERT_FALSE(ink.isEmpty()) << c.where;
        const QString where = c.where;
        const double cx = (ink.left() + ink.right() + 1) / 2.0, cy = (ink.top() + ink.bottom() + 1) / 2.0;
        // The ink's edge or middle that the alignment names, against the point's pixel.
        const double x = where.startsWith("left") ? ink.left() : (where.startsWith("right") ? ink.right() + 1 : cx);
        EXPECT_NEAR(x, 120, 3) << c.where;
        if (where.endsWith("baseline")) {
            EXPECT_NEAR(ink.bottom() + 1, 80, 2) << c.where;
        } else if (where.endsWith("bottom")) { // below the capitals: the font's descent
            EXPECT_LT(ink.bottom() + 1, 80) << c.where;
            EXPECT_GT(ink.bottom() + 1, 80 - 8) << c.where;
        } else if (where.endsWith("top")) {
            EXPECT_NEAR(ink.top(), 80, 2) << c.where;
        } else {
            EXPECT_NEAR(cy, 80, 2) << c.where;
        }
        EXPECT_NEAR(ink.height(), 20, 3) << c.where; // 10 units high: its capitals
    }
}

TEST(CadPaint, AlignedAndFitTextsRunFromTheFirstPointToTheSecond)
{
    for (int hjust : {3, 5}) {
        Drawing d;
        cad::Text t;
        t.text = "HHHH";
        t.height = 10;
        t.x = 10, t.y = 20;
        t.ax = 110, t.ay = 20;
        t.hasSecond = true;
        t.hjust = uint8_t(hjust);
        d.AddText(d.entities, d.AddLayer("0", 7), 256, t);
        d.Finish();
        const QImage img = Paint(d, 240, 160);
        const QRect ink = InkBox(img);
        const QPoint a = Px(d, 240, 160, 10, 20), b = Px(d, 240, 160, 110, 20);
        const double perUnitY = 160 / (d.Extents().y1 - d.Extents().y0);
        const double perUnitX = 240 / (d.Extents().x1 - d.Extents().x0);
        // From the first point (less the first glyph's side bearing) to the second.
        EXPECT_GE(ink.left(), a.x()) << hjust;
        EXPECT_LE(ink.left(), a.x() + 0.15 * ink.height()) << hjust;
        EXPECT_NEAR(ink.right() + 1, b.x(), 2) << hjust;
        EXPECT_NEAR(ink.bottom() + 1, a.y(), 2) << hjust; // on the baseline y = 20
        if (hjust == 5) {
            EXPECT_NEAR(ink.height(), 10 * perUnitY, 2); // fit keeps the height
        } else {
            // Aligned grows with the width: its height scales as its baseline does, along x
            // (the paint stretches the axes apart to fill 240 x 160).
            EXPECT_GT(ink.height(), 2 * 10 * perUnitX);
        }
    }
}

TEST(CadPaint, MTextColourCodesBecomeRunsOfColour)
{
    struct Case {
        QString in, plain;
        std::vector<std::pair<int, int>> runs; // from, colour index (-1: true colour)
    };
    const Case cases[] = {
        {"red \\C1;part\\P{\\C3;green} line", "red part\ngreen line", {{4, 1}, {9, 3}, {14, 1}}},
        {"plain", "plain", {}},
        {"{\\C5;blue}", "blue", {{0, 5}, {4, 256}}},
        {"\\c255;true", "true", {{0, -1}}},
        {"a\\S1^2;b \\fArial|b0;x\\~y", "a1/2b x y", {}},
    };
    for (const Case& c : cases) {
        std::vector<cad::ColorRun> runs;
        EXPECT_EQ(cad::MTextPlain(c.in, &runs), c.plain) << c.in.toStdString();
        std::vector<std::pair<int, int>> got;
        for (const cad::ColorRun& r : runs)
            got.emplace_back(r.from, r.isRgb ? -1 : r.aci);
        EXPECT_EQ(got, c.runs) << c.in.toStdString();
    }
    // \c is 0xBBGGRR: 255 is red.
    std::vector<cad::ColorRun> runs;
    cad::MTextPlain("\\c255;x", &runs);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rgb, qRgb(255, 0, 0));

    // Drawn: the first word in the entity's colour (green), the second in red.
    Model m(0, 0, 120, 40);
    cad::Text t;
    t.text = "GGGG \\C1;RRRR";
    t.height = 10;
    t.x = 5, t.y = 30;
    t.attach = 1;
    m.d.AddMText(m.d.entities, m.layer, 3, t);
    m.d.Finish();
    m.d.defaultColor = Qt::white; // keep the drawing's colours
    const QImage img = Paint(m.d, 240, 80, Qt::black);
    EXPECT_TRUE(Has(img, QRect(10, 20, 60, 20), qRgb(0, 255, 0)));
    EXPECT_FALSE(Has(img, QRect(10, 20, 60, 20), qRgb(255, 0, 0)));
    EXPECT_TRUE(Has(img, QRect(130, 20, 100, 20), qRgb(255, 0, 0)));

    // An MTEXT given no attachment hangs from its point as the top left one does.
    Model n(0, 0, 120, 40);
    cad::Text none;
    none.text = "HH\\PHH";
    none.height = 10;
    none.x = 5, none.y = 30; // pixel (10, 20)
    none.attach = 0;
    n.d.AddMText(n.d.entities, n.layer, 256, none);
    n.d.Finish();
    const QRect ink = InkBox(Paint(n.d, 240, 80).copy(2, 2, 236, 76)).translated(2, 2); // not the corner marks
    EXPECT_NEAR(ink.top(), 20, 2);
    EXPECT_NEAR(ink.left(), 10, 3);
}

TEST(CadPaint, LayersOffOrFrozenInTheFileDrawNothingUntilShown)
{
    Drawing d;
    const int shown = d.AddLayer("SHOWN", 1);
    const int off = d.AddLayer("OFF", -3);
    const int frozen = d.AddLayer("FROZEN", 5, 1);
    EXPECT_EQ(d.AddLayer("OFF", 4), off); // a name already there
    EXPECT_TRUE(d.layers[size_t(shown)].visible);
    EXPECT_FALSE(d.layers[size_t(off)].visible);
    EXPECT_TRUE(d.layers[size_t(off)].off);
    EXPECT_EQ(d.layers[size_t(off)].color, 3);
    EXPECT_FALSE(d.layers[size_t(frozen)].visible);
    EXPECT_TRUE(d.layers[size_t(frozen)].frozen);
    d.AddLine(d.entities, shown, 256, 0, 10, 100, 10);
    d.AddLine(d.entities, off, 256, 0, 50, 100, 50);
    d.AddLine(d.entities, frozen, 256, 0, 90, 100, 90);
    d.AddPoint(d.entities, shown, 256, 0, 0); // the extents: 0..100 both ways
    d.AddPoint(d.entities, shown, 256, 100, 100);
    d.Finish();
    QImage img = Paint(d, 100, 100);
    EXPECT_TRUE(Inked(img, 50, 90, 0));
    EXPECT_FALSE(Inked(img, 50, 50, 1));
    EXPECT_FALSE(Inked(img, 50, 10, 1));
    // A layer only hidden: nothing on it at all.
    Drawing h;
    const int l = h.AddLayer("X", -1);
    h.AddLine(h.entities, l, 256, 0, 0, 100, 100);
    cad::Hatch fill;
    fill.solid = true;
    cad::HatchLoop loop;
    loop.isPolyline = true;
    loop.polyline = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
    fill.loops = {loop};
    h.AddHatch(h.entities, l, 256, fill);
    h.Finish();
    EXPECT_EQ(InkCount(Paint(h, 100, 100)), 0);
    d.layers[size_t(off)].visible = true;
    EXPECT_TRUE(Inked(Paint(d, 100, 100), 50, 50, 0));
}

TEST(CadPaint, NationalGridCoordinatesKeepTheirMillimetres)
{
    // Two lines one centimetre apart at x about 198,765 m, y about 451,234 m: in 32-bit floats
    // both would be the same value; here they are 10 pixels apart at a millimetre per pixel.
    Drawing d;
    const int l = d.AddLayer("0", 7);
    d.AddLine(d.entities, l, 256, 198765.432, 451234.567, 198765.432, 451234.587);
    d.AddLine(d.entities, l, 256, 198765.442, 451234.567, 198765.442, 451234.587);
    d.AddPoint(d.entities, l, 256, 198765.452, 451234.567);
    d.Finish();
    const cad::Box e = d.Extents();
    EXPECT_DOUBLE_EQ(e.x0, 198765.432);
    EXPECT_DOUBLE_EQ(e.y0, 451234.567);
    EXPECT_DOUBLE_EQ(e.x1, 198765.452);
    const QImage img = Paint(d, 200, 200); // 0.1 mm per pixel
    EXPECT_TRUE(Inked(img, 0, 100, 0));
    EXPECT_TRUE(Inked(img, 100, 100, 0));
    EXPECT_FALSE(Inked(img, 50, 100, 3));
    EXPECT_EQ(d.Query(cad::Box{198765.440, 451234.570, 198765.445, 451234.575}).size(), 1u);

    // The coordinate under the mouse in a view of these extents, to the millimetre.
    TCadViewState v;
    v.FCadExtents = TFRect{198765.432, 451234.587, 0, 198765.452, 451234.567, 0};
    v.FCadWidth = v.FCadExtents.Right - v.FCadExtents.Left;
    v.FCadHeight = v.FCadExtents.Top - v.FCadExtents.Bottom;
    v.FCadHandle = 0;
    QRect r;
    v.FCadHandle = -1; // AspectRect needs a drawing; no library call is made with it
    ASSERT_TRUE(v.AspectRect(200, r));
    v.FCadHandle = 0;
    const QPointF p = v.DrawingPointAt(QPoint(100, 0));
    EXPECT_EQ(CadCoordinateText(p.x(), p.y()), "(198765.442000, 451234.587000)");
}

TEST(CadPaint, ArcsWithAbsurdAnglesDrawOnceAndEnd)
{
    Model m(0, 0, 100, 100);
    for (const auto& [a0, a1] : std::vector<std::pair<double, double>>{
             {1e20, 1e20 + 90}, {-1e300, 1e300}, {0, 1e15}, {720, 720}, {5e-324, 0}}) {
        cad::Arc a;
        a.cx = 50, a.cy = 50, a.r = 40, a.a0 = a0, a.a1 = a1;
        m.d.AddArc(m.d.entities, m.layer, 256, a);
    }
    cad::Arc nan;
    nan.cx = 50, nan.cy = 50, nan.r = 40, nan.a0 = std::nan(""), nan.a1 = 90;
    m.d.AddArc(m.d.entities, m.layer, 256, nan);
    m.d.Finish();
    EXPECT_EQ(m.d.arcs.size(), 5u); // the NaN left out
    for (const cad::Arc& a : m.d.arcs) {
        EXPECT_GT(a.a1 - a.a0, 0);
        EXPECT_LE(a.a1 - a.a0, 360);
    }
    Paint(m.d, 400, 400);
    EXPECT_FALSE(m.d.LastDraw().incomplete);
    EXPECT_LT(m.d.LastDraw().primitives, 5u * 520);
}

// A block that inserts itself in a 100 x 100 array: a handful of bytes in a file, 10^32
// copies if nothing stopped it.
Drawing SelfInsertingArray()
{
    Drawing d;
    const int l = d.AddLayer("0", 7);
    const int b = d.AddBlock("SELF");
    d.AddLine(d.blocks[size_t(b)].entities, l, 256, 0, 0, 1, 1);
    cad::Insert ins;
    ins.block = b;
    ins.cols = ins.rows = 100;
    ins.colDx = ins.rowDy = 0.001;
    d.AddInsert(d.blocks[size_t(b)].entities, l, 256, ins);
    d.AddInsert(d.entities, l, 256, ins);
    d.Finish();
    return d;
}

TEST(CadPaint, OneBudgetStopsBlocksInsertingThemselvesAndSaysSo)
{
    Drawing d = SelfInsertingArray();
    EXPECT_FALSE(d.Extents().Empty());
    const QImage img = Paint(d, 300, 300);
    const cad::DrawStats& s = d.LastDraw();
    EXPECT_TRUE(s.incomplete);
    // A drawing of three entities: the smallest budget, not the one of a drawing of millions.
    EXPECT_EQ(d.Budget().primitives, cad::kMinPrimitivesPerDraw);
    EXPECT_EQ(d.Budget().insertCells, cad::kMinInsertCellsPerDraw);
    EXPECT_LE(s.insertCells, cad::kMinInsertCellsPerDraw + 1);
    EXPECT_LE(s.primitives, cad::kMinPrimitivesPerDraw + 1000);
    EXPECT_GT(InkCount(img), 100); // what fitted was drawn

    // Two nested arrays, each of 2,000 x 1 cells: four million copies of a line.
    Drawing n;
    const int l = n.AddLayer("0", 7);
    const int inner = n.AddBlock("INNER"), outer = n.AddBlock("OUTER");
    n.AddLine(n.blocks[size_t(inner)].entities, l, 256, 0, 0, 0, 1);
    cad::Insert a;
    a.block = inner;
    a.cols = 2000;
    a.colDx = 1;
    n.AddInsert(n.blocks[size_t(outer)].entities, l, 256, a);
    cad::Insert b;
    b.block = outer;
    b.rows = 2000;
    b.rowDy = 2;
    n.AddInsert(n.entities, l, 256, b);
    n.Finish();
    EXPECT_DOUBLE_EQ(n.Extents().x1, 1999);
    EXPECT_DOUBLE_EQ(n.Extents().y1, 3999);
    Paint(n, 4000, 400); // each copy more than a pixel high: no copy stands for many
    EXPECT_TRUE(n.LastDraw().incomplete);
    EXPECT_LE(n.LastDraw().insertCells, cad::kMinInsertCellsPerDraw + 1);

    // A drawing within the budget draws whole.
    Model m(0, 0, 10, 10);
    m.d.AddLine(m.d.entities, m.layer, 256, 0, 0, 10, 10);
    m.d.Finish();
    Paint(m.d, 100, 100);
    EXPECT_FALSE(m.d.LastDraw().incomplete);
    EXPECT_EQ(m.d.LastDraw().primitives, 3u + 100 / 64); // a segment: one, and one per 64 pixels

    // Work weighs what it costs: 100 segments across 1,000 pixels, a text of four characters.
    Model w(0, 0, 1000, 10);
    for (int i = 0; i < 100; ++i)
        w.d.AddLine(w.d.entities, w.layer, 256, 0, i / 10.0, 1000, i / 10.0);
    cad::Text text;
    text.text = "ABCD";
    text.x = 500;
    text.height = 8;
    w.d.AddText(w.d.entities, w.layer, 256, text);
    w.d.Finish();
    Paint(w.d, 1000, 10);
    EXPECT_NEAR(double(w.d.LastDraw().primitives), 2 + 100 * (1 + 1000 / 64.0) + 128 + 4, 3);

    // So a small file's array of texts stops at its budget: 100 x 100 copies of a block holding a
    // text, each legible, count 10,000 texts, more than a million primitives.
    Drawing t;
    const int tl = t.AddLayer("0", 7);
    const int tb = t.AddBlock("T");
    cad::Text label;
    label.text = "123";
    label.height = 1;
    t.AddText(t.blocks[size_t(tb)].entities, tl, 256, label);
    cad::Insert grid;
    grid.block = tb;
    grid.cols = grid.rows = 100;
    grid.colDx = grid.rowDy = 3;
    t.AddInsert(t.entities, tl, 256, grid);
    t.Finish();
    Paint(t, 900, 900); // a text about 3 pixels high
    EXPECT_TRUE(t.LastDraw().incomplete);
    EXPECT_LE(t.LastDraw().primitives, t.Budget().primitives + 200);
    EXPECT_LT(t.LastDraw().insertCells, 100u * 100u);
    // The same 10,000 texts each in the file (a map's lot numbers) are drawn whole.
    Drawing own;
    const int ol = own.AddLayer("0", 7);
    for (int i = 0; i < 100 * 100; ++i) {
        cad::Text lot = label;
        lot.x = (i % 100) * 3.0;
        lot.y = (i / 100) * 3.0;
        own.AddText(own.entities, ol, 256, lot);
    }
    own.Finish();
    Paint(own, 900, 900);
    EXPECT_FALSE(own.LastDraw().incomplete);
    EXPECT_GT(own.LastDraw().primitives, 100u * 100u * 128u);

    // The budget grows with what the drawing holds, up to its cap: entities of the drawing and
    // of its blocks, and polyline vertices.
    struct Case {
        int lines, blockLines, vertices;
        size_t primitives, cells;
    };
    for (const Case& c : {Case{5000, 0, 0, 5000 * 512, 5000 * 64}, Case{3000, 1000, 2000, 6001 * 512, 6001 * 64},
                          Case{200000, 0, 0, cad::kMaxPrimitivesPerDraw, cad::kMaxInsertCellsPerDraw}}) {
        Drawing g;
        const int gl = g.AddLayer("0", 7);
        const int blk = g.AddBlock("B");
        for (int i = 0; i < c.lines; ++i)
            g.AddLine(g.entities, gl, 256, i, 0, i, 1);
        for (int i = 0; i < c.blockLines; ++i)
            g.AddLine(g.blocks[size_t(blk)].entities, gl, 256, i, 0, i, 1);
        if (c.vertices > 0) {
            std::vector<cad::Vertex> pts(size_t(c.vertices));
            for (int i = 0; i < c.vertices; ++i)
                pts[size_t(i)] = {double(i), 2.0, 0};
            g.AddPolyline(g.entities, gl, 256, pts, false);
        }
        g.Finish();
        EXPECT_EQ(g.Budget().primitives, c.primitives) << c.lines;
        EXPECT_EQ(g.Budget().insertCells, c.cells) << c.lines;
    }
}

TEST(CadPaint, AWholeDrawingOfSpecksCostsOnePrimitiveEachAndARepaintNone)
{
    // 10,000 lines far below a pixel: one pixel each, not ten thousand strokes; the same view
    // painted again is the kept picture.
    Drawing d;
    const int l = d.AddLayer("0", 7);
    for (int i = 0; i < 10000; ++i)
        d.AddLine(d.entities, l, 256, (i % 100) * 10.0, (i / 100) * 10.0, (i % 100) * 10.0 + 0.5,
                  (i / 100) * 10.0 + 0.5);
    d.Finish();
    const QImage first = Paint(d, 100, 100);
    EXPECT_EQ(d.LastDraw().primitives, 10000u);
    EXPECT_GT(InkCount(first), 9000);
    const QImage again = Paint(d, 100, 100);
    EXPECT_EQ(again, first);
    // A layer switched off changes the picture (the kept one is not used).
    d.layers[0].visible = false;
    EXPECT_EQ(InkCount(Paint(d, 100, 100)), 0);
}

// A large drawing painted whole on a screen: the index is walked down to pixel size, so a
// group of specks smaller than a pixel costs one pixel, yet every pixel they cover is inked, in
// the colour of a layer shown (never of a hidden one), and a line longer than a pixel is drawn
// over them where it runs.
TEST(CadPaint, ALargeDrawingPaintsWholeInAboutOnePrimitivePerPixel)
{
    Drawing d;
    d.defaultColor = Qt::white; // entities in their own colours
    const int red = d.AddLayer("RED", 1), blue = d.AddLayer("BLUE", 5);
    // 320 x 320 points an eighth of a unit apart over 40 x 40 units, the layers taking turns.
    for (int i = 0; i < 320 * 320; ++i)
        d.AddPoint(d.entities, i % 2 ? red : blue, 256, (i % 320) / 8.0, (i / 320) / 8.0);
    d.AddLine(d.entities, red, 3, 0, 0, 39.875, 39.875); // green, corner to corner
    d.Finish();
    d.layers[size_t(blue)].visible = false;
    const QImage img = Paint(d, 40, 40, Qt::black); // a unit a pixel: 64 points in each
    EXPECT_LT(d.LastDraw().primitives, d.entities.size() / 8);
    EXPECT_FALSE(d.LastDraw().incomplete);
    EXPECT_GE(InkCount(img, qRgb(0, 0, 0)), 40 * 40 * 95 / 100);
    EXPECT_TRUE(Has(img, QRect(0, 0, 40, 40), qRgb(255, 0, 0)));
    EXPECT_FALSE(Has(img, QRect(0, 0, 40, 40), qRgb(0, 0, 255)));
    for (const int at : {5, 20, 34}) // the diagonal's pixels: y down from the top
        EXPECT_TRUE(Has(img, QRect(at, 39 - at - 1, 1, 3), qRgb(0, 255, 0))) << at;
}

// A view of much of a very large drawing is drawn in bands of tile rows at once: the picture is
// the one drawn a row of tiles at a time (each paint clipped to one row), pixel for pixel, and
// says it is whole.
TEST(CadPaint, AVeryLargeDrawingDrawnInBandsIsTheSamePicture)
{
    const auto make = [] {
        auto d = std::make_unique<Drawing>();
        d->defaultColor = Qt::white;
        const int layers[3] = {d->AddLayer("A", 1), d->AddLayer("B", 3), d->AddLayer("C", 5)};
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> X(0, 600), Y(0, 700);
        for (int i = 0; i < 240000; ++i)
            d->AddPoint(d->entities, layers[i % 3], 256, X(rng), Y(rng));
        d->Finish();
        return d;
    };
    const auto draw = [](const Drawing& d, const QRect& clip) {
        QImage img(600, 700, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        if (!clip.isNull())
            p.setClipRect(clip);
        d.Draw(p, QRectF(0, 0, 600, 700), Qt::black);
        return img;
    };
    const auto whole = make();
    const QImage banded = draw(*whole, QRect());
    EXPECT_FALSE(whole->LastDraw().incomplete);
    const auto rows = make();
    QImage byRows(600, 700, QImage::Format_RGB32);
    {
        QPainter p(&byRows);
        for (int top = 0; top < 700; top += 256) {
            const QRect row(0, top, 600, std::min(256, 700 - top));
            p.drawImage(row.topLeft(), draw(*rows, row).copy(row));
            EXPECT_FALSE(rows->LastDraw().incomplete);
        }
    }
    EXPECT_EQ(banded, byRows);
    EXPECT_GT(InkCount(banded, qRgb(0, 0, 0)), 600 * 700 * 2 / 5); // 240,000 random pixels: about 43%
}

// The screen keeps its picture in tiles: a pan draws only the tiles that come into view (a
// fraction of the work of the whole), and what it shows is what a fresh paint of the panned view
// shows, pixel for pixel; the same view again costs no work at all.
TEST(CadPaint, APanDrawsOnlyTheTilesThatComeIntoView)
{
    const auto make = [] {
        auto d = std::make_unique<Drawing>();
        d->defaultColor = Qt::white;
        const int layers[2] = {d->AddLayer("A", 1), d->AddLayer("B", 4)};
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> X(0, 2000), Y(0, 2000);
        for (int i = 0; i < 30000; ++i)
            d->AddPoint(d->entities, layers[i % 2], 256, X(rng), Y(rng));
        d->Finish();
        return d;
    };
    // The drawing 2,000 pixels square, seen through a 600 x 500 picture from `left`, `top`.
    const auto paint = [](const Drawing& d, int left, int top) {
        QImage img(600, 500, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        d.Draw(p, QRectF(-left, -top, 2000, 2000), Qt::black);
        return img;
    };
    const auto kept = make();
    paint(*kept, 700, 700);
    const size_t whole = kept->LastDraw().primitives;
    EXPECT_GT(whole, 3000u);
    const QImage panned = paint(*kept, 764, 700); // 64 pixels to the right
    EXPECT_LT(kept->LastDraw().primitives, whole / 3);
    EXPECT_EQ(panned, paint(*make(), 764, 700)); // the tile at the old edge was kept whole
    const QImage again = paint(*kept, 764, 700);
    EXPECT_EQ(kept->LastDraw().primitives, 0u);
    EXPECT_EQ(again, panned);
}

// The spatial index finds exactly the entities whose boxes meet the asked box, in file order:
// drawings of a few, of hundreds and of tens of thousands of entities (several levels of the
// index, boxes wholly inside the asked one), lines long and short, points, on national grid
// coordinates.
TEST(CadPaint, TheIndexFindsWhatMeetsTheBoxInFileOrder)
{
    std::mt19937 rng(7);
    for (const int count : {3, 300, 40000}) {
        SCOPED_TRACE(count);
        Drawing d;
        const int l = d.AddLayer("0", 7);
        std::uniform_real_distribution<double> X(198000, 199000), Y(451000, 451700), D(-20, 20), U(0, 1);
        for (int i = 0; i < count; ++i) {
            const double x = X(rng), y = Y(rng);
            if (i % 7 == 0)
                d.AddPoint(d.entities, l, 256, x, y);
            else if (i % 11 == 0)
                d.AddLine(d.entities, l, 256, x, y, x + 400 * D(rng), y + 300 * D(rng)); // long
            else
                d.AddLine(d.entities, l, 256, x, y, x + D(rng), y + D(rng));
        }
        d.Finish();
        for (int q = 0; q < 40; ++q) {
            const double x0 = X(rng) - 100, y0 = Y(rng) - 100;
            const double side = q % 4 == 0 ? 1500 : 300 * U(rng);
            const cad::Box box{x0, y0, x0 + side, y0 + side * 0.7};
            std::vector<uint32_t> want;
            for (uint32_t i = 0; i < d.entities.size(); ++i) {
                const Entity& e = d.entities[i];
                if (box.Intersects(cad::Box{e.bx0, e.by0, e.bx1, e.by1}))
                    want.push_back(i);
            }
            ASSERT_EQ(d.Query(box), want) << q;
        }
    }
}

TEST(CadPaint, EntitiesWithCoordinatesThatAreNoNumbersAreLeftOut)
{
    Drawing d;
    const int l = d.AddLayer("0", 7);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    d.AddLine(d.entities, l, 256, 0, 0, inf, 1);
    d.AddLine(d.entities, l, 256, nan, 0, 1, 1);
    d.AddLine(d.entities, l, 256, 0, 0, 1, -inf);
    d.AddPoint(d.entities, l, 256, nan, 0);
    d.AddPolyline(d.entities, l, 256, {{0, 0, 0}, {1, nan, 0}}, false);
    d.AddSolid(d.entities, l, 256, {{0, 0}, {1, 0}, {0, inf}, {1, 1}});
    cad::Spline s;
    s.control = {{0, 0}, {nan, 1}, {2, 0}};
    d.AddSpline(d.entities, l, 256, s);
    cad::Text t;
    t.text = "x";
    t.height = inf;
    d.AddText(d.entities, l, 256, t);
    cad::Insert ins;
    ins.block = 7; // no such block
    d.AddInsert(d.entities, l, 256, ins);
    d.Finish();
    EXPECT_TRUE(d.entities.empty());
    EXPECT_TRUE(d.Extents().Empty());
}

// A drawing of one entity is fitted to that entity's box: its ink stays inside the rectangle it
// is fitted into (a box that misses part of an entity pushes that part out, and the views cut
// entities off by their boxes), and where the box is the shape's own, the ink reaches every side.
TEST(CadPaint, AnEntityAloneIsDrawnInsideItsExtents)
{
    struct Case {
        const char* what;
        std::function<void(Drawing&, int)> add;
        bool tight; // the box is the shape's own: the ink reaches each side
    };
    const auto text = [](int hjust, int vjust, int attach, const char* s) {
        return [=](Drawing& d, int l) {
            cad::Text t;
            t.text = s;
            t.height = 4;
            t.x = 3, t.y = 2; // the first point, which only left-aligned texts use
            t.ax = 10, t.ay = 10;
            t.hasSecond = true;
            t.hjust = uint8_t(hjust), t.vjust = uint8_t(vjust);
            if (attach) {
                t.x = 10, t.y = 10;
                t.attach = uint8_t(attach);
                d.AddMText(d.entities, l, 256, t);
            } else {
                d.AddText(d.entities, l, 256, t);
            }
        };
    };
    const auto closedByAnArc = [](double turn) {
        return [=](Drawing& d, int l) {
            const int b = d.AddBlock("B");
            d.AddPolyline(d.blocks[size_t(b)].entities, l, 256, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 1}}, true);
            cad::Insert ins;
            ins.block = b;
            ins.m = QTransform().translate(20, 20).rotate(turn);
            d.AddInsert(d.entities, l, 256, ins);
        };
    };
    const Case cases[] = {
        {"bulge 1: a half circle below its chord",
         [](Drawing& d, int l) { d.AddPolyline(d.entities, l, 256, {{0, 0, 1}, {10, 0, 0}}, false); }, true},
        {"bulge -1: a half circle above its chord",
         [](Drawing& d, int l) { d.AddPolyline(d.entities, l, 256, {{0, 0, -1}, {10, 0, 0}}, false); }, true},
        {"bulge 2: more than a half circle",
         [](Drawing& d, int l) { d.AddPolyline(d.entities, l, 256, {{0, 0, 2}, {10, 0, 0}}, false); }, false},
        {"a solid hatch bounded by a bulged polyline",
         [](Drawing& d, int l) {
             cad::Hatch h;
             h.solid = true;
             cad::HatchLoop loop;
             loop.isPolyline = true;
             loop.polyline = {{0, 0, 1}, {10, 0, 0}};
             h.loops = {loop};
             d.AddHatch(d.entities, l, 256, h);
         },
         false},
        {"a solid hatch bounded by an arc of a turned ellipse, turning back in x and y",
         [](Drawing& d, int l) {
             cad::Hatch h;
             h.solid = true;
             cad::HatchLoop loop;
             cad::HatchEdge arc;
             arc.kind = cad::HatchEdge::EllipticArc;
             arc.cx = 0, arc.cy = 0, arc.mx = 10, arc.my = 5, arc.ratio = 0.5, arc.a0 = 20, arc.a1 = 250;
             loop.edges = {arc}; // closed by its chord
             h.loops = {loop};
             d.AddHatch(d.entities, l, 256, h);
         },
         true},
        {"a solid hatch bounded by a clockwise quarter arc",
         [](Drawing& d, int l) {
             cad::Hatch h;
             h.solid = true;
             cad::HatchLoop loop;
             cad::HatchEdge arc;
             arc.kind = cad::HatchEdge::CircularArc;
             arc.cx = 0, arc.cy = 0, arc.r = 10, arc.a0 = 300, arc.a1 = 360, arc.ccw = false; // 60 to 0 degrees
             loop.edges = {arc};
             h.loops = {loop};
             d.AddHatch(d.entities, l, 256, h);
         },
         true},
        {"a turned ellipse",
         [](Drawing& d, int l) {
             cad::Arc a;
             a.cx = 5, a.cy = 5, a.r = 10, a.ratio = 0.3, a.rot = 30;
             d.AddArc(d.entities, l, 256, a);
         },
         true},
        {"a spline on knots that are all equal (mended to a clamped uniform vector)",
         [](Drawing& d, int l) {
             cad::Spline s;
             s.degree = 2;
             s.control = {{0, 0}, {5, 10}, {10, 0}, {15, 10}};
             s.knots = std::vector<double>(7, 1.0);
             d.AddSpline(d.entities, l, 256, s);
         },
         true},
        {"an insert with no column count: one cell",
         [](Drawing& d, int l) {
             const int b = d.AddBlock("B");
             d.AddLine(d.blocks[size_t(b)].entities, l, 256, 0, 0, 10, 5);
             cad::Insert ins;
             ins.block = b;
             ins.cols = 0;
             ins.m = QTransform::fromTranslate(20, 20);
             d.AddInsert(d.entities, l, 256, ins);
         },
         true},
        {"a turned array insert",
         [](Drawing& d, int l) {
             const int b = d.AddBlock("B");
             d.AddLine(d.blocks[size_t(b)].entities, l, 256, 0, 0, 10, 0);
             cad::Insert ins;
             ins.block = b;
             ins.m = QTransform().translate(20, 20).rotate(30);
             ins.cols = 3, ins.rows = 2;
             ins.colDx = 0, ins.colDy = 12, ins.rowDx = 15, ins.rowDy = 0;
             d.AddInsert(d.entities, l, 256, ins);
         },
         false},
        // A closed polyline whose closing segment, from (0, 10) back to (0, 0), is a half circle
        // out to (-5, 5): its block measures it whole, moved or turned.
        {"a closed polyline in a block closed by an arc, inserted moved", closedByAnArc(0), true},
        {"a closed polyline in a block closed by an arc, inserted turned", closedByAnArc(90), true},
        {"a centred text", text(1, 0, 0, "CENTRE"), false},
        {"a right-aligned text", text(2, 0, 0, "RIGHT"), false},
        {"a centred lot number in Hangul", text(1, 0, 0, "지번 1234"), false},
        {"a centred text of wide letters", text(1, 0, 0, "WMWMwm"), false},
        {"a text middle", text(4, 0, 0, "MIDDLE"), false},
        {"a text hanging from its top right", text(2, 3, 0, "TOP"), false},
        {"a text from its bottom", text(0, 1, 0, "Bgj"), false},
        {"an aligned text", text(3, 0, 0, "ALIGNED"), false},
        {"a multi-line text by its middle", text(0, 0, 5, "two\\Plines"), false},
        {"a multi-line text by its bottom right", text(0, 0, 9, "two\\Plines"), false},
    };
    for (const Case& c : cases) {
        Drawing d;
        c.add(d, d.AddLayer("0", 7));
        d.Finish();
        ASSERT_FALSE(d.Extents().Empty()) << c.what;
        // At most 100 x 100 pixels, one scale for both axes (as the views fit a drawing).
        const double w = d.Extents().x1 - d.Extents().x0, h = d.Extents().y1 - d.Extents().y0;
        const double scale = 100.0 / std::max(w, h);
        const QRect target(100, 100, int(std::lround(w * scale)), int(std::lround(h * scale)));
        QImage img(300, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            d.Draw(p, QRectF(target), Qt::white);
        }
        const QRect ink = InkBox(img);
        ASSERT_FALSE(ink.isEmpty()) << c.what;
        EXPECT_TRUE(target.adjusted(-2, -2, 2, 2).contains(ink)) << c.what << ": ink " << ink.left() << ","
                                                                 << ink.top() << " " << ink.width() << "x" << ink.height();
        if (c.tight) {
            EXPECT_TRUE(ink.contains(target.adjusted(3, 3, -3, -3))) << c.what << ": ink " << ink.left() << ","
                                                                     << ink.top() << " " << ink.width() << "x"
                                                                     << ink.height();
        }
    }
}

// A block that inserts itself once (no array, the same size each time) is copied as deep as the
// insert depth allows and no deeper: without that cap nothing but the cell budget would stop it,
// a hundred thousand nested copies deep. The copies it leaves out are told as left out.
TEST(CadPaint, ABlockInsertingItselfStopsAtTheDepthCap)
{
    Drawing d;
    const int l = d.AddLayer("0", 7);
    const int b = d.AddBlock("SELF");
    d.AddLine(d.blocks[size_t(b)].entities, l, 256, 0, 0, 1, 0);
    cad::Insert self;
    self.block = b;
    self.m = QTransform::fromTranslate(0, 1);
    d.AddInsert(d.blocks[size_t(b)].entities, l, 256, self);
    cad::Insert top;
    top.block = b;
    d.AddInsert(d.entities, l, 256, top);
    d.AddLine(d.entities, l, 256, 0, 0, 1, 40); // extents that hold every copy
    d.Finish();
    const QImage img = Paint(d, 100, 400); // copies 10 pixels apart
    EXPECT_EQ(d.LastDraw().insertCells, size_t(cad::kMaxInsertDepth));
    EXPECT_TRUE(d.LastDraw().incomplete);
    // The copies a user sees: one line each, the deepest at y = kMaxInsertDepth - 1.
    const QPoint last = Px(d, 100, 400, 0.5, cad::kMaxInsertDepth - 1);
    EXPECT_TRUE(Inked(img, last.x(), last.y()));
    const QPoint beyond = Px(d, 100, 400, 0.5, cad::kMaxInsertDepth);
    EXPECT_FALSE(Inked(img, beyond.x(), beyond.y(), 2));
}

// Blocks nested deeper than a draw goes: what lies deeper is left out and the draw says so, as
// one the budget stops does, while its layer is shown; the extents are those of what is drawn.
// A chain of blocks each inserting the next (block k's line at y = k), inserted once by the
// drawing: its picture is that of the lines it draws, laid in the drawing itself; a chain drawn
// only beyond the depth makes an empty drawing that says so before it is ever drawn, and an
// insert that draws nothing leaves no speck where it would be.
TEST(CadPaint, WhatLiesDeeperThanADrawGoesIsLeftOutAndSaysSo)
{
    struct Case {
        const char* what;
        int blocks;         // in the chain
        bool lineInEach;    // else in the deepest block only
        bool emptyBelow;    // the deepest block inserts a block that inserts an empty one
        bool hidden;        // the chain's insert is on a hidden layer
        bool ownLine;       // the drawing has a line of its own, (-100, 100)-(100, 100), and a point (-100, -100)
        int drawnTo;        // the deepest line drawn (0: none)
        bool incomplete;
    };
    const int cap = cad::kMaxInsertDepth;
    const Case cases[] = {
        {"a line as deep as a draw goes", cap, false, false, false, false, cap, false},
        {"a line one block deeper", cap + 1, false, false, false, false, 0, true},
        {"a line in each of 20 nested blocks", 20, true, false, false, false, cap, true},
        {"lines down to the depth over an empty block beyond it", cap, true, true, false, false, cap, false},
        {"a line one block too deep on a hidden layer", cap + 1, false, false, true, false, 0, false},
        {"a line one block too deep beside a line of the drawing's own", cap + 1, false, false, false, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing nest, twin; // twin: the lines a draw shows, in the drawing itself
        const int l = nest.AddLayer("0", 7), tl = twin.AddLayer("0", 7);
        const int shown = nest.AddLayer("NEST", 7);
        nest.layers[size_t(shown)].visible = !c.hidden;
        twin.AddLayer("NEST", 7);
        if (c.ownLine) {
            for (Drawing* d : {&nest, &twin}) {
                d->AddLine(d->entities, l, 256, -100, 100, 100, 100);
                d->AddPoint(d->entities, l, 256, -100, -100);
            }
        }
        std::vector<int> chain;
        for (int k = 1; k <= c.blocks; ++k)
            chain.push_back(nest.AddBlock(QString("B%1").arg(k)));
        const int empty = nest.AddBlock("EMPTY"), emptier = nest.AddBlock("EMPTIER");
        cad::Insert nothing;
        nothing.block = emptier;
        nest.AddInsert(nest.blocks[size_t(empty)].entities, l, 256, nothing);
        for (int k = 1; k <= c.blocks; ++k) {
            auto& into = nest.blocks[size_t(chain[size_t(k - 1)])].entities;
            if (c.lineInEach || k == c.blocks)
                nest.AddLine(into, l, 256, 0, k, 10, k);
            cad::Insert next;
            next.block = k < c.blocks ? chain[size_t(k)] : empty;
            if (k < c.blocks || c.emptyBelow)
                nest.AddInsert(into, l, 256, next);
        }
        cad::Insert top;
        top.block = chain[0];
        nest.AddInsert(nest.entities, shown, 256, top);
        for (int k = 1; k <= c.drawnTo; ++k)
            if (c.lineInEach || k == c.blocks)
                twin.AddLine(twin.entities, tl, 256, 0, k, 10, k);
        nest.Finish();
        twin.Finish();

        const cad::Box e = nest.Extents(), t = twin.Extents();
        EXPECT_EQ(e.Empty(), t.Empty());
        if (!e.Empty() && !t.Empty()) {
            EXPECT_EQ(e.x0, t.x0);
            EXPECT_EQ(e.y0, t.y0);
            EXPECT_EQ(e.x1, t.x1);
            EXPECT_EQ(e.y1, t.y1);
        }
        if (c.drawnTo == 0 && !c.ownLine) {
            EXPECT_TRUE(e.Empty());
        }
        EXPECT_EQ(nest.LastDraw().incomplete, c.incomplete && c.drawnTo == 0) << "before a draw";
        const QImage picture = Paint(nest, 100, 100); // 0.5 pixels a unit with the drawing's own line
        EXPECT_EQ(nest.LastDraw().incomplete, c.incomplete);
        EXPECT_TRUE(picture == Paint(twin, 100, 100)) << InkCount(picture) << " pixels inked";
        // Printed (through the printer's painter) alike.
        QImage paper(100, 100, QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter p(&paper);
            p.scale(1, 1.0000001); // not a picture of our own: the painter's own lines
            nest.Draw(p, QRectF(0, 0, 100, 100), Qt::white);
        }
        EXPECT_EQ(nest.LastDraw().incomplete, c.incomplete) << "printed";
    }
}

// A filled hatch of many loops goes to the device in batches of loops: each batch turns over the
// pixels it fills, so the holes stay holes though they come batches after their squares; a loop
// below a pixel is one pixel.
TEST(CadPaint, AHatchOfManyLoopsKeepsItsHolesAcrossItsBatches)
{
    const int side = 120; // 14,400 squares, then their 14,400 holes: a few batches
    Drawing d;
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(test::SquaresWithHoles(side), d, error)) << error.toStdString();
    const int w = 1200; // about ten pixels a cell
    const QImage img = Paint(d, w, w);
    int holesFilled = 0, squaresEmpty = 0;
    for (int i = 0; i < side * side; ++i) {
        const double x = i % side, y = i / side;
        const QPoint hole = Px(d, w, w, x + 0.5, y + 0.5), square = Px(d, w, w, x + 0.25, y + 0.5);
        holesFilled += Inked(img, hole.x(), hole.y(), 0);
        squaresEmpty += !Inked(img, square.x(), square.y(), 0);
    }
    EXPECT_EQ(holesFilled, 0);
    EXPECT_EQ(squaresEmpty, 0);
    // Ten squares of a hundredth of a pixel, none over a pixel's centre: ten pixels.
    Model m(0, 0, 100, 100);
    cad::Hatch specks;
    specks.solid = true;
    for (int k = 0; k < 10; ++k) {
        cad::HatchLoop loop;
        loop.isPolyline = true;
        const double x = 10 * k + 3.3, y = 50.3;
        loop.polyline = {{x, y, 0}, {x + 0.01, y, 0}, {x + 0.01, y + 0.01, 0}, {x, y + 0.01, 0}};
        specks.loops.push_back(loop);
    }
    m.d.AddHatch(m.d.entities, m.layer, 256, specks);
    m.d.Finish();
    const QImage small = Paint(m.d, 100, 100); // one pixel a unit
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(Inked(small, 10 * k + 3, 49, 0)) << k;
}

// A spline of a degree whose single point would cost more than a draw's work (de Boor takes the
// square of the degree a point): its degree is kept, and it is drawn as its control polygon,
// within the budget.
TEST(CadPaint, ASplineOfADegreeBeyondAnyEvaluationIsItsControlPolygon)
{
    Model m(0, 0, 100, 100);
    cad::Spline s;
    s.degree = 3000;
    for (int i = 0; i <= 3000; ++i)
        s.control.push_back({100.0 * i / 3000, i % 1000 < 500 ? 20.0 : 80.0}); // three steps up and down
    m.d.AddSpline(m.d.entities, m.layer, 256, s);
    m.d.Finish();
    ASSERT_EQ(m.d.splines.size(), 1u);
    EXPECT_EQ(m.d.splines[0].degree, 3000);
    EXPECT_EQ(cad::SplinePointSteps(3000, 64), 0);
    EXPECT_EQ(cad::SplinePoints(m.d.splines[0], 64).size(), 3001u);
    const QImage img = Paint(m.d, 100, 100); // one pixel a unit
    EXPECT_FALSE(m.d.LastDraw().incomplete);
    EXPECT_TRUE(Inked(img, 10, 80, 1));  // (10, 20): the first step's bottom
    EXPECT_TRUE(Inked(img, 25, 20, 1));  // (25, 80): its top
    EXPECT_FALSE(Inked(img, 10, 50, 2)); // (10, 50): nothing between
}

} // namespace
} // namespace rz
