#pragma once
// A file beside a store, where a row whose folder or name climbs out of the store points:
// "<store>/../outside/victim.jpg", a small JPEG.
#include <QByteArray>
#include <QString>
#include <vector>

#include "core/imagestore.h"

namespace rz::test {

// The message of a row whose place leaves its store, without the place.
inline const QString kPlaceRefused = QStringLiteral("저장된 파일의 위치가 올바르지 않습니다! 확인하십시오.\n");

struct OutsideFile {
    // Writes the file afresh (storeDir native).
    explicit OutsideFile(const QString& storeDir);
    QString folder;   // native folder "outside" beside the store
    QString path;     // native path of victim.jpg
    QByteArray data;  // its bytes as written
    // True when the file is still there, alone in its folder, with the bytes written.
    bool Untouched() const;
};

// Makes a symbolic link at `link` (native) whose target is `target` as given (relative to the
// link's folder, or absolute); the link's folder is made when missing.
bool MakeLink(const QString& link, const QString& target);

// A row's place whose file is reached through a link the test made.
struct LinkedPlace {
    const char* what;
    QString folder, name; // as the row holds them
};
// The links out of a store a row can lead through, made under storeDir (native) towards the
// outside file, beside a real folder of the store (Windows form relative, e.g. "31101\111\",
// made when missing): a folder of the store that is a link to the outside folder, a link at a
// deeper level of the real folder, a stored name that is a link to the outside file, and one
// that leads nowhere.
std::vector<LinkedPlace> MakeLinksOut(const QString& storeDir, const QString& realFolder,
                                      const OutsideFile& victim);
// The same folder reached through a link that stays inside the store: "<alias>\" + the rest
// of realFolder, where storeDir/<alias> links to realFolder's first level. Returns the folder
// as a row would hold it.
QString MakeLinkInside(const QString& storeDir, const QString& realFolder, const QString& alias = "alias");

// While it lives, the first move of a store unit finds `folder` (native) swapped for a link to
// `target`, as another process could swap it between a place's check and its move (the folder
// itself kept as "<folder>.real"); the folder is put back when it ends.
class FolderSwappedForLink {
public:
    FolderSwappedForLink(const QString& folder, const QString& target);
    ~FolderSwappedForLink();
    FolderSwappedForLink(const FolderSwappedForLink&) = delete;
    FolderSwappedForLink& operator=(const FolderSwappedForLink&) = delete;
    bool swapped = false;

private:
    QString folder_, target_;
    TStoreHooks hooks_;
};

} // namespace rz::test
