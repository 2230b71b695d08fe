#pragma once
// Word-processor export: a new .docx (minimal WordprocessingML package written with libzip)
// holding one picture inline in a centred paragraph, on an A4 page.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rz {

// Writes the package at `docxPath` with the picture of `pictureFile` (any format the image
// loader reads; JPEG and PNG are embedded as they are, other formats as PNG). The picture
// keeps its size at 96 dots per inch, reduced to the page's text area when larger.
// Throws rz::Error when the picture cannot be read or the package cannot be written.
void WriteDocxWithPicture(const QString& docxPath, const QString& pictureFile);

// A new unique file name for an export, in a folder of this run made new in the temporary
// folder (mode 0700, an unpredictable name "revozod-word-XXXXXX"); the document is meant to be
// saved by the user under a name of his own, and nothing of it is removed by the program.
QString NewDocxPath();

// Reading a zip package back (tests and checks): entry names, and one entry's data
// (empty when missing).
QStringList ZipEntries(const QString& zipPath);
QByteArray ZipEntry(const QString& zipPath, const QString& entry);

} // namespace rz
