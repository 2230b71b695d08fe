/*
 * Computes the counts behind the file-analysis window. AnalysisModes lists the nine modes with
 * their combo text, grid width, headers and column widths. RunAnalysis picks the card, book, map
 * or cadastral-map count by mode index; each appends data rows and then closing total rows to one
 * TAnalysisResult. Statements share the module's queries: ExeQuery for changes, TempQuery and
 * TempQuery2 for reads, and FuncQuery for lookups, so a read cursor being walked is never
 * disturbed by the inserts made during that walk. Modes 0, 1 and 6 refill the scratch tables
 * c_azck or c_azcard inside a ScratchRefill, then read their sums back.
 */
#include "stats/fcheck_rules.h"

#include <map>

#include "common/c8lib.h"
#include "core/module.h"
#include "platform/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace rz {

namespace {

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

Query& Temp()
{
    return module->TempQuery;
}

// Loads statement text only: it closes and clears the query, then appends each line. The caller
// still binds, opens or executes it.
void Run(Query& q, const QStringList& lines)
{
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
}

// Runs one changing statement on ExeQuery, binding the named parameters after the text; for
// example, {{"aa", 1}} binds :aa to 1.
void Exec(const QString& sql, const std::vector<std::pair<QString, QVariant>>& params = {})
{
    Query& q = module->ExeQuery;
    Run(q, {sql});
    for (const auto& [n, v] : params)
        q.Param(n, v);
    q.ExecSQL();
}

qint64 Num(const Query& q, const QString& field)
{
    return q.AsVariant(field).toLongLong();
}

// Because i is zero-based, the percentage counts row i as done: with n = 4, rows 0 to 3 report 25,
// 50, 75 and 100. When n is 0 or less, nothing is reported, which avoids a division by zero.
void Progress(const std::function<void(int)>& progress, qint64 i, qint64 n)
{
    if (progress && n > 0)
        progress(int((i * 100 + 100) / n));
}

// A refill of a scratch table: one transaction; on PostgreSQL the table is also locked against
// the other clients' refills (its deletes would not see rows inserted after they began).
class ScratchRefill {
public:
    // The transaction is constructed first, so on PostgreSQL the lock is taken inside it and held
    // until it ends. Share row exclusive conflicts with itself and with row changes, so a second
    // client's refill waits for the first to finish.
    explicit ScratchRefill(const QString& table) : tx_(module->QuorDB)
    {
        if (module->QuorDB.IsPostgres()) {
            // A statement of its own kind: run as it is, never prepared.
            QSqlQuery q(module->QuorDB.db());
            if (!q.exec(QStringLiteral("lock table %1 in share row exclusive mode").arg(table)))
                throw Error(q.lastError().text());
        }
    }
    // Callers commit only after reading the refilled rows back, so on PostgreSQL the sums are read
    // while the lock still holds.
    void Commit() { tx_.Commit(); }

private:
    Transaction tx_;
};

// Village names by code, each code looked up once per run.
class Villages {
public:
    QString Town(const QString& code) { return get(code).first; }
    QString Village(const QString& code) { return get(code).second; }

private:
    // Fills the cache the first time a code is seen. std::map keeps references to its entries
    // valid across later inserts, so the returned pair stays usable.
    const std::pair<QString, QString>& get(const QString& code)
    {
        auto it = names_.find(code);
        if (it == names_.end())
            it = names_.emplace(code, std::pair{GetRidongName(code, 1), GetRidongName(code, 2)}).first;
        return it->second;
    }
    std::map<QString, std::pair<QString, QString>> names_;
};

// Caches, for one run, whether a code2 is a card and the three classification names of a code3.
class CardGubuns {
public:
    bool IsCard(int code2)
    {
        auto it = cards_.find(code2);
        if (it == cards_.end())
            it = cards_.emplace(code2, IsCardGubun(code2)).first;
        return it->second;
    }
    const QStringList& Names(int code3)
    {
        auto it = names_.find(code3);
        if (it == names_.end())
            it = names_.emplace(code3, QStringList{GetGubunName(code3, 1), GetGubunName(code3, 2), GetGubunName(code3, 3)})
                     .first;
        return it->second;
    }

private:
    std::map<int, bool> cards_;
    std::map<int, QStringList> names_;
};

// Closing rows carry their colour as the background with default text, unlike data rows, which
// carry a text tint.
TAnalysisRow Closing(const QStringList& cells, const QColor& color)
{
    return {cells, color, QColor()};
}

// Modes 0 to 3: card faces. Mode 0 by card or ledger, 1 by village and card or ledger, 2 by
// village and classification, 3 as 2 with the side.
void CardModes(int mode, TAnalysisResult& out, const std::function<void(int)>& progress)
{
    CardGubuns gubuns;
    Villages villages;
    qint64 sum = 0;
    const QColor tint = kAnalysisTint;
    // Modes 0 and 1 first count faces per classification. They then fold the classifications into
    // card or ledger through the scratch table's grouped sum; any code2 not named 카드 counts as a
    // ledger.
    if (mode == 0 || mode == 1) {
        const QString table = mode == 0 ? QStringLiteral("c_azck") : QStringLiteral("c_azcard");
        ScratchRefill refill(table);
        Exec(QStringLiteral("delete from ") + table);
        // The faces of each classification (of each village): one grouped statement.
        Query& q = module->TempQuery2;
        if (mode == 0)
            Run(q, {QStringLiteral("select g.code3, g.code2, count(c.gubun) as ctgubun from c_cardfile c"),
                    QStringLiteral(" join c_gubun3 g on g.code3 = c.gubun group by g.code3, g.code2 order by g.code3")});
        else
            Run(q, {QStringLiteral("select c.xcode, g.code3, g.code2, count(c.gubun) as ctgubun from c_cardfile c"),
                    QStringLiteral(" join c_gubun3 g on g.code3 = c.gubun group by g.code3, g.code2, c.xcode"
                                   " order by g.code3, c.xcode")});
        q.Open();
        const qint64 n = q.RecordCount();
        for (qint64 i = 0; !q.Eof(); q.Next(), ++i) {
            const bool card = gubuns.IsCard(q.AsInteger(QStringLiteral("code2")));
            const int count = q.AsInteger(QStringLiteral("ctgubun"));
            if (mode == 0)
                Exec(QStringLiteral("insert into c_azck (xdate, xcount)  values (:aa, :bb)"),
                     {{QStringLiteral("aa"), card ? QStringLiteral("1") : QStringLiteral("2")}, {QStringLiteral("bb"), count}});
            else
                Exec(QStringLiteral("insert into c_azcard (xcode, gubun, xres, xcount)  values (:aa, :bb, :cc, :dd)"),
                     {{QStringLiteral("aa"), q.AsString(QStringLiteral("xcode"))},
                      {QStringLiteral("bb"), card ? 1 : 2},
                      {QStringLiteral("cc"), 0},
                      {QStringLiteral("dd"), count}});
            Progress(progress, i, n);
        }
        q.Close();
        Query& r = Temp();
        if (mode == 0)
            Run(r, {QStringLiteral("select xdate, sum(xcount) as cttotal from c_azck "),
                    QStringLiteral(" group by xdate order by xdate")});
        else
            Run(r, {QStringLiteral("select xcode, gubun, sum(xcount) as cttotal from c_azcard "),
                    QStringLiteral(" group by xcode, gubun order by xcode, gubun")});
        r.Open();
        for (; !r.Eof(); r.Next()) {
            const qint64 total = Num(r, QStringLiteral("cttotal"));
            sum += total;
            if (mode == 0) {
                // Any xdate other than "1" is shown as a ledger.
                const QString kind = r.AsString(QStringLiteral("xdate")) == QLatin1String("1") ? QStringLiteral("카드")
                                                                                              : QStringLiteral("부책");
                out.rows.push_back({{kind, QString::number(total)}, QColor(), tint});
            } else {
                const QString code = r.AsString(QStringLiteral("xcode"));
                const QString kind = r.AsInteger(QStringLiteral("gubun")) == 1 ? QStringLiteral("카드") : QStringLiteral("부책");
                out.rows.push_back(
                    {{code, villages.Town(code), villages.Village(code), kind, QString::number(total)}, QColor(), tint});
            }
        }
        r.Close();
        refill.Commit();
    } else {
        // Modes 2 and 3 read c_cardfile directly into rows, grouped by village and classification,
        // and for mode 3 also by side.
        Exec(QStringLiteral("delete from c_azcard"));
        Query& q = Temp();
        if (mode == 2)
            Run(q, {QStringLiteral("select xcode, gubun, count(gubun) as cttotal from c_cardfile "),
                    QStringLiteral(" group by xcode, gubun order by xcode, gubun")});
        else
            Run(q, {QStringLiteral("select xcode, gubun, frck, count(frck) as cttotal from c_cardfile "),
                    QStringLiteral(" group by xcode, gubun, frck order by xcode, gubun, frck")});
        q.Open();
        const qint64 n = q.RecordCount();
        for (qint64 i = 0; !q.Eof(); q.Next(), ++i) {
            const QString code = q.AsString(QStringLiteral("xcode"));
            // This reference into the CardGubuns cache stays valid for the whole row, because the
            // map never drops entries.
            const QStringList& g = gubuns.Names(q.AsInteger(QStringLiteral("gubun")));
            const qint64 total = Num(q, QStringLiteral("cttotal"));
            sum += total;
            QStringList cells{code, villages.Town(code), villages.Village(code), g[0], g[1], g[2]};
            if (mode == 3)
                cells << (q.AsInteger(QStringLiteral("frck")) != 0 ? QStringLiteral("뒷면") : QStringLiteral("앞면"));
            cells << QString::number(total);
            out.rows.push_back({cells, QColor(), tint});
            Progress(progress, i, n);
        }
        q.Close();
    }
    // The closing row has one cell per header of the mode: the first holds 합계 and the last holds
    // the grand total. For example, mode 1 gives 5 cells with 3 empty ones between them.
    QStringList closing(AnalysisModes()[mode].headers.size());
    closing[0] = QStringLiteral("합계");
    closing.last() = QString::number(sum);
    out.rows.push_back(Closing(closing, kRed));
}

// A year's count of a grouped statement: year text -> count.
std::map<QString, qint64> CountsByYear(const QStringList& sql)
{
    std::map<QString, qint64> out;
    Query& q = module->TempQuery2;
    Run(q, sql);
    q.Open();
    for (; !q.Eof(); q.Next())
        out[q.AsString(QStringLiteral("xyear"))] = Num(q, QStringLiteral("xtotal"));
    q.Close();
    return out;
}

// Modes 4 and 5: books and their pages per year; 7: registers and their pages per year.
void BookModes(int mode, TAnalysisResult& out, const std::function<void(int)>& progress)
{
    // Mode 4 reads c_idnbook and c_idnfile, mode 5 reads c_hzbook and c_hzfile, and any other mode
    // reads c_bbbook and c_bbfile.
    const QString book = mode == 4 ? QStringLiteral("c_idnbook") : (mode == 5 ? QStringLiteral("c_hzbook") : QStringLiteral("c_bbbook"));
    const QString file = mode == 4 ? QStringLiteral("c_idnfile") : (mode == 5 ? QStringLiteral("c_hzfile") : QStringLiteral("c_bbfile"));
    if (mode != 7)
        Exec(QStringLiteral("delete from c_azck"));
    const std::map<QString, qint64> books = CountsByYear(
        {QStringLiteral("select sdate as xyear, count(xcode) as xtotal from %1 group by sdate").arg(book)});
    // The join counts pages only for books that exist, so every year in pages is also a year in
    // books.
    const std::map<QString, qint64> pages = CountsByYear(
        {QStringLiteral("select b.sdate as xyear, count(f.xcode) as xtotal from %1 b").arg(book),
         QStringLiteral(" join %1 f on f.xcode = b.xcode group by b.sdate").arg(file)});
    qint64 sumBooks = 0, sumPages = 0, e = 0;
    for (const auto& [year, count] : books) {
        const auto it = pages.find(year);
        // A year with books but no pages shows 0.
        const qint64 p = it == pages.end() ? 0 : it->second;
        sumBooks += count;
        sumPages += p;
        out.rows.push_back({{year, QString::number(count), QString::number(p)}, QColor(), QColor()});
        ++e;
        // Inside the loop books is not empty, so the divisor is at least 1; with three years,
        // progress reports 33, 66 and 100.
        if (progress)
            progress(int(e * 100 / qint64(books.size())));
    }
    out.rows.push_back(Closing({QStringLiteral("합계"), QString::number(sumBooks), QString::number(sumPages)}, kRed));
}

// Mode 6: survey-result maps and their attachments per year, through c_azck.
void MapMode(TAnalysisResult& out, const std::function<void(int)>& progress)
{
    std::vector<std::pair<QString, qint64>> years;
    {
        // The refill spans everything from the delete to reading c_azck back, so on PostgreSQL the
        // years read are only this run's inserts.
        ScratchRefill refill(QStringLiteral("c_azck"));
        Exec(QStringLiteral("delete from c_azck"));
        Query& q = module->TempQuery2;
        Run(q, {QStringLiteral("select xdate, count(name) as cttotal from c_ckfile "), QStringLiteral(" group by xdate")});
        q.Open();
        for (; !q.Eof(); q.Next())
            Exec(QStringLiteral("insert into c_azck (xdate, xcount)  values (:aa, :bb)"),
                 {{QStringLiteral("aa"), q.AsString(QStringLiteral("xdate"))},
                  {QStringLiteral("bb"), q.AsInteger(QStringLiteral("cttotal"))}});
        q.Close();
        Query& r = Temp();
        Run(r, {QStringLiteral("select * from c_azck order by xdate")});
        r.Open();
        for (; !r.Eof(); r.Next())
            years.emplace_back(r.AsString(QStringLiteral("xdate")), Num(r, QStringLiteral("xcount")));
        r.Close();
        refill.Commit();
    }
    // Attachments are counted after the commit and joined to their map through xbun; a year with
    // no attachments shows 0.
    const std::map<QString, qint64> attachments =
        CountsByYear({QStringLiteral("select f.xdate as xyear, count(e.name) as xtotal from c_ckfile f"),
                      QStringLiteral(" join c_ckextfile e on e.xbun = f.xbun group by f.xdate")});
    qint64 maps = 0, atts = 0, e = 0;
    for (const auto& [year, count] : years) {
        const auto it = attachments.find(year);
        const qint64 a = it == attachments.end() ? 0 : it->second;
        maps += count;
        atts += a;
        out.rows.push_back({{year, QString::number(count), QString::number(a)}, QColor(), kAnalysisTint});
        ++e;
        if (progress)
            progress(int(e * 100 / qint64(years.size())));
    }
    // There are two closing rows. The blue 소계 row sums maps and attachments separately, and the
    // red 합계 row adds both together in its last cell; for example, 4 maps and 2 attachments give
    // 6.
    out.rows.push_back(Closing({QStringLiteral("소계"), QString::number(maps), QString::number(atts)}, kBlue));
    out.rows.push_back(Closing({QStringLiteral("합계"), QString(), QString::number(maps + atts)}, kRed));
}

} // namespace

