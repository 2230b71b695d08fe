#pragma once
// Picture loader of the viewer.
//
// The format is recognised from the file's content, never from its name: "BM" at the start is a
// Windows bitmap even under a .jpg name. JPEG is decoded by libjpeg-turbo straight into the rows
// of the result, TIFF (first image: fax G3/G4, LZW, PackBits, JPEG, Deflate...) by libtiff, PNG
// by libpng, JPEG 2000 (JP2 box or raw codestream) by OpenJPEG, BMP and GIF by Qt without its
// 256 MB allocation limit. A truncated or corrupt file gives an error text, never a crash.
//
// The viewer decodes a page at the resolution it shows (DecodeImageFile): JPEG through the
// codec's DCT scaling, TIFF and JPEG 2000 reduced while their rows are decoded, and at the depth
// the file has, so that a bilevel sheet holds 1 bit a pixel and a grey one 8 bits. The size limit
// is what the picture holds in memory (2 GB), checked before memory is asked for.
#include <QByteArray>
#include <QImage>
#include <QSize>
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

// A picture decoded for showing: Image holds the page reduced by Reduction (1, 2, 4 or 8; each
// pixel stands for Reduction x Reduction pixels of the full picture, the last row and column for
// what is left), in Format_Mono for bilevel pictures, Format_Grayscale8 for grey ones and
// Format_ARGB32 otherwise. FullSize is the size of the full-resolution picture.
struct TDecodedImage {
    QImage Image;
    QSize FullSize;
    int Reduction = 1;
    bool isNull() const { return Image.isNull(); }
};

// Decodes the file at the largest reduction up to `maxReduction` that its format can give while
// decoding (bilevel pictures are always full: at 1 bit they are smaller than any grey reduction;
// PNG, BMP, GIF and TIFF layouts read through libtiff's RGBA interface are full too).
TDecodedImage DecodeImageFile(const QString& path, int maxReduction, QString* error = nullptr);
TDecodedImage DecodeImageData(const QByteArray& data, const QString& name, int maxReduction,
                              QString* error = nullptr);

// The individual decoders (used by the benchmark to compare with the plain libraries).
QImage DecodeJpegFile(const QString& nativePath, QString* error);
QImage DecodeTiffFile(const QString& nativePath, QString* error);

} // namespace rz
