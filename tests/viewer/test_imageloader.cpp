// Picture loader: format from the content, each decoder, and broken inputs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <openjpeg.h>

#include "viewer/imageloader.h"
#include "viewer_fixtures.h"

using namespace rz;

namespace {

// Returns the largest absolute difference over red, green and blue, ignoring alpha, so one number
// can be checked against a tolerance. For example, (10, 20, 30) against (12, 15, 30) gives max(2,
// 5, 0) = 5.
int maxChannelDiff(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Encodes the picture into an in-memory buffer with Qt's writer for the named format, so PNG and
// BMP bytes are made without a file. The save result is not checked; if it fails, the bytes come
// back empty or partial.
QByteArray encodeQt(const QImage& img, const char* fmt)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, fmt);
    return out;
}

// A JPEG 2000 written by libopenjp2, losslessly: components of the given precision (signed or
// not), each sample from value(component, x, y); a codestream (J2K) or a JP2 file.
QByteArray encodeJpeg2000(int w, int h, int comps, int prec, bool sgnd, bool jp2,
                          const std::function<int(int, int, int)>& value)
{
    // The output sink for libopenjp2. pos is a write cursor kept apart from the array's size, so
    // that a seek back followed by a write overwrites bytes in place instead of appending.
    struct Out {
        QByteArray data;
        qint64 pos = 0;
    } out;
    // One parameter block per component. All components are full size (dx = dy = 1, no
    // subsampling) with the same precision and signedness.
    std::vector<opj_image_cmptparm_t> parms(static_cast<size_t>(comps));
    for (opj_image_cmptparm_t& c : parms) {
        // Zeroes every field first, so the offsets and the fields not set below start at zero.
        c = opj_image_cmptparm_t{};
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(w);
        c.h = OPJ_UINT32(h);
        c.prec = OPJ_UINT32(prec);
        c.sgnd = sgnd;
    }
    // Three or more components are made sRGB and fewer are grey. So 2 means grey plus alpha and 4
    // means RGB plus alpha, as the Jpeg2000 test expects. A failed create returns empty bytes,
    // which that test rejects with its non-empty check.
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps), parms.data(), comps >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image)
        return {};
    // Sets the image's own extent to the component size, with the origin left at zero from the
    // create.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    // Samples are stored row by row (index y * w + x) exactly as the callback returns them, so
    // signed components may hold negative values.
    for (int c = 0; c < comps; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image->comps[c].data[y * w + x] = value(c, x, y);
    // Lossless settings: one quality layer with a rate of 0 under distortion allocation. Three
    // resolutions mean two wavelet levels, which is small enough for the 48 x 32 test pages.
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.numresolution = 3;
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0; // lossless
    p.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    // A 64 KiB stream buffer. OPJ_FALSE makes it an output stream, served by the callbacks set
    // below.
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    // The user data is the local sink, with no free function because the sink lives on the stack.
    // The stream is destroyed before this function returns, so the pointer never outlives it.
    opj_stream_set_user_data(stream, &out, nullptr);
    // Grows the array only when the write reaches past its end, then copies at the cursor. For
    // example, with size 100, pos 90 and n 20, the array is resized to 110 and the bytes land at
    // 90 to 109. Returning n reports that every byte was taken.
    opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
        auto* o = static_cast<Out*>(u);
        if (o->data.size() < o->pos + qint64(n))
            o->data.resize(o->pos + qint64(n));
        std::memcpy(o->data.data() + o->pos, buf, n);
        o->pos += qint64(n);
        return n;
    });
    // Skip moves the cursor forward without writing. The next write at the new cursor grows the
    // array to reach it.
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
        static_cast<Out*>(u)->pos += n;
        return n;
    });
    // Seek sets the cursor to an absolute position and always reports success, so a later write
    // lands there.
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T n, void* u) -> OPJ_BOOL {
        static_cast<Out*>(u)->pos = n;
        return OPJ_TRUE;
    });
    // The && chain runs each encoding step only if the one before it succeeded. Any failure makes
    // the function return empty bytes instead of a partial codestream.
    const bool ok = opj_setup_encoder(codec, &p, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    // The stream is destroyed before the codec and the image. The sink's bytes stay in out, which
    // is returned below.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok ? out.data : QByteArray();
}

} // namespace

// The name says JPEG but the bytes are a BMP. Exact pixel equality shows the content chose the
// decoder: a lossy JPEG path would not match.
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

