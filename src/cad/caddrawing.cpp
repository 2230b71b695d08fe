#include "cad/caddrawing.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace rz::cad {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kNodeSize = 16;
constexpr int kMaxInsertDepth = 16;

double Rad(double deg) { return deg * kPi / 180.0; }

// Position of (x, y) along the Hilbert curve of a 2^16 x 2^16 grid: neighbours on the curve are
// neighbours on the sheet, so the packed index's nodes stay small.
uint32_t Hilbert(uint32_t x, uint32_t y)
{
    uint32_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) > 0;
        const uint32_t ry = (y & s) > 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

void SetBox(Entity& e, const Box& b)
{
    e.bx0 = float(b.x0);
    e.by0 = float(b.y0);
    e.bx1 = float(b.x1);
    e.by1 = float(b.y1);
}

Box ArcBox(const Arc& a)
{
    // The whole ellipse's box: a little larger than an arc's, never smaller.
    const double c = std::cos(Rad(a.rot)), s = std::sin(Rad(a.rot));
    const double rx = a.r, ry = a.r * a.ratio;
    const double hx = std::sqrt(rx * rx * c * c + ry * ry * s * s);
    const double hy = std::sqrt(rx * rx * s * s + ry * ry * c * c);
    Box b;
    b.Add(a.cx - hx, a.cy - hy);
    b.Add(a.cx + hx, a.cy + hy);
    return b;
}

Box TextBox(const Text& t)
{
    // Wide characters take about one text height, narrow ones about two thirds of it.
    double w = 0;
    for (const QChar ch : t.text)
        w += ch.unicode() >= 0x1100 ? 1.0 : 0.67;
    w *= t.height * (t.widthFactor > 0 ? t.widthFactor : 1.0);
    const double h = t.height;
    const double ax = t.hjust == 1 || t.hjust == 4 ? -w / 2 : (t.hjust == 2 ? -w : 0);
    const double ay = t.vjust == 3 ? -h : (t.vjust == 2 ? -h / 2 : (t.vjust == 1 ? 0 : -h * 0.3));
    const double c = std::cos(Rad(t.rotation)), s = std::sin(Rad(t.rotation));
    Box b;
    const std::pair<double, double> corners[4] = {{ax, ay}, {ax + w, ay}, {ax, ay + h * 1.5}, {ax + w, ay + h * 1.5}};
    for (const auto& [px, py] : corners)
        b.Add(t.x + px * c - py * s, t.y + px * s + py * c);
    return b;
}

// Points of an arc of the ellipse (centre, radius, ratio, rotation) from angle a0 sweeping
// `sweep` radians, fine enough for a radius of `screenR` device pixels.
template <class F>
void ArcPoints(double cx, double cy, double r, double ratio, double rot, double a0, double sweep,
               double screenR, F&& sink)
{
    int n = int(std::ceil(std::abs(sweep) * std::sqrt(std::max(screenR, 1.0) / 2.0)));
    n = std::clamp(n, 2, 512);
    const double c = std::cos(rot), s = std::sin(rot);
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + sweep * i / n;
        const double ex = r * std::cos(t), ey = r * ratio * std::sin(t);
        sink(cx + ex * c - ey * s, cy + ex * s + ey * c);
    }
}

double TransformScale(const QTransform& m)
{
    return std::sqrt(std::abs(m.m11() * m.m22() - m.m12() * m.m21()));
}

} // namespace

void Box::Add(double x, double y)
{
    if (Empty()) {
        x0 = x1 = x;
        y0 = y1 = y;
        return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
}

void Box::Add(const Box& b)
{
    if (b.Empty())
        return;
    Add(b.x0, b.y0);
    Add(b.x1, b.y1);
}

QColor AciColor(int index)
{
    // The standard colour wheel of the colour index: 1..9 named colours, 10..249 twenty-four hues
    // in five shades with a pale partner each, 250..255 greys.
    static const std::vector<QRgb> table = [] {
        std::vector<QRgb> t(256, qRgb(255, 255, 255));
        const QRgb first[10] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0),
                                qRgb(0, 255, 255), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(255, 255, 255),
                                qRgb(128, 128, 128), qRgb(192, 192, 192)};
        for (int i = 0; i < 10; ++i)
            t[size_t(i)] = first[i];
        const int shade[5] = {255, 204, 153, 127, 76};
        for (int i = 10; i < 250; ++i) {
            const int hue = ((i - 10) / 10) * 15;
            const int v = shade[(i % 10) / 2];
            const int sat = (i % 2) ? 128 : 255;
            t[size_t(i)] = QColor::fromHsv(hue, sat, v).rgb();
        }
        const int greys[6] = {51, 80, 105, 130, 190, 255};
        for (int i = 0; i < 6; ++i)
            t[size_t(250 + i)] = qRgb(greys[i], greys[i], greys[i]);
        return t;
    }();
    return QColor(table[size_t(std::clamp(index, 0, 255))]);
}

