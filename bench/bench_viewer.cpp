// bench_viewer: open and repaint of large generated scans in the document viewer, beside the
// plain decoders doing the same work.
//
// Generates 10,000 x 7,000 scans (baseline JPEG, Group 4 TIFF in one strip and in strips of 52
// rows, LZW TIFF) in a temporary folder, then for each one prints, in one run of the program:
//   - the references, in-process: the plain library decoding into a bitmap of the format the
//     viewer holds (libjpeg at the DCT reductions the viewer uses, 1/1, 1/2 and 1/8; libtiff in
//     full, as it cannot reduce), into a fresh buffer (as the viewer decodes: at full size this
//     mostly measures the first write to it) and into one buffer reused;
//   - the references, whole processes: djpeg at the same reductions (its rows go to /dev/null
//     as they are decoded: it holds no bitmap of the page, as the viewer does), tiffinfo -D
//     (strip by strip into one buffer of a strip);
//   - the time to show the page at 5%, 50% (the card windows' opening zoom), 100% and 400%:
//     LoadImage into a 1280 x 1024 viewer and its first paint, for a first open and for a
//     switch from another page of the same size, with the level decoded, the memory held and
//     the peak memory over the empty viewer; each beside the in-process plain decoding with the
//     same reduction, and the first open also as a whole process (this program started with
//     --show-once) beside the whole-process reference with the same reduction;
//   - with --instructions, the instructions (valgrind's callgrind) of the show at 5% beside
//     those of the plain decoding with the same reduction: each side run as its own process,
//     every thread of it counted (the decoder's helper threads too) from just before the work to
//     just after it, with the calling thread's share and the whole process's total;
//   - a quarter turn at 50% against the show time there;
//   - repaint of the view at zooms 5% .. 2000%, nearest and smooth sampling, each series from a
//     page opened at 5%; a zoom past the decoded level decodes again, reported with the first
//     paint after it.
// Labels give the zoom actually applied. Every time is the median of 5 runs (--runs N).
// Usage: bench_viewer [--width W] [--height H] [--keep DIR] [--open-only] [--runs N] [--instructions]
//        bench_viewer --show-once FILE ZOOMITEM | --plain-once FILE REDUCTION   (one run, for the above)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <string>
#include <thread>

#include <jpeglib.h>
#include <tiffio.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// Each dump holds the calling thread's counts since the one before (callgrind dumps and zeroes
// only the thread that asks): dump 1 its start-up, dump 2 the work.
#define RZ_COUNT_FROM_HERE() CALLGRIND_DUMP_STATS_AT("before the work")
#define RZ_COUNT_TO_HERE() CALLGRIND_DUMP_STATS_AT("the work")
#else
#define RZ_COUNT_FROM_HERE()
#define RZ_COUNT_TO_HERE()
#endif

#include "viewer/documentviewer.h"
#include "viewer/imageloader.h"

