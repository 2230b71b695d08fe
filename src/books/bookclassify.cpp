/*
 * Writes the classification of a stored page for each book kind (idn, hz, tjb, bb) and reads back
 * the lot, owner and entry rows those writes leave. Every Classify or Change function runs inside
 * RunRowWrite with a transaction on QuorDB. It first locks the page's book through TempQuery, then
 * updates the page row on ExeQuery and demands exactly one affected row. Only then does it delete
 * and reinsert the page's dependent owner, lot or entry rows and commit; a throw at any step skips
 * the commit. The reading helpers take the caller's Query, FindNeighbourBookLot steps to the next
 * stored lot, and ConvertDrawingForDisplay writes BMP and JPEG copies of a stored drawing.
 */
#include "books/bookclassify.h"

#include <QFile>
#include <QImage>

#include "common/c8lib.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "viewer/imageloader.h"

namespace rz {

namespace {

// Closing and clearing first keeps lines or parameters from an earlier use of the same Query out
// of this statement. Values are always bound by name, never spliced into the text.
void Statement(Query& q, const QStringList& lines, const QList<QPair<QString, QVariant>>& params)
{
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
    for (const auto& p : params)
        q.Param(p.first, p.second);
    q.ExecSQL();
}

// Deletes a page's rows of one table.
void DeletePageTable(Query& exe, const QString& table, int xcode, int fcode)
{
    // Removes every row of the page, whatever their number; finding no rows is not an error.
    Statement(exe, {QStringLiteral("delete from %1 ").arg(table), QStringLiteral(" where xcode = :aa and fcode = :bb")},
              {{"aa", xcode}, {"bb", fcode}});
}

// The message ends with the page's path and file name joined as they are stored.
QString StalePageText(const TBookPage& page)
{
    return QStringLiteral("다른 사용자가 서류를 변경하였습니다! 다시 검색하십시오.\n%1")
        .arg(page.path + page.name);
}

// Runs an update of the page row keyed by book, page number and file name; exactly one row.
void UpdatePageRow(Query& exe, const TBookPage& page, const QString& table, const QString& nameColumn,
                   const QString& set, const QList<QPair<QString, QVariant>>& values)
{
    // The caller's values are copied and the keys x1..x3 appended, so a set clause must use other
    // parameter names (aa, bb, ...).
    QList<QPair<QString, QVariant>> params = values;
    params << qMakePair(QStringLiteral("x1"), QVariant(page.xcode)) << qMakePair(QStringLiteral("x2"), QVariant(page.fcode))
           << qMakePair(QStringLiteral("x3"), QVariant(page.name));
    Statement(exe, {QStringLiteral("update %1 set %2 ").arg(table, set),
                    QStringLiteral(" where xcode = :x1 and fcode = :x2 and %1 = :x3").arg(nameColumn)},
              params);
    // Zero rows means the page's number or file name no longer matches what was listed; more than
    // one also throws. Either way the throw comes before Commit.
    if (exe.RowsAffected() != 1)
        throw Error(StalePageText(page));
}

// The page's book held for the transaction, as every writer of a book does first; a book
// that is gone makes the page a stale one.
void LockPageBook(TBookKind kind, const TBookPage& page)
{
    // Runs on TempQuery before any write on ExeQuery.
    if (!LockBook(kind, module->TempQuery, page.xcode))
        throw Error(StalePageText(page));
}

// The number 000000-0000000 is stored as an empty string; any other number goes through
// UnformatIdNo.
QString FormatOwnerNumber(const QString& oreg)
{
    return oreg == QLatin1String("000000-0000000") ? QString() : UnformatIdNo(oreg);
}

// For example, oname "  " with oreg "000000-0000000" gives false, so no owner row is written.
bool HasApplicant(const TIdnInput& in)
{
    return !in.oname.trimmed().isEmpty() || (!in.oreg.isEmpty() && in.oreg != QLatin1String("000000-0000000"));
}

void InsertOwner(Query& exe, const TBookPage& page, const TIdnInput& in)
{
    Statement(exe, {QStringLiteral("insert into c_idnown(xcode, fcode, oname, oreg) "), QStringLiteral(" values (:aa, :bb, :cc, :dd)")},
              {{"aa", page.xcode}, {"bb", page.fcode}, {"cc", in.oname.trimmed()}, {"dd", FormatOwnerNumber(in.oreg)}});
}

} // namespace

bool SameLot(const TPageLot& a, const TPageLot& b)
{
    // House numbers are compared through Juso1Int and Juso2Int rather than as text. The after flag
    // is compared too, so one lot given before and after counts as two lots.
    return a.zipcode == b.zipcode && a.san == b.san && a.Juso1Int() == b.Juso1Int()
        && a.Juso2Int() == b.Juso2Int() && a.after == b.after;
}

// except lets an edited row be checked against the others without matching itself; with 3 lots and
// except 1, only indices 0 and 2 are compared. A value outside the range checks all of them.
bool LotListed(const std::vector<TPageLot>& lots, const TPageLot& lot, int except)
{
    for (int i = 0; i < int(lots.size()); ++i)
        if (i != except && SameLot(lots[size_t(i)], lot))
            return true;
    return false;
}

// Each table holds a single side, so the caller supplies the after flag. san is reduced to 0 or 1,
// and a stored house number of 0 becomes empty text.
std::vector<TPageLot> LoadPageLots(Query& q, const QString& table, int xcode, int fcode, bool after)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(table));
    q.AddLine(QStringLiteral(" where xcode = :aa and fcode = :bb"));
    q.Param(QStringLiteral("aa"), xcode);
    q.Param(QStringLiteral("bb"), fcode);
    q.Open();
    std::vector<TPageLot> lots;
    for (; !q.Eof(); q.Next()) {
        TPageLot l;
        l.zipcode = q.AsString(QStringLiteral("zipcode"));
        l.san = q.AsInteger(QStringLiteral("san")) ? 1 : 0;
        const int j1 = q.AsInteger(QStringLiteral("juso1"));
        const int j2 = q.AsInteger(QStringLiteral("juso2"));
        // For example, juso1 12 and juso2 0 give "12" and "", so a lot without a sub-number shows
        // only its main number.
        l.juso1 = j1 ? QString::number(j1) : QString();
        l.juso2 = j2 ? QString::number(j2) : QString();
        l.after = after;
        lots.push_back(l);
    }
    q.Close();
    // Names after the walk: the lookups share FuncQuery, not q.
    for (TPageLot& l : lots) {
        // Level 1 fills the town and level 2 the village from the same code.
        l.town = GetRidongName(l.zipcode, 1);
        l.village = GetRidongName(l.zipcode, 2);
    }
    return lots;
}

