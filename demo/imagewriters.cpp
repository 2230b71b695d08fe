/*
 * Streams pictures to disk as baseline JPEG (libjpeg), TIFF (libtiff) or uncompressed 24-bit BMP,
 * asking the caller's RowFn for one row at a time into a single reused row buffer. Each writer
 * checks the size first, opens the file, writes the header or tags, loops over the rows, and on
 * any failure deletes the partial file and raises rz::Error. The libjpeg work sits in EncodeJpeg
 * because libjpeg reports errors by longjmp back to a setjmp in that frame; WriteJpeg then closes
 * the file and decides. WriteJpegImage adapts a QImage to the row interface.
 */
#include "demo/imagewriters.h"

#include <QFile>
#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "platform/errors.h"

namespace rz::demo {

namespace {

// pub must stay the first member: libjpeg only knows cinfo->err, which points at pub, and
// JpegErrorExit casts that pointer back to the whole struct to reach jump and message.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process. It formats the library's
// message into the buffer and jumps back to the setjmp in EncodeJpeg, so it never returns.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// EXIF block (APP1): "Exif\0\0", a little-endian TIFF header and IFD0 with XResolution,
// YResolution and ResolutionUnit = 2 (inch).
std::vector<unsigned char> ExifResolutionBlock(int dpi)
{
    // Offsets inside the TIFF part count from the "II" byte, not from "Exif\0\0". The block is 6 +
    // 8 + 2 + 36 + 4 + 16 = 72 bytes.
    std::vector<unsigned char> b;
    auto u16 = [&b](unsigned v) { b.push_back(v & 0xff); b.push_back((v >> 8) & 0xff); };
    auto u32 = [&b](unsigned v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff); };
    const char head[] = {'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), head, head + 6);
    // TIFF header: "II", 42, offset of IFD0 (8).
    b.push_back('I'); b.push_back('I'); u16(42); u32(8);
    // IFD0: 3 entries (12 bytes each), next IFD 0; rationals follow at offset 8+2+36+4 = 50.
    u16(3);
    // The value field holds an offset: the first rational sits at 50, and since a rational takes 8
    // bytes the second one starts at 58.
    u16(0x011A); u16(5); u32(1); u32(50); // XResolution, RATIONAL
    u16(0x011B); u16(5); u32(1); u32(58); // YResolution, RATIONAL
    // A SHORT fits inside the 4-byte value field itself, so it is written left-aligned and padded
    // with u16(0) instead of pointing elsewhere.
    u16(0x0128); u16(3); u32(1); u16(2); u16(0); // ResolutionUnit, SHORT, inch
    u32(0);
    // Each resolution is the rational dpi/1, e.g. 150 dpi gives the numerator 150 and the
    // denominator 1.
    u32(static_cast<unsigned>(dpi)); u32(1);
    u32(static_cast<unsigned>(dpi)); u32(1);
    return b;
}

// The libjpeg part; returns an empty text on success, else the library's message.
// Only plain data lives in this frame across setjmp.
QString EncodeJpeg(FILE* file, const ImageSpec& spec, int quality, bool exif, const RowFn& rows,
                   std::vector<std::uint8_t>& row, const std::vector<unsigned char>& exifBlock)
{
    jpeg_compress_struct cinfo;
    JpegErrorManager jerr;
    // The error manager is set before jpeg_create_compress because creation itself can already
    // report an error.
    cinfo.err = jpeg_std_error(&jerr.pub);
    jerr.pub.error_exit = JpegErrorExit;
    // setjmp returns 0 on the first pass; it returns 1 when JpegErrorExit jumps here, and then the
    // compressor's memory is released and the formatted message becomes the result.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        return QString::fromLocal8Bit(jerr.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    cinfo.input_components = Channels(spec.pixels);
    cinfo.in_color_space = spec.pixels == PixelKind::Gray ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space to choose the output colour space, so the input
    // fields must be set before it, and quality and density after it, since the defaults overwrite
    // them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = static_cast<UINT16>(spec.dpi);
    cinfo.Y_density = static_cast<UINT16>(spec.dpi);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only after jpeg_start_compress and before the first scanline;
    // JPEG_APP0 + 1 is the APP1 marker EXIF uses.
    if (exif)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exifBlock.data(),
                          static_cast<unsigned>(exifBlock.size()));
    // The one row pointer always names the same buffer; rows refills it before each scanline is
    // handed over.
    JSAMPROW rowPointer[1] = {row.data()};
    for (int y = 0; y < spec.height; ++y) {
        rows(y, row.data());
        jpeg_write_scanlines(&cinfo, rowPointer, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return {};
}

// Rejects a zero or negative size before any file is opened, so no empty file is left behind.
void CheckSpec(const QString& path, const ImageSpec& spec)
{
    if (spec.width <= 0 || spec.height <= 0)
        throw Error(QStringLiteral("Invalid picture size for %1").arg(path));
}

} // namespace

void WriteJpeg(const QString& path, const ImageSpec& spec, int quality, bool exifResolution,
               const RowFn& rows)
{
    CheckSpec(path, spec);
    // libjpeg's stdio destination needs a FILE*, so the path is converted to the local file-name
    // encoding for fopen.
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
    // Sized width × channels, e.g. 1754 RGB pixels need 5262 bytes.
    std::vector<std::uint8_t> row(static_cast<size_t>(spec.width) * Channels(spec.pixels));
    const std::vector<unsigned char> exifBlock = ExifResolutionBlock(spec.dpi);
    const QString failure = EncodeJpeg(file, spec, quality, exifResolution, rows, row, exifBlock);
    // The file is closed even after a libjpeg failure, and a failing fclose also counts, since
    // buffered bytes are only written out at close.
    const bool closed = std::fclose(file) == 0;
    // When only fclose failed, the libjpeg message is empty and the error text ends after the
    // colon.
    if (!failure.isEmpty() || !closed) {
        QFile::remove(path);
        throw Error(QStringLiteral("Unable to write to %1: %2").arg(path, failure));
    }
}

void WriteTiff(const QString& path, const ImageSpec& spec, TiffCompression compression,
               const RowFn& rows)
{
    CheckSpec(path, spec);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
    const int channels = Channels(spec.pixels);
    // Group 4 output is 1 bit per pixel; every other choice keeps 8 bits per sample.
    const bool bilevel = compression == TiffCompression::Group4;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(spec.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(spec.height));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(spec.dpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(spec.dpi));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (bilevel) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // MINISWHITE makes a set bit mean black, which is what the threshold below sets for dark
        // pixels.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The whole bilevel picture goes into one strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(spec.height));
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // For LZW the library picks the rows per strip from the row size.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    std::vector<std::uint8_t> row(static_cast<size_t>(spec.width) * channels);
    // One bit per pixel rounded up to whole bytes, e.g. width 1754 gives 220 bytes; the buffer
    // stays empty unless bilevel.
    std::vector<std::uint8_t> bits(bilevel ? static_cast<size_t>((spec.width + 7) / 8) : 0);
    bool ok = true;
    // The loop stops at the first scanline the library refuses.
    for (int y = 0; y < spec.height && ok; ++y) {
        rows(y, row.data());
        if (bilevel) {
            // The bits are only ever set below, so the buffer must be cleared for each row.
            std::fill(bits.begin(), bits.end(), 0);
            for (int x = 0; x < spec.width; ++x) {
                const std::uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
                // Colour rows are reduced to a level with the weights 30/59/11, e.g. (200, 100,
                // 50) gives (6000 + 5900 + 550) / 100 = 124, which is below 128 and so becomes
                // black.
                const int level = channels == 1 ? p[0] : (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100;
                if (level < 128)
                    bits[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
            ok = TIFFWriteScanline(tif, bits.data(), static_cast<uint32_t>(y), 0) >= 0;
        } else {
            ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
        }
    }
    if (ok)
        ok = TIFFWriteDirectory(tif) != 0;
    // The file is closed in every case before a failed one is removed.
    TIFFClose(tif);
    if (!ok) {
        QFile::remove(path);
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
    }
}

void WriteBmp(const QString& path, const ImageSpec& spec, const RowFn& rows)
{
    CheckSpec(path, spec);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
    const int channels = Channels(spec.pixels);
    // BMP rows are padded to a multiple of 4 bytes, e.g. 1754 pixels × 3 = 5262 bytes become a
    // stride of 5264.
    const qint64 stride = (static_cast<qint64>(spec.width) * 3 + 3) / 4 * 4;
    const qint64 imageSize = stride * spec.height;
    // 14 bytes of file header plus the 40-byte info header; untouched fields, such as compression,
    // stay zero.
    QByteArray header(54, '\0');
    auto put32 = [&header](int at, quint32 v) { for (int i = 0; i < 4; ++i) header[at + i] = char((v >> (8 * i)) & 0xff); };
    auto put16 = [&header](int at, quint16 v) { header[at] = char(v & 0xff); header[at + 1] = char(v >> 8); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, static_cast<quint32>(54 + imageSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<quint32>(spec.width));
    put32(22, static_cast<quint32>(spec.height)); // positive: bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, static_cast<quint32>(imageSize));
    // BMP stores pixels per metre: dpi × 10000 / 254, e.g. 150 dpi gives 5905.
    const quint32 ppm = static_cast<quint32>(spec.dpi * 10000 / 254);
    put32(38, ppm);
    put32(42, ppm);
    bool ok = file.write(header) == header.size();
    std::vector<std::uint8_t> row(static_cast<size_t>(spec.width) * channels);
    // Zero-filled once; only the first 3 × width bytes are rewritten per row, so the padding bytes
    // stay zero.
    QByteArray out(static_cast<qsizetype>(stride), '\0');
    // A positive height means bottom-up, so rows are asked for from the last one to the first.
    for (int y = spec.height - 1; y >= 0 && ok; --y) {
        rows(y, row.data());
        char* o = out.data();
        for (int x = 0; x < spec.width; ++x) {
            const std::uint8_t* p = row.data() + static_cast<size_t>(x) * channels;
            // A gray value is repeated into all three colour bytes.
            if (channels == 1) {
                o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = char(p[0]);
            } else {
                // BMP stores each pixel as blue, green, red, the reverse of the row's order.
                o[3 * x] = char(p[2]);
                o[3 * x + 1] = char(p[1]);
                o[3 * x + 2] = char(p[0]);
            }
        }
        ok = file.write(out) == out.size();
    }
    // A failed flush is treated like a failed write.
    if (!ok || !file.flush()) {
        file.close();
        file.remove();
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
    }
    file.close();
}

void WriteJpegImage(const QString& path, const QImage& image, int quality)
{
    // Converting to RGB888 yields 3 bytes per pixel; only width × 3 bytes of each scan line are
    // copied, leaving out any line padding.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    ImageSpec spec;
    spec.width = rgb.width();
    spec.height = rgb.height();
    spec.pixels = PixelKind::Rgb;
    spec.dpi = 96;
    WriteJpeg(path, spec, quality, false, [&rgb](int y, std::uint8_t* row) {
        std::memcpy(row, rgb.constScanLine(y), static_cast<size_t>(rgb.width()) * 3);
    });
}

} // namespace rz::demo
