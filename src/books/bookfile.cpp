/*
 * Describes the four book kinds and performs the database and file writes on their books and
 * pages. MakeInfo builds, once per kind, the table and column names and the naming and folder
 * rules that every other function reads through BookKindInfo. Naming helpers build folder and file
 * names, and statement helpers read and insert book and page rows through Query. Each store write
 * runs its body inside RunStoreAction as one TStoreUnit. Apart from registration, the body first
 * locks the book row with LockBook, then moves files, runs statements whose row counts are
 * checked, and ends with a Commit keyed so the outcome can be read back.
 */
#include "books/bookfile.h"

#include <QDir>
#include <algorithm>

#include "common/c8lib.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "core/scansource.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {


// Builds the fixed description of one kind. The switch sets only the values specific to that kind;
// column names left empty fall back afterwards to xkind, path and name, and table and class names
// are derived from the code ('hz' gives c_hzbook, c_hzfile and Thz_insert). pageTables must list
// the page table first, because the page shifts and DeleteHangingRows treat index 0 as the page
// table.
TBookKindInfo MakeInfo(TBookKind kind)
{
    TBookKindInfo k;
    k.kind = kind;
    const QStringList allExt = {".JPG", ".jpg", ".TIF", ".tif", ".BMP", ".bmp"};
    switch (kind) {
    case TBookKind::Idn:
        k.code = "idn";
        k.kindName = QStringLiteral("이동결의서");
        k.kindTable = "c_idnkind";
        k.pageTables = {"c_idnfile", "c_idnbefor", "c_idnafter", "c_idnown"};
        k.bookDeleteOrder = {"c_idnbook", "c_idnfile", "c_idnown", "c_idnbefor", "c_idnafter"};
        k.registerExtensions = allExt;
        k.insertCaption = QStringLiteral("이동결의서 등록 및 대기");
        k.selectCaption = QStringLiteral("이동결의서 입력 및 수정");
        k.viewCaption = QStringLiteral("이동결의서 조회");
        break;
    case TBookKind::Hz:
        k.code = "hz";
        k.kindName = QStringLiteral("환지계획서");
        k.kindTable = "c_hzkind";
        k.pageTables = {"c_hzfile", "c_hzbefor", "c_hzafter", "c_hzown"};
        k.bookDeleteOrder = {"c_hzbook", "c_hzfile", "c_hzown", "c_hzbefor", "c_hzafter"};
        k.folderRule = TBookFolderRule::YearZone;
        k.registerName = TBookNameRule::Stamped;
        k.registerExtensions = {".JPG", ".jpg", ".BMP", ".bmp"};
        k.insertCaption = QStringLiteral("환지계획서 등록 및 대기");
        k.selectCaption = QStringLiteral("환지계획서 입력 및 수정");
        k.viewCaption = QStringLiteral("환지계획서 조회");
        break;
    case TBookKind::Tjb:
        k.code = "tjb";
        k.kindName = QStringLiteral("전산화문서");
        k.kindTable = "c_tjbkind";
        k.pathColumn = "fpath";
        k.nameColumn = "fname";
        k.pageTables = {"c_tjbfile", "c_tjbbefor", "c_tjbafter", "c_tjbown", "c_tjbjuso"};
        k.bookDeleteOrder = {"c_tjbbook", "c_tjbfile", "c_tjbjuso"};
        k.folderRule = TBookFolderRule::DateBook;
        k.registerExtensions = allExt;
        k.insertCaption = QStringLiteral("특별조치법보증서류 등록 및 대기");
        k.selectCaption = QStringLiteral("특별조치법보증서류 입력 및 수정");
        k.viewCaption = QStringLiteral("특별조치법보증서류 조회");
        break;
    case TBookKind::Bb:
        k.code = "bb";
        k.kindName = QStringLiteral("비법인등록대장");
        k.kindTable = "c_bbkind";
        k.kindColumn = "bkind";
        k.pathColumn = "fpath";
        k.nameColumn = "fname";
        k.pageTables = {"c_bbfile", "c_bbinfor"};
        k.bookDeleteOrder = {"c_bbbook", "c_bbfile", "c_bbinfor"};
        k.padInsertedPage = true;
        k.registerExtensions = allExt;
        k.insertCaption = QStringLiteral("비법인등록대장 등록 및 대기");
        k.selectCaption = QStringLiteral("비법인등록대장 입력 및 수정");
        k.viewCaption = QStringLiteral("비법인등록대장 조회");
        break;
    }
    if (k.kindColumn.isEmpty())
        k.kindColumn = "xkind";
    if (k.pathColumn.isEmpty())
        k.pathColumn = "path";
    if (k.nameColumn.isEmpty())
        k.nameColumn = "name";
    k.bookTable = "c_" + k.code + "book";
    k.fileTable = "c_" + k.code + "file";
    k.insertClass = "T" + k.code + "_insert";
    k.selectClass = "T" + k.code + "_select";
    k.viewClass = "T" + k.code + "_view";
    k.bookOutQuestion = QStringLiteral("선택한 %1 한 권을 복구하겠습니까?").arg(k.kindName);
    return k;
}

// Book columns written at registration, in the order of the kind's insert.
QStringList BookColumns(TBookKind kind)
{
    switch (kind) {
    case TBookKind::Tjb:
        return {"sdate", "kname", "scode", "bname", "regcode", "iuser", "idate", "itime"};
    case TBookKind::Hz:
        // The hz book has no kname or bname. Its insert writes the end date, zone, area and count
        // columns instead.
        return {"sdate", "edate", "zname", "xarea", "jbct", "jact", "obct", "oact",
                "regcode", "iuser", "idate", "itime"};
    default:
        return {"sdate", "kname", "bname", "regcode", "iuser", "idate", "itime"};
    }
}

// Maps a column named by BookColumns to the matching field of the book row. Any other name, itime
// included, falls through to itime, so a new column must be added here as well as in BookColumns.
QVariant BookValue(const TBookRow& b, const QString& column)
{
    if (column == "sdate") return b.sdate;
    if (column == "kname") return b.kname;
    if (column == "bname") return b.bname;
    if (column == "scode") return b.scode;
    if (column == "edate") return b.edate;
    if (column == "zname") return b.zname;
    if (column == "xarea") return b.xarea;
    if (column == "jbct") return b.jbct;
    if (column == "jact") return b.jact;
    if (column == "obct") return b.obct;
    if (column == "oact") return b.oact;
    if (column == "regcode") return b.regcode;
    if (column == "iuser") return b.iuser;
    if (column == "idate") return b.idate;
    return b.itime;
}

