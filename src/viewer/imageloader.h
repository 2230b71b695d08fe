#pragma once
// Picture loader of the viewer.
//
// The format is recognised from the file's content, never from its name: "BM" at the start is a
// Windows bitmap even under a .jpg name. JPEG is decoded by libjpeg-turbo straight into the rows
// of the result, TIFF (first image: fax G3/G4, LZW, PackBits, JPEG, Deflate...) by libtiff, PNG
// by libpng, JPEG 2000 (JP2 box or raw codestream) by OpenJPEG, BMP and GIF by Qt without its
// 256 MB allocation limit. A truncated or corrupt file gives an error text, never a crash.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace rz {

enum class TImageFormat { Unknown, Bmp, Jpeg, Tiff, Png, Jpeg2000, Gif };

// Format of the data whose first bytes are given (at least the first 12 bytes are examined).
TImageFormat DetectImageFormat(const QByteArray& head);
const char* ImageFormatName(TImageFormat f);

// Loads the file at `path` (native or Windows-form; it goes through NativePath()) into a
// QImage of Format_ARGB32 (opaque pictures get alpha 255). A file shorter than 54 bytes is a
// read error. On failure returns a null QImage and, when `error` is given, sets it to the reason.
QImage LoadImageFile(const QString& path, QString* error = nullptr);

// Same for data already in memory (fuzzing, tests); `name` only appears in error texts.
QImage LoadImageData(const QByteArray& data, const QString& name, QString* error = nullptr);

// The individual decoders (used by the benchmark to compare with the plain libraries).
QImage DecodeJpegFile(const QString& nativePath, QString* error);
QImage DecodeTiffFile(const QString& nativePath, QString* error);

} // namespace rz
