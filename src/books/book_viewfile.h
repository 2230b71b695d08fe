#pragma once
// Rules of the book view windows without a window: what each kind's view shows (captions,
// list columns, search pages, zoom rule, keys), the statements of its searches, page lists,
// match lists and lot arrows, the book memo of the replotting plans and the print range.
// The four view windows (Tidn_view, Thz_view, Ttjb_view, Tbb_view) are one frame configured by
// BookViewConfigFor(kind); tests call the statements below without a window.
//
// Every read runs on the data module's TempQuery; the kind-name lookups inside a walk run on
// FuncQuery, so a walk is never disturbed. Resident numbers are bound as values and never put
// into a message or a log.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "books/bookfile.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

// The search pages of f_sel.
enum class TBookSearchPage { Book, Lot, Person, Entry };

// A list column as the window is created (hidden key columns have width 0).
struct TGridColumn {
    QString header;
    int width = 0;        // 0: hidden
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};

struct TBookViewConfig {
    TBookKind kind = TBookKind::Idn;
    QString className;        // "Tidn_view" (the kind's viewClass)
    QString caption;          // "이동결의서 조회"
    QString section;          // settings section of savedir: the kind's code
    QString helpTopic;        // "" : no key handler at all (bb)
    TViewerKind viewer = TViewerKind::IdnView;
    TOutputWindow output = TOutputWindow::IdnView;
    QString table;            // stem of the kind's tables: "c_idn", "c_hz", "c_tjb", "c_bb"

    // Search pages in the order of f_sel, with their captions.
    QList<std::pair<TBookSearchPage, QString>> pages;
    TBookSearchPage openingPage = TBookSearchPage::Lot;
    QStringList bookChoice;   // items of djck
    QStringList lotChoice;    // items of jusock (empty: no choice, tjb)
    QStringList personChoice; // items of ock
    QString nameFieldHint = QStringLiteral("최대 한글 25자리");

    QList<TGridColumn> bookColumns;   // xgrid
    int bookCol = 0;                  // column of the book number
    int nameCol = -1, regCol = -1;    // person search columns (width 0 unless a person search)
    int nameWidth = 83, regWidth = 93;
    QList<TGridColumn> pageColumns;   // fgrid
    int kindCol = 1, folderCol = 3, fileCol = 4;
    QList<TGridColumn> matchColumns;  // ogrid
    QString matchPanelCaption = QStringLiteral("중복 서류");

    bool opensOnDoubleClick = false;  // tjb, bb
    bool keys = true;                 // F1..F12 of the view windows (none in bb)
    int waitItem = 9;                 // zoom item of the wait picture
    bool rangePrint = false;          // hz: certified copies, page range, fee, print log
    bool hasMemo = false;             // hz: area, lots and owners of the book
    bool wideningButton = false;      // bb: 검색 목록 확장/축소
    bool lotTypedCode = false;        // hz, tjb: a typed five-digit village code is taken
    bool lotByCodeNames = false;      // tjb: villages read as "select ridongname ..."
};

TBookViewConfig BookViewConfigFor(TBookKind kind);

// ---- messages -------------------------------------------------------------------------------
inline const QString kBookNotFound = QStringLiteral("검색한 대장이 존재하지 않습니다.");
inline const QString kEnterClassNo = QStringLiteral("검색할 분류번호를 입력하십시오!");
inline const QString kEnterZoneName = QStringLiteral("검색할 지구명칭을 입력하십시오!");
inline const QString kEnterAddress = QStringLiteral("검색할 주소를 입력하십시오!");
inline const QString kEnterApplicant = QStringLiteral("검색할 신청인 정보를 입력하십시오!");
inline const QString kApplicantTooShort = QStringLiteral("신청인명 검색은 최소 2글자 이상입니다!");
inline const QString kEnterOwner = QStringLiteral("검색할 소유자 정보를 입력하십시오!");
inline const QString kOwnerTooShort = QStringLiteral("소유자명 검색은 최소 2글자 이상입니다!");
inline const QString kEnterRegName = QStringLiteral("검색할 등록명칭을 입력하십시오!");
inline const QString kEnterRegNo = QStringLiteral("검색할 등록번호를 입력하십시오!");
inline const QString kEnterResolutionDate = QStringLiteral("결의 일자를 입력하십시오!");

