// The DXF reader: the group-code tokenizer on ASCII and binary data (typed values, block
// boundaries, damaged starts and cut ends), the damaged files kept under fixtures/ (each opens
// or fails with the library's message, with memory in proportion to the file), a drawing cut at
// every byte, and each entity kind read with its values from ASCII and binary files alike.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/cadlib.h"
#include "cad/dxftokens.h"
#include "cadfixture.h"
#include "support/worktime.h"

namespace rz {
namespace {

using cad::DxfGroup;
using cad::DxfTokens;
using cad::DxfType;
using test::DxfWriter;

struct Tokenized {
    std::vector<DxfGroup> groups;
    std::vector<std::string> strings; // the string values, copied while they are valid
    bool failed = false, cut = false, binary = false;
    int64_t position = 0;
};

Tokenized Tokenize(const QByteArray& data)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    DxfTokens t(in);
    Tokenized r;
    DxfGroup g;
    while (t.Next(g)) {
        r.strings.emplace_back(g.s);
        g.s = {};
        r.groups.push_back(g);
    }
    r.failed = t.Failed();
    r.cut = t.Cut();
    r.binary = t.Binary();
    r.position = t.Position();
    return r;
}

// One group of each value type, written as ASCII and as binary DXF.
QByteArray EveryType(bool binary)
{
    DxfWriter w(binary);
    w.G(0, "SECTION");
    w.G(10, 198765.432);
    w.G(62, -7);
    w.G(90, 2000000000);
    w.G(290, 1);
    w.G(1, "지번 12");
    if (binary) {
        w.out += char(160 & 0xFF);
        w.out += char(160 >> 8);
        const qint64 big = 1234567890123LL;
        w.out.append(reinterpret_cast<const char*>(&big), 8);
        w.out += char(310 & 0xFF);
        w.out += char(310 >> 8);
        w.out += char(3);
        w.out += QByteArray("\x00\xFF\x10", 3);
    } else {
        w.G(160, "1234567890123");
        w.G(310, "00FF10");
    }
    w.G(0, "EOF");
    return w.out;
}

TEST(DxfTokens, ReadsEachValueTypeFromAsciiAndBinary)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const Tokenized r = Tokenize(EveryType(binary));
        EXPECT_EQ(r.binary, binary);
        EXPECT_FALSE(r.failed);
        EXPECT_FALSE(r.cut);
        ASSERT_EQ(r.groups.size(), 9u);
        EXPECT_EQ(r.strings[0], "SECTION");
        EXPECT_EQ(r.groups[1].type, DxfType::Double);
        EXPECT_EQ(r.groups[1].d, 198765.432); // the very double, not a float's neighbour
        EXPECT_EQ(r.groups[2].type, DxfType::Int16);
        EXPECT_EQ(r.groups[2].i, -7);
        EXPECT_EQ(r.groups[3].type, DxfType::Int32);
        EXPECT_EQ(r.groups[3].i, 2000000000);
        EXPECT_EQ(r.groups[4].type, DxfType::Flag);
        EXPECT_EQ(r.groups[4].i, 1);
        EXPECT_EQ(QString::fromStdString(r.strings[5]), QStringLiteral("지번 12"));
        EXPECT_EQ(r.groups[6].type, DxfType::Int64);
        EXPECT_EQ(r.groups[6].i, 1234567890123LL);
        EXPECT_EQ(r.groups[7].type, DxfType::Chunk);
        EXPECT_EQ(r.strings[7], binary ? std::string("\x00\xFF\x10", 3) : std::string("00FF10"));
        EXPECT_EQ(r.groups[8].code, 0);
        EXPECT_EQ(r.strings[8], "EOF");
    }
}

TEST(DxfTokens, AsciiLineEndsSpacesAndNumberForms)
{
    const Tokenized r = Tokenize("\xEF\xBB\xBF  0\r\nSECTION\r\n 10 \n +1.5e3 \n 70\n1.0\n  1\n  leading kept\n 40\n1e999\n"
                                 " 41\n-1e-999\n  0\nEOF");
    EXPECT_FALSE(r.failed);
    ASSERT_EQ(r.groups.size(), 7u);
    EXPECT_EQ(r.strings[0], "SECTION");
    EXPECT_EQ(r.groups[1].d, 1500.0);
    EXPECT_EQ(r.groups[2].i, 1);
    EXPECT_EQ(r.strings[3], "  leading kept");
    EXPECT_TRUE(std::isinf(r.groups[4].d));
    EXPECT_EQ(r.groups[5].d, 0.0);
    EXPECT_EQ(r.strings[6], "EOF"); // the last line without its line end
}

// Lines end in LF, CR LF, CR alone or CR CR LF as the systems that wrote the file have them:
// each gives the same groups, and a fault the same line.
TEST(DxfTokens, EveryLineEndReadsAlike)
{
    const auto ending = [](QByteArray text, const char* end) { return text.replace("\n", end); };
    const QByteArray groups("  0\nSECTION\n  2\nENTITIES\n 10\n1.5\n  1\n\n  1\ntext\n  0\nEOF\n");
    const QByteArray fault("  0\nSECTION\n 10\n1.5\n 20\nnone\n");
    const Tokenized lf = Tokenize(groups);
    ASSERT_FALSE(lf.failed);
    ASSERT_EQ(lf.groups.size(), 6u);
    EXPECT_EQ(lf.strings[3], ""); // an empty value is a line of its own
    for (const char* end : {"\r\n", "\r", "\r\r\n"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const Tokenized r = Tokenize(ending(groups, end));
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.strings, lf.strings);
        ASSERT_EQ(r.groups.size(), lf.groups.size());
        for (size_t i = 0; i < r.groups.size(); ++i) {
            EXPECT_EQ(r.groups[i].code, lf.groups[i].code);
            EXPECT_EQ(r.groups[i].d, lf.groups[i].d);
        }
        // Without the last line end; and a number that does not parse on line 6, as with LF.
        EXPECT_EQ(Tokenize(ending(groups, end).chopped(qsizetype(std::strlen(end)))).strings, lf.strings);
        const Tokenized bad = Tokenize(ending(fault, end));
        EXPECT_TRUE(bad.failed);
        EXPECT_EQ(bad.position, 6);
        EXPECT_EQ(bad.position, Tokenize(fault).position);
    }
}

// Decimals come out as the very double the C library's parse gives, in every form a writer
// uses (short, long, signed, without a digit on one side of the point); what is no number stops
// the stream.
TEST(DxfTokens, DecimalsReadAsTheGeneralParseReadsThem)
{
    const char* good[] = {"198765.432", "451234.567", "-0.0", "0.1", "0.3", "123456789012345", "1234567890123456",
                          "99999999999999.99", "999999999999999.9", "0.30000000000000004", ".5", "5.", "-.25",
                          "00012.5000", "1e5", "-2.5E-3", "  7.125  ", "+3.75", "1234.5678", "-98765.4321"};
    for (const char* text : good) {
        const Tokenized r = Tokenize(QByteArray(" 10\n") + text + "\n  0\nEOF\n");
        ASSERT_FALSE(r.failed) << text;
        ASSERT_EQ(r.groups.size(), 2u) << text;
        const double want = std::strtod(text, nullptr);
        EXPECT_EQ(r.groups[0].d, want) << text;
        EXPECT_EQ(std::signbit(r.groups[0].d), std::signbit(want)) << text;
    }
    for (const char* text : {"1.2.3", "-", ".", "12a", "--5", "1 2", "0x10"}) {
        const Tokenized r = Tokenize(QByteArray(" 10\n") + text + "\n  0\nEOF\n");
        EXPECT_TRUE(r.failed) << text;
        EXPECT_TRUE(r.groups.empty()) << text;
    }
    // Group codes between blanks and tabs; a blank inside the digits is no code.
    const Tokenized codes = Tokenize("\t 0\t\nSECTION\n010\n1\n  0 \r\nEOF\n");
    EXPECT_FALSE(codes.failed);
    ASSERT_EQ(codes.groups.size(), 3u);
    EXPECT_EQ(codes.groups[1].code, 10);
    EXPECT_TRUE(Tokenize("1 0\n1\n").failed);
}

