#pragma once
// The drawing model of the CAD views: what a DXF reader hands over (layers, blocks, lines,
// polylines, arcs, circles, texts, points, inserts of blocks) kept in compact arrays, a packed
// spatial index over the top-level entities, and the painter that draws the part of the drawing
// a view shows. The reader (caddxf.cpp) is the only code that knows the DXF library, so that the
// library can be changed without touching the model or the views.
//
// Coordinates are the drawing's own (y up). Arcs, circles and bulged polyline segments are kept
// as arcs and turned into short segments only when drawn, as fine as their size on the page needs.
// An entity smaller than a device pixel is drawn as one pixel; a text lower than two pixels is
// drawn as its insertion point, so that a whole large drawing paints in a few milliseconds.
#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <vector>

class QPainter;

namespace rz::cad {

struct Box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1; // empty while x1 < x0
    bool Empty() const { return x1 < x0 || y1 < y0; }
    void Add(double x, double y);
    void Add(const Box& b);
    bool Intersects(const Box& b) const { return !(b.x0 > x1 || b.x1 < x0 || b.y0 > y1 || b.y1 < y0); }
};

enum class EntityKind : uint8_t { Line, Polyline, Arc, Text, Insert, Point };

// One entity: its kind, layer, colour (AutoCAD colour index: 0 by block, 256 by layer) and
// bounding box; `data` points into the kind's array. A line needs no array: its ends are the
// box's corners, `flags` bit 0 telling which diagonal it is.
struct Entity {
    EntityKind kind = EntityKind::Line;
    uint8_t flags = 0;
    uint16_t layer = 0;
    int16_t color = 256;
    float bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    uint32_t data = 0;
    uint32_t count = 0;
};

constexpr uint8_t kLineFalling = 1; // the line runs from (x0, y1) to (x1, y0)
constexpr uint8_t kClosed = 2;      // polyline: the last vertex joins the first

struct Vertex {
    float x, y;
    float bulge; // DXF bulge of the segment that starts here (0: straight)
};

struct Arc {
    double cx, cy, r;
    double a0, a1;    // degrees, counter-clockwise from a0 to a1; a full circle 0..360
    double ratio = 1; // minor / major axis (ellipses)
    double rot = 0;   // direction of the major axis, degrees
};

struct Text {
    QString text;
    double x, y, height, rotation, widthFactor;
    uint8_t hjust = 0, vjust = 0; // DXF 72 and 73
};

struct Insert {
    int block = -1;
    QTransform m;                 // block coordinates to drawing coordinates
    int cols = 1, rows = 1;
    // Steps between the columns and the rows of an array insert, in drawing coordinates.
    double colDx = 0, colDy = 0, rowDx = 0, rowDy = 0;
};

struct Layer {
    QString name;
    int color = 7;        // colour index, positive
    bool visible = true;  // drawn (layers switched off or frozen in the file start hidden)
};

struct Block {
    QString name;
    std::vector<Entity> entities;
    Box box;
    int state = 0; // 0 not measured, 1 being measured (a block inserting itself), 2 measured
};

class Drawing {
public:
    std::vector<Layer> layers;
    std::vector<Block> blocks;
    std::vector<Entity> entities; // the drawing's own entities, in file order
    std::vector<Vertex> vertices;
    std::vector<Arc> arcs;
    std::vector<Text> texts;
    std::vector<Insert> inserts;
    double z0 = 0, z1 = 0;        // range of the elevations read (a 3D drawing has z0 != z1)

    // Extents of everything drawn, layers hidden or not (empty for an empty drawing).
    Box Extents() const { return extents_; }

    // Building (the reader): each call appends one entity to `into` (the drawing's entities or
    // a block's) with its box.
    void AddLine(std::vector<Entity>& into, int layer, int color, double x0, double y0, double x1, double y1);
    void AddPoint(std::vector<Entity>& into, int layer, int color, double x, double y);
    void AddPolyline(std::vector<Entity>& into, int layer, int color, const std::vector<Vertex>& pts, bool closed);
    void AddArc(std::vector<Entity>& into, int layer, int color, const Arc& arc);
    void AddText(std::vector<Entity>& into, int layer, int color, Text text);
    void AddInsert(std::vector<Entity>& into, int layer, int color, const Insert& insert);
    void NoteZ(double z);
    // Boxes of blocks and inserts, the extents, then the spatial index. Called once at the end.
    void Finish();

    // Colours: `defaultColor` black draws every entity in one colour, the contrast of the
    // background; any other colour draws the entities in their own colours and the colourless
    // ones (index 7, by block outside a block) in it, or in the contrast of the background where
    // it would vanish against it.
    QColor defaultColor = Qt::black;
    // Only the part of the drawing inside the box is drawn while set.
    bool hasClip = false;
    Box clip;

    // Draws the drawing into `target` (device pixels): the extents fill the rectangle, each
    // axis on its own scale (a stretched rectangle stretches the drawing).
    void Draw(QPainter& painter, const QRectF& target, const QColor& background) const;

    // Indexes of the top-level entities whose boxes meet `box` (in file order).
    std::vector<uint32_t> Query(const Box& box) const;

    // Memory held by the model, in bytes (approximate; the benchmark reports it).
    size_t MemoryBytes() const;

private:
    struct Node {
        float x0, y0, x1, y1;
        uint32_t first, count; // children: nodes of the level below, or entities at the leaves
    };
    Box EntityBox(const Entity& e) const;
    Box MeasureBlock(int b);
    void BuildIndex();

    Box extents_;
    bool zSeen_ = false;
    int layer0_ = -1; // layer "0": block entities on it take the insert's layer
    std::vector<uint32_t> order_;           // entity indexes in index order
    std::vector<std::vector<Node>> levels_; // levels_[0]: leaves over order_
};

// RGB of an AutoCAD colour index 1..255 (7 is white here; the painter decides what 7 shows).
QColor AciColor(int index);

} // namespace rz::cad
