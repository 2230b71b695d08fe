/*
 * Draws the pictures of the main window's tool buttons with QPainter instead of loading image
 * files. Pictures() builds a static hash from a button's component name to a drawing function,
 * once. Each document kind serves three buttons: search, register and modify. All three share the
 * kind's drawing and differ only in the round badge drawn over it. Every other button has a
 * drawing of its own. ToolButtonPicture finds the name, makes a transparent image of
 * kToolPictureSize times the device pixel ratio and runs the drawing in the picture's own units.
 * ToolButtonIcon joins the 1x and 2x images into an icon; an unknown name gives a null image and
 * an empty icon.
 */
#include "app/toolpictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>

#include <functional>

namespace rz {

namespace {

// ---- drawing pieces (in the 100 x 82 picture's own units) ---------------------------------

enum class Kind { Card, Idn, Hz, Bb, Tjb, Ck, Zi, Wd };
// DrawBadge draws the badge centred at (80, 63), the bottom-right corner, over the kind's picture;
// None adds nothing.
enum class Badge { None, Search, Register, Modify };

// A soft shadow under a shape: a few widening, fading copies below and to the right.
void Shadow(QPainter& p, const QPainterPath& shape)
{
    // save/restore keeps the caller's pen and brush. Callers draw the shape itself after this
    // call, so the shadow lies beneath it.
    p.save();
    p.setPen(Qt::NoPen);
    // The copies are offset by (2.4, 3.0), (1.6, 2.0) and (0.8, 1.0), each at alpha 18. Where all
    // three overlap, next to the shape, the shade is darkest, and it fades outward.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawPath(shape.translated(i * 0.8, i * 1.0));
    }
    p.restore();
}

// A sheet of paper with a folded top-right corner.
QPainterPath SheetPath(const QRectF& r, qreal fold = 9)
{
    // The top-right corner is cut on a diagonal from (right - fold, top) to (right, top + fold).
    // With fold 0 the points coincide and the path is a plain rectangle.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

// Draws the shadow, then paper shading from the given colour at the top-left to 8% darker at the
// bottom-right, with a grey outline. Only when fold > 0 is the folded flap added, as a triangle
// 25% darker; Card and MapSheet pass 0 to get a plain sheet.
void Sheet(QPainter& p, const QRectF& r, const QColor& paper = QColor(255, 254, 248), qreal fold = 9)
{
    const QPainterPath path = SheetPath(r, fold);
    Shadow(p, path);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, paper);
    g.setColorAt(1, paper.darker(108));
    p.setBrush(g);
    p.setPen(QPen(QColor(120, 120, 120), 1.0));
    p.drawPath(path);
    if (fold > 0) {
        QPainterPath corner;
        corner.moveTo(r.right() - fold, r.top());
        corner.lineTo(r.right() - fold, r.top() + fold);
        corner.lineTo(r.right(), r.top() + fold);
        corner.closeSubpath();
        p.setBrush(paper.darker(125));
        p.drawPath(corner);
    }
}

// Text lines of a page.
void Lines(QPainter& p, qreal x, qreal y, qreal w, int n, qreal step, const QColor& c, qreal width = 1.6)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < n; ++i) {
        const qreal len = (i % 3 == 2) ? w * 0.6 : w;
        p.drawLine(QPointF(x, y + i * step), QPointF(x + len, y + i * step));
    }
}

void Card(QPainter& p)
{
    // Draws a header band with a white title stroke, then a ruled table. With top 6 and bottom 76,
    // the rules fall at y = 26, 34, 42, 50, 58 and 66, the last y below 72. Two column lines and a
    // frame inset by 4 follow.
    const QRectF r(20, 6, 54, 70);
    Sheet(p, r, QColor(255, 252, 240), 0);
    const QColor accent(32, 122, 140);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    // Starts 1 unit inside the sheet so its grey outline still shows around the band.
    p.drawRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 1, 11));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + 8, r.top() + 6.5), QPointF(r.right() - 8, r.top() + 6.5));
    // The ruled table of a register card.
    p.setPen(QPen(accent.lighter(130), 1.0));
    for (qreal y = r.top() + 20; y < r.bottom() - 4; y += 8)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 4, y));
    p.drawLine(QPointF(r.left() + 20, r.top() + 16), QPointF(r.left() + 20, r.bottom() - 4));
    p.drawLine(QPointF(r.left() + 38, r.top() + 16), QPointF(r.left() + 38, r.bottom() - 4));
    p.setPen(QPen(accent.darker(130), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + 4, r.top() + 16, r.width() - 8, r.height() - 20));
}

