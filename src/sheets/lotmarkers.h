#pragma once
// Lot markers on map sheets: a small red spiral with a blue label naming the lot, tied to the
// image point of the lot. The register and modify windows place a new marker as a movable layer
// of the viewer and burn it in on apply (its centre in image pixels becomes the lot's xv, yv);
// the modify and view windows draw a stored lot's marker from its xv, yv and burn it at once; a
// lot removed from a register list after it was marked gets its burnt label struck through.
// The stored file is never rewritten: burnt markers change only the image shown.
//
// The paint functions draw into the bitmap a layer is painted on (TLayerPaint::Buffer: the
// view's buffer while on screen, the page itself while burning), so a test can run them on an
// image through the viewer's FlattenLayers.
#include <QPointF>
#include <QString>

namespace rz {

class TDocumentViewer;
class TViewerLayer;
struct TLayerPaint;

// What a marker's label names.
struct TLotLabel {
    QString town;
    QString village;
    bool forest = false;      // 구분 "임야" (산)
    QString juso1;
    QString juso2;            // "" for none
    QString zimokName;        // land-category name; "무" is left out of the label
};

// town + " " + village + " " + n (land) or town + " " + village + " (산) " + n (forest), where n
// is 본번 or 본번-부번, followed by " " + land category unless it is "무".
QString LotLabelText(const TLotLabel& lot);

// Half sizes of the spiral are those of the layer: 64 x 64 image pixels at creation.
inline constexpr int kMarkerHalfSize = 32;
// Length of the strike line of a removed lot's label: land and forest labels differ in width.
inline constexpr int kStrikeLand = 130;
inline constexpr int kStrikeForest = 150;

// Draws the spiral around (cx, cy) with half sizes hw, hh and the label with its top-left corner
// at (cx + 12, cy - 5) (truncated to whole pixels when truncateLabel) into the buffer.
void DrawLotFigure(TLayerPaint& paint, double cx, double cy, double hw, double hh,
                   const QString& label, bool truncateLabel);

// A positioned, scaled layer of 64 x 64 image pixels around the image point in the middle of
// the view, receiving mouse presses (the viewer's LayerMouseDown selects it). The caller sets its
// paint handler.
TViewerLayer* CreateMarkerLayer(TDocumentViewer* view);

// Paint of a marker being placed: the figure at the layer's centre; returns that centre
// truncated, in the buffer's pixels (view pixels on screen, image pixels while burning).
QPoint PaintLotMarker(TViewerLayer& layer, TLayerPaint& paint, const QString& label);
// Paint of a stored lot's marker: the figure around (xv, yv) of the buffer, half sizes from the
// layer. Lands on the lot only while burning, so callers burn the layer at once.
void PaintStoredLotMarker(TViewerLayer& layer, TLayerPaint& paint, int xv, int yv,
                          const QString& label);
// Paint of a removed lot's strike: an opaque red line one pixel wide from (xv, yv) to
// (xv + 130, yv) for land, (xv + 150, yv) for forest, end point included.
void StrikeLotLabel(TLayerPaint& paint, int xv, int yv, bool forest);

// Burns a stored lot's marker into the page shown: a marker layer painted at (xv, yv), selected
// and burnt at once (FlattenLayers).
void BurnStoredLotMarker(TDocumentViewer* view, int xv, int yv, const QString& label);
// Burns the strike of a removed lot's label at once.
void BurnLotStrike(TDocumentViewer* view, int xv, int yv, bool forest);

} // namespace rz
