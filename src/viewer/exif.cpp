// EXIF and IPTC reader of JPEG files.
#include "viewer/exif.h"

#include <QFileInfo>
#include <QHash>
#include <cmath>

#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "viewer/mymemorystream.h"

namespace rz {

namespace {

// Directory kinds are passed through ReadIfd to tagName to choose the name table; kIfd0 and
// kExifDir share one table.
enum DirKind { kIfd0, kExifDir, kGps, kInterop, kNikon };

constexpr int kMaxDepth = 8; // IFD0 > Exif > interoperability / maker note > Nikon: 4 at most

// Names of the tags of IFD0 and the Exif sub-directory, keyed by tag number. As a function-local
// static, the table is built once on first call and shared by every TExif.
const QHash<int, QString>& tiffNames()
{
    static const QHash<int, QString> names = {
        {0x0100, "ImageWidth"}, {0x0101, "ImageLength"}, {0x0102, "BitsPerSample"},
        {0x0103, "Compression"}, {0x0106, "PhotometricInterpretation"},
        {0x010E, "ImageDescription"}, {0x010F, "Make"}, {0x0110, "Model"},
        {0x0111, "StripOffsets"}, {0x0112, "Orientation"}, {0x0115, "SamplesPerPixel"},
        {0x0116, "RowsPerStrip"}, {0x0117, "StripByteCounts"}, {0x011A, "XResolution"},
        {0x011B, "YResolution"}, {0x011C, "PlanarConfiguration"}, {0x0128, "ResolutionUnit"},
        {0x012D, "TransferFunction"}, {0x0131, "Software"}, {0x0132, "DateTime"},
        {0x013B, "Artist"}, {0x013E, "WhitePoint"}, {0x013F, "PrimaryChromaticities"},
        {0x0201, "JPEGInterchangeFormat"}, {0x0202, "JPEGInterchangeFormatLength"},
        {0x0211, "YCbCrCoefficients"}, {0x0212, "YCbCrSubSampling"},
        {0x0213, "YCbCrPositioning"}, {0x0214, "ReferenceBlackWhite"}, {0x8298, "Copyright"},
        {0x829A, "ExposureTime"}, {0x829D, "FNumber"}, {0x8822, "ExposureProgram"},
        {0x8824, "SpectralSensitivity"}, {0x8827, "ISOSpeedRatings"}, {0x8828, "OECF"},
        {0x9000, "ExifVersion"}, {0x9003, "DateTimeOriginal"}, {0x9004, "DateTimeDigitized"},
        {0x9101, "ComponentsConfiguration"}, {0x9102, "CompressedBitsPerPixel"},
        {0x9201, "ShutterSpeedValue"}, {0x9202, "ApertureValue"}, {0x9203, "BrightnessValue"},
        {0x9204, "ExposureBiasValue"}, {0x9205, "MaxApertureValue"}, {0x9206, "SubjectDistance"},
        {0x9207, "MeteringMode"}, {0x9208, "LightSource"}, {0x9209, "Flash"},
        {0x920A, "FocalLength"}, {0x927C, "MakerNote"}, {0x9286, "UserComment"},
        {0x9290, "SubsecTime"}, {0x9291, "SubsecTimeOriginal"}, {0x9292, "SubsecTimeDigitized"},
        {0xA000, "FlashPixVersion"}, {0xA001, "ColorSpace"}, {0xA002, "PixelXDimension"},
        {0xA003, "PixelYDimension"}, {0xA20B, "FlashEnergy"}, {0xA20C, "SpatialFrequencyResponse"},
        {0xA20E, "FocalPlaneXResolution"}, {0xA20F, "FocalPlaneYResolution"},
        {0xA210, "FicalPlaneResolutionUnit"}, {0xA214, "SubjectLocation"},
        {0xA215, "ExposureIndex"}, {0xA217, "SensingMethod"}, {0xA300, "FileSource"},
        {0xA301, "SceneType"}, {0xA302, "CFAPattern"},
    };
    return names;
}

// GPS tag names are found by position: the tag number is the index, so tag 2 gives "GPSLatitude".
// A tag past the last name falls back to tagText.
const QStringList& gpsNames()
{
    static const QStringList names = {
        "GPSVersionID", "GPSLatitudeRef", "GPSLatitude", "GPSLongitudeRef", "GPSLongitude",
        "GPSAltitudeRef", "GPSAltitude", "GPSTimeStamp", "GPSSatellites", "GPSStatus",
        "GPSMeasureMode", "GPSDOP", "GPSSpeedRef", "GPSSpeed", "GPSTrackRef", "GPSTrack",
        "GPSImgDirectionRef", "GPSImgDirection", "GPSMapDatum", "GPSDestLatitudeRef",
        "GPSDestLatitude", "GPSDestLongitudeRef", "GPSDestLongitude", "GPSDestBearingRef",
        "GPSDestBearing", "GPSDestDistanceRef", "GPSDestDistance"};
    return names;
}

const QHash<int, QString>& interopNames()
{
    static const QHash<int, QString> names = {
        {0x0001, "InteroperabilityIndex"}, {0x0002, "InteroperabilityVersion"},
        {0x1000, "RelatedImageFileFormat"}, {0x1001, "RelatedImageWidth"},
        {0x1002, "RelatedImageLength"}};
    return names;
}

// Names used only for directories walked with kind kNikon, which ReadNikonNote starts.
const QHash<int, QString>& nikonNames()
{
    static const QHash<int, QString> names = {
        {0x0001, "FamilyID"}, {0x0002, "ISOSpeed"}, {0x0003, "ColorMode"}, {0x0004, "Quality"},
        {0x0005, "WhiteBalance"}, {0x0006, "ImageSharpening"}, {0x0007, "FocusMode"},
        {0x0008, "FlashSetting"}, {0x0009, "AutoFlashMode"}, {0x000A, "WhiteBiasValue"},
        {0x000D, "ExposureDiff"}, {0x000F, "ISOSelection"}, {0x0011, "ThumbOffset"},
        {0x0012, "FlashBias"}, {0x0080, "ImageAdjustment"}, {0x0081, "ToneComp"},
        {0x0083, "LensType"}, {0x0084, "LensInformation"}, {0x0085, "ManualFocusDistance"},
        {0x0086, "DigitalZoom"}, {0x0087, "FlashType"}, {0x0088, "AFFocusPos"},
        {0x0089, "Bracketing"}, {0x008D, "ColorMode"}, {0x0090, "LightingType"},
        {0x0092, "HueAdjustment"}, {0x0094, "Saturation"}, {0x0095, "NoiseReduction"},
        {0x0F00, "Skip"}};
    return names;
}

// Names of the IPTC datasets of record 2, keyed by dataset number; ReadIptc falls back to tagText
// for numbers not listed.
const QHash<int, QString>& iptcNames()
{
    static const QHash<int, QString> names = {
        {0, "SKIP"}, {3, "ObjectType"}, {4, "ObjectAttribute"}, {5, "ObjectName"},
        {7, "EditStatus"}, {8, "EditorialUpdate"}, {10, "Urgency"}, {12, "SubjectRef"},
        {15, "Category"}, {20, "SuppCategory"}, {22, "FixtureID"}, {25, "Keywords"},
        {26, "ContentLocCode"}, {27, "ContentLocName"}, {30, "ReleaseDate"},
        {35, "ReleaseTime"}, {37, "ExpireDate"}, {38, "ExpireTime"}, {40, "SpecialInstru"},
        {42, "ActionAdvised"}, {45, "RefService"}, {47, "RefDate"}, {50, "RefNumber"},
        {55, "DateCreated"}, {60, "TimeCreated"}, {62, "DigitizeDate"}, {63, "DigitizeTime"},
        {65, "OriginatingProgram"}, {70, "ProgramVersion"}, {75, "ObjectCycle"},
        {80, "ByLine"}, {85, "ByLineTitle"}, {90, "City"}, {92, "SubLocation"},
        {95, "State"}, {100, "LocationCode"}, {101, "LocationName"},
        {103, "TransmissionRef"}, {105, "ImageHeadline"}, {110, "ImageCredit"},
        {115, "Source"}, {116, "Copyright"}, {118, "Contact"}, {120, "ImageCaption"},
        {122, "ImageCaptionWriter"}, {130, "ImageType"}, {131, "Orientation"},
        {135, "LangID"}};
    return names;
}

// Fallback name for an unknown tag: four upper-case hexadecimal digits, zero-padded, so tag 10
// gives "Tag 000A" and 0xC4A5 gives "Tag C4A5".
QString tagText(int tag)
{
    return QStringLiteral("Tag ") + QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper();
}

QString tagName(int kind, int tag)
{
    // kind must be a DirKind value: the switch sets a table only for those.
    const QHash<int, QString>* table = nullptr;
    switch (kind) {
    case kIfd0:
    case kExifDir: table = &tiffNames(); break;
    case kInterop: table = &interopNames(); break;
    case kNikon: table = &nikonNames(); break;
    // GPS names are a list rather than a hash, so the tag is range-checked as an index before use.
    case kGps:
        if (tag >= 0 && tag < gpsNames().size())
            return gpsNames()[tag];
        return tagText(tag);
    }
    const auto it = table->constFind(tag);
    return it != table->constEnd() ? *it : tagText(tag);
}

// Byte-order aware reads from a buffer, each checked against its size by the caller.
struct Reader {
    // The buffer is held by reference, so a Reader must not outlive the QByteArray it reads. has()
    // must cover an offset before u8, u16 or u32 read there.
    const QByteArray& buf;
    // When true, the least significant byte comes first. ReadExif and ReadIfd take it from
    // littleEndian_; ReadIptc passes false.
    bool little;
    // Compares n with size minus off rather than off + n with size, so a huge count from the file
    // cannot overflow the sum: with size 100 and off 96, n 4 passes and n 5 fails.
    bool has(qint64 off, qint64 n) const { return off >= 0 && n >= 0 && off <= buf.size() && n <= buf.size() - off; }
    quint32 u8(qint64 off) const { return uchar(buf[off]); }
    quint32 u16(qint64 off) const
    {
        const quint32 a = uchar(buf[off]), b = uchar(buf[off + 1]);
        return little ? (a | (b << 8)) : ((a << 8) | b);
    }
    quint32 u32(qint64 off) const
    {
        // Each half is already assembled in the file's order, so only their placement depends on
        // it: bytes 01 02 03 04 give 0x01020304 big-endian and 0x04030201 little-endian.
        const quint32 a = u16(off), b = u16(off + 2);
        return little ? (a | (b << 16)) : ((a << 16) | b);
    }
};

// Size in bytes of one value of each type (0 for types without values).
int typeSize(int type)
{
    // The size times an entry's count gives the byte length of its values. A 0 makes ReadIfd read
    // no values and add the entry with an empty value.
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 12: return 4;
    case 5: case 10: return 8;
    default: return 0;
    }
}

// Right trim of blanks and control characters.
QString trimRight(QString s)
{
    qsizetype n = s.size();
    // Everything at or below U+0020 counts as blank, so trailing NUL padding is removed as well.
    while (n > 0 && s[n - 1].unicode() <= 0x20)
        --n;
    s.truncate(n);
    return s;
}

// Text of n bytes at data: UTF-8 when the bytes are valid UTF-8 (what current tools write),
// else CP949. Only as many bytes as can fill kExifMaxValueChars are decoded; `cut` is set when
// bytes were left out (the result may then be longer than the bound: the caller cuts it).
QString textOf(const QByteArray& buf, qint64 data, qint64 n, bool* cut)
{
    // 4096 characters of at most 4 bytes each make 16384 bytes; a longer value is decoded from its
    // first 16384 bytes only.
    const qint64 room = qint64(kExifMaxValueChars) * 4; // enough bytes for the bound in either code
    *cut = n > room;
    QByteArray bytes = buf.mid(data, *cut ? room : n);
    if (*cut) {
        // The cut may split a character: leave out its first bytes before the test.
        for (int drop = 0; drop <= 3 && drop < bytes.size(); ++drop) {
            const QByteArray head = bytes.left(bytes.size() - drop);
            if (IsValidUtf8(head))
                return QString::fromUtf8(head);
        }
        return FromCp949(bytes);
    }
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromCp949(bytes);
}

} // namespace

