// The viewer's page at the resolution it is shown: the decoded level per zoom, coordinates of the
// full page at every level, bilevel pages held and painted at 1 bit, the full resolution brought
// by edits and zoom, the size limit at the depth held, broken files at every scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <bit>

#include "core/mainstate.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "viewer/documentviewer.h"
#include "viewer/imageloader.h"
#include "viewer_fixtures.h"

using namespace rz;

namespace {

constexpr int kBlock = 64;

// Flat squares of distinct colours: their centres survive any reduction and a JPEG.
QRgb blockColor(int bx, int by)
{
    return qRgb((bx * 37 + 20) % 256, (by * 53 + 40) % 256, ((bx + by) * 29 + 60) % 256);
}

QImage blocks(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, blockColor(x / kBlock, y / kBlock));
    return img;
}

int channelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("Lib");
        ASSERT_TRUE(rzt::Pattern(7, 5).save(dir.filePath("Lib/msg01.jpg"), "BMP"));
        state.FAppDir = dir.path() + "/";
        previous = rz::main;
        rz::main = &state;
        static_cast<ScriptedDialogs&>(dialogs()).clear();
    }
    void TearDown() override { rz::main = previous; }

    QTemporaryDir dir;
    TMainState state;
    TMainState* previous = nullptr;
};

} // namespace

