// libFuzzer target for the EXIF reader alone: every file ends, within its bounds, with what
// could be read. Built by build.sh beside this file; seeds in seeds/exif.
#include <QByteArray>

#include "viewer/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const rz::TExif exif = rz::TExif::FromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    qint64 total = 0;
    for (const QString& line : exif.ExifList)
        total += line.size();
    // The list's bound holds for any file (a cut value ends with the marker, beyond the bound).
    if (total > rz::kExifMaxTotalChars + rz::kExifCutMarker.size())
        __builtin_trap();
    (void)rz::ExifXResolution(exif.ExifList);
    return 0;
}
