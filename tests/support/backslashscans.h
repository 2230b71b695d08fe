#pragma once
// Scans that cannot be registered as a listing or a file dialog names them, each a real file of
// the scanning folder: names holding backslashes, and names whose bytes are not UTF-8.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "support/outsidefile.h"

namespace rz::test {

// Scans whose names, as the scanning folder lists them, hold backslashes: beside a folder "a",
// "a\..\..\outside\victim.jpg" (turned into "a/../../outside/victim.jpg" it is the file beside
// the scanning folder) and "back\slash.jpg".
struct BackslashScans {
    // Writes the outside file, folder "a" and the two scans into scanDir (native).
    explicit BackslashScans(const QString& scanDir);
    OutsideFile outside;
    QString folder;       // the scanning folder, native, ending with "/"
    QStringList names;    // the two names as listed
    QStringList paths;    // folder + name of each
    QByteArray data;      // bytes of each scan
    // The outside file is as it was, and each scan is still in the scanning folder with its bytes.
    bool Untouched() const;
};

// Scans whose names are bytes that are not UTF-8, as a scan named under another encoding (on a
// share of an older system) is: "bad\xff.jpg" beside "bad\xef\xbf\xbd.jpg" (the twin: a name that
// truly holds U+FFFD, another picture; both read "bad\uFFFD.jpg"), "old\xb0\xa1.jpg" alone ("가"
// in CP949; reads "old\uFFFD\uFFFD.jpg") and "p.jpg" in a folder "sub\xff". Written through the
// bytes of their names, whatever the locale.
struct UndecodableScans {
    explicit UndecodableScans(const QString& scanDir);
    // Removes them: Qt's removal of a folder does not see such names, and would leave it.
    ~UndecodableScans();
    UndecodableScans(const UndecodableScans&) = delete;
    UndecodableScans& operator=(const UndecodableScans&) = delete;
    QString folder;       // the scanning folder, native, ending with "/"
    QString twin;         // folder + "bad\uFFFD.jpg": the twin's name, and how "bad\xff.jpg" reads
    QString lone;         // folder + "old\uFFFD\uFFFD.jpg"
    QString subfolder;    // folder + "sub\uFFFD/"
    QString inSubfolder;  // subfolder + "p.jpg"
    QStringList refused;  // how the scans of folder that are not UTF-8 read: twin and lone
    QByteArray data;      // bytes of each scan whose name is not UTF-8
    QByteArray twinData;  // bytes of the twin
    // Each scan whose name is not UTF-8 is where it was with its bytes.
    bool Untouched() const;
};

// The message of a scan whose name holds a backslash, naming the given paths.
QString NameRefusedText(const QStringList& paths);
// The message of a scan in a folder whose name holds one (folder with its trailing "/").
QString FolderRefusedText(const QString& folder);
// The message of scans whose names are not UTF-8, naming the given paths as they read.
QString UndecodableNameText(const QStringList& paths);
// The message of a folder whose name is not UTF-8 (folder as it reads, with its trailing "/").
QString UndecodableFolderText(const QString& folder);

// A file a registration or a file dialog names, and the message that refuses it.
struct RefusedPick {
    QString path;
    QString message;
};
// Both kinds of scans in one scanning folder.
struct RefusedScans {
    explicit RefusedScans(const QString& scanDir);
    BackslashScans backslash;
    UndecodableScans undecodable;
    // Each file a registration refuses: the names with backslashes, the lone name that is not
    // UTF-8 and the file in the folder that is not (the twin is the file of its own name).
    std::vector<RefusedPick> refused;
    // What a file dialog's pick refuses: those and the twin, which the dialog cannot tell from
    // "bad\xff.jpg".
    std::vector<RefusedPick> picks;
    bool Untouched() const { return backslash.Untouched() && undecodable.Untouched(); }
};

// The message of the Error that act raises; "" when it raises none.
QString RefusalOf(const std::function<void()>& act);
// Every file below folder (native), at every level, relative to it, sorted.
QStringList FilesBelow(const QString& folder);
// Removes folder (native) and all below it, names that are not UTF-8 too, no link followed.
void RemoveTree(const QString& folder);
// The bytes of the file at path (native) as it reads; "" when it cannot be read.
QByteArray BytesOf(const QString& path);

} // namespace rz::test
