// libFuzzer target for the picture loader and the EXIF reader (not built by default, not run
// by CI). Build by hand, for example:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address -I src tests/fuzz/fuzz_viewer.cpp \
//     src/viewer/imageloader.cpp src/viewer/imageloader_tiff.cpp src/viewer/exif.cpp src/viewer/mymemorystream.cpp \
//     src/platform/paths.cpp src/platform/errors.cpp src/platform/cp949.cpp src/platform/dialogs.cpp \
//     $(pkg-config --cflags --libs Qt6Widgets libopenjp2 libtiff-4 libpng) -ljpeg -fPIC -o fuzz_viewer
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