// ---- building -------------------------------------------------------------------------------

void Drawing::NoteZ(double z)
{
    if (!zSeen_) {
        z0 = z1 = z;
        zSeen_ = true;
        return;
    }
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
}

void Drawing::AddLine(std::vector<Entity>& into, int layer, int color, double x0, double y0, double x1, double y1)
{
    Entity e;
    e.kind = EntityKind::Line;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    Box b;
    b.Add(x0, y0);
    b.Add(x1, y1);
    SetBox(e, b);
    if ((x1 - x0) * (y1 - y0) < 0)
        e.flags |= kLineFalling;
    into.push_back(e);
}

void Drawing::AddPoint(std::vector<Entity>& into, int layer, int color, double x, double y)
{
    Entity e;
    e.kind = EntityKind::Point;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    e.bx0 = e.bx1 = float(x);
    e.by0 = e.by1 = float(y);
    into.push_back(e);
}

void Drawing::AddPolyline(std::vector<Entity>& into, int layer, int color, const std::vector<Vertex>& pts, bool closed)
{
    if (pts.empty())
        return;
    Entity e;
    e.kind = EntityKind::Polyline;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    e.flags = closed ? kClosed : 0;
    e.data = uint32_t(vertices.size());
    e.count = uint32_t(pts.size());
    Box b;
    for (size_t i = 0; i < pts.size(); ++i) {
        b.Add(pts[i].x, pts[i].y);
        if (pts[i].bulge != 0 && (i + 1 < pts.size() || closed)) {
            // The arc's middle point is its farthest from the chord.
            const Vertex& a = pts[i];
            const Vertex& c = pts[(i + 1) % pts.size()];
            const double mx = (a.x + c.x) / 2.0, my = (a.y + c.y) / 2.0;
            const double s = a.bulge / 2.0;
            b.Add(mx + (c.y - a.y) * s, my - (c.x - a.x) * s);
        }
    }
    SetBox(e, b);
    vertices.insert(vertices.end(), pts.begin(), pts.end());
    into.push_back(e);
}

void Drawing::AddArc(std::vector<Entity>& into, int layer, int color, const Arc& arc)
{
    if (!(arc.r > 0))
        return;
    Entity e;
    e.kind = EntityKind::Arc;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    e.data = uint32_t(arcs.size());
    SetBox(e, ArcBox(arc));
    arcs.push_back(arc);
    into.push_back(e);
}

void Drawing::AddText(std::vector<Entity>& into, int layer, int color, Text text)
{
    if (text.text.isEmpty() || !(text.height > 0))
        return;
    Entity e;
    e.kind = EntityKind::Text;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    e.data = uint32_t(texts.size());
    SetBox(e, TextBox(text));
    texts.push_back(std::move(text));
    into.push_back(e);
}

void Drawing::AddInsert(std::vector<Entity>& into, int layer, int color, const Insert& insert)
{
    if (insert.block < 0 || insert.block >= int(blocks.size()))
        return;
    Entity e;
    e.kind = EntityKind::Insert;
    e.layer = uint16_t(layer);
    e.color = int16_t(color);
    e.data = uint32_t(inserts.size());
    inserts.push_back(insert);
    into.push_back(e); // its box is known once the block is measured (Finish)
}

Box Drawing::EntityBox(const Entity& e) const
{
    Box b;
    b.x0 = e.bx0;
    b.y0 = e.by0;
    b.x1 = e.bx1;
    b.y1 = e.by1;
    return b;
}

