#pragma once
// Scans picked for registration. A scan is named by its folder and the name a folder listing
// or a file dialog gave (native, with slashes). On this machine a backslash is a character of
// a name, but every file call of the store reads a path in the Windows form of rows and
// settings and turns each backslash into a slash: "a\..\..\outside\x.jpg" would lead to
// another file, even one outside the scanning folder. Such a scan cannot travel the store's
// chain as the file it is, so it is refused, before anything is recorded or moved.
//
// A name is bytes; the program holds it as text (UTF-8). A name written under another encoding
// (a scan named on a share of an older system) is bytes that are not UTF-8: read as text, each
// such byte becomes U+FFFD, and that text, written back, is other bytes. So the text names
// another file (a name that truly holds U+FFFD: "bad\xff.jpg" and "bad\xef\xbf\xbd.jpg" read
// alike) or none. Qt's folder listings leave such a name out; a desktop's file dialog may give
// its text. A scan whose name or folder does not survive that trip is refused too, with a
// message that says why and asks to rename it. Only a name holding U+FFFD can be such a text, so
// only such a name costs a look at its folder.
#include <QString>
#include <QStringList>
#include <functional>

namespace rz {

// "" when every source (native path) can be registered; else the message that says why not,
// naming the first folder that holds a backslash or does not survive the trip to text, or else
// each file whose name holds a backslash, or else each whose name does not survive it. A name
// holding U+FFFD is the file of its own bytes where one stands; where none does but a name that
// is not UTF-8 reads as it, it is that name and refused (not "not found").
QString ScanSourcesRefusedText(const QStringList& sources);
// Raises Error with ScanSourcesRefusedText when it is not "".
void CheckScanSources(const QStringList& sources);

// A file a file dialog gave: as ScanSourcesRefusedText, and refused also where a name that is
// not UTF-8 reads as it beside the file of its own bytes, since the dialog cannot tell which of
// the two was picked.
QString PickedScanRefusedText(const QString& file);
// Raises Error with PickedScanRefusedText when it is not "".
void CheckPickedScan(const QString& file);

// What a window listing folder (native) does not show: its files that isScan takes by name and,
// with withFolders, its folders whose names do not survive the trip to text. "" when there is
// none; else the message that says why and names them, each as the folder and its name as it
// reads (a byte that is not UTF-8 as U+FFFD; a folder with its trailing "/").
QString UndecodableNamesText(const QString& folder, const std::function<bool(const QString& name)>& isScan,
                             bool withFolders);

} // namespace rz