void Idn(QPainter& p)
{
    // The back sheet is drawn first, offset up and to the right, so the front sheet covers part of
    // it.
    Sheet(p, QRectF(28, 4, 48, 64), QColor(246, 240, 228));
    const QRectF r(18, 12, 48, 64);
    Sheet(p, r);
    const QColor accent(192, 102, 43);
    Lines(p, r.left() + 7, r.top() + 12, 30, 5, 7, QColor(110, 110, 120));
    // The movement: a curved arrow from one lot to the other.
    p.setPen(QPen(accent, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath arc;
    arc.moveTo(r.left() + 8, r.bottom() - 10);
    arc.cubicTo(r.left() + 14, r.bottom() - 24, r.left() + 30, r.bottom() - 24, r.left() + 36, r.bottom() - 14);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(r.left() + 40, r.bottom() - 9);
    head.lineTo(r.left() + 29, r.bottom() - 13);
    head.lineTo(r.left() + 38, r.bottom() - 21);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawPath(head);
}

void Hz(QPainter& p)
{
    const QRectF r(16, 6, 60, 70);
    Sheet(p, r);
    // A replotting plan: parcels of a new layout in soft colours.
    const QColor fills[] = {QColor(200, 230, 170), QColor(250, 228, 150), QColor(180, 215, 240),
                            QColor(235, 200, 190), QColor(210, 235, 200), QColor(245, 240, 190)};
    // The sheet is 60 by 70, so the plan is 48 by 52, split into 3 by 2 cells of 16 by 26. i runs
    // 0..5 over the six colours in row order.
    const QRectF plan(r.left() + 5, r.top() + 12, r.width() - 12, r.height() - 18);
    const qreal w = plan.width() / 3, h = plan.height() / 2;
    int i = 0;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            QPolygonF poly;
            const qreal x = plan.left() + col * w, y = plan.top() + row * h;
            // Alternating skew of +3 or -3 tilts the right edge of columns 0 and 1. For row 0,
            // column 0 (skew -3), the top-right corner is at x + 13 and the bottom-right at x +
            // 19. Column 2 keeps a straight edge, so the plan's outer border stays vertical.
            const qreal skew = (col + row) % 2 ? 3 : -3;
            poly << QPointF(x, y) << QPointF(x + w + (col < 2 ? skew : 0), y)
                 << QPointF(x + w - (col < 2 ? skew : 0), y + h) << QPointF(x, y + h);
            p.setBrush(fills[i++]);
            p.setPen(QPen(QColor(60, 120, 60), 1.2));
            p.drawPolygon(poly);
        }
    // A green heading stroke across the top of the sheet.
    p.setPen(QPen(QColor(60, 141, 64), 2.0));
    p.drawLine(QPointF(r.left() + 6, r.top() + 7), QPointF(r.left() + 34, r.top() + 7));
}

void Bb(QPainter& p)
{
    // A bound ledger: cover, spine, page edges and a label plate.
    const QRectF cover(22, 6, 52, 68);
    // The shadow and the pale page strip come before the cover. The strip starts 4 units above the
    // cover's bottom and is 5 high, so only 1 unit shows below it, like page edges.
    QPainterPath book;
    book.addRoundedRect(cover, 3, 3);
    Shadow(p, book);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 236, 220));
    p.drawRect(QRectF(cover.left() + 4, cover.bottom() - 4, cover.width() - 5, 5));
    QLinearGradient g(cover.topLeft(), cover.topRight());
    g.setColorAt(0, QColor(110, 28, 44));
    g.setColorAt(1, QColor(160, 52, 68));
    p.setBrush(g);
    p.setPen(QPen(QColor(80, 20, 30), 1.0));
    p.drawPath(book);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 18, 30));
    // A 9-wide dark spine down the left side, with two gold bands 10 units from each end.
    p.drawRect(QRectF(cover.left(), cover.top(), 9, cover.height()));
    p.setBrush(QColor(230, 196, 110));
    p.drawRect(QRectF(cover.left(), cover.top() + 10, 9, 3));
    p.drawRect(QRectF(cover.left(), cover.bottom() - 13, 9, 3));
    p.setBrush(QColor(250, 244, 225));
    p.setPen(QPen(QColor(200, 170, 90), 1.2));
    p.drawRoundedRect(QRectF(cover.left() + 17, cover.top() + 14, 28, 18), 2, 2);
    Lines(p, cover.left() + 21, cover.top() + 20, 20, 2, 6, QColor(120, 60, 60), 1.4);
}

