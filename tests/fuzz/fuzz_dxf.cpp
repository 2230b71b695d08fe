// libFuzzer target for the DXF reader (ASCII and binary): any bytes either read into a drawing or
// fail with the reader's message, and a drawing that reads is painted into a small picture, so
// that nothing it holds can crash or hang the painter. Built by build.sh beside this file;
// seeds in seeds/dxf (small drawings of each entity kind, both forms) and the damaged files of
// tests/cad/fixtures:
//   build-fuzz/fuzz_dxf -max_total_time=600 -timeout=10 -rss_limit_mb=1024 build-fuzz/corpus-dxf \
//     tests/fuzz/seeds/dxf tests/cad/fixtures
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"

// The font cache that text painting fills stays until the process ends: not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char arg0[] = "fuzz";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    rz::cad::Drawing drawing;
    QString error;
    if (!rz::cad::ReadDxfData(bytes, drawing, error)) {
        if (error.isEmpty())
            __builtin_trap(); // a failed read always says why
        return 0;
    }
    static QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    drawing.defaultColor = Qt::white;
    drawing.Draw(painter, QRectF(0, 0, 64, 48), Qt::black);
    return 0;
}
