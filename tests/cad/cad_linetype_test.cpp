// Linetypes: the dash walker on paths given in code (where each dash, gap and dot falls along a
// polyline whose pattern runs on across its vertices or starts again at each, and after a stretch
// it passes over at a scale, a pattern below a pixel as one line, the work of patterns of 10,000
// dashes or of dashes of 1e-300), the painter drawing them at any zoom within the work of a plain
// line and along a line from its start whichever way it runs, and the reader of the LTYPE table
// and of each entity's linetype, hostile tables included.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <limits>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/cadlinetype.h"
#include "cadfixture.h"
#include "support/worktime.h"

namespace rz {
namespace {

using cad::DashPattern;
using cad::DashWalker;
using cad::MakeDashPattern;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a walk draws, in order.
struct Recorder final : cad::DashSink {
    std::vector<QLineF> dashes;
    std::vector<QPointF> dots;
    void Dash(QPointF a, QPointF b) override { dashes.emplace_back(a, b); }
    void Dot(QPointF at) override { dots.push_back(at); }
};

// The device of these walks: 10 pixels a unit, y down from 100.
QPointF Device(QPointF p)
{
    return QPointF(10 * p.x(), 100 - 10 * p.y());
}

// Walks the polyline `path` with the pattern at `scale`, starting the pattern again at each
// vertex unless it runs on.
Recorder Walk(const DashPattern& pattern, double scale, const std::vector<QPointF>& path, bool runsOn,
              const QRectF& view = QRectF(-1e6, -1e6, 2e6, 2e6))
{
    Recorder r;
    DashWalker w(pattern, scale, 10.0, view);
    for (size_t i = 1; i < path.size(); ++i) {
        if (!runsOn)
            w.Restart();
        w.Piece(path[i - 1], path[i], Device(path[i - 1]), Device(path[i]), r);
    }
    return r;
}

std::string Describe(const Recorder& r)
{
    std::string s;
    for (const QLineF& l : r.dashes)
        s += "(" + std::to_string(l.x1()) + "," + std::to_string(l.y1()) + ")-(" + std::to_string(l.x2()) + ","
            + std::to_string(l.y2()) + ") ";
    for (const QPointF& p : r.dots)
        s += "dot(" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ") ";
    return s;
}

// Dashes and dots as drawing points (mapped to the device for the comparison).
void ExpectDrawn(const Recorder& r, const std::vector<std::pair<QPointF, QPointF>>& dashes,
                 const std::vector<QPointF>& dots)
{
    ASSERT_EQ(r.dashes.size(), dashes.size()) << Describe(r);
    for (size_t i = 0; i < dashes.size(); ++i) {
        const QPointF a = Device(dashes[i].first), b = Device(dashes[i].second);
        EXPECT_NEAR(r.dashes[i].x1(), a.x(), 1e-9) << i << ": " << Describe(r);
        EXPECT_NEAR(r.dashes[i].y1(), a.y(), 1e-9) << i << ": " << Describe(r);
        EXPECT_NEAR(r.dashes[i].x2(), b.x(), 1e-9) << i << ": " << Describe(r);
        EXPECT_NEAR(r.dashes[i].y2(), b.y(), 1e-9) << i << ": " << Describe(r);
    }
    ASSERT_EQ(r.dots.size(), dots.size()) << Describe(r);
    for (size_t i = 0; i < dots.size(); ++i) {
        EXPECT_NEAR(r.dots[i].x(), Device(dots[i]).x(), 1e-9) << Describe(r);
        EXPECT_NEAR(r.dots[i].y(), Device(dots[i]).y(), 1e-9) << Describe(r);
    }
}

// Dash 2, gap 1 along (0,0) -> (1,0) -> (1,3) -> (4,3): running on, the first dash turns the
// corner and the rest fall where the length along the whole path puts them; starting again at
// each vertex, each segment begins with a whole dash. A dash of 1, a gap, a dot, a gap; the
// scale stretches every element.
TEST(CadLinetype, DashesFallAlongThePathRunningOnOrStartingAgainAtEachVertex)
{
    const std::vector<QPointF> path = {{0, 0}, {1, 0}, {1, 3}, {4, 3}};
    const DashPattern dashGap = MakeDashPattern({2, -1}, 3);
    {
        SCOPED_TRACE("running on");
        ExpectDrawn(Walk(dashGap, 1, path, true),
                    {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 2}, {1, 3}}, {{1, 3}, {2, 3}}, {{3, 3}, {4, 3}}}, {});
    }
    {
        SCOPED_TRACE("starting again at each vertex");
        ExpectDrawn(Walk(dashGap, 1, path, false), {{{0, 0}, {1, 0}}, {{1, 0}, {1, 2}}, {{1, 3}, {3, 3}}}, {});
    }
    {
        SCOPED_TRACE("dots, at scale 2");
        ExpectDrawn(Walk(MakeDashPattern({0.5, -0.25, 0, -0.25}, 1), 2, {{0, 0}, {5, 0}}, true),
                    {{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{4, 0}, {5, 0}}}, {{1.5, 0}, {3.5, 0}});
    }
    {
        // Only the view's part of a segment is drawn; what lies before it moves the pattern on.
        SCOPED_TRACE("a view of x 25 .. 75 pixels");
        ExpectDrawn(Walk(dashGap, 1, {{0, 0}, {10, 0}}, true, QRectF(25, 0, 50, 200)),
                    {{{3, 0}, {5, 0}}, {{6, 0}, {7.5, 0}}}, {});
    }
}