void Tjb(QPainter& p)
{
    const QRectF r(18, 6, 56, 70);
    Sheet(p, r);
    Lines(p, r.left() + 7, r.top() + 10, 36, 5, 7, QColor(40, 60, 110));
    // The seal of a guarantee.
    const QPointF c(r.left() + 17, r.bottom() - 16);
    p.setPen(QPen(QColor(190, 30, 30), 2.4));
    p.setBrush(QColor(230, 70, 60, 60));
    p.drawEllipse(c, 11, 11);
    p.setPen(QPen(QColor(190, 30, 30), 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
    p.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
}

// A map sheet with a light grid.
void MapSheet(QPainter& p, const QRectF& r, const QColor& paper, const QColor& grid)
{
    // Grid lines start 8 units in from the left and top and repeat every 10 while still inside the
    // sheet. For Ck's sheet, from x 14 to 78, the vertical lines fall at x = 22, 32, …, 72.
    Sheet(p, r, paper, 0);
    p.setPen(QPen(grid, 0.8));
    for (qreal x = r.left() + 8; x < r.right(); x += 10)
        p.drawLine(QPointF(x, r.top() + 1), QPointF(x, r.bottom() - 1));
    for (qreal y = r.top() + 8; y < r.bottom(); y += 10)
        p.drawLine(QPointF(r.left() + 1, y), QPointF(r.right() - 1, y));
}

void Ck(QPainter& p)
{
    const QRectF r(14, 8, 64, 66);
    MapSheet(p, r, QColor(244, 249, 255), QColor(190, 210, 235));
    // A parcel and the traverse of its survey.
    QPolygonF parcel;
    // The vertices are in absolute picture units. The dashed diagonals join vertex 0 to 2 and 1 to
    // 3, and a small red triangle marks each of the five vertices.
    parcel << QPointF(24, 22) << QPointF(58, 18) << QPointF(66, 48) << QPointF(34, 62) << QPointF(22, 44);
    p.setBrush(QColor(255, 236, 160, 200));
    p.setPen(QPen(QColor(31, 95, 168), 2.2));
    p.drawPolygon(parcel);
    p.setPen(QPen(QColor(200, 40, 40), 1.4, Qt::DashLine));
    p.drawLine(parcel[0], parcel[2]);
    p.drawLine(parcel[1], parcel[3]);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    for (const QPointF& pt : parcel) {
        QPolygonF tri;
        tri << pt + QPointF(0, -4) << pt + QPointF(3.6, 2.5) << pt + QPointF(-3.6, 2.5);
        p.drawPolygon(tri);
    }
}

void Tree(QPainter& p, const QPointF& at, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 80, 40));
    p.drawRect(QRectF(at.x() - s * 0.12, at.y(), s * 0.24, s * 0.5));
    p.setBrush(QColor(46, 125, 50));
    QPolygonF top;
    top << at + QPointF(0, -s) << at + QPointF(s * 0.55, s * 0.1) << at + QPointF(-s * 0.55, s * 0.1);
    p.drawPolygon(top);
}

void Zi(QPainter& p)
{
    const QRectF r(14, 8, 64, 66);
    MapSheet(p, r, QColor(252, 251, 240), QColor(225, 220, 190));
    // Lots of a cadastral map, and a forest.
    p.setPen(QPen(QColor(90, 90, 90), 1.4));
    p.setBrush(Qt::NoBrush);
    // Three lot boundaries in absolute units. The forest polygon fills the area right of the
    // vertical boundary and below the upper one, and the three trees are drawn on it.
    p.drawLine(QPointF(r.left() + 1, 30), QPointF(r.right() - 1, 26));
    p.drawLine(QPointF(40, r.top() + 1), QPointF(44, r.bottom() - 1));
    p.drawLine(QPointF(r.left() + 1, 54), QPointF(44, 52));
    p.setBrush(QColor(200, 230, 190));
    QPolygonF forest;
    forest << QPointF(44, 27) << QPointF(r.right() - 1, 26) << QPointF(r.right() - 1, r.bottom() - 1)
           << QPointF(44.6, r.bottom() - 1);
    p.drawPolygon(forest);
    Tree(p, QPointF(54, 44), 11);
    Tree(p, QPointF(67, 40), 9);
    Tree(p, QPointF(62, 60), 10);
    p.setPen(QPen(QColor(60, 60, 60), 1.0));
    // Uses a copy of the painter's current font at 9 px, bold, for the two lot numbers left of the
    // vertical boundary.
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(r.left() + 4, 34, 30, 14), Qt::AlignCenter, QStringLiteral("12"));
    p.drawText(QRectF(r.left() + 4, 12, 30, 14), Qt::AlignCenter, QStringLiteral("11"));
}

