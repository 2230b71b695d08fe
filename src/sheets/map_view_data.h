#pragma once
// What the map view windows read, without a window: the search of the sheets that show a lot
// (by survey kind and year range too, for ck and wd), the neighbouring lot numbers of the lot
// arrows, the list rows of a result and of a lot, and the searched lot among a sheet's lots.
// Statements follow the kind's descriptor (TMapKindInfo): ck and wd read their own tables
// with text lot numbers, zi its tables with integer lot numbers.
//
// Text lot numbers are compared as numbers where the arrows step through them: an empty
// sub-number counts as 0, and "9" < "10" < "100".
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "common/lotentry.h"
#include "sheets/mapfile.h"

namespace rz {

class Query;

// The search of a view window: one lot, and (ck, wd) the survey kind and the year range
// when their boxes are ticked.
struct TMapSearch {
    TLotAddress lot;          // region code, 산 flag, main and sub-number as entered
    bool byKind = false;
    int kindCode = 0;         // GetCkKindCode of the kind list's text
    bool byYears = false;
    int fromYear = 0;
    int toYear = 0;
    // ck, wd: list by year alone (the integrated search), else by number and year.
    bool orderByYear = false;
};

// One sheet found (ck, wd: every field; zi: no year and kind).
struct TMapResult {
    int xbun = 0;
    QString xdate;
    int xkind = 0;
    int xscale = 0;
    QString doho;
    QString path;
    QString name;
};

// Names of the survey kinds for the kind list: "select * from c_ckkind order by xcode".
QStringList LoadCkKindNames(Query& q);

// The sheets that carry the lot, one per sheet, ordered by xbun and year (zi: by doho).
std::vector<TMapResult> SearchMapSheets(Query& q, const TMapKindInfo& k, const TMapSearch& s);

// Main and sub-number of the next higher (or lower) lot of the same village and 산 flag that
// a sheet carries (within the kind and year range when they are searched): first among the
// sub-numbers of the same main number, then among the other main numbers. Nothing when the
// lot is the last one that way. The stored numbers are returned as text (zi: decimal digits).
struct TNeighbourLot {
    QString juso1;
    QString juso2;
};
std::optional<TNeighbourLot> FindNeighbourLot(Query& q, const TMapKindInfo& k, const TMapSearch& s,
                                              bool higher);

// Result list row: ck, wd "연도", "종목", "축척", "도호", "지번", xbun, path, name;
// zi "도호", "축척", "지번수", xbun, path, name.
QStringList MapResultCells(const TMapKindInfo& k, const TMapResult& r);
QStringList MapResultHeaders(const TMapKindInfo& k);
// Columns of the result list by meaning.
struct TMapResultColumns {
    int scale;    // "축척"
    int xbun;
    int path;
    int name;
};
TMapResultColumns MapResultColumnsOf(const TMapKindInfo& k);

// Lot list row: "구읍면", "동리", "구분", "본번", "부번", "목", xv, yv.
QStringList MapLotCells(const TMapLot& lot);
QStringList MapLotHeaders();

// Index of the searched lot among a sheet's lots, compared field by field (same village code
// and 산 flag, numbers equal as text for ck and wd, as integers for zi), so that lot 12-3 is
// never taken for lot 1-23: the last such lot when a sheet opens, the first one when the search
// only selects a lot of the sheet already shown; -1 when none is.
enum class TLotMatch { Last, First };
int FindSearchedLot(const TMapKindInfo& k, const std::vector<TMapLot>& lots, const TLotAddress& searched,
                    TLotMatch which = TLotMatch::Last);

} // namespace rz
