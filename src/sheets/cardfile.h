#pragma once
// Land-register cards: the c_cardfile statements and the placing and naming of stored card
// files (registration, modification, restore). Everything here runs without a window.
//
// A stored card face lies at savedir + path + name. Files are only ever moved (never
// rewritten or deleted): into the store on registration, within the store on modification,
// and out to the restore folder on restore. Every move is checked and never replaces a file;
// when a row cannot be written after a move, the file goes back where it came from, so a scan
// is never lost or left where no row and no scanning folder shows it.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/imagestore.h"

namespace rz {

class Query;

// Names of the classification with behaviour attached.
inline const QString kGubun2Card = QStringLiteral("카드");
inline const QString kGubun2Book = QStringLiteral("부책");
inline const QString kGubun3Building = QStringLiteral("집합건물");
inline const QString kGubun3ShareList = QStringLiteral("공유지연명부");
inline const QString kGubun3ForestShareList = QStringLiteral("임야공유지연명부");
inline const QString kFaceFront = QStringLiteral("앞면");
inline const QString kFaceBack = QStringLiteral("뒷면");

// What a level-3 classification asks of the building or list name (juso3).
enum class TJuso3Rule { Required, Optional, MustBeEmpty };
TJuso3Rule CardJuso3Rule(const QString& name3);

// One c_cardfile row.
struct TCardFace {
    int xbun = 0;
    QString xcode;   // five-character village code
    int gubun = 0;   // level-3 classification code
    QString juso1;   // main number as typed
    QString juso2;   // sub-number, empty for none
    QString juso3;   // building or list name
    int frck = 0;    // 0 front, 1 back
    QString path;    // folder relative to savedir, ending with a backslash
    QString name;    // file name, ending ".jpg"
};

// A sub-number "0" is stored as empty.
QString CardSubNumber(const QString& juso2);

// ---- Naming rules ---------------------------------------------------------------------

// Registration folder: village code + "\" + code3 + "\".
QString CardRegisterFolder(const QString& xcode, int code3);
// Registration name: village code + main number and sub-number padded to four digits (longer
// numbers keep all their digits; an empty sub-number gives "0000") + "01.jpg" for the face
// text "앞면", "02.jpg" for anything else.
QString CardRegisterName(const QString& xcode, const QString& juso1, const QString& juso2,
                         const QString& faceText);
// Modification folder: the first three characters of the village code + "\" + code3 + "\".
QString CardModifyFolder(const QString& xcode, int code3);
// Time-stamped name: "YYMMDDHHMMSS" + r1 + r2 + ".jpg".
QString CardTimeName(const QDateTime& at, int r1, int r2);
// Restore name: "re_" + the time-stamped name.
QString CardRestoreName(const QDateTime& at, int r1, int r2);

// Random numbers of stored names (1..99). The default draws RandomNonZero(100) from the
// process-wide generator; tests install their own source.
using TCardRandom = std::function<int()>;
TCardRandom DefaultCardRandom();

// Folders of the store are made by MakeStoreFolder (core/imagestore.h).

// ---- Statements -----------------------------------------------------------------------

void InsertCardRow(Query& exe, const TCardFace& face);
// Update and delete are keyed by the row's number and the place read with it, so that a row
// another client changed in between is not touched (the caller checks the affected rows).
void UpdateCardRow(Query& exe, const TCardFace& face, const QString& readPath,
                   const QString& readName);
void DeleteCardRow(Query& exe, int xbun, const QString& readPath, const QString& readName);

// Rows of one lot, on q: exact text match of village, main and sub-number, and with a
// building prefix juso3 starting with it. Ordered by juso3, frck with a prefix, else by
// gubun, frck.
void OpenCardSearch(Query& q, const QString& xcode, const QString& juso1, const QString& juso2,
                    const QString& prefix);
// Reads the current row of q (a "select *" of c_cardfile).
TCardFace ReadCardFace(const Query& q);

// Neighbouring lots of the lot arrows. juso1 and juso2 are digit texts ("" counts as 0).
// On success the found numbers are returned through foundJuso1 and foundJuso2.
// The view window: up = next higher lot, down = next lower lot.
bool FindViewNeighbour(Query& q, bool up, const QString& xcode, const QString& juso1,
                       const QString& juso2, const QString& prefix, QString& foundJuso1,
                       QString& foundJuso2);
// The modification window: up as the view window; down walks the lots at or below the main
// number from the highest and takes the first that is a lower lot.
bool FindSelectNeighbour(Query& q, bool up, const QString& xcode, const QString& juso1,
                         const QString& juso2, const QString& prefix, QString& foundJuso1,
                         QString& foundJuso2);

// ---- Registration, modification, restore ----------------------------------------------

// One scan listed for registration.
struct TCardScan {
    QString source;     // full path of the scan in the scanning folder
    QString xcode;
    int gubun = 0;
    QString juso1;
    QString juso2;      // "0" already emptied
    QString juso3;
    QString faceText;   // "앞면" or "뒷면"
};

// Moves one scan into the store under its registration name and inserts its row. Raises Error
// when the scan is a stored face that a row already names (a scanning folder inside the
// store), the folder cannot be made, the scan cannot be moved (nothing is written then) or the
// row cannot be inserted (the scan is moved back to its source first). Returns the row
// written (xbun not known).
// Registration, modification and restore run again when other clients keep the database
// (RunStoreAction); after the last run the user is told StoreBusyText() and nothing changed.
TCardFace RegisterCardScan(const QString& saveDir, const TCardScan& scan, Query& exe,
                           const TCardRandom& random = DefaultCardRandom());

struct TCardRegisterResult {
    int registered = 0;   // scans registered, from the first in list order
    QString error;        // empty when every scan was registered
};
// Registers the scans in order and stops at the first failure. A scan whose rows were saved
// while its folder moved away (TStoreSavedMoved) counts as registered, with its text as the error.
TCardRegisterResult RegisterCardScans(const QString& saveDir, const std::vector<TCardScan>& scans,
                                      Query& exe, const TCardRandom& random = DefaultCardRandom());

// Saves the edited values of a face (xbun, lot, classification, juso3, frck of `edited`).
// The file is moved (to a new time-stamped name in the modification folder) only when the
// modification folder differs from the face's folder; otherwise it keeps its place and name.
// A face whose row no longer names the file `current` names (another client modified or
// restored it) raises RowChangedText, one whose file is missing raises Error; nothing changes.
// A failed move leaves file and row as they were; a failed update moves the file back.
// Returns the row as written.
TCardFace ModifyCardFace(const QString& saveDir, const TCardFace& current, const TCardFace& edited,
                         Query& exe, const TCardRandom& random = DefaultCardRandom());

// Moves a face's file to the restore folder under a new "re_" name (never over an existing
// file) and deletes its row. A row that is gone or names another file than storedPath (a
// stale search) raises RowChangedText and nothing moves. A failed move leaves the row in place; a failed delete moves the
// file back. Returns the restore name.
QString RestoreCardFace(const QString& saveDir, const QString& reDir, const QString& storedPath,
                        int xbun, Query& exe, const TCardRandom& random = DefaultCardRandom());

// Registers the card rows with the intent records' recovery (RegisterStoreRows).
void RegisterCardStoreRows();

// ---- Certified-copy print plan of the view window ---------------------------------------

// One result row of the view window as the plan needs it.
struct TCardPrintRow {
    QString name1, name2, name3;   // classification names (grid columns 0..2)
    QString faceText;              // grid column 3
    QString xcode, juso1, juso2, juso3;
    int gubun = 0;
};

enum class TCardPrintMode { Single, WithPartner, Bundle };

struct TCardPrintPlan {
    TCardPrintMode mode = TCardPrintMode::Single;
    // Rows to print in order (indices into the rows given); the first printed keeps the
    // edited-view choice, every later one prints from its stored file.
    std::vector<int> rows;
    // True when the edited-view choice is dropped before the first row (the bundle).
    bool plainFromFirst = false;
};

// True when the selected row is a share list that offers the bundle question.
bool CardOffersBundle(const std::vector<TCardPrintRow>& rows, int selected, bool singleSheet);
// The faces one press of 출력 prints. bundleAnswer is the answer to the bundle question (only
// read when CardOffersBundle). A face's partner is the neighbouring row of the other face only
// when it belongs to the same card (village, numbers, building name and classification).
TCardPrintPlan CardPrintPlanFor(const std::vector<TCardPrintRow>& rows, int selected,
                                bool singleSheet, bool bundleAnswer);

} // namespace rz