void Wd(QPainter& p)
{
    // A master map drawn on a roll, with a north arrow.
    const QRectF r(14, 12, 64, 62);
    MapSheet(p, r, QColor(250, 246, 236), QColor(215, 205, 185));
    // The vertical gradient spans y 4 to 14, about the bar's 5 to 15, so the bar shades
    // light-dark-dark like a cylinder. A corner radius of 5 is half its height, which makes the
    // ends fully round.
    QLinearGradient roll(QPointF(0, 4), QPointF(0, 14));
    roll.setColorAt(0, QColor(180, 150, 220));
    roll.setColorAt(0.5, QColor(106, 76, 147));
    roll.setColorAt(1, QColor(70, 45, 105));
    p.setPen(QPen(QColor(60, 40, 90), 1.0));
    p.setBrush(roll);
    p.drawRoundedRect(QRectF(10, 5, 72, 10), 5, 5);
    p.setPen(QPen(QColor(106, 76, 147), 1.6));
    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    line << QPointF(20, 64) << QPointF(30, 40) << QPointF(46, 46) << QPointF(58, 26) << QPointF(70, 36);
    p.drawPolyline(line);
    // North arrow.
    const QPointF c(30, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 40, 40));
    QPolygonF north;
    north << c + QPointF(0, -9) << c + QPointF(3.5, 0) << c + QPointF(-3.5, 0);
    p.drawPolygon(north);
    p.setBrush(QColor(70, 70, 70));
    QPolygonF south;
    south << c + QPointF(0, 9) << c + QPointF(3.5, 0) << c + QPointF(-3.5, 0);
    p.drawPolygon(south);
}

void DrawKind(QPainter& p, Kind k)
{
    // Covers every Kind enumerator, so each kind draws something.
    switch (k) {
    case Kind::Card: Card(p); break;
    case Kind::Idn: Idn(p); break;
    case Kind::Hz: Hz(p); break;
    case Kind::Bb: Bb(p); break;
    case Kind::Tjb: Tjb(p); break;
    case Kind::Ck: Ck(p); break;
    case Kind::Zi: Zi(p); break;
    case Kind::Wd: Wd(p); break;
    }
}

// A round badge in the bottom-right corner.
void BadgeCircle(QPainter& p, const QColor& c, const QPointF& at = QPointF(80, 63), qreal radius = 15)
{
    // With the defaults, a radius-15 disc at (80, 63) overlaps the kind's picture in its corner.
    // About and Exit pass (48, 40) and 31 to use the disc as the whole picture. The gradient's
    // centre is moved r/3 up and left for a lit look, and a white rim of width 2 follows.
    QPainterPath circle;
    circle.addEllipse(at, radius, radius);
    Shadow(p, circle);
    QRadialGradient g(at + QPointF(-radius / 3, -radius / 3), radius * 1.4);
    g.setColorAt(0, c.lighter(135));
    g.setColorAt(1, c);
    p.setBrush(g);
    p.setPen(QPen(Qt::white, 2.0));
    p.drawPath(circle);
}

