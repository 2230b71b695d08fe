/*
 * Builds and runs the statements behind the map view windows, and turns their rows into list
 * cells. Every query goes through Start, which closes and empties the shared Query before new
 * lines are added, so a function can be called after another left the query open. The sheet search
 * and the neighbour lookup use the same join of the kind's file and lot tables on xbun, filtered
 * by region, 산 flag and lot numbers. Only kinds with a year add the kind and year pieces. Cells
 * and headers are built in the column order that MapResultColumnsOf reports by index.
 */
#include "sheets/map_view_data.h"

#include "common/c8lib.h"
#include "core/module.h"

namespace rz {
namespace {

// Close comes before Clear, so a result set left open by an earlier call is released before the
// statement text is replaced.
void Start(Query& q, const QStringList& lines)
{
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
}

bool IntegerLots(const TMapKindInfo& k) { return k.lotStorage == LotStorage::Integer; }

// A text lot number as an integer in a statement; an empty stored sub-number counts as 0.
QString AsInt(const QString& column)
{
    // Example: '' becomes NULL through NULLIF, then '0' through COALESCE, so it casts to 0; '10'
    // casts to 10, so '9' sorts before '10' once cast.
    return QStringLiteral("CAST(COALESCE(NULLIF(%1,''),'0') AS INTEGER)").arg(column);
}

// The kind and year pieces of the ck and wd statements, when their boxes are ticked.
QStringList KindAndYearLines(const TMapKindInfo& k, const TMapSearch& s)
{
    QStringList lines;
    // Kinds without a year add nothing here, even when the boxes are ticked.
    if (!k.hasYear)
        return lines;
    const QString f = k.fileTable;
    if (s.byKind)
        lines << QStringLiteral(" and %1.xkind = :ee ").arg(f);
    if (s.byYears)
        lines << QStringLiteral(" and %1 >= :ff and %1 <= :gg ").arg(AsInt(f + QStringLiteral(".xdate")));
    return lines;
}

void BindKindAndYears(Query& q, const TMapKindInfo& k, const TMapSearch& s)
{
    // The conditions match KindAndYearLines, so each placeholder in the statement gets a value and
    // no extra name is bound.
    if (!k.hasYear)
        return;
    if (s.byKind)
        q.Param(QStringLiteral("ee"), s.kindCode);
    if (s.byYears) {
        q.Param(QStringLiteral("ff"), s.fromYear);
        q.Param(QStringLiteral("gg"), s.toYear);
    }
}

} // namespace

QStringList LoadCkKindNames(Query& q)
{
    // Names are appended in xcode order, one per row.
    Start(q, {QStringLiteral("select * from c_ckkind order by xcode")});
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("xname"));
    q.Close();
    return names;
}

