/*
 * Keeps every open drawing in one function-static registry, keyed by integer handles that only
 * count upward. CreateCAD first refuses unreadable formats by extension or by first bytes. It then
 * reads the DXF into a fresh drawing and, only after that succeeds, hands out the drawing handle
 * and one global layer handle per layer. Every other operation looks its handle up through Find
 * and returns false or 0 when it is absent. Failures leave their text in lastError, which later
 * successes do not clear.
 */
#include "cad/cadlib.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <map>
#include <memory>

#include "cad/caddrawing.h"
#include "cad/caddxf.h"

namespace rz {

namespace {

// layerHandles[i] is the global handle of drawing.layers[i], in the same order, so one index
// serves both.
struct OpenDrawing {
    cad::Drawing drawing;
    std::vector<int> layerHandles;
};

struct Library {
    std::map<int, std::unique_ptr<OpenDrawing>> drawings;
    std::map<int, std::pair<int, int>> layers; // layer handle -> drawing handle, layer index
    // Both counters start at 1 so that 0 stays "none", and they never go back, so a released
    // handle is not handed out again.
    int nextHandle = 1;
    int nextLayer = 1;
    QString lastError;
};

// Built on first use and shared by every operation in this file.
Library& lib()
{
    static Library l;
    return l;
}

OpenDrawing* Find(int handle)
{
    const auto it = lib().drawings.find(handle);
    return it == lib().drawings.end() ? nullptr : it->second.get();
}

// Only failures write here, cut to 255 characters.
void Fail(const QString& text)
{
    lib().lastError = text.left(255);
}

// Formats that no reader here takes, by extension (any case) or by the file's first bytes.
QString UnreadableFormat(const QString& path)
{
    // The text after the last dot, lower-cased: "Plan.HPGL2" gives "hpgl2". Extensions are checked
    // before the file is opened.
    const QString ext = QFileInfo(path).suffix().toLower();
    static const QStringList hpgl = {QStringLiteral("plt"), QStringLiteral("hgl"), QStringLiteral("hg"),
                                     QStringLiteral("hpg"), QStringLiteral("plo"), QStringLiteral("hp"),
                                     QStringLiteral("hp1"), QStringLiteral("hpgl2"), QStringLiteral("gl2"),
                                     QStringLiteral("prn"), QStringLiteral("spl")};
    if (ext == QLatin1String("dwg"))
        return QStringLiteral("DWG");
    if (ext == QLatin1String("dgn"))
        return QStringLiteral("DGN");
    if (hpgl.contains(ext))
        return QStringLiteral("HPGL");
    QFile f(path);
    // A file that cannot be opened names no format here; ReadDxfFile then reports its own error.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = f.read(8);
    // A DWG file begins with its version ("AC1015"); a DGN file with its first element header.
    if (head.size() >= 6 && head.startsWith("AC") && head.at(2) >= '1' && head.at(2) <= '9'
        && head.at(3) != '\n' && head.at(3) != '\r')
        return QStringLiteral("DWG");
    if (head.size() >= 4 && (uchar(head[0]) == 0x08 || uchar(head[0]) == 0xC8) && uchar(head[1]) == 0x09
        && uchar(head[2]) == 0xFE && uchar(head[3]) == 0x02)
        return QStringLiteral("DGN");
    return QString();
}

} // namespace

int CreateCAD(QWidget*, const QString& path)
{
    // Catches an empty path, a missing file and a directory before any reading.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Fail(QStringLiteral("\"%1\" 파일을 열 수 없습니다.").arg(path));
        return 0;
    }
    const QString format = UnreadableFormat(path);
    if (!format.isEmpty()) {
        Fail(QStringLiteral("%1 도면은 읽을 수 없습니다 (DXF 도면만 열 수 있습니다): \"%2\".").arg(format, path));
        return 0;
    }
    // The drawing exists before any handle is taken: on a failed read it is freed and neither
    // counter moves.
    auto open = std::make_unique<OpenDrawing>();
    open->drawing.ReserveForFile(QFileInfo(path).size());
    QString error;
    if (!cad::ReadDxfFile(path, open->drawing, error)) {
        Fail(error);
        return 0;
    }
    Library& l = lib();
    // Handles are taken only after a successful read.
    const int handle = l.nextHandle++;
    for (size_t i = 0; i < open->drawing.layers.size(); ++i) {
        const int lh = l.nextLayer++;
        open->layerHandles.push_back(lh);
        l.layers[lh] = {handle, int(i)};
    }
    l.drawings[handle] = std::move(open);
    return handle;
}