void Magnifier(QPainter& p, const QPointF& lens, qreal r, const QColor& rim, qreal width)
{
    // The handle runs along the 45° down-right diagonal from 0.72 r·(1,1) to 1.368 r·(1,1). That
    // starts about 1.02 r from the centre, just outside the rim, and it is 1.4 times the rim width
    // with round caps. The lens is filled with translucent white.
    p.setPen(QPen(rim, width * 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF dir(r * 0.72, r * 0.72);
    p.drawLine(lens + dir, lens + dir * 1.9);
    p.setPen(QPen(rim, width));
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(lens, r, r);
}

void DrawBadge(QPainter& p, Badge b)
{
    // Same centre as BadgeCircle's default, so each glyph sits centred in its disc.
    const QPointF c(80, 63);
    switch (b) {
    case Badge::None:
        return;
    case Badge::Search:
        BadgeCircle(p, QColor(30, 120, 210));
        // The lens is moved 2.5 up and left, so lens and handle together sit near the badge's
        // middle.
        Magnifier(p, c + QPointF(-2.5, -2.5), 6, Qt::white, 2.4);
        return;
    case Badge::Register:
        BadgeCircle(p, QColor(40, 150, 70));
        p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
        p.drawLine(c + QPointF(0, -7), c + QPointF(0, 7));
        return;
    case Badge::Modify: {
        BadgeCircle(p, QColor(235, 130, 30));
        // The pencil is drawn along the x axis in a frame moved to c and turned -45°: body from -8
        // to 4, tip from 4.5 to 9.5, end cap from -10.5 to -8.5. restore() undoes the transform
        // for later drawing.
        p.save();
        p.translate(c);
        p.rotate(-45);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(-8, -2.6, 12, 5.2));
        QPolygonF tip;
        tip << QPointF(4.5, -2.6) << QPointF(9.5, 0) << QPointF(4.5, 2.6);
        p.drawPolygon(tip);
        p.setBrush(QColor(255, 225, 190));
        p.drawRect(QRectF(-10.5, -2.6, 2, 5.2));
        p.restore();
        return;
    }
    }
}

// ---- the pictures of the other buttons ----------------------------------------------------

void IntegratedSearch(QPainter& p)
{
    // The four viewing layers side by side, and the magnifier over them.
    const QColor tiles[] = {QColor(225, 238, 252), QColor(30, 50, 90), QColor(255, 246, 220), QColor(230, 245, 225)};
    const QRectF area(12, 6, 66, 62);
    QPainterPath frame;
    frame.addRoundedRect(area, 4, 4);
    Shadow(p, frame);
    p.setPen(QPen(QColor(90, 100, 120), 1.2));
    p.setBrush(QColor(200, 205, 215));
    p.drawPath(frame);
    // The frame is 66 by 62, so each tile is (66 - 6) / 2 = 30 by (62 - 6) / 2 = 28 with 2-unit
    // gaps. i % 2 picks the column and i / 2 the row; tile 3 starts at (46, 38).
    const qreal w = (area.width() - 6) / 2, h = (area.height() - 6) / 2;
    for (int i = 0; i < 4; ++i) {
        const QRectF t(area.left() + 2 + (i % 2) * (w + 2), area.top() + 2 + (i / 2) * (h + 2), w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(tiles[i]);
        p.drawRect(t);
    }
    // Small marks go in the tiles: a route, a bright rectangle with a circle, text lines and a
    // tree. The magnifier comes last so it lies over them.
    p.setPen(QPen(QColor(31, 95, 168), 1.6));
    p.drawPolyline(QPolygonF{QPointF(18, 30), QPointF(26, 14), QPointF(40, 20)});
    p.setPen(QPen(QColor(120, 220, 255), 1.2));
    p.drawRect(QRectF(52, 14, 16, 10));
    p.drawEllipse(QPointF(60, 19), 3, 3);
    Lines(p, 18, 44, 18, 3, 6, QColor(150, 110, 60), 1.4);
    Tree(p, QPointF(60, 50), 10);
    Magnifier(p, QPointF(58, 44), 15, QColor(40, 40, 60), 4.0);
}

void CadViewer(QPainter& p)
{
    // A blueprint with a drawing and its dimensions.
    const QRectF r(10, 8, 78, 64);
    QPainterPath sheet;
    sheet.addRoundedRect(r, 3, 3);
    Shadow(p, sheet);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(30, 80, 160));
    g.setColorAt(1, QColor(18, 50, 110));
    p.setBrush(g);
    p.setPen(QPen(QColor(12, 35, 80), 1.0));
    p.drawPath(sheet);
    // Grid lines at 8-unit steps in white at alpha 60, faint on the blue sheet.
    p.setPen(QPen(QColor(255, 255, 255, 60), 0.7));
    for (qreal x = r.left() + 8; x < r.right(); x += 8)
        p.drawLine(QPointF(x, r.top() + 1), QPointF(x, r.bottom() - 1));
    for (qreal y = r.top() + 8; y < r.bottom(); y += 8)
        p.drawLine(QPointF(r.left() + 1, y), QPointF(r.right() - 1, y));
    p.setPen(QPen(Qt::white, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(22, 22, 34, 26));
    p.drawEllipse(QPointF(66, 35), 9, 9);
    p.drawLine(QPointF(56, 35), QPointF(57, 35));
    // A yellow dimension line from x 22 to 56, with end ticks, matches the rectangle's width. The
    // red lines cross at (66, 35), the circle's centre.
    p.setPen(QPen(QColor(255, 220, 90), 1.2));
    p.drawLine(QPointF(22, 56), QPointF(56, 56));
    p.drawLine(QPointF(22, 53), QPointF(22, 59));
    p.drawLine(QPointF(56, 53), QPointF(56, 59));
    p.setPen(QPen(QColor(255, 120, 120), 1.2));
    p.drawLine(QPointF(66, 22), QPointF(66, 48));
    p.drawLine(QPointF(53, 35), QPointF(79, 35));
}

void Atlas(QPainter& p)
{
    const QPointF c(48, 40);
    const qreal r = 31;
    QPainterPath globe;
    globe.addEllipse(c, r, r);
    Shadow(p, globe);
    QRadialGradient g(c + QPointF(-10, -12), r * 1.5);
    g.setColorAt(0, QColor(140, 200, 250));
    g.setColorAt(1, QColor(20, 90, 170));
    p.setBrush(g);
    p.setPen(QPen(QColor(15, 60, 120), 1.2));
    p.drawPath(globe);
    // Clipping to the globe keeps the land and grid lines inside the circle; restore() removes the
    // clip.
    p.save();
    p.setClipPath(globe);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 170, 80));
    QPainterPath land;
    land.moveTo(30, 22);
    land.cubicTo(42, 14, 52, 24, 46, 34);
    land.cubicTo(40, 44, 26, 40, 24, 32);
    land.closeSubpath();
    land.moveTo(54, 44);
    land.cubicTo(68, 38, 80, 50, 70, 62);
    land.cubicTo(62, 70, 52, 60, 54, 44);
    p.drawPath(land);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    p.setBrush(Qt::NoBrush);
    // Each ellipse is r·|i|/2.6 wide, so i = 0 gives a line (the central meridian), ±1 about 11.9
    // and ±2 about 23.8. The pairs ±1 and ±2 draw the same ellipse twice.
    for (int i = -2; i <= 2; ++i)
        p.drawEllipse(c, r * qAbs(i) / 2.6, r);
    // Parallels at c.y + i·r/3 span the full diameter and are cut to the globe by the clip.
    for (int i = -2; i <= 2; ++i)
        p.drawLine(QPointF(c.x() - r, c.y() + i * r / 3), QPointF(c.x() + r, c.y() + i * r / 3));
    p.restore();
}