// Parameter names :aa, :bb, ... of the i-th value.
QString ParamName(int i)
{
    // Doubles 'a' + i: 0 gives 'aa' and 2 gives 'cc', so at most 26 values can be named. The hz
    // book insert uses twelve, ending at 'll'.
    const QChar c(QLatin1Char(char('a' + i)));
    return QString(c) + c;
}

// Runs an insert of the named columns with the values given, in order.
void InsertNamed(Query& exe, const QString& table, const QStringList& columns,
                 const QList<QVariant>& values)
{
    // Placeholders are paired with values by index, so values must follow the order of columns.
    // With the seven default book columns the statement reads 'insert into T(sdate, ..., itime)
    // values (:aa, ..., :gg)'.
    QStringList params;
    for (int i = 0; i < columns.size(); ++i)
        params << QLatin1Char(':') + ParamName(i);
    exe.Close();
    exe.Clear();
    exe.AddLine(QStringLiteral("insert into %1(%2) ").arg(table, columns.join(QStringLiteral(", "))));
    exe.AddLine(QStringLiteral(" values (%1)").arg(params.join(QStringLiteral(", "))));
    for (int i = 0; i < values.size(); ++i)
        exe.Param(ParamName(i), values[i]);
    exe.ExecSQL();
}

void ExecBookPage(Query& exe, const QString& first, const QString& where, int xcode, int fcode)
{
    exe.Close();
    exe.Clear();
    exe.AddLine(first);
    exe.AddLine(where);
    // The where text decides how :aa and :bb are used. The second step of a page shift binds fcode
    // 0, so its ':bb' there means "below zero".
    exe.Param(QStringLiteral("aa"), xcode);
    exe.Param(QStringLiteral("bb"), fcode);
    exe.ExecSQL();
}

QString MoveFailedText(const QString& from, const QString& to)
{
    return QStringLiteral("파일을 옮길 수 없습니다! 확인하십시오.\n%1\n→ %2")
        .arg(NativePath(from), NativePath(to));
}

TStoreTable FileTableOf(TBookKind kind)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    return {k.fileTable, k.pathColumn, k.nameColumn};
}

// A free name asks the disk and the kind's page table.
TRowHolds PageHolds(TBookKind kind)
{
    // Lets name generation avoid a name that a page row of this kind already holds, as well as one
    // that exists on disk.
    return RowHoldsIn(module->FuncQuery, FileTableOf(kind));
}

int RandomPair()
{
    return RandomWithDigits(100, 2);
}

// Restore name for a file taken out: "re_" + name, or when that is taken "re_" + the name
// without its extension + "_" + two random pairs + the extension.
TNextName RestoreNames(const QString& storedName)
{
    // Each call draws fresh random pairs, so repeated calls can give different names. For 'p.jpg'
    // with pairs 7 and 42 the result is 're_p_742.jpg'.
    return [storedName](const QString&) {
        const QString ext = ExtractFileExt(storedName);
        const QString base = storedName.left(storedName.size() - ext.size());
        const int r1 = RandomPair();
        const int r2 = RandomPair();
        return QStringLiteral("re_") + base + QLatin1Char('_') + QString::number(r1) + QString::number(r2) + ext;
    };
}

// True when a page row (xcode, fcode) still names folder + name (whatever other row may carry
// the same page number).
bool PageRowStillAt(TBookKind kind, Query& q, const TBookPage& page)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    q.Close();
    q.Clear();
    // Counts rather than fetches. A row whose path or name has changed since it was listed counts
    // 0, so the caller stops before any file moves.
    q.AddLine(QStringLiteral("select count(*) as n from %1 ").arg(k.fileTable));
    q.AddLine(QStringLiteral(" where xcode = :aa and fcode = :bb and %1 = :cc and %2 = :dd").arg(k.pathColumn, k.nameColumn));
    q.Param(QStringLiteral("aa"), page.xcode);
    q.Param(QStringLiteral("bb"), page.fcode);
    q.Param(QStringLiteral("cc"), page.path);
    q.Param(QStringLiteral("dd"), page.name);
    q.Open();
    const bool same = q.AsInteger(QStringLiteral("n")) > 0;
    q.Close();
    return same;
}

} // namespace

const TBookKindInfo& BookKindInfo(TBookKind kind)
{
    // Built once on first use. Because the array is indexed by int(kind), the enum's values must
    // be 0 to 3 in the order Idn, Hz, Tjb, Bb.
    static const TBookKindInfo infos[] = {MakeInfo(TBookKind::Idn), MakeInfo(TBookKind::Hz),
                                          MakeInfo(TBookKind::Tjb), MakeInfo(TBookKind::Bb)};
    return infos[int(kind)];
}

const std::vector<TBookKind>& BookKinds()
{
    static const std::vector<TBookKind> kinds = {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb,
                                                 TBookKind::Bb};
    return kinds;
}

void RegisterBookStoreRows()
{
    for (const TBookKind kind : BookKinds()) {
        RegisterStoreRows(BookKindInfo(kind).code, [kind](Connection& conn) { return RowHoldsIn(conn, FileTableOf(kind)); });
        // Another client's page added or taken out renumbers the pages after it.
        RegisterChangingKeyColumns(BookKindInfo(kind).fileTable, {QStringLiteral("fcode")});
    }
}

// ---- naming -------------------------------------------------------------------------------

QString RegCodeOf(const QDateTime& at, int r1, int r2, int r3)
{
    // Twelve digits of yyMMddHHmmss followed by the three random numbers, unpadded, so the length
    // varies: r1 7, r2 120 and r3 5 append '71205'. RegisterBook finds the book again by this
    // code, so it needs exactly one book to carry it.
    return at.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(r1) + QString::number(r2)
        + QString::number(r3);
}

QString NewRegCode()
{
    const QDateTime at = Now();
    const int r1 = RandomNonZero(999);
    const int r2 = RandomNonZero(999);
    const int r3 = RandomNonZero(99);
    return RegCodeOf(at, r1, r2, r3);
}

