#include "cad/caddxf.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "cad/caddrawing.h"
#include "cad/cadlinetype.h"
#include "cad/dxftokens.h"
#include "platform/cp949.h"

namespace rz::cad {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLayerLimit = 65535;
// Coordinates beyond a million kilometres are no survey's: such an entity is dropped, so that
// nothing downstream meets infinities or loses all precision.
constexpr double kMaxCoordinate = 1e12;

bool Finite(double v)
{
    return std::isfinite(v) && std::abs(v) <= kMaxCoordinate;
}

// An angle in degrees brought into [0, 360): any finite value, however large.
double NormalDegrees(double a)
{
    a = std::fmod(a, 360.0);
    if (a < 0)
        a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Names of layers and blocks, looked up by the file's bytes without a copy.
using NameMap = std::unordered_map<std::string, int, NameHash, NameEqual>;

// The groups of one entity (or table entry), kept until the next group 0: codes and numbers in
// one array, string values in one arena. Both keep their capacity from entity to entity.
class Groups {
public:
    struct Item {
        int code;
        DxfType type;
        double d;
        int64_t i;
        uint32_t off, len;
    };

    void Clear()
    {
        items_.clear();
        text_.clear();
    }
    void Add(const DxfGroup& g)
    {
        Item it{g.code, g.type, g.d, g.i, 0, 0};
        if (g.type == DxfType::String) {
            it.off = uint32_t(text_.size());
            it.len = uint32_t(g.s.size());
            text_.append(g.s);
        }
        items_.push_back(it);
    }
    size_t Size() const { return items_.size(); }
    const Item& At(size_t k) const { return items_[k]; }
    std::string_view Str(const Item& it) const { return std::string_view(text_).substr(it.off, it.len); }

    const Item* Find(int code) const
    {
        for (const Item& it : items_)
            if (it.code == code)
                return &it;
        return nullptr;
    }
    bool Has(int code) const { return Find(code) != nullptr; }
    double D(int code, double def) const
    {
        const Item* it = Find(code);
        if (!it)
            return def;
        return it->type == DxfType::Double ? it->d : double(it->i);
    }
    int64_t I(int code, int64_t def) const
    {
        const Item* it = Find(code);
        if (!it)
            return def;
        return it->type == DxfType::Double ? (std::isfinite(it->d) ? int64_t(std::clamp(it->d, -1e15, 1e15)) : def)
                                            : it->i;
    }
    int Int(int code, int def) const { return int(std::clamp<int64_t>(I(code, def), INT32_MIN, INT32_MAX)); }
    std::string_view S(int code) const
    {
        const Item* it = Find(code);
        return it ? Str(*it) : std::string_view();
    }
    // The entity's extrusion (210, 220, 230), of unit length; straight up when it has none or
    // a broken one.
    Vec3 Extrusion() const
    {
        const Vec3 n{D(210, 0), D(220, 0), D(230, 1)};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!std::isfinite(len) || !(len > 0))
            return {0, 0, 1};
        return {n.x / len, n.y / len, n.z / len};
    }

private:
    std::vector<Item> items_;
    std::string text_;
};

struct Point2 {
    double x = 0, y = 0;
};

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Unit(const Vec3& v)
{
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : v;
}

// The object coordinate system of a planar entity (circle, arc, polyline, text, insert, hatch,
// solid): its axes in the world, from its extrusion by the arbitrary axis rule, and where its
// points lie seen from above (the drawing is drawn in plan). A drawing mirrored in its CAD
// program keeps such entities with the extrusion pointing down: their x is mirrored.
struct Ocs {
    Vec3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    bool world = true;   // the world's own axes
    bool mirror = false; // the world's, x reversed (the extrusion straight down)

    explicit Ocs(const Vec3& n = {0, 0, 1})
    {
        constexpr double kNearPole = 1.0 / 64;
        az = n;
        ax = Unit(std::abs(n.x) < kNearPole && std::abs(n.y) < kNearPole ? Cross({0, 1, 0}, n) : Cross({0, 0, 1}, n));
        ay = Unit(Cross(n, ax));
        world = ax.x == 1 && ax.y == 0 && ay.x == 0 && ay.y == 1;
        mirror = ax.x == -1 && ax.y == 0 && ay.x == 0 && ay.y == 1;
    }
    // A point of the plane at elevation z, and a direction in it, in plan.
    Point2 Map(double x, double y, double z = 0) const
    {
        return {x * ax.x + y * ay.x + z * az.x, x * ax.y + y * ay.y + z * az.y};
    }
    Point2 Turn(double x, double y) const { return {x * ax.x + y * ay.x, x * ax.y + y * ay.y}; }
};

// The arc of the curve c + p cos t + q sin t from t = a0 to a1 degrees (counter-clockwise in t)
// as the model's elliptic arc: p and q are conjugate half diameters (a circle of an entity's
// plane, or an ellipse, seen from above). False when it has shrunk to its centre.
bool ConjugateArc(double cx, double cy, Point2 p, Point2 q, double a0, double a1, bool full, Arc& a)
{
    if (p.x * q.y - p.y * q.x < 0) {
        // It runs clockwise in plan: the same curve, t reversed.
        q = {-q.x, -q.y};
        const double s = -a1;
        a1 = -a0;
        a0 = s;
    }
    // Where along t the half diameter is longest: the major axis.
    const double phi = 0.5 * std::atan2(2 * (p.x * q.x + p.y * q.y), p.x * p.x + p.y * p.y - q.x * q.x - q.y * q.y);
    const double c = std::cos(phi), s = std::sin(phi);
    const Point2 major{p.x * c + q.x * s, p.y * c + q.y * s}, minor{q.x * c - p.x * s, q.y * c - p.y * s};
    a.cx = cx;
    a.cy = cy;
    a.r = std::hypot(major.x, major.y);
    if (!(a.r > 0) || !std::isfinite(a.r))
        return false;
    a.ratio = std::hypot(minor.x, minor.y) / a.r;
    a.rot = std::atan2(major.y, major.x) * 180.0 / kPi;
    double shift = phi * 180.0 / kPi;
    if (a.ratio == 1) {
        // A circle has no axis: its angles are taken from the x axis.
        shift -= a.rot;
        a.rot = 0;
    }
    if (full) {
        a.a0 = 0;
        a.a1 = 360;
    } else {
        a.a0 = NormalDegrees(a0 - shift);
        a.a1 = NormalDegrees(a1 - shift);
    }
    return true;
}

// A polyline of an entity's plane in plan, its bulges kept as arcs where the plane is the
// world's or its mirror; a tilted plane's arcs are elliptic in plan, drawn as short chords.
void PolylineToWorld(std::vector<Vertex>& pts, bool closed, const Ocs& o, double z)
{
    if (o.world)
        return;
    if (o.mirror) {
        for (Vertex& v : pts) {
            v.x = -v.x;
            v.bulge = -v.bulge;
        }
        return;
    }
    constexpr double kStep = kPi / 36;
    std::vector<Vertex> out;
    out.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vertex& v = pts[i];
        const Point2 w = o.Map(v.x, v.y, z);
        out.push_back({w.x, w.y, 0.0});
        if (std::abs(v.bulge) < 1e-9 || (i + 1 == pts.size() && !closed))
            continue;
        const Vertex& u = pts[(i + 1) % pts.size()];
        const double b = std::clamp(v.bulge, -1e6, 1e6);
        const double sweep = 4 * std::atan(b);
        // The centre lies off the chord's middle, to its left for a counter-clockwise arc.
        const double mx = (v.x + u.x) / 2, my = (v.y + u.y) / 2, k = (1 - b * b) / (4 * b);
        const double cx = mx - k * (u.y - v.y), cy = my + k * (u.x - v.x);
        const double r = std::hypot(v.x - cx, v.y - cy), t0 = std::atan2(v.y - cy, v.x - cx);
        const int steps = int(std::ceil(std::abs(sweep) / kStep));
        for (int s = 1; s < steps; ++s) {
            const double t = t0 + sweep * s / steps;
            const Point2 p = o.Map(cx + r * std::cos(t), cy + r * std::sin(t), z);
            out.push_back({p.x, p.y, 0.0});
        }
    }
    pts = std::move(out);
}

