/*
 * Turns each book kind into its window's settings and into the SQL the window runs: finding books
 * by their data, lot, person or register entry, listing a book's pages and the pages matching the
 * search, the zone memo, the neighbouring lot for the arrows, and the zoom a page opens at. Every
 * statement is built on the module's single TempQuery, which Read closes and clears first. Each
 * function therefore copies its results into vectors before returning, and the next call reuses
 * the query. The cell order each function produces must match the column lists and indices
 * BookViewConfigFor sets for the same kind.
 */
#include "books/book_viewfile.h"

#include <QLocale>

#include "core/module.h"
#include "common/c8lib.h"
#include "viewer/print_layouts.h"

namespace rz {

namespace {

using K = TBookKind;

// The own and lot table names are this stem plus a suffix.
QString Stem(K kind) { return QStringLiteral("c_") + BookKindInfo(kind).code; }
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// A width of 0 keeps a column's data in the grid but out of sight, as with the book number, path
// and file name columns the window reads back.
TGridColumn Col(const QString& header, int width, Qt::Alignment align = kLeft)
{
    return TGridColumn{header, width, align};
}

// Every statement starts here, so any result still open on TempQuery from an earlier call is
// dropped.
Query& Read()
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    return q;
}

// Columns of the book row that the lot and person searches select and group by.
QStringList BookSelectColumns(K kind)
{
    // The list must name every book field BookHit reads for the kind. The lot and person searches
    // group by the same list, giving one row per book.
    switch (kind) {
    case K::Idn: return {"xcode", "sdate", "kname", "bname"};
    case K::Hz: return {"xcode", "sdate", "edate", "zname"};
    case K::Tjb: return {"xcode", "sdate", "kname", "scode", "bname"};
    case K::Bb: return {"xcode", "sdate", "kname", "bname"};
    }
    return {};
}

// Table t with columns xcode and sdate gives "t.xcode, t.sdate". The same string serves both the
// select and the group by, which must agree.
QString Qualified(const QString& table, const QStringList& columns)
{
    QStringList out;
    for (const QString& c : columns)
        out << table + "." + c;
    return out.join(", ");
}

QString BookTable(K kind) { return BookKindInfo(kind).bookTable; }

// The xgrid row of the current record; person: the record carries oname and oreg.
TBookHit BookHit(K kind, const Query& q, bool person)
{
    // The cells follow the kind's bookColumns, so bookCol lands on xcode: column 0 for Idn and Hz,
    // 4 for Tjb and 3 for Bb. Outside a person search the name and registration cells stay empty
    // in hidden columns. oreg is shown formatted, and xgridClick unformats it before matching.
    TBookHit h;
    h.xcode = q.AsInteger("xcode");
    const QString xcode = QString::number(h.xcode);
    const QString oname = person ? q.AsString("oname") : QString();
    const QString oreg = person ? FormatIdNo13(q.AsString("oreg")) : QString();
    switch (kind) {
    case K::Idn:
        h.cells = {xcode, oname, oreg, q.AsString("sdate"), q.AsString("kname"), q.AsString("bname")};
        break;
    case K::Hz:
        h.cells = {xcode, oname, oreg, q.AsString("sdate"), FormatDate(q.AsString("edate")),
                   q.AsString("zname")};
        break;
    case K::Tjb:
        h.cells = {q.AsString("sdate"), q.AsString("kname"), QString::number(q.AsInteger("scode")),
                   q.AsString("bname"), xcode};
        break;
    case K::Bb:
        h.cells = {q.AsString("sdate"), q.AsString("kname"), q.AsString("bname"), xcode};
        break;
    }
    return h;
}

// Copies every record out, so the next call can reuse the shared query.
std::vector<TBookHit> Walk(K kind, Query& q, bool person)
{
    q.Open();
    std::vector<TBookHit> hits;
    for (q.First(); !q.Eof(); q.Next())
        hits.push_back(BookHit(kind, q, person));
    return hits;
}

// Tjb keeps one lot table and ignores after; every other kind chooses between its after and before
// tables.
QString LotTable(K kind, bool after)
{
    if (kind == K::Tjb)
        return QStringLiteral("c_tjbjuso");
    return Stem(kind) + (after ? "after" : "befor");
}

} // namespace

