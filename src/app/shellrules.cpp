/*
 * Holds the rules the main window relies on, kept apart from widgets. ResolveHome picks the
 * program folder, CheckMember verifies a login against c_member, and the level functions give the
 * user button's caption and the tool buttons to hide. The settings readers fill TMainState,
 * BuildSystemStatus writes the status memo's lines through a callback, and ExitFiles lists the
 * files for clean-up. The database work runs on the module's TempQuery and ExeQuery, which are
 * closed and cleared before each statement.
 */
#include "app/shellrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <optional>

#include "core/module.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/password.h"
#include "platform/paths.h"
#include "viewer/handover.h"

namespace rz {

// ---------------------------------------------------------------------------------------------
// Program folder

QString ResolveHome(const QStringList& args, const QString& envHome, const QString& exeDir)
{
    QString home;
    // The first --home wins, in either form. If none is given, the environment value is used, then
    // the executable's folder. For example, "--home=./prog" from /tmp gives "/tmp/prog/".
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--home") && i + 1 < args.size()) {
            home = args.at(i + 1);
            break;
        }
        if (a.startsWith(QLatin1String("--home="))) {
            home = a.mid(7);
            break;
        }
    }
    if (home.isEmpty())
        home = envHome;
    if (home.isEmpty())
        home = exeDir;
    // The result is absolute and cleaned, and always ends in a slash, so callers can append file
    // names to it directly.
    QString abs = QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    if (!abs.endsWith(QLatin1Char('/')))
        abs += QLatin1Char('/');
    return abs;
}

// ---------------------------------------------------------------------------------------------
// Login