// Groups across the reader's block boundary (4 MB): a long run of groups and one string value
// longer than a block come through whole, in both forms.
TEST(DxfTokens, GroupsAcrossBlockBoundaries)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        DxfWriter w(binary);
        w.G(0, "SECTION");
        const int n = 300000;
        for (int i = 0; i < n; ++i)
            w.G(10, double(i) + 0.25);
        const QByteArray longText(5 << 20, 'x');
        w.G(1, longText);
        w.G(0, "EOF");
        const Tokenized r = Tokenize(w.out);
        EXPECT_FALSE(r.failed);
        ASSERT_EQ(r.groups.size(), size_t(n + 3));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(r.groups[size_t(i) + 1].d, double(i) + 0.25) << i;
        EXPECT_EQ(r.strings[size_t(n) + 1].size(), size_t(longText.size()));
        EXPECT_EQ(r.strings[size_t(n) + 2], "EOF");
    }
}

TEST(DxfTokens, DamagedDataStopsTheStream)
{
    const QByteArray sentinel("AutoCAD Binary DXF\r\n\x1a\0", 22);
    struct Case {
        const char* what;
        QByteArray data;
        size_t groups;
        bool failed, cut;
    };
    const Case cases[] = {
        {"empty", "", 0, false, false},
        {"ascii value missing", "  0\nSECTION\n  2\n", 1, false, true},
        {"ascii number", " 10\nabc\n", 0, true, false},
        {"ascii empty number", " 10\n\n", 0, true, false},
        {"ascii code too large", "99999\nx\n", 0, true, false},
        {"ascii code 0xFFFF", "65535\nx\n", 0, true, false},
        {"ascii negative code", " -1\nx\n", 0, true, false},
        {"ascii code not a number", "SECTION\n  0\n", 0, true, false},
        {"ascii blank line inside", "  0\nSECTION\n\n  0\nEOF\n", 1, true, false},
        {"ascii blank lines at the end", "  0\nEOF\n\n\n", 1, false, false},
        {"sentinel only", sentinel, 0, false, false},
        {"sentinel cut", sentinel.left(20), 0, true, true},
        {"one byte after the sentinel", sentinel + '\0', 0, false, true},
        {"first code not 0", sentinel + QByteArray("\x05\x00SECTION\x00", 10), 0, true, false},
        {"code 0xFFFF", sentinel + QByteArray("\x00\x00SECTION\x00\xFF\xFFxx", 14), 1, true, false},
        {"string without its end", sentinel + QByteArray("\x00\x00SECTION\x00\x01\x00" "abc", 15), 1, false, true},
        {"double cut", sentinel + QByteArray("\x00\x00SECTION\x00\x0A\x00\x01\x02\x03", 15), 1, false, true},
        {"chunk longer than the data", sentinel + QByteArray("\x00\x00SECTION\x00\x36\x01\x09\x01", 14), 1, false, true},
        {"R12 one-byte codes, extended code", sentinel + QByteArray("\x00SECTION\x00\xFF\xE8\x03xd\x00", 15), 2, false, false},
        {"R12 extended code out of range", sentinel + QByteArray("\x00SECTION\x00\xFF\xFF\xFF", 12), 1, true, false},
    };
    for (const Case& c : cases) {
        const Tokenized r = Tokenize(c.data);
        EXPECT_EQ(r.groups.size(), c.groups) << c.what;
        EXPECT_EQ(r.failed, c.failed) << c.what;
        EXPECT_EQ(r.cut, c.cut) << c.what;
    }
    // The R12 form's extended code is read as a two-byte code.
    const Tokenized r12 = Tokenize(sentinel + QByteArray("\x00SECTION\x00\xFF\xE8\x03xd\x00", 15));
    ASSERT_EQ(r12.groups.size(), 2u);
    EXPECT_EQ(r12.groups[1].code, 1000);
    EXPECT_EQ(r12.strings[1], "xd");
    // The position of a fault: the line of an ASCII file.
    EXPECT_EQ(Tokenize("  0\nSECTION\n 10\n1.5\n 20\nx\n").position, 6);
}

// ---- the reader ------------------------------------------------------------------------------

QString Fixture(const char* name)
{
    return QStringLiteral(RZ_SOURCE_DIR "/tests/cad/fixtures/") + QLatin1String(name);
}

TEST(DxfRead, DamagedFilesOpenOrFailWithTheMessage)
{
    struct Case {
        const char* file;
        bool opens;
        std::function<void(const cad::Drawing&)> check;
    };
    const auto threeVertices = [](const cad::Drawing& d) {
        ASSERT_EQ(d.entities.size(), 1u);
        EXPECT_EQ(d.entities[0].count, 3u);
        EXPECT_EQ(d.coords.size(), 3u * ((d.entities[0].flags & cad::kBulged) ? 3 : 2));
        EXPECT_LT(d.MemoryBytes(), 4096u);
    };
    const Case cases[] = {
        {"binary-cut-after-sentinel.dxf", false, nullptr},
        {"binary-first-code-not-0.dxf", false, nullptr},
        {"binary-code-ffff.dxf", false, nullptr},
        {"lwpolyline-2000000000.dxf", true, threeVertices},
        {"lwpolyline-100000000.dxf", true, threeVertices},
        {"spline-fit-points-none.dxf", true, [](const cad::Drawing& d) { EXPECT_TRUE(d.entities.empty()); }},
        {"arc-start-1e20.dxf", true,
         [](const cad::Drawing& d) {
             ASSERT_EQ(d.arcs.size(), 1u);
             EXPECT_GE(d.arcs[0].a0, 0.0);
             EXPECT_LT(d.arcs[0].a0, 360.0);
             // The model keeps the end as start + sweep (0 < sweep <= 360): 90 in one turn.
             EXPECT_NEAR(std::fmod(d.arcs[0].a1, 360.0), 90.0, 1e-9);
             EXPECT_GT(d.arcs[0].a1, d.arcs[0].a0);
             EXPECT_LE(d.arcs[0].a1 - d.arcs[0].a0, 360.0);
         }},
        {"self-insert-array.dxf", true,
         [](const cad::Drawing& d) {
             ASSERT_EQ(d.inserts.size(), 2u);
             EXPECT_EQ(d.inserts[1].cols, 100);
             EXPECT_EQ(d.inserts[0].block, d.inserts[1].block);
         }},
        {"nested-arrays.dxf", true,
         [](const cad::Drawing& d) {
             ASSERT_EQ(d.inserts.size(), 2u);
             EXPECT_EQ(d.inserts[0].cols * d.inserts[0].rows, 90000);
             EXPECT_EQ(d.inserts[1].cols * d.inserts[1].rows, 90000);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = Fixture(c.file);
        ASSERT_TRUE(QFile::exists(path));
        cad::Drawing d;
        QString error;
        EXPECT_EQ(cad::ReadDxfFile(path, d, error), c.opens) << error.toStdString();
        if (c.check)
            c.check(d);
        // Through the library: a handle, or 0 and the message.
        const int h = CreateCAD(nullptr, path);
        EXPECT_EQ(h != 0, c.opens);
        if (h)
            CloseCAD(h);
        else
            EXPECT_TRUE(GetLastErrorCAD().contains(QStringLiteral("올바른 DXF 도면이 아닙니다"))) << GetLastErrorCAD().toStdString();
    }
}

// A block inserting itself in an array, and two nested arrays each under the per-insert cap:
// a paint stays within the drawing budget (the cell that reaches it is counted), and the one
// that reaches it says that it is incomplete.
TEST(DxfRead, ArraysOfArraysPaintWithinTheBudget)
{
    for (const char* file : {"self-insert-array.dxf", "nested-arrays.dxf"}) {
        SCOPED_TRACE(file);
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfFile(Fixture(file), d, error)) << error.toStdString();
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 200, 150), Qt::black);
        const cad::DrawStats& s = d.LastDraw();
        const cad::DrawBudget& b = d.Budget();
        EXPECT_LE(s.primitives, b.primitives + 1);
        EXPECT_LE(s.insertCells, b.insertCells + 1);
        EXPECT_EQ(s.incomplete, s.primitives > b.primitives || s.insertCells > b.insertCells);
    }
}