namespace {

int W = 10000, H = 7000;
int runs = 5;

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

void writeTiff(const QString& path, bool bilevel, uint32_t rowsPerStrip)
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
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    } else {
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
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

// Plain decoders into a bitmap of the format the viewer holds: libjpeg (scaled by 1/reduction
// in its DCT, as the viewer asks it) straight into a 32-bit BGRA buffer; libtiff strip by strip
// into a 1-bit buffer (fax) or a 32-bit one (RGB). `reuse` holds the buffer between calls (null:
// a fresh allocation each time, as the viewer makes).
using Buffer = std::unique_ptr<unsigned char[]>;

double plainJpeg(const QString& path, int reduction, Buffer* reuse)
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
    c.out_color_space = JCS_EXT_BGRA;
    c.scale_num = 1;
    c.scale_denom = unsigned(reduction);
    jpeg_start_decompress(&c);
    const size_t bpl = size_t(c.output_width) * 4;
    Buffer fresh;
    Buffer& bitmap = reuse ? *reuse : fresh;
    if (!bitmap)
        bitmap.reset(new unsigned char[bpl * c.output_height]);
    while (c.output_scanline < c.output_height) {
        JSAMPROW r = bitmap.get() + bpl * c.output_scanline;
        jpeg_read_scanlines(&c, &r, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return t.nsecsElapsed() / 1e6;
}

double plainTiff(const QString& path, bool bilevel, Buffer* reuse)
{
    QElapsedTimer t;
    t.start();
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    std::vector<unsigned char> buf(size_t(TIFFStripSize(tif)));
    uint32_t rps = H;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
    const size_t bpl = bilevel ? size_t((W + 31) / 32 * 4) : size_t(W) * 4;
    Buffer fresh;
    Buffer& bitmap = reuse ? *reuse : fresh;
    if (!bitmap)
        bitmap.reset(new unsigned char[bpl * size_t(H)]);
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    const uint32_t n = TIFFNumberOfStrips(tif);
    for (uint32_t s = 0; s < n; ++s) {
        TIFFReadEncodedStrip(tif, s, buf.data(), tmsize_t(buf.size()));
        const uint32_t y0 = s * rps, rows = std::min<uint32_t>(rps, uint32_t(H) - y0);
        for (uint32_t r = 0; r < rows; ++r) {
            const unsigned char* in = buf.data() + r * rowBytes;
            unsigned char* out = bitmap.get() + bpl * (y0 + r);
            if (bilevel) {
                std::memcpy(out, in, size_t(rowBytes));
            } else {
                auto* o = reinterpret_cast<uint32_t*>(out);
                for (int x = 0; x < W; ++x, in += 3)
                    o[x] = 0xff000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
            }
        }
    }
    TIFFClose(tif);
    return t.nsecsElapsed() / 1e6;
}

bool isTiff(const QString& path)
{
    return path.endsWith(QLatin1String(".tif"));
}

bool isBilevel(const QString& path)
{
    return path.contains(QLatin1String("_g4"));
}

// Threads of this process now (/proc/self/task).
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The exit code of --show-once and --plain-once when another thread ran before the work: the
// counts of the work would hold that thread's whole life.
constexpr int kThreadsBeforeWork = 3;
bool threadsBeforeWork = false;

// One plain decoding (for --plain-once), marked for callgrind.
void plainOnce(const QString& path, int reduction)
{
    threadsBeforeWork = threadCount() > 1;
    RZ_COUNT_FROM_HERE();
    if (isTiff(path))
        plainTiff(path, isBilevel(path), nullptr);
    else
        plainJpeg(path, reduction, nullptr);
    RZ_COUNT_TO_HERE();
}

// One show: the page opened at the zoom item in a 1280 x 1024 viewer with nearest sampling, and
// its first paint (for --show-once), marked for callgrind.
void showOnce(rz::TDocumentViewer& viewer, QImage& target, const QString& path, int item)
{
    threadsBeforeWork = threadCount() > 1;
    RZ_COUNT_FROM_HERE();
    viewer.LoadImage(path, rz::TWaitRule::Never, item);
    viewer.viewport()->render(&target);
    RZ_COUNT_TO_HERE();
}

void setUpViewer(rz::TDocumentViewer& viewer)
{
    viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.resize(1280, 1024);
    viewer.show();
    QApplication::processEvents();
    // The windows open with nearest sampling (the smoothing box unticked).
    if (viewer.ImageInterpolate()->isChecked())
        viewer.ImageInterpolate()->click();
}

double runProgram(const QString& program, const QStringList& args)
{
    const QString exe = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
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

// Instructions that callgrind counted in one run of this program with args (--show-once or
// --plain-once), over every thread of the process: the work (the calling thread between its
// marks, and every other thread whole: these runs start no thread before the work, so every
// other thread is one the work started, such as the decoder's helpers), the calling thread's
// share of it, the number of threads that ran in it, and the whole process from start to exit.
// Without valid, problem says why.
struct Instructions {
    bool valid = false;
    QString problem;
    double work = 0, callingThread = 0, whole = 0;
    int threads = 0;
};

Instructions instructions(const QString& self, const QStringList& args)
{
    Instructions r;
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        r.problem = QStringLiteral("valgrind not found");
        return r;
    }
    QTemporaryDir out;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    // One file per thread and dump: cg.out.<dump>-<thread> for the marks' dumps, cg.out-<thread>
    // at the exit; thread 1 is the calling one.
    p.start(valgrind, QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("--separate-threads=yes"),
                                  QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("cg.out")), self}
                          + args);
    p.waitForFinished(-1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    static const QRegularExpression collected(QStringLiteral("Collected : (\\d+)"));
    const auto m = collected.match(err);
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == kThreadsBeforeWork) {
        r.problem = QStringLiteral("another thread ran before the work, so the counts would hold it");
        return r;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !m.hasMatch()) {
        r.problem = QStringLiteral("the run under valgrind failed");
        return r;
    }
    r.whole = m.captured(1).toDouble();
    static const QRegularExpression total(QStringLiteral("^totals: (\\d+)"), QRegularExpression::MultilineOption);
    static const QRegularExpression file(QStringLiteral("^cg\\.out(\\.\\d+)?-(\\d+)$"));
    bool marked = false;
    for (const QString& name : QDir(out.path()).entryList(QDir::Files)) {
        const auto f = file.match(name);
        QFile in(out.filePath(name));
        if (!f.hasMatch() || !in.open(QIODevice::ReadOnly))
            continue;
        const auto t = total.match(QString::fromLatin1(in.readAll()));
        const double n = t.hasMatch() ? t.captured(1).toDouble() : 0;
        const bool calling = f.captured(2).toInt() == 1;
        if (calling && f.captured(1) == QLatin1String(".2")) {
            r.callingThread = n;
            r.work += n;
            ++r.threads;
            marked = true;
        } else if (!calling && f.captured(1).isEmpty() && n > 0) {
            r.work += n;
            ++r.threads;
        }
    }
    r.valid = marked;
    return r;
}