// Each case writes the same pattern in its own way. The tolerances are 0 for lossless codecs, 40
// for JPEG at quality 100 and 60 for JPEG inside TIFF. The "noext" case checks that a name with no
// extension still loads.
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
        // Checks every third pixel in both directions and keeps the worst channel difference.
        int worst = 0;
        for (int y = 0; y < src.height(); y += 3)
            for (int x = 0; x < src.width(); x += 3)
                worst = std::max(worst, maxChannelDiff(img.pixel(x, y), src.pixel(x, y)));
        EXPECT_LE(worst, c.tolerance);
        // Every loaded picture must be opaque, even for formats with no alpha.
        EXPECT_EQ(qAlpha(img.pixel(5, 5)), 255);
    }
}

TEST(ImageLoader, FaxTiffsDecodeBlackAndWhite)
{
    QTemporaryDir dir;
    // A checkerboard of 5-column by 3-row cells. For example, (0, 0) is black and (5, 0) is white,
    // because 1 + 0 is odd.
    auto black = [](int x, int y) { return (x / 5 + y / 3) % 2 == 0; };
    // Two fax codecs and two general ones, all for bilevel data.
    for (uint16_t comp : {uint16_t(COMPRESSION_CCITTFAX4), uint16_t(COMPRESSION_CCITTFAX3), uint16_t(COMPRESSION_LZW),
                          uint16_t(COMPRESSION_PACKBITS)}) {
        SCOPED_TRACE(comp);
        const QString path = dir.filePath(QStringLiteral("fax%1.tif").arg(comp));
        // The width 203 is not a multiple of 8, so each packed row ends in a partly used byte.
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
    // 1203 x 1001 is 1,204,203 pixels, which is above the million the comment above names.
    const QImage src = rzt::Pattern(1203, 1001);
    // XOR of 7-column and 5-row bands, so the pattern differs between neighbouring strips and
    // tiles.
    auto black = [](int x, int y) { return ((x / 7) ^ (y / 5)) & 1; };
    const auto bw = [&](int x, int y) { return black(x, y) ? 0xFF000000u : 0xFFFFFFFFu; };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> write;
        std::function<QRgb(int, int)> expected;
        int tolerance;
    };
    // The bilevel cases cover one whole strip, strips of 64 rows, and PackBits strips of 100 rows
    // with the opposite photometric meaning. All must show the same black and white.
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
        // The same bytes are loaded from memory, with the case name passed as the name.
        const QImage fromData = LoadImageData(rzt::ReadBytes(path), c.name, &error);
        ASSERT_FALSE(fromData.isNull()) << error.toStdString();
        for (const QImage* img : {&fromFile, &fromData}) {
            ASSERT_EQ(img->size(), src.size());
            int worst = 0;
            for (int y = 0; y < src.height(); ++y)
                for (int x = (y * 7) % 5; x < src.width(); x += 5) // every row, a spread of columns
                    worst = std::max(worst, maxChannelDiff(img->pixel(x, y), c.expected(x, y)));
            EXPECT_LE(worst, c.tolerance);
            // The bottom-right pixel lies in the last strip or tile, so this checks that the final
            // piece was decoded.
            EXPECT_EQ(qAlpha(img->pixel(1202, 1000)), 255);
        }
        // Cut in the middle: an error from whichever thread meets the end, never a picture.
        const QByteArray data = rzt::ReadBytes(path);
        // The file on disk is replaced by its first half, so both the file path and the in-memory
        // path meet the cut.
        const QByteArray cut = data.left(data.size() / 2);
        ASSERT_TRUE(rzt::WriteBytes(path, cut));
        EXPECT_TRUE(LoadImageFile(path, &error).isNull());
        EXPECT_TRUE(LoadImageData(cut, c.name, &error).isNull());
    }
}

// The format is told from the leading bytes alone; no name is given.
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

