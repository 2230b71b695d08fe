// The painter of the drawing model: walks the entities a view shows (the spatial index, blocks
// expanded copy by copy) and hands device primitives to a sink. On a screen the sink is a
// picture of our own: segments are set pixel by pixel there, fills and texts drawn into it by a
// QPainter, and the finished picture is kept, so that painting the same view again is one copy.
// On a printer the sink is the printer's painter, for sharp output at its resolution.
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "cad/caddrawing.h"
#include "cad/cadclip.h"

namespace rz::cad {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kTextWork = 128; // primitives a text drawn counts in the budget, and one a character

double Rad(double deg) { return deg * kPi / 180.0; }

// Computed device coordinates become integers only through this: a value beyond any device (an
// overflow on the way, a degenerate transform) is brought to the limit, NaN to the lower one,
// never converted as it stands.
constexpr double kDeviceLimit = double(1 << 30);
int DeviceInt(double v)
{
    return v >= -kDeviceLimit ? (v <= kDeviceLimit ? int(v) : int(kDeviceLimit)) : -int(kDeviceLimit);
}

bool Finite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

double TransformScale(const QTransform& m)
{
    return std::sqrt(std::abs(m.m11() * m.m22() - m.m12() * m.m21()));
}

// The most the transform stretches a length in any direction (its linear part's largest
// singular value).
double TransformStretch(const QTransform& m)
{
    const double a = m.m11(), b = m.m12(), c = m.m21(), d = m.m22();
    const double s = a * a + b * b + c * c + d * d, det = a * d - b * c;
    return std::sqrt((s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2);
}

// Points of an arc of the ellipse (centre, radius, ratio, rotation in radians) from angle a0
// sweeping `sweep` radians, fine enough for a radius of `screenR` device pixels.
template <class F>
void ArcPoints(double cx, double cy, double r, double ratio, double rot, double a0, double sweep, double screenR,
               F&& sink)
{
    const double steps = std::ceil(std::abs(sweep) * std::sqrt(std::clamp(screenR, 1.0, 1e6) / 2.0));
    const int n = steps >= 2 ? (steps <= 512 ? int(steps) : 512) : 2; // NaN: 2
    const double c = std::cos(rot), s = std::sin(rot);
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + sweep * i / n;
        const double ex = r * std::cos(t), ey = r * ratio * std::sin(t);
        sink(cx + ex * c - ey * s, cy + ex * s + ey * c);
    }
}

// ---- sinks ------------------------------------------------------------------------------------

// A path whose points are all numbers (the painter clips the finite ones to its device before it
// turns them into integers of its own).
bool Fillable(const QPainterPath& path)
{
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element& e = path.elementAt(i);
        if (!std::isfinite(e.x) || !std::isfinite(e.y))
            return false;
    }
    return true;
}

bool Fillable(const QPointF* pts, size_t n)
{
    if (n > size_t(std::numeric_limits<int>::max()))
        return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x()) || !std::isfinite(pts[i].y()))
            return false;
    return true;
}

void FillPolygonWith(QPainter& p, const QPointF* pts, size_t n, QRgb c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(c));
    p.drawPolygon(pts, int(n), Qt::OddEvenFill);
    p.restore();
}

class Sink {
public:
    virtual ~Sink() = default;
    virtual void Line(QPointF a, QPointF b, QRgb c) = 0;
    virtual void Pixel(QPointF p, QRgb c) = 0;
    virtual void Fill(const QPainterPath& path, QRgb c) = 0; // device coordinates
    // One closed polygon filled by odd parity, as Fill fills the path of it.
    virtual void FillPolygon(const QPointF* pts, size_t n, QRgb c) = 0;
    // The loops of one area (a path of odd parity) handed over a batch of whole loops at a time,
    // from the `first` batch to the `last`: a point is filled when it lies in an odd number of
    // the loops of all the batches together, as Fill fills one path of them all.
    virtual void FillBatch(const QPainterPath& loops, QRgb c, bool first, bool last) = 0;
    // A painter for texts, in device coordinates; its world transform may be changed and is
    // set back by the caller.
    virtual QPainter& TextPainter() = 0;
    virtual void Finish() = 0;
    // Work done beyond one step per primitive since the last call, in primitives (a long
    // segment costs a step per pixel).
    virtual size_t TakeWork() { return 0; }
};

// Into a picture of 32-bit pixels covering `area` of the device.
class RasterSink final : public Sink {
public:
    RasterSink(const QRect& area, const QRectF& clip) : area_(area)
    {
        image_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        image_.fill(Qt::transparent);
        bits_ = reinterpret_cast<uint32_t*>(image_.bits());
        stride_ = image_.bytesPerLine() / 4;
        width_ = size_t(image_.width());
        // The pixels that may be set, in picture coordinates.
        const QRectF c = clip.translated(-area.topLeft());
        cx0_ = std::max(0, DeviceInt(std::ceil(c.left() - 0.5)));
        cy0_ = std::max(0, DeviceInt(std::ceil(c.top() - 0.5)));
        cx1_ = std::min(image_.width() - 1, DeviceInt(std::floor(c.right() - 0.5)));
        cy1_ = std::min(image_.height() - 1, DeviceInt(std::floor(c.bottom() - 0.5)));
        // The same on the device, for the specks: [dx0_, dx1_) x [dy0_, dy1_).
        dx0_ = area.left() + cx0_;
        dy0_ = area.top() + cy0_;
        dx1_ = area.left() + cx1_ + 1.0;
        dy1_ = area.top() + cy1_ + 1.0;
        clip_ = clip;
    }

    void Line(QPointF a, QPointF b, QRgb c) override { Segment(a.x(), a.y(), b.x(), b.y(), c); }

