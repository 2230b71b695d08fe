#pragma once
// Distance and area measuring on a shown map, without a window.
//
// A map's resolution comes from the EXIF data of its stored file, else from its width; paper
// millimetres follow from the resolution, ground metres from the scale's denominator. Lengths
// and labels are computed in double precision exactly as the figures have always been printed
// (rounding half up by Trunc(v / f + 0.5) * f, shortest decimal text of up to 15 digits), so
// segment labels and the point table read the same as on the old client. Two things differ
// from it:
// - the area: the old client took it from the whole millimetres of the point table; here it
//   is taken from the unrounded paper coordinates of the points, since whole millimetres are
//   off by up to a square metre per point at 1/1000. An area therefore reads larger or smaller
//   than the old client's (a 1000-pixel right triangle at 300 dpi and 1/1000: 3584.222 here,
//   3528 there), and its memo line with it;
// - ending after one point closes a segment of length 0 back to that point, labelled
//   "0m  (0mm)", with area 0 and its memo line, where the old client stopped silently.
#include <QPoint>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace rz {

// ---- resolution of a map --------------------------------------------------------------------

// The scanner's resolution by the picture's width when the file carries none:
// b = Trunc(width / 19); 101..199 -> 150, 201..249 -> 200, 251..299 -> 250, 301..349 -> 300,
// everything else (the bounds included) 0.
int DpiFromWidth(int width);
// The file's EXIF resolution in dots per inch (through the EXIF reader); 0 when the file is
// missing, is not a JPEG (a bitmap stored under a .jpg name), or carries no usable resolution.
int ExifDpiOfFile(const QString& file);
// FImageDpi of an opened map: the EXIF resolution, else DpiFromWidth(imageWidth).
int GetImageDpi(const QString& file, int imageWidth);

// ---- numbers and texts ---------------------------------------------------------------------

// The whole number after the first "/" of a scale text ("1/1200" gives 1200); 0 without "/"
// (the text "0": no scale) or when the rest is not a whole number.
int ScaleDenominator(const QString& scaleText);
// Trunc(v / f + 0.5) * f with f = 10^digits (digits -2 gives 0.01), in double precision.
double SimpleRoundTo(double v, int digits);
// Shortest decimal text of up to 15 significant digits, no thousands separators, no trailing
// zeros (1.5 gives "1.5", 12 gives "12").
QString FloatToStr(double v);

// Paper millimetres of a length in image pixels: pixels * (1 / (dpi / 25.4)).
double PixelsToMm(double pixels, int dpi);
// Paper length of the segment between two whole-pixel points.
double SegmentMm(const QPoint& a, const QPoint& b, int dpi);
// Label of a segment: ground metres to two decimals and paper millimetres to three,
// "10.16m  (8.467mm)".
QString SegmentLabel(double mm, int denominator);
// Label of the closing segment: metres to three decimals, millimetres to two.
QString ClosingLabel(double mm, int denominator);
// Top-left corner of a label: each coordinate Trunc((|a| + |b|) / 2).
QPoint LabelPosition(const QPoint& a, const QPoint& b);
// Ground area in square metres of the polygon of paper points (millimetres), rounded to three
// decimals; 0 for fewer than three points. Either order of the points gives the same area.
double PolygonArea(const std::vector<QPointF>& mm, int denominator);
// The memo line of an area: "산출면적 : " + area + "㎡".
QString AreaMemoLine(double area);

inline const QString kNoDpiMessage =
    QStringLiteral("이미지의 해상도(dpi) 추출이 실패하였습니다!. 다시 실행하십시오.");

// ---- a measurement ---------------------------------------------------------------------------

// One row of the point table arrgrid.
struct TMeasurePoint {
    QPoint Pixel;        // columns 1, 2: image pixels, whole
    QPointF Mm;          // paper millimetres of the unrounded position (columns 4, 5 truncated)
    double SegmentMm = 0;// column 3 as a number
    QString SegmentText; // column 3: "0" for the first point, else the segment's length
};

// A segment to draw into the shown image.
struct TMeasureSegment {
    QPoint From;
    QPoint To;
    QString Label;
    QPoint LabelAt;
};

// What ending a measurement gives.
struct TMeasureEnd {
    bool Closed = false;         // false: no point at all, measuring just stops
    TMeasureSegment Closing;     // from point 1 to the last point
    double Area = 0;             // square metres
    QString AreaText;            // `aval`
    QString MemoLine;            // "산출면적 : ...㎡"
};

// The point table of one measurement and its arithmetic. Each point is measured with the
// resolution of the picture it was pressed on.
class TMapMeasure {
public:
    std::vector<TMeasurePoint> Points;
    QString aval;                // the last area, as text

    // "새로 시작": no points, no area.
    void Clear();
    // A press at an image position (view position less offset, over the zoom scale; not yet
    // truncated). Returns the segment from the previous point, none for the first point.
    std::optional<TMeasureSegment> AddPoint(const QPointF& imagePos, int dpi, int denominator);
    // Ends the measurement: the closing segment back to point 1 (its length replaces
    // column 3 of point 1), the area from the unrounded millimetres and its memo line. One
    // point closes a segment of length 0 onto itself with area 0; without any point nothing
    // is closed and nothing changes.
    TMeasureEnd End(int dpi, int denominator);
};

} // namespace rz
