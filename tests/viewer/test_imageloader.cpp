// Picture loader: format from the content, each decoder, and broken inputs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "viewer/imageloader.h"
#include "viewer_fixtures.h"

using namespace rz;

namespace {

int maxChannelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QByteArray encodeQt(const QImage& img, const char* fmt)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, fmt);
    return out;
}

} // namespace

TEST(ImageLoader, BitmapUnderJpegNameLoadsAsBitmap)
{
    QTemporaryDir dir;
    const QImage src = rzt::Pattern(40, 30);
    const QString path = dir.filePath("scan.jpg");
    ASSERT_TRUE(src.save(path, "BMP"));
    QString error;
    const QImage img = LoadImageFile(path, &error);
    ASSERT_FALSE(img.isNull()) << error.toStdString();
    EXPECT_EQ(img.format(), QImage::Format_ARGB32);
    EXPECT_EQ(img.size(), QSize(40, 30));
    EXPECT_EQ(img.pixel(13, 7), src.pixel(13, 7)); // lossless: a bitmap, not a JPEG
}

TEST(ImageLoader, EachFormatDecodesFromContent)
{
    QTemporaryDir dir;
    const QImage src = rzt::Pattern(67, 45);
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"a.jpg", [&](const QString& p) { return rzt::WriteJpeg(p, src, 100); }, 40},
        {"lzw.tif", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_LZW); }, 0},
        {"packbits.tif", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_PACKBITS); }, 0},
        {"deflate.tif", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_ADOBE_DEFLATE); }, 0},
        {"jpeg.tif", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_JPEG); }, 60},
        {"tiled.tif", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_LZW, true); }, 0},
        {"a.png", [&](const QString& p) { return src.save(p, "PNG"); }, 0},
        {"noext", [&](const QString& p) { return src.save(p, "PNG"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(c.write(path));
        QString error;
        const QImage img = LoadImageFile(path, &error);
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        ASSERT_EQ(img.size(), src.size());
        ASSERT_EQ(img.format(), QImage::Format_ARGB32);
        int worst = 0;
        for (int y = 0; y < src.height(); y += 3)
            for (int x = 0; x < src.width(); x += 3)
                worst = std::max(worst, maxChannelDiff(img.pixel(x, y), src.pixel(x, y)));
        EXPECT_LE(worst, c.tolerance);
        EXPECT_EQ(qAlpha(img.pixel(5, 5)), 255);
    }
}

TEST(ImageLoader, FaxTiffsDecodeBlackAndWhite)
{
    QTemporaryDir dir;
    auto black = [](int x, int y) { return (x / 5 + y / 3) % 2 == 0; };
    for (uint16_t comp : {uint16_t(COMPRESSION_CCITTFAX4), uint16_t(COMPRESSION_CCITTFAX3), uint16_t(COMPRESSION_LZW),
                          uint16_t(COMPRESSION_PACKBITS)}) {
        SCOPED_TRACE(comp);
        const QString path = dir.filePath(QStringLiteral("fax%1.tif").arg(comp));
        ASSERT_TRUE(rzt::WriteBilevelTiff(path, 203, 57, black, comp));
        QString error;
        const QImage img = LoadImageFile(path, &error);
        ASSERT_FALSE(img.isNull()) << error.toStdString();
        ASSERT_EQ(img.size(), QSize(203, 57));
        for (int y = 0; y < 57; y += 4)
            for (int x = 0; x < 203; x += 7)
                ASSERT_EQ(img.pixel(x, y), black(x, y) ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    }
}

// Pages of a million pixels and more are decoded by several threads (strips or tiles on their
// own handles, or a single fax strip row by row with a converting helper); every pixel must
// land where a one-threaded decode puts it, from a file and from memory.
TEST(ImageLoader, LargeTiffsDecodeExactlyOnSeveralThreads)
{
    QTemporaryDir dir;
    const QImage src = rzt::Pattern(1203, 1001);
    auto black = [](int x, int y) { return ((x / 7) ^ (y / 5)) & 1; };
    const auto bw = [&](int x, int y) { return black(x, y) ? 0xFF000000u : 0xFFFFFFFFu; };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        std::function<QRgb(int, int)> expected;
        int tolerance;
    };
    const std::vector<Case> cases = {
        {"lzw strips", [&](const QString& p) { return rzt::WriteRgbTiff(p, src); }, [&](int x, int y) { return src.pixel(x, y); }, 0},
        {"lzw tiles", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_LZW, true); },
         [&](int x, int y) { return src.pixel(x, y); }, 0},
        {"jpeg ycbcr strips", [&](const QString& p) { return rzt::WriteRgbTiff(p, src, COMPRESSION_JPEG, false, PHOTOMETRIC_YCBCR); },
         [&](int x, int y) { return src.pixel(x, y); }, 60},
        {"g4 one strip", [&](const QString& p) { return rzt::WriteBilevelTiff(p, 1203, 1001, black); }, bw, 0},
        {"g4 strips", [&](const QString& p) { return rzt::WriteBilevelTiff(p, 1203, 1001, black, COMPRESSION_CCITTFAX4, 64); }, bw, 0},
        {"packbits min-is-black", [&](const QString& p) {
             return rzt::WriteBilevelTiff(p, 1203, 1001, black, COMPRESSION_PACKBITS, 100, PHOTOMETRIC_MINISBLACK); }, bw, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(c.name));
        ASSERT_TRUE(c.write(path));
        QString error;
        const QImage fromFile = LoadImageFile(path, &error);
        ASSERT_FALSE(fromFile.isNull()) << error.toStdString();
        const QImage fromData = LoadImageData(rzt::ReadBytes(path), c.name, &error);
        ASSERT_FALSE(fromData.isNull()) << error.toStdString();
        for (const QImage* img : {&fromFile, &fromData}) {
            ASSERT_EQ(img->size(), src.size());
            int worst = 0;
            for (int y = 0; y < src.height(); ++y)
                for (int x = (y * 7) % 5; x < src.width(); x += 5) // every row, a spread of columns
                    worst = std::max(worst, maxChannelDiff(img->pixel(x, y), c.expected(x, y)));
            EXPECT_LE(worst, c.tolerance);
            EXPECT_EQ(qAlpha(img->pixel(1202, 1000)), 255);
        }
        // Cut in the middle: an error from whichever thread meets the end, never a picture.
        const QByteArray data = rzt::ReadBytes(path);
        const QByteArray cut = data.left(data.size() / 2);
        ASSERT_TRUE(rzt::WriteBytes(path, cut));
        EXPECT_TRUE(LoadImageFile(path, &error).isNull());
        EXPECT_TRUE(LoadImageData(cut, c.name, &error).isNull());
    }
}

