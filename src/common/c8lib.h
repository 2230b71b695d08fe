#pragma once
// C8_Lib: the shared helper unit. Code-table lookups between codes and names (all on the data
// module's FuncQuery, so that a lookup inside a TempQuery or TempQuery2 walk leaves the walk
// untouched), text forms of dates, years, resident and registration numbers, zero-filled
// numbers, digit tests, random digits for unique file names, file size, local address, level
// and scale names.
//
// A lookup reads the first row of its result and returns a fixed default when there is none.
// Its result must be read before the next lookup runs (they share FuncQuery). Database errors
// reach the caller as Error.
//
// Lengths and positions of the text routines count CP949 bytes (a Hangul syllable is two).
#include <QString>
#include <QStringList>
#include <functional>

namespace rz {

class Query;

// A row of a code table (a kind table or c_zimok, whose code is two characters of text).
struct TCodeName {
    int xcode = 0;
    QString xname;
};

// The three levels of a card classification.
struct TGubunPath {
    int code1 = 0;
    QString name1;
    int code2 = 0;
    QString name2;
    int code3 = 0;
    QString name3;
};

// ---- member lookups (c_member) ------------------------------------------------------------
QString GetMemberName(const QString& userId);       // "자료없음"
QString GetMemberTel(const QString& userId);        // "000-0000"
int GetMemberCode(const QString& userId);           // 0 (xid Like)
int GetMemberCodeByName(const QString& name);       // 0 (xname Like)

// ---- regions (c_umgu, c_zipcode) ----------------------------------------------------------
int GetUmguCode(const QString& umguName);           // 0
// part 1: the town name of the village code; any other part (2): the village name.
// kUnregistered without a row. A code that is not a whole number raises the conversion error.
QString GetRidongName(const QString& code, int part);
inline const QString kUnregistered = QStringLiteral("미등록");
QString GetRidongCode(const QString& umguName, const QString& ridongName); // "00000"

// ---- kind tables --------------------------------------------------------------------------
QString GetCkKindName(int code);                    // "자료없음"
int GetCkKindCode(const QString& name);             // 0 (Like)
QString GetHzKindName(int code);
int GetHzKindCode(const QString& name);
QString GetIdnKindName(int code);
int GetIdnKindCode(const QString& name);
QString GetIdnGubunName(int code);
int GetIdnGubunCode(const QString& name);
QString GetBbKindName(int code);
int GetBbKindCode(const QString& name);
QString GetBbGubunName(int code);
int GetBbGubunCode(const QString& name);
QString GetTjbKindName(int code);
int GetTjbKindCode(const QString& name);

// ---- land categories (c_zimok) ------------------------------------------------------------
QString GetZimokName(const QString& code);          // "자료없슴"
QString GetZimokCode(const QString& name);          // "00"
// Every land category name in code order (the lists of the lot entries); q is left closed.
QStringList GetZimokNames(Query& q);

// ---- card classification (c_gubun1..3) ----------------------------------------------------
// level 1, 2 or 3 walking up from the level-3 code; "자료없슴" without a row and for any
// other level.
QString GetGubunName(int code3, int level);
int GetGubun1Code(const QString& name1);            // 0 (Like)
int GetGubun2Code(const QString& name1, const QString& name2);                        // 0
int GetGubun3Code(const QString& name1, const QString& name2, const QString& name3);  // 0

// ---- lot counts of a map ------------------------------------------------------------------
int GetCkJusoCount(int xbun);                       // 0
int GetWdJusoCount(int xbun);
int GetZiJusoCount(int xbun);

// ---- dates and years ----------------------------------------------------------------------
QString FormatDate(const QString& yyyymmdd);        // "YYYY-MM-DD"; "00000000" or "" -> ""
QString UnformatDate(const QString& date);          // 10 characters -> "YYYYMMDD", else ""
QString FormatKoreanDate(const QString& yyyymmdd);  // "2024년 1월 5일"; "00000000" or "" -> ""
// Tests of typed dates and years against the clock (rz::Now()); True means bad. A text of the
// tested length whose parts are not numbers raises the conversion error.
bool IsBadDate(const QString& date);                // "YYYY-MM-DD", not after today
bool IsBadDateYear(const QString& date);            // "YYYY-MM-DD", year not after this year
bool IsBadYear(const QString& year);                // exactly 4 characters
bool IsBadYearText(const QString& year);            // 4 or more characters

// ---- numbers ------------------------------------------------------------------------------
QString FormatIdNo13(const QString& idno);          // 13 -> 6 + "-" + 7, else ""
QString UnformatIdNo(const QString& idno);          // 14 -> 1..6 + 8..14, else ""
QString FormatRegNo(const QString& regno);          // 9 -> 4-5, 13 -> 6-7, else unchanged
QString ZeroPad(const QString& text, int width);    // "0" in front up to width, never cut
QString DeleteCommas(const QString& text);
bool IsNotNumber(const QString& text);              // any character not "0".."9"; "" -> false
QString IncludeBackslash(const QString& path);      // "\" appended unless last; "" -> "\"
int BoolToInt(bool value);

// ---- names --------------------------------------------------------------------------------
QString GetScaleText(int index);                    // 0 "0" ... 7 "1/6000"; other -> ""
QString GetPowerName(int level);                    // other -> "자료없음"
int GetPowerCode(const QString& name);              // other -> 100

// ---- random digits ------------------------------------------------------------------------
// 1 .. range-1. Raises Error for a range below 2 (it would draw for ever).
int RandomNonZero(int range);
// 1 .. range-1 with exactly `digits` decimal digits; (100, 2) gives 10..99. Raises Error when
// the range holds no such number.
int RandomWithDigits(int range, int digits);
// The process-wide generator: gen(n) returns a uniform integer 0 .. n-1. The default is
// seeded from std::random_device, so that two clients started together draw differently.
// An empty function restores the default (tests install their own).
void SetRandomGenerator(std::function<int(int)> gen);

// ---- files and host -----------------------------------------------------------------------
// Size in bytes of a Windows-form or native path; raises Error("I/O error <n>") when the file
// cannot be opened for reading.
qint64 FileSizeByName(const QString& path);
// The workstation's first IPv4 address that is not a loop-back address, or "".
QString GetLocalIP();
// Millimetres per screen pixel of index 1..17; any other index 0.297.
double GetPixelPitch(int index);

} // namespace rz