// A lot goes to afterTable when its after flag is set, otherwise to table; tjb passes the same
// table for both.
void InsertPageLots(Query& exe, const QString& table, const QString& afterTable, int xcode, int fcode,
                    const std::vector<TPageLot>& lots)
{
    for (const TPageLot& l : lots)
        Statement(exe,
                  {QStringLiteral("insert into %1(xcode, fcode, zipcode, san, juso1, juso2) ").arg(l.after ? afterTable : table),
                   QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff)")},
                  {{"aa", xcode}, {"bb", fcode}, {"cc", l.zipcode}, {"dd", l.san}, {"ee", l.Juso1Int()}, {"ff", l.Juso2Int()}});
}

// Returns the distinct non-empty numbers stored for the exact trimmed name, in the order first
// read. The list is empty when the name is absent.
QStringList OwnerNumbersByName(Query& q, const QString& table, const QString& name)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(table));
    q.AddLine(QStringLiteral(" where oname = :aa"));
    q.Param(QStringLiteral("aa"), name.trimmed());
    q.Open();
    QStringList numbers;
    for (; !q.Eof(); q.Next()) {
        const QString n = q.AsString(QStringLiteral("oreg"));
        if (!n.isEmpty() && !numbers.contains(n))
            numbers << n;
    }
    q.Close();
    return numbers;
}

