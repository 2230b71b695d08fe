#include "core/scansource.h"

#include <QFile>
#include <QHash>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/errors.h"

namespace rz {

namespace {

// Files named at most in one box; the rest are counted.
constexpr int kNamesShown = 10;

const QString kBackslashName =
    QStringLiteral("등록할 파일의 이름에 '\\' 문자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n");
const QString kBackslashFolder =
    QStringLiteral("등록할 파일의 폴더 이름에 '\\' 문자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n");
const QString kUndecodableName =
    QStringLiteral("등록할 파일의 이름에 읽을 수 없는 글자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n");
const QString kUndecodableFolder =
    QStringLiteral("등록할 파일의 폴더 이름에 읽을 수 없는 글자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n");

constexpr char16_t kReplacement = 0xFFFD;

QString NamesText(const QString& why, const QStringList& names)
{
    QStringList lines = names.mid(0, kNamesShown);
    if (names.size() > kNamesShown)
        lines << QStringLiteral("외 %1개").arg(names.size() - kNamesShown);
    return why + lines.join(QLatin1Char('\n'));
}

bool SurvivesTrip(const QByteArray& name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

// One name of a folder as the system gives it: bytes, never text.
struct TListedName {
    QByteArray name;
    enum Kind { Other, File, Folder } kind = Other; // told only for names that do not survive
};

// The names of a folder (native), read once per check. A folder that cannot be read has none.
// It is opened as a folder only (O_DIRECTORY, O_NONBLOCK): whatever else stands at its name is
// not waited on. The kind of a name (a link followed, as Qt's listings follow it) is asked only
// for the rare name that does not survive the trip.
class TFolderNames {
public:
    const std::vector<TListedName>& Of(const QString& folder)
    {
        const QString key = folder.isEmpty() ? QStringLiteral(".") : folder;
        auto it = read_.find(key);
        if (it == read_.end())
            it = read_.insert(key, Read(key));
        return *it;
    }

private:
    static std::vector<TListedName> Read(const QString& folder)
    {
        std::vector<TListedName> names;
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return names;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return names;
        }
        while (const dirent* e = ::readdir(dir)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            TListedName listed{name};
            if (!SurvivesTrip(name)) {
                struct stat st;
                if (e->d_type == DT_DIR || e->d_type == DT_REG)
                    listed.kind = e->d_type == DT_DIR ? TListedName::Folder : TListedName::File;
                else if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0)
                    listed.kind = S_ISDIR(st.st_mode) ? TListedName::Folder
                        : S_ISREG(st.st_mode)         ? TListedName::File
                                                      : TListedName::Other;
            }
            names.push_back(std::move(listed));
        }
        ::closedir(dir);
        return names;
    }

    QHash<QString, std::vector<TListedName>> read_;
};

// True when `name` (one level, as text) in folder is the text of a name that does not survive
// the trip: one such stands there and reads as it, and no name of its own bytes does (with
// evenBeside, whether one does or not).
bool ReadsAsUndecodable(TFolderNames& listed, const QString& folder, const QString& name, bool evenBeside)
{
    if (!name.contains(QChar(kReplacement)))
        return false;
    const QByteArray own = QFile::encodeName(name);
    bool itself = false;
    bool alike = false;
    for (const TListedName& n : listed.Of(folder)) {
        if (n.name == own)
            itself = true;
        else if (!SurvivesTrip(n.name) && QFile::decodeName(n.name) == name)
            alike = true;
    }
    return alike && (evenBeside || !itself);
}

// True when a level of folder (native, ending with "/") is the text of such a name.
bool FolderReadsAsUndecodable(TFolderNames& listed, const QString& folder, bool evenBeside)
{
    if (!folder.contains(QChar(kReplacement)))
        return false;
    qsizetype from = folder.startsWith(QLatin1Char('/')) ? 1 : 0;
    for (qsizetype slash = folder.indexOf(QLatin1Char('/'), from); slash >= 0;
         from = slash + 1, slash = folder.indexOf(QLatin1Char('/'), from)) {
        const QString level = folder.mid(from, slash - from);
        if (!level.isEmpty() && ReadsAsUndecodable(listed, folder.left(from), level, evenBeside))
            return true;
    }
    return false;
}

QString RefusedText(const QStringList& sources, bool evenBeside)
{
    TFolderNames listed;
    QStringList backslashed;
    QStringList undecodable;
    for (const QString& source : sources) {
        const QString folder = source.left(source.lastIndexOf(QLatin1Char('/')) + 1);
        if (folder.contains(QLatin1Char('\\')))
            return kBackslashFolder + folder;
        if (FolderReadsAsUndecodable(listed, folder, evenBeside))
            return kUndecodableFolder + folder;
        if (source.contains(QLatin1Char('\\')))
            backslashed << source;
        else if (ReadsAsUndecodable(listed, folder, source.mid(folder.size()), evenBeside))
            undecodable << source;
    }
    if (!backslashed.isEmpty())
        return NamesText(kBackslashName, backslashed);
    if (!undecodable.isEmpty())
        return NamesText(kUndecodableName, undecodable);
    return QString();
}

void Refuse(const QString& refused)
{
    if (!refused.isEmpty())
        throw Error(refused);
}

} // namespace

QString ScanSourcesRefusedText(const QStringList& sources)
{
    return RefusedText(sources, false);
}

void CheckScanSources(const QStringList& sources)
{
    Refuse(ScanSourcesRefusedText(sources));
}

QString PickedScanRefusedText(const QString& file)
{
    return RefusedText({file}, true);
}

void CheckPickedScan(const QString& file)
{
    Refuse(PickedScanRefusedText(file));
}

QString UndecodableNamesText(const QString& folder, const std::function<bool(const QString& name)>& isScan,
                             bool withFolders)
{
    const QString at = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList scans;
    QStringList folders;
    TFolderNames listed;
    for (const TListedName& n : listed.Of(folder)) {
        const QString name = QFile::decodeName(n.name);
        if (n.kind == TListedName::File && isScan(name))
            scans << at + name;
        else if (n.kind == TListedName::Folder && withFolders)
            folders << at + name + QLatin1Char('/');
    }
    scans.sort(Qt::CaseInsensitive);
    folders.sort(Qt::CaseInsensitive);
    QStringList parts;
    if (!scans.isEmpty())
        parts << NamesText(kUndecodableName, scans);
    if (!folders.isEmpty())
        parts << NamesText(kUndecodableFolder, folders);
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace rz