// Numbers at the ends of the doubles reach the painter's transforms and counts: a drawing whose
// height is 1e-310 beside a width of 1, a pattern whose lines are 1e-300 apart, a spline whose
// knots run to 1e308. Each is drawn as what it holds, on the device, at its place.
TEST(DxfRead, NumbersAtTheEndsOfTheDoublesDrawWhatTheDrawingHolds)
{
    struct Case {
        const char* file;
        int w, h;
        std::function<void(const QImage&)> check;
    };
    const auto ink = [](const QImage& img, int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); };
    const auto inkBox = [&](const QImage& img) {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (ink(img, x, y))
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    const Case cases[] = {
        // One line from (0, 0) to (1, 1e-310): a line across the middle of the picture.
        {"line-extent-1e-310.dxf", 200, 100,
         [&](const QImage& img) { EXPECT_EQ(inkBox(img), QRect(0, 50, 200, 1)); }},
        // A square of 10 hatched by lines closer than a pixel: a tone over all of it.
        {"hatch-spacing-1e-300.dxf", 100, 100,
         [&](const QImage& img) {
             EXPECT_EQ(inkBox(img), QRect(0, 0, 100, 100));
             for (int k = 5; k < 100; k += 10)
                 EXPECT_TRUE(ink(img, k, k) && ink(img, k, 99 - k)) << k;
         }},
        // A spline of degree 1 through (0, 0), (10, 10) and (20, 0), knots 0 0 8e307 1.6e308
        // 1.6e308: a roof whose apex is at the top middle of the picture.
        {"spline-knots-1e308.dxf", 200, 100,
         [&](const QImage& img) {
             EXPECT_EQ(inkBox(img).top(), 0);
             for (int x = 2; x < 95; x += 4) {
                 EXPECT_TRUE(ink(img, x, 99 - x) || ink(img, x, 100 - x)) << x;
                 EXPECT_TRUE(ink(img, 199 - x, 99 - x) || ink(img, 199 - x, 100 - x)) << x;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfFile(Fixture(c.file), d, error)) << error.toStdString();
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            d.Draw(p, QRectF(0, 0, c.w, c.h), Qt::white);
        }
        EXPECT_FALSE(d.LastDraw().incomplete);
        c.check(img);
    }
}

// The same drawing written with each line end opens as the same model, through the library
// as through the reader.
TEST(DxfRead, EveryLineEndOpensTheSameDrawing)
{
    const QByteArray lf = test::SmallDxf(true, 0, false);
    cad::Drawing want;
    QString error;
    ASSERT_TRUE(cad::ReadDxfData(lf, want, error)) << error.toStdString();
    ASSERT_EQ(want.entities.size(), 5u);
    QTemporaryDir dir;
    for (const char* end : {"\r\n", "\r", "\r\r\n"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        const QByteArray data = QByteArray(lf).replace("\n", end);
        cad::Drawing d;
        ASSERT_TRUE(cad::ReadDxfData(data, d, error)) << error.toStdString();
        ASSERT_EQ(d.layers.size(), want.layers.size());
        for (size_t i = 0; i < d.layers.size(); ++i) {
            EXPECT_EQ(d.layers[i].name, want.layers[i].name);
            EXPECT_EQ(d.layers[i].color, want.layers[i].color);
        }
        ASSERT_EQ(d.entities.size(), want.entities.size());
        for (size_t i = 0; i < d.entities.size(); ++i) {
            const cad::Entity &a = d.entities[i], &b = want.entities[i];
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.layer, b.layer);
            EXPECT_EQ(std::tie(a.bx0, a.by0, a.bx1, a.by1), std::tie(b.bx0, b.by0, b.bx1, b.by1)) << i;
        }
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_EQ(d.texts[0].text, want.texts[0].text);
        EXPECT_EQ(d.blocks.size(), want.blocks.size());
        const QString path = dir.filePath(QStringLiteral("drawing%1.dxf").arg(int(std::strlen(end)) * 10 + end[1]));
        ASSERT_TRUE(test::WriteFile(path, data));
        const int h = CreateCAD(nullptr, path);
        EXPECT_NE(h, 0) << GetLastErrorCAD().toStdString();
        EXPECT_EQ(CADLayerCount(h), int(want.layers.size()));
        CloseCAD(h);
    }
}

// Layers, blocks and blocks looked up by inserts are found by hash: the names an open hashes and
// compares grow with the file, not with the square of its names. Counted (the tables' own count)
// for 7,000 and for 70,000 names, ten times the file, where the list search the tables replaced
// compared some 2 billion names at 70,000 layers; a count is the same on a loaded machine and in
// a sanitizer build, and bench_cad --names prints the seconds. Each name is at its index, and
// layers beyond the table's 65,535 go to the first.
TEST(DxfRead, ManyNamesOpenWithWorkInProportionToTheFile)
{
    using test::ManyNames;
    constexpr int kNames = 70000;
    for (const ManyNames shape : {ManyNames::Layers, ManyNames::Blocks, ManyNames::MissingInserts}) {
        SCOPED_TRACE(int(shape));
        const QByteArray data = test::ManyNamesDxf(shape, kNames);
        uint64_t smallWork = cad::nameProbes;
        {
            cad::Drawing small;
            QString error;
            ASSERT_TRUE(cad::ReadDxfData(test::ManyNamesDxf(shape, kNames / 10), small, error)) << error.toStdString();
        }
        smallWork = cad::nameProbes - smallWork;
        uint64_t work = cad::nameProbes;
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(data, d, error)) << error.toStdString();
        work = cad::nameProbes - work;
        EXPECT_GE(smallWork, uint64_t(kNames / 10)); // every entity's layer or insert's block is looked up
        EXPECT_LT(double(work), test::kLinearGrowthBound * double(smallWork))
            << kNames / 10 << " names: " << smallWork << " probes, " << kNames << " names: " << work;
        switch (shape) {
        case ManyNames::Layers:
            // As many as an entity can name; the rest go to the first.
            ASSERT_EQ(d.layers.size(), size_t(cad::kMaxLayers));
            EXPECT_EQ(d.entities.size(), size_t(kNames));
            EXPECT_EQ(d.FindLayer(QStringLiteral("L065534")), 65534);
            EXPECT_EQ(d.layers[d.entities[65534].layer].name, QStringLiteral("L065534"));
            EXPECT_EQ(d.layers[12345].color, 1 + 12345 % 255);
            EXPECT_EQ(d.FindLayer(QStringLiteral("l065534")), -1); // names as written
            EXPECT_EQ(d.FindLayer(QStringLiteral("L069999")), -1);
            EXPECT_EQ(d.entities[69999].layer, 0);
            break;
        case ManyNames::Blocks:
            ASSERT_EQ(d.blocks.size(), size_t(kNames));
            EXPECT_EQ(d.FindBlock(QStringLiteral("B054321")), 54321);
            EXPECT_EQ(d.blocks[54321].entities.size(), 1u);
            break;
        case ManyNames::MissingInserts:
            ASSERT_EQ(d.blocks.size(), size_t(kNames));
            ASSERT_EQ(d.inserts.size(), size_t(kNames));
            EXPECT_EQ(d.inserts[kNames - 1].block, d.FindBlock(QStringLiteral("M069999")));
            EXPECT_EQ(d.FindBlock(QStringLiteral("M069999")), kNames - 1);
            EXPECT_TRUE(d.blocks[size_t(kNames - 1)].entities.empty());
            break;
        }
    }
}

// An array of 400 x 400 copies of a small block (a file of a few hundred bytes): the rows of
// cells the budget of a draw takes are drawn from the first on, and the draw says it is
// incomplete. The same array with no step between its copies is one copy, drawn whole.
TEST(DxfRead, AnArrayBeyondTheBudgetIsDrawnAsFarAsItGoesAndSaysSo)
{
    const auto ink = [](const QImage& img, const QRect& area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += img.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    };
    const auto draw = [](const cad::Drawing& d) {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 400, 400), Qt::white);
        return img;
    };
    {
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfFile(Fixture("insert-array-400x400.dxf"), d, error)) << error.toStdString();
        ASSERT_EQ(d.inserts.size(), 1u);
        EXPECT_EQ(d.inserts[0].cols, 400);
        EXPECT_EQ(d.inserts[0].rows, 400);
        // Cells 2 units apart, two to a pixel's width: cell (c, r) at x = c, y = 399 - r.
        const QImage img = draw(d);
        const cad::DrawStats& s = d.LastDraw();
        const size_t budget = d.Budget().insertCells;
        ASSERT_LT(budget, 400u * 400u);
        EXPECT_TRUE(s.incomplete);
        EXPECT_EQ(s.insertCells, budget + 1);
        const int rowsDrawn = int(budget / 400); // the cell that reached the budget is not drawn
        EXPECT_EQ(ink(img, QRect(0, 400 - rowsDrawn, 400, rowsDrawn)), 400 * rowsDrawn);
        EXPECT_EQ(ink(img, QRect(0, 0, 400, 399 - rowsDrawn)), 0);
    }
    {
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfFile(Fixture("insert-array-spacing-0.dxf"), d, error)) << error.toStdString();
        ASSERT_EQ(d.inserts.size(), 1u);
        EXPECT_EQ(d.inserts[0].cols * d.inserts[0].rows, 1);
        const QImage img = draw(d);
        EXPECT_FALSE(d.LastDraw().incomplete);
        EXPECT_EQ(d.LastDraw().insertCells, 1u);
        EXPECT_GT(ink(img, QRect(195, 195, 10, 10)), 5); // the one line, (0, 0) to (1, 1), fills the picture
    }
}

