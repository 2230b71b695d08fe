// Memory of the reader, the model and the painter for one large entity: a polyline of many
// vertices, a hatch bounded by many edges, a spline of many control points. The heap taken at
// the peak of reading such a drawing and painting it stays within a small multiple of the file,
// as a drawing of lines does: every allocation of this program is counted (the global operator
// new below), so that a temporary copy per vertex anywhere on the way shows. Qt's own lists
// come from malloc: a second count below takes every block of the heap. Both count what the
// code asks for, never the process's resident pages, so a sanitizer build (its shadow memory,
// red zones and quarantine) is held to the same bounds.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RZ_ASAN 1
#endif
#endif
#ifdef RZ_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cadfixture.h"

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

// Every block of the heap, whoever asks for it (Qt's lists, the painter's outlines): the
// allocator's own hooks in a sanitizer build, which keeps malloc to itself; else malloc and its
// kin replaced by the C library's own functions, counted.
std::atomic<int64_t> g_heapLive{0}, g_heapPeak{0};

void NoteHeap(int64_t delta)
{
    const int64_t now = g_heapLive.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

#ifdef RZ_ASAN
void OnMalloc(const volatile void*, size_t n) { NoteHeap(int64_t(n)); }
void OnFree(const volatile void* p) { NoteHeap(-int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(p)))); }
const int g_heapHooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif

} // namespace

#ifndef RZ_ASAN
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

static void* Counted(void* p)
{
    if (p)
        NoteHeap(int64_t(malloc_usable_size(p)));
    return p;
}

void* malloc(size_t n) noexcept { return Counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) noexcept { return Counted(__libc_calloc(n, size)); }
void* memalign(size_t align, size_t n) noexcept { return Counted(__libc_memalign(align, n)); }
void* aligned_alloc(size_t align, size_t n) noexcept { return Counted(__libc_memalign(align, n)); }
void* valloc(size_t n) noexcept { return Counted(__libc_valloc(n)); }
void* pvalloc(size_t n) noexcept { return Counted(__libc_pvalloc(n)); }
int posix_memalign(void** out, size_t align, size_t n) noexcept
{
    if (align < sizeof(void*) || (align & (align - 1)) != 0)
        return EINVAL;
    void* p = Counted(__libc_memalign(align, n));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) noexcept
{
    if (p)
        NoteHeap(-int64_t(malloc_usable_size(p)));
    __libc_free(p);
}
void* realloc(void* p, size_t n) noexcept
{
    const int64_t old = p ? int64_t(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q)
        NoteHeap(int64_t(malloc_usable_size(q)) - old);
    else if (p && n == 0)
        NoteHeap(-old);
    return q;
}
void* reallocarray(void* p, size_t n, size_t size) noexcept
{
    size_t bytes;
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, bytes);
}
}
#endif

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
    return QByteArray::number(int64_t(i) * 7919 % 1000 / 10.0, 'f', 1) + '\n';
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

// The peak of the heap while a drawing read beforehand is painted whole into a 400 x 300
// picture (`img`), above what was live when the paint began.
double HeapPeakOfPaint(const cad::Drawing& d, QImage& img)
{
    img = QImage(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    const int64_t before = g_heapLive.load();
    g_heapPeak.store(before);
    {
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 400, 300), Qt::white);
    }
    return double(g_heapPeak.load() - before);
}

// The fill of a hatch of many edges: the peak of the heap while it is painted, the drawing read
// beforehand (Qt's own lists and outlines, which the count of operator new does not see, are in
// it).
TEST(CadMemory, AFilledHatchOfManyEdgesIsPaintedWithoutCopiesOfItsLoop)
{
    const QByteArray file = BigHatch(300000);
    cad::Drawing d;
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(file, d, error));
    QImage img;
    const double peak = HeapPeakOfPaint(d, img);
    EXPECT_EQ(img.pixel(200, 150), qRgb(0, 0, 0) | 0xFF000000u); // filled (in black on white)
    EXPECT_GT(peak, 0.1 * double(file.size())); // the heap count sees the painter's lists
    // One list of its points on the device and Qt's outline of them take about the file again;
    // the loop as lists of points, a polygon and a path besides went to 1.7 times the file.
    EXPECT_LE(peak, 1.3 * double(file.size())) << "peak " << peak << " bytes for a file of " << file.size();
}

// A polyline of bulged vertices in a file as dense as one gets (whole numbers, a bulge each),
// or with its bulges from the middle on only.
QByteArray BulgedPolyline(int n, bool fromTheMiddle)
{
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n" + QByteArray::number(n) + "\n 70\n0\n";
    for (int i = 0; i < n; ++i) {
        f += " 10\n" + QByteArray::number(i % 97) + "\n 20\n" + QByteArray::number(i % 7) + "\n";
        if (!fromTheMiddle || i >= n / 2)
            f += i % 2 ? " 42\n1\n" : " 42\n-1\n";
    }
    return f + "  0\nENDSEC\n  0\nEOF\n";
}