// Indices must point into the cells BookHit and ListBookPages build. An Idn page row is number,
// kind, gkind name, path and file name, giving kindCol 1, folderCol 3 and fileCol 4. Fields a kind
// does not set, such as nameCol and regCol for Tjb and Bb, keep TBookViewConfig's defaults.
TBookViewConfig BookViewConfigFor(TBookKind kind)
{
    TBookViewConfig c;
    c.kind = kind;
    const TBookKindInfo& info = BookKindInfo(kind);
    c.className = info.viewClass;
    c.caption = info.viewCaption;
    c.section = info.code;
    c.table = QStringLiteral("c_") + info.code;
    // This is djck's first item for every kind; item 1 switches the book search from the date
    // field to the text field.
    const QStringList yearOr = {QStringLiteral("시행연도 :")};
    const QStringList person = {QStringLiteral("성명 :"), QStringLiteral("주민등록번호 :")};
    switch (kind) {
    case K::Idn:
        c.helpTopic = QStringLiteral("3_11_h.htm");
        c.viewer = TViewerKind::IdnView;
        c.output = TOutputWindow::IdnView;
        c.pages = {{TBookSearchPage::Book, QStringLiteral("대장검색")},
                   {TBookSearchPage::Lot, QStringLiteral("지번검색")},
                   {TBookSearchPage::Person, QStringLiteral("신청인검색")}};
        c.openingPage = TBookSearchPage::Lot;
        c.bookChoice = yearOr + QStringList{QStringLiteral("분류번호 :")};
        c.lotChoice = {QStringLiteral("이동전"), QStringLiteral("이동후")};
        c.personChoice = person;
        c.bookColumns = {Col("book", 0), Col("성명", 0), Col("주민등록번호", 0),
                         Col("연도", 38, kCentre), Col("분류번호", 70), Col("서류명칭", 139)};
        c.bookCol = 0;
        c.nameCol = 1;
        c.regCol = 2;
        c.pageColumns = {Col("순번", 40, kRight), Col("문서종류", 93), Col("이동종목", 112),
                         Col("path", 0), Col("name", 0)};
        c.kindCol = 1;
        c.folderCol = 3;
        c.fileCol = 4;
        // ogridClick reads column 0 of a match row and selects that fgrid row, so the first match
        // column holds the page number.
        c.matchColumns = {Col("순번", 40, kRight)};
        break;
    case K::Hz:
        c.helpTopic = QStringLiteral("3_8_h.htm");
        c.viewer = TViewerKind::HzView;
        c.output = TOutputWindow::HzView;
        c.pages = {{TBookSearchPage::Book, QStringLiteral("대장검색")},
                   {TBookSearchPage::Lot, QStringLiteral("지번검색")},
                   {TBookSearchPage::Person, QStringLiteral("소유자검색")}};
        c.openingPage = TBookSearchPage::Book;
        c.bookChoice = yearOr + QStringList{QStringLiteral("지구명칭 :")};
        c.lotChoice = {QStringLiteral("종전"), QStringLiteral("환지")};
        c.personChoice = person;
        c.bookColumns = {Col("book", 0), Col("성명", 0), Col("주민등록번호", 0),
                         Col("연도", 38, kCentre), Col("준공일자", 80, kCentre), Col("지구명칭", 139)};
        c.bookCol = 0;
        c.nameCol = 1;
        c.regCol = 2;
        c.pageColumns = {Col("순번", 40, kRight), Col("지구", 40, kRight), Col("연번", 40, kRight),
                         Col("문서종류", 127), Col("path", 0), Col("name", 0)};
        // Hz page rows put the zone and serial pairs before the kind, which moves kindCol to 3 and
        // the path and file name to 4 and 5.
        c.kindCol = 3;
        c.folderCol = 4;
        c.fileCol = 5;
        // Matches come from HzMatchRows: the page number, hidden, followed by the zone and serial
        // pairs.
        c.matchColumns = {Col("fcode", 0), Col("지구", 40, kRight), Col("연번", 40, kRight)};
        c.matchPanelCaption = QStringLiteral("소유자 서류");
        c.waitItem = 8;
        c.rangePrint = true;
        // When this is set, xgridClick fills memo1 from HzBookMemo.
        c.hasMemo = true;
        c.lotTypedCode = true;
        break;
    case K::Tjb:
        c.helpTopic = QStringLiteral("3_11_h.htm");
        c.viewer = TViewerKind::TjbView;
        c.output = TOutputWindow::TjbView;
        c.pages = {{TBookSearchPage::Book, QStringLiteral("대장검색")},
                   {TBookSearchPage::Lot, QStringLiteral("지번검색")}};
        c.openingPage = TBookSearchPage::Lot;
        c.bookChoice = yearOr + QStringList{QStringLiteral("서류명칭 :")};
        c.bookColumns = {Col("시행일자", 70), Col("문서번호", 80), Col("문서순번", 54),
                         Col("서류명칭", 258), Col("book", 0)};
        c.bookCol = 4;
        c.pageColumns = {Col("순번", 37, kRight), Col("접수번호", 54), Col("문서종류", 158),
                         Col("fpath", 0), Col("fname", 0)};
        c.kindCol = 2;
        c.folderCol = 3;
        c.fileCol = 4;
        c.matchColumns = {Col("순번", 60, kRight)};
        c.opensOnDoubleClick = true;
        c.waitItem = 6;
        c.lotTypedCode = true;
        c.lotByCodeNames = true;
        break;
    case K::Bb:
        c.viewer = TViewerKind::BbView;
        c.output = TOutputWindow::BbView;
        c.pages = {{TBookSearchPage::Book, QStringLiteral("대장검색")},
                   {TBookSearchPage::Entry, QStringLiteral("문서 속성")}};
        c.openingPage = TBookSearchPage::Entry;
        c.bookChoice = yearOr + QStringList{QStringLiteral("분류번호 :")};
        c.personChoice = {QStringLiteral("등록명칭 :"), QStringLiteral("등록번호 :")};
        c.nameFieldHint = QStringLiteral("최대 한글 100자리");
        c.bookColumns = {Col("연도", 42), Col("분류번호", 61), Col("서류명칭", 158), Col("book", 0)};
        c.bookCol = 3;
        c.pageColumns = {Col("순번", 53, kRight), Col("문서종류", 184), Col("file", 0, kCentre),
                         Col("name", 0)};
        c.kindCol = 1;
        c.folderCol = 2;
        c.fileCol = 3;
        c.matchColumns = {Col("순번", 40, kRight)};
        c.opensOnDoubleClick = true;
        c.keys = false;
        c.wideningButton = true;
        break;
    }
    return c;
}

