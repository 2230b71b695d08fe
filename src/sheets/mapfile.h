#pragma once
// Map sheets of the three kinds: survey-result maps (ck), detailed-survey master maps (wd) and
// cadastral and forest maps (zi). One descriptor per kind (TMapKindInfo: tables, columns, how
// lot numbers are stored, whether the kind has a year, a survey kind and attachments, captions
// and messages of its windows), the records of a sheet, its lots and attachments, the statements
// on the eight map tables and the folders and names of stored map files. Everything here runs
// without a window; the register, modify and view windows of every kind read the descriptor and
// call these functions, so a rule lives in one place.
//
// Typical use:
//   const TMapKindInfo& k = MapKindInfo(TMapKind::Wd);
//   OpenMapSheet(module->TempQuery, k, xbun);            // "select * from c_wdfile where xbun"
//   TSheetInfo s = ReadMapSheetRow(module->TempQuery, k);
//   std::vector<TMapLot> lots = ReadMapLots(module->TempQuery, k, xbun);
//   QString file = MapStoredFile(saveDir, s.path, s.name);  // native path of the front
//
// A stored map file lies at savedir + folder + name; ck and wd attachments lie in their
// bundle's folder. Files are only moved (never rewritten): into the store on registration and
// out to the restore folder on removal. Every write pairing rows with files runs as one unit of
// the image store (core/imagestore.h): one transaction, no-replace moves, rows keyed by what was
// read, and on any failure the rows rolled back and every file moved back.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "common/lotentry.h"
#include "core/storeintent.h"

namespace rz {

class Query;

enum class TMapKind { Ck, Wd, Zi };

// Everything that differs between the map kinds.
struct TMapKindInfo {
    TMapKind kind = TMapKind::Ck;
    QString section;          // settings section and short name: "ck", "wd", "zi"
    QString title;            // kind name in captions: "측량결과도", "세부측량원도", "지적(임야)도"

    // Tables and the columns that differ.
    QString fileTable;        // c_ckfile, c_wdfile, c_zifile
    QString lotTable;         // c_ckjuso, c_wdjuso, c_zijuso
    QString extTable;         // c_ckextfile, c_wdextfile; "" for zi
    QString pathColumn;       // "path" (ck, wd), "fpath" (zi)
    QString nameColumn;       // "name" (ck, wd), "fname" (zi)

    // What the kind has.
    bool hasYear = true;          // xdate, the year folder and the year checks
    bool hasSurveyKind = true;    // xkind from c_ckkind (ck and wd share the kind table)
    bool hasAttachments = true;   // back sides and attachments (extTable)
    // Lot numbers: text (ck, wd; no sub-number is "") or integers (zi; no sub-number is 0,
    // main number 0 refused).
    LotStorage lotStorage = LotStorage::Text;
    // Town and village lists of the lot entries (ck, wd by code; zi by name).
    LotLists lotLists = LotLists::ByCode;
    // Drop-down rows of the register window's town and village lists (0: the list default).
    int insertDropDownRows = 20;

    // Register window.
    QString insertClass;          // "Tck_insert" ...
    QString insertCaption;        // "측량결과도 등록"
    QString insertPanelCaption;   // "측량결과도 정보 입력"
    QString registerQuestion;     // "측량결과도 한 묶음을 등록합니다. 등록하겠습니까?"
    QString insertHelpTopic;      // "3_14_h.htm"; "" (zi): F12 does nothing

    // Modify window.
    QString selectClass;          // "Tck_select" ...
    QString selectCaption;        // "측량결과도 수정"
    QString resultCaption;        // "검색된 측량결과도"
    QString editPanelCaption;     // "측량결과도 정보 수정"
    QString editQuestion;         // "측량결과도 정보를 수정합니다. 수정하겠습니까?"
    QString pickFirstMessage;     // "수정할 측량결과도를 먼저 선택하십시오!"
    QString restoreQuestion;      // "선택한 측량결과도 한 묶음을 복구하겠습니까?" (zi: 삭제하겠습니까?)
    QString selectHelpTopic;      // "3_15_h.htm"