// Median of `runs` runs: the machine is shared, a single run says little.
template <typename F>
double median(int n, F f)
{
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(f());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool openOnly = false, countInstructions = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--open-only") == 0)
            openOnly = true;
        else if (std::strcmp(argv[i], "--instructions") == 0)
            countInstructions = true;
    }
    if (argc == 4 && std::strcmp(argv[1], "--plain-once") == 0) {
        plainOnce(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return threadsBeforeWork ? kThreadsBeforeWork : 0;
    }
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--show-once") == 0) {
        rz::TDocumentViewer viewer(rz::TViewerKind::Plain);
        setUpViewer(viewer);
        QImage target(viewer.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        showOnce(viewer, target, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
        return threadsBeforeWork ? kThreadsBeforeWork : 0;
    }
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        const QString a = argv[i];
        if (a == "--width")
            W = std::atoi(argv[++i]);
        else if (a == "--height")
            H = std::atoi(argv[++i]);
        else if (a == "--keep")
            keep = argv[++i];
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
    }
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir tmp;
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(folder);
    std::printf("bench_viewer: %d x %d scans in %s, %u cores, load average %s; times are medians of %d runs\n", W, H,
                qPrintable(folder), std::thread::hardware_concurrency(),
                qPrintable(QString::fromLatin1([] { QFile f("/proc/loadavg"); f.open(QIODevice::ReadOnly); return f.readAll(); }())
                               .section(' ', 0, 0)),
                runs);

    struct Scan {
        const char* label;
        QString file;
        bool tiff;
        bool bilevel;
        uint32_t rowsPerStrip;
    };
    // A Group 4 page in one strip is decoded row by row on the calling thread (a helper converts
    // the bands); in strips, by helper threads strip by strip.
    std::vector<Scan> scans = {{"baseline JPEG q85", folder + "/scan.jpg", false, false, 0},
                               {"Group 4 TIFF, 1 strip", folder + "/scan_g4.tif", true, true, uint32_t(H)},
                               {"Group 4 TIFF, 52 rows/strip", folder + "/scan_g4_52.tif", true, true, 52},
                               {"LZW TIFF (RGB)", folder + "/scan_lzw.tif", true, false, 16}};
    for (const Scan& s : scans) {
        if (QFile::exists(s.file))
            continue;
        QElapsedTimer t;
        t.start();
        if (s.tiff)
            writeTiff(s.file, s.bilevel, s.rowsPerStrip);
        else
            writeJpeg(s.file);
        std::printf("  generated %-28s %8.1f MB in %.1f s\n", s.label, QFileInfo(s.file).size() / 1e6, t.elapsed() / 1e3);
    }

    // Zoom list A (the register windows'): 5% is item 0, 50% item 5 (the card windows' opening
    // zoom), 100% item 9, 400% item 12.
    rz::TDocumentViewer viewer(rz::TViewerKind::Plain);
    setUpViewer(viewer);
    QImage target(viewer.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int repaintZooms[] = {5, 10, 15, 25, 50, 75, 100, 200, 400, 800, 1600, 2000};
    const std::pair<int, int> showZooms[] = {{0, 5}, {5, 50}, {9, 100}, {12, 400}};

    for (const Scan& s : scans) {
        const QFileInfo fi(s.file);
        std::printf("\n== %s: %s (%.1f MB)\n", s.label, qPrintable(fi.fileName()), fi.size() / 1e6);
        // A second page of the same kind for the switch (same bytes, another file).
        const QString other = folder + "/other_" + fi.fileName();
        if (!QFile::exists(other))
            QFile::copy(s.file, other);

        // References, in this run: in-process per reduction (libtiff cannot reduce: 1 only),
        // fresh and reused buffers; whole processes per reduction.
        const std::vector<int> reductions = s.tiff ? std::vector<int>{1} : std::vector<int>{1, 2, 8};
        std::map<int, double> plainFresh, plainReused, process;
        const char* lib = s.tiff ? "libtiff" : "libjpeg";
        const char* depth = s.bilevel ? "1-bit" : "32-bit";
        std::printf("  references in-process: plain %s into a %s bitmap\n", lib, depth);
        for (int r : reductions) {
            plainFresh[r] = median(runs, [&] {
                const double ms = s.tiff ? plainTiff(s.file, s.bilevel, nullptr) : plainJpeg(s.file, r, nullptr);
                malloc_trim(0);
                return ms;
            });
            Buffer buffer;
            s.tiff ? plainTiff(s.file, s.bilevel, &buffer) : plainJpeg(s.file, r, &buffer);
            plainReused[r] = median(runs, [&] { return s.tiff ? plainTiff(s.file, s.bilevel, &buffer) : plainJpeg(s.file, r, &buffer); });
            const double mb = (s.bilevel ? double((W + 31) / 32 * 4) : double((W + r - 1) / r) * 4) * ((H + r - 1) / r) / 1048576.0;
            std::printf("    1/%d: %8.1f ms into a fresh %.0f MB buffer (as the viewer decodes; includes the first write to it) | "
                        "%8.1f ms into one buffer reused\n",
                        r, plainFresh[r], mb, plainReused[r]);
        }
        std::printf("  references as whole processes (%s):",
                    s.tiff ? "strip by strip into one strip's buffer" : "rows to /dev/null as decoded, no bitmap of the page held");
        for (int r : reductions) {
            if (s.tiff) {
                process[r] = median(runs, [&] { return runProgram("tiffinfo", {"-D", s.file}); });
                std::printf(" tiffinfo -D %.1f ms", process[r]);
            } else {
                process[r] = median(runs, [&] {
                    return runProgram("djpeg", {"-scale", QStringLiteral("1/%1").arg(r), "-outfile", "/dev/null", s.file});
                });
                std::printf(" | djpeg -scale 1/%d %.1f ms", r, process[r]);
            }
        }
        std::printf("\n");
        auto refAt = [&](const std::map<int, double>& m, int reduction) {
            const auto it = m.find(reduction);
            return it != m.end() ? it->second : m.at(1);
        };
        auto processName = [&](int reduction) {
            return s.tiff ? QStringLiteral("tiffinfo -D") : QStringLiteral("djpeg -scale 1/%1").arg(reduction);
        };

        // Time to show at the window's opening zoom: LoadImage (no wait picture) and the first
        // paint of the 1280 x 1024 view, for a first open (empty viewer) and for a switch from
        // another page of the same size shown at that zoom; peak memory over the empty viewer.
        std::printf("  time to show (LoadImage + first paint; card windows open at 50%%), beside the plain decoding with the "
                    "same reduction:\n");
        double show50 = 0;
        for (const auto& [item, pct] : showZooms) {
            for (bool sw : {false, true}) {
                long peakKb = 0, baseKb = 0;
                int reduction = 1;
                qint64 heldBytes = 0;
                double applied = 0;
                const double ms = median(runs, [&] {
                    viewer.ClearImage();
                    malloc_trim(0);
                    baseKb = statusKb("VmRSS:");
                    if (sw) {
                        viewer.LoadImage(other, rz::TWaitRule::Never, item);
                        viewer.viewport()->render(&target);
                    }
                    resetPeak();
                    QElapsedTimer t;
                    t.start();
                    viewer.LoadImage(s.file, rz::TWaitRule::Never, sw ? rz::kKeepZoomItem : item);
                    viewer.viewport()->render(&target);
                    const double e = t.nsecsElapsed() / 1e6;
                    peakKb = std::max(peakKb, statusKb("VmHWM:") - baseKb);
                    reduction = viewer.Reduction();
                    heldBytes = viewer.HeldBitmap().sizeInBytes();
                    applied = viewer.Scale() * 100;
                    return e;
                });
                const double plain = refAt(plainFresh, reduction);
                std::printf("    %-6s at %4.0f%% (decoded 1/%d, holds %6.1f MB): %8.1f ms = %5.2fx plain %s 1/%d in-process",
                            sw ? "switch" : "open", applied, reduction, heldBytes / 1048576.0, ms, ms / plain, lib,
                            s.tiff ? 1 : reduction);
                std::printf(" | peak %6.1f MB (%.2fx the page held)\n", peakKb / 1024.0, peakKb * 1024.0 / double(heldBytes));
                if (!sw) {
                    const double whole = median(runs, [&] {
                        return runProgram(self, {"--show-once", s.file, QString::number(item)});
                    });
                    const double ref = refAt(process, reduction);
                    std::printf("           as a whole process (start, open, paint, exit): %8.1f ms = %5.2fx %s (%.1f ms)\n", whole,
                                whole / ref, qPrintable(processName(reduction)), ref);
                }
                if (pct == 50 && !sw)
                    show50 = ms;
            }
        }
        if (countInstructions) {
            viewer.ClearImage();
            viewer.LoadImage(s.file, rz::TWaitRule::Never, 0);
            const int reduction = viewer.Reduction();
            viewer.ClearImage();
            const Instructions ours = instructions(self, {"--show-once", s.file, "0"});
            const Instructions plain = instructions(self, {"--plain-once", s.file, QString::number(reduction)});
            const QString plainName = QStringLiteral("plain %1 1/%2").arg(QLatin1String(lib)).arg(s.tiff ? 1 : reduction);
            if (!ours.valid || !plain.valid) {
                std::printf("  instructions at 5%%: %s\n", qPrintable(ours.valid ? plain.problem : ours.problem));
            } else {
                std::printf("  instructions at 5%% (callgrind; each side its own process, every thread counted from the start "
                            "of the work to its end):\n");
                auto side = [](const char* name, const Instructions& n) {
                    std::printf("    %-28s %8.1f M over %d thread%s (the calling thread %8.1f M); whole process from start "
                                "to exit %8.1f M\n",
                                name, n.work / 1e6, n.threads, n.threads == 1 ? "" : "s", n.callingThread / 1e6, n.whole / 1e6);
                };
                side("open + first paint", ours);
                side(qPrintable(plainName), plain);
                std::printf("    open + first paint = %.2fx %s over every thread (the calling thread alone: %.2fx; whole "
                            "processes: %.2fx)\n",
                            ours.work / plain.work, qPrintable(plainName), ours.callingThread / plain.callingThread,
                            ours.whole / plain.whole);
            }
        }
        if (openOnly)
            continue;

        // Quarter turn of the page shown at 50%, against its show time there.
        viewer.LoadImage(s.file, rz::TWaitRule::Never, 5);
        viewer.viewport()->render(&target);
        const double turn = median(runs, [&] {
            QElapsedTimer t;
            t.start();
            viewer.Rotate90Click();
            viewer.viewport()->render(&target);
            return t.nsecsElapsed() / 1e6;
        });
        std::printf("  rotate 90 + paint at %.0f%% (decoded 1/%d): %.1f ms = %.2fx its show time there\n", viewer.Scale() * 100,
                    viewer.Reduction(), turn, turn / show50);

        // Repaint at each zoom, centred on the page, each series from the page opened at 5% (a
        // zoom may decode the page again: the first paint after it is reported apart).
        for (bool smooth : {false, true}) {
            viewer.ClearImage();
            malloc_trim(0);
            if (viewer.ImageInterpolate()->isChecked() != smooth)
                viewer.ImageInterpolate()->click();
            viewer.LoadImage(s.file, rz::TWaitRule::Never, 0);
            viewer.viewport()->render(&target);
            std::printf("  repaint of the 1280x1024 view, %s sampling, from the page opened at %.0f%% (decoded 1/%d):\n",
                        smooth ? "smooth" : "nearest", viewer.Scale() * 100, viewer.Reduction());
            for (int z : repaintZooms) {
                QElapsedTimer first;
                first.start();
                viewer.ScaleCombo()->setEditText(QString::number(z) + "%");
                viewer.ScaleComboChange();
                viewer.CenterOnImagePoint(W / 2.0, H / 2.0);
                viewer.viewport()->render(&target);
                const double firstMs = first.nsecsElapsed() / 1e6;
                const double steady = median(runs, [&] {
                    QElapsedTimer r;
                    r.start();
                    viewer.viewport()->render(&target);
                    return r.nsecsElapsed() / 1e6;
                });
                std::printf("    %5.0f%% (1/%d)  repaint %6.2f ms%s", viewer.Scale() * 100, viewer.Reduction(), steady,
                            steady < 16 ? "" : "  (over 16 ms)");
                if (firstMs > steady * 2 + 1)
                    std::printf("   zoom + first paint %7.1f ms (once)", firstMs);
                std::printf("\n");
            }
        }
        viewer.ClearImage();
        malloc_trim(0);
    }
    return 0;
}
