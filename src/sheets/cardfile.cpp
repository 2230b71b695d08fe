#include "sheets/cardfile.h"

#include <QDir>
#include <QFileInfo>

#include "core/module.h"
#include "core/scansource.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {

const TStoreTable kCardTable{QStringLiteral("c_cardfile"), QStringLiteral("path"),
                             QStringLiteral("name")};

// The time-stamped names of modification and restore: a new time and new numbers each time.
TNextName FreshNames(const QString& prefix, const TCardRandom& random)
{
    return [prefix, random](const QString&) {
        const int r1 = random();
        const int r2 = random();
        return prefix + CardTimeName(Now(), r1, r2);
    };
}

// The folder and name of row xbun, or false when the row is gone. With lock (inside a unit)
// the row is held to the unit's end: on PostgreSQL a second client's 수정 or 복구 of the face
// waits here until the first has committed and then reads the row the first left; on SQLite
// the unit's transaction holds the write lock since it began.
bool ReadCardPlace(Query& q, int xbun, QString& folder, QString& name, bool lock = false)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select path, name from c_cardfile "));
    q.AddLine(QStringLiteral(" where xbun = :aa"));
    if (lock && q.connection().IsPostgres())
        q.AddLine(QStringLiteral(" for update"));
    q.Param(QStringLiteral("aa"), xbun);
    q.Open(1);
    const bool found = !q.Eof();
    if (found) {
        folder = q.AsString(QStringLiteral("path"));
        name = q.AsString(QStringLiteral("name"));
    }
    q.Close();
    return found;
}

// True when row xbun still names folder + name. Another client may have modified or restored
// the face since the search, and a later registration may have put another face under its old
// name: acting then would move that other face.
bool CardRowStillAt(Query& q, int xbun, const QString& folder, const QString& name)
{
    QString f, n;
    return ReadCardPlace(q, xbun, f, n, true) && f == folder && n == name;
}

// The key of a face's row: its place, and its number when known (0: a new row).
TStoreKey CardKey(const QString& folder, const QString& name, int xbun = 0)
{
    TStoreKey key{QStringLiteral("c_cardfile"), {{QStringLiteral("path"), folder}, {QStringLiteral("name"), name}}};
    if (xbun != 0)
        key.where.emplace_back(QStringLiteral("xbun"), xbun);
    return key;
}

// A stored path as the grid holds it (path + name), split at its last backslash.
void SplitStoredPath(const QString& storedPath, QString& folder, QString& name)
{
    const qsizetype slash = storedPath.lastIndexOf(QLatin1Char('\\'));
    folder = storedPath.left(slash + 1);
    name = storedPath.mid(slash + 1);
}

} // namespace

TJuso3Rule CardJuso3Rule(const QString& name3)
{
    if (name3 == kGubun3Building)
        return TJuso3Rule::Required;
    if (name3 == kGubun3ShareList || name3 == kGubun3ForestShareList)
        return TJuso3Rule::Optional;
    return TJuso3Rule::MustBeEmpty;
}

QString CardSubNumber(const QString& juso2)
{
    return juso2 == QLatin1String("0") || juso2.isNull() ? QStringLiteral("") : juso2;
}

QString CardRegisterFolder(const QString& xcode, int code3)
{
    return xcode + QLatin1Char('\\') + QString::number(code3) + QLatin1Char('\\');
}

QString CardRegisterName(const QString& xcode, const QString& juso1, const QString& juso2,
                         const QString& faceText)
{
    return xcode + ZeroPad(juso1, 4) + ZeroPad(juso2, 4)
        + (faceText == kFaceFront ? QStringLiteral("01.jpg") : QStringLiteral("02.jpg"));
}

QString CardModifyFolder(const QString& xcode, int code3)
{
    return xcode.left(3) + QLatin1Char('\\') + QString::number(code3) + QLatin1Char('\\');
}

QString CardTimeName(const QDateTime& at, int r1, int r2)
{
    return at.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(r1) + QString::number(r2)
        + QStringLiteral(".jpg");
}

QString CardRestoreName(const QDateTime& at, int r1, int r2)
{
    return QStringLiteral("re_") + CardTimeName(at, r1, r2);
}

TCardRandom DefaultCardRandom()
{
    return [] { return RandomNonZero(100); };
}

// ---- Statements ---------------------------------------------------------------------------