// The drawing cut after every byte, ASCII and binary: each piece opens with at most the whole's
// entities, or fails with the message; none crashes, none reads past its end.
TEST(DxfRead, ADrawingCutAnywhereOpensWhatItHasOrFails)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        const QByteArray whole = test::SmallDxf(true, 0, binary);
        cad::Drawing full;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(whole, full, error)) << error.toStdString();
        ASSERT_EQ(full.entities.size(), 5u);
        int opened = 0;
        for (qsizetype n = 0; n < whole.size(); ++n) {
            cad::Drawing d;
            // A copy of exactly n bytes, so that a read past the end would touch foreign memory.
            const QByteArray piece(whole.constData(), n);
            if (cad::ReadDxfData(piece, d, error)) {
                ++opened;
                EXPECT_LE(d.entities.size(), full.entities.size()) << n;
            } else {
                EXPECT_TRUE(error.contains(QStringLiteral("올바른 DXF 도면이 아닙니다"))) << n;
            }
        }
        EXPECT_GT(opened, whole.size() / 2);
    }
}

// One drawing with every entity kind the reader takes, written as ASCII and as binary DXF.
QByteArray EveryKind(bool binary)
{
    DxfWriter w(binary);
    const auto section = [&](const char* name) {
        w.G(0, "SECTION");
        w.G(2, name);
    };
    section("TABLES");
    w.G(0, "TABLE");
    w.G(2, "LAYER");
    const std::tuple<const char*, int, int> layers[] = {{"0", 7, 0}, {"RED", 1, 0}, {"OFF", -3, 0}, {"FROZEN", 4, 1}};
    for (const auto& [name, color, flags] : layers) {
        w.G(0, "LAYER");
        w.G(2, name);
        w.G(70, flags);
        w.G(62, color);
    }
    w.G(0, "ENDTAB");
    w.G(0, "ENDSEC");
    section("BLOCKS");
    w.G(0, "BLOCK");
    w.G(2, "*D1");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(0, "LINE");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(11, 10.0);
    w.G(21, 0.0);
    w.G(0, "ENDBLK");
    w.G(0, "ENDSEC");
    section("ENTITIES");
    w.G(0, "POINT"); // 0
    w.G(8, "RED");
    w.G(10, 198765.432);
    w.G(20, 451234.567);
    w.G(0, "TEXT"); // 1
    w.G(8, "0");
    w.G(10, 1.0);
    w.G(20, 2.0);
    w.G(40, 2.5);
    w.G(1, "T");
    w.G(50, 30.0);
    w.G(72, 4);
    w.G(11, 5.0);
    w.G(21, 6.0);
    w.G(73, 2);
    w.G(0, "MTEXT"); // 2
    w.G(8, "0");
    w.G(10, 3.0);
    w.G(20, 4.0);
    w.G(40, 2.0);
    w.G(71, 5);
    w.G(3, "{\\C1;red}");
    w.G(1, "\\Pnext");
    w.G(0, "SOLID"); // 3
    w.G(8, "0");
    const double corners[4][2] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}};
    for (int i = 0; i < 4; ++i) {
        w.G(10 + i, corners[i][0]);
        w.G(20 + i, corners[i][1]);
    }
    w.G(0, "SPLINE"); // 4
    w.G(8, "0");
    w.G(70, 8);
    w.G(71, 2);
    w.G(72, 6);
    w.G(73, 3);
    w.G(74, 2000000000); // declared, none listed
    for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
        w.G(40, k);
    w.G(41, 1.0);
    w.G(41, 0.5);
    w.G(41, 1.0);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {5.0, 5.0}, {10.0, 0.0}}) {
        w.G(10, x);
        w.G(20, y);
    }
    w.G(0, "HATCH"); // 5
    w.G(8, "0");
    w.G(2, "ANSI31");
    w.G(70, 0);
    w.G(91, 2);
    w.G(92, 2); // a polyline path with a bulge
    w.G(72, 1);
    w.G(73, 1);
    w.G(93, 3);
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(42, 0.5);
    w.G(10, 4.0);
    w.G(20, 0.0);
    w.G(42, 0.0);
    w.G(10, 4.0);
    w.G(20, 4.0);
    w.G(42, 0.0);
    w.G(97, 0);
    w.G(92, 1); // an edge path: a line and an arc
    w.G(93, 2);
    w.G(72, 1);
    w.G(10, 10.0);
    w.G(20, 0.0);
    w.G(11, 14.0);
    w.G(21, 0.0);
    w.G(72, 2);
    w.G(10, 12.0);
    w.G(20, 0.0);
    w.G(40, 2.0);
    w.G(50, 0.0);
    w.G(51, 180.0);
    w.G(73, 1);
    w.G(97, 1);
    w.G(330, "1F");
    w.G(75, 0);
    w.G(76, 1);
    w.G(52, 0.0);
    w.G(41, 1.0);
    w.G(77, 0);
    w.G(78, 1);
    w.G(53, 45.0);
    w.G(43, 0.0);
    w.G(44, 0.0);
    w.G(45, -2.0);
    w.G(46, 2.0);
    w.G(79, 2);
    w.G(49, 3.0);
    w.G(49, -1.0);
    w.G(98, 0);
    w.G(0, "DIMENSION"); // 6
    w.G(8, "RED");
    w.G(2, "*D1");
    w.G(0, "LINE"); // 7
    w.G(8, "OFF");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(11, 1.0);
    w.G(21, 1.0);
    w.G(0, "LWPOLYLINE"); // 8
    w.G(8, "0");
    w.G(90, 1000000);
    w.G(70, 1);
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(42, 0.25);
    w.G(10, 3.0);
    w.G(20, 1.0);
    w.G(0, "POLYLINE"); // 9
    w.G(8, "0");
    w.G(70, 0);
    w.G(0, "VERTEX");
    w.G(10, 1.0);
    w.G(20, 2.0);
    w.G(42, -0.5);
    w.G(0, "VERTEX");
    w.G(10, 3.0);
    w.G(20, 4.0);
    w.G(0, "SEQEND");
    w.G(0, "ARC"); // 10: mirrored by its extrusion
    w.G(8, "0");
    w.G(10, 5.0);
    w.G(20, 6.0);
    w.G(40, 2.0);
    w.G(50, 10.0);
    w.G(51, 100.0);
    w.G(230, -1.0);
    w.G(0, "ELLIPSE"); // 11
    w.G(8, "0");
    w.G(10, 1.0);
    w.G(20, 1.0);
    w.G(11, 0.0);
    w.G(21, 4.0);
    w.G(40, 0.5);
    w.G(41, 0.0);
    w.G(42, 3.14159265358979323846);
    w.G(0, "INSERT"); // 12, with one visible and one invisible attribute (13)
    w.G(8, "0");
    w.G(66, 1);
    w.G(2, "*D1");
    w.G(10, 100.0);
    w.G(20, 200.0);
    w.G(41, 2.0);
    w.G(42, 2.0);
    w.G(50, 90.0);
    w.G(70, 3);
    w.G(71, 2);
    w.G(44, 5.0);
    w.G(45, 6.0);
    w.G(0, "ATTRIB");
    w.G(10, 7.0);
    w.G(20, 8.0);
    w.G(40, 1.0);
    w.G(1, "A1");
    w.G(70, 0);
    w.G(0, "ATTRIB");
    w.G(10, 7.0);
    w.G(20, 9.0);
    w.G(40, 1.0);
    w.G(1, "hidden");
    w.G(70, 1);
    w.G(0, "SEQEND");
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

