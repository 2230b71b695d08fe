#pragma once
// Bound documents (books of pages) of the four kinds idn, hz, tjb and bb: what each kind's
// tables, columns, folders and names are (one descriptor per kind, TBookKindInfo), and one
// implementation of their statements, naming rules and store writes. Nothing here needs a
// window: the register, classify and view windows of every kind call these functions, and so
// do the tests.
//
// A page lies at savedir + the page row's folder + its file name (TBookPage::StoredFile).
// Files are only ever moved, never rewritten or deleted. Every write that pairs rows with
// files (registering a folder, adding, taking out or moving pages, taking out a book) is one
// unit: the rows change in one transaction, every move is checked and never replaces a file,
// and on any failure the transaction is rolled back and every file already moved goes back
// where it was; the raised Error names what failed. Nothing is reported as done that did not
// happen. A file that a page row holds is never taken as a new page.
//
// Writes to one book run one after another: each unit first locks the book's row (LockBook)
// and only then reads the pages it acts on, so a second client waits for the first and works
// on what the first left. Every statement is keyed by what was read and checked by its rows.
// A deadlock or serialization failure the engine still reports is retried a few times (the
// store unit's RunStoreAction); after that the user is told, in the system's words, that
// nothing was done.
//
// Page numbers (fcode) of a book run 1..n without gaps in every page-keyed table of the kind;
// adding and taking out pages shifts the later pages of every such table. Each page table has
// a unique key on (xcode, fcode); it is shifted in two steps (through negative numbers), so
// the key never trips half-way on any engine.
//
// Values bound: integers as integers, texts as texts (the "byte" zeros of a new page row are
// bound as the integer 0). Every insert names its columns.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/imagestore.h"

namespace rz {

class Query;

enum class TBookKind { Idn, Hz, Tjb, Bb };

// Kind code of a page that waits for classification.
inline constexpr int KindWaiting = 0;

// Folder of a book under savedir.
enum class TBookFolderRule {
    YearBook,   // idn, bb: sdate (year) + "\" + xcode + "\"
    DateBook,   // tjb: sdate (8-digit date) + "\" + xcode + "\"
    YearZone    // hz: sdate (year) + "\" + zone name + "\"
};

// Name of page k of a newly registered book.
enum class TBookNameRule {
    Padded,     // idn, tjb, bb: xcode_kkk + the scan's last four characters
    Stamped     // hz: xcode_k_YYMMDDHHMMSS r1 r2 .jpg
};

// Everything that differs between the four kinds below the windows.
struct TBookKindInfo {
    TBookKind kind = TBookKind::Idn;
    QString code;              // "idn": settings section, table stem
    QString kindName;          // "이동결의서"
    QString bookTable;         // "c_idnbook"
    QString fileTable;         // "c_idnfile"
    QString kindTable;         // "c_idnkind" (page kinds)
    QString kindColumn;        // "xkind", "bkind" for bb
    QString pathColumn;        // "path", "fpath" for tjb and bb
    QString nameColumn;        // "name", "fname" for tjb and bb
    // Page-keyed tables moved with a page when pages are added or taken out; the file table
    // first.
    QStringList pageTables;
    // Tables emptied of a book when it is taken out, in this order; the book table first.
    QStringList bookDeleteOrder;
    TBookFolderRule folderRule = TBookFolderRule::YearBook;
    TBookNameRule registerName = TBookNameRule::Padded;
    bool padInsertedPage = false;            // bb: a page added later as xcode_007_...
    // Extensions a scan needs to be registered (exact letter case, as IsImageFileName tests).
    QStringList registerExtensions;
    // Window classes and captions.
    QString insertClass, selectClass, viewClass;        // "Tidn_insert", ...
    QString insertCaption, selectCaption, viewCaption;  // "이동결의서 등록 및 대기", ...
    QString bookOutQuestion;                            // "선택한 이동결의서 한 권을 복구하겠습니까?"
};

const TBookKindInfo& BookKindInfo(TBookKind kind);
// The kinds in the order idn, hz, tjb, bb.
const std::vector<TBookKind>& BookKinds();

// One book row (columns of all four book tables; a kind uses its own).
struct TBookRow {
    int xcode = 0;
    QString sdate;        // year "YYYY"; tjb: date "YYYYMMDD"
    QString kname;        // 분류번호 / 문서번호 (not hz)
    QString bname;        // 서류명칭 / 대장제목 / 문서명칭 (not hz)
    int scode = 0;        // tjb: 문서순번
    QString edate;        // hz: 준공일자 "YYYYMMDD" or ""
    QString zname;        // hz: 지구명칭
    double xarea = 0;     // hz: 면적
    int jbct = 0, jact = 0, obct = 0, oact = 0;   // hz: 종전필지, 환지필지, 종전소유자, 환지소유자
    QString regcode;      // registration token
    int iuser = 0;
    QString idate;        // "YYYYMMDD"
    QString itime;        // "HHMM"
};

// One page (TBookPage): book, page number, kind (KindWaiting until classified), stored file
// and the kind's own page attributes.
struct TBookPage {
    int xcode = 0;
    int fcode = 0;
    int kind = KindWaiting;   // xkind, bkind for bb
    QString path;             // folder under savedir, ending with a backslash (path / fpath)
    QString name;             // file name (name / fname)
    int gkind = 0;            // idn: movement kind
    int zcode1 = 0, zcode2 = 0, ct1 = 0, ct2 = 0;   // hz: zone and serial numbers
    int jcode = 0;            // tjb: receipt number