// Room for `more` items beyond those held, taken at once instead of by doubling as they come;
// at least half as much again as there was room for, so that many entities each asking for
// their own room do not copy the shared array each time.
template <class V>
void ReserveMore(V& v, size_t more)
{
    const size_t need = v.size() + more;
    if (need > v.capacity())
        v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
}

// Where an INSERT puts its block, kept until the block's base point is known.
struct Placement {
    uint32_t insert = 0;
    double x = 0, y = 0, z = 0, sx = 1, sy = 1, angle = 0;
    Vec3 extrusion{0, 0, 1};
};

class Reader {
public:
    Reader(DxfTokens& tokens, Drawing& d) : t_(tokens), d_(d) {}

    // False when the data is no DXF or has a fault; a file cut short keeps what was read.
    bool Read()
    {
        Advance();
        while (have_ && g_.code == 999)
            Advance();
        if (!have_ || !g_.Is(0, "SECTION"))
            return false;
        while (have_) {
            if (g_.Is(0, "SECTION")) {
                Advance();
                std::string name;
                if (have_ && g_.code == 2) {
                    name.assign(g_.s);
                    Advance();
                }
                if (name == "HEADER")
                    ReadHeader();
                else if (name == "TABLES")
                    ReadTables();
                else if (name == "BLOCKS")
                    ReadBlocks();
                else if (name == "ENTITIES")
                    ReadEntities(d_.entities, false);
                else
                    SkipSection();
            } else if (g_.Is(0, "EOF")) {
                break;
            } else {
                Advance();
            }
        }
        DropRun();
        if (t_.Failed())
            return false;
        PlaceInserts();
        d_.Finish();
        return true;
    }

private:
    bool Advance()
    {
        have_ = t_.Next(g_);
        return have_;
    }
    bool EndOfSection() const { return g_.Is(0, "ENDSEC") || g_.Is(0, "EOF") || g_.Is(0, "SECTION"); }

    // The groups from the current group 0 (the entity's type) up to the next group 0. The
    // vertices of an LWPOLYLINE go straight to the end of the model's vertex array instead (see
    // VertexRun), a SPLINE's points and knots into its spline, and a HATCH's stop at its paths.
    void Collect()
    {
        type_.assign(g_.s);
        e_.Clear();
        if (polyline_ && type_ != "VERTEX")
            EndPolyline(*polyInto_); // its vertices before anything else's
        DropRun();
        const bool lw = type_ == "LWPOLYLINE", spline = type_ == "SPLINE", hatch = type_ == "HATCH";
        if (lw)
            BeginRun();
        if (spline)
            spline_ = cad::Spline();
        while (Advance() && g_.code != 0) {
            if (hatch && g_.code == 91)
                return; // its paths are read from the file as they come (HatchEntity)
            if (lw && g_.type == DxfType::Double && (g_.code == 10 || g_.code == 20 || g_.code == 42)) {
                RunGroup();
                continue;
            }
            if (lw && g_.code == 90)
                ReserveRun(g_.type == DxfType::Double ? 0 : g_.i);
            if (!spline || !SplineGroup())
                e_.Add(g_);
        }
    }

    // Whether the data after the group just read can hold `count` items of at least `least`
    // bytes each (a count the file declares is taken only when the file can hold what it
    // promises).
    bool Holds(int64_t count, int64_t least) const
    {
        const int64_t left = t_.BytesLeft();
        return count > 0 && left >= 0 && count <= left / least;
    }

    // A SPLINE's points, knots and weights go straight into the spline the model will keep.
    bool SplineGroup()
    {
        const double v = g_.type == DxfType::Double ? g_.d : double(g_.i);
        if (g_.type == DxfType::String || g_.type == DxfType::Chunk)
            return false;
        // The counts of knots, control points and fit points it declares: room for them at
        // once where the file can hold them (a knot takes at least 5 bytes, a point 10).
        if (g_.code == 72 || g_.code == 73 || g_.code == 74) {
            if (g_.code == 72 && Holds(g_.i, 5))
                spline_.knots.reserve(size_t(g_.i));
            else if (g_.code == 73 && Holds(g_.i, 10))
                spline_.control.reserve(size_t(g_.i));
            else if (g_.code == 74 && Holds(g_.i, 10))
                spline_.fit.reserve(size_t(g_.i));
            return false;
        }
        if (g_.code == 41 && spline_.weights.empty() && Holds(int64_t(spline_.control.capacity()), 5))
            spline_.weights.reserve(spline_.control.capacity());
        if (g_.code == 40)
            spline_.knots.push_back(v);
        else if (g_.code == 41)
            spline_.weights.push_back(v);
        else
            return ReadSplineGroup(spline_, g_.code, v);
        return true;
    }

    // The vertices of the LWPOLYLINE being read, written to the end of the model's vertex array
    // as the groups come: a polyline of millions of vertices is held once, in the model. Two
    // numbers a vertex (x, y) until the first bulge that is not 0; from there three (x, y,
    // bulge), the vertices so far spread out in place.
    struct VertexRun {
        bool open = false;
        bool bulged = false;
        size_t from = 0;
    };

    void BeginRun()
    {
        run_.open = true;
        run_.bulged = false;
        run_.from = d_.coords.size();
    }
    void DropRun()
    {
        if (run_.open)
            d_.coords.resize(run_.from);
        run_.open = false;
        run_.bulged = false;
    }
    size_t RunStride() const { return run_.bulged ? 3 : 2; }
    size_t RunVertices() const { return (d_.coords.size() - run_.from) / RunStride(); }
    // The count of vertices the entity declares (90): room for them at once when the rest of
    // the file can hold them (a vertex takes at least 10 bytes), three numbers a vertex when
    // that stays within twice the bytes left (a bulge may come), else two.
    void ReserveRun(int64_t count)
    {
        if (!run_.open || !Holds(count, 10))
            return;
        const bool roomForBulges = count <= t_.BytesLeft() / 12;
        ReserveMore(d_.coords, size_t(count) * (roomForBulges ? 3 : 2));
    }
    void RunGroup()
    {
        if (g_.code == 10) {
            d_.coords.push_back(g_.d);
            d_.coords.push_back(0.0);
            if (run_.bulged)
                d_.coords.push_back(0.0);
        } else if (RunVertices() == 0) {
            return;
        } else if (g_.code == 20) {
            d_.coords[d_.coords.size() - RunStride() + 1] = g_.d;
        } else {
            const double b = std::isfinite(g_.d) ? g_.d : 0.0;
            if (!run_.bulged && b == 0)
                return;
            if (!run_.bulged)
                SpreadRun();
            d_.coords.back() = b;
        }
    }
    // From two numbers a vertex to three, the last vertex first: nothing is overwritten unread.
    void SpreadRun()
    {
        const size_t n = RunVertices();
        d_.coords.resize(run_.from + 3 * n);
        double* c = d_.coords.data() + run_.from;
        for (size_t i = n; i-- > 0;) {
            c[3 * i + 1] = c[2 * i + 1];
            c[3 * i] = c[2 * i];
            c[3 * i + 2] = 0;
        }
        run_.bulged = true;
    }
    // Hands the run to the model; one whose bulges all came back to 0 as two numbers a vertex.
    void EndRun(std::vector<Entity>& into, int layer, int color, bool closed)
    {
        const size_t n = RunVertices();
        double* c = d_.coords.data() + run_.from;
        if (run_.bulged) {
            bool any = false;
            for (size_t i = 0; i < n && !any; ++i)
                any = c[3 * i + 2] != 0;
            if (!any) {
                for (size_t i = 0; i < n; ++i) {
                    c[2 * i] = c[3 * i];
                    c[2 * i + 1] = c[3 * i + 1];
                }
                d_.coords.resize(run_.from + 2 * n);
                run_.bulged = false;
            }
        }
        const bool bulged = run_.bulged;
        run_.open = false;
        run_.bulged = false;
        d_.AddPolylineAt(into, layer, color, run_.from, bulged, closed);
    }
    // The entity just collected lost its end to the end of the data.
    bool CutShort() const { return !have_ && (t_.Cut() || t_.Failed()); }