// ---- searches -----------------------------------------------------------------------------------

std::vector<TBookHit> SearchBooksByData(TBookKind kind, bool byText, const QString& text)
{
    // Text searches are trimmed and use Like: a contains match, except a starts-with match for Hz.
    // Date searches pass the text untrimmed to an equality test. Tjb compares only the first four
    // characters of sdate, and only Bb orders its rows, by sdate.
    const QString t = text.trimmed();
    Query& q = Read();
    q.AddLine(QStringLiteral("select * from ") + BookTable(kind) + " ");
    switch (kind) {
    case K::Idn:
        if (byText) {
            q.AddLine(" where kname Like :aa");
            q.Param("aa", "%" + t + "%");
        } else {
            q.AddLine(" where sdate = :aa");
            q.Param("aa", text);
        }
        break;
    case K::Hz:
        if (byText) {
            q.AddLine(" where zname Like :aa");
            q.Param("aa", t + "%");
        } else {
            q.AddLine(" where sdate = :aa");
            q.Param("aa", text);
        }
        break;
    case K::Tjb:
        if (byText) {
            q.AddLine(" where bname Like :aa");
            q.Param("aa", "%" + t + "%");
        } else {
            q.AddLine(" where SUBSTRING(sdate, 1, 4) = :aa");
            q.Param("aa", text);
        }
        break;
    case K::Bb:
        if (byText) {
            q.AddLine(" where kname Like :aa ");
            q.Param("aa", "%" + t + "%");
        } else {
            q.AddLine(" where sdate = :aa ");
            q.Param("aa", text);
        }
        q.AddLine(" order by sdate");
        break;
    }
    return Walk(kind, q, false);
}

