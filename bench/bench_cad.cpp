// bench_cad: open and paint of a large generated DXF drawing in the CAD views, beside the read
// limit of the disk and the DXF reader's own pass over the file.
//
// Generates a drawing of N lines (500,000 unless --lines says otherwise; --lines 2000000 makes
// about 190 MB) and a text every tenth line over 200 layers, and prints the median of --runs
// runs (at least 5), by the wall clock and by this process's processor time (cat runs apart), of
//   - read limit: `cat FILE > /dev/null`, the file's bytes from the page cache;
//   - tokenizer: our own DXF tokenizer's pass over the groups of the file, no model (the reader
//     uses no DXF library: ParseDxfWithLibraryOnly runs this tokenizer alone);
//   - open: CreateCAD (tokenizer, model, spatial index), then the first aspect-kept paint of a
//     1280 x 1024 paint box, as the viewer does after opening (each run a fresh open);
//   - memory held while open and the peak during an open, against the file's size;
//   - paint at zooms 10% .. 100000%, the view centred: after a change of zoom (nothing kept can
//     be used), after a pan of 64 pixels (the tiles that come into view are drawn, the others
//     are kept), and of the same view again;
//   - the stretched paint of the whole drawing.
// --hatch N, --polyline N and --spline N make a drawing of one large entity instead: a solid
// hatch bounded by one loop of N line edges, a polyline of N vertices, a spline of N control
// points; --loops N a solid hatch of N small loops (squares, every other one with a square hole
// inside), --arcs N a polyline of N vertices with a bulge each. For these the open, the first
// paint, a repaint with nothing kept and the memory are measured (the zoom series is the line
// drawing's).
// --names instead: the open (CreateCAD) of drawings of 1,000 to 150,000 names read from the file,
// in milliseconds per megabyte of the file: as many layers, block definitions, or inserts of
// blocks that the file never defines (the figure stays flat when names are found by hash).
// Usage: bench_cad [--lines N] [--texts N] [--hatch N | --polyline N | --spline N | --loops N | --arcs N]
//                  [--runs R] [--keep FILE]
//        bench_cad --names [--runs R]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <random>
#include <string_view>
#include <time.h>

#include "cad/caddxf.h"
#include "cad/cadlib.h"
#include "cad/cadview.h"
#include "cadfixture.h"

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

// The drawings of one large entity: the file's head, the entity, its end.
enum class Big { None, Hatch, Polyline, Spline, Loops, Arcs };

