// EXIF reader on small JPEG byte fixtures made here.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/errors.h"
#include "viewer/exif.h"
#include "viewer/mymemorystream.h"
#include "viewer_fixtures.h"

using namespace rz;

namespace {

struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;     // the values in the file's byte order
    qint64 forceOffset = -1; // >= 0: write this as the field (pointer) instead
};

class Tiff {
public:
    explicit Tiff(bool little) : little_(little) {}
    QByteArray u16(quint32 v) const
    {
        QByteArray b(2, 0);
        b[little_ ? 0 : 1] = char(v & 0xFF);
        b[little_ ? 1 : 0] = char((v >> 8) & 0xFF);
        return b;
    }
    QByteArray u32(quint32 v) const { return little_ ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF); }
    QByteArray rational(qint32 n, qint32 d) const { return u32(quint32(n)) + u32(quint32(d)); }
    QByteArray header(quint32 ifd0) const { return (little_ ? QByteArray("II") : QByteArray("MM")) + u16(42) + u32(ifd0); }
    // Size of a directory of these entries with its out-of-line values.
    static qint64 size(const QList<Entry>& entries)
    {
        qint64 n = 2 + 12 * entries.size() + 4;
        for (const Entry& e : entries)
            if (e.value.size() > 4 && e.forceOffset < 0)
                n += e.value.size();
        return n;
    }
    // A directory placed at `at` (offset from the TIFF header).
    QByteArray ifd(qint64 at, const QList<Entry>& entries) const
    {
        QByteArray dir = u16(quint32(entries.size())), data;
        qint64 dataAt = at + 2 + 12 * entries.size() + 4;
        for (const Entry& e : entries) {
            dir += u16(e.tag) + u16(e.type) + u32(e.count);
            if (e.forceOffset >= 0) {
                dir += u32(quint32(e.forceOffset));
            } else if (e.value.size() <= 4) {
                dir += e.value + QByteArray(4 - e.value.size(), '\0');
            } else {
                dir += u32(quint32(dataAt + data.size()));
                data += e.value;
            }
        }
        return dir + u32(0) + data;
    }

private:
    bool little_;
};

QByteArray segment(int marker, const QByteArray& payload)
{
    const int len = int(payload.size()) + 2;
    return QByteArray("\xFF") + char(marker) + char(len >> 8) + char(len & 0xFF) + payload;
}

QByteArray jpeg(const QByteArray& segments)
{
    return QByteArray("\xFF\xD8", 2) + segments + QByteArray("\xFF\xDA\x00\x02\x12\x34\xFF\xD9", 8);
}

QByteArray app1(const QByteArray& tiff)
{
    return segment(0xE1, QByteArray("Exif\0\0", 6) + tiff);
}

// IFD0 holding the given entries, as a whole JPEG.
QByteArray exifJpeg(bool little, const QList<Entry>& entries)
{
    Tiff t(little);
    return jpeg(app1(t.header(8) + t.ifd(8, entries)));
}

QStringList linesOf(const QByteArray& data)
{
    const TExif exif = TExif::FromData(data);
    return exif.ExifList;
}

} // namespace

TEST(Exif, ResolutionRationals)
{
    const struct {
        qint32 num, den;
        const char* line;
        int dpi;
    } cases[] = {
        {300, 1, "XResolution=300", 300},
        {2400, 8, "XResolution=300", 300},
        {599, 2, "XResolution=299.5", 300}, // the caller gets the rounded value
        {1, 4, "XResolution=0.25", 0},
        {-3, 2, "XResolution=-1.5", -2},
    };
    for (bool little : {true, false}) {
        Tiff t(little);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line);
            const QStringList lines = linesOf(exifJpeg(little, {{0x011A, 5, 1, t.rational(c.num, c.den)},
                                                                {0x0128, 3, 1, t.u16(2)}}));
            EXPECT_EQ(lines, (QStringList{c.line, "ResolutionUnit=2"}));
            bool found = false;
            EXPECT_EQ(ExifXResolution(lines, &found), c.dpi);
            EXPECT_TRUE(found);
        }
    }
    bool found = true;
    EXPECT_EQ(ExifXResolution({"YResolution=300"}, &found), 0);
    EXPECT_FALSE(found);
}