Box Drawing::MeasureBlock(int index)
{
    Block& blk = blocks[size_t(index)];
    if (blk.state == 2)
        return blk.box;
    if (blk.state == 1)
        return Box(); // a block that inserts itself: the inner copy adds nothing
    blk.state = 1;
    Box box;
    for (size_t i = 0; i < blocks[size_t(index)].entities.size(); ++i) {
        Entity& e = blocks[size_t(index)].entities[i];
        if (e.kind == EntityKind::Insert) {
            const Insert& ins = inserts[e.data];
            const Box inner = MeasureBlock(ins.block);
            Box b;
            if (!inner.Empty()) {
                const QRectF r(inner.x0, inner.y0, inner.x1 - inner.x0, inner.y1 - inner.y0);
                const std::pair<int, int> cells[4] = {{0, 0}, {ins.cols - 1, 0}, {0, ins.rows - 1}, {ins.cols - 1, ins.rows - 1}};
                for (const auto& [c, rw] : cells) {
                    const QRectF m = (ins.m * QTransform::fromTranslate(c * ins.colDx + rw * ins.rowDx,
                                                                       c * ins.colDy + rw * ins.rowDy))
                                         .mapRect(r);
                    b.Add(m.left(), m.top());
                    b.Add(m.right(), m.bottom());
                }
            }
            if (b.Empty()) {
                e.bx0 = e.by0 = 1;
                e.bx1 = e.by1 = 0; // nothing to draw
            } else {
                SetBox(e, b);
            }
            box.Add(b);
        } else {
            box.Add(EntityBox(e));
        }
    }
    Block& done = blocks[size_t(index)];
    done.box = box;
    done.state = 2;
    return box;
}

void Drawing::Finish()
{
    layer0_ = -1;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == QLatin1String("0"))
            layer0_ = int(i);
    for (size_t b = 0; b < blocks.size(); ++b)
        MeasureBlock(int(b));
    // Top-level inserts measure like the entities of a block: through a block of their own.
    Block top;
    top.entities.swap(entities);
    blocks.push_back(std::move(top));
    MeasureBlock(int(blocks.size() - 1));
    entities.swap(blocks.back().entities);
    extents_ = blocks.back().box;
    blocks.pop_back();
    BuildIndex();
}

void Drawing::BuildIndex()
{
    order_.clear();
    levels_.clear();
    if (entities.empty() || extents_.Empty())
        return;
    const double w = std::max(extents_.x1 - extents_.x0, 1e-9);
    const double h = std::max(extents_.y1 - extents_.y0, 1e-9);
    std::vector<std::pair<uint32_t, uint32_t>> keyed;
    keyed.reserve(entities.size());
    for (uint32_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        if (e.bx1 < e.bx0)
            continue; // empty insert
        const double cx = (double(e.bx0) + e.bx1) / 2, cy = (double(e.by0) + e.by1) / 2;
        const auto gx = uint32_t(std::clamp((cx - extents_.x0) / w * 65535.0, 0.0, 65535.0));
        const auto gy = uint32_t(std::clamp((cy - extents_.y0) / h * 65535.0, 0.0, 65535.0));
        keyed.emplace_back(Hilbert(gx, gy), i);
    }
    std::sort(keyed.begin(), keyed.end());
    order_.reserve(keyed.size());
    for (const auto& k : keyed)
        order_.push_back(k.second);

    // Leaves over runs of kNodeSize entities, then levels of kNodeSize nodes up to one root.
    std::vector<Node> level;
    for (uint32_t i = 0; i < order_.size(); i += kNodeSize) {
        Node n{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(), i,
               std::min<uint32_t>(kNodeSize, uint32_t(order_.size()) - i)};
        for (uint32_t k = i; k < i + n.count; ++k) {
            const Entity& e = entities[order_[k]];
            n.x0 = std::min(n.x0, e.bx0);
            n.y0 = std::min(n.y0, e.by0);
            n.x1 = std::max(n.x1, e.bx1);
            n.y1 = std::max(n.y1, e.by1);
        }
        level.push_back(n);
    }
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
        const std::vector<Node>& below = levels_.back();
        std::vector<Node> up;
        for (uint32_t i = 0; i < below.size(); i += kNodeSize) {
            Node n{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(), i,
                   std::min<uint32_t>(kNodeSize, uint32_t(below.size()) - i)};
            for (uint32_t k = i; k < i + n.count; ++k) {
                n.x0 = std::min(n.x0, below[k].x0);
                n.y0 = std::min(n.y0, below[k].y0);
                n.x1 = std::max(n.x1, below[k].x1);
                n.y1 = std::max(n.y1, below[k].y1);
            }
            up.push_back(n);
        }
        levels_.push_back(std::move(up));
    }
}

