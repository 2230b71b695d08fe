#pragma once
// The drawing model of the CAD views: what a DXF reader hands over (layers, blocks, lines,
// polylines, arcs, circles, ellipses, solids, hatches, splines, texts, points, inserts of
// blocks) kept in compact arrays, a packed spatial index over the top-level entities, and the
// painter that draws the part of the drawing a view shows. The reader (caddxf.cpp) is the only
// code that knows the file format, so that it can be changed without touching the model or the
// views.
//
// Coordinates are the drawing's own (y up) and double precision from the reader to the pixel:
// national grid coordinates (x about 200,000, y about 450,000 metres) keep their millimetres.
// Arcs, circles, bulged polyline segments and splines are kept as curves and turned into short
// segments only when drawn, as fine as their size on the page needs.
//
// Drawing has one work budget per paint (primitives drawn, block copies expanded): a drawing that
// reaches it is drawn as far as the budget goes and the draw reports itself incomplete. Blocks
// are drawn kMaxInsertDepth inserts deep: a draw that leaves out what lies deeper says so alike,
// and the extents are those of what is drawn. Entities
// smaller than a device pixel are drawn as one pixel, texts lower than two pixels as their
// insertion point, so that a whole large drawing paints in a few milliseconds.
#include <QColor>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cad/cadlinetype.h"

class QPainter;

namespace rz::cad {

// The work of the tables of layer and block names (the drawing's and the reader's) on this
// thread: every name hashed for a lookup and every name compared on the way to it. As names are
// found by hash, about two a lookup whatever the number of names. Never reset; the tests of many
// names read its growth.
inline thread_local uint64_t nameProbes = 0;

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return ++nameProbes, std::hash<std::string_view>{}(s); }
    size_t operator()(const QString& s) const { return ++nameProbes, qHash(s); }
};
struct NameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return ++nameProbes, a == b; }
    bool operator()(const QString& a, const QString& b) const { return ++nameProbes, a == b; }
};

struct Point {
    double x = 0, y = 0;
};

struct Box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1; // empty while x1 < x0
    bool Empty() const { return x1 < x0 || y1 < y0; }
    void Add(double x, double y);
    void Add(const Box& b);
    bool Intersects(const Box& b) const { return !(b.x0 > x1 || b.x1 < x0 || b.y0 > y1 || b.y1 < y0); }
};

enum class EntityKind : uint8_t { Line, Polyline, Arc, Text, Insert, Point, Solid, Hatch, Spline };

// One entity: its kind, layer, colour (AutoCAD colour index: 0 by block, 256 by layer) and
// bounding box; `data` points into the kind's array. A line needs no array: its ends are the
// box's corners, `flags` telling which diagonal it is and which end it starts at (LineEnds).
// `style` is its linetype and linetype scale (Drawing::lineStyles; 0: by layer at scale 1).
struct Entity {
    EntityKind kind = EntityKind::Line;
    uint8_t flags = 0;
    uint16_t layer = 0;
    int16_t color = 256;
    uint16_t style = 0;
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    uint32_t data = 0;
    uint32_t count = 0;
};

constexpr uint8_t kLineFalling = 1; // the line lies from (x0, y1) to (x1, y0)
constexpr uint8_t kClosed = 2;      // polyline: the last vertex joins the first
constexpr uint8_t kBulged = 4;      // polyline: three numbers a vertex (x, y, bulge), else two
constexpr uint8_t kLinetypeRunsOn = 8; // polyline: its linetype runs on across the vertices, else
                                       // it starts again at each
constexpr uint8_t kLineBackward = 16; // line: it starts at the right end of its diagonal (a
                                      // vertical one at its top), where its linetype is laid from

// A line's start and end, as the file gave them.
struct LineEnds {
    Point start, end;
    explicit LineEnds(const Entity& e)
    {
        const bool falling = e.flags & kLineFalling;
        start = {e.bx0, falling ? e.by1 : e.by0};
        end = {e.bx1, falling ? e.by0 : e.by1};
        if (e.flags & kLineBackward)
            std::swap(start, end);
    }
};

// The linetype of an entity or a layer: an index into Drawing::linetypes, or one of these.
constexpr int kByLayer = -1, kByBlock = -2, kContinuous = -3;

// A linetype of the file: its name as written and its pattern (none: continuous; a name that
// the file uses but never defines stays continuous).
struct Linetype {
    QString name;
    DashPattern pattern;
};

