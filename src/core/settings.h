#pragma once
// Readers of the settings file revozod.ini. One reader per key and per reading window where
// the windows differ: each reader has its own default and its own flag test, so one stored
// value may mean "on" to one window and "off" to another. Readers without a window suffix are
// the main window's (start and LoadSettings) or the only reader of their key.
//
// Flag tests: "not 0" treats every value but "0" as on; "is 1" treats only "1" as on.
// Numeric readers raise the conversion error on a value that is not a number.
#include <QString>

#include "platform/ini.h"

namespace rz {

// Sections of the document kinds.
inline const QString kKindCard = QStringLiteral("card");
inline const QString kKindIdn = QStringLiteral("idn");
inline const QString kKindHz = QStringLiteral("hz");
inline const QString kKindCk = QStringLiteral("ck");
inline const QString kKindZi = QStringLiteral("zi");
inline const QString kKindWd = QStringLiteral("wd");
inline const QString kKindBb = QStringLiteral("bb");
inline const QString kKindTjb = QStringLiteral("tjb");

// ---- section public ---------------------------------------------------------------------
QString ReadDbDir(const IniFile& ini);              // "0.0.0.0"
QString ReadSystemId(const IniFile& ini);           // "User"
void WriteSystemId(IniFile& ini, const QString& id);
bool ReadStdck(const IniFile& ini);                 // "0", not 0 (main start and Tconfig)
bool ReadMemock(const IniFile& ini);                // "0", is 1 (ShowSystemStatus)
bool ReadMemockConfig(const IniFile& ini);          // "0", not 0 (Tconfig)
QString ReadServerDir(const IniFile& ini);          // "0.0.0.0" (LoadSettings and Tconfig)
QString ReadNetDrive(const IniFile& ini);           // "?:" (LoadSettings and Tconfig)
QString ReadLocalCode(const IniFile& ini);          // "00000"
QString ReadCadUrl(const IniFile& ini);             // "" (Tconfig, Tzi_view, Ttotal_view2)
QString ReadVpUrl(const IniFile& ini);              // "" (Tconfig, Ttotal_view2)
QString ReadMsUrl(const IniFile& ini);              // "no" (Tck_view, Twd_view)
// "no" or empty: the MicroStation executable is not set.
bool IsMsUrlSet(const QString& msurl);
// Built-in secrets, kept as settings keys whose defaults are the built-in values.
QString ReadDbPassword(const IniFile& ini);         // db_password, password of account sbuser
QString ReadShareUser(const IniFile& ini);          // share_user, "vkuser"
QString ReadSharePassword(const IniFile& ini);      // share_password, the share's password

// ---- section viewer ---------------------------------------------------------------------
int ReadCardScale(const IniFile& ini);              // 5 (LoadSettings)
int ReadCkScale(const IniFile& ini);                // 9 (LoadSettings)
int ReadIdnScale(const IniFile& ini);               // 5 (LoadSettings)
int ReadCardScaleConfig(const IniFile& ini);        // 0 (Tconfig)
int ReadCkScaleConfig(const IniFile& ini);          // 0 (Tconfig)
int ReadIdnScaleConfig(const IniFile& ini);         // 0 (Tconfig)
QString ReadMarkerConfig(const IniFile& ini);       // "" (Tconfig)
// appDir is FAppDir (ending with a backslash).
QString ReadMarkerCardView(const IniFile& ini, const QString& appDir); // appDir + "\Tools\NameMarker01.bmp" (Tcard_view, Thz_view)
QString ReadMarkerIdnView(const IniFile& ini, const QString& appDir);  // appDir + "Tools\NameMarker01.bmp" (Tidn_view)
QString ReadMarkerBbView(const IniFile& ini, const QString& appDir);   // appDir + "Tools\NameMarker07.bmp" (Tbb_view)
int ReadCellVal(const IniFile& ini);                // 0 (Tzi_view)

// ---- section print ----------------------------------------------------------------------
bool ReadPrintColor(const IniFile& ini);            // "0", not 0 (every reader)
bool ReadPrintPsize(const IniFile& ini);            // "0", not 0 (every reader)
int ReadPrnQrt(const IniFile& ini);                 // 300 (page and capture prints)
QString ReadPrnQrtConfig(const IniFile& ini);       // "300" as text (Tconfig's edit)
bool ReadPrnLog(const IniFile& ini);                // "0", is 1 (Thz_view)

// ---- document-kind sections (kind: "card", "idn", ... ) ----------------------------------
QString ReadSaveDir(const IniFile& ini, const QString& kind); // "C:\"
QString ReadReDir(const IniFile& ini, const QString& kind);   // "C:\"
QString ReadOpenDir(const IniFile& ini, const QString& kind); // "C:\"
// Writes the folder in the settings file's own form, ending in its separator: the drive
// letter form ("S:\card\scan\") when it lies on a mapped drive or under the folder of "C:",
// so that other clients and the next start read the same folder; any other path as it is.
void WriteOpenDir(IniFile& ini, const QString& kind, const QString& folder);
bool ReadViewFlag(const IniFile& ini, const QString& kind);   // view: "0", not 0 (all but card)
bool ReadMarked(const IniFile& ini, const QString& kind);     // marked: "1", is 1 (ck, zi, wd)
void WriteMarked(IniFile& ini, const QString& kind, bool on);

// ---- keys of section card ---------------------------------------------------------------
// vscale of Tcard_view; the default is FCardScale as text.
int ReadVscale(const IniFile& ini, int cardScale);
int ReadInsMax(const IniFile& ini);                 // 50 (Tcard_select)
QString ReadPrtLabelConfig(const IniFile& ini);     // "" (Tconfig)
QString ReadPrtLabelCardView(const IniFile& ini);   // "새별군수" (Tcard_view)
QString ReadPrtLabelHzView(const IniFile& ini);     // "" (Thz_view)
bool ReadLabelckConfig(const IniFile& ini);         // "0", not 0
bool ReadLabelckCardView(const IniFile& ini);       // "1", not 0
bool ReadLabelckHzView(const IniFile& ini);         // "0", not 0
bool ReadFrameConfig(const IniFile& ini);           // "0", not 0
bool ReadFrameCardView(const IniFile& ini);         // "1", not 0
bool ReadFrameHzView(const IniFile& ini);           // "0", not 0

} // namespace rz