QString BookFolder(TBookKind kind, const QString& sdate, int xcode, const QString& zone)
{
    // YearZone kinds (hz) file a book under its date text and zone name; the others use its date
    // text and book number. Both forms end in a backslash, so a file name can be appended
    // directly.
    if (BookKindInfo(kind).folderRule == TBookFolderRule::YearZone)
        return sdate + QLatin1Char('\\') + zone + QLatin1Char('\\');
    return sdate + QLatin1Char('\\') + QString::number(xcode) + QLatin1Char('\\');
}

QString RegisterPageName(int xcode, int k, const QString& scanName, bool taken, int r1, int r2)
{
    // The page number goes through ZeroPad with width 3, and the name keeps the last four
    // characters of the scan name, so 'a.jpg' contributes '.jpg'. When the plain name is taken,
    // the two random numbers are inserted before that tail: pairs 4 and 57 add '_457'.
    const QString stem = QString::number(xcode) + QLatin1Char('_') + ZeroPad(QString::number(k), 3);
    const QString tail = scanName.right(4);
    if (!taken)
        return stem + tail;
    return stem + QLatin1Char('_') + QString::number(r1) + QString::number(r2) + tail;
}

QString StampedPageName(int xcode, int page, bool pad, const QDateTime& at, int r1, int r2)
{
    // Pads the page number only for kinds with padInsertedPage. The time stamp and two random
    // numbers make a repeat unlikely, and the extension is always '.jpg', whatever the source file
    // was.
    const QString n = pad ? ZeroPad(QString::number(page), 3) : QString::number(page);
    return QString::number(xcode) + QLatin1Char('_') + n + QLatin1Char('_')
        + at.toString(QStringLiteral("yyMMddHHmmss")) + QString::number(r1) + QString::number(r2)
        + QStringLiteral(".jpg");
}

QString RestoreFileName(const QString& storedName)
{
    return QStringLiteral("re_") + storedName;
}

bool IsImageFileName(TBookKind kind, const QString& name)
{
    // Compares the last four characters with the kind's list, using the cases as listed. So
    // 'a.TIF' and 'a.tif' match, while 'a.Tif' and 'a.jpeg' do not; hz lists no TIF at all.
    return BookKindInfo(kind).registerExtensions.contains(name.right(4));
}

// ---- statements ---------------------------------------------------------------------------

void InsertBookRow(TBookKind kind, Query& exe, const TBookRow& book)
{
    // Columns and values are built from the same list, so they stay in step for InsertNamed.
    const QStringList columns = BookColumns(kind);
    QList<QVariant> values;
    for (const QString& c : columns)
        values << BookValue(book, c);
    InsertNamed(exe, BookKindInfo(kind).bookTable, columns, values);
}

std::vector<int> BookNumbersOfToken(TBookKind kind, Query& q, const QString& token)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    q.Close();
    q.Clear();
    // Both queries yield an xcode column. A fresh code should find exactly one book, and
    // RegisterBook refuses any other count.
    q.AddLine(kind == TBookKind::Hz ? QStringLiteral("select * from c_hzbook ")
                                    : QStringLiteral("select xcode from %1 ").arg(k.bookTable));
    q.AddLine(QStringLiteral(" where regcode = :aa"));
    q.Param(QStringLiteral("aa"), token);
    q.Open();
    std::vector<int> numbers;
    for (; !q.Eof(); q.Next())
        numbers.push_back(q.AsInteger(QStringLiteral("xcode")));
    q.Close();
    return numbers;
}

void InsertPageRow(TBookKind kind, Query& exe, const TBookPage& p)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    // Each kind writes only its own page columns. Fields of TBookPage that a kind lacks are not
    // stored.
    switch (kind) {
    case TBookKind::Idn:
        InsertNamed(exe, k.fileTable, {"xcode", "fcode", "xkind", "gkind", "path", "name"},
                    {p.xcode, p.fcode, p.kind, p.gkind, p.path, p.name});
        break;
    case TBookKind::Hz:
        InsertNamed(exe, k.fileTable,
                    {"xcode", "fcode", "xkind", "zcode1", "zcode2", "ct1", "ct2", "path", "name"},
                    {p.xcode, p.fcode, p.kind, p.zcode1, p.zcode2, p.ct1, p.ct2, p.path, p.name});
        break;
    case TBookKind::Tjb:
        InsertNamed(exe, k.fileTable, {"xcode", "fcode", "jcode", "xkind", "fpath", "fname"},
                    {p.xcode, p.fcode, p.jcode, p.kind, p.path, p.name});
        break;
    case TBookKind::Bb:
        InsertNamed(exe, k.fileTable, {"xcode", "fcode", "bkind", "fpath", "fname"},
                    {p.xcode, p.fcode, p.kind, p.path, p.name});
        break;
    }
}

void OpenBook(TBookKind kind, Query& q, int xcode)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(BookKindInfo(kind).bookTable));
    q.AddLine(QStringLiteral(" where xcode = :aa"));
    q.Param(QStringLiteral("aa"), xcode);
    // Leaves the query open on the book row; the caller reads it and then closes it.
    q.Open();
}

void OpenBookPages(TBookKind kind, Query& q, int xcode)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(BookKindInfo(kind).fileTable));
    q.AddLine(QStringLiteral(" where xcode = :aa "));
    // Ordered by page number, so LoadBookPages returns pages in page order and TakeOutBook moves
    // them in that order.
    q.AddLine(QStringLiteral(" order by fcode"));
    q.Param(QStringLiteral("aa"), xcode);
    q.Open();
}

