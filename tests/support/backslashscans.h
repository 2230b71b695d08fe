#pragma once
// Scans whose names, as the scanning folder lists them, hold backslashes: beside a folder "a",
// "a\..\..\outside\victim.jpg" (turned into "a/../../outside/victim.jpg" it is the file beside
// the scanning folder) and "back\slash.jpg". Each is a real file of the scanning folder.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "support/outsidefile.h"

namespace rz::test {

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

// The message of a scan whose name holds a backslash, naming the given paths.
QString NameRefusedText(const QStringList& paths);
// The message of a scan in a folder whose name holds one (folder with its trailing "/").
QString FolderRefusedText(const QString& folder);
// The message of the Error that act raises; "" when it raises none.
QString RefusalOf(const std::function<void()>& act);
// Every file below folder (native), at every level, relative to it, sorted.
QStringList FilesBelow(const QString& folder);

} // namespace rz::test
