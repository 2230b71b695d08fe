#pragma once
// The DXF reader of the CAD views: our own group-code tokenizer (dxftokens.h) reads the ASCII or
// binary file in large blocks, this unit turns its groups into the layers, blocks and entities
// of a cad::Drawing. Coordinates stay doubles from the file to the model. Texts are decoded from
// UTF-8 or, in older drawings, from the Korean code page, with the DXF's own escapes (\U+XXXX,
// %%d and the like, the paragraph codes of multi-line texts) turned into characters.
//
// Nothing a file declares is trusted: counts of vertices, points and knots are those the groups
// list, angles of any size are brought into one turn, entities with numbers that are not finite
// or beyond any survey's coordinates are dropped. A file cut short opens with what it holds; a
// fault in its data (a group code outside the DXF's, a number that does not parse, a damaged
// binary start) fails the open with the position where it was found.
#include <QByteArray>
#include <QString>

namespace rz::cad {

class Drawing;

// Reads an ASCII or binary DXF file into `drawing` (finished: extents and index built).
// Returns false with an error text when the file cannot be read or is no DXF.
bool ReadDxfFile(const QString& path, Drawing& drawing, QString& error);
// The same from bytes in memory (the error names the file "DXF").
bool ReadDxfData(const QByteArray& data, Drawing& drawing, QString& error);

// Only the tokenizer's pass over the file, without the model (the benchmark compares against
// it). False when the data has a fault.
bool ParseDxfWithLibraryOnly(const QString& path);

// The escapes of a DXF text: \U+XXXX, \M+3XXXX (Korean code page), %%c %%d %%p %%%, and %%u %%o
// (underline and overline switches, dropped).
QString DxfUnescape(const QString& text);

} // namespace rz::cad