TEST(ImageLoader, DetectsFormatsFromTheFirstBytes)
{
    EXPECT_EQ(DetectImageFormat("BM......"), TImageFormat::Bmp);
    EXPECT_EQ(DetectImageFormat(QByteArray("\xFF\xD8\xFF\xE0", 4)), TImageFormat::Jpeg);
    EXPECT_EQ(DetectImageFormat(QByteArray("II*\0", 4)), TImageFormat::Tiff);
    EXPECT_EQ(DetectImageFormat(QByteArray("MM\0*", 4)), TImageFormat::Tiff);
    EXPECT_EQ(DetectImageFormat(QByteArray("\x89PNG\r\n\x1a\n", 8)), TImageFormat::Png);
    EXPECT_EQ(DetectImageFormat(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)), TImageFormat::Jpeg2000);
    EXPECT_EQ(DetectImageFormat(QByteArray("\xFF\x4F\xFF\x51", 4)), TImageFormat::Jpeg2000);
    EXPECT_EQ(DetectImageFormat("GIF89a"), TImageFormat::Gif);
    EXPECT_EQ(DetectImageFormat("hello world"), TImageFormat::Unknown);
}

// Truncated, corrupt and foreign files give an error text and no picture, never a crash.
TEST(ImageLoader, BrokenInputsGiveAnError)
{
    QTemporaryDir dir;
    const QImage src = rzt::Pattern(64, 48);
    const QString jpgPath = dir.filePath("ok.jpg");
    ASSERT_TRUE(rzt::WriteJpeg(jpgPath, src));
    const QByteArray jpg = rzt::ReadBytes(jpgPath);
    const QString tifPath = dir.filePath("ok.tif");
    ASSERT_TRUE(rzt::WriteRgbTiff(tifPath, src));
    const QByteArray tif = rzt::ReadBytes(tifPath);
    const QString g4Path = dir.filePath("ok4.tif");
    ASSERT_TRUE(rzt::WriteBilevelTiff(g4Path, 300, 200, [](int x, int y) { return (x ^ y) & 4; }));
    const QByteArray g4 = rzt::ReadBytes(g4Path);
    const QByteArray png = encodeQt(src, "PNG");
    const QByteArray bmp = encodeQt(src, "BMP");
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(60, '\x01');

    QByteArray jpgBadHeader = jpg;
    jpgBadHeader[jpg.indexOf("\xFF\xC0") + 5] = 0; // height 0 in the frame header
    jpgBadHeader[jpg.indexOf("\xFF\xC0") + 6] = 0;
    QByteArray tifBadIfd = tif;
    tifBadIfd[4] = '\xFF', tifBadIfd[5] = '\xFF', tifBadIfd[6] = '\xFF', tifBadIfd[7] = '\x7F';
    QByteArray bmpHuge = bmp;
    bmpHuge[18] = '\xFF', bmpHuge[19] = '\xFF', bmpHuge[20] = '\xFF', bmpHuge[21] = '\x7F';
    QByteArray bmpOverflow = bmpHuge; // row size times rows beyond 64 bits
    bmpOverflow[22] = '\xFF', bmpOverflow[23] = '\xFF', bmpOverflow[24] = '\xFF', bmpOverflow[25] = '\x7F';
    bmpOverflow[28] = '\xFF', bmpOverflow[29] = '\xFF';

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"53 bytes of a JPEG", jpg.left(53)},
        {"JPEG cut in the middle", jpg.left(jpg.size() / 2)},
        {"JPEG cut after its header", jpg.left(jpg.indexOf("\xFF\xDA") + 4)},
        {"JPEG with height 0", jpgBadHeader},
        {"TIFF cut in the middle", tif.left(tif.size() / 2)},
        {"TIFF cut to its header", tif.left(60)},
        {"TIFF with its directory far away", tifBadIfd},
        {"G4 TIFF cut", g4.left(g4.size() - 40)},
        {"PNG cut", png.left(png.size() / 2)},
        {"PNG header only", png.left(60)},
        {"BMP cut", bmp.left(80)},
        {"BMP of impossible size", bmpHuge},
        {"BMP whose size overflows", bmpOverflow},
        {"GIF garbage", gif},
        {"JP2 signature then garbage", QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + QByteArray(100, '\x55')},
        {"J2K codestream garbage", QByteArray("\xFF\x4F\xFF\x51", 4) + QByteArray(100, '\x00')},
        {"text", QByteArray(200, 'x')},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath("broken.jpg");
        ASSERT_TRUE(rzt::WriteBytes(path, data));
        QString error;
        const QImage img = LoadImageFile(path, &error);
        EXPECT_TRUE(img.isNull());
        EXPECT_FALSE(error.isEmpty());
        QString error2;
        EXPECT_TRUE(LoadImageData(data, name, &error2).isNull());
        EXPECT_FALSE(error2.isEmpty());
    }
    QString error;
    EXPECT_TRUE(LoadImageFile(dir.filePath("missing.jpg"), &error).isNull());
    EXPECT_TRUE(error.contains("missing.jpg"));
    // The texts that reach the user's message box are Korean and keep the file's name.
    EXPECT_TRUE(error.contains(QStringLiteral("파일을 열 수 없습니다"))) << error.toStdString();
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("short.jpg"), QByteArray(10, 'x')));
    QString shortError;
    EXPECT_TRUE(LoadImageFile(dir.filePath("short.jpg"), &shortError).isNull());
    EXPECT_TRUE(shortError.contains("short.jpg") && shortError.contains(QStringLiteral("그림으로 읽을 수 없습니다")))
        << shortError.toStdString();
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("text.jpg"), QByteArray(200, 'x')));
    QString textError;
    EXPECT_TRUE(LoadImageFile(dir.filePath("text.jpg"), &textError).isNull());
    EXPECT_TRUE(textError.contains("text.jpg") && textError.contains(QStringLiteral("그림 파일 형식이 아닙니다")))
        << textError.toStdString();

    // A header that claims 30,000 x 30,000 pixels (900 million) is refused by its size before
    // any memory is asked for, whatever follows it.
    QByteArray jpgHuge = jpg;
    const int sof = jpg.indexOf("\xFF\xC0");
    jpgHuge[sof + 5] = '\x75', jpgHuge[sof + 6] = '\x30', jpgHuge[sof + 7] = '\x75', jpgHuge[sof + 8] = '\x30';
    QString hugeError;
    EXPECT_TRUE(LoadImageData(jpgHuge, "huge.jpg", &hugeError).isNull());
    EXPECT_TRUE(hugeError.contains("30000 x 30000")) << hugeError.toStdString();
}
