#pragma once
// The CAD drawing library of the CAD views: the thirteen operations the views need, behind
// integer handles. A handle names one open drawing; 0 means no drawing. A released handle is
// never handed out again, and every operation given a released or unknown handle does nothing
// and returns false (or 0). Layer handles name one layer of one open drawing and die with it.
//
// DXF files (ASCII and binary) are read; DWG, DGN and HPGL files are not: their open fails with
// handle 0 and GetLastErrorCAD() names the format. Every failed open leaves its reason there.
//
// Drawing: one work budget per draw, in proportion to what the drawing holds (cad::DrawBudget): a
// drawing beyond it draws what fits and GetDrawIncompleteCAD says so; so it does of blocks nested
// deeper than a draw goes (cad::kMaxInsertDepth), which are drawn to that depth. The drawing's
// extents (those of what is drawn) are fitted into the given rectangle, each axis on its own scale.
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

// A point of three doubles. (Points and boxes are double precision, not the 32-bit floats of
// older drawing libraries: a float keeps about seven digits, a few centimetres at national grid
// coordinates.)
struct TFPoint {
    double X = 0, Y = 0, Z = 0;
};

// A box of six doubles: the extents read Left, Top, Z1, Right, Bottom, Z2 (Top > Bottom:
// drawing coordinates run upwards). An empty drawing's extents are 0, 0, 0, -1, 1, 0: a height
// of -1, which the views take as "nothing to draw".
struct TFRect {
    double Left = 0, Top = 0, Z1 = 0, Right = 0, Bottom = 0, Z2 = 0;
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
// Shows (true) or hides a layer in later draws. Layers switched off or frozen in the file start
// hidden.
bool CADLayerVisible(int layerHandle, bool visible);
// visible := whether the layer is drawn now. False for a layer handle that is not open.
bool GetLayerVisibleCAD(int layerHandle, bool& visible);
bool SetDefaultColor(int handle, QRgb color);
// Later draws show only the part of the drawing inside the box (X1 Y1 .. X2 Y2, any order).
bool SetDrawingBoxCAD(int handle, const TFRect& box);
bool ResetDrawingBoxCAD(int handle);
// incomplete := 1 when the last DrawCAD stopped at the work budget of one draw (a drawing too
// large to draw whole: what fitted was drawn) or left out what blocks hold deeper than a draw
// goes, else 0. Before the first draw: 1 when every draw leaves some out (blocks inserted by the
// drawing that draw only deeper), as for a drawing that is empty for that alone.
bool GetDrawIncompleteCAD(int handle, int& incomplete);

// Number of drawings open (tests check that views release theirs).
int OpenCadDrawingCount();

} // namespace rz
