// Picture loader: format from the content, then the format's own decoder writing straight
// into the rows of an ARGB32 QImage.
#include "viewer/imageloader.h"
#include "viewer/imageloader_p.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <openjpeg.h>
#include <png.h>
#include <sys/mman.h>

#include "platform/paths.h"

namespace rz {

namespace loader {

QImage allocImage(qint64 w, qint64 h, QString* error, QImage::Format format)
{
    // Bits a pixel of each format the loader allocates, used only for the byte estimate below:
    // Mono 1, Grayscale8 8, anything else 32.
    const int depth = format == QImage::Format_Mono ? 1 : format == QImage::Format_Grayscale8 ? 8 : 32;
    // Rows are estimated as 32-bit-aligned and the product is in qint64. The first bounds keep the
    // size castable to int. Example: 10000 x 10000 ARGB32 gives (320000 + 31) / 32 * 4 = 40000
    // bytes a row and 400,000,000 in all, under kMaxBytes. At Mono the same sheet needs only 1252
    // bytes a row.
    if (w <= 0 || h <= 0 || w > 0x7fffffff / 4 || h > 0x7fffffff || ((w * depth + 31) / 32) * 4 * h > kMaxBytes) {
        setError(error, QStringLiteral("Invalid picture size %1 x %2").arg(w).arg(h));
        return {};
    }
    // Can still come back null when the system refuses the memory, which the next check reports as
    // out of memory.
    QImage img(int(w), int(h), format);
    // A Mono picture gets a colour table with bit 1 black. A decoder whose data means the opposite
    // calls setBilevelColors again afterwards.
    if (img.isNull())
        setError(error, QStringLiteral("Out of memory for a picture of %1 x %2 pixels").arg(w).arg(h));
    else if (format == QImage::Format_Mono)
        setBilevelColors(img, true);
    return img;
}

void setBilevelColors(QImage& img, bool oneIsBlack)
{
    // A Mono image needs exactly two table entries. Indexes 0 and 1 are set to black and white, or
    // the other way round.
    img.setColorCount(2);
    img.setColor(oneIsBlack ? 1 : 0, qRgb(0, 0, 0));
    img.setColor(oneIsBlack ? 0 : 1, qRgb(255, 255, 255));
}

int decodeThreads(qint64 pixels)
{
    // Below kThreadedPixels the decode stays on the calling thread, whatever the core count.
    if (pixels < kThreadedPixels)
        return 1;
    // hardware_concurrency may report 0 when unknown. The clamp turns that into 1 and caps larger
    // machines at 4.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

#ifndef MADV_POPULATE_WRITE
// Defined here only when the system headers lack the name. A kernel that does not know this advice
// fails the call, and the helper loop then stops.
#define MADV_POPULATE_WRITE 23
#endif

PagePopulator::PagePopulator(QImage& img)
{
    const qint64 bytes = img.sizeInBytes();
    // Nothing is started under 32 MB or when the decode would run on a single thread. thread_ then
    // stays unjoinable and the destructor has nothing to wait for.
    if (bytes < (qint64(32) << 20) || decodeThreads(img.width() * qint64(img.height())) < 2)
        return;
    const auto page = quintptr(4096);
    // madvise needs page-aligned ranges, so the start is rounded up and the end rounded down to
    // 4096. Example: bits at 0x10000010 give begin 0x10001000. Partial pages at either end are
    // left to the decoder.
    const quintptr begin = (reinterpret_cast<quintptr>(img.bits()) + page - 1) & ~(page - 1);
    const quintptr end = (reinterpret_cast<quintptr>(img.bits()) + quintptr(bytes)) & ~(page - 1);
    // Works in 4 MB steps and checks stop_ between them, so the destructor waits for at most one
    // step.
    thread_ = std::thread([this, begin, end] {
        constexpr quintptr step = quintptr(4) << 20;
        for (quintptr p = begin; p < end && !stop_.load(std::memory_order_relaxed); p += step)
            if (madvise(reinterpret_cast<void*>(p), std::min(step, end - p), MADV_POPULATE_WRITE) != 0)
                break; // an older kernel: the decoder faults the pages in itself
    });
}

PagePopulator::~PagePopulator()
{
    // Relaxed is enough: the flag is only a request to stop, and the join below gives the
    // ordering.
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

} // namespace loader

using loader::allocImage;
using loader::setError;
using loader::setBilevelColors;

namespace {

constexpr qint64 kMinFileSize = 54; // the loader reads a 54-byte header first

// ---------------------------------------------------------------- JPEG (libjpeg-turbo)

struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    // The message is formatted here, while cinfo is still alive. The setjmp branch destroys the
    // decompressor before it reads err->message.
    auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    // Never returns to the library: control resumes at decodeJpeg's setjmp with a nonzero value.
    longjmp(err->jump, 1);
}

void jpegEmit(j_common_ptr cinfo, int level)
{
    // A file that ends before its image data is complete is an error, not a grey picture.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        // Other warnings and trace messages fall through and are dropped, so the decoder continues
        // as usual.
        auto* err = reinterpret_cast<JpegErr*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "JPEG file is truncated");
        longjmp(err->jump, 1);
    }
}

// Decodes with a source set up by `attach` at 1/`reduction` through the codec's DCT scaling;
// rows go straight into the image (BGRA order is the memory layout of ARGB32 on little-endian
// machines; a grey JPEG stays grey).
template <typename Attach>
TDecodedImage decodeJpeg(Attach attach, int reduction, QString* error)
{
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegEmit;
    err.message[0] = 0;
    // volatile: modified between setjmp and a possible longjmp
    QImage* volatile result = new QImage;
    // Allocated after setjmp, so it must be volatile to keep its value when longjmp returns to the
    // error branch.
    JSAMPLE* volatile cmykRow = nullptr;
    loader::PagePopulator* volatile populate = nullptr;
    // The error branch releases in a fixed order. The populator goes first, so its thread stops
    // touching the picture before the picture is freed. Each pointer may still be null, and null
    // is fine for delete.
    if (setjmp(err.jump)) {
        setError(error, QString::fromLocal8Bit(err.message));
        delete populate;
        jpeg_destroy_decompress(&cinfo);
        delete[] cmykRow;
        delete result;
        return {};
    }
    const int f = reduction;
    jpeg_create_decompress(&cinfo);
    attach(&cinfo);
    // With TRUE the codec treats a stream without an image as an error and goes through
    // jpegErrorExit.
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // CMYK and YCCK are left as four channels and converted by hand below. Colour pictures decode
    // straight into BGRA, the byte order of ARGB32 on little-endian machines.
    cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    // reduction is 1, 2, 4 or 8 (validReduction), which the codec supports through its DCT
    // scaling.
    cinfo.scale_denom = unsigned(reduction);
    const QSize full(int(cinfo.image_width), int(cinfo.image_height));
    // Fills output_width and output_height as the full size divided by the reduction, rounded up.
    // Example: 5000 wide at 1/8 gives 625.
    jpeg_calc_output_dimensions(&cinfo);
    // The size is checked before the codec asks for its own buffers.
    *result = allocImage(cinfo.output_width, cinfo.output_height, error,
                         grey ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    // Decompression is started only when the picture exists, so a refused size never lets the
    // codec allocate its own buffers.
    if (!result->isNull())
        jpeg_start_decompress(&cinfo);
    if (result->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return {};
    }
    // Held by pointer: an error exit jumps past destructors; it must stop before the picture goes.
    populate = new loader::PagePopulator(*result);
    // One scratch row of four bytes a pixel receives the CMYK samples before they are written to
    // the picture as RGB.
    if (cmyk)
        cmykRow = new JSAMPLE[size_t(cinfo.output_width) * 4];
    while (!cmyk && cinfo.output_scanline < cinfo.output_height) {
        // Several rows per call: the decoder writes them in place without its spare row.
        JSAMPROW rows[16];
        const int y = int(cinfo.output_scanline);
        // The last batch is clamped to the rows left. Example: 100 rows are read as six batches of
        // 16 and one of 4.
        const int n = std::min<int>(16, int(cinfo.output_height) - y);
        for (int i = 0; i < n; ++i)
            rows[i] = result->scanLine(y + i);
        // May return fewer rows than asked; the loop continues from output_scanline, so no row is
        // skipped or read twice.
        jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n));
    }
    while (cmyk && cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        uchar* line = result->scanLine(y);
        JSAMPROW row = cmykRow;
        jpeg_read_scanlines(&cinfo, &row, 1);
        {
            // Adobe writes inverted CMYK; the usual conversion R = C*K/255 holds for it.
            auto* out = reinterpret_cast<QRgb*>(line);
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], ye = cmykRow[4 * x + 2],
                          k = cmykRow[4 * x + 3];
                out[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
            }
        }
    }
    // Checks the rest of the stream. A fault found there still takes the setjmp branch and the
    // picture is discarded.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    delete populate;
    delete[] cmykRow;
    // FullSize is the size before scaling, and Reduction the factor that was asked for.
    TDecodedImage out{std::move(*result), full, f};
    delete result;
    return out;
}

