/*
 * Implements the registration statistics. A table of document kinds maps each list item to its
 * registration table, key column and the tables counted against each registration.
 * ReadRegistrations builds one statement from that table for one member and a day range, and
 * BuildWorkReport groups the returned rows by day and prices them with the kind's two rates. The
 * grouping depends on ReadRegistrations' order, since a new day row starts whenever the day text
 * changes. EstimatedWage, FormatWon and DateToYmd are the small conversions the window uses.
 */
#include "stats/inslist_rules.h"

#include <QDate>
#include <QLocale>
#include <cmath>

#include "core/module.h"
#include "platform/errors.h"

namespace rz {

namespace {

// An empty string marks a table the kind lacks: an empty book makes ReadRegistrations return
// nothing, and an empty count table makes CountOf yield a constant 0.
struct TKindDef {
    TWorkKind kind;
    const char* item;
    const char* book;  // registration table
    const char* key;   // its key
    const char* pages; // table of further page images ("" none)
    const char* lots1; // tables of lots or entries
    const char* lots2;
};

// The entries follow the order of WorkKindItems; Hz has no tables at all, so it never yields rows.
const TKindDef kKinds[] = {
    {TWorkKind::Idn, "이동결의서", "c_idnbook", "xcode", "c_idnfile", "c_idnbefor", "c_idnafter"},
    {TWorkKind::Hz, "환지계획서", "", "", "", "", ""},
    {TWorkKind::Bb, "비법인등록대장", "c_bbbook", "xcode", "c_bbfile", "c_bbinfor", ""},
    {TWorkKind::Ck, "측량결과도", "c_ckfile", "xbun", "c_ckextfile", "c_ckjuso", ""},
    {TWorkKind::Zi, "지적(임야)도", "c_zifile", "xbun", "", "c_zijuso", ""},
};

const TKindDef& Def(TWorkKind kind)
{
    for (const TKindDef& d : kKinds)
        if (d.kind == kind)
            return d;
    // A kind missing from the table falls back to the Hz entry, whose empty book gives no rows.
    return kKinds[1];
}

// The count of a table's rows that hang on the registration b.
QString CountOf(const char* table, const char* key, const char* as)
{
    // CountOf("", "xcode", "xpages") gives ", 0 as xpages"; CountOf("c_idnfile", "xcode",
    // "xpages") gives a subselect counting c_idnfile rows whose xcode equals the registration's.
    if (!*table)
        return QStringLiteral(", 0 as %1").arg(QLatin1String(as));
    return QStringLiteral(", (select count(x.%2) from %1 x where x.%2 = b.%2) as %3")
        .arg(QLatin1String(table), QLatin1String(key), QLatin1String(as));
}

QString HourMinute(const QString& itime)
{
    // "0910" becomes "09시10분"; a shorter text yields shorter pieces rather than an error.
    return itime.left(2) + QStringLiteral("시") + itime.mid(2, 2) + QStringLiteral("분");
}

} // namespace

QStringList WorkKindItems()
{
    return {QStringLiteral("이동결의서"), QStringLiteral("환지계획서"), QStringLiteral("비법인등록대장"),
            QStringLiteral("측량결과도"), QStringLiteral("지적(임야)도")};
}

TWorkKind WorkKindOf(const QString& item)
{
    // Matches the item's exact text; any text not in the table, empty included, maps to Hz.
    for (const TKindDef& d : kKinds)
        if (item == QString::fromUtf8(d.item))
            return d.kind;
    return TWorkKind::Hz;
}

std::vector<TRegistration> ReadRegistrations(TWorkKind kind, int memberCode, int fromYmd, int toYmd)
{
    std::vector<TRegistration> out;
    const TKindDef& d = Def(kind);
    if (!*d.book)
        return out;
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    // One row per registration with its key, day, time and three counts computed in the same
    // statement.
    q.AddLine(QStringLiteral("select b.%1 as xkey, b.idate, b.itime").arg(QLatin1String(d.key))
              + CountOf(d.pages, d.key, "xpages") + CountOf(d.lots1, d.key, "xlots1")
              + CountOf(d.lots2, d.key, "xlots2"));
    q.AddLine(QStringLiteral("from %1 b").arg(QLatin1String(d.book)));
    // Empty or null days are read as 0 before the integer cast, so such rows compare as 0 against
    // the YYYYMMDD bounds.
    q.AddLine(QStringLiteral(" where CAST(COALESCE(NULLIF(b.idate, ''), '0') AS INTEGER) >= :aa"
                             " and CAST(COALESCE(NULLIF(b.idate, ''), '0') AS INTEGER) <= :bb "));
    q.AddLine(QStringLiteral(" and b.iuser = :cc "));
    // Day, then time, both as integers, then key; BuildWorkReport starts a new day row at each
    // change of day, so this order is required.
    q.AddLine(QStringLiteral(" order by CAST(COALESCE(NULLIF(b.idate, ''), '0') AS INTEGER),"
                             " CAST(COALESCE(NULLIF(b.itime, ''), '0') AS INTEGER), b.%1")
                  .arg(QLatin1String(d.key)));
    q.Param(QStringLiteral("aa"), fromYmd);
    q.Param(QStringLiteral("bb"), toYmd);
    q.Param(QStringLiteral("cc"), memberCode);
    q.Open();
    out.reserve(size_t(q.RecordCount()));
    for (; !q.Eof(); q.Next()) {
        TRegistration r;
        r.key = q.AsInteger(QStringLiteral("xkey"));
        r.idate = q.AsString(QStringLiteral("idate"));
        r.itime = q.AsString(QStringLiteral("itime"));
        // The extra 1 counts the registration's own image: two rows in the page table give 3
        // pages.
        r.pages = 1 + q.AsVariant(QStringLiteral("xpages")).toLongLong();
        // Lots from both tables are added; a kind without a second table adds 0.
        r.lots = q.AsVariant(QStringLiteral("xlots1")).toLongLong() + q.AsVariant(QStringLiteral("xlots2")).toLongLong();
        out.push_back(r);
    }
    q.Close();
    return out;
}

QStringList TWorkRow::Cells() const
{
    return {name, day, time, QString::number(pages), QString::number(lots), QString::number(pageAmount),
            QString::number(lotAmount), QString::number(amount)};
}

TWorkReport BuildWorkReport(TWorkKind kind, const std::vector<TRegistration>& regs, const QString& name,
                            const TWorkRates& rates)
{
    TWorkReport rep;
    if (kind == TWorkKind::Hz)
        return rep;
    // Picks the page and lot rates of the kind; Hz returned above with an empty report.
    double pageRate = 0, lotRate = 0;
    switch (kind) {
    case TWorkKind::Idn: pageRate = rates.idnMsu; lotRate = rates.idnPsu; break;
    case TWorkKind::Bb: pageRate = rates.bbMsu; lotRate = rates.bbPsu; break;
    case TWorkKind::Ck: pageRate = rates.ckMsu; lotRate = rates.ckPsu; break;
    case TWorkKind::Zi: pageRate = rates.ziMsu; lotRate = rates.ziPsu; break;
    case TWorkKind::Hz: break;
    }
    QString firstTime;
    for (const TRegistration& r : regs) {
        // A new day row starts when the day text differs from the last row's, so unsorted input
        // would split one day into several rows.
        if (rep.days.empty() || r.idate != rep.days.back().day) {
            TWorkRow row;
            row.name = name;
            row.day = r.idate; // formatted below
            firstTime = r.itime;
            rep.days.push_back(row);
        }
        TWorkRow& row = rep.days.back();
        // Rewritten for each registration of the day, so it ends as first time to last time: 0910
        // then 1645 give "09시10분 ~ 16시45분".
        row.time = HourMinute(firstTime) + QStringLiteral(" ~ ") + HourMinute(r.itime);
        row.pages += r.pages;
        row.lots += r.lots;
    }
    rep.total.name = QStringLiteral("합계");
    for (TWorkRow& row : rep.days) {
        // Turns the stored "YYYYMMDD" into "YYYY-MM-DD" once all registrations are grouped, since
        // grouping compared the raw text.
        row.day = row.day.left(4) + QLatin1Char('-') + row.day.mid(4, 2) + QLatin1Char('-') + row.day.mid(6, 2);
        // Amounts are rounded per day: Idn with 7 pages and 12 lots gives 7 * 2 = 14 and 12 * 10 =
        // 120, 134 in all; the total adds these rounded figures.
        row.pageAmount = qint64(std::llround(row.pages * pageRate));
        row.lotAmount = qint64(std::llround(row.lots * lotRate));
        row.amount = row.pageAmount + row.lotAmount;
        rep.total.pages += row.pages;
        rep.total.lots += row.lots;
        rep.total.pageAmount += row.pageAmount;
        rep.total.lotAmount += row.lotAmount;
        rep.total.amount += row.amount;
    }
    rep.dayCount = int(rep.days.size());
    // A total of 12345 gives 13000, and 13000 gives 14000.
    rep.wage = EstimatedWage(rep.total.amount);
    rep.hasMinimumWage = kind == TWorkKind::Idn || kind == TWorkKind::Bb;
    // One day's minimum wage times the days worked: 3 days at 41680 give 125040.
    rep.minimumWage = qint64(rates.mun()) * rep.dayCount;
    return rep;
}

qint64 EstimatedWage(qint64 total)
{
    return total / 1000 * 1000 + 1000;
}

QString FormatWon(qint64 value)
{
    // The English locale groups thousands with commas: 1234567 becomes "1,234,567 원".
    return QLocale(QLocale::English).toString(value) + QStringLiteral(" 원");
}

int DateToYmd(const QString& date)
{
    const QDate d = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw Error(QStringLiteral("'%1' is not a valid date").arg(date));
    // A valid yyyy-MM-dd date becomes year * 10000 + month * 100 + day, e.g. year Y, month 3, day
    // 5 gives Y0305.
    return d.year() * 10000 + d.month() * 100 + d.day();
}

} // namespace rz
