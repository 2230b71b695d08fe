#pragma once
// Streaming image writers: the picture is handed over one row at a time, so that a map
// sheet of 10,000 by 7,000 pixels never lies in memory whole.
#include <QString>
#include <cstdint>
#include <functional>

class QImage;

namespace rz::demo {

enum class PixelKind { Gray, Rgb }; // 1 or 3 bytes per pixel, top row first

inline int Channels(PixelKind kind) { return kind == PixelKind::Gray ? 1 : 3; }

// Fills row y (width x Channels bytes). Rows may be asked for in any order (BMP goes
// bottom-up).
using RowFn = std::function<void(int y, std::uint8_t* row)>;

struct ImageSpec {
    int width = 0;
    int height = 0;
    PixelKind pixels = PixelKind::Gray;
    int dpi = 300;
};

// Baseline JPEG (libjpeg). With exifResolution set, an EXIF block carrying XResolution,
// YResolution and the unit (inch) follows the JFIF header, as scanners write it.
// Raises rz::Error when the file cannot be written.
void WriteJpeg(const QString& path, const ImageSpec& spec, int quality, bool exifResolution,
               const RowFn& rows);

enum class TiffCompression { Group4, Lzw };
// TIFF (libtiff). Group 4 writes a bilevel picture (gray rows thresholded at 128, black ink);
// LZW keeps the gray or colour rows with the horizontal predictor.
void WriteTiff(const QString& path, const ImageSpec& spec, TiffCompression compression,
               const RowFn& rows);

// Uncompressed Windows bitmap, 24 bits per pixel.
void WriteBmp(const QString& path, const ImageSpec& spec, const RowFn& rows);

// JPEG of a small picture made with QPainter.
void WriteJpegImage(const QString& path, const QImage& image, int quality);

} // namespace rz::demo