TEST(DxfRead, EachEntityKindIsReadWithItsValuesFromAsciiAndBinary)
{
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(EveryKind(binary), d, error)) << error.toStdString();
        ASSERT_EQ(d.entities.size(), 14u);
        // Layers with their colours; OFF and FROZEN start hidden.
        ASSERT_EQ(d.layers.size(), 4u);
        EXPECT_EQ(d.layers[1].color, 1);
        EXPECT_TRUE(d.layers[1].visible);
        EXPECT_EQ(d.layers[2].color, 3);
        EXPECT_FALSE(d.layers[2].visible);
        EXPECT_EQ(d.layers[3].color, 4);
        EXPECT_FALSE(d.layers[3].visible);
        EXPECT_EQ(d.entities[7].layer, 2);
        // The point at national grid coordinates, to the millimetre and finer.
        const cad::Entity& point = d.entities[0];
        EXPECT_EQ(point.kind, cad::EntityKind::Point);
        EXPECT_NEAR(point.bx0, 198765.432, 1e-6);
        EXPECT_NEAR(point.by0, 451234.567, 1e-6);
        TFRect e;
        const QString path = QDir::temp().filePath(QStringLiteral("rz-dxfread-grid.dxf"));
        ASSERT_TRUE(test::WriteFile(path, EveryKind(binary)));
        const int h = CreateCAD(nullptr, path);
        ASSERT_NE(h, 0);
        ASSERT_TRUE(GetExtentsCAD(h, e));
        EXPECT_NEAR(e.Right, 198765.432, 1e-6);
        EXPECT_NEAR(e.Top, 451234.567, 1e-6);
        CloseCAD(h);
        QFile::remove(path);
        // TEXT: both points and the alignment as the file has them.
        ASSERT_EQ(d.entities[1].kind, cad::EntityKind::Text);
        const cad::Text& t = d.texts[d.entities[1].data];
        EXPECT_EQ(t.x, 1.0);
        EXPECT_EQ(t.y, 2.0);
        EXPECT_TRUE(t.hasSecond);
        EXPECT_EQ(t.ax, 5.0);
        EXPECT_EQ(t.ay, 6.0);
        EXPECT_EQ(t.hjust, 4);
        EXPECT_EQ(t.vjust, 2);
        EXPECT_EQ(t.rotation, 30.0);
        // MTEXT: attachment and the colour run of \C1.
        const cad::Text& m = d.texts[d.entities[2].data];
        EXPECT_EQ(m.attach, 5);
        EXPECT_EQ(m.text, QStringLiteral("red\nnext"));
        ASSERT_FALSE(m.runs.empty());
        EXPECT_EQ(m.runs[0].aci, 1);
        // SOLID: filled, four corners.
        EXPECT_EQ(d.entities[3].kind, cad::EntityKind::Solid);
        EXPECT_EQ(d.entities[3].bx1, 4.0);
        EXPECT_EQ(d.entities[3].by1, 3.0);
        // SPLINE: degree, knots, weights and control points as listed; no fit points.
        ASSERT_EQ(d.entities[4].kind, cad::EntityKind::Spline);
        const cad::Spline& sp = d.splines[d.entities[4].data];
        EXPECT_EQ(sp.degree, 2);
        EXPECT_EQ(sp.knots, (std::vector<double>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(sp.weights, (std::vector<double>{1, 0.5, 1}));
        ASSERT_EQ(sp.control.size(), 3u);
        EXPECT_EQ(sp.control[1].x, 5.0);
        EXPECT_TRUE(sp.fit.empty());
        // HATCH: the polyline path with its bulge, the edge path, the pattern line.
        ASSERT_EQ(d.entities[5].kind, cad::EntityKind::Hatch);
        const cad::Hatch ha = d.HatchAt(d.entities[5].data);
        EXPECT_FALSE(ha.solid);
        ASSERT_EQ(ha.loops.size(), 2u);
        EXPECT_TRUE(ha.loops[0].isPolyline);
        ASSERT_EQ(ha.loops[0].polyline.size(), 3u);
        EXPECT_EQ(ha.loops[0].polyline[0].bulge, 0.5);
        EXPECT_EQ(ha.loops[0].polyline[2].y, 4.0);
        ASSERT_EQ(ha.loops[1].edges.size(), 2u);
        EXPECT_EQ(ha.loops[1].edges[0].kind, cad::HatchEdge::Line);
        EXPECT_EQ(ha.loops[1].edges[0].x1, 14.0);
        EXPECT_EQ(ha.loops[1].edges[1].kind, cad::HatchEdge::CircularArc);
        EXPECT_EQ(ha.loops[1].edges[1].r, 2.0);
        EXPECT_EQ(ha.loops[1].edges[1].a1, 180.0);
        ASSERT_EQ(ha.pattern.size(), 1u);
        EXPECT_EQ(ha.pattern[0].angle, 45.0);
        EXPECT_EQ(ha.pattern[0].dy, 2.0);
        EXPECT_EQ(ha.pattern[0].dashes, (std::vector<double>{3, -1}));
        // DIMENSION: its block, inserted where it stands.
        ASSERT_EQ(d.entities[6].kind, cad::EntityKind::Insert);
        const cad::Insert& dim = d.inserts[d.entities[6].data];
        EXPECT_EQ(d.blocks[size_t(dim.block)].name, QStringLiteral("*D1"));
        EXPECT_TRUE(dim.m.isIdentity());
        EXPECT_EQ(d.entities[6].bx1, 10.0);
        // LWPOLYLINE: the two vertices listed (not the million declared), bulge, closed.
        const cad::Entity& lw = d.entities[8];
        ASSERT_EQ(lw.kind, cad::EntityKind::Polyline);
        ASSERT_EQ(lw.count, 2u);
        EXPECT_TRUE(lw.flags & cad::kClosed);
        EXPECT_EQ(d.VertexAt(lw, 0).bulge, 0.25);
        EXPECT_EQ(d.VertexAt(lw, 1).x, 3.0);
        // POLYLINE and its VERTEX entities.
        const cad::Entity& pl = d.entities[9];
        ASSERT_EQ(pl.kind, cad::EntityKind::Polyline);
        ASSERT_EQ(pl.count, 2u);
        EXPECT_FALSE(pl.flags & cad::kClosed);
        EXPECT_EQ(d.VertexAt(pl, 0).bulge, -0.5);
        EXPECT_EQ(d.VertexAt(pl, 1).y, 4.0);
        // ARC under a downward extrusion: mirrored in x.
        const cad::Arc& arc = d.arcs[d.entities[10].data];
        EXPECT_EQ(arc.cx, -5.0);
        EXPECT_EQ(arc.cy, 6.0);
        EXPECT_EQ(arc.a0, 80.0);
        EXPECT_EQ(arc.a1, 170.0);
        // ELLIPSE: major axis length and direction, ratio, parameters in degrees.
        const cad::Arc& el = d.arcs[d.entities[11].data];
        EXPECT_EQ(el.r, 4.0);
        EXPECT_EQ(el.ratio, 0.5);
        EXPECT_DOUBLE_EQ(el.rot, 90.0);
        EXPECT_NEAR(el.a1, 180.0, 1e-4); // the ASCII form keeps six decimals
        // INSERT: the array and the block placed; the visible attribute as a text.
        ASSERT_EQ(d.entities[12].kind, cad::EntityKind::Insert);
        const cad::Insert& ins = d.inserts[d.entities[12].data];
        EXPECT_EQ(ins.cols, 3);
        EXPECT_EQ(ins.rows, 2);
        EXPECT_NEAR(ins.colDy, 5.0, 1e-12);
        EXPECT_NEAR(ins.rowDx, -6.0, 1e-12);
        const QPointF end = ins.m.map(QPointF(10, 0)); // the block line's end, turned and doubled
        EXPECT_NEAR(end.x(), 100.0, 1e-9);
        EXPECT_NEAR(end.y(), 220.0, 1e-9);
        ASSERT_EQ(d.entities[13].kind, cad::EntityKind::Text);
        EXPECT_EQ(d.texts[d.entities[13].data].text, QStringLiteral("A1"));
    }
}

cad::Drawing ReadOrFail(const QByteArray& data)
{
    cad::Drawing d;
    QString error;
    EXPECT_TRUE(cad::ReadDxfData(data, d, error)) << error.toStdString();
    return d;
}

