// bench_viewer: open and repaint of large generated scans in the document viewer, beside the
// plain decoders.
//
// Generates 10,000 x 7,000 scans (baseline JPEG, Group 4 TIFF, LZW TIFF) in a temporary
// folder, then for each one measures
//   - open: our loader (LoadImageFile) against the plain library decode to the library's own
//     output (libjpeg RGB into one row buffer; libtiff TIFFReadEncodedStrip over all strips into
//     one strip buffer, 1 bit a pixel for the fax file) and, when installed, djpeg, tiffinfo -D
//     and tiffcp -c none run as programs; beside them the cost of the first write of a fresh
//     32-bit page bitmap (the kernel's page faults and zeroing), which every decode into a
//     bitmap pays and a decode to the library's output does not;
//   - show: LoadImage into a 1280 x 1024 viewer and its first paint;
//   - repaint of the 1280 x 1024 view at zooms 5% .. 2000% through the widget's paint path
//     (nearest and smooth sampling; the first paint at a zoom below 50% builds a reduced copy,
//     reported separately);
//   - peak memory while the page is shown, against the 32-bit bitmap size.
// Usage: bench_viewer [--width W] [--height H] [--keep DIR] [--open-only]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

#include <jpeglib.h>
#include <tiffio.h>

#include "viewer/documentviewer.h"
#include "viewer/imageloader.h"

namespace {

int W = 10000, H = 7000;

// A scan-like page: paper tone, ruled lines, blocks of "text" strokes, a few thick borders.
inline bool inkAt(int x, int y)
{
    if (x < 40 || x >= W - 40 || y < 40 || y >= H - 40)
        return (x / 3 + y / 3) % 7 == 0;
    if (y % 350 < 3 || x % 500 < 2)
        return true;
    const int cx = x % 60, cy = y % 70;
    const unsigned h = unsigned(x / 60) * 2654435761u ^ unsigned(y / 70) * 40503u;
    if ((h >> 7) % 5 == 0)
        return false; // blank word
    return cy > 20 && cy < 52 && cx > 6 && cx < 50 && ((cx + (h & 7)) % 9 < 3 || cy % 11 < 2);
}

void writeJpeg(const QString& path)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(W);
    c.image_height = JDIMENSION(H);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(W) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < W; ++x) {
            const bool ink = inkAt(x, y);
            const int noise = int((unsigned(x * 7 + y * 13) * 2654435761u) >> 29);
            row[size_t(x) * 3 + 0] = ink ? 40 + noise : 236 - noise;
            row[size_t(x) * 3 + 1] = ink ? 42 + noise : 230 - noise;
            row[size_t(x) * 3 + 2] = ink ? 70 + noise : 214 - noise;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void writeTiff(const QString& path, bool bilevel)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(W));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(H));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (bilevel) {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(H));
    } else {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16u);
    }
    std::vector<unsigned char> row(bilevel ? size_t((W + 7) / 8) : size_t(W) * 3);
    for (int y = 0; y < H; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < W; ++x) {
            const bool ink = inkAt(x, y);
            if (bilevel) {
                if (ink)
                    row[size_t(x / 8)] |= uchar(0x80 >> (x % 8));
            } else {
                row[size_t(x) * 3 + 0] = ink ? 30 : 240;
                row[size_t(x) * 3 + 1] = ink ? 30 : 236;
                row[size_t(x) * 3 + 2] = ink ? 90 : 220;
            }
        }
        TIFFWriteScanline(t, row.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
}

// Plain decoders: the library alone, output thrown away row by row / strip by strip.
double plainJpeg(const QString& path)
{
    QElapsedTimer t;
    t.start();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    std::vector<unsigned char> row(size_t(c.output_width) * 3);
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return t.nsecsElapsed() / 1e6;
}

double plainTiff(const QString& path)
{
    QElapsedTimer t;
    t.start();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    std::vector<unsigned char> buf(size_t(TIFFStripSize(tif)));
    const uint32_t n = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < n; ++s)
        TIFFReadEncodedStrip(tif, s, buf.data(), tmsize_t(buf.size()));
    TIFFClose(tif);
    return t.nsecsElapsed() / 1e6;
}