std::vector<uint32_t> Drawing::Query(const Box& box) const
{
    std::vector<uint32_t> out;
    if (levels_.empty() || box.Empty())
        return out;
    if (box.x0 <= extents_.x0 && box.y0 <= extents_.y0 && box.x1 >= extents_.x1 && box.y1 >= extents_.y1) {
        // The whole drawing is in view: every entity, in file order, without the index.
        out.reserve(entities.size());
        for (uint32_t i = 0; i < entities.size(); ++i)
            if (entities[i].bx1 >= entities[i].bx0)
                out.push_back(i);
        return out;
    }
    const auto meets = [&](float x0, float y0, float x1, float y1) {
        return !(x0 > box.x1 || x1 < box.x0 || y0 > box.y1 || y1 < box.y0);
    };
    // Depth-first over the levels with an explicit stack of (level, node).
    std::vector<std::pair<int, uint32_t>> stack;
    const int top = int(levels_.size()) - 1;
    for (uint32_t i = 0; i < levels_[size_t(top)].size(); ++i)
        stack.emplace_back(top, i);
    while (!stack.empty()) {
        const auto [lv, idx] = stack.back();
        stack.pop_back();
        const Node& n = levels_[size_t(lv)][idx];
        if (!meets(n.x0, n.y0, n.x1, n.y1))
            continue;
        if (lv == 0) {
            for (uint32_t k = n.first; k < n.first + n.count; ++k) {
                const Entity& e = entities[order_[k]];
                if (meets(e.bx0, e.by0, e.bx1, e.by1))
                    out.push_back(order_[k]);
            }
        } else {
            for (uint32_t k = n.first; k < n.first + n.count; ++k)
                stack.emplace_back(lv - 1, k);
        }
    }
    // Back into file order: a mark per entity when many were found, a sort when few.
    if (out.size() > entities.size() / 16) {
        std::vector<uint8_t> mark(entities.size(), 0);
        for (uint32_t i : out)
            mark[i] = 1;
        out.clear();
        for (uint32_t i = 0; i < mark.size(); ++i)
            if (mark[i])
                out.push_back(i);
    } else {
        std::sort(out.begin(), out.end());
    }
    return out;
}

size_t Drawing::MemoryBytes() const
{
    size_t n = entities.capacity() * sizeof(Entity) + vertices.capacity() * sizeof(Vertex)
        + arcs.capacity() * sizeof(Arc) + texts.capacity() * sizeof(Text) + inserts.capacity() * sizeof(Insert)
        + order_.capacity() * sizeof(uint32_t);
    for (const Text& t : texts)
        n += size_t(t.text.capacity()) * 2 + 24;
    for (const Block& b : blocks)
        n += b.entities.capacity() * sizeof(Entity) + sizeof(Block);
    for (const auto& l : levels_)
        n += l.capacity() * sizeof(Node);
    return n;
}

// ---- painting -------------------------------------------------------------------------------

namespace {

struct Bucket {
    QRgb rgb;
    std::vector<QLineF> lines;
    std::vector<QPoint> points; // whole pixels: the raster engine sets them without a stroker
};

QPoint Pixel(const QPointF& p)
{
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

struct TextJob {
    const Text* text;
    QTransform m;
    QRgb rgb;
};

} // namespace

class Painter {
public:
    Painter(const Drawing& d, const std::vector<Layer>& layers, int layer0, const QColor& background)
        : d_(d), layers_(layers), layer0_(layer0)
    {
        fg_ = qGray(background.rgb()) < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        mono_ = d.defaultColor.rgb() == qRgb(0, 0, 0);
        const QColor def = d.defaultColor;
        const int diff = std::abs(def.red() - background.red()) + std::abs(def.green() - background.green())
            + std::abs(def.blue() - background.blue());
        colour7_ = diff < 96 ? fg_ : def.rgb();
    }