TExif::TExif(const QString& fileName)
{
    const QString native = NativePath(fileName);
    // A missing path returns before fileName_ is set, so both FileName() and ExifList stay empty.
    if (!QFileInfo(native).isFile())
        return;
    fileName_ = fileName;
    TMyMemoryStream stream(fileName);
    if (!stream.Loaded())
        throw Error(QStringLiteral("Cannot open file \"%1\"").arg(native));
    // Parse fails only for data that does not start with FF D8, so damaged EXIF content inside a
    // JPEG never throws here.
    if (!Parse(stream))
        throw Error(error_);
}

TExif TExif::FromData(const QByteArray& data)
{
    TExif exif;
    TMyMemoryStream stream(data);
    // The result of Parse is dropped: a failure stays in error_ for ErrorText().
    exif.Parse(stream);
    return exif;
}

TExif::~TExif() = default;

bool TExif::Parse(TMyMemoryStream& stream)
{
    if (!ReadSegments(stream))
        return false;
    bool exifRead = false;
    // Only the first APP1 (0xE1) segment is read, even when it holds XMP rather than EXIF. Every
    // APP13 (0xED) segment is read for IPTC, in file order.
    for (const TSegment& s : segments_) {
        if (s.Marker == 0xE1 && !exifRead) {
            exifRead = true;
            ReadExif(s.Data);
        } else if (s.Marker == 0xED) {
            ReadIptc(s.Data);
        }
    }
    return true;
}

