/*
 * Keeps the state shared by the CAD views: one library drawing handle with its extents, zoom and
 * pan offset, and turns them into the rectangle that a paint or a print uses. AspectRect also
 * stores the units per pixel that DrawingPointAt later reads, so a mouse coordinate follows the
 * last aspect-kept paint. Free helpers format a coordinate, parse typed zoom text and recognise
 * drawing file names.
 */
#include "cad/cadview.h"

#include <QPainter>
#include <QPrinter>
#include <climits>
#include <cmath>

#include "platform/errors.h"
#include "viewer/printer.h"

namespace rz {

void TCadViewState::Open(QWidget* window, const QString& path)
{
    Release();
    FCadHandle = CreateCAD(window, path);
    // Release has already set the handle to 0, so a failed create leaves no drawing when Error is
    // raised.
    if (FCadHandle == 0)
        throw Error(GetLastErrorCAD());
    GetExtentsCAD(FCadHandle, FCadExtents);
    FCadHeight = FCadExtents.Top - FCadExtents.Bottom;
    FCadWidth = FCadExtents.Right - FCadExtents.Left;
}

void TCadViewState::Release()
{
    if (FCadHandle != 0)
        CloseCAD(FCadHandle);
    FCadHandle = 0;
}

bool TCadViewState::AspectRect(int width, QRect& rect)
{
    if (!HasDrawing() || FCadHeight == -1 || !(FCadWidth > 0))
        return false;
    // The drawing's aspect at the box's width, rounded to nearest (ties to even).
    const double h = std::nearbyint(width * FCadHeight / FCadWidth);
    if (!(std::abs(h) < 1e9))
        return false;
    // Example: width 800, a drawing 200 wide and 100 high, zoom 150, offset (10, 20): h = 400,
    // right = 1210, bottom = 620, 1/6 unit per pixel each way, rect (10, 20) to (1209, 619).
    const qint64 z = FCadZoom;
    const qint64 left = FCadOffset.x(), top = FCadOffset.y();
    const qint64 right = left + qint64(width) * z / 100;
    const qint64 bottom = top + qint64(h) * z / 100;
    // The 64-bit sums keep a large zoom from overflowing before this test. A zoom of 0 or less
    // gives right <= left.
    if (right <= left || bottom <= top || right > INT_MAX || bottom > INT_MAX)
        return false;
    FCadUnitsPerPixel[0] = FCadWidth / double(right - left);
    FCadUnitsPerPixel[1] = FCadHeight / double(bottom - top);
    rect = QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
    return true;
}

void TCadViewState::Paint(QPainter& painter, const QRect& client, bool stretch, const QColor& background)
{
    if (!HasDrawing())
        return;
    QRect r = client;
    if (!stretch && !AspectRect(client.width(), r))
        return;
    DrawCAD(FCadHandle, painter, r, background);
}

void TCadViewState::BeginDrag(const QPoint& pos)
{
    FCadDragStart = pos;
    FCadDragOffset = FCadOffset;
    FDragging = true;
}

void TCadViewState::DragTo(const QPoint& pos)
{
    if (FDragging)
        FCadOffset = pos + FCadDragOffset - FCadDragStart;
}

QPointF TCadViewState::DrawingPointAt(const QPoint& pos) const
{
    const TFRect& e = FCadExtents;
    const double px = (pos.x() - FCadOffset.x()) * FCadUnitsPerPixel[0] + e.Left;
    const double py = e.Top - (pos.y() - FCadOffset.y()) * FCadUnitsPerPixel[1];
    const double cx = (e.Right + e.Left) / 2, cy = (e.Top + e.Bottom) / 2;
    TFPoint u{1, 0, 0}, v{0, 1, 0};
    GetPointCAD(FCadHandle, u);
    GetPointCAD(FCadHandle, v);
    const double dx = px - cx, dy = py - cy;
    // The vectors returned for the two unit axes act as the rows of a linear map, applied around
    // the extents' centre.
    return QPointF(dx * u.X + dy * u.Y + cx, dx * v.X + dy * v.Y + cy);
}

bool TCadViewState::Print(bool stretch)
{
    if (!HasDrawing())
        return true;
    const TPrintRun run;
    printers().BeginJob();
    QPrinter& printer = printers().Printer();
    printer.setPageOrientation(FCadHeight > FCadWidth ? QPageLayout::Portrait : QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    QRect r(0, 0, printer.width(), printer.height());
    bool draw = true;
    if (!stretch)
        draw = AspectRect(printer.width(), r);
    // The document ends with the painter, whatever the drawing did.
    struct End {
        QPainter& p;
        ~End() { p.end(); }
    } end{painter};
    if (draw)
        DrawCAD(FCadHandle, painter, r, Qt::white);
    return true;
}

QString CadCoordinateText(double x, double y)
{
    return QString::asprintf("(%6.6f, %6.6f)", x, y);
}

TZoomText ParseZoomText(const QString& text, int& value)
{
    QString t = text;
    // Every '%' and space goes wherever it stands, so "1 50%" reads as 150. value is written only
    // for Ok.
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(' '));
    if (t.isEmpty())
        return TZoomText::Empty;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n <= 0)
        return TZoomText::Bad;
    value = n;
    return TZoomText::Ok;
}

bool IsCadDrawingName(const QString& name)
{
    const QString last = name.right(3);
    return last.compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0
        || last.compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0;
}

} // namespace rz
