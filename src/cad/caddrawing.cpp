#include "cad/caddrawing.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif


namespace rz::cad {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Rad(double deg) { return deg * kPi / 180.0; }

bool Finite(double v) { return std::isfinite(v); }
bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Spreads the low 16 bits of x to the even bits of the result.
uint32_t Spread(uint32_t x)
{
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

// Position of (x, y) along the Hilbert curve of a 2^16 x 2^16 grid: neighbours on the curve are
// neighbours on the sheet, so the packed index's nodes stay small. The curve's turns of all
// sixteen levels are worked out at once by prefix scans over the bits (no branch per level:
// millions of entities are keyed at every open).
uint32_t Hilbert(uint32_t x, uint32_t y)
{
    uint32_t A, B, C, D;
    {
        const uint32_t a = x ^ y, b = 0xFFFFu ^ a, c = 0xFFFFu ^ (x | y), d = x & (y ^ 0xFFFFu);
        A = a | (b >> 1);
        B = (a >> 1) ^ a;
        C = ((c >> 1) ^ (b & (d >> 1))) ^ c;
        D = ((a & (c >> 1)) ^ (d >> 1)) ^ d;
    }
    for (int shift : {2, 4}) {
        const uint32_t a = A, b = B, c = C, d = D;
        A = (a & (a >> shift)) ^ (b & (b >> shift));
        B = (a & (b >> shift)) ^ (b & ((a ^ b) >> shift));
        C ^= (a & (c >> shift)) ^ (b & (d >> shift));
        D ^= (b & (c >> shift)) ^ ((a ^ b) & (d >> shift));
    }
    {
        const uint32_t a = A, b = B, c = C, d = D;
        C ^= (a & (c >> 8)) ^ (b & (d >> 8));
        D ^= (b & (c >> 8)) ^ ((a ^ b) & (d >> 8));
    }
    const uint32_t a = C ^ (C >> 1), b = D ^ (D >> 1);
    const uint32_t i0 = x ^ y, i1 = b | (0xFFFFu ^ (i0 | a));
    return (Spread(i1) << 1) | Spread(i0);
}

void SetBox(Entity& e, const Box& b)
{
    e.bx0 = b.x0;
    e.by0 = b.y0;
    e.bx1 = b.x1;
    e.by1 = b.y1;
}

Entity Make(EntityKind kind, int layer, int color)
{
    Entity e;
    e.kind = kind;
    e.layer = uint16_t(std::clamp(layer, 0, kMaxLayers));
    e.color = int16_t(std::clamp(color, -256, 256));
    return e;
}

// The linear part of a transform, as QTransform has it: x' = a x + c y, y' = b x + d y. The
// measure of inserts carries it down a chain of blocks (their moves are added to the boxes).
struct Linear {
    double a = 1, b = 0, c = 0, d = 1;
    static Linear Of(const QTransform& m) { return {m.m11(), m.m12(), m.m21(), m.m22()}; }
    Point Map(double x, double y) const { return {a * x + c * y, b * x + d * y}; }
    // This map, then o.
    Linear Then(const Linear& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d};
    }
    // A scale (mirrored or not) without a turn: a box's corners stay its corners.
    bool KeepsBoxes() const { return b == 0 && c == 0; }
    // The most it lengthens a vector.
    double Stretch() const
    {
        const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
        return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
    }
    bool operator==(const Linear& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};

// Adds the point through L when it is a number (a transform that overflows draws nothing there).
void AddMapped(Box& box, const Linear& L, double x, double y)
{
    const Point p = L.Map(x, y);
    if (std::isfinite(p.x) && std::isfinite(p.y))
        box.Add(p.x, p.y);
}

// The box of an arc of the ellipse (centre, radius, ratio, rotation, from parameter t0 through
// `sweep`, radians, negative clockwise) through L: its ends and the points of the sweep where
// the curve turns back in x or in y.
void AddArcMapped(Box& box, const Linear& L, double cx, double cy, double r, double ratio, double rot, double t0,
                  double sweep)
{
    // The curve is L(c) + u cos t + v sin t.
    const double co = std::cos(rot), si = std::sin(rot);
    const Point u = L.Map(r * co, r * si), v = L.Map(-r * ratio * si, r * ratio * co);
    const Point c = L.Map(cx, cy);
    const auto add = [&](double t) {
        const double x = c.x + u.x * std::cos(t) + v.x * std::sin(t), y = c.y + u.y * std::cos(t) + v.y * std::sin(t);
        if (std::isfinite(x) && std::isfinite(y))
            box.Add(x, y);
    };
    add(t0);
    add(t0 + sweep);
    const double tx = std::atan2(v.x, u.x), ty = std::atan2(v.y, u.y);
    for (const double t : {tx, tx + kPi, ty, ty + kPi}) {
        double along = std::fmod(sweep >= 0 ? t - t0 : t0 - t, 2 * kPi);
        if (along < 0)
            along += 2 * kPi;
        if (along <= std::abs(sweep))
            add(t);
    }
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

// Sweep of an arc from a0 to a1 degrees, counter-clockwise, in (0, 360]: computed, never counted
// up in steps (an angle of 1e20 has no room left for a step of 360).
double SweepDegrees(double a0, double a1)
{
    double sweep = std::fmod(a1 - a0, 360.0);
    if (!(sweep > 1e-9))
        sweep += 360.0;
    return std::clamp(sweep, 0.0, 360.0);
}

// The anchor of a text and the box it covers, in the text's own axes (x along its baseline from
// the anchor, y up), by the size estimate of the model (CharWidth).
struct TextFrame {
    double ox, oy;        // where the text's own origin (left end of the first baseline) lies
    double angle;         // direction of the baseline, degrees
    double height;        // of the capitals
    double widthFactor;
};

// A character's width in heights of the capitals, at least what the usual sans-serif fonts give
// it (the box must hold the text however the painter's font sets it): Hangul and other wide
// scripts a whole em, about 1.4 capital heights; M, W, m, w and the like as much; the narrow
// ones (i, l, t, punctuation) about half; the rest, capitals such as O and D included, 1.1.
double CharWidth(char16_t u)
{
    if (u >= 0x1100)
        return 1.45;
    switch (u) {
    case 'M': case 'W': case 'm': case 'w': case '@': case '%':
        return 1.4;
    case ' ': case 'i': case 'j': case 'l': case 'I': case 'f': case 't': case 'r': case '!': case '.':
    case ',': case ':': case ';': case '\'': case '|': case '(': case ')': case '[': case ']':
        return 0.6;
    default:
        return 1.1;
    }
}

// The width of the text's widest line, and its number of lines (a text of hundreds of
// thousands is measured at every open: no list of lines is made).
double EstimateWidth(const QString& text, double height, int& lines)
{
    double w = 0, line = 0;
    lines = 1;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            w = std::max(w, line);
            line = 0;
            ++lines;
        } else {
            line += CharWidth(ch.unicode());
        }
    }
    return std::max(w, line) * height;
}

// Asks the system for large pages under the bytes from `data` on (the whole 2 MB pages inside
// them): a large array is then met a few times per hundred MB instead of at every 4 KB.
void AdviseLargePages(const void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = 2u << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (data && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

template <class V>
void ReserveLarge(V& v, size_t n)
{
    if (n <= v.capacity())
        return;
    v.reserve(n);
    AdviseLargePages(v.data(), v.capacity() * sizeof(typename V::value_type));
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

// ---- splines ----------------------------------------------------------------------------------

namespace {

// A clamped uniform knot vector for n control points of degree p.
std::vector<double> ClampedKnots(size_t n, int p)
{
    std::vector<double> k;
    k.reserve(n + size_t(p) + 1);
    for (int i = 0; i <= p; ++i)
        k.push_back(0);
    for (size_t i = 1; i + size_t(p) < n; ++i)
        k.push_back(double(i));
    const double last = double(n > size_t(p) ? n - size_t(p) : 1);
    for (int i = 0; i <= p; ++i)
        k.push_back(last);
    return k;
}

// Solves the banded system of the cubic interpolation without pivoting (its matrix is totally
// positive). Rows hold the coefficients of columns row-3 .. row+3. False for a zero pivot.
bool SolveBanded(std::vector<std::array<double, 7>>& a, std::vector<Point>& rhs)
{
    const int n = int(a.size());
    const auto at = [&](int r, int c) -> double& { return a[size_t(r)][size_t(c - r + 3)]; };
    for (int k = 0; k < n; ++k) {
        const double piv = at(k, k);
        if (!(std::abs(piv) > 1e-300))
            return false;
        for (int r = k + 1; r <= std::min(n - 1, k + 3); ++r) {
            const double f = at(r, k) / piv;
            if (f == 0)
                continue;
            for (int c = k; c <= std::min(n - 1, k + 3); ++c)
                if (c - r >= -3 && c - r <= 3)
                    at(r, c) -= f * at(k, c);
            rhs[size_t(r)].x -= f * rhs[size_t(k)].x;
            rhs[size_t(r)].y -= f * rhs[size_t(k)].y;
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        double x = rhs[size_t(k)].x, y = rhs[size_t(k)].y;
        for (int c = k + 1; c <= std::min(n - 1, k + 3); ++c) {
            x -= at(k, c) * rhs[size_t(c)].x;
            y -= at(k, c) * rhs[size_t(c)].y;
        }
        rhs[size_t(k)] = {x / at(k, k), y / at(k, k)};
    }
    return true;
}

// The non-zero basis functions of degree p at u in knot span `span` (N[0..p]).
void Basis(const std::vector<double>& t, int span, double u, int p, double* N)
{
    double left[16], right[16];
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = u - t[size_t(span + 1 - j)];
        right[j] = t[size_t(span + j)] - u;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            const double tmp = den != 0 ? N[r] / den : 0.0;
            N[r] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        N[j] = saved;
    }
}

int FindSpan(const std::vector<double>& t, int n, int p, double u)
{
    // n control points: spans p .. n-1.
    if (u >= t[size_t(n)])
        return n - 1;
    if (u <= t[size_t(p)])
        return p;
    const auto it = std::upper_bound(t.begin() + p, t.begin() + n + 1, u);
    return std::clamp(int(it - t.begin()) - 1, p, n - 1);
}

// The cubic through the fit points: chord-length parameters, end derivatives as below, the
// global interpolation with end derivatives (two more control points than fit points).
bool InterpolateFitPoints(Spline& s)
{
    std::vector<Point> q;
    for (const Point& p : s.fit)
        if (q.empty() || std::hypot(p.x - q.back().x, p.y - q.back().y) > 0)
            q.push_back(p);
    const int n = int(q.size()) - 1;
    if (n < 1)
        return false;
    std::vector<double> u(size_t(n) + 1, 0.0);
    double total = 0;
    for (int i = 1; i <= n; ++i)
        total += std::hypot(q[size_t(i)].x - q[size_t(i - 1)].x, q[size_t(i)].y - q[size_t(i - 1)].y);
    if (!(total > 0) || !Finite(total))
        return false;
    for (int i = 1; i <= n; ++i)
        u[size_t(i)] = u[size_t(i - 1)]
            + std::hypot(q[size_t(i)].x - q[size_t(i - 1)].x, q[size_t(i)].y - q[size_t(i - 1)].y) / total;
    u[size_t(n)] = 1.0;
    // End derivatives with respect to the chord-length parameter: as long as the whole chord,
    // in the file's directions or, without them, those of 1.5 times the first (last) chord less
    // half the next one.
    const auto along = [&](Point dir) {
        const double l = std::hypot(dir.x, dir.y);
        return l > 0 && Finite(l) ? Point{dir.x / l * total, dir.y / l * total} : Point{0, 0};
    };
    const auto diff = [&](int i) { return Point{q[size_t(i + 1)].x - q[size_t(i)].x, q[size_t(i + 1)].y - q[size_t(i)].y}; };
    Point d0 = diff(0), dn = diff(n - 1);
    if (n >= 2) {
        d0 = {1.5 * diff(0).x - 0.5 * diff(1).x, 1.5 * diff(0).y - 0.5 * diff(1).y};
        dn = {1.5 * diff(n - 1).x - 0.5 * diff(n - 2).x, 1.5 * diff(n - 1).y - 0.5 * diff(n - 2).y};
    }
    if (s.hasStartTangent && (s.startTangent.x != 0 || s.startTangent.y != 0))
        d0 = s.startTangent;
    if (s.hasEndTangent && (s.endTangent.x != 0 || s.endTangent.y != 0))
        dn = s.endTangent;
    d0 = along(d0);
    dn = along(dn);
    // Knots 0,0,0,0, u1 .. u(n-1), 1,1,1,1; control points P0 .. P(n+2).
    std::vector<double> t(4, 0.0);
    for (int i = 1; i < n; ++i)
        t.push_back(u[size_t(i)]);
    t.insert(t.end(), 4, 1.0);
    const int m = n + 3;
    std::vector<std::array<double, 7>> a(size_t(m), std::array<double, 7>{});
    std::vector<Point> rhs(static_cast<size_t>(m));
    const auto set = [&](int r, int c, double v) { a[size_t(r)][size_t(c - r + 3)] = v; };
    set(0, 0, 1);
    rhs[0] = q[0];
    set(1, 0, -1);
    set(1, 1, 1);
    rhs[1] = {d0.x * t[4] / 3.0, d0.y * t[4] / 3.0};
    for (int k = 1; k < n; ++k) {
        const int span = FindSpan(t, m, 3, u[size_t(k)]);
        double N[4];
        Basis(t, span, u[size_t(k)], 3, N);
        for (int j = 0; j <= 3; ++j) {
            const int c = span - 3 + j;
            if (c - (k + 1) >= -3 && c - (k + 1) <= 3)
                set(k + 1, c, N[j]);
        }
        rhs[size_t(k + 1)] = q[size_t(k)];
    }
    set(m - 2, m - 2, -1);
    set(m - 2, m - 1, 1);
    rhs[size_t(m - 2)] = {dn.x * (1.0 - t[size_t(m - 1)]) / 3.0, dn.y * (1.0 - t[size_t(m - 1)]) / 3.0};
    set(m - 1, m - 1, 1);
    rhs[size_t(m - 1)] = q[size_t(n)];
    if (!SolveBanded(a, rhs))
        return false;
    for (const Point& p : rhs)
        if (!Finite(p.x, p.y))
            return false;
    s.degree = 3;
    s.control = std::move(rhs);
    s.knots = std::move(t);
    s.weights.clear();
    return true;
}

// Makes the spline drawable: a sound degree, knots and weights, control points from fit points.
// False when nothing is left to draw.
bool NormaliseSpline(Spline& s)
{
    const auto finitePts = [](const std::vector<Point>& v) {
        return std::all_of(v.begin(), v.end(), [](const Point& p) { return Finite(p.x, p.y); });
    };
    if (!finitePts(s.control) || !finitePts(s.fit))
        return false;
    if (s.control.size() < 2) {
        if (s.fit.size() < 2 || !InterpolateFitPoints(s))
            return false;
        return true;
    }
    const size_t n = s.control.size();
    // The file's degree, as far as the control points carry it (the evaluation bounds its own
    // work, whatever the degree).
    s.degree = std::max(s.degree, 1);
    if (size_t(s.degree) >= n)
        s.degree = int(n) - 1;
    const int p = s.degree;
    bool knotsOk = s.knots.size() == n + size_t(p) + 1;
    for (size_t i = 0; knotsOk && i < s.knots.size(); ++i)
        knotsOk = Finite(s.knots[i]) && (i == 0 || s.knots[i] >= s.knots[i - 1]);
    if (knotsOk)
        knotsOk = s.knots[size_t(p)] < s.knots[n];
    if (!knotsOk)
        s.knots = ClampedKnots(n, p);
    bool weightsOk = s.weights.size() == n;
    for (size_t i = 0; weightsOk && i < n; ++i)
        weightsOk = Finite(s.weights[i]) && s.weights[i] > 0;
    if (!weightsOk)
        s.weights.clear();
    return true;
}

} // namespace

std::vector<Point> SplinePoints(const Spline& s, int n)
{
    std::vector<Point> out;
    ForEachSplinePoint(s, n, [&](double x, double y) { out.push_back({x, y}); });
    return out;
}

int SplinePointSteps(int degree, int n)
{
    // de Boor's algorithm takes about (p + 1)^2 steps a point: beyond the work of n points of a
    // cubic or kSplineWork, whichever is more, a curve of a high degree gets fewer points, and
    // none where one step alone would pass it.
    constexpr double kSplineWork = double(1 << 23);
    const double perPoint = (double(degree) + 1) * (double(degree) + 1);
    const double most = std::max(kSplineWork, 16.0 * double(n)) / perPoint;
    return n <= most ? n : int(most);
}

void ForEachSplinePoint(const Spline& s, int n, const std::function<void(double x, double y)>& put)
{
    const int cp = int(s.control.size());
    const int p = s.degree;
    if (cp < 2 || p < 1 || p >= cp || s.knots.size() != size_t(cp + p + 1) || n < 1)
        return;
    n = SplinePointSteps(p, n);
    if (n == 0) {
        // A degree beyond any evaluation: the control polygon, whose hull holds the curve.
        for (const Point& c : s.control)
            put(c.x, c.y);
        return;
    }
    const bool rational = s.weights.size() == size_t(cp);
    const double u0 = s.knots[size_t(p)], u1 = s.knots[size_t(cp)];
    // The p + 1 homogeneous points of a span, of any degree.
    double local[48];
    std::vector<double> more;
    if (p >= 16)
        more.resize(3 * size_t(p + 1));
    double* hx = p < 16 ? local : more.data();
    double* hy = hx + (p + 1);
    double* hw = hy + (p + 1);
    for (int i = 0; i <= n; ++i) {
        // Between the ends without their difference, which overflows for knots near the
        // largest doubles.
        const double f = double(i) / n;
        const double u = i == n ? u1 : u0 * (1 - f) + u1 * f;
        const int k = FindSpan(s.knots, cp, p, u);
        // de Boor: the p + 1 control points of the span in homogeneous form, blended in place.
        for (int j = 0; j <= p; ++j) {
            const Point& c = s.control[size_t(k - p + j)];
            const double w = rational ? s.weights[size_t(k - p + j)] : 1.0;
            hx[j] = c.x * w;
            hy[j] = c.y * w;
            hw[j] = w;
        }
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                const double lo = s.knots[size_t(k - p + j)];
                const double hi = s.knots[size_t(k + 1 + j - r)];
                const double a = hi > lo ? (u - lo) / (hi - lo) : 0.0;
                hx[j] = (1 - a) * hx[j - 1] + a * hx[j];
                hy[j] = (1 - a) * hy[j - 1] + a * hy[j];
                hw[j] = (1 - a) * hw[j - 1] + a * hw[j];
            }
        const Point pt{hx[p] / hw[p], hy[p] / hw[p]};
        if (Finite(pt.x, pt.y))
            put(pt.x, pt.y);
    }
}

// ---- multi-line texts -------------------------------------------------------------------------

QString MTextPlain(const QString& in, std::vector<ColorRun>* runs)
{
    QString out;
    out.reserve(in.size());
    // Colour scopes: a group { } restores the colour it began with.
    std::vector<ColorRun> stack;
    ColorRun current; // by the entity's colour
    const auto setColor = [&](const ColorRun& c) {
        if (!runs)
            return;
        ColorRun r = c;
        r.from = int(out.size());
        if (!runs->empty() && runs->back().from == r.from)
            runs->back() = r;
        else if (runs->empty() ? !(r.aci == 256 && !r.isRgb) || r.from > 0
                               : (runs->back().aci != r.aci || runs->back().isRgb != r.isRgb || runs->back().rgb != r.rgb))
            runs->push_back(r);
        current = c;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('{')) {
            stack.push_back(current);
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (!stack.empty()) {
                const ColorRun back = stack.back();
                stack.pop_back();
                if (back.aci != current.aci || back.isRgb != current.isRgb || back.rgb != current.rgb)
                    setColor(back);
            }
            continue;
        }
        if (c != QLatin1Char('\\') || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        const QChar k = in.at(++i);
        switch (k.toLatin1()) {
        case 'P':
            out += QLatin1Char('\n');
            break;
        case '~':
            out += QLatin1Char(' ');
            break;
        case '\\':
        case '{':
        case '}':
            out += k;
            break;
        case 'S': { // stacked text "a^b;" or "a/b;" or "a#b;"
            const qsizetype end = in.indexOf(QLatin1Char(';'), i);
            QString s = in.mid(i + 1, end < 0 ? -1 : end - i - 1);
            s.replace(QLatin1Char('^'), QLatin1Char('/')).replace(QLatin1Char('#'), QLatin1Char('/'));
            out += s;
            i = end < 0 ? in.size() : end;
            break;
        }
        case 'C':   // colour index
        case 'c': { // true colour, 0xBBGGRR as a decimal number
            const qsizetype end = in.indexOf(QLatin1Char(';'), i);
            const QString v = in.mid(i + 1, end < 0 ? -1 : end - i - 1);
            bool ok = false;
            const qlonglong value = v.trimmed().toLongLong(&ok);
            if (ok) {
                ColorRun r;
                if (k == QLatin1Char('C')) {
                    r.aci = int(std::clamp<qlonglong>(value, 0, 256));
                } else {
                    const auto bgr = quint32(value & 0xFFFFFF);
                    r.isRgb = true;
                    r.rgb = qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
                    r.aci = -1;
                }
                setColor(r);
            }
            i = end < 0 ? in.size() : end;
            break;
        }
        case 'L':
        case 'l':
        case 'O':
        case 'o':
        case 'K':
        case 'k':
            break; // underline, overline, strike-through switches
        default: { // a code with a value up to ';': \f \F \H \W \Q \T \A \p
            const qsizetype end = in.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? in.size() : end;
            break;
        }
        }
    }
    if (runs && !runs->empty() && runs->front().from == 0 && runs->front().aci == 256 && !runs->front().isRgb
        && runs->size() == 1)
        runs->clear();
    return out;
}

// ---- building ---------------------------------------------------------------------------------

void Drawing::ReserveForFile(int64_t bytes)
{
    // The smallest entity takes about 20 bytes of an ASCII file ("0 POINT 10 x 20 y" with its
    // line ends) and as many of a binary one, a vertex's number about 8; texts and arcs are seldom the
    // bulk of a drawing (their arrays grow beyond this when they are).
    if (bytes < (int64_t(1) << 20))
        return;
    const auto upTo = [&](int64_t per) { return size_t(std::min<int64_t>(bytes / per, int64_t(1) << 30)); };
    ReserveLarge(entities, upTo(20));
    ReserveLarge(coords, upTo(8));
    ReserveLarge(texts, upTo(256));
    ReserveLarge(arcs, upTo(256));
}

void Drawing::NoteZ(double z)
{
    if (!Finite(z))
        return;
    if (!zSeen_) {
        z0 = z1 = z;
        zSeen_ = true;
        return;
    }
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
}

int Drawing::FindLayer(const QString& name) const
{
    const auto it = layerByName_.find(name);
    return it == layerByName_.end() ? -1 : it->second;
}

int Drawing::AddLayer(const QString& name, int color, int flags)
{
    const int found = FindLayer(name);
    if (found >= 0)
        return found;
    if (layers.size() >= size_t(kMaxLayers))
        return 0;
    Layer l;
    l.name = name;
    l.off = color < 0;
    l.frozen = flags & 1;
    l.color = color == 0 || std::abs(color) > 255 ? 7 : std::abs(color);
    l.visible = !l.off && !l.frozen;
    layers.push_back(l);
    layerByName_.emplace(name, int(layers.size() - 1));
    return int(layers.size() - 1);
}

int Drawing::FindBlock(const QString& name) const
{
    const auto it = blockByName_.find(name);
    return it == blockByName_.end() ? -1 : it->second;
}

int Drawing::AddBlock(const QString& name)
{
    const int found = FindBlock(name);
    if (found >= 0)
        return found;
    Block b;
    b.name = name;
    blocks.push_back(std::move(b));
    blockByName_.emplace(name, int(blocks.size() - 1));
    return int(blocks.size() - 1);
}

int Drawing::AddLinetype(const QString& name, DashPattern pattern)
{
    if (linetypes.size() >= size_t(kMaxLinetypes))
        return kContinuous;
    linetypes.push_back({name, std::move(pattern)});
    return int(linetypes.size() - 1);
}

uint16_t Drawing::LineStyleOf(int linetype, double scale)
{
    if (linetype == kByLayer && scale == 1)
        return 0;
    const QPair<int, quint64> key(linetype, std::bit_cast<quint64>(scale));
    const auto it = styleByKey_.constFind(key);
    if (it != styleByKey_.constEnd())
        return uint16_t(it.value());
    if (lineStyles.size() >= kMaxLineStyles)
        return 0;
    lineStyles.push_back({linetype, scale});
    styleByKey_.insert(key, int(lineStyles.size() - 1));
    return uint16_t(lineStyles.size() - 1);
}

int Drawing::LinetypeOf(const Entity& e, int layer, int byBlock) const
{
    int lt = e.style < lineStyles.size() ? lineStyles[e.style].linetype : kByLayer;
    if (lt == kByLayer)
        lt = layer >= 0 && size_t(layer) < layers.size() ? layers[size_t(layer)].linetype : kContinuous;
    else if (lt == kByBlock)
        lt = byBlock;
    return lt >= 0 && size_t(lt) < linetypes.size() && !linetypes[size_t(lt)].pattern.Continuous() ? lt : kContinuous;
}

void Drawing::AddLine(std::vector<Entity>& into, int layer, int color, double x0, double y0, double x1, double y1)
{
    if (!Finite(x0, y0) || !Finite(x1, y1))
        return;
    Entity e = Make(EntityKind::Line, layer, color);
    Box b;
    b.Add(x0, y0);
    b.Add(x1, y1);
    SetBox(e, b);
    if ((x1 - x0) * (y1 - y0) < 0)
        e.flags |= kLineFalling;
    if (x1 < x0 || (x1 == x0 && y1 < y0))
        e.flags |= kLineBackward;
    into.push_back(e);
}

void Drawing::AddPoint(std::vector<Entity>& into, int layer, int color, double x, double y)
{
    if (!Finite(x, y))
        return;
    Entity e = Make(EntityKind::Point, layer, color);
    e.bx0 = e.bx1 = x;
    e.by0 = e.by1 = y;
    into.push_back(e);
}

void Drawing::AddPolyline(std::vector<Entity>& into, int layer, int color, const std::vector<Vertex>& pts, bool closed)
{
    const size_t from = coords.size();
    const bool bulged = std::any_of(pts.begin(), pts.end(), [](const Vertex& v) { return v.bulge != 0; });
    // Room for them at once, and half as much again as there was room for: many polylines in a
    // row do not copy the array each.
    const size_t need = from + pts.size() * (bulged ? 3 : 2);
    if (need > coords.capacity())
        coords.reserve(std::max(need, coords.capacity() + coords.capacity() / 2));
    for (const Vertex& v : pts) {
        coords.push_back(v.x);
        coords.push_back(v.y);
        if (bulged)
            coords.push_back(v.bulge);
    }
    AddPolylineAt(into, layer, color, from, bulged, closed);
}

void Drawing::AddPolylineAt(std::vector<Entity>& into, int layer, int color, size_t from, bool bulged, bool closed)
{
    const size_t stride = bulged ? 3 : 2;
    const size_t n = from <= coords.size() ? (coords.size() - from) / stride : 0;
    const auto drop = [&] { coords.resize(std::min(from, coords.size())); };
    if (n == 0 || (coords.size() - from) % stride || from >= std::numeric_limits<uint32_t>::max()
        || n >= std::numeric_limits<uint32_t>::max()) {
        drop();
        return;
    }
    const double* v = coords.data() + from;
    const auto at = [&](size_t i) { return Vertex{v[i * stride], v[i * stride + 1], bulged ? v[i * stride + 2] : 0.0}; };
    Box b;
    for (size_t i = 0; i < n; ++i) {
        const Vertex a = at(i);
        if (!Finite(a.x, a.y) || !Finite(a.bulge)) {
            drop();
            return;
        }
        b.Add(a.x, a.y);
        if (a.bulge != 0 && (i + 1 < n || closed)) {
            // The arc lies within the circle through its ends and its middle point.
            const Vertex c = at((i + 1) % n);
            const double len = std::hypot(c.x - a.x, c.y - a.y);
            const double bulge = std::clamp(a.bulge, -1e6, 1e6);
            const double mx = (a.x + c.x) / 2.0, my = (a.y + c.y) / 2.0;
            const double sagitta = bulge * len / 2.0;
            const double r = (len * len / 4.0 + sagitta * sagitta) / (2.0 * std::max(std::abs(sagitta), 1e-300));
            if (len > 0 && Finite(r) && std::abs(bulge) > 1) {
                // More than a half circle: the whole circle's box.
                const double dist = r - std::abs(sagitta);
                const double cx = mx + (c.y - a.y) / len * (bulge > 0 ? -dist : dist);
                const double cy = my - (c.x - a.x) / len * (bulge > 0 ? -dist : dist);
                b.Add(cx - r, cy - r);
                b.Add(cx + r, cy + r);
            } else {
                b.Add(mx + (c.y - a.y) * bulge / 2.0, my - (c.x - a.x) * bulge / 2.0);
            }
        }
    }
    Entity e = Make(EntityKind::Polyline, layer, color);
    e.flags = uint8_t((closed ? kClosed : 0) | (bulged ? kBulged : 0));
    e.data = uint32_t(from);
    e.count = uint32_t(n);
    SetBox(e, b);
    vertexCount_ += n;
    into.push_back(e);
}

void Drawing::AddArc(std::vector<Entity>& into, int layer, int color, const Arc& in)
{
    Arc arc = in;
    if (!(arc.r > 0) || !Finite(arc.r) || !Finite(arc.cx, arc.cy) || !Finite(arc.a0, arc.a1) || !Finite(arc.ratio)
        || !Finite(arc.rot))
        return;
    // Angles brought into one turn: the sweep is kept, whatever size the file gave them.
    const double sweep = SweepDegrees(arc.a0, arc.a1);
    arc.a0 = std::fmod(arc.a0, 360.0);
    arc.a1 = arc.a0 + sweep;
    arc.rot = std::fmod(arc.rot, 360.0);
    arc.ratio = std::clamp(std::abs(arc.ratio), 1e-9, 1.0);
    if (arc.ratio == 0)
        return;
    Entity e = Make(EntityKind::Arc, layer, color);
    e.data = uint32_t(arcs.size());
    SetBox(e, ArcBox(arc));
    arcs.push_back(arc);
    into.push_back(e);
}

void Drawing::AddSolid(std::vector<Entity>& into, int layer, int color, const Point (&c)[4])
{
    for (const Point& p : c)
        if (!Finite(p.x, p.y))
            return;
    if (coords.size() + 8 >= std::numeric_limits<uint32_t>::max())
        return;
    Entity e = Make(EntityKind::Solid, layer, color);
    e.data = uint32_t(coords.size());
    e.count = 4;
    e.flags = kClosed;
    Box b;
    for (int i : {0, 1, 3, 2}) { // the outline runs 1, 2, 4, 3
        coords.push_back(c[i].x);
        coords.push_back(c[i].y);
        b.Add(c[i].x, c[i].y);
    }
    vertexCount_ += 4;
    SetBox(e, b);
    into.push_back(e);
}

namespace {

// The box of the curve itself, from points close together along it (its control points may
// lie far outside it: those of a curve through fit points always do, and a drawing's extents
// are those of what it shows).
size_t AddSplineBox(const Spline& s, Box& b, const Linear& L = Linear())
{
    const int spans = std::max(1, int(s.control.size()) - s.degree);
    const int steps = std::clamp(spans * 32, 64, 4096);
    Box curve;
    size_t points = 0;
    ForEachSplinePoint(s, steps, [&](double x, double y) {
        AddMapped(curve, L, x, y);
        ++points;
    });
    // Too few points to follow a curve of a high degree: its control points, whose hull holds
    // it, too.
    if (curve.Empty() || SplinePointSteps(s.degree, steps) < std::min(steps, 256))
        for (const Point& p : s.control) {
            AddMapped(curve, L, p.x, p.y);
            ++points;
        }
    b.Add(curve);
    return points;
}

} // namespace

void IntoFileOrder(std::vector<uint32_t>& found, size_t total, size_t bitsAbove)
{
    if (found.size() <= bitsAbove) {
        std::sort(found.begin(), found.end());
        return;
    }
    std::vector<uint64_t> mark((total + 63) / 64, 0);
    for (uint32_t i : found)
        mark[i >> 6] |= uint64_t(1) << (i & 63);
    found.clear();
    for (size_t w = 0; w < mark.size(); ++w)
        for (uint64_t bits = mark[w]; bits; bits &= bits - 1)
            found.push_back(uint32_t(w * 64 + size_t(std::countr_zero(bits))));
}

HatchEdgeArc ArcOfHatchEdge(const HatchEdge& e)
{
    HatchEdgeArc arc;
    const bool circ = e.kind == HatchEdge::CircularArc;
    arc.r = circ ? e.r : std::hypot(e.mx, e.my);
    arc.rot = circ ? 0.0 : std::atan2(e.my, e.mx);
    arc.ratio = circ ? 1.0 : std::clamp(std::abs(e.ratio), 1e-9, 1.0);
    const double a0 = e.ccw ? e.a0 : -e.a0, a1 = e.ccw ? e.a1 : -e.a1;
    double sweep = std::fmod(e.ccw ? a1 - a0 : a0 - a1, 360.0);
    if (!(sweep > 1e-9))
        sweep += 360.0;
    if (!e.ccw)
        sweep = -sweep;
    arc.p0 = Rad(a0);
    arc.span = Rad(sweep);
    if (!circ) {
        const double p1 = std::atan2(std::sin(Rad(a0 + sweep)) / arc.ratio, std::cos(Rad(a0 + sweep)));
        arc.p0 = std::atan2(std::sin(arc.p0) / arc.ratio, std::cos(arc.p0));
        double d = std::fmod(p1 - arc.p0, 2 * kPi);
        if (sweep > 0 && d <= 1e-12)
            d += 2 * kPi;
        if (sweep < 0 && d >= -1e-12)
            d -= 2 * kPi;
        arc.span = d;
    }
    return arc;
}

bool BulgeToArc(double ax, double ay, double bx, double by, double bulge, BulgeArc& out)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = std::hypot(dx, dy);
    if (!(len > 0))
        return false;
    const double theta = 4.0 * std::atan(bulge); // signed sweep
    const double dist = len / (2.0 * std::tan(theta / 2.0)); // centre from the chord's middle
    if (!std::isfinite(dist))
        return false;
    out.cx = (ax + bx) / 2.0 - dy / len * dist;
    out.cy = (ay + by) / 2.0 + dx / len * dist;
    out.r = std::hypot(ax - out.cx, ay - out.cy);
    out.a0 = std::atan2(ay - out.cy, ax - out.cx);
    out.sweep = theta;
    return std::isfinite(out.r) && out.r > 0;
}

namespace {

// The box of a hatch's arc or ellipse edge: its two ends and the points of the sweep where the
// curve turns back in x or in y.
Box ArcEdgeBox(const HatchEdge& e)
{
    const HatchEdgeArc arc = ArcOfHatchEdge(e);
    Box box;
    AddArcMapped(box, Linear(), e.cx, e.cy, arc.r, arc.ratio, arc.rot, arc.p0, arc.span);
    return box;
}

} // namespace

void Drawing::AddHatch(std::vector<Entity>& into, int layer, int color, Hatch hatch)
{
    BeginHatch(hatch.solid);
    for (const HatchLoop& loop : hatch.loops) {
        if (loop.isPolyline) {
            AddHatchPolyline(loop.polyline);
            continue;
        }
        BeginHatchEdges();
        for (const HatchEdge& edge : loop.edges)
            AddHatchEdge(edge);
        EndHatchEdges();
    }
    for (HatchPatternLine& line : hatch.pattern)
        AddHatchPattern(std::move(line));
    EndHatch(into, layer, color);
}

void Drawing::BeginHatch(bool solid)
{
    if (build_.open)
        DropHatch();
    build_ = HatchBuild();
    build_.open = true;
    build_.hatch.solid = solid;
    build_.hatch.firstLoop = uint32_t(hatchLoops.size());
    build_.loops = hatchLoops.size();
    build_.coords = coords.size();
    build_.kinds = hatchEdgeKinds.size();
    build_.numbers = hatchNumbers.size();
    build_.splines = hatchSplines.size();
}

void Drawing::AddHatchPolyline(const std::vector<Vertex>& loop)
{
    if (!build_.open || loop.size() < 2)
        return;
    Box b;
    for (const Vertex& v : loop) {
        if (!Finite(v.x, v.y) || !Finite(v.bulge))
            return;
        b.Add(v.x, v.y);
    }
    // Bulged segments may bulge out of the vertices' box: by at most half the chord.
    bool bulged = false;
    for (size_t i = 0; i < loop.size(); ++i) {
        const Vertex& v = loop[i];
        if (v.bulge == 0)
            continue;
        bulged = true;
        const Vertex& w = loop[(i + 1) % loop.size()];
        const double len = std::hypot(w.x - v.x, w.y - v.y);
        const double r = std::abs(v.bulge) <= 1 ? len / 2 : len / 2 * std::min(std::abs(v.bulge), 1e6);
        b.Add(v.x - r, v.y - r);
        b.Add(v.x + r, v.y + r);
    }
    HatchLoopRun run;
    run.isPolyline = true;
    run.flags = bulged ? kBulged : 0;
    run.count = uint32_t(std::min<size_t>(loop.size(), std::numeric_limits<uint32_t>::max()));
    run.data = coords.size();
    for (uint32_t i = 0; i < run.count; ++i) {
        coords.push_back(loop[i].x);
        coords.push_back(loop[i].y);
        if (bulged)
            coords.push_back(loop[i].bulge);
    }
    hatchLoops.push_back(run);
    build_.box.Add(b);
}

void Drawing::BeginHatchEdges()
{
    build_.loop = HatchLoopRun();
    build_.loop.data = hatchNumbers.size();
    build_.loop.firstEdge = hatchEdgeKinds.size();
    build_.loop.firstSpline = uint32_t(hatchSplines.size());
}

void Drawing::AddHatchEdge(const HatchEdge& edge)
{
    if (!build_.open || build_.loop.count == std::numeric_limits<uint32_t>::max())
        return;
    Box& b = build_.box;
    switch (edge.kind) {
    case HatchEdge::Line:
        if (!Finite(edge.x0, edge.y0) || !Finite(edge.x1, edge.y1))
            return;
        b.Add(edge.x0, edge.y0);
        b.Add(edge.x1, edge.y1);
        hatchNumbers.insert(hatchNumbers.end(), {edge.x0, edge.y0, edge.x1, edge.y1});
        break;
    case HatchEdge::CircularArc:
    case HatchEdge::EllipticArc: {
        const double r = edge.kind == HatchEdge::CircularArc ? edge.r : std::hypot(edge.mx, edge.my);
        if (!Finite(edge.cx, edge.cy) || !(r > 0) || !Finite(r) || !Finite(edge.a0, edge.a1) || !Finite(edge.ratio))
            return;
        b.Add(ArcEdgeBox(edge));
        if (edge.kind == HatchEdge::CircularArc)
            hatchNumbers.insert(hatchNumbers.end(), {edge.cx, edge.cy, edge.r, edge.a0, edge.a1});
        else
            hatchNumbers.insert(hatchNumbers.end(), {edge.cx, edge.cy, edge.mx, edge.my, edge.ratio, edge.a0, edge.a1});
        break;
    }
    case HatchEdge::SplineEdge: {
        Spline s = edge.spline;
        if (!NormaliseSpline(s))
            return;
        AddSplineBox(s, b);
        hatchSplines.push_back(std::move(s));
        break;
    }
    default:
        return;
    }
    hatchEdgeKinds.push_back(uint8_t(edge.kind | (edge.ccw ? kEdgeCcw : 0)));
    ++build_.loop.count;
}

void Drawing::EndHatchEdges()
{
    if (build_.open && build_.loop.count > 0)
        hatchLoops.push_back(build_.loop);
    build_.loop = HatchLoopRun();
}

void Drawing::AddHatchPattern(HatchPatternLine l)
{
    if (!build_.open || !Finite(l.angle) || !Finite(l.bx, l.by) || !Finite(l.dx, l.dy))
        return;
    if (!std::all_of(l.dashes.begin(), l.dashes.end(), [](double d) { return Finite(d); }))
        l.dashes.clear();
    build_.hatch.pattern.push_back(std::move(l));
}

void Drawing::DropHatch()
{
    if (!build_.open)
        return;
    hatchLoops.resize(build_.loops);
    coords.resize(build_.coords);
    hatchEdgeKinds.resize(build_.kinds);
    hatchNumbers.resize(build_.numbers);
    hatchSplines.resize(build_.splines);
    build_ = HatchBuild();
}

void Drawing::EndHatch(std::vector<Entity>& into, int layer, int color)
{
    if (!build_.open)
        return;
    KeptHatch& h = build_.hatch;
    h.loops = uint32_t(hatchLoops.size() - build_.loops);
    // Nothing to draw without a loop; a hatch shows no boundary of its own, so nothing without
    // a fill or a pattern either.
    if (h.loops == 0 || build_.box.Empty() || (!h.solid && h.pattern.empty())) {
        DropHatch();
        return;
    }
    Entity e = Make(EntityKind::Hatch, layer, color);
    e.data = uint32_t(hatches.size());
    SetBox(e, build_.box);
    hatches.push_back(std::move(h));
    into.push_back(e);
    build_ = HatchBuild();
}

Hatch Drawing::HatchAt(uint32_t index) const
{
    Hatch out;
    const KeptHatch& h = hatches[index];
    out.solid = h.solid;
    out.pattern = h.pattern;
    for (uint32_t l = 0; l < h.loops; ++l) {
        const HatchLoopRun& run = hatchLoops[size_t(h.firstLoop + l)];
        HatchLoop loop;
        loop.isPolyline = run.isPolyline;
        if (run.isPolyline) {
            const size_t stride = (run.flags & kBulged) ? 3 : 2;
            for (uint32_t i = 0; i < run.count; ++i) {
                const double* v = coords.data() + run.data + i * stride;
                loop.polyline.push_back({v[0], v[1], stride == 3 ? v[2] : 0.0});
            }
        } else {
            ForEachHatchEdge(run, [&](const HatchEdge& e, const Spline* s) {
                loop.edges.push_back(e);
                if (s)
                    loop.edges.back().spline = *s;
            });
        }
        out.loops.push_back(std::move(loop));
    }
    return out;
}

void Drawing::AddSpline(std::vector<Entity>& into, int layer, int color, Spline spline)
{
    if (!NormaliseSpline(spline))
        return;
    Box b;
    AddSplineBox(spline, b);
    Entity e = Make(EntityKind::Spline, layer, color);
    e.data = uint32_t(splines.size());
    SetBox(e, b);
    splines.push_back(std::move(spline));
    into.push_back(e);
}

namespace {

// Where a text's own origin (left end of its first baseline) lies, its direction, height and
// width factor, by the estimate of its width. The painter places it again by the font's
// measures; the box only needs to hold it.
TextFrame Frame(const Text& t, double width)
{
    TextFrame f{t.x, t.y, t.rotation, t.height, t.widthFactor > 0 ? t.widthFactor : 1.0};
    if (t.attach == 0 && (t.hjust == 3 || t.hjust == 5) && t.hasSecond) {
        const double dx = t.ax - t.x, dy = t.ay - t.y, len = std::hypot(dx, dy);
        if (len > 0 && width > 0) {
            f.angle = std::atan2(dy, dx) * 180.0 / kPi;
            if (t.hjust == 3)
                f.height = t.height * len / (width * f.widthFactor);
            else
                f.widthFactor = len / width;
        }
    }
    return f;
}

Box TextBox(const Text& t, const Linear& L = Linear())
{
    int lines = 1;
    const double w = EstimateWidth(t.text, t.height, lines);
    const TextFrame f = Frame(t, w);
    const double h = f.height;
    const double ww = w * (h / t.height) * f.widthFactor;
    const double step = h * 5.0 / 3.0;
    const double below = double(lines - 1) * step;
    // The first baseline's left end relative to the anchor, in the text's own axes (y up).
    double x = 0, y = 0;
    double ax = t.x, ay = t.y;
    if (t.attach == 0) {
        if (!((t.hjust == 3 || t.hjust == 5) && t.hasSecond) && (t.hjust || t.vjust) && t.hasSecond) {
            ax = t.ax;
            ay = t.ay;
        }
        if (t.hjust == 4) {
            x = -ww / 2;
            y = -h / 2;
        } else if (t.hjust != 3 && t.hjust != 5) {
            x = t.hjust == 1 ? -ww / 2 : (t.hjust == 2 ? -ww : 0);
            y = t.vjust == 3 ? -h : (t.vjust == 2 ? -h / 2 : (t.vjust == 1 ? h * 0.3 : 0));
        }
    } else {
        const int row = (t.attach - 1) / 3, col = (t.attach - 1) % 3;
        x = col == 0 ? 0 : (col == 1 ? -ww / 2 : -ww);
        // Its box runs from the first line's capitals to the last line's descent (about 0.3 h).
        y = row == 0 ? -h : (row == 1 ? (below + 0.3 * h - h) / 2 : below + 0.3 * h);
    }
    // The text's box in its own axes, with room for a font wider or deeper than the estimate.
    const double pad = h * 0.5;
    const double lx0 = x - pad, lx1 = x + ww + pad;
    const double ly0 = y - below - h * 0.3 - pad, ly1 = y + h + pad;
    const double c = std::cos(Rad(f.angle)), s = std::sin(Rad(f.angle)), up = t.mirrored ? -1.0 : 1.0;
    Box b;
    for (const double px : {lx0, lx1})
        for (const double py : {ly0 * up, ly1 * up})
            AddMapped(b, L, ax + px * c - py * s, ay + px * s + py * c);
    return b;
}

} // namespace

void Drawing::AddText(std::vector<Entity>& into, int layer, int color, Text text)
{
    if (text.text.isEmpty() || !(text.height > 0) || !Finite(text.height) || !Finite(text.x, text.y)
        || !Finite(text.rotation) || !Finite(text.widthFactor))
        return;
    if (text.hasSecond && !Finite(text.ax, text.ay))
        text.hasSecond = false;
    if (text.attach > 9)
        text.attach = 1;
    if (text.attach == 0) {
        if (text.hjust > 5)
            text.hjust = 0;
        if (text.vjust > 3)
            text.vjust = 0;
    }
    text.rotation = std::fmod(text.rotation, 360.0);
    Entity e = Make(EntityKind::Text, layer, color);
    e.data = uint32_t(texts.size());
    SetBox(e, TextBox(text));
    texts.push_back(std::move(text));
    into.push_back(e);
}

void Drawing::AddMText(std::vector<Entity>& into, int layer, int color, Text text)
{
    std::vector<ColorRun> runs;
    text.text = MTextPlain(text.text, &runs);
    text.runs = std::move(runs);
    if (text.attach < 1 || text.attach > 9)
        text.attach = 1;
    while (text.text.endsWith(QLatin1Char('\n')))
        text.text.chop(1);
    AddText(into, layer, color, std::move(text));
}

void Drawing::AddInsert(std::vector<Entity>& into, int layer, int color, const Insert& in)
{
    if (in.block < 0 || in.block >= int(blocks.size()))
        return;
    Insert insert = in;
    const QTransform& m = insert.m;
    for (double v : {m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33(), insert.colDx,
                     insert.colDy, insert.rowDx, insert.rowDy})
        if (!Finite(v))
            return;
    // Columns (rows) without a step between them all lie on one another: one is drawn. Any
    // other array is drawn cell by cell, as far as the budget of a draw goes.
    insert.cols = insert.colDx == 0 && insert.colDy == 0 ? 1 : std::max(1, insert.cols);
    insert.rows = insert.rowDx == 0 && insert.rowDy == 0 ? 1 : std::max(1, insert.rows);
    Entity e = Make(EntityKind::Insert, layer, color);
    e.data = uint32_t(inserts.size());
    inserts.push_back(insert);
    into.push_back(e); // its box is known once the block is measured (Finish)
}

namespace {

// The measure of inserts (Drawing::Finish): a block's entities at a depth of inserts, through
// the linear part L of the transforms down to them, as a box relative to where the chain puts
// the block's origin. Boxes are kept by block and L (at most kMaxKept of them): the many inserts
// of a block at one scale and turn cost one measure. Work (points through L, blocks entered)
// is counted against a draw's budget; past it, a block measures by its circle (Circles).
class InsertMeasure {
public:
    InsertMeasure(const Drawing& d, const DrawBudget& budget) : d_(d), work_(budget.primitives), cells_(budget.insertCells)
    {
        maxKept_ = 65536 + 4 * d.blocks.size();
    }

    // What an insert at `depth` (0 for the drawing's own entities) draws, all its cells, in its
    // parent's coordinates through L (the parent's part of the chain).
    Box Cells(const Insert& ins, int depth, const Linear& L)
    {
        Box out;
        if (ins.block < 0 || size_t(ins.block) >= d_.blocks.size() || depth >= kMaxInsertDepth)
            return out;
        AddCells(out, ins, BlockBox(ins.block, depth + 1, Linear::Of(ins.m).Then(L)), L);
        return out;
    }

    // Block b's entities at `depth` through L.
    Box BlockBox(int b, int depth, const Linear& L)
    {
        bool cut = false;
        return Measure(b, depth, L, cut);
    }

private:
    struct Key {
        int block;
        Linear L;
        bool operator==(const Key& o) const { return block == o.block && L == o.L; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            size_t h = std::hash<int>()(k.block);
            for (const double v : {k.L.a, k.L.b, k.L.c, k.L.d})
                h = h * 1000003u ^ std::hash<double>()(v);
            return h;
        }
    };
    struct Kept {
        int depth;
        bool cut; // the depth of a draw left inserts out
        Box box;
    };

    Box Measure(int b, int depth, const Linear& L, bool& cut)
    {
        const Key key{b, L};
        if (const auto it = kept_.find(key); it != kept_.end()) {
            // Measured at this depth, or at a deeper one where the depth left nothing out.
            if (it->second.depth == depth || (!it->second.cut && depth <= it->second.depth)) {
                cut = it->second.cut;
                return it->second.box;
            }
        }
        if (cells_ == 0)
            out_ = true;
        if (out_)
            return Loose(b, L, cut);
        --cells_;
        Box box;
        bool left = false;
        for (const Entity& e : d_.blocks[size_t(b)].entities) {
            if (out_)
                break;
            if (e.kind != EntityKind::Insert) {
                Leaf(e, L, box);
                continue;
            }
            if (depth >= kMaxInsertDepth) {
                left = true; // a draw stops before it
                continue;
            }
            const Insert& ins = d_.inserts[e.data];
            if (ins.block < 0 || size_t(ins.block) >= d_.blocks.size())
                continue;
            bool innerCut = false;
            const Box inner = Measure(ins.block, depth + 1, Linear::Of(ins.m).Then(L), innerCut);
            left = left || innerCut;
            AddCells(box, ins, inner, L);
        }
        if (out_)
            return Loose(b, L, cut); // the budget ran out on the way: the whole block by its circle
        cut = left;
        if (kept_.size() < maxKept_ || kept_.count(key))
            kept_[key] = {depth, left, box};
        return box;
    }

    // The cells of an array insert whose block measures `inner` through the chain's L: they
    // are moves of one another, so the box of all is that of the four corner cells.
    static void AddCells(Box& out, const Insert& ins, const Box& inner, const Linear& L)
    {
        if (inner.Empty())
            return;
        const std::pair<int, int> corners[4] = {{0, 0}, {ins.cols - 1, 0}, {0, ins.rows - 1}, {ins.cols - 1, ins.rows - 1}};
        for (const auto& [c, r] : corners) {
            const Point at = L.Map(ins.m.dx() + c * ins.colDx + r * ins.rowDx, ins.m.dy() + c * ins.colDy + r * ins.rowDy);
            if (!std::isfinite(at.x) || !std::isfinite(at.y))
                continue;
            out.Add(inner.x0 + at.x, inner.y0 + at.y);
            out.Add(inner.x1 + at.x, inner.y1 + at.y);
        }
    }

    // The work of a measure in the painter's units (a segment drawn): the box of an arc through
    // a turn takes some eight sines and arc tangents, as much as eight segments.
    static constexpr size_t kArcWork = 8;

    void Spend(size_t n)
    {
        if (n >= work_) {
            work_ = 0;
            out_ = true;
        } else {
            work_ -= n;
        }
    }

    // An entity other than an insert through L.
    void Leaf(const Entity& e, const Linear& L, Box& box)
    {
        if (e.bx1 < e.bx0)
            return;
        if (L.KeepsBoxes()) {
            AddMapped(box, L, e.bx0, e.by0);
            AddMapped(box, L, e.bx1, e.by1);
            Spend(1);
            return;
        }
        switch (e.kind) {
        case EntityKind::Line: {
            const LineEnds ends(e);
            AddMapped(box, L, ends.start.x, ends.start.y);
            AddMapped(box, L, ends.end.x, ends.end.y);
            Spend(1);
            break;
        }
        case EntityKind::Point:
            AddMapped(box, L, e.bx0, e.by0);
            Spend(1);
            break;
        case EntityKind::Polyline:
        case EntityKind::Solid:
            Spend(Vertices(e.count, e.flags & kClosed, [&](uint32_t i) { return d_.VertexAt(e, i); }, L, box));
            break;
        case EntityKind::Arc: {
            const Arc& a = d_.arcs[e.data];
            AddArcMapped(box, L, a.cx, a.cy, a.r, a.ratio, Rad(a.rot), Rad(a.a0), Rad(a.a1 - a.a0));
            Spend(kArcWork);
            break;
        }
        case EntityKind::Spline:
            Spend(SplineWork(d_.splines[e.data], AddSplineBox(d_.splines[e.data], box, L)));
            break;
        case EntityKind::Text: {
            const Text& t = d_.texts[e.data];
            box.Add(TextBox(t, L));
            Spend(1 + size_t(t.text.size()) / 8); // its width is estimated character by character
            break;
        }
        case EntityKind::Hatch:
            HatchLoops(d_.hatches[e.data], L, box);
            break;
        case EntityKind::Insert:
            break;
        }
    }

    // Points of a spline worked out at its degree, in the painter's units (as it counts them).
    static size_t SplineWork(const Spline& s, size_t points)
    {
        return points * std::max<size_t>(1, size_t(s.degree + 1) * size_t(s.degree + 1) / 16);
    }

    // The vertices of a polyline and the arcs of its bulges through L; its work.
    template <class At>
    static size_t Vertices(uint32_t n, bool closed, At&& at, const Linear& L, Box& box)
    {
        size_t work = n;
        for (uint32_t i = 0; i < n; ++i) {
            const Vertex v = at(i);
            AddMapped(box, L, v.x, v.y);
            if (v.bulge == 0 || (i + 1 == n && !closed))
                continue;
            const Vertex w = at((i + 1) % n);
            BulgeArc arc;
            if (BulgeToArc(v.x, v.y, w.x, w.y, v.bulge, arc)) {
                AddArcMapped(box, L, arc.cx, arc.cy, arc.r, 1.0, 0.0, arc.a0, arc.sweep);
                work += kArcWork;
            }
        }
        return work;
    }

    void HatchLoops(const KeptHatch& h, const Linear& L, Box& box)
    {
        for (uint32_t l = 0; l < h.loops && !out_; ++l) {
            const HatchLoopRun& loop = d_.hatchLoops[size_t(h.firstLoop + l)];
            if (loop.isPolyline) {
                const size_t stride = (loop.flags & kBulged) ? 3 : 2;
                const double* v = d_.coords.data() + loop.data;
                Spend(Vertices(loop.count, true, [&](uint32_t i) {
                    const double* p = v + size_t(i) * stride;
                    return Vertex{p[0], p[1], stride == 3 ? p[2] : 0.0};
                }, L, box));
                continue;
            }
            size_t work = 0;
            d_.ForEachHatchEdge(loop, [&](const HatchEdge& e, const Spline* spline) {
                switch (e.kind) {
                case HatchEdge::Line:
                    AddMapped(box, L, e.x0, e.y0);
                    AddMapped(box, L, e.x1, e.y1);
                    ++work;
                    break;
                case HatchEdge::CircularArc:
                case HatchEdge::EllipticArc: {
                    const HatchEdgeArc a = ArcOfHatchEdge(e);
                    AddArcMapped(box, L, e.cx, e.cy, a.r, a.ratio, a.rot, a.p0, a.span);
                    work += kArcWork;
                    break;
                }
                case HatchEdge::SplineEdge:
                    work += SplineWork(*spline, AddSplineBox(*spline, box, L));
                    break;
                }
            });
            Spend(work);
        }
    }

    // Past the budget: the box of the block's circle through L. A block's circle holds all it
    // draws at any depth: its entities' boxes and the circles of the blocks it inserts, carried
    // through their transforms (a turn leaves a circle as it is, so that a nest of turned
    // blocks does not grow as boxes of boxes do), worked out for all blocks at once from the
    // deepest level a draw reaches up.
    Box Loose(int b, const Linear& L, bool& cut)
    {
        cut = true; // not kept
        if (circles_.empty())
            Circles();
        const Circle& k = circles_[size_t(b)];
        Box box;
        if (k.r < 0)
            return box;
        const Point c = L.Map(k.x, k.y);
        const double r = k.r * L.Stretch();
        if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(r)) {
            box.Add(c.x - r, c.y - r);
            box.Add(c.x + r, c.y + r);
        } else {
            box = {-1e300, -1e300, 1e300, 1e300}; // beyond the doubles: everywhere
        }
        return box;
    }

    struct Circle {
        double x = 0, y = 0, r = -1; // r < 0: nothing
    };

    void Circles()
    {
        const size_t n = d_.blocks.size();
        std::vector<Box> leaves(n);
        std::vector<std::pair<size_t, uint32_t>> nested; // (block, insert), block by block
        for (size_t b = 0; b < n; ++b)
            for (const Entity& e : d_.blocks[b].entities) {
                if (e.kind == EntityKind::Insert)
                    nested.emplace_back(b, e.data);
                else if (e.bx1 >= e.bx0)
                    leaves[b].Add(Box{e.bx0, e.by0, e.bx1, e.by1});
            }
        const auto around = [](const Box& box) {
            Circle k;
            if (!box.Empty())
                k = {box.x0 / 2 + box.x1 / 2, box.y0 / 2 + box.y1 / 2,
                     std::hypot(box.x1 / 2 - box.x0 / 2, box.y1 / 2 - box.y0 / 2)};
            return k;
        };
        // At the deepest level a draw reaches its inserts are not drawn: the entities alone.
        std::vector<Circle> below(n), level(n);
        for (size_t b = 0; b < n; ++b)
            below[b] = around(leaves[b]);
        std::vector<Circle> parts;
        for (int depth = kMaxInsertDepth - 1; depth >= 1; --depth) {
            bool changed = false;
            size_t at = 0;
            for (size_t b = 0; b < n; ++b) {
                // The inserts' circles where their cells put them, beside the entities' box.
                parts.clear();
                Box all = leaves[b];
                for (; at < nested.size() && nested[at].first == b; ++at) {
                    const Insert& ins = d_.inserts[nested[at].second];
                    if (ins.block < 0 || size_t(ins.block) >= n || below[size_t(ins.block)].r < 0)
                        continue;
                    const Circle& k = below[size_t(ins.block)];
                    const QPointF c = ins.m.map(QPointF(k.x, k.y));
                    const double r = k.r * Linear::Of(ins.m).Stretch();
                    Box steps;
                    const std::pair<int, int> corners[4] = {{0, 0}, {ins.cols - 1, 0}, {0, ins.rows - 1}, {ins.cols - 1, ins.rows - 1}};
                    for (const auto& [cc, rr] : corners)
                        steps.Add(c.x() + cc * ins.colDx + rr * ins.rowDx, c.y() + cc * ins.colDy + rr * ins.rowDy);
                    Circle cell{steps.x0 / 2 + steps.x1 / 2, steps.y0 / 2 + steps.y1 / 2,
                                r + std::hypot(steps.x1 / 2 - steps.x0 / 2, steps.y1 / 2 - steps.y0 / 2)};
                    if (!std::isfinite(cell.x) || !std::isfinite(cell.y) || !std::isfinite(cell.r))
                        cell = {0, 0, std::numeric_limits<double>::max() / 4};
                    parts.push_back(cell);
                    all.Add(cell.x - cell.r, cell.y - cell.r);
                    all.Add(cell.x + cell.r, cell.y + cell.r);
                }
                Circle k = around(leaves[b]);
                if (!parts.empty()) {
                    k = {all.x0 / 2 + all.x1 / 2, all.y0 / 2 + all.y1 / 2, 0};
                    if (!leaves[b].Empty())
                        for (const double x : {leaves[b].x0, leaves[b].x1})
                            for (const double y : {leaves[b].y0, leaves[b].y1})
                                k.r = std::max(k.r, std::hypot(x - k.x, y - k.y));
                    for (const Circle& p : parts)
                        k.r = std::max(k.r, std::hypot(p.x - k.x, p.y - k.y) + p.r);
                    if (!std::isfinite(k.r))
                        k.r = std::numeric_limits<double>::max() / 4;
                }
                changed = changed || k.x != below[b].x || k.y != below[b].y || k.r != below[b].r;
                level[b] = k;
            }
            below.swap(level);
            if (!changed)
                break;
        }
        circles_ = std::move(below);
    }

    const Drawing& d_;
    size_t work_, cells_;
    bool out_ = false;
    size_t maxKept_ = 0;
    std::unordered_map<Key, Kept, KeyHash> kept_;
    std::vector<Circle> circles_;
};

} // namespace

void Drawing::Finish()
{
    size_t items = entities.size() + vertexCount_;
    for (const Block& b : blocks)
        items += b.entities.size();
    budget_.primitives = std::clamp(items * kWorkPerItem, kMinPrimitivesPerDraw, kMaxPrimitivesPerDraw);
    budget_.insertCells = std::clamp(items * kCellsPerItem, kMinInsertCellsPerDraw, kMaxInsertCellsPerDraw);
    MarkBlocksThatDraw();
    // Inserts by what they draw: the drawing's own first (its extents are the view a drawing
    // opens in), then each block whole (a draw passes over a copy outside the view by it) and
    // the inserts inside blocks.
    InsertMeasure measure(*this, budget_);
    const auto setInsert = [](Entity& e, const Box& b) {
        if (b.Empty()) {
            e.bx0 = e.by0 = 1;
            e.bx1 = e.by1 = 0; // nothing to draw
        } else {
            SetBox(e, b);
        }
    };
    extents_ = Box();
    deepOnlyLayers_.clear();
    for (Entity& e : entities) {
        if (e.kind == EntityKind::Insert) {
            setInsert(e, measure.Cells(inserts[e.data], 0, Linear()));
            if (e.bx1 < e.bx0 && blocks[size_t(inserts[e.data].block)].draws)
                deepOnlyLayers_.push_back(e.layer);
        }
        if (e.bx1 >= e.bx0)
            extents_.Add(Box{e.bx0, e.by0, e.bx1, e.by1});
    }
    std::sort(deepOnlyLayers_.begin(), deepOnlyLayers_.end());
    deepOnlyLayers_.erase(std::unique(deepOnlyLayers_.begin(), deepOnlyLayers_.end()), deepOnlyLayers_.end());
    for (size_t b = 0; b < blocks.size(); ++b)
        blocks[b].box = measure.BlockBox(int(b), 1, Linear());
    for (Block& block : blocks)
        for (Entity& e : block.entities)
            if (e.kind == EntityKind::Insert)
                setInsert(e, measure.Cells(inserts[e.data], 1, Linear()));
    BuildIndex();
    cache_.reset();
    last_ = DrawStats();
    last_.incomplete = DeepOnlyShown();
}

void Drawing::MarkBlocksThatDraw()
{
    // A block draws when it holds an entity other than an insert (each has something to draw)
    // or inserts a block that draws: found from the first kind up through the blocks inserting
    // them, each block once however they nest (a chain of a million blocks is a million steps).
    const size_t n = blocks.size();
    std::vector<size_t> from(n + 1, 0); // the blocks inserting block b: by[from[b] .. from[b + 1])
    for (const Block& b : blocks)
        for (const Entity& e : b.entities)
            if (e.kind == EntityKind::Insert)
                ++from[size_t(inserts[e.data].block) + 1];
    for (size_t b = 1; b <= n; ++b)
        from[b] += from[b - 1];
    std::vector<uint32_t> by(from[n]);
    std::vector<size_t> next(from.begin(), from.end() - 1);
    std::vector<uint32_t> todo;
    for (size_t b = 0; b < n; ++b) {
        blocks[b].draws = false;
        for (const Entity& e : blocks[b].entities) {
            if (e.kind == EntityKind::Insert)
                by[next[size_t(inserts[e.data].block)]++] = uint32_t(b);
            else
                blocks[b].draws = true;
        }
        if (blocks[b].draws)
            todo.push_back(uint32_t(b));
    }
    while (!todo.empty()) {
        const uint32_t b = todo.back();
        todo.pop_back();
        for (size_t k = from[b]; k < from[b + 1]; ++k)
            if (!blocks[by[k]].draws) {
                blocks[by[k]].draws = true;
                todo.push_back(by[k]);
            }
    }
}

bool Drawing::DeepOnlyShown() const
{
    for (const uint16_t l : deepOnlyLayers_)
        if (l >= layers.size() || layers[l].visible)
            return true;
    return false;
}

void Drawing::BuildIndex()
{
    slots_.clear();
    levels_.clear();
    if (entities.empty() || extents_.Empty())
        return;
    // Entities in the order of the Hilbert curve over a grid of about one cell per four
    // entities (at most 1024 x 1024), in file order within a cell: a radix sort of (cell,
    // entity) pairs in two passes, each over at most 1024 buckets, so that every pass reads and
    // writes memory in a few streams (millions of entities scattered at random would miss the
    // processor's cache at every step).
    const double w = std::max(extents_.x1 - extents_.x0, 1e-300);
    const double h = std::max(extents_.y1 - extents_.y0, 1e-300);
    int bits = 1;
    while (bits < 10 && (size_t(1) << (2 * bits)) < entities.size() / 4)
        ++bits;
    const int shift = 32 - 2 * bits;
    std::vector<uint64_t> keyed;
    ReserveLarge(keyed, entities.size());
    for (uint32_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        if (e.bx1 < e.bx0)
            continue; // empty insert
        const double cx = e.bx0 / 2 + e.bx1 / 2, cy = e.by0 / 2 + e.by1 / 2;
        const auto gx = uint32_t(std::clamp((cx - extents_.x0) / w * 65535.0, 0.0, 65535.0));
        const auto gy = uint32_t(std::clamp((cy - extents_.y0) / h * 65535.0, 0.0, 65535.0));
        keyed.push_back(uint64_t(Hilbert(gx, gy) >> shift) << 32 | i);
    }
    const auto kept = uint32_t(keyed.size());
    {
        std::vector<uint64_t> tmp;
        ReserveLarge(tmp, kept);
        tmp.resize(kept);
        const uint64_t mask = (uint64_t(1) << bits) - 1;
        for (int pass = 0; pass < 2; ++pass) {
            const int at = 32 + pass * bits;
            std::vector<uint32_t> next((size_t(1) << bits) + 1, 0);
            for (const uint64_t k : keyed)
                ++next[((k >> at) & mask) + 1];
            for (size_t c = 1; c < next.size(); ++c)
                next[c] += next[c - 1];
            for (const uint64_t k : keyed)
                tmp[next[(k >> at) & mask]++] = k;
            keyed.swap(tmp);
        }
    }
    ReserveLarge(slots_, kept);
    // Floats below and above the doubles: moved out by more than a float's rounding at the
    // drawing's size.
    const float pad = float(std::max(w, h) * 0x1p-22);
    // Leaves over runs of kNodeSize entries, then levels of kNodeSize nodes up to one root.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<Node> level;
    ReserveLarge(level, kept / kNodeSize + 1);
    for (uint32_t k = 0; k < kept; ++k) {
        if (k + 16 < kept)
            __builtin_prefetch(&entities[uint32_t(keyed[k + 16])]);
        const uint32_t i = uint32_t(keyed[k]);
        const Entity& e = entities[i];
        // A dashed line is drawn by the painter's walk of its pattern, not straight from here.
        const bool plainLine = e.kind == EntityKind::Line && LinetypeOf(e, e.layer, kContinuous) == kContinuous;
        const auto look = uint16_t((e.color >= 0 && e.color <= 256 ? e.color : Slot::kOtherColour)
                                   | (plainLine ? Slot::kLine : 0)
                                   | (e.flags & kLineFalling ? Slot::kFalling : 0));
        slots_.push_back({float(e.bx0 - extents_.x0) - pad, float(e.by0 - extents_.y0) - pad,
                          float(e.bx1 - extents_.x0) + pad, float(e.by1 - extents_.y0) + pad, i, e.layer, look});
        if (k % kNodeSize == 0)
            level.push_back({kInf, kInf, -kInf, -kInf, k, std::min<uint32_t>(kNodeSize, kept - k)});
        Node& n = level.back();
        n.x0 = std::min(n.x0, e.bx0);
        n.y0 = std::min(n.y0, e.by0);
        n.x1 = std::max(n.x1, e.bx1);
        n.y1 = std::max(n.y1, e.by1);
    }
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
        const std::vector<Node>& below = levels_.back();
        std::vector<Node> up;
        for (uint32_t i = 0; i < below.size(); i += kNodeSize) {
            Node n{kInf, kInf, -kInf, -kInf, i, std::min<uint32_t>(kNodeSize, uint32_t(below.size()) - i)};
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
    const auto meets = [&](double x0, double y0, double x1, double y1) {
        return !(x0 > box.x1 || x1 < box.x0 || y0 > box.y1 || y1 < box.y0);
    };
    // Depth-first over the levels with an explicit stack of (level, node). A node wholly inside
    // the box gives all its entities without a look at each (whose boxes lie all over memory).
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
        if (n.x0 >= box.x0 && n.x1 <= box.x1 && n.y0 >= box.y0 && n.y1 <= box.y1) {
            // Node i of level lv holds the places [i, i + 1) * 16^(lv + 1) of the index order.
            uint64_t span = kNodeSize;
            for (int k = 0; k < lv; ++k)
                span *= kNodeSize;
            const uint64_t from = idx * span, to = std::min<uint64_t>(from + span, slots_.size());
            for (uint64_t k = from; k < to; ++k)
                out.push_back(slots_[size_t(k)].entity);
            continue;
        }
        if (lv == 0) {
            for (uint32_t k = n.first; k < n.first + n.count; ++k) {
                const Entity& e = entities[slots_[k].entity];
                if (meets(e.bx0, e.by0, e.bx1, e.by1))
                    out.push_back(slots_[k].entity);
            }
        } else {
            for (uint32_t k = n.first; k < n.first + n.count; ++k)
                stack.emplace_back(lv - 1, k);
        }
    }
    // Back into file order: a bit per entity when many were found, a sort when few.
    IntoFileOrder(out, entities.size(), entities.size() / 16);
    return out;
}

size_t Drawing::MemoryBytes() const
{
    size_t n = entities.capacity() * sizeof(Entity) + coords.capacity() * sizeof(double)
        + arcs.capacity() * sizeof(Arc) + texts.capacity() * sizeof(Text) + inserts.capacity() * sizeof(Insert)
        + hatches.capacity() * sizeof(KeptHatch) + splines.capacity() * sizeof(Spline)
        + hatchLoops.capacity() * sizeof(HatchLoopRun) + hatchEdgeKinds.capacity()
        + hatchNumbers.capacity() * sizeof(double) + hatchSplines.capacity() * sizeof(Spline)
        + slots_.capacity() * sizeof(Slot);
    for (const Text& t : texts)
        n += size_t(t.text.capacity()) * 2 + 24 + t.runs.capacity() * sizeof(ColorRun);
    for (const Block& b : blocks)
        n += b.entities.capacity() * sizeof(Entity) + sizeof(Block);
    for (const auto& l : levels_)
        n += l.capacity() * sizeof(Node);
    for (const auto* list : {&splines, &hatchSplines})
        for (const Spline& s : *list)
            n += (s.control.capacity() + s.fit.capacity()) * sizeof(Point)
                + (s.knots.capacity() + s.weights.capacity()) * sizeof(double);
    for (const KeptHatch& h : hatches)
        for (const HatchPatternLine& p : h.pattern)
            n += sizeof(p) + p.dashes.capacity() * sizeof(double);
    n += lineStyles.capacity() * sizeof(LineStyle) + linetypes.capacity() * sizeof(Linetype);
    for (const Linetype& t : linetypes)
        n += (t.pattern.elements.capacity() + t.pattern.ends.capacity()) * sizeof(double);
    return n;
}

} // namespace rz::cad