// ---- idn ------------------------------------------------------------------------------------

bool IsIdnApplicantKind(const QString& kindName)
{
    // Only an exact match of these three names returns true; any other spelling or spacing returns
    // false.
    return kindName == QStringLiteral("신청서") || kindName == QStringLiteral("토지이동지조서")
        || kindName == QStringLiteral("자료정비내용기록부");
}

// A page whose kind is not an applicant kind gets only xkind. Otherwise gkind is set as well, an
// owner row is added when HasApplicant holds, and the lots are inserted without deleting any
// first.
void ClassifyIdnPage(const TBookPage& page, const TIdnInput& in)
{
    RunRowWrite([&] {
        Transaction t(module->QuorDB);
        LockPageBook(TBookKind::Idn, page);
        Query& exe = module->ExeQuery;
        if (!in.applicantKind) {
            UpdatePageRow(exe, page, QStringLiteral("c_idnfile"), QStringLiteral("name"), QStringLiteral("xkind = :aa"),
                          {{"aa", in.kind}});
        } else {
            UpdatePageRow(exe, page, QStringLiteral("c_idnfile"), QStringLiteral("name"),
                          QStringLiteral("xkind = :aa, gkind = :bb"), {{"aa", in.kind}, {"bb", in.gkind}});
            if (HasApplicant(in))
                InsertOwner(exe, page, in);
            InsertPageLots(exe, QStringLiteral("c_idnbefor"), QStringLiteral("c_idnafter"), page.xcode, page.fcode, in.lots);
        }
        t.Commit();
    }, BookBusyText());
}

// For a non-applicant kind, gkind is reset to 0, and the owner and both lot tables are cleared
// only when storedApplicant is set. For an applicant kind, the lots are always replaced. The owner
// row is replaced only when a new applicant is given, so blanking the applicant fields keeps the
// stored owner.
void ChangeIdnPage(const TBookPage& page, bool storedApplicant, const TIdnInput& in)
{
    RunRowWrite([&] {
        Transaction t(module->QuorDB);
        LockPageBook(TBookKind::Idn, page);
        Query& exe = module->ExeQuery;
        if (!in.applicantKind) {
            UpdatePageRow(exe, page, QStringLiteral("c_idnfile"), QStringLiteral("name"),
                          QStringLiteral("xkind = :aa, gkind = :bb"), {{"aa", in.kind}, {"bb", 0}});
            if (storedApplicant)
                for (const char* table : {"c_idnown", "c_idnbefor", "c_idnafter"})
                    DeletePageTable(exe, QString::fromLatin1(table), page.xcode, page.fcode);
        } else {
            UpdatePageRow(exe, page, QStringLiteral("c_idnfile"), QStringLiteral("name"),
                          QStringLiteral("xkind = :aa, gkind = :bb"), {{"aa", in.kind}, {"bb", in.gkind}});
            DeletePageTable(exe, QStringLiteral("c_idnbefor"), page.xcode, page.fcode);
            DeletePageTable(exe, QStringLiteral("c_idnafter"), page.xcode, page.fcode);
            if (HasApplicant(in)) {
                DeletePageTable(exe, QStringLiteral("c_idnown"), page.xcode, page.fcode);
                InsertOwner(exe, page, in);
            }
            InsertPageLots(exe, QStringLiteral("c_idnbefor"), QStringLiteral("c_idnafter"), page.xcode, page.fcode, in.lots);
        }
        t.Commit();
    }, BookBusyText());
}

// ---- hz -------------------------------------------------------------------------------------

