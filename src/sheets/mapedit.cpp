/*
 * Handles the table and file side of the sheet card for each map kind. It searches sheets by kind,
 * lot or serial range, steps to a neighbouring lot, saves a sheet's fields, edits its lots and
 * attachments, and removes a bundle or one attachment. Searches read the listing on q and look up
 * each sheet and its lot count on nested, so the outer rows stay in place. Writes that move files
 * or touch several rows run inside RunStoreAction with a TStoreUnit, whose Exec runs each
 * statement and whose Commit checks the result; single-row writes go through RunRowWrite and then
 * check RowsAffected. The sheet save, the attachment add and both removals first ask SheetStillAt
 * whether the row still names the loaded path and name.
 */
#include "sheets/mapedit.h"

#include <memory>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/scansource.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {

// Close comes before Clear, because every statement here starts on a query that may still be open.
void Start(Query& q, std::initializer_list<QString> lines)
{
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
}

bool IntegerLots(const TMapKindInfo& k)
{
    return k.lotStorage == LotStorage::Integer;
}

int NumberOf(const QString& digits)
{
    // Blank or spaces-only text counts as 0; any other text goes through StrToInt.
    return digits.trimmed().isEmpty() ? 0 : StrToInt(digits);
}

QVariant LotValue(const TMapKindInfo& k, const QString& text)
{
    // Example: "" becomes 0 for integer tables but stays "" for text tables, where an empty
    // sub-number is stored as it is.
    if (IntegerLots(k))
        return NumberOf(text);
    return text;
}

// A text lot number as an integer in a statement; an empty text counts as 0.
QString AsInt(const QString& column)
{
    return QStringLiteral("CAST(COALESCE(NULLIF(%1, ''), '0') AS INTEGER)").arg(column);
}

// Reads the sheets of the given numbers (each once, in the order given) with their lot counts,
// keeping those whose year lies in the range.
std::vector<TMapHit> SheetsOf(Query& nested, const TMapKindInfo& k, const std::vector<int>& xbuns,
                                 const TYearRange& years)
{
    std::vector<TMapHit> out;
    int previous = -1;
    for (int xbun : xbuns) {
        // Skipping only equal neighbours removes duplicates because both callers pass numbers
        // ordered by xbun.
        if (xbun == previous)
            continue;
        previous = xbun;
        if (!OpenMapSheet(nested, k, xbun))
            continue;   // a lot whose sheet row is gone lists nothing
        TMapHit r;
        r.sheet = ReadMapSheetRow(nested, k);
        // nested is closed before MapLotCount reuses it for the count.
        nested.Close();
        // The year is tested on the sheet row; kinds without a year keep every sheet.
        if (k.hasYear && !years.Contains(r.sheet.xdate))
            continue;
        r.lots = MapLotCount(nested, k, xbun);
        out.push_back(r);
    }
    return out;
}

std::vector<int> XbunsOf(Query& q)
{
    std::vector<int> xbuns;
    // Reads the rest of an open query and closes it, so later work on nested cannot disturb the
    // listing.
    for (; !q.Eof(); q.Next())
        xbuns.push_back(q.AsInteger(QStringLiteral("xbun")));
    q.Close();
    return xbuns;
}

QString SheetWord(const TMapKindInfo& k)
{
    // Kinds with attachments use 복구 in their messages and actions; the others use 삭제.
    return k.hasAttachments ? QStringLiteral("복구") : QStringLiteral("삭제");
}

} // namespace

bool TYearRange::Contains(const QString& year) const
{
    // A range that is off lets every year through.
    if (!on)
        return true;
    bool ok = false;
    const int y = year.trimmed().toInt(&ok);
    // Text that is not a whole number fails, and the bounds are inclusive: from 1970 to 1980 keeps
    // " 1980 " after trimming and refuses "" and "198x".
    return ok && y >= from && y <= to;
}

// ---- searches -------------------------------------------------------------------------------

int MapLotCount(Query& q, const TMapKindInfo& k, int xbun)
{
    // count(*) always returns a row, so n is 0 for a sheet without lots.
    Start(q, {QStringLiteral("select count(*) as n from %1 ").arg(k.lotTable), QStringLiteral(" where xbun = :aa")});
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    const int n = q.AsInteger(QStringLiteral("n"));
    q.Close();
    return n;
}

