// Our pictures of small drawings against an independent renderer's: each DXF of
// tests/cad/pictures was drawn by ezdxf's drawing add-on (tests/cad/make_reference.py) into a
// 400 x 300 picture with the drawing's frame on its edges; we open the same file through the
// library, draw it into the same rectangle on paper and compare the inked pixels both ways:
// the reference's ink pixels that have no ink of ours of the same colour within 2 pixels, and
// our ink pixels that have none of the reference's. Line widths, antialiasing and the text font
// differ between the two; shapes, positions, fills, colours and what is left out do not.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include "cad/cadlib.h"

namespace rz {
namespace {

QString Picture(const QString& name)
{
    return QStringLiteral(RZ_SOURCE_DIR "/tests/cad/pictures/") + name;
}

// A pixel's ink: 0 for paper (light), 1 for black or grey, 2..7 for the six hues (red, yellow,
// green, cyan, blue, magenta) of a coloured pixel.
uint8_t InkOf(QRgb p)
{
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    if (lo >= 160)
        return 0;
    if (hi - lo < 80)
        return 1;
    const int hue = QColor(p).hsvHue();
    return uint8_t(2 + ((hue + 30) / 60) % 6);
}

// The inks of a picture; the outermost `margin` pixels (where the drawing's frame lies on the
// edge, half in, half out, as each renderer rounds it) count as paper.
std::vector<uint8_t> Inks(const QImage& img, int margin = 3)
{
    std::vector<uint8_t> ink(size_t(img.width() * img.height()));
    for (int y = margin; y < img.height() - margin; ++y)
        for (int x = margin; x < img.width() - margin; ++x)
            ink[size_t(y * img.width() + x)] = InkOf(img.pixel(x, y));
    return ink;
}

// The share of `a`'s ink pixels that have ink of the same colour in `b` within `r` pixels (1
// when `a` has none); `misses` gets the pixels that have none.
double Covered(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, std::vector<QPoint>* misses,
               int r = 2)
{
    int total = 0, near = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t ink = a[size_t(y * w + x)];
            if (!ink)
                continue;
            ++total;
            bool found = false;
            for (int dy = -r; dy <= r && !found; ++dy)
                for (int dx = -r; dx <= r && !found; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    found = xx >= 0 && yy >= 0 && xx < w && yy < h && b[size_t(yy * w + xx)] == ink;
                }
            near += found;
            if (!found)
                misses->push_back(QPoint(x, y));
        }
    return total ? double(near) / total : 1.0;
}

QImage Ours(const QString& dxf, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    const int handle = CreateCAD(nullptr, dxf);
    if (!handle)
        return QImage();
    SetDefaultColor(handle, 0xFFFFFF); // the drawing's own colours; colour 7 black on paper
    QPainter p(&img);
    DrawCAD(handle, p, QRect(0, 0, w, h), Qt::white);
    p.end();
    CloseCAD(handle);
    return img;
}

struct Case {
    const char* dxf;     // the drawing (tests/cad/pictures)
    const char* picture; // the reference's picture of it
    size_t allowed;      // ink pixels of either picture allowed without the other's near them
};

class CadPicture : public ::testing::TestWithParam<Case> {};

TEST_P(CadPicture, AgreesWithTheReferenceRenderer)
{
    const Case c = GetParam();
    const QImage ref = QImage(Picture(QString(c.picture) + ".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(ref.isNull()) << c.picture;
    const QImage ours = Ours(Picture(QString(c.dxf) + ".dxf"), ref.width(), ref.height());
    ASSERT_FALSE(ours.isNull()) << c.dxf << ": " << GetLastErrorCAD().toStdString();
    const auto a = Inks(ref), b = Inks(ours);
    std::vector<QPoint> missing, extra;
    const double recall = Covered(a, b, ref.width(), ref.height(), &missing);
    const double precision = Covered(b, a, ref.width(), ref.height(), &extra);
    if (missing.size() > c.allowed || extra.size() > c.allowed) {
        // For whoever mends it: our picture, and the two pictures over each other with the
        // reference's ink we lack in blue and our ink it lacks in red.
        const QString stem = QDir::temp().filePath(QStringLiteral("cad_picture_%1").arg(c.dxf));
        ours.save(stem + QStringLiteral(".png"));
        QImage diff(ref.size(), QImage::Format_RGB32);
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x)
                diff.setPixel(x, y, (a[size_t(y * ref.width() + x)] || b[size_t(y * ref.width() + x)]) ? qRgb(190, 190, 190)
                                                                                                         : qRgb(255, 255, 255));
        for (const QPoint& p : missing)
            diff.setPixel(p, qRgb(0, 0, 255));
        for (const QPoint& p : extra)
            diff.setPixel(p, qRgb(255, 0, 0));
        diff.save(stem + QStringLiteral("_diff.png"));
        ADD_FAILURE() << c.dxf << ": " << missing.size() << " pixels of the reference's ink without ours near them (share "
                      << recall << "), " << extra.size() << " of ours without the reference's (share " << precision
                      << "), at most " << c.allowed << " each; pictures in " << stem.toStdString() << "*.png";
    }
}

// The allowance sits a little above what the two renderers differ by (the text fonts differ; a
// few pixels where lines cross or end): an entity drawn wrong (a spline through its control
// polygon, a text at the wrong anchor, a solid as its outline, a hidden layer shown, a colour
// lost, an arc edge a few degrees short) leaves a hundred pixels or more.
INSTANTIATE_TEST_SUITE_P(Fixtures, CadPicture,
                         ::testing::Values(Case{"curves", "curves", 10}, Case{"bulges", "bulges", 10},
                                           Case{"solids", "solids", 10}, Case{"hatch_solid", "hatch_solid", 10},
                                           Case{"hatch_edges", "hatch_edges", 10},
                                           Case{"hatch_pattern", "hatch_pattern", 10},
                                           Case{"splines", "splines", 10}, Case{"splines_fit", "splines_fit", 10},
                                           Case{"texts", "texts", 15}, Case{"mtext", "mtext", 100},
                                           Case{"layers", "layers", 10}, Case{"layers_binary", "layers", 10},
                                           Case{"inserts", "inserts", 40}, Case{"dimension", "dimension", 40},
                                           Case{"dimension_binary", "dimension", 40},
                                           Case{"groups", "groups", 10}, Case{"ocs_curves", "ocs_curves", 10}, Case{"ocs_texts", "ocs_texts", 10},
                                           Case{"ocs_fills", "ocs_fills", 10}, Case{"ocs_tilted", "ocs_tilted", 10},
                                           Case{"ocs_tilted_fills", "ocs_tilted_fills", 10},
                                           Case{"ltype_line", "ltype_line", 10}, Case{"ltype_dot", "ltype_dot", 10},
                                           Case{"ltype_arc", "ltype_arc", 10}, Case{"ltype_ellipse", "ltype_ellipse", 10},
                                           Case{"ltype_lwpolyline", "ltype_lwpolyline", 10},
                                           Case{"ltype_polyline", "ltype_polyline", 10},
                                           Case{"ltype_spline", "ltype_spline", 10},
                                           Case{"ltype_bylayer", "ltype_bylayer", 10},
                                           Case{"ltype_byblock", "ltype_byblock", 10}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.dxf); });

} // namespace
} // namespace rz
