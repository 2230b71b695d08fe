#pragma once
// TExif: the metadata of a JPEG file as "name=value" lines: the TIFF/EXIF directories of the
// first APP1 segment (with its Exif, GPS and interoperability sub-directories and a Nikon
// maker note) and the IPTC records of Photoshop APP13 segments.
//
// Every length, count and offset taken from the file is checked against the data: an entry
// whose values lie outside its segment is skipped, a rational with a zero denominator is
// skipped, directories (maker notes included, walked inside the one APP1 buffer) are visited
// once each and the entries read are bounded, so that a damaged or hostile file can neither
// read past its buffer nor loop nor amplify. The text of one value and of the whole list are
// bounded too: a value cut short ends with kExifCutMarker. A first APP1 segment that holds
// something else than EXIF (XMP data) gives no lines.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rz {

class TMyMemoryStream;

inline const QString kExifNotJpeg = QStringLiteral("JPEG 파일이 아니거나 형식을 알 수 없는 파일입니다.");
inline const QString kExifBadFormat = QStringLiteral("Exif 포멧이 알 수 없는 형식으로 되어 있습니다.");
// Ends a value whose text was cut at one of the bounds below.
inline const QString kExifCutMarker = QStringLiteral("…");
constexpr int kExifMaxValueChars = 4096;        // text of one value
constexpr int kExifMaxTotalChars = 256 * 1024;  // all lines together
constexpr int kExifMaxEntries = 10000;          // directory entries read from one file

class TExif {
public:
    // Reads the file when it exists (a missing file gives an empty list and no error).
    // A file that is not a JPEG raises rz::Error(kExifNotJpeg); its text stays in ErrorText().
    explicit TExif(const QString& fileName);
    // Reads JPEG data held in memory; never throws (the failure is in ErrorText()).
    static TExif FromData(const QByteArray& data);
    ~TExif();

    QStringList ExifList;                     // the result lines, "name=value"
    const QString& ErrorText() const { return error_; }
    const QString& FileName() const { return fileName_; }

    // Number of segment records the scan keeps.
    static constexpr int kMaxSegments = 22;
    struct TSegment {
        int Marker = 0;      // the byte after FF; 0 when the record is not filled
        int Length = 0;      // the length field (counting itself)
        QByteArray Data;     // the payload (Length - 2 bytes)
    };
    const TSegment& Segment(int i) const { return segments_[i]; }

private:
    TExif() = default;
    bool Parse(TMyMemoryStream& stream);     // false with error_ set for a non-JPEG
    bool ReadSegments(TMyMemoryStream& stream);
    void ReadExif(const QByteArray& payload);
    // A directory at base + offset of tiff_; its value offsets count from base (the TIFF
    // header of the EXIF data, or of a maker note inside it).
    void ReadIfd(qint64 base, qint64 offset, int kind, int depth);
    void ReadNikonNote(qint64 at, qint64 count, int depth);
    void ReadIptc(const QByteArray& payload);
    // Adds "name=value" within the list's bound; false once the bound is reached.
    bool AddLine(const QString& name, QString value, bool cut);

    QString fileName_;
    QString error_;
    bool littleEndian_ = true;
    TSegment segments_[kMaxSegments];
    QByteArray tiff_;                        // the TIFF data of the first APP1 segment
    QSet<qint64> visited_;                   // directories already walked (offsets in tiff_)
    int entries_ = 0;                        // directory entries read so far
    qint64 total_ = 0;                       // characters in ExifList
    bool full_ = false;                      // the list reached its bound
};

// The caller's use of the list: the resolution in dots per inch from the first line starting
// with "XResolution=", read in the unit of the first "ResolutionUnit=" line (2 inch, the
// default when there is none; 3 centimetre), rounded to the nearest integer (299.5 gives 300).
// `found` false (and 0) when there is no such line, it is not a number, its unit is 1 (no
// unit: an aspect ratio only) or unknown, or the dpi is 0 or below.
int ExifXResolution(const QStringList& lines, bool* found = nullptr);

} // namespace rz