    void SkipSection()
    {
        while (have_ && !EndOfSection())
            Advance();
    }

    void ReadHeader()
    {
        std::string var;
        while (have_ && g_.code != 0) {
            if (g_.code != 9) {
                Advance();
                continue;
            }
            var.assign(g_.s);
            if (!Advance())
                break;
            if (var == "$ACADVER" && g_.code == 1)
                utf8_ = g_.s >= std::string_view("AC1021");
            else if (var == "$DWGCODEPAGE" && g_.code == 3)
                korean_ = g_.s.find("949") != std::string_view::npos;
            else if (var == "$LTSCALE" && g_.code == 40 && g_.type == DxfType::Double)
                d_.linetypeScale = LinetypeScale(g_.d);
        }
    }

    void ReadTables()
    {
        while (have_ && !EndOfSection()) {
            if (g_.code != 0) {
                Advance();
                continue;
            }
            const bool layer = g_.s == "LAYER", ltype = g_.s == "LTYPE";
            Collect();
            if (layer && !CutShort())
                AddLayerEntry();
            else if (ltype && !CutShort())
                AddLinetypeEntry();
        }
    }

    // A linetype scale as the file gives it (the drawing's, or an entity's group 48): a positive
    // number, held within what a drawing can mean; anything else is the scale 1.
    static double LinetypeScale(double v)
    {
        return std::isfinite(v) && v > 0 ? std::clamp(v, 1e-12, 1e12) : 1.0;
    }

    // A linetype name as a key: names are compared as the CAD programs compare them, without
    // regard to the case of Latin letters (the second byte of a double-byte character is kept).
    const std::string& LinetypeKey(std::string_view name)
    {
        key_.assign(name);
        for (size_t i = 0; i < key_.size(); ++i) {
            const auto c = static_cast<unsigned char>(key_[i]);
            if (c >= 0x80)
                ++i;
            else if (c >= 'a' && c <= 'z')
                key_[i] = char(c - 'a' + 'A');
        }
        return key_;
    }

    // The linetype a name stands for: by layer (no name), by block, continuous, or a linetype of
    // the file, found by hash. A name the table has not given (yet) gets a linetype of its own,
    // continuous until the table defines it.
    int LinetypeIndex(std::string_view name)
    {
        if (name.empty())
            return kByLayer;
        if (lastLinetype_ != kByLayer && name == lastLinetypeName_)
            return lastLinetype_; // entities in a row of one linetype
        const int index = FindOrAddLinetype(name);
        lastLinetypeName_.assign(name);
        lastLinetype_ = index;
        return index;
    }

    int FindOrAddLinetype(std::string_view name)
    {
        const std::string& key = LinetypeKey(name);
        if (key == "BYLAYER")
            return kByLayer;
        if (key == "BYBLOCK")
            return kByBlock;
        if (key == "CONTINUOUS")
            return kContinuous;
        const auto it = linetypeIndex_.find(key);
        if (it != linetypeIndex_.end())
            return it->second;
        const int index = d_.AddLinetype(Decode(name), DashPattern());
        linetypeDefined_.resize(d_.linetypes.size(), false);
        linetypeIndex_.emplace(key, index);
        return index;
    }

    // LTYPE: its name (2), element count (73), total length (40) and dashes (49, in order). A
    // complex element's shape or text (74 and the groups it brings: 75, 340, 46, 50, 44, 45, 9) is
    // drawn as its dash or gap. Only the dashes the entry holds are taken, however many it
    // declares; the first definition of a name holds.
    void AddLinetypeEntry()
    {
        const int index = LinetypeIndex(e_.S(2));
        if (index < 0 || linetypeDefined_[size_t(index)])
            return;
        linetypeDefined_[size_t(index)] = true;
        size_t present = 0;
        for (size_t k = 0; k < e_.Size(); ++k)
            present += e_.At(k).code == 49;
        const int64_t declared = e_.I(73, int64_t(present));
        const size_t count = declared > 0 ? std::min(size_t(declared), present) : 0;
        std::vector<double> dashes;
        dashes.reserve(count);
        for (size_t k = 0; k < e_.Size() && dashes.size() < count; ++k) {
            const Groups::Item& it = e_.At(k);
            if (it.code == 49)
                dashes.push_back(it.type == DxfType::Double ? it.d : std::numeric_limits<double>::quiet_NaN());
        }
        const Groups::Item* total = e_.Find(40);
        d_.linetypes[size_t(index)].name = Decode(e_.S(2)); // as the table spells it
        d_.linetypes[size_t(index)].pattern =
            MakeDashPattern(dashes, total && total->type == DxfType::Double ? total->d : 0.0);
    }

    // The entity's linetype (6) and linetype scale (48) as the drawing's shared style.
    uint16_t EntityLineStyle()
    {
        const std::string_view name = e_.S(6);
        const Groups::Item* scale = e_.Find(48);
        if (name.empty() && !scale)
            return 0;
        return d_.LineStyleOf(LinetypeIndex(name),
                              LinetypeScale(scale && scale->type == DxfType::Double ? scale->d : 1.0));
    }

    void AddLayerEntry()
    {
        std::string_view name = e_.S(2);
        if (name.empty() || layerIndex_.find(name) != layerIndex_.end() || int(d_.layers.size()) >= kLayerLimit)
            return;
        // A layer switched off (negative colour) or frozen (flag 1) starts hidden.
        const int index = d_.AddLayer(Decode(name), std::clamp(e_.Int(62, 7), -255, 255), e_.Int(70, 0));
        layerIndex_.emplace(std::string(name), index);
        // Its linetype: one of the file's (by layer or by block mean nothing for a layer).
        const int linetype = LinetypeIndex(e_.S(6));
        if (linetype >= 0 && index >= 0 && size_t(index) < d_.layers.size())
            d_.layers[size_t(index)].linetype = linetype;
    }

    void ReadBlocks()
    {
        std::vector<Entity> list;
        while (have_ && !EndOfSection()) {
            if (!g_.Is(0, "BLOCK")) {
                if (g_.code == 0)
                    Collect(); // ENDBLK and anything else outside a block
                else
                    Advance();
                continue;
            }
            Collect();
            if (CutShort())
                return;
            std::string_view name = e_.S(2);
            if (name.empty())
                name = e_.S(3);
            const int index = BlockIndex(name);
            const double bx = e_.D(10, 0), by = e_.D(20, 0);
            list.clear();
            ReadEntities(list, true);
            if (!defined_[size_t(index)]) {
                defined_[size_t(index)] = true;
                d_.blocks[size_t(index)].entities = list;
                if (Finite(bx) && Finite(by))
                    base_[size_t(index)] = {bx, by};
            }
        }
    }

    void ReadEntities(std::vector<Entity>& into, bool inBlock)
    {
        while (have_ && !EndOfSection()) {
            if (g_.code != 0) {
                Advance();
                continue;
            }
            if (inBlock && (g_.s == "ENDBLK" || g_.s == "BLOCK"))
                break;
            Collect();
            if (CutShort())
                break;
            Convert(into);
        }
        DropRun(); // a polyline cut short
        EndPolyline(into);
    }

