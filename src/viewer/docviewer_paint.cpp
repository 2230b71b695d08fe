// Painting of the document viewer: the page at the view's scale (nearest or linear sampling,
// from a reduced copy below 100%), the layers, the selection frame, the magnifier lens and the
// burn of the layers into the page.
#include <QPaintEvent>
#include <QPainter>
#include <array>
#include <cmath>

#include "viewer/documentviewer.h"

namespace rz {

namespace {

constexpr quint32 kLanes = 0x00FF00FFu;

// Average of four pixels, per channel, rounded.
inline quint32 avg4(quint32 a, quint32 b, quint32 c, quint32 d)
{
    const quint32 lo = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002u;
    const quint32 hi = ((a >> 8) & kLanes) + ((b >> 8) & kLanes) + ((c >> 8) & kLanes) + ((d >> 8) & kLanes) + 0x00020002u;
    return ((lo >> 2) & kLanes) | (((hi >> 2) & kLanes) << 8);
}

// Linear interpolation of two pixels, weight w of b in 0..256.
inline quint32 lerp(quint32 a, quint32 b, quint32 w)
{
    const quint32 iw = 256 - w;
    const quint32 lo = (((a & kLanes) * iw + (b & kLanes) * w) >> 8) & kLanes;
    const quint32 hi = ((((a >> 8) & kLanes) * iw + ((b >> 8) & kLanes) * w) >> 8) & kLanes;
    return lo | (hi << 8);
}

// Half-size copy (2 x 2 box average); odd edges repeat their last pixel. Grey pages give grey
// copies, bilevel pages grey ones too (the share of black in each block).
QImage halve(const QImage& src)
{
    const int w = src.width(), h = src.height();
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    const bool argb = src.format() == QImage::Format_ARGB32;
    QImage out(hw, hh, argb ? QImage::Format_ARGB32 : QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    if (src.format() == QImage::Format_Mono) {
        // Per pair of bits of a byte: how many are set, for the four pairs.
        static const auto pairs = [] {
            std::array<quint32, 256> t{};
            for (int b = 0; b < 256; ++b)
                for (int i = 0; i < 4; ++i)
                    t[size_t(b)] |= quint32(((b >> (7 - 2 * i)) & 1) + ((b >> (6 - 2 * i)) & 1)) << (8 * i);
            return t;
        }();
        const int g0 = qGray(src.color(0)), g1 = src.colorCount() > 1 ? qGray(src.color(1)) : 255;
        uchar grey[5];
        for (int n = 0; n <= 4; ++n)
            grey[n] = uchar((g1 * n + g0 * (4 - n) + 2) / 4);
        // The last column of an odd width counts twice, as in the 32-bit copy.
        auto bitAt = [](const uchar* r, int x) { return (r[x >> 3] >> (7 - (x & 7))) & 1; };
        for (int y = 0; y < hh; ++y) {
            const uchar* r0 = src.constScanLine(2 * y);
            const uchar* r1 = src.constScanLine(std::min(2 * y + 1, h - 1));
            uchar* o = out.scanLine(y);
            const int bytes = w / 8;
            for (int i = 0; i < bytes; ++i) {
                const quint32 c = pairs[r0[i]] + pairs[r1[i]];
                o[4 * i] = grey[c & 0xFF];
                o[4 * i + 1] = grey[(c >> 8) & 0xFF];
                o[4 * i + 2] = grey[(c >> 16) & 0xFF];
                o[4 * i + 3] = grey[c >> 24];
            }
            for (int x = bytes * 8; x < w; x += 2) {
                const int x1 = std::min(x + 1, w - 1);
                o[x / 2] = grey[bitAt(r0, x) + bitAt(r0, x1) + bitAt(r1, x) + bitAt(r1, x1)];
            }
        }
        return out;
    }
    if (!argb) {
        for (int y = 0; y < hh; ++y) {
            const uchar* r0 = src.constScanLine(2 * y);
            const uchar* r1 = src.constScanLine(std::min(2 * y + 1, h - 1));
            uchar* o = out.scanLine(y);
            for (int x = 0; x < hw; ++x) {
                const int a = 2 * x, b = std::min(2 * x + 1, w - 1);
                o[x] = uchar((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
            }
        }
        return out;
    }
    for (int y = 0; y < hh; ++y) {
        const auto* r0 = reinterpret_cast<const quint32*>(src.constScanLine(2 * y));
        const auto* r1 = reinterpret_cast<const quint32*>(src.constScanLine(std::min(2 * y + 1, h - 1)));
        auto* o = reinterpret_cast<quint32*>(out.scanLine(y));
        const int full = w / 2;
        for (int x = 0; x < full; ++x)
            o[x] = avg4(r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]);
        if (full < hw)
            o[full] = avg4(r0[w - 1], r0[w - 1], r1[w - 1], r1[w - 1]);
    }
    return out;
}

// Quarter-size grey copy of a bilevel picture (4 x 4 box: the share of each colour), the same
// size as halving it twice; blocks cut by the right or bottom edge count their own pixels.
QImage quarterMono(const QImage& src)
{
    const int w = src.width(), h = src.height();
    const int qw = (w + 3) / 4, qh = (h + 3) / 4;
    QImage out(qw, qh, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    // Set bits of each half of a byte, by table (no popcount instruction needed): the left
    // half's count in the low byte, the right half's in the high byte, so that the counts of
    // four rows add up in one sum (at most 16 each).
    static const auto halves = [] {
        std::array<quint16, 256> t{};
        for (int b = 0; b < 256; ++b) {
            int left = 0, right = 0;
            for (int i = 0; i < 4; ++i) {
                left += (b >> (4 + i)) & 1;
                right += (b >> i) & 1;
            }
            t[size_t(b)] = quint16(left | right << 8);
        }
        return t;
    }();
    const int g0 = qGray(src.color(0)), g1 = src.colorCount() > 1 ? qGray(src.color(1)) : 255;
    auto greyOf = [g0, g1](int ones, int n) { return uchar((g1 * ones + g0 * (n - ones) + n / 2) / n); };
    uchar full[17]; // whole 4 x 4 blocks
    for (int k = 0; k <= 16; ++k)
        full[k] = greyOf(k, 16);
    const int bytes = w / 8; // whole bytes: two whole blocks each
    std::vector<int> ones(static_cast<size_t>(qw));
    for (int y = 0; y < qh; ++y) {
        const int rows = std::min(4, h - 4 * y);
        uchar* o = out.scanLine(y);
        int from = 0; // first block counted bit by bit below
        if (rows == 4) {
            const uchar* r0 = src.constScanLine(4 * y);
            const uchar* r1 = src.constScanLine(4 * y + 1);
            const uchar* r2 = src.constScanLine(4 * y + 2);
            const uchar* r3 = src.constScanLine(4 * y + 3);
            for (int i = 0; i < bytes; ++i) {
                const unsigned c = unsigned(halves[r0[i]]) + halves[r1[i]] + halves[r2[i]] + halves[r3[i]];
                o[2 * i] = full[c & 0xFF];
                o[2 * i + 1] = full[c >> 8];
            }
            from = 2 * bytes;
        }
        if (from == qw)
            continue;
        std::fill(ones.begin() + from, ones.end(), 0);
        for (int r = 0; r < rows; ++r) {
            const uchar* in = src.constScanLine(4 * y + r);
            for (int i = from / 2; i < bytes; ++i) {
                const unsigned c = halves[in[i]];
                ones[size_t(2 * i)] += int(c & 0xFF);
                ones[size_t(2 * i + 1)] += int(c >> 8);
            }
            for (int x = bytes * 8; x < w; ++x)
                ones[size_t(x / 4)] += (in[x >> 3] >> (7 - (x & 7))) & 1;
        }
        for (int x = from; x < qw; ++x)
            o[x] = greyOf(ones[size_t(x)], rows * std::min(4, w - 4 * x));
    }
    return out;
}

// Blend an opaque colour with alpha a (0..255) over a premultiplied pixel.
inline quint32 blendOver(quint32 dst, quint32 color, int a)
{
    return lerp(dst, color | 0xFF000000u, quint32(a + (a >> 7)));
}

// Sources of the sampling: the three depths a page is held at, and a bilevel page seen at half
// size (each pixel the share of black of its 2 x 2 block, read from the bits as it is painted,
// so that no grey copy is held for the zooms from 26% to 50%).
struct FetchImage {
    explicit FetchImage(const QImage& i) : img(i) {}
    int width() const { return img.width(); }
    int height() const { return img.height(); }
    const uchar* row(int y) const { return img.constScanLine(y); }
    const QImage& img;
};
struct FetchArgb : FetchImage {
    using FetchImage::FetchImage;
    quint32 operator()(const uchar* row, int x) const { return reinterpret_cast<const quint32*>(row)[x]; }
};
struct FetchGrey : FetchImage {
    using FetchImage::FetchImage;
    quint32 operator()(const uchar* row, int x) const { return 0xFF000000u | quint32(row[x]) * 0x010101u; }
};
struct FetchMono : FetchImage {
    explicit FetchMono(const QImage& i)
        : FetchImage(i), c{i.color(0), i.colorCount() > 1 ? i.color(1) : 0xFFFFFFFFu} {}
    quint32 operator()(const uchar* row, int x) const { return c[(row[x >> 3] >> (7 - (x & 7))) & 1]; }
    quint32 c[2];
};
struct FetchMonoHalf {
    explicit FetchMonoHalf(const QImage& i) : img(i), w(i.width()), h(i.height())
    {
        // The same greys as the halved copy (halve) gives.
        const int g0 = qGray(i.color(0)), g1 = i.colorCount() > 1 ? qGray(i.color(1)) : 255;
        for (int n = 0; n <= 4; ++n)
            c[n] = 0xFF000000u | quint32((g1 * n + g0 * (4 - n) + 2) / 4) * 0x010101u;
    }
    struct Row {
        const uchar* a;
        const uchar* b;
    };
    int width() const { return (w + 1) / 2; }
    int height() const { return (h + 1) / 2; }
    Row row(int y) const { return {img.constScanLine(2 * y), img.constScanLine(std::min(2 * y + 1, h - 1))}; }
    static int bit(const uchar* r, int x) { return (r[x >> 3] >> (7 - (x & 7))) & 1; }
    quint32 operator()(const Row& r, int x) const
    {
        const int x0 = 2 * x, x1 = std::min(2 * x + 1, w - 1);
        return c[bit(r.a, x0) + bit(r.a, x1) + bit(r.b, x0) + bit(r.b, x1)];
    }
    const QImage& img;
    int w, h;
    quint32 c[5];
};

// Samples `src` into the target rows [y0, y1) x [x0, x0 + n): view pixel (vx, vy) shows source
// point ((vx + 0.5 - off.x) / ls, ...).
template <typename Source>
void sampleInto(QImage& target, const QRect& area, const QImage& image, const QPointF& off, double ls,
                int x0, int n, int y0, int y1, bool smooth)
{
    const Source px(image);
    const int sw = px.width(), sh = px.height();
    if (!smooth) {
        std::vector<int> xs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            xs[size_t(i)] = std::clamp(int(std::floor((x0 + i + 0.5 - off.x()) / ls)), 0, sw - 1);
        for (int vy = y0; vy < y1; ++vy) {
            const int sy = std::clamp(int(std::floor((vy + 0.5 - off.y()) / ls)), 0, sh - 1);
            const auto in = px.row(sy);
            auto* o = reinterpret_cast<quint32*>(target.scanLine(vy - area.top())) + (x0 - area.left());
            for (int i = 0; i < n; ++i)
                o[i] = px(in, xs[size_t(i)]) | 0xFF000000u;
        }
        return;
    }
    std::vector<int> xa(static_cast<size_t>(n)), xb(static_cast<size_t>(n));
    std::vector<quint32> wx(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double u = (x0 + i + 0.5 - off.x()) / ls - 0.5;
        const double fu = std::floor(u);
        xa[size_t(i)] = std::clamp(int(fu), 0, sw - 1);
        xb[size_t(i)] = std::clamp(int(fu) + 1, 0, sw - 1);
        wx[size_t(i)] = quint32((u - fu) * 256);
    }
    for (int vy = y0; vy < y1; ++vy) {
        const double v = (vy + 0.5 - off.y()) / ls - 0.5;
        const double fv = std::floor(v);
        const int ya = std::clamp(int(fv), 0, sh - 1), yb = std::clamp(int(fv) + 1, 0, sh - 1);
        const quint32 wy = quint32((v - fv) * 256);
        const auto ra = px.row(ya);
        const auto rb = px.row(yb);
        auto* o = reinterpret_cast<quint32*>(target.scanLine(vy - area.top())) + (x0 - area.left());
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            const quint32 top = lerp(px(ra, xa[k]), px(ra, xb[k]), wx[k]);
            const quint32 bot = lerp(px(rb, xa[k]), px(rb, xb[k]), wx[k]);
            o[i] = lerp(top, bot, wy) | 0xFF000000u;
        }
    }
}

} // namespace

// The reduced copy to sample for `scale` (view pixels per full-page pixel): the largest
// reduction of the held page (1/2, 1/4, ...) that still has at least one pixel per view pixel.
// *levelScale = view pixels per pixel of that copy.
const QImage& TDocumentViewer::levelFor(double scale, double* levelScale, bool* monoHalf) const
{
    *monoHalf = false;
    scale *= reduction_; // view pixels per held pixel
    size_t level = 0;
    double factor = 1.0;
    for (qint64 w = bitmap_.width(), h = bitmap_.height(); factor / 2 >= scale && level < 12 && w >= 2 && h >= 2;
         w = (w + 1) / 2, h = (h + 1) / 2) {
        factor /= 2;
        ++level;
    }
    // (Smooth sampling reads four such blocks per view pixel: it gets the grey copy.)
    if (level == 1 && bitmap_.format() == QImage::Format_Mono && !smooth_) {
        *monoHalf = true; // sampled at half size straight from the bits
        *levelScale = scale * 2;
        return bitmap_;
    }
    if (mips_.size() < level)
        mips_.resize(level);
    // A bilevel page skips the half-size grey copy when a smaller one is shown: its 1/4 copy is
    // made straight from the bits (a quarter of the memory of the 1/2 one).
    if (level >= 2 && bitmap_.format() == QImage::Format_Mono && mips_[0].isNull() && mips_[1].isNull())
        mips_[1] = quarterMono(bitmap_);
    // The missing copies from the deepest one there is; without memory for one, the larger is
    // sampled.
    size_t have = level;
    while (have > 0 && mips_[have - 1].isNull())
        --have;
    for (; have < level; ++have) {
        mips_[have] = halve(have == 0 ? bitmap_ : mips_[have - 1]);
        if (mips_[have].isNull())
            break;
    }
    factor = 1.0 / double(size_t(1) << have);
    *levelScale = scale / factor;
    return have == 0 ? bitmap_ : mips_[have - 1];
}

void TDocumentViewer::renderInto(QImage& target, const QRect& area, bool withFrame) const
{
    const int aw = area.width(), ah = area.height();
    // Background: plain colour or the 8 x 8 checkerboard (top-left square grey).
    const quint32 bg = config_.Background.rgb() | 0xFF000000u;
    for (int y = 0; y < ah; ++y) {
        auto* o = reinterpret_cast<quint32*>(target.scanLine(y));
        if (!config_.Checkerboard) {
            std::fill(o, o + aw, bg);
            continue;
        }
        const int vy = area.y() + y;
        for (int x = 0; x < aw; ++x) {
            const int vx = area.x() + x;
            o[x] = (((vx >> 3) + (vy >> 3)) & 1) ? 0xFFFFFFFFu : 0xFFB0B0B0u;
        }
    }

    if (!IsEmpty()) {
        const double s = scale_;
        const QPointF off = Offset();
        // Page rectangle in view pixels, clipped to the area.
        const int x0 = std::max(area.left(), int(std::ceil(off.x() - 0.5)));
        const int x1 = std::min(area.left() + aw, int(std::ceil(off.x() + fullSize_.width() * s - 0.5)));
        const int y0 = std::max(area.top(), int(std::ceil(off.y() - 0.5)));
        const int y1 = std::min(area.top() + ah, int(std::ceil(off.y() + fullSize_.height() * s - 0.5)));
        if (x0 < x1 && y0 < y1) {
            double ls = 1;
            bool monoHalf = false;
            const QImage& src = levelFor(s, &ls, &monoHalf);
            switch (monoHalf ? QImage::Format_Invalid : src.format()) {
            case QImage::Format_Invalid: sampleInto<FetchMonoHalf>(target, area, src, off, ls, x0, x1 - x0, y0, y1, smooth_); break;
            case QImage::Format_Mono: sampleInto<FetchMono>(target, area, src, off, ls, x0, x1 - x0, y0, y1, smooth_); break;
            case QImage::Format_Grayscale8: sampleInto<FetchGrey>(target, area, src, off, ls, x0, x1 - x0, y0, y1, smooth_); break;
            default: sampleInto<FetchArgb>(target, area, src, off, ls, x0, x1 - x0, y0, y1, smooth_); break;
            }
        }
    }

    const QPointF origin = Offset() - QPointF(area.topLeft());
    paintLayers(target, origin, scale_, false);
    if (withFrame)
        drawFrame(target, QPointF(area.topLeft()), 0.0);
}

void TDocumentViewer::paintLayers(QImage& target, const QPointF& origin, double scale, bool burning) const
{
    for (const auto& lp : layers_) {
        TViewerLayer& l = *lp;
        if (!l.Visible)
            continue;
        QRectF dest;
        if (l.Scaled) {
            dest = QRectF(origin + l.Location.topLeft() * scale, l.Location.size() * scale);
        } else if (burning) {
            // A layer placed in view pixels lands where it shows on the page.
            dest = QRectF(ViewToImage(l.Location.topLeft()), ViewToImage(l.Location.bottomRight()));
        } else {
            dest = l.Location.translated(origin - Offset());
        }
        if (!l.Bitmap.isNull()) {
            QPainter p(&target);
            p.drawImage(dest, l.Bitmap);
        } else if (l.OnPaint) {
            TLayerPaint paint{target, dest, scale, origin, burning};
            l.OnPaint(l, paint);
        }
    }
}

QRectF TDocumentViewer::layerViewRect(const TViewerLayer& l) const
{
    if (!l.Scaled)
        return l.Location;
    return QRectF(ImageToView(l.Location.topLeft()), l.Location.size() * double(scale_));
}

void TDocumentViewer::drawFrame(QImage& target, const QPointF& areaTopLeft, double) const
{
    if (!rubberBand_ || !rubberBand_->Visible || !rubberBand_->ChildLayer)
        return;
    const QRectF r = layerViewRect(*rubberBand_->ChildLayer).translated(-areaTopLeft);
    QPainter p(&target);
    QPen dash(Qt::black, 1, Qt::DashLine);
    p.setPen(Qt::white);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(dash);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    const double hs = 3;
    const double xs[3] = {r.left(), r.center().x(), r.right() - 1};
    const double ys[3] = {r.top(), r.center().y(), r.bottom() - 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1)
                p.drawRect(QRectF(xs[i] - hs, ys[j] - hs, 2 * hs, 2 * hs));
}

TRubberBand::DragState TDocumentViewer::hitFrame(const QPointF& pos) const
{
    if (!rubberBand_ || !rubberBand_->Visible || !rubberBand_->MouseEvents || !rubberBand_->ChildLayer)
        return TRubberBand::None;
    const QRectF r = layerViewRect(*rubberBand_->ChildLayer);
    const double t = 4;
    if (!r.adjusted(-t, -t, t, t).contains(pos))
        return TRubberBand::None;
    const bool l = std::abs(pos.x() - r.left()) <= t, rr = std::abs(pos.x() - r.right()) <= t;
    const bool tp = std::abs(pos.y() - r.top()) <= t, b = std::abs(pos.y() - r.bottom()) <= t;
    const bool cx = std::abs(pos.x() - r.center().x()) <= t, cy = std::abs(pos.y() - r.center().y()) <= t;
    if (l && tp) return TRubberBand::TopLeft;
    if (rr && tp) return TRubberBand::TopRight;
    if (l && b) return TRubberBand::BottomLeft;
    if (rr && b) return TRubberBand::BottomRight;
    if (l && cy) return TRubberBand::Left;
    if (rr && cy) return TRubberBand::Right;
    if (tp && cx) return TRubberBand::Top;
    if (b && cx) return TRubberBand::Bottom;
    if (l) return TRubberBand::Left;
    if (rr) return TRubberBand::Right;
    if (tp) return TRubberBand::Top;
    if (b) return TRubberBand::Bottom;
    return r.contains(pos) ? TRubberBand::Move : TRubberBand::None;
}

void TDocumentViewer::RenderArea(QImage& target, const QRect& area) const
{
    renderInto(target, area, true);
}

QImage TDocumentViewer::RenderView() const
{
    const QRect vr = VisibleRect();
    QImage out(vr.size(), QImage::Format_ARGB32_Premultiplied);
    renderInto(out, vr, true);
    return out;
}

void TDocumentViewer::paintEvent(QPaintEvent* event)
{
    QRect area = event->rect();
    // Lenses read the view around them: then the whole view is drawn.
    for (const auto& l : layers_)
        if (l->Visible && l->OnPaint) {
            area = viewport()->rect();
            break;
        }
    if (area.isEmpty())
        return;
    if (paintBuffer_.width() < area.width() || paintBuffer_.height() < area.height())
        paintBuffer_ = QImage(std::max(area.width(), paintBuffer_.width()),
                              std::max(area.height(), paintBuffer_.height()), QImage::Format_ARGB32_Premultiplied);
    QImage target(paintBuffer_.bits(), area.width(), area.height(), paintBuffer_.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
    renderInto(target, area, true);
    QPainter p(viewport());
    p.drawImage(area.topLeft(), target);
}

// ------------------------------------------------------------------ magnifier lens

void TDocumentViewer::PaintMagnifier(TViewerLayer&, TLayerPaint& paint)
{
    QImage& buf = paint.Buffer;
    const QRectF D = paint.Location;
    const int left = int(std::lround(D.left())), top = int(std::lround(D.top()));
    const int W = int(std::lround(D.right())) - left, H = int(std::lround(D.bottom())) - top;
    if (W <= 0 || H <= 0 || W > 16384 || H > 16384)
        return;
    const double M = std::pow(10.0, magnMagnification_->value() / 50.0);
    const double A = -magnRotation_->value() * M_PI / 180.0;
    const double ca = std::cos(A), sa = std::sin(A);
    const bool linear = magnInterpolate_->isChecked();
    const int alpha = magnOpacity_->value();

    // Source: the lens location widened, and inside the buffer.
    const double sl = std::max(D.left() - H / 2.0, 0.0), sr = std::min(D.right() + H / 2.0, double(buf.width()));
    const double st = std::max(D.top() - W / 2.0, 0.0), sb = std::min(D.bottom() + W / 2.0, double(buf.height()));
    auto inSource = [&](int x, int y) { return x >= sl && x < sr && y >= st && y < sb && x >= 0 && y >= 0; };
    auto px = [&](int x, int y) { return reinterpret_cast<const quint32*>(buf.constScanLine(y))[x]; };

    std::vector<quint32> lens(size_t(W) * size_t(H), 0xFF000000u);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Inverse of: translate to the lens centre, scale by M, rotate by A, translate back.
            const double qx = x + 0.5 - W / 2.0, qy = y + 0.5 - H / 2.0;
            const double rx = (qx * ca - qy * sa) / M, ry = (qx * sa + qy * ca) / M;
            const double bx = rx + W / 2.0 + left, by = ry + H / 2.0 + top;
            quint32 v = 0xFF000000u;
            if (!linear) {
                const int ix = int(std::floor(bx)), iy = int(std::floor(by));
                if (inSource(ix, iy))
                    v = px(ix, iy);
            } else {
                const double u = bx - 0.5, w = by - 0.5;
                const int ix = int(std::floor(u)), iy = int(std::floor(w));
                const quint32 fx = quint32((u - ix) * 256), fy = quint32((w - iy) * 256);
                auto at = [&](int x2, int y2) { return inSource(x2, y2) ? px(x2, y2) : 0xFF000000u; };
                v = lerp(lerp(at(ix, iy), at(ix + 1, iy), fx), lerp(at(ix, iy + 1), at(ix + 1, iy + 1), fx), fy);
            }
            lens[size_t(y) * size_t(W) + size_t(x)] = v | 0xFF000000u;
        }

    // The lens blended with the opacity as master alpha, clipped to the buffer.
    const int bx0 = std::max(left, 0), bx1 = std::min(left + W, buf.width());
    const int by0 = std::max(top, 0), by1 = std::min(top + H, buf.height());
    for (int y = by0; y < by1; ++y) {
        auto* o = reinterpret_cast<quint32*>(buf.scanLine(y));
        const quint32* l = lens.data() + size_t(y - top) * size_t(W);
        for (int x = bx0; x < bx1; ++x)
            o[x] = blendOver(o[x], l[x - left], alpha);
    }

    // Five raised rings: contrast 35, 27, 19, 11, 3 from the outside in.
    auto blendAt = [&](int x, int y, quint32 c, int a) {
        if (x < 0 || y < 0 || x >= buf.width() || y >= buf.height())
            return;
        auto* o = reinterpret_cast<quint32*>(buf.scanLine(y)) + x;
        *o = blendOver(*o, c, a);
    };
    int l = left, t = top, r = left + W, b = top + H; // right and bottom exclusive
    for (int i = 0; i <= 4 && l < r && t < b; ++i) {
        const int c = 35 - 8 * i;
        const int wa = std::min(255, c * 512 / 100), ba = std::min(255, c * 255 / 100);
        for (int x = l; x < r; ++x)
            blendAt(x, t, 0xFFFFFFu, wa);
        for (int y = t + 1; y < b; ++y)
            blendAt(l, y, 0xFFFFFFu, wa);
        for (int x = l + 1; x < r; ++x)
            blendAt(x, b - 1, 0x000000u, ba);
        for (int y = t + 1; y < b - 1; ++y)
            blendAt(r - 1, y, 0x000000u, ba);
        ++l, ++t, --r, --b;
    }
}

// ------------------------------------------------------------------ burn

void TDocumentViewer::BurnLayers(bool setPanMode)
{
    // The layers are burnt into every pixel of the page: a reduced page is decoded in full
    // first (and its file no longer gives the result).
    if (!IsEmpty())
        needFullArgb();
    SelectLayer(nullptr);
    if (!IsEmpty()) {
        // The page is drawn opaque, then every visible layer at the page's own scale. The page
        // pixels are opaque, so the bitmap's memory serves as the premultiplied target: no
        // second page-size bitmap is needed.
        const int w = bitmap_.width(), h = bitmap_.height();
        uchar* bits = bitmap_.bits();
        const qsizetype bpl = bitmap_.bytesPerLine();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<quint32*>(bits + bpl * y);
            for (int x = 0; x < w; ++x)
                row[x] |= 0xFF000000u;
        }
        QImage target(bits, w, h, bpl, QImage::Format_ARGB32_Premultiplied);
        paintLayers(target, QPointF(0, 0), 1.0, true);
    }
    layers_.clear();
    rubberBand_.reset();
    FRubberBand = nullptr;
    FSelection = nullptr;
    smooth_ = false; // the new bitmap samples nearest until the box is clicked again
    BitmapChanged();
    if (setPanMode)
        FPanMode = true;
}

} // namespace rz