std::vector<TMapHit> SearchMapsByKind(Query& q, Query& nested, const TMapKindInfo& k,
                                         int kindCode, const TYearRange& years)
{
    Start(q, {QStringLiteral("select * from %1 ").arg(k.fileTable), QStringLiteral(" where xkind= :aa ")});
    // The year is cast from xdate's text as in AsInt, so "" counts as year 0.
    if (years.on)
        q.AddLine(QStringLiteral(" and %1 >= :bb and %1 <= :cc ").arg(AsInt(QStringLiteral("xdate"))));
    q.AddLine(QStringLiteral(" order by xdate"));
    q.Param(QStringLiteral("aa"), kindCode);
    if (years.on) {
        q.Param(QStringLiteral("bb"), years.from);
        q.Param(QStringLiteral("cc"), years.to);
    }
    q.Open();
    std::vector<TMapHit> out;
    for (; !q.Eof(); q.Next()) {
        TMapHit r;
        r.sheet = ReadMapSheetRow(q, k);
        out.push_back(r);
    }
    q.Close();
    // The counts are read only after q is closed, all on nested.
    for (TMapHit& r : out)
        r.lots = MapLotCount(nested, k, r.sheet.xbun);
    return out;
}

std::vector<TMapHit> SearchMapsByLot(Query& q, Query& nested, const TMapKindInfo& k,
                                        const QString& xcode, int san, const QString& juso1,
                                        const QString& juso2, const TYearRange& years)
{
    // The rows are ordered by xbun, so SheetsOf can drop a sheet that carries the lot in several
    // rows.
    Start(q, {QStringLiteral("select * from %1 ").arg(k.lotTable),
              QStringLiteral(" where xcode = :aa and san = :bb "),
              QStringLiteral(" and juso1 = :cc and juso2 = :dd "), QStringLiteral(" order by xbun")});
    q.Param(QStringLiteral("aa"), xcode);
    q.Param(QStringLiteral("bb"), san);
    // Integer tables get the numbers bound, text tables the text as given.
    q.Param(QStringLiteral("cc"), LotValue(k, juso1));
    q.Param(QStringLiteral("dd"), LotValue(k, juso2));
    q.Open();
    return SheetsOf(nested, k, XbunsOf(q), years);
}

QString CheckMapSerialRange(int from, int to)
{
    // An empty string means the range is fine; equal ends pass.
    return to < from ? QStringLiteral("시작 일련번호가 끝 일련번호보다 큽니다! 확인하십시오.") : QString();
}

std::vector<TMapHit> SearchMapsBySerial(Query& q, Query& nested, const TMapKindInfo& k,
                                           int from, int to)
{
    Start(q, {QStringLiteral("select xbun from %1 ").arg(k.fileTable),
              QStringLiteral(" where xbun >= :aa and xbun <= :bb "), QStringLiteral(" order by xbun")});
    q.Param(QStringLiteral("aa"), from);
    q.Param(QStringLiteral("bb"), to);
    q.Open();
    // A default-constructed range is passed, so the serial search adds no year filter of its own.
    return SheetsOf(nested, k, XbunsOf(q), TYearRange());
}