void ClassifyHzPage(const TBookPage& page, const THzInput& in, bool change, bool storedPlan)
{
    RunRowWrite([&] {
        Transaction t(module->QuorDB);
        LockPageBook(TBookKind::Hz, page);
        Query& exe = module->ExeQuery;
        UpdatePageRow(exe, page, QStringLiteral("c_hzfile"), QStringLiteral("name"),
                      QStringLiteral("xkind = :aa, zcode1 = :bb, zcode2 = :cc, ct1 = :dd, ct2 = :ee"),
                      {{"aa", in.kind}, {"bb", in.zcode1}, {"cc", in.zcode2}, {"dd", in.ct1}, {"ee", in.ct2}});
        // Clears the rows when either the new or the stored kind is a plan kind. For example,
        // planKind false with storedPlan true deletes and inserts nothing. A first classification
        // (change false) deletes nothing.
        if (change && (in.planKind || storedPlan))
            for (const char* table : {"c_hzown", "c_hzbefor", "c_hzafter"})
                DeletePageTable(exe, QString::fromLatin1(table), page.xcode, page.fcode);
        if (in.planKind) {
            // Unlike idn, no HasApplicant check is made: a plan page always gets one owner row,
            // even when the name is blank.
            Statement(exe, {QStringLiteral("insert into c_hzown(xcode, fcode, oname, oreg) "), QStringLiteral(" values (:aa, :bb, :cc, :dd)")},
                      {{"aa", page.xcode}, {"bb", page.fcode}, {"cc", in.pname.trimmed()}, {"dd", FormatOwnerNumber(in.pid)}});
            InsertPageLots(exe, QStringLiteral("c_hzbefor"), QStringLiteral("c_hzafter"), page.xcode, page.fcode, in.lots);
        }
        t.Commit();
    }, BookBusyText());
}

// ---- tjb ------------------------------------------------------------------------------------

void ClassifyTjbPage(const TBookPage& page, int kind, int jcode, const std::vector<TPageLot>& lots, bool change)
{
    RunRowWrite([&] {
        Transaction t(module->QuorDB);
        LockPageBook(TBookKind::Tjb, page);
        Query& exe = module->ExeQuery;
        UpdatePageRow(exe, page, QStringLiteral("c_tjbfile"), QStringLiteral("fname"),
                      QStringLiteral("xkind = :aa, jcode = :bb"), {{"aa", kind}, {"bb", jcode}});
        // Only a change clears the stored lots; a first classification inserts beside whatever is
        // there.
        if (change)
            DeletePageTable(exe, QStringLiteral("c_tjbjuso"), page.xcode, page.fcode);
        // Works on a copy with every after flag cleared, leaving the caller's vector unchanged.
        std::vector<TPageLot> rows = lots;
        for (TPageLot& l : rows)
            l.after = false;
        InsertPageLots(exe, QStringLiteral("c_tjbjuso"), QStringLiteral("c_tjbjuso"), page.xcode, page.fcode, rows);
        t.Commit();
    }, BookBusyText());
}

// ---- bb -------------------------------------------------------------------------------------

bool IsBbEntryKind(const QString& kindName)
{
    // Only an exact match of these four names returns true.
    return kindName == QStringLiteral("등록대장정리결의서") || kindName == QStringLiteral("등록사항변경신청서")
        || kindName == QStringLiteral("등록증명서") || kindName == QStringLiteral("등록대장");
}

// Reads only the first matching row. When nothing matches, entry is left untouched and the result
// is false.
bool LoadBbEntry(Query& q, int xcode, int fcode, TBbEntry& entry)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_bbinfor "));
    q.AddLine(QStringLiteral(" where xcode = :aa and fcode = :bb"));
    q.Param(QStringLiteral("aa"), xcode);
    q.Param(QStringLiteral("bb"), fcode);
    q.Open();
    const bool found = !q.Eof();
    if (found) {
        entry.bdate = q.AsString(QStringLiteral("bdate"));
        entry.bname = q.AsString(QStringLiteral("bname"));
        entry.bid = q.AsString(QStringLiteral("bid"));
        entry.bgubun = q.AsInteger(QStringLiteral("bgubun"));
    }
    q.Close();
    return found;
}

