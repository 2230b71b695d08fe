// Values at the edges of what a DXF writer puts in a file: an extrusion direction that is not of
// unit length, and a line end of three bytes that the reader's buffer cuts in two.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/dxftokens.h"
#include "cadfixture.h"

namespace rz {
namespace {

using test::DxfWriter;

// A frame of world lines round -40..40 (so that the drawing's extents never follow the rest)
// and one entity of each planar kind with the extrusion (nx, ny, nz), raised to elevation 10
// where the kind has one.
QByteArray PlanarKinds(double nx, double ny, double nz)
{
    DxfWriter w;
    const auto extrusion = [&] { // to the last bit
        w.G(210, QByteArray::number(nx, 'g', 17));
        w.G(220, QByteArray::number(ny, 'g', 17));
        w.G(230, QByteArray::number(nz, 'g', 17));
    };
    w.G(0, "SECTION");
    w.G(2, "BLOCKS");
    w.G(0, "BLOCK");
    w.G(2, "MARK");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(0, "LINE");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(11, 6.0);
    w.G(21, 2.0);
    w.G(0, "ENDBLK");
    w.G(0, "ENDSEC");
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    const double frame[4][2] = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    for (int i = 0; i < 4; ++i) {
        w.G(0, "LINE");
        w.G(8, "0");
        w.G(10, frame[i][0]);
        w.G(20, frame[i][1]);
        w.G(11, frame[(i + 1) % 4][0]);
        w.G(21, frame[(i + 1) % 4][1]);
    }
    w.G(0, "CIRCLE");
    w.G(8, "0");
    w.G(10, 12.0);
    w.G(20, 5.0);
    w.G(30, 10.0);
    w.G(40, 4.0);
    extrusion();
    w.G(0, "ARC");
    w.G(8, "0");
    w.G(10, -10.0);
    w.G(20, 8.0);
    w.G(30, 10.0);
    w.G(40, 6.0);
    w.G(50, 20.0);
    w.G(51, 160.0);
    extrusion();
    w.G(0, "ELLIPSE");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, -15.0);
    w.G(11, 8.0);
    w.G(21, 3.0);
    w.G(31, 0.0);
    w.G(40, 0.4);
    w.G(41, 0.0);
    w.G(42, 6.283185307179586);
    extrusion();
    w.G(0, "LWPOLYLINE");
    w.G(8, "0");
    w.G(90, 3);
    w.G(70, 0);
    w.G(38, 10.0);
    w.G(10, 5.0);
    w.G(20, -5.0);
    w.G(42, 0.5);
    w.G(10, 15.0);
    w.G(20, -5.0);
    w.G(10, 15.0);
    w.G(20, 5.0);
    extrusion();
    w.G(0, "SOLID");
    w.G(8, "0");
    for (int i = 0; i < 4; ++i) {
        w.G(10 + i, -20.0 + 4 * (i % 2));
        w.G(20 + i, -25.0 + 4 * (i / 2));
        w.G(30 + i, 10.0);
    }
    extrusion();
    w.G(0, "HATCH");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(30, 10.0);
    w.G(2, "SOLID");
    w.G(70, 1);
    w.G(71, 0);
    w.G(91, 1);
    w.G(92, 2);
    w.G(72, 0);
    w.G(73, 1);
    w.G(93, 3);
    for (const auto& [x, y] : {std::pair{25.0, 20.0}, {32.0, 20.0}, {28.0, 27.0}}) {
        w.G(10, x);
        w.G(20, y);
    }
    w.G(97, 0);
    w.G(75, 0);
    w.G(76, 1);
    w.G(98, 0);
    extrusion();
    w.G(0, "INSERT");
    w.G(8, "0");
    w.G(2, "MARK");
    w.G(10, -25.0);
    w.G(20, 20.0);
    w.G(30, 10.0);
    w.G(50, 30.0);
    extrusion();
    w.G(0, "TEXT");
    w.G(8, "0");
    w.G(10, -30.0);
    w.G(20, -30.0);
    w.G(30, 10.0);
    w.G(40, 3.0);
    w.G(50, 15.0);
    w.G(1, "T1");
    extrusion();
    w.G(0, "MTEXT");
    w.G(8, "0");
    w.G(10, 20.0);
    w.G(20, -30.0);
    w.G(30, 10.0);
    w.G(40, 3.0);
    w.G(11, 1.0);
    w.G(21, 1.0);
    w.G(31, 0.0);
    w.G(1, "M1");
    extrusion();
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    return w.out;
}

QImage Picture(const cad::Drawing& d)
{
    QImage img(300, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    d.Draw(p, QRectF(0, 0, 300, 300), Qt::white);
    return img;
}

// An extrusion direction is a direction whatever its length: (0, 0, -5) draws every planar kind
// as (0, 0, -1) does, a leaning (0, -6, 8) as (0, -0.6, 0.8), and one near the pole (within
// 1/64 of it only when of unit length) takes the axes its unit vector takes, in the model and in
// the picture.
TEST(DxfRead, AnExtrusionNotOfUnitLengthDrawsAsItsUnitVector)
{
    struct Case {
        const char* what;
        double x, y, z;
    };
    const Case cases[] = {
        {"straight down, five long", 0, 0, -5},
        {"leaning, ten long", 0, -6, 8},
        {"near the pole, five long", 0.05, 0, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        cad::Drawing d, want;
        QString error;
        ASSERT_TRUE(cad::ReadDxfData(PlanarKinds(c.x, c.y, c.z), d, error)) << error.toStdString();
        ASSERT_TRUE(cad::ReadDxfData(PlanarKinds(c.x / len, c.y / len, c.z / len), want, error)) << error.toStdString();
        ASSERT_EQ(want.entities.size(), 4u + 9u);
        ASSERT_EQ(d.entities.size(), want.entities.size());
        for (size_t i = 0; i < d.entities.size(); ++i) {
            const cad::Entity &a = d.entities[i], &b = want.entities[i];
            EXPECT_EQ(a.kind, b.kind) << i;
            EXPECT_NEAR(a.bx0, b.bx0, 1e-9) << i;
            EXPECT_NEAR(a.by0, b.by0, 1e-9) << i;
            EXPECT_NEAR(a.bx1, b.bx1, 1e-9) << i;
            EXPECT_NEAR(a.by1, b.by1, 1e-9) << i;
        }
        ASSERT_EQ(d.texts.size(), 2u);
        for (size_t i = 0; i < d.texts.size(); ++i) {
            const cad::Text &a = d.texts[i], &b = want.texts[i];
            EXPECT_NEAR(a.x, b.x, 1e-9) << i;
            EXPECT_NEAR(a.y, b.y, 1e-9) << i;
            EXPECT_NEAR(a.rotation, b.rotation, 1e-9) << i;
            EXPECT_NEAR(a.height, b.height, 1e-9) << i;
            EXPECT_NEAR(a.widthFactor, b.widthFactor, 1e-9) << i;
            EXPECT_EQ(a.mirrored, b.mirrored) << i;
        }
        ASSERT_EQ(d.inserts.size(), 1u);
        EXPECT_EQ(d.inserts[0].m, want.inserts[0].m);
        const QImage img = Picture(d), ref = Picture(want);
        int differ = 0, ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                differ += img.pixel(x, y) != ref.pixel(x, y);
                ink += ref.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(ink, 1000);
    }
}

std::vector<std::string> Values(const QByteArray& data, bool* failed)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    cad::DxfTokens t(in);
    std::vector<std::string> values;
    cad::DxfGroup g;
    // Each group as code=value; a long value as its length and its first bytes.
    while (t.Next(g)) {
        const std::string value = g.s.size() > 40 ? std::to_string(g.s.size()) + " bytes " + std::string(g.s.substr(0, 8))
                                                  : std::string(g.s);
        values.push_back(std::to_string(g.code) + "=" + value);
    }
    *failed = t.Failed();
    return values;
}

// A file whose lines end in CR CR LF, larger than the reader's first block (4 MB): the line end
// that the block's end cuts before, after the first or after the second CR, or just after the
// LF, reads as one line end, and the groups are those of the same file with LF alone.
TEST(DxfTokens, ACrCrLfCutByTheBlockEndIsOneLineEnd)
{
    constexpr int kBlock = 4 << 20;
    // Comment groups of about 1 KB, then one whose value ends where the cut is wanted.
    QByteArray head = "  0\r\r\nSECTION\r\r\n  2\r\r\nENTITIES\r\r\n";
    const QByteArray filler(1000, 'x');
    while (head.size() < kBlock - 2000)
        head += "999\r\r\n" + filler + "\r\r\n";
    head += "999\r\r\n";
    const QByteArray tail = " 10\r\r\n1.5\r\r\n  1\r\r\nafter\r\r\n  0\r\r\nENDSEC\r\r\n  0\r\r\nEOF\r\r\n";
    for (int cut = -1; cut <= 3; ++cut) {
        // The last comment's CR CR LF starts `cut` bytes before the block's end.
        SCOPED_TRACE(cut);
        const QByteArray data = head + QByteArray(int(kBlock - cut - head.size()), 'y') + "\r\r\n" + tail;
        ASSERT_EQ(data.indexOf("y\r\r\n" + tail) + 1, kBlock - cut);
        bool failed = true, lfFailed = true;
        const std::vector<std::string> values = Values(data, &failed);
        const std::vector<std::string> want = Values(QByteArray(data).replace("\r\r\n", "\n"), &lfFailed);
        EXPECT_FALSE(failed);
        ASSERT_FALSE(lfFailed);
        ASSERT_EQ(values.size(), want.size());
        EXPECT_EQ(values, want);
        EXPECT_EQ(values[values.size() - 5], "999=" + std::to_string(kBlock - cut - head.size()) + " bytes yyyyyyyy");
        EXPECT_EQ(values[values.size() - 4], "10=1.5");
    }
}

} // namespace
} // namespace rz
