/*
 * Reads and writes the program's INI settings through IniFile, one small function per key and per
 * reading window. Each reader fixes its section ("public", "viewer", "print", "card", or a
 * document kind's section passed as kind), its key, its default and its flag test, so readers of
 * one key can differ only in default or test. Numeric keys go through ReadNumber, which converts
 * the text read. WriteOpenDir alone reshapes a value before it is stored.
 */
#include "core/settings.h"

#include "platform/errors.h"
#include "platform/paths.h"

namespace rz {

namespace {
// These section names hold the same text as the header's kKindCard and its kin where they overlap,
// so the card-section readers here and the kind readers called with kKindCard touch one section.
const QString kPublic = QStringLiteral("public");
const QString kViewer = QStringLiteral("viewer");
const QString kPrint = QStringLiteral("print");
const QString kCard = QStringLiteral("card");
// Shared default of savedir, redir and opendir, written in drive-letter form with its trailing
// backslash.
const QString kDefaultFolder = QStringLiteral("C:\\");

// Numeric keys are read as text and converted by the reader (conversion error on bad text).
int ReadNumber(const IniFile& ini, const QString& section, const QString& key, const QString& def)
{
    // The default is passed as text and goes through the same conversion as a stored value: an
    // absent cellval reads "0" and returns 0, an absent cardscale reads "5" and returns 5.
    return StrToInt(ini.ReadString(section, key, def));
}
} // namespace

// ---- public -------------------------------------------------------------------------------
QString ReadDbDir(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("db_dir"), QStringLiteral("0.0.0.0")); }
QString ReadSystemId(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("systemid"), QStringLiteral("User")); }
void WriteSystemId(IniFile& ini, const QString& id) { ini.WriteString(kPublic, QStringLiteral("systemid"), id); }
// ReadStdck and ReadMemockConfig treat every value but "0" as on.
bool ReadStdck(const IniFile& ini) { return ini.ReadFlagNot0(kPublic, QStringLiteral("stdck"), QStringLiteral("0")); }
// Same key as ReadMemockConfig with another test: a stored "2" is off here (only "1" counts) but
// on in the config reader.
bool ReadMemock(const IniFile& ini) { return ini.ReadFlagIs1(kPublic, QStringLiteral("memock"), QStringLiteral("0")); }
bool ReadMemockConfig(const IniFile& ini) { return ini.ReadFlagNot0(kPublic, QStringLiteral("memock"), QStringLiteral("0")); }
QString ReadServerDir(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("server_dir"), QStringLiteral("0.0.0.0")); }
QString ReadNetDrive(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("net_drive"), QStringLiteral("?:")); }
QString ReadLocalCode(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("local_code"), QStringLiteral("00000")); }
QString ReadCadUrl(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("cadurl"), QString()); }
QString ReadVpUrl(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("vpurl"), QString()); }
QString ReadMsUrl(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("msurl"), QStringLiteral("no")); }
// Both an empty text and "no" mean unset; the comparison is case-sensitive, so "NO" counts as set.
bool IsMsUrlSet(const QString& msurl) { return !msurl.isEmpty() && msurl != QLatin1String("no"); }
QString ReadDbPassword(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("db_password"), QStringLiteral("Fh863758")); }
QString ReadShareUser(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("share_user"), QStringLiteral("vkuser")); }
QString ReadSharePassword(const IniFile& ini) { return ini.ReadString(kPublic, QStringLiteral("share_password"), QStringLiteral("Kq907531")); }

// ---- viewer -------------------------------------------------------------------------------
int ReadCardScale(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("cardscale"), QStringLiteral("5")); }
int ReadCkScale(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("ckscale"), QStringLiteral("9")); }
int ReadIdnScale(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("idnscale"), QStringLiteral("5")); }
// The config readers default to 0 where the main readers default to 5, 9 and 5, so an absent key
// reads differently in the two windows.
int ReadCardScaleConfig(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("cardscale"), QStringLiteral("0")); }
int ReadCkScaleConfig(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("ckscale"), QStringLiteral("0")); }
int ReadIdnScaleConfig(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("idnscale"), QStringLiteral("0")); }
QString ReadMarkerConfig(const IniFile& ini) { return ini.ReadString(kViewer, QStringLiteral("marker"), QString()); }
QString ReadMarkerCardView(const IniFile& ini, const QString& appDir)
{
    // The appDir-based path is only the default; a stored marker is returned as it stands,
    // whatever appDir is.
    return ini.ReadString(kViewer, QStringLiteral("marker"), appDir + QStringLiteral("\\Tools\\NameMarker01.bmp"));
}
QString ReadMarkerIdnView(const IniFile& ini, const QString& appDir)
{
    // Appends "Tools" directly to appDir: with appDir "D:\rz\" the default is
    // "D:\rz\Tools\NameMarker01.bmp".
    return ini.ReadString(kViewer, QStringLiteral("marker"), appDir + QStringLiteral("Tools\\NameMarker01.bmp"));
}
QString ReadMarkerBbView(const IniFile& ini, const QString& appDir)
{
    // Same key as the other marker readers; only the default bitmap differs.
    return ini.ReadString(kViewer, QStringLiteral("marker"), appDir + QStringLiteral("Tools\\NameMarker07.bmp"));
}
int ReadCellVal(const IniFile& ini) { return ReadNumber(ini, kViewer, QStringLiteral("cellval"), QStringLiteral("0")); }