TBookRow ReadBookRow(TBookKind kind, const Query& q)
{
    TBookRow b;
    b.xcode = q.AsInteger(QStringLiteral("xcode"));
    b.sdate = q.AsString(QStringLiteral("sdate"));
    b.regcode = q.AsString(QStringLiteral("regcode"));
    b.iuser = q.AsInteger(QStringLiteral("iuser"));
    b.idate = q.AsString(QStringLiteral("idate"));
    b.itime = q.AsString(QStringLiteral("itime"));
    // Hz books carry zone and count columns instead of kname and bname, and only tjb has scode.
    // Fields not read keep their defaults.
    if (kind == TBookKind::Hz) {
        b.edate = q.AsString(QStringLiteral("edate"));
        b.zname = q.AsString(QStringLiteral("zname"));
        b.xarea = q.AsFloat(QStringLiteral("xarea"));
        b.jbct = q.AsInteger(QStringLiteral("jbct"));
        b.jact = q.AsInteger(QStringLiteral("jact"));
        b.obct = q.AsInteger(QStringLiteral("obct"));
        b.oact = q.AsInteger(QStringLiteral("oact"));
    } else {
        b.kname = q.AsString(QStringLiteral("kname"));
        b.bname = q.AsString(QStringLiteral("bname"));
        if (kind == TBookKind::Tjb)
            b.scode = q.AsInteger(QStringLiteral("scode"));
    }
    return b;
}

TBookPage ReadBookPage(TBookKind kind, const Query& q)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    TBookPage p;
    p.xcode = q.AsInteger(QStringLiteral("xcode"));
    p.fcode = q.AsInteger(QStringLiteral("fcode"));
    // The kind, path and name columns differ between kinds (bkind, fpath and fname for some), so
    // their names come from BookKindInfo.
    p.kind = q.AsInteger(k.kindColumn);
    p.path = q.AsString(k.pathColumn);
    p.name = q.AsString(k.nameColumn);
    switch (kind) {
    case TBookKind::Idn:
        p.gkind = q.AsInteger(QStringLiteral("gkind"));
        break;
    case TBookKind::Hz:
        p.zcode1 = q.AsInteger(QStringLiteral("zcode1"));
        p.zcode2 = q.AsInteger(QStringLiteral("zcode2"));
        p.ct1 = q.AsInteger(QStringLiteral("ct1"));
        p.ct2 = q.AsInteger(QStringLiteral("ct2"));
        break;
    case TBookKind::Tjb:
        p.jcode = q.AsInteger(QStringLiteral("jcode"));
        break;
    case TBookKind::Bb:
        break;
    }
    return p;
}

std::vector<TBookPage> LoadBookPages(TBookKind kind, Query& q, int xcode)
{
    OpenBookPages(kind, q, xcode);
    std::vector<TBookPage> pages;
    for (; !q.Eof(); q.Next())
        pages.push_back(ReadBookPage(kind, q));
    q.Close();
    return pages;
}

bool LoadBook(TBookKind kind, Query& q, int xcode, TBookRow& book)
{
    OpenBook(kind, q, xcode);
    const bool found = !q.Eof();
    if (found)
        book = ReadBookRow(kind, q);
    q.Close();
    return found;
}

std::vector<int> LoadWaitingBooks(TBookKind kind, Query& q, int userLevel, int memberCode)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    q.Close();
    q.Clear();
    // Hz waiting books are listed from the page table alone, with no member filter. The other
    // kinds join the book table, so a userLevel other than 0 limits the list to books the member
    // registered.
    if (kind == TBookKind::Hz) {
        q.AddLine(QStringLiteral("select xcode from c_hzfile "));
        q.AddLine(QStringLiteral(" where xkind = :aa "));
        q.AddLine(QStringLiteral(" group by xcode order by xcode"));
        q.Param(QStringLiteral("aa"), KindWaiting);
    } else {
        const QString f = k.fileTable;
        const QString b = k.bookTable;
        q.AddLine(QStringLiteral("select %1.xcode from %1, %2 ").arg(f, b));
        q.AddLine(QStringLiteral(" where %1.%2 = :aa ").arg(f, k.kindColumn));
        // Joined on the book key whatever the level: without it a chief administrator's list
        // would multiply every waiting page by every book.
        q.AddLine(QStringLiteral(" and %1.xcode = %2.xcode ").arg(b, f));
        if (userLevel != 0)
            q.AddLine(QStringLiteral(" and %1.iuser = :bb ").arg(b));
        q.AddLine(QStringLiteral(" group by %1.xcode order by %1.xcode").arg(f));
        q.Param(QStringLiteral("aa"), KindWaiting);
        if (userLevel != 0)
            q.Param(QStringLiteral("bb"), memberCode);
    }
    q.Open();
    std::vector<int> books;
    for (; !q.Eof(); q.Next())
        books.push_back(q.AsInteger(QStringLiteral("xcode")));
    q.Close();
    return books;
}

bool LockBook(TBookKind kind, Query& q, int xcode, TBookRow* book)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(BookKindInfo(kind).bookTable));
    q.AddLine(QStringLiteral(" where xcode = :aa"));
    // PostgreSQL: the row lock; a second writer waits here until the first has committed and
    // then reads what the first wrote. SQLite: the unit's transaction holds the write lock
    // since it began, so the plain read is already alone.
    if (q.connection().IsPostgres())
        q.AddLine(QStringLiteral(" for update"));
    q.Param(QStringLiteral("aa"), xcode);
    q.Open();
    const bool found = !q.Eof();
    if (found && book)
        *book = ReadBookRow(kind, q);
    q.Close();
    return found;
}

bool IsFolderLevel(const QString& level)
{
    // Refuses an empty or blank level, '.', and any text containing '..', a slash, a backslash or
    // a colon, so a zone name cannot climb out of its folder or name a drive. ' . ' is refused
    // too, because the '.' test uses the trimmed text.
    const QString t = level.trimmed();
    return !t.isEmpty() && t != QLatin1String(".") && !level.contains(QLatin1String(".."))
        && !level.contains(QLatin1Char('\\')) && !level.contains(QLatin1Char('/'))
        && !level.contains(QLatin1Char(':'));
}

QString ZoneNameRefusedText()
{
    return QStringLiteral("지구명칭에는 \\ / : 와 .. 을 쓸 수 없습니다! 확인하십시오.");
}

QString StoredSourceText(const QString& file)
{
    return QStringLiteral("이미 등록된 서류입니다! 확인하십시오.\n%1").arg(NativePath(file));
}

QString PageNotAddedText(const QString& file)
{
    return QStringLiteral("다른 사용자가 같은 대장을 변경하고 있어 서류가 추가되지 않았습니다! 잠시 후 다시 추가하십시오.\n"
                          "선택한 서류는 원래 폴더에 그대로 있습니다: %1")
        .arg(NativePath(file));
}