bool CloseCAD(int handle)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // Layer handles go first, so the layer map never names a closed drawing; later calls with them
    // return false.
    for (int lh : d->layerHandles)
        lib().layers.erase(lh);
    lib().drawings.erase(handle);
    return true;
}

bool DrawCAD(int handle, QPainter& painter, const QRect& rect, const QColor& background)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    d->drawing.Draw(painter, QRectF(rect.left(), rect.top(), rect.width(), rect.height()), background);
    return true;
}

bool GetExtentsCAD(int handle, TFRect& box)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    const cad::Box b = d->drawing.Extents();
    // An empty drawing gives Top 0 and Bottom 1, a height of -1, yet still returns true.
    if (b.Empty()) {
        box = TFRect{0, 0, 0, -1, 1, 0};
        return true;
    }
    // Top comes from the largest y and Bottom from the smallest, because drawing y runs upwards.
    box.Left = b.x0;
    box.Top = b.y1;
    box.Z1 = d->drawing.z0;
    box.Right = b.x1;
    box.Bottom = b.y0;
    box.Z2 = d->drawing.z1;
    return true;
}

QString GetLastErrorCAD()
{
    return lib().lastError;
}

bool GetIs3dCAD(int handle, int& is3d)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // 1 only when the lowest and highest elevations differ.
    is3d = d->drawing.z0 != d->drawing.z1 ? 1 : 0;
    return true;
}

bool GetPointCAD(int handle, TFPoint&)
{
    return Find(handle) != nullptr; // drawings are shown in plan: the point stays
}

int CADLayerCount(int handle)
{
    OpenDrawing* d = Find(handle);
    return d ? int(d->drawing.layers.size()) : 0;
}

int CADLayer(int handle, int index, QString* name)
{
    OpenDrawing* d = Find(handle);
    // Checked against layerHandles, which holds one entry per layer.
    if (!d || index < 0 || index >= int(d->layerHandles.size()))
        return 0;
    if (name)
        *name = d->drawing.layers[size_t(index)].name;
    return d->layerHandles[size_t(index)];
}

bool CADLayerVisible(int layerHandle, bool visible)
{
    const auto it = lib().layers.find(layerHandle);
    if (it == lib().layers.end())
        return false;
    // The drawing is looked up again in case the layer map outlives it.
    OpenDrawing* d = Find(it->second.first);
    if (!d)
        return false;
    // Takes effect at the next draw: its tile cache compares layer visibility and redraws on any
    // change.
    d->drawing.layers[size_t(it->second.second)].visible = visible;
    return true;
}

bool GetLayerVisibleCAD(int layerHandle, bool& visible)
{
    const auto it = lib().layers.find(layerHandle);
    if (it == lib().layers.end())
        return false;
    OpenDrawing* d = Find(it->second.first);
    if (!d)
        return false;
    visible = d->drawing.layers[size_t(it->second.second)].visible;
    return true;
}

bool SetDefaultColor(int handle, QRgb color)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // The alpha is forced opaque, so 0x00FF0000 becomes opaque red; black (0) switches draws to
    // one colour.
    d->drawing.defaultColor = QColor::fromRgb(color | 0xFF000000u);
    return true;
}

bool SetDrawingBoxCAD(int handle, const TFRect& box)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // The box is built from both corners through Add, so they may come in any order.
    cad::Box b;
    b.Add(box.Left, box.Top);
    b.Add(box.Right, box.Bottom);
    d->drawing.clip = b;
    d->drawing.hasClip = true;
    return true;
}

bool ResetDrawingBoxCAD(int handle)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // The stored box is kept; only the flag is cleared.
    d->drawing.hasClip = false;
    return true;
}

bool GetDrawIncompleteCAD(int handle, int& incomplete)
{
    OpenDrawing* d = Find(handle);
    if (!d)
        return false;
    // Before any draw, this reflects the state the drawing was created with.
    incomplete = d->drawing.LastDraw().incomplete ? 1 : 0;
    return true;
}

int OpenCadDrawingCount()
{
    return int(lib().drawings.size());
}

} // namespace rz