namespace {

// :aa .. :hh of the insert and the update: the row's columns from xcode to name.
void BindCardColumns(Query& exe, const TCardFace& face)
{
    exe.Param(QStringLiteral("aa"), face.xcode);
    exe.Param(QStringLiteral("bb"), face.gubun);
    exe.Param(QStringLiteral("cc"), face.juso1);
    exe.Param(QStringLiteral("dd"), face.juso2);
    exe.Param(QStringLiteral("ee"), face.juso3);
    exe.Param(QStringLiteral("ff"), face.frck);
    exe.Param(QStringLiteral("gg"), face.path);
    exe.Param(QStringLiteral("hh"), face.name);
}

} // namespace

void InsertCardRow(Query& exe, const TCardFace& face)
{
    exe.Close();
    exe.Clear();
    exe.AddLine(QStringLiteral("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) "));
    exe.AddLine(QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff, :gg, :hh)"));
    BindCardColumns(exe, face);
    exe.ExecSQL();
}

void UpdateCardRow(Query& exe, const TCardFace& face, const QString& readPath,
                   const QString& readName)
{
    exe.Close();
    exe.Clear();
    exe.AddLine(QStringLiteral("update c_cardfile set xcode = :aa, gubun = :bb, "));
    exe.AddLine(QStringLiteral(" juso1 = :cc, juso2 = :dd, juso3 = :ee, frck = :ff, path = :gg, name = :hh "));
    exe.AddLine(QStringLiteral(" where xbun = :ii and path = :jj and name = :kk"));
    BindCardColumns(exe, face);
    exe.Param(QStringLiteral("ii"), face.xbun);
    exe.Param(QStringLiteral("jj"), readPath);
    exe.Param(QStringLiteral("kk"), readName);
    exe.ExecSQL();
}

void DeleteCardRow(Query& exe, int xbun, const QString& readPath, const QString& readName)
{
    exe.Close();
    exe.Clear();
    exe.AddLine(QStringLiteral("delete from c_cardfile "));
    exe.AddLine(QStringLiteral(" where xbun = :aa and path = :bb and name = :cc"));
    exe.Param(QStringLiteral("aa"), xbun);
    exe.Param(QStringLiteral("bb"), readPath);
    exe.Param(QStringLiteral("cc"), readName);
    exe.ExecSQL();
}

void OpenCardSearch(Query& q, const QString& xcode, const QString& juso1, const QString& juso2,
                    const QString& prefix)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_cardfile "));
    q.AddLine(QStringLiteral(" where xcode = :aa "));
    q.AddLine(QStringLiteral(" and juso1 = :bb "));
    q.AddLine(QStringLiteral(" and juso2 = :cc "));
    if (!prefix.isEmpty()) {
        q.AddLine(QStringLiteral(" and juso3 Like :dd "));
        q.AddLine(QStringLiteral(" order by juso3, frck"));
    } else {
        q.AddLine(QStringLiteral(" order by gubun, frck"));
    }
    q.Param(QStringLiteral("aa"), xcode);
    q.Param(QStringLiteral("bb"), juso1);
    q.Param(QStringLiteral("cc"), juso2);
    if (!prefix.isEmpty())
        q.Param(QStringLiteral("dd"), prefix + QLatin1Char('%'));
    q.Open();
}

TCardFace ReadCardFace(const Query& q)
{
    TCardFace f;
    f.xbun = q.AsInteger(QStringLiteral("xbun"));
    f.xcode = q.AsString(QStringLiteral("xcode"));
    f.gubun = q.AsInteger(QStringLiteral("gubun"));
    f.juso1 = q.AsString(QStringLiteral("juso1"));
    f.juso2 = q.AsString(QStringLiteral("juso2"));
    f.juso3 = q.AsString(QStringLiteral("juso3"));
    f.frck = q.AsInteger(QStringLiteral("frck"));
    f.path = q.AsString(QStringLiteral("path"));
    f.name = q.AsString(QStringLiteral("name"));
    return f;
}

