#include "platform/launcher.h"

#include "platform/paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

namespace rz {

namespace {

class DesktopLauncher : public Launcher {
public:
    bool StartProgram(const QString& program, const QStringList& args) override
    {
        if (program.trimmed().isEmpty())
            return false;
        return QProcess::startDetached(NativePath(program), args);
    }

    bool OpenDocument(const QString& path) override
    {
        if (path.isEmpty())
            return false;
        const QString native = NativePath(path);
        if (!QFileInfo::exists(native))
            return false;
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(native).absoluteFilePath()));
    }

    bool OpenUrl(const QString& url) override
    {
        const QUrl u = QUrl::fromUserInput(url.trimmed());
        if (!u.isValid() || u.isEmpty())
            return false;
        return QDesktopServices::openUrl(u);
    }

    // Asks the desktop's MIME database (xdg-mime) for the default application of the
    // extension's type; no answer, or no xdg-mime at all, means no handler.
    bool HasHandlerFor(const QString& extension) override
    {
        const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext,
                                                               QMimeDatabase::MatchExtension);
        if (!type.isValid() || type.isDefault())
            return false;
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
        if (!query.waitForFinished(3000)) {
            query.kill();
            query.waitForFinished(1000);
            return false;
        }
        return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
            && !query.readAllStandardOutput().trimmed().isEmpty();
    }
};

Launcher* installed = nullptr;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Splits text at blanks; double quotes group blanks into one argument and are removed.
// Backslashes are ordinary characters (Windows paths).
QStringList splitArguments(const QString& text)
{
    QStringList out;
    QString current;
    bool inQuotes = false;
    bool inToken = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            inToken = true;
        } else if (isBlank(c) && !inQuotes) {
            if (inToken)
                out << current;
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken)
        out << current;
    return out;
}

} // namespace

Launcher& launcher()
{
    static DesktopLauncher desktop;
    return installed ? *installed : desktop;
}

void setLauncher(Launcher* l)
{
    installed = l;
}

bool SpyLauncher::StartProgram(const QString& program, const QStringList& args)
{
    calls.append({QStringLiteral("StartProgram"), program, args});
    return result;
}

bool SpyLauncher::OpenDocument(const QString& path)
{
    calls.append({QStringLiteral("OpenDocument"), path, {}});
    return result;
}

bool SpyLauncher::OpenUrl(const QString& url)
{
    calls.append({QStringLiteral("OpenUrl"), url, {}});
    return result;
}

bool SpyLauncher::HasHandlerFor(const QString&)
{
    return hasHandler; // a question, not a start: not recorded in calls
}

QStringList SplitCommandLine(const QString& line)
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return {};
    if (!text.startsWith(QLatin1Char('"'))) {
        // An unquoted program path may hold blanks ("C:\Program Files\x\acad.exe /b s.scr",
        // as a file picker stores it). As the platform's process start does, the shortest
        // prefix ending at a blank that names an existing file is the program.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isBlank(text.at(i)))
                continue;
            const QString candidate = text.left(i);
            if (FileExists(candidate))
                return QStringList{candidate} + splitArguments(text.mid(i + 1));
        }
        if (FileExists(text))
            return {text};
    }
    return splitArguments(text);
}

} // namespace rz