    QString Decode(std::string_view s) const
    {
        const QByteArray bytes = QByteArray::fromRawData(s.data(), qsizetype(s.size()));
        if (utf8_ || (!korean_ && IsValidUtf8(bytes)))
            return QString::fromUtf8(bytes);
        return FromCp949(QByteArray(s.data(), qsizetype(s.size())));
    }

    int LayerOf(std::string_view name)
    {
        if (name.empty())
            name = "0";
        if (lastLayer_ >= 0 && name == lastLayerName_)
            return lastLayer_;
        int index;
        const auto it = layerIndex_.find(name);
        if (it != layerIndex_.end()) {
            index = it->second;
        } else if (int(d_.layers.size()) >= kLayerLimit) {
            index = 0;
        } else {
            index = d_.AddLayer(Decode(name), 7, 0);
            layerIndex_.emplace(std::string(name), index);
        }
        lastLayerName_.assign(name);
        lastLayer_ = index;
        return index;
    }

    int BlockIndex(std::string_view name)
    {
        const auto it = blockIndex_.find(name);
        if (it != blockIndex_.end())
            return it->second;
        const int index = d_.AddBlock(Decode(name));
        if (base_.size() < d_.blocks.size()) {
            base_.resize(d_.blocks.size());
            defined_.resize(d_.blocks.size(), false);
        }
        blockIndex_.emplace(std::string(name), index);
        return index;
    }

    // The insert's transform needs the block's base point, which a block defined further on
    // gives only later: transforms are made once everything is read.
    void PlaceInserts()
    {
        for (const Placement& p : placements_) {
            Insert& ins = d_.inserts[p.insert];
            const Point2 base = base_[size_t(ins.block)];
            QTransform rot;
            rot.rotate(p.angle);
            // Block point -> less the base point, scaled, turned, moved to the insertion point.
            QTransform m = QTransform::fromTranslate(-base.x, -base.y) * QTransform::fromScale(p.sx, p.sy) * rot
                * QTransform::fromTranslate(p.x, p.y);
            // ... all in the insert's own plane, then seen from above; the array's steps too.
            const Ocs o(p.extrusion);
            if (!o.world) {
                const Point2 at = o.Map(0, 0, p.z);
                m = m * QTransform(o.ax.x, o.ax.y, o.ay.x, o.ay.y, at.x, at.y);
                const Point2 col = o.Turn(ins.colDx, ins.colDy), row = o.Turn(ins.rowDx, ins.rowDy);
                ins.colDx = col.x;
                ins.colDy = col.y;
                ins.rowDx = row.x;
                ins.rowDy = row.y;
            }
            ins.m = m;
        }
    }

    void Convert(std::vector<Entity>& into)
    {
        if (polyline_ && type_ != "VERTEX")
            EndPolyline(into);
        const int layer = LayerOf(e_.S(8));
        const int color = std::clamp(e_.Int(62, 256), -32768, 32767);
        const std::string_view t = type_;
        const uint16_t style = EntityLineStyle();
        const size_t before = into.size();
        if (t == "LINE")
            Line(into, layer, color);
        else if (t == "POINT")
            PointEntity(into, layer, color);
        else if (t == "CIRCLE" || t == "ARC")
            CircleOrArc(into, layer, color, t == "ARC");
        else if (t == "ELLIPSE")
            Ellipse(into, layer, color);
        else if (t == "LWPOLYLINE")
            LwPolyline(into, layer, color);
        else if (t == "POLYLINE")
            BeginPolyline(into, layer, color, style);
        else if (t == "VERTEX")
            AddVertex();
        else if (t == "SOLID" || t == "TRACE" || t == "3DFACE")
            Face(into, layer, color, t != "3DFACE");
        else if (t == "SPLINE")
            SplineEntity(into, layer, color);
        else if (t == "TEXT")
            TextEntity(into, layer, color);
        else if (t == "ATTRIB")
            Attribute(into, layer, color);
        else if (t == "MTEXT")
            MText(into, layer, color);
        else if (t == "HATCH")
            HatchEntity(into, layer, color);
        else if (t == "INSERT")
            InsertEntity(into, layer, color);
        else if (t == "DIMENSION")
            Dimension(into, layer, color);
        if (into.size() > before) {
            // Its linetype; an LWPOLYLINE's flag 128 runs the pattern on across its vertices.
            Entity& added = into.back();
            added.style = style;
            if (t == "LWPOLYLINE" && (e_.I(70, 0) & 128))
                added.flags |= kLinetypeRunsOn;
        }
    }

    void Line(std::vector<Entity>& into, int layer, int color)
    {
        double v[6] = {0, 0, 0, 0, 0, 0}; // x0 y0 z0 x1 y1 z1
        for (size_t k = 0; k < e_.Size(); ++k) {
            const Groups::Item& it = e_.At(k);
            if (it.type != DxfType::Double)
                continue;
            switch (it.code) {
            case 10: v[0] = it.d; break;
            case 20: v[1] = it.d; break;
            case 30: v[2] = it.d; break;
            case 11: v[3] = it.d; break;
            case 21: v[4] = it.d; break;
            case 31: v[5] = it.d; break;
            default: break;
            }
        }
        for (double x : v)
            if (!Finite(x))
                return;
        d_.NoteZ(v[2]);
        d_.NoteZ(v[5]);
        d_.AddLine(into, layer, color, v[0], v[1], v[3], v[4]);
    }

    void PointEntity(std::vector<Entity>& into, int layer, int color)
    {
        const double x = e_.D(10, 0), y = e_.D(20, 0), z = e_.D(30, 0);
        if (!Finite(x) || !Finite(y) || !Finite(z))
            return;
        d_.NoteZ(z);
        d_.AddPoint(into, layer, color, x, y);
    }

    void CircleOrArc(std::vector<Entity>& into, int layer, int color, bool arc)
    {
        Arc a{};
        a.cx = e_.D(10, 0);
        a.cy = e_.D(20, 0);
        const double z = e_.D(30, 0);
        a.r = e_.D(40, 0);
        a.ratio = 1;
        if (!Finite(a.cx) || !Finite(a.cy) || !Finite(z) || !Finite(a.r) || !(a.r > 0))
            return;
        if (arc) {
            const double a0 = e_.D(50, 0), a1 = e_.D(51, 0);
            if (!std::isfinite(a0) || !std::isfinite(a1))
                return;
            a.a0 = NormalDegrees(a0);
            a.a1 = NormalDegrees(a1);
        } else {
            a.a0 = 0;
            a.a1 = 360;
        }
        const Ocs o(e_.Extrusion());
        if (!o.world) {
            const Point2 c = o.Map(a.cx, a.cy, z), p = o.Turn(a.r, 0), q = o.Turn(0, a.r);
            if (!ConjugateArc(c.x, c.y, p, q, a.a0, a.a1, !arc, a))
                return;
        }
        d_.NoteZ(z);
        d_.AddArc(into, layer, color, a);
    }