// An entity's linetype (a Linetype's index, kByLayer, kByBlock or kContinuous) and its own
// linetype scale (group 48); the drawing's scale ($LTSCALE) multiplies it.
struct LineStyle {
    int linetype = kByLayer;
    double scale = 1;
};

struct Vertex {
    double x = 0, y = 0;
    double bulge = 0; // DXF bulge of the segment that starts here (0: straight)
};

struct Arc {
    double cx = 0, cy = 0, r = 0;
    double a0 = 0, a1 = 360; // degrees, counter-clockwise from a0 to a1; a full circle 0..360
    double ratio = 1;        // minor / major axis (ellipses)
    double rot = 0;          // direction of the major axis, degrees
};

// A colour change inside a multi-line text: from character `from` of the plain text on, up to
// the next run, the characters take the colour index `aci` (0 by block, 256 by layer, 1..255)
// or, when `isRgb`, the true colour `rgb`.
struct ColorRun {
    int from = 0;
    int aci = 256;
    bool isRgb = false;
    QRgb rgb = 0;
};

// A single-line text (TEXT, ATTRIB) or a multi-line text (MTEXT, `attach` 1..9).
//
// TEXT: (x, y) is the first alignment point (groups 10/20), (ax, ay) the second (11/21, given
// when `hasSecond`). hjust (72): 0 left, 1 centre, 2 right, 3 aligned, 4 middle, 5 fit; vjust
// (73, ATTRIB 74): 0 baseline, 1 bottom, 2 middle, 3 top. Left on the baseline sits at the
// first point; aligned and fit run from the first point to the second (aligned scales the
// height with the width, fit the width only); every other alignment puts its point of the text
// on the second point (on the first when the file gave no second one).
//
// MTEXT: (x, y) is the insertion point, attach 1..9 the attachment (top, middle, bottom rows of
// left, centre, right); `text` holds its lines separated by '\n' and `runs` its inline colours
// (AddMText makes both from the file's formatted text).
struct Text {
    QString text;
    double x = 0, y = 0;
    double ax = 0, ay = 0;
    bool hasSecond = false;
    double height = 0, rotation = 0, widthFactor = 1;
    uint8_t hjust = 0, vjust = 0; // TEXT: DXF 72 and 73
    uint8_t attach = 0;           // MTEXT: 71, 1..9; 0 for a single-line text
    bool mirrored = false;        // seen from below: its up is to the right of its direction
    std::vector<ColorRun> runs;
};

struct Insert {
    int block = -1;
    QTransform m;                 // block coordinates to drawing coordinates
    int cols = 1, rows = 1;
    // Steps between the columns and the rows of an array insert, in drawing coordinates.
    double colDx = 0, colDy = 0, rowDx = 0, rowDy = 0;
};

// A B-spline: degree, knots, control points with their weights (none: all 1) and fit points.
// Drawn as the curve of its control points and knots; one with fit points only is drawn as the
// cubic curve through them (AddSpline works out its control points, with the file's end
// tangents when given). Knots that do not fit the control points are replaced by a clamped
// uniform vector.
struct Spline {
    int degree = 3;
    std::vector<double> knots;
    std::vector<Point> control;
    std::vector<double> weights;
    std::vector<Point> fit;
    bool hasStartTangent = false, hasEndTangent = false;
    Point startTangent, endTangent; // groups 12/22 and 13/23 (directions)
    bool closed = false;            // flag 1
};

// One edge of a hatch's edge loop: a line from (x0, y0) to (x1, y1); a circular arc about
// (cx, cy) of radius r from a0 to a1 degrees, counter-clockwise when `ccw` (else the angles are
// taken clockwise, as the file has them); an elliptic arc about (cx, cy) with its major axis end
// (mx, my) relative to the centre, `ratio` minor/major, from angle a0 to a1 degrees (true angles
// from the major axis, taken as the circular arc's are); or a spline.
struct HatchEdge {
    enum Kind : uint8_t { Line = 1, CircularArc = 2, EllipticArc = 3, SplineEdge = 4 } kind = Line;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double cx = 0, cy = 0, r = 0, mx = 0, my = 0, ratio = 1, a0 = 0, a1 = 0;
    bool ccw = true;
    Spline spline;
};