void ClassifyBbPage(const TBookPage& page, int kind, bool entryKind, const TBbEntry& entry, bool change)
{
    RunRowWrite([&] {
        Transaction t(module->QuorDB);
        LockPageBook(TBookKind::Bb, page);
        Query& exe = module->ExeQuery;
        // On a change the stored entry is removed even when the new kind is not an entry kind, so
        // moving a page to another kind drops its entry.
        if (change)
            DeletePageTable(exe, QStringLiteral("c_bbinfor"), page.xcode, page.fcode);
        UpdatePageRow(exe, page, QStringLiteral("c_bbfile"), QStringLiteral("fname"), QStringLiteral("bkind = :aa"),
                      {{"aa", kind}});
        if (entryKind)
            Statement(exe,
                      {QStringLiteral("insert into c_bbinfor(xcode, fcode, bdate, bname, bid, bgubun) "),
                       QStringLiteral(" values (:aa, :bb, :cc, :dd, :ee, :ff)")},
                      {{"aa", page.xcode}, {"bb", page.fcode}, {"cc", entry.bdate}, {"dd", entry.bname},
                       {"ee", entry.bid}, {"ff", entry.bgubun}});
        t.Commit();
    }, BookBusyText());
}

// ---- lot steps ------------------------------------------------------------------------------

bool FindNeighbourBookLot(Query& q, const QString& table, const QString& zipcode, int san, int juso1,
                          int juso2, bool up, int& found1, int& found2)
{
    // :dd is bound only for the query that uses it; the second up query has no :dd.
    auto open = [&](const QStringList& lines, bool withSub) {
        q.Close();
        q.Clear();
        for (const QString& l : lines)
            q.AddLine(l);
        q.Param(QStringLiteral("aa"), zipcode);
        q.Param(QStringLiteral("bb"), san);
        q.Param(QStringLiteral("cc"), juso1);
        if (withSub)
            q.Param(QStringLiteral("dd"), juso2);
        q.Open();
    };
    const QString from = QStringLiteral("select * from %1 ").arg(table);
    const QString where = QStringLiteral(" where zipcode = :aa and san = :bb ");
    // Up first looks for the same main number with a larger sub-number, smallest first, then for
    // the next larger main number. With stored 12-3, 12-7 and 15-0, typed 12-3 gives 12-7 and
    // typed 12-7 gives 15-0.
    if (up) {
        open({from, where, QStringLiteral(" and juso1 = :cc and juso2 > :dd "), QStringLiteral(" order by juso2")}, true);
        if (q.Eof())
            open({from, where, QStringLiteral(" and juso1 > :cc "), QStringLiteral(" order by juso1, juso2")}, false);
        const bool found = !q.Eof();
        if (found) {
            found1 = q.AsInteger(QStringLiteral("juso1"));
            found2 = q.AsInteger(QStringLiteral("juso2"));
        }
        q.Close();
        return found;
    }
    // Down walks main numbers up to the typed one in descending order and skips rows with the same
    // main number and a sub-number at or above the typed one. With stored 10-5, 12-3 and 12-7,
    // typed 12-7 gives 12-3, typed 12-3 gives 10-5, and typed 13-0 gives 12-7. found1 and found2
    // are left alone when nothing is found.
    open({from, where, QStringLiteral(" and juso1 <= :cc "), QStringLiteral(" order by juso1 desc, juso2 desc")}, false);
    for (; !q.Eof(); q.Next()) {
        const int j1 = q.AsInteger(QStringLiteral("juso1"));
        const int j2 = q.AsInteger(QStringLiteral("juso2"));
        if (j1 == juso1 && j2 >= juso2)
            continue;
        found1 = j1;
        found2 = j2;
        q.Close();
        return true;
    }
    q.Close();
    return false;
}

// ---- drawings -------------------------------------------------------------------------------