QString BookBusyText()
{
    return QStringLiteral("다른 사용자가 같은 대장을 변경하고 있어 실행하지 못했습니다! 잠시 후 다시 실행하십시오.\n"
                          "변경된 자료나 옮겨진 파일은 없습니다.");
}

QString PageChangedText(const QString& file)
{
    return RowChangedText(file);
}

namespace {

// Rows of a page-keyed table of one book whose page number stands to `from` as cmp says
// ("=", ">", ">="); every row of the book when cmp is empty.
int CountPageRows(const QString& table, int xcode, const QString& cmp = QString(), int from = 0)
{
    // Uses TempQuery, so a caller must not keep an open result on TempQuery across this call.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select count(*) as n from %1 ").arg(table));
    q.AddLine(cmp.isEmpty() ? QStringLiteral(" where xcode = :aa")
                            : QStringLiteral(" where xcode = :aa and fcode %1 :bb").arg(cmp));
    q.Param(QStringLiteral("aa"), xcode);
    if (!cmp.isEmpty())
        q.Param(QStringLiteral("bb"), from);
    q.Open();
    const int n = q.AsInteger(QStringLiteral("n"));
    q.Close();
    return n;
}

// Highest page number of a book (0 without pages).
int LastPageNumber(TBookKind kind, int xcode)
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select max(fcode) as n from %1 ").arg(BookKindInfo(kind).fileTable));
    q.AddLine(QStringLiteral(" where xcode = :aa"));
    q.Param(QStringLiteral("aa"), xcode);
    q.Open();
    const int n = q.AsInteger(QStringLiteral("n"));
    q.Close();
    return n;
}

// One statement on rows of a book, " where xcode = :aa" + rest; rows must be exactly `rows`.
void ExecBookRows(TStoreUnit& unit, const QString& first, const QString& rest, int xcode, int fcode, int rows)
{
    unit.Exec(module->ExeQuery, rows, [&](Query& q) { ExecBookPage(q, first, rest, xcode, fcode); });
}

// Moves the page-keyed rows of a book with fcode >= from up by one, in every page-keyed
// table, each statement checked against the rows counted under the book's lock. The page
// table goes in two steps (through negative numbers), so its unique key on (xcode, fcode)
// never trips half-way.
void ShiftPagesUp(TStoreUnit& unit, TBookKind kind, int xcode, int from)
{
    // Example with pages 1 to 5 and from 3: the page table's rows 3, 4 and 5 first become -4, -5
    // and -6, and the second update turns every negative number back, giving 4, 5 and 6, which
    // leaves page 3 free. The other tables shift in one step. Each table is counted just before
    // its own update.
    const QStringList tables = BookKindInfo(kind).pageTables;
    for (int i = 0; i < tables.size(); ++i) {
        const int n = CountPageRows(tables[i], xcode, QStringLiteral(">="), from);
        if (i == 0) {
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = -(fcode + 1) ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode >= :bb"), xcode, from, n);
            // Binding fcode 0 makes this select the rows below zero, which are exactly the n rows
            // just negated.
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = -fcode ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode < :bb"), xcode, 0, n);
        } else {
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = fcode + 1 ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode >= :bb"), xcode, from, n);
        }
    }
}

// Moves the page-keyed rows of a book with fcode > after down by one.
void ShiftPagesDown(TStoreUnit& unit, TBookKind kind, int xcode, int after)
{
    // Mirrors ShiftPagesUp. Example with pages 1, 2, 4 and 5 after page 3 was taken out (after =
    // 3): rows 4 and 5 become -3 and -4, then 3 and 4.
    const QStringList tables = BookKindInfo(kind).pageTables;
    for (int i = 0; i < tables.size(); ++i) {
        const int n = CountPageRows(tables[i], xcode, QStringLiteral(">"), after);
        if (i == 0) {
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = -(fcode - 1) ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode > :bb"), xcode, after, n);
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = -fcode ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode < :bb"), xcode, 0, n);
        } else {
            ExecBookRows(unit, QStringLiteral("update %1 set fcode = fcode - 1 ").arg(tables[i]),
                         QStringLiteral(" where xcode = :aa and fcode > :bb"), xcode, after, n);
        }
    }
}

// Deletes the rows hanging on one page (every page-keyed table but the page table itself),
// each delete checked against the rows counted.
void DeleteHangingRows(TStoreUnit& unit, TBookKind kind, int xcode, int fcode)
{
    // Starts at index 1 and leaves the page table at index 0 to DeletePageRow.
    const QStringList tables = BookKindInfo(kind).pageTables;
    for (int i = 1; i < tables.size(); ++i)
        ExecBookRows(unit, QStringLiteral("delete from %1 ").arg(tables[i]),
                     QStringLiteral(" where xcode = :aa and fcode = :bb"), xcode, fcode,
                     CountPageRows(tables[i], xcode, QStringLiteral("="), fcode));
}

// Deletes the page row keyed by everything that was read of it.
void DeletePageRow(TStoreUnit& unit, TBookKind kind, const TBookPage& page, const QString& changedText)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    unit.Exec(
        module->ExeQuery, 1,
        [&](Query& q) {
            q.Close();
            q.Clear();
            q.AddLine(QStringLiteral("delete from %1 ").arg(k.fileTable));
            // Matching path and name as well as the numbers means a row renumbered or renamed by
            // another client is not touched. In that case the count differs from 1 and changedText
            // is reported.
            q.AddLine(QStringLiteral(" where xcode = :aa and fcode = :bb and %1 = :cc and %2 = :dd")
                          .arg(k.pathColumn, k.nameColumn));
            q.Param(QStringLiteral("aa"), page.xcode);
            q.Param(QStringLiteral("bb"), page.fcode);
            q.Param(QStringLiteral("cc"), page.path);
            q.Param(QStringLiteral("dd"), page.name);
            q.ExecSQL();
        },
        changedText);
}

// The zone name (hz) that becomes a folder level of the book.
void CheckZoneLevel(TBookKind kind, const QString& zone)
{
    // Only YearZone kinds put the zone into the folder path, so the other kinds accept any zone
    // text.
    if (BookKindInfo(kind).folderRule == TBookFolderRule::YearZone && !IsFolderLevel(zone))
        throw Error(ZoneNameRefusedText());
}

} // namespace