namespace {

int NumberOf(const QString& digits)
{
    return digits.isEmpty() ? 0 : StrToInt(digits);
}

// A lot number column as an integer; an empty sub-number is 0 (no engine casts an empty text).
// The same expressions are indexed with the village code (ix_cardfile_lotnum), so that the
// steps below read the lots in order and stop at the first.
const QString kMain = QStringLiteral("CAST(COALESCE(NULLIF(juso1, ''), '0') AS INTEGER)");
const QString kSub = QStringLiteral("CAST(COALESCE(NULLIF(juso2, ''), '0') AS INTEGER)");

// Runs the statement on q for its first row only: the engines that know LIMIT are told so,
// and the module stops reading after one row on every engine.
bool OpenFirst(Query& q)
{
    if (q.connection().IsSqlite() || q.connection().IsPostgres())
        q.AddLine(QStringLiteral(" limit 1"));
    q.Open(1);
    return !q.Eof();
}

// One step of the lot arrows on the lots of a village, select list `columns`:
// sameMain: the same main number with a higher (up) or lower (down) sub-number; else a higher
// or lower main number. Parameters as the statements name them: the compared number (bound as
// an integer), then :aa the village, the main number as text when sameMain, the prefix last.
bool OpenLotStep(Query& q, const QString& columns, bool sameMain, bool up, const QString& xcode,
                 const QString& juso1, const QString& juso2, const QString& prefix)
{
    const QString numberParam = sameMain ? QStringLiteral("cc") : QStringLiteral("bb");
    const QString prefixParam = sameMain ? QStringLiteral("dd") : QStringLiteral("cc");
    const QString number = sameMain ? kSub : kMain;
    const QString desc = up ? QString() : QStringLiteral(" desc");
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select %1 from c_cardfile ").arg(columns));
    q.AddLine(QStringLiteral(" where %1 %2 :%3 ").arg(number, up ? QStringLiteral(">") : QStringLiteral("<"), numberParam));
    q.AddLine(sameMain ? QStringLiteral(" and xcode = :aa and juso1 = :bb ") : QStringLiteral(" and xcode = :aa "));
    if (!prefix.isEmpty())
        q.AddLine(QStringLiteral(" and juso3 Like :%1 ").arg(prefixParam));
    if (sameMain)
        q.AddLine(QStringLiteral(" order by %1%2").arg(kSub, desc));
    else
        q.AddLine(QStringLiteral(" order by %1%3, %2%3").arg(kMain, kSub, desc));
    q.Param(numberParam, NumberOf(sameMain ? juso2 : juso1));
    q.Param(QStringLiteral("aa"), xcode);
    if (sameMain)
        q.Param(QStringLiteral("bb"), juso1);
    if (!prefix.isEmpty())
        q.Param(prefixParam, prefix + QLatin1Char('%'));
    return OpenFirst(q);
}

} // namespace

bool FindViewNeighbour(Query& q, bool up, const QString& xcode, const QString& juso1,
                       const QString& juso2, const QString& prefix, QString& foundJuso1,
                       QString& foundJuso2)
{
    const QString columns = QStringLiteral("juso1, juso2");
    if (!OpenLotStep(q, columns, true, up, xcode, juso1, juso2, prefix)
        && !OpenLotStep(q, columns, false, up, xcode, juso1, juso2, prefix))
        return false;
    q.First();
    foundJuso1 = q.AsString(QStringLiteral("juso1"));
    foundJuso2 = q.AsString(QStringLiteral("juso2"));
    return true;
}

bool FindSelectNeighbour(Query& q, bool up, const QString& xcode, const QString& juso1,
                         const QString& juso2, const QString& prefix, QString& foundJuso1,
                         QString& foundJuso2)
{
    if (up)
        return FindViewNeighbour(q, true, xcode, juso1, juso2, prefix, foundJuso1, foundJuso2);

    // The lots at or below the main number from the highest down, the first that is a lower
    // lot: a lower main number, or the same main number with a lower sub-number.
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select juso1, juso2 from c_cardfile "));
    q.AddLine(QStringLiteral(" where xcode = :aa "));
    q.AddLine(QStringLiteral(" and (%1 < :bb or (%1 = :cc and %2 < :dd)) ").arg(kMain, kSub));
    if (!prefix.isEmpty())
        q.AddLine(QStringLiteral(" and juso3 Like :ee "));
    q.AddLine(QStringLiteral(" order by %1 desc, %2 desc").arg(kMain, kSub));
    q.Param(QStringLiteral("aa"), xcode);
    q.Param(QStringLiteral("bb"), NumberOf(juso1));
    q.Param(QStringLiteral("cc"), NumberOf(juso1));
    q.Param(QStringLiteral("dd"), NumberOf(juso2));
    if (!prefix.isEmpty())
        q.Param(QStringLiteral("ee"), prefix + QLatin1Char('%'));
    if (!OpenFirst(q))
        return false;
    foundJuso1 = q.AsString(QStringLiteral("juso1"));
    foundJuso2 = q.AsString(QStringLiteral("juso2"));
    return true;
}