// The header's version and code page decide how the bytes of a text are read: a drawing of
// version 2007 or later is UTF-8 whatever its code page; an older one in code page 949 is CP949
// even where its bytes would also be UTF-8 (C7 A1: "퐈" in CP949, "ǡ" in UTF-8).
TEST(DxfRead, TheHeaderDecidesHowTextsAreDecoded)
{
    struct Case {
        const char* version;
        const char* codepage;
        const char16_t* text;
    };
    const Case cases[] = {{"AC1015", "ANSI_949", u"\uD408"}, {"AC1021", "ANSI_949", u"\u01E1"}, {"AC1015", "ANSI_1252", u"\u01E1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.codepage);
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "HEADER");
        w.G(9, "$ACADVER");
        w.G(1, c.version);
        w.G(9, "$DWGCODEPAGE");
        w.G(3, c.codepage);
        w.G(0, "ENDSEC");
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        w.G(0, "TEXT");
        w.G(10, 0.0);
        w.G(20, 0.0);
        w.G(40, 1.0);
        w.G(1, "\xC7\xA1");
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        const cad::Drawing d = ReadOrFail(w.out);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_EQ(d.texts[0].text, QString::fromUtf16(c.text));
    }
}

// Sections and blocks end at their markers, or at the next one where a marker is missing: a
// comment before the first section, a table not closed, a block not closed and one named by
// its group 3 alone, entities outside any section or block and a section after the end.
TEST(DxfRead, SectionsAndBlocksEndAtTheirMarkersOrTheNext)
{
    DxfWriter w;
    const auto line = [&](const char* layer, double x) {
        w.G(0, "LINE");
        w.G(8, layer);
        w.G(10, x);
        w.G(20, 0.0);
        w.G(11, x + 1);
        w.G(21, 1.0);
    };
    w.G(999, "written by hand");
    w.G(0, "SECTION");
    w.G(2, "TABLES");
    w.G(0, "TABLE");
    w.G(2, "LAYER");
    w.G(0, "LAYER");
    w.G(2, "RED");
    w.G(62, 1);
    w.G(0, "ENDTAB"); // no ENDSEC
    w.G(0, "SECTION");
    w.G(2, "BLOCKS");
    w.G(0, "BLOCK");
    w.G(2, "");
    w.G(3, "BY3");
    w.G(10, 5.0);
    w.G(20, 2.0);
    line("0", 5); // no ENDBLK
    w.G(0, "BLOCK");
    w.G(2, "B2");
    line("0", 0);
    w.G(0, "ENDBLK");
    line("0", 9); // outside any block
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    w.G(0, "INSERT");
    w.G(2, "BY3");
    w.G(10, 0.0);
    w.G(20, 0.0);
    line("RED", 1);
    w.G(0, "ENDSEC");
    line("STRAY", 2); // outside any section
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    line("0", 3); // no ENDSEC
    w.G(0, "EOF");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    line("AFTER", 4);
    w.G(0, "ENDSEC");
    const cad::Drawing d = ReadOrFail(w.out);
    ASSERT_EQ(d.entities.size(), 3u);
    EXPECT_EQ(d.entities[0].kind, cad::EntityKind::Insert);
    EXPECT_EQ(d.entities[1].bx0, 1.0);
    EXPECT_EQ(d.entities[2].bx0, 3.0);
    EXPECT_EQ(d.FindLayer(QStringLiteral("STRAY")), -1);
    EXPECT_EQ(d.FindLayer(QStringLiteral("AFTER")), -1);
    ASSERT_GE(d.FindLayer(QStringLiteral("RED")), 0);
    EXPECT_EQ(d.layers[size_t(d.FindLayer(QStringLiteral("RED")))].color, 1);
    const int by3 = d.FindBlock(QStringLiteral("BY3")), b2 = d.FindBlock(QStringLiteral("B2"));
    ASSERT_GE(by3, 0);
    ASSERT_GE(b2, 0);
    EXPECT_EQ(d.blocks[size_t(by3)].entities.size(), 1u);
    EXPECT_EQ(d.blocks[size_t(b2)].entities.size(), 1u);
    // The block's base point lands on the insertion point.
    const cad::Insert& ins = d.inserts[d.entities[0].data];
    EXPECT_EQ(ins.block, by3);
    EXPECT_EQ(ins.m.map(QPointF(5, 2)), QPointF(0, 0));
}

