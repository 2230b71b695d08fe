#pragma once
// TExif: the metadata of a JPEG file as "name=value" lines: the TIFF/EXIF directories of the
// first APP1 segment (with its Exif, GPS and interoperability sub-directories and a Nikon
// maker note) and the IPTC records of Photoshop APP13 segments.
//
// Every length, count and offset taken from the file is checked against the data: an entry
// whose values lie outside its segment is skipped, a rational with a zero denominator is
// skipped, directories are visited once each, so that a damaged file can neither read past
// its buffer nor loop. A first APP1 segment that holds something else than EXIF (XMP data)
// gives no lines.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rz {

class TMyMemoryStream;

inline const QString kExifNotJpeg = QStringLiteral("JPEG 파일이 아니거나 형식을 알 수 없는 파일입니다.");
inline const QString kExifBadFormat = QStringLiteral("Exif 포멧이 알 수 없는 형식으로 되어 있습니다.");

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
    void ReadIfd(const QByteArray& tiff, qint64 offset, int kind, int depth);
    void ReadNikonNote(const QByteArray& tiff, qint64 offset, qint64 count, int depth);
    void ReadIptc(const QByteArray& payload);

    QString fileName_;
    QString error_;
    bool littleEndian_ = true;
    TSegment segments_[kMaxSegments];
    QSet<quintptr> visited_;                 // directories already walked (their addresses)
};

// The caller's use of the list: the value of the first line starting with "XResolution=",
// rounded to the nearest integer (299.5 gives 300); `found` false (and 0) when there is none
// or it is not a number.
int ExifXResolution(const QStringList& lines, bool* found = nullptr);

} // namespace rz