double runProgram(const QString& program, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return -1;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

// First write of a fresh W x H 32-bit bitmap: what the page memory alone costs.
double freshBitmap()
{
    QElapsedTimer t;
    t.start();
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(0);
    return t.nsecsElapsed() / 1e6;
}

template <typename F>
double best(int runs, F f)
{
    double b = 1e18;
    for (int i = 0; i < runs; ++i)
        b = std::min(b, f());
    return b;
}

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key)));
    return -1;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char** argv)
{
    bool openOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--open-only") == 0)
            openOnly = true;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString a = argv[i];
        if (a == "--width")
            W = std::atoi(argv[++i]);
        else if (a == "--height")
            H = std::atoi(argv[++i]);
        else if (a == "--keep")
            keep = argv[++i];
    }
    QTemporaryDir tmp;
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(folder);
    std::printf("bench_viewer: %d x %d scans in %s\n", W, H, qPrintable(folder));

    struct Scan {
        const char* label;
        QString file;
        bool tiff;
        bool bilevel;
    };
    std::vector<Scan> scans = {{"baseline JPEG q85", folder + "/scan.jpg", false, false},
                               {"Group 4 TIFF", folder + "/scan_g4.tif", true, true},
                               {"LZW TIFF (RGB)", folder + "/scan_lzw.tif", true, false}};
    for (const Scan& s : scans) {
        if (QFile::exists(s.file))
            continue;
        QElapsedTimer t;
        t.start();
        if (s.tiff)
            writeTiff(s.file, s.bilevel);
        else
            writeJpeg(s.file);
        std::printf("  generated %-18s %8.1f MB in %.1f s\n", s.label, QFileInfo(s.file).size() / 1e6, t.elapsed() / 1e3);
    }

    rz::TDocumentViewer viewer(rz::TViewerKind::CardView);
    viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.resize(1280, 1024);
    viewer.show();
    QApplication::processEvents();
    QImage target(viewer.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int zooms[] = {5, 10, 15, 25, 50, 75, 100, 200, 400, 800, 1600, 2000};
    const int runs = 3;

    for (const Scan& s : scans) {
        std::printf("\n== %s: %s (%.1f MB)\n", s.label, qPrintable(QFileInfo(s.file).fileName()), QFileInfo(s.file).size() / 1e6);
        // Open: our loader against the plain decoder.
        const double ours = best(runs, [&] {
            QElapsedTimer t;
            t.start();
            QString err;
            QImage img = rz::LoadImageFile(s.file, &err);
            if (img.isNull())
                std::printf("  load failed: %s\n", qPrintable(err));
            return t.nsecsElapsed() / 1e6;
        });
        malloc_trim(0);
        const double plain = best(runs, [&] { return s.tiff ? plainTiff(s.file) : plainJpeg(s.file); });
        const double prog = s.tiff ? best(runs, [&] { return runProgram("tiffinfo", {"-D", s.file}); })
                                   : best(runs, [&] { return runProgram("djpeg", {"-outfile", "/dev/null", s.file}); });
        const QString copy = folder + "/tiffcp_out.tif";
        const double prog2 = s.tiff ? best(runs, [&] { return runProgram("tiffcp", {"-c", "none", s.file, copy}); }) : -1;
        QFile::remove(copy);
        malloc_trim(0);
        const double fresh = best(runs, freshBitmap);
        malloc_trim(0);
        std::printf("  open   ours %8.1f ms | plain %s %8.1f ms | ratio %.2f (target <= 1.30)\n",
                    ours, s.tiff ? "libtiff" : "libjpeg", plain, ours / plain);
        std::printf("         programs:");
        if (prog >= 0)
            std::printf(" %s %.1f ms", s.tiff ? "tiffinfo -D" : "djpeg", prog);
        if (prog2 >= 0)
            std::printf(" | tiffcp -c none %.1f ms", prog2);
        std::printf(" | fresh 32-bit bitmap, first write %.1f ms (plain + bitmap %.1f ms, ratio %.2f)\n", fresh,
                    plain + fresh, ours / (plain + fresh));

        if (openOnly)
            continue;
        // Show: load into the viewer (no wait picture) and paint once; memory while shown.
        viewer.ClearImage();
        malloc_trim(0);
        const long baseKb = statusKb("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        viewer.LoadImage(s.file, rz::TWaitRule::Never, 9);
        viewer.viewport()->render(&target);
        const double show = t.nsecsElapsed() / 1e6;
        std::printf("  show   LoadImage + first paint at 100%%: %8.1f ms\n", show);

        // Repaint at each zoom, centred on the page.
        for (bool smooth : {false, true}) {
            if (viewer.ImageInterpolate()->isChecked() != smooth)
                viewer.ImageInterpolate()->click();
            std::printf("  repaint 1280x1024, %s sampling:\n", smooth ? "smooth" : "nearest");
            for (int z : zooms) {
                viewer.ScaleCombo()->setEditText(QString::number(z) + "%");
                viewer.ScaleComboChange();
                viewer.CenterOnImagePoint(W / 2.0, H / 2.0);
                QElapsedTimer first;
                first.start();
                viewer.viewport()->render(&target);
                const double firstMs = first.nsecsElapsed() / 1e6;
                const double steady = best(5, [&] {
                    QElapsedTimer r;
                    r.start();
                    viewer.viewport()->render(&target);
                    return r.nsecsElapsed() / 1e6;
                });
                std::printf("    %5d%%  %6.2f ms%s", z, steady, steady < 16 ? "" : "  (over 16 ms)");
                if (firstMs > steady * 2 + 1)
                    std::printf("   first paint %7.1f ms (builds the reduced copy)", firstMs);
                std::printf("\n");
            }
        }
        const long peakKb = statusKb("VmHWM:");
        const double bitmapMb = double(W) * H * 4 / 1048576.0;
        const double peakMb = (peakKb - baseKb) / 1024.0;
        std::printf("  memory peak while shown %.1f MB over %.1f MB before | bitmap %.1f MB | ratio %.2f (target < 1.50)\n",
                    peakMb, baseKb / 1024.0, bitmapMb, peakMb / bitmapMb);
        viewer.ClearImage();
        malloc_trim(0);
    }
    return 0;
}
