#pragma once
// What the two CAD views share (the stand-alone viewer TCADView and the CAD layer of the
// integrated search): the view's drawing handle and extents, zoom and pan, the rectangle of an
// aspect-kept paint, the drawing coordinate under the mouse, opening, releasing and printing.
// No widget here: the views call it from their handlers and tests call it directly.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "cad/cadlib.h"

class QPainter;

namespace rz {

// The view's state. A view owns its handle: 0 means no drawing; Open releases the previous
// drawing first; Release gives the drawing back and sets the handle to 0.
struct TCadViewState {
    int FCadHandle = 0;
    TFRect FCadExtents;
    double FCadHeight = 0;
    double FCadWidth = 0;
    int FCadZoom = 100;
    QPoint FCadOffset{0, 0};
    QPoint FCadDragStart{0, 0};
    QPoint FCadDragOffset{0, 0};
    double FCadUnitsPerPixel[2] = {0, 0};
    bool FDragging = false;

    bool HasDrawing() const { return FCadHandle != 0; }

    // Releases an open drawing, opens `path` and reads its extents. A failed open leaves no
    // drawing and raises Error with the library's text.
    void Open(QWidget* window, const QString& path);
    // Releases the drawing (nothing when none is open).
    void Release();

    // Steps 1-4 of an aspect-kept paint into a box `width` wide: the drawing's rectangle at the
    // zoom and pan offset, FCadUnitsPerPixel updated. False when nothing is to be drawn (no
    // drawing, the empty drawing's height of -1, a drawing without width, a zoom that leaves
    // no pixel).
    bool AspectRect(int width, QRect& rect);
    // Paints into the client rectangle: stretched over it, or aspect-kept. Nothing without a
    // drawing.
    void Paint(QPainter& painter, const QRect& client, bool stretch, const QColor& background = Qt::black);

    // A pan drag with the left button.
    void BeginDrag(const QPoint& pos);
    void DragTo(const QPoint& pos); // FCadOffset follows while dragging
    void EndDrag() { FDragging = false; }

    // The drawing coordinate under a mouse position of the paint box (by the last aspect-kept
    // paint's units per pixel, turned by the drawing's view).
    QPointF DrawingPointAt(const QPoint& pos) const;

    // Prints the drawing on the program's printer: portrait when higher than wide, else
    // landscape; stretched over the page or aspect-kept at the zoom and offset (in printer
    // pixels). The document is ended even when drawing fails. False when the printer could
    // not start a document (nothing printed); nothing at all without a drawing.
    bool Print(bool stretch);
};

// The text of the status bar's coordinate panel: "(%6.6f, %6.6f)".
QString CadCoordinateText(double x, double y);

// A zoom list's typed text ("150%", " 150 ", "abc"): Empty when nothing is left without "%"
// and blanks; Bad for no number, 0 or a negative number; else Ok with the value.
enum class TZoomText { Empty, Bad, Ok };
TZoomText ParseZoomText(const QString& text, int& value);

// True for a file name the CAD layer opens as a drawing: its last three characters are "dwg"
// or "dxf" in any case (a "plan.Dwg" is a drawing, not an image).
bool IsCadDrawingName(const QString& name);

} // namespace rz