    QRgb Resolve(int color, int layer, QRgb byBlock) const
    {
        if (mono_)
            return fg_;
        if (color == 256)
            color = layer >= 0 && layer < int(layers_.size()) ? layers_[size_t(layer)].color : 7;
        if (color == 0)
            return byBlock;
        if (color <= 0 || color > 255 || color == 7)
            return colour7_;
        return AciColor(color).rgb();
    }

    void Draw(const cad::Entity& e, const QTransform& m, int layer, QRgb byBlock, int depth)
    {
        const QRgb rgb = Resolve(e.color, layer, byBlock);
        QRectF sb;
        if (m.type() <= QTransform::TxScale) {
            // Scale and move only (the drawing's own entities): four products, no general map.
            const double x0 = e.bx0 * m.m11() + m.dx(), x1 = e.bx1 * m.m11() + m.dx();
            const double y0 = e.by0 * m.m22() + m.dy(), y1 = e.by1 * m.m22() + m.dy();
            sb = QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
        } else {
            sb = m.mapRect(QRectF(QPointF(e.bx0, e.by0), QPointF(e.bx1, e.by1)));
        }
        if (!sb.intersects(device_) && !(sb.width() == 0 || sb.height() == 0))
            return;
        const bool tiny = sb.width() < 1.0 && sb.height() < 1.0;
        if (tiny && e.kind != EntityKind::Text) {
            if (sb.intersects(device_) || device_.contains(sb.center()))
                bucket(rgb).points.push_back(Pixel(sb.center()));
            return;
        }
        switch (e.kind) {
        case EntityKind::Line: {
            const bool falling = e.flags & kLineFalling;
            const QPointF a(e.bx0, falling ? e.by1 : e.by0);
            const QPointF b(e.bx1, falling ? e.by0 : e.by1);
            bucket(rgb).lines.emplace_back(m.map(a), m.map(b));
            break;
        }
        case EntityKind::Point:
            bucket(rgb).points.push_back(Pixel(m.map(QPointF(e.bx0, e.by0))));
            break;
        case EntityKind::Polyline:
            Polyline(e, m, bucket(rgb));
            break;
        case EntityKind::Arc: {
            const Arc& a = d_.arcs[e.data];
            double sweep = a.a1 - a.a0;
            while (sweep <= 0)
                sweep += 360.0;
            while (sweep > 360.0)
                sweep -= 360.0;
            Bucket& out = bucket(rgb);
            QPointF prev;
            bool first = true;
            ArcPoints(a.cx, a.cy, a.r, a.ratio, Rad(a.rot), Rad(a.a0), Rad(sweep), a.r * TransformScale(m),
                      [&](double x, double y) {
                          const QPointF p = m.map(QPointF(x, y));
                          if (!first)
                              out.lines.emplace_back(prev, p);
                          prev = p;
                          first = false;
                      });
            break;
        }
        case EntityKind::Text: {
            const Text& t = d_.texts[e.data];
            if (t.height * TransformScale(m) < 2.0) {
                if (device_.contains(sb.center()))
                    bucket(rgb).points.push_back(Pixel(m.map(QPointF(t.x, t.y))));
            } else {
                texts_.push_back({&t, m, rgb});
            }
            break;
        }
        case EntityKind::Insert: {
            if (depth >= kMaxInsertDepth)
                break;
            const Insert& ins = d_.inserts[e.data];
            const Block& blk = d_.blocks[size_t(ins.block)];
            for (int r = 0; r < ins.rows; ++r)
                for (int c = 0; c < ins.cols; ++c) {
                    const QTransform im = ins.m
                        * QTransform::fromTranslate(c * ins.colDx + r * ins.rowDx, c * ins.colDy + r * ins.rowDy) * m;
                    for (const cad::Entity& child : blk.entities) {
                        const int cl = child.layer == layer0_ ? layer : child.layer;
                        if (cl >= 0 && cl < int(layers_.size()) && !layers_[size_t(cl)].visible)
                            continue;
                        Draw(child, im, cl, rgb, depth + 1);
                    }
                }
            break;
        }
        }
    }