bool TExif::ReadSegments(TMyMemoryStream& stream)
{
    // Scanning starts at byte 0 wherever the stream stood, and the first two bytes must be FF D8.
    stream.Seek(0);
    if (stream.ReadByte() != 0xFF || stream.ReadByte() != 0xD8) {
        error_ = kExifNotJpeg;
        return false;
    }
    // At most kMaxSegments markers are examined. A marker without a length still uses up its index
    // i, so the record at that index keeps Marker 0.
    for (int i = 0; i < kMaxSegments; ++i) {
        // FF fill bytes, then the marker. A segment that does not start with FF means the
        // data is out of step (or damaged): the scan ends there.
        int fills = 0;
        int marker = stream.ReadByte();
        while (marker == 0xFF) {
            ++fills;
            marker = stream.ReadByte();
        }
        // A negative marker, or one with no FF before it, ends the scan and keeps the segments
        // read so far.
        if (marker < 0 || fills == 0)
            break;
        // Markers without a length field.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue;
        // End of image or start of the image data: no header segment follows.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const int length = stream.ReadWord(false);
        // The length counts its own two bytes, so a length of 18 gives a 16-byte payload and 2
        // gives an empty one.
        if (length < 2 || length - 2 > stream.Remaining())
            break; // length field missing, too small, or beyond the end of the file
        TSegment& seg = segments_[i];
        seg.Marker = marker;
        seg.Length = length;
        seg.Data = stream.Read(length - 2);
        // A comment segment (0xFE) is the last one kept.
        if (marker == 0xFE)
            break;
    }
    return true;
}