std::vector<TBookHit> SearchBooksByLot(TBookKind kind, const TBookLot& lot)
{
    // Several pages of one book on the same lot join to several rows; the group by folds them into
    // one row per book.
    const QString book = BookTable(kind);
    const QString lt = LotTable(kind, lot.after);
    const QString columns = Qualified(book, BookSelectColumns(kind));
    Query& q = Read();
    q.AddLine("select " + columns + " ");
    q.AddLine(" from " + book + ", " + lt + " ");
    q.AddLine(" where " + book + ".xcode = " + lt + ".xcode and ");
    q.AddLine(" " + lt + ".zipcode = :aa and " + lt + ".san = :bb and ");
    q.AddLine(" " + lt + ".juso1 = :cc and " + lt + ".juso2 = :dd ");
    q.AddLine(" group by " + columns + (kind == K::Tjb ? "" : " "));
    q.Param("aa", lot.zipcode);
    q.Param("bb", lot.san);
    q.Param("cc", lot.juso1);
    q.Param("dd", lot.juso2);
    return Walk(kind, q, false);
}

// By number the registration must match exactly, so callers pass it unformatted; by name it is a
// prefix match. There is one row per person and book, sorted by name then number, carrying oname
// and oreg for BookHit.
std::vector<TBookHit> SearchBooksByPerson(TBookKind kind, bool byNumber, const QString& text)
{
    const QString book = BookTable(kind);
    const QString own = Stem(kind) + "own";
    const QString columns = own + ".oname, " + own + ".oreg, " + Qualified(book, BookSelectColumns(kind));
    Query& q = Read();
    q.AddLine("select " + columns + " ");
    q.AddLine(" from " + book + ", " + own + " ");
    q.AddLine(" where " + book + ".xcode = " + own + ".xcode and ");
    if (byNumber) {
        q.AddLine(" " + own + ".oreg = :aa ");
        q.Param("aa", text);
    } else {
        q.AddLine(" " + own + ".oname Like :aa ");
        q.Param("aa", text.trimmed() + "%");
    }
    q.AddLine(" group by " + columns + " ");
    q.AddLine(" order by " + own + ".oname, " + own + ".oreg");
    return Walk(kind, q, true);
}

// Digits 20150300 give the month pattern 201503%, and digits 20150314 stay as they are. Anything
// that is not eight digits goes through as typed.
QString BbDatePattern(const QString& typed)
{
    const QString digits = UnformatDate(typed);
    if (digits.size() != 8)
        return typed;
    if (digits.mid(6, 2) == QLatin1String("00"))
        return digits.left(6) + "%";
    return digits;
}

namespace {

// The resolution-date filter compares with Like, so that a month pattern ("YYYYMM%") matches
// every day of it; a full date holds no wildcard and matches itself only.
void AddBbEntryWhere(Query& q, const TBbEntryFilter& f, const QString& prefix)
{
    // The prefix is c_bbinfor. for the joined book search and empty for the one-table page match.
    // The name or number is matched anywhere in the field.
    q.AddLine(f.byNumber ? " where " + prefix + "bid like :aa " : " where " + prefix + "bname like :aa ");
    if (f.byDate) {
        q.AddLine(" and " + prefix + "bdate like :bb ");
        q.Param("bb", BbDatePattern(f.date));
    }
    q.Param("aa", "%" + f.text.trimmed() + "%");
}

} // namespace