// Which POLYLINE entities and VERTEX records are drawn: a spline-fit polyline by its fitted
// vertices (not its frame), no polygon or polyface mesh, no face record; a 3D polyline's
// vertices are the world's whatever its extrusion, a 2D one's lie in its plane at its
// elevation (extrusion 0.6, 0, 0.8 puts elevation 10 at 6, 0 in plan).
TEST(DxfRead, PolylinesDrawTheirVerticesByTheirFlags)
{
    struct Case {
        const char* name;
        int flags;
        std::vector<int> vertexFlags;
        double nx, nz, elevation;
        std::vector<double> xs; // of the vertices drawn; none: no entity
    };
    const Case cases[] = {
        {"spline fit", 4, {16, 8, 16, 8}, 0, 1, 0, {1, 3}},
        {"polygon mesh", 16, {64, 64}, 0, 1, 0, {}},
        {"polyface mesh", 64, {192, 192, 128}, 0, 1, 0, {}},
        {"face record", 0, {0, 128, 192}, 0, 1, 0, {0, 2}},
        {"3D under a downward extrusion", 8, {32, 32}, 0, -1, 0, {0, 1}},
        {"2D under a downward extrusion", 0, {0, 0}, 0, -1, 0, {0, -1}},
        {"2D raised in a leaning plane", 0, {0}, 0.6, 0.8, 10, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        w.G(0, "POLYLINE");
        w.G(70, c.flags);
        w.G(10, 0.0);
        w.G(20, 0.0);
        w.G(30, c.elevation);
        w.G(210, c.nx);
        w.G(220, 0.0);
        w.G(230, c.nz);
        for (size_t i = 0; i < c.vertexFlags.size(); ++i) {
            w.G(0, "VERTEX");
            w.G(10, double(i));
            w.G(20, 0.0);
            w.G(70, c.vertexFlags[i]);
        }
        w.G(0, "SEQEND");
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        const cad::Drawing d = ReadOrFail(w.out);
        if (c.xs.empty()) {
            EXPECT_TRUE(d.entities.empty());
            continue;
        }
        ASSERT_EQ(d.entities.size(), 1u);
        ASSERT_EQ(d.entities[0].count, c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_NEAR(d.VertexAt(d.entities[0], uint32_t(i)).x, c.xs[i], 1e-9) << i;
    }
}

// Groups the pictures do not show: a SOLID of three corners (no fourth: the third again), a
// hatch path that lists its source objects before the next path, pattern dashes listed without
// their count, and the elevation of each kind, which makes a drawing 3D (its depth is reported).
TEST(DxfRead, ThreeCornerSolidsHatchSourcesDashesAndElevations)
{
    {
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        w.G(0, "SOLID");
        const double corners[3][2] = {{0, 0}, {4, 0}, {2, 3}};
        for (int i = 0; i < 3; ++i) {
            w.G(10 + i, corners[i][0]);
            w.G(20 + i, corners[i][1]);
        }
        w.G(0, "HATCH");
        w.G(70, 0);
        w.G(91, 2);
        for (double x : {0.0, 10.0}) {
            w.G(92, 2);
            w.G(72, 0);
            w.G(73, 1);
            w.G(93, 3);
            for (const auto& [px, py] : {std::pair{x, 0.0}, {x + 4, 0.0}, {x + 4, 4.0}}) {
                w.G(10, px);
                w.G(20, py);
            }
            w.G(97, 1);
            w.G(330, "2A");
        }
        w.G(75, 0);
        w.G(76, 1);
        w.G(78, 1);
        w.G(53, 0.0);
        w.G(43, 0.0);
        w.G(44, 0.0);
        w.G(45, 0.0);
        w.G(46, 1.0);
        w.G(49, 2.0);
        w.G(49, -1.0);
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        const cad::Drawing d = ReadOrFail(w.out);
        ASSERT_EQ(d.entities.size(), 2u);
        const cad::Entity& solid = d.entities[0];
        ASSERT_EQ(solid.count, 4u); // outline 1, 2, 4, 3
        EXPECT_EQ(d.VertexAt(solid, 2).x, 2.0);
        EXPECT_EQ(d.VertexAt(solid, 2).y, 3.0);
        const cad::Hatch h = d.HatchAt(d.entities[1].data);
        ASSERT_EQ(h.loops.size(), 2u);
        EXPECT_EQ(h.loops[1].polyline[0].x, 10.0);
        ASSERT_EQ(h.pattern.size(), 1u);
        EXPECT_EQ(h.pattern[0].dashes, (std::vector<double>{2, -1}));
    }
    struct Case {
        const char* kind;
        std::vector<std::pair<int, double>> groups;
    };
    const Case cases[] = {
        {"LINE", {{10, 0}, {20, 0}, {30, 7}, {11, 1}, {21, 1}, {31, 0}}},
        {"LINE", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 1}, {31, 7}}},
        {"POINT", {{10, 1}, {20, 1}, {30, 7}}},
        {"CIRCLE", {{10, 1}, {20, 1}, {30, 7}, {40, 1}}},
        {"ELLIPSE", {{10, 1}, {20, 1}, {30, 7}, {11, 1}, {21, 0}, {40, 0.5}}},
        {"LWPOLYLINE", {{38, 7}, {10, 0}, {20, 0}, {10, 1}, {20, 1}}},
        {"SOLID", {{10, 0}, {20, 0}, {30, 0}, {11, 1}, {21, 0}, {31, 0}, {12, 0}, {22, 1}, {32, 7}}},
        {"TEXT", {{10, 1}, {20, 1}, {30, 7}, {40, 1}}},
        {"MTEXT", {{10, 1}, {20, 1}, {30, 7}, {40, 1}}},
        {"INSERT", {{10, 1}, {20, 1}, {30, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "BLOCKS");
        w.G(0, "BLOCK");
        w.G(2, "B");
        w.G(0, "POINT");
        w.G(0, "ENDBLK");
        w.G(0, "ENDSEC");
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        w.G(0, "POINT");
        w.G(10, 0.0);
        w.G(20, 0.0);
        w.G(0, c.kind);
        if (std::string(c.kind) == "INSERT")
            w.G(2, "B");
        if (std::string(c.kind).find("TEXT") != std::string::npos)
            w.G(1, "T");
        for (const auto& [code, value] : c.groups)
            w.G(code, value);
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        const cad::Drawing d = ReadOrFail(w.out);
        EXPECT_EQ(d.entities.size(), 2u);
        EXPECT_EQ(d.z0, 0.0);
        EXPECT_EQ(d.z1, 7.0);
    }
    // A 2D polyline's elevation is its vertices'.
    DxfWriter w;
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    w.G(0, "POLYLINE");
    w.G(70, 0);
    for (double z : {0.0, 7.0}) {
        w.G(0, "VERTEX");
        w.G(10, z);
        w.G(20, 0.0);
        w.G(30, z);
    }
    w.G(0, "SEQEND");
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    const cad::Drawing d = ReadOrFail(w.out);
    EXPECT_EQ(d.z1, 7.0);
}

// Texts of a plane seen from below or leaning (extrusion 0.6, 0, 0.8: its x axis runs along the
// world's y, its y axis along -x at 0.8 of its length, seen from above) stand where the plane
// puts them, in its direction, mirrored or not, as high and as wide as the plane shows them.
TEST(DxfRead, TextsOfAMirroredOrTiltedPlaneStandInPlan)
{
    struct Case {
        const char* kind;
        double nx, nz;
        double dx, dz; // an MTEXT's direction (the world's)
        double x, y, rotation, height, widthFactor;
        bool mirrored;
    };
    const Case cases[] = {
        {"TEXT", 0, -1, 0, 0, -10, 5, 150, 2, 1, true},
        {"TEXT", 0.6, 0.8, 0, 0, -4, 10, 90, 1.6, 1.25, false},
        {"MTEXT", 0, -1, 1, 0, 10, 5, 0, 2, 1, true},
        // Along the leaning plane's y axis, which rises out of the world's plane.
        {"MTEXT", 0.6, 0.8, -0.8, 0.6, 10, 5, 180, 2, 0.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.nx));
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        w.G(0, c.kind);
        w.G(10, 10.0);
        w.G(20, 5.0);
        w.G(40, 2.0);
        w.G(1, "T");
        if (std::string(c.kind) == "TEXT") {
            w.G(50, c.nz < 0 ? 30.0 : 0.0);
        } else {
            w.G(11, c.dx);
            w.G(21, 0.0);
            w.G(31, c.dz);
        }
        w.G(210, c.nx);
        w.G(220, 0.0);
        w.G(230, c.nz);
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        cad::Drawing d;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(w.out, d, error)) << error.toStdString();
        ASSERT_EQ(d.texts.size(), 1u);
        const cad::Text& t = d.texts[0];
        EXPECT_NEAR(t.x, c.x, 1e-9);
        EXPECT_NEAR(t.y, c.y, 1e-9);
        EXPECT_NEAR(t.rotation, c.rotation, 1e-9);
        EXPECT_NEAR(t.height, c.height, 1e-9);
        EXPECT_NEAR(t.widthFactor, c.widthFactor, 1e-9);
        EXPECT_EQ(t.mirrored, c.mirrored);
        if (std::string(c.kind) == "MTEXT" && c.mirrored) {
            // Hung from its top left corner, seen from below: its box rises above the point.
            EXPECT_GT(d.entities[0].by1, c.y + 1.5 * c.height);
        }
    }
}

// ---- what a nest of inserts, a spline of a high degree and a text in a sheared block draw ----

// A nest of blocks T1 .. T<levels>: each draws a circle of radius 50 about (50, 50) and its
// diameter along x, and inserts the next block `copies` times, turned by 45, 90, ... degrees about
// that centre. Every level draws the same circle: the drawing is the square 0..100 however deep
// the nest, while boxes of the turned boxes grew by the square root of two a level.
QByteArray NestOfTurnedBlocks(int levels, int copies)
{
    DxfWriter w;
    w.G(0, "SECTION");
    w.G(2, "BLOCKS");
    for (int i = 1; i <= levels; ++i) {
        const QByteArray name = "T" + QByteArray::number(i);
        w.G(0, "BLOCK");
        w.G(8, "0");
        w.G(2, name);
        w.G(70, 0);
        w.G(10, 0.0);
        w.G(20, 0.0);
        w.G(3, name);
        w.G(0, "CIRCLE");
        w.G(8, "0");
        w.G(10, 50.0);
        w.G(20, 50.0);
        w.G(40, 50.0);
        w.G(0, "LINE");
        w.G(8, "0");
        w.G(10, 0.0);
        w.G(20, 50.0);
        w.G(11, 100.0);
        w.G(21, 50.0);
        for (int k = 1; k <= copies && i < levels; ++k) {
            // Turned by a about (50, 50): the block's origin goes to c - R(a) c.
            const double a = 45.0 * k * 3.14159265358979323846 / 180.0;
            w.G(0, "INSERT");
            w.G(8, "0");
            w.G(2, "T" + QByteArray::number(i + 1));
            w.G(10, QByteArray::number(50 - (50 * std::cos(a) - 50 * std::sin(a)), 'g', 17));
            w.G(20, QByteArray::number(50 - (50 * std::sin(a) + 50 * std::cos(a)), 'g', 17));
            w.G(50, QByteArray::number(45.0 * k, 'g', 17));
        }
        w.G(0, "ENDBLK");
        w.G(8, "0");
    }
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    w.G(0, "INSERT");
    w.G(8, "0");
    w.G(2, "T1");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

TEST(DxfRead, ANestOfTurnedBlocksMeasuresAsWhatItDraws)
{
    QFile fixture(Fixture("nested-turned-blocks.dxf")); // 40 levels
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    struct Case {
        const char* what;
        QByteArray file;
        double slack; // of the extents beyond the square
    };
    const Case cases[] = {
        {"40 levels", fixture.readAll(), 1e-6},
        {"3,000 levels", NestOfTurnedBlocks(3000, 1), 1e-6},
        // Eight turned copies a level: more paths than a draw follows. Past the work of a draw
        // the blocks measure by their circles (about the corners of the circle's own box).
        {"17 levels of eight copies", NestOfTurnedBlocks(17, 8), 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cad::Drawing d = ReadOrFail(c.file);
        const cad::Box e = d.Extents();
        for (const double lo : {e.x0, e.y0}) {
            EXPECT_LE(lo, 1e-6);
            EXPECT_GE(lo, -c.slack);
        }
        for (const double hi : {e.x1, e.y1}) {
            EXPECT_GE(hi, 100 - 1e-6);
            EXPECT_LE(hi, 100 + c.slack);
        }
        // The fitted view shows it: the circle, and its diameters through the centre.
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            d.Draw(p, QRectF(0, 0, 200, 200), Qt::white);
        }
        const auto px = [&](double x, double y) {
            return QPoint(int((x - e.x0) / (e.x1 - e.x0) * 200), int((e.y1 - y) / (e.y1 - e.y0) * 200));
        };
        const auto inked = [&](QPoint at) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (img.rect().contains(at.x() + dx, at.y() + dy) && img.pixel(at.x() + dx, at.y() + dy) != qRgb(255, 255, 255))
                        return true;
            return false;
        };
        const double r = 50 / std::sqrt(2.0);
        for (const QPoint at : {px(50, 50), px(0, 50), px(100, 50), px(50, 100), px(50 + r, 50 + r), px(25, 50)})
            EXPECT_TRUE(inked(at)) << at.x() << " " << at.y();
        EXPECT_FALSE(inked(px(50 + r / 2, 50 + r / 4))); // between the diameters, inside
    }
}