void TExif::ReadExif(const QByteArray& payload)
{
    if (payload.size() < 6 || !payload.startsWith(QByteArray("Exif\0\0", 6))) {
        // An APP1 segment of another kind (XMP data, ...): it holds no EXIF lines.
        return;
    }
    // The TIFF data starts after the six-byte header, and every offset in the EXIF directories
    // counts from here.
    tiff_ = payload.mid(6);
    if (tiff_.size() < 8)
        return;
    // Any header other than "MM" is taken as little-endian, including one that is neither "II" nor
    // "MM".
    littleEndian_ = !(tiff_[0] == 'M' && tiff_[1] == 'M');
    const Reader r{tiff_, littleEndian_};
    // Bytes 4 to 7 of the TIFF header hold the offset of IFD0, read in the byte order just chosen.
    // Base 0 and depth 0 start the walk.
    ReadIfd(0, r.u32(4), kIfd0, 0);
}

bool TExif::AddLine(const QString& name, QString value, bool cut)
{
    // Once full_ is set, every later line is refused, so ExifList ends with the line that reached
    // the bound.
    if (full_)
        return false;
    if (value.size() > kExifMaxValueChars) {
        value.truncate(kExifMaxValueChars);
        cut = true;
    }
    // The room counts the name and the '=' sign: with total_ at 262000 and a 10-character name,
    // 262144 - 262000 - 11 = 133 characters of value fit.
    const qint64 room = kExifMaxTotalChars - total_ - name.size() - 1;
    if (value.size() > room) {
        value.truncate(qMax<qint64>(0, room));
        cut = true;
        full_ = true;
    }
    if (cut)
        value = trimRight(value) + kExifCutMarker;
    const QString line = name + '=' + value;
    total_ += line.size();
    ExifList.append(line);
    return !full_;
}