    void Ellipse(std::vector<Entity>& into, int layer, int color)
    {
        const double cx = e_.D(10, 0), cy = e_.D(20, 0), z = e_.D(30, 0);
        const double mx = e_.D(11, 1), my = e_.D(21, 0), mz = e_.D(31, 0);
        const double ratio = e_.D(40, 1), p0 = e_.D(41, 0), p1 = e_.D(42, 2 * kPi);
        if (!Finite(cx) || !Finite(cy) || !Finite(z) || !Finite(mx) || !Finite(my) || !Finite(mz) || !std::isfinite(p0)
            || !std::isfinite(p1) || !(ratio > 0) || !(ratio <= 1e6))
            return;
        const Vec3 n = e_.Extrusion();
        if (!Ocs(n).world) {
            // Centre and major axis are the world's; the minor axis and the direction of the
            // parameters follow the extrusion.
            const Vec3 minor = Cross(n, {mx, my, mz});
            const double a0 = p0 * 180.0 / kPi, a1 = p1 * 180.0 / kPi;
            Arc a{};
            const bool full = std::abs(a1 - a0) >= 359.99 && std::abs(a1 - a0) <= 360.01;
            if (!ConjugateArc(cx, cy, {mx, my}, {minor.x * ratio, minor.y * ratio}, a0, a1, full, a))
                return;
            d_.NoteZ(z);
            d_.AddArc(into, layer, color, a);
            return;
        }
        Arc a{};
        a.cx = cx;
        a.cy = cy;
        a.r = std::hypot(mx, my);
        a.ratio = ratio;
        a.rot = std::atan2(my, mx) * 180.0 / kPi;
        const double a0 = p0 * 180.0 / kPi, a1 = p1 * 180.0 / kPi;
        if (std::abs(a1 - a0) >= 359.99 && std::abs(a1 - a0) <= 360.01) {
            a.a0 = 0;
            a.a1 = 360;
        } else {
            a.a0 = NormalDegrees(a0);
            a.a1 = NormalDegrees(a1);
        }
        d_.NoteZ(z);
        d_.AddArc(into, layer, color, a);
    }

    void LwPolyline(std::vector<Entity>& into, int layer, int color)
    {
        // The vertices are those the groups list; the count the entity declares (90) is not
        // used: a damaged file may declare any number.
        if (!run_.open)
            return;
        const size_t n = RunVertices(), stride = RunStride();
        double* c = d_.coords.data() + run_.from;
        for (size_t i = 0; i < n; ++i)
            if (!Finite(c[stride * i]) || !Finite(c[stride * i + 1])) {
                DropRun();
                return;
            }
        double z = e_.D(38, 0);
        if (Finite(z))
            d_.NoteZ(z);
        else
            z = 0;
        const bool closed = e_.I(70, 0) & 1;
        const Ocs o(e_.Extrusion());
        if (o.world || o.mirror) {
            if (o.mirror) {
                for (size_t i = 0; i < n; ++i) {
                    c[stride * i] = -c[stride * i];
                    if (stride == 3)
                        c[3 * i + 2] = -c[3 * i + 2];
                }
            }
            EndRun(into, layer, color, closed);
            return;
        }
        // A plane tilted against the drawing's: its bulges become points on the way into plan.
        pts_.resize(n);
        for (size_t i = 0; i < n; ++i)
            pts_[i] = {c[stride * i], c[stride * i + 1], stride == 3 ? c[3 * i + 2] : 0.0};
        DropRun();
        PolylineToWorld(pts_, closed, o, z);
        d_.AddPolyline(into, layer, color, pts_, closed);
    }

    void BeginPolyline(std::vector<Entity>& into, int layer, int color, uint16_t style)
    {
        const int64_t flags = e_.I(70, 0);
        polyline_ = true;
        polyStyle_ = style;
        polyRunsOn_ = flags & 128;
        polyInto_ = &into;
        polyPts_.clear();
        polyLayer_ = layer;
        polyColor_ = color;
        polyClosed_ = flags & 1;
        polySkip_ = flags & (16 | 64); // meshes are surfaces of 3D models
        polySplined_ = flags & 4;
        // A 3D polyline's vertices are the world's; a 2D one's lie in its plane at its elevation.
        polyOcs_ = flags & 8 ? Ocs() : Ocs(e_.Extrusion());
        polyZ_ = e_.D(30, 0);
        if (!Finite(polyZ_))
            polyZ_ = 0;
    }

    void AddVertex()
    {
        if (!polyline_ || polySkip_)
            return;
        const int64_t flags = e_.I(70, 0);
        if ((flags & 16) && polySplined_)
            return; // a control point of the spline frame: the fitted vertices are drawn
        if (flags & 128 && !(flags & 64))
            return; // a face record
        const double x = e_.D(10, 0), y = e_.D(20, 0), z = e_.D(30, 0), b = e_.D(42, 0);
        if (!Finite(x) || !Finite(y) || !Finite(z))
            return;
        d_.NoteZ(z);
        const double bulge = std::isfinite(b) ? b : 0;
        polyPts_.push_back({x, y, bulge});
    }

    void EndPolyline(std::vector<Entity>& into)
    {
        if (!polyline_)
            return;
        polyline_ = false;
        if (!polySkip_) {
            PolylineToWorld(polyPts_, polyClosed_, polyOcs_, polyZ_);
            const size_t before = into.size();
            d_.AddPolyline(into, polyLayer_, polyColor_, polyPts_, polyClosed_);
            if (into.size() > before) {
                into.back().style = polyStyle_;
                if (polyRunsOn_)
                    into.back().flags |= kLinetypeRunsOn;
            }
        }
        polyPts_.clear();
    }

    void Face(std::vector<Entity>& into, int layer, int color, bool solid)
    {
        double x[4], y[4];
        // A SOLID's or TRACE's corners lie in its plane; a 3DFACE's are the world's.
        const Ocs o = solid ? Ocs(e_.Extrusion()) : Ocs();
        for (int i = 0; i < 4; ++i) {
            const int c = i == 3 && !e_.Has(13) ? 12 : 10 + i;
            x[i] = e_.D(c, 0);
            y[i] = e_.D(c + 10, 0);
            const double z = e_.D(c + 20, 0);
            if (!Finite(x[i]) || !Finite(y[i]) || !Finite(z))
                return;
            d_.NoteZ(z);
            if (!o.world) {
                const Point2 w = o.Map(x[i], y[i], z);
                x[i] = w.x;
                y[i] = w.y;
            }
        }
        if (solid) {
            // Corners in the file's order; the model fills them crosswise (1, 2, 4, 3).
            const Point corners[4] = {{x[0], y[0]}, {x[1], y[1]}, {x[2], y[2]}, {x[3], y[3]}};
            d_.AddSolid(into, layer, color, corners);
            return;
        }
        pts_.clear();
        for (int i = 0; i < 4; ++i)
            pts_.push_back({x[i], y[i], 0.0});
        d_.AddPolyline(into, layer, color, pts_, true);
    }

    // Control points, knots, weights and fit points as the groups list them, whatever counts
    // the entity declares (72, 73, 74); the model repairs a knot vector that does not fit.
    static bool ReadSplineGroup(cad::Spline& sp, int code, double v)
    {
        switch (code) {
        case 10: sp.control.push_back({v, 0}); break;
        case 20: if (!sp.control.empty()) sp.control.back().y = v; break;
        case 11: sp.fit.push_back({v, 0}); break;
        case 21: if (!sp.fit.empty()) sp.fit.back().y = v; break;
        case 12: sp.startTangent.x = v; sp.hasStartTangent = true; break;
        case 22: sp.startTangent.y = v; break;
        case 13: sp.endTangent.x = v; sp.hasEndTangent = true; break;
        case 23: sp.endTangent.y = v; break;
        default: return false;
        }
        return true;
    }

    static bool SplineFinite(const cad::Spline& sp)
    {
        for (const auto* list : {&sp.control, &sp.fit})
            for (const Point& p : *list)
                if (!Finite(p.x) || !Finite(p.y))
                    return false;
        for (const auto* list : {&sp.knots, &sp.weights})
            for (double v : *list)
                if (!std::isfinite(v))
                    return false;
        return Finite(sp.startTangent.x) && Finite(sp.startTangent.y) && Finite(sp.endTangent.x)
            && Finite(sp.endTangent.y);
    }

