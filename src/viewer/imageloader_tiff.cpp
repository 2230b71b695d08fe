// TIFF decoding of the picture loader (first image of the file).
//
// The common scan layouts (bilevel, 8-bit grey, 8-bit RGB or RGBA, chunky; JPEG-in-TIFF as
// RGB) are decoded strip by strip or tile by tile with TIFFReadEncodedStrip/-Tile and
// converted straight into the rows of the ARGB32 picture: a 256-entry table turns each byte of
// bilevel data into 8 pixels. Independent strips or tiles are decoded in parallel, each thread
// on its own TIFF handle; a file of a single strip (typical of fax-coded scans) is decoded row
// by row on the calling thread while a helper converts the finished bands. Everything else
// (palette, 16-bit, CMYK, planar...) goes through libtiff's RGBA interface.
#include "viewer/imageloader_p.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <tiffio.h>


namespace rz::loader {

namespace {

// ---------------------------------------------------------------- errors

thread_local QString tiffLastError;

void tiffErrorHandler(const char* module, const char* fmt, va_list ap)
{
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (tiffLastError.isEmpty())
        tiffLastError = module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module), QString::fromLocal8Bit(buf))
                               : QString::fromLocal8Bit(buf);
}

void tiffWarningHandler(const char*, const char*, va_list) {}

void installTiffHandlers()
{
    static bool done = [] {
        TIFFSetErrorHandler(tiffErrorHandler);
        TIFFSetWarningHandler(tiffWarningHandler);
        return true;
    }();
    (void)done;
}

