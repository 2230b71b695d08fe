#pragma once
// Scans picked for registration. A scan is named by its folder and the name a folder listing
// or a file dialog gave (native, with slashes). On this machine a backslash is a character of
// a name, but every file call of the store reads a path in the Windows form of rows and
// settings and turns each backslash into a slash: "a\..\..\outside\x.jpg" would lead to
// another file, even one outside the scanning folder. Such a scan cannot travel the store's
// chain as the file it is, so it is refused, before anything is recorded or moved.
#include <QString>
#include <QStringList>

namespace rz {

// "" when every source (native path) can be registered; else the message that says why not,
// naming the first folder that holds a backslash, or else each file whose name holds one.
QString ScanSourcesRefusedText(const QStringList& sources);
// Raises Error with ScanSourcesRefusedText when it is not "".
void CheckScanSources(const QStringList& sources);

} // namespace rz