// Zoom list A: 5% (item 0), 20% (3), 50% (5), 100% (9), 400% (12).
TEST_F(PictureTest, CoordinatesAreThoseOfTheFullPageAtEveryDecodedLevel)
{
    const int W = 1280, H = 960;
    const QString path = dir.filePath("scan.jpg");
    ASSERT_TRUE(rzt::WriteJpeg(path, blocks(W, H), 95));
    struct Case {
        int item;
        double scale;
        int reduction;
    };
    const Case cases[] = {{0, 0.05, 8}, {3, 0.20, 4}, {5, 0.50, 2}, {9, 1.0, 1}, {12, 4.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TDocumentViewer v(TViewerKind::Plain);
        v.resize(500, 400);
        v.show();
        v.LoadImage(path, TWaitRule::Never, c.item);
        EXPECT_NEAR(v.Scale(), c.scale, 1e-6);
        EXPECT_EQ(v.Reduction(), c.reduction);
        EXPECT_EQ(v.PictureState(), c.reduction > 1 ? TPictureState::Reduced : TPictureState::Full);
        EXPECT_EQ(v.HeldBitmap().size(), QSize((W + c.reduction - 1) / c.reduction, (H + c.reduction - 1) / c.reduction));
        EXPECT_EQ(v.ImageSize(), QSize(W, H));

        // The page point under the centre of the view is the one asked for.
        const QPointF target(700, 420);
        v.CenterOnImagePoint(target.x(), target.y());
        const QRect vr = v.VisibleRect();
        if (W * c.scale > vr.width()) {
            const QPointF centre = v.ViewToImage(QPointF(vr.width() / 2.0, vr.height() / 2.0));
            EXPECT_NEAR(centre.x(), target.x(), 1.0 / c.scale);
            EXPECT_NEAR(centre.y(), target.y(), 1.0 / c.scale);
        }
        // Each block shows its own colour where the full page's coordinates put it.
        const QImage shot = v.RenderView();
        int checked = 0;
        for (int by = 0; by < H / kBlock; ++by)
            for (int bx = 0; bx < W / kBlock; ++bx) {
                const QPointF p = v.ImageToView(QPointF(bx * kBlock + kBlock / 2.0, by * kBlock + kBlock / 2.0));
                const QPoint q(int(std::floor(p.x())), int(std::floor(p.y())));
                if (!vr.contains(q))
                    continue;
                ++checked;
                ASSERT_LE(channelDiff(shot.pixel(q), blockColor(bx, by)), 12) << bx << "," << by;
            }
        EXPECT_GT(checked, 0);

        // A marker placed in page pixels is drawn there, is hit there, and its selection frame
        // moves it by view pixels over the scale.
        TViewerLayer* marker = v.AddLayer();
        marker->Bitmap = QImage(8, 8, QImage::Format_ARGB32);
        marker->Bitmap.fill(qRgb(255, 0, 0));
        marker->Location = QRectF(690, 410, 40 / c.scale, 30 / c.scale); // 40 x 30 on the screen
        marker->MouseEvents = true;
        marker->OnMouseDown = [&v](TViewerLayer* l) { v.LayerMouseDown(l); };
        const QPointF mc = v.ImageToView(marker->Location.center());
        EXPECT_EQ(v.RenderView().pixel(mc.toPoint()), qRgb(255, 0, 0));
        mouse(v.viewport(), QEvent::MouseButtonPress, mc, Qt::LeftButton, Qt::LeftButton);
        mouse(v.viewport(), QEvent::MouseMove, mc + QPointF(20, 10), Qt::NoButton, Qt::LeftButton);
        mouse(v.viewport(), QEvent::MouseButtonRelease, mc + QPointF(20, 10), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(v.FSelection, marker);
        EXPECT_NEAR(marker->Location.left(), 690 + 20 / v.Scale(), 1e-6);
        EXPECT_NEAR(marker->Location.top(), 410 + 10 / v.Scale(), 1e-6);
        // A measured distance between two view points is the same length on the page.
        const QPointF a = v.ViewToImage(QPointF(100, 100)), b = v.ViewToImage(QPointF(400, 100));
        EXPECT_NEAR(std::hypot(b.x() - a.x(), b.y() - a.y()), 300 / v.Scale(), 1e-6);
    }
}

// The zoom past the decoded level brings the level it needs, turned as the page was turned;
// coordinates and the layers on them stay.
TEST_F(PictureTest, ZoomPastTheDecodedLevelDecodesAgainTurnedAsShown)
{
    const int W = 1024, H = 768;
    const QString path = dir.filePath("scan.jpg");
    ASSERT_TRUE(rzt::WriteJpeg(path, blocks(W, H), 95));
    TDocumentViewer v(TViewerKind::Plain);
    v.resize(500, 400);
    v.show();
    v.LoadImage(path, TWaitRule::Never, 0); // 5%
    ASSERT_EQ(v.Reduction(), 8);
    v.Rotate90Click();
    EXPECT_EQ(v.ImageSize(), QSize(H, W));
    EXPECT_EQ(v.Reduction(), 8);
    v.SetZoomItem(4); // 25%
    EXPECT_EQ(v.Reduction(), 4);
    v.SetZoomItem(9); // 100%
    EXPECT_EQ(v.Reduction(), 1);
    EXPECT_EQ(v.PictureState(), TPictureState::Full);
    EXPECT_EQ(v.HeldBitmap().size(), QSize(H, W));
    // Source (x, y) is at (H - 1 - y, x) after the quarter turn.
    const QImage& page = v.Bitmap();
    EXPECT_LE(channelDiff(page.pixel(H - 1 - 100, 300), blockColor(300 / kBlock, 100 / kBlock)), 12);
    // Zooming out again keeps the full page.
    v.SetZoomItem(0);
    EXPECT_EQ(v.Reduction(), 1);

    // Half and three-quarter turns, by quarter turns or with the half turn, come back the same
    // way: source (x, y) lands where the turns put it.
    struct Turns { const char* name; int quarters; int halves; };
    for (const Turns t : {Turns{"180 by 90s", 2, 0}, Turns{"180", 0, 1}, Turns{"270 by 90s", 3, 0},
                          Turns{"90 + 180", 1, 1}, Turns{"360", 2, 1}}) {
        SCOPED_TRACE(t.name);
        TDocumentViewer u(TViewerKind::Plain);
        u.resize(500, 400);
        u.show();
        u.LoadImage(path, TWaitRule::Never, 0);
        ASSERT_EQ(u.Reduction(), 8);
        for (int i = 0; i < t.quarters; ++i)
            u.Rotate90Click();
        for (int i = 0; i < t.halves; ++i)
            u.Rotate180Click();
        const int turns = (t.quarters + 2 * t.halves) % 4;
        EXPECT_EQ(u.ImageSize(), turns % 2 ? QSize(H, W) : QSize(W, H));
        u.SetZoomItem(9);
        ASSERT_EQ(u.Reduction(), 1);
        const int x = 300, y = 100;
        const QPoint at[] = {{x, y}, {H - 1 - y, x}, {W - 1 - x, H - 1 - y}, {y, W - 1 - x}};
        const QPoint p = at[turns];
        EXPECT_LE(channelDiff(u.Bitmap().pixel(p), blockColor(x / kBlock, y / kBlock)), 12);
    }
}

// A bilevel scan is held at 1 bit a pixel and painted from there: at 100% the view shows its
// decoded pixels one for one, at 50% the share of black of each 2 x 2 block.
TEST_F(PictureTest, BilevelPageIsHeldAndPaintedAtOneBit)
{
    const int W = 613, H = 401;
    auto black = [](int x, int y) { return ((x * 7 + y * 3) % 11 < 4) != ((x / 17 + y / 13) % 3 == 0); };
    const QString path = dir.filePath("fax.tif");
    ASSERT_TRUE(rzt::WriteBilevelTiff(path, W, H, black, COMPRESSION_CCITTFAX4));
    TDocumentViewer v(TViewerKind::Plain);
    v.resize(700, 500);
    v.show();
    v.LoadImage(path, TWaitRule::Never, 9); // 100%
    ASSERT_EQ(v.HeldBitmap().format(), QImage::Format_Mono);
    EXPECT_LE(v.HeldBitmap().sizeInBytes(), qint64((W + 31) / 32 * 4) * H);
    EXPECT_EQ(v.Reduction(), 1);
    const QImage shot = v.RenderView();
    int inside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QPointF p = v.ViewToImage(QPointF(x + 0.5, y + 0.5));
            const int ix = int(std::floor(p.x())), iy = int(std::floor(p.y()));
            if (ix < 0 || iy < 0 || ix >= W || iy >= H)
                continue;
            ++inside;
            ASSERT_EQ(shot.pixel(x, y), black(ix, iy) ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << ix << "," << iy;
        }
    EXPECT_EQ(inside, W * H);
    v.SetZoomItem(5); // 50%: each view pixel the share of white of its 2 x 2 block
    const QImage half = v.RenderView();
    int halfInside = 0;
    for (int y = 0; y < half.height(); ++y)
        for (int x = 0; x < half.width(); ++x) {
            const QPointF p = v.ViewToImage(QPointF(x + 0.5, y + 0.5));
            const int bx = int(std::floor(p.x())) / 2 * 2, by = int(std::floor(p.y())) / 2 * 2;
            if (p.x() < 0 || p.y() < 0 || p.x() >= W || p.y() >= H)
                continue;
            ++halfInside;
            const int x1 = std::min(bx + 1, W - 1), y1 = std::min(by + 1, H - 1);
            const int n = black(bx, by) + black(x1, by) + black(bx, y1) + black(x1, y1);
            ASSERT_NEAR(qGray(half.pixel(x, y)), 255 * (4 - n) / 4.0, 1.0) << bx << "," << by;
        }
    EXPECT_EQ(halfInside, (W / 2) * (H / 2)); // pixel centres inside the page
    v.SetZoomItem(4); // 25%: a grey copy at 1/4 straight from the bits
    const QPointF v4 = v.ImageToView(QPointF(202, 102));
    const QPoint q4(int(std::floor(v4.x())), int(std::floor(v4.y())));
    const QPointF at4 = v.ViewToImage(QPointF(q4) + QPointF(0.5, 0.5));
    const int bx = int(at4.x()) / 4 * 4, by = int(at4.y()) / 4 * 4;
    int n4 = 0;
    for (int y = by; y < by + 4; ++y)
        for (int x = bx; x < bx + 4; ++x)
            n4 += black(x, y);
    EXPECT_NEAR(qGray(v.RenderView().pixel(q4)), 255 * (16 - n4) / 16.0, 1.0);
    EXPECT_EQ(v.HeldBitmap().format(), QImage::Format_Mono);
    // Quarter and half turns keep the page at 1 bit, pixel for pixel.
    v.Rotate90Click();
    ASSERT_EQ(v.HeldBitmap().format(), QImage::Format_Mono);
    ASSERT_EQ(v.ImageSize(), QSize(H, W));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(v.HeldBitmap().pixel(H - 1 - y, x), black(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;
    v.Rotate180Click();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(v.HeldBitmap().pixel(y, W - 1 - x), black(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) << x << "," << y;

    // Grey scans stay at 8 bits.
    QImage grey(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            grey.scanLine(y)[x] = uchar((x + y) & 0xFF);
    const QString greyPath = dir.filePath("grey.png");
    ASSERT_TRUE(grey.save(greyPath, "PNG"));
    v.LoadImage(greyPath, TWaitRule::Never, 9);
    EXPECT_EQ(v.HeldBitmap().format(), QImage::Format_Grayscale8);
    const QPoint q = v.ImageToView(QPointF(120, 30)).toPoint() + QPoint(3, 3);
    const QPointF at = v.ViewToImage(QPointF(q) + QPointF(0.5, 0.5));
    EXPECT_EQ(qGray(v.RenderView().pixel(q)), (int(at.x()) + int(at.y())) & 0xFF);
}

// The grey quarter copy that a bilevel page is shown from at 25% and below is, pixel for pixel,
// the one the earlier bit-counting builder gave (reproduced here): edges cut by the width and
// the height, both photometric senses, widths with and without a partial last byte.
TEST_F(PictureTest, QuarterCopyOfABilevelPageKeepsItsPixels)
{
    // The earlier builder: the set bits of each half byte, added up per 4 x 4 block.
    auto reference = [](const QImage& src) {
        const int w = src.width(), h = src.height(), qw = (w + 3) / 4, qh = (h + 3) / 4;
        const int g0 = qGray(src.color(0)), g1 = src.colorCount() > 1 ? qGray(src.color(1)) : 255;
        QImage out(qw, qh, QImage::Format_Grayscale8);
        std::vector<int> ones(static_cast<size_t>(qw));
        for (int y = 0; y < qh; ++y) {
            std::fill(ones.begin(), ones.end(), 0);
            const int rows = std::min(4, h - 4 * y);
            for (int r = 0; r < rows; ++r) {
                const uchar* in = src.constScanLine(4 * y + r);
                for (int i = 0; i < w / 8; ++i) {
                    ones[size_t(2 * i)] += std::popcount(unsigned(in[i] >> 4));
                    ones[size_t(2 * i + 1)] += std::popcount(unsigned(in[i] & 0x0F));
                }
                for (int x = (w / 8) * 8; x < w; ++x)
                    ones[size_t(x / 4)] += (in[x >> 3] >> (7 - (x & 7))) & 1;
            }
            for (int x = 0; x < qw; ++x) {
                const int n = rows * std::min(4, w - 4 * x);
                out.scanLine(y)[x] = uchar((g1 * ones[size_t(x)] + g0 * (n - ones[size_t(x)]) + n / 2) / n);
            }
        }
        return out;
    };
    auto black = [](int x, int y) { return ((x * 7 + y * 3) % 11 < 4) != ((x / 17 + y / 13) % 3 == 0) || (x * y) % 29 == 1; };
    const struct {
        int w, h;
        uint16_t photometric;
    } cases[] = {{611, 403, PHOTOMETRIC_MINISWHITE}, {611, 403, PHOTOMETRIC_MINISBLACK},
                 {640, 402, PHOTOMETRIC_MINISWHITE}, {303, 201, PHOTOMETRIC_MINISBLACK}, {7, 3, PHOTOMETRIC_MINISWHITE}};
    TDocumentViewer v(TViewerKind::Plain);
    v.resize(700, 500);
    v.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " photometric " << c.photometric);
        const QString path = dir.filePath("quarter.tif");
        ASSERT_TRUE(rzt::WriteBilevelTiff(path, c.w, c.h, black, COMPRESSION_CCITTFAX4, 0, c.photometric));
        v.LoadImage(path, TWaitRule::Never, 4); // 25%: one view pixel per pixel of the copy
        ASSERT_EQ(v.HeldBitmap().format(), QImage::Format_Mono);
        const QImage expected = reference(v.HeldBitmap());
        const QImage shot = v.RenderView();
        // Each view pixel of the page shows the copy's pixel under its centre.
        int inside = 0;
        bool rightEdge = false, bottomEdge = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QPointF p = v.ViewToImage(QPointF(x + 0.5, y + 0.5));
                if (p.x() < 0 || p.y() < 0 || p.x() >= c.w || p.y() >= c.h)
                    continue;
                ++inside;
                const int qx = int(p.x()) / 4, qy = int(p.y()) / 4;
                rightEdge = rightEdge || qx == expected.width() - 1;
                bottomEdge = bottomEdge || qy == expected.height() - 1;
                const int g = expected.constScanLine(qy)[qx];
                ASSERT_EQ(shot.pixel(x, y), qRgb(g, g, g)) << qx << "," << qy;
            }
        EXPECT_GE(inside, (c.w / 4) * (c.h / 4));
        // Blocks cut to 3 columns or rows by the edge show (their centres lie on the page).
        EXPECT_TRUE(rightEdge || c.w % 4 != 3);
        EXPECT_TRUE(bottomEdge || c.h % 4 != 3);
    }
}

// Every edit of the pixels works on the full page: a reduced page is decoded in full first, and
// the layer lands on the page's own pixels.
TEST_F(PictureTest, EditsOfAReducedPageBringTheFullResolution)
{
    const int W = 800, H = 600;
    const QString path = dir.filePath("scan.jpg");
    ASSERT_TRUE(rzt::WriteJpeg(path, blocks(W, H), 95));
    TDocumentViewer v(TViewerKind::Plain);
    v.resize(400, 300);
    v.show();
    v.LoadImage(path, TWaitRule::Never, 3); // 20%
    ASSERT_EQ(v.PictureState(), TPictureState::Reduced);
    TViewerLayer* l = v.AddLayer();
    l->Bitmap = QImage(4, 4, QImage::Format_ARGB32);
    l->Bitmap.fill(qRgb(0, 0, 255));
    l->Location = QRectF(401, 303, 10, 6);
    v.FlattenLayers();
    EXPECT_EQ(v.PictureState(), TPictureState::Full);
    EXPECT_EQ(v.Reduction(), 1);
    ASSERT_EQ(v.Bitmap().size(), QSize(W, H));
    EXPECT_EQ(v.Bitmap().pixel(401, 303), qRgb(0, 0, 255));
    EXPECT_EQ(v.Bitmap().pixel(410, 308), qRgb(0, 0, 255));
    EXPECT_NE(v.Bitmap().pixel(411, 303), qRgb(0, 0, 255));
    EXPECT_NE(v.Bitmap().pixel(400, 303), qRgb(0, 0, 255));
    // The edited page is no longer its file's: zooming does not undo the edit.
    v.SetZoomItem(0);
    v.SetZoomItem(12);
    EXPECT_EQ(v.Bitmap().pixel(401, 303), qRgb(0, 0, 255));

    // Brightness, and Bitmap() for output, also work on every pixel.
    v.LoadImage(path, TWaitRule::Never, 3);
    ASSERT_EQ(v.PictureState(), TPictureState::Reduced);
    v.AdjustBrightness(5);
    EXPECT_EQ(v.Bitmap().size(), QSize(W, H));
    v.LoadImage(path, TWaitRule::Never, 3);
    EXPECT_EQ(v.Bitmap().size(), QSize(W, H));
    EXPECT_EQ(v.PictureState(), TPictureState::Full);

    // A page whose file went away cannot be edited: the error says so and nothing changes.
    v.LoadImage(path, TWaitRule::Never, 3);
    QFile::remove(path);
    EXPECT_THROW(v.AdjustBrightness(5), Error);
    EXPECT_EQ(v.PictureState(), TPictureState::Reduced);
}

// The size limit is the memory the page holds: an A0 sheet at 600 dpi in Group 4 opens at 1 bit;
// a header that would need more than 2 GB at the depth held is refused before memory is asked.
TEST_F(PictureTest, SizeLimitFollowsTheDepthHeld)
{
    const int W = 19866, H = 28087;
    const QString a0 = dir.filePath("a0.tif");
    ASSERT_TRUE(rzt::WriteBilevelTiff(a0, W, H, [](int x, int y) { return x == y; }, COMPRESSION_CCITTFAX4, 512));
    QString error;
    TDecodedImage d = DecodeImageFile(a0, 8, &error);
    ASSERT_FALSE(d.isNull()) << error.toStdString();
    EXPECT_EQ(d.Image.format(), QImage::Format_Mono);
    EXPECT_EQ(d.FullSize, QSize(W, H));
    EXPECT_EQ(d.Image.pixelIndex(5000, 5000), 1);
    EXPECT_EQ(d.Image.pixelIndex(5001, 5000), 0);
    d = {};

    // Headers of pictures too large at the depth they would be held (tiny files).
    auto header = [&](const QString& name, int w, int h, int bits, int samples) {
        TIFF* t = TIFFOpen(QFile::encodeName(dir.filePath(name)).constData(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        std::vector<uchar> line(size_t(w) * samples * bits / 8 + 1, 0);
        TIFFWriteScanline(t, line.data(), 0, 0);
        TIFFClose(t);
        return dir.filePath(name);
    };
    struct Case {
        QString file;
        int reduction;
        QString size;
    };
    const Case cases[] = {
        {header("bilevel.tif", 200000, 90000, 1, 1), 8, "200000 x 90000"}, // 2.25 GB at 1 bit
        {header("grey.tif", 50000, 45000, 8, 1), 1, "50000 x 45000"},       // 2.25 GB at 8 bits
        {header("rgb.tif", 30000, 20000, 8, 3), 1, "30000 x 20000"},        // 2.4 GB at 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.toStdString());
        QString why;
        EXPECT_TRUE(DecodeImageFile(c.file, c.reduction, &why).isNull());
        EXPECT_TRUE(why.contains(c.size)) << why.toStdString();
    }
}

// A broken file fails with an error text at every scale, in the loader and in the viewer, which
// then shows the page it showed before.
TEST_F(PictureTest, BrokenFilesFailCleanlyAtEveryScale)
{
    const QImage src = blocks(320, 256);
    const QString jpg = dir.filePath("ok.jpg"), tif = dir.filePath("ok.tif"), g4 = dir.filePath("ok4.tif");
    ASSERT_TRUE(rzt::WriteJpeg(jpg, src));
    ASSERT_TRUE(rzt::WriteRgbTiff(tif, src));
    ASSERT_TRUE(rzt::WriteBilevelTiff(g4, 320, 256, [](int x, int y) { return (x ^ y) & 4; }));
    QImage grey = src.convertToFormat(QImage::Format_Grayscale8);
    const QByteArray jpgData = rzt::ReadBytes(jpg), tifData = rzt::ReadBytes(tif), g4Data = rzt::ReadBytes(g4);
    QByteArray jpgGarbled = jpgData;
    for (qsizetype i = jpgData.indexOf("\xFF\xDA") + 20; i < jpgData.size() - 2; i += 7)
        jpgGarbled[i] = '\xFF';
    const std::vector<std::pair<const char*, QByteArray>> broken = {
        {"JPEG cut", jpgData.left(jpgData.size() / 2)},
        {"JPEG garbled", jpgGarbled},
        {"TIFF cut", tifData.left(tifData.size() / 2)},
        {"G4 cut", g4Data.left(g4Data.size() - 40)},
        {"JP2 garbage", QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + QByteArray(100, '\x55')},
    };
    TDocumentViewer v(TViewerKind::Plain);
    v.resize(400, 300);
    v.show();
    v.LoadImage(jpg, TWaitRule::Never, 5);
    const QImage shown = v.RenderView();
    for (const auto& [name, data] : broken)
        for (int f : {1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(name) + " at 1/" + std::to_string(f));
            QString error;
            EXPECT_TRUE(DecodeImageData(data, name, f, &error).isNull());
            EXPECT_FALSE(error.isEmpty());
            const QString path = dir.filePath("broken.jpg");
            ASSERT_TRUE(rzt::WriteBytes(path, data));
            const int item = f == 8 ? 0 : f == 4 ? 4 : f == 2 ? 5 : 9;
            EXPECT_FALSE(v.TryLoadImage(path, TWaitRule::Always, item, &error));
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(v.PictureState(), TPictureState::Reduced);
            EXPECT_EQ(v.RenderView(), shown);
        }
}