TEST(Exif, ValueTypesAndNames)
{
    Tiff t(true);
    const QStringList lines = linesOf(exifJpeg(true, {
        {0x010F, 2, 4, QByteArray("ABC\0", 4)},               // ASCII in the field
        {0x0110, 2, 8, QByteArray("Scanner\0", 8)},           // ASCII at an offset
        {0x1234, 3, 2, t.u16(7) + t.u16(65535)},              // a tag without a name
        {0x0100, 4, 1, t.u32(0xFFFFFFFF)},                    // LONG shown signed
        {0x0102, 3, 3, t.u16(8) + t.u16(8) + t.u16(8)},       // 3 SHORTs at an offset
        {0x9000, 7, 4, QByteArray("0220")},                   // UNDEFINED as hex
        {0x0103, 1, 2, QByteArray("\x01\xFE", 2)},            // BYTEs
        {0x0106, 0, 1, QByteArray()},                         // type 0: empty value
        {0x011B, 10, 2, t.rational(72, 1) + t.rational(-1, 3)}, // SRATIONALs
    }));
    EXPECT_EQ(lines, (QStringList{"Make=ABC", "Model=Scanner", "Tag 1234=7 65535", "ImageWidth=-1",
                                  "BitsPerSample=8 8 8", "ExifVersion=30 32 32 30", "Compression=1 254",
                                  "PhotometricInterpretation=", "YResolution=72 -0.333333333333333"}));
}

TEST(Exif, SubDirectoriesAndMakerNote)
{
    Tiff t(false);
    // IFD0 at 8 with two pointers; the Exif directory and the GPS directory follow it.
    const QList<Entry> exifDir = {{0x9003, 2, 5, QByteArray("2024\0", 5)},
                                  {0x927C, 7, 30, QByteArray()} /* maker note, offset set below */};
    const QList<Entry> gpsDir = {{0x0001, 2, 2, QByteArray("N\0", 2)}, {0x001A, 3, 1, t.u16(5)}};
    const QList<Entry> ifd0Shape = {{0x011A, 5, 1, t.rational(400, 1)}, {0x8769, 4, 1, t.u32(0)}, {0x8825, 4, 1, t.u32(0)}};
    const qint64 exifAt = 8 + Tiff::size(ifd0Shape);
    const qint64 gpsAt = exifAt + Tiff::size(exifDir);
    const qint64 noteAt = gpsAt + Tiff::size(gpsDir);
    // Nikon type 2 note: "Nikon\0\2\0\0\0", then a little-endian TIFF header and directory.
    Tiff n(true);
    const QByteArray note = QByteArray("Nikon\0\x02\0\0\0", 10) + n.header(8) + n.ifd(8, {{0x0002, 3, 2, n.u16(0) + n.u16(200)}});
    QList<Entry> exifFinal = exifDir;
    exifFinal[1] = {0x927C, 7, quint32(note.size()), QByteArray(), noteAt};
    const QList<Entry> ifd0 = {{0x011A, 5, 1, t.rational(400, 1)}, {0x8769, 4, 1, t.u32(quint32(exifAt))},
                               {0x8825, 4, 1, t.u32(quint32(gpsAt))}};
    const QByteArray tiff = t.header(8) + t.ifd(8, ifd0) + t.ifd(exifAt, exifFinal) + t.ifd(gpsAt, gpsDir) + note;
    EXPECT_EQ(linesOf(jpeg(app1(tiff))), (QStringList{"XResolution=400", "DateTimeOriginal=2024", "ISOSpeed=0 200",
                                                      "GPSLatitudeRef=N", "GPSDestDistance=5"}));
}

TEST(Exif, SegmentsAndFiles)
{
    Tiff t(true);
    const QByteArray exif = app1(t.header(8) + t.ifd(8, {{0x011A, 5, 1, t.rational(300, 1)}}));
    // Fill bytes before a marker are skipped; an APP0 before the APP1 is fine.
    EXPECT_EQ(linesOf(jpeg(segment(0xE0, "JFIF\0") + QByteArray("\xFF\xFF", 2) + exif)), QStringList{"XResolution=300"});
    // A comment segment before the APP1 ends the scan.
    EXPECT_TRUE(linesOf(jpeg(segment(0xFE, "scanned") + exif)).isEmpty());
    // Only the first APP1 is read.
    const QByteArray second = app1(t.header(8) + t.ifd(8, {{0x011A, 5, 1, t.rational(600, 1)}}));
    EXPECT_EQ(linesOf(jpeg(exif + second)), QStringList{"XResolution=300"});
    // XMP data in the first APP1: no lines and no error.
    const TExif xmp = TExif::FromData(jpeg(segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>") + second));
    EXPECT_TRUE(xmp.ExifList.isEmpty());
    EXPECT_TRUE(xmp.ErrorText().isEmpty());
    // IPTC records of a Photoshop APP13.
    QByteArray iptc = QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\0", 26).left(24);
    iptc += QByteArray("\x1C\x02\x05\x00\x04Name", 9) + QByteArray("\x1C\x02\x19\x00\x03key", 8) +
            QByteArray("\x1C\x08\x0A\x00\x01x", 6) + QByteArray("\x1C\x01\x5A\x00\x01y", 6) + QByteArray("\0\0", 2);
    EXPECT_EQ(linesOf(jpeg(exif + segment(0xED, iptc))),
              (QStringList{"XResolution=300", "ObjectName=Name", "Keywords=key", "Subfile=x", "Tag 005A=y"}));

    // Files: a missing file gives an empty list; a file that is no JPEG raises the error.
    QTemporaryDir dir;
    TExif missing(dir.filePath("none.jpg"));
    EXPECT_TRUE(missing.ExifList.isEmpty());
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("scan.jpg"), jpeg(exif)));
    EXPECT_EQ(TExif(dir.filePath("scan.jpg")).ExifList, QStringList{"XResolution=300"});
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("a.bmp"), QByteArray("BM") + QByteArray(100, '\0')));
    try {
        TExif bad(dir.filePath("a.bmp"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), kExifNotJpeg);
    }
    EXPECT_EQ(TExif::FromData("BM").ErrorText(), kExifNotJpeg);
}