std::optional<std::pair<QString, QString>> StepMapLot(Query& q, Query& nested,
                                                      const TMapKindInfo& k, bool up,
                                                      const QString& xcode, int san,
                                                      const QString& juso1, const QString& juso2,
                                                      const TYearRange& years)
{
    const bool integer = IntegerLots(k);
    const QString j1 = integer ? QStringLiteral("juso1") : AsInt(QStringLiteral("juso1"));
    const QString j2 = integer ? QStringLiteral("juso2") : AsInt(QStringLiteral("juso2"));
    // main and sub are the current numbers as integers, with blanks as 0.
    const int main = NumberOf(juso1);
    const int sub = NumberOf(juso2);
    // With years off every sheet passes; a sheet whose row is missing fails.
    auto inRange = [&](int xbun) {
        if (!years.on)
            return true;
        if (!OpenMapSheet(nested, k, xbun))
            return false;
        const bool in = years.Contains(nested.AsString(QStringLiteral("xdate")));
        nested.Close();
        return in;
    };
    auto open = [&](const QStringList& lines, bool sameMain) {
        q.Close();
        q.Clear();
        for (const QString& l : lines)
            q.AddLine(l);
        q.Param(QStringLiteral("aa"), xcode);
        q.Param(QStringLiteral("bb"), san);
        // The same-main pass binds juso1 in the table's own form, with a blank as "0", so text
        // tables match it as text. The other pass binds the main number for the cast comparison.
        // dd, the sub-number, is always an integer.
        q.Param(QStringLiteral("cc"), sameMain ? LotValue(k, juso1.isEmpty() ? QStringLiteral("0") : juso1) : QVariant(main));
        if (sameMain)
            q.Param(QStringLiteral("dd"), sub);
        q.Open();
    };
    const QString head = QStringLiteral("select * from %1 ").arg(k.lotTable);
    const QString where = QStringLiteral(" where xcode = :aa and san = :bb ");
    std::vector<std::pair<QString, QString>> found;
    if (up) {
        // Going up, the first query takes the higher sub-numbers of the same main number in sub
        // order. Only when there are none does the second query take the higher main numbers,
        // ordered by main and then sub.
        open({head, where, QStringLiteral(" and juso1 = :cc and %1 > :dd ").arg(j2),
              QStringLiteral(" order by %1").arg(j2)}, true);
        const bool sameMainRows = !q.Eof();
        if (!sameMainRows)
            open({head, where, QStringLiteral(" and %1 > :cc ").arg(j1),
                  QStringLiteral(" order by %1, %2").arg(j1, j2)}, false);
        for (; !q.Eof(); q.Next())
            found.emplace_back(q.AsString(QStringLiteral("juso1")), q.AsString(QStringLiteral("juso2")));
        // Rows are fetched whole: reading their bundles on `nested` leaves them in place.
        std::vector<int> xbuns;
        // A second walk from First collects each row's xbun in the same order, so found[i] and
        // xbuns[i] belong to the same row.
        for (q.First(); !q.Eof(); q.Next())
            xbuns.push_back(q.AsInteger(QStringLiteral("xbun")));
        q.Close();
        // The first candidate whose sheet lies in the year range wins; its lot numbers are
        // returned as stored text.
        for (size_t i = 0; i < found.size(); ++i)
            if (inRange(xbuns[i]))
                return found[i];
        return std::nullopt;
    }
    // Going down uses one query over main numbers up to the current one, highest first, and
    // filters the rows in code.
    open({head, where, QStringLiteral(" and %1 <= :cc ").arg(j1),
          QStringLiteral(" order by %1 desc, %2 desc").arg(j1, j2)}, false);
    std::vector<int> xbuns;
    for (; !q.Eof(); q.Next()) {
        const QString r1 = q.AsString(QStringLiteral("juso1"));
        const QString r2 = q.AsString(QStringLiteral("juso2"));
        bool ok1 = false, ok2 = true;
        const int n1 = r1.toInt(&ok1);
        const int n2 = r2.isEmpty() ? 0 : r2.toInt(&ok2);
        // Rows whose numbers are not whole numbers are skipped; an empty sub-number counts as 0.
        if (!ok1 || !ok2)
            continue;
        // Keeps lower main numbers and lower sub-numbers of the same main number. From 12-3, the
        // rows 12-5 and 12-3 are dropped, while 12-2 and then 11-9 are kept in that order.
        if (n1 != main || n2 < sub) {
            found.emplace_back(r1, r2);
            xbuns.push_back(q.AsInteger(QStringLiteral("xbun")));
        }
    }
    q.Close();
    for (size_t i = 0; i < found.size(); ++i)
        if (inRange(xbuns[i]))
            return found[i];
    return std::nullopt;
}