// The ellipse (a circle for a circular arc) that a hatch's arc or ellipse edge lies on, and the
// part of it the edge runs over: from parameter p0 (radians) through span (negative: clockwise).
// A clockwise edge is stored with the angles of its mirror image; an ellipse edge's angles are
// true angles, turned into the ellipse's parameters here.
struct HatchEdgeArc {
    double r = 0, ratio = 1, rot = 0, p0 = 0, span = 0;
};
HatchEdgeArc ArcOfHatchEdge(const HatchEdge& e);

// Centre, radius, start angle and sweep (radians, signed) of a bulged segment from a to b; false
// for a segment without length or an arc that is no number.
struct BulgeArc {
    double cx, cy, r, a0, sweep;
};
bool BulgeToArc(double ax, double ay, double bx, double by, double bulge, BulgeArc& out);

// Puts entity numbers (each below `total`, none twice) back into file order: through a bit per
// entity when there are more than `bitsAbove` of them, else by sorting.
void IntoFileOrder(std::vector<uint32_t>& found, size_t total, size_t bitsAbove);

// The numbers of a hatch pattern's lines (k steps of `spacing` from the base point) within the
// reach [lo, hi] across them: false when there is no such line to draw one by one, as when there
// are more than `most` of them or their numbers lie beyond the integers a double holds.
bool PatternLineNumbers(double lo, double hi, double spacing, long long most, long long& first, long long& last);

// A boundary loop: a polyline with bulges (boundary type flag 2) or a list of edges.
struct HatchLoop {
    bool isPolyline = false;
    std::vector<Vertex> polyline; // closed: the last vertex joins the first
    std::vector<HatchEdge> edges;
};

// One line of a hatch pattern, as the HATCH entity lists it (already scaled and turned by the
// pattern's scale and angle): lines at `angle` degrees through the base point, the next line of
// the family offset by (dx, dy); dashes > 0 drawn, < 0 gaps, 0 dots; no dashes: continuous.
struct HatchPatternLine {
    double angle = 0;
    double bx = 0, by = 0;
    double dx = 0, dy = 0;
    std::vector<double> dashes;
};

// A hatch: its area is what the loops enclose (odd parity: a loop inside a loop is a hole);
// `solid` fills it in the entity's colour, pattern lines are drawn clipped to it.
struct Hatch {
    bool solid = false;
    std::vector<HatchLoop> loops;
    std::vector<HatchPatternLine> pattern;
};

// How the drawing keeps a hatch's loop: a run of its shared arrays. A polyline's vertices are
// in `coords` from `data` on (as a polyline's, bulges when kBulged); an edge loop's edges have
// their kinds in `hatchEdgeKinds` from `firstEdge` on, their numbers in `hatchNumbers` from
// `data` on (a line 4: x0 y0 x1 y1; a circular arc 5: cx cy r a0 a1; an elliptic arc 7: cx cy
// mx my ratio a0 a1) and their splines in `hatchSplines` from `firstSpline` on.
struct HatchLoopRun {
    bool isPolyline = false;
    uint8_t flags = 0; // kBulged
    uint32_t count = 0; // vertices or edges
    uint64_t data = 0;
    uint64_t firstEdge = 0;
    uint32_t firstSpline = 0;
};
constexpr uint8_t kEdgeKind = 0x07, kEdgeCcw = 0x08; // of a kind in hatchEdgeKinds

// How the drawing keeps a hatch: its loops in `hatchLoops`, its pattern lines (a few) here.
struct KeptHatch {
    bool solid = false;
    uint32_t firstLoop = 0, loops = 0;
    std::vector<HatchPatternLine> pattern;
};

struct Layer {
    QString name;
    int color = 7;        // colour index, positive
    bool off = false;     // switched off in the file (negative colour)
    bool frozen = false;  // frozen in the file (flag 1)
    bool visible = true;  // drawn; a layer off or frozen in the file starts hidden
    int linetype = kContinuous; // an index into Drawing::linetypes, or kContinuous
};

struct Block {
    QString name;
    std::vector<Entity> entities;
    Box box; // of what an insert of it draws, as deep as a draw goes (Finish)
    bool draws = false; // something, at some depth however deep (Finish)
};

// The work of one draw: primitives (segments, pixels, fills, texts) and block copies expanded,
// and whether it left something out: the budget stopped it before the end, or inserts in view
// hold more than it draws kMaxInsertDepth deep.
struct DrawStats {
    size_t primitives = 0;
    size_t insertCells = 0;
    bool incomplete = false;
};