// A solid hatch of n small squares in rows of 1,000, as polyline loops.
QByteArray SmallLoops(int n)
{
    QByteArray f = "  0\nSECTION\n  2\nENTITIES\n  0\nHATCH\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  2\nSOLID\n 70\n1\n"
                   " 71\n0\n 91\n"
        + QByteArray::number(n) + "\n";
    for (int i = 0; i < n; ++i) {
        const QByteArray x = QByteArray::number(i % 1000), y = QByteArray::number(i / 1000);
        f += " 92\n2\n 72\n0\n 73\n1\n 93\n4\n 10\n" + x + ".1\n 20\n" + y + ".1\n 10\n" + x + ".9\n 20\n" + y
            + ".1\n 10\n" + x + ".9\n 20\n" + y + ".9\n 10\n" + x + ".1\n 20\n" + y + ".9\n 97\n0\n";
    }
    return f + " 75\n0\n 76\n1\n 98\n0\n  0\nENDSEC\n  0\nEOF\n";
}

// The reader takes the room an entity's counts declare at once instead of growing its arrays
// by doubling as the groups come (the old array and the new side by side): every polyline,
// hatch and spline is read within twice its file, the reader's block of the file beside it.
// The files are of some 13 MB: from 16 MB on the reader also takes room for the entities such
// a file may hold (pages that are never written unless they are). The counts of the spline and
// of the small loops are a power of two and one: grown by doubling, their arrays would be twice
// as large as what they hold, beside the half as large they were copied from.
TEST(CadMemory, ALargeEntityIsReadWithinTwiceItsFile)
{
    struct Case {
        const char* what;
        QByteArray file;
    };
    const Case cases[] = {
        {"a polyline of 700,000 bulged vertices", BulgedPolyline(700000, false)},
        {"a polyline of 700,000 vertices bulged from the middle on", BulgedPolyline(700000, true)},
        {"a polyline of 700,000 vertices", BigPolyline(700000)},
        {"a spline of 262,145 control points", BigSpline(262145)},
        {"a solid hatch of 131,073 small loops", SmallLoops(131073)},
        {"a solid hatch of 125,000 small loops, half of them holes", test::SquaresWithHoles(250)},
        {"a solid hatch of 200,000 line edges", BigHatch(200000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cad::Drawing d;
        const int64_t before = g_heapLive.load();
        g_heapPeak.store(before);
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(c.file, d, error)) << error.toStdString();
        const double peak = double(g_heapPeak.load() - before);
        ASSERT_EQ(d.entities.size(), 1u);
        ASSERT_LT(c.file.size(), 16 << 20);
        EXPECT_LE(peak, 2.0 * double(c.file.size()) + kReadBlock)
            << "peak " << peak << " bytes for a file of " << c.file.size();
    }
}

// The fill of a hatch of many small loops takes memory of the device, not of its loops: the
// painter's heap at the peak for a hatch of N loops and of ten times as many, each within
// twice its file, and the larger no more than ten times the smaller (the loops as one path of
// device points, with Qt's outline of it, took four times the file).
TEST(CadMemory, AHatchOfManyLoopsIsFilledInMemoryOfTheDevice)
{
    double peaks[2] = {0, 0}, files[2] = {0, 0};
    const int sides[2] = {150, 474}; // 45,000 and 449,352 loops
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(sides[k]);
        const QByteArray file = test::SquaresWithHoles(sides[k]);
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(file, d, error));
        QImage img;
        peaks[k] = HeapPeakOfPaint(d, img);
        files[k] = double(file.size());
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += img.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(ink, 400 * 300 / 4); // drawn
        EXPECT_LE(peaks[k], 2.0 * files[k]) << "peak " << peaks[k] << " bytes for a file of " << files[k];
    }
    EXPECT_LE(peaks[1], 10.0 * peaks[0]) << peaks[0] << " then " << peaks[1];
}

// A polyline at the end of a file of 10.5 MB of comments that declares a million vertices and
// holds two: the whole file could hold what it declares (a vertex takes at least 10 bytes), the
// bytes after it cannot. The reader takes no room for the million.
TEST(CadMemory, ACountDeclaredAtTheEndOfALargeFileTakesRoomForWhatFollowsIt)
{
    const QByteArray comment = "999\n" + QByteArray(100, 'c') + '\n';
    QByteArray file;
    file.reserve(11 << 20);
    while (file.size() < (21 << 19))
        file += comment;
    file += "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n  8\n0\n 90\n1000000\n 70\n0\n"
            " 10\n0\n 20\n0\n 10\n100\n 20\n50\n  0\nENDSEC\n  0\nEOF\n";
    ASSERT_GE(file.size() / 10, 1000000);
    cad::Drawing d;
    const int64_t before = g_live.load();
    g_peak.store(before);
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(file, d, error)) << error.toStdString();
    const double peak = double(g_peak.load() - before);
    ASSERT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(d.entities[0].count, 2u);
    EXPECT_LE(peak, kReadBlock + (1 << 20)) << "peak " << peak << " bytes";
}

} // namespace
} // namespace rz