    // View window.
    QString viewClass;            // "Tck_view" ...
    QString viewCaption;          // "측량결과도 조회"
};

const TMapKindInfo& MapKindInfo(TMapKind kind);
// The kind of a settings section ("ck", "wd", "zi"); nothing for any other text.
std::optional<TMapKind> MapKindOfSection(const QString& section);

// ---- records ----------------------------------------------------------------------------

// Index data and stored place of one sheet (a c_ckfile, c_wdfile or c_zifile row).
struct TSheetInfo {
    int xbun = 0;
    QString xdate;            // year "YYYY" (ck, wd)
    int xkind = 0;            // survey-kind code (ck, wd)
    int xscale = 0;           // scale index 0..7
    QString doho = QStringLiteral("0"); // sheet number; an integer column in zi
    QString ltx = QStringLiteral("0"), lty = QStringLiteral("0");
    QString rtx = QStringLiteral("0"), rty = QStringLiteral("0");
    QString rbx = QStringLiteral("0"), rby = QStringLiteral("0");
    QString lbx = QStringLiteral("0"), lby = QStringLiteral("0");
    QString remark;
    QString path;             // folder relative to savedir, ending with a backslash
    QString name;             // file name of the front
    int iuser = 0;
    QString idate;            // "YYYYMMDD"
    QString itime;            // "HHMM"
};

// One lot of a sheet (a row of the kind's lot table).
struct TMapLot {
    int xbun = 0;
    QString xcode = QStringLiteral("00000");  // village code
    int san = 0;              // 1 forest (임야), 0 land (토지)
    QString juso1;            // main number as text (zi: the integer's digits)
    QString juso2;            // sub-number; "" for none (zi: "0")
    QString zimok = QStringLiteral("00");     // land-category code
    int xv = 0;               // marker centre in image pixels of the stored front
    int yv = 0;
};

// A back side or attachment of a ck or wd bundle.
struct TMapAttachment {
    int xbun = 0;
    int kind = 0;             // 0 뒷면, 1 첨부 도면, 2 첨부 서류
    QString name;             // file name in the bundle's folder
};

// Item texts of the scale lists (index = xscale) and of the attachment kind lists
// (index = kind).
const QStringList& MapScaleTexts();
const QStringList& MapAttachmentKindTexts();
QString MapAttachmentKindText(int kind);   // "" for a kind outside 0..2

// ---- names and folders ------------------------------------------------------------------

// "YYMMDDHHMMSS" of a local time.
QString MapTimeStamp(const QDateTime& at);
// Folder of a new sheet: ck, wd the year + "\"; zi the village code of the first lot + "\".
QString MapSheetFolder(const TMapKindInfo& k, const QString& year, const QString& firstLotCode);
// Front name: ck, wd stamp + "_1_" + member + ".jpg"; zi stamp + "_" + member + ".jpg".
QString MapFrontName(const TMapKindInfo& k, const QDateTime& at, int member);
// Back side or attachment name: stamp + "_" + k + "_" + member + ".jpg" (k = 2 for the first).
QString MapAttachmentName(const QDateTime& at, int k, int member);
// Name in the restore folder: "re_" + the stored name.
QString MapRestoreName(const QString& storedName);
// Native path of a stored file: root + folder + name; raises when a row's folder or name
// leaves root (StoredFilePath).
QString MapStoredFile(const QString& root, const QString& folder, const QString& name);

// ---- statements -------------------------------------------------------------------------

// File-row insert of a new sheet (iuser, idate, itime as given in s).
void InsertMapSheet(Query& exe, const TMapKindInfo& k, const TSheetInfo& s);
// The rows that the read-back of a new sheet finds (ck, wd: year, kind, folder, name; zi:
// folder, name, iuser), their xbun in the order read.
std::vector<int> ReadBackMapSheet(Query& q, const TMapKindInfo& k, const TSheetInfo& s);
void InsertMapLot(Query& exe, const TMapKindInfo& k, const TMapLot& lot);
void InsertMapAttachment(Query& exe, const TMapKindInfo& k, const TMapAttachment& a);

// "select * from <file table> where xbun = :aa" on q; true when a row was found.
bool OpenMapSheet(Query& q, const TMapKindInfo& k, int xbun);
// The current row of q (a "select *" of the kind's file table).
TSheetInfo ReadMapSheetRow(const Query& q, const TMapKindInfo& k);
// The current row of q (a "select *" of the kind's lot table).
TMapLot ReadMapLotRow(const Query& q);
// The lots of a sheet ordered by village, 산, numbers and land category (q is left closed).
std::vector<TMapLot> ReadMapLots(Query& q, const TMapKindInfo& k, int xbun);
// The scale change of a zi sheet: "update c_zifile set xscale =:aa where xbun = :bb" on exe.
// Returns the number of rows changed (0 when no sheet has that number).
int UpdateMapScale(Query& exe, const TMapKindInfo& k, int xbun, int scaleIndex);
// The back sides and attachments of a ck or wd bundle, ordered by kind (empty for zi).
std::vector<TMapAttachment> ReadMapAttachments(Query& q, const TMapKindInfo& k, int xbun);

// True when a row of the kind's tables names the stored file folder + name (a sheet's front
// or, for ck and wd, an attachment in that bundle folder).
bool MapRowNamesFile(Query& q, const TMapKindInfo& k, const QString& folder, const QString& name);
// A map action as the store unit's record names it: the kind's section, title + " " + what.
TStoreAction MapStoreAction(const TMapKindInfo& k, const QString& what);
// Store keys: the sheet row of xbun (0: any number) at folder + name; an attachment row, with
// its sheet in folder (the attachment's file lies in its sheet's folder).
TStoreKey MapSheetKey(const TMapKindInfo& k, int xbun, const QString& folder, const QString& name);
TStoreKey MapAttachmentKey(const TMapKindInfo& k, const TMapAttachment& a, const QString& folder);
// Registers each kind's rows (MapRowNamesFile) with the intent records' recovery.
void RegisterMapStoreRows();
// ---- registration -----------------------------------------------------------------------

// One sheet as the register window hands it over.
struct TMapRegistration {
    TSheetInfo sheet;                 // sheet data (path, name, iuser, idate, itime are set here)
    QString frontSource;              // full path of the scanned front
    std::vector<TMapLot> lots;        // at least one, each marked
    struct Attachment {
        int kind = 0;
        QString source;
    };
    std::vector<Attachment> attachments;   // ck, wd only
    int nameMember = 0;               // member code in the file names (looked up from the id)
    int rowMember = 0;                // iuser of the row (the logged-in member code)
};

struct TMapRegistered {
    int xbun = 0;
    QString folder;                   // relative folder of the sheet
    QString frontName;
    QStringList attachmentNames;      // in list order
};

// Registers one sheet as one store unit (core/imagestore.h): the sources are checked (present,
// not a stored file that a row names), the folder is made, the front and then each attachment
// are moved into it under free names (a taken name waits for the clock's next second), and the
// file row, its read-back (exactly one row), the lot rows and the attachment rows are written
// in the unit's transaction. Any failure rolls the rows back, moves every moved file back to its
// source and raises Error telling what failed and where each file now is; nothing of the sheet
// stays in the store or the tables then.
TMapRegistered RegisterMapSheet(const TMapKindInfo& k, const QString& saveDir,
                                const TMapRegistration& r, Query& exe);

} // namespace rz