// ---------------------------------------------------------------- PNG (libpng)

struct PngErr {
    jmp_buf jump;
    QString message;
};

void pngError(png_structp png, png_const_charp msg)
{
    // The PngErr passed to png_create_read_struct, reached back through libpng's error pointer.
    auto* e = static_cast<PngErr*>(png_get_error_ptr(png));
    e->message = QString::fromLocal8Bit(msg);
    // libpng requires that its error handler never returns; the jump lands in decodePng's setjmp
    // branch.
    longjmp(e->jump, 1);
}
// Warnings are silenced; only errors stop the decode.
void pngWarning(png_structp, png_const_charp) {}

struct PngMem {
    const QByteArray* data;
    qsizetype pos = 0;
};

void pngReadMem(png_structp png, png_bytep out, png_size_t n)
{
    auto* m = static_cast<PngMem*>(png_get_io_ptr(png));
    // Compared as remaining bytes, so pos + n is never formed. png_error does not return.
    if (qsizetype(n) > m->data->size() - m->pos)
        png_error(png, "PNG file is truncated");
    std::memcpy(out, m->data->constData() + m->pos, n);
    m->pos += qsizetype(n);
}

TDecodedImage decodePng(const QByteArray& data, QString* error)
{
    PngErr err;
    PngMem mem{&data, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngError, pngWarning);
    if (!png) {
        setError(error, QStringLiteral("Out of memory"));
        return {};
    }
    png_infop info = png_create_info_struct(png);
    QImage* volatile result = new QImage;
    // Heap-held and volatile, like result, so the setjmp branch can free both.
    std::vector<png_bytep>* volatile rows = new std::vector<png_bytep>;
    if (setjmp(err.jump)) {
        setError(error, err.message);
        png_destroy_read_struct(&png, &info, nullptr);
        delete result;
        delete rows;
        return {};
    }
    png_set_read_fn(png, &mem, pngReadMem);
    // Lifts libpng's own width and height limits, so that allocImage's byte limit decides which
    // sizes are refused.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    // Grey pictures keep their depth: 1 bit stays 1 bit (0 is black in PNG), others 8 bits.
    const bool grey = color == PNG_COLOR_TYPE_GRAY && !png_get_valid(png, info, PNG_INFO_tRNS);
    const QImage::Format format = !grey ? QImage::Format_ARGB32 : depth == 1 ? QImage::Format_Mono
                                                                            : QImage::Format_Grayscale8;
    // 2- and 4-bit grey is widened to 8 bits and 16-bit grey is cut to 8. A 1-bit Mono picture is
    // left packed, most significant bit first, as Format_Mono stores it.
    if (format == QImage::Format_Grayscale8) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_16(png);
    } else if (format == QImage::Format_ARGB32) {
        // Palettes, low bit depths and transparency chunks become 8-bit RGB or RGBA before the
        // byte reordering below.
        png_set_expand(png);
        png_set_strip_16(png);
        if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // Pictures without alpha get an opaque fourth byte, so every row is 4 bytes a pixel in
        // BGRA order.
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    }
    // Makes png_read_image run all interlace passes over the full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *result = allocImage(w, h, error, format);
    // In PNG a 1-bit grey value 0 is black, so the Mono table is flipped from allocImage's
    // default.
    if (format == QImage::Format_Mono && !result->isNull())
        setBilevelColors(*result, false);
    if (result->isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete result;
        delete rows;
        return {};
    }
    // One pointer per picture row, so libpng writes straight into the image without a copy.
    rows->resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        (*rows)[y] = result->scanLine(int(y));
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    TDecodedImage out{std::move(*result), QSize(int(w), int(h)), 1};
    delete result;
    delete rows;
    return out;
}