namespace {

// True when the row of a loaded sheet still names its front as loaded.
bool SheetStillAt(Query& q, const TMapKindInfo& k, const TSheetInfo& loaded)
{
    // The path and name column names come from the descriptor, so a sheet moved to another folder
    // or name since it was loaded counts as gone.
    Start(q, {QStringLiteral("select xbun from %1 ").arg(k.fileTable),
              QStringLiteral(" where xbun = :aa and %1 = :bb and %2 = :cc").arg(k.pathColumn, k.nameColumn)});
    q.Param(QStringLiteral("aa"), loaded.xbun);
    q.Param(QStringLiteral("bb"), loaded.path);
    q.Param(QStringLiteral("cc"), loaded.name);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

} // namespace

// ---- sheet data -----------------------------------------------------------------------------

namespace {

void BindCorners(Query& q, const TSheetInfo& s, const QStringList& names)
{
    // names: the parameters of ltx, lty, rtx, rty, rbx, rby, lbx, lby in that order.
    const QString values[] = {s.ltx, s.lty, s.rtx, s.rty, s.rbx, s.rby, s.lbx, s.lby};
    // Values go to names by position, so a caller can reorder the names to match its statement.
    for (int i = 0; i < 8; ++i)
        q.Param(names[i], values[i]);
}

} // namespace

TSheetInfo SaveMapSheet(const TMapKindInfo& k, const QString& saveDir, const TSheetInfo& loaded,
                        const TSheetInfo& edited, int nameMember, Query& exe)
{
    // out keeps loaded's xbun, path and name unless the year changes; the year is taken from
    // edited only for kinds with a year.
    TSheetInfo out = loaded;
    out.xdate = k.hasYear ? edited.xdate : loaded.xdate;
    out.xkind = edited.xkind;
    out.xscale = edited.xscale;
    out.doho = edited.doho;
    out.ltx = edited.ltx;
    out.lty = edited.lty;
    out.rtx = edited.rtx;
    out.rty = edited.rty;
    out.rbx = edited.rbx;
    out.rby = edited.rby;
    out.lbx = edited.lbx;
    out.lby = edited.lby;
    out.remark = edited.remark;

    // This check comes before anything is written; a missing row stops the save with
    // kMsgSheetGone.
    if (!SheetStillAt(exe, k, loaded))
        throw Error(kMsgSheetGone);
    // Without a year change the row is updated in place, found by the xbun, path and name it had
    // when loaded.
    if (!k.hasYear || edited.xdate == loaded.xdate) {
        RunStoreAction([&] {
            TStoreUnit unit(module->QuorDB);
            unit.Exec(exe, 1, [&](Query& q) {
                if (k.hasYear) {
                    Start(q, {QStringLiteral("update %1 set xkind = :aa, xscale =:bb, doho = :cc, ").arg(k.fileTable),
                              QStringLiteral(" ltx = :dd, lty = :ee, rtx = :ff, rty = :gg, rbx = :hh, "),
                              QStringLiteral(" rby = :ii, lbx = :jj, lby = :kk, remark = :ll "),
                              QStringLiteral(" where xbun = :mm and path = :nn and name = :oo")});
                    q.Param(QStringLiteral("aa"), out.xkind);
                    q.Param(QStringLiteral("cc"), out.doho);
                    BindCorners(q, out, {"dd", "ee", "ff", "gg", "hh", "ii", "jj", "kk"});
                } else {
                    // zi's statement uses fpath and fname and binds doho as a number, e.g. "07"
                    // becomes 7.
                    Start(q, {QStringLiteral("update %1 set doho = :aa, xscale =:bb, ").arg(k.fileTable),
                              QStringLiteral(" ltx = :dd, lty = :ee, rtx = :ff, rty = :gg, lbx = :hh, "),
                              QStringLiteral(" lby = :ii, rbx = :jj, rby = :kk, remark = :ll "),
                              QStringLiteral(" where xbun = :mm and fpath = :nn and fname = :oo")});
                    q.Param(QStringLiteral("aa"), NumberOf(out.doho));
                    // zi's statement lists lbx and lby before rbx and rby. So rbx and rby go to jj
                    // and kk, and lbx and lby go to hh and ii, which keeps each corner in its own
                    // column.
                    BindCorners(q, out, {"dd", "ee", "ff", "gg", "jj", "kk", "hh", "ii"});
                }
                q.Param(QStringLiteral("bb"), out.xscale);
                q.Param(QStringLiteral("ll"), out.remark);
                q.Param(QStringLiteral("mm"), loaded.xbun);
                q.Param(QStringLiteral("nn"), loaded.path);
                q.Param(QStringLiteral("oo"), loaded.name);
                q.ExecSQL();
            }, kMsgSheetGone);
            // Commit reads the row again and counts the save as written when its remark and scale
            // equal the saved values.
            unit.Commit([&] {
                OpenMapSheet(exe, k, loaded.xbun);
                const bool written = !exe.Eof() && exe.AsString(QStringLiteral("remark")) == out.remark
                    && exe.AsInteger(QStringLiteral("xscale")) == out.xscale;
                exe.Close();
                return written ? TStoreOutcome::Written : TStoreOutcome::NotWritten;
            });
        }, StoreBusyText());
        return out;
    }

    // A new year: every file of the bundle moves into the new year folder under a fresh name.
    const std::vector<TMapAttachment> attachments = ReadMapAttachments(exe, k, loaded.xbun);
    // Every file's place is checked before anything is made or moved; the root and the
    // sheet's folder once for all of its files.
    const TPlaceChecks checks;
    // sources[0] is the front; attachment i is sources[i + 1].
    QStringList sources{MapStoredFile(saveDir, loaded.path, loaded.name)};
    for (const TMapAttachment& a : attachments)
        sources << MapStoredFile(saveDir, loaded.path, a.name);
    const QString folder = MapSheetFolder(k, edited.xdate, QString());
    // The year folder is made before the action starts.
    MakeStoreFolder(saveDir, folder);
    // holds asks the table, through MapRowNamesFile, whether a row names a given folder and file.
    const TRowHolds holds = [&k, &exe](const QString& f, const QString& n) { return MapRowNamesFile(exe, k, f, n); };
    RunStoreAction([&] {
        TStoreUnit unit(module->QuorDB, MapStoreAction(k, QStringLiteral("연도 수정")));
        // Each call builds the name anew from Now(), so each retry for a free name gets a new one.
        const auto front = [&k, nameMember](const QString&) { return MapFrontName(k, Now(), nameMember); };
        out.path = folder;
        out.name = unit.MoveToFreeName(sources[0], saveDir, folder,
                                       front(QString()), front, holds, saveDir);
        QStringList names;
        for (size_t i = 0; i < attachments.size(); ++i) {
            // Attachments are numbered from 2, in the order they were read.
            const int kNo = int(i) + 2;
            const auto name = [kNo, nameMember](const QString&) { return MapAttachmentName(Now(), kNo, nameMember); };
            names << unit.MoveToFreeName(sources[qsizetype(i) + 1], saveDir,
                                         folder, name(QString()), name, holds, saveDir);
        }
        // The file row, found by its old place, gets the new year, folder and front name.
        unit.Exec(exe, 1, [&](Query& q) {
            Start(q, {QStringLiteral("update %1 set xdate = :aa, xkind = :bb, xscale =:cc, doho = :dd, ").arg(k.fileTable),
                      QStringLiteral(" ltx = :ee, lty = :ff, rtx = :gg, rty = :hh, rbx = :ii, rby = :jj, "),
                      QStringLiteral(" lbx = :kk, lby = :ll, remark = :mm, path = :nn, name = :oo "),
                      QStringLiteral(" where xbun = :pp and path = :qq and name = :rr")});
            q.Param(QStringLiteral("aa"), out.xdate);
            q.Param(QStringLiteral("bb"), out.xkind);
            q.Param(QStringLiteral("cc"), out.xscale);
            q.Param(QStringLiteral("dd"), out.doho);
            BindCorners(q, out, {"ee", "ff", "gg", "hh", "ii", "jj", "kk", "ll"});
            q.Param(QStringLiteral("mm"), out.remark);
            q.Param(QStringLiteral("nn"), out.path);
            q.Param(QStringLiteral("oo"), out.name);
            q.Param(QStringLiteral("pp"), loaded.xbun);
            q.Param(QStringLiteral("qq"), loaded.path);
            q.Param(QStringLiteral("rr"), loaded.name);
            q.ExecSQL();
        }, kMsgSheetGone);
        // Each attachment row is renamed, found by its old name within the bundle.
        for (size_t i = 0; i < attachments.size(); ++i) {
            unit.Exec(exe, 1, [&](Query& q) {
                Start(q, {QStringLiteral("update %1 set name = :aa ").arg(k.extTable),
                          QStringLiteral(" where xbun = :bb and name = :cc")});
                q.Param(QStringLiteral("aa"), names[int(i)]);
                q.Param(QStringLiteral("bb"), loaded.xbun);
                q.Param(QStringLiteral("cc"), attachments[i].name);
                q.ExecSQL();
            }, kMsgAttachmentGone);
        }
        // The row at the new place, or at the old one when not committed (see the card's 수정).
        TStoreKey key = MapSheetKey(k, loaded.xbun, out.path, out.name);
        key.undone = MapSheetKey(k, loaded.xbun, loaded.path, loaded.name).where;
        unit.Commit(key);
    }, StoreBusyText());
    return out;
}

// ---- lots -----------------------------------------------------------------------------------

namespace {

// " where xbun = :<p0> and xcode = :<p1> and san = :<p2> and juso1 = :<p3> and juso2 = :<p4>
// and zimok = :<p5>" bound from a stored lot.
void WhereLot(Query& q, const TMapKindInfo& k, const TMapLot& lot, const QStringList& p)
{
    // The parameter names are passed in, so an update can use aa to ee in its set clause and ff to
    // kk here.
    q.AddLine(QStringLiteral(" where xbun = :%1 and xcode = :%2 and san = :%3 ").arg(p[0], p[1], p[2]));
    q.AddLine(QStringLiteral(" and juso1 = :%1 and juso2 = :%2 and zimok = :%3").arg(p[3], p[4], p[5]));
    q.Param(p[0], lot.xbun);
    q.Param(p[1], lot.xcode);
    q.Param(p[2], lot.san);
    // Lot numbers are bound through LotValue, so integer tables compare numbers and text tables
    // compare text.
    q.Param(p[3], LotValue(k, lot.juso1));
    q.Param(p[4], LotValue(k, lot.juso2));
    q.Param(p[5], lot.zimok);
}

} // namespace

bool MapLotOnSheet(Query& q, const TMapKindInfo& k, const TMapLot& lot)
{
    Start(q, {QStringLiteral("select * from %1 ").arg(k.lotTable)});
    // A match needs all six fields to be equal, 목 included.
    WhereLot(q, k, lot, {"aa", "bb", "cc", "dd", "ee", "ff"});
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

void AddMapLotToSheet(Query& exe, const TMapKindInfo& k, const TMapLot& lot)
{
    RunRowWrite([&] { InsertMapLot(exe, k, lot); }, StoreBusyText());
    // Any result other than one inserted row is reported as the lot being gone.
    if (exe.RowsAffected() != 1)
        throw Error(kMsgLotGone);
}

void UpdateMapLotOnSheet(Query& exe, const TMapKindInfo& k, const TMapLot& stored,
                         const TMapLot& edited)
{
    Start(exe, {QStringLiteral("update %1 ").arg(k.lotTable),
                QStringLiteral(" set xcode = :aa, san = :bb, juso1 = :cc, juso2 = :dd, zimok = :ee ")});
    exe.Param(QStringLiteral("aa"), edited.xcode);
    exe.Param(QStringLiteral("bb"), edited.san);
    exe.Param(QStringLiteral("cc"), LotValue(k, edited.juso1));
    exe.Param(QStringLiteral("dd"), LotValue(k, edited.juso2));
    exe.Param(QStringLiteral("ee"), edited.zimok);
    // The set clause takes the edited lot, and the where clause matches the stored one exactly; no
    // matched row means the lot was changed or removed meanwhile.
    WhereLot(exe, k, stored, {"ff", "gg", "hh", "ii", "jj", "kk"});
    RunRowWrite([&] { exe.ExecSQL(); }, StoreBusyText());
    if (exe.RowsAffected() == 0)
        throw Error(kMsgLotGone);
}

int DeleteMapLotFromSheet(Query& exe, const TMapKindInfo& k, const TMapLot& stored)
{
    // The last lot goes only with its sheet: a sheet always has a lot.
    Start(exe, {QStringLiteral("select count(*) as n from %1 ").arg(k.lotTable)});
    WhereLot(exe, k, stored, {"aa", "bb", "cc", "dd", "ee", "ff"});
    exe.Open();
    // matching counts the rows equal to the stored lot in all six fields, so duplicates are
    // counted together.
    const int matching = exe.AsInteger(QStringLiteral("n"));
    exe.Close();
    if (matching == 0)
        throw Error(kMsgLotGone);
    // The delete is refused when it would empty the sheet. With 3 lots and 1 matching it goes
    // ahead; with 2 identical lots, both matching, it is refused.
    if (MapLotCount(exe, k, stored.xbun) <= matching)
        throw Error(QStringLiteral("한개 이상의 지번은 존재해야 합니다! %1를 선택하여 다시 입력하십시오.").arg(SheetWord(k)));
    RunStoreAction([&] {
        TStoreUnit unit(module->QuorDB);
        unit.Exec(exe, matching, [&](Query& q) {
            Start(q, {QStringLiteral("delete from %1 ").arg(k.lotTable)});
            WhereLot(q, k, stored, {"aa", "bb", "cc", "dd", "ee", "ff"});
            q.ExecSQL();
        }, kMsgLotGone);
        unit.Commit([&] {
            // The delete counts as written once no row equal to the lot is left.
            return MapLotOnSheet(exe, k, stored) ? TStoreOutcome::NotWritten : TStoreOutcome::Written;
        });
    }, StoreBusyText());
    // Returns how many rows the delete removed.
    return matching;
}

int MoveMapLotsToVillage(Query& exe, const TMapKindInfo& k, int xbun, const QString& xcode)
{
    // Every lot of the sheet moves, whatever village it had before.
    Start(exe, {QStringLiteral("update %1 ").arg(k.lotTable), QStringLiteral(" set xcode = :aa "),
                QStringLiteral(" where xbun = :bb")});
    exe.Param(QStringLiteral("aa"), xcode);
    exe.Param(QStringLiteral("bb"), xbun);
    RunRowWrite([&] { exe.ExecSQL(); }, StoreBusyText());
    if (exe.RowsAffected() == 0)
        throw Error(kMsgLotGone);
    // Returns the number of lot rows changed.
    return exe.RowsAffected();
}

// ---- attachments ----------------------------------------------------------------------------


QString AddMapAttachmentFile(const TMapKindInfo& k, const QString& saveDir, const TSheetInfo& bundle,
                             int kind, const QString& source, int nameMember, Query& exe)
{
    // Kinds without attachments refuse, naming the kind's section.
    if (!k.hasAttachments)
        throw Error(QStringLiteral("%1 has no attachments").arg(k.section));
    // Kind codes run from 0 to 2.
    if (kind < 0 || kind > 2)
        throw Error(QStringLiteral("첨부 서류 종류를 선택하십시오!"));
    const TRowHolds holds = [&k, &exe](const QString& f, const QString& n) { return MapRowNamesFile(exe, k, f, n); };
    // These checks run before anything moves: the scan source, the file's presence, whether the
    // file is already stored, and the sheet row.
    CheckScanSources({source});
    if (!FileExists(source))
        throw Error(QStringLiteral("등록할 파일을 찾을 수 없습니다! 확인하십시오.\n%1").arg(NativePath(source)));
    if (StoredFileHeld(saveDir, source, holds))
        throw Error(QStringLiteral("이미 등록된 도면입니다! 확인하십시오.\n%1").arg(NativePath(source)));
    if (!SheetStillAt(exe, k, bundle))
        throw Error(kMsgSheetGone);
    // The new attachment's number is the count of existing ones plus 2, so 2 attachments give 4.
    const int kNo = int(ReadMapAttachments(exe, k, bundle.xbun).size()) + 2;

    QString stored;
    RunStoreAction([&] {
        TStoreUnit unit(module->QuorDB, MapStoreAction(k, QStringLiteral("첨부 등록")));
        const auto name = [kNo, nameMember](const QString&) { return MapAttachmentName(Now(), kNo, nameMember); };
        // The file moves into the bundle's folder under a free name. The row is inserted with that
        // name, and the commit key checks it.
        stored = unit.MoveToFreeName(source, saveDir, bundle.path, name(QString()), name, holds);
        unit.Exec(exe, 1, [&](Query& q) { InsertMapAttachment(q, k, {bundle.xbun, kind, stored}); });
        unit.Commit(MapAttachmentKey(k, {bundle.xbun, kind, stored}, bundle.path));
    }, StoreBusyText());
    return stored;
}

void ChangeMapAttachmentKind(Query& exe, const TMapKindInfo& k, const TMapAttachment& stored,
                             int newKind)
{
    if (newKind < 0 || newKind > 2)
        throw Error(QStringLiteral("첨부 서류 종류를 선택하십시오!"));
    Start(exe, {QStringLiteral("update %1 set kind = :aa ").arg(k.extTable),
                QStringLiteral(" where xbun = :bb and kind = :cc and name = :dd")});
    exe.Param(QStringLiteral("aa"), newKind);
    exe.Param(QStringLiteral("bb"), stored.xbun);
    exe.Param(QStringLiteral("cc"), stored.kind);
    exe.Param(QStringLiteral("dd"), stored.name);
    RunRowWrite([&] { exe.ExecSQL(); }, StoreBusyText());
    if (exe.RowsAffected() == 0)
        throw Error(kMsgAttachmentGone);
}

// ---- removal --------------------------------------------------------------------------------

QString MapRestoreName(const QString& storedName, int n)
{
    // An n of 1 or less uses the one-argument name.
    if (n <= 1)
        return MapRestoreName(storedName);
    const qsizetype dot = storedName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? storedName : storedName.left(dot);
    const QString ext = dot < 0 ? QString() : storedName.mid(dot);
    // Example: "a.b.tif" with 3 gives "re_a.b_3.tif", because the stem ends at the last dot. A
    // name without a dot gets no extension.
    return QStringLiteral("re_") + stem + QLatin1Char('_') + QString::number(n) + ext;
}

namespace {

// Moves a stored file (below saveDir) to the restore folder under the first free "re_" name.
QString MoveToRestore(TStoreUnit& unit, const QString& from, const QString& saveDir, const QString& reDir,
                      const QString& name)
{
    // The counter lives in a shared_ptr, so every copy of the lambda steps the same count: the
    // first try uses 1, and the retries use 2, 3 and onward.
    auto n = std::make_shared<int>(1);
    const QString used = unit.MoveToFreeName(from, reDir, QString(), MapRestoreName(name, 1),
                                             [name, n](const QString&) { return MapRestoreName(name, ++*n); },
                                             TRowHolds(), saveDir);
    // Returns the full path of the file in the restore folder.
    return StoreFile(reDir, used);
}

void CheckSourcesThere(const QStringList& files, const TMapKindInfo& k)
{
    // The first missing file stops the removal, naming the kind's word and the file's path.
    for (const QString& f : files)
        if (!FileExists(f))
            throw Error(QStringLiteral("%1할 파일을 찾을 수 없습니다! 확인하십시오.\n%2").arg(SheetWord(k), f));
}

} // namespace

QStringList RemoveMapSheet(const TMapKindInfo& k, const QString& saveDir, const QString& reDir,
                           const TSheetInfo& loaded, Query& exe)
{
    // A sheet moved or removed since loading is refused before any file is touched.
    if (!SheetStillAt(exe, k, loaded))
        throw Error(QStringLiteral("%1할 도면이 없습니다! 다시 검색하십시오.").arg(SheetWord(k)));
    // The attachments come from the table: a list that failed to load must not leave any behind.
    const std::vector<TMapAttachment> attachments = ReadMapAttachments(exe, k, loaded.xbun);
    // The lot count is read before the action.
    const int lots = MapLotCount(exe, k, loaded.xbun);
    QStringList sources{MapStoredFile(saveDir, loaded.path, loaded.name)};
    for (const TMapAttachment& a : attachments)
        sources << MapStoredFile(saveDir, loaded.path, a.name);
    // Every file must exist before the first one is moved.
    CheckSourcesThere(sources, k);

    QStringList written;
    RunStoreAction([&] {
        // The list is emptied at each run of the action, so it holds only the moves of that run.
        written.clear();
        TStoreUnit unit(module->QuorDB, MapStoreAction(k, QStringLiteral("한 묶음 ") + SheetWord(k)));
        written << MoveToRestore(unit, sources[0], saveDir, reDir, loaded.name);
        for (size_t i = 0; i < attachments.size(); ++i)
            written << MoveToRestore(unit, sources[int(i) + 1], saveDir, reDir, attachments[i].name);
        // Attachment rows are deleted only for kinds that have them.
        if (k.hasAttachments)
            unit.Exec(exe, int(attachments.size()), [&](Query& q) {
                Start(q, {QStringLiteral("delete from %1 ").arg(k.extTable), QStringLiteral(" where xbun = :bb")});
                q.Param(QStringLiteral("bb"), loaded.xbun);
                q.ExecSQL();
            });
        // Lot rows are deleted before the sheet row.
        unit.Exec(exe, lots, [&](Query& q) {
            Start(q, {QStringLiteral("delete from %1 ").arg(k.lotTable), QStringLiteral(" where xbun = :bb")});
            q.Param(QStringLiteral("bb"), loaded.xbun);
            q.ExecSQL();
        });
        unit.Exec(exe, 1, [&](Query& q) {
            Start(q, {QStringLiteral("delete from %1 ").arg(k.fileTable), QStringLiteral(" where xbun = :aa")});
            q.Param(QStringLiteral("aa"), loaded.xbun);
            q.ExecSQL();
        }, QStringLiteral("%1할 도면이 없습니다! 다시 검색하십시오.").arg(SheetWord(k)));
        TStoreKey gone{k.fileTable, {{QStringLiteral("xbun"), loaded.xbun}}};
        // The commit looks up the sheet row by xbun with committedWhenFound cleared, since the row
        // is meant to be gone.
        gone.committedWhenFound = false;
        unit.Commit(gone);
    }, StoreBusyText());
    return written;
}

QString RemoveMapAttachment(const TMapKindInfo& k, const QString& saveDir, const QString& reDir,
                            const TSheetInfo& bundle, const TMapAttachment& stored, Query& exe)
{
    // The bundle row must still name the loaded folder and front name.
    if (!SheetStillAt(exe, k, bundle))
        throw Error(kMsgSheetGone);
    // The attachment is stored in the bundle's folder.
    const QString source = MapStoredFile(saveDir, bundle.path, stored.name);
    CheckSourcesThere({source}, k);
    QString written;
    RunStoreAction([&] {
        TStoreUnit unit(module->QuorDB, MapStoreAction(k, QStringLiteral("첨부 ") + SheetWord(k)));
        written = MoveToRestore(unit, source, saveDir, reDir, stored.name);
        // The row is matched by xbun, kind and name.
        unit.Exec(exe, 1, [&](Query& q) {
            Start(q, {QStringLiteral("delete from %1 ").arg(k.extTable),
                      QStringLiteral(" where xbun = :aa and kind = :bb and name = :cc")});
            q.Param(QStringLiteral("aa"), stored.xbun);
            q.Param(QStringLiteral("bb"), stored.kind);
            q.Param(QStringLiteral("cc"), stored.name);
            q.ExecSQL();
        }, kMsgAttachmentGone);
        // The commit key names the attachment row, which is meant to be gone.
        TStoreKey gone = MapAttachmentKey(k, stored, bundle.path);
        gone.committedWhenFound = false;
        unit.Commit(gone);
    }, StoreBusyText());
    return written;
}

} // namespace rz