std::vector<TMapResult> SearchMapSheets(Query& q, const TMapKindInfo& k, const TMapSearch& s)
{
    const QString f = k.fileTable;
    const QString j = k.lotTable;
    QStringList lines;
    // Kinds with a year select fixed column names; zi takes its path and name column names from
    // the descriptor.
    if (k.hasYear) {
        const QString cols = QStringLiteral("%1.xbun, %1.xdate, %1.xkind, %1.xscale, %1.doho, %1.path, %1.name").arg(f);
        lines << QStringLiteral("select %1 ").arg(cols)
              << QStringLiteral(" from %1, %2 ").arg(f, j)
              << QStringLiteral(" where %1.xcode = :aa and %1.san = :bb ").arg(j)
              << QStringLiteral(" and %1.juso1 = :cc and %1.juso2 = :dd ").arg(j)
              << KindAndYearLines(k, s)
              << QStringLiteral(" and %1.xbun = %2.xbun ").arg(f, j)
              << QStringLiteral(" group by %1 ").arg(cols)
              << (s.orderByYear ? QStringLiteral(" order by %1.xdate").arg(f)
                                : QStringLiteral(" order by %1.xbun, %1.xdate").arg(f));
    } else {
        const QString cols = QStringLiteral("%1.xbun, %1.doho, %1.xscale, %1.%2, %1.%3").arg(f, k.pathColumn, k.nameColumn);
        lines << QStringLiteral("select %1 ").arg(cols)
              << QStringLiteral(" from %1, %2 ").arg(f, j)
              << QStringLiteral(" where %1.xcode = :aa and %1.san = :bb ").arg(j)
              << QStringLiteral(" and %1.juso1 = :cc and %1.juso2 = :dd ").arg(j)
              << QStringLiteral(" and %1.xbun = %2.xbun ").arg(f, j)
              << QStringLiteral(" group by %1 ").arg(cols)
              << QStringLiteral(" order by %1.doho").arg(f);
    }
    Start(q, lines);
    q.Param(QStringLiteral("aa"), s.lot.RegionCode);
    q.Param(QStringLiteral("bb"), s.lot.San);
    // Integer lot tables are compared with numbers. Text tables are compared with the text as
    // entered, so "012" finds only "012" there.
    if (IntegerLots(k)) {
        q.Param(QStringLiteral("cc"), s.lot.Juso1Int());
        q.Param(QStringLiteral("dd"), s.lot.Juso2Int());
    } else {
        q.Param(QStringLiteral("cc"), s.lot.Juso1);
        q.Param(QStringLiteral("dd"), s.lot.Juso2);
    }
    BindKindAndYears(q, k, s);
    q.Open();
    std::vector<TMapResult> out;
    for (; !q.Eof(); q.Next()) {
        TMapResult r;
        r.xbun = q.AsInteger(QStringLiteral("xbun"));
        if (k.hasYear) {
            r.xdate = q.AsString(QStringLiteral("xdate"));
            r.xkind = q.AsInteger(QStringLiteral("xkind"));
        }
        r.xscale = q.AsInteger(QStringLiteral("xscale"));
        // zi reads doho as an integer and keeps its decimal text, e.g. 7 becomes "7".
        r.doho = k.hasYear ? q.AsString(QStringLiteral("doho")) : QString::number(q.AsInteger(QStringLiteral("doho")));
        // Path and name are read through the descriptor's column names for every kind.
        r.path = q.AsString(k.pathColumn);
        r.name = q.AsString(k.nameColumn);
        out.push_back(r);
    }
    q.Close();
    return out;
}

std::optional<TNeighbourLot> FindNeighbourLot(Query& q, const TMapKindInfo& k, const TMapSearch& s, bool higher)
{
    const QString f = k.fileTable;
    const QString j = k.lotTable;
    // cmp is the only difference between the two directions in the where clause; the order by
    // decides which end is the neighbour.
    const QString cmp = higher ? QStringLiteral(">") : QStringLiteral("<");
    const bool ints = IntegerLots(k);
    // For text tables the number columns are wrapped by AsInt so the comparisons are numeric;
    // integer tables use the columns as stored.
    const QString juso1 = ints ? j + QStringLiteral(".juso1") : AsInt(j + QStringLiteral(".juso1"));
    const QString juso2 = ints ? j + QStringLiteral(".juso2") : AsInt(j + QStringLiteral(".juso2"));

    auto run = [&](bool sameMain) -> std::optional<TNeighbourLot> {
        QStringList lines;
        lines << QStringLiteral("select %1.juso1, %1.juso2 ").arg(j)
              << QStringLiteral(" from %1, %2 ").arg(f, j)
              << QStringLiteral(" where %1.xcode = :aa and %1.san = :bb ").arg(j);
        // The first pass looks at the same main number with a sub-number beyond the current one;
        // the second pass looks at any main number beyond the current one.
        if (sameMain)
            lines << QStringLiteral(" and %1.juso1 = :cc and %2 %3 :dd ").arg(j, juso2, cmp);
        else
            lines << QStringLiteral(" and %1 %2 :cc ").arg(juso1, cmp);
        lines << KindAndYearLines(k, s)
              << QStringLiteral(" and %1.xbun = %2.xbun ").arg(f, j);
        // The first row read is the neighbour: rows come ascending for higher and descending for
        // lower. In the same-main pass only juso2 varies, so descending juso2 alone is enough;
        // from 12-3 going lower, 12-2 comes before 12-1.
        if (higher)
            lines << QStringLiteral(" order by %1, %2").arg(juso1, juso2);
        else if (sameMain)
            lines << QStringLiteral(" order by %1, %2 desc").arg(juso1, juso2);
        else
            lines << QStringLiteral(" order by %1 desc, %2 desc").arg(juso1, juso2);
        Start(q, lines);
        q.Param(QStringLiteral("aa"), s.lot.RegionCode);
        q.Param(QStringLiteral("bb"), s.lot.San);
        // In the same-main pass text tables match juso1 as text, so the entered text is bound
        // there, while the sub-number is always compared as a number. The other pass compares the
        // cast main number, so it binds Juso1Int for both storages.
        if (sameMain) {
            if (ints)
                q.Param(QStringLiteral("cc"), s.lot.Juso1Int());
            else
                q.Param(QStringLiteral("cc"), s.lot.Juso1);
            q.Param(QStringLiteral("dd"), s.lot.Juso2Int());
        } else {
            q.Param(QStringLiteral("cc"), s.lot.Juso1Int());
        }
        BindKindAndYears(q, k, s);
        q.Open();
        std::optional<TNeighbourLot> found;
        // Only the first row is read, and its stored numbers are returned as text.
        if (!q.Eof())
            found = TNeighbourLot{q.AsString(QStringLiteral("juso1")), q.AsString(QStringLiteral("juso2"))};
        q.Close();
        return found;
    };
    // The second pass runs only when the first one finds nothing.
    if (auto n = run(true))
        return n;
    return run(false);
}