    // A segment between device points, one pixel wide, without the virtual call.
    void Segment(double x0, double y0, double x1, double y1, QRgb c)
    {
        x0 -= area_.left();
        y0 -= area_.top();
        x1 -= area_.left();
        y1 -= area_.top();
        const double lo[2] = {double(cx0_), double(cy0_)}, hi[2] = {cx1_ + 1.0, cy1_ + 1.0};
        const uint32_t px = c | 0xFF000000u;
        if (x0 >= lo[0] && x0 < hi[0] && y0 >= lo[1] && y0 < hi[1] && x1 >= lo[0] && x1 < hi[0] && y1 >= lo[1]
            && y1 < hi[1]) {
            // Both ends on the picture (the common case): no clipping, no test per pixel.
            Bresenham(int(x0), int(y0), int(x1), int(y1), px, false);
            return;
        }
        // Liang-Barsky against the pixels that may be set.
        double t0, t1;
        const double d[2] = {x1 - x0, y1 - y0}, s[2] = {x0, y0};
        if (!ClipSegment(s, d, lo, hi, true, t0, t1))
            return;
        const double ax = x0 + d[0] * t0, ay = y0 + d[1] * t0;
        const double bx = x0 + d[0] * t1, by = y0 + d[1] * t1;
        if (!(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by)))
            return; // an end that is no number, or beyond any device
        Bresenham(DeviceInt(std::floor(ax)), DeviceInt(std::floor(ay)), DeviceInt(std::floor(bx)),
                  DeviceInt(std::floor(by)), px, true);
    }

    void Pixel(QPointF p, QRgb c) override { Dot(p.x(), p.y(), c); }

    // A pixel at device (x, y), without the virtual call: the walk's entities smaller than a
    // pixel, millions of them in a whole large drawing, in file order all over the picture.
    // They go into a picture of one byte per pixel (a colour number), small enough to stay in
    // the processor's cache, laid under the rest at the end (what is larger than a pixel
    // stays in view over the specks around it).
    void Dot(double x, double y, QRgb c)
    {
        x -= area_.left();
        y -= area_.top();
        if (!(x >= cx0_ && x < cx1_ + 1.0 && y >= cy0_ && y < cy1_ + 1.0))
            return;
        const int ix = int(x), iy = int(y); // not negative here: truncation is the floor
        const uint8_t n = Colour(c);
        if (n == 0) {
            bits_[iy * stride_ + ix] = c | 0xFF000000u; // more colours than the numbers hold
            return;
        }
        if (dots_.empty())
            dots_.assign(width_ * size_t(image_.height()), 0);
        dots_[size_t(iy) * width_ + size_t(ix)] = n;
    }

    // A pixel at device (x, y) of the colour numbered n (Colour) in the picture of specks.
    [[gnu::always_inline]] void DotNumber(double x, double y, uint8_t n)
    {
        if (!(x >= dx0_ && x < dx1_ && y >= dy0_ && y < dy1_))
            return;
        if (dots_.empty())
            dots_.assign(width_ * size_t(image_.height()), 0);
        // Not negative here (truncation is the floor), nor beyond the last pixel after rounding.
        const int ix = std::min(int(x - area_.left()), cx1_), iy = std::min(int(y - area_.top()), cy1_);
        dots_[size_t(iy) * width_ + size_t(ix)] = n;
    }

    // The colour's number in the picture of specks (1..255), 0 when all are taken.
    uint8_t Colour(QRgb c)
    {
        if (c == lastRgb_)
            return lastNumber_;
        uint8_t n = 0;
        for (size_t i = 1; i < palette_.size(); ++i)
            if (palette_[i] == c) {
                n = uint8_t(i);
                break;
            }
        if (n == 0 && palette_.size() < 256) {
            n = uint8_t(palette_.size());
            palette_.push_back(c);
        }
        lastRgb_ = c;
        lastNumber_ = n;
        return n;
    }

    void Fill(const QPainterPath& path, QRgb c) override
    {
        if (!Fillable(path))
            return;
        QPainter& p = Painter();
        p.fillPath(path, QColor(c));
    }
    void FillPolygon(const QPointF* pts, size_t n, QRgb c) override
    {
        if (Fillable(pts, n))
            FillPolygonWith(Painter(), pts, n, c);
    }

    // Each batch turns over the pixels it fills in a mask of the picture (an exclusive or), so
    // that the mask holds the parity of all the batches; the last one lays the mask's pixels
    // onto the picture in the colour and clears them. A single batch is filled as a path.
    void FillBatch(const QPainterPath& loops, QRgb c, bool first, bool last) override
    {
        if (first && last) {
            Fill(loops, c);
            return;
        }
        if (first)
            masked_ = QRect();
        if (!loops.isEmpty() && Fillable(loops)) {
            if (mask_.isNull()) {
                mask_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
                mask_.fill(0);
            }
            QPainter p(&mask_);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(-area_.left(), -area_.top());
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.fillPath(loops, QColor(0xFF, 0xFF, 0xFF));
            p.end();
            // The pixels a fill may have touched: those of the path's bounds, one more each way.
            const QRectF b = loops.boundingRect().translated(-area_.left(), -area_.top());
            const QRect touched(QPoint(DeviceInt(std::floor(b.left())) - 1, DeviceInt(std::floor(b.top())) - 1),
                                QPoint(DeviceInt(std::ceil(b.right())) + 1, DeviceInt(std::ceil(b.bottom())) + 1));
            masked_ |= touched.intersected(mask_.rect());
        }
        if (!last || masked_.isEmpty())
            return;
        const uint32_t px = c | 0xFF000000u;
        for (int y = masked_.top(); y <= masked_.bottom(); ++y) {
            auto* m = reinterpret_cast<uint32_t*>(mask_.scanLine(y));
            const bool rowShown = y >= cy0_ && y <= cy1_;
            for (int x = masked_.left(); x <= masked_.right(); ++x) {
                if (!m[x])
                    continue;
                m[x] = 0;
                if (rowShown && x >= cx0_ && x <= cx1_)
                    bits_[y * stride_ + x] = px;
            }
        }
        masked_ = QRect();
    }

    QPainter& TextPainter() override { return Painter(); }

    void Finish() override
    {
        if (painter_)
            painter_->end();
        painter_.reset();
        if (dots_.empty())
            return;
        const int w = image_.width();
        for (int y = 0; y < image_.height(); ++y) {
            const uint8_t* row = dots_.data() + size_t(y) * size_t(w);
            uint32_t* out = bits_ + y * stride_;
            for (int x = 0; x < w; ++x) {
                if (x + 8 <= w) { // eight empty specks at once
                    uint64_t eight;
                    std::memcpy(&eight, row + x, 8);
                    if (!eight) {
                        x += 7;
                        continue;
                    }
                }
                if (row[x] && !(out[x] >> 24))
                    out[x] = palette_[row[x]] | 0xFF000000u;
            }
        }
        dots_.clear();
    }

    QImage& Image() { return image_; }

    // A primitive for every kPixelsPerPrimitive pixels of segments drawn.
    size_t TakeWork() override
    {
        constexpr size_t kPixelsPerPrimitive = 64;
        const size_t work = steps_ / kPixelsPerPrimitive;
        steps_ %= kPixelsPerPrimitive;
        return work;
    }

private:
    void Bresenham(int ix0, int iy0, int ix1, int iy1, uint32_t px, bool check)
    {
        const int dx = std::abs(ix1 - ix0), dy = -std::abs(iy1 - iy0);
        steps_ += size_t(std::max(dx, -dy));
        const int sx = ix0 < ix1 ? 1 : -1, sy = iy0 < iy1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            if (!check)
                bits_[iy0 * stride_ + ix0] = px;
            else
                Set(ix0, iy0, px);
            if (ix0 == ix1 && iy0 == iy1)
                break;
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                ix0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                iy0 += sy;
            }
        }
    }

    void Set(int x, int y, uint32_t px)
    {
        if (x >= cx0_ && x <= cx1_ && y >= cy0_ && y <= cy1_)
            bits_[y * stride_ + x] = px;
    }

    QPainter& Painter()
    {
        if (!painter_) {
            painter_ = std::make_unique<QPainter>(&image_);
            painter_->translate(-area_.left(), -area_.top());
            painter_->setClipRect(clip_);
            painter_->setRenderHint(QPainter::Antialiasing, false);
            painter_->setRenderHint(QPainter::TextAntialiasing, true);
        }
        return *painter_;
    }

    QRect area_;
    QRectF clip_;
    QImage image_;
    uint32_t* bits_ = nullptr;
    qsizetype stride_ = 0;
    int cx0_ = 0, cy0_ = 0, cx1_ = -1, cy1_ = -1;
    double dx0_ = 0, dy0_ = 0, dx1_ = 0, dy1_ = 0;
    std::unique_ptr<QPainter> painter_;
    QImage mask_;   // FillBatch's parity of the batches so far (0: even)
    QRect masked_;  // the part of the mask they may have touched
    size_t width_ = 0;
    size_t steps_ = 0;
    std::vector<uint8_t> dots_;
    std::vector<QRgb> palette_ = {0};
    QRgb lastRgb_ = 0;
    uint8_t lastNumber_ = 0;
};

// Through the caller's painter (printers): segments and pixels gathered by colour and drawn
// in batches, in order with the fills and texts between them.
class PainterSink final : public Sink {
public:
    explicit PainterSink(QPainter& p) : p_(p)
    {
        pen_.setWidth(0);
        pen_.setCosmetic(true);
    }

    void Line(QPointF a, QPointF b, QRgb c) override
    {
        if (!Finite(a) || !Finite(b))
            return;
        Bucket(c).lines.emplace_back(a, b);
        if (++pending_ >= 65536)
            Flush();
    }
    void Pixel(QPointF p, QRgb c) override
    {
        if (!Finite(p))
            return;
        Bucket(c).points.push_back(p);
        if (++pending_ >= 65536)
            Flush();
    }
    void Fill(const QPainterPath& path, QRgb c) override
    {
        if (!Fillable(path))
            return;
        Flush();
        p_.fillPath(path, QColor(c));
    }
    void FillPolygon(const QPointF* pts, size_t n, QRgb c) override
    {
        if (!Fillable(pts, n))
            return;
        Flush();
        FillPolygonWith(p_, pts, n, c);
    }
    // A printer takes the area as one path (it has no picture to turn pixels over in).
    void FillBatch(const QPainterPath& loops, QRgb c, bool first, bool last) override
    {
        if (first && last) {
            Fill(loops, c);
            return;
        }
        if (first) {
            area_ = QPainterPath();
            area_.setFillRule(Qt::OddEvenFill);
        }
        area_.addPath(loops);
        if (last) {
            Fill(area_, c);
            area_ = QPainterPath();
        }
    }
    QPainter& TextPainter() override
    {
        Flush();
        return p_;
    }
    void Finish() override { Flush(); }

private:
    struct Batch {
        QRgb rgb;
        std::vector<QLineF> lines;
        std::vector<QPointF> points;
    };
    Batch& Bucket(QRgb c)
    {
        if (last_ < batches_.size() && batches_[last_].rgb == c)
            return batches_[last_];
        for (size_t i = 0; i < batches_.size(); ++i)
            if (batches_[i].rgb == c) {
                last_ = i;
                return batches_[i];
            }
        batches_.push_back({c, {}, {}});
        last_ = batches_.size() - 1;
        return batches_.back();
    }
    void Flush()
    {
        for (Batch& b : batches_) {
            pen_.setColor(QColor(b.rgb));
            p_.setPen(pen_);
            if (!b.lines.empty())
                p_.drawLines(b.lines.data(), int(b.lines.size()));
            if (!b.points.empty())
                p_.drawPoints(b.points.data(), int(b.points.size()));
            b.lines.clear();
            b.points.clear();
        }
        pending_ = 0;
    }

    QPainter& p_;
    QPen pen_;
    QPainterPath area_; // FillBatch's batches so far
    std::vector<Batch> batches_;
    size_t last_ = 0;
    size_t pending_ = 0;
};

} // namespace