std::vector<TBookHit> SearchBbByEntry(const TBbEntryFilter& filter)
{
    Query& q = Read();
    q.AddLine("select c_bbbook.xcode, c_bbbook.sdate, c_bbbook.kname, c_bbbook.bname from c_bbbook, c_bbinfor ");
    AddBbEntryWhere(q, filter, QStringLiteral("c_bbinfor."));
    // AddBbEntryWhere opens the where clause, so the join condition can only follow it as an and.
    q.AddLine(" and c_bbbook.xcode = c_bbinfor.xcode ");
    // A book with several matching entries is listed once.
    q.AddLine(" group by c_bbbook.xcode, c_bbbook.sdate, c_bbbook.kname, c_bbbook.bname ");
    q.AddLine(" order by sdate");
    return Walk(K::Bb, q, false);
}

// ---- pages and matches --------------------------------------------------------------------------

QString HzPair(int first, int second)
{
    // (0, 5) gives an empty cell, (3, 0) gives 3, and (3, 7) gives 3-7.
    if (first == 0)
        return QString();
    if (second == 0)
        return QString::number(first);
    return QString::number(first) + "-" + QString::number(second);
}

std::vector<TBookPageRow> ListBookPages(TBookKind kind, int book)
{
    std::vector<TBookPageRow> rows;
    // LoadBookPages also runs on TempQuery. The cells are built in the order of the kind's
    // pageColumns.
    for (const TBookPage& p : LoadBookPages(kind, module->TempQuery, book)) {
        TBookPageRow r;
        r.fcode = p.fcode;
        const QString fcode = QString::number(p.fcode);
        switch (kind) {
        case K::Idn:
            // A page still waiting for its kind, or with gkind 0, shows an empty cell instead of a
            // name.
            r.cells = {fcode, p.kind == KindWaiting ? QString() : GetIdnKindName(p.kind),
                       p.gkind == 0 ? QString() : GetIdnGubunName(p.gkind), p.path, p.name};
            break;
        case K::Hz:
            r.cells = {fcode, HzPair(p.zcode1, p.zcode2), HzPair(p.ct1, p.ct2), GetHzKindName(p.kind),
                       p.path, p.name};
            break;
        case K::Tjb:
            r.cells = {fcode, QString::number(p.jcode), p.kind == KindWaiting ? QString() : GetTjbKindName(p.kind),
                       p.path, p.name};
            break;
        case K::Bb:
            r.cells = {fcode, GetBbKindName(p.kind), p.path, p.name};
            break;
        }
        rows.push_back(r);
    }
    return rows;
}

namespace {

std::vector<QStringList> PageNumbers(Query& q)
{
    q.Open();
    std::vector<QStringList> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back({QString::number(q.AsInteger("fcode"))});
    return rows;
}

std::vector<QStringList> HzMatchRows(Query& q)
{
    q.Open();
    std::vector<QStringList> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.push_back({QString::number(q.AsInteger("fcode")), HzPair(q.AsInteger("zcode1"), q.AsInteger("zcode2")),
                        HzPair(q.AsInteger("ct1"), q.AsInteger("ct2"))});
    return rows;
}

} // namespace

// Hz joins c_hzfile to add the zone and serial pairs; other kinds read the page number straight
// from the lot table. For Tjb the table is the same whichever lot side is chosen.
std::vector<QStringList> MatchPagesByLot(TBookKind kind, int book, const TBookLot& lot)
{
    const QString lt = LotTable(kind, lot.after);
    Query& q = Read();
    if (kind == K::Hz) {
        q.AddLine("select " + lt + ".fcode, c_hzfile.zcode1, c_hzfile.zcode2, c_hzfile.ct1, c_hzfile.ct2 ");
        q.AddLine(" from " + lt + ", c_hzfile ");
        q.AddLine(" where " + lt + ".xcode = c_hzfile.xcode and ");
        q.AddLine(" " + lt + ".fcode = c_hzfile.fcode and ");
        q.AddLine(" " + lt + ".xcode = :aa and " + lt + ".zipcode = :bb and ");
        q.AddLine(" " + lt + ".san = :cc and " + lt + ".juso1 = :dd and " + lt + ".juso2 = :ee ");
        q.AddLine(" order by " + lt + ".fcode");
    } else {
        q.AddLine("select * from " + lt + " ");
        q.AddLine(" where xcode = :aa and zipcode = :bb and ");
        q.AddLine(" san = :cc and juso1 = :dd and juso2 = :ee ");
        q.AddLine(" order by fcode");
    }
    // Parameters are bound once the SQL is complete, with the book as :aa in both forms.
    q.Param("aa", book);
    q.Param("bb", lot.zipcode);
    q.Param("cc", lot.san);
    q.Param("dd", lot.juso1);
    q.Param("ee", lot.juso2);
    return kind == K::Hz ? HzMatchRows(q) : PageNumbers(q);
}

