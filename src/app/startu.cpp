/*
 * Splash window that paints its own picture and shows start-up progress in a label. The global
 * start points at it while it lives: closeEvent and the destructor clear it only if it still
 * points at this window. SetProgress sets the label, paints it at once and emits progress. A click
 * closes the window; closing enables the main widget again and, through WA_DeleteOnClose, deletes
 * the window.
 */
#include "app/startu.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "core/mainstate.h"

namespace rz {

// Set outside this file; reset to null here by closeEvent or the destructor, so holders should
// test it before use.
Tstart* start = nullptr;

Tstart::Tstart(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setObjectName(QStringLiteral("start"));
    // Once the window closes it is deleted, so no pointer to it may be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(567, 358);
    // Centres against the primary screen's full geometry; with no primary screen the window keeps
    // its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
    inglabel = new QLabel(this);
    inglabel->setObjectName(QStringLiteral("inglabel"));
    inglabel->setGeometry(12, 245, 232, 15);
    inglabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

Tstart::~Tstart()
{
    if (start == this)
        start = nullptr;
}

void Tstart::SetProgress(const QString& text)
{
    inglabel->setText(text);
    // repaint() paints at once, so the text shows even while the caller keeps the event loop busy;
    // update() would wait for the next event pass.
    inglabel->repaint();
    emit progress(text);
}

void Tstart::paintEvent(QPaintEvent*)
{
    // The start picture: the product's name on a blue field.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x1F, 0x4E, 0x8C));
    g.setColorAt(1, QColor(0xDD, 0xE8, 0xF5));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("맑은 고딕"));
    f.setPixelSize(34);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 60, width(), 60), Qt::AlignCenter, QStringLiteral("Revozod® VK"));
    f.setPixelSize(16);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 120, width(), 30), Qt::AlignCenter,
               QStringLiteral("새별군청 지적 통합 관리 시스템 v1.1.3"));
}

void Tstart::mousePressEvent(QMouseEvent*)
{
    close();
}

void Tstart::closeEvent(QCloseEvent* e)
{
    // Runs only when main exists and returns a widget.
    if (main) {
        if (QWidget* w = main->MainWidget())
            w->setEnabled(true);
    }
    if (start == this)
        start = nullptr;
    e->accept();
}

} // namespace rz