bool PatternLineNumbers(double lo, double hi, double spacing, long long most, long long& first, long long& last)
{
    const double a = std::ceil(std::min(lo / spacing, hi / spacing));
    const double b = std::floor(std::max(lo / spacing, hi / spacing));
    // Checked as doubles before they are integers (a spacing far below the hatch's size numbers
    // its lines beyond any integer).
    if (!(std::abs(a) < 1e15 && std::abs(b) < 1e15) || !(b - a <= double(most)))
        return false;
    first = (long long)a;
    last = (long long)b;
    return true;
}

// ---- the walk ---------------------------------------------------------------------------------

class Walker {
public:
    Walker(const Drawing& d, Sink& sink, RasterSink* raster, const QRectF& device, const QColor& background,
           DrawStats& stats)
        : d_(d), sink_(sink), raster_(raster), dev_(device), stats_(stats), budget_(d.Budget())
    {
        fg_ = qGray(background.rgb()) < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        mono_ = d.defaultColor.rgb() == qRgb(0, 0, 0);
        const QColor def = d.defaultColor;
        const int diff = std::abs(def.red() - background.red()) + std::abs(def.green() - background.green())
            + std::abs(def.blue() - background.blue());
        colour7_ = diff < 96 ? fg_ : def.rgb();
        for (int i = 0; i < 256; ++i)
            aci_[i] = i == 7 || i == 0 ? colour7_ : AciColor(i).rgb();
        visible_.resize(d.layers.size());
        layerRgb_.resize(d.layers.size());
        for (size_t i = 0; i < d.layers.size(); ++i) {
            visible_[i] = d.layers[i].visible;
            layerRgb_[i] = Aci(d.layers[i].color, 0);
        }
        layer0_ = d.FindLayer(QStringLiteral("0"));
        layerDot_.assign(d.layers.size(), 0);
        // A walk of a paint whose budget an earlier walk used up draws nothing.
        stop_ = stats.primitives > budget_.primitives || stats.insertCells > budget_.insertCells;
    }

    QRgb Aci(int color, QRgb byBlock) const
    {
        if (mono_)
            return fg_;
        if (color == 0)
            return byBlock;
        if (color < 0 || color > 255)
            return colour7_;
        return aci_[color];
    }

    QRgb Resolve(int color, int layer, QRgb byBlock) const
    {
        if (mono_)
            return fg_;
        if (color == 256)
            return layer >= 0 && size_t(layer) < layerRgb_.size() ? layerRgb_[size_t(layer)] : colour7_;
        return Aci(color, byBlock);
    }

    bool LayerShown(int layer) const { return layer < 0 || size_t(layer) >= visible_.size() || visible_[size_t(layer)]; }
    bool Stopped() const { return stop_; }
    // Whether specks can be set straight into a picture of our own (a screen).
    bool Raster() const { return raster_ != nullptr && topScaleOnly_; }

    // One pixel at device (x, y) for a top-level entity or a group of them smaller than a
    // pixel (Raster() only).
    [[gnu::always_inline]] void Speck(double x, double y, int layer, int color)
    {
        // The colour's number in the picture of specks, kept by layer (by-layer colours) and by
        // colour index: millions of specks without a look-up of their colour each.
        uint16_t* known = nullptr;
        if (color == 256 && layer >= 0 && size_t(layer) < layerDot_.size())
            known = &layerDot_[size_t(layer)];
        else if (color >= -1 && color <= 256)
            known = &aciDot_[size_t(color + 1)];
        if (known && *known > 1)
            raster_->DotNumber(x, y, uint8_t(*known - 1));
        else
            NewSpeck(x, y, layer, color, known);
        if (++stats_.primitives > budget_.primitives)
            Count(0);
    }

    // A top-level line between device points (Raster() only).
    void Stroke(double x0, double y0, double x1, double y1, int layer, int color)
    {
        raster_->Segment(x0, y0, x1, y1, Resolve(color, layer, colour7_));
        stats_.primitives += 1 + raster_->TakeWork();
        if (stats_.primitives > budget_.primitives)
            Count(0);
    }

    // The transform of the drawing's own entities: for them a scale and a move only.
    void SetTop(const QTransform& m)
    {
        top_ = m;
        topScaleOnly_ = m.type() <= QTransform::TxScale;
    }

    void Top(const Entity& e)
    {
        // An insert that draws nothing as deep as a draw goes (the drawing tells of those that
        // leave something out: they have no place to be in view).
        if (!LayerShown(e.layer) || e.bx1 < e.bx0)
            return;
        if (topScaleOnly_ && raster_) {
            // The common case of a whole large drawing in view, entity by entity without a
            // general map: an entity smaller than a pixel is one pixel set in the picture.
            const double a = e.bx0 * top_.m11() + top_.dx(), b = e.bx1 * top_.m11() + top_.dx();
            const double c = e.by0 * top_.m22() + top_.dy(), d = e.by1 * top_.m22() + top_.dy();
            const double x0 = std::min(a, b), x1 = std::max(a, b), y0 = std::min(c, d), y1 = std::max(c, d);
            if (x0 > dev_.right() || x1 < dev_.left() || y0 > dev_.bottom() || y1 < dev_.top())
                return;
            if (x1 - x0 < 1.0 && y1 - y0 < 1.0) {
                Speck((x0 + x1) / 2, (y0 + y1) / 2, e.layer, e.color);
                return;
            }
            if (e.kind == EntityKind::Line && d_.LinetypeOf(e, e.layer, kContinuous) == kContinuous) {
                const bool falling = e.flags & kLineFalling;
                raster_->Segment(a, falling ? d : c, b, falling ? c : d, Resolve(e.color, e.layer, colour7_));
                stats_.primitives += 1 + raster_->TakeWork();
                if (stats_.primitives > budget_.primitives)
                    Count(0);
                return;
            }
        }
        Draw(e, top_, e.layer, colour7_, 0);
    }


private:
    // A speck whose colour number is not known yet (its number + 1 goes to `known`), or of a
    // colour that has no number.
    void NewSpeck(double x, double y, int layer, int color, uint16_t* known)
    {
        const QRgb rgb = Resolve(color, layer, colour7_);
        const uint8_t number = known && *known == 1 ? 0 : raster_->Colour(rgb);
        if (known)
            *known = uint16_t(number + 1);
        if (number == 0) // more colours than the numbers hold
            raster_->Dot(x, y, rgb);
        else
            raster_->DotNumber(x, y, number);
    }

    void Count(size_t primitives)
    {
        stats_.primitives += primitives + sink_.TakeWork();
        if (stats_.primitives > budget_.primitives || stats_.insertCells > budget_.insertCells) {
            stop_ = true;
            stats_.incomplete = true;
        }
    }

    // The box on the device of a box of drawing coordinates.
    QRectF DeviceBox(double x0, double y0, double x1, double y1, const QTransform& m) const
    {
        if (m.type() <= QTransform::TxScale) {
            const double a = x0 * m.m11() + m.dx(), b = x1 * m.m11() + m.dx();
            const double c = y0 * m.m22() + m.dy(), d = y1 * m.m22() + m.dy();
            return QRectF(QPointF(std::min(a, b), std::min(c, d)), QPointF(std::max(a, b), std::max(c, d)));
        }
        return m.mapRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    }

    bool Meets(const QRectF& r) const
    {
        return !(r.left() > dev_.right() || r.right() < dev_.left() || r.top() > dev_.bottom()
                 || r.bottom() < dev_.top());
    }