std::vector<QStringList> MatchPagesByPerson(TBookKind kind, int book, const QString& name,
                                            const QString& oreg)
{
    Query& q = Read();
    if (kind == K::Hz) {
        q.AddLine("select c_hzfile.fcode, c_hzfile.zcode1, c_hzfile.zcode2, c_hzfile.ct1, c_hzfile.ct2 ");
        q.AddLine(" from c_hzown, c_hzfile ");
        q.AddLine(" where c_hzown.xcode = c_hzfile.xcode and ");
        q.AddLine(" c_hzown.fcode = c_hzfile.fcode and ");
        q.AddLine(" c_hzfile.xcode = :aa and c_hzown.oname Like :bb and c_hzown.oreg = :cc ");
        q.AddLine(" order by c_hzfile.fcode");
        q.Param("aa", book);
        q.Param("bb", name + "%");
        q.Param("cc", oreg);
        return HzMatchRows(q);
    }
    // Only Idn and Hz have a person tab in BookViewConfigFor, so this branch serves Idn. Here the
    // name and registration must match exactly, while Hz matches the name as a prefix.
    q.AddLine("select * from c_idnown ");
    q.AddLine(" where xcode = :aa and oname = :bb and oreg = :cc ");
    q.AddLine(" order by fcode");
    q.Param("aa", book);
    q.Param("bb", name);
    q.Param("cc", oreg);
    return PageNumbers(q);
}

std::vector<QStringList> MatchBbPages(int book, const TBbEntryFilter& filter)
{
    Query& q = Read();
    q.AddLine("select fcode from c_bbinfor ");
    // The filter uses :aa and :bb, so the book number is bound as :cc.
    AddBbEntryWhere(q, filter, QString());
    q.AddLine(" and xcode = :cc ");
    q.AddLine(" order by fcode");
    q.Param("cc", book);
    return PageNumbers(q);
}

QStringList HzBookMemo(int book)
{
    TBookRow b;
    // A book that cannot be loaded leaves the memo empty.
    if (!LoadBook(K::Hz, module->TempQuery, book, b))
        return {};
    // "#,##0.0" and "#,##0": thousands grouped by commas whatever the desktop's locale.
    const QLocale n(QLocale::English, QLocale::UnitedStates);
    // An area of 12345.67 shows as 12,345.7㎡, and the counts have no decimals.
    return {" 면적 : " + n.toString(b.xarea, 'f', 1) + "㎡",
            " 필지 : 종전 " + n.toString(b.jbct) + ", 환지 " + n.toString(b.jact),
            " 소유자 : 종전 " + n.toString(b.obct) + ", 환지 " + n.toString(b.oact)};
}

// ---- lot arrows ---------------------------------------------------------------------------------