// The budget of one draw, in proportion to what the drawing holds: kWorkPerItem primitives and
// kCellsPerItem block copies for each entity (of the drawing and of its blocks) and polyline
// vertex, never less than the floor nor more than the cap. A drawing within it is drawn whole at
// any zoom; arrays of blocks inserting blocks stop at it, a small file's in about a tenth of a
// second, the largest in a fraction of a second and a few MB.
constexpr size_t kWorkPerItem = 512; // an item takes some 50 to 100 bytes of a file
constexpr size_t kCellsPerItem = 64;
constexpr size_t kMinPrimitivesPerDraw = 1'000'000;
constexpr size_t kMinInsertCellsPerDraw = 100'000;
constexpr size_t kMaxPrimitivesPerDraw = 8'000'000;
constexpr size_t kMaxInsertCellsPerDraw = 1'000'000;

struct DrawBudget {
    size_t primitives = kMinPrimitivesPerDraw;
    size_t insertCells = kMinInsertCellsPerDraw;
};
constexpr int kMaxInsertDepth = 16;
constexpr int kMaxLayers = 65535;
constexpr int kMaxLinetypes = 65535;
constexpr size_t kMaxLineStyles = 65535;

class Drawing {
public:
    std::vector<Layer> layers;
    std::vector<Block> blocks;
    std::vector<Entity> entities; // the drawing's own entities, in file order
    // The vertices of polylines and solids, one array for all: an entity's start at `data`
    // (in numbers), x and y of each vertex, its bulge too when the polyline is kBulged.
    std::vector<double> coords;
    std::vector<Arc> arcs;
    std::vector<Text> texts;
    std::vector<Insert> inserts;
    std::vector<KeptHatch> hatches;
    std::vector<HatchLoopRun> hatchLoops;
    std::vector<uint8_t> hatchEdgeKinds;
    std::vector<double> hatchNumbers;
    std::vector<Spline> hatchSplines;
    std::vector<Spline> splines;
    double z0 = 0, z1 = 0;        // range of the elevations read (a 3D drawing has z0 != z1)
    // Linetypes, the entities' linetype styles (style 0: by layer at scale 1) and the drawing's
    // linetype scale.
    std::vector<Linetype> linetypes;
    std::vector<LineStyle> lineStyles{LineStyle{}};
    double linetypeScale = 1;

    // Extents of everything drawn, layers hidden or not (empty for an empty drawing).
    Box Extents() const { return extents_; }

    // Before building from a file of `bytes` bytes: room for as many entities as it can hold,
    // taken from the system in large pages where it offers them, so that millions of entities
    // are neither copied as their array grows nor met page by page. Only what is filled is used.
    void ReserveForFile(int64_t bytes);

    // Building (the reader). Layers: the file's colour (negative: switched off) and flags
    // (bit 0: frozen); a name already there returns its index; beyond kMaxLayers layers, 0.
    // Names are looked up by hash, exactly as written (a file may hold any number of them).
    int AddLayer(const QString& name, int color, int flags = 0);
    int FindLayer(const QString& name) const; // -1 when there is none
    // A block to fill (blocks[index].entities); a name already there returns its index.
    int AddBlock(const QString& name);
    int FindBlock(const QString& name) const; // -1 when there is none
    // A linetype (no look-up: the reader finds names); its index, or kContinuous beyond
    // kMaxLinetypes.
    int AddLinetype(const QString& name, DashPattern pattern);
    // The style of a linetype at a scale, shared by the entities that have it (found by hash);
    // beyond kMaxLineStyles styles, 0.
    uint16_t LineStyleOf(int linetype, double scale);
    // The linetype an entity is drawn with on `layer` (its own, or by block inside an insert whose
    // linetype is `byBlock`): an index into linetypes, or kContinuous.
    int LinetypeOf(const Entity& e, int layer, int byBlock) const;