    void Polyline(const cad::Entity& e, const QTransform& m, Bucket& out)
    {
        const Vertex* v = d_.vertices.data() + e.data;
        const uint32_t n = e.count;
        const uint32_t segs = (e.flags & kClosed) ? n : n - 1;
        if (n == 1) {
            out.points.push_back(Pixel(m.map(QPointF(v[0].x, v[0].y))));
            return;
        }
        const double scale = TransformScale(m);
        for (uint32_t i = 0; i < segs; ++i) {
            const Vertex& a = v[i];
            const Vertex& b = v[(i + 1) % n];
            if (a.bulge == 0) {
                out.lines.emplace_back(m.map(QPointF(a.x, a.y)), m.map(QPointF(b.x, b.y)));
                continue;
            }
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            const double len = std::hypot(dx, dy);
            if (len == 0)
                continue;
            const double theta = 4.0 * std::atan(double(a.bulge));
            const double dist = len / (2.0 * std::tan(theta / 2.0)); // centre from the chord's middle
            const double cx = (a.x + b.x) / 2.0 - dy / len * dist;
            const double cy = (a.y + b.y) / 2.0 + dx / len * dist;
            const double r = std::hypot(a.x - cx, a.y - cy);
            const double a0 = std::atan2(a.y - cy, a.x - cx);
            QPointF prev;
            bool first = true;
            ArcPoints(cx, cy, r, 1.0, 0.0, a0, theta, r * scale, [&](double x, double y) {
                const QPointF p = m.map(QPointF(x, y));
                if (!first)
                    out.lines.emplace_back(prev, p);
                prev = p;
                first = false;
            });
        }
    }

    void Flush(QPainter& p)
    {
        QPen pen;
        pen.setWidth(0);
        pen.setCosmetic(true);
        size_t points = 0;
        for (const Bucket& b : buckets_)
            points += b.points.size();
        // Many single pixels (a whole large drawing in view) are set straight into one
        // transparent picture laid over the view: a pixel each, not a span fill each.
        const bool dots = points > 20000;
        for (const Bucket& b : buckets_) {
            pen.setColor(QColor(b.rgb));
            p.setPen(pen);
            if (!b.lines.empty())
                p.drawLines(b.lines.data(), int(b.lines.size()));
            if (!b.points.empty() && !dots)
                p.drawPoints(b.points.data(), int(b.points.size()));
        }
        if (dots) {
            const QRect area = device_.toAlignedRect();
            QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            const int w = layer.width(), h = layer.height();
            auto* bits = reinterpret_cast<uint32_t*>(layer.bits());
            const qsizetype stride = layer.bytesPerLine() / 4;
            for (const Bucket& b : buckets_) {
                const uint32_t px = b.rgb | 0xFF000000u;
                for (const QPoint& pt : b.points) {
                    const int x = pt.x() - area.left(), y = pt.y() - area.top();
                    if (unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h))
                        bits[y * stride + x] = px;
                }
            }
            p.drawImage(area.topLeft(), layer);
        }
        if (texts_.empty())
            return;
        QFont font(QStringLiteral("굴림"));
        font.setPixelSize(100);
        const double capRatio = std::max(0.3, QFontMetricsF(font).capHeight() / 100.0);
        const QTransform base = p.worldTransform();
        for (const TextJob& job : texts_) {
            const Text& t = *job.text;
            const double rot = Rad(t.rotation);
            const QPointF o = job.m.map(QPointF(t.x, t.y));
            const QPointF up = job.m.map(QPointF(t.x - std::sin(rot) * t.height, t.y + std::cos(rot) * t.height)) - o;
            const QPointF along = job.m.map(QPointF(t.x + std::cos(rot), t.y + std::sin(rot))) - o;
            const double h = std::hypot(up.x(), up.y());
            const int px = std::clamp(int(std::lround(h / capRatio)), 1, 4000);
            font.setPixelSize(px);
            p.setFont(font);
            p.setPen(QColor(job.rgb));
            const QFontMetricsF fm(font);
            const QStringList lines = t.text.split(QLatin1Char('\n'));
            const double wf = t.widthFactor > 0 ? t.widthFactor : 1.0;
            QTransform tm;
            tm.translate(o.x(), o.y());
            tm.rotateRadians(std::atan2(along.y(), along.x()));
            tm.scale(wf, 1.0);
            p.setWorldTransform(tm * base);
            const double cap = fm.capHeight();
            const double lineStep = h * 5.0 / 3.0;
            double y = t.vjust == 3 ? cap : (t.vjust == 2 ? cap / 2 : (t.vjust == 1 ? -fm.descent() : 0));
            y -= (t.vjust == 2 ? (lines.size() - 1) * lineStep / 2 : (t.vjust == 3 ? 0 : (lines.size() - 1) * lineStep));
            for (const QString& line : lines) {
                const double w = fm.horizontalAdvance(line);
                const double x = (t.hjust == 1 || t.hjust == 4) ? -w / 2 : (t.hjust == 2 ? -w : 0);
                p.drawText(QPointF(x, y), line);
                y += lineStep;
            }
        }
        p.setWorldTransform(base);
    }