// ---- Registration, modification, restore --------------------------------------------------

TCardFace RegisterCardScan(const QString& saveDir, const TCardScan& scan, Query& exe,
                           const TCardRandom& random)
{
    TCardFace face;
    face.xcode = scan.xcode;
    face.gubun = scan.gubun;
    face.juso1 = scan.juso1;
    face.juso2 = CardSubNumber(scan.juso2);
    face.juso3 = scan.juso3;
    face.frck = scan.faceText == kFaceFront ? 0 : 1;
    face.path = CardRegisterFolder(scan.xcode, scan.gubun);

    CheckScanSources({scan.source});
    if (!FileExists(scan.source))
        throw Error(QStringLiteral("등록할 파일을 찾을 수 없습니다! 확인하십시오.\n%1")
                        .arg(NativePath(scan.source)));
    Query look(exe.connection());
    const TRowHolds holds = RowHoldsIn(look, kCardTable);
    // A scanning folder inside the store lists stored faces: moving one would leave its row
    // pointing at nothing.
    if (StoredFileHeld(saveDir, scan.source, holds))
        throw Error(QStringLiteral("이미 등록된 서류입니다! 확인하십시오.\n%1").arg(NativePath(scan.source)));
    MakeStoreFolder(saveDir, face.path);

    RunStoreAction([&] {
        TStoreUnit unit(exe.connection(), {kKindCard, QStringLiteral("토지대장 등록")});
        face.name = unit.MoveToFreeName(
            scan.source, saveDir, face.path,
            CardRegisterName(scan.xcode, scan.juso1, face.juso2, scan.faceText),
            [&random](const QString& previous) {
                return previous.chopped(4) + QString::number(random()) + QStringLiteral(".jpg");
            },
            holds);
        unit.Exec(exe, 1, [&face](Query& q) { InsertCardRow(q, face); });
        unit.Commit(CardKey(face.path, face.name));
    }, StoreBusyText());
    return face;
}

TCardRegisterResult RegisterCardScans(const QString& saveDir, const std::vector<TCardScan>& scans,
                                      Query& exe, const TCardRandom& random)
{
    TCardRegisterResult result;
    for (const TCardScan& scan : scans) {
        try {
            RegisterCardScan(saveDir, scan, exe, random);
        } catch (const TStoreSavedMoved& e) {
            // Saved, though its folder moved meanwhile: the scan is registered, and the text
            // says where it is.
            ++result.registered;
            result.error = e.message();
            return result;
        } catch (const std::exception& e) {
            result.error = StoreErrorText(e);
            return result;
        }
        ++result.registered;
    }
    return result;
}

TCardFace ModifyCardFace(const QString& saveDir, const TCardFace& current, const TCardFace& edited,
                         Query& exe, const TCardRandom& random)
{
    TCardFace out = edited;
    out.xbun = current.xbun;
    out.juso2 = CardSubNumber(edited.juso2);
    out.path = current.path;
    out.name = current.name;
    const QString folder = CardModifyFolder(edited.xcode, edited.gubun);
    const QString oldFile = StoredFilePath(saveDir, current.path, current.name);
    const bool move = folder.compare(current.path, Qt::CaseInsensitive) != 0;

    if (move)
        MakeStoreFolder(saveDir, folder);

    RunStoreAction([&] {
        out.path = current.path;
        out.name = current.name;
        Query look(exe.connection());
        TStoreUnit unit(exe.connection(), {kKindCard, QStringLiteral("토지대장 수정")});
        // The row first: a face another client modified or restored since the search is told
        // as such, not as a file that cannot be found or moved.
        if (!CardRowStillAt(look, current.xbun, current.path, current.name))
            throw Error(unit.Abort(RowChangedText(oldFile)));
        // The face must still lie where its row says: a row written with the old place would
        // point at nothing.
        if (!FileExists(oldFile))
            throw Error(unit.Abort(QStringLiteral("수정할 파일을 찾을 수 없습니다! 확인하십시오.\n%1").arg(oldFile)));
        if (move) {
            out.path = folder;
            out.name = unit.MoveToFreeName(oldFile, saveDir, folder, FreshNames(QString(), random)(QString()),
                                           FreshNames(QString(), random), RowHoldsIn(look, kCardTable), saveDir);
        }
        // Keyed by the place read: another client's change in between affects no row.
        unit.Exec(exe, 1, [&](Query& q) { UpdateCardRow(q, out, current.path, current.name); },
                  RowChangedText(oldFile));
        if (move) {
            // The row at the new place, or at the old one when the action was not committed: a
            // row at neither was changed by another client since, which says nothing of this one.
            TStoreKey key = CardKey(out.path, out.name, out.xbun);
            key.undone = CardKey(current.path, current.name, out.xbun).where;
            unit.Commit(key);
            return;
        }
        unit.Commit([&]() -> TStoreOutcome {
            QString f, n;
            if (!ReadCardPlace(look, out.xbun, f, n))
                return TStoreOutcome::NotWritten;
            // Without a move the row names the same file either way: nothing tells.
            throw Error(QStringLiteral("저장 여부를 확인하십시오."));
        });
    }, StoreBusyText());
    return out;
}

