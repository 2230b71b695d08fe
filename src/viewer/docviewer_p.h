#pragma once
// Internals shared by the document viewer's sources (not part of its interface).
#include <QImage>

namespace rz::viewer {

// The largest reduction (1, 2, 4, 8) whose pixels still cover the zoom `scale` one to one.
int ReductionFor(double scale);
// The picture turned a quarter clockwise, or half; same format (Mono, Grayscale8 or ARGB32).
// A null picture when memory is short.
QImage Turned90(const QImage& src);
QImage Turned180(const QImage& src);

} // namespace rz::viewer
