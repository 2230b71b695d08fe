/*
 * A black, mouse-tracked widget whose painting and mouse events go to optional std::function
 * handlers, each run inside Guard. A click is reported only when a left press and a left release
 * that lands inside the widget follow each other.
 */
#include "cad/cadpaintbox.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/errors.h"

namespace rz {

TCadPaintBox::TCadPaintBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PaintBox1"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setMouseTracking(true);
    // The widget paints every pixel itself, filling the whole rectangle black before the handler
    // draws, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCadPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (onPaint)
        Guard([&] { onPaint(p); });
}

void TCadPaintBox::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    if (onMouseDown)
        Guard([&] { onMouseDown(e); });
}

void TCadPaintBox::mouseMoveEvent(QMouseEvent* e)
{
    if (onMouseMove)
        Guard([&] { onMouseMove(e); });
}

void TCadPaintBox::mouseReleaseEvent(QMouseEvent* e)
{
    if (onMouseUp)
        Guard([&] { onMouseUp(e); });
    if (pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick)
        Guard([&] { onClick(); });
    // pressed_ is set only by a left press, so a release after a right press or outside the
    // rectangle gives no click.
    pressed_ = false;
}

} // namespace rz