    void Draw(const Entity& e, const QTransform& m, int layer, QRgb byBlock, int depth)
    {
        if (stop_)
            return;
        if (e.kind == EntityKind::Insert && (depth >= kMaxInsertDepth || e.bx1 < e.bx0)) {
            // An insert at the depth a draw stops at, or one that draws nothing before it: what
            // its block holds is left out, wherever it would lie (its box, measured at another
            // depth, does not say).
            LeaveOut(d_.blocks[size_t(d_.inserts[e.data].block)]);
            return;
        }
        const QRgb rgb = Resolve(e.color, layer, byBlock);
        const QRectF sb = DeviceBox(e.bx0, e.by0, e.bx1, e.by1, m);
        if (!Meets(sb))
            return;
        if (sb.width() < 1.0 && sb.height() < 1.0) {
            // Smaller than a pixel: one pixel, whatever the entity is.
            sink_.Pixel(sb.center(), rgb);
            Count(1);
            return;
        }
        // Lines, arcs, circles, ellipses, polylines and splines with a pattern that shows at this
        // size go through its walker (hatch pattern lines have their own dashes).
        std::optional<DashWalker> dashes;
        if (e.kind == EntityKind::Line || e.kind == EntityKind::Polyline || e.kind == EntityKind::Arc
            || e.kind == EntityKind::Spline) {
            const int lt = d_.LinetypeOf(e, layer, byBlockLinetype_);
            if (lt != kContinuous) {
                const double own = e.style < d_.lineStyles.size() ? d_.lineStyles[e.style].scale : 1.0;
                dashes.emplace(d_.linetypes[size_t(lt)].pattern, d_.linetypeScale * own, TransformStretch(m), dev_);
                if (dashes->Continuous())
                    dashes.reset();
            }
        }
        dash_ = dashes ? &*dashes : nullptr;
        switch (e.kind) {
        case EntityKind::Line: {
            // From its start: a linetype's pattern is laid from there.
            const LineEnds ends(e);
            const QPointF a(ends.start.x, ends.start.y), b(ends.end.x, ends.end.y);
            Count(Piece(a, b, m.map(a), m.map(b), rgb));
            break;
        }
        case EntityKind::Point:
            sink_.Pixel(m.map(QPointF(e.bx0, e.by0)), rgb);
            Count(1);
            break;
        case EntityKind::Polyline:
            Polyline(e, m, rgb);
            break;
        case EntityKind::Solid:
            Solid(e, m, rgb);
            break;
        case EntityKind::Arc:
            ArcEntity(d_.arcs[e.data], m, rgb);
            break;
        case EntityKind::Spline:
            SplineCurve(d_.splines[e.data], m, rgb);
            break;
        case EntityKind::Hatch:
            HatchEntity(d_.hatches[e.data], m, rgb, sb);
            break;
        case EntityKind::Text:
            TextEntity(d_.texts[e.data], m, rgb, layer, byBlock);
            break;
        case EntityKind::Insert: {
            // By-block parts inside take the insert's linetype.
            const int outer = byBlockLinetype_;
            byBlockLinetype_ = d_.LinetypeOf(e, layer, outer);
            InsertEntity(d_.inserts[e.data], m, layer, rgb, depth);
            byBlockLinetype_ = outer;
            break;
        }
        }
        dash_ = nullptr;
    }

    // A straight piece of an entity's path, from a to b in its own coordinates (A to B on the
    // device): one line, or the dashes and dots of its linetype that fall on it. The primitives
    // drawn.
    size_t Piece(QPointF a, QPointF b, QPointF A, QPointF B, QRgb rgb)
    {
        if (!dash_) {
            sink_.Line(A, B, rgb);
            return 1;
        }
        struct Out final : DashSink {
            Sink& sink;
            QRgb rgb;
            Out(Sink& s, QRgb c) : sink(s), rgb(c) {}
            void Dash(QPointF from, QPointF to) override { sink.Line(from, to, rgb); }
            void Dot(QPointF at) override { sink.Pixel(at, rgb); }
        } out(sink_, rgb);
        const size_t before = dash_->Steps() + dash_->Drawn();
        dash_->Piece(a, b, A, B, out);
        return std::max<size_t>(1, dash_->Steps() + dash_->Drawn() - before);
    }

    void Polyline(const Entity& e, const QTransform& m, QRgb rgb)
    {
        const uint32_t n = e.count;
        if (n == 1) {
            const Vertex v = d_.VertexAt(e, 0);
            sink_.Pixel(m.map(QPointF(v.x, v.y)), rgb);
            Count(1);
            return;
        }
        const uint32_t segs = (e.flags & kClosed) ? n : n - 1;
        const double scale = TransformScale(m);
        size_t drawn = 0;
        for (uint32_t i = 0; i < segs && !stop_; ++i) {
            const Vertex a = d_.VertexAt(e, i);
            const Vertex b = d_.VertexAt(e, (i + 1) % n);
            if (dash_ && !(e.flags & kLinetypeRunsOn))
                dash_->Restart();
            BulgeArc arc;
            if (a.bulge == 0 || !BulgeToArc(a.x, a.y, b.x, b.y, a.bulge, arc)) {
                const QPointF pa(a.x, a.y), pb(b.x, b.y);
                drawn += Piece(pa, pb, m.map(pa), m.map(pb), rgb);
            } else {
                drawn += Curve(
                    [&](auto&& put) { ArcPoints(arc.cx, arc.cy, arc.r, 1.0, 0.0, arc.a0, arc.sweep, arc.r * scale, put); },
                    m, rgb);
            }
            if ((i & 1023) == 1023) {
                Count(drawn);
                drawn = 0;
            }
        }
        Count(drawn);
    }

    // Joins the points a generator gives, mapped by m, into segments; their number.
    template <class G>
    size_t Curve(G&& gen, const QTransform& m, QRgb rgb)
    {
        QPointF prev, prevAt;
        bool first = true;
        size_t n = 0;
        gen([&](double x, double y) {
            const QPointF p = m.map(QPointF(x, y));
            if (!first)
                n += Piece(prevAt, QPointF(x, y), prev, p, rgb);
            prev = p;
            prevAt = QPointF(x, y);
            first = false;
        });
        return n;
    }

    void Solid(const Entity& e, const QTransform& m, QRgb rgb)
    {
        QPolygonF poly;
        for (uint32_t i = 0; i < e.count; ++i) {
            const Vertex v = d_.VertexAt(e, i);
            poly << m.map(QPointF(v.x, v.y));
        }
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addPolygon(poly);
        path.closeSubpath();
        sink_.Fill(path, rgb);
        // Its outline too, so that a solid thinner than a pixel still shows.
        for (int i = 0; i < poly.size(); ++i)
            sink_.Line(poly[i], poly[(i + 1) % poly.size()], rgb);
        Count(1 + size_t(poly.size()));
    }

    void ArcEntity(const Arc& a, const QTransform& m, QRgb rgb)
    {
        const double sweep = a.a1 - a.a0; // in (0, 360] (the model keeps it so)
        const size_t n = Curve(
            [&](auto&& put) {
                ArcPoints(a.cx, a.cy, a.r, a.ratio, Rad(a.rot), Rad(a.a0), Rad(sweep), a.r * TransformScale(m), put);
            },
            m, rgb);
        Count(n);
    }

    // Segments for a spline: about one per 3 device pixels of its control polygon.
    static int SplineSteps(const Spline& s, const QTransform& m)
    {
        double len = 0;
        for (size_t i = 1; i < s.control.size(); ++i) {
            const QPointF a = m.map(QPointF(s.control[i - 1].x, s.control[i - 1].y));
            const QPointF b = m.map(QPointF(s.control[i].x, s.control[i].y));
            len += std::hypot(b.x() - a.x(), b.y() - a.y());
        }
        const int spans = int(s.control.size()) - s.degree;
        const double least = 4.0 * spans, want = len / 3.0;
        return want > least ? (want < 8192.0 ? int(want) : 8192) : DeviceInt(least); // NaN: the least
    }

    void SplineCurve(const Spline& s, const QTransform& m, QRgb rgb)
    {
        // Point by point: a spline of a million spans gives millions of them.
        size_t points = 0, drawn = 0;
        QPointF prev, prevAt;
        const int steps = SplineSteps(s, m);
        ForEachSplinePoint(s, steps, [&](double x, double y) {
            const QPointF p = m.map(QPointF(x, y));
            if (points++ > 0)
                drawn += Piece(prevAt, QPointF(x, y), prev, p, rgb) - 1;
            prev = p;
            prevAt = QPointF(x, y);
        });
        // A point of a curve of a high degree costs more than a segment: (p + 1)^2 steps (none
        // for a control polygon in its place).
        const size_t perPoint = size_t(s.degree + 1) * size_t(s.degree + 1);
        const bool evaluated = SplinePointSteps(s.degree, steps) > 0;
        Count(points * (evaluated ? std::max<size_t>(1, perPoint / 16) : 1) + drawn);
    }

    // The hatch's loops as polygons in its own coordinates, fine enough for the device: each
    // loop's points to put(x, y) (none twice in a row), then end() after the loop.
    template <class P, class E>
    void LoopPoints(const KeptHatch& h, const QTransform& m, P&& put, E&& end) const
    {
        const double scale = TransformScale(m);
        for (uint32_t l = 0; l < h.loops; ++l) {
            const HatchLoopRun& loop = d_.hatchLoops[size_t(h.firstLoop + l)];
            bool any = false;
            double lx = 0, ly = 0;
            const auto once = [&](double x, double y) {
                if (any && lx == x && ly == y)
                    return;
                any = true;
                lx = x;
                ly = y;
                put(x, y);
            };
            if (loop.isPolyline) {
                const size_t n = loop.count, stride = (loop.flags & kBulged) ? 3 : 2;
                const double* v = d_.coords.data() + loop.data;
                const auto at = [&](size_t i) {
                    const double* p = v + i * stride;
                    return Vertex{p[0], p[1], stride == 3 ? p[2] : 0.0};
                };
                for (size_t i = 0; i < n; ++i) {
                    const Vertex a = at(i);
                    const Vertex b = at((i + 1) % n);
                    BulgeArc arc;
                    if (a.bulge != 0 && BulgeToArc(a.x, a.y, b.x, b.y, a.bulge, arc))
                        ArcPoints(arc.cx, arc.cy, arc.r, 1.0, 0.0, arc.a0, arc.sweep, arc.r * scale, once);
                    else
                        once(a.x, a.y);
                }
            } else {
                d_.ForEachHatchEdge(loop, [&](const HatchEdge& e, const Spline* spline) {
                    switch (e.kind) {
                    case HatchEdge::Line:
                        once(e.x0, e.y0);
                        once(e.x1, e.y1);
                        break;
                    case HatchEdge::CircularArc:
                    case HatchEdge::EllipticArc: {
                        const HatchEdgeArc a = ArcOfHatchEdge(e);
                        ArcPoints(e.cx, e.cy, a.r, a.ratio, a.rot, a.p0, a.span, a.r * scale, once);
                        break;
                    }
                    case HatchEdge::SplineEdge:
                        ForEachSplinePoint(*spline, SplineSteps(*spline, m), once);
                        break;
                    }
                });
            }
            end();
        }
    }

