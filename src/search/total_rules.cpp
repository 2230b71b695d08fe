/*
 * Holds the window-free rules of the integrated search: a static descriptor per tab, the
 * layer-choice and attachment rules, the zoom-list arithmetic, and the SQL reads of the card,
 * book-lot and non-corporate-register tabs. Every read goes through Start, which closes and clears
 * the shared Query before adding new statement lines. The read then binds named parameters, opens,
 * walks the rows until Eof and closes the query before returning. Results come back as plain rows,
 * volumes or optionals, so no caller is handed an open query. Code values become display names
 * through lookup functions, and each distinct code is looked up once per search.
 */
#include "search/total_rules.h"

#include <QHash>
#include <cmath>
#include <map>

#include "common/c8lib.h"
#include "core/module.h"

namespace rz {
namespace {

// Close comes before Clear so that a query left open by an earlier read never receives new text;
// each caller then only binds and opens.
void Start(Query& q, const QStringList& lines)
{
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
}

// A text lot number as an integer in a statement; an empty one counts as 0.
QString AsInt(const QString& column)
{
    // Worked through: '' becomes NULL through NULLIF, then '0' through COALESCE, then the integer
    // 0; '007' casts to 7 and so compares equal to '7'.
    return QStringLiteral("CAST(COALESCE(NULLIF(%1,''),'0') AS INTEGER)").arg(column);
}

// Converts the UTF-8 literals of the table below into QStrings; the arguments follow the field
// order of TTotalTabInfo, except that the two count texts come last.
TTotalTabInfo Make(TTotalTab tab, const char* caption, const char* section, const char* result,
                   int folderCol, int fileCol, bool wait, int waitProgress, TTotalZoom zoom, bool mapRule,
                   const char* countOpen, const char* countClose)
{
    TTotalTabInfo t;
    t.tab = tab;
    t.caption = QString::fromUtf8(caption);
    t.section = QString::fromUtf8(section);
    t.resultCaption = QString::fromUtf8(result);
    t.folderCol = folderCol;
    t.fileCol = fileCol;
    t.waitPicture = wait;
    t.waitProgress = waitProgress;
    t.zoom = zoom;
    t.mapRule = mapRule;
    t.countOpen = QString::fromUtf8(countOpen);
    t.countClose = QString::fromUtf8(countClose);
    return t;
}

} // namespace

const TTotalTabInfo& TotalTabInfo(TTotalTab tab)
{
    using Z = TTotalZoom;
    // Built once, on the first call. The rows must stay in the enum's numeric order (Ck 0 to Wd 6)
    // because the lookup below indexes by int(tab) without searching.
    static const TTotalTabInfo tabs[kTotalTabCount] = {
        Make(TTotalTab::Ck, "지적측량결과도", "ck", "검색된 측량결과도", 6, 7, true, 30, Z::Ck, true,
             "검색된 측량결과도 (", "건)"),
        Make(TTotalTab::Card, "토지대장", "card", "검색된 토지대장", -1, 5, false, 0, Z::Card, false,
             "검색된 토지대장 (", "건)"),
        Make(TTotalTab::Idn, "이동결의서", "idn", "검색된 이동결의서", 4, 5, false, 0, Z::Idn, false,
             "검색된 이동결의서 (", "건)"),
        Make(TTotalTab::Hz, "환지계획서", "hz", "검색된 환지계획서", 4, 5, false, 0, Z::Idn, false,
             "검색된 환지계획서 (", "건)"),
        Make(TTotalTab::Bb, "비법인등록대장", "bb", "검색된 대장", 2, 3, false, 0, Z::Idn, false,
             "검색된 대장 : ", "건"),
        Make(TTotalTab::Zi, "지적(임야)도", "zi", "검색된 지적(임야)도", 3, 4, true, 5, Z::Ck, true,
             "검색된 지적(임야)도 (", "건)"),
        Make(TTotalTab::Wd, "세부측량원도", "wd", "검색된 세부측량원도", 6, 7, true, 30, Z::Ck, true,
             "검색된 세부측량원도 (", "건)"),
    };
    return tabs[int(tab)];
}

// Example: layer 1 full, 3 empty, 4 empty gives 3; with all three full the result falls back to 1,
// so the working layer is replaced.
int TargetLayerForMap(bool empty1, bool empty3, bool empty4)
{
    if (empty1)
        return 1;
    if (empty3)
        return 3;
    if (empty4)
        return 4;
    return 1;
}

// Layer 4 is never tested: once 1 and 3 are full it is chosen whether it is empty or not.
int TargetLayerForPage(bool empty1, bool empty3)
{
    if (empty1)
        return 1;
    if (empty3)
        return 3;
    return 4;
}

TAttachmentKind AttachmentKindOf(const QString& name)
{
    // Any letter case: a ".Dwg" attachment is a drawing, never a picture that cannot load.
    const QString last = name.right(3).toLower();
    if (last == QLatin1String("dwg") || last == QLatin1String("dxf"))
        return TAttachmentKind::Drawing;
    if (last == QLatin1String("vcf"))
        return TAttachmentKind::Hybrid;
    return TAttachmentKind::Image;
}

const QStringList& LayerZoomList()
{
    // Sixteen items in ascending order. Position 9 is '100%', which kLayerItem100 relies on, so
    // adding an item before it means moving that constant as well.
    static const QStringList l = {"5%", "10%", "15%", "20%", "25%", "50%", "60%", "75%", "80%",
                                  "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    return l;
}

TZoomApply ApplyZoomText(const QString& text, double currentScale)
{
    // Every '%' and space is stripped first. Traces: ' 150 %' applies 150; '%' does not apply and
    // leaves the default 100; 'abc' or '3000' applies but keeps the current scale, so 1.234 gives
    // lround(123.4) = 123.
    QString t = text;
    t.remove(QLatin1Char('%'));
    t.remove(QLatin1Char(' '));
    TZoomApply r;
    if (t.isEmpty())
        return r;
    r.apply = true;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok && n >= 1 && n <= 2000)
        r.percent = n;
    else
        r.percent = int(std::lround(currentScale * 100));
    return r;
}

int StepZoomItem(const QStringList& items, const QString& text, int delta)
{
    // indexOf gives -1 for a text that is not in the list, so delta +1 lands on item 0 ('5%') and
    // delta -1 on -2, which returns -1. '100%' with +1 gives 10 ('200%'); '2000%' with +1 gives
    // 16, which is outside the list, so -1.
    const int next = int(items.indexOf(text)) + delta;
    return next >= 0 && next < items.size() ? next : -1;
}

std::optional<int> FitWidthPercent(int viewWidth, int imageWidth)
{
    if (imageWidth <= 0)
        return std::nullopt;
    // The width is widened to 64 bits before being multiplied by 100 so large widths cannot
    // overflow an int; the division truncates, for example view 800 and image 1200 give 66.
    return int(qint64(viewWidth) * 100 / imageWidth);
}

QString CountCaption(const TTotalTabInfo& t, int count)
{
    // With the bb descriptor and a count of 3 this yields '검색된 대장 : 3건'; the other tabs put the
    // number in parentheses.
    return t.countOpen + QString::number(count) + t.countClose;
}

// ---- card -------------------------------------------------------------------------------------

std::vector<QStringList> SearchCardFaces(Query& q, const TCardFaceSearch& s)
{
    // Without a building text the faces are ordered by classification, then face; with one, juso3
    // must start with that text and the order is by building name, then face.
    QStringList lines = {QStringLiteral("select * from c_cardfile "), QStringLiteral(" where xcode = :aa "),
                         QStringLiteral(" and juso1 = :bb "), QStringLiteral(" and juso2 = :cc ")};
    const bool building = !s.building.isEmpty();
    if (building)
        lines << QStringLiteral(" and juso3 Like :dd ") << QStringLiteral(" order by juso3, frck");
    else
        lines << QStringLiteral(" order by gubun, frck");
    Start(q, lines);
    q.Param(QStringLiteral("aa"), s.region);
    q.Param(QStringLiteral("bb"), s.juso1);
    q.Param(QStringLiteral("cc"), s.juso2);
    if (building)
        q.Param(QStringLiteral("dd"), s.building + QLatin1Char('%'));
    q.Open();
    std::vector<QStringList> rows;
    // A lot's faces share a few classifications: each is looked up once.
    QHash<int, QStringList> names;
    for (; !q.Eof(); q.Next()) {
        const int gubun = q.AsInteger(QStringLiteral("gubun"));
        const int frck = q.AsInteger(QStringLiteral("frck"));
        auto it = names.find(gubun);
        if (it == names.end())
            it = names.insert(gubun, {GetGubunName(gubun, 1), GetGubunName(gubun, 2), GetGubunName(gubun, 3)});
        // frck 0 is the front face and any other value reads as the back. The last cell joins path
        // and name, which is why the card descriptor has no folder column.
        rows.push_back({it->at(0), it->at(1), it->at(2),
                        frck == 0 ? QStringLiteral("앞면") : QStringLiteral("뒷면"),
                        q.AsString(QStringLiteral("juso3")),
                        q.AsString(QStringLiteral("path")) + q.AsString(QStringLiteral("name"))});
    }
    q.Close();
    return rows;
}

std::optional<std::pair<QString, QString>> CardNeighbourLot(Query& q, const TCardFaceSearch& s, bool higher)
{
    // For the lower neighbour the comparison flips and the order turns descending, so the first
    // row returned is the nearest lot in the direction asked.
    const QString cmp = higher ? QStringLiteral(">") : QStringLiteral("<");
    const QString desc = higher ? QString() : QStringLiteral(" desc");
    const QString j1 = AsInt(QStringLiteral("juso1"));
    const QString j2 = AsInt(QStringLiteral("juso2"));
    const bool building = !s.building.isEmpty();
    // Parsed after trimming; a number that does not parse binds as 0.
    const int main = s.juso1.trimmed().toInt();
    const int sub = s.juso2.trimmed().toInt();

    // The next sub-number of the same main number (the main number compared as an integer,
    // so "007" and "7" are one lot).
    QStringList a = {QStringLiteral("select juso1, juso2 from c_cardfile "),
                     QStringLiteral(" where %1 %2 :cc ").arg(j2, cmp),
                     QStringLiteral(" and xcode = :aa and %1 = :bb ").arg(j1)};
    if (building)
        a << QStringLiteral(" and juso3 Like :dd ");
    a << QStringLiteral(" order by %1%2").arg(j2, desc);
    Start(q, a);
    q.Param(QStringLiteral("aa"), s.region);
    q.Param(QStringLiteral("bb"), main);
    q.Param(QStringLiteral("cc"), sub);
    if (building)
        q.Param(QStringLiteral("dd"), s.building + QLatin1Char('%'));
    q.Open();
    // A sub-number hit ends the search; the query is closed before returning because the caller
    // gets only the pair.
    if (!q.Eof()) {
        auto r = std::make_pair(q.AsString(QStringLiteral("juso1")), q.AsString(QStringLiteral("juso2")));
        q.Close();
        return r;
    }
    // No other sub-number exists under this main number, so the search steps to the next main
    // number. Example: going up from 7-3 with nothing at 7-4 or above, this picks the lowest
    // sub-number of the lowest main number above 7, such as 8-0.
    QStringList b = {QStringLiteral("select juso1, juso2 from c_cardfile "),
                     QStringLiteral(" where %1 %2 :bb ").arg(j1, cmp), QStringLiteral(" and xcode = :aa ")};
    if (building)
        b << QStringLiteral(" and juso3 Like :cc ");
    // %3 puts ' desc' on both keys, so a downward step lands on the highest sub-number of the
    // nearest lower main number. Here the building pattern is bound as :cc because :bb holds the
    // main number.
    b << QStringLiteral(" order by %1%3, %2%3").arg(j1, j2, desc);
    Start(q, b);
    q.Param(QStringLiteral("aa"), s.region);
    q.Param(QStringLiteral("bb"), main);
    if (building)
        q.Param(QStringLiteral("cc"), s.building + QLatin1Char('%'));
    q.Open();
    std::optional<std::pair<QString, QString>> r;
    if (!q.Eof())
        r = std::make_pair(q.AsString(QStringLiteral("juso1")), q.AsString(QStringLiteral("juso2")));
    q.Close();
    return r;
}

// ---- idn, hz ------------------------------------------------------------------------------------

namespace {
// The after flag picks the after or the before lot table of either book kind; SearchBookLotPages
// and BookLotNeighbour both read through it.
QString LotTableOf(const TBookLotSearch& s)
{
    if (s.hz)
        return s.after ? QStringLiteral("c_hzafter") : QStringLiteral("c_hzbefor");
    return s.after ? QStringLiteral("c_idnafter") : QStringLiteral("c_idnbefor");
}
} // namespace

std::vector<QStringList> SearchBookLotPages(Query& q, const TBookLotSearch& s)
{
    // One statement for all the pages: a statement per page costs a round trip each on a server.
    // The lot rows' distinct pages keep their order (book, then page); a page without its page
    // or book row drops out of the join, as the per-page read found nothing for it.
    const QString book = s.hz ? QStringLiteral("c_hzbook") : QStringLiteral("c_idnbook");
    const QString file = s.hz ? QStringLiteral("c_hzfile") : QStringLiteral("c_idnfile");
    const QString columns = s.hz ? QStringLiteral("c_hzbook.sdate, c_hzbook.edate, c_hzbook.zname, c_hzfile.xkind, "
                                                  "c_hzfile.path, c_hzfile.name")
                                 : QStringLiteral("c_idnbook.sdate, c_idnbook.bname, c_idnfile.gkind, c_idnfile.xkind, "
                                                  "c_idnfile.path, c_idnfile.name");
    // The derived table 'lot' reduces the lot rows to distinct (xcode, fcode) pairs, so a page
    // that lists the lot twice still yields one row. The joins then attach the page's file row and
    // its book row.
    Start(q, {QStringLiteral("select %1 from %2, %3, ").arg(columns, book, file),
              QStringLiteral(" (select xcode, fcode from %1 ").arg(LotTableOf(s)),
              QStringLiteral(" where zipcode = :aa and san = :bb "), QStringLiteral(" and juso1 = :cc and juso2 = :dd "),
              QStringLiteral(" group by xcode, fcode) lot "),
              QStringLiteral(" where %1.xcode = lot.xcode and %1.fcode = lot.fcode ").arg(file),
              QStringLiteral(" and %1.xcode = %2.xcode ").arg(book, file), QStringLiteral(" order by lot.xcode, lot.fcode")});
    q.Param(QStringLiteral("aa"), s.zipcode);
    q.Param(QStringLiteral("bb"), s.san);
    q.Param(QStringLiteral("cc"), s.juso1);
    q.Param(QStringLiteral("dd"), s.juso2);
    q.Open();
    // A search's pages share a few kinds: each name is looked up once.
    std::map<int, QString> kinds, gubuns;
    // Returns a reference into the std::map. Nodes of a std::map stay in place when others are
    // inserted, and each reference is copied into its row at once.
    auto named = [](std::map<int, QString>& names, int code, QString (*lookup)(int)) -> const QString& {
        auto it = names.find(code);
        if (it == names.end())
            it = names.emplace(code, lookup(code)).first;
        return it->second;
    };
    std::vector<QStringList> rows;
    for (; !q.Eof(); q.Next()) {
        const int xkind = q.AsInteger(QStringLiteral("xkind"));
        // Replotting rows take the end date and district name from the book and name only xkind;
        // resolution rows take the book name and name both gkind and xkind.
        if (s.hz)
            rows.push_back({q.AsString(QStringLiteral("sdate")), q.AsString(QStringLiteral("edate")),
                            q.AsString(QStringLiteral("zname")), named(kinds, xkind, GetHzKindName),
                            q.AsString(QStringLiteral("path")), q.AsString(QStringLiteral("name"))});
        else
            rows.push_back({q.AsString(QStringLiteral("sdate")), q.AsString(QStringLiteral("bname")),
                            named(gubuns, q.AsInteger(QStringLiteral("gkind")), GetIdnGubunName),
                            named(kinds, xkind, GetIdnKindName), q.AsString(QStringLiteral("path")),
                            q.AsString(QStringLiteral("name"))});
    }
    q.Close();
    return rows;
}

std::optional<std::pair<int, int>> BookLotNeighbour(Query& q, const TBookLotSearch& s, bool higher)
{
    const QString table = LotTableOf(s);
    // Every tail uses :cc, so juso1 is bound each time; :dd appears only in the same-main
    // statement, which is why withSub controls it.
    auto open = [&](const QStringList& tail, bool withSub) {
        QStringList lines = {QStringLiteral("select * from %1 ").arg(table),
                             QStringLiteral(" where zipcode = :aa and san = :bb ")};
        lines << tail;
        Start(q, lines);
        q.Param(QStringLiteral("aa"), s.zipcode);
        q.Param(QStringLiteral("bb"), s.san);
        q.Param(QStringLiteral("cc"), s.juso1);
        if (withSub)
            q.Param(QStringLiteral("dd"), s.juso2);
        q.Open();
    };
    std::optional<std::pair<int, int>> r;
    // Going up: the next sub-number under the same main number, otherwise the lowest lot of any
    // higher main number; the second open replaces the first result set.
    if (higher) {
        open({QStringLiteral(" and juso1 = :cc and juso2 > :dd "), QStringLiteral(" order by juso2")}, true);
        if (q.Eof())
            open({QStringLiteral(" and juso1 > :cc "), QStringLiteral(" order by juso1, juso2")}, false);
        if (!q.Eof())
            r = std::make_pair(q.AsInteger(QStringLiteral("juso1")), q.AsInteger(QStringLiteral("juso2")));
        q.Close();
        return r;
    }
    // Going down reads every lot at or below the main number, nearest first, and skips rows of the
    // same main number whose sub-number is not lower. Example from 5-2 with rows 5-4, 5-2, 5-1 and
    // 4-9: the first two are skipped and 5-1 is returned.
    open({QStringLiteral(" and juso1 <= :cc "), QStringLiteral(" order by juso1 desc, juso2 desc")}, false);
    for (; !q.Eof(); q.Next()) {
        const int a = q.AsInteger(QStringLiteral("juso1"));
        const int b = q.AsInteger(QStringLiteral("juso2"));
        if (a == s.juso1 && b >= s.juso2)
            continue;
        r = std::make_pair(a, b);
        break;
    }
    q.Close();
    return r;
}

// ---- bb -------------------------------------------------------------------------------------------

std::vector<TBbVolume> SearchBbVolumes(Query& q, TBbMode mode, const QString& text)
{
    // Year mode matches sdate exactly on the book table alone. The other modes search the entries
    // for the text and group by the book columns, so a volume with several matching entries is
    // listed once.
    if (mode == TBbMode::Year) {
        Start(q, {QStringLiteral("select * from c_bbbook "), QStringLiteral(" where sdate = :aa "),
                  QStringLiteral(" order by sdate")});
        q.Param(QStringLiteral("aa"), text);
    } else {
        // Name searches bname and Number searches bid.
        const QString column = mode == TBbMode::Name ? QStringLiteral("bname") : QStringLiteral("bid");
        Start(q, {QStringLiteral("select c_bbbook.xcode, c_bbbook.sdate, c_bbbook.kname, c_bbbook.bname "
                                 "from c_bbbook, c_bbinfor "),
                  QStringLiteral(" where c_bbinfor.%1 like :aa ").arg(column),
                  QStringLiteral(" and c_bbbook.xcode = c_bbinfor.xcode "),
                  QStringLiteral(" group by c_bbbook.xcode, c_bbbook.sdate, c_bbbook.kname, c_bbbook.bname "),
                  QStringLiteral(" order by sdate")});
        // The trimmed text wrapped in '%' on both sides makes a contains match.
        q.Param(QStringLiteral("aa"), QLatin1Char('%') + text.trimmed() + QLatin1Char('%'));
    }
    q.Open();
    std::vector<TBbVolume> out;
    for (; !q.Eof(); q.Next()) {
        TBbVolume v;
        v.xcode = q.AsInteger(QStringLiteral("xcode"));
        // The xcode is kept both as an integer for later page reads and as the last display cell.
        v.cells = {q.AsString(QStringLiteral("sdate")), q.AsString(QStringLiteral("kname")),
                   q.AsString(QStringLiteral("bname")), QString::number(v.xcode)};
        out.push_back(v);
    }
    q.Close();
    return out;
}

std::vector<QStringList> ListBbVolumePages(Query& q, int xcode)
{
    // Pages come back in fcode order, and that page number is shown in the first cell.
    Start(q, {QStringLiteral("select * from c_bbfile "), QStringLiteral(" where xcode = :aa "),
              QStringLiteral(" order by fcode")});
    q.Param(QStringLiteral("aa"), xcode);
    q.Open();
    std::vector<QStringList> rows;
    for (; !q.Eof(); q.Next())
        rows.push_back({QString::number(q.AsInteger(QStringLiteral("fcode"))),
                        GetBbKindName(q.AsInteger(QStringLiteral("bkind"))), q.AsString(QStringLiteral("fpath")),
                        q.AsString(QStringLiteral("fname"))});
    q.Close();
    return rows;
}

std::vector<int> MatchBbEntryPages(Query& q, TBbMode mode, const QString& text, int xcode)
{
    // Only Number reads bid; Year and Name both match bname here, whereas in SearchBbVolumes Year
    // mode never touches an entry column.
    const QString column = mode == TBbMode::Number ? QStringLiteral("bid") : QStringLiteral("bname");
    Start(q, {QStringLiteral("select fcode from c_bbinfor "), QStringLiteral(" where %1 like :aa ").arg(column),
              QStringLiteral(" and xcode = :bb "), QStringLiteral(" order by fcode")});
    q.Param(QStringLiteral("aa"), QLatin1Char('%') + text.trimmed() + QLatin1Char('%'));
    q.Param(QStringLiteral("bb"), xcode);
    q.Open();
    std::vector<int> out;
    for (; !q.Eof(); q.Next())
        out.push_back(q.AsInteger(QStringLiteral("fcode")));
    q.Close();
    return out;
}

} // namespace rz