// ---------------------------------------------------------------- JPEG 2000 (OpenJPEG)

void opjError(const char* msg, void* data)
{
    // Keeps only the first error: later messages are usually consequences of it.
    auto* s = static_cast<QString*>(data);
    if (s->isEmpty())
        *s = QString::fromLocal8Bit(msg).trimmed();
}
void opjQuiet(const char*, void*) {}

struct OpjMem {
    const QByteArray* data;
    OPJ_OFF_T pos = 0;
};
OPJ_SIZE_T opjRead(void* buf, OPJ_SIZE_T n, void* user)
{
    auto* m = static_cast<OpjMem*>(user);
    // Returning (OPJ_SIZE_T)-1 is how the stream tells OpenJPEG it has reached the end of the
    // data.
    const OPJ_OFF_T left = m->data->size() - m->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T k = std::min<OPJ_SIZE_T>(n, OPJ_SIZE_T(left));
    std::memcpy(buf, m->data->constData() + m->pos, k);
    m->pos += OPJ_OFF_T(k);
    return k;
}
OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<OpjMem*>(user);
    // The target is clamped to the data. The return is the distance actually moved, which may be
    // shorter than asked near either end.
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(m->pos + n, 0, m->data->size());
    const OPJ_OFF_T moved = target - m->pos;
    m->pos = target;
    return moved;
}
OPJ_BOOL opjSeek(OPJ_OFF_T n, void* user)
{
    auto* m = static_cast<OpjMem*>(user);
    // A position outside 0..size is refused and pos stays unchanged.
    if (n < 0 || n > m->data->size())
        return OPJ_FALSE;
    m->pos = n;
    return OPJ_TRUE;
}

