#pragma once
// The DXF reader of the CAD views: the DXF library (dime) parses the file, this unit hands its
// layers, blocks and entities over to a cad::Drawing and lets go of the library's model. Texts are
// decoded from UTF-8 or, in older drawings, from the Korean code page, with the DXF's own escapes
// (\U+XXXX, %%d and the like, the paragraph codes of multi-line texts) turned into characters.
//
// The library keeps coordinates as 32-bit floats, like the boxes and points of the views'
// interface: about seven significant digits, a few centimetres at national grid coordinates.
#include <QString>

namespace rz::cad {

class Drawing;

// Reads an ASCII or binary DXF file into `drawing` (finished: extents and index built).
// Returns false with an error text when the file cannot be read or is no DXF.
bool ReadDxfFile(const QString& path, Drawing& drawing, QString& error);

// Only the library's parse of the file (the benchmark compares against it). False on failure.
bool ParseDxfWithLibraryOnly(const QString& path);

// MTEXT formatting codes removed: \P becomes a line break, stacked fractions become a/b.
QString PlainMText(const QString& text);
// The escapes of a DXF text: \U+XXXX, \M+3XXXX (Korean code page), %%c %%d %%p %%%, and %%u %%o
// (underline and overline switches, dropped).
QString DxfUnescape(const QString& text);

} // namespace rz::cad