// A JPEG 2000 whose samples have fewer than 8 bits is stretched to the full range: a sample at
// its maximum is white (255), 0 is black, and a sample between lands where its share puts it;
// 8 bits are taken as they are and more are cut to their top 8. A signed sample counts from
// its lowest value. An alpha component stretches the same way (its maximum is opaque).
TEST(ImageLoader, Jpeg2000OfFewBitsShowsItsWhiteAsWhite)
{
    QTemporaryDir dir;
    const int w = 48, h = 32;
    const struct {
        const char* name;
        int comps, prec;
        bool sgnd, jp2;
        int white, mid, midShown; // sample values (as stored) and the grey of the middle one
    } cases[] = {
        {"1-bit grey, codestream", 1, 1, false, false, 1, 0, 0},
        {"1-bit grey, JP2 file", 1, 1, false, true, 1, 0, 0},
        {"2-bit grey", 1, 2, false, false, 3, 1, 85},
        {"4-bit grey", 1, 4, false, false, 15, 5, 85},
        {"4-bit grey, JP2 file", 1, 4, false, true, 15, 10, 170},
        {"7-bit grey", 1, 7, false, false, 127, 0, 0},
        {"7-bit grey, JP2 file", 1, 7, false, true, 127, 0, 0},
        {"4-bit RGB", 3, 4, false, false, 15, 5, 85},
        {"7-bit RGB, JP2 file", 3, 7, false, true, 127, 0, 0},
        {"4-bit grey and alpha", 2, 4, false, false, 15, 10, 170},
        {"4-bit RGB and alpha", 4, 4, false, false, 15, 5, 85},
        {"signed 4-bit grey", 1, 4, true, false, 7, -3, 85},
        {"8-bit grey", 1, 8, false, false, 255, 85, 85},
        {"12-bit grey", 1, 12, false, false, 4095, 1360, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For a signed sample the lowest value is black. With 4 bits, white is 7 and black is -8.
        // The middle value -3 then sits 5 steps up out of 15, which gives 85.
        const int black = c.sgnd ? -(c.white + 1) : 0;
        // Left third white, middle third the middle value, right third black; the alpha
        // component (the last of 2 or 4) at its maximum everywhere.
        const bool hasAlpha = c.comps == 2 || c.comps == 4;
        // The sample depends only on x. With w = 48, x < 16 is white, x < 32 is the middle value
        // and the rest is black.
        const QByteArray data = encodeJpeg2000(w, h, c.comps, c.prec, c.sgnd, c.jp2, [&](int comp, int x, int) {
            if (hasAlpha && comp == c.comps - 1)
                return c.white;
            return x < w / 3 ? c.white : x < 2 * w / 3 ? c.mid : black;
        });
        ASSERT_FALSE(data.isEmpty());
        // The case's index names the file, and its extension is .jpg even though it holds JPEG
        // 2000, so the content must pick the decoder.
        const QString path = dir.filePath(QStringLiteral("page%1.jpg").arg(&c - cases));
        ASSERT_TRUE(rzt::WriteBytes(path, data));
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            QString error;
            const QImage img = fromFile ? LoadImageFile(path, &error) : LoadImageData(data, "page.jp2", &error);
            ASSERT_FALSE(img.isNull()) << error.toStdString();
            ASSERT_EQ(img.size(), QSize(w, h));
            const int m = c.midShown;
            // Samples at x = 2 and 15 (white), 24 (middle) and 47 (black), each on rows 0, 16 and
            // 31. This keeps clear of the edges between thirds.
            for (const auto& [x, expected] : {std::pair{2, qRgb(255, 255, 255)}, std::pair{w / 3 - 1, qRgb(255, 255, 255)},
                                              std::pair{w / 2, qRgb(m, m, m)}, std::pair{w - 1, qRgb(0, 0, 0)}})
                for (int y : {0, h / 2, h - 1})
                    EXPECT_EQ(img.pixel(x, y), expected) << x << "," << y << ": " << std::hex << img.pixel(x, y);
        }
    }
}