void TExif::ReadIfd(qint64 base, qint64 offset, int kind, int depth)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The Reader copies littleEndian_ on entry, so ReadNikonNote must set the note's byte order
    // before calling here.
    const Reader r{tiff_, littleEndian_};
    const qint64 dir = base + offset;
    if (full_ || depth > kMaxDepth || !r.has(dir, 2))
        return;
    // visited_ holds absolute offsets in tiff_, so a directory reached from two parents, or a
    // maker note pointing back into the main data, is read once.
    if (visited_.contains(dir))
        return; // a directory that points back at one already read
    visited_.insert(dir);
    const int count = int(r.u16(dir));
    for (int e = 0; e < count && !full_; ++e) {
        if (++entries_ > kExifMaxEntries) {
            full_ = true; // a file built to make the walk endless: keep what was read
            return;
        }
        // Each entry is 12 bytes after the 2-byte count: tag, type, count, then 4 bytes holding
        // the values or their offset. For example, entry 3 of a directory at 100 starts at 100 + 2
        // + 36 = 138.
        const qint64 at = dir + 2 + qint64(e) * 12;
        if (!r.has(at, 12))
            break;
        const int tag = int(r.u16(at));
        const int type = int(r.u16(at + 2));
        const qint64 n = r.u32(at + 4);
        const qint64 field = at + 8;
        const quint32 fieldValue = r.u32(field);

        // The Exif, GPS and interoperability pointers are followed as sub-directories with offsets
        // from the same base, and they add no line of their own.
        if (tag == 0x8769 || tag == 0x8825 || tag == 0xA005) {
            const int sub = tag == 0x8769 ? kExifDir : tag == 0x8825 ? kGps : kInterop;
            ReadIfd(base, fieldValue, sub, depth + 1);
            continue;
        }
        if (tag == 0x927C) {
            // For the maker note, the entry's count serves as its byte length, checked against 18
            // in ReadNikonNote; the offset is made absolute here.
            ReadNikonNote(base + fieldValue, n, depth + 1);
            continue;
        }

        QString text;
        bool cut = false;
        const int size = typeSize(type);
        if (size > 0) {
            const qint64 total = n * size;
            // Values of 4 bytes or fewer sit in the entry's own field, so two 16-bit values are
            // read at field but three (6 bytes) at base + offset. Rationals, 8 bytes each, are
            // always read at the offset.
            const bool inField = type != 5 && type != 10 && total <= 4;
            const qint64 data = inField ? field : base + qint64(fieldValue);
            if (!r.has(data, total))
                continue; // values outside the segment: the entry is skipped
            // A long list of values stops before the value that would pass the bound.
            qint64 i = 0;
            // add puts a blank after each value, and trimRight removes the last one before
            // AddLine. It refuses a value that would pass kExifMaxValueChars, which ends the loop
            // with i < n.
            const auto add = [&](const QString& value) {
                if (text.size() + value.size() > kExifMaxValueChars)
                    return false;
                text += value + ' ';
                return true;
            };
            bool bad = false;
            switch (type) {
            case 1: case 6:
                for (; i < n && add(QString::number(r.u8(data + i))); ++i) {}
                break;
            case 2:
                // A text is decoded as a whole, so i is set to n; a cut made inside textOf reaches
                // AddLine through cut.
                text = textOf(tiff_, data, n, &cut) + ' ';
                i = n;
                break;
            case 3: case 8:
                for (; i < n && add(QString::number(r.u16(data + 2 * i))); ++i) {}
                break;
            case 5: case 10:
                // RATIONAL is two unsigned 32-bit values, SRATIONAL two signed ones.
                for (; i < n; ++i) {
                    const quint32 a = r.u32(data + 8 * i), b = r.u32(data + 8 * i + 4);
                    const double num = type == 5 ? double(a) : double(qint32(a));
                    const double den = type == 5 ? double(b) : double(qint32(b));
                    if (den == 0) {
                        bad = true; // no value to show: the entry is skipped
                        break;
                    }
                    if (!add(QString::number(num / den, 'g', 15)))
                        break;
                }
                break;
            case 7: {
                // Two hexadecimal digits and a blank per byte, from a table: a long comment
                // is formatted in one pass.
                const qint64 shown = qMin<qint64>(n, (kExifMaxValueChars + 1) / 3);
                text.resize(shown * 3);
                QChar* out = text.data();
                for (; i < shown; ++i) {
                    // Indexing needs no check here: r.has(data, total) already covered all n
                    // bytes.
                    const uchar b = uchar(tiff_[data + i]);
                    *out++ = QLatin1Char(kHex[b >> 4]);
                    *out++ = QLatin1Char(kHex[b & 0x0F]);
                    *out++ = QLatin1Char(' ');
                }
                break;
            }
            default: // 4, 9, 11, 12: 32-bit values
                for (; i < n && add(QString::number(qint32(r.u32(data + 4 * i)))); ++i) {}
                break;
            }
            if (bad)
                continue;
            // Any loop that stopped before n values marks the value cut, so it ends with
            // kExifCutMarker.
            cut = cut || i < n;
        }
        AddLine(tagName(kind, tag), trimRight(text), cut);
    }
}