void Statistics(QPainter& p)
{
    const QRectF r(12, 8, 74, 64);
    QPainterPath panel;
    panel.addRoundedRect(r, 4, 4);
    Shadow(p, panel);
    p.setBrush(QColor(252, 252, 255));
    p.setPen(QPen(QColor(140, 150, 170), 1.0));
    p.drawPath(panel);
    const QColor bars[] = {QColor(66, 133, 244), QColor(52, 168, 83), QColor(251, 188, 5), QColor(234, 67, 53)};
    const qreal heights[] = {22, 36, 28, 46};
    // The bars stand on the baseline y = 64 at x = 22 + 15 i and are 10 wide, with heights 22, 36,
    // 28 and 46. Each gradient runs from the bar's own top to the baseline, so every bar lightens
    // toward its top.
    for (int i = 0; i < 4; ++i) {
        QLinearGradient g(QPointF(0, 64 - heights[i]), QPointF(0, 64));
        g.setColorAt(0, bars[i].lighter(120));
        g.setColorAt(1, bars[i]);
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(22 + i * 15, 64 - heights[i], 10, heights[i]));
    }
    // The axes are drawn after the bars so they lie over the bars' bases.
    p.setPen(QPen(QColor(80, 80, 90), 1.4));
    p.drawLine(QPointF(18, 64), QPointF(80, 64));
    p.drawLine(QPointF(18, 14), QPointF(18, 64));
    p.setPen(QPen(QColor(40, 40, 50), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(27, 36), QPointF(42, 24), QPointF(57, 30), QPointF(72, 14)});
}

void Kinds(QPainter& p)
{
    // Kinds and classes: a list of coloured tags.
    const QColor tags[] = {QColor(66, 133, 244), QColor(52, 168, 83), QColor(251, 140, 0)};
    for (int i = 0; i < 3; ++i) {
        // Three tags at y = 10, 31 and 52, each 16 high and pointed at x = 80, with a white hole
        // at (70, y + 8).
        const qreal y = 10 + i * 21;
        QPainterPath tag;
        tag.moveTo(16, y);
        tag.lineTo(70, y);
        tag.lineTo(80, y + 8);
        tag.lineTo(70, y + 16);
        tag.lineTo(16, y + 16);
        tag.closeSubpath();
        Shadow(p, tag);
        p.setBrush(tags[i]);
        p.setPen(QPen(tags[i].darker(130), 1.0));
        p.drawPath(tag);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(70, y + 8), 2.5, 2.5);
        Lines(p, 22, y + 8, 38, 1, 0, Qt::white, 2.2);
    }
}

