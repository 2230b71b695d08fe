/*
 * Builds the text of a lot marker and draws it as a small red spiral with a blue label into a
 * layer's paint buffer. Marker layers are created around the middle of the visible view, and
 * stored markers and strikes are burnt into the page at once by selecting the layer and
 * flattening.
 */
#include "sheets/lotmarkers.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>
#include <cmath>

#include "viewer/documentviewer.h"

namespace rz {

QString LotLabelText(const TLotLabel& lot)
{
    // With juso1 "12" and juso2 "3" this gives "12-3"; with no juso2 it stays "12".
    QString n = lot.juso2.isEmpty() ? lot.juso1 : lot.juso1 + QLatin1Char('-') + lot.juso2;
    if (lot.zimokName != QStringLiteral("무"))
        n += QLatin1Char(' ') + lot.zimokName;
    return lot.town + QLatin1Char(' ') + lot.village
        + (lot.forest ? QStringLiteral(" (산) ") : QStringLiteral(" ")) + n;
}

void DrawLotFigure(TLayerPaint& paint, double cx, double cy, double hw, double hh,
                   const QString& label, bool truncateLabel)
{
    QPolygonF spiral;
    spiral.reserve(202);
    spiral << QPointF(cx, cy);
    // There are 201 spiral points after the centre, which is why 202 are reserved. The angle grows
    // half a radian per step and the radius reaches i*hw/2000, so at i = 200 it is hw/10, which is
    // 3.2 pixels for the 32-pixel half size.
    for (int i = 0; i <= 200; ++i)
        spiral << QPointF(cx + std::cos(i / 2.0) * i * hw / 2000.0,
                          cy + std::sin(i / 2.0) * i * hh / 2000.0);
    QPainter p(&paint.Buffer);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A pen width of 0 draws a one-pixel cosmetic line whatever the painter's scale.
    p.setPen(QPen(QColor(255, 0, 0, 255), 0));
    p.drawPolyline(spiral);

    QFont font(QStringLiteral("굴림"));
    font.setPointSize(9);
    p.setFont(font);
    p.setPen(QColor(0, 0, 255));
    double x = cx + 12, y = cy - 5;
    if (truncateLabel) {
        x = std::trunc(x);
        y = std::trunc(y);
    }
    // The 4000 x 200 box is only a generous area for one line of text; it does not clip the label.
    p.drawText(QRectF(x, y, 4000, 200), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
}

TViewerLayer* CreateMarkerLayer(TDocumentViewer* view)
{
    const QRect vp = view->VisibleRect();
    // The middle of the visible rectangle is mapped from view to image coordinates, so the marker
    // appears wherever the user is currently looking.
    const QPointF b = view->ViewToImage(QPointF((vp.left() + vp.right()) / 2, (vp.top() + vp.bottom()) / 2));
    TViewerLayer* layer = view->AddLayer();
    layer->Location = QRectF(QPointF(b.x() - kMarkerHalfSize, b.y() - kMarkerHalfSize),
                             QPointF(b.x() + kMarkerHalfSize, b.y() + kMarkerHalfSize));
    layer->Scaled = true;
    layer->MouseEvents = true;
    layer->OnMouseDown = [view](TViewerLayer* l) { view->LayerMouseDown(l); };
    return layer;
}

QPoint PaintLotMarker(TViewerLayer&, TLayerPaint& paint, const QString& label)
{
    const QRectF& r = paint.Location;
    const double cx = (r.left() + r.right()) / 2, cy = (r.top() + r.bottom()) / 2;
    DrawLotFigure(paint, cx, cy, r.width() / 2, r.height() / 2, label, true);
    // Truncating keeps the stored xv, yv at whole pixels, the same values PaintStoredLotMarker
    // later draws around.
    return QPoint(int(std::trunc(cx)), int(std::trunc(cy)));
}

void PaintStoredLotMarker(TViewerLayer&, TLayerPaint& paint, int xv, int yv, const QString& label)
{
    const QRectF& r = paint.Location;
    DrawLotFigure(paint, xv, yv, r.width() / 2, r.height() / 2, label, false);
}

void StrikeLotLabel(TLayerPaint& paint, int xv, int yv, bool forest)
{
    QImage& b = paint.Buffer;
    // Rows outside the buffer are skipped, and the loop clips x to the range 0 to width - 1.
    if (yv < 0 || yv >= b.height())
        return;
    const int end = xv + (forest ? kStrikeForest : kStrikeLand);
    // Pixels are written straight as 32-bit words, so the strike bypasses the painter and is
    // exactly one row high.
    auto* row = reinterpret_cast<quint32*>(b.scanLine(yv));
    for (int x = std::max(xv, 0); x <= end && x < b.width(); ++x)
        row[x] = 0xFFFF0000u;
}

void BurnStoredLotMarker(TDocumentViewer* view, int xv, int yv, const QString& label)
{
    // With no page loaded there is nothing to burn into.
    if (view->IsEmpty())
        return;
    TViewerLayer* layer = CreateMarkerLayer(view);
    layer->OnPaint = [xv, yv, label](TViewerLayer& l, TLayerPaint& p) { PaintStoredLotMarker(l, p, xv, yv, label); };
    // The layer is selected before flattening, so FlattenLayers works on this new layer.
    view->SelectLayer(layer);
    view->FlattenLayers();
}

void BurnLotStrike(TDocumentViewer* view, int xv, int yv, bool forest)
{
    if (view->IsEmpty())
        return;
    TViewerLayer* layer = CreateMarkerLayer(view);
    layer->OnPaint = [xv, yv, forest](TViewerLayer&, TLayerPaint& p) { StrikeLotLabel(p, xv, yv, forest); };
    view->SelectLayer(layer);
    view->FlattenLayers();
}

} // namespace rz
