// Measuring arithmetic of the map views: resolution of a map (EXIF, else its width), the
// rounding and texts of the labels, the closing segment and the area.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "mapview_pictures.h"
#include "sheets/mapmeasure.h"

namespace rz {
namespace {

TEST(MapMeasure, DpiFromWidthHasStrictBounds)
{
    const struct { int width; int dpi; } cases[] = {
        {6000, 300}, {1900, 0}, {1918, 0}, {1919, 150}, {3799, 150},
        {3800, 0}, {3818, 0}, {3819, 200}, {4749, 200}, {4750, 0}, {4768, 0},
        {4769, 250}, {5699, 250}, {5700, 0}, {5718, 0}, {5719, 300}, {6649, 300}, {6650, 0},
        {0, 0}, {100000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DpiFromWidth(c.width), c.dpi) << "width " << c.width;
}

TEST(MapMeasure, ImageDpiComesFromExifElseFromTheWidth)
{
    QTemporaryDir dir;
    const QString exif300 = dir.filePath("exif300.jpg");
    const QString plain = dir.filePath("plain.jpg");
    const QString bitmap = dir.filePath("bitmap.jpg");   // a BMP stored under a .jpg name
    ASSERT_TRUE(test::WriteMapJpeg(exif300, 190, 100, 300));
    ASSERT_TRUE(test::WriteMapJpeg(plain, 190, 100, 0));
    QImage bmp(20, 10, QImage::Format_RGB32);
    bmp.fill(Qt::white);
    ASSERT_TRUE(bmp.save(bitmap, "BMP"));

    EXPECT_EQ(ExifDpiOfFile(exif300), 300);
    EXPECT_EQ(ExifDpiOfFile(plain), 0);
    EXPECT_EQ(ExifDpiOfFile(bitmap), 0);                 // no error: measured by its width
    EXPECT_EQ(ExifDpiOfFile(dir.filePath("missing.jpg")), 0);

    // The EXIF value wins over the width; without it the width decides.
    EXPECT_EQ(GetImageDpi(exif300, 1900), 300);
    EXPECT_EQ(GetImageDpi(plain, 6000), 300);
    EXPECT_EQ(GetImageDpi(plain, 1900), 0);
    EXPECT_EQ(GetImageDpi(bitmap, 3819), 200);
    EXPECT_EQ(GetImageDpi(bitmap, 3818), 0);
}

TEST(MapMeasure, ScaleDenominatorRoundingAndTexts)
{
    EXPECT_EQ(ScaleDenominator("1/1200"), 1200);
    EXPECT_EQ(ScaleDenominator("1/500"), 500);
    EXPECT_EQ(ScaleDenominator("0"), 0);
    EXPECT_EQ(ScaleDenominator(""), 0);

    const struct { double v; int digits; const char* text; } rounded[] = {
        {10.16, -2, "10.16"}, {8.466666666666667, -3, "8.467"}, {8.466666666666667, -2, "8.47"},
        {10.16, -3, "10.16"}, {1.5, -2, "1.5"}, {12, -3, "12"}, {0.0049, -2, "0"}, {2.344, -2, "2.34"},
        {2.346, -2, "2.35"}, {2500, -3, "2500"}, {2.5, 0, "3"}, {0.375, -2, "0.38"},
    };
    for (const auto& r : rounded)
        EXPECT_EQ(FloatToStr(SimpleRoundTo(r.v, r.digits)), QString::fromLatin1(r.text)) << r.v << " " << r.digits;

    EXPECT_EQ(FloatToStr(8.466666666666667), "8.46666666666667");  // 15 significant digits
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStr(0), "0");
    EXPECT_EQ(FloatToStr(-0.0), "0");
    EXPECT_EQ(FloatToStr(123456), "123456");
}

TEST(MapMeasure, SegmentOf100PixelsAt300DpiAndScale1200)
{
    TMapMeasure m;
    EXPECT_FALSE(m.AddPoint(QPointF(10.7, 20.2), 300, 1200).has_value());
    const auto seg = m.AddPoint(QPointF(110.9, 20.8), 300, 1200);
    ASSERT_TRUE(seg.has_value());
    EXPECT_EQ(seg->Label, "10.16m  (8.467mm)");
    EXPECT_EQ(seg->From, QPoint(10, 20));
    EXPECT_EQ(seg->To, QPoint(110, 20));
    EXPECT_EQ(seg->LabelAt, QPoint(60, 20));
    ASSERT_EQ(m.Points.size(), 2u);
    EXPECT_EQ(m.Points[0].SegmentText, "0");
    EXPECT_EQ(m.Points[1].SegmentText, "8.46666666666667");
    // Whole millimetres of the table: Trunc of the unrounded position.
    EXPECT_EQ(int(m.Points[1].Mm.x()), 9);

    // Without a scale the ground length is 0.
    EXPECT_EQ(SegmentLabel(8.466666666666667, 0), "0m  (8.467mm)");
    // The closing label gives metres to three decimals and millimetres to two.
    EXPECT_EQ(ClosingLabel(8.466666666666667, 1200), "10.16m  (8.47mm)");
    EXPECT_EQ(ClosingLabel(8.4666, 1000), "8.467m  (8.47mm)");
    EXPECT_EQ(LabelPosition(QPoint(-4, 3), QPoint(101, -8)), QPoint(52, 5));
}

TEST(MapMeasure, OnePointClosesASegmentOfLengthZeroWithAreaZero)
{
    TMapMeasure m;
    m.AddPoint(QPointF(5.6, 7.9), 300, 1200);
    const TMeasureEnd end = m.End(300, 1200);
    ASSERT_TRUE(end.Closed);
    EXPECT_EQ(end.Closing.From, QPoint(5, 7));
    EXPECT_EQ(end.Closing.To, QPoint(5, 7));
    EXPECT_EQ(end.Closing.LabelAt, QPoint(5, 7));
    EXPECT_EQ(end.Closing.Label, "0m  (0mm)");
    EXPECT_EQ(m.Points[0].SegmentText, "0");
    EXPECT_EQ(end.Area, 0);
    EXPECT_EQ(end.AreaText, "0");
    EXPECT_EQ(m.aval, "0");
    EXPECT_EQ(end.MemoLine, "산출면적 : 0㎡");

    // Without any point there is nothing to close: no label, no memo line, no area text.
    TMapMeasure empty;
    const TMeasureEnd none = empty.End(300, 1200);
    EXPECT_FALSE(none.Closed);
    EXPECT_TRUE(none.Closing.Label.isEmpty());
    EXPECT_TRUE(none.MemoLine.isEmpty());
    EXPECT_TRUE(empty.aval.isEmpty());
}

TEST(MapMeasure, TwoPointsCloseBackWithAreaZero)
{
    TMapMeasure m;
    m.AddPoint(QPointF(0, 0), 254, 1000);   // 254 dpi: a pixel is 0.1 mm
    m.AddPoint(QPointF(300, 400), 254, 1000);
    const TMeasureEnd end = m.End(254, 1000);
    ASSERT_TRUE(end.Closed);
    EXPECT_EQ(end.Closing.From, QPoint(0, 0));
    EXPECT_EQ(end.Closing.To, QPoint(300, 400));
    EXPECT_EQ(end.Closing.Label, "50m  (50mm)");
    EXPECT_EQ(m.Points[0].SegmentText, "50");   // the closing length replaces point 1's column
    EXPECT_EQ(end.Area, 0);
    EXPECT_EQ(end.MemoLine, "산출면적 : 0㎡");
}

TEST(MapMeasure, RightTriangleAreaInEitherOrder)
{
    const std::vector<QPointF> pixels = {{0, 0}, {1000, 0}, {0, 500}};  // 100 x 50 mm at 254 dpi
    for (bool reversed : {false, true}) {
        TMapMeasure m;
        for (size_t i = 0; i < pixels.size(); ++i)
            m.AddPoint(pixels[reversed ? pixels.size() - 1 - i : i], 254, 1000);
        const TMeasureEnd end = m.End(254, 1000);
        EXPECT_EQ(end.Area, 2500) << reversed;
        EXPECT_EQ(end.AreaText, "2500");
        EXPECT_EQ(m.aval, "2500");
        EXPECT_EQ(end.MemoLine, "산출면적 : 2500㎡");
    }
    // A second end draws the closing segment and reports the area once more.
    TMapMeasure m;
    for (const QPointF& p : pixels)
        m.AddPoint(p, 254, 1000);
    m.End(254, 1000);
    const TMeasureEnd again = m.End(254, 1000);
    ASSERT_TRUE(again.Closed);
    EXPECT_EQ(again.Closing.From, QPoint(0, 0));
    EXPECT_EQ(again.Closing.To, QPoint(0, 500));
    EXPECT_EQ(again.Closing.Label, "50m  (50mm)");
    EXPECT_EQ(again.MemoLine, "산출면적 : 2500㎡");
    EXPECT_EQ(m.Points[0].SegmentText, "50");
    EXPECT_EQ(PolygonArea({{0, 0}, {100, 0}, {0, 50}}, 0), 0);   // no scale, no area
}

TEST(MapMeasure, AreaUsesUnroundedMillimetres)
{
    // At 300 dpi 1000 pixels are 84.67 mm; whole millimetres (84) would give 3528 m².
    TMapMeasure m;
    for (const QPointF& p : {QPointF(0, 0), QPointF(1000, 0), QPointF(0, 1000)})
        m.AddPoint(p, 300, 1000);
    EXPECT_EQ(int(m.Points[1].Mm.x()), 84);
    EXPECT_EQ(m.End(300, 1000).AreaText, "3584.222");
}

} // namespace
} // namespace rz