// The pattern after a stretch the walker passes over without laying it out (the part of a piece
// before the view, a piece wholly off it, a piece the device squeezes below a pixel, the rest of a
// piece whose dashes are finer than its pixels) goes on where the length along the path puts it
// at the linetype's scale, not at scale 1. Each case's last piece, on the device (10 pixels a
// unit along y = 0), draws the dashes listed.
TEST(CadLinetype, ThePatternAfterASkippedStretchKeepsItsScale)
{
    struct Piece {
        QPointF a, b; // in the entity's units
        QPointF A, B; // on the device
    };
    struct Case {
        const char* what;
        std::vector<double> elements;
        QRectF view;
        std::vector<Piece> pieces;
        std::vector<QLineF> last; // the last piece's dashes
    };
    // Dash 2, gap 1 at scale 2: dashes over [0, 4], [6, 10], [12, 16] along the path.
    const std::vector<double> dashGap = {2, -1};
    // 100 dashes and gaps of 1/1024, then dash 3 and the gap that ends the repeat at 6: at scale 2
    // the fine part fills [0, 0.390625], the dash [0.390625, 6.390625].
    std::vector<double> fineThenDash;
    for (int i = 0; i < 100; ++i) {
        fineThenDash.push_back(1.0 / 1024);
        fineThenDash.push_back(-1.0 / 1024);
    }
    fineThenDash.push_back(3);
    fineThenDash.push_back(-(6 - 3 - 200.0 / 1024));
    const QRectF all(-1e6, -1e6, 2e6, 2e6);
    const Case cases[] = {
        {"the part of a piece before the view (x 25 .. 75 pixels)", dashGap, QRectF(25, -10, 50, 20),
         {{{0, 0}, {10, 0}, {0, 0}, {100, 0}}},
         {{25, 0, 40, 0}, {60, 0, 75, 0}}},
        {"a piece wholly off the view (x from 51 pixels)", dashGap, QRectF(51, -10, 100, 20),
         {{{0, 0}, {5, 0}, {0, 0}, {50, 0}}, {{5, 0}, {12, 0}, {50, 0}, {120, 0}}},
         {{60, 0, 100, 0}}},
        {"a piece squeezed below a pixel", dashGap, all,
         {{{0, 0}, {0, 5}, {0, 0}, {0, 0.01}}, {{0, 5}, {10, 5}, {0, 0}, {100, 0}}},
         {{10, 0, 50, 0}, {70, 0, 100, 0}}},
        {"the rest of a piece finer than its pixels", fineThenDash, all,
         {{{0, 0}, {0.390625, 0}, {0, 0}, {3.90625, 0}}, {{0.390625, 0}, {10, 0}, {3.90625, 0}, {100, 0}}},
         {{3.90625, 0, 63.90625, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DashPattern pattern = MakeDashPattern(c.elements, 0);
        DashWalker w(pattern, 2, 10, c.view);
        ASSERT_FALSE(w.Continuous());
        Recorder r;
        for (size_t i = 0; i + 1 < c.pieces.size(); ++i)
            w.Piece(c.pieces[i].a, c.pieces[i].b, c.pieces[i].A, c.pieces[i].B, r);
        const size_t before = r.dashes.size();
        const Piece& p = c.pieces.back();
        w.Piece(p.a, p.b, p.A, p.B, r);
        const std::vector<QLineF> last(r.dashes.begin() + qsizetype(before), r.dashes.end());
        EXPECT_EQ(last.size(), c.last.size()) << Describe(r);
        if (last.size() != c.last.size())
            continue;
        for (size_t i = 0; i < last.size(); ++i) {
            EXPECT_NEAR(last[i].x1(), c.last[i].x1(), 1e-9) << i << ": " << Describe(r);
            EXPECT_NEAR(last[i].x2(), c.last[i].x2(), 1e-9) << i << ": " << Describe(r);
            EXPECT_EQ(last[i].y1(), 0) << i;
            EXPECT_EQ(last[i].y2(), 0) << i;
        }
        EXPECT_TRUE(r.dots.empty());
    }
}

// The pattern a linetype makes of the file's elements and stated length: none (continuous) where
// there is nothing to lay or a number is none.
TEST(CadLinetype, APatternIsMadeOnlyOfNumbersThatLayOneOut)
{
    struct Case {
        const char* what;
        std::vector<double> elements;
        double stated;
        std::vector<double> expect; // empty: continuous
    };
    const Case cases[] = {
        {"a dash and a gap", {0.5, -0.25}, 0.75, {0.5, -0.25}},
        {"a dot and a gap", {0, -0.25}, 0.25, {0, -0.25}},
        {"a stated length beyond the elements ends in a gap", {0.5, -0.25}, 1.0, {0.5, -0.25, -0.25}},
        {"a stated length that is none", {0.5, -0.25}, kNaN, {0.5, -0.25}},
        {"a stated length beyond any drawing", {0.5, -0.25}, 1e300, {0.5, -0.25}},
        {"dashes of 1e-300", {1e-300, -1e-300}, 0, {1e-300, -1e-300}},
        {"no elements", {}, 0.75, {}},
        {"a dash alone", {0.5}, 0.5, {}},
        {"gaps alone", {-0.5, -0.25}, 0.75, {}},
        {"an element that is no number", {0.5, kNaN}, 0.75, {}},
        {"an infinite element", {kInf, -1}, 0.75, {}},
        {"an element beyond any drawing", {1e300, -1}, 0, {}},
        {"dots and gaps of nothing", {0, -0.0}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DashPattern p = MakeDashPattern(c.elements, c.stated);
        EXPECT_EQ(p.elements, c.expect);
        EXPECT_EQ(p.Continuous(), c.expect.empty());
    }
}

// A repeat below about a pixel on the device is no pattern: the walker says so and draws each
// piece whole, one line, at any scale or zoom that makes it so (dashes of 1e-300 at every zoom).
TEST(CadLinetype, APatternBelowAPixelIsOneContinuousRun)
{
    const DashPattern dashGap = MakeDashPattern({2, -1}, 3); // a repeat of 3 units
    const QRectF view(-1e6, -1e6, 2e6, 2e6);
    struct Case {
        const char* what;
        const DashPattern* pattern;
        double scale, pixels;
        bool continuous;
    };
    const DashPattern tiny = MakeDashPattern({1e-300, -1e-300}, 0);
    const Case cases[] = {
        {"0.9 pixels a repeat", &dashGap, 1, 0.3, true},
        {"1.2 pixels a repeat", &dashGap, 1, 0.4, false},
        {"0.9 pixels a repeat by its scale", &dashGap, 0.03, 10, true},
        {"a scale that is none", &dashGap, kNaN, 10, true},
        {"a zoom that is none", &dashGap, 1, kNaN, true},
        {"dashes of 1e-300 at 10^6 pixels a unit", &tiny, 1, 1e6, true},
        {"dashes of 1e-300 at scale 10^12", &tiny, 1e12, 1e6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DashWalker w(*c.pattern, c.scale, c.pixels, view);
        EXPECT_EQ(w.Continuous(), c.continuous);
        if (!c.continuous)
            continue;
        Recorder r;
        w.Piece({0, 0}, {100, 0}, Device({0, 0}), Device({100, 0}), r);
        ASSERT_EQ(r.dashes.size(), 1u);
        EXPECT_EQ(r.dashes[0], QLineF(Device({0, 0}), Device({100, 0})));
        EXPECT_TRUE(r.dots.empty());
    }
}

// The steps of a walk are bounded by the pixels the view shows of the path: a pattern of 10,000
// dashes of a thousandth along a line of 1,000 pixels, and along a line of 10^9 units of which
// the view shows 1,000 pixels, take at most a few steps a pixel; the hidden part costs nothing.
TEST(CadLinetype, AWalkTakesAFewStepsPerVisiblePixelWhateverThePattern)
{
    std::vector<double> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(0.001);
        many.push_back(-0.001);
    }
    const DashPattern p = MakeDashPattern(many, 10); // as the file states it: no gap added
    ASSERT_EQ(p.elements.size(), 10000u);
    // A step and a dash drawn at most for each step the piece may take, and its last line.
    const double limit = 2 * (DashWalker::kStepsPerPixel * 1000 + DashWalker::kStepsPerPiece) + 1;
    {
        SCOPED_TRACE("a line of 1,000 pixels");
        Recorder r;
        DashWalker w(p, 1, 10, QRectF(-10, -10, 1020, 200));
        ASSERT_FALSE(w.Continuous()); // a repeat of 100 pixels
        w.Piece({0, 0}, {100, 0}, QPointF(0, 0), QPointF(1000, 0), r);
        EXPECT_LE(double(w.Steps() + w.Drawn()), limit);
        EXPECT_GE(w.Drawn(), 100u); // it was dashed
        // The last piece runs to the line's end.
        ASSERT_FALSE(r.dashes.empty());
        EXPECT_EQ(r.dashes.back().p2(), QPointF(1000, 0));
    }
    {
        SCOPED_TRACE("a line of 10^9 units, 1,000 pixels of it in view");
        Recorder r;
        DashWalker w(p, 1, 10, QRectF(0, -10, 1000, 20));
        w.Piece({-5e8, 0}, {5e8, 0}, QPointF(-5e9, 0), QPointF(5e9, 0), r);
        EXPECT_LE(double(w.Steps() + w.Drawn()), limit);
        for (const QLineF& l : r.dashes) {
            EXPECT_GE(std::min(l.x1(), l.x2()), 0.0);
            EXPECT_LE(std::max(l.x1(), l.x2()), 1000.0);
        }
    }
}

// ---- the painter -----------------------------------------------------------------------------

struct LineModel {
    cad::Drawing d;
    // A line from (0, 0) to (100, 0) in the linetype (none: continuous), framed by two points.
    explicit LineModel(const std::vector<double>& elements, double scale = 1)
    {
        const int layer = d.AddLayer("0", 7);
        d.AddPoint(d.entities, layer, 256, 0, -5);
        d.AddPoint(d.entities, layer, 256, 100, 5);
        d.AddLine(d.entities, layer, 256, 0, 0, 100, 0);
        if (!elements.empty()) {
            const int lt = d.AddLinetype("T", MakeDashPattern(elements, 0));
            d.entities.back().style = d.LineStyleOf(lt, scale);
        }
        d.Finish();
    }
    QImage Paint(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, w, h), Qt::white);
        return img;
    }
};

int Ink(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

// Drawn on a screen, a dashed line shows its gaps where the pattern puts them; one whose repeat
// is below a pixel there (a dash of 0.5 and a gap of 0.5 at 0.5 pixels a unit, dashes of 1e-300
// at any zoom, 10,000 dashes of 1e-5) is the plain line, pixel for pixel and at the same work.
TEST(CadLinetype, ALineIsDashedWhereItsPatternShowsAndPlainAtTheCostOfOneWhereItDoesNot)
{
    LineModel plain({});
    LineModel dashed({5, -5});
    const QImage wide = dashed.Paint(1000, 100); // 10 pixels a unit
    EXPECT_NE(wide.pixel(20, 50), qRgb(255, 255, 255)); // x 2: a dash
    EXPECT_EQ(wide.pixel(70, 50), qRgb(255, 255, 255)); // x 7: a gap
    EXPECT_NE(wide.pixel(120, 50), qRgb(255, 255, 255));
    EXPECT_NEAR(Ink(wide), Ink(plain.Paint(1000, 100)) / 2, 20);

    std::vector<double> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(1e-5);
        many.push_back(-1e-5);
    }
    struct Case {
        const char* what;
        std::vector<double> elements;
        int width;
    };
    const Case cases[] = {
        {"a repeat of 0.5 pixels", {0.5, -0.5}, 50},
        {"dashes of 1e-300", {1e-300, -1e-300}, 1000},
        {"10,000 dashes of 1e-5", many, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineModel line(c.elements);
        LineModel same({});
        EXPECT_EQ(line.Paint(c.width, 100), same.Paint(c.width, 100));
        EXPECT_EQ(line.d.LastDraw().primitives, same.d.LastDraw().primitives);
    }
    // 10,000 dashes of a thousandth over a repeat of 10 units: dashed (100 pixels a repeat), in a
    // few primitives a pixel of the line.
    std::vector<double> fine;
    for (int i = 0; i < 5000; ++i) {
        fine.push_back(0.001);
        fine.push_back(-0.001);
    }
    LineModel line(fine);
    line.Paint(1000, 100);
    EXPECT_LE(line.d.LastDraw().primitives, plain.d.LastDraw().primitives + 3 * 1000 + 16);
    EXPECT_FALSE(line.d.LastDraw().incomplete);
}

// A drawing of more than 20,000 entities is painted on a screen through its index, which draws
// lines straight from its entries: a dashed line among them keeps its gaps.
TEST(CadLinetype, ADashedLineInALargeDrawingKeepsItsGaps)
{
    cad::Drawing d;
    const int layer = d.AddLayer("0", 7);
    d.AddPoint(d.entities, layer, 256, 0, -1);
    for (int i = 0; i < 25000; ++i)
        d.AddPoint(d.entities, layer, 256, (i % 500) * 0.2, 1 + (i / 500) * 0.1);
    d.AddLine(d.entities, layer, 256, 0, 0, 100, 0);
    d.entities.back().style = d.LineStyleOf(d.AddLinetype("T", MakeDashPattern({5, -5}, 0)), 1);
    d.Finish();
    QImage img(1000, 70, QImage::Format_RGB32); // 10 pixels a unit; y 0 on row 60
    img.fill(Qt::white);
    QPainter p(&img);
    d.Draw(p, QRectF(0, 0, 1000, 70), Qt::white);
    p.end();
    const auto inked = [&](int x) {
        for (int y = 58; y <= 62; ++y)
            if (img.pixel(x, y) != qRgb(255, 255, 255))
                return true;
        return false;
    };
    EXPECT_TRUE(inked(20));  // x 2: a dash
    EXPECT_FALSE(inked(70)); // x 7: a gap
    EXPECT_TRUE(inked(120));
    EXPECT_FALSE(inked(170));
}

// A line is dashed from its start point whichever way it runs: lines in eight directions (half
// of them starting right of their end, or above it), on their own and inside a block that its
// insert turns, shrinks and mirrors. Dash 4, gap 2, dot, gap 2 along a line of 23 units: along
// each line the pixels a quarter, half and three quarters into each dash are inked, those into
// each gap blank, and each dot is where the pattern puts it (laid from the end, the first dash
// would begin with a gap of 1 and a dot).
TEST(CadLinetype, ALineIsDashedFromItsStartWhicheverWayItRuns)
{
    const std::vector<double> elements = {4, -2, 0, -2};
    constexpr double kLength = 23;
    constexpr int kSize = 520; // the extents -26 .. 26 at 10 pixels a unit
    struct Place {
        const char* what;
        bool inBlock;
        QTransform m; // block to drawing
    };
    const Place places[] = {
        {"on its own", false, QTransform()},
        {"in a block turned 30 degrees, shrunk to 3/4 and mirrored", true, QTransform().rotate(30).scale(-0.75, 0.75)},
    };
    for (const Place& place : places) {
        for (int angle = 0; angle < 360; angle += 45) {
            SCOPED_TRACE(std::string(place.what) + ", " + std::to_string(angle) + " degrees");
            const double ux = std::cos(angle * M_PI / 180), uy = std::sin(angle * M_PI / 180);
            const QPointF start(1, -2), end(1 + kLength * ux, -2 + kLength * uy);
            cad::Drawing d;
            const int layer = d.AddLayer("0", 7);
            d.AddPoint(d.entities, layer, 256, -26, -26);
            d.AddPoint(d.entities, layer, 256, 26, 26);
            const int block = d.AddBlock("B");
            auto& into = place.inBlock ? d.blocks[size_t(block)].entities : d.entities;
            d.AddLine(into, layer, 256, start.x(), start.y(), end.x(), end.y());
            into.back().style = d.LineStyleOf(d.AddLinetype("DASHDOT", MakeDashPattern(elements, 8)), 1);
            if (place.inBlock) {
                cad::Insert ins;
                ins.block = block;
                ins.m = place.m;
                d.AddInsert(d.entities, layer, 256, ins);
            }
            d.Finish();
            ASSERT_EQ(d.Extents().x0, -26);
            ASSERT_EQ(d.Extents().y1, 26);
            QImage img(kSize, kSize, QImage::Format_RGB32);
            img.fill(Qt::white);
            {
                QPainter p(&img);
                d.Draw(p, QRectF(0, 0, kSize, kSize), Qt::white);
            }
            // Whether a pixel within one of the point s units along the line from its start is inked.
            const auto inkedAt = [&](double s) {
                const QPointF q = place.m.map(QPointF(start.x() + s * ux, start.y() + s * uy));
                const int x = int(std::floor((q.x() + 26) * 10)), y = int(std::floor((26 - q.y()) * 10));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (img.rect().contains(x + dx, y + dy) && img.pixel(x + dx, y + dy) != qRgb(255, 255, 255))
                            return true;
                return false;
            };
            int looked = 0;
            for (double s = 0; s < kLength;) {
                for (const double element : elements) {
                    const double len = std::abs(element);
                    if (element == 0) {
                        EXPECT_TRUE(inkedAt(s)) << "a dot at " << s;
                        ++looked;
                    }
                    for (const double f : {0.25, 0.5, 0.75}) {
                        // Half a unit clear of the element's ends (and of the line's).
                        const double at = s + f * len;
                        if (std::min(f * len, (1 - f) * len) < 0.5 || at > kLength - 0.5)
                            continue;
                        EXPECT_EQ(inkedAt(at), element > 0) << (element > 0 ? "a dash at " : "a gap at ") << at;
                        ++looked;
                    }
                    s += len;
                }
            }
            EXPECT_GE(looked, 20);
        }
    }
}

// ---- the reader ------------------------------------------------------------------------------

// A drawing of linetypes: the layer table names one before the linetype table defines it (in
// another case of letters); a complex linetype; a name defined twice; a stated length beyond
// the elements; the drawing's scale; entities by layer, by block, continuous, of a name never
// defined, with their own scales; polylines whose pattern runs on (flag 128) or not.
QByteArray LinetypeDxf(bool binary)
{
    test::DxfWriter w(binary);
    w.G(0, "SECTION");
    w.G(2, "HEADER");
    w.G(9, "$ACADVER");
    w.G(1, "AC1015");
    w.G(9, "$LTSCALE");
    w.G(40, 2.5);
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "TABLES");
    w.G(0, "TABLE");
    w.G(2, "LAYER");
    for (const char* layer : {"DASH", "PLAIN"}) {
        w.G(0, "LAYER");
        w.G(2, layer);
        w.G(70, 0);
        w.G(62, 7);
        w.G(6, layer[0] == 'D' ? "dashed" : "CONTINUOUS");
    }
    w.G(0, "ENDTAB");
    w.G(0, "TABLE");
    w.G(2, "LTYPE");
    const auto ltype = [&](const char* name, int count, double total, const std::vector<double>& dashes) {
        w.G(0, "LTYPE");
        w.G(2, name);
        w.G(70, 0);
        w.G(3, "");
        w.G(72, 65);
        w.G(73, count);
        w.G(40, total);
        for (const double d : dashes) {
            w.G(49, d);
            w.G(74, 0);
        }
    };
    ltype("CONTINUOUS", 0, 0.0, {});
    ltype("DASHED", 2, 0.75, {0.5, -0.25});
    // A gas line: a dash, a gap holding the text "GAS", a gap.
    w.G(0, "LTYPE");
    w.G(2, "GAS");
    w.G(70, 0);
    w.G(73, 3);
    w.G(40, 0.95);
    w.G(49, 0.5);
    w.G(74, 0);
    w.G(49, -0.2);
    w.G(74, 2);
    w.G(75, 0);
    w.G(340, "11");
    w.G(46, 0.1);
    w.G(50, 0.0);
    w.G(44, -0.1);
    w.G(45, -0.05);
    w.G(9, "GAS");
    w.G(49, -0.25);
    w.G(74, 0);
    ltype("dashed", 2, 2.0, {1.0, -1.0}); // the first definition holds
    ltype("LONG", 2, 1.5, {0.5, -0.5});
    w.G(0, "ENDTAB");
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    const auto line = [&](const char* layer, const char* linetype, double scale, double y) {
        w.G(0, "LINE");
        w.G(8, layer);
        if (linetype)
            w.G(6, linetype);
        if (scale != 1)
            w.G(48, scale);
        w.G(10, 0.0);
        w.G(20, y);
        w.G(11, 100.0);
        w.G(21, y);
    };
    line("PLAIN", "Dashed", 2.0, 0);     // 0: its own, scaled
    line("DASH", nullptr, 1, 10);        // 1: by layer
    line("DASH", "BYBLOCK", 1, 20);      // 2: by block, outside any block
    line("DASH", "NOSUCH", 1, 30);       // 3: never defined
    line("DASH", "Continuous", 1, 40);   // 4
    line("PLAIN", "GAS", 1, 50);         // 5
    line("PLAIN", "LONG", kNaN, 60);     // 6: a scale that is none
    for (const int flags : {128, 1}) {   // 7, 8
        w.G(0, "LWPOLYLINE");
        w.G(8, "DASH");
        w.G(90, 3);
        w.G(70, flags);
        for (const double x : {0.0, 10.0, 20.0}) {
            w.G(10, x);
            w.G(20, 70.0);
        }
    }
    w.G(0, "POLYLINE");                  // 9
    w.G(8, "PLAIN");
    w.G(6, "DASHED");
    w.G(66, 1);
    w.G(70, 128);
    for (const double x : {0.0, 10.0, 20.0}) {
        w.G(0, "VERTEX");
        w.G(8, "PLAIN");
        w.G(10, x);
        w.G(20, 80.0);
    }
    w.G(0, "SEQEND");
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

TEST(CadLinetype, TheLinetypeTableAndEachEntitysLinetypeAreRead)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(LinetypeDxf(binary), d, error)) << error.toStdString();
        EXPECT_EQ(d.linetypeScale, 2.5);
        const auto named = [&](const char* name) {
            for (size_t i = 0; i < d.linetypes.size(); ++i)
                if (d.linetypes[i].name == QLatin1String(name))
                    return int(i);
            return -1;
        };
        const int dashed = named("DASHED"), gas = named("GAS"), longer = named("LONG");
        ASSERT_GE(dashed, 0);
        ASSERT_GE(gas, 0);
        ASSERT_GE(longer, 0);
        EXPECT_EQ(d.linetypes[size_t(dashed)].pattern.elements, (std::vector<double>{0.5, -0.25}));
        EXPECT_EQ(d.linetypes[size_t(gas)].pattern.elements, (std::vector<double>{0.5, -0.2, -0.25}));
        EXPECT_EQ(d.linetypes[size_t(longer)].pattern.elements, (std::vector<double>{0.5, -0.5, -0.5}));
        EXPECT_EQ(d.layers[size_t(d.FindLayer("DASH"))].linetype, dashed);
        EXPECT_EQ(d.layers[size_t(d.FindLayer("PLAIN"))].linetype, cad::kContinuous);

        ASSERT_EQ(d.entities.size(), 10u);
        struct Expect {
            int linetype;  // as drawn at the top level
            double scale;  // the entity's own
        };
        const Expect expect[] = {{dashed, 2.0},         {dashed, 1},           {cad::kContinuous, 1},
                                 {cad::kContinuous, 1}, {cad::kContinuous, 1}, {gas, 1},
                                 {longer, 1},           {dashed, 1},           {dashed, 1},
                                 {dashed, 1}};
        for (size_t i = 0; i < d.entities.size(); ++i) {
            SCOPED_TRACE(i);
            const cad::Entity& e = d.entities[i];
            EXPECT_EQ(d.LinetypeOf(e, e.layer, cad::kContinuous), expect[i].linetype);
            EXPECT_EQ(d.lineStyles[e.style].scale, expect[i].scale);
        }
        EXPECT_EQ(d.lineStyles[d.entities[2].style].linetype, cad::kByBlock);
        EXPECT_TRUE(d.entities[7].flags & cad::kLinetypeRunsOn);
        EXPECT_FALSE(d.entities[8].flags & cad::kLinetypeRunsOn);
        EXPECT_TRUE(d.entities[9].flags & cad::kLinetypeRunsOn);
        // By block inside an insert: the insert's linetype.
        EXPECT_EQ(d.LinetypeOf(d.entities[2], d.entities[2].layer, gas), gas);
    }
}

