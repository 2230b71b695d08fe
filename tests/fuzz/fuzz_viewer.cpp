// libFuzzer target for the picture loader and the EXIF reader (not built by default, not run
// by CI). Built with its neighbours by build.sh in this folder:
//   bash tests/fuzz/build.sh build-fuzz
//   build-fuzz/fuzz_viewer -max_total_time=60 build-fuzz/corpus-viewer tests/fuzz/seeds/exif
#include <QByteArray>
#include <QGuiApplication>

#include "viewer/exif.h"
#include "viewer/imageloader.h"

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
    QString error;
    rz::LoadImageData(bytes, "fuzz", &error);
    rz::TExif::FromData(bytes);
    return 0;
}