// ---- searches -------------------------------------------------------------------------------

// One lot as the search fields give it.
struct TBookLot {
    bool after = false;       // jusock: "이동후" / "환지"
    QString zipcode;          // GetRidongCode of town and village
    int san = 0;
    int juso1 = 0;
    int juso2 = 0;
};

// A found book: the cells of its xgrid row, in the kind's column order.
struct TBookHit {
    int xcode = 0;
    QStringList cells;
};

// 대장검색: by year (byText false) or by the kind's text field (idn 분류번호, hz 지구명칭,
// tjb 서류명칭, bb 분류번호), the pattern as the kind matches it.
std::vector<TBookHit> SearchBooksByData(TBookKind kind, bool byText, const QString& text);
// 지번검색 (idn, hz, tjb): the books with a page on the lot.
std::vector<TBookHit> SearchBooksByLot(TBookKind kind, const TBookLot& lot);
// 신청인검색 / 소유자검색 (idn, hz): one row per distinct person and book. byNumber: the 13
// digits of the resident number, else the name as a prefix.
std::vector<TBookHit> SearchBooksByPerson(TBookKind kind, bool byNumber, const QString& text);

// The register-entry filter of the non-corporate registers.
struct TBbEntryFilter {
    bool byNumber = false;    // bkck = 1: 등록번호, else 등록명칭
    QString text;             // trimmed field text; matched anywhere in the entry
    bool byDate = false;      // bdck ticked
    QString date;             // f_bdate as typed, "YYYY-MM-DD"
};
// The stored form of a typed resolution date: "YYYYMMDD", or "YYYYMM%" for a day of "00"
// (a whole month). The stored entries hold "YYYYMMDD", so a date typed with hyphens would
// never match.
QString BbDatePattern(const QString& typed);
std::vector<TBookHit> SearchBbByEntry(const TBbEntryFilter& filter);

// ---- pages and matches ----------------------------------------------------------------------

struct TBookPageRow {
    int fcode = 0;
    QStringList cells;        // fgrid cells
};
std::vector<TBookPageRow> ListBookPages(TBookKind kind, int book);

// Match lists (ogrid rows): the pages of a book that carry the searched lot, person or entry.
std::vector<QStringList> MatchPagesByLot(TBookKind kind, int book, const TBookLot& lot);
// name exact (idn) or as a prefix (hz); oreg the 13 digits, "" for a person without number.
std::vector<QStringList> MatchPagesByPerson(TBookKind kind, int book, const QString& name,
                                            const QString& oreg);
std::vector<QStringList> MatchBbPages(int book, const TBbEntryFilter& filter);

// Zone number and serial of a replotting-plan page: "a-b", "a" when b is 0, "" when a is 0.
QString HzPair(int first, int second);

// The three memo lines of a replotting-plan book; empty when the book is not found.
QStringList HzBookMemo(int book);

// ---- lot arrows -----------------------------------------------------------------------------

// The next stored lot above (up) or below the typed one, in the kind's lot table; nothing when
// there is none. hz ignores the 산 flag.
std::optional<std::pair<int, int>> NeighbourLot(TBookKind kind, bool up, const TBookLot& lot);

// ---- page showing and printing --------------------------------------------------------------

// Zoom item of a shown page by the kind's rule (drawings: kind names ending in "도" or "도면").
struct TViewScales {
    int card = 5, ck = 9, idn = 5;   // FCardScale, FCkScale, FIdnScale
};
int PageZoomItem(TBookKind kind, const QString& kindName, const TViewScales& scales);
// bb: pages of this kind are shown as a converted copy at 100%.
inline const QString kOtherDrawingKind = QStringLiteral("기타도면");
// Width above which the converted copy is halved.
inline constexpr int kDrawingHalveWidth = 10000;

} // namespace rz