void GenerateBig(const QString& path, Big kind, int n)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
    std::mt19937 rng(1);
    std::fprintf(f, "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n");
    std::fprintf(f, "  0\nSECTION\n  2\nENTITIES\n");
    if (kind == Big::Hatch) {
        // A ring of n edges about (50000, 35000), its radius 25,000 give or take 10 at random.
        std::uniform_real_distribution<double> R(24990, 25010);
        std::fprintf(f, "  0\nHATCH\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  2\nSOLID\n 70\n1\n 71\n0\n 91\n1\n"
                        " 92\n1\n 93\n%d\n", n);
        const auto at = [&](int i, double r, double& x, double& y) {
            const double a = 6.283185307179586 * i / n;
            x = 50000 + r * std::cos(a);
            y = 35000 + r * std::sin(a);
        };
        double x0, y0, fx, fy;
        at(0, R(rng), x0, y0);
        fx = x0;
        fy = y0;
        for (int i = 1; i <= n; ++i) {
            double x1 = fx, y1 = fy;
            if (i < n)
                at(i, R(rng), x1, y1);
            std::fprintf(f, " 72\n1\n 10\n%.4f\n 20\n%.4f\n 11\n%.4f\n 21\n%.4f\n", x0, y0, x1, y1);
            x0 = x1;
            y0 = y1;
        }
        std::fprintf(f, " 97\n0\n 75\n0\n 76\n1\n 98\n0\n");
    } else if (kind == Big::Loops) {
        // Squares of 0.6 in cells of 1 over a square grid, in pairs: a square, then a square of
        // 0.3 inside it (a hole), as polyline loops.
        const int side = std::max(1, int(std::ceil(std::sqrt(n / 2.0))));
        std::fprintf(f, "  0\nHATCH\n  8\n0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n  2\nSOLID\n 70\n1\n 71\n0\n 91\n%d\n", n);
        for (int i = 0; i < n; ++i) {
            const int cell = i / 2;
            const double x = cell % side, y = cell / side, in = i % 2 ? 0.15 : 0.0, a = 0.2 + in, b = 0.8 - in;
            std::fprintf(f, " 92\n2\n 72\n0\n 73\n1\n 93\n4\n 10\n%.2f\n 20\n%.2f\n 10\n%.2f\n 20\n%.2f\n"
                            " 10\n%.2f\n 20\n%.2f\n 10\n%.2f\n 20\n%.2f\n 97\n0\n",
                         x + a, y + a, x + b, y + a, x + b, y + b, x + a, y + b);
        }
        std::fprintf(f, " 75\n0\n 76\n1\n 98\n0\n");
    } else if (kind == Big::Arcs) {
        // A scribble of whole numbers over a 100 x 10 sheet (a dense file), each segment a half
        // circle one way or the other.
        std::uniform_int_distribution<int> X(0, 99), Y(0, 9), B(0, 1);
        std::fprintf(f, "  0\nLWPOLYLINE\n  8\n0\n 90\n%d\n 70\n0\n", n);
        for (int i = 0; i < n; ++i)
            std::fprintf(f, " 10\n%d\n 20\n%d\n 42\n%s\n", X(rng), Y(rng), B(rng) ? "1" : "-1");
    } else if (kind == Big::Polyline) {
        // A scribble over a 100 x 10 sheet.
        std::uniform_int_distribution<int> X(0, 999), Y(0, 99);
        std::fprintf(f, "  0\nLWPOLYLINE\n  8\n0\n 90\n%d\n 70\n0\n", n);
        for (int i = 0; i < n; ++i)
            std::fprintf(f, " 10\n%.1f\n 20\n%.1f\n", X(rng) / 10.0, Y(rng) / 10.0);
    } else {
        // A cubic on a clamped uniform knot vector, its control points a walk of steps of 0.1
        // over 100 x 100.
        std::uniform_int_distribution<int> step(-1, 1);
        std::fprintf(f, "  0\nSPLINE\n  8\n0\n 70\n8\n 71\n3\n 72\n%d\n 73\n%d\n 74\n0\n", n + 4, n);
        for (int i = 0; i < n + 4; ++i)
            std::fprintf(f, " 40\n%d\n", std::clamp(i - 3, 0, n - 3));
        int x = 500, y = 500;
        for (int i = 0; i < n; ++i) {
            x = std::clamp(x + step(rng), 0, 999);
            y = std::clamp(y + step(rng), 0, 999);
            std::fprintf(f, " 10\n%.1f\n 20\n%.1f\n", x / 10.0, y / 10.0);
        }
    }
    std::fprintf(f, "  0\nENDSEC\n  0\nEOF\n");
    std::fclose(f);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The processor time of this process (all its threads), in milliseconds: on a busy machine the
// wall clock counts the other programs' turns too.
double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median, least and most of `runs` wall-clock timings of f, and the median processor time, in
// milliseconds.
struct Figure {
    double median, least, most, cpu;
};

Figure Make(std::vector<double> wall, std::vector<double> cpu)
{
    return {Median(wall), *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
            Median(cpu)};
}

Figure Time(int runs, const std::function<void()>& f)
{
    std::vector<double> ms, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c0 = CpuMs();
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(CpuMs() - c0);
    }
    return Make(ms, cpu);
}

void Print(const char* label, const Figure& f, const char* note = "")
{
    std::printf("%-54s %8.1f ms  (%.1f .. %.1f; cpu %.1f)%s\n", label, f.median, f.least, f.most, f.cpu, note);
}

