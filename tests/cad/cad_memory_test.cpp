// Memory of the reader, the model and the painter for one large entity: a polyline of many
// vertices, a hatch bounded by many edges, a spline of many control points. The heap taken at
// the peak of reading such a drawing and painting it stays within a small multiple of the file,
// as a drawing of lines does: every allocation of this program is counted (the global operator
// new below), so that a temporary copy per vertex anywhere on the way shows.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"

namespace {

std::atomic<int64_t> g_live{0}, g_peak{0};

void Note(int64_t delta)
{
    const int64_t now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* Take(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    Note(int64_t(malloc_usable_size(p)));
    return p;
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    Note(-int64_t(malloc_usable_size(p)));
    std::free(p);
}

} // namespace

void* operator new(size_t n) { return Take(n); }
void* operator new[](size_t n) { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, size_t) noexcept { Give(p); }
void operator delete[](void* p, size_t) noexcept { Give(p); }

namespace rz {
namespace {

// A scribble of short numbers (a vertex of about 17 bytes), as dense a file as a drawing gets.
QByteArray Scribble(int i)
{
    return QByteArray::number((i * 7919) % 1000 / 10.0, 'f', 1) + '\n';
}

QByteArray BigPolyline(int n)
{
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n" + QByteArray::number(n) + "\n 70\n0\n";
    for (int i = 0; i < n; ++i)
        f += " 10\n" + Scribble(i) + " 20\n" + Scribble(i + 1);
    return f + "  0\nENDSEC\n  0\nEOF\n";
}

QByteArray BigHatch(int n)
{
    // A solid hatch bounded by one loop of n line edges round a circle of radius 1,000.
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  2\nSOLID\n 70\n1\n"
                   " 71\n0\n 91\n1\n 92\n1\n 93\n"
        + QByteArray::number(n) + "\n";
    const auto at = [&](int i, char axis) {
        const double a = 6.283185307179586 * (i % n) / n;
        return QByteArray::number((axis == 'x' ? std::cos(a) : std::sin(a)) * 1000.0 + 5000.0, 'f', 4) + '\n';
    };
    for (int i = 0; i < n; ++i)
        f += " 72\n1\n 10\n" + at(i, 'x') + " 20\n" + at(i, 'y') + " 11\n" + at(i + 1, 'x') + " 21\n" + at(i + 1, 'y');
    return f + " 97\n0\n 75\n0\n 76\n1\n 98\n0\n  0\nENDSEC\n  0\nEOF\n";
}

QByteArray BigSpline(int n)
{
    // A cubic on a clamped uniform knot vector: n + 4 knots, then the control points a tenth
    // apart, to and fro over 100 x 100 (a curve of some pixels a span: drawn in four segments
    // a span, millions of points for a spline of a million).
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nSPLINE\n  8\n0\n 70\n8\n 71\n3\n 72\n" + QByteArray::number(n + 4)
        + "\n 73\n" + QByteArray::number(n) + "\n 74\n0\n";
    for (int i = 0; i < n + 4; ++i)
        f += " 40\n" + QByteArray::number(std::clamp(i - 3, 0, n - 3)) + '\n';
    for (int i = 0; i < n; ++i)
        f += " 10\n" + QByteArray::number(std::abs(i % 2000 - 1000) / 10.0, 'f', 1) + "\n 20\n"
            + QByteArray::number(std::abs(i / 3 % 2000 - 1000) / 10.0, 'f', 1) + '\n';
    return f + "  0\nENDSEC\n  0\nEOF\n";
}

constexpr double kReadBlock = 4 << 20; // the reader's buffer

TEST(CadMemory, ALargeEntityTakesLittleMoreThanItsFileToReadAndPaint)
{
    struct Case {
        const char* what;
        QByteArray file;
        cad::EntityKind kind;
        uint32_t count; // of the polyline's vertices (the others keep theirs elsewhere)
    };
    const Case cases[] = {
        {"a polyline of 300,000 vertices", BigPolyline(300000), cad::EntityKind::Polyline, 300000},
        {"a spline of 200,000 control points", BigSpline(200000), cad::EntityKind::Spline, 0},
        {"a solid hatch of 100,000 line edges", BigHatch(100000), cad::EntityKind::Hatch, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cad::Drawing d;
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        const int64_t before = g_live.load();
        g_peak.store(before);
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(c.file, d, error)) << error.toStdString();
        const double peak = double(g_peak.load() - before);
        const int64_t held = g_live.load();
        g_peak.store(held);
        {
            QPainter p(&img);
            d.Draw(p, QRectF(0, 0, 400, 300), Qt::white);
        }
        const double paint = double(g_peak.load() - held);
        ASSERT_EQ(d.entities.size(), 1u);
        EXPECT_EQ(d.entities[0].kind, c.kind);
        if (c.kind == cad::EntityKind::Polyline) {
            EXPECT_EQ(d.entities[0].count, c.count);
        }
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += img.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(ink, 1000); // it was drawn
        // The model's arrays grow by doubling: at worst the old and the new array side by side,
        // three times what they hold at that moment; beside them the reader's block of the file.
        // Anything kept per vertex besides (a copy of the groups, a list of points) goes beyond.
        EXPECT_LE(peak, 3.0 * double(c.file.size()) + kReadBlock)
            << "peak " << peak << " bytes for a file of " << c.file.size();
        // The painter's own lists beside the drawing: a list of the device points of a hatch's
        // loop at most, never one of a curve's points.
        EXPECT_LE(paint, 0.5 * double(c.file.size())) << "paint " << paint << " bytes for a file of " << c.file.size();
    }
}

// A linetype that declares a billion dashes and holds two: the reader takes memory for the two,
// not for what the count promises.
TEST(CadMemory, ALinetypeDeclaringABillionDashesTakesMemoryForThoseItHolds)
{
    const QByteArray file = "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n  0\nLTYPE\n  2\nBILLION\n 73\n1000000000\n"
                            " 40\n0.75\n 49\n0.5\n 49\n-0.25\n  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                            "  0\nLINE\n  6\nBILLION\n 10\n0\n 20\n0\n 11\n100\n 21\n0\n  0\nENDSEC\n  0\nEOF\n";
    cad::Drawing d;
    const int64_t before = g_live.load();
    g_peak.store(before);
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(file, d, error)) << error.toStdString();
    const double peak = double(g_peak.load() - before);
    ASSERT_EQ(d.linetypes.size(), 1u);
    EXPECT_EQ(d.linetypes[0].pattern.elements.size(), 2u);
    EXPECT_LE(peak, kReadBlock + (1 << 20)) << "peak " << peak << " bytes";
}

long StatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The fill of a hatch of many edges: the peak of the process's memory while it is painted, the
// drawing read beforehand (Qt's own lists, which the count above does not see, are in it).
TEST(CadMemory, AFilledHatchOfManyEdgesIsPaintedWithoutCopiesOfItsLoop)
{
    const QByteArray file = BigHatch(300000);
    cad::Drawing d;
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(file, d, error));
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "no /proc/self/clear_refs";
    malloc_trim(0);
    const long before = StatusKb("VmRSS:");
    clear.write("5");
    clear.close();
    {
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 400, 300), Qt::white);
    }
    const double peak = double(StatusKb("VmHWM:") - before) * 1024;
    EXPECT_EQ(img.pixel(200, 150), qRgb(0, 0, 0) | 0xFF000000u); // filled (in black on white)
    // One list of its points on the device and Qt's outline of them take about the file again;
    // the loop as lists of points, a polygon and a path besides went to 1.7 times the file.
    EXPECT_LE(peak, 1.3 * double(file.size())) << "peak " << peak << " bytes for a file of " << file.size();
}

} // namespace
} // namespace rz
