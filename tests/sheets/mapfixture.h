#pragma once
// Fixtures of the map tests: the card archive (database from the schema and the demo county's
// codes, store S:, restore R:, scanning folder, main state, scripted dialogs) with the map
// sections in the settings file, a clock that a name wait moves on, and row counts.
#include <QDateTime>
#include <QString>
#include <memory>

#include "cardfixture.h"
#include "sheets/mapfile.h"

namespace rz::test {

class MapArchive : public CardArchive {
public:
    MapArchive();
    ~MapArchive();

    // Writes savedir, redir, opendir and view of the map sections.
    void WriteMapSettings() const;
    int Count(const QString& table);
    // Native path of a store file "2024\x.jpg".
    QString Stored(const QString& relative) const;
    // A BMP scan (bytes start with "BM").
    QString MakeBmpScan(const QString& name, int width = 64, int height = 48) const;
    // Clock of the names; each name wait moves it on by one second.
    QDateTime clock = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    int waits = 0;
};

} // namespace rz::test
