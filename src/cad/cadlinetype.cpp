#include "cad/cadlinetype.h"

#include "cad/cadclip.h"

#include <algorithm>
#include <cmath>

namespace rz::cad {

namespace {

// Lengths beyond a million kilometres are no drawing's (the reader's limit for coordinates).
constexpr double kMaxLength = 1e12;

// The part [t0, t1] of the segment from A to B that lies in the box; false when none does.
bool ClipToBox(QPointF A, QPointF B, const QRectF& box, double& t0, double& t1)
{
    const double d[2] = {B.x() - A.x(), B.y() - A.y()}, s[2] = {A.x(), A.y()};
    const double lo[2] = {box.left(), box.top()}, hi[2] = {box.right(), box.bottom()};
    return ClipSegment(s, d, lo, hi, false, t0, t1);
}

} // namespace

DashPattern MakeDashPattern(const std::vector<double>& elements, double statedLength)
{
    double sum = 0;
    bool ink = false, gap = false;
    for (const double v : elements) {
        if (!std::isfinite(v) || std::abs(v) > kMaxLength)
            return {};
        sum += std::abs(v);
        ink = ink || v >= 0;
        gap = gap || v < 0;
    }
    if (!ink || !gap || !(sum > 0))
        return {};
    DashPattern p;
    p.elements = elements;
    // (Not where the two differ by the rounding of the sum.)
    if (std::isfinite(statedLength) && statedLength > sum * (1 + 1e-9) && statedLength <= kMaxLength) {
        p.elements.push_back(sum - statedLength);
        sum = statedLength;
    }
    p.ends.reserve(p.elements.size());
    double end = 0;
    for (const double v : p.elements)
        p.ends.push_back(end += std::abs(v));
    p.length = end;
    return p;
}

DashWalker::DashWalker(const DashPattern& pattern, double scale, double pixels, const QRectF& view)
    : p_(pattern), scale_(scale), view_(view)
{
    // The repeat on the device: below about a pixel it reads as a line (and NaN is no pattern).
    continuous_ = pattern.Continuous() || !(scale > 0) || !(pattern.length * scale * pixels >= 1.0)
        || !std::isfinite(pattern.length * scale);
}

void DashWalker::Restart()
{
    at_ = 0;
    into_ = 0;
}

void DashWalker::Next()
{
    at_ = at_ + 1 < p_.elements.size() ? at_ + 1 : 0;
    into_ = 0;
}

void DashWalker::Advance(double units)
{
    if (continuous_ || !(units > 0))
        return;
    const double u = units / scale_;
    if (u < std::abs(p_.elements[at_]) - into_) {
        into_ += u;
        return;
    }
    // Past the element: the place in the repeat, found among the elements' ends (a jump over a
    // hidden stretch of any length costs the same).
    const double start = at_ > 0 ? p_.ends[at_ - 1] : 0.0;
    double pos = std::fmod(start + into_ + u, p_.length);
    if (!(pos >= 0 && pos < p_.length))
        pos = 0;
    at_ = size_t(std::upper_bound(p_.ends.begin(), p_.ends.end(), pos) - p_.ends.begin());
    if (at_ >= p_.elements.size())
        at_ = 0;
    into_ = pos - (at_ > 0 ? p_.ends[at_ - 1] : 0.0);
    if (!(into_ >= 0))
        into_ = 0;
}

void DashWalker::Piece(QPointF a, QPointF b, QPointF A, QPointF B, DashSink& out)
{
    if (continuous_) {
        out.Dash(A, B);
        ++drawn_;
        return;
    }
    const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (!(len > 0) || !std::isfinite(len))
        return; // no length to lay the pattern along
    if (!(p_.length * scale_ * std::hypot(B.x() - A.x(), B.y() - A.y()) / len >= 1.0)) {
        // The device squeezes the pattern below a pixel along this piece (a drawing stretched
        // more one way than the other): a line.
        out.Dash(A, B);
        ++drawn_;
        Advance(len);
        return;
    }
    double t0 = 0, t1 = 1;
    if (!ClipToBox(A, B, view_, t0, t1)) {
        Advance(len);
        return;
    }
    const auto at = [&](double s) {
        const double t = s / len;
        return QPointF(A.x() + (B.x() - A.x()) * t, A.y() + (B.y() - A.y()) * t);
    };
    Advance(len * t0);
    double s = len * t0;
    const double end = len * t1;
    // The steps this piece may take: a few per pixel of what the view shows of it.
    const QPointF v0 = at(s), v1 = at(end);
    const double shown = std::hypot(v1.x() - v0.x(), v1.y() - v0.y());
    const size_t credit =
        size_t(std::min(std::isfinite(shown) ? shown : 0.0, 1e7) * kStepsPerPixel) + kStepsPerPiece;
    size_t used = 0;
    while (s < end) {
        if (used++ == credit) {
            // Dashes finer than the device shows: the rest of the piece as a line.
            out.Dash(at(s), at(end));
            ++drawn_;
            Advance(end - s);
            s = end;
            break;
        }
        ++steps_;
        const double e = p_.elements[at_];
        if (e == 0) {
            out.Dot(at(s));
            ++drawn_;
            Next();
            continue;
        }
        const double left = std::max(std::abs(e) - into_, 0.0) * scale_;
        if (left >= end - s) {
            // The element runs on past what this piece shows.
            if (e > 0) {
                out.Dash(at(s), at(end));
                ++drawn_;
            }
            into_ += (end - s) / scale_;
            s = end;
            break;
        }
        if (e > 0) {
            out.Dash(at(s), at(s + left));
            ++drawn_;
        }
        s += left;
        Next();
    }
    Advance(len - end);
}

} // namespace rz::cad
