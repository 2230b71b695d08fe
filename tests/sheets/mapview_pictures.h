#pragma once
// Map pictures of the map view tests: a JPEG of a given size that carries its scan resolution
// in an EXIF block (none for dpi 0), as the office's scanners write them.
#include <QColor>
#include <QString>

namespace rz::test {

// Writes the picture to a native path; false when it cannot be written.
bool WriteMapJpeg(const QString& nativePath, int width, int height, int dpi,
                  QColor color = QColor(240, 240, 230));

} // namespace rz::test
