#pragma once
// Map sheets after registration: the searches of the modify windows (by lot, by survey kind and
// year range, by serial range), the lot arrows, saving the sheet data (a changed ck or wd year
// moves the front and every attachment into the new year folder), the lot operations, adding and
// re-classifying attachments, and removing a sheet or one attachment to the restore folder.
// Window-free; the modify windows of the three kinds call it with their kind's descriptor.
//
// Every change names its rows by the values read when the sheet was loaded (a lot by its whole
// stored tuple, a sheet by xbun and its stored folder and name), checks the rows it affected, and
// says so when it found none: another client may have changed the sheet meanwhile. Changes that
// move files run as one image store unit (core/imagestore.h).
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "sheets/mapfile.h"

namespace rz {

class Query;

// A year range of the ck and wd searches; off: every year.
struct TYearRange {
    bool on = false;
    int from = 0;
    int to = 0;
    bool Contains(const QString& year) const;
};

// Result rows of a search: the sheet and its lot count.
struct TMapHit {
    TSheetInfo sheet;
    int lots = 0;
};

// ck, wd: the bundles of a survey kind, ordered by year (years: the range, when on).
std::vector<TMapHit> SearchMapsByKind(Query& q, Query& nested, const TMapKindInfo& k,
                                         int kindCode, const TYearRange& years);
// The sheets that show a lot, in the order of their numbers, each once (ck, wd: numbers compared
// as text, an empty sub-number matches only an empty one; zi: as integers, "" is 0).
std::vector<TMapHit> SearchMapsByLot(Query& q, Query& nested, const TMapKindInfo& k,
                                        const QString& xcode, int san, const QString& juso1,
                                        const QString& juso2, const TYearRange& years);
// zi: the sheets numbered from..to, bounds included.
std::vector<TMapHit> SearchMapsBySerial(Query& q, Query& nested, const TMapKindInfo& k,
                                           int from, int to);
int MapLotCount(Query& q, const TMapKindInfo& k, int xbun);
// The serial range of the zi search: "" when from <= to, else the message that refuses it.
QString CheckMapSerialRange(int from, int to);

// The lot arrows: the next higher (up) or lower lot of a village on any sheet (ck, wd: within
// the year range when on). juso1 and juso2 are digit texts ("" counts as 0). Nothing when there
// is none.
std::optional<std::pair<QString, QString>> StepMapLot(Query& q, Query& nested,
                                                      const TMapKindInfo& k, bool up,
                                                      const QString& xcode, int san,
                                                      const QString& juso1, const QString& juso2,
                                                      const TYearRange& years);

// Messages of the changes.
inline const QString kMsgSheetGone = QStringLiteral("수정할 도면이 없습니다! 다시 검색하십시오.");
inline const QString kMsgLotGone = QStringLiteral("수정할 지번이 없습니다! 다시 검색하십시오.");
inline const QString kMsgAttachmentGone = QStringLiteral("수정할 첨부 서류가 없습니다! 다시 검색하십시오.");

// Saves the sheet data of a loaded sheet. ck, wd with the year unchanged and zi: one update of
// the row named by xbun, folder and name as loaded. ck, wd with another year: the front and then
// every attachment (in the order of their kinds, as listed) move into the new year folder under
// fresh names (front "_1_", attachments k = 2, 3, ...), and the bundle row and the attachment
// names are updated, all as one store unit. Returns the sheet as stored now.
TSheetInfo SaveMapSheet(const TMapKindInfo& k, const QString& saveDir, const TSheetInfo& loaded,
                        const TSheetInfo& edited, int nameMember, Query& exe);

// Lots of a loaded sheet. A lot is named by its stored tuple (xbun, xcode, san, juso1, juso2,
// zimok): values read from the row, never names looked up again.
bool MapLotOnSheet(Query& q, const TMapKindInfo& k, const TMapLot& lot);
void AddMapLotToSheet(Query& exe, const TMapKindInfo& k, const TMapLot& lot);
// New village, 산, numbers and land category of a stored lot; its marker stays.
void UpdateMapLotOnSheet(Query& exe, const TMapKindInfo& k, const TMapLot& stored,
                         const TMapLot& edited);
// Deletes every row of the sheet with the stored lot's tuple; returns how many.
int DeleteMapLotFromSheet(Query& exe, const TMapKindInfo& k, const TMapLot& stored);
// Every lot of the sheet into another village; returns how many.
int MoveMapLotsToVillage(Query& exe, const TMapKindInfo& k, int xbun, const QString& xcode);

// ck, wd: moves a picked file into the bundle's folder under stamp + "_" + k + "_" + member,
// k = the attachments the table holds + 2, and inserts its row, as one store unit. The source
// must not be a stored file a row names. Returns the stored name.
QString AddMapAttachmentFile(const TMapKindInfo& k, const QString& saveDir, const TSheetInfo& bundle,
                             int kind, const QString& source, int nameMember, Query& exe);
void ChangeMapAttachmentKind(Query& exe, const TMapKindInfo& k, const TMapAttachment& stored,
                             int newKind);

// Name in the restore folder: "re_" + stored name for n = 1; a taken name is followed by "_2",
// "_3" ... before the extension (n = 2, 3, ...).
QString MapRestoreName(const QString& storedName, int n);

// Removes a loaded sheet: its row must still name the front as loaded; the attachments are read
// from the table; every source must be there. Every file moves to reDir under its "re_" name
// (never replacing), then the attachment, lot and sheet rows are deleted, all as one store unit.
// Returns the native paths written, front first.
QStringList RemoveMapSheet(const TMapKindInfo& k, const QString& saveDir, const QString& reDir,
                           const TSheetInfo& loaded, Query& exe);
// Removes one attachment of a loaded bundle; returns the native path written.
QString RemoveMapAttachment(const TMapKindInfo& k, const QString& saveDir, const QString& reDir,
                            const TSheetInfo& bundle, const TMapAttachment& stored, Query& exe);

} // namespace rz
