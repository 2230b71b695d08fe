#pragma once
// Linetypes: the dashes, gaps and dots that lines, arcs, circles, ellipses, polylines and splines
// are drawn with. A pattern is kept as the file's linetype lists it (lengths in drawing units at
// scale 1); the walker lays it along a path piece by piece as the painter hands the pieces over
// (the chords of a curve, the segments of a polyline), each piece given twice: in the entity's
// own coordinates, where the dashes are measured (so that a block's insert scales them as it
// scales the geometry), and on the device, where the dashes are put.
//
// The walk is bounded whatever the file holds: a pattern whose repeat is below about a pixel is
// no pattern on the device (the walker is then not used at all, see DashWalker::Continuous), a
// piece that the view does not show moves the pattern on without a step per dash, and the visible
// part of a piece takes at most a few steps per device pixel: beyond that its rest is one line.
// A linetype of 10,000 dashes or of dashes of 1e-300 costs no more than a plain line.
#include <QPointF>
#include <QRectF>
#include <cstddef>
#include <vector>

namespace rz::cad {

// One linetype's pattern: its elements in order (> 0 a dash, < 0 a gap, 0 a dot) and where each
// ends along one repeat. `length` is the repeat, 0 for a continuous line.
struct DashPattern {
    std::vector<double> elements;
    std::vector<double> ends;
    double length = 0;
    bool Continuous() const { return !(length > 0); }
};

// The pattern of the file's elements (group 49, in order) and its stated total length (group
// 40). Continuous when there is nothing to lay: no element, an element that is no number or
// beyond any drawing (above 1e12), no gap, or nothing to draw (gaps only). A stated length
// longer than the elements add up to ends the pattern with the rest as a gap.
DashPattern MakeDashPattern(const std::vector<double>& elements, double statedLength);

// What a walk draws: a dash (or the part of one on this piece) between two device points, a dot
// at one.
class DashSink {
public:
    virtual ~DashSink() = default;
    virtual void Dash(QPointF from, QPointF to) = 0;
    virtual void Dot(QPointF at) = 0;
};

class DashWalker {
public:
    // `scale`: of the pattern in the entity's units (the drawing's scale times the entity's);
    // `pixels`: device pixels per unit of the entity, the most in any direction (for the
    // repeat's size on the device; each piece looks at its own); `view`: the device area drawn.
    DashWalker(const DashPattern& pattern, double scale, double pixels, const QRectF& view);

    // The pattern does not show at this size (its repeat below about a pixel) or is none: the
    // path is a plain line, and Piece draws each piece whole.
    bool Continuous() const { return continuous_; }

    // Back to the pattern's start (a polyline vertex where the pattern does not run on).
    void Restart();

    // The next piece of the path: from `a` to `b` in the entity's units, from `A` to `B` on the
    // device. Draws the dashes and dots that fall on it and moves the pattern on by its length.
    void Piece(QPointF a, QPointF b, QPointF A, QPointF B, DashSink& out);

    // Dashes and dots drawn, and the steps of the walk over the pattern's elements so far.
    size_t Drawn() const { return drawn_; }
    size_t Steps() const { return steps_; }

    // Device pixels of a piece's visible part that one step may cost, and the steps any piece
    // may take beyond them.
    static constexpr double kStepsPerPixel = 2;
    static constexpr size_t kStepsPerPiece = 4;

private:
    void Next();
    void Advance(double units); // along the path, in the entity's units

    const DashPattern& p_;
    double scale_ = 1;
    QRectF view_;
    bool continuous_ = true;
    size_t at_ = 0;    // the element the walk is in
    double into_ = 0;  // how far into it, in the pattern's units
    size_t drawn_ = 0, steps_ = 0;
};

} // namespace rz::cad
