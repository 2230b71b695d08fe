/*
 * Builds what is handed over to external CAD programs, and writes it to files. Script lines pass
 * through IsScriptSafe and ScriptPath, which throw rz::Error rather than produce text that would
 * break the script; AutoCadScript then joins them as CP949 with CRLF endings. LookupCadSheet reads
 * one placement row through the shared module->TempQuery, and CadScale turns its scale into script
 * text. Every hand-over file is written by first clearing its name, which calls the optional hook,
 * then writing a newly created file.
 */
#include "viewer/handover.h"

#include <QFile>

#include <unistd.h>
#include <utility>

#include "core/module.h"
#include "common/c8lib.h"
#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

QByteArray MicroStationKeyins()
{
    return QByteArray("VBA LOAD C:\\QuorLink01.mvba\r\nVBA RUN QuorLink01_Module.Main");
}

// The flag and the path form a single argument with no blank between them.
QStringList MicroStationArgs() { return {QStringLiteral("-s") + NativePath(kHandoverKeyin)}; }

QStringList AutoCadArgs() { return {QStringLiteral("/b"), NativePath(kHandoverScript)}; }

TCadSheetRow LookupCadSheet(const QString& table, const QString& xbunText)
{
    const int xbun = StrToInt(xbunText);
    Query& q = module->TempQuery;
    // The shared query is closed and cleared first and closed again after, so no earlier text or
    // parameter carries over; only the first matching row is taken.
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select xscale, lbx, lby from %1 ").arg(table));
    q.AddLine(QStringLiteral(" where xbun = :aa"));
    q.Param(QStringLiteral("aa"), xbun);
    q.Open();
    TCadSheetRow row;
    if (!q.Eof()) {
        row.found = true;
        row.xscale = q.AsInteger(QStringLiteral("xscale"));
        row.lbx = q.AsString(QStringLiteral("lbx"));
        row.lby = q.AsString(QStringLiteral("lby"));
    }
    q.Close();
    return row;
}

QString CadScale(const TCadSheetRow& row)
{
    // A row not found gives an empty scale; a scale text of "0" becomes "1", and any other text
    // loses its first two characters.
    if (!row.found)
        return QString();
    const QString text = GetScaleText(row.xscale);
    if (text == QLatin1String("0"))
        return QStringLiteral("1");
    return text.mid(2);
}

bool IsScriptSafe(const QString& value)
{
    for (const QChar c : value) {
        // A double quote would end the quoting ScriptPath adds, and a control or separator
        // character would start a new script line.
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

QString ScriptPath(const QString& path)
{
    if (!IsScriptSafe(path))
        throw Error(kUnsafePathMessage);
    if (path.contains(QLatin1Char(' ')))
        return QLatin1Char('"') + path + QLatin1Char('"');
    return path;
}

QString AutoCadImageLine(const QString& picturePath, const TCadSheetRow& row)
{
    // The coordinates come from the database: they must stay single answers as well.
    for (const QString& v : {row.lbx, row.lby})
        if (!IsScriptSafe(v) || v.contains(QLatin1Char(' ')) || v.contains(QLatin1Char(',')))
            throw Error(kUnsafePathMessage);
    return QStringLiteral("image A ") + ScriptPath(picturePath) + QLatin1Char(' ') + row.lbx
        + QLatin1Char(',') + row.lby + QLatin1Char(' ') + CadScale(row) + QStringLiteral(" 0");
}

QString AutoCadOpenLine(const QString& drawingPath)
{
    return QStringLiteral("open ") + ScriptPath(drawingPath);
}

QByteArray AutoCadScript(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += ToCp949(l) + "\r\n";
    return out;
}

namespace {

std::function<void(const QString&)>& ClearedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Clears the name for a hand-over file; returns its native path.
QString ClearHandoverName(const QString& windowsPath)
{
    const QString native = NativePath(windowsPath);
    QFile::remove(native);
    if (ClearedHook())
        ClearedHook()(native);
    return native;
}

} // namespace

void SetHandoverClearedHook(std::function<void(const QString& nativePath)> hook)
{
    ClearedHook() = std::move(hook);
}

bool RemakeHandoverFile(const QString& windowsPath, const std::function<bool(QIODevice& file)>& write)
{
    const QString native = ClearHandoverName(windowsPath);
    const int fd = CreateNewFile(native);
    if (fd < 0)
        return false;
    bool ok = false;
    {
        QFile f;
        // DontCloseHandle leaves fd open when f goes out of scope, so ::close below closes it
        // once. The result counts only if open, write and flush all succeed, in that order.
        ok = f.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && write(f) && f.flush();
    }
    // The partial file is removed only while StillAt reports that the name still refers to fd.
    if (!ok && StillAt(fd, native))
        QFile::remove(native);
    return ::close(fd) == 0 && ok;
}

bool RemakeHandoverCopy(const QString& from, const QString& windowsPath)
{
    return CopyFileTo(from, ClearHandoverName(windowsPath), true);
}

void WriteHandoverFile(const QString& windowsPath, const QByteArray& data)
{
    if (!RemakeHandoverFile(windowsPath, [&data](QIODevice& f) { return f.write(data) == data.size(); }))
        throw Error(QStringLiteral("Unable to write to %1").arg(windowsPath));
}

} // namespace rz