    void SplineEntity(std::vector<Entity>& into, int layer, int color)
    {
        cad::Spline sp = std::move(spline_); // its points, knots and weights as Collect met them
        spline_ = cad::Spline();
        sp.degree = std::max(e_.Int(71, 3), 1);
        sp.closed = e_.I(70, 0) & 1;
        if (!SplineFinite(sp) || (sp.control.size() < 2 && sp.fit.size() < 2))
            return;
        d_.AddSpline(into, layer, color, std::move(sp));
    }

    // HATCH: boundary paths and pattern lines read in their order. Each count the entity
    // declares bounds its loop, and so does the next group: a loop ends at the first group that
    // is not what the count promised, so that nothing is taken from the count alone. Collect
    // stops at the count of paths (91): from there on the groups are read from the file as it
    // gives them and the model takes each loop, edge and pattern line as it comes, so that a
    // hatch of millions of edges is held once, in the model's arrays.
    void HatchEntity(std::vector<Entity>& into, int layer, int color)
    {
        const Ocs o(e_.Extrusion());
        const double z = e_.D(30, 0); // the elevation of its plane
        d_.BeginHatch(e_.I(70, 0) & 1);
        const bool ok = ReadHatch(o, z) && Finite(z);
        while (have_ && g_.code != 0) { // the groups after its pattern
            e_.Add(g_);
            Advance();
        }
        if (ok && !CutShort())
            d_.EndHatch(into, layer, color);
        else
            d_.DropHatch(); // a number that is none, or the data cut short
    }

    // The hatch's groups from the count of paths on, up to its end (group 0) or the first group
    // that fits no loop and no pattern line. False when a number in them is none.
    int HatchCode() const { return have_ && g_.code != 0 ? g_.code : -1; }
    double HatchValue() const { return g_.type == DxfType::Double ? g_.d : double(g_.i); }
    int64_t HatchCount() const { return g_.type == DxfType::Double ? int64_t(0) : g_.i; }

    bool ReadHatch(const Ocs& o, double z)
    {
        if (HatchCode() != 91)
            return false;
        bool ok = true;
        const int64_t paths = HatchCount();
        // Room for the paths it declares (each takes at least 12 bytes) and, at each path, for
        // the vertices or edges of the paths left if they are as large as this one (a hatch of a
        // million small loops is mostly of one kind), where the file can hold them.
        if (Holds(paths, 12))
            ReserveMore(d_.hatchLoops, size_t(paths));
        const auto reserveFor = [&](int64_t p, int64_t count, int64_t least, auto&& reserve) {
            const int64_t left = paths - p;
            if (count > 0 && left > 0 && count <= std::numeric_limits<int64_t>::max() / left && Holds(count * left, least))
                reserve(size_t(count * left));
        };
        Advance();
        for (int64_t p = 0; p < paths && HatchCode() == 92; ++p) {
            const int64_t flags = HatchCount();
            Advance();
            if (flags & 2) {
                pts_.clear();
                bool bulges = false;
                while (HatchCode() == 72 || HatchCode() == 73 || HatchCode() == 93) {
                    if (HatchCode() == 72)
                        bulges = HatchCount() != 0;
                    else if (HatchCode() == 93)
                        reserveFor(p, HatchCount(), 10, [&](size_t n) { ReserveMore(d_.coords, n * (bulges ? 3 : 2)); });
                    Advance();
                }
                for (int c = HatchCode(); c == 10 || c == 20 || c == 42; c = HatchCode()) {
                    if (c == 10)
                        pts_.push_back({HatchValue(), 0, 0});
                    else if (!pts_.empty())
                        (c == 20 ? pts_.back().y : pts_.back().bulge) = HatchValue();
                    Advance();
                }
                for (const Vertex& v : pts_)
                    ok = ok && Finite(v.x) && Finite(v.y) && std::isfinite(v.bulge);
                if (ok) {
                    PolylineToWorld(pts_, true, o, z);
                    d_.AddHatchPolyline(pts_);
                }
            } else {
                const int64_t edges = HatchCode() == 93 ? HatchCount() : 0;
                if (HatchCode() == 93)
                    Advance();
                reserveFor(p, edges, 25, [&](size_t n) {
                    ReserveMore(d_.hatchEdgeKinds, n);
                    ReserveMore(d_.hatchNumbers, 4 * n); // a line edge's four numbers
                });
                d_.BeginHatchEdges();
                for (int64_t e = 0; e < edges && HatchCode() == 72; ++e) {
                    HatchEdge edge;
                    const int64_t kind = HatchCount();
                    Advance();
                    if (kind < 1 || kind > 4)
                        break;
                    edge.kind = HatchEdge::Kind(kind);
                    ReadEdge(edge);
                    ok = ok && EdgeFinite(edge);
                    if (ok)
                        PlaceEdge(edge, o, z);
                }
                d_.EndHatchEdges();
            }
            while (HatchCode() == 97 || HatchCode() == 330)
                Advance(); // the source boundary objects
        }
        while (HatchCode() != -1 && HatchCode() != 78) {
            e_.Add(g_);
            Advance();
        }
        if (HatchCode() == 78) {
            const int64_t lines = HatchCount();
            Advance();
            for (int64_t l = 0; l < lines && HatchCode() == 53; ++l) {
                HatchPatternLine pl;
                pl.angle = HatchValue();
                Advance();
                for (int c = HatchCode(); c >= 43 && c <= 49 && c != 47 && c != 48; c = HatchCode()) {
                    const double v = HatchValue();
                    switch (c) {
                    case 43: pl.bx = v; break;
                    case 44: pl.by = v; break;
                    case 45: pl.dx = v; break;
                    case 46: pl.dy = v; break;
                    case 49: pl.dashes.push_back(v); break;
                    default: break;
                    }
                    Advance();
                }
                while (HatchCode() == 79 || HatchCode() == 49) {
                    if (HatchCode() == 49)
                        pl.dashes.push_back(HatchValue());
                    Advance();
                }
                ok = ok && PatternFinite(pl);
                if (ok) {
                    PlacePattern(pl, o, z);
                    d_.AddHatchPattern(std::move(pl));
                }
            }
        }
        return ok;
    }

    // The groups of one boundary edge, as long as they belong to its kind.
    void ReadEdge(HatchEdge& edge)
    {
        for (; HatchCode() != -1; Advance()) {
            const int code = g_.code;
            const double v = HatchValue();
            if (edge.kind == HatchEdge::SplineEdge) {
                if (ReadSplineGroup(edge.spline, code, v))
                    continue;
                switch (code) {
                case 94: edge.spline.degree = int(std::clamp(v, 1.0, 1e9)); continue;
                case 40: edge.spline.knots.push_back(v); continue;
                case 42: edge.spline.weights.push_back(v); continue;
                case 73: case 74: case 95: case 96: case 97: continue;
                default: return;
                }
            }
            const bool ellipse = edge.kind == HatchEdge::EllipticArc;
            switch (code) {
            case 10: (edge.kind == HatchEdge::Line ? edge.x0 : edge.cx) = v; break;
            case 20: (edge.kind == HatchEdge::Line ? edge.y0 : edge.cy) = v; break;
            case 11:
                if (edge.kind == HatchEdge::CircularArc)
                    return;
                (ellipse ? edge.mx : edge.x1) = v;
                break;
            case 21:
                if (edge.kind == HatchEdge::CircularArc)
                    return;
                (ellipse ? edge.my : edge.y1) = v;
                break;
            case 40:
                if (edge.kind == HatchEdge::Line)
                    return;
                (ellipse ? edge.ratio : edge.r) = v;
                break;
            case 50:
            case 51:
            case 73:
                if (edge.kind == HatchEdge::Line)
                    return;
                if (code == 73)
                    edge.ccw = v != 0;
                else
                    (code == 50 ? edge.a0 : edge.a1) = v;
                break;
            default:
                return;
            }
        }
    }