// A linetype table written to harm: a count of a billion dashes over two, a count over none, a
// negative count, a count below the dashes there are, dashes beyond any drawing and (in the
// binary form, which carries them) dashes that are no number; scales that are none, zero,
// negative or beyond any drawing. Each linetype reads as the dashes it holds or as a continuous
// line, each scale as one within reason, and the drawing draws.
TEST(CadLinetype, AHostileLinetypeTableReadsSafely)
{
    struct Type {
        const char* name;
        int count;
        std::vector<double> dashes;
        std::vector<double> expect; // empty: continuous
    };
    struct Line {
        const char* linetype;
        double scale, expect;
    };
    const auto drawing = [](bool binary, double ltscale, const std::vector<Type>& types, const std::vector<Line>& lines) {
        test::DxfWriter w(binary);
        w.G(0, "SECTION");
        w.G(2, "HEADER");
        w.G(9, "$LTSCALE");
        w.G(40, ltscale);
        w.G(0, "ENDSEC");
        w.G(0, "SECTION");
        w.G(2, "TABLES");
        w.G(0, "TABLE");
        w.G(2, "LTYPE");
        for (const Type& t : types) {
            w.G(0, "LTYPE");
            w.G(2, t.name);
            w.G(73, t.count);
            w.G(40, 1e300);
            for (const double d : t.dashes)
                w.G(49, d);
        }
        w.G(0, "ENDTAB");
        w.G(0, "ENDSEC");
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        for (size_t i = 0; i < lines.size(); ++i) {
            w.G(0, "LINE");
            w.G(8, "0");
            w.G(6, lines[i].linetype);
            if (binary)
                w.G(48, lines[i].scale);
            else
                w.G(48, QByteArray::number(lines[i].scale, 'g', 17)); // (1e-300 is 0 in fixed digits)
            w.G(10, 0.0);
            w.G(20, double(i));
            w.G(11, 100.0);
            w.G(21, double(i));
        }
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        return w.out;
    };
    const std::vector<Type> ascii = {
        {"BILLION", 1000000000, {0.5, -0.25}, {0.5, -0.25}},
        {"NONE", 4, {}, {}},
        {"NEGATIVE", -5, {0.5, -0.25}, {}},
        {"FEWER", 3, {0.5, -0.25, 0.125, -0.125}, {0.5, -0.25, 0.125}},
        {"HUGE", 2, {1e300, -1}, {}},
    };
    const std::vector<Type> binary = {
        {"NAN", 2, {0.5, kNaN}, {}},
        {"INF", 2, {kInf, -1}, {}},
        {"COUNTED", 32767, {0.5, -0.25}, {0.5, -0.25}},
    };
    const std::vector<Line> asciiLines = {{"BILLION", -1, 1}, {"NONE", 0, 1}, {"FEWER", 1e300, 1e12}, {"HUGE", 1e-300, 1e-12}};
    const std::vector<Line> binaryLines = {{"NAN", kNaN, 1}, {"INF", kInf, 1}, {"COUNTED", 2, 2}};
    for (const bool isBinary : {false, true}) {
        SCOPED_TRACE(isBinary ? "binary" : "ASCII");
        const auto& types = isBinary ? binary : ascii;
        const auto& lines = isBinary ? binaryLines : asciiLines;
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(drawing(isBinary, isBinary ? kNaN : 0.0, types, lines), d, error))
            << error.toStdString();
        EXPECT_EQ(d.linetypeScale, 1.0);
        ASSERT_EQ(d.linetypes.size(), types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            SCOPED_TRACE(types[i].name);
            EXPECT_EQ(d.linetypes[i].pattern.elements, types[i].expect);
            EXPECT_EQ(d.linetypes[i].pattern.Continuous(), types[i].expect.empty());
        }
        ASSERT_EQ(d.entities.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(d.lineStyles[d.entities[i].style].scale, lines[i].expect) << lines[i].linetype;
        QImage img(400, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 400, 100), Qt::white);
        p.end();
        EXPECT_GT(Ink(img), 200);
        EXPECT_FALSE(d.LastDraw().incomplete);
    }
}