// ---- store writes -------------------------------------------------------------------------

QString LastPageText()
{
    return QStringLiteral("최소 한 장의 서류는 존재해야합니다! 우측의 한 권 복구를 실행하십시오");
}

namespace {

// A book action as the store unit's record names it, and the keys its re-read asks for.
TStoreAction BookAction(TBookKind kind, const QString& what)
{
    return {BookKindInfo(kind).code, BookKindInfo(kind).kindName + QLatin1Char(' ') + what};
}

// A page's row by its book and its file: another client's page added or taken out changes the
// page's number, never these.
TStoreKey PageKey(TBookKind kind, const TBookPage& page, bool committedWhenFound = true)
{
    // Keyed by book, path and name rather than page number, so the key still finds the row after
    // another client renumbers the pages.
    const TBookKindInfo& k = BookKindInfo(kind);
    return {k.fileTable,
            {{QStringLiteral("xcode"), page.xcode}, {k.pathColumn, page.path}, {k.nameColumn, page.name}},
            committedWhenFound};
}

} // namespace

QString ReadBackFailedText(const QString& token)
{
    return QStringLiteral("데이터베이스 중복 등록/검색 오류입니다! 담당자와 상의하십오\r\n오류코드 : ") + token;
}

int RegisterBook(TBookKind kind, const QString& saveDir, TBookRow book, int memberCode,
                 const std::vector<TBookScan>& scans, const QString& zone,
                 const TBookProgress& progress)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    CheckZoneLevel(kind, zone);
    // Holds are built before the unit, so each generated name can be checked against both the disk
    // and the page table.
    const TRowHolds holds = PageHolds(kind);
    QStringList sources;
    for (const TBookScan& scan : scans)
        sources << scan.folder + scan.name;
    CheckScanSources(sources);
    // A scanning folder inside the store lists stored pages: moving one would leave its row
    // naming a file that is gone. The root and the scanning folder are resolved once.
    {
        const TPlaceChecks checks;
        for (const QString& source : sources)
            if (StoredFileHeld(saveDir, source, holds))
                throw Error(StoredSourceText(source));
    }
    // The code and the insert time are fixed before the action body, and the body's read-back and
    // final commit both look the book up by this code.
    const QString token = NewRegCode();
    const QDateTime at = Now();
    book.regcode = token;
    book.iuser = memberCode;
    book.idate = at.toString(QStringLiteral("yyyyMMdd"));
    book.itime = at.toString(QStringLiteral("HHmm"));
    int xcode = 0;
    RunStoreAction(
        [&] {
            // Reports 0 before any work, so the caller's progress starts from empty.
            if (progress)
                progress(0);
            TStoreUnit unit(module->QuorDB, BookAction(kind, QStringLiteral("등록")));
            unit.Takes(sources);
            unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertBookRow(kind, q, book); });
            // Read back inside the unit: a failure here rolls the book row back, so a retry
            // never leaves a second book without pages.
            const std::vector<int> found = BookNumbersOfToken(kind, module->TempQuery, token);
            if (found.size() != 1)
                throw Error(ReadBackFailedText(token));
            xcode = found.front();
            const int n = int(scans.size());
            for (int i = 0; i < n; ++i) {
                // Pages are numbered 1 to n in the order the scans are given.
                const int page = i + 1;
                const TBookScan& scan = scans[size_t(i)];
                const QString folder = BookFolder(kind, book.sdate, xcode, zone);
                MakeStoreFolder(saveDir, folder);
                const QString source = scan.folder + scan.name;
                QString first;
                TNextName next;
                // Padded kinds try the plain name first and add random pairs only when it is
                // taken. Stamped kinds (hz) always use a stamped name, drawn from the same
                // generator.
                if (k.registerName == TBookNameRule::Padded) {
                    first = RegisterPageName(xcode, page, scan.name, false);
                    next = [&](const QString&) {
                        const int r1 = RandomPair();
                        const int r2 = RandomPair();
                        return RegisterPageName(xcode, page, scan.name, true, r1, r2);
                    };
                } else {
                    next = [&](const QString&) {
                        const int r1 = RandomPair();
                        const int r2 = RandomPair();
                        return StampedPageName(xcode, page, false, Now(), r1, r2);
                    };
                    first = next(QString());
                }
                TBookPage p;
                p.xcode = xcode;
                p.fcode = page;
                p.kind = KindWaiting;
                p.path = folder;
                p.name = unit.MoveToFreeName(source, saveDir, folder, first, next, holds);
                unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertPageRow(kind, q, p); });
                // Percent done: with 3 scans it reports 33, 66 and 100. An empty scan list skips
                // the loop, so there is no division by zero.
                if (progress)
                    progress(page * 100 / n);
            }
            // Keyed by regcode, the one value known before the book number exists.
            unit.Commit(TStoreKey{k.bookTable, {{QStringLiteral("regcode"), token}}});
        },
        BookBusyText());
    return xcode;
}

int PageAddPosition(int requested, int selectedPage, int last)
{
    // With last page 5: requested 3 gives 3 and requested 9 gives 6. With requested 0, a selected
    // page 2 gives 2, and no selection gives 6.
    if (requested != 0)
        return requested <= last ? requested : last + 1;
    if (selectedPage > 0)
        return selectedPage;
    return last + 1;
}