    static bool EdgeFinite(const HatchEdge& e)
    {
        for (double v : {e.x0, e.y0, e.x1, e.y1, e.cx, e.cy, e.r, e.mx, e.my, e.ratio})
            if (!Finite(v))
                return false;
        return std::isfinite(e.a0) && std::isfinite(e.a1) && SplineFinite(e.spline);
    }

    static bool PatternFinite(const HatchPatternLine& p)
    {
        for (double v : {p.angle, p.bx, p.by, p.dx, p.dy})
            if (!Finite(v))
                return false;
        for (double v : p.dashes)
            if (!Finite(v))
                return false;
        return true;
    }

    // An edge of a hatch into the drawing's plan: mirrored, or on a tilted plane seen from
    // above with its arcs (elliptic there) as short chords; then to the model.
    void PlaceEdge(HatchEdge& e, const Ocs& o, double z)
    {
        if (o.world) {
            d_.AddHatchEdge(e);
            return;
        }
        if (o.mirror) {
            e.x0 = -e.x0;
            e.x1 = -e.x1;
            e.cx = -e.cx;
            e.mx = -e.mx;
            // Each edge keeps its way along the loop, turning the other way round: a circle's
            // angles (from the x axis) come round by half a turn, an ellipse's (from its major
            // axis, mirrored with it) stay.
            e.ccw = !e.ccw;
            if (e.kind == HatchEdge::CircularArc) {
                e.a0 += 180.0;
                e.a1 += 180.0;
            }
            for (Point& p : e.spline.control)
                p.x = -p.x;
            for (Point& p : e.spline.fit)
                p.x = -p.x;
            e.spline.startTangent.x = -e.spline.startTangent.x;
            e.spline.endTangent.x = -e.spline.endTangent.x;
            d_.AddHatchEdge(e);
            return;
        }
        constexpr double kStep = kPi / 36;
        const auto place = [&](double& x, double& y) {
            const Point2 w = o.Map(x, y, z);
            x = w.x;
            y = w.y;
        };
        if (e.kind == HatchEdge::CircularArc || e.kind == HatchEdge::EllipticArc) {
            const HatchEdgeArc a = ArcOfHatchEdge(e);
            const double c = std::cos(a.rot), s = std::sin(a.rot), b = a.r * a.ratio;
            const auto at = [&](double t) {
                return o.Map(e.cx + a.r * std::cos(t) * c - b * std::sin(t) * s,
                             e.cy + a.r * std::cos(t) * s + b * std::sin(t) * c, z);
            };
            const int steps = std::clamp(int(std::ceil(std::abs(a.span) / kStep)), 1, 72);
            Point2 from = at(a.p0);
            for (int k = 1; k <= steps; ++k) {
                const Point2 to = at(a.p0 + a.span * k / steps);
                HatchEdge chord;
                chord.kind = HatchEdge::Line;
                chord.x0 = from.x;
                chord.y0 = from.y;
                chord.x1 = to.x;
                chord.y1 = to.y;
                d_.AddHatchEdge(chord);
                from = to;
            }
            return;
        }
        place(e.x0, e.y0);
        place(e.x1, e.y1);
        for (auto* list : {&e.spline.control, &e.spline.fit})
            for (Point& p : *list)
                place(p.x, p.y);
        for (Point* t : {&e.spline.startTangent, &e.spline.endTangent}) {
            const Point2 w = o.Turn(t->x, t->y);
            t->x = w.x;
            t->y = w.y;
        }
        d_.AddHatchEdge(e);
    }

    // A pattern line into the drawing's plan, as its edges go.
    static void PlacePattern(HatchPatternLine& p, const Ocs& o, double z)
    {
        if (o.world)
            return;
        if (o.mirror) {
            p.angle = 180.0 - p.angle;
            p.bx = -p.bx;
            p.dx = -p.dx;
            return;
        }
        const double a = p.angle * kPi / 180.0;
        const Point2 along = o.Turn(std::cos(a), std::sin(a)), step = o.Turn(p.dx, p.dy);
        const double scale = std::hypot(along.x, along.y);
        p.angle = std::atan2(along.y, along.x) * 180.0 / kPi;
        const Point2 base = o.Map(p.bx, p.by, z);
        p.bx = base.x;
        p.by = base.y;
        p.dx = step.x;
        p.dy = step.y;
        for (double& d : p.dashes)
            d *= scale;
    }

    // TEXT and ATTRIB: the alignment (72 and 73, or 74 for an attribute) and both points as
    // the file has them; the model places the text by them.
    bool ReadText(Text& x, int vjustCode)
    {
        x.text = DxfUnescape(Decode(e_.S(1)));
        x.x = e_.D(10, 0);
        x.y = e_.D(20, 0);
        const double z = e_.D(30, 0);
        x.hasSecond = e_.Has(11);
        x.ax = e_.D(11, 0);
        x.ay = e_.D(21, 0);
        x.hjust = uint8_t(std::clamp(e_.Int(72, 0), 0, 5));
        x.vjust = uint8_t(std::clamp(e_.Int(vjustCode, 0), 0, 3));
        x.height = e_.D(40, 0);
        x.rotation = e_.D(50, 0);
        x.widthFactor = e_.D(41, 1);
        if (!Finite(x.x) || !Finite(x.y) || !Finite(z) || !Finite(x.ax) || !Finite(x.ay) || !Finite(x.height)
            || !std::isfinite(x.rotation) || !Finite(x.widthFactor))
            return false;
        const Ocs o(e_.Extrusion());
        if (!o.world) {
            const Point2 at = o.Map(x.x, x.y, z), second = o.Map(x.ax, x.ay, z);
            x.x = at.x;
            x.y = at.y;
            x.ax = second.x;
            x.ay = second.y;
            const double r = x.rotation * kPi / 180.0;
            PlaceText(x, o.Turn(std::cos(r), std::sin(r)), o.Turn(-std::sin(r), std::cos(r)));
        }
        x.rotation = NormalDegrees(x.rotation);
        d_.NoteZ(z);
        return true;
    }

    // A text's direction and its up in plan: a text seen from below is mirrored; one of a
    // tilted plane is narrower or lower as its plane leans.
    static void PlaceText(Text& x, Point2 along, Point2 up)
    {
        const double w = std::hypot(along.x, along.y), h = std::hypot(up.x, up.y);
        x.rotation = std::atan2(along.y, along.x) * 180.0 / kPi;
        x.mirrored = along.x * up.y - along.y * up.x < 0;
        x.height *= h;
        x.widthFactor *= h > 0 ? w / h : 1.0;
    }

    void TextEntity(std::vector<Entity>& into, int layer, int color)
    {
        Text x;
        if (ReadText(x, 73))
            d_.AddText(into, layer, color, std::move(x));
    }

    void Attribute(std::vector<Entity>& into, int layer, int color)
    {
        if (e_.I(70, 0) & 1)
            return; // an invisible attribute
        Text x;
        if (ReadText(x, 74))
            d_.AddText(into, layer, color, std::move(x));
    }

