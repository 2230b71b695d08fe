// EXIF reader on small JPEG byte fixtures made here.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/cp949.h"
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
    QByteArray urational(quint32 n, quint32 d) const { return u32(n) + u32(d); }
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

// The dpi the map measuring takes from a scan: RATIONAL is unsigned, SRATIONAL signed, the
// resolution unit counts, and a dpi of 0 or below is no dpi.
TEST(Exif, ResolutionForMeasuring)
{
    const struct {
        const char* name;
        quint16 type;
        quint32 num, den;
        int unit; // 0: no ResolutionUnit entry
        const char* line;
        int dpi;
        bool found;
    } cases[] = {
        {"300/1 inch", 5, 300, 1, 2, "XResolution=300", 300, true},
        {"2400/8 inch", 5, 2400, 8, 2, "XResolution=300", 300, true},
        {"599/2 rounds", 5, 599, 2, 2, "XResolution=299.5", 300, true},
        {"numerator above 2^31", 5, 3000000000u, 10000000, 2, "XResolution=300", 300, true},
        {"no unit entry means inch", 5, 300, 1, 0, "XResolution=300", 300, true},
        {"11811/100 per cm", 5, 11811, 100, 3, "XResolution=118.11", 300, true},
        {"72/1 no unit (aspect only)", 5, 72, 1, 1, "XResolution=72", 0, false},
        {"unknown unit", 5, 300, 1, 7, "XResolution=300", 0, false},
        {"0/0 is skipped", 5, 0, 0, 2, nullptr, 0, false},
        {"0/1", 5, 0, 1, 2, "XResolution=0", 0, false},
        {"1/4 rounds to 0", 5, 1, 4, 2, "XResolution=0.25", 0, false},
        {"negative SRATIONAL", 10, quint32(-300), 1, 2, "XResolution=-300", 0, false},
        {"SRATIONAL 600/2", 10, 600, 2, 2, "XResolution=300", 300, true},
        {"beyond any dpi", 5, 0xFFFFFFFFu, 1, 2, "XResolution=4294967295", 0, false},
    };
    for (bool little : {true, false}) {
        Tiff t(little);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (little ? " II" : " MM"));
            QList<Entry> entries = {{0x011A, c.type, 1, t.urational(c.num, c.den)}};
            if (c.unit)
                entries.append({0x0128, 3, 1, t.u16(quint32(c.unit))});
            const QStringList lines = linesOf(exifJpeg(little, entries));
            EXPECT_EQ(lines.value(0), c.line ? QString(c.line) : (c.unit ? QStringLiteral("ResolutionUnit=%1").arg(c.unit) : QString()));
            bool found = !c.found;
            EXPECT_EQ(ExifXResolution(lines, &found), c.dpi);
            EXPECT_EQ(found, c.found);
        }
    }
    bool found = true;
    EXPECT_EQ(ExifXResolution({"YResolution=300"}, &found), 0);
    EXPECT_FALSE(found);
}

// Values cut at their bound: 100 entries all pointing at one 2 KB block (the shape of a file
// that made the list grow to hundreds of megabytes) and one long UNDEFINED comment.
TEST(Exif, OutputIsBounded)
{
    Tiff t(true);
    const int kEntries = 100, kBlock = 2000;
    QList<Entry> shape;
    for (int i = 0; i < kEntries; ++i)
        shape.append({0x9286, 7, kBlock, QByteArray(), 0});
    const qint64 blockAt = 8 + Tiff::size(shape);
    for (Entry& e : shape)
        e.forceOffset = blockAt;
    QByteArray block(kBlock, 'A');
    block[0] = '\x0F';
    const QStringList lines = linesOf(jpeg(app1(t.header(8) + t.ifd(8, shape) + block)));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LT(lines.size(), kEntries); // the list's bound ends the walk
    qint64 total = 0;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.startsWith("UserComment=0F 41 41 "));
        EXPECT_TRUE(line.endsWith(kExifCutMarker));
        EXPECT_LE(line.size(), 12 + kExifMaxValueChars + kExifCutMarker.size());
        total += line.size();
    }
    EXPECT_LE(total, kExifMaxTotalChars + kExifCutMarker.size());
    EXPECT_GT(total, kExifMaxTotalChars - kExifMaxValueChars);

    // A value within the bound is whole; one byte more and it ends with the marker.
    const int fits = (kExifMaxValueChars + 1) / 3; // "41 " per byte, the last blank trimmed
    for (int n : {fits, fits + 1}) {
        const QStringList one = linesOf(exifJpeg(true, {{0x9286, 7, quint32(n), QByteArray(n, 'A')}}));
        ASSERT_EQ(one.size(), 1);
        EXPECT_EQ(one[0].endsWith(kExifCutMarker), n > fits) << n;
        EXPECT_EQ(one[0].count("41"), fits) << n;
    }
    // A long ASCII value is cut the same way.
    const QStringList text = linesOf(exifJpeg(true, {{0x010E, 2, 20000, QByteArray(20000, 'x')}}));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0], "ImageDescription=" + QString(kExifMaxValueChars, 'x') + kExifCutMarker);
}