namespace {

// A 32-bit BMP straight from the picture's rows (the loader's 32-bit layout is the BMP's
// blue, green, red, alpha order), bottom row first: no per-pixel conversion.
bool WriteBmp32(const QImage& picture, const QString& path)
{
    // Every other format is converted to RGB32, so each row holds exactly 4 bytes per pixel, as
    // rowBytes assumes.
    const QImage img = picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32
        ? picture
        : picture.convertToFormat(QImage::Format_RGB32);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Four-byte pixels keep each row a multiple of 4 bytes, so BMP needs no row padding. For
    // example, 1000x500 gives 4000-byte rows, 2,000,000 pixel bytes and a 2,000,054-byte file.
    const quint32 rowBytes = quint32(img.width()) * 4;
    const quint32 pixelBytes = rowBytes * quint32(img.height());
    // A 14-byte file header plus a 40-byte info header, all fields little-endian. Fields left at
    // zero include the compression, which means uncompressed.
    QByteArray head(54, '\0');
    auto put16 = [&](int at, quint16 v) { head[at] = char(v & 0xFF); head[at + 1] = char(v >> 8); };
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            head[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    head[0] = 'B';
    head[1] = 'M';
    put32(2, 54 + pixelBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(img.width()));
    // A positive height marks the rows as bottom-up, which is why the loop below starts at the
    // last scan line.
    put32(22, quint32(img.height()));
    put16(26, 1);
    put16(28, 32);
    put32(34, pixelBytes);
    // 2835 pixels per metre, about 72 dpi, in both directions.
    put32(38, 2835);
    put32(42, 2835);
    if (f.write(head) != head.size())
        return false;
    for (int y = img.height() - 1; y >= 0; --y)
        if (f.write(reinterpret_cast<const char*>(img.constScanLine(y)), rowBytes) != qint64(rowBytes))
            return false;
    return f.flush();
}

} // namespace

QString ConvertDrawingForDisplay(const QString& storedFile, const QString& appDir, QImage* shown)
{
    // Both display copies live at fixed paths under the application's Lib folder, so each call
    // replaces the previous page's copies.
    const QString bmp = NativePath(appDir + QStringLiteral("Lib\\TifTem.bmp"));
    const QString jpg = NativePath(appDir + QStringLiteral("Lib\\TifTem.jpg"));
    // The removal matters because QFile::copy below fails when the target already exists. It also
    // keeps a failed call from leaving the previous page's copies in place.
    QFile::remove(bmp);
    QFile::remove(jpg);
    const QString source = NativePath(storedFile);
    QString error;
    QImage page = LoadImageFile(source, &error);
    if (page.isNull())
        throw Error(QStringLiteral("%1\n%2").arg(source, error));
    // The BMP is written at full size before any halving.
    if (!WriteBmp32(page, bmp))
        throw Error(QStringLiteral("Unable to write to %1").arg(bmp));
    if (page.width() <= kDrawingMaxWidth) {
        // A JPEG page shown at full size is its own display copy: its bytes, not a second
        // encoding of them.
        QFile in(source);
        // The format is judged from the first 16 bytes of the content, not from the file name.
        const bool isJpeg = in.open(QIODevice::ReadOnly) && DetectImageFormat(in.read(16)) == TImageFormat::Jpeg;
        in.close();
        if (isJpeg) {
            if (!QFile::copy(source, jpg))
                throw Error(QStringLiteral("Unable to write to %1").arg(jpg));
            if (shown)
                *shown = std::move(page);
            return jpg;
        }
    } else {
        // Halves both sides with integer division; for example, 12001x8000 becomes 6000x4000.
        page = page.scaled(page.width() / 2, page.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A non-JPEG page within the width limit, or any halved page, is encoded again as JPEG. shown
    // then receives the picture as displayed.
    if (!page.save(jpg, "JPG"))
        throw Error(QStringLiteral("Unable to write to %1").arg(jpg));
    if (shown)
        *shown = std::move(page);
    return jpg;
}

} // namespace rz