QString tiffError(const QString& fallback)
{
    return tiffLastError.isEmpty() ? fallback : tiffLastError;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// ---------------------------------------------------------------- direct conversion

enum class Layout { Gray1, Gray8, Rgb, Rgba };

// Writes decoded rows of one layout into the picture: bilevel rows are copied as they are into
// a Mono picture (the colour table says which bit is black), grey rows into a Grayscale8 one,
// colour rows into ARGB32. With a reduction f > 1 each f x f block of the file's pixels becomes
// one pixel, their average, so that the full picture is never held.
class RowSink {
public:
    RowSink(Layout layout, bool white0, int f, QImage& img)
        : layout_(layout), white0_(white0), f_(f), bits_(img.bits()), bpl_(img.bytesPerLine()),
          ow_(uint32_t(img.width())), oh_(uint32_t(img.height()))
    {
    }

    static QImage::Format formatFor(Layout layout)
    {
        return layout == Layout::Gray1 ? QImage::Format_Mono
             : layout == Layout::Gray8 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32;
    }

    // Bytes of input that `n` pixels take.
    qint64 bytesFor(qint64 n) const
    {
        switch (layout_) {
        case Layout::Gray1: return (n + 7) / 8;
        case Layout::Gray8: return n;
        case Layout::Rgb: return n * 3;
        case Layout::Rgba: return n * 4;
        }
        return 0;
    }

    // Rows y0 .. y0 + rows - 1, columns x0 .. x0 + cols - 1 of the file; y0 and x0 are multiples
    // of the reduction and `rows` is one too unless the rows reach the picture's last one.
    // Rows are addressed from the base pointer: QImage::scanLine() is not for several threads.
    void put(const uchar* in, tmsize_t rowBytes, uint32_t y0, uint32_t rows, uint32_t x0, uint32_t cols) const
    {
        if (f_ == 1) {
            for (uint32_t r = 0; r < rows; ++r)
                copyRow(in + tmsize_t(r) * rowBytes, bits_ + bpl_ * qsizetype(y0 + r), x0, cols);
            return;
        }
        const int ch = layout_ == Layout::Gray8 ? 1 : layout_ == Layout::Rgb ? 3 : 4;
        const uint32_t f = uint32_t(f_);
        const uint32_t ox0 = x0 / f, ocols = (cols + f - 1) / f;
        std::vector<uint32_t> acc(size_t(ocols) * ch);
        for (uint32_t gy = 0; gy < rows; gy += f) {
            const uint32_t n = std::min(f, rows - gy);
            const uint32_t oy = (y0 + gy) / f;
            if (oy >= oh_)
                break;
            std::fill(acc.begin(), acc.end(), 0u);
            for (uint32_t r = 0; r < n; ++r) {
                const uchar* row = in + tmsize_t(gy + r) * rowBytes;
                switch (ch * 16 + (f == 2 ? 2 : 0)) {
                case 16: addRow<1, 0>(row, acc.data(), cols, f); break;
                case 18: addRow<1, 2>(row, acc.data(), cols, f); break;
                case 48: addRow<3, 0>(row, acc.data(), cols, f); break;
                case 50: addRow<3, 2>(row, acc.data(), cols, f); break;
                case 66: addRow<4, 2>(row, acc.data(), cols, f); break;
                default: addRow<4, 0>(row, acc.data(), cols, f); break;
                }
            }
            uchar* out = bits_ + bpl_ * qsizetype(oy);
            // Division by the block's pixel count as a multiplication: exact for sums below 2^16.
            auto reciprocal = [](uint32_t count) { return ((quint64(1) << 32) + count - 1) / count; };
            const quint64 fullBlock = reciprocal(n * f);
            for (uint32_t ox = 0; ox < ocols && ox0 + ox < ow_; ++ox) {
                const uint32_t bw = std::min(cols, (ox + 1) * f) - ox * f;
                const uint32_t count = n * bw;
                const quint64 r = bw == f ? fullBlock : reciprocal(count);
                const uint32_t* a = acc.data() + size_t(ox) * ch;
                auto avg = [&](int c) { return uint32_t((quint64(a[c] + count / 2) * r) >> 32); };
                if (ch == 1) {
                    const uint32_t v = avg(0);
                    out[ox0 + ox] = uchar(white0_ ? 255 - v : v);
                } else {
                    reinterpret_cast<QRgb*>(out)[ox0 + ox] =
                        (ch == 4 ? avg(3) << 24 : 0xff000000u) | avg(0) << 16 | avg(1) << 8 | avg(2);
                }
            }
        }
    }

private:
    // Adds one row of CH-channel pixels into the sums of its blocks of f columns (F: f known
    // when compiled, 0 otherwise).
    template <int CH, uint32_t F>
    static void addRow(const uchar* row, uint32_t* acc, uint32_t cols, uint32_t fr)
    {
        const uint32_t f = F ? F : fr;
        const uint32_t full = cols / f;
        for (uint32_t ox = 0; ox < full; ++ox, acc += CH) {
            // Sums in registers, one per channel.
            uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (uint32_t k = 0; k < f; ++k, row += CH) {
                s0 += row[0];
                if constexpr (CH >= 3) {
                    s1 += row[1];
                    s2 += row[2];
                }
                if constexpr (CH == 4)
                    s3 += row[3];
            }
            acc[0] += s0;
            if constexpr (CH >= 3) {
                acc[1] += s1;
                acc[2] += s2;
            }
            if constexpr (CH == 4)
                acc[3] += s3;
        }
        for (uint32_t x = full * f; x < cols; ++x, row += CH)
            for (int c = 0; c < CH; ++c)
                acc[c] += row[c];
    }

    void copyRow(const uchar* in, uchar* line, uint32_t x0, uint32_t n) const
    {
        switch (layout_) {
        case Layout::Gray1:
            std::memcpy(line + x0 / 8, in, (n + 7) / 8); // x0 is a multiple of 8 (tile widths)
            break;
        case Layout::Gray8:
            if (!white0_)
                std::memcpy(line + x0, in, n);
            else
                for (uint32_t x = 0; x < n; ++x)
                    line[x0 + x] = uchar(255 - in[x]);
            break;
        case Layout::Rgb: {
            auto* out = reinterpret_cast<QRgb*>(line) + x0;
            for (uint32_t x = 0; x < n; ++x, in += 3)
                out[x] = 0xff000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            break;
        }
        case Layout::Rgba: {
            auto* out = reinterpret_cast<QRgb*>(line) + x0;
            for (uint32_t x = 0; x < n; ++x, in += 4)
                out[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            break;
        }
        }
    }

    Layout layout_;
    bool white0_;
    int f_;
    uchar* bits_;
    qsizetype bpl_;
    uint32_t ow_, oh_;
};

struct TiffInfo {
    uint32_t w = 0, h = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE;
    bool tiled = false;
    bool jpegAsRgb = false; // JPEG-in-TIFF in YCbCr, read as RGB through the codec
};

// Settings a handle needs before its data is read the same way as the first handle's.
void prepareHandle(TIFF* tif, const TiffInfo& info)
{
    if (info.jpegAsRgb)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
}

// The direct layout of the picture, or false when only the RGBA interface can read it.
bool directLayout(const TiffInfo& i, Layout* layout)
{
    if (i.planar != PLANARCONFIG_CONTIG && i.spp != 1)
        return false;
    const bool grayPhoto = i.photometric == PHOTOMETRIC_MINISWHITE || i.photometric == PHOTOMETRIC_MINISBLACK;
    if (grayPhoto && i.spp == 1 && (i.bps == 1 || i.bps == 8)) {
        *layout = i.bps == 1 ? Layout::Gray1 : Layout::Gray8;
        return true;
    }
    const bool rgbPhoto = i.photometric == PHOTOMETRIC_RGB || i.jpegAsRgb;
    if (rgbPhoto && i.bps == 8 && (i.spp == 3 || i.spp == 4) && i.compression != COMPRESSION_OJPEG) {
        *layout = i.spp == 3 ? Layout::Rgb : Layout::Rgba;
        return true;
    }
    return false;
}

// First error of several threads.
class SharedError {
public:
    void set(const QString& text)
    {
        std::lock_guard lock(mutex_);
        if (text_.isEmpty())
            text_ = text;
        failed_.store(true, std::memory_order_relaxed);
    }
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    QString text() const { return text_; }

private:
    std::mutex mutex_;
    QString text_;
    std::atomic<bool> failed_{false};
};

// ---------------------------------------------------------------- strips and tiles in parallel

// Decodes every strip or tile of `tif` (and of further handles from `open`) into `img`.
bool decodeChunks(TIFF* tif, const TiffOpener& open, const TiffInfo& info, const RowSink& conv, QString* error)
{
    const uint32_t w = info.w, h = info.h;
    uint32_t cw = w, ch = 0; // chunk size in pixels
    tmsize_t rowBytes = 0, bufSize = 0;
    uint32_t chunks = 0, across = 1;
    if (info.tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &cw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &ch);
        if (cw == 0 || ch == 0 || (conv.bytesFor(8) == 1 && cw % 8 != 0)) {
            setError(error, QStringLiteral("Invalid TIFF tile size"));
            return false;
        }
        across = uint32_t((qint64(w) + cw - 1) / cw);
        const qint64 down = (qint64(h) + ch - 1) / ch;
        chunks = TIFFNumberOfTiles(tif);
        if (qint64(chunks) < qint64(across) * down) {
            setError(error, QStringLiteral("TIFF file with missing tiles"));
            return false;
        }
        chunks = uint32_t(qint64(across) * down);
        rowBytes = TIFFTileRowSize(tif);
        bufSize = TIFFTileSize(tif);
    } else {
        uint32_t rps = h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        ch = (rps == 0 || rps > h) ? h : rps;
        chunks = uint32_t((qint64(h) + ch - 1) / ch);
        if (TIFFNumberOfStrips(tif) < chunks) {
            setError(error, QStringLiteral("TIFF file with missing strips"));
            return false;
        }
        rowBytes = TIFFScanlineSize(tif);
        bufSize = TIFFVStripSize(tif, ch);
    }
    if (rowBytes < conv.bytesFor(cw) || bufSize < tmsize_t(rowBytes) * tmsize_t(ch)) {
        setError(error, tiffError(QStringLiteral("TIFF rows too short for the picture width")));
        return false;
    }

    const int threads = std::min<qint64>(decodeThreads(qint64(w) * h), chunks);
    std::atomic<uint32_t> next{0};
    SharedError failure;
    auto work = [&](TIFF* own) {
        installTiffHandlers();
        tiffLastError.clear();
        TiffPtr extra;
        if (!own) {
            extra.reset(open());
            if (!extra) {
                failure.set(tiffError(QStringLiteral("Cannot open the TIFF file again")));
                return;
            }
            prepareHandle(extra.get(), info);
            own = extra.get();
        }
        std::unique_ptr<uchar[]> buf(new (std::nothrow) uchar[size_t(bufSize)]);
        if (!buf) {
            failure.set(QStringLiteral("Out of memory"));
            return;
        }
        for (uint32_t c = next++; c < chunks && !failure.failed(); c = next++) {
            const uint32_t x0 = info.tiled ? (c % across) * cw : 0;
            const uint32_t y0 = info.tiled ? (c / across) * ch : c * ch;
            const uint32_t rows = std::min(ch, h - y0), cols = std::min(cw, w - x0);
            const tmsize_t got = info.tiled ? TIFFReadEncodedTile(own, c, buf.get(), bufSize)
                                            : TIFFReadEncodedStrip(own, c, buf.get(), bufSize);
            if (got < tmsize_t(rowBytes) * tmsize_t(rows)) {
                failure.set(tiffError(QStringLiteral("TIFF read error at line %1").arg(y0)));
                return;
            }
            conv.put(buf.get(), rowBytes, y0, rows, x0, cols);
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work, nullptr);
    work(tif);
    for (std::thread& t : helpers)
        t.join();
    if (failure.failed()) {
        setError(error, failure.text());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- one strip, row by row

// Decodes the rows in order on this thread (one handle can only be read sequentially) into
// bands that a helper thread converts; when the decoding is done this thread converts too.
bool decodeRows(TIFF* tif, const TiffInfo& info, const RowSink& conv, QString* error)
{
    const uint32_t w = info.w, h = info.h;
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes < conv.bytesFor(w)) {
        setError(error, tiffError(QStringLiteral("TIFF scan line too short")));
        return false;
    }
    // Bands of whole multiples of 8 rows: a reduced picture's blocks never straddle two bands.
    const uint32_t bandRows = uint32_t(std::clamp<qint64>((256 * 1024) / rowBytes, 1, 256) + 7) & ~7u;
    struct Band {
        uint32_t y0 = 0, rows = 0;
        std::vector<uchar> data;
    };
    auto convertBand = [&](const Band& b) { conv.put(b.data.data(), rowBytes, b.y0, b.rows, 0, w); };

    if (decodeThreads(qint64(w) * h) < 2) {
        Band band;
        band.data.resize(size_t(rowBytes) * bandRows);
        for (uint32_t y = 0; y < h; y += bandRows) {
            band.y0 = y;
            band.rows = std::min(bandRows, h - y);
            for (uint32_t r = 0; r < band.rows; ++r)
                if (TIFFReadScanline(tif, band.data.data() + tmsize_t(r) * rowBytes, y + r, 0) < 0) {
                    setError(error, tiffError(QStringLiteral("TIFF read error at line %1").arg(y + r)));
                    return false;
                }
            convertBand(band);
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Band>> pool(8);
    std::deque<Band*> freeBands, ready;
    for (auto& b : pool) {
        b = std::make_unique<Band>();
        b->data.resize(size_t(rowBytes) * bandRows);
        freeBands.push_back(b.get());
    }
    bool decoded = false, failed = false;
    // Converts ready bands until none is left and the decoding is over (or, with `untilFree`,
    // until a band is free again).
    auto consume = [&](bool untilFree) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return failed || !ready.empty() || decoded || (untilFree && !freeBands.empty()); });
            if (failed || (untilFree && !freeBands.empty()))
                return;
            if (ready.empty()) {
                if (decoded)
                    return;
                continue;
            }
            Band* b = ready.front();
            ready.pop_front();
            lock.unlock();
            convertBand(*b);
            lock.lock();
            freeBands.push_back(b);
            changed.notify_all();
        }
    };
    std::thread helper([&] { consume(false); });
    QString why;
    for (uint32_t y = 0; y < h && why.isEmpty(); y += bandRows) {
        Band* band = nullptr;
        {
            std::unique_lock lock(mutex);
            if (freeBands.empty()) {
                lock.unlock();
                consume(true); // the helper lags: convert a band here too
                lock.lock();
            }
            band = freeBands.front();
            freeBands.pop_front();
        }
        band->y0 = y;
        band->rows = std::min(bandRows, h - y);
        for (uint32_t r = 0; r < band->rows; ++r)
            if (TIFFReadScanline(tif, band->data.data() + tmsize_t(r) * rowBytes, y + r, 0) < 0) {
                why = tiffError(QStringLiteral("TIFF read error at line %1").arg(y + r));
                break;
            }
        std::lock_guard lock(mutex);
        if (why.isEmpty())
            ready.push_back(band);
        else
            freeBands.push_back(band);
        changed.notify_all();
    }
    {
        std::lock_guard lock(mutex);
        decoded = true;
        failed = !why.isEmpty();
        changed.notify_all();
    }
    if (!failed)
        consume(false);
    helper.join();
    if (failed) {
        setError(error, why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- libtiff's RGBA interface

// ABGR (libtiff's packed RGBA) to ARGB32.
inline QRgb fromTiffRgba(uint32_t p)
{
    return qRgba(TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
}

bool decodeRgba(TIFF* tif, const TiffInfo& info, QImage& img, QString* error)
{
    const uint32_t w = info.w, h = info.h;
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif, emsg)) {
        setError(error, tiffError(QString::fromLocal8Bit(emsg)));
        return false;
    }
    if (!info.tiled) {
        uint32_t rps = h;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        if (rps == 0 || rps > h)
            rps = h;
        std::unique_ptr<uint32_t[]> buf(new (std::nothrow) uint32_t[size_t(w) * rps]);
        if (!buf) {
            setError(error, QStringLiteral("Out of memory"));
            return false;
        }
        for (uint32_t row = 0; row < h; row += rps) {
            if (!TIFFReadRGBAStrip(tif, row, buf.get())) {
                setError(error, tiffError(QStringLiteral("TIFF read error at line %1").arg(row)));
                return false;
            }
            const uint32_t n = std::min(rps, h - row);
            for (uint32_t r = 0; r < n; ++r) {
                // The strip's raster starts at its bottom-left corner.
                const uint32_t* in = buf.get() + size_t(n - 1 - r) * w;
                auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(row + r)));
                for (uint32_t x = 0; x < w; ++x)
                    out[x] = fromTiffRgba(in[x]);
            }
        }
        return true;
    }
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0 || qint64(tw) * th > kMaxPixels / 4) {
        setError(error, QStringLiteral("Invalid TIFF tile size"));
        return false;
    }
    std::unique_ptr<uint32_t[]> buf(new (std::nothrow) uint32_t[size_t(tw) * th]);
    if (!buf) {
        setError(error, QStringLiteral("Out of memory"));
        return false;
    }
    for (uint32_t ty = 0; ty < h; ty += th)
        for (uint32_t tx = 0; tx < w; tx += tw) {
            if (!TIFFReadRGBATile(tif, tx, ty, buf.get())) {
                setError(error, tiffError(QStringLiteral("TIFF read error in tile %1,%2").arg(tx).arg(ty)));
                return false;
            }
            const uint32_t nh = std::min(th, h - ty), nw = std::min(tw, w - tx);
            for (uint32_t r = 0; r < nh; ++r) {
                // Tiles too are returned bottom-up, full tile height.
                const uint32_t* in = buf.get() + size_t(th - 1 - r) * tw;
                auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(ty + r))) + tx;
                for (uint32_t x = 0; x < nw; ++x)
                    out[x] = fromTiffRgba(in[x]);
            }
        }
    return true;
}