    // The whole content (chunks 3, then 1) with its formatting codes: the model turns \P into
    // lines and \C, \c into colour runs.
    void MText(std::vector<Entity>& into, int layer, int color)
    {
        std::string raw;
        for (size_t k = 0; k < e_.Size(); ++k)
            if (e_.At(k).code == 3)
                raw.append(e_.Str(e_.At(k)));
        raw.append(e_.S(1));
        Text t;
        t.text = DxfUnescape(Decode(raw));
        t.height = e_.D(40, 0);
        if (t.text.isEmpty() || !(t.height > 0) || !Finite(t.height))
            return;
        double rot = e_.D(50, 0);
        const double dx = e_.D(11, 0), dy = e_.D(21, 0), z = e_.D(30, 0);
        t.x = e_.D(10, 0);
        t.y = e_.D(20, 0);
        if (!std::isfinite(rot) || !Finite(dx) || !Finite(dy) || !Finite(t.x) || !Finite(t.y) || !Finite(z))
            return;
        t.widthFactor = 1;
        const Vec3 n = e_.Extrusion();
        if (!Ocs(n).world) {
            // Its point and direction (given, or by its angle from the x axis) are the world's;
            // its up is the extrusion across its direction.
            const double dz = e_.D(31, 0), r = rot * kPi / 180.0;
            Vec3 along{dx, dy, Finite(dz) ? dz : 0.0};
            if (dx == 0 && dy == 0)
                along = {std::cos(r), std::sin(r), 0.0};
            along = Unit(along);
            const Vec3 up = Cross(n, along);
            PlaceText(t, {along.x, along.y}, {up.x, up.y});
            rot = t.rotation;
        } else if (dx != 0 || dy != 0) {
            rot = std::atan2(dy, dx) * 180.0 / kPi;
        }
        t.rotation = NormalDegrees(rot);
        t.attach = uint8_t(std::clamp(e_.Int(71, 1), 1, 9));
        d_.NoteZ(z);
        d_.AddMText(into, layer, color, std::move(t));
    }

    void AddInsertOf(int block, const Placement* place, int cols, int rows, double colSp, double rowSp,
                     double angle, int layer, int color, std::vector<Entity>& into)
    {
        Insert ins;
        ins.block = block;
        cols = std::max(1, cols);
        rows = std::max(1, rows);
        ins.cols = cols;
        ins.rows = rows;
        const double c = std::cos(angle * kPi / 180.0), s = std::sin(angle * kPi / 180.0);
        ins.colDx = colSp * c;
        ins.colDy = colSp * s;
        ins.rowDx = -rowSp * s;
        ins.rowDy = rowSp * c;
        if (place) {
            placements_.push_back(*place);
            placements_.back().insert = uint32_t(d_.inserts.size());
        }
        d_.AddInsert(into, layer, color, ins);
    }

    void InsertEntity(std::vector<Entity>& into, int layer, int color)
    {
        const int block = BlockIndex(e_.S(2));
        Placement p;
        p.x = e_.D(10, 0);
        p.y = e_.D(20, 0);
        const double z = p.z = e_.D(30, 0);
        p.sx = e_.D(41, 1);
        p.sy = e_.D(42, 1);
        p.angle = e_.D(50, 0);
        p.extrusion = e_.Extrusion();
        const double colSp = e_.D(44, 0), rowSp = e_.D(45, 0);
        if (!Finite(p.x) || !Finite(p.y) || !Finite(z) || !Finite(p.sx) || !Finite(p.sy) || !std::isfinite(p.angle)
            || !Finite(colSp) || !Finite(rowSp))
            return;
        p.angle = NormalDegrees(p.angle);
        d_.NoteZ(z);
        AddInsertOf(block, &p, e_.Int(70, 1), e_.Int(71, 1), colSp, rowSp, p.angle, layer, color, into);
    }

    void Dimension(std::vector<Entity>& into, int layer, int color)
    {
        // A dimension is drawn by its anonymous block, placed in drawing coordinates.
        const std::string_view name = e_.S(2);
        if (!name.empty())
            AddInsertOf(BlockIndex(name), nullptr, 1, 1, 0, 0, 0, layer, color, into);
    }

    DxfTokens& t_;
    Drawing& d_;
    DxfGroup g_;
    bool have_ = false;
    std::string type_;
    Groups e_;
    bool utf8_ = false;
    bool korean_ = false;
    NameMap layerIndex_;
    std::string lastLayerName_;
    int lastLayer_ = -1;
    NameMap blockIndex_;
    NameMap linetypeIndex_;             // by the upper-cased name (LinetypeKey)
    std::vector<bool> linetypeDefined_; // per linetype: its LTYPE entry was read
    std::string key_;
    std::string lastLinetypeName_;
    int lastLinetype_ = kByLayer;
    std::vector<Point2> base_;  // per block
    std::vector<bool> defined_; // per block: its BLOCK was read
    std::vector<Placement> placements_;
    std::vector<Vertex> pts_;
    // The POLYLINE being read: its VERTEX entities follow up to SEQEND.
    bool polyline_ = false;
    bool polyClosed_ = false, polySkip_ = false, polySplined_ = false;
    Ocs polyOcs_;
    double polyZ_ = 0;
    int polyLayer_ = 0, polyColor_ = 256;
    uint16_t polyStyle_ = 0;
    bool polyRunsOn_ = false; // flag 128: the linetype runs on across the vertices
    std::vector<Vertex> polyPts_;
    std::vector<Entity>* polyInto_ = nullptr;
    VertexRun run_;
    cad::Spline spline_; // the SPLINE being read
};

QString ErrorText(const QString& path, const DxfTokens& t)
{
    if (t.Binary())
        return QStringLiteral("\"%1\" 파일은 올바른 DXF 도면이 아닙니다 (%2바이트 위치).").arg(path).arg(t.Position());
    return QStringLiteral("\"%1\" 파일은 올바른 DXF 도면이 아닙니다 (%2행).").arg(path).arg(std::max<int64_t>(t.Position(), 1));
}

bool ReadFrom(QIODevice& in, const QString& path, Drawing& drawing, QString& error)
{
    DxfTokens tokens(in);
    Reader reader(tokens, drawing);
    // Room for the entities a file of this size can hold at most in the usual writing (about 64
    // bytes an entity): the array is not copied as it grows, and pages never written are not
    // taken from the system.
    if (!in.isSequential() && in.size() > (qint64(1) << 24))
        drawing.entities.reserve(size_t(in.size() / 64));
    if (!reader.Read()) {
        error = ErrorText(path, tokens);
        return false;
    }
    return true;
}

} // namespace

QString DxfUnescape(const QString& in)
{
    if (!in.contains(QLatin1Char('\\')) && !in.contains(QLatin1String("%%")))
        return in;
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('\\') && in.mid(i + 1, 2).compare(QLatin1String("U+"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const uint code = in.mid(i + 3, 4).toUInt(&ok, 16);
            if (ok && in.mid(i + 3, 4).size() == 4) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        if (c == QLatin1Char('\\') && in.mid(i + 1, 3).compare(QLatin1String("M+3"), Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const uint code = in.mid(i + 4, 4).toUInt(&ok, 16);
            if (ok && in.mid(i + 4, 4).size() == 4) {
                QByteArray two;
                two += char(code >> 8);
                two += char(code & 0xFF);
                out += FromCp949(two);
                i += 7;
                continue;
            }
        }
        if (c == QLatin1Char('%') && i + 2 < in.size() && in.at(i + 1) == QLatin1Char('%')) {
            const QChar k = in.at(i + 2).toLower();
            const char16_t sub = k == QLatin1Char('c') ? u'\u2300'
                : k == QLatin1Char('d')                ? u'\u00B0'
                : k == QLatin1Char('p')                ? u'\u00B1'
                : k == QLatin1Char('%')                ? u'%'
                                                       : 0;
            if (sub) {
                out += QChar(sub);
                i += 2;
                continue;
            }
            if (k == QLatin1Char('u') || k == QLatin1Char('o')) {
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool ReadDxfFile(const QString& path, Drawing& drawing, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("\"%1\" 파일을 열 수 없습니다.").arg(path);
        return false;
    }
    return ReadFrom(f, path, drawing, error);
}

bool ReadDxfData(const QByteArray& data, Drawing& drawing, QString& error)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    return ReadFrom(in, QStringLiteral("DXF"), drawing, error);
}

bool ParseDxfWithLibraryOnly(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    DxfTokens tokens(f);
    DxfGroup g;
    while (tokens.Next(g)) {
    }
    return !tokens.Failed();
}

} // namespace rz::cad