    // Native path of savedir + path + name; raises when the row's place leaves savedir
    // (StoredFilePath).
    QString StoredFile(const QString& saveDir) const { return StoredFilePath(saveDir, path, name); }
};

// ---- Naming rules ---------------------------------------------------------------------

// Registration token: "YYMMDDHHMMSS" of Now() followed by RandomNonZero(999),
// RandomNonZero(999) and RandomNonZero(99) as plain decimals (15 to 20 digits).
QString NewRegCode();
// The same from a given moment and draws (tests of the rule).
QString RegCodeOf(const QDateTime& at, int r1, int r2, int r3);

// Folder of a book relative to savedir, ending with a backslash: by the kind's folder rule
// from sdate, the book number and (hz) the zone name as given (not trimmed).
QString BookFolder(TBookKind kind, const QString& sdate, int xcode, const QString& zone = QString());

// Name of page k of a new book (idn, tjb, bb): xcode + "_" + k in three digits + the last
// four characters of the scan's name ("123_001.JPG"); with taken = true the retry form
// xcode + "_" + kkk + "_" + r1 + r2 + the same four characters.
QString RegisterPageName(int xcode, int k, const QString& scanName, bool taken, int r1 = 0, int r2 = 0);
// Name of a page with a time stamp: xcode + "_" + page + "_" + "YYMMDDHHMMSS" + r1 + r2 +
// ".jpg"; page is zero-filled to three digits when pad is set. Used for hz registration
// (page not padded) and for every page added later (bb pads).
QString StampedPageName(int xcode, int page, bool pad, const QDateTime& at, int r1, int r2);
// Name of a file taken out into the restore folder: "re_" + the stored name.
QString RestoreFileName(const QString& storedName);

// True when the last four characters of the name are one of the kind's accepted extensions
// (exact letter case: ".Jpg" is refused).
bool IsImageFileName(TBookKind kind, const QString& name);

// ---- Statements -----------------------------------------------------------------------

// Inserts a book row (every column but the identity, named) with the values of `book`.
void InsertBookRow(TBookKind kind, Query& exe, const TBookRow& book);
// Book numbers of the rows holding the token: " where regcode = :aa" on the kind's book
// table (run on the general read query, TempQuery).
std::vector<int> BookNumbersOfToken(TBookKind kind, Query& q, const QString& token);
// Inserts a page row with its columns named (registration and later page adds).
void InsertPageRow(TBookKind kind, Query& exe, const TBookPage& page);

// Opens "select * from <book table> where xcode = :aa" on q.
void OpenBook(TBookKind kind, Query& q, int xcode);
// Opens "select * from <file table> where xcode = :aa order by fcode" on q.
void OpenBookPages(TBookKind kind, Query& q, int xcode);
// The current row of q (a "select *" of the book or page table) as a book or page.
TBookRow ReadBookRow(TBookKind kind, const Query& q);
TBookPage ReadBookPage(TBookKind kind, const Query& q);
// Every page of a book in page order (reads on q).
std::vector<TBookPage> LoadBookPages(TBookKind kind, Query& q, int xcode);
// The book row, false when there is none.
bool LoadBook(TBookKind kind, Query& q, int xcode, TBookRow& book);

// Waiting books: numbers of the books holding at least one page of kind KindWaiting, in
// number order. idn, tjb and bb: a member of level 0 sees every such book, any other level
// only the books whose iuser is memberCode; hz: every user sees every waiting book. The book
// table is joined on the book key.
std::vector<int> LoadWaitingBooks(TBookKind kind, Query& q, int userLevel, int memberCode);

// Inside an open transaction: reads the book row and holds it for the transaction, so that
// writes to one book run one after another (PostgreSQL: "for update"; SQLite's transaction
// holds the write lock already). False when the book row is gone.
bool LockBook(TBookKind kind, Query& q, int xcode, TBookRow* book = nullptr);

// ---- Store writes (each one unit; see the header comment) -----------------------------

// A scan of the page list: its folder (with its trailing separator) and file name.
struct TBookScan {
    QString folder;
    QString name;
};

// Progress of a long loop in percent (the window's progress bar).
using TBookProgress = std::function<void(int percent)>;

// Message of a read-back that finds no book row, or more than one, for the token.
QString ReadBackFailedText(const QString& token);

// Message of a page take-out that would leave a book without pages.
QString LastPageText();

// True when a text typed by the user (the hz zone name) may be one folder level of the store:
// not empty, no "..", no path separator, no drive.
bool IsFolderLevel(const QString& level);
// Message for a zone name that is no folder level.
QString ZoneNameRefusedText();
// Message for a source file that a page row of the store holds (it is named).
QString StoredSourceText(const QString& file);
// Messages when other clients kept the book busy through every retry: the page add's (the
// picked file is named, still in its folder) and that of the other writes.
QString PageNotAddedText(const QString& file);
QString BookBusyText();
// Message for a page or book that another client changed since it was listed.
QString PageChangedText(const QString& file);

// Registers a folder of scans as one new book whose pages all wait: the book row (book's
// values; regcode, iuser, idate and itime are set here from the token, memberCode and Now()),
// its read-back by the token (exactly one row), then for each scan in order: folder levels,
// free name, checked move, page row of kind KindWaiting. zone: the hz zone name as typed
// (its folder keeps it untrimmed; one that is no folder level is refused). A scan that a page
// row holds is refused before anything moves (StoredSourceText). Returns the new book number.
// Raises Error when anything fails, after rolling the rows back and moving every stored scan
// back to its folder, so a retry starts from the same state and never leaves a second,
// page-less book.
int RegisterBook(TBookKind kind, const QString& saveDir, TBookRow book, int memberCode,
                 const std::vector<TBookScan>& scans, const QString& zone = QString(),
                 const TBookProgress& progress = {});

// Position of a page added to a book of `last` pages: a non-zero requested position within
// the book, else last + 1; with no request the selected page's number (0 when none).
int PageAddPosition(int requested, int selectedPage, int last);

// Adds the file `source` as page `position` of book xcode (later pages shifted up in every
// page-keyed table): moved into the book's folder (made from the stored book row: sdate and,
// for hz, the stored zone name) under a fresh stamped name, page row with `kindCode` (0 waits).
// The position is taken against the book's pages as they are under its lock: one beyond the
// last page becomes last + 1. A file that a page row holds is refused before anything moves
// (StoredSourceText); a missing book row raises the read-back message with the book number.
// Returns the page as stored.
TBookPage AddBookPage(TBookKind kind, const QString& saveDir, int xcode, int position,
                      const QString& source, int kindCode);

// Takes page `page` (as listed: fcode, path, name) out of book xcode: its file is moved to
// reDir as "re_" + name (another free name when taken, never over a file), its page row
// (keyed by book, number, folder and name) and the rows hanging on its number deleted, and the
// later pages shifted down. The last page of a book is refused (LastPageText).
// The page row must still name that file (a stale list raises Error, nothing moves).
// Returns the restore file's name.
QString TakeOutPage(TBookKind kind, const QString& saveDir, const QString& reDir, int xcode,
                    const TBookPage& page);

// Takes a whole book out: every page of the book as the database lists it under the book's
// lock is moved to reDir ("re_" + name) and its rows deleted from the kind's tables
// (bookDeleteOrder): each page row keyed by what was read, each other delete checked against
// the rows counted; a page row left over ends the action with nothing done. Returns the
// number of pages moved.
int TakeOutBook(TBookKind kind, const QString& saveDir, const QString& reDir, int xcode,
                const TBookProgress& progress = {});

// Registers each kind's page rows with the intent records' recovery (RegisterStoreRows).
void RegisterBookStoreRows();

// Saves edited book values (by kind: sdate, kname, bname; tjb scode; hz edate, zname, xarea
// and the four counts). When the folder rule gives a new folder (year or date changes; hz
// also a changed trimmed zone name, the folder taking `zone` as typed), every page file is
// moved into it under its own name and its row's folder rewritten; a page whose name is
// already taken there keeps its file and its row where they are. A zone that is no folder
// level is refused (ZoneNameRefusedText); a book without pages raises the read-back message.
// Returns the number of pages moved.
int EditBook(TBookKind kind, const QString& saveDir, const TBookRow& edited, const QString& zone = QString());

} // namespace rz