// Text values written as UTF-8 are read as UTF-8; other bytes as CP949.
TEST(Exif, TextEncodings)
{
    const QString korean = QStringLiteral("지적도 스캔");
    const QByteArray utf8 = korean.toUtf8() + '\0';
    const QByteArray cp949 = ToCp949(korean) + '\0';
    QByteArray iptc = QByteArray("Photoshop 3.0", 13) + QByteArray(11, '\0');
    for (const QByteArray& v : {korean.toUtf8(), ToCp949(korean)})
        iptc += QByteArray("\x1C\x02\x78", 3) + char(v.size() >> 8) + char(v.size() & 0xFF) + v;
    Tiff t(true);
    const QByteArray tiff = t.header(8) + t.ifd(8, {{0x010E, 2, quint32(utf8.size()), utf8},
                                                   {0x013B, 2, quint32(cp949.size()), cp949},
                                                   {0x9286, 2, quint32(utf8.size()), utf8}});
    EXPECT_EQ(linesOf(jpeg(app1(tiff) + segment(0xED, iptc))),
              (QStringList{"ImageDescription=" + korean, "Artist=" + korean, "UserComment=" + korean,
                           "ImageCaption=" + korean, "ImageCaption=" + korean}));
    // A long UTF-8 value cut inside a character is still read as UTF-8.
    const QByteArray longUtf8 = QByteArray("xy") + QStringLiteral("가").repeated(kExifMaxValueChars * 2).toUtf8();
    const QStringList cut = linesOf(exifJpeg(true, {{0x010E, 2, quint32(longUtf8.size()), longUtf8}}));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut[0], "ImageDescription=xy" + QStringLiteral("가").repeated(kExifMaxValueChars - 2) + kExifCutMarker);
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
    // The records are searched from payload offset 24 on: a record-shaped run inside the
    // resource header (offsets 14 to 22) is no record.
    QByteArray decoy = QByteArray("Photoshop 3.0", 13) + QByteArray(11, '\0');
    decoy.replace(14, 9, QByteArray("\x1C\x02\x05\x00\x04Evil", 9));
    ASSERT_EQ(decoy.size(), 24);
    decoy += QByteArray("\x1C\x02\x19\x00\x03key", 8);
    EXPECT_EQ(linesOf(jpeg(segment(0xED, decoy))), QStringList{"Keywords=key"});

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

// Files built to make the walk endless end at once with what could be read.
TEST(Exif, HostileDirectories)
{
    // Six maker notes, each holding one value and twenty maker-note entries that all point at
    // the next note: each note is walked once (20^6 walks if a note were walked per entry).
    Tiff t(true);
    const int kLevels = 6, kPointers = 20;
    const QList<Entry> ifd0Shape = {{0x927C, 7, 30, QByteArray(), 0}};
    const qint64 firstNote = 8 + Tiff::size(ifd0Shape);
    QList<Entry> noteShape = {{0x0002, 3, 1, t.u16(0)}};
    for (int p = 0; p < kPointers; ++p)
        noteShape.append({0x927C, 7, 30, QByteArray(), 0});
    const qint64 noteSize = 18 + Tiff::size(noteShape);
    QByteArray tiff = t.header(8) + t.ifd(8, {{0x927C, 7, quint32(noteSize), QByteArray(), firstNote}});
    QStringList expected;
    for (int level = 0; level < kLevels; ++level) {
        QList<Entry> dir = {{0x0002, 3, 1, t.u16(quint32(level))}};
        for (int p = 0; p < kPointers; ++p)
            dir.append({0x927C, 7, quint32(noteSize), QByteArray(), noteSize - 10}); // the next note, from this header
        tiff += QByteArray("Nikon\0\x02\0\0\0", 10) + t.header(8) + t.ifd(8, dir);
        expected.append(QStringLiteral("ISOSpeed=%1").arg(level));
    }
    EXPECT_EQ(linesOf(jpeg(app1(tiff))), expected);

    // Overlapping directories: IFD0 holds 800 values and 200 Exif pointers, each pointer at a
    // directory that starts inside IFD0 (its count is the spare half of a value's field) and
    // reads the rest of IFD0 again. The entries read from one file are bounded.
    const int kValues = 800, kDirs = 200;
    const int count = kValues + kDirs;
    QList<Entry> overlap;
    for (int k = 0; k < kValues; ++k)
        overlap.append({0x0100, 3, 1, t.u16(1) + t.u16(quint32(count - 1 - k))});
    for (int k = 0; k < kDirs; ++k)
        overlap.append({0x8769, 4, 1, t.u32(quint32(8 + 2 + 12 * k + 10))});
    const QStringList lines = linesOf(jpeg(app1(t.header(8) + t.ifd(8, overlap))));
    ASSERT_GE(lines.size(), kValues);
    EXPECT_LE(lines.size(), kExifMaxEntries);
    EXPECT_EQ(lines.first(), "ImageWidth=1");
}