const QList<TAnalysisMode>& AnalysisModes()
{
    // A mode's position in this list is its mode number. Each entry gives the combo text, the
    // minimum grid width, the headers and the column widths. The header count must match the cells
    // each mode builds; for example, mode 3 rows hold code, town, village, three classifications,
    // side and count, which makes 8.
    static const QList<TAnalysisMode> modes = {
        {QStringLiteral("토지대장 : 카드/부책 검색"), 200, {QStringLiteral("구분"), QStringLiteral("갯수")}, {80, 70}},
        {QStringLiteral("토지대장 : 동리별-카드/부책 검색"), 400,
         {QStringLiteral("코드"), QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분"), QStringLiteral("갯수")},
         {60, 60, 60, 80, 70}},
        {QStringLiteral("토지대장 : 동리별-구분 검색"), 500,
         {QStringLiteral("코드"), QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분1"),
          QStringLiteral("구분2"), QStringLiteral("구분3"), QStringLiteral("갯수")},
         {60, 60, 60, 60, 39, 106, 70}},
        {QStringLiteral("토지대장 : 동리별-구분-면 검색"), 600,
         {QStringLiteral("코드"), QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분1"),
          QStringLiteral("구분2"), QStringLiteral("구분3"), QStringLiteral("면"), QStringLiteral("갯수")},
         {60, 60, 60, 60, 39, 106, 60, 70}},
        {QStringLiteral("이동결의서 : 연도별 검색"), 340,
         {QStringLiteral("연도"), QStringLiteral("권"), QStringLiteral("첨부서류/도면")}, {80, 80, 110}},
        {QStringLiteral("환지계획서 : 연도별 검색"), 340,
         {QStringLiteral("연도"), QStringLiteral("권"), QStringLiteral("첨부서류/도면")}, {80, 80, 110}},
        {QStringLiteral("측량결과도 : 연도별 검색"), 340,
         {QStringLiteral("연도"), QStringLiteral("측량결과도"), QStringLiteral("첨부도면/서류")}, {80, 80, 110}},
        {QStringLiteral("비법인등록대장 : 연도별 검색"), 340,
         {QStringLiteral("시행연도"), QStringLiteral("대장"), QStringLiteral("서류")}, {80, 80, 80}},
        {QStringLiteral("지적(임야)도 : 지역별 검색"), 200, {QStringLiteral("지적(임야도)")}, {100}},
    };
    return modes;
}

bool IsCardGubun(int code2)
{
    Query& q = module->FuncQuery;
    Run(q, {QStringLiteral("select code2,name2 from c_gubun2 "), QStringLiteral(" where code2 = :aa")});
    q.Param(QStringLiteral("aa"), code2);
    q.Open();
    // A code2 with no row in c_gubun2 is not a card.
    const bool card = !q.Eof() && q.AsString(QStringLiteral("name2")) == QStringLiteral("카드");
    q.Close();
    return card;
}

TAnalysisResult RunAnalysis(int mode, const std::function<void(int)>& progress)
{
    TAnalysisResult out;
    // A mode outside 0 to 8 returns an empty result.
    if (mode >= 0 && mode <= 3) {
        CardModes(mode, out, progress);
    } else if (mode == 4 || mode == 5 || mode == 7) {
        BookModes(mode, out, progress);
    } else if (mode == 6) {
        MapMode(out, progress);
    } else if (mode == 8) {
        // Mode 8 gives one data row with the c_zifile count, followed by a one-cell red 합계 row.
        Query& q = Temp();
        Run(q, {QStringLiteral("select count(xbun) as zitotal from c_zifile")});
        q.Open();
        out.rows.push_back({{QString::number(Num(q, QStringLiteral("zitotal")))}, QColor(), QColor()});
        q.Close();
        out.rows.push_back(Closing({QStringLiteral("합계")}, kRed));
    }
    return out;
}

} // namespace rz
