// Lot markers: label texts, the position a burnt marker stores at any zoom, stored markers and
// the strike of a removed lot, run on images through the viewer's burn.
#include <gtest/gtest.h>

#include <QImage>

#include "sheets/lotmarkers.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

QImage WhitePage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

bool IsRed(const QImage& img, int x, int y)
{
    return img.pixel(x, y) == qRgb(255, 0, 0);
}

TEST(LotMarkers, LabelTexts)
{
    struct Case { TLotLabel lot; QString expected; };
    const Case cases[] = {
        {{"새별읍", "중앙리", true, "123", "4", "대"}, "새별읍 중앙리 (산) 123-4 대"},
        {{"새별읍", "중앙리", true, "123", "", "무"}, "새별읍 중앙리 (산) 123"},
        {{"새별읍", "중앙리", false, "123", "4", "대"}, "새별읍 중앙리 123-4 대"},
        {{"한빛면", "가람리", false, "7", "", "전"}, "한빛면 가람리 7 전"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LotLabelText(c.lot), c.expected);
}

// The same image point marked at 50% and at 200% stores the same position: the burn paints in
// image pixels, and the centre is truncated.
TEST(LotMarkers, BurntCentreIsTheImagePointAtAnyZoom)
{
    for (const double scale : {0.5, 2.0}) {
        TDocumentViewer v(TViewerKind::MapInsert);
        v.resize(300, 200);
        v.SetBitmap(WhitePage(600, 400));
        v.SetScale(scale);
        TViewerLayer* layer = CreateMarkerLayer(&v);
        layer->Location = QRectF(QPointF(250.7 - 32, 180.4 - 32), QSizeF(64, 64));
        QPoint last;
        bool burnt = false;
        layer->OnPaint = [&](TViewerLayer& l, TLayerPaint& p) {
            last = PaintLotMarker(l, p, QStringLiteral("새별읍 중앙리 1"));
            burnt = p.Burning;
        };
        v.SelectLayer(layer);
        (void)v.RenderView();   // on screen the edits show view pixels
        v.FlattenLayers();
        ASSERT_TRUE(burnt);
        EXPECT_EQ(last, QPoint(250, 180)) << scale;
        EXPECT_TRUE(v.Layers().empty());
        EXPECT_TRUE(v.FPanMode);
        EXPECT_TRUE(IsRed(v.Bitmap(), 250, 180));      // the spiral starts at the centre
        EXPECT_FALSE(IsRed(v.Bitmap(), 250, 120));
        // Blue label pixels lie right of the centre.
        bool blue = false;
        for (int y = 175; y < 195 && !blue; ++y)
            for (int x = 262; x < 400 && !blue; ++x)
                blue = qBlue(v.Bitmap().pixel(x, y)) > 150 && qRed(v.Bitmap().pixel(x, y)) < 100;
        EXPECT_TRUE(blue);
    }
}

TEST(LotMarkers, NewLayerSitsInTheMiddleOfTheView)
{
    TDocumentViewer v(TViewerKind::MapInsert);
    v.resize(300, 200);
    v.SetBitmap(WhitePage(2000, 2000));
    v.SetScale(1.0);
    v.CenterOnImagePoint(1000, 900);
    TViewerLayer* layer = CreateMarkerLayer(&v);
    EXPECT_NEAR(layer->Location.center().x(), 1000, 2);
    EXPECT_NEAR(layer->Location.center().y(), 900, 2);
    EXPECT_DOUBLE_EQ(layer->Location.width(), 64);
    EXPECT_TRUE(layer->Scaled);
    EXPECT_TRUE(layer->MouseEvents);
}

TEST(LotMarkers, StoredMarkerAndStrike)
{
    TDocumentViewer v(TViewerKind::MapSelect);
    v.resize(300, 200);
    v.SetBitmap(WhitePage(400, 300));
    BurnStoredLotMarker(&v, 100, 150, QStringLiteral("x"));
    EXPECT_TRUE(IsRed(v.Bitmap(), 100, 150));
    EXPECT_TRUE(v.Layers().empty());

    struct Case { bool forest; int length; };
    for (const Case c : {Case{false, kStrikeLand}, Case{true, kStrikeForest}}) {
        v.SetBitmap(WhitePage(400, 300));
        BurnLotStrike(&v, 10, 20, c.forest);
        for (int x = 10; x <= 10 + c.length; ++x)
            ASSERT_TRUE(IsRed(v.Bitmap(), x, 20)) << x;
        EXPECT_FALSE(IsRed(v.Bitmap(), 11 + c.length, 20));
        EXPECT_FALSE(IsRed(v.Bitmap(), 9, 20));
        EXPECT_FALSE(IsRed(v.Bitmap(), 50, 21));
    }
}

} // namespace
} // namespace rz
