#pragma once
// Rules of the worker registration statistics (Tinslist), without a window: what one
// registration counts per document kind, the day rows with their amounts, the total row, the
// number of days, the minimum wage for them and the estimated wage.
//
// A worker is one member code (c_member.xcode = the registrations' iuser), never a name: two
// members whose names share a prefix, or are equal, are counted apart. The registrations of a
// range come with their page and lot counts from one statement (counts by indexed keys), not
// from three further statements per registration.
#include <QString>
#include <QStringList>
#include <vector>

namespace rz {

enum class TWorkKind { Idn, Hz, Bb, Ck, Zi };

// The items of the target list, in order, and the kind of an item's text (Hz for any other
// text: it counts nothing).
QStringList WorkKindItems();
TWorkKind WorkKindOf(const QString& item);

// The fixed rates of the window (2014 rates).
struct TWorkRates {
    int pri = 5210;   // 최저시급
    int si = 8;       // 기준시간
    int idnMsu = 2, idnPsu = 10;
    int ckMsu = 1, ckPsu = 15;
    int ziMsu = 1;
    double ziPsu = 25;
    int bbMsu = 15;
    double bbPsu = 20;
    int mun() const { return pri * si; } // 최저임금 of one day: 41680
};

// One registration: its key, day "YYYYMMDD", time "HHMM", page images (1 + its pages or
// attachments) and lots or register entries.
struct TRegistration {
    int key = 0;
    QString idate;
    QString itime;
    qint64 pages = 0;
    qint64 lots = 0;
};

// The registrations of one member in a day range ("YYYYMMDD" as integers), in day and time
// order, on the data module's TempQuery. Hz has none. Database errors raise Error.
std::vector<TRegistration> ReadRegistrations(TWorkKind kind, int memberCode, int fromYmd, int toYmd);

// A row of the report grid: the worker, "YYYY-MM-DD", "09시10분 ~ 16시45분" and five numbers.
struct TWorkRow {
    QString name, day, time;
    qint64 pages = 0, lots = 0, pageAmount = 0, lotAmount = 0, amount = 0;
    QStringList Cells() const;
};

struct TWorkReport {
    std::vector<TWorkRow> days;
    TWorkRow total;           // "합계", columns 1 and 2 empty
    int dayCount = 0;
    qint64 wage = 0;          // estimated wage
    bool hasMinimumWage = false; // idn and bb: the minimum-wage line is filled
    qint64 minimumWage = 0;
};

// Day rows, total and wages of a kind's registrations (in day order) for the worker `name`.
TWorkReport BuildWorkReport(TWorkKind kind, const std::vector<TRegistration>& regs, const QString& name,
                            const TWorkRates& rates = {});

// (total / 1000, truncated) * 1000 + 1000, also for an exact multiple of 1000.
qint64 EstimatedWage(qint64 total);
// "#,##0" + " 원": 13000 -> "13,000 원".
QString FormatWon(qint64 value);
// "YYYY-MM-DD" -> YYYYMMDD as an integer; raises Error for a text that is no date.
int DateToYmd(const QString& date);

} // namespace rz