TBookPage AddBookPage(TBookKind kind, const QString& saveDir, int xcode, int position,
                      const QString& source, int kindCode)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    CheckScanSources({source});
    // Checked before the unit starts, so a missing source is reported with its intended target and
    // nothing is locked.
    if (!FileExists(NativePath(source)))
        throw Error(MoveFailedText(source, saveDir));
    const TRowHolds holds = PageHolds(kind);
    // A page of the store (of this book or another) stays where its row says.
    if (StoredFileHeld(saveDir, source, holds))
        throw Error(StoredSourceText(source));
    TBookPage p;
    RunStoreAction(
        [&] {
            TStoreUnit unit(module->QuorDB, BookAction(kind, QStringLiteral("서류 추가")));
            // The book's row first: every writer of this book waits for the one before it.
            TBookRow book;
            if (!LockBook(kind, module->TempQuery, xcode, &book))
                throw Error(ReadBackFailedText(QString::number(xcode)));
            CheckZoneLevel(kind, book.zname);
            // The pages as they are now, not as the window listed them: a page beyond the
            // last goes right after it, never leaving a gap.
            const int n = std::clamp(position, 1, LastPageNumber(kind, xcode) + 1);
            // Shifts only when the number is already taken. Example with last page 5 and position
            // 9: n becomes 6, no row has 6, and nothing moves.
            if (CountPageRows(k.fileTable, xcode, QStringLiteral("="), n) > 0)
                ShiftPagesUp(unit, kind, xcode, n);
            const QString folder = BookFolder(kind, book.sdate, xcode, book.zname);
            MakeStoreFolder(saveDir, folder);
            auto fresh = [&](const QString&) {
                const int r1 = RandomPair();
                const int r2 = RandomPair();
                // The name carries n rather than the requested position; padInsertedPage (bb) pads
                // it.
                return StampedPageName(xcode, n, k.padInsertedPage, Now(), r1, r2);
            };
            // p is rebuilt inside the action body, so what is returned describes the row actually
            // inserted.
            p = TBookPage();
            p.xcode = xcode;
            p.fcode = n;
            p.kind = kindCode;
            p.path = folder;
            p.name = unit.MoveToFreeName(NativePath(source), saveDir, folder, fresh(QString()), fresh, holds);
            unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertPageRow(kind, q, p); });
            unit.Commit(PageKey(kind, p));
        },
        PageNotAddedText(source));
    return p;
}

QString TakeOutPage(TBookKind kind, const QString& saveDir, const QString& reDir, int xcode,
                    const TBookPage& page)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    TBookPage stored = page;
    // The given book number replaces the page's own, because both the lock and the row check look
    // the page up by it.
    stored.xcode = xcode;
    const QString file = stored.StoredFile(saveDir);
    const QString changed = PageChangedText(file);
    QString name;
    RunStoreAction(
        [&] {
            TStoreUnit unit(module->QuorDB, BookAction(kind, QStringLiteral("서류 복구")));
            if (!LockBook(kind, module->TempQuery, xcode))
                throw Error(changed);
            // A book keeps at least one page. When only one is left, the whole book has to be
            // taken out instead.
            if (CountPageRows(k.fileTable, xcode) < 2)
                throw Error(LastPageText());
            // The row must still name the file listed; nothing moves otherwise.
            if (!PageRowStillAt(kind, module->TempQuery, stored))
                throw Error(changed);
            // Moves into reDir itself (empty folder), first as 're_' + name and then with random
            // pairs; the name actually used is returned.
            name = unit.MoveToFreeName(file, reDir, QString(),
                                       RestoreFileName(stored.name), RestoreNames(stored.name), {}, saveDir);
            // Only the row that was read goes. A second row of the same number (left by an
            // older client) keeps the number, the rows hanging on it and the later pages.
            DeletePageRow(unit, kind, stored, changed);
            // Renumbers only when no row of that number remains: the rows hanging on that number
            // are deleted and the later pages close the gap.
            if (CountPageRows(k.fileTable, xcode, QStringLiteral("="), stored.fcode) == 0) {
                DeleteHangingRows(unit, kind, xcode, stored.fcode);
                ShiftPagesDown(unit, kind, xcode, stored.fcode);
            }
            unit.Commit(PageKey(kind, stored, false));
        },
        BookBusyText());
    return name;
}

int TakeOutBook(TBookKind kind, const QString& saveDir, const QString& reDir, int xcode,
                const TBookProgress& progress)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    int n = 0;
    RunStoreAction(
        [&] {
            TStoreUnit unit(module->QuorDB, BookAction(kind, QStringLiteral("한 권 복구")));
            if (!LockBook(kind, module->TempQuery, xcode))
                throw Error(PageChangedText(QString::number(xcode)));
            // Read under the book's lock, so the list cannot change while its files move.
            const std::vector<TBookPage> pages = LoadBookPages(kind, module->TempQuery, xcode);
            n = int(pages.size());
            // Every page's place is checked before the first one moves.
            QStringList files;
            for (const TBookPage& p : pages)
                files << p.StoredFile(saveDir);
            // Every file is moved before any row is deleted. Progress uses (i + 1) * 100 / n, so 4
            // pages give 25, 50, 75 and 100.
            for (int i = 0; i < n; ++i) {
                const TBookPage& p = pages[size_t(i)];
                unit.MoveToFreeName(files[i], reDir, QString(), RestoreFileName(p.name),
                                    RestoreNames(p.name), {}, saveDir);
                if (progress)
                    progress((i + 1) * 100 / n);
            }
            // Every delete keyed by what was read and checked by its rows.
            for (const QString& table : k.bookDeleteOrder) {
                // The page table is deleted row by row, each row keyed by what was read. A row
                // still left afterwards was added in the meantime, and the unit aborts.
                if (table == k.fileTable) {
                    for (int i = 0; i < n; ++i)
                        DeletePageRow(unit, kind, pages[size_t(i)], PageChangedText(files[i]));
                    if (CountPageRows(k.fileTable, xcode) != 0)
                        throw Error(unit.Abort(PageChangedText(QString::number(xcode))));
                } else {
                    // The book table has exactly one row; each other table is expected to lose
                    // exactly as many rows as it holds now.
                    const int rows = table == k.bookTable ? 1 : CountPageRows(table, xcode);
                    unit.Exec(module->ExeQuery, rows, [&](Query& q) {
                        q.Close();
                        q.Clear();
                        q.AddLine(QStringLiteral("delete from %1 ").arg(table));
                        q.AddLine(QStringLiteral(" where xcode = :aa"));
                        q.Param(QStringLiteral("aa"), xcode);
                        q.ExecSQL();
                    });
                }
            }
            unit.Commit(TStoreKey{k.bookTable, {{QStringLiteral("xcode"), xcode}}, false});
        },
        BookBusyText());
    return n;
}

