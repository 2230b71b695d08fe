/*
 * Writes a solid-colour JPEG test picture and, when dpi is positive, inserts a hand-built EXIF
 * APP1 segment carrying that resolution. ExifBlock lays out a little-endian TIFF header, a
 * two-entry IFD0 and the rational value. WriteMapJpeg encodes into memory first, so the segment
 * can be spliced in before the bytes reach the file.
 */
#include "mapview_pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace rz::test {
namespace {

// APP1 "Exif\0\0" with a little-endian IFD0 of XResolution dpi/1 and ResolutionUnit 2 (inch).
QByteArray ExifBlock(int dpi)
{
    QByteArray b("Exif\0\0", 6);
    auto u16 = [&b](unsigned v) { b.append(char(v & 0xff)); b.append(char((v >> 8) & 0xff)); };
    auto u32 = [&b](unsigned v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff)); };
    b.append("II", 2);
    u16(42);
    u32(8);
    u16(2);                                        // two entries, rational at 8 + 2 + 24 + 4 = 38
    u16(0x011A); u16(5); u32(1); u32(38);
    u16(0x0128); u16(3); u32(1); u16(2); u16(0);
    u32(0);
    // The rational lands at offset 38 from the "II" header, the offset that the XResolution entry
    // names.
    u32(unsigned(dpi)); u32(1);
    QByteArray segment("\xFF\xE1", 2);
    // The big-endian length counts the payload plus its own two bytes, but not the FF E1 marker.
    const int length = b.size() + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    return segment + b;
}

} // namespace

bool WriteMapJpeg(const QString& nativePath, int width, int height, int dpi, QColor color)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "JPG"))
        return false;
    if (dpi > 0)
        data.insert(2, ExifBlock(dpi)); // right after the start-of-image marker
    QFile f(nativePath);
    // Also false on a short write, not only when the file cannot be opened.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace rz::test