    // The loops of at least three points, as lists.
    std::vector<std::vector<Point>> Loops(const KeptHatch& h, const QTransform& m) const
    {
        std::vector<std::vector<Point>> out;
        std::vector<Point> poly;
        LoopPoints(
            h, m, [&](double x, double y) { poly.push_back({x, y}); },
            [&] {
                if (poly.size() >= 3)
                    out.push_back(std::move(poly));
                poly.clear();
            });
        return out;
    }

    void HatchEntity(const KeptHatch& h, const QTransform& m, QRgb rgb, const QRectF& sb)
    {
        if (h.solid) {
            SolidHatch(h, m, rgb);
            return;
        }
        const std::vector<std::vector<Point>> loops = Loops(h, m);
        if (loops.empty())
            return;
        size_t points = 0;
        QPainterPath area;
        area.setFillRule(Qt::OddEvenFill);
        for (const auto& loop : loops) {
            QPolygonF poly;
            poly.reserve(qsizetype(loop.size()));
            for (const Point& p : loop)
                poly << m.map(QPointF(p.x, p.y));
            area.addPolygon(poly);
            area.closeSubpath();
            points += loop.size();
        }
        Count(points / 16 + 1);
        for (const HatchPatternLine& line : h.pattern) {
            if (stop_)
                return;
            PatternLine(line, loops, m, rgb, area, sb);
        }
    }

    // A filled hatch: its loops' points straight onto the device into one array and filled from
    // there (one loop as a polygon, several as a path of odd parity), so that a hatch of millions
    // of edges is not held again as lists of points and as a path.
    void SolidHatch(const KeptHatch& h, const QTransform& m, QRgb rgb)
    {
        if (h.loops > 1) {
            SolidHatchLoops(h, m, rgb);
            return;
        }
        std::vector<QPointF> pts;
        std::vector<size_t> ends; // of the loops kept, in pts
        size_t expect = 1;
        for (uint32_t l = 0; l < h.loops; ++l)
            expect += d_.hatchLoops[size_t(h.firstLoop + l)].count + 1;
        pts.reserve(expect);
        size_t from = 0;
        LoopPoints(
            h, m, [&](double x, double y) { pts.push_back(m.map(QPointF(x, y))); },
            [&] {
                if (pts.size() - from < 3)
                    pts.resize(from);
                else
                    ends.push_back(pts.size());
                from = pts.size();
            });
        if (ends.empty())
            return;
        Count(pts.size() / 16 + 1);
        if (ends.size() == 1) {
            sink_.FillPolygon(pts.data(), pts.size(), rgb);
            return;
        }
        QPainterPath area;
        area.setFillRule(Qt::OddEvenFill);
        from = 0;
        for (const size_t end : ends) {
            area.addPolygon(QPolygonF(QList<QPointF>(pts.begin() + qsizetype(from), pts.begin() + qsizetype(end))));
            area.closeSubpath();
            from = end;
        }
        sink_.Fill(area, rgb);
    }

    // A filled hatch of several loops, loop by loop onto the device: a loop below a pixel is
    // one pixel, one beyond the device nothing, the others go to the sink in batches of whole
    // loops of a bounded size, which it fills together by odd parity (loops of one hatch make
    // holes in each other wherever they lie in the file). A hatch of a million loops is never
    // held whole as points or as a path. A batch holds the loops that start in one column of
    // the device: a scanline of the fill then meets the loops of that column only, not those of
    // the whole width (the fill's work on a scanline grows with the square of what it meets).
    void SolidHatchLoops(const KeptHatch& h, const QTransform& m, QRgb rgb)
    {
        constexpr int kBatchElements = 1 << 14;
        constexpr double kColumn = 128; // device pixels
        const int columns = std::clamp(DeviceInt(dev_.width() / kColumn) + 1, 1, 64);
        std::vector<QPainterPath> batches(static_cast<size_t>(columns));
        for (QPainterPath& b : batches)
            b.setFillRule(Qt::OddEvenFill);
        std::vector<QPointF> pts; // of one loop
        bool first = true;        // nothing handed to the sink yet
        size_t points = 0;
        const auto hand = [&](QPainterPath& batch, bool last) {
            sink_.FillBatch(batch, rgb, first, last);
            first = false;
            batch.clear();
        };
        LoopPoints(
            h, m, [&](double x, double y) { pts.push_back(m.map(QPointF(x, y))); },
            [&] {
                points += pts.size();
                if (pts.size() >= 3 && Fillable(pts.data(), pts.size())) {
                    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
                    for (const QPointF& p : pts) {
                        x0 = std::min(x0, p.x());
                        x1 = std::max(x1, p.x());
                        y0 = std::min(y0, p.y());
                        y1 = std::max(y1, p.y());
                    }
                    const QRectF box(QPointF(x0, y0), QPointF(x1, y1));
                    if (!Meets(box)) {
                        // Beyond the device: it holds none of the device's points.
                    } else if (box.width() < 1.0 && box.height() < 1.0) {
                        sink_.Pixel(box.center(), rgb);
                    } else {
                        QPainterPath& batch =
                            batches[size_t(std::clamp(DeviceInt((x0 - dev_.left()) / kColumn), 0, columns - 1))];
                        if (!batch.isEmpty() && batch.elementCount() + qsizetype(pts.size()) > kBatchElements)
                            hand(batch, false);
                        batch.moveTo(pts[0]);
                        for (size_t i = 1; i < pts.size(); ++i)
                            batch.lineTo(pts[i]);
                        batch.closeSubpath();
                    }
                }
                pts.clear();
            });
        // The rest, the last of them marked as such (all in one path when they fit in one).
        size_t lastFull = batches.size();
        for (size_t i = 0; i < batches.size(); ++i)
            if (!batches[i].isEmpty())
                lastFull = i;
        for (size_t i = 0; i < lastFull; ++i)
            if (!batches[i].isEmpty())
                hand(batches[i], false);
        if (lastFull < batches.size())
            hand(batches[lastFull], true);
        else if (!first)
            hand(batches[0], true); // empty: the batches handed so far are done
        Count(points / 16 + 1);
    }