    // Each call appends one entity to `into` (the drawing's entities or a block's) with its
    // box. Entities with coordinates that are not finite numbers are left out.
    void AddLine(std::vector<Entity>& into, int layer, int color, double x0, double y0, double x1, double y1);
    void AddPoint(std::vector<Entity>& into, int layer, int color, double x, double y);
    void AddPolyline(std::vector<Entity>& into, int layer, int color, const std::vector<Vertex>& pts, bool closed);
    // The same for vertices already written to the end of `coords` from `from` on (a reader
    // writes them there as it meets them, so that a polyline of millions of vertices is never
    // held twice); left out, they are taken off again.
    void AddPolylineAt(std::vector<Entity>& into, int layer, int color, size_t from, bool bulged, bool closed);
    // Vertex i of a polyline or solid.
    Vertex VertexAt(const Entity& e, uint32_t i) const
    {
        const double* v = coords.data() + e.data + size_t(i) * ((e.flags & kBulged) ? 3 : 2);
        return {v[0], v[1], (e.flags & kBulged) ? v[2] : 0.0};
    }
    void AddArc(std::vector<Entity>& into, int layer, int color, const Arc& arc);
    // A filled SOLID or TRACE: its four corners in the file's order (10, 11, 12, 13), which
    // runs crosswise (the outline is 1, 2, 4, 3); a triangle repeats its third corner.
    void AddSolid(std::vector<Entity>& into, int layer, int color, const Point (&corners)[4]);
    void AddHatch(std::vector<Entity>& into, int layer, int color, Hatch hatch);
    // The same a piece at a time, for a hatch of millions of edges that is never held whole
    // outside the drawing's arrays: BeginHatch, its loops (a polyline, or edges between
    // BeginHatchEdges and EndHatchEdges) and pattern lines, then EndHatch, or DropHatch to take
    // back what was added. Edges and loops with nothing to draw are left out as AddHatch does.
    void BeginHatch(bool solid);
    void AddHatchPolyline(const std::vector<Vertex>& loop);
    void BeginHatchEdges();
    void AddHatchEdge(const HatchEdge& edge);
    void EndHatchEdges();
    void AddHatchPattern(HatchPatternLine line);
    void EndHatch(std::vector<Entity>& into, int layer, int color);
    void DropHatch();
    // Calls f(const HatchEdge&, const Spline* spline) for each edge of an edge loop, in order
    // (`spline` is the edge's curve for a spline edge, else null).
    template <class F>
    void ForEachHatchEdge(const HatchLoopRun& loop, F&& f) const;
    // A kept hatch as the builder's Hatch again (a copy: for reading it back).
    Hatch HatchAt(uint32_t index) const;
    void AddSpline(std::vector<Entity>& into, int layer, int color, Spline spline);
    void AddText(std::vector<Entity>& into, int layer, int color, Text text);
    // An MTEXT: `text.text` is its content with the formatting codes still in it (the file's
    // escapes such as \U+XXXX already decoded): \P breaks the line, \C and \c set the colour
    // (runs), the other codes are dropped, stacked fractions become a/b.
    void AddMText(std::vector<Entity>& into, int layer, int color, Text text);
    void AddInsert(std::vector<Entity>& into, int layer, int color, const Insert& insert);
    void NoteZ(double z);
    // Boxes of blocks and inserts, the extents, then the spatial index. Called once at the end.
    // An insert is measured by what a draw of it draws, to the draw's depth of inserts: the
    // points of its block's entities (and of the blocks they insert) through the transforms
    // of the inserts down to them, so that a nest of turned blocks measures as what it shows.
    // Within a work budget of a draw's size; beyond it, by the circles round the blocks.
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
    // The work of the last draw, and the budget of each (set by Finish). Before the first draw,
    // whether every draw leaves something out: inserts of the drawing's own that draw nothing
    // within the depth of inserts though their blocks hold something deeper (such an insert has
    // no place and no box; a draw says so whatever it shows while its layer is shown).
    const DrawStats& LastDraw() const { return last_; }
    const DrawBudget& Budget() const { return budget_; }

    // Indexes of the top-level entities whose boxes meet `box` (in file order).
    std::vector<uint32_t> Query(const Box& box) const;

    // Memory held by the model, in bytes (approximate; the benchmark reports it).
    size_t MemoryBytes() const;

private:
    static constexpr uint32_t kNodeSize = 16; // entries of a leaf, nodes of an inner node
    // From this many top-level entities on, a screen paint walks the index down to pixel size
    // (smaller drawings are drawn entity by entity, in file order, in a few milliseconds).
    static constexpr size_t kIndexWalkFrom = 20000;
    struct Node {
        double x0, y0, x1, y1;
        uint32_t first, count; // children: nodes of the level below, or entities at the leaves
    };
    void BuildIndex();

    std::unordered_map<QString, int, NameHash, NameEqual> layerByName_, blockByName_; // indexes into layers and blocks
    QHash<QPair<int, quint64>, int> styleByKey_;     // linetype and scale's bits: index into lineStyles

