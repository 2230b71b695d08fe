// Rounded gradient button of the main window.
#include <gtest/gtest.h>

#include <climits>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>

#include "common/gradroundbtn.h"

namespace rz {
namespace {

QImage Render(TGradRoundBtn& b)
{
    QImage img(b.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    b.render(&img);
    return img;
}

void Mouse(TGradRoundBtn& b, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF p(10, 10);
    QMouseEvent e(type, p, b.mapToGlobal(p), button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&b, &e);
}

TEST(GradRoundBtnTest, DefaultsAndPropertyRules)
{
    TGradRoundBtn b;
    EXPECT_EQ(b.size(), QSize(50, 25));
    EXPECT_EQ(b.BeginColor(), QColor(255, 255, 255));
    EXPECT_EQ(b.EndColor(), QColor(0xC5, 0xC5, 0xC5));
    EXPECT_EQ(b.MouseInEndColor(), QColor(0x95, 0x95, 0x95));
    EXPECT_EQ(b.RoundDegree(), 3);
    b.SetRoundDegree(11);
    b.SetRoundDegree(-1);
    EXPECT_EQ(b.RoundDegree(), 3);
    b.SetRoundDegree(0);
    EXPECT_EQ(b.RoundDegree(), 0);
    b.SetGradType(gtHorz);
    EXPECT_EQ(b.GradType(), gtVert);
}

TEST(GradRoundBtnTest, GradientPressedFaceAndMouseOver)
{
    TGradRoundBtn b;
    b.resize(118, 30);
    QImage img = Render(b);
    // Grey frame, white highlight line, rows from white towards $C5C5C5; the corner is cut.
    EXPECT_EQ(img.pixelColor(60, 0), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(60, 1), QColor(255, 255, 255));
    EXPECT_GE(img.pixelColor(60, 2).red(), 250);
    EXPECT_LT(img.pixelColor(60, 27).red(), 0xCC);
    EXPECT_NE(img.pixelColor(0, 0), img.pixelColor(5, 15)) << "the corner is not painted";
    const QColor normalRight = img.pixelColor(116, 15); // shadow line

    int clickCount = 0;
    QObject::connect(&b, &TGradRoundBtn::clicked, [&] { ++clickCount; });
    Mouse(b, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(b.Pressed());
    img = Render(b);
    EXPECT_EQ(img.pixelColor(60, 27), QColor(255, 255, 255)) << "a flat face while pressed";
    EXPECT_NE(img.pixelColor(116, 15), normalRight) << "no edge lines while pressed";
    Mouse(b, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_FALSE(b.Pressed());
    EXPECT_EQ(clickCount, 1);

    Mouse(b, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(b.Pressed()) << "the right button changes nothing";

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&b, &enter);
    EXPECT_TRUE(b.MouseIn());
    img = Render(b);
    EXPECT_LT(img.pixelColor(60, 27).red(), 0xA5) << "darker bottom while the mouse is over it";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&b, &leave);
    EXPECT_FALSE(b.MouseIn());
}

// Each row's colour is begin + MulDiv(y, end - begin, H), rounded to the nearest: with white
// to $C5 over 25 rows, row 11 is 255 - 25.52 -> 229 and row 12 is 255 - 27.84 -> 227 (a
// truncating division would give 230 and 228).
TEST(GradRoundBtnTest, GradientRowsRoundToTheNearest)
{
    TGradRoundBtn b; // 50 x 25
    const QImage img = Render(b);
    struct Row { int y; int grey; };
    for (const Row r : {Row{2, 250}, Row{7, 239}, Row{11, 229}, Row{12, 227}, Row{22, 204}})
        EXPECT_EQ(img.pixelColor(25, r.y), QColor(r.grey, r.grey, r.grey)) << "row " << r.y;
}

// The caption's place: centred when it fits, 2 px from the left when wider than the button,
// 2 px from the top when taller; TextOffSetX shifts it across.
TEST(GradRoundBtnTest, CaptionPlaceTable)
{
    struct Case { QString caption; int pixelSize; int offset; bool wide; bool tall; };
    const Case cases[] = {
        {QStringLiteral("일반"), 12, 0, false, false},
        {QStringLiteral("일반"), 12, 7, false, false},
        {QStringLiteral("권한 부여 대기 중인 사용자"), 12, 0, true, false},
        {QStringLiteral("권한 부여 대기 중인 사용자"), 12, 3, true, false},
        {QStringLiteral("가"), 40, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString() + " offset " + std::to_string(c.offset));
        TGradRoundBtn b;
        b.resize(60, 25);
        QFont f = b.font();
        f.setPixelSize(c.pixelSize);
        b.setFont(f);
        b.SetCaption(c.caption);
        b.SetTextOffSetX(c.offset);
        const QImage img = Render(b);
        const QFontMetrics fm(b.font());
        const int w = fm.horizontalAdvance(c.caption), h = fm.height();
        ASSERT_EQ(w > 60, c.wide);
        ASSERT_EQ(h > 25, c.tall);
        // The dark pixels of the letters (the frame and edge lines are grey or white).
        int minX = INT_MAX, minY = INT_MAX, maxX = -1;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 60; ++x)
                if (qGray(img.pixel(x, y)) < 60) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                }
        ASSERT_GE(maxX, 0) << "no caption drawn";
        if (c.wide) {
            EXPECT_GE(minX, 2 + c.offset); // nothing of the text is cut at the left
            EXPECT_LE(minX, 2 + c.offset + 3);
        } else {
            EXPECT_NEAR((minX + maxX) / 2.0, (60 - w) / 2 + c.offset + w / 2.0, 3);
        }
        if (c.tall) {
            EXPECT_GE(minY, 2) << "a tall caption starts 2 px from the top, not above it";
        }
    }
}

// The picture at the left, centred in height, with its top-left pixel's colour transparent.
TEST(GradRoundBtnTest, BitmapTopLeftColourIsTransparent)
{
    TGradRoundBtn b;
    b.resize(60, 30);
    QImage pic(10, 10, QImage::Format_RGB32);
    pic.fill(QColor(255, 0, 255)); // the transparent colour
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            pic.setPixel(x, y, qRgb(0, 160, 0));
    b.SetBitmap(QPixmap::fromImage(pic));
    const QImage img = Render(b);
    // Drawn at x = 4, y = (30 - 10) / 2 = 10.
    EXPECT_EQ(img.pixelColor(4 + 7, 10 + 5), QColor(0, 160, 0));
    const QColor face = img.pixelColor(4 + 2, 10 + 5);
    EXPECT_NE(face, QColor(255, 0, 255)) << "the top-left colour shows the face";
    EXPECT_EQ(face, img.pixelColor(30, 15).toRgb()) << "the gradient shows through";
    EXPECT_EQ(img.pixelColor(4 + 7, 9), img.pixelColor(30, 9)) << "nothing above the picture";
}

} // namespace
} // namespace rz
