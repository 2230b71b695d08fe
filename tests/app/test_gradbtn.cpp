// Rounded gradient button of the main window.
#include <gtest/gtest.h>

#include <QApplication>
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

} // namespace
} // namespace rz
