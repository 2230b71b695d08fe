/*
 * Builds the three kind descriptors once, as function-local statics, and hands every caller the
 * same reference, so the statements, file names and store keys below all take their tables and
 * columns from one place. Each statement helper resets a shared Query with Start, binds named
 * parameters, and then either runs it or opens it; the read functions close the query again after
 * reading. RegisterMapSheet ties these together. It checks the sources, moves the files into the
 * store folder under time-stamped names inside one store unit, writes the sheet row, reads it back
 * to learn its xbun, then writes the lot and attachment rows and commits with a sheet key.
 */
#include "sheets/mapfile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

#include "common/c8lib.h"
#include "core/module.h"
#include "core/scansource.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "core/imagestore.h"

namespace rz {

// ---- descriptors ----------------------------------------------------------------------------

namespace {

// Fills every field from the section and title. Table names follow the c_<section>file,
// c_<section>juso and c_<section>extfile pattern, so section "wd" gives c_wdfile, and every
// caption and question puts the title before or after a fixed phrase. The result is a kind with a
// year, a survey kind and attachments; MakeZi switches those off afterwards.
TMapKindInfo MakeBundleKind(TMapKind kind, const QString& section, const QString& title)
{
    TMapKindInfo k;
    k.kind = kind;
    k.section = section;
    k.title = title;
    k.fileTable = QStringLiteral("c_%1file").arg(section);
    k.lotTable = QStringLiteral("c_%1juso").arg(section);
    k.extTable = QStringLiteral("c_%1extfile").arg(section);
    k.pathColumn = QStringLiteral("path");
    k.nameColumn = QStringLiteral("name");
    k.hasYear = true;
    k.hasSurveyKind = true;
    k.hasAttachments = true;
    k.lotStorage = LotStorage::Text;
    k.lotLists = LotLists::ByCode;
    k.insertClass = QStringLiteral("T%1_insert").arg(section);
    k.insertCaption = title + QStringLiteral(" 등록");
    k.insertPanelCaption = title + QStringLiteral(" 정보 입력");
    k.registerQuestion = title + QStringLiteral(" 한 묶음을 등록합니다. 등록하겠습니까?");
    k.insertHelpTopic = QStringLiteral("3_14_h.htm");
    k.selectClass = QStringLiteral("T%1_select").arg(section);
    k.selectCaption = title + QStringLiteral(" 수정");
    k.resultCaption = QStringLiteral("검색된 ") + title;
    k.editPanelCaption = title + QStringLiteral(" 정보 수정");
    k.editQuestion = title + QStringLiteral(" 정보를 수정합니다. 수정하겠습니까?");
    k.pickFirstMessage = QStringLiteral("수정할 ") + title + QStringLiteral("를 먼저 선택하십시오!");
    k.restoreQuestion = QStringLiteral("선택한 ") + title + QStringLiteral(" 한 묶음을 복구하겠습니까?");
    k.selectHelpTopic = QStringLiteral("3_15_h.htm");
    k.viewClass = QStringLiteral("T%1_view").arg(section);
    k.viewCaption = title + QStringLiteral(" 조회");
    return k;
}

// Ck keeps every default of the bundle kind unchanged.
TMapKindInfo MakeCk()
{
    return MakeBundleKind(TMapKind::Ck, QStringLiteral("ck"), QStringLiteral("측량결과도"));
}

TMapKindInfo MakeWd()
{
    TMapKindInfo k = MakeBundleKind(TMapKind::Wd, QStringLiteral("wd"), QStringLiteral("세부측량원도"));
    k.insertDropDownRows = 0;   // the wd register window keeps the lists' default height
    return k;
}

// Zi starts from the bundle defaults and then clears what it lacks. The empty extTable and
// hasAttachments false make the attachment functions below refuse or return nothing. The fpath and
// fname columns replace path and name in every statement that reads pathColumn or nameColumn.
TMapKindInfo MakeZi()
{
    TMapKindInfo k = MakeBundleKind(TMapKind::Zi, QStringLiteral("zi"), QStringLiteral("지적(임야)도"));
    k.extTable.clear();
    k.pathColumn = QStringLiteral("fpath");
    k.nameColumn = QStringLiteral("fname");
    k.hasYear = false;
    k.hasSurveyKind = false;
    k.hasAttachments = false;
    k.lotStorage = LotStorage::Integer;
    k.lotLists = LotLists::ByName;
    k.insertHelpTopic.clear();
    k.restoreQuestion = QStringLiteral("선택한 지적(임야)도 한 묶음을 삭제하겠습니까?");
    return k;
}

} // namespace

// Each descriptor is built on the first call and lives until the program ends, so the returned
// reference stays valid inside closures such as those made in RegisterMapStoreRows. Any value
// other than Wd or Zi falls through to ck.
const TMapKindInfo& MapKindInfo(TMapKind kind)
{
    static const TMapKindInfo ck = MakeCk();
    static const TMapKindInfo wd = MakeWd();
    static const TMapKindInfo zi = MakeZi();
    switch (kind) {
    case TMapKind::Wd: return wd;
    case TMapKind::Zi: return zi;
    default: return ck;
    }
}

std::optional<TMapKind> MapKindOfSection(const QString& section)
{
    // Compares against each descriptor's section ignoring case, so both "CK" and "ck" give
    // TMapKind::Ck.
    for (TMapKind k : {TMapKind::Ck, TMapKind::Wd, TMapKind::Zi})
        if (MapKindInfo(k).section.compare(section, Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

const QStringList& MapScaleTexts()
{
    // Built once from GetScaleText for indexes 0 through 7. That gives eight items, and each
    // item's position equals the xscale stored in a row.
    static const QStringList texts = [] {
        QStringList t;
        for (int i = 0; i <= 7; ++i)
            t << GetScaleText(i);
        return t;
    }();
    return texts;
}

const QStringList& MapAttachmentKindTexts()
{
    static const QStringList texts = {QStringLiteral("뒷면"), QStringLiteral("첨부 도면"),
                                      QStringLiteral("첨부 서류")};
    return texts;
}

QString MapAttachmentKindText(int kind)
{
    const QStringList& t = MapAttachmentKindTexts();
    // Any kind outside 0..2, whether negative or 3 and above, gives an empty string instead of
    // failing.
    return kind >= 0 && kind < t.size() ? t[kind] : QString();
}

// ---- names and folders ----------------------------------------------------------------------

QString MapTimeStamp(const QDateTime& at)
{
    // Twelve digits from the two-digit year down to the second. Two names built within the same
    // second are therefore equal, which is why RegisterMapSheet builds a taken name again after a
    // pause.
    return at.toString(QStringLiteral("yyMMddHHmmss"));
}

QString MapSheetFolder(const TMapKindInfo& k, const QString& year, const QString& firstLotCode)
{
    // Ck and wd sheets file under the year text, and zi sheets under the first lot's village code,
    // so the code "12345" gives "12345\". The trailing backslash belongs to the folder exactly as
    // it is stored in the path column.
    return (k.hasYear ? year : firstLotCode) + QLatin1Char('\\');
}

QString MapFrontName(const TMapKindInfo& k, const QDateTime& at, int member)
{
    // With attachments, the front takes part number 1 so that attachments can use 2 and up. For
    // member 7, ck and wd get stamp + "_1_7.jpg" and zi gets stamp + "_7.jpg".
    return MapTimeStamp(at) + (k.hasAttachments ? QStringLiteral("_1_") : QStringLiteral("_"))
        + QString::number(member) + QStringLiteral(".jpg");
}

QString MapAttachmentName(const QDateTime& at, int k, int member)
{
    // k is the part number. RegisterMapSheet passes index + 2, so with member 7 the first
    // attachment becomes stamp + "_2_7.jpg" and never matches the front's "_1_" under the same
    // stamp.
    return MapTimeStamp(at) + QLatin1Char('_') + QString::number(k) + QLatin1Char('_')
        + QString::number(member) + QStringLiteral(".jpg");
}

QString MapRestoreName(const QString& storedName)
{
    return QStringLiteral("re_") + storedName;
}

QString MapStoredFile(const QString& root, const QString& folder, const QString& name)
{
    return StoredFilePath(root, folder, name);
}

// ---- statements -----------------------------------------------------------------------------

namespace {

// Every statement helper starts here. The query is closed and cleared before the new lines are
// added, so a Query reused across calls does not build on the previous statement.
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

QVariant LotNumber(const TMapKindInfo& k, const QString& text)
{
    // Zi stores lot numbers as integers: blank or space-only text becomes 0, and any other text
    // goes through StrToInt. Ck and wd bind the text unchanged, so an empty sub-number stays
    // empty.
    if (IntegerLots(k))
        return text.trimmed().isEmpty() ? 0 : StrToInt(text);
    return text;
}

} // namespace

void InsertMapSheet(Query& exe, const TMapKindInfo& k, const TSheetInfo& s)
{
    // The two branches differ in their columns, not only in names. Ck and wd carry xdate and xkind
    // and use path and name. Zi has neither and uses fpath and fname, and its column list puts lbx
    // and lby before rbx and rby.
    if (k.hasYear) {
        Start(exe, {QStringLiteral("insert into %1 (xdate, xkind, xscale, doho, ltx, lty, rtx, rty, rbx, rby, lbx, lby, remark, path, name, iuser, idate, itime) ").arg(k.fileTable),
                    QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff, :gg, :hh, :ii, :jj, :kk, :ll, :mm, :nn, :oo, :pp, :qq, :rr)")});
        // values and names are parallel arrays, and entry i binds :names[i] to values[i]. Adding a
        // column means extending both arrays and the loop bound together.
        const QVariant values[] = {s.xdate, s.xkind, s.xscale, s.doho, s.ltx, s.lty, s.rtx, s.rty,
                                   s.rbx, s.rby, s.lbx, s.lby, s.remark, s.path, s.name, s.iuser,
                                   s.idate, s.itime};
        static const char* const names[] = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii",
                                            "jj", "kk", "ll", "mm", "nn", "oo", "pp", "qq", "rr"};
        for (int i = 0; i < 18; ++i)
            exe.Param(QString::fromLatin1(names[i]), values[i]);
    } else {
        Start(exe, {QStringLiteral("insert into %1 (doho, xscale, ltx, lty, rtx, rty, lbx, lby, rbx, rby, remark, fpath, fname, iuser, idate, itime) ").arg(k.fileTable),
                    QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff, :gg, :hh, :ii, :jj, :kk, :ll, :mm, :nn, :oo, :pp)")});
        // Zi's doho is an integer column: a blank sheet number binds 0, and anything else goes
        // through StrToInt.
        const QVariant values[] = {s.doho.trimmed().isEmpty() ? 0 : StrToInt(s.doho), s.xscale,
                                   s.ltx, s.lty, s.rtx, s.rty, s.lbx, s.lby, s.rbx, s.rby,
                                   s.remark, s.path, s.name, s.iuser, s.idate, s.itime};
        static const char* const names[] = {"aa", "bb", "cc", "dd", "ee", "ff", "gg", "hh",
                                            "ii", "jj", "kk", "ll", "mm", "nn", "oo", "pp"};
        for (int i = 0; i < 16; ++i)
            exe.Param(QString::fromLatin1(names[i]), values[i]);
    }
    exe.ExecSQL();
}

// The insert returns no key, so the new row is found again by values the insert wrote. Ck and wd
// match year, kind, folder and name; zi matches folder, name and iuser. Every matching xbun is
// returned in read order, so the caller can require exactly one.
std::vector<int> ReadBackMapSheet(Query& q, const TMapKindInfo& k, const TSheetInfo& s)
{
    if (k.hasYear) {
        Start(q, {QStringLiteral("select * from %1 ").arg(k.fileTable),
                  QStringLiteral(" where xdate = :aa and xkind = :bb and path = :cc and name = :dd")});
        q.Param(QStringLiteral("aa"), s.xdate);
        q.Param(QStringLiteral("bb"), s.xkind);
        q.Param(QStringLiteral("cc"), s.path);
        q.Param(QStringLiteral("dd"), s.name);
    } else {
        Start(q, {QStringLiteral("select * from %1 ").arg(k.fileTable),
                  QStringLiteral(" where fpath = :aa and fname = :bb and iuser = :cc")});
        q.Param(QStringLiteral("aa"), s.path);
        q.Param(QStringLiteral("bb"), s.name);
        q.Param(QStringLiteral("cc"), s.iuser);
    }
    q.Open();
    std::vector<int> found;
    for (; !q.Eof(); q.Next())
        found.push_back(q.AsInteger(QStringLiteral("xbun")));
    q.Close();
    return found;
}

void InsertMapLot(Query& exe, const TMapKindInfo& k, const TMapLot& lot)
{
    Start(exe, {QStringLiteral("insert into %1 (xbun, xcode, san, juso1, juso2, zimok, xv, yv) ").arg(k.lotTable),
                QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff, :gg, :hh)")});
    exe.Param(QStringLiteral("aa"), lot.xbun);
    exe.Param(QStringLiteral("bb"), lot.xcode);
    exe.Param(QStringLiteral("cc"), lot.san);
    exe.Param(QStringLiteral("dd"), LotNumber(k, lot.juso1));
    exe.Param(QStringLiteral("ee"), LotNumber(k, lot.juso2));
    exe.Param(QStringLiteral("ff"), lot.zimok);
    exe.Param(QStringLiteral("gg"), lot.xv);
    exe.Param(QStringLiteral("hh"), lot.yv);
    exe.ExecSQL();
}

void InsertMapAttachment(Query& exe, const TMapKindInfo& k, const TMapAttachment& a)
{
    // Refuses before touching the query, because for zi extTable is empty and the statement would
    // name no table.
    if (!k.hasAttachments)
        throw Error(QStringLiteral("%1 has no attachments").arg(k.section));
    Start(exe, {QStringLiteral("insert into %1 (xbun, kind, name) values (:aa, :bb, :cc)").arg(k.extTable)});
    exe.Param(QStringLiteral("aa"), a.xbun);
    exe.Param(QStringLiteral("bb"), a.kind);
    exe.Param(QStringLiteral("cc"), a.name);
    exe.ExecSQL();
}

bool OpenMapSheet(Query& q, const TMapKindInfo& k, int xbun)
{
    // Leaves the query open on the found row so that ReadMapSheetRow can read it; closing it is up
    // to the caller.
    Start(q, {QStringLiteral("select * from %1 ").arg(k.fileTable), QStringLiteral(" where xbun = :aa")});
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    return !q.Eof();
}

TSheetInfo ReadMapSheetRow(const Query& q, const TMapKindInfo& k)
{
    TSheetInfo s;
    // Reads a column as a string by its Latin-1 field name.
    auto text = [&q](const char* f) { return q.AsString(QString::fromLatin1(f)); };
    s.xbun = q.AsInteger(QStringLiteral("xbun"));
    // xdate and xkind exist only in the ck and wd tables. For zi they keep the TSheetInfo
    // defaults, which are an empty year and kind 0.
    if (k.hasYear) {
        s.xdate = text("xdate");
        s.xkind = q.AsInteger(QStringLiteral("xkind"));
    }
    s.xscale = q.AsInteger(QStringLiteral("xscale"));
    s.doho = text("doho");
    s.ltx = text("ltx");
    s.lty = text("lty");
    s.rtx = text("rtx");
    s.rty = text("rty");
    s.rbx = text("rbx");
    s.rby = text("rby");
    s.lbx = text("lbx");
    s.lby = text("lby");
    s.remark = text("remark");
    // Folder and name are read through the descriptor's columns, so zi's fpath and fname land in
    // the same fields as ck's and wd's path and name.
    s.path = q.AsString(k.pathColumn);
    s.name = q.AsString(k.nameColumn);
    s.iuser = q.AsInteger(QStringLiteral("iuser"));
    s.idate = text("idate");
    s.itime = text("itime");
    return s;
}

TMapLot ReadMapLotRow(const Query& q)
{
    TMapLot l;
    l.xbun = q.AsInteger(QStringLiteral("xbun"));
    l.xcode = q.AsString(QStringLiteral("xcode"));
    l.san = q.AsInteger(QStringLiteral("san"));
    // Both numbers are read as strings, whatever the kind's lot storage is.
    l.juso1 = q.AsString(QStringLiteral("juso1"));
    l.juso2 = q.AsString(QStringLiteral("juso2"));
    l.zimok = q.AsString(QStringLiteral("zimok"));
    l.xv = q.AsInteger(QStringLiteral("xv"));
    l.yv = q.AsInteger(QStringLiteral("yv"));
    return l;
}

std::vector<TMapLot> ReadMapLots(Query& q, const TMapKindInfo& k, int xbun)
{
    Start(q, {QStringLiteral("select * from %1 ").arg(k.lotTable),
              QStringLiteral(" where xbun = :aa order by xcode, san, juso1, juso2, zimok")});
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    std::vector<TMapLot> lots;
    for (; !q.Eof(); q.Next())
        lots.push_back(ReadMapLotRow(q));
    q.Close();
    return lots;
}

int UpdateMapScale(Query& exe, const TMapKindInfo& k, int xbun, int scaleIndex)
{
    Start(exe, {QStringLiteral("update %1 set xscale =:aa ").arg(k.fileTable), QStringLiteral(" where xbun = :bb")});
    exe.Param(QStringLiteral("aa"), scaleIndex);
    exe.Param(QStringLiteral("bb"), xbun);
    exe.ExecSQL();
    // The caller can tell a missing xbun (0 rows) apart from a real change (1 row).
    return exe.RowsAffected();
}

std::vector<TMapAttachment> ReadMapAttachments(Query& q, const TMapKindInfo& k, int xbun)
{
    std::vector<TMapAttachment> out;
    // Zi returns an empty list without running any statement, since its extTable is empty.
    if (!k.hasAttachments)
        return out;
    Start(q, {QStringLiteral("select * from %1 ").arg(k.extTable),
              QStringLiteral(" where xbun = :aa order by kind")});
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    for (; !q.Eof(); q.Next())
        out.push_back({q.AsInteger(QStringLiteral("xbun")), q.AsInteger(QStringLiteral("kind")),
                       q.AsString(QStringLiteral("name"))});
    q.Close();
    return out;
}

// First looks for a sheet whose front is folder + name. Only when none matches and the kind has
// attachments does it join attachments to their sheets, matching the sheet's folder and the
// attachment's name. The join names f.path directly, which holds because only ck and wd reach it
// and both use the path column. The query is closed before either return.
bool MapRowNamesFile(Query& q, const TMapKindInfo& k, const QString& folder, const QString& name)
{
    Start(q, {QStringLiteral("select xbun from %1 ").arg(k.fileTable),
              QStringLiteral(" where %1 = :aa and %2 = :bb").arg(k.pathColumn, k.nameColumn)});
    q.Param(QStringLiteral("aa"), folder);
    q.Param(QStringLiteral("bb"), name);
    q.Open();
    bool found = !q.Eof();
    q.Close();
    if (found || !k.hasAttachments)
        return found;
    Start(q, {QStringLiteral("select e.xbun from %1 e, %2 f ").arg(k.extTable, k.fileTable),
              QStringLiteral(" where e.xbun = f.xbun and f.path = :aa and e.name = :bb")});
    q.Param(QStringLiteral("aa"), folder);
    q.Param(QStringLiteral("bb"), name);
    q.Open();
    found = !q.Eof();
    q.Close();
    return found;
}

// For each kind, registers a factory that makes its own Query on the connection it is handed and
// returns a closure over that query. The shared_ptr keeps the query alive for as long as the
// closure lives. Capturing k by reference holds because MapKindInfo returns static descriptors.
// For ck and wd, the attachment table's kind column is also registered as a changing key column.
void RegisterMapStoreRows()
{
    for (const TMapKind kind : {TMapKind::Ck, TMapKind::Wd, TMapKind::Zi}) {
        const TMapKindInfo& k = MapKindInfo(kind);
        RegisterStoreRows(k.section, [&k](Connection& conn) -> TRowHolds {
            const auto q = std::make_shared<Query>(conn);
            return [q, &k](const QString& folder, const QString& name) { return MapRowNamesFile(*q, k, folder, name); };
        });
        if (k.hasAttachments)
            RegisterChangingKeyColumns(k.extTable, {QStringLiteral("kind")});
    }
}

TStoreAction MapStoreAction(const TMapKindInfo& k, const QString& what)
{
    // The title and the action word joined by one space, so a ck registration reads "측량결과도 등록".
    return {k.section, k.title + QLatin1Char(' ') + what};
}

TStoreKey MapSheetKey(const TMapKindInfo& k, int xbun, const QString& folder, const QString& name)
{
    // Keys the sheet row by its folder and front name in the kind's own columns. An xbun of 0,
    // which RegisterMapSheet passes, leaves the number out of the where list.
    TStoreKey key{k.fileTable, {{k.pathColumn, folder}, {k.nameColumn, name}}};
    if (xbun != 0)
        key.where.emplace_back(QStringLiteral("xbun"), xbun);
    return key;
}

// An attachment's row by its sheet and its file: another client may change its kind. Its row
// holds the name alone, and another client's move of the sheet to another year renames the
// sheet's attachments with that second's time stamp, so a row of the sheet may take the name
// in the new folder: the key holds the sheet at the folder too.
TStoreKey MapAttachmentKey(const TMapKindInfo& k, const TMapAttachment& a, const QString& folder)
{
    TStoreKey key{k.extTable, {{QStringLiteral("xbun"), a.xbun}, {QStringLiteral("name"), a.name}}};
    key.withTable = k.fileTable;
    key.with = {{QStringLiteral("xbun"), a.xbun}, {k.pathColumn, folder}};
    return key;
}

// ---- registration ---------------------------------------------------------------------------

TMapRegistered RegisterMapSheet(const TMapKindInfo& k, const QString& saveDir,
                                const TMapRegistration& r, Query& exe)
{
    // Checked before any file is touched. Every kind needs a lot, and the folder of a zi sheet
    // comes from the first lot.
    if (r.lots.empty())
        throw Error(QStringLiteral("하나 이상의 지번이 마킹되어야 합니다! 확인하십시오."));
    if (!k.hasAttachments && !r.attachments.empty())
        throw Error(QStringLiteral("%1 has no attachments").arg(k.section));

    // Handed to the store, which uses it to count a source or candidate name as taken when a row
    // of this kind names it. The checks run on exe, the same query the inserts later use.
    const TRowHolds holds = [&k, &exe](const QString& folder, const QString& name) {
        return MapRowNamesFile(exe, k, folder, name);
    };
    // A scanning folder inside the store lists stored files: moving one would leave its row
    // pointing at nothing.
    QStringList sources{r.frontSource};
    // The front comes first in sources and the attachments follow in list order, which is the same
    // order they are moved in.
    for (const auto& a : r.attachments)
        sources << a.source;
    CheckScanSources(sources);
    // Every source must exist and must not be a stored file named by a row of this kind. The first
    // failure raises with the native path, before any folder is made.
    for (const QString& source : sources) {
        if (!FileExists(source))
            throw Error(QStringLiteral("등록할 파일을 찾을 수 없습니다! 확인하십시오.\n%1").arg(NativePath(source)));
        if (StoredFileHeld(saveDir, source, holds))
            throw Error(QStringLiteral("이미 등록된 도면입니다! 확인하십시오.\n%1").arg(NativePath(source)));
    }

    TMapRegistered out;
    // r.lots was checked to be non-empty above, so front() is defined here.
    out.folder = MapSheetFolder(k, r.sheet.xdate, r.lots.front().xcode);
    MakeStoreFolder(saveDir, out.folder);

    RunStoreAction([&] {
        // The list is cleared first, so every run of this body starts from an empty list of names.
        out.attachmentNames.clear();
        TStoreUnit unit(module->QuorDB, MapStoreAction(k, QStringLiteral("등록")));
        unit.Takes(sources);
        // Files first: a row is written only for a file that lies in the store. The stamp changes
        // only with the clock's second, so a taken name is built again after the unit's pause.
        const int member = r.nameMember;
        // The builder reads Now() on every call, so a name built again after a taken one gets a
        // later stamp. The first candidate comes from calling it with an empty string.
        const auto front = [&k, member](const QString&) { return MapFrontName(k, Now(), member); };
        out.frontName = unit.MoveToFreeName(r.frontSource, saveDir, out.folder, front(QString()), front, holds);
        for (size_t i = 0; i < r.attachments.size(); ++i) {
            // Part numbers start at 2 because the front takes 1: the first attachment is _2_, the
            // second _3_.
            const int kNo = int(i) + 2;
            const auto name = [kNo, member](const QString&) { return MapAttachmentName(Now(), kNo, member); };
            out.attachmentNames << unit.MoveToFreeName(r.attachments[i].source, saveDir, out.folder,
                                                       name(QString()), name, holds);
        }

        // A copy of the handed sheet that gets the store folder and front name, the row member as
        // iuser, and the current date as "yyyyMMdd" and time as "HHmm".
        TSheetInfo sheet = r.sheet;
        sheet.path = out.folder;
        sheet.name = out.frontName;
        sheet.iuser = r.rowMember;
        const QDateTime now = Now();
        sheet.idate = now.toString(QStringLiteral("yyyyMMdd"));
        sheet.itime = now.toString(QStringLiteral("HHmm"));

        unit.Exec(exe, 1, [&](Query& q) { InsertMapSheet(q, k, sheet); });
        // The read-back must find exactly one row. Zero means the new row was not found, and more
        // than one means another row matches the same values. Either way the unit is aborted with
        // a message.
        const std::vector<int> found = ReadBackMapSheet(exe, k, sheet);
        if (found.size() != 1)
            throw Error(unit.Abort(QStringLiteral("데이터 베이스 오류입니다! 당담자와 상의하십시오.")));
        out.xbun = found.front();
        // Each lot is copied per iteration so the new xbun can be set without touching r.
        for (TMapLot lot : r.lots) {
            lot.xbun = out.xbun;
            unit.Exec(exe, 1, [&](Query& q) { InsertMapLot(q, k, lot); });
        }
        for (size_t i = 0; i < r.attachments.size(); ++i) {
            // Names come from attachmentNames by the same index, since both lists follow the order
            // of r.attachments.
            const TMapAttachment a{out.xbun, r.attachments[i].kind, out.attachmentNames[int(i)]};
            unit.Exec(exe, 1, [&](Query& q) { InsertMapAttachment(q, k, a); });
        }
        // Commits with the new sheet's folder and front name. xbun 0 leaves the number out of the
        // key.
        unit.Commit(MapSheetKey(k, 0, out.folder, out.frontName));
    }, StoreBusyText());
    return out;
}

} // namespace rz