    // One family of pattern lines clipped to the loops (odd parity), with its dashes.
    void PatternLine(const HatchPatternLine& pl, const std::vector<std::vector<Point>>& loops, const QTransform& m,
                     QRgb rgb, const QPainterPath& area, const QRectF& sb)
    {
        const double ux = std::cos(Rad(pl.angle)), uy = std::sin(Rad(pl.angle));
        const double nx = -uy, ny = ux;
        const double spacing = pl.dx * nx + pl.dy * ny; // between neighbouring lines
        if (!(std::abs(spacing) > 0))
            return;
        // The family's lines that cross the loops: by the loops' reach across the lines.
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (const auto& loop : loops)
            for (const Point& p : loop) {
                const double t = (p.x - pl.bx) * nx + (p.y - pl.by) * ny;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
        // On the device: lines closer than two pixels make a fill (the pattern reads as a tone),
        // and so do more lines than a draw takes.
        const QPointF o = m.map(QPointF(0, 0)), step = m.map(QPointF(nx * spacing, ny * spacing)) - o;
        const double px = std::hypot(step.x(), step.y());
        long long k0 = 0, k1 = -1;
        if (!(px >= 2.0) || !PatternLineNumbers(lo, hi, spacing, 20000, k0, k1)) {
            sink_.Fill(area, rgb);
            Count(1);
            return;
        }
        // Only the lines the device shows.
        (void)sb;
        double total = 0;
        for (double dash : pl.dashes)
            total += std::abs(dash);
        const QPointF ua = m.map(QPointF(ux * total, uy * total)) - o;
        const bool dashed = !pl.dashes.empty() && std::hypot(ua.x(), ua.y()) >= 3.0;
        const bool anyInk = pl.dashes.empty()
            || std::any_of(pl.dashes.begin(), pl.dashes.end(), [](double d) { return d >= 0; });
        if (!anyInk)
            return;
        std::vector<double> cuts;
        for (long long k = k0; k <= k1 && !stop_; ++k) {
            const double ox = pl.bx + pl.dx * double(k), oy = pl.by + pl.dy * double(k);
            cuts.clear();
            for (const auto& loop : loops) {
                const size_t n = loop.size();
                for (size_t i = 0; i < n; ++i) {
                    const Point& p = loop[i];
                    const Point& q = loop[(i + 1) % n];
                    const double dp = (p.x - ox) * nx + (p.y - oy) * ny;
                    const double dq = (q.x - ox) * nx + (q.y - oy) * ny;
                    if ((dp > 0) == (dq > 0))
                        continue;
                    const double sp = (p.x - ox) * ux + (p.y - oy) * uy;
                    const double sq = (q.x - ox) * ux + (q.y - oy) * uy;
                    cuts.push_back(sp + (sq - sp) * dp / (dp - dq));
                }
            }
            std::sort(cuts.begin(), cuts.end());
            size_t drawn = 0;
            for (size_t i = 0; i + 1 < cuts.size(); i += 2) {
                const double s0 = cuts[i], s1 = cuts[i + 1];
                if (!dashed) {
                    sink_.Line(m.map(QPointF(ox + ux * s0, oy + uy * s0)), m.map(QPointF(ox + ux * s1, oy + uy * s1)), rgb);
                    ++drawn;
                    continue;
                }
                // The dash pattern starts at the line's own origin (the base point moved by k
                // offsets, along the line as well as across it): s is measured from there.
                double s = s0;
                double pos = std::fmod(s0, total);
                if (pos < 0)
                    pos += total;
                size_t di = 0;
                double into = pos;
                while (into >= std::abs(pl.dashes[di])) {
                    into -= std::abs(pl.dashes[di]);
                    di = (di + 1) % pl.dashes.size();
                    if (into < 1e-12 * total)
                        break;
                }
                while (s < s1 && drawn < 100000) {
                    const double dash = pl.dashes[di];
                    const double len = std::abs(dash) - into;
                    const double e = std::min(s1, s + std::max(len, 0.0));
                    if (dash > 0)
                        sink_.Line(m.map(QPointF(ox + ux * s, oy + uy * s)), m.map(QPointF(ox + ux * e, oy + uy * e)), rgb);
                    else if (dash == 0)
                        sink_.Pixel(m.map(QPointF(ox + ux * s, oy + uy * s)), rgb);
                    ++drawn;
                    s = e;
                    into = 0;
                    di = (di + 1) % pl.dashes.size();
                    if (len <= 0 && dash != 0 && total <= 0)
                        break;
                }
            }
            Count(drawn + 1);
        }
    }

    void TextEntity(const Text& t, const QTransform& m, QRgb rgb, int layer, QRgb byBlock)
    {
        const double rot = Rad(t.rotation);
        const QPointF o = m.map(QPointF(t.x, t.y));
        const QPointF up = m.map(QPointF(t.x - std::sin(rot) * t.height, t.y + std::cos(rot) * t.height)) - o;
        const double h = std::hypot(up.x(), up.y());
        if (!Finite(o) || !std::isfinite(h))
            return;
        if (h < 2.0) {
            // Lower than two pixels: its point.
            sink_.Pixel(o, rgb);
            Count(1);
            return;
        }
        QPainter& p = sink_.TextPainter();
        const QTransform base = p.worldTransform();
        p.setFont(Font());
        const QFontMetricsF& fm = *metrics_;
        const double cap = capHeight_;
        const QStringList lines = t.text.split(QLatin1Char('\n'));

        // The text's own axes in the drawing: its direction and drawing units per font unit along
        // it and up.
        QPointF anchor = o;
        double ux = std::cos(rot), uy = std::sin(rot);
        double ys = t.height / cap;
        double xs = ys * (t.widthFactor > 0 ? t.widthFactor : 1.0);
        double x = 0, y = 0; // of the first line's baseline start, font units, from the anchor
        const double lineStep = cap * 5.0 / 3.0;
        // A line's width: from its origin to the right edge of its last glyph's ink, as the
        // alignment points measure it.
        const auto width = [&](const QString& line) { return std::max(0.0, fm.tightBoundingRect(line).right()); };
        if (t.attach == 0) {
            const double w = width(lines.value(0));
            const bool aligned = (t.hjust == 3 || t.hjust == 5) && t.hasSecond;
            if (aligned) {
                const double dx = t.ax - t.x, dy = t.ay - t.y, len = std::hypot(dx, dy);
                if (len > 0 && w > 0) {
                    ux = dx / len;
                    uy = dy / len;
                    xs = len / w;
                    if (t.hjust == 3)
                        ys = xs; // aligned: the height follows the width
                }
            } else if (t.hjust != 0 || t.vjust != 0) {
                if (t.hasSecond)
                    anchor = m.map(QPointF(t.ax, t.ay));
                if (t.hjust == 4) { // middle: the centre of the capitals
                    x = -w / 2;
                    y = cap / 2;
                } else {
                    x = t.hjust == 1 ? -w / 2 : (t.hjust == 2 ? -w : 0);
                    y = t.vjust == 3 ? cap : (t.vjust == 2 ? cap / 2 : (t.vjust == 1 ? -fm.descent() : 0));
                }
            }
        } else {
            const int row = (t.attach - 1) / 3, col = (t.attach - 1) % 3;
            // The text's box: from the first line's capitals down to the last line's descent.
            const double blockH = cap + (lines.size() - 1) * lineStep + fm.descent();
            y = row == 0 ? cap : (row == 1 ? cap - blockH / 2 : cap - blockH);
            (void)col;
        }
        // Font units (x along, y down) onto the device through the whole transform: the text's
        // axes go through an insert as its other points do, so that a block scaled unevenly after
        // its text's turn slants the glyphs, and a mirroring insert mirrors them. Its up is to
        // the left of its direction, to the right when seen from below.
        const double vx = t.mirrored ? uy : -uy, vy = t.mirrored ? -ux : ux;
        const auto linear = [&](double dx, double dy) {
            return QPointF(m.m11() * dx + m.m21() * dy, m.m12() * dx + m.m22() * dy);
        };
        const QPointF fx = linear(ux * xs, uy * xs), fy = linear(-vx * ys, -vy * ys);
        if (!Finite(fx) || !Finite(fy) || !Finite(anchor))
            return;
        const QTransform tm(fx.x(), fx.y(), fy.x(), fy.y(), anchor.x(), anchor.y());
        p.setWorldTransform(tm * base);
        int at = 0; // character position of the line in the text
        for (const QString& line : lines) {
            const double w = t.attach != 0 ? width(line) : 0.0;
            double lx = x;
            if (t.attach != 0) {
                const int col = (t.attach - 1) % 3;
                lx = col == 0 ? 0 : (col == 1 ? -w / 2 : -w);
            }
            if (t.runs.empty() || mono_) {
                p.setPen(QColor(rgb));
                p.drawText(QPointF(lx, y), line);
            } else {
                // Pieces of the line between colour changes.
                int from = 0;
                while (from < line.size()) {
                    const int abs = at + from;
                    QRgb c = rgb;
                    int end = int(line.size());
                    for (size_t r = 0; r < t.runs.size(); ++r) {
                        if (t.runs[r].from <= abs) {
                            const ColorRun& run = t.runs[r];
                            c = run.isRgb ? run.rgb : (run.aci == 256 ? rgb : Resolve(run.aci, layer, byBlock));
                        } else {
                            end = std::min(end, t.runs[r].from - at);
                            break;
                        }
                    }
                    const QString piece = line.mid(from, std::max(1, end - from));
                    p.setPen(QColor(c));
                    p.drawText(QPointF(lx, y), piece);
                    lx += fm.horizontalAdvance(piece);
                    from += int(piece.size());
                }
            }
            y += lineStep;
            at += int(line.size()) + 1;
        }
        p.setWorldTransform(base);
        // Shaping and drawing a text costs as much as a few hundred segments.
        Count(kTextWork + size_t(t.text.size()));
    }

    // A block that this draw does not go into for its depth: what it holds is left out.
    void LeaveOut(const Block& blk)
    {
        if (blk.draws)
            stats_.incomplete = true;
    }

    void InsertEntity(const Insert& ins, const QTransform& m, int layer, QRgb rgb, int depth)
    {
        const Block& blk = d_.blocks[size_t(ins.block)];
        if (depth >= kMaxInsertDepth || blk.box.Empty()) {
            LeaveOut(blk);
            return;
        }
        for (int r = 0; r < ins.rows && !stop_; ++r)
            for (int c = 0; c < ins.cols && !stop_; ++c) {
                ++stats_.insertCells;
                Count(0);
                const QTransform im = ins.m
                    * QTransform::fromTranslate(c * ins.colDx + r * ins.rowDx, c * ins.colDy + r * ins.rowDy) * m;
                const QRectF cell = DeviceBox(blk.box.x0, blk.box.y0, blk.box.x1, blk.box.y1, im);
                if (!Meets(cell))
                    continue;
                if (cell.width() < 1.0 && cell.height() < 1.0) {
                    sink_.Pixel(cell.center(), rgb);
                    Count(1);
                    continue;
                }
                for (const Entity& child : blk.entities) {
                    if (stop_)
                        break;
                    const int cl = child.layer == layer0_ ? layer : child.layer;
                    if (!LayerShown(cl))
                        continue;
                    Draw(child, im, cl, rgb, depth + 1);
                }
            }
    }

    const QFont& Font()
    {
        if (!metrics_) {
            font_ = QFont(QStringLiteral("굴림"));
            font_.setPixelSize(100);
            metrics_ = std::make_unique<QFontMetricsF>(font_);
            capHeight_ = std::max(30.0, metrics_->capHeight());
        }
        return font_;
    }

    const Drawing& d_;
    Sink& sink_;
    RasterSink* raster_;
    QRectF dev_;
    QTransform top_;
    bool topScaleOnly_ = false;
    DrawStats& stats_;
    const DrawBudget budget_;
    std::vector<uint16_t> layerDot_; // Speck's colour numbers + 1 by layer (0: not known yet)
    uint16_t aciDot_[258] = {};      // ... by colour index + 1 (-1 .. 256)
    bool stop_ = false;
    QRgb fg_ = 0, colour7_ = 0;
    bool mono_ = false;
    QRgb aci_[256] = {};
    std::vector<uint8_t> visible_;
    std::vector<QRgb> layerRgb_;
    int layer0_ = -1;
    QFont font_;
    std::unique_ptr<QFontMetricsF> metrics_;
    double capHeight_ = 70;
    DashWalker* dash_ = nullptr;        // the linetype of the entity being drawn, when dashed
    int byBlockLinetype_ = kContinuous; // the linetype of the insert being drawn
};

// The screen's kept pictures: square tiles of the drawing at one scale, in "raster"
// coordinates (the device's, less the whole pixels of the pan offset), so that a pan or a
// repaint uses what it already has and draws only the tiles that come into view.
struct Drawing::Cache {
    static constexpr int kTile = 256;
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    // What the tiles were drawn for.
    double sx = 0, sy = 0, fx = 0, fy = 0;
    bool hasClip = false;
    Box clip;
    QRgb background = 0, defaultColor = 0;
    std::vector<uint8_t> visible;
    struct Tile {
        QImage image;
        bool incomplete = false;
        uint64_t used = 0;
    };
    std::map<std::pair<int, int>, Tile> tiles;
    uint64_t clock = 0;
    size_t bytes = 0;
};

void Drawing::Draw(QPainter& painter, const QRectF& target, const QColor& background) const
{
    last_ = DrawStats();
    last_.incomplete = DeepOnlyShown();
    if (extents_.Empty() || !(target.width() > 0) || !(target.height() > 0))
        return;
    // An extent lost beside the other one (below 1e-12 of it), or so small that the scale over
    // it overflows, counts as none: the drawing is a line along the other axis, or a point.
    const auto usable = [](double extent, double other, double size) {
        return extent > other * 1e-12 && std::isfinite(size / extent);
    };
    const double ew = extents_.x1 - extents_.x0, eh = extents_.y1 - extents_.y0;
    const double w = usable(ew, eh, target.width()) ? ew : 0, h = usable(eh, ew, target.height()) ? eh : 0;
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
    // Drawing to device: x scaled from the left edge, y flipped from the top edge. The extents'
    // corner is taken off before scaling, so that national grid coordinates keep their digits.
    const double cornerX = target.left() + ox, cornerY = target.top() + oy; // the extents' top left
    const QTransform m =
        QTransform::fromTranslate(-extents_.x0, -extents_.y1) * QTransform(sx, 0, 0, -sy, cornerX, cornerY);

    // What the device shows, in the painter's coordinates.
    QRectF device(0, 0, painter.device()->width(), painter.device()->height());
    device = painter.worldTransform().inverted().mapRect(device);
    if (painter.hasClipping())
        device = device.intersected(painter.clipBoundingRect());
    QRectF shown = device;
    QRectF clipRect = device;
    if (hasClip) {
        const QRectF c = m.mapRect(QRectF(QPointF(clip.x0, clip.y0), QPointF(clip.x1, clip.y1)));
        shown = shown.intersected(c);
        clipRect = c;
    }
    if (shown.isEmpty())
        return;

    // On a picture of our own, a drawing of many entities at most 65,536 pixels across (where the index's
    // float boxes are exact to far below a pixel): the index walked down to pixel size. A node
    // smaller than a pixel is one pixel, in the colour of its first entity shown; a leaf's
    // entries smaller than a pixel are one pixel each, straight from the index; the rest are
    // drawn in file order after them. The whole drawing in view costs a walk of the index
    // nodes that make up its pixels, not one step per entity.
    const auto walkIndex = [&](Walker& walker, const QRectF& area) {
        const double l = area.left() - 1, r = area.right() + 1, t = area.top() - 1, b = area.bottom() + 1;
        const double m11 = m.m11(), m22 = m.m22(), dx = m.dx(), dy = m.dy();
        // Device position of the entries' coordinates (relative to the extents' corner).
        const double ex = extents_.x0 * m11 + dx, ey = extents_.y0 * m22 + dy;
        const auto colour = [](const Slot& e) {
            const int c = e.look & Slot::kColour;
            return c == Slot::kOtherColour ? -1 : c;
        };
        std::vector<uint32_t> big;
        std::vector<std::pair<int, uint32_t>> stack;
        const int top = int(levels_.size()) - 1;
        for (uint32_t i = uint32_t(levels_[size_t(top)].size()); i-- > 0;)
            stack.emplace_back(top, i);
        while (!stack.empty() && !walker.Stopped()) {
            const auto [lv, idx] = stack.back();
            stack.pop_back();
            const Node& n = levels_[size_t(lv)][idx];
            const double x0 = std::min(n.x0 * m11, n.x1 * m11) + dx, x1 = std::max(n.x0 * m11, n.x1 * m11) + dx;
            const double y0 = std::min(n.y0 * m22, n.y1 * m22) + dy, y1 = std::max(n.y0 * m22, n.y1 * m22) + dy;
            if (x0 > r || x1 < l || y0 > b || y1 < t)
                continue;
            if (x1 - x0 < 1.0 && y1 - y0 < 1.0) {
                // Node idx of level lv holds the entries [idx, idx + 1) * 16^(lv + 1).
                uint64_t span = kNodeSize;
                for (int k = 0; k < lv; ++k)
                    span *= kNodeSize;
                const uint64_t from = idx * span, to = std::min<uint64_t>(from + span, slots_.size());
                for (uint64_t k = from; k < to; ++k)
                    if (walker.LayerShown(slots_[size_t(k)].layer)) {
                        walker.Speck((x0 + x1) / 2, (y0 + y1) / 2, slots_[size_t(k)].layer, colour(slots_[size_t(k)]));
                        break;
                    }
                continue;
            }
            if (lv > 0) {
                for (uint32_t k = n.first + n.count; k-- > n.first;)
                    stack.emplace_back(lv - 1, k);
                continue;
            }
            for (uint32_t k = n.first; k < n.first + n.count; ++k) {
                const Slot& e = slots_[k];
                if (!walker.LayerShown(e.layer))
                    continue;
                // x grows to the right, y down: the box's left, right, top and bottom.
                const double a = e.x0 * m11 + ex, c = e.x1 * m11 + ex, h = e.y1 * m22 + ey, g = e.y0 * m22 + ey;
                if (a > r || c < l || h > b || g < t)
                    continue;
                if (c - a < 1.0 && g - h < 1.0)
                    walker.Speck((a + c) / 2, (g + h) / 2, e.layer, colour(e));
                else if (e.look & Slot::kLine)
                    walker.Stroke(a, e.look & Slot::kFalling ? h : g, c, e.look & Slot::kFalling ? g : h, e.layer, colour(e));
                else
                    big.push_back(e.entity);
            }
        }
        // The larger entities in file order: a bit per entity when many, a sort when few.
        IntoFileOrder(big, entities.size(), entities.size() / 32);
        for (uint32_t i : big) {
            if (walker.Stopped())
                break;
            walker.Top(entities[i]);
        }
    };

    // Entities of the part of the device `area` shows: all of them in file order when most
    // of the drawing is in it, else what the index finds.
    const auto walk = [&](Walker& walker, const QRectF& area) {
        walker.SetTop(m);
        if (walker.Raster() && entities.size() >= kIndexWalkFrom && m.m11() > 0 && m.m22() < 0 && !levels_.empty()
            && !levels_.back().empty()
            && std::abs(m.m11()) * (extents_.x1 - extents_.x0) <= 65536.0
            && std::abs(m.m22()) * (extents_.y1 - extents_.y0) <= 65536.0) {
            walkIndex(walker, area);
            return;
        }
        const QRectF world = m.inverted().mapRect(area);
        Box view;
        view.Add(world.left(), world.top());
        view.Add(world.right(), world.bottom());
        const double all = std::max((extents_.x1 - extents_.x0) * (extents_.y1 - extents_.y0), 1e-300);
        const double part = std::max(0.0, std::min(view.x1, extents_.x1) - std::max(view.x0, extents_.x0))
            * std::max(0.0, std::min(view.y1, extents_.y1) - std::max(view.y0, extents_.y0));
        if (part > all / 2) {
            for (const Entity& e : entities) {
                walker.Top(e);
                if (walker.Stopped())
                    break;
            }
        } else {
            for (uint32_t i : Query(view)) {
                walker.Top(entities[i]);
                if (walker.Stopped())
                    break;
            }
        }
    };

    const QTransform wt = painter.worldTransform();
    const int devType = painter.device()->devType();
    // A picture of our own is placed in whole pixels: its origin must be one.
    const bool screen = wt.type() <= QTransform::TxTranslate && devType != QInternal::Printer
        && devType != QInternal::Picture && painter.device()->devicePixelRatio() == 1.0
        && std::abs(cornerX) < kDeviceLimit && std::abs(cornerY) < kDeviceLimit;
    if (!screen) {
        painter.save();
        painter.setClipRect(clipRect, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, false);
        PainterSink sink(painter);
        Walker walker(*this, sink, nullptr, shown.adjusted(-1, -1, 1, 1), background, last_);
        walk(walker, shown);
        sink.Finish();
        painter.restore();
        return;
    }

    // On a screen: the tiles that meet the shown part of the drawing, kept ones or new ones.
    const double offX = cornerX, offY = cornerY; // raster (0, 0) on the device
    const double baseX = std::floor(offX), baseY = std::floor(offY);
    std::vector<uint8_t> visible(layers.size());
    for (size_t i = 0; i < layers.size(); ++i)
        visible[i] = layers[i].visible;
    const QRgb def = defaultColor.rgb();
    if (!cache_ || cache_->sx != sx || cache_->sy != sy || cache_->fx != offX - baseX || cache_->fy != offY - baseY
        || cache_->hasClip != hasClip
        || (hasClip && (cache_->clip.x0 != clip.x0 || cache_->clip.y0 != clip.y0 || cache_->clip.x1 != clip.x1
                        || cache_->clip.y1 != clip.y1))
        || cache_->background != background.rgb() || cache_->defaultColor != def || cache_->visible != visible) {
        auto c = std::make_shared<Cache>();
        c->sx = sx;
        c->sy = sy;
        c->fx = offX - baseX;
        c->fy = offY - baseY;
        c->hasClip = hasClip;
        c->clip = clip;
        c->background = background.rgb();
        c->defaultColor = def;
        c->visible = std::move(visible);
        cache_ = std::move(c);
    }
    Cache& cache = *cache_;
    constexpr int T = Cache::kTile;
    // The tiles of the shown area that hold some of the drawing (the extents' rectangle).
    const QRectF drawingRect = m.mapRect(QRectF(QPointF(extents_.x0, extents_.y0), QPointF(extents_.x1, extents_.y1)))
                                   .adjusted(-2, -2, 2, 2);
    const QRectF need = shown.intersected(drawingRect).translated(-baseX, -baseY);
    if (!(need.width() > 0 && need.height() > 0) || !Finite(need.topLeft()) || !Finite(need.bottomRight()))
        return;
    const int tx0 = DeviceInt(std::floor(need.left() / T)), tx1 = DeviceInt(std::floor((need.right() - 1e-9) / T));
    const int ty0 = DeviceInt(std::floor(need.top() / T)), ty1 = DeviceInt(std::floor((need.bottom() - 1e-9) / T));
    ++cache.clock;
    // Missing tiles are drawn a rectangle of them at a time, one walk each, then cut up: all of
    // them at once when they fill most of their bounding rectangle (a new zoom), else a run of
    // a row at a time (the edge that a pan brings into view).
    // When a rectangle shows a large part of a large drawing (a zoom of much of it), its rows of
    // tiles are drawn in bands at once, a thread each: every band walks what it shows with the
    // budget left, and the draw is incomplete when one of them stopped.
    const auto render = [&](int x0, int y0, int x1, int y1) {
        const int rows = y1 - y0 + 1;
        int bands = 1;
        if (entities.size() >= kIndexWalkFrom && rows >= 2) {
            const QRectF world = m.inverted().mapRect(QRectF(baseX + x0 * T, baseY + y0 * T, (x1 - x0 + 1) * T, rows * T));
            const double all = std::max((extents_.x1 - extents_.x0) * (extents_.y1 - extents_.y0), 1e-300);
            const double part = std::max(0.0, std::min(world.right(), extents_.x1) - std::max(world.left(), extents_.x0))
                * std::max(0.0, std::min(world.bottom(), extents_.y1) - std::max(world.top(), extents_.y0));
            if (part / all * double(entities.size()) >= 200000)
                bands = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(rows, 4));
        }
        struct Band {
            std::unique_ptr<RasterSink> sink;
            DrawStats stats;
            int y0 = 0, y1 = 0;
        };
        std::vector<Band> band(static_cast<size_t>(bands));
        const DrawStats before = last_;
        const auto draw = [&](size_t b) {
            Band& it = band[b];
            it.y0 = y0 + rows * int(b) / bands;
            it.y1 = y0 + rows * int(b + 1) / bands - 1;
            const QRect run(DeviceInt(baseX) + x0 * T, DeviceInt(baseY) + it.y0 * T, (x1 - x0 + 1) * T, (it.y1 - it.y0 + 1) * T);
            // A tile is kept for later paints: it is drawn whole, not cut to this paint's device
            // (only the drawing's own clip box holds for it).
            it.sink = std::make_unique<RasterSink>(run, hasClip ? clipRect : QRectF(run));
            it.stats = before;
            Walker walker(*this, *it.sink, it.sink.get(), QRectF(run).adjusted(-1, -1, 1, 1), background, it.stats);
            walk(walker, QRectF(run));
            it.sink->Finish();
        };
        std::vector<std::thread> threads;
        for (size_t b = 1; b < band.size(); ++b) {
            try {
                threads.emplace_back(draw, b);
            } catch (const std::system_error&) {
                draw(b); // no thread to be had: this one draws the band itself
            }
        }
        draw(0);
        for (std::thread& t : threads)
            t.join();
        for (const Band& it : band) {
            last_.primitives += it.stats.primitives - before.primitives;
            last_.insertCells += it.stats.insertCells - before.insertCells;
            last_.incomplete = last_.incomplete || it.stats.incomplete;
        }
        const bool incomplete = last_.incomplete; // the budget stopped this walk or one before
        for (const Band& it : band)
            for (int ty = it.y0; ty <= it.y1; ++ty)
                for (int tx = x0; tx <= x1; ++tx) {
                    if (cache.tiles.count({tx, ty}))
                        continue;
                    Cache::Tile tile;
                    tile.image = it.sink->Image().copy((tx - x0) * T, (ty - it.y0) * T, T, T);
                    tile.incomplete = incomplete;
                    cache.bytes += size_t(tile.image.sizeInBytes());
                    cache.tiles[{tx, ty}] = std::move(tile);
                }
    };
    int missing = 0, mx0 = tx1, my0 = ty1, mx1 = tx0, my1 = ty0;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx)
            if (!cache.tiles.count({tx, ty})) {
                ++missing;
                mx0 = std::min(mx0, tx);
                mx1 = std::max(mx1, tx);
                my0 = std::min(my0, ty);
                my1 = std::max(my1, ty);
            }
    if (missing > 0 && 2 * missing >= (mx1 - mx0 + 1) * (my1 - my0 + 1)) {
        render(mx0, my0, mx1, my1);
    } else if (missing > 0) {
        for (int ty = my0; ty <= my1; ++ty) {
            int tx = mx0;
            while (tx <= mx1) {
                if (cache.tiles.count({tx, ty})) {
                    ++tx;
                    continue;
                }
                int end = tx;
                while (end + 1 <= mx1 && !cache.tiles.count({end + 1, ty}))
                    ++end;
                render(tx, ty, end, ty);
                tx = end + 1;
            }
        }
    }
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            Cache::Tile& tile = cache.tiles[{tx, ty}];
            tile.used = cache.clock;
            last_.incomplete = last_.incomplete || tile.incomplete;
            painter.drawImage(QPointF(baseX + tx * T, baseY + ty * T), tile.image);
        }
    // Least recently used tiles go once the kept pictures pass their share of memory.
    while (cache.bytes > Cache::kMaxBytes) {
        auto oldest = cache.tiles.end();
        for (auto it = cache.tiles.begin(); it != cache.tiles.end(); ++it)
            if (it->second.used != cache.clock && (oldest == cache.tiles.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == cache.tiles.end())
            break;
        cache.bytes -= size_t(oldest->second.image.sizeInBytes());
        cache.tiles.erase(oldest);
    }
}

} // namespace rz::cad