QStringList MapResultHeaders(const TMapKindInfo& k)
{
    if (k.hasYear)
        return {QStringLiteral("연도"), QStringLiteral("종목"), QStringLiteral("축척"), QStringLiteral("도호"),
                QStringLiteral("지번"), QStringLiteral("xbun"), QStringLiteral("path"), QStringLiteral("name")};
    return {QStringLiteral("도호"), QStringLiteral("축척"), QStringLiteral("지번수"), QStringLiteral("xbun"),
            QStringLiteral("path"), QStringLiteral("name")};
}

TMapResultColumns MapResultColumnsOf(const TMapKindInfo& k)
{
    // The indices follow MapResultHeaders: with a year, 축척 is column 2, xbun 5, path 6 and name 7;
    // for zi they are 1, 3, 4 and 5. Changing the header order means changing these too.
    return k.hasYear ? TMapResultColumns{2, 5, 6, 7} : TMapResultColumns{1, 3, 4, 5};
}

QStringList MapResultCells(const TMapKindInfo& k, const TMapResult& r)
{
    switch (k.kind) {
    case TMapKind::Ck:
    case TMapKind::Wd: {
        // ck and wd count the sheet's lots with their own count function, keyed by xbun.
        const int lots = k.kind == TMapKind::Ck ? GetCkJusoCount(r.xbun) : GetWdJusoCount(r.xbun);
        const QString kindName = GetCkKindName(r.xkind);
        return {r.xdate, kindName, GetScaleText(r.xscale), r.doho, QString::number(lots),
                QString::number(r.xbun), r.path, r.name};
    }
    case TMapKind::Zi:
        // zi leaves the switch and gets the six-cell row below.
        break;
    }
    return {r.doho, GetScaleText(r.xscale), QString::number(GetZiJusoCount(r.xbun)), QString::number(r.xbun),
            r.path, r.name};
}

QStringList MapLotHeaders()
{
    return {QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분"), QStringLiteral("본번"),
            QStringLiteral("부번"), QStringLiteral("목"), QStringLiteral("xv"), QStringLiteral("yv")};
}

QStringList MapLotCells(const TMapLot& lot)
{
    // Parts 1 and 2 of the region name for the lot's code give the town and the village.
    const QString town = GetRidongName(lot.xcode, 1);
    const QString village = GetRidongName(lot.xcode, 2);
    // The window reads this cell order by index: 5 is 목, and 6 and 7 are the image coordinates.
    return {town, village, TLotEntry::SanText(lot.san), lot.juso1, lot.juso2, GetZimokName(lot.zimok),
            QString::number(lot.xv), QString::number(lot.yv)};
}

int FindSearchedLot(const TMapKindInfo& k, const std::vector<TMapLot>& lots, const TLotAddress& searched,
                    TLotMatch which)
{
    int found = -1;
    for (int i = 0; i < int(lots.size()); ++i) {
        const TMapLot& l = lots[size_t(i)];
        // Region and 산 flag must match before the numbers are compared.
        if (l.san != searched.San || l.xcode != searched.RegionCode)
            continue;
        // Integer tables compare toInt of the stored text, so "012" equals 12; text tables need
        // equal text, so "12" never equals "012".
        const bool same = IntegerLots(k)
            ? l.juso1.toInt() == searched.Juso1Int() && l.juso2.toInt() == searched.Juso2Int()
            : l.juso1 == searched.Juso1 && l.juso2 == searched.Juso2;
        if (!same)
            continue;
        found = i;
        // With Last the loop goes on, and each later match overwrites found.
        if (which == TLotMatch::First)
            break;
    }
    return found;
}

} // namespace rz