    QRectF device_;

private:
    Bucket& bucket(QRgb rgb)
    {
        if (last_ < buckets_.size() && buckets_[last_].rgb == rgb)
            return buckets_[last_];
        for (size_t i = 0; i < buckets_.size(); ++i)
            if (buckets_[i].rgb == rgb) {
                last_ = i;
                return buckets_[i];
            }
        buckets_.push_back({rgb, {}, {}});
        last_ = buckets_.size() - 1;
        return buckets_.back();
    }

    const Drawing& d_;
    const std::vector<Layer>& layers_;
    int layer0_;
    QRgb fg_, colour7_;
    bool mono_ = false;
    std::vector<Bucket> buckets_;
    size_t last_ = 0;
    std::vector<TextJob> texts_;
};

void Drawing::Draw(QPainter& painter, const QRectF& target, const QColor& background) const
{
    if (extents_.Empty() || !(target.width() > 0) || !(target.height() > 0))
        return;
    const double w = extents_.x1 - extents_.x0, h = extents_.y1 - extents_.y0;
    double sx = w > 0 ? target.width() / w : 0, sy = h > 0 ? target.height() / h : 0;
    double ox = 0, oy = 0;
    if (w <= 0 && h <= 0) {
        sx = sy = 1; // one point
        ox = target.width() / 2;
        oy = target.height() / 2;
    } else if (w <= 0) {
        sx = sy;
        ox = target.width() / 2;
    } else if (h <= 0) {
        sy = sx;
        oy = target.height() / 2;
    }
    const QTransform m(sx, 0, 0, -sy, target.left() + ox - extents_.x0 * sx, target.top() + oy + extents_.y1 * sy);

    // What the device shows, in the painter's coordinates, and in drawing coordinates.
    QRectF device(0, 0, painter.device()->width(), painter.device()->height());
    device = painter.worldTransform().inverted().mapRect(device);
    if (painter.hasClipping())
        device = device.intersected(painter.clipBoundingRect());
    QRectF shown = device;
    painter.save();
    if (hasClip) {
        const QRectF c = m.mapRect(QRectF(QPointF(clip.x0, clip.y0), QPointF(clip.x1, clip.y1)));
        painter.setClipRect(c, Qt::IntersectClip);
        shown = shown.intersected(c);
    }
    if (!shown.isEmpty()) {
        const QRectF world = m.inverted().mapRect(shown);
        Box view;
        view.Add(world.left(), world.top());
        view.Add(world.right(), world.bottom());
        painter.setRenderHint(QPainter::Antialiasing, false);
        Painter out(*this, layers, layer0_, background);
        out.device_ = shown.adjusted(-1, -1, 1, 1);
        const QRgb noBlock = out.Resolve(7, -1, 0);
        for (uint32_t i : Query(view)) {
            const Entity& e = entities[i];
            if (e.layer < layers.size() && !layers[e.layer].visible)
                continue;
            out.Draw(e, m, e.layer, noBlock, 0);
        }
        out.Flush(painter);
    }
    painter.restore();
}

} // namespace rz::cad