TEST(Exif, MemoryStreamReads)
{
    TMyMemoryStream s(QByteArray("\x12\x34\x56", 3));
    EXPECT_EQ(s.ReadWord(true), 0x3412);
    EXPECT_EQ(s.ReadWord(false), -1); // one byte left: nothing read
    EXPECT_EQ(s.ReadByte(), 0x56);
    EXPECT_EQ(s.ReadByte(), -1);
}

// Damaged data: every length and offset is checked; nothing reads past the data or loops.
TEST(Exif, BrokenInputs)
{
    Tiff t(true);
    const Entry xres{0x011A, 5, 1, t.rational(300, 1)};
    auto tiffWith = [&](const QList<Entry>& entries) { return t.header(8) + t.ifd(8, entries); };
    QByteArray hugeCount = t.header(8) + t.u16(0xFFFF) + t.u16(0x011A);
    QByteArray loop = t.header(8) + t.ifd(8, {xres, {0x8769, 4, 1, t.u32(8)}});       // Exif IFD = IFD0
    QByteArray selfNote = t.header(8) + t.ifd(8, {xres, {0x927C, 7, 40, QByteArray(), 8}});
    const QByteArray good = app1(tiffWith({xres}));
    QByteArray longSegment = good;
    longSegment[2] = '\x7F'; // length beyond the end of the file

    const struct {
        const char* name;
        QByteArray data;
        QStringList lines;
    } cases[] = {
        {"SOI only", QByteArray("\xFF\xD8", 2), {}},
        {"one byte", QByteArray("\xFF", 1), {}},
        {"empty", QByteArray(), {}},
        {"IFD0 offset far away", jpeg(app1(t.header(0x7FFFFFF0))), {}},
        {"IFD0 offset at the end", jpeg(app1(t.header(7))), {}},
        {"entry count larger than the data", jpeg(app1(hugeCount)), {}},
        {"value offset outside", jpeg(app1(tiffWith({{0x011A, 5, 1, QByteArray(), 0x7FFFFFF0}, {0x0128, 3, 1, t.u16(2)}}))),
         {"ResolutionUnit=2"}},
        {"zero denominator", jpeg(app1(tiffWith({{0x011A, 5, 1, t.rational(300, 0)}, {0x0128, 3, 1, t.u16(2)}}))),
         {"ResolutionUnit=2"}},
        {"huge ASCII count", jpeg(app1(tiffWith({{0x010F, 2, 0xFFFFFFFF, QByteArray(), 8}, xres}))), {"XResolution=300"}},
        {"huge rational count", jpeg(app1(tiffWith({{0x011A, 5, 0x20000000, QByteArray(), 8}}))), {}},
        {"directory loop", jpeg(app1(loop)), {"XResolution=300"}},
        {"maker note pointing at IFD0", jpeg(app1(selfNote)), {"XResolution=300"}},
        {"segment longer than the file", QByteArray("\xFF\xD8", 2) + longSegment, {}},
        {"segment length 0", QByteArray("\xFF\xD8\xFF\xE1\x00\x00", 6) + good, {}},
        {"bytes between segments", QByteArray("\xFF\xD8", 2) + "xx" + good, {}},
        {"Exif header only", jpeg(segment(0xE1, QByteArray("Exif\0\0", 6))), {}},
        {"IPTC length beyond the segment", jpeg(segment(0xED, QByteArray("Photoshop 3.0", 13) + QByteArray(11, '\0') +
                                                             QByteArray("\x1C\x02\x05\xFF\xF0" "abc", 8))), {}},
        {"IPTC header cut", jpeg(segment(0xED, QByteArray("Photoshop 3.0", 13) + QByteArray(11, '\0') +
                                                  QByteArray("\x1C\x02", 2))), {}},
        {"Nikon note cut", jpeg(app1(tiffWith({xres, {0x927C, 7, 18, QByteArray("Nikon\0\x02\0\0\0MM\0*\0\0\0\x08", 18)}}))),
         {"XResolution=300"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.data), c.lines);
    }
    // Every cut of a valid file reads without fault.
    const QByteArray whole = jpeg(good + segment(0xED, QByteArray("Photoshop 3.0", 13) + QByteArray(11, '\0') +
                                                          QByteArray("\x1C\x02\x05\x00\x03" "abc", 8)));
    for (int n = 0; n <= whole.size(); ++n)
        linesOf(whole.left(n));
}
