// bench_cad: open and paint of a large generated DXF drawing in the CAD views, beside the DXF
// library's own parse.
//
// Generates a drawing of 500,000 lines and 50,000 texts over 200 layers (about 50 MB of ASCII
// DXF) and measures
//   - the library's parse of the file alone (libdime reading its model, then freeing it);
//   - open: CreateCAD (parse, our entity model, spatial index) and the first aspect-kept paint
//     into a 1280 x 1024 paint box, as the viewer does after opening;
//   - repaint of the 1280 x 1024 box at zooms 10% .. 2000%, the view centred on the drawing;
//   - memory held while the drawing is open and the peak, against the file's size.
// Usage: bench_cad [--lines N] [--texts N] [--keep FILE]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <random>

#include "cad/caddxf.h"
#include "cad/cadlib.h"
#include "cad/cadview.h"

namespace {

long StatusKb(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            kb = std::atol(line + std::strlen(key) + 1);
    std::fclose(f);
    return kb;
}

void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Lines of up to 50 units over a 100,000 x 70,000 sheet, a text every tenth line.
void Generate(const QString& path, int lines, int texts)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> X(0, 100000), Y(0, 70000), D(-50, 50);
    std::fprintf(f, "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n");
    std::fprintf(f, "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n200\n");
    for (int i = 0; i < 200; ++i)
        std::fprintf(f, "  0\nLAYER\n  2\nL%03d\n 70\n0\n 62\n%d\n  6\nCONTINUOUS\n", i, 1 + i % 7);
    std::fprintf(f, "  0\nENDTAB\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n");
    const int every = texts > 0 ? std::max(1, lines / texts) : 0;
    for (int i = 0; i < lines; ++i) {
        const double x = X(rng), y = Y(rng);
        std::fprintf(f, "  0\nLINE\n  8\nL%03d\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 11\n%.4f\n 21\n%.4f\n 31\n0.0\n",
                     i % 200, x, y, x + D(rng), y + D(rng));
        if (every && i % every == 0)
            std::fprintf(f, "  0\nTEXT\n  8\nL%03d\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n2.5\n  1\n%d-%d\n",
                         i % 200, x, y, i, i % 77);
    }
    std::fprintf(f, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int lines = 500000, texts = 50000;
    QString keep;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--texts"))
            texts = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--keep"))
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir dir;
    const QString file = keep.isEmpty() ? dir.filePath("big.dxf") : keep;
    if (!QFile::exists(file))
        Generate(file, lines, texts);
    const double mb = QFile(file).size() / 1048576.0;
    std::printf("drawing: %d lines, %d texts, 200 layers, %.1f MB\n", lines, texts, mb);

    QElapsedTimer t;
    t.start();
    rz::cad::ParseDxfWithLibraryOnly(file);
    std::printf("library parse alone (libdime):        %7.0f ms\n", t.nsecsElapsed() / 1e6);
    malloc_trim(0);

    const long rssBefore = StatusKb("VmRSS:");
    ResetPeak();
    QImage box(1280, 1024, QImage::Format_RGB32);
    t.restart();
    rz::TCadViewState v;
    v.Open(nullptr, file);
    const double openMs = t.nsecsElapsed() / 1e6;
    {
        box.fill(Qt::black);
        QPainter p(&box);
        v.Paint(p, box.rect(), false);
    }
    const double firstMs = t.nsecsElapsed() / 1e6;
    malloc_trim(0);
    const long rssOpen = StatusKb("VmRSS:");
    const long peak = StatusKb("VmHWM:");
    std::printf("open (CreateCAD, model and index):    %7.0f ms\n", openMs);
    std::printf("open and first paint:                 %7.0f ms   (target < 2000)\n", firstMs);
    std::printf("memory held while open:               %7.1f MB   (%.2f x the file; target < 3)\n",
                (rssOpen - rssBefore) / 1024.0, (rssOpen - rssBefore) / 1024.0 / mb);
    std::printf("peak memory during the open:          %7.1f MB   (%.2f x the file)\n",
                (peak - rssBefore) / 1024.0, (peak - rssBefore) / 1024.0 / mb);

    std::printf("repaint of a 1280 x 1024 box, view centred (target < 50 ms):\n");
    for (int zoom : {10, 25, 50, 100, 200, 400, 1000, 2000, 10000, 100000}) {
        v.FCadZoom = zoom;
        // Centre: the drawing rectangle is 1280 * zoom / 100 wide; move its middle to the box's.
        QRect r;
        v.FCadOffset = QPoint(0, 0);
        if (!v.AspectRect(1280, r))
            continue;
        v.FCadOffset = QPoint(640 - r.width() / 2, 512 - r.height() / 2);
        double best = 1e9, worst = 0;
        for (int k = 0; k < 5; ++k) {
            box.fill(Qt::black);
            QPainter p(&box);
            t.restart();
            v.Paint(p, box.rect(), false);
            p.end();
            const double ms = t.nsecsElapsed() / 1e6;
            best = std::min(best, ms);
            worst = std::max(worst, ms);
        }
        std::printf("  zoom %6d%%: %7.1f ms (worst of 5: %.1f)\n", zoom, best, worst);
    }
    {
        v.FCadZoom = 100;
        v.FCadOffset = QPoint(0, 0);
        box.fill(Qt::black);
        QPainter p(&box);
        t.restart();
        v.Paint(p, box.rect(), true);
        std::printf("  stretched:   %7.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    v.Release();
    return 0;
}