MemberCheck CheckMember(const QString& id, const QString& password)
{
    MemberCheck result;
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine("select * from c_member ");
    q.AddLine(" where xid = :aa");
    q.Param("aa", id);
    q.Open();
    bool rehash = false;
    bool hashed = false; // a hash was verified: the check took its time
    // Rows with the id are tried in turn and the first that accepts the password wins. A hashed
    // row is verified as a hash; a plain row is compared as text, and an empty stored password
    // never matches.
    while (!q.Eof()) {
        const QString stored = q.AsString("xpass");
        bool ok = false;
        if (IsPasswordHash(stored)) {
            ok = VerifyPassword(stored, password);
            hashed = true;
        } else {
            // A row of the old plain form: accepted once, then kept as a hash.
            ok = !stored.isEmpty() && PlainPasswordEquals(stored, password);
            rehash = ok;
        }
        if (ok) {
            result.found = true;
            result.id = q.AsString("xid");
            result.level = q.AsInteger("xpower");
            result.code = q.AsInteger("xcode");
            break;
        }
        q.Next();
    }
    // When no hash was verified and no plain row matched, SpendVerifyTime takes the time a
    // verification would.
    if (!hashed && !rehash)
        SpendVerifyTime(password); // an unknown id (or a wrong plain one) takes as long as a known one
    // Only a login accepted through a plain row rewrites that row as a hash.
    if (result.found && rehash) {
        // The rewrite may fail where the old row cannot take a hash (a column too short for it,
        // a read-only database): the password was verified, so the login stands and the row
        // stays as it was, to be rewritten at a later login.
        try {
            Query& e = module->ExeQuery;
            e.Close();
            e.Clear();
            e.AddLine("update c_member set xpass = :aa ");
            e.AddLine(" where xcode = :bb");
            e.Param("aa", HashPassword(password));
            e.Param("bb", result.code);
            e.ExecSQL();
        } catch (const Error& e) {
            qWarning("The plain password of member %d was not rewritten as a hash: %s", result.code,
                     qUtf8Printable(e.message()));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Levels

QString UserButtonCaption(int level)
{
    // Any level other than the three known ones shows kUserWaiting.
    switch (level) {
    case ulChiefAdmin:
        return QStringLiteral("시스템 담당자");
    case ulAdmin:
        return QStringLiteral("일반 관리자");
    case ulUser:
        return QStringLiteral("일반 사용자");
    default:
        return kUserWaiting;
    }
}

// The chief hides nothing, an administrator hides 6 buttons, and every other level, known or not,
// hides those 6 plus 16 more, 22 in all.
QStringList HiddenToolButtons(int level)
{
    if (level == ulChiefAdmin)
        return {};
    QStringList hidden = {"ToolButton10", "ToolButton30", "ToolButton27", "ToolButton31",
                          "ToolButton6", "ToolButton37"};
    if (level == ulAdmin)
        return hidden;
    hidden << "ToolButton23" << "ToolButton26" << "ToolButton29" << "ToolButton42"
           << "ToolButton36" << "ToolButton40"
           << "ToolButton19" << "ToolButton7" << "ToolButton2" << "ToolButton43"
           << "ToolButton5" << "ToolButton41"
           << "ToolButton25" << "ToolButton35" << "ToolButton4" << "ToolButton13";
    return hidden;
}

// ---------------------------------------------------------------------------------------------
// Settings kept by the main window

void ReadMainSettings(TMainState& s)
{
    const IniFile ini(s.FIniPath);
    s.FNetDrive = ReadNetDrive(ini);
    s.FCardScale = ReadCardScale(ini);
    s.FCkScale = ReadCkScale(ini);
    s.FIdnScale = ReadIdnScale(ini);
}

// Each flag is true when the save folder of its kind, as the settings give it now, exists. The
// memo's folder lines read these flags.
void ReadFolderFlags(TMainState& s)
{
    const IniFile ini(s.FIniPath);
    s.FCardDirOk = DirExists(ReadSaveDir(ini, kKindCard));
    s.FIdnDirOk = DirExists(ReadSaveDir(ini, kKindIdn));
    s.FHzDirOk = DirExists(ReadSaveDir(ini, kKindHz));
    s.FCkDirOk = DirExists(ReadSaveDir(ini, kKindCk));
    s.FZiDirOk = DirExists(ReadSaveDir(ini, kKindZi));
    s.FWdDirOk = DirExists(ReadSaveDir(ini, kKindWd));
    s.FBbDirOk = DirExists(ReadSaveDir(ini, kKindBb));
    s.FTjbDirOk = DirExists(ReadSaveDir(ini, kKindTjb));
}

// ---------------------------------------------------------------------------------------------
// Status memo

QString FormatCount(qint64 n)
{
    const bool negative = n < 0;
    QString digits = QString::number(negative ? -n : n);
    // Commas are inserted from the right every three digits: 1234567 → "1234,567" → "1,234,567". A
    // negative number is formatted from its absolute value and given its sign back.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QStringLiteral("-") + digits : digits;
}

namespace {

const QString kFail = QStringLiteral(" : 실패 - 환경설정 및 네트워크 연결 상태를 확인하십시오.");

// One count statement on TempQuery; no row counts 0.
qint64 Count(const QStringList& lines, const QString& alias, std::optional<QVariant> aa = {})
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    for (const QString& l : lines)
        q.AddLine(l);
    if (aa)
        q.Param("aa", *aa);
    q.Open();
    if (q.Eof())
        return 0;
    return q.AsInteger(alias);
}

// Statements and texts of one book kind. waitFirst plus condition lists the codes with unfinished
// files; waitSecond plus condition counts those files.
struct BookKind {
    const char* bookCount;
    const char* bookAlias;
    const char* pageCount;
    const char* totalText;
    const char* waitFirst;
    const char* condition;
    const char* waitSecond;
    const char* waitText;
};

const BookKind kBookKinds[] = {
    {"select count(xcode) as idncount from c_idnbook", "idncount",
     "select count(xcode) as filecount from c_idnfile", " 이동결의서 등록 합계 : ",
     "select xcode from c_idnfile ", " where xkind = :aa ",
     "select count(xcode) as filecount from c_idnfile ", " - 이동결의서 등록 대기 합계 : "},
    {"select count(xcode) as hzcount from c_hzbook", "hzcount",
     "select count(xcode) as filecount from c_hzfile", " 환지계획서 등록 합계 : ",
     "select xcode from c_hzfile ", " where xkind = :aa ",
     "select count(xcode) as filecount from c_hzfile ", " - 환지계획서 등록 대기 합계 : "},
    {"select count(xcode) as bbcount from c_bbbook", "bbcount",
     "select count(xcode) as filecount from c_bbfile", " 비법인등록대장 등록 합계 : ",
     "select xcode from c_bbfile ", " where bkind = :aa ",
     "select count(xcode) as filecount from c_bbfile ", " - 비법인등록대장 등록 대기 합계 : "},
    {"select count(xcode) as tjbcount from c_tjbbook", "tjbcount",
     "select count(xcode) as filecount from c_tjbfile", " 특별조치법보증서류 등록 합계 : ",
     "select xcode from c_tjbfile ", " where xkind = :aa ",
     "select count(xcode) as filecount from c_tjbfile ", " - 특별조치법보증서류 등록 대기 합계 : "},
};

// Appends the registration counts for each kind, then the member count, for the memo.
void AddStatistics(const std::function<void(const QString&)>& add)
{
    // Both sides in one statement, each count read from the side index alone (xbun, the key,
    // is never NULL: count(*) counts what count(xbun) counted).
    Query& cards = module->TempQuery;
    cards.Close();
    cards.Clear();
    cards.AddLine(QStringLiteral("select (select count(*) from c_cardfile where frck = :aa) as cardcount1,"));
    cards.AddLine(QStringLiteral(" (select count(*) from c_cardfile where frck = :bb) as cardcount2"));
    cards.Param(QStringLiteral("aa"), false);
    cards.Param(QStringLiteral("bb"), true);
    cards.Open();
    const qint64 front = cards.AsVariant(QStringLiteral("cardcount1")).toLongLong();
    const qint64 back = cards.AsVariant(QStringLiteral("cardcount2")).toLongLong();
    add(QStringLiteral(" 토지대장 등록 합계 : ") + FormatCount(front + back) + " 면 (앞 : "
        + FormatCount(front) + " 면 + 뒤 : " + FormatCount(back) + " 면)");

    for (const BookKind& k : kBookKinds) {
        const qint64 books = Count({k.bookCount}, k.bookAlias);
        const qint64 pages = Count({k.pageCount}, "filecount");
        add(QString::fromUtf8(k.totalText) + FormatCount(books) + " 권 (" + FormatCount(pages) + " 면)");

        Query& q = module->TempQuery;
        q.Close();
        q.Clear();
        q.AddLine(k.waitFirst);
        q.AddLine(k.condition);
        // Grouping by xcode gives one row per waiting book, so RecordCount is the number of books
        // that have files with the flag false. The waiting line appears only when there is at
        // least one such book.
        q.AddLine(" group by xcode");
        q.Param("aa", false);
        q.Open();
        if (!q.Eof()) {
            const qint64 waitingBooks = q.RecordCount();
            const qint64 waitingPages = Count({k.waitSecond, k.condition}, "filecount", QVariant(false));
            add(QString::fromUtf8(k.waitText) + FormatCount(waitingBooks) + " 권 ("
                + FormatCount(waitingPages) + " 면)");
        }
    }

    const qint64 ck = Count({"select count(xbun) as ckcount from c_ckfile"}, "ckcount");
    const qint64 ckExtra = Count({"select count(xbun) as ckextcount from c_ckextfile"}, "ckextcount");
    add(QStringLiteral(" 측량결과도 등록 합계 : ") + FormatCount(ck + ckExtra) + " 면 (앞 : "
        + FormatCount(ck) + " 면 + 뒤/첨부 : " + FormatCount(ckExtra) + " 면)");

    const qint64 zi = Count({"select count(xbun) as zicount from c_zifile"}, "zicount");
    add(QStringLiteral(" 지적(임야)도 등록 합계 : ") + FormatCount(zi) + " 면");

    const qint64 wd = Count({"select count(xbun) as wdcount from c_wdfile"}, "wdcount");
    const qint64 wdExtra = Count({"select count(xbun) as wdextcount from c_wdextfile"}, "wdextcount");
    add(QStringLiteral(" 세부측량원도 등록 합계 : ") + FormatCount(wd + wdExtra) + " 면 (앞 : "
        + FormatCount(wd) + " 면 + 뒤/첨부 : " + FormatCount(wdExtra) + " 면)");

    add(QString());
    const qint64 members = Count({"select count(xcode) as mcount from c_member"}, "mcount");
    add(QStringLiteral(" 사용자 등록 총 : ") + QString::number(members) + " 명");
}

} // namespace

// Writes the user, the database and file-server state, and one line per folder kind, each ending
// in 정상 or kFail. The counts follow only when the settings enable them and the user is
// kStatisticsUserId, and notice.txt from the program folder comes last.
void BuildSystemStatus(const TMainState& s, const std::function<void(const QString&)>& add)
{
    add(QString());
    add(QStringLiteral(" 접속 사용자 : ") + GetMemberName(s.FUserId));
    add(QString());
    add(s.FDbConnected ? QStringLiteral(" 데이터베이스 서버 연결 : 정상")
                       : QStringLiteral(" 데이터베이스 서버 연결 : 실패"));
    add(s.FDriveConnected ? QStringLiteral(" 지적문서전산파일 서버 연결 : 정상")
                          : QStringLiteral(" 지적문서전산파일 서버 연결") + kFail);
    add(QString());
    const std::pair<const char*, bool> kinds[] = {
        {" 토지대장 폴더 연결", s.FCardDirOk},
        {" 이동결의서 폴더 연결", s.FIdnDirOk},
        {" 환지계획서 폴더 연결", s.FHzDirOk},
        {" 비법인등록대장 폴더 연결", s.FBbDirOk},
        {" 특별조치법보증서류 폴더 연결", s.FTjbDirOk},
        {" 측량결과도 폴더 연결", s.FCkDirOk},
        {" 지적(임야)도 폴더 연결", s.FZiDirOk},
        {" 세부측량원도 폴더 연결", s.FWdDirOk},
    };
    for (const auto& [text, ok] : kinds)
        add(QString::fromUtf8(text) + (ok ? QStringLiteral(" : 정상") : kFail));
    add(QString());
    add(QString());

    const IniFile ini(s.FIniPath);
    if (ReadMemock(ini) && s.FUserId == kStatisticsUserId)
        AddStatistics(add);

    const QString notice = s.FAppDir + QStringLiteral("notice.txt");
    if (FileExists(notice)) {
        add(QString());
        add(QString());
        ReadNoticeLines(notice, add);
    }
}

// Nothing is added when the file cannot be opened or read. Text that is not valid UTF-8 is read as
// CP949.
void ReadNoticeLines(const QString& path, const std::function<void(const QString&)>& add)
{
    QFile f(NativePath(path));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return;
    const QString text = IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : FromCp949(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line break that ends the last line opens no line of its own
    // Lines ending in CRLF lose the CR: "a\r\nb\r\n" adds "a" and "b".
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        add(line);
    }
}

// ---------------------------------------------------------------------------------------------
// Exit

QStringList ExitFiles(const QString& appDir)
{
    return {
        kHandoverJpg,
        kHandoverJgw,
        kHandoverKeyin,
        kHandoverMvba,
        kHandoverScript,
        appDir + QStringLiteral("Tools\\imgtemp.bmp"),
        appDir + QStringLiteral("Lib\\temp.jpg"),
        appDir + QStringLiteral("Lib\\TifTem.bmp"),
        appDir + QStringLiteral("Lib\\TifTem.jpg"),
    };
}

} // namespace rz