// A BigTIFF (version 43, 8-byte offsets) is a TIFF in either byte order, from its first bytes
// and as a picture; a version that is neither, or the version's byte in the other order, is not.
TEST(ImageLoader, BigTiffIsKnownAsTiffInEitherByteOrder)
{
    // Each head is checked only by its detected format's name, not by decoding.
    const struct {
        const char* name;
        QByteArray head;
        TImageFormat format;
    } heads[] = {
        {"little-endian BigTIFF", QByteArray("II\x2B\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16), TImageFormat::Tiff},
        {"big-endian BigTIFF", QByteArray("MM\0\x2B\0\x08\0\0\0\0\0\0\0\0\0\x10", 16), TImageFormat::Tiff},
        {"little-endian classic", QByteArray("II\x2A\0\x08\0\0\0", 8), TImageFormat::Tiff},
        {"big-endian classic", QByteArray("MM\0\x2A\0\0\0\x08", 8), TImageFormat::Tiff},
        {"little-endian, version in the big-endian place", QByteArray("II\0\x2B\x08\0\0\0", 8), TImageFormat::Unknown},
        {"big-endian, version in the little-endian place", QByteArray("MM\x2B\0\0\0\0\x08", 8), TImageFormat::Unknown},
        {"little-endian version 44", QByteArray("II\x2C\0\x08\0\0\0", 8), TImageFormat::Unknown},
        {"big-endian version 41", QByteArray("MM\0\x29\0\0\0\x08", 8), TImageFormat::Unknown},
        {"mixed byte order marks", QByteArray("IM\x2B\0\x08\0\0\0", 8), TImageFormat::Unknown},
    };
    for (const auto& c : heads) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ImageFormatName(DetectImageFormat(c.head)), ImageFormatName(c.format));
    }

    // Whole BigTIFF files as libtiff writes them, each byte order: shown pixel for pixel, from a
    // file whatever its name and from memory.
    QTemporaryDir dir;
    const QImage src = rzt::Pattern(37, 29);
    const struct {
        const char* mode;
        const char* magic;
    } files[] = {{"w8l", "II\x2B\0"}, {"w8b", "MM\0\x2B"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.mode);
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(f.mode));
        ASSERT_TRUE(rzt::WriteRgbTiff(path, src, COMPRESSION_LZW, false, PHOTOMETRIC_RGB, f.mode));
        const QByteArray data = rzt::ReadBytes(path);
        // Confirms the helper really wrote a BigTIFF in that byte order before the loader is
        // tested on it.
        ASSERT_EQ(data.left(4), QByteArray(f.magic, 4));
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            QString error;
            const QImage img = fromFile ? LoadImageFile(path, &error) : LoadImageData(data, "big.tif", &error);
            ASSERT_FALSE(img.isNull()) << error.toStdString();
            ASSERT_EQ(img.size(), src.size());
            for (int y = 0; y < src.height(); ++y)
                for (int x = 0; x < src.width(); ++x)
                    ASSERT_EQ(img.pixel(x, y), src.pixel(x, y)) << x << "," << y;
        }
    }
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
    // In a baseline frame header, the height is the two bytes at offsets 5 and 6 from the marker,
    // after the length and the precision.
    jpgBadHeader[jpg.indexOf("\xFF\xC0") + 5] = 0; // height 0 in the frame header
    jpgBadHeader[jpg.indexOf("\xFF\xC0") + 6] = 0;
    QByteArray tifBadIfd = tif;
    // Bytes 4 to 7 hold the offset of the first directory; they are set to a value far beyond the
    // file.
    tifBadIfd[4] = '\xFF', tifBadIfd[5] = '\xFF', tifBadIfd[6] = '\xFF', tifBadIfd[7] = '\x7F';
    QByteArray bmpHuge = bmp;
    // Bytes 18 to 21 of a BMP hold the width in the info header.
    bmpHuge[18] = '\xFF', bmpHuge[19] = '\xFF', bmpHuge[20] = '\xFF', bmpHuge[21] = '\x7F';
    QByteArray bmpOverflow = bmpHuge; // row size times rows beyond 64 bits
    // The height goes to bytes 22 to 25, and the 16-bit bits-per-pixel field at 28 is set to
    // 0xFFFF.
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
    // Every case is written to the same path and also loaded from memory. Both ways must give no
    // picture and a non-empty error.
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
    // A file that cannot be opened still gets an error that names it.
    EXPECT_TRUE(error.contains("missing.jpg"));
    // The texts that reach the user's message box are Korean and keep the file's name.
    EXPECT_TRUE(error.contains(QStringLiteral("파일을 열 수 없습니다"))) << error.toStdString();
    // Ten bytes and two hundred bytes of the same letter must get different messages. Each message
    // keeps the file's name.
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
    // The height and then the width follow the frame marker as two big-endian bytes each, at
    // offsets 5 to 8.
    const int sof = jpg.indexOf("\xFF\xC0");
    jpgHuge[sof + 5] = '\x75', jpgHuge[sof + 6] = '\x30', jpgHuge[sof + 7] = '\x75', jpgHuge[sof + 8] = '\x30';
    QString hugeError;
    EXPECT_TRUE(LoadImageData(jpgHuge, "huge.jpg", &hugeError).isNull());
    // The refusal message states the claimed size, so a user sees why the file was not opened.
    EXPECT_TRUE(hugeError.contains("30000 x 30000")) << hugeError.toStdString();
}