TDecodedImage decodeJp2(const QByteArray& data, int maxReduction, QString* error)
{
    // Data starting with the codestream's start marker has no JP2 boxes around it and needs the
    // J2K codec.
    const bool codestream = data.size() >= 2 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0x4F;
    opj_codec_t* codec = opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    QString msg;
    opj_set_error_handler(codec, opjError, &msg);
    opj_set_warning_handler(codec, opjQuiet, nullptr);
    opj_set_info_handler(codec, opjQuiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    OpjMem mem{&data, 0};
    // The stream buffers 64 KiB reads and is an input stream (OPJ_TRUE).
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
    opj_stream_set_user_data(stream, &mem, nullptr);
    // OpenJPEG is told the total length so it can check seeks and box sizes against it.
    opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream, opjRead);
    opj_stream_set_skip_function(stream, opjSkip);
    opj_stream_set_seek_function(stream, opjSeek);
    opj_image_t* image = nullptr;
    QImage img;
    QSize full;
    int f = 1;
    auto fail = [&](const QString& fallback) {
        setError(error, msg.isEmpty() ? fallback : msg);
        img = QImage();
    };
    // image is checked too, since the result is used right after.
    bool header = opj_setup_decoder(codec, &params) && opj_read_header(stream, codec, &image) && image;
    if (header) {
        full = QSize(int(image->x1 - image->x0), int(image->y1 - image->y0));
        // Resolution levels of the codestream: each one halves the picture, decoded alone.
        int levels = 0;
        // Takes the largest power of two up to maxReduction. Example: 8 gives levels 3 (2, 4 and 8
        // all fit); 3 gives 1.
        while ((2 << levels) <= maxReduction)
            ++levels;
        // Refused when the codestream has fewer resolution levels. The factor then steps down
        // until one is accepted, or to 0 for full size.
        while (levels > 0 && !opj_set_decoded_resolution_factor(codec, OPJ_UINT32(levels)))
            --levels;
        f = 1 << levels;
        // Drops messages from refused factors, so only a later failure's message reaches the
        // caller.
        msg.clear();
    }
    if (!header) {
        fail(QStringLiteral("JPEG 2000 header cannot be read"));
    } else if (!opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream)) {
        fail(QStringLiteral("JPEG 2000 data cannot be decoded"));
    } else if (image->numcomps < 1) {
        fail(QStringLiteral("JPEG 2000 picture without components"));
    } else {
        // The decoded components give the reduced size (the image's own box stays full).
        const qint64 w = f == 1 ? qint64(image->x1) - image->x0 : image->comps[0].w * qint64(image->comps[0].dx);
        const qint64 h = f == 1 ? qint64(image->y1) - image->y0 : image->comps[0].h * qint64(image->comps[0].dy);
        img = allocImage(w, h, error);
        // Three or more components are read as RGB, fewer as one grey channel repeated.
        const int nc = image->numcomps >= 3 ? 3 : 1;
        // A second or fourth component is taken as alpha, for grey+alpha or RGB+alpha.
        const bool alpha = image->numcomps == 4 || image->numcomps == 2;
        bool ok = !img.isNull();
        for (OPJ_UINT32 c = 0; ok && c < image->numcomps; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // Any unusable component stops the conversion, because the indexing below divides by
            // dx and dy and reads data.
            if (!comp.data || comp.dx == 0 || comp.dy == 0 || comp.w == 0 || comp.h == 0)
                ok = false;
        }
        // When allocImage failed, its error text is already set and is kept.
        if (!ok && !img.isNull())
            fail(QStringLiteral("JPEG 2000 component data missing"));
        for (qint64 y = 0; ok && y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
            for (qint64 x = 0; x < w; ++x) {
                int v[4] = {0, 0, 0, 255};
                // Maps the four output channels to components. RGB uses 0, 1, 2 and alpha 3. Grey
                // uses 0 three times and alpha 1.
                const int comps[4] = {0, nc == 3 ? 1 : 0, nc == 3 ? 2 : 0, nc == 3 ? 3 : 1};
                for (int k = 0; k < (alpha ? 4 : 3); ++k) {
                    const opj_image_comp_t& comp = image->comps[comps[k]];
                    // A subsampled component covers dx x dy pixels. The clamp keeps the last row
                    // and column inside its data.
                    const qint64 cx = std::min<qint64>(x / comp.dx, comp.w - 1);
                    const qint64 cy = std::min<qint64>(y / comp.dy, comp.h - 1);
                    int s = comp.data[cy * comp.w + cx];
                    // Signed samples are shifted by half their range so they start at 0.
                    if (comp.sgnd)
                        s += 1 << (comp.prec - 1);
                    // Scaled to 8 bits. Example: 12-bit 4095 >> 4 gives 255; 4-bit 15 * 255 / 15
                    // gives 255; 1-bit 1 gives 255.
                    if (comp.prec > 8)
                        s >>= (comp.prec - 8);
                    else if (comp.prec < 8 && comp.prec > 0)
                        s = s * 255 / ((1 << comp.prec) - 1);
                    v[k] = std::clamp(s, 0, 255);
                }
                out[x] = qRgba(v[0], v[1], v[2], v[3]);
            }
        }
    }
    // Every exit comes here, so the image, stream and codec are freed exactly once. After fail,
    // img is null.
    if (image)
        opj_image_destroy(image);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return {img, full, f};
}

