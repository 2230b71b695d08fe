/*
 * A self-drawn push button that paints everything itself in paintEvent: a vertical colour gradient
 * with 45-degree cut corners, a grey rounded frame, light and dark edge lines, a centred caption
 * and a picture at the left. Setters store a value and schedule a repaint. The mouse handlers keep
 * two flags, mouseIn_ and pressed_, that choose the gradient colours and whether edge lines are
 * drawn. Press and release together decide whether clicked is emitted.
 */
#include "common/gradroundbtn.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace rz {

namespace {

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c)
{
    // A zero divisor yields -1. paintEvent only divides by H inside its row loop, which never runs
    // when H is 0.
    if (c == 0)
        return -1;
    // Example: a=12, b=-58, c=25 gives -27.84, which rounds to -28.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// A line that stops before its end point, as the platform's line drawing does.
void LineTo(QPainter& p, int x1, int y1, int x2, int y2)
{
    // dx and dy are the signs of the step (-1, 0 or 1), so the end point is pulled back one pixel.
    // For example, (3,1) to (47,1) draws through x=46; a zero-length line draws nothing.
    const int dx = (x2 > x1) - (x2 < x1);
    const int dy = (y2 > y1) - (y2 < y1);
    if (dx == 0 && dy == 0)
        return;
    p.drawLine(x1, y1, x2 - dx, y2 - dy);
}

} // namespace

TGradRoundBtn::TGradRoundBtn(QWidget* parent) : QWidget(parent)
{
    resize(50, 25);
    setAttribute(Qt::WA_Hover);
}

TGradRoundBtn::~TGradRoundBtn()
{
    bitmap_ = QPixmap();
    imageList_ = nullptr;
}

// Like the other setters below, this repaints only when the value really changes.
void TGradRoundBtn::SetBeginColor(const QColor& c)
{
    if (c != beginColor_) {
        beginColor_ = c;
        update();
    }
}

void TGradRoundBtn::SetEndColor(const QColor& c)
{
    if (c != endColor_) {
        endColor_ = c;
        update();
    }
}

void TGradRoundBtn::SetHighLightLineColor(const QColor& c)
{
    if (c != highLightLineColor_) {
        highLightLineColor_ = c;
        update();
    }
}

void TGradRoundBtn::SetShadowLineColor(const QColor& c)
{
    if (c != shadowLineColor_) {
        shadowLineColor_ = c;
        update();
    }
}

void TGradRoundBtn::SetGradType(TGradType t)
{
    if (t != gradType_) {
        gradType_ = gtVert;
        update();
    }
}

void TGradRoundBtn::SetRoundDegree(int r)
{
    // Values outside 0 to 10 are dropped silently, so the corner cut stays within reach of small
    // buttons.
    if (r < 0 || r > 10)
        return;
    if (r != roundDegree_) {
        roundDegree_ = r;
        update();
    }
}

void TGradRoundBtn::SetTextOffSetX(int x)
{
    if (x != textOffSetX_) {
        textOffSetX_ = x;
        update();
    }
}

void TGradRoundBtn::SetCaption(const QString& text)
{
    if (text != caption_) {
        caption_ = text;
        update();
    }
}

void TGradRoundBtn::SetBitmap(const QPixmap& picture)
{
    // The picture is copied, so later changes to the caller's pixmap do not reach the button.
    bitmap_ = picture.isNull() ? QPixmap() : picture.copy();
    update();
}

void TGradRoundBtn::SetImageList(const QList<QPixmap>* list)
{
    // Only the pointer is kept: the list must stay alive while it is set, and nullptr switches
    // back to the bitmap.
    imageList_ = list;
    update();
}

void TGradRoundBtn::SetImageIndex(int index)
{
    imageIndex_ = index;
    update();
}

void TGradRoundBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int W = width();
    const int H = height();
    const int R = roundDegree_;

    QColor from = beginColor_;
    QColor to = endColor_;
    // Pressing overrides hovering. A pressed button fades from beginColor_ to itself, which gives
    // the flat face.
    if (pressed_) {
        to = beginColor_;
    } else if (mouseIn_) {
        from = mouseInBeginColor_;
        to = mouseInEndColor_;
    }
    const int r0 = from.red(), g0 = from.green(), b0 = from.blue();
    const int dR = to.red() - r0, dG = to.green() - g0, dB = to.blue() - b0;

    // Vertical gradient, one row at a time, with the corners cut at 45 degrees.
    for (int y = 0; y < H; ++y) {
        // Each row gets from + y*(to-from)/H per channel. With the defaults and H=25, red goes 255
        // + (12*-58/25 = -28) = 227 at row 12; qBound keeps channels in 0..255.
        const QColor c(qBound(0, r0 + MulDiv(y, dR, H), 255), qBound(0, g0 + MulDiv(y, dG, H), 255),
                       qBound(0, b0 + MulDiv(y, dB, H), 255));
        int x1 = 0, x2 = W;
        // With R=3 the top rows start at x=3, 2, 1 and the rows past H-R start at 1, 2, … For
        // example, with H=25, rows 23 and 24 start at 1 and 2, mirrored at the right end.
        if (y < R) {
            x1 = R - y;
            x2 = W - R + y;
        } else if (y > H - R) {
            x1 = y - (H - R);
            x2 = W - (y - (H - R));
        }
        if (x2 > x1)
            p.fillRect(x1, y, x2 - x1, 1, c);
    }

    // Frame.
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRoundedRect(QRect(0, 0, W - 1, H - 1), R, R);

    // Edge lines.
    if (!pressed_) {
        // Edge lines are skipped while pressed, so the face looks sunk. LineTo leaves off each
        // line's last pixel.
        p.setPen(highLightLineColor_);
        LineTo(p, R, 1, W - R, 1);
        LineTo(p, 1, R, 1, H - R);
        LineTo(p, 1, R, R, 1);
        p.setPen(shadowLineColor_);
        LineTo(p, W - 2, R, W - 2, H - R);
        LineTo(p, R, H - 2, W - R, H - 2);
        LineTo(p, W - R - 1, H - 1, W - 1, H - R - 1);
    }

    // Caption over the gradient.
    p.setFont(font());
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(caption_);
    const int h = fm.height();
    // A caption that fits is centred (W=50, w=30 gives x=10); a wider one starts at x=2. The
    // offset is added in both cases.
    const int x = (w <= W ? (W - w) / 2 : 2) + textOffSetX_;
    const int y = h <= H ? (H - h) / 2 : 2;
    p.setPen(palette().color(QPalette::ButtonText));
    // drawText takes a baseline, so the ascent is added to the top of the text box.
    p.drawText(x, y + fm.ascent(), caption_);

    // Picture.
    if (imageList_) {
        if (imageIndex_ >= 0 && imageIndex_ < imageList_->size()) {
            const QPixmap& pm = imageList_->at(imageIndex_);
            p.drawPixmap(4, (H - pm.height()) / 2, pm);
        }
    } else if (!bitmap_.isNull()) {
        QPixmap pm = bitmap_;
        const QImage img = pm.toImage();
        // The colour of the top-left pixel becomes transparent everywhere in the picture.
        pm.setMask(pm.createMaskFromColor(img.pixelColor(0, 0), Qt::MaskInColor));
        p.drawPixmap(4, (H - pm.height()) / 2, pm);
    }
}

void TGradRoundBtn::enterEvent(QEnterEvent*)
{
    mouseIn_ = true;
    emit mouseEnter(this);
    // repaint paints at once instead of queueing, so the hover look follows the mouse immediately.
    repaint();
}

void TGradRoundBtn::leaveEvent(QEvent*)
{
    mouseIn_ = false;
    emit mouseLeave(this);
    repaint();
}

void TGradRoundBtn::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        repaint();
    }
}

void TGradRoundBtn::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) {
        const bool wasPressed = pressed_;
        pressed_ = false;
        repaint();
        // clicked fires only when the left button was pressed on this widget and released inside
        // its rectangle; releasing outside cancels.
        if (wasPressed && rect().contains(e->position().toPoint()))
            emit clicked();
    }
}

void TGradRoundBtn::changeEvent(QEvent* e)
{
    // A font change alters the caption metrics, so the button is repainted.
    if (e->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(e);
}

} // namespace rz
