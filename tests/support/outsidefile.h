#pragma once
// A file beside a store, where a row whose folder or name climbs out of the store points:
// "<store>/../outside/victim.jpg", a small JPEG.
#include <QByteArray>
#include <QString>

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

} // namespace rz::test
