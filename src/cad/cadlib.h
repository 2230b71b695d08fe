#pragma once
// The CAD drawing library of the CAD views: the thirteen operations the views need, behind
// integer handles. A handle names one open drawing; 0 means no drawing. A released handle is
// never handed out again, and every operation given a released or unknown handle does nothing
// and returns false (or 0). Layer handles name one layer of one open drawing and die with it.
//
// DXF files (ASCII and binary) are read; DWG, DGN and HPGL files are not: their open fails with
// handle 0 and GetLastErrorCAD() names the format. Every failed open leaves its reason there.
//
// Drawing: the drawing's extents are fitted into the given rectangle, each axis on its own scale.
// The default colour (SetDefaultColor): black (0) draws the whole drawing in one colour, the one
// that stands out against the background (white on the black screen, black on paper); any other
// colour keeps the drawing's colours and draws the colourless entities in it, again in the
// contrasting colour where it would vanish against the background. A new drawing starts in black.
//
// Everything runs on the window thread.
#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace rz {

// A point of three 32-bit floats.
struct TFPoint {
    float X = 0, Y = 0, Z = 0;
};

// A box of six 32-bit floats: the extents read Left, Top, Z1, Right, Bottom, Z2 (Top > Bottom:
// drawing coordinates run upwards). An empty drawing's extents are 0, 0, 0, -1, 1, 0: a height
// of -1, which the views take as "nothing to draw".
struct TFRect {
    float Left = 0, Top = 0, Z1 = 0, Right = 0, Bottom = 0, Z2 = 0;
};

// Opens the drawing file (native path); the handle, or 0 when it cannot be opened.
int CreateCAD(QWidget* window, const QString& path);
// Releases the drawing. False for a handle that is not open.
bool CloseCAD(int handle);
// Draws the whole drawing fitted into `rect` of the painter's device, against `background`
// (the paint box's colour, white for paper).
bool DrawCAD(int handle, QPainter& painter, const QRect& rect, const QColor& background = Qt::black);
bool GetExtentsCAD(int handle, TFRect& box);
// The text of the last error, at most 255 characters.
QString GetLastErrorCAD();
// is3d := 1 for a 3D drawing (elevations that differ), else 0.
bool GetIs3dCAD(int handle, int& is3d);
// Turns the point by the drawing's current view (the plan view: it stays as it is).
bool GetPointCAD(int handle, TFPoint& point);
int CADLayerCount(int handle);
// The layer handle of layer `index` (from 0) and its name; 0 when there is no such layer.
int CADLayer(int handle, int index, QString* name);
// Shows (true) or hides a layer in later draws.
bool CADLayerVisible(int layerHandle, bool visible);
bool SetDefaultColor(int handle, QRgb color);
// Later draws show only the part of the drawing inside the box (X1 Y1 .. X2 Y2, any order).
bool SetDrawingBoxCAD(int handle, const TFRect& box);
bool ResetDrawingBoxCAD(int handle);

// Number of drawings open (tests check that views release theirs).
int OpenCadDrawingCount();

} // namespace rz
