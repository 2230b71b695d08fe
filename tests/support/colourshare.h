#pragma once
// Share of a picture's pixels close to a colour (each channel within the tolerance): how much of
// a page or a view shows a face of that colour.
#include <QColor>
#include <QImage>

#include <cstdlib>

namespace rz::test {

inline double ColourShare(const QImage& img, QColor colour, int tolerance = 60)
{
    if (img.isNull() || img.width() == 0 || img.height() == 0)
        return 0;
    qint64 hits = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < tolerance && std::abs(c.green() - colour.green()) < tolerance
                && std::abs(c.blue() - colour.blue()) < tolerance)
                ++hits;
        }
    return double(hits) / (double(img.width()) * img.height());
}

} // namespace rz::test
