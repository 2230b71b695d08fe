#pragma once
// Rules of the application shell that run without a window: the program folder, the member
// check of the login, the settings that the main window keeps, the status memo, the user
// levels' tool buttons and the files removed at exit.
#include <QString>
#include <QStringList>
#include <functional>

#include "core/mainstate.h"

namespace rz {

inline const QString kMainCaption = QStringLiteral("새별군청 지적 통합 관리 시스템 - Revozod® VK v1.1.3");
inline const QString kMainDesignCaption = QStringLiteral("새별군청 지적문서 통합 운영 시스템 - Revozod® VK");
inline const QString kUserIdCancel = QStringLiteral("mrCancel");
inline const QString kUserIdUnknown = QStringLiteral("unKnown");
inline const QString kUserWaiting = QStringLiteral("권한 부여 대기");
inline const QString kMsgNoDatabase =
    QStringLiteral("데이터 베이스와 연결되지 않았습니다. 네트워크 연결 상태를 확인하십시오!");
inline const QString kMsgNoUser =
    QStringLiteral("올바른 사용자가 아닙니다. 프로그램을 사용 할 수 없습니다.!");
// The special id whose status memo may show the registration totals.
inline const QString kStatisticsUserId = QStringLiteral("chiefadmin");

// Program folder: "--home DIR" (or "--home=DIR") among args, else the environment's
// REVOZOD_HOME, else exeDir. The result is absolute and ends with "/".
QString ResolveHome(const QStringList& args, const QString& envHome, const QString& exeDir);

// Result of the member check of the login.
struct MemberCheck {
    bool found = false;
    QString id;    // xid as stored
    int level = 0; // xpower
    int code = 0;  // xcode
};
// Fetches the member by id (TempQuery) and verifies the password against its Argon2id hash.
// A row that still holds a plain password is accepted when it equals the typed one (never an
// empty one) and its password is rewritten as a hash at once (ExeQuery). The password is never
// compared in SQL. Database errors raise.
MemberCheck CheckMember(const QString& id, const QString& password);

// Main-window caption of the user button for a level ("권한 부여 대기" for an unknown level).
QString UserButtonCaption(int level);
// Tool buttons and separators hidden at the first show. Levels other than 0 and 1 get the
// buttons of level 2 (an unknown level gains no rights).
QStringList HiddenToolButtons(int level);

// Settings that the main window keeps, read again by LoadSettings (zoom steps, drive).
// Raises the conversion error for a zoom key that is not a number.
void ReadMainSettings(TMainState& s);
// Folder flags: each kind's savedir exists.
void ReadFolderFlags(TMainState& s);

// "#,##0".
QString FormatCount(qint64 n);
// Lines of the status memo, passed to add one by one (a database error of the statistics
// block raises after the lines before it were added).
void BuildSystemStatus(const TMainState& s, const std::function<void(const QString&)>& add);
// Lines of the notice file (CP949, or UTF-8 when valid); reading stops silently on an error.
void ReadNoticeLines(const QString& path, const std::function<void(const QString&)>& add);

// Files removed when the main window closes (Windows form, with appDir as FAppDir).
QStringList ExitFiles(const QString& appDir);

} // namespace rz
