#pragma once
// Hand-over of a map to a drawing program running beside the system.
//
// MicroStation: the macro project, a key-in file and the map picture are placed under "C:\"
// (the drive table's CDrive() folder), then the program named by [public] msurl is started
// with "-s<key-in file>". AutoCAD: a script "C:\cadlinkscrip.scr" with an image line (and an
// open line for the CAD-layer export), then the program named by [public] cadurl is started
// with "/b <script>". Programs are started with argument lists, never through a shell.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

namespace rz {

inline const QString kHandoverMvba = QStringLiteral("C:\\QuorLink01.mvba");
inline const QString kHandoverKeyin = QStringLiteral("C:\\QuorLink01.txt");
inline const QString kHandoverJpg = QStringLiteral("C:\\QuorLink01.jpg");
inline const QString kHandoverJgw = QStringLiteral("C:\\QuorLink01.jgw");
inline const QString kHandoverScript = QStringLiteral("C:\\cadlinkscrip.scr");

// The two key-in lines of MicroStation: the second without a line end.
QByteArray MicroStationKeyins();
// Arguments of the MicroStation start: "-s" + the key-in file's native path.
QStringList MicroStationArgs();
// Arguments of the AutoCAD start: "/b" and the script's native path.
QStringList AutoCadArgs();

// A map table's row for the image line; found false when no row has that number.
struct TCadSheetRow {
    bool found = false;
    int xscale = 0;
    QString lbx;
    QString lby;
};
// Reads "select xscale, lbx, lby from <table> where xbun = :aa" (table c_zifile or c_ckfile).
// xbunText is converted first (conversion error for an empty or non-numeric text).
TCadSheetRow LookupCadSheet(const QString& table, const QString& xbunText);
// Scale of the image line: the scale text from its third character ("1/1200" gives 1200),
// "1" for the scale text "0", empty when no row was found.
QString CadScale(const TCadSheetRow& row);

// True when a value can stand in a script line without changing its commands: no line
// breaks or other control characters, no double quotes.
bool IsScriptSafe(const QString& value);
// A path as one answer of a script line: quoted when it holds blanks (a blank ends an
// answer in a script). Throws rz::Error with kUnsafePathMessage when the path is not safe.
QString ScriptPath(const QString& path);
inline const QString kUnsafePathMessage =
    QStringLiteral("파일 경로에 사용할 수 없는 문자가 있습니다! 확인하십시오.");

// "image A <path> <lbx>,<lby> <scale> 0"; throws rz::Error when the path or the coordinates
// would change the script's commands.
QString AutoCadImageLine(const QString& picturePath, const TCadSheetRow& row);
// "open <path>".
QString AutoCadOpenLine(const QString& drawingPath);
// The script: every line ends with CR LF; code page 949.
QByteArray AutoCadScript(const QStringList& lines);

// A hand-over file is made afresh: what stands at its name is removed (a link as the link), the
// file is created new there (never through a link put there meanwhile: the name is then
// refused) and written through the descriptor it got. False when it cannot be made or written
// (a part written is removed again).
bool RemakeHandoverFile(const QString& windowsPath, const std::function<bool(QIODevice& file)>& write);
// The same with a copy of the file `from`.
bool RemakeHandoverCopy(const QString& from, const QString& windowsPath);
// Called when a hand-over file's name was cleared and before the file is made there (tests put
// a link there); empty in the program.
void SetHandoverClearedHook(std::function<void(const QString& nativePath)> hook);

// Writes a hand-over file afresh (RemakeHandoverFile). Throws rz::Error
// ("Unable to write to <path>") when it cannot be written.
void WriteHandoverFile(const QString& windowsPath, const QByteArray& data);

} // namespace rz