// Open time per megabyte of drawings of many names (--names).
int BenchNames(int runs)
{
    using rz::test::ManyNames;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("names.dxf"));
    std::printf("open (CreateCAD) of drawings of many names; medians of %d runs (least .. most)\n", runs);
    const std::pair<ManyNames, const char*> shapes[] = {{ManyNames::Layers, "layers"},
                                                        {ManyNames::Blocks, "block definitions"},
                                                        {ManyNames::MissingInserts, "inserts of missing blocks"}};
    for (const auto& [shape, what] : shapes)
        for (int names : {1000, 10000, 40000, 150000}) {
            const QByteArray data = rz::test::ManyNamesDxf(shape, names);
            if (!rz::test::WriteFile(file, data))
                return 1;
            const double mb = data.size() / 1048576.0;
            // The open alone, each from memory given back to the system as at a client's first
            // open (what the allocator kept from the run before would spare the small ones the
            // system's first touch of every page); each drawing is released after its timing.
            std::vector<double> wall, cpu;
            for (int i = 0; i < runs; ++i) {
                malloc_trim(0);
                int h = 0;
                const Figure one = Time(1, [&] { h = rz::CreateCAD(nullptr, file); });
                if (!h)
                    std::printf("  failed: %s\n", qPrintable(rz::GetLastErrorCAD()));
                rz::CloseCAD(h);
                wall.push_back(one.median);
                cpu.push_back(one.cpu);
            }
            const Figure f = Make(wall, cpu);
            char label[96];
            std::snprintf(label, sizeof label, "  %6d %s, %.2f MB", names, what, mb);
            std::printf("%-54s %8.1f ms  (%.1f .. %.1f)  %6.1f ms per MB (cpu %.1f)\n", label, f.median, f.least,
                        f.most, f.median / mb, f.cpu / mb);
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int lines = 500000, texts = -1, runs = 5, count = 0;
    Big big = Big::None;
    QString keep;
    bool names = false;
    for (int i = 1; i < argc; ++i)
        names = names || !std::strcmp(argv[i], "--names");
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--texts"))
            texts = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(5, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--hatch") || !std::strcmp(argv[i], "--polyline")
                 || !std::strcmp(argv[i], "--spline") || !std::strcmp(argv[i], "--loops")
                 || !std::strcmp(argv[i], "--arcs")) {
            const std::string_view what = argv[i] + 2;
            big = what == "hatch" ? Big::Hatch
                : what == "polyline" ? Big::Polyline
                : what == "spline"   ? Big::Spline
                : what == "loops"    ? Big::Loops
                                     : Big::Arcs;
            count = std::max(4, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--keep"))
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    if (names)
        return BenchNames(runs);
    if (texts < 0)
        texts = lines / 10;
    QTemporaryDir dir;
    const QString file = keep.isEmpty() ? dir.filePath("big.dxf") : keep;
    if (!QFile::exists(file)) {
        if (big == Big::None)
            Generate(file, lines, texts);
        else
            GenerateBig(file, big, count);
    }
    const double mb = QFile(file).size() / 1048576.0;
    if (big == Big::None)
        std::printf("drawing: %d lines, %d texts, 200 layers, %.1f MB; medians of %d runs (least .. most)\n", lines,
                    texts, mb, runs);
    else
        std::printf("drawing: one %s of %d %s, %.1f MB; medians of %d runs (least .. most)\n",
                    big == Big::Hatch || big == Big::Loops ? "solid hatch"
                        : big == Big::Polyline || big == Big::Arcs ? "polyline"
                                                                   : "spline",
                    count,
                    big == Big::Hatch        ? "line edges"
                        : big == Big::Loops    ? "small loops"
                        : big == Big::Polyline ? "vertices"
                        : big == Big::Arcs     ? "bulged vertices"
                                               : "control points",
                    mb, runs);

    Print("read limit: cat FILE > /dev/null", Time(runs, [&] {
              QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\" > /dev/null"), file});
          }));
    Print("tokenizer alone: our DXF tokenizer, no model", Time(runs, [&] {
              rz::cad::ParseDxfWithLibraryOnly(file);
          }));

    // Open: each run a fresh CreateCAD and the first aspect-kept paint; the peak of the first.
    malloc_trim(0);
    const long rssBefore = StatusKb("VmRSS:");
    ResetPeak();
    QImage box(1280, 1024, QImage::Format_RGB32);
    std::vector<double> openMs, firstMs, openCpu, firstCpu;
    long peak = 0, held = 0;
    rz::TCadViewState v;
    for (int i = 0; i < runs; ++i) {
        v.Release();
        malloc_trim(0);
        QElapsedTimer t;
        const double c0 = CpuMs();
        t.start();
        v.Open(nullptr, file);
        openMs.push_back(t.nsecsElapsed() / 1e6);
        openCpu.push_back(CpuMs() - c0);
        box.fill(Qt::black);
        {
            QPainter p(&box);
            v.Paint(p, box.rect(), false);
        }
        firstMs.push_back(t.nsecsElapsed() / 1e6);
        firstCpu.push_back(CpuMs() - c0);
        if (i == 0) {
            peak = StatusKb("VmHWM:");
            malloc_trim(0);
            held = StatusKb("VmRSS:");
        }
    }
    Print("open: CreateCAD (tokenizer, model, index)", Make(openMs, openCpu));
    Print("open and first paint of a 1280 x 1024 box", Make(firstMs, firstCpu), "   (goal <= 2000 at 2,000,000 lines)");
    std::printf("%-58s %9.1f MB  (%.2f x the file)\n", "memory held while open", (held - rssBefore) / 1024.0,
                (held - rssBefore) / 1024.0 / mb);
    std::printf("%-58s %9.1f MB  (%.2f x the file; goal <= 2)\n", "peak memory during the open and first paint",
                (peak - rssBefore) / 1024.0, (peak - rssBefore) / 1024.0 / mb);
    if (big != Big::None) {
        // A repaint with nothing kept (the zoom changed by one per cent and back), each run; the
        // peak of the process's memory over what it held with the drawing open, during the first.
        malloc_trim(0);
        const long open = StatusKb("VmRSS:");
        ResetPeak();
        long repaintPeak = 0;
        std::vector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            v.FCadZoom = 101;
            box.fill(Qt::black);
            {
                QPainter p(&box);
                v.Paint(p, box.rect(), false);
            }
            v.FCadZoom = 100;
            const Figure one = Time(1, [&] {
                box.fill(Qt::black);
                QPainter p(&box);
                v.Paint(p, box.rect(), false);
            });
            wall.push_back(one.median);
            cpu.push_back(one.cpu);
            if (i == 0)
                repaintPeak = StatusKb("VmHWM:");
        }
        Print("repaint of the whole drawing, nothing kept", Make(wall, cpu));
        std::printf("%-58s %9.1f MB  (%.2f x the file; with the drawing %.2f x)\n",
                    "peak memory of the repaint over the open drawing", (repaintPeak - open) / 1024.0,
                    (repaintPeak - open) / 1024.0 / mb, (repaintPeak - rssBefore) / 1024.0 / mb);
        v.Release();
        return 0;
    }

    std::printf("paint of a 1280 x 1024 box, view centred (goal <= 30 ms):\n");
    const auto paint = [&] {
        box.fill(Qt::black);
        QPainter p(&box);
        v.Paint(p, box.rect(), false);
    };
    for (int zoom : {10, 25, 50, 100, 200, 400, 1000, 2000, 10000, 100000}) {
        v.FCadZoom = zoom;
        QRect r;
        v.FCadOffset = QPoint(0, 0);
        if (!v.AspectRect(1280, r))
            continue;
        const QPoint centred(640 - r.width() / 2, 512 - r.height() / 2);
        // After a change of zoom: nothing kept from the paint before (at zoom + 1 %) is of use.
        std::vector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            v.FCadZoom = zoom + 1;
            v.FCadOffset = centred;
            paint();
            v.FCadZoom = zoom;
            const Figure one = Time(1, paint);
            wall.push_back(one.median);
            cpu.push_back(one.cpu);
        }
        int incomplete = 0;
        rz::GetDrawIncompleteCAD(v.FCadHandle, incomplete);
        char label[80];
        std::snprintf(label, sizeof label, "  zoom %6d%%: after a change of zoom", zoom);
        Print(label, Make(wall, cpu), incomplete ? "   (stopped at the work budget)" : "");
        // A pan of 64 pixels each time, right and back: the tiles that come into view are new.
        int step = 0;
        const Figure pan = Time(runs, [&] {
            v.FCadOffset = centred + QPoint((++step % 2) * 64, 0);
            paint();
        });
        std::snprintf(label, sizeof label, "  zoom %6d%%: a pan of 64 pixels", zoom);
        Print(label, pan);
        std::snprintf(label, sizeof label, "  zoom %6d%%: the same view again", zoom);
        Print(label, Time(runs, paint));
    }
    {
        v.FCadZoom = 100;
        v.FCadOffset = QPoint(0, 0);
        int step = 0;
        Print("  stretched over the box, after a change of its width", Time(runs, [&] {
                  // The stretched rectangle one pixel narrower every other time.
                  box.fill(Qt::black);
                  QPainter p(&box);
                  rz::DrawCAD(v.FCadHandle, p, QRect(0, 0, 1280 - (++step % 2), 1024), Qt::black);
              }));
    }
    v.Release();
    return 0;
}