int EditBook(TBookKind kind, const QString& saveDir, const TBookRow& edited, const QString& zone)
{
    const TBookKindInfo& k = BookKindInfo(kind);
    const int xcode = edited.xcode;
    CheckZoneLevel(kind, zone);
    int moved = 0;
    RunStoreAction(
        [&] {
            // Counted afresh at the start of the action body, so the returned number reflects only
            // the last run.
            moved = 0;
            TBookPage firstMoved; // its row at the new folder tells whether the commit happened
            QString firstFrom;    // and its row at the old one that it did not
            TStoreUnit unit(module->QuorDB, BookAction(kind, QStringLiteral("수정")));
            TBookRow stored;
            if (!LockBook(kind, module->TempQuery, xcode, &stored))
                throw Error(ReadBackFailedText(QString::number(xcode)));
            // The folder changes with the date text and, for hz, with the trimmed zone compared to
            // the stored one. The other kinds file by book number, which stays the same here.
            bool newFolder = edited.sdate != stored.sdate;
            if (kind == TBookKind::Hz)
                newFolder = newFolder || zone.trimmed() != stored.zname;
            const std::vector<TBookPage> pages = LoadBookPages(kind, module->TempQuery, xcode);
            // Moving to a new folder requires pages. With none, the book is reported as a
            // read-back failure and nothing is written.
            if (newFolder && pages.empty())
                throw Error(ReadBackFailedText(QString::number(xcode)));
            Query& exe = module->ExeQuery;
            if (newFolder) {
                const QString folder = BookFolder(kind, edited.sdate, xcode, zone);
                // Every page's place is checked before anything is made or moved.
                QStringList sources;
                for (const TBookPage& p : pages)
                    sources << p.StoredFile(saveDir);
                MakeStoreFolder(saveDir, folder);
                for (size_t i = 0; i < pages.size(); ++i) {
                    const TBookPage& p = pages[i];
                    const QString target = StoreFile(saveDir, folder + p.name);
                    // A name already taken in the new folder: that page stays where it is, and
                    // its row keeps naming it there.
                    if (p.path == folder || FileExists(target))
                        continue;
                    unit.Move(sources[qsizetype(i)], target, saveDir, saveDir);
                    // Keyed by the old path and name, so the update touches exactly the row of the
                    // file just moved.
                    unit.Exec(exe, 1, [&](Query& q) {
                        q.Close();
                        q.Clear();
                        q.AddLine(QStringLiteral("update %1 set %2 = :aa ").arg(k.fileTable, k.pathColumn));
                        q.AddLine(QStringLiteral(" where xcode = :bb and fcode = :cc and %1 = :dd and %2 = :ee")
                                      .arg(k.pathColumn, k.nameColumn));
                        q.Param(QStringLiteral("aa"), folder);
                        q.Param(QStringLiteral("bb"), xcode);
                        q.Param(QStringLiteral("cc"), p.fcode);
                        q.Param(QStringLiteral("dd"), p.path);
                        q.Param(QStringLiteral("ee"), p.name);
                        q.ExecSQL();
                    });
                    // Only the first moved page is remembered. Its row at the new folder shows
                    // that the edit committed, and its row at the old folder shows it was undone.
                    if (moved++ == 0) {
                        firstMoved = p;
                        firstMoved.xcode = xcode;
                        firstMoved.path = folder;
                        firstFrom = p.path;
                    }
                }
            }
            unit.Exec(exe, 1, [&](Query& q) {
                q.Close();
                q.Clear();
                switch (kind) {
                case TBookKind::Hz:
                    q.AddLine(QStringLiteral("update c_hzbook set sdate = :aa, edate = :bb, zname = :cc, xarea = :dd, "));
                    q.AddLine(QStringLiteral(" jbct = :ee, jact = :ff, obct = :gg, oact = :hh "));
                    q.AddLine(QStringLiteral(" where xcode = :ii"));
                    q.Param(QStringLiteral("aa"), edited.sdate);
                    q.Param(QStringLiteral("bb"), edited.edate);
                    q.Param(QStringLiteral("cc"), edited.zname);
                    q.Param(QStringLiteral("dd"), edited.xarea);
                    q.Param(QStringLiteral("ee"), edited.jbct);
                    q.Param(QStringLiteral("ff"), edited.jact);
                    q.Param(QStringLiteral("gg"), edited.obct);
                    q.Param(QStringLiteral("hh"), edited.oact);
                    q.Param(QStringLiteral("ii"), xcode);
                    break;
                case TBookKind::Tjb:
                    q.AddLine(QStringLiteral("update c_tjbbook set sdate = :aa, kname = :bb, scode = :cc, bname = :dd "));
                    q.AddLine(QStringLiteral(" where xcode = :ee"));
                    q.Param(QStringLiteral("aa"), edited.sdate);
                    q.Param(QStringLiteral("bb"), edited.kname);
                    q.Param(QStringLiteral("cc"), edited.scode);
                    q.Param(QStringLiteral("dd"), edited.bname);
                    q.Param(QStringLiteral("ee"), xcode);
                    break;
                default:
                    q.AddLine(QStringLiteral("update %1 set sdate = :aa, kname = :bb, bname = :cc ").arg(k.bookTable));
                    q.AddLine(QStringLiteral(" where xcode = :dd"));
                    q.Param(QStringLiteral("aa"), edited.sdate);
                    q.Param(QStringLiteral("bb"), edited.kname);
                    q.Param(QStringLiteral("cc"), edited.bname);
                    q.Param(QStringLiteral("dd"), xcode);
                    break;
                }
                q.ExecSQL();
            });
            if (moved > 0) {
                TStoreKey key = PageKey(kind, firstMoved);
                TBookPage before = firstMoved;
                before.path = firstFrom;
                key.undone = PageKey(kind, before).where;
                unit.Commit(key);
                return;
            }
            // When no file moved, the commit is judged by rereading the book and comparing the
            // edited columns.
            unit.Commit([&] {
                TBookRow now;
                return LoadBook(kind, module->TempQuery, xcode, now) && now.sdate == edited.sdate
                           && now.kname == edited.kname && now.bname == edited.bname && now.zname == edited.zname
                    ? TStoreOutcome::Written
                    : TStoreOutcome::NotWritten;
            });
        },
        BookBusyText());
    // Returns the number of pages moved. It is 0 when the folder stayed the same or every page was
    // skipped.
    return moved;
}

} // namespace rz