QString RestoreCardFace(const QString& saveDir, const QString& reDir, const QString& storedPath,
                        int xbun, Query& exe, const TCardRandom& random)
{
    QString folder, name;
    SplitStoredPath(storedPath, folder, name);
    const QString from = StoredFilePath(saveDir, folder, name);

    QString reName;
    RunStoreAction([&] {
        Query look(exe.connection());
        TStoreUnit unit(exe.connection(), {kKindCard, QStringLiteral("토지대장 복구")});
        // The row first, as in 수정.
        if (!CardRowStillAt(look, xbun, folder, name))
            throw Error(unit.Abort(RowChangedText(from)));
        if (!FileExists(from))
            throw Error(unit.Abort(QStringLiteral("복구할 파일을 찾을 수 없습니다! 확인하십시오.\n%1").arg(from)));
        reName = unit.MoveToFreeName(from, reDir, QString(),
                                     FreshNames(QStringLiteral("re_"), random)(QString()),
                                     FreshNames(QStringLiteral("re_"), random), {}, saveDir);
        unit.Exec(exe, 1, [&](Query& q) { DeleteCardRow(q, xbun, folder, name); }, RowChangedText(from));
        TStoreKey gone = CardKey(folder, name, xbun);
        gone.committedWhenFound = false;
        unit.Commit(gone);
    }, StoreBusyText());
    return reName;
}

void RegisterCardStoreRows()
{
    RegisterStoreRows(kKindCard, [](Connection& conn) { return RowHoldsIn(conn, kCardTable); });
}

// ---- Print plan -----------------------------------------------------------------------------

namespace {

bool SameCard(const TCardPrintRow& a, const TCardPrintRow& b)
{
    return a.xcode == b.xcode && a.juso1 == b.juso1 && a.juso2 == b.juso2 && a.juso3 == b.juso3
        && a.gubun == b.gubun && a.name1 == b.name1 && a.name2 == b.name2 && a.name3 == b.name3;
}

bool ValidRow(const std::vector<TCardPrintRow>& rows, int i)
{
    return i >= 0 && i < int(rows.size());
}

} // namespace

bool CardOffersBundle(const std::vector<TCardPrintRow>& rows, int selected, bool singleSheet)
{
    return !singleSheet && ValidRow(rows, selected) && rows[selected].name3 == kGubun3ShareList;
}

TCardPrintPlan CardPrintPlanFor(const std::vector<TCardPrintRow>& rows, int selected,
                                bool singleSheet, bool bundleAnswer)
{
    TCardPrintPlan plan;
    if (!ValidRow(rows, selected))
        return plan;
    const TCardPrintRow& sel = rows[selected];
    plan.rows.push_back(selected);
    if (singleSheet)
        return plan;

    if (CardOffersBundle(rows, selected, singleSheet)) {
        if (!bundleAnswer)
            return plan;
        plan.mode = TCardPrintMode::Bundle;
        plan.plainFromFirst = true;
        plan.rows.clear();
        for (int i = 0; i < int(rows.size()); ++i) {
            if (rows[i].name1 + rows[i].name2 + rows[i].name3 == sel.name1 + sel.name2 + sel.name3)
                plan.rows.push_back(i);
        }
        return plan;
    }

    const bool front = sel.faceText == kFaceFront;
    const int other = front ? selected + 1 : selected - 1;
    const QString wanted = front ? kFaceBack : kFaceFront;
    if (ValidRow(rows, other) && rows[other].faceText == wanted && SameCard(sel, rows[other])) {
        plan.mode = TCardPrintMode::WithPartner;
        plan.rows.push_back(other);
    }
    return plan;
}

} // namespace rz
