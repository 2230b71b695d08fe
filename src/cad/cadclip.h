#pragma once
// Liang-Barsky: the part of a segment that lies in an axis-aligned box, shared by the painter's
// pixel lines and the dash walker. Inline, as the painter calls it for every line it clips.
#include <algorithm>

namespace rz::cad {

// The part [t0, t1] of the segment from s to s + d that lies in the box lo..hi; false when none
// does. With `openHigh` the box's high edges are left out ([lo, hi), the pixels a picture has).
inline bool ClipSegment(const double s[2], const double d[2], const double lo[2], const double hi[2], bool openHigh,
                        double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (!(s[k] >= lo[k] && (openHigh ? s[k] < hi[k] : s[k] <= hi[k])))
                return false;
            continue;
        }
        double ta = (lo[k] - s[k]) / d[k], tb = (hi[k] - s[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (!(t0 <= t1))
            return false;
    }
    return true;
}

} // namespace rz::cad