// Linetype names are found by hash: the names an open hashes and compares grow with the file,
// not with the square of its names. Counted (the name tables' own count) for a table of 6,000
// linetypes, each used by a line, and for one of 60,000, ten times the file: a walk of the list
// of names would compare some 2 billion names at 60,000. The names are found in any case.
TEST(CadLinetype, ManyLinetypeNamesOpenWithWorkInProportionToTheirNumber)
{
    const auto file = [](int n) {
        test::DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "TABLES");
        w.G(0, "TABLE");
        w.G(2, "LTYPE");
        for (int i = 0; i < n; ++i) {
            w.G(0, "LTYPE");
            w.G(2, "T" + QByteArray::number(i));
            w.G(73, "2");
            w.G(49, "0.5");
            w.G(49, "-0.25");
        }
        w.G(0, "ENDTAB");
        w.G(0, "ENDSEC");
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        for (int i = 0; i < n; ++i) {
            w.G(0, "LINE");
            w.G(6, "t" + QByteArray::number(n - 1 - i));
            w.G(10, QByteArray::number(i % 1000));
            w.G(20, QByteArray::number(i / 1000));
            w.G(11, QByteArray::number(i % 1000 + 1));
            w.G(21, QByteArray::number(i / 1000));
        }
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        return w.out;
    };
    const auto work = [&](int names) {
        const uint64_t before = cad::nameProbes;
        cad::Drawing d;
        QString error;
        EXPECT_TRUE(cad::ReadDxfData(file(names), d, error)) << error.toStdString();
        EXPECT_EQ(d.linetypes.size(), size_t(names));
        EXPECT_EQ(d.LinetypeOf(d.entities.front(), 0, cad::kContinuous), names - 1);
        EXPECT_EQ(d.LinetypeOf(d.entities.back(), 0, cad::kContinuous), 0);
        return cad::nameProbes - before;
    };
    const uint64_t small = work(6000), large = work(60000);
    EXPECT_GE(small, 2u * 6000); // each name is looked up by the table and by its line
    EXPECT_LT(double(large), test::kLinearGrowthBound * double(small)) << small << " probes, then " << large;
}

} // namespace
} // namespace rz