void Person(QPainter& p, const QPointF& head, qreal s, const QColor& c)
{
    p.setPen(QPen(c.darker(140), 1.0));
    QRadialGradient g(head + QPointF(-s * 0.2, -s * 0.2), s);
    g.setColorAt(0, c.lighter(140));
    g.setColorAt(1, c);
    p.setBrush(g);
    // The head is a circle of radius 0.45 s. The body hangs below b = head + 0.6 s as a closed
    // cubic arch 1.7 s wide and 1.1 s tall.
    p.drawEllipse(head, s * 0.45, s * 0.45);
    QPainterPath body;
    const QPointF b = head + QPointF(0, s * 0.6);
    body.moveTo(b.x() - s * 0.85, b.y() + s * 1.1);
    body.cubicTo(b.x() - s * 0.85, b.y(), b.x() + s * 0.85, b.y(), b.x() + s * 0.85, b.y() + s * 1.1);
    body.closeSubpath();
    p.drawPath(body);
}

void Users(QPainter& p)
{
    // The grey figure is drawn first, so the larger blue one stands in front of it.
    Person(p, QPointF(62, 24), 22, QColor(150, 160, 175));
    Person(p, QPointF(40, 30), 26, QColor(40, 110, 200));
}

void Workers(QPainter& p)
{
    // A clipboard with a checklist, and the worker beside it.
    const QRectF board(14, 10, 46, 62);
    QPainterPath b;
    b.addRoundedRect(board, 4, 4);
    Shadow(p, b);
    p.setBrush(QColor(190, 140, 80));
    p.setPen(QPen(QColor(120, 80, 40), 1.0));
    p.drawPath(b);
    p.setBrush(QColor(255, 254, 248));
    // The paper is inset 4 at the sides and bottom and 8 at the top, which leaves room for the
    // clip. The clip is 18 wide and centred, and starts 3 above the board.
    p.drawRect(board.adjusted(4, 8, -4, -4));
    p.setBrush(QColor(150, 150, 160));
    p.drawRoundedRect(QRectF(board.center().x() - 9, board.top() - 3, 18, 8), 2, 2);
    for (int i = 0; i < 4; ++i) {
        // The check rows fall at y = 32, 43, 54 and 65, each with a tick and one text line.
        const qreal y = board.top() + 22 + i * 11;
        p.setPen(QPen(QColor(40, 150, 70), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(22, y), QPointF(25, y + 3), QPointF(30, y - 3)});
        Lines(p, 34, y, 18, 1, 0, QColor(110, 110, 120));
    }
    Person(p, QPointF(74, 40), 18, QColor(235, 130, 30));
}

void Gear(QPainter& p)
{
    const QPointF c(48, 40);
    QPainterPath gear;
    const int teeth = 8;
    const qreal outer = 31, inner = 24;
    for (int i = 0; i < teeth * 2; ++i) {
        // The 16 segments each span 22.5°, with even i on the outer radius 31 (teeth) and odd i on
        // the inner radius 24. Segment 0 runs from -11.25° to 11.25° at radius 31. The lineTo to
        // segment 1's start, at 11.25° and radius 24, draws the tooth's flank.
        const qreal a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const qreal rr = i % 2 ? inner : outer;
        const QPointF p0 = c + QPointF(qCos(a0) * rr, qSin(a0) * rr);
        const QPointF p1 = c + QPointF(qCos(a1) * rr, qSin(a1) * rr);
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 10, 10);
    // The hole is cut before the shadow, so the shadow shows the hole too.
    gear = gear.subtracted(hole);
    Shadow(p, gear);
    QLinearGradient g(c - QPointF(outer, outer), c + QPointF(outer, outer));
    g.setColorAt(0, QColor(170, 185, 205));
    g.setColorAt(1, QColor(80, 95, 120));
    p.setBrush(g);
    p.setPen(QPen(QColor(50, 60, 80), 1.2));
    p.drawPath(gear);
}

void Support(QPainter& p)
{
    // A lifebuoy.
    const QPointF c(48, 40);
    QPainterPath ring;
    ring.addEllipse(c, 31, 31);
    QPainterPath inside;
    inside.addEllipse(c, 15, 15);
    // A ring of outer radius 31 and inner radius 15; the clip keeps the red pies within it.
    ring = ring.subtracted(inside);
    Shadow(p, ring);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(120, 120, 120), 1.0));
    p.drawPath(ring);
    p.save();
    p.setClipPath(ring);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    for (int i = 0; i < 4; ++i)
        p.drawPie(QRectF(c.x() - 32, c.y() - 32, 64, 64), (i * 90 + 20) * 16, 50 * 16);
    p.restore();
    // After restore(), the rope circle at radius 23 is drawn unclipped over the ring's middle.
    p.setPen(QPen(QColor(160, 120, 70), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 23, 23);
}