// ---- print --------------------------------------------------------------------------------
bool ReadPrintColor(const IniFile& ini) { return ini.ReadFlagNot0(kPrint, QStringLiteral("color"), QStringLiteral("0")); }
bool ReadPrintPsize(const IniFile& ini) { return ini.ReadFlagNot0(kPrint, QStringLiteral("psize"), QStringLiteral("0")); }
// Same key as ReadPrnQrtConfig: this one converts to a number, while the config reader returns the
// stored text unconverted for its edit field.
int ReadPrnQrt(const IniFile& ini) { return ReadNumber(ini, kPrint, QStringLiteral("prnqrt"), QStringLiteral("300")); }
QString ReadPrnQrtConfig(const IniFile& ini) { return ini.ReadString(kPrint, QStringLiteral("prnqrt"), QStringLiteral("300")); }
bool ReadPrnLog(const IniFile& ini) { return ini.ReadFlagIs1(kPrint, QStringLiteral("prnlog"), QStringLiteral("0")); }

// ---- document kinds -----------------------------------------------------------------------
QString ReadSaveDir(const IniFile& ini, const QString& kind) { return ini.ReadString(kind, QStringLiteral("savedir"), kDefaultFolder); }
QString ReadReDir(const IniFile& ini, const QString& kind) { return ini.ReadString(kind, QStringLiteral("redir"), kDefaultFolder); }
QString ReadOpenDir(const IniFile& ini, const QString& kind) { return ini.ReadString(kind, QStringLiteral("opendir"), kDefaultFolder); }
void WriteOpenDir(IniFile& ini, const QString& kind, const QString& folder)
{
    // A folder already in drive-letter form is kept; any other goes through WindowsPath first.
    QString written = HasDrivePrefix(folder) ? folder : WindowsPath(folder);
    // The separator follows the result's form: "S:\card\scan" gains "\", and a result without a
    // drive prefix gains "/".
    const QChar sep = HasDrivePrefix(written) ? QLatin1Char('\\') : QLatin1Char('/');
    // An empty result stays empty, and a folder already ending in either separator is not given a
    // second one.
    if (!written.isEmpty() && !written.endsWith(QLatin1Char('\\')) && !written.endsWith(QLatin1Char('/')))
        written += sep;
    ini.WriteString(kind, QStringLiteral("opendir"), written);
}
bool ReadViewFlag(const IniFile& ini, const QString& kind) { return ini.ReadFlagNot0(kind, QStringLiteral("view"), QStringLiteral("0")); }
// Default "1" with the is-1 test: an absent key is on, while a stored "2" or "true" is off.
bool ReadMarked(const IniFile& ini, const QString& kind) { return ini.ReadFlagIs1(kind, QStringLiteral("marked"), QStringLiteral("1")); }
void WriteMarked(IniFile& ini, const QString& kind, bool on) { ini.WriteFlag(kind, QStringLiteral("marked"), on); }

// ---- card ---------------------------------------------------------------------------------
int ReadVscale(const IniFile& ini, int cardScale) { return ReadNumber(ini, kCard, QStringLiteral("vscale"), QString::number(cardScale)); }
int ReadInsMax(const IniFile& ini) { return ReadNumber(ini, kCard, QStringLiteral("insmax"), QStringLiteral("50")); }
QString ReadPrtLabelConfig(const IniFile& ini) { return ini.ReadString(kCard, QStringLiteral("prtlabel"), QString()); }
// Only the card view has a non-empty default label; the config and hz readers default to "".
QString ReadPrtLabelCardView(const IniFile& ini) { return ini.ReadString(kCard, QStringLiteral("prtlabel"), QStringLiteral("새별군수")); }
QString ReadPrtLabelHzView(const IniFile& ini) { return ini.ReadString(kCard, QStringLiteral("prtlabel"), QString()); }
bool ReadLabelckConfig(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("labelck"), QStringLiteral("0")); }
// Card view defaults to on, config and hz to off; all three use the not-0 test, so they differ
// only when the key is absent.
bool ReadLabelckCardView(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("labelck"), QStringLiteral("1")); }
bool ReadLabelckHzView(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("labelck"), QStringLiteral("0")); }
bool ReadFrameConfig(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("frame"), QStringLiteral("0")); }
bool ReadFrameCardView(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("frame"), QStringLiteral("1")); }
bool ReadFrameHzView(const IniFile& ini) { return ini.ReadFlagNot0(kCard, QStringLiteral("frame"), QStringLiteral("0")); }

} // namespace rz
