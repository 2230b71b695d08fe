/*
 * Looks up names and codes in the database's code tables, formats and checks dates, identity
 * numbers and years, and supplies random numbers, file size, the local address and small display
 * tables. Every table lookup goes through Lookup, which rebuilds the data module's FuncQuery with
 * named parameters and opens it; TextOr and IntOr then read its first row or return a default.
 * Because lookups share that one query, a routine that chains lookups copies each value it needs
 * before it starts the next. Text routines convert to CP949 bytes with Bytes and slice them with
 * Part by 1-based byte position.
 */
#include "common/c8lib.h"

#include <QDate>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <initializer_list>
#include <random>
#include <utility>

#include "core/module.h"
#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace rz {

namespace {

const QString kNoDataM = QStringLiteral("자료없음");   // names of most tables
const QString kNoDataS = QStringLiteral("자료없슴");   // c_zimok and the card classification

using Params = std::initializer_list<std::pair<const char*, QVariant>>;

// The common sequence of every lookup: close FuncQuery, clear, add the pieces, set the
// parameters, open. The query stays open on its result until the next lookup.
Query& Lookup(std::initializer_list<QString> lines, Params params)
{
    // Checked before any query is touched, so a call made before the data module exists raises
    // Error.
    if (!module)
        throw Error(QStringLiteral("The data module is not created"));
    Query& q = module->FuncQuery;
    // Close comes first, so the previous lookup's result is released before the statement text is
    // replaced; a reference a caller kept to FuncQuery no longer shows its old row.
    q.Close();
    q.Clear();
    for (const QString& line : lines)
        q.AddLine(line);
    // Each name is bound without its colon: "aa" fills ":aa" in the lines above.
    for (const auto& p : params)
        q.Param(QString::fromLatin1(p.first), p.second);
    q.Open();
    return q;
}

QString TextOr(Query& q, const char* field, const QString& def)
{
    // Eof right after Open means the result has no rows; otherwise the query sits on its first
    // row, so only that row is ever read and further matches are ignored.
    return q.Eof() ? def : q.AsString(QString::fromLatin1(field));
}

int IntOr(Query& q, const char* field, int def)
{
    return q.Eof() ? def : q.AsInteger(QString::fromLatin1(field));
}

// The first statement line of a code table: "select * from <table> ".
QString SelectAllFrom(const char* table)
{
    return QStringLiteral("select * from %1 ").arg(QLatin1String(table));
}

// Name of a kind code: "select * from <table> ", " where xcode = :aa" -> xname, "자료없음".
QString KindName(const char* table, int code)
{
    // For example, KindName("c_bbkind", 3) binds aa = 3 and returns xname of the first matching
    // row, or "자료없음" when nothing matches.
    return TextOr(Lookup({SelectAllFrom(table), " where xcode = :aa"}, {{"aa", code}}), "xname", kNoDataM);
}

// Code of a kind name: " where xname = :aa" (or Like) -> xcode, 0.
int KindCode(const char* table, const QString& name, bool like = false)
{
    // With like set, the name is used as the pattern as it stands, with no wildcards added, so it
    // matches exactly unless it holds % or _ itself.
    const QString where = like ? QStringLiteral(" where xname Like :aa") : QStringLiteral(" where xname = :aa");
    return IntOr(Lookup({SelectAllFrom(table), where}, {{"aa", name}}), "xcode", 0);
}

// Lot rows of a map: "select xbun, count(xbun) as xtotal from <table> ", " where xbun =
// :aa ", " group by xbun" -> xtotal, 0 (a map without lots has no group row). The integer
// sheet number is compared with "=": LIKE takes text only on PostgreSQL.
int JusoCount(const char* table, int xbun)
{
    return IntOr(Lookup({QStringLiteral("select xbun, count(xbun) as xtotal from %1 ").arg(QLatin1String(table)),
                         " where xbun = :aa ", " group by xbun"},
                        {{"aa", xbun}}),
                 "xtotal", 0);
}

// Byte slices of a text in CP949 (1-based position, as the routines describe them).
QByteArray Bytes(const QString& s)
{
    return ToCp949(s);
}

QString Part(const QByteArray& b, int pos, int count)
{
    // pos is 1-based, so Part(b, 5, 2) takes bytes 4 and 5 counted from zero; a slice past the end
    // comes back shorter (QByteArray::mid).
    return FromCp949(b.mid(pos - 1, count));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Members

QString GetMemberName(const QString& userId)
{
    Query& q = Lookup({"select xname from c_member ", " where xid = :aa"}, {{"aa", userId}});
    // Tests RecordCount rather than Eof; both give the default when nothing matched.
    return q.RecordCount() == 0 ? kNoDataM : q.AsString(QStringLiteral("xname"));
}

QString GetMemberTel(const QString& userId)
{
    Query& q = Lookup({"select xtel from c_member ", " where xid = :aa"}, {{"aa", userId}});
    return q.RecordCount() == 0 ? QStringLiteral("000-0000") : q.AsString(QStringLiteral("xtel"));
}

int GetMemberCode(const QString& userId)
{
    return IntOr(Lookup({"select * from c_member ", " where xid Like :aa"}, {{"aa", userId}}), "xcode", 0);
}

int GetMemberCodeByName(const QString& name)
{
    return IntOr(Lookup({"select * from c_member ", " where xname Like :aa"}, {{"aa", name}}), "xcode", 0);
}

// ---------------------------------------------------------------------------------------
// Regions

int GetUmguCode(const QString& umguName)
{
    return IntOr(Lookup({"select * from c_umgu ", " where umguname Like :aa"}, {{"aa", umguName}}), "xcode", 0);
}

QString GetRidongName(const QString& code, int part)
{
    // The text code is converted first, so a code that is not a number raises before any query
    // runs, and the Like compares against the number.
    const int village = StrToInt(code);
    Query& q = Lookup({"select * from c_zipcode ", " where xcode Like :aa"}, {{"aa", village}});
    QString result = kUnregistered;
    int town = 0;
    // Both fields are copied here because the town lookup below reopens FuncQuery, which q refers
    // to.
    if (!q.Eof()) {
        result = q.AsString(QStringLiteral("ridongname"));
        town = q.AsInteger(QStringLiteral("umgucode"));
    }
    // When no village row exists, town is still 0 and the town lookup runs with 0; the result is
    // then the name of a c_umgu row with code 0 if one exists, otherwise kUnregistered.
    if (part == 1) {
        Query& u = Lookup({"select * from c_umgu ", " where xcode = :aa"}, {{"aa", town}});
        result = TextOr(u, "umguname", kUnregistered);
    }
    return result;
}

QString GetRidongCode(const QString& umguName, const QString& ridongName)
{
    Query& u = Lookup({"select * from c_umgu ", " where umguname Like :aa"}, {{"aa", umguName}});
    // The town is matched with Like; the village is matched exactly and only within that town, so
    // villages of one name in different towns are told apart.
    if (u.Eof())
        return QStringLiteral("00000");
    const int town = u.AsInteger(QStringLiteral("xcode"));
    Query& z = Lookup({"select * from c_zipcode ", " where umgucode = :aa and ridongname = :bb"},
                      {{"aa", town}, {"bb", ridongName}});
    return TextOr(z, "xcode", QStringLiteral("00000"));
}

// ---------------------------------------------------------------------------------------
// Kind tables

QString GetCkKindName(int code) { return KindName("c_ckkind", code); }
int GetCkKindCode(const QString& name) { return KindCode("c_ckkind", name, true); }

QString GetHzKindName(int code) { return KindName("c_hzkind", code); }
int GetHzKindCode(const QString& name) { return KindCode("c_hzkind", name); }

QString GetIdnKindName(int code) { return KindName("c_idnkind", code); }
int GetIdnKindCode(const QString& name) { return KindCode("c_idnkind", name); }

QString GetIdnGubunName(int code) { return KindName("c_idngubun", code); }
int GetIdnGubunCode(const QString& name) { return KindCode("c_idngubun", name); }

QString GetBbKindName(int code) { return KindName("c_bbkind", code); }
int GetBbKindCode(const QString& name) { return KindCode("c_bbkind", name); }

QString GetBbGubunName(int code) { return KindName("c_bbgubun", code); }
int GetBbGubunCode(const QString& name) { return KindCode("c_bbgubun", name); }

QString GetTjbKindName(int code) { return KindName("c_tjbkind", code); }
int GetTjbKindCode(const QString& name) { return KindCode("c_tjbkind", name); }

// ---------------------------------------------------------------------------------------
// Land categories

QString GetZimokName(const QString& code)
{
    // The code here is text of two characters, unlike the integer codes of the kind tables.
    return TextOr(Lookup({"select * from c_zimok ", " where xcode Like :aa"}, {{"aa", code}}), "xname", kNoDataS);
}

QString GetZimokCode(const QString& name)
{
    return TextOr(Lookup({"select * from c_zimok ", " where xname Like :aa"}, {{"aa", name}}), "xcode",
                  QStringLiteral("00"));
}

QStringList GetZimokNames(Query& q)
{
    // Works on the caller's query rather than FuncQuery and drops whatever that query held; the
    // query is closed again before return.
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_zimok order by xcode"));
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("xname"));
    q.Close();
    return names;
}

// ---------------------------------------------------------------------------------------
// Card classification

QString GetGubunName(int code3, int level)
{
    if (level < 1 || level > 3)
        return kNoDataS;
    // Walks upward: the level-3 row gives code2, and the level-2 row gives code1, each copied
    // before the next Lookup reopens FuncQuery. Level 3 needs one query; level 1 needs three.
    Query& q3 = Lookup({"select * from c_gubun3 ", " where code3 = :aa"}, {{"aa", code3}});
    if (q3.Eof())
        return kNoDataS;
    if (level == 3)
        return q3.AsString(QStringLiteral("name3"));
    const int code2 = q3.AsInteger(QStringLiteral("code2"));
    Query& q2 = Lookup({"select * from c_gubun2 ", " where code2 = :aa"}, {{"aa", code2}});
    if (q2.Eof())
        return kNoDataS;
    if (level == 2)
        return q2.AsString(QStringLiteral("name2"));
    const int code1 = q2.AsInteger(QStringLiteral("code1"));
    Query& q1 = Lookup({"select * from c_gubun1 ", " where code1 = :aa"}, {{"aa", code1}});
    return TextOr(q1, "name1", kNoDataS);
}

int GetGubun1Code(const QString& name1)
{
    return IntOr(Lookup({"select * from c_gubun1 ", " where name1 Like :aa"}, {{"aa", name1}}), "code1", 0);
}

int GetGubun2Code(const QString& name1, const QString& name2)
{
    // When name1 has no row, code1 falls to 0 and the second lookup searches under code1 = 0;
    // GetGubun3Code instead returns 0 at the first missing level.
    const int code1 = IntOr(Lookup({"select * from c_gubun1 ", " where name1 = :aa"}, {{"aa", name1}}), "code1", 0);
    return IntOr(Lookup({"select * from c_gubun2 ", " where code1 = :aa and name2 = :bb"},
                        {{"aa", code1}, {"bb", name2}}),
                 "code2", 0);
}

int GetGubun3Code(const QString& name1, const QString& name2, const QString& name3)
{
    Query& q1 = Lookup({"select * from c_gubun1 ", " where name1 = :aa"}, {{"aa", name1}});
    if (q1.Eof())
        return 0;
    const int code1 = q1.AsInteger(QStringLiteral("code1"));
    Query& q2 = Lookup({"select * from c_gubun2 ", " where code1 = :aa and name2 = :bb"},
                       {{"aa", code1}, {"bb", name2}});
    if (q2.Eof())
        return 0;
    const int code2 = q2.AsInteger(QStringLiteral("code2"));
    return IntOr(Lookup({"select * from c_gubun3 ", " where code2 = :aa and name3 = :bb"},
                        {{"aa", code2}, {"bb", name3}}),
                 "code3", 0);
}

// ---------------------------------------------------------------------------------------
// Lot counts

int GetCkJusoCount(int xbun) { return JusoCount("c_ckjuso", xbun); }
int GetWdJusoCount(int xbun) { return JusoCount("c_wdjuso", xbun); }
int GetZiJusoCount(int xbun) { return JusoCount("c_zijuso", xbun); }

// ---------------------------------------------------------------------------------------
// Dates and years

QString FormatDate(const QString& yyyymmdd)
{
    // "00000000" gives "" just like an empty text. Example: "20240315" -> "2024" + "-" + "03" +
    // "-" + "15".
    if (yyyymmdd.isEmpty() || yyyymmdd == QLatin1String("00000000"))
        return QString();
    const QByteArray b = Bytes(yyyymmdd);
    return Part(b, 1, 4) + QLatin1Char('-') + Part(b, 5, 2) + QLatin1Char('-') + Part(b, 7, 2);
}

QString UnformatDate(const QString& date)
{
    const QByteArray b = Bytes(date);
    // Tests the CP949 byte length, so a Hangul character counts twice. Bytes 5 and 8 are skipped:
    // "2024-03-15" -> "20240315".
    if (b.size() != 10)
        return QString();
    return Part(b, 1, 4) + Part(b, 6, 2) + Part(b, 9, 2);
}

QString FormatKoreanDate(const QString& yyyymmdd)
{
    if (yyyymmdd.isEmpty() || yyyymmdd == QLatin1String("00000000"))
        return QString();
    const QByteArray b = Bytes(yyyymmdd);
    // mid is 0-based, so mid(4, 1) is byte 5, the first month digit; a leading zero is dropped:
    // "20241203" -> "2024년 12월 3일".
    const QString month = b.mid(4, 1) == "0" ? Part(b, 6, 1) : Part(b, 5, 2);
    const QString day = b.mid(6, 1) == "0" ? Part(b, 8, 1) : Part(b, 7, 2);
    return Part(b, 1, 4) + QStringLiteral("년 ") + month + QStringLiteral("월 ") + day + QStringLiteral("일");
}

namespace {

// Tests in order: length, year at least 1000, not in the future, month, day.
bool BadDate(const QString& date, bool yearOnly)
{
    const QByteArray b = Bytes(date);
    if (b.size() != 10)
        return true;
    const int year = StrToInt(Part(b, 1, 4));
    if (year < 1000)
        return true;
    const QDate today = Now().date();
    if (yearOnly) {
        if (year > today.year())
            return true;
    } else {
        // The date is rebuilt as one yyyyMMdd integer and compared with today's as an integer, so
        // numeric order is date order: "2024-03-15" becomes 20240315.
        const int value = StrToInt(Part(b, 1, 4) + Part(b, 6, 2) + Part(b, 9, 2));
        if (value > today.toString(QStringLiteral("yyyyMMdd")).toInt())
            return true;
    }
    const int month = StrToInt(Part(b, 6, 2));
    if (month < 1 || month > 12)
        return true;
    const int day = StrToInt(Part(b, 9, 2));
    return day < 1 || day > 31;
}

bool BadYearValue(const QString& year)
{
    const int value = StrToInt(year);
    return value < 1000 || value > Now().date().year();
}

} // namespace

bool IsBadDate(const QString& date)
{
    return BadDate(date, false);
}

bool IsBadDateYear(const QString& date)
{
    return BadDate(date, true);
}

bool IsBadYear(const QString& year)
{
    // IsBadYear requires exactly 4 CP949 bytes before the value test; IsBadYearText accepts longer
    // text and leaves all of it to StrToInt.
    if (Bytes(year).size() != 4)
        return true;
    return BadYearValue(year);
}

bool IsBadYearText(const QString& year)
{
    if (Bytes(year).size() < 4)
        return true;
    return BadYearValue(year);
}

// ---------------------------------------------------------------------------------------
// Numbers

QString FormatIdNo13(const QString& idno)
{
    const QByteArray b = Bytes(idno);
    if (b.size() != 13)
        return QString();
    // "1234561234567" -> "123456-1234567".
    return Part(b, 1, 6) + QLatin1Char('-') + Part(b, 7, 7);
}

QString UnformatIdNo(const QString& idno)
{
    const QByteArray b = Bytes(idno);
    if (b.size() != 14)
        return QString();
    // Byte 7 is left out: "123456-1234567" -> "1234561234567".
    return Part(b, 1, 6) + Part(b, 8, 7);
}

QString FormatRegNo(const QString& regno)
{
    const QByteArray b = Bytes(regno);
    // "123456789" -> "1234-56789"; any other length, including a text that already holds the
    // hyphen, comes back as given.
    if (b.size() == 9)
        return Part(b, 1, 4) + QLatin1Char('-') + Part(b, 5, 5);
    if (b.size() == 13)
        return Part(b, 1, 6) + QLatin1Char('-') + Part(b, 7, 7);
    return regno;
}

QString ZeroPad(const QString& text, int width)
{
    // Width is counted in CP949 bytes, but the padding is added in characters: ZeroPad("12", 5)
    // gives "00012", and ZeroPad("가", 4) gives "00가".
    const int length = Cp949Length(text);
    if (length >= width)
        return text;
    return QString(width - length, QLatin1Char('0')) + text;
}

QString DeleteCommas(const QString& text)
{
    QString s = text;
    return s.remove(QLatin1Char(','));
}

bool IsNotNumber(const QString& text)
{
    // Compares each UTF-16 unit with ASCII '0'..'9', so digits of other scripts, a sign or a
    // decimal point all count as not a number.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return true;
    return false;
}

QString IncludeBackslash(const QString& path)
{
    if (path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('\\');
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Names

QString GetScaleText(int index)
{
    static const char* const texts[] = {"0", "1/500", "1/600", "1/1000", "1/1200", "1/2400", "1/3000", "1/6000"};
    // The index is checked against the eight entries before the table is read.
    if (index < 0 || index > 7)
        return QString();
    return QString::fromLatin1(texts[index]);
}

QString GetPowerName(int level)
{
    switch (level) {
    case 0: return QStringLiteral("담당관리자");
    case 1: return QStringLiteral("일반관리자");
    case 2: return QStringLiteral("일반사용자");
    default: return kNoDataM;
    }
}

int GetPowerCode(const QString& name)
{
    // Exact match only, the inverse of GetPowerName; the unknown result 100 lies outside 0..2.
    if (name == QStringLiteral("담당관리자"))
        return 0;
    if (name == QStringLiteral("일반관리자"))
        return 1;
    if (name == QStringLiteral("일반사용자"))
        return 2;
    return 100;
}

// ---------------------------------------------------------------------------------------
// Random digits

namespace {

std::function<int(int)>& InjectedGenerator()
{
    static std::function<int(int)> gen;
    return gen;
}

// A uniform draw 0 .. n-1 from the process-wide generator.
int Draw(int n)
{
    // An installed generator replaces the engine entirely; the engine below is created and seeded
    // only on the first draw that uses it.
    if (auto& gen = InjectedGenerator())
        return gen(n);
    static std::mt19937 engine{std::random_device{}()};
    // n must be at least 1, since n - 1 is the upper bound; the public callers ensure range >= 2.
    return std::uniform_int_distribution<int>(0, n - 1)(engine);
}

} // namespace

void SetRandomGenerator(std::function<int(int)> gen)
{
    InjectedGenerator() = std::move(gen);
}

int RandomNonZero(int range)
{
    if (range < 2)
        throw Error(QStringLiteral("RandomNonZero: the range %1 holds no number above 0").arg(range));
    int value = 0;
    // Redraws until the value is not zero; each draw is zero with probability 1/range, and with
    // range 2 every accepted draw is 1.
    do {
        value = Draw(range);
    } while (value == 0);
    return value;
}

int RandomWithDigits(int range, int digits)
{
    // Smallest and largest number with that many digits that a draw can give.
    qint64 low = 1;
    // Multiplies up to 10^(digits-1), the smallest number with that many digits, but stops once
    // low passes range, so a large digits cannot overflow. Example (100, 3): low goes 1 -> 10 ->
    // 100, and 100 > 99 throws. Example (100, 2): low is 10, and only draws in 10..99 are kept.
    for (int i = 1; i < digits && low <= range; ++i)
        low *= 10;
    // A digits below 1 also fails here, since no value has zero digits and the loop below would
    // never end.
    if (digits < 1 || low > range - 1)
        throw Error(QStringLiteral("RandomWithDigits: the range %1 holds no %2-digit number").arg(range).arg(digits));
    int value = 0;
    do {
        value = Draw(range);
    } while (value < 1 || QString::number(value).size() != digits);
    return value;
}

// ---------------------------------------------------------------------------------------
// Files and host

qint64 FileSizeByName(const QString& path)
{
    QFile f(NativePath(path));
    // The file is opened, so a file that exists but cannot be read raises Error instead of
    // returning a size.
    if (!f.open(QIODevice::ReadOnly)) {
        const int code = f.exists() ? 5 : 2; // access denied : file not found
        throw Error(QStringLiteral("I/O error %1").arg(code));
    }
    return f.size();
}

QString GetLocalIP()
{
    // Returns the first match in the order allAddresses gives; IPv6 and loop-back addresses are
    // passed over.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            return a.toString();
    }
    return QString();
}

double GetPixelPitch(int index)
{
    static const double pitch[] = {0.297, 0.264, 0.255, 0.294, 0.284, 0.291, 0.258, 0.255, 0.207,
                                   0.27,  0.27,  0.282, 0.1245, 0.258, 0.269, 0.2865, 0.303, 0.251};
    // Entry 0 is never read: index 0 takes this default branch, which returns the same 0.297. A
    // valid index i reads pitch[i] of the 18 entries.
    if (index < 1 || index > 17)
        return 0.297;
    return pitch[index];
}

} // namespace rz