// ---------------------------------------------------------------- BMP, GIF (Qt)

TDecodedImage decodeQt(QIODevice* device, const char* format, QString* error)
{
    // The static lambda runs once per process. An allocation limit of 0 turns off Qt's reader
    // limit, so size is bounded only by allocImage's check elsewhere.
    static bool unlimited = [] {
        QImageReader::setAllocationLimit(0);
        return true;
    }();
    (void)unlimited;
    // The format is given explicitly, from the detected content, so Qt does not guess it from a
    // name.
    QImageReader reader(device, format);
    QImage img;
    if (!reader.read(&img) || img.isNull()) {
        setError(error, reader.errorString());
        return {};
    }
    // Bilevel and grey bitmaps keep their depth.
    if (img.format() == QImage::Format_MonoLSB)
        img.convertTo(QImage::Format_Mono);
    // An indexed picture whose table is all grey keeps 8 bits; other indexed ones become ARGB32
    // below.
    if (img.format() == QImage::Format_Indexed8 && img.isGrayscale())
        img.convertTo(QImage::Format_Grayscale8);
    if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_Mono &&
        img.format() != QImage::Format_Grayscale8)
        img.convertTo(QImage::Format_ARGB32);
    return {img, img.size(), 1};
}

quint32 le32(const QByteArray& b, int at)
{
    // Little-endian 32-bit read. Callers keep at + 3 inside the 54-byte header.
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

// A Windows bitmap whose pixel data ends before the header's rows do is truncated (Qt's reader
// would show the missing rows blank). Compressed (RLE) data is not measured.
bool bmpTruncated(const QByteArray& head, qint64 fileSize, QString* error)
{
    if (head.size() < 54)
        return false;
    // Offsets of the bitmap file header and info header: pixel data offset at 10, info header size
    // at 14.
    const quint32 offBits = le32(head, 10), infoSize = le32(head, 14);
    if (infoSize < 40)
        return false; // OS/2 header: left to the reader
    // Signed height: a negative value means rows stored top-down, so only its magnitude counts.
    const qint64 w = qint32(le32(head, 18)), h = qint32(le32(head, 22));
    const int bpp = uchar(head[28]) | (uchar(head[29]) << 8);
    const quint32 compression = le32(head, 30);
    // Only uncompressed and bitfield data have a fixed row size that can be measured.
    if (compression != 0 && compression != 3)
        return false;
    // Rows are padded to 4 bytes. Example: 1000 pixels at 24 bits give (24000 + 31) / 32 * 4 =
    // 3000 bytes.
    const qint64 rowSize = ((std::abs(w) * bpp + 31) / 32) * 4;
    // Rows beyond what any file could hold are "truncated" too (and the product cannot overflow).
    const qint64 rows = std::abs(h);
    // The first test is a division and rejects impossible row counts, so the product in the second
    // test stays small. Example: 500 rows of 3000 bytes at offset 54 need 1,500,054 bytes.
    if ((rows > 0 && rowSize > (fileSize - qint64(offBits)) / rows + 1)
        || qint64(offBits) + rowSize * rows > fileSize) {
        setError(error, QStringLiteral("Bitmap file is truncated"));
        return true;
    }
    return false;
}

QString openError(const QString& path, const QFile& f)
{
    // A missing file gets its own text; other failures use QFile's reason.
    if (!f.exists())
        return QStringLiteral("\"%1\" 파일을 열 수 없습니다. 파일이 없습니다.").arg(path);
    return QStringLiteral("\"%1\" 파일을 열 수 없습니다. %2").arg(path, f.errorString());
}

} // namespace

