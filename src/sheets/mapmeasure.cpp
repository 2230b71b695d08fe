/*
 * Computes a shown map's resolution, its paper and ground lengths, the labels for them and the
 * area of a polygon, and keeps the point table of one measurement. The resolution comes from
 * ExifDpiOfFile and falls back on DpiFromWidth. A length goes from pixels to paper millimetres
 * through PixelsToMm, and then to ground metres as millimetres times the scale denominator over
 * 1000. TMapMeasure::AddPoint appends a point and returns the segment from the previous one; End
 * closes the polygon back to point 1 and computes the area. Clear has to come before a new
 * measurement, since AddPoint always appends.
 */
#include "sheets/mapmeasure.h"

#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "viewer/exif.h"

namespace rz {

// ---- resolution ------------------------------------------------------------------------------

int DpiFromWidth(int width)
{
    // The bounds are strict: width 5000 gives b = 263, so 250 dpi, but width 3800 gives b = 200,
    // which falls in no range and returns 0.
    const int b = width / 19;
    if (b > 100 && b < 200)
        return 150;
    if (b > 200 && b < 250)
        return 200;
    if (b > 250 && b < 300)
        return 250;
    if (b > 300 && b < 350)
        return 300;
    return 0;
}

int ExifDpiOfFile(const QString& file)
{
    // A stored map may be a bitmap under a .jpg name: the reader refuses it, and the map is
    // then measured by its width like any map without a resolution.
    try {
        const TExif exif(file);
        // A negative resolution is clamped to 0, so GetImageDpi falls back on the width.
        return std::max(0, ExifXResolution(exif.ExifList));
    } catch (const Error&) {
        return 0;
    }
}

int GetImageDpi(const QString& file, int imageWidth)
{
    const int dpi = ExifDpiOfFile(file);
    // Only a positive EXIF value is used; when the width also gives no resolution, 0 is returned.
    return dpi > 0 ? dpi : DpiFromWidth(imageWidth);
}

// ---- numbers and texts -----------------------------------------------------------------------

int ScaleDenominator(const QString& scaleText)
{
    const int slash = scaleText.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return 0;
    bool ok = false;
    // "1/1200" gives 1200, "1/abc" and "1/2/3" fail toInt and give 0.
    const int d = scaleText.mid(slash + 1).trimmed().toInt(&ok);
    return ok ? d : 0;
}

double SimpleRoundTo(double v, int digits)
{
    const double f = std::pow(10.0, digits);
    // With digits -2, f is 0.01: 3.14159 becomes 314.659 and truncates to 314, giving 3.14.
    return std::trunc(v / f + 0.5) * f;
}

QString FloatToStr(double v)
{
    if (v == 0 || !std::isfinite(v))
        return QStringLiteral("0");
    // Precision 15 with 'g' drops trailing zeros; 1e15 prints as "1e+15" and 1e-5 as "1e-05",
    // which are rewritten below as "1E15" and "1E-5".
    QString s = QString::number(v, 'g', 15);
    // The exponent, where one is needed, as "1E15" and "1E-5".
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        const QString mantissa = s.left(e);
        const int exponent = s.mid(e + 1).toInt();
        s = mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    return s;
}

double PixelsToMm(double pixels, int dpi)
{
    // At 300 dpi there are 11.811 pixels per millimetre, so 1000 pixels give 84.667 mm.
    return pixels * (1.0 / (dpi / 25.4));
}

double SegmentMm(const QPoint& a, const QPoint& b, int dpi)
{
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return PixelsToMm(std::sqrt(dx * dx + dy * dy), dpi);
}

QString SegmentLabel(double mm, int denominator)
{
    // Metres are millimetres times denominator / 1000: 8.4667 mm at 1/1200 gives 10.16 m.
    return FloatToStr(SimpleRoundTo(mm * denominator / 1000, -2)) + QStringLiteral("m  (")
        + FloatToStr(SimpleRoundTo(mm, -3)) + QStringLiteral("mm)");
}

QString ClosingLabel(double mm, int denominator)
{
    return FloatToStr(SimpleRoundTo(mm * denominator / 1000, -3)) + QStringLiteral("m  (")
        + FloatToStr(SimpleRoundTo(mm, -2)) + QStringLiteral("mm)");
}

QPoint LabelPosition(const QPoint& a, const QPoint& b)
{
    // Integer division truncates: x values 3 and 4 put the label at 3.
    return QPoint((std::abs(a.x()) + std::abs(b.x())) / 2, (std::abs(a.y()) + std::abs(b.y())) / 2);
}

double PolygonArea(const std::vector<QPointF>& mm, int denominator)
{
    const size_t n = mm.size();
    double s = 0;
    if (n >= 3) {
        for (size_t i = 0; i < n; ++i) {
            // Shoelace sum: each x times the y of its previous vertex minus the y of its next
            // vertex gives twice the signed area, and fabs removes the effect of orientation.
            const double prevY = mm[(i + n - 1) % n].y();
            const double nextY = mm[(i + 1) % n].y();
            s += mm[i].x() * (prevY - nextY);
        }
    }
    // k is ground metres per paper millimetre, so k² turns mm² into m². At 1/1000, legs of 84.667
    // mm give 3584.222 m².
    const double k = denominator / 1000.0;
    return SimpleRoundTo(k * k * std::fabs(s / 2), -3);
}

QString AreaMemoLine(double area)
{
    return QStringLiteral("산출면적 : ") + FloatToStr(area) + QStringLiteral("㎡");
}

// ---- a measurement ---------------------------------------------------------------------------

void TMapMeasure::Clear()
{
    Points.clear();
    aval.clear();
}

std::optional<TMeasureSegment> TMapMeasure::AddPoint(const QPointF& imagePos, int dpi, int denominator)
{
    TMeasurePoint p;
    // The pixel is truncated for the table and for drawing, while Mm keeps the unrounded position
    // for the area.
    p.Pixel = QPoint(int(std::trunc(imagePos.x())), int(std::trunc(imagePos.y())));
    p.Mm = QPointF(PixelsToMm(imagePos.x(), dpi), PixelsToMm(imagePos.y(), dpi));
    // The first point has no segment, and its "0" stays until End replaces it.
    if (Points.empty()) {
        p.SegmentText = QStringLiteral("0");
        Points.push_back(p);
        return std::nullopt;
    }
    const QPoint prev = Points.back().Pixel;
    p.SegmentMm = SegmentMm(prev, p.Pixel, dpi);
    p.SegmentText = FloatToStr(p.SegmentMm);
    Points.push_back(p);
    return TMeasureSegment{prev, p.Pixel, SegmentLabel(p.SegmentMm, denominator),
                           LabelPosition(prev, p.Pixel)};
}

TMeasureEnd TMapMeasure::End(int dpi, int denominator)
{
    TMeasureEnd end;
    if (Points.empty())
        return end;
    TMeasurePoint& first = Points.front();
    const QPoint last = Points.back().Pixel;
    // With a single point, first and last are the same pixel, so the closing length is 0.
    first.SegmentMm = SegmentMm(last, first.Pixel, dpi);
    first.SegmentText = FloatToStr(first.SegmentMm);
    end.Closed = true;
    end.Closing = TMeasureSegment{first.Pixel, last, ClosingLabel(first.SegmentMm, denominator),
                                  LabelPosition(first.Pixel, last)};
    std::vector<QPointF> mm;
    mm.reserve(Points.size());
    for (const TMeasurePoint& p : Points)
        mm.push_back(p.Mm);
    end.Area = PolygonArea(mm, denominator);
    end.AreaText = FloatToStr(end.Area);
    end.MemoLine = AreaMemoLine(end.Area);
    // aval holds this text until the next End or Clear.
    aval = end.AreaText;
    return end;
}

} // namespace rz