// A Bezier curve of degree 15 written as a clamped B-spline (knots 0 and 1, sixteen times each,
// control points zigzagging between y = 0 and y = 100): its points are those of the Bernstein
// form, and the curve is drawn through them (at degree 10 on new knots it waved with the
// zigzag).
TEST(DxfRead, ASplineOfAHighDegreeIsDrawnAtItsDegreeOnItsKnots)
{
    QFile f(Fixture("spline-degree-15.dxf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const cad::Drawing d = ReadOrFail(f.readAll());
    ASSERT_EQ(d.splines.size(), 1u);
    const cad::Spline& s = d.splines[0];
    EXPECT_EQ(s.degree, 15);
    ASSERT_EQ(s.control.size(), 16u);
    ASSERT_EQ(s.knots.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(s.knots[i], i < 16 ? 0.0 : 1.0) << i;
    const auto bernstein = [&](double t) {
        double x = 0, y = 0, binomial = 1;
        for (int i = 0; i <= 15; ++i) {
            const double b = binomial * std::pow(t, i) * std::pow(1 - t, 15 - i);
            x += b * s.control[size_t(i)].x;
            y += b * s.control[size_t(i)].y;
            binomial = binomial * (15 - i) / (i + 1);
        }
        return cad::Point{x, y};
    };
    const std::vector<cad::Point> pts = cad::SplinePoints(s, 64);
    ASSERT_EQ(pts.size(), 65u);
    for (int i = 0; i <= 64; ++i) {
        const cad::Point b = bernstein(i / 64.0);
        EXPECT_NEAR(pts[size_t(i)].x, b.x, 1e-9) << i;
        EXPECT_NEAR(pts[size_t(i)].y, b.y, 1e-9) << i;
    }
    // Drawn: the pixel of each point of the Bernstein form between the ends (which lie on the
    // corners of the picture) is inked, or one beside it.
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, 400, 300), Qt::white);
    }
    const cad::Box e = d.Extents();
    for (int i = 1; i < 64; ++i) {
        const cad::Point b = bernstein(i / 64.0);
        const int x = std::min(399, int((b.x - e.x0) / (e.x1 - e.x0) * 400)), y = std::min(299, int((e.y1 - b.y) / (e.y1 - e.y0) * 300));
        bool inked = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                inked = inked || (img.rect().contains(x + dx, y + dy) && img.pixel(x + dx, y + dy) != qRgb(255, 255, 255));
        EXPECT_TRUE(inked) << i << ": " << x << " " << y;
    }
}

// A text inside a block scaled unevenly goes through the insert's whole transform: a bar "|"
// turned 45 degrees in a block scaled 2 along x leans along its up mapped by the scale (153.4
// degrees, not the 116.6 at right angles to its mapped baseline), and a word in a block scaled
// 3 along x is three times as wide as through a plain insert and as high.
TEST(DxfRead, ATextInABlockScaledUnevenlyTakesTheWholeTransform)
{
    QFile f(Fixture("text-sheared-insert.dxf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const cad::Drawing d = ReadOrFail(f.readAll());
    const cad::Box e = d.Extents();
    // One scale for both axes.
    const int w = 800, h = int(std::lround(800 * (e.y1 - e.y0) / (e.x1 - e.x0)));
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        d.Draw(p, QRectF(0, 0, w, h), Qt::white);
    }
    const double perUnit = w / (e.x1 - e.x0);
    // The ink between two heights of the drawing, x to the right and y up, in drawing units.
    const auto ink = [&](double y0, double y1) {
        std::vector<QPointF> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dy = e.y1 - (y + 0.5) / perUnit;
                if (dy >= y0 && dy < y1 && img.pixel(x, y) != qRgb(255, 255, 255))
                    out.emplace_back(e.x0 + (x + 0.5) / perUnit, dy);
            }
        return out;
    };
    // The bar: the direction its ink runs in.
    const std::vector<QPointF> bar = ink(-1000, 50);
    ASSERT_GT(bar.size(), 20u);
    double mx = 0, my = 0;
    for (const QPointF& p : bar)
        mx += p.x(), my += p.y();
    mx /= double(bar.size());
    my /= double(bar.size());
    double sxx = 0, syy = 0, sxy = 0;
    for (const QPointF& p : bar) {
        sxx += (p.x() - mx) * (p.x() - mx);
        syy += (p.y() - my) * (p.y() - my);
        sxy += (p.x() - mx) * (p.y() - my);
    }
    double angle = 0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / 3.14159265358979323846;
    if (angle < 0)
        angle += 180;
    EXPECT_NEAR(angle, 153.43, 4);
    // The words: as high, three times as wide.
    const auto extent = [](const std::vector<QPointF>& pts) {
        QRectF r;
        for (const QPointF& p : pts)
            r |= QRectF(p, QSizeF(1e-9, 1e-9));
        return r;
    };
    const QRectF plain = extent(ink(55, 80)), scaled = extent(ink(85, 110));
    ASSERT_GT(plain.width(), 5);
    EXPECT_NEAR(scaled.width() / plain.width(), 3.0, 0.25);
    EXPECT_NEAR(scaled.height() / plain.height(), 1.0, 0.15);
}

// A damaged file: between the lines (0,0)-(100,0) and (0,50)-(100,50), a line (10,10)-(90,40)
// one of whose coordinates is no finite number (too large for a double, or written as one that
// is none). That line is not drawn, in plan or in depth; the two others are, in a view fitted to
// them alone (their extents, in plan and a drawing without depth).
TEST(DxfRead, ALineEndThatIsNoFiniteNumberIsLeftOutAndTheRestDrawn)
{
    struct Case {
        int code;
        const char* value;
    };
    const Case cases[] = {{10, "nan"}, {20, "-1e999"}, {11, "1e999"}, {21, "inf"}, {30, "nan"}, {31, "1e999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + c.value);
        DxfWriter w;
        w.G(0, "SECTION");
        w.G(2, "ENTITIES");
        const auto line = [&](double x0, double y0, double x1, double y1, bool damaged) {
            w.G(0, "LINE");
            w.G(8, "0");
            const std::pair<int, double> groups[] = {{10, x0}, {20, y0}, {30, 0.0}, {11, x1}, {21, y1}, {31, 0.0}};
            for (const auto& [code, v] : groups) {
                if (damaged && code == c.code)
                    w.G(code, c.value);
                else
                    w.G(code, v);
            }
        };
        line(0, 0, 100, 0, false);
        line(10, 10, 90, 40, true);
        line(0, 50, 100, 50, false);
        w.G(0, "ENDSEC");
        w.G(0, "EOF");
        const cad::Drawing d = ReadOrFail(w.out);
        const cad::Box e = d.Extents();
        EXPECT_EQ(e.x0, 0);
        EXPECT_EQ(e.y0, 0);
        EXPECT_EQ(e.x1, 100);
        EXPECT_EQ(e.y1, 50);
        EXPECT_EQ(d.z0, 0);
        EXPECT_EQ(d.z1, 0);
        // Two pixels a unit: the lines at rows 100 and 0 (the bottom one on the last row).
        QImage img(201, 101, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            d.Draw(p, QRectF(0, 0, 200, 100), Qt::white);
        }
        const auto inked = [&](int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); };
        int rows = 0, elsewhere = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const bool edge = y <= 1 || y >= img.height() - 2;
                elsewhere += !edge && inked(x, y);
            }
        for (const int y : {0, img.height() - 1})
            for (int x = 0; x < img.width(); ++x)
                rows += inked(x, y) || inked(x, y == 0 ? 1 : y - 1);
        EXPECT_EQ(rows, 2 * img.width()); // both lines, end to end
        EXPECT_EQ(elsewhere, 0);          // nothing of the damaged one between them
    }
}

} // namespace
} // namespace rz