TImageFormat DetectImageFormat(const QByteArray& head)
{
    // Each test checks the length first, so short data only yields Unknown.
    const auto* b = reinterpret_cast<const uchar*>(head.constData());
    const qsizetype n = head.size();
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return TImageFormat::Bmp;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return TImageFormat::Jpeg;
    // TIFF in either byte order: II little-endian, MM big-endian, version 42 classic or 43
    // BigTIFF.
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                   (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return TImageFormat::Tiff;
    // The PNG signature, then the JP2 signature box, then a raw codestream's opening markers.
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return TImageFormat::Png;
    if (n >= 12 && std::memcmp(b, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0)
        return TImageFormat::Jpeg2000;
    if (n >= 4 && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51)
        return TImageFormat::Jpeg2000;
    if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return TImageFormat::Gif;
    return TImageFormat::Unknown;
}

const char* ImageFormatName(TImageFormat f)
{
    // No default case, so a new enum value draws a compiler warning; Unknown falls out to
    // "unknown".
    switch (f) {
    case TImageFormat::Bmp: return "BMP";
    case TImageFormat::Jpeg: return "JPEG";
    case TImageFormat::Tiff: return "TIFF";
    case TImageFormat::Png: return "PNG";
    case TImageFormat::Jpeg2000: return "JPEG 2000";
    case TImageFormat::Gif: return "GIF";
    case TImageFormat::Unknown: break;
    }
    return "unknown";
}

namespace {

int validReduction(int maxReduction)
{
    // Rounds down to a factor the decoders support. Example: 6 gives 4, 100 gives 8, and 0 or less
    // gives 1.
    return maxReduction >= 8 ? 8 : maxReduction >= 4 ? 4 : maxReduction >= 2 ? 2 : 1;
}

TDecodedImage decodeJpegFile(const QString& nativePath, int reduction, QString* error)
{
    // libjpeg's stdio source needs a FILE*, opened from the path in the file system's encoding.
    FILE* f = std::fopen(QFile::encodeName(nativePath).constData(), "rb");
    if (!f) {
        setError(error, QStringLiteral("\"%1\" 파일을 열 수 없습니다.").arg(nativePath));
        return {};
    }
    // decodeJpeg returns normally even after a decode error, so the file is closed on every path.
    TDecodedImage img = decodeJpeg([f](j_decompress_ptr c) { jpeg_stdio_src(c, f); }, reduction, error);
    std::fclose(f);
    return img;
}

// The ARGB32 picture the callers of LoadImage* expect.
QImage toArgb(TDecodedImage&& d)
{
    // Mono and grey results are widened here, since these callers always expect ARGB32.
    QImage img = std::move(d.Image);
    if (!img.isNull() && img.format() != QImage::Format_ARGB32)
        img.convertTo(QImage::Format_ARGB32);
    return img;
}

} // namespace

QImage DecodeJpegFile(const QString& nativePath, QString* error)
{
    return toArgb(decodeJpegFile(nativePath, 1, error));
}

QImage DecodeTiffFile(const QString& nativePath, QString* error)
{
    return toArgb(loader::decodeTiff(loader::tiffFileOpener(nativePath), 1, error));
}

TDecodedImage DecodeImageData(const QByteArray& data, const QString& name, int maxReduction, QString* error)
{
    // Computed before the size check, so every decoder below gets a factor it supports.
    const int f = validReduction(maxReduction);
    if (data.size() < kMinFileSize) {
        setError(error, QStringLiteral("\"%1\" 파일이 너무 짧아 그림으로 읽을 수 없습니다.").arg(name));
        return {};
    }
    QString why;
    TDecodedImage img;
    // Only the first 16 bytes are needed to recognise every format.
    switch (DetectImageFormat(data.left(16))) {
    case TImageFormat::Jpeg:
        // The memory source reads data in place, so data must outlive the decode, which it does
        // inside this call.
        img = decodeJpeg([&data](j_decompress_ptr c) {
            jpeg_mem_src(c, reinterpret_cast<const unsigned char*>(data.constData()), (unsigned long)data.size());
        }, f, &why);
        break;
    // tiffMemoryOpener needs data to outlive the decode; the caller's array lives through this
    // call.
    case TImageFormat::Tiff: img = loader::decodeTiff(loader::tiffMemoryOpener(data), f, &why); break;
    case TImageFormat::Png: img = decodePng(data, &why); break;
    case TImageFormat::Jpeg2000: img = decodeJp2(data, f, &why); break;
    case TImageFormat::Bmp:
    case TImageFormat::Gif: {
        // For GIF data this checks the same header offsets; when it reports truncation, why
        // already holds the reason.
        if (bmpTruncated(data, data.size(), &why))
            break;
        QBuffer buf;
        buf.setData(data);
        buf.open(QIODevice::ReadOnly);
        // Detection is repeated to give Qt the format name for the case it came from.
        img = decodeQt(&buf, DetectImageFormat(data.left(16)) == TImageFormat::Bmp ? "bmp" : "gif", &why);
        break;
    }
    case TImageFormat::Unknown: why = QStringLiteral("그림 파일 형식이 아닙니다."); break;
    }
    // The decoders write only into why. The caller's error is set once, prefixed with the name,
    // with a generic text when why stayed empty.
    if (img.isNull()) {
        setError(error, QStringLiteral("\"%1\": %2").arg(name, why.isEmpty() ? QStringLiteral("그림을 읽을 수 없습니다.") : why));
        return {};
    }
    return img;
}

TDecodedImage DecodeImageFile(const QString& path, int maxReduction, QString* error)
{
    const int f = validReduction(maxReduction);
    // Accepts either path form; every message below shows the native path.
    const QString native = NativePath(path);
    QFile file(native);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, openError(native, file));
        return {};
    }
    // The first 54 bytes serve both for detection and for the bitmap truncation check.
    const QByteArray head = file.read(kMinFileSize);
    if (head.size() < kMinFileSize) {
        setError(error, QStringLiteral("\"%1\" 파일이 너무 짧아 그림으로 읽을 수 없습니다.").arg(native));
        return {};
    }
    QString why;
    TDecodedImage img;
    switch (DetectImageFormat(head)) {
    case TImageFormat::Jpeg:
        // JPEG and TIFF reopen the file through their own libraries, so the QFile handle is closed
        // first.
        file.close();
        img = decodeJpegFile(native, f, &why);
        break;
    case TImageFormat::Tiff:
        file.close();
        img = loader::decodeTiff(loader::tiffFileOpener(native), f, &why);
        break;
    case TImageFormat::Bmp:
    case TImageFormat::Gif:
        // The real file size is compared with the header's rows before Qt sees the data.
        if (bmpTruncated(head, file.size(), &why))
            break;
        // Qt reads from the start, past the header bytes already read.
        file.seek(0);
        img = decodeQt(&file, DetectImageFormat(head) == TImageFormat::Bmp ? "bmp" : "gif", &why);
        break;
    case TImageFormat::Png:
    case TImageFormat::Jpeg2000: {
        // PNG and JPEG 2000 are decoded from memory, so the whole file is read.
        file.seek(0);
        const QByteArray all = file.readAll();
        // DecodeImageData sets its own error with the native path as the name, so this returns
        // without the formatting below.
        return DecodeImageData(all, native, f, error);
    }
    case TImageFormat::Unknown: why = QStringLiteral("그림 파일 형식이 아닙니다."); break;
    }
    if (img.isNull()) {
        setError(error, QStringLiteral("\"%1\": %2").arg(native, why.isEmpty() ? QStringLiteral("그림을 읽을 수 없습니다.") : why));
        return {};
    }
    return img;
}

QImage LoadImageData(const QByteArray& data, const QString& name, QString* error)
{
    // Full resolution (reduction 1), widened to ARGB32 for this interface.
    return toArgb(DecodeImageData(data, name, 1, error));
}

QImage LoadImageFile(const QString& path, QString* error)
{
    // Same as LoadImageData, for a file: full resolution and ARGB32.
    return toArgb(DecodeImageFile(path, 1, error));
}

} // namespace rz
