#pragma once
// Classification of book pages, without a window: the lots, owners and register entries that
// hang on a page, the statements of 입력 (a waiting page gets its kind) and 수정 (a classified
// page is rewritten), and the display copy of a large drawing page.
//
// Each 입력 or 수정 is one transaction that first holds the book's row (LockBook, as every
// writer of a book does, so it never runs between the steps of another client's renumbering);
// the page row is keyed by book, page number and file name as listed, and must be exactly
// one row (a page changed meanwhile by another client raises Error and nothing is written);
// the rows hanging on the page are replaced, never edited. Kinds are passed as codes (looked up by the caller from the list item's code, never
// from its position).
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

#include "books/bookfile.h"

namespace rz {

class Query;

// One lot of a page as the lot list shows it.
struct TPageLot {
    QString town;       // town name (list column 0)
    QString village;    // village name
    QString zipcode;    // five-digit village code
    int san = 0;        // 1 임야, 0 토지
    QString juso1;      // main number as shown ("" for 0)
    QString juso2;      // sub-number as shown ("" for 0)
    bool after = false; // idn: "이동후" (c_idnafter), else "이동전"; hz: "환지" / "종전"

    int Juso1Int() const { return juso1.trimmed().toInt(); }
    int Juso2Int() const { return juso2.trimmed().toInt(); }
};

// Two lots are one lot when village, 산 flag, main and sub-number (as numbers: "12" is
// "012", "" is 0) and side are equal.
bool SameLot(const TPageLot& a, const TPageLot& b);
// True when `lot` is already in `lots` (skipping index `except`, the row being changed).
bool LotListed(const std::vector<TPageLot>& lots, const TPageLot& lot, int except = -1);

// Lots of a page from a lot table ("select * from <table> where xcode = :aa and fcode = :bb"),
// town and village names looked up, numbers "" for 0. `after` is set on every lot read.
std::vector<TPageLot> LoadPageLots(Query& q, const QString& table, int xcode, int fcode, bool after);
// Inserts the lots in order into `table` (before) or `afterTable` (lots with `after`), with
// their columns named: book, page, zipcode text, san, juso1, juso2 integers.
void InsertPageLots(Query& exe, const QString& table, const QString& afterTable, int xcode, int fcode,
                    const std::vector<TPageLot>& lots);

// Resident numbers stored for an owner name ("select * from <table> where oname = :aa"),
// distinct, in the order found, empty numbers left out.
QStringList OwnerNumbersByName(Query& q, const QString& table, const QString& name);

// ---- land-movement resolutions (idn) ----------------------------------------------------

// "신청서", "토지이동지조서" and "자료정비내용기록부" carry a movement kind, an applicant and lots.
bool IsIdnApplicantKind(const QString& kindName);

struct TIdnInput {
    int kind = 0;            // c_idnkind code
    bool applicantKind = false;
    int gkind = 0;           // c_idngubun code (applicant kinds)
    QString oname;           // applicant name (trimmed when stored)
    QString oreg;            // "000000-0000000" form; all zeros stores "" and counts as none
    std::vector<TPageLot> lots;
};

// 입력: kind (and movement kind, applicant, lots for an applicant kind) of a waiting page.
void ClassifyIdnPage(const TBookPage& page, const TIdnInput& in);
// 수정: a classified page rewritten. storedApplicant: the page's kind before was an applicant
// kind. A new kind without lots deletes applicant and lots and stores gkind 0; an applicant
// kind replaces the lots, and the applicant only when a name or number is given.
void ChangeIdnPage(const TBookPage& page, bool storedApplicant, const TIdnInput& in);

// ---- replotting plans (hz) ---------------------------------------------------------------

// The one kind with an owner and lots.
inline const QString kHzPlanKind = QStringLiteral("환지계획서");

struct THzInput {
    int kind = 0;                 // c_hzkind code
    bool planKind = false;        // kind "환지계획서"
    int zcode1 = 0, zcode2 = 0;   // 지구번호
    int ct1 = 0, ct2 = 0;         // 연번
    QString pname;                // owner name (stored trimmed, may be empty)
    QString pid;                  // "000000-0000000" form; all zeros stores ""
    std::vector<TPageLot> lots;   // after: "환지" (c_hzafter), else "종전" (c_hzbefor)
};
// 입력 (change = false) or 수정 (change = true). A plan page writes one owner row (also when
// name and number are empty) and its lots, replacing what it had; a page changed from a plan
// to another kind loses its owner and lots (storedPlan: its kind before was the plan kind).
void ClassifyHzPage(const TBookPage& page, const THzInput& in, bool change, bool storedPlan);

// ---- special-act documents (tjb) --------------------------------------------------------

// The kind whose pages are not entered without a lot.
inline const QString kTjbLotKind = QStringLiteral("확인서발급신청서");
// 입력 (change = false) or 수정 (change = true): kind, receipt number and the page's lots.
void ClassifyTjbPage(const TBookPage& page, int kind, int jcode, const std::vector<TPageLot>& lots,
                     bool change);

// ---- non-corporate registers (bb) -------------------------------------------------------

// "등록대장정리결의서", "등록사항변경신청서", "등록증명서" and "등록대장" carry a register entry.
bool IsBbEntryKind(const QString& kindName);

struct TBbEntry {
    QString bdate;   // "YYYYMMDD" ("00000000" when not filled)
    QString bname;   // as typed
    QString bid;     // as typed
    int bgubun = 0;  // c_bbgubun code
};
// The stored entry of a page, false when there is none.
bool LoadBbEntry(Query& q, int xcode, int fcode, TBbEntry& entry);
// 입력 (change = false) or 수정 (change = true): the kind and, for an entry kind, the entry.
void ClassifyBbPage(const TBookPage& page, int kind, bool entryKind, const TBbEntry& entry, bool change);

// ---- lot steps of the 지번 search --------------------------------------------------------

// The next higher (up) or lower lot of a village and 산 flag in a lot table, as numbers: up
// takes a higher sub-number of the same main number, else the lowest lot of a higher main
// number; down takes the highest lot below juso1-juso2. False when there is none.
bool FindNeighbourBookLot(Query& q, const QString& table, const QString& zipcode, int san, int juso1,
                          int juso2, bool up, int& found1, int& found2);

// ---- large drawings -----------------------------------------------------------------------

// Widest drawing shown at full size; a wider one is halved for display.
inline constexpr int kDrawingMaxWidth = 10000;
// Converts a stored drawing page for display: the page, read by our loader, is written as
// appDir + "Lib\TifTem.bmp" and shown from appDir + "Lib\TifTem.jpg", a JPEG halved (both
// sides) when the page is wider than kDrawingMaxWidth. Earlier copies are removed first, so a
// failure never leaves the previous page's picture to be shown. Returns the JPEG's native
// path; raises Error naming the file when it cannot be read or written. With `shown` the
// picture of the display copy is handed back too, so the view need not decode it again.
QString ConvertDrawingForDisplay(const QString& storedFile, const QString& appDir, QImage* shown = nullptr);

} // namespace rz