void TExif::ReadNikonNote(qint64 at, qint64 count, int depth)
{
    const Reader outer{tiff_, littleEndian_};
    // 18 bytes hold the 7-byte signature, the bytes up to the inner TIFF header at offset 10, and
    // that header's 8 bytes.
    if (!outer.has(at, 18) || count < 18)
        return;
    if (tiff_.mid(at, 7) != QByteArray("Nikon\0\x02", 7))
        return;
    // The note's own TIFF header starts 10 bytes in; its offsets count from there.
    const qint64 base = at + 10;
    const bool saved = littleEndian_;
    littleEndian_ = !(tiff_[base] == 'M' && tiff_[base + 1] == 'M');
    // The inner first directory sits at offset 8 of the note's header, and its value offsets count
    // from base, not from the start of tiff_.
    ReadIfd(base, 8, kNikon, depth);
    // Restored because later ReadIfd calls, such as sub-directories after the maker note in the
    // parent, build their Reader from littleEndian_.
    littleEndian_ = saved;
}

void TExif::ReadIptc(const QByteArray& payload)
{
    if (!payload.startsWith("Phot"))
        return;
    // The first 0x1C byte at or after position 24 starts the first dataset; the bytes before it
    // are not read.
    qint64 pos = payload.indexOf(char(0x1C), 24);
    if (pos < 0)
        return;
    const Reader r{payload, false};
    // Each dataset is 0x1C, record, dataset number, a 2-byte big-endian length, then the data. For
    // example, 1C 02 19 00 05 is Keywords (25) with 5 bytes, and the next starts at pos + 10.
    while (!full_ && r.has(pos, 5) && uchar(payload[pos]) == 0x1C) {
        const int record = int(r.u8(pos + 1));
        const int dataset = int(r.u8(pos + 2));
        const qint64 len = r.u16(pos + 3);
        if (!r.has(pos + 5, len))
            break; // the dataset runs past the segment's end
        QString name;
        if (record == 2)
            name = iptcNames().value(dataset, tagText(dataset));
        else if (record == 8)
            name = QStringLiteral("Subfile");
        else
            name = tagText(dataset);
        bool cut = false;
        const QString text = textOf(payload, pos + 5, len, &cut);
        AddLine(name, text, cut);
        pos += 5 + len;
    }
}

int ExifXResolution(const QStringList& lines, bool* found)
{
    if (found)
        *found = false;
    // Takes the first word after the first matching prefix, so "XResolution=300 600" gives 300. ok
    // is false when that word is not a number.
    const auto valueOf = [&](QLatin1String name, bool* ok) -> double {
        *ok = false;
        for (const QString& line : lines)
            if (line.startsWith(name))
                return line.mid(name.size()).trimmed().section(' ', 0, 0).toDouble(ok);
        return 0;
    };
    bool ok = false;
    double dpi = valueOf(QLatin1String("XResolution="), &ok);
    if (!ok)
        return 0;
    bool hasUnit = false;
    const double unit = valueOf(QLatin1String("ResolutionUnit="), &hasUnit);
    if (hasUnit && unit == 3)
        dpi *= 2.54; // per centimetre
    else if (hasUnit && unit != 2)
        return 0; // no unit (an aspect ratio only) or an unknown one: no dpi
    // These bounds reject NaN and infinity and keep lround within int range; anything under 0.5
    // would round to 0.
    if (!std::isfinite(dpi) || dpi < 0.5 || dpi > 2e9)
        return 0;
    if (found)
        *found = true;
    return int(std::lround(dpi));
}

} // namespace rz