    Box extents_;
    bool zSeen_ = false;
    // The layers of the drawing's own inserts that draw only deeper than a draw goes (Finish).
    std::vector<uint16_t> deepOnlyLayers_;
    // Sets Block::draws of every block.
    void MarkBlocksThatDraw();
    // Whether a draw with the layers as they are now leaves out an insert drawn only too deep.
    bool DeepOnlyShown() const;
    size_t vertexCount_ = 0; // of polylines and solids, for the budget
    // The index's entries in index order: each entity's box in floats relative to the extents'
    // lower left corner (moved outwards by more than their rounding), its layer, colour, whether
    // it is a line (which diagonal) and its place in `entities`. The painter of a large drawing
    // reads these when much of it is in view: the specks that one pixel covers are then met side
    // by side, without a look at the entities themselves.
    struct Slot {
        float x0, y0, x1, y1;
        uint32_t entity;
        uint16_t layer;
        uint16_t look; // colour index 0..256 (kOtherColour: any other), kLine, kFalling
        static constexpr uint16_t kColour = 0x1FF, kOtherColour = 257, kLine = 0x200, kFalling = 0x400;
    };
    std::vector<Slot> slots_;
    std::vector<std::vector<Node>> levels_; // levels_[0]: leaves over slots_
    DrawBudget budget_;
    // The hatch being built (BeginHatch .. EndHatch): where its arrays began, its box.
    struct HatchBuild {
        bool open = false;
        KeptHatch hatch;
        size_t loops = 0, coords = 0, kinds = 0, numbers = 0, splines = 0;
        Box box;
        HatchLoopRun loop; // the edge loop being built
    };
    HatchBuild build_;
    mutable DrawStats last_;
    // The last picture drawn on a screen, and what it was drawn for.
    struct Cache;
    mutable std::shared_ptr<Cache> cache_;
};

template <class F>
void Drawing::ForEachHatchEdge(const HatchLoopRun& loop, F&& f) const
{
    const double* v = hatchNumbers.data() + loop.data;
    const Spline* spline = hatchSplines.data() + loop.firstSpline;
    for (uint32_t i = 0; i < loop.count; ++i) {
        const uint8_t k = hatchEdgeKinds[size_t(loop.firstEdge + i)];
        HatchEdge e;
        e.kind = HatchEdge::Kind(k & kEdgeKind);
        e.ccw = k & kEdgeCcw;
        const Spline* s = nullptr;
        switch (e.kind) {
        case HatchEdge::Line:
            e.x0 = v[0], e.y0 = v[1], e.x1 = v[2], e.y1 = v[3];
            v += 4;
            break;
        case HatchEdge::CircularArc:
            e.cx = v[0], e.cy = v[1], e.r = v[2], e.a0 = v[3], e.a1 = v[4];
            v += 5;
            break;
        case HatchEdge::EllipticArc:
            e.cx = v[0], e.cy = v[1], e.mx = v[2], e.my = v[3], e.ratio = v[4], e.a0 = v[5], e.a1 = v[6];
            v += 7;
            break;
        case HatchEdge::SplineEdge:
            s = spline++;
            break;
        }
        f(static_cast<const HatchEdge&>(e), s);
    }
}

// RGB of an AutoCAD colour index 1..255 (7 is white here; the painter decides what 7 shows).
QColor AciColor(int index);

// Points of the spline's curve in drawing coordinates, `n` + 1 of them evenly spaced in its
// parameter (de Boor's algorithm on the homogeneous control points; fewer for a curve of a high
// degree, see SplinePointSteps). Empty for a spline with nothing to draw.
std::vector<Point> SplinePoints(const Spline& s, int n);
// The same points handed to `put` one by one: a curve of millions of spans is drawn without a
// list of them all.
void ForEachSplinePoint(const Spline& s, int n, const std::function<void(double x, double y)>& put);
// The steps ForEachSplinePoint takes for `n` asked of a curve of the degree: n, or fewer when
// their work at that degree would pass what a few million steps of arithmetic allow; 0 when a
// single step would (ForEachSplinePoint then gives the control points: the control polygon).
int SplinePointSteps(int degree, int n);

// An MTEXT's formatted content as plain lines and colour runs (see Drawing::AddMText).
QString MTextPlain(const QString& formatted, std::vector<ColorRun>* runs = nullptr);

} // namespace rz::cad
