#pragma once
// The print log c_prnlog of the replotting-plan view: one row per printed certified copy
// and per capture print, when [print] prnlog is "1".
#include <QString>

namespace rz {

// Lot search of the window's lot tab ("지번검색"), as typed.
struct TLotSearch {
    bool onLotTab = false;  // the search page control shows the lot tab
    QString zipcode;        // village code of the town and village boxes ("" for no village)
    bool san = false;       // "산" ticked
    QString juso1;          // main number text
    QString juso2;          // sub number text
};

struct TPrnLogRow {
    QString pdate;   // "YYYYMMDD"
    QString ptime;   // "HHMMSS"
    int xcode = 0;   // book number
    int xkind = 0;   // c_hzkind code of the page's kind name
    QString zipcode;
    int san = 0;
    int juso1 = 0;
    int juso2 = 0;
    int fee = 0;
    QString pnote;   // "" for a certified copy, "켭쳐" for a capture print
    QString xid;     // login id
    QString ipaddr;  // IPv4 address of the workstation
};

inline const QString kCaptureNote = QStringLiteral("켭쳐");

// Builds a row: date and time from the clock (two readings), kind code from the kind name,
// lot columns from the lot search (empty, 0, 0, 0 off the lot tab; on it an empty number box
// gives 0 and a non-numeric text the conversion error), login id and local address.
TPrnLogRow MakePrnLogRow(int book, const QString& kindName, const TLotSearch& lot, int fee,
                         const QString& note);
// "insert into c_prnlog (...) values (:aa, ... :ll)" on the data module's statement query.
void InsertPrnLog(const TPrnLogRow& row);

} // namespace rz