void About(QPainter& p)
{
    // A dot above a rounded bar in white on a blue disc.
    BadgeCircle(p, QColor(30, 110, 200), QPointF(48, 40), 31);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(48, 25), 4.5, 4.5);
    p.drawRoundedRect(QRectF(43.5, 33, 9, 25), 2, 2);
}

void Exit(QPainter& p)
{
    BadgeCircle(p, QColor(200, 40, 40), QPointF(48, 40), 31);
    p.setPen(QPen(Qt::white, 5.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc starts at 120° and turns 300°, ending at 60°. That leaves a 60° gap at the top,
    // centred on 90°, where the vertical stroke from y 18 to 38 passes.
    p.drawArc(QRectF(32, 24, 32, 32), 120 * 16, 300 * 16);
    p.drawLine(QPointF(48, 18), QPointF(48, 38));
}

// ---- buttons --------------------------------------------------------------------------------

using Painter = std::function<void(QPainter&)>;

Painter KindPicture(Kind k, Badge b)
{
    // Captures k and b by value; the badge is drawn after the kind so it lies on top.
    return [k, b](QPainter& p) {
        DrawKind(p, k);
        DrawBadge(p, b);
    };
}

const QHash<QString, Painter>& Pictures()
{
    // A static local is built once, on the first call, and shared by every later call. Each row
    // gives the component names of one kind's search, register and modify buttons. insert replaces
    // any earlier entry with the same key, so a repeated name would keep its last drawing.
    static const QHash<QString, Painter> pictures = [] {
        QHash<QString, Painter> m;
        const struct {
            Kind kind;
            const char* search;
            const char* reg;
            const char* modify;
        } kinds[] = {
            {Kind::Card, "ToolButton17", "ToolButton23", "ToolButton19"},
            {Kind::Idn, "ToolButton18", "ToolButton26", "ToolButton7"},
            {Kind::Hz, "ToolButton20", "ToolButton29", "ToolButton2"},
            {Kind::Bb, "ToolButton11", "ToolButton42", "ToolButton43"},
            {Kind::Tjb, "ToolButton44", "ToolButton46", "ToolButton48"},
            {Kind::Ck, "ToolButton34", "ToolButton36", "ToolButton5"},
            {Kind::Zi, "ToolButton39", "ToolButton40", "ToolButton41"},
            {Kind::Wd, "ToolButton6", "ToolButton33", "ToolButton37"},
        };
        for (const auto& k : kinds) {
            m.insert(QLatin1String(k.search), KindPicture(k.kind, Badge::Search));
            m.insert(QLatin1String(k.reg), KindPicture(k.kind, Badge::Register));
            m.insert(QLatin1String(k.modify), KindPicture(k.kind, Badge::Modify));
        }
        m.insert(QStringLiteral("ToolButton1"), IntegratedSearch);
        m.insert(QStringLiteral("ToolButton16"), CadViewer);
        m.insert(QStringLiteral("ToolButton47"), Atlas);
        m.insert(QStringLiteral("ToolButton10"), Statistics);
        m.insert(QStringLiteral("ToolButton30"), Kinds);
        m.insert(QStringLiteral("ToolButton32"), Users);
        m.insert(QStringLiteral("ToolButton24"), Workers);
        m.insert(QStringLiteral("ToolButton14"), Gear);
        m.insert(QStringLiteral("ToolButton3"), Support);
        m.insert(QStringLiteral("ToolButton9"), About);
        m.insert(QStringLiteral("ToolButton12"), Exit);
        return m;
    }();
    return pictures;
}

} // namespace

QImage ToolButtonPicture(const QString& component, qreal dpr)
{
    // Unknown names give a null QImage, which ToolButtonIcon tests for.
    const auto it = Pictures().constFind(component);
    if (it == Pictures().constEnd())
        return {};
    // Pixel size is kToolPictureSize times dpr, rounded. Setting the image's device pixel ratio to
    // dpr lets the drawing functions keep working in the picture's own units at any scale. A dpr
    // of 2 doubles the pixels but not the coordinates.
    const QSize size(qRound(kToolPictureSize.width() * dpr), qRound(kToolPictureSize.height() * dpr));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not initialised, so it is filled transparent before drawing.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    (*it)(p);
    // end() finishes painting before the image is returned.
    p.end();
    return image;
}

QIcon ToolButtonIcon(const QString& component)
{
    QIcon icon;
    // Adds a 1x and a 2x pixmap, from which QIcon picks by the display's pixel ratio. Both passes
    // look up the same name, so a null first image means the name is unknown and an empty icon is
    // returned.
    for (qreal dpr : {1.0, 2.0}) {
        const QImage image = ToolButtonPicture(component, dpr);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace rz