// ---------------------------------------------------------------- memory source

struct MemTiff {
    const QByteArray* data;
    toff_t pos = 0;
};

tmsize_t memRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* m = static_cast<MemTiff*>(h);
    const toff_t len = toff_t(m->data->size());
    if (m->pos >= len)
        return 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), len - m->pos));
    std::memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += toff_t(n);
    return n;
}
tmsize_t memWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t memSeek(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<MemTiff*>(h);
    qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? qint64(m->pos) : m->data->size();
    const qint64 target = base + qint64(off);
    if (target < 0)
        return toff_t(-1);
    m->pos = toff_t(target);
    return m->pos;
}
int memClose(thandle_t h)
{
    delete static_cast<MemTiff*>(h);
    return 0;
}
toff_t memSize(thandle_t h) { return toff_t(static_cast<MemTiff*>(h)->data->size()); }
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

} // namespace

TiffOpener tiffFileOpener(const QString& nativePath)
{
    const QByteArray name = QFile::encodeName(nativePath);
    return [name]() -> TIFF* { return TIFFOpen(name.constData(), "r"); };
}

TiffOpener tiffMemoryOpener(const QByteArray& data)
{
    return [&data]() -> TIFF* {
        auto* mem = new MemTiff{&data, 0};
        TIFF* t = TIFFClientOpen("memory", "rm", mem, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
        if (!t)
            delete mem; // a failed open does not call the close procedure
        return t;
    };
}

TDecodedImage decodeTiff(const TiffOpener& open, int maxReduction, QString* error)
{
    installTiffHandlers();
    tiffLastError.clear();
    TiffPtr tif(open());
    if (!tif) {
        setError(error, tiffError(QStringLiteral("Invalid TIFF data")));
        return {};
    }
    TiffInfo info;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &info.w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &info.h)) {
        setError(error, tiffError(QStringLiteral("TIFF file without image size")));
        return {};
    }
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &info.bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &info.spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &info.planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &info.compression);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &info.photometric))
        info.photometric = info.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    info.tiled = TIFFIsTiled(tif.get());
    info.jpegAsRgb = info.compression == COMPRESSION_JPEG && info.photometric == PHOTOMETRIC_YCBCR;
    prepareHandle(tif.get(), info);

    Layout layout = Layout::Rgba;
    const bool direct = directLayout(info, &layout);
    // Bilevel pages stay full (1 bit a pixel is less than any grey reduction); the RGBA
    // interface reads whole pictures. Blocks of a reduced picture must not straddle two strips
    // or tiles read on different threads: strips of another height are read row by row.
    int f = direct && layout != Layout::Gray1 ? maxReduction : 1;
    uint32_t rps = info.h;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rps);
    if (info.tiled) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &th);
        while (f > 1 && (tw % f != 0 || th % f != 0))
            f /= 2;
    }
    const QImage::Format format = direct ? RowSink::formatFor(layout) : QImage::Format_ARGB32;
    QImage img = allocImage(reduced(info.w, f), reduced(info.h, f), error, format);
    if (img.isNull())
        return {};
    if (format == QImage::Format_Mono)
        setBilevelColors(img, info.photometric == PHOTOMETRIC_MINISWHITE);
    PagePopulator populate(img);
    bool ok;
    if (direct) {
        const RowSink conv(layout, info.photometric == PHOTOMETRIC_MINISWHITE, f, img);
        // Strips in parallel need a strip buffer per thread: a file of one strip, or of strips
        // too large to hold several times, is read row by row instead.
        const bool fewStrips = !info.tiled && (TIFFNumberOfStrips(tif.get()) < 2 || TIFFStripSize(tif.get()) > (16 << 20) ||
                                               (rps < info.h && rps % uint32_t(f) != 0));
        if (!fewStrips)
            ok = decodeChunks(tif.get(), open, info, conv, error);
        else
            ok = decodeRows(tif.get(), info, conv, error);
    } else {
        ok = decodeRgba(tif.get(), info, img, error);
    }
    if (!ok)
        return {};
    return {std::move(img), QSize(int(info.w), int(info.h)), f};
}

} // namespace rz::loader