std::optional<std::pair<int, int>> NeighbourLot(TBookKind kind, bool up, const TBookLot& lot)
{
    // Hz matches only the zipcode and puts main and sub at :bb and :cc. Other kinds add san at :bb
    // and move main and sub to :cc and :dd; m and s carry these placeholder names into the lines
    // below.
    const QString lt = LotTable(kind, lot.after);
    const bool idn = kind == K::Idn;
    const bool hz = kind == K::Hz;
    // The land-movement statements compare through CAST, as its numbers once were text.
    const QString j1 = idn ? QStringLiteral("CAST(juso1 AS INTEGER)") : QStringLiteral("juso1");
    const QString j2 = idn ? QStringLiteral("CAST(juso2 AS INTEGER)") : QStringLiteral("juso2");
    // Each call runs Read again, so opening for the second try discards the first result. The
    // sub-number is bound only when the lines use it.
    auto open = [&](const QStringList& lines, bool withSub) {
        Query& q = Read();
        q.AddLine("select * from " + lt + " ");
        q.AddLine(hz ? QStringLiteral(" where zipcode = :aa ") : QStringLiteral(" where zipcode = :aa and san = :bb "));
        for (const QString& l : lines)
            q.AddLine(l);
        q.Param("aa", lot.zipcode);
        if (hz) {
            q.Param("bb", lot.juso1);
            if (withSub)
                q.Param("cc", lot.juso2);
        } else {
            q.Param("bb", lot.san);
            q.Param("cc", lot.juso1);
            if (withSub)
                q.Param("dd", lot.juso2);
        }
        q.Open();
        return &q;
    };
    const QString m = hz ? ":bb" : ":cc";
    const QString s = hz ? ":cc" : ":dd";
    // Up takes the next sub-number on the same main number, then the smallest lot of the next
    // larger main. With lots 5-1, 5-3 and 7-0, 5-1 goes to 5-3, 5-3 goes to 7-0, and 7-0 finds
    // nothing.
    if (up) {
        Query* q = open({" and juso1 = " + m + " and " + j2 + " > " + s + " ",
                         idn ? " order by " + j2 : hz ? QStringLiteral(" order by juso2") : QStringLiteral(" order by juso1, juso2")},
                        true);
        if (q->Eof())
            q = open({" and " + j1 + " > " + m + " ", " order by " + j1 + ", " + j2}, false);
        if (q->Eof())
            return std::nullopt;
        return std::make_pair(q->AsInteger("juso1"), q->AsInteger("juso2"));
    }
    // Tjb is never Hz, so :cc and :dd here are the main and sub numbers. It moves to the next
    // lower sub-number first, then to the highest lot of a lower main.
    if (kind == K::Tjb) {
        Query* q = open({" and juso1 = :cc and juso2 < :dd ", " order by juso1 desc, juso2 desc"}, true);
        if (q->Eof())
            q = open({" and juso1 < :cc", " order by juso1 desc, juso2 desc"}, false);
        if (q->Eof())
            return std::nullopt;
        return std::make_pair(q->AsInteger("juso1"), q->AsInteger("juso2"));
    }
    // Down (idn, hz): walk the lots at or below the main number, skipping the typed lot and the
    // sub-numbers above it.
    Query* q = open({" and " + j1 + " <= " + m + " ", " order by " + j1 + " desc, " + j2 + " desc"}, false);
    // With 5-4, 5-3, 5-1 and 4-9 in descending order and 5-3 typed, 5-4 and 5-3 are skipped and
    // 5-1 is returned.
    for (q->First(); !q->Eof(); q->Next()) {
        const int a = q->AsInteger("juso1");
        const int b = q->AsInteger("juso2");
        if (a == lot.juso1 && b >= lot.juso2)
            continue;
        return std::make_pair(a, b);
    }
    return std::nullopt;
}

// ---- page showing ---------------------------------------------------------------------------------

int PageZoomItem(TBookKind kind, const QString& kindName, const TViewScales& scales)
{
    // For Idn, the drawing test picks between two of the desktop's scales. Hz drawings and Bb's
    // other-drawing kind open at fixed items, and Tjb always uses the card scale.
    const bool drawing = IsDrawingKind(kindName);
    switch (kind) {
    case K::Idn: return drawing ? scales.ck : scales.idn;
    case K::Hz: return drawing ? 0 : scales.card;
    case K::Tjb: return scales.card;
    case K::Bb: return kindName == kOtherDrawingKind ? 9 : scales.idn;
    }
    // Reached only for a value outside the four kinds.
    return scales.idn;
}

} // namespace rz
