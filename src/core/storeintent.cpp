#include "core/storeintent.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {

const QString kRecordSuffix = QStringLiteral(".intent");
// A record no start can finish is renamed to its name with this after it: recovery passes over it.
const QString kSetAsideSuffix = QStringLiteral(".set-aside");
constexpr int kRecordVersion = 1;
// Names tried in the restore folder before a file is left where it is, and for a start's list.
constexpr int kRestoreNameAttempts = 1000;
// The farthest a recorded modification time may lie from 1970, in seconds either way: two such
// times are apart by less than 2^63 s, so comparing them never overflows. (File systems keep
// times within a few thousand years of 1970, far inside it.)
constexpr qint64 kRecordSecondsLimit = (qint64(1) << 62) - 1;

TStoreIntentPlace& Place()
{
    static TStoreIntentPlace place;
    return place;
}

QString RecordFailedText(const QString& path)
{
    return QStringLiteral("작업 기록을 쓸 수 없습니다! 확인하십시오.\n%1").arg(path);
}

QHash<QString, TKindRows>& KindRows()
{
    static QHash<QString, TKindRows> rows;
    return rows;
}

QHash<QString, QStringList>& ChangingColumns()
{
    static QHash<QString, QStringList> columns;
    return columns;
}

std::function<void()>& PlacingHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& ListHook()
{
    static std::function<void()> hook;
    return hook;
}

// What the program cannot do with a records' folder it does not use: write a record (a store
// action), or look at the records left behind (the start).
const QString kCannotWrite = QStringLiteral("작업 기록을 쓸 수 없습니다");
const QString kCannotRecover = QStringLiteral("마치지 못한 작업을 확인할 수 없습니다");

// Why the records' folder is not used ("" when it is the user's own): a link to anything but
// the user's own 0700 folder, or another user's folder. A folder of the user's is made private
// on the folder itself (an earlier build made it open); the folder a link points to is never
// changed, and nothing in a refused folder is read, changed or removed.
QString RecordsFolderRefused(const QString& folder, const QString& cannot)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return QStringLiteral("%1! 확인하십시오.\n%2").arg(cannot, folder);
    if (S_ISLNK(st.st_mode)) {
        const QString target = QFileInfo(folder).canonicalFilePath();
        if (!target.isEmpty() && OwnPrivateFolder(target))
            return QString();
        return QStringLiteral("작업 기록 폴더가 링크이고 그 링크가 가리키는 곳이 이 사용자만 쓰는 폴더(권한 "
                              "0700)가 아니어서 %1! 확인하십시오.\n%2 -> %3")
            .arg(cannot, folder, QFileInfo(folder).symLinkTarget());
    }
    const int fd = OpenFolderNoFollow(folder);
    const bool own = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    const bool made = own && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 && !own)
        return QStringLiteral("작업 기록 폴더가 다른 사용자의 폴더여서 %1! 확인하십시오.\n%2").arg(cannot, folder);
    return made ? QString() : QStringLiteral("%1! 확인하십시오.\n%2").arg(cannot, folder);
}

// Makes the records' folder with every missing level, each the user's alone whatever the
// umask. Returns why it cannot be used ("" when it can).
QString MakePrivateFolder(const QString& folder)
{
    QStringList missing;
    for (QString level = QDir::cleanPath(folder); !QFileInfo(level).isDir();) {
        missing.prepend(level);
        const QString up = QFileInfo(level).path();
        if (up == level)
            break;
        level = up;
    }
    for (const QString& level : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(level).constData(), 0700) == 0) {
            const int fd = OpenFolderNoFollow(level);
            if (fd >= 0) {
                ::fchmod(fd, 0700);
                ::close(fd);
            }
        } else if (errno != EEXIST) {
            return RecordFailedText(folder);
        }
    }
    return RecordsFolderRefused(folder, kCannotWrite);
}

// Makes "<folder>/.<stem>.new" new (0600, never through a link) and locks it: recovery passes
// over such a name, and a start removes one no process holds (left by a kill at its making).
// One a start removed between its making and its lock is made again. Returns the descriptor,
// -1 when it cannot be made; path is its name.
int MakeHeldNewFile(const QString& folder, const QString& stem, QString& path)
{
    path = folder + QStringLiteral("/.") + stem + QStringLiteral(".new");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = CreateNewFile(path, 0600);
        if (fd < 0)
            return -1;
        struct stat st;
        if (::flock(fd, LOCK_EX) != 0) {
            ::unlink(QFile::encodeName(path).constData());
            ::close(fd);
            return -1;
        }
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

// Removes the hidden ".<name>.new" files of the folder that no process holds: a kill between
// making one and putting it in place leaves it. One that a live process holds (its lock) stays;
// a link of such a name is neither followed nor removed.
void RemoveLeftNewFiles(const QString& folder)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.new")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // Only a regular file of that name is one of ours (a FIFO there never blocks the start).
        const int fd = OpenRegularFile(path);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, path))
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    size_t left = size_t(data.size());
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

QByteArray ReadAll(int fd)
{
    QByteArray data;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

// Table and column names of a key come back from a file: only plain identifiers are used.
bool PlainName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

QJsonValue ToJson(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QJsonValue(v.toLongLong());
    default:
        return QJsonValue(v.toString());
    }
}

// A record's number that must be whole and within [low, high]: nullopt for anything else (a
// text, a fraction, a number beyond 64 bits, one out of the range). A record is a file anyone
// with the user's rights can write: no value of it is used before it is known to be one the
// unit writes, so that no arithmetic on it can overflow.
std::optional<qint64> WholeIn(const QJsonValue& v, qint64 low, qint64 high)
{
    if (!v.isDouble())
        return std::nullopt;
    // toInteger gives its default for a number that is no whole 64-bit one: two defaults tell.
    const qint64 n = v.toInteger(0);
    if (n != v.toInteger(1) || n < low || n > high)
        return std::nullopt;
    return n;
}

// A file's identity as the unit writes it: decimal text of a 64-bit number, without a sign,
// spaces or leading zeros.
std::optional<quint64> DecimalText(const QJsonValue& v)
{
    const QString text = v.toString();
    bool ok = false;
    const quint64 n = text.toULongLong(&ok, 10);
    if (!v.isString() || !ok || text != QString::number(n))
        return std::nullopt;
    return n;
}

using TKeyPairs = std::vector<std::pair<QString, QVariant>>;

// A key's column and value pairs as the record keeps them: [[column, value], ...].
QJsonArray PairsToJson(const TKeyPairs& pairs)
{
    QJsonArray out;
    for (const auto& [column, value] : pairs)
        out.append(QJsonArray{column, ToJson(value)});
    return out;
}

// The tables and columns the program keys its store actions by (the cards' faces, a map
// sheet and its attachments, a book and its pages), with the kind's section whose actions key
// them and whether each column holds a whole number or a text. Also the columns that keys of
// earlier versions held and are now asked without (a page's number, an attachment's kind).
// A record's key is read only in these terms: a table or column of anything else, or a value
// of another type, is none the program wrote, and no query of the start is made of it.
struct OwnKeyTable {
    QString section;
    QString table;
    QHash<QString, bool> columns; // column -> holds a whole number (else a text)
};

const std::vector<OwnKeyTable>& OwnKeyTables()
{
    static const std::vector<OwnKeyTable> tables = [] {
        const auto whole = [](const char* column) { return std::pair<QString, bool>(QLatin1String(column), true); };
        const auto text = [](const char* column) { return std::pair<QString, bool>(QLatin1String(column), false); };
        std::vector<OwnKeyTable> t;
        t.push_back({QStringLiteral("card"), QStringLiteral("c_cardfile"), {whole("xbun"), text("path"), text("name")}});
        for (const char* map : {"ck", "wd"}) {
            const QString section = QLatin1String(map);
            t.push_back({section, QStringLiteral("c_%1file").arg(section), {whole("xbun"), text("path"), text("name")}});
            t.push_back({section, QStringLiteral("c_%1extfile").arg(section), {whole("xbun"), text("name"), whole("kind")}});
        }
        t.push_back({QStringLiteral("zi"), QStringLiteral("c_zifile"), {whole("xbun"), text("fpath"), text("fname")}});
        for (const char* book : {"idn", "hz", "tjb", "bb"}) {
            const QString section = QLatin1String(book);
            const bool f = section == QLatin1String("tjb") || section == QLatin1String("bb");
            t.push_back({section, QStringLiteral("c_%1book").arg(section), {text("regcode"), whole("xcode")}});
            t.push_back({section, QStringLiteral("c_%1file").arg(section),
                         {whole("xcode"), whole("fcode"), text(f ? "fpath" : "path"), text(f ? "fname" : "name")}});
        }
        return t;
    }();
    return tables;
}

const OwnKeyTable* OwnKeyTableOf(const QString& section, const QString& table)
{
    for (const OwnKeyTable& t : OwnKeyTables())
        if (t.section == section && t.table == table)
            return &t;
    return nullptr;
}

// A key's column and value pairs as the record keeps them, when each pair names a column of
// the table (none twice) with a value of its type: a text, or a whole number in the range of
// the program's numbers. nullopt for anything else.
std::optional<TKeyPairs> PairsFromJson(const QJsonValue& v, const OwnKeyTable* table)
{
    if (!v.isArray() || table == nullptr)
        return std::nullopt;
    TKeyPairs out;
    for (const QJsonValue& pair : v.toArray()) {
        const QJsonArray p = pair.toArray();
        const QString column = p.at(0).toString();
        const auto type = table->columns.constFind(column);
        if (p.size() != 2 || !p.at(0).isString() || type == table->columns.constEnd()
            || std::any_of(out.begin(), out.end(), [&column](const auto& seen) { return seen.first == column; }))
            return std::nullopt;
        if (*type) {
            const std::optional<qint64> n =
                WholeIn(p.at(1), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            if (!n)
                return std::nullopt;
            out.emplace_back(column, QVariant(int(*n)));
        } else {
            if (!p.at(1).isString())
                return std::nullopt;
            out.emplace_back(column, QVariant(p.at(1).toString()));
        }
    }
    return out;
}

// A move's source in its line: {"dev":"2049","ino":"131","mtime":[seconds, nanoseconds]}. The
// identity is written as decimal text (a JSON number keeps 53 bits only).
QJsonObject SourceToJson(const TMoveSource& s)
{
    return {{QStringLiteral("dev"), QString::number(s.device)},
            {QStringLiteral("ino"), QString::number(s.inode)},
            {QStringLiteral("mtime"), QJsonArray{s.seconds, s.nanoseconds}}};
}

// known stays false for anything but a whole source of the line's size, every value in range.
TMoveSource SourceFromJson(const QJsonValue& v, qint64 size)
{
    TMoveSource s;
    const QJsonObject o = v.toObject();
    const QJsonArray mtime = o.value(QStringLiteral("mtime")).toArray();
    const std::optional<quint64> dev = DecimalText(o.value(QStringLiteral("dev")));
    const std::optional<quint64> ino = DecimalText(o.value(QStringLiteral("ino")));
    const std::optional<qint64> seconds = WholeIn(mtime.at(0), -kRecordSecondsLimit, kRecordSecondsLimit);
    const std::optional<qint64> nanoseconds = WholeIn(mtime.at(1), 0, 999999999);
    s.size = size;
    s.known = v.isObject() && dev && ino && mtime.size() == 2 && seconds && nanoseconds;
    if (s.known) {
        s.device = *dev;
        s.inode = *ino;
        s.seconds = *seconds;
        s.nanoseconds = *nanoseconds;
    }
    return s;
}

// ---- reading a record ---------------------------------------------------------------------

struct RecordMove {
    QString from, to;
    qint64 size = -1;
    bool failed = false;
    TMoveSource source; // known: the record tells the file at its source by more than its size
    QByteArray line;    // as the record holds it: a kept record is written again from its lines
};

struct Record {
    bool header = false;
    QString section, title;
    std::vector<RecordMove> moves;
    bool hasKey = false;
    TStoreKey key;
    bool committed = false; // the unit wrote that its commit was done
    // The unit found a folder that took its files moved away after its commit, and wrote where
    // each folder and file went (then set the record aside, unless it was ended first).
    bool aside = false;
    QStringList asideFolders, asidePlaces;
    QStringList asideFolderNames; // each folder as the unit held it, without where it went
    bool damaged = false;   // a whole line that is none the unit writes: the rest is not read
    QByteArray headerLine, keyLine, committedLine; // as the record holds them
};

Record Parse(const QByteArray& data)
{
    Record r;
    // Only whole lines count: a line cut short announced an act that never began. A record is
    // put in place with its header whole, so one without it is damaged too.
    const qsizetype end = data.lastIndexOf('\n');
    if (end < 0) {
        r.damaged = true;
        return r;
    }
    // Each line as the unit writes it, in its order: the header, the moves (each failed one
    // noted after it), the key, the note that the commit was done.
    QByteArray current;
    const auto read = [&r, &current](const QJsonObject& o) {
        if (o.contains(QStringLiteral("record"))) {
            if (r.header)
                return false;
            r.header = true;
            r.headerLine = current;
            r.section = o.value(QStringLiteral("section")).toString();
            r.title = o.value(QStringLiteral("title")).toString();
            return true;
        }
        if (!r.header)
            return false;
        if (o.contains(QStringLiteral("move"))) {
            const QJsonArray m = o.value(QStringLiteral("move")).toArray();
            RecordMove move;
            move.line = current;
            move.from = m.at(0).toString();
            move.to = m.at(1).toString();
            move.size = o.value(QStringLiteral("size")).toInteger(-1);
            const bool stamped = o.contains(QStringLiteral("source"));
            if (stamped)
                move.source = SourceFromJson(o.value(QStringLiteral("source")), move.size);
            const QJsonValue stored = o.value(QStringLiteral("stored"));
            if (!stored.isUndefined())
                move.source.stored = stored.isBool() ? int(stored.toBool()) : -2;
            r.moves.push_back(move);
            return !r.hasKey && !move.from.isEmpty() && !move.to.isEmpty() && move.size >= 0
                && move.source.known == stamped && move.source.stored != -2;
        }
        if (o.contains(QStringLiteral("failed"))) {
            const int i = o.value(QStringLiteral("failed")).toInt(-1);
            if (r.hasKey || i < 0 || i >= int(r.moves.size()))
                return false;
            r.moves[size_t(i)].failed = true;
            return true;
        }
        if (o.contains(QStringLiteral("key"))) {
            if (r.hasKey)
                return false;
            r.hasKey = true;
            r.keyLine = current;
            // Only a table of the record's kind that the program keys, by its own columns.
            const QJsonObject k = o.value(QStringLiteral("key")).toObject();
            r.key.table = k.value(QStringLiteral("table")).toString();
            const OwnKeyTable* table = OwnKeyTableOf(r.section, r.key.table);
            const std::optional<TKeyPairs> where = PairsFromJson(k.value(QStringLiteral("where")), table);
            const QJsonValue undone = k.value(QStringLiteral("undone"));
            const std::optional<TKeyPairs> undoneRow =
                undone.isUndefined() ? std::optional<TKeyPairs>(TKeyPairs()) : PairsFromJson(undone, table);
            const QJsonValue found = k.value(QStringLiteral("found"));
            if (!where || where->empty() || !undoneRow || !(found.isUndefined() || found.isBool()))
                return false;
            r.key.where = *where;
            r.key.undone = *undoneRow;
            r.key.committedWhenFound = found.toBool(true);
            if (k.contains(QStringLiteral("with"))) {
                const QJsonObject w = k.value(QStringLiteral("with")).toObject();
                r.key.withTable = w.value(QStringLiteral("table")).toString();
                const std::optional<TKeyPairs> with =
                    PairsFromJson(w.value(QStringLiteral("where")), OwnKeyTableOf(r.section, r.key.withTable));
                if (!with || with->empty())
                    return false;
                r.key.with = *with;
            }
            return true;
        }
        if (o.contains(QStringLiteral("committed"))) {
            if (!r.hasKey || r.committed || r.aside)
                return false;
            r.committed = true;
            r.committedLine = current;
            return true;
        }
        if (o.contains(QStringLiteral("aside"))) {
            if (!r.hasKey || r.aside)
                return false;
            r.aside = true;
            // Texts only, as the unit writes them: they are shown, never acted on.
            const QJsonObject a = o.value(QStringLiteral("aside")).toObject();
            const QJsonValue folders = a.value(QStringLiteral("folders"));
            const QJsonValue places = a.value(QStringLiteral("places"));
            if (!folders.isArray() || !places.isArray())
                return false;
            for (const QJsonValue& f : folders.toArray()) {
                const QJsonValue folder = f.toObject().value(QStringLiteral("folder"));
                const QJsonValue now = f.toObject().value(QStringLiteral("now"));
                if (!folder.isString() || !now.isString())
                    return false;
                r.asideFolderNames << folder.toString();
                // No place: the unit could not tell where the folder went (no /proc).
                r.asideFolders << folder.toString() + QStringLiteral(" → ")
                        + (now.toString().isEmpty() ? QStringLiteral("옮겨 간 곳을 알 수 없습니다") : now.toString());
            }
            for (const QJsonValue& p : places.toArray()) {
                if (!p.isString())
                    return false;
                r.asidePlaces << p.toString();
            }
            return true;
        }
        return false;
    };
    for (const QByteArray& line : data.left(end).split('\n')) {
        current = line;
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject() || !read(doc.object())) {
            r.damaged = true;
            break;
        }
    }
    return r;
}

// ---- the places a record may name --------------------------------------------------------

// Native paths resolved for the inside test: absolute, cleaned, no ".." level, the links of
// the existing part resolved. Folders are resolved once each, so a record of many lines in a
// few folders costs a few look-ups.
class Resolver {
public:
    // The resolved path, or "" when the path is refused.
    QString Resolve(const QString& path)
    {
        if (!QDir::isAbsolutePath(path))
            return QString();
        static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
        const QStringList levels = path.contains(QLatin1String("..")) ? path.split(separators, Qt::SkipEmptyParts)
                                                                      : QStringList();
        for (QString level : levels) {
            while (level.endsWith(QLatin1Char(' ')))
                level.chop(1);
            if (level == QLatin1String(".."))
                return QString();
        }
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash == clean.size() - 1)
            return QString();
        const QString folder = Folder(clean.left(slash));
        return folder.isEmpty() ? QString() : JoinPath(folder, clean.mid(slash + 1));
    }
    // A root named by the settings: resolved as a folder; "" when it is no absolute path.
    QString Root(const QString& root)
    {
        if (root.isEmpty() || !QDir::isAbsolutePath(root))
            return QString();
        return Folder(QDir::cleanPath(root));
    }

private:
    QString Folder(const QString& folder)
    {
        const auto it = folders_.constFind(folder);
        if (it != folders_.constEnd())
            return *it;
        // The nearest existing level is resolved; the missing levels below it are kept as written.
        QString existing = folder.isEmpty() ? QStringLiteral("/") : folder;
        QString rest;
        QString resolved;
        for (;;) {
            resolved = QFileInfo(existing).canonicalFilePath();
            if (!resolved.isEmpty())
                break;
            const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
            if (slash <= 0) {
                resolved = QStringLiteral("/");
                rest = existing.mid(1) + rest;
                break;
            }
            rest = existing.mid(slash) + rest;
            existing = existing.left(slash);
        }
        if (!rest.isEmpty())
            resolved = resolved == QLatin1String("/") ? rest : resolved + rest;
        folders_.insert(folder, resolved);
        return resolved;
    }
    QHash<QString, QString> folders_;
};

bool Inside(const QString& path, const QStringList& roots)
{
    return std::any_of(roots.begin(), roots.end(),
                       [&path](const QString& root) { return !PathBelow(path, root).isEmpty(); });
}

// A kind's folders, resolved.
struct OwnedFolders {
    QStringList stores, restores, scans;
    QString restore; // native, as the settings name it: where a file that cannot go back goes
};

OwnedFolders Owned(Resolver& resolver, const QString& section)
{
    OwnedFolders owned;
    if (!Place().folders)
        return owned;
    TStoreFolders f;
    try {
        f = Place().folders(section);
    } catch (const std::exception&) {
        return owned; // settings that cannot be read own nothing
    }
    const auto add = [&resolver](QStringList& list, const QString& folder) {
        const QString root = resolver.Root(folder);
        if (!root.isEmpty())
            list << root;
    };
    add(owned.stores, f.store);
    add(owned.restores, f.restore);
    for (const QString& scan : f.scans)
        add(owned.scans, scan);
    if (!owned.restores.isEmpty())
        owned.restore = QDir::cleanPath(f.restore); // as the message names it: "share//idn" reads "share/idn"
    return owned;
}

// ---- the places of one start --------------------------------------------------------------

// How many folders a start holds open at most: past that, what it holds is let go between two
// lines and reached afresh (the lines of a record mostly share a few folders).
constexpr size_t kStartFolders = 64;

// The folders one start reaches, each resolved (every link followed) and opened (from "/",
// following no link) once for the whole start rather than once for each line: a record of
// 100,000 lines in a few folders costs a few look-ups of each however deep they lie, as the
// checks of one store action do (on a network share each call is a round trip). A folder held is
// looked at once a line (one call: where the system names it now), and again just before a file
// is moved into or out of it: one that no longer stands where it was reached (moved away, a link
// put at its name) is reached afresh, as a line reached every folder before. Live while a start
// runs (Current()).
class StartPlaces {
public:
    StartPlaces() : before_(current_) { current_ = this; }
    ~StartPlaces() { current_ = before_; }
    StartPlaces(const StartPlaces&) = delete;
    StartPlaces& operator=(const StartPlaces&) = delete;

    static StartPlaces* Current() { return current_; }

    // A folder (native, absolute) as it resolves; "" when it cannot be resolved.
    QString ResolvedFolder(const QString& folder) { return Held(folder, false).resolved; }
    // A file's place as it resolves: its folder as the start resolved it, and a link at the
    // name itself followed (as ResolvedPath follows it).
    QString Resolved(const QString& path)
    {
        const QString clean = QDir::cleanPath(path);
        const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || slash == clean.size() - 1)
            return ResolvedPath(clean);
        const QString folder = ResolvedFolder(slash == 0 ? QStringLiteral("/") : clean.left(slash));
        struct stat st;
        const bool seen = ::lstat(QFile::encodeName(clean).constData(), &st) == 0;
        if (folder.isEmpty() || (seen && S_ISLNK(st.st_mode)) || (!seen && errno != ENOENT && errno != ENOTDIR))
            return ResolvedPath(clean);
        return JoinPath(folder, clean.mid(slash + 1));
    }
    // The folder opened without links where it resolved (not ok when it could not be).
    const TFolderHandle& Folder(const QString& folder) { return Held(folder, false).handle; }
    // The same, looked at now (a file is about to be moved into or out of it); resolved gets
    // where it stands.
    const TFolderHandle& Standing(const QString& folder, QString& resolved)
    {
        const Place& place = Held(folder, true);
        resolved = place.resolved;
        return place.handle;
    }
    // A scan's own folder that the settings do not name, as judge() tells it (why it takes no
    // file, "" when it does; the folder opened without links into `folder`), judged once a start
    // and again when the folder judged no longer stands at its place.
    struct Return {
        QString why;
        TFolderHandle folder;
        int line = -1;
    };
    template <typename Judge>
    const Return& ReturnInto(const QString& folder, Judge judge)
    {
        auto it = returns_.find(folder);
        if (it == returns_.end()) {
            it = returns_.emplace(folder, judge()).first;
        } else if (it->second.line != line_ && it->second.folder.ok() && !FolderStandsAt(it->second.folder, folder)) {
            it->second = judge();
        }
        it->second.line = line_;
        return it->second;
    }
    // Between two lines: every folder held is looked at again at its first use, and what is
    // held is let go when it is more than kStartFolders folders.
    void NextLine()
    {
        ++line_;
        if (held_.size() + returns_.size() > kStartFolders) {
            held_.clear();
            returns_.clear();
        }
    }

private:
    struct Place {
        QString resolved;
        TFolderHandle handle;
        int line = -1;
    };
    static Place Reach(const QString& folder)
    {
        const QString resolved = ResolvedPath(folder);
        return {resolved, resolved.isEmpty() ? TFolderHandle() : OpenFolderWithoutLinks(resolved)};
    }
    // Replaced in place when reached afresh: a reference handed out stays valid until NextLine()
    // lets go (node maps).
    Place& Held(const QString& folder, bool now)
    {
        const QString clean = QDir::cleanPath(folder);
        auto it = held_.find(clean);
        if (it == held_.end()) {
            it = held_.emplace(clean, Reach(clean)).first;
        } else if ((now || it->second.line != line_) && it->second.handle.ok()
                   && !FolderStandsAt(it->second.handle, it->second.resolved)) {
            it->second = Reach(clean);
        }
        it->second.line = line_;
        return it->second;
    }

    std::map<QString, Place> held_;
    std::map<QString, Return> returns_;
    int line_ = 0;
    StartPlaces* before_;
    static inline thread_local StartPlaces* current_ = nullptr;
};

// The start's places (a start is running: every caller below is part of it).
StartPlaces& Places()
{
    return *StartPlaces::Current();
}

// The kind's folder (resolved) that path lies below once resolved, the deepest where folders
// nest; "" when none.
QString OwnedRootOf(const OwnedFolders& owned, const QString& path)
{
    const QString resolved = Places().Resolved(path);
    QString root;
    for (const QStringList* folders : {&owned.stores, &owned.restores, &owned.scans})
        for (const QString& folder : *folders)
            if (folder.size() > root.size() && !resolved.isEmpty() && !PathBelow(resolved, folder).isEmpty())
                root = folder;
    return root;
}

// What recovery may do with one move of a record.
enum class LineUse {
    Refused,   // a place outside the kind's folders, or a move the program never makes
    Owned,     // both places are the kind's: the file goes where the key says
    IntoStore  // a scan from a folder the settings do not name: only the store end is used
};

LineUse Use(Resolver& resolver, const OwnedFolders& owned, const QString& from, const QString& to)
{
    const QString f = resolver.Resolve(from);
    const QString t = resolver.Resolve(to);
    if (f.isEmpty() || t.isEmpty())
        return LineUse::Refused;
    const bool toStore = Inside(t, owned.stores);
    const bool toRestore = Inside(t, owned.restores);
    const bool fromStore = Inside(f, owned.stores);
    const bool fromScan = Inside(f, owned.scans);
    // Scans and stored files go into the store; only stored files go into the restore folder.
    if (!toStore && !(toRestore && fromStore))
        return LineUse::Refused;
    if (fromStore || fromScan)
        return LineUse::Owned;
    if (Inside(f, owned.restores))
        return LineUse::Refused; // nothing leaves the restore folder
    return LineUse::IntoStore;
}

// ---- the message --------------------------------------------------------------------------

// True when name is one the writer gives a list of prefix (TListedMessage::PlaceList): the
// prefix, a day as yyyyMMdd, nothing or "_2" ... "_<kRestoreNameAttempts>", then ".txt", each
// exactly as written (letter case too). A name read from a folder is bytes, and is only compared.
bool ListName(const QByteArray& name, const QByteArray& prefix)
{
    static const QRegularExpression form(QStringLiteral("\\A([0-9]{8})(?:_([1-9][0-9]{0,8}))?\\.txt\\z"));
    if (!name.startsWith(prefix))
        return false;
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(name.mid(prefix.size())));
    if (!m.hasMatch() || !QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")).isValid())
        return false;
    if (m.captured(2).isEmpty())
        return true;
    const int n = m.captured(2).toInt();
    return n >= 2 && n <= kRestoreNameAttempts;
}

// Removes the lists of prefix older than kRecoveryListDays: regular files of the lists' own names
// only (a link, a folder or anything else of such a name stays, as does any other name). The
// folder is opened once, and must be the user's own 0700 folder; each name is looked at and
// removed in what was opened, never followed.
void RemoveOldLists(const QString& folder, const QString& prefix)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch() - qint64(kRecoveryListDays) * 24 * 3600;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    DIR* dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700
        ? ::fdopendir(fd)
        : nullptr;
    if (!dir) {
        ::close(fd);
        return;
    }
    const QByteArray own = prefix.toUtf8();
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (ListName(name, own))
            names << name;
    }
    for (const QByteArray& name : std::as_const(names))
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_mtime < before)
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    ::closedir(dir);
}

// The message of a recovery: its headings and files, in the box as every list of files is shown.
// Its first line says what the start did: that it finished the actions left, that it could not
// (every record it found it could neither write nor read, so it acted on none), or both. The
// lines are kept until the start ends, when that is known, and then shown or listed.
class Report {
public:
    explicit Report(const QString& folder) : folder_(folder) {}

    // The heading of a record; acted: the start acted on it (else it left it as it was).
    void Heading(const QString& line, bool acted = true)
    {
        if (!lines_.empty())
            lines_.emplace_back(QString(), false);
        lines_.emplace_back(line, false);
        (acted ? acted_ : unacted_) = true;
    }
    void File(const QString& line) { lines_.emplace_back(line, true); }
    // A line of the last heading that names no file.
    void Note(const QString& line) { lines_.emplace_back(line, false); }

    QString Finish()
    {
        if (lines_.empty())
            return QString();
        TListedMessage message(folder_, kRecoveryListPrefix,
                               !acted_ ? kNotRecoveredHead : unacted_ ? kPartlyRecoveredHead : kRecoveredHead);
        for (const auto& [line, file] : lines_)
            message.Add(line, file);
        lines_.clear();
        const QString text = message.Finish();
        if (message.Listed() && ListHook())
            ListHook()();
        return text;
    }

private:
    inline static const QString kRecoveredHead =
        QStringLiteral("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n");
    inline static const QString kPartlyRecoveredHead =
        QStringLiteral("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다. 정리하지 못한 작업도 있습니다.\n\n");
    inline static const QString kNotRecoveredHead =
        QStringLiteral("프로그램이 작업 도중에 끝나 마치지 못한 작업이 있지만 정리하지 못했습니다.\n\n");

    QString folder_;
    std::vector<std::pair<QString, bool>> lines_; // line, names a file
    bool acted_ = false, unacted_ = false;
};

// ---- finishing a record -------------------------------------------------------------------

// True when the regular files opened as a and b (-1: none) hold the same bytes, or with prefix
// when a holds the first bytes of b (a copy cut short). Closes both.
bool BytesAgree(int a, int b, bool prefix)
{
    QFile fa, fb;
    const bool opened = a >= 0 && b >= 0 && fa.open(a, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)
        && fb.open(b, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) {
        if (!fa.isOpen() && a >= 0)
            ::close(a);
        if (!fb.isOpen() && b >= 0)
            ::close(b);
        return false;
    }
    if (prefix ? fa.size() > fb.size() : fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 16);
        if (x != fb.read(x.size()))
            return false;
    }
    return true;
}

// True when a and b are regular files (no link, nothing that blocks a read) of equal bytes.
bool SameBytes(const QString& a, const QString& b)
{
    return BytesAgree(OpenRegularFile(a), OpenRegularFile(b), false);
}

// The folder a place of a record lies in as it resolves, opened without links once a start;
// the place has passed Use(), so it lies in one of the kind's folders.
const TFolderHandle& FolderOfPlace(const QString& place)
{
    return Places().Folder(QFileInfo(place).path());
}

// The hidden copy that a move across file systems ended on the way left beside `place`, in its
// folder held (the program makes ".<name>.rzcopy" beside a target: in the store on the way in,
// beside the source on the way back). It is the program's own, and goes, when the whole file
// still stands at the move's other place (`whole`, at the recorded size) and the copy holds
// nothing but its first bytes. Returns a copy that stays ("" when none does).
QString ClearLeftCopy(const TFolderHandle& folder, const QString& place, const QString& whole, qint64 size)
{
    const QString copy = MoveCopyName(place);
    const QString name = QFileInfo(copy).fileName();
    if (!AnythingIn(folder, name))
        return !folder.ok() && AnythingAt(copy) ? copy : QString();
    if (FileSizeOf(whole) == size && BytesAgree(OpenRegularFileIn(folder, name), OpenRegularFile(whole), true)
        && DeleteFileIn(folder, name))
        return QString();
    return copy;
}

QString ClearLeftCopy(const QString& place, const QString& whole, qint64 size)
{
    return ClearLeftCopy(FolderOfPlace(place), place, whole, size);
}

std::function<void(const QString&)>& ReturnCheckedHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Name number n (from 2) of a file in the restore folder: "a.jpg", "a_2.jpg", "a_3.jpg", ...
QString RestoreCandidate(const QString& name, int n)
{
    if (n <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 ? name : name.left(dot);
    const QString ext = dot <= 0 ? QString() : name.mid(dot);
    return stem + QLatin1Char('_') + QString::number(n) + ext;
}

} // namespace

TListedMessage::TListedMessage(const QString& folder, const QString& prefix, const QString& head)
    : folder_(folder), prefix_(prefix), head_(head)
{
}

TListedMessage::~TListedMessage()
{
    if (listFd_ >= 0) { // a message never finished: no half list
        ::unlink(QFile::encodeName(listPath_).constData());
        ::close(listFd_);
    }
}

void TListedMessage::Add(const QString& line, bool file)
{
    if (!list_ && shown_.size() < kShownLines) {
        shown_ << line;
        return;
    }
    if (!list_) {
        // The first line past the box: the whole message so far goes into a new file of the
        // records' folder (one the program uses), which takes the list's name only when whole.
        static int counter = 0;
        list_ = std::make_unique<QFile>();
        if (!folder_.isEmpty() && RecordsFolderRefused(folder_, kCannotWrite).isEmpty())
            listFd_ = MakeHeldNewFile(folder_, QStringLiteral("%1%2-%3").arg(prefix_).arg(::getpid()).arg(++counter),
                                      listPath_);
        listOk_ = listFd_ >= 0 && list_->open(listFd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        Write(head_);
        for (const QString& s : std::as_const(shown_))
            Write(s + QLatin1Char('\n'));
    }
    Write(line + QLatin1Char('\n'));
    if (file)
        ++restFiles_;
}

QString TListedMessage::Finish(const QString& tail)
{
    QString text = head_ + shown_.join(QLatin1Char('\n'));
    if (!list_)
        return tail.isEmpty() ? text : text + QLatin1Char('\n') + tail;
    if (!tail.isEmpty())
        Write(tail + QLatin1Char('\n'));
    const bool whole = listOk_ && list_->flush() && ::fsync(listFd_) == 0;
    list_->close();
    const QString place = whole ? PlaceList() : QString();
    if (listFd_ >= 0) {
        if (place.isEmpty())
            ::unlink(QFile::encodeName(listPath_).constData());
        ::close(listFd_);
        listFd_ = -1;
    }
    listed_ = !place.isEmpty() && SyncFolder(folder_);
    if (listed_)
        RemoveOldLists(folder_, prefix_);
    text += QLatin1String("\n\n");
    if (listed_)
        text += QStringLiteral("그 밖의 파일 %1개는 전체 목록에 있습니다:\n%2").arg(restFiles_).arg(place);
    else if (folder_.isEmpty())
        text += QStringLiteral("그 밖의 파일 %1개는 작업 기록 폴더가 정해져 있지 않아 목록을 쓸 수 없습니다.").arg(restFiles_);
    else
        text += QStringLiteral("그 밖의 파일 %1개의 목록을 쓸 수 없습니다:\n%2").arg(restFiles_).arg(folder_);
    if (!tail.isEmpty())
        text += QLatin1String("\n\n") + tail;
    return text;
}

QString TListedMessage::PlaceList() const
{
    const QString name = prefix_ + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
    for (int n = 1; n <= kRestoreNameAttempts; ++n) {
        const QString place = folder_ + QLatin1Char('/') + RestoreCandidate(name, n);
        if (RenameNoReplace(listPath_, place))
            return place;
        struct stat st;
        if (::lstat(QFile::encodeName(place).constData(), &st) != 0)
            break; // nothing stands there: the folder refused the name
    }
    return QString();
}

void TListedMessage::Write(const QString& s)
{
    if (listOk_ && list_->write(s.toUtf8()) < 0)
        listOk_ = false;
}

namespace {

struct Settled {
    // Restored: not committed, in the restore folder as it could not go back; TwoFiles:
    // committed, the file in place and another of its size at the source; Left: not committed,
    // the file left in the store as another of its size stands at the source; Unmoved: not
    // committed, found at its source (its move was never made, or the unit's undo ended it);
    // MovedOn: committed, and a later action of another client moved it from its place (no
    // row names that place any more); Unnamed: not committed, left where it is as no row names
    // its place in the store; Unsaved: committed, left at its source as no row names its place
    // in the store; Replaced: at neither place, and another file stands at its source (place:
    // the source, other: the move's place).
    enum Kind {
        AtPlace, Restored, TwoFiles, Left, Stayed, Missing, Refused, Held, Unchecked, Unmoved, MovedOn, Unnamed,
        Unsaved, Replaced
    } kind = AtPlace;
    QString place;  // where the file is now
    QString other;  // the place it could not go to / the second file
    QString why = {}; // Restored: why it could not go back ("원래 폴더가 없어")
    QStringList copies = {}; // hidden copies of an interrupted move that could not be accounted for
    QStringList hidden = {};  // lines: a file put back at its name, files left under private names
};

// Moves fromName of the folder from into the restore folder under the first free form of name;
// "" when it stayed. The restore folder is resolved once, opened without links, and the file
// moved into what was opened: a link put in its place meanwhile is not followed, and when its
// path no longer leads to it the place returned is where it stands now. kept gets where a move
// across file systems left something under a private name beside fromName (MoveFileNoReplaceAt).
QString IntoRestoreFolder(const TFolderHandle& from, const QString& fromName, const QString& name,
                          const QString& restoreFolder, QStringList* kept = nullptr)
{
    if (restoreFolder.isEmpty())
        return QString();
    const QString native = NativePath(restoreFolder);
    // A start holds the restore folder it reached (looked at again now); a store action's undo
    // reaches it afresh.
    StartPlaces* start = StartPlaces::Current();
    QString resolved;
    TFolderHandle own;
    if (!start) {
        resolved = ResolvedPath(native);
        if (!resolved.isEmpty())
            own = OpenFolderWithoutLinks(resolved);
    }
    const TFolderHandle& into = start ? start->Standing(native, resolved) : own;
    if (!into.ok())
        return QString();
    if (ReturnCheckedHook())
        ReturnCheckedHook()(native);
    for (int n = 1; n <= kRestoreNameAttempts; ++n) {
        const QString candidate = RestoreCandidate(name, n);
        if (AnythingIn(into, candidate))
            continue;
        if (MoveFileNoReplaceAt(from, fromName, into, candidate, kept))
            return (start ? FolderStandsAt(into, resolved) : FolderStillAt(into, resolved))
                ? JoinPath(native, candidate)
                : JoinPath(FolderPathNow(into), candidate);
        if (!AnythingIn(from, fromName))
            break;
    }
    return QString();
}

QString IntoRestoreFolder(const QString& file, const QString& name, const QString& restoreFolder,
                          QStringList* kept = nullptr)
{
    return IntoRestoreFolder(FolderOfPlace(file), QFileInfo(file).fileName(), name, restoreFolder, kept);
}

// Why a move back to `source` failed, as the message tells it.
QString NotBackText(const QString& source)
{
    struct stat st;
    if (::lstat(QFile::encodeName(source).constData(), &st) != 0)
        return QStringLiteral("원래 폴더로 옮기지 못해");
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? QStringLiteral("원래 위치에 다른 파일이 있어")
                                                      : QStringLiteral("원래 위치에 일반 파일이 아닌 것이 있어");
}

// Whether a file may leave a place: one in the store that a row of the kind names is a stored
// file (an interrupted action never takes its file from such a place).
enum class Leaving { Free, Held, Unknown };
using TLeaving = std::function<Leaving(const QString& place)>;

Settled NotLeaving(Leaving leaving, const RecordMove& m)
{
    return {leaving == Leaving::Held ? Settled::Held : Settled::Unchecked, m.to, m.from};
}

// True when the move's target folder lies on another file system than its source did, or
// cannot be looked at: the file may have come back as a copy.
bool AcrossFileSystems(const RecordMove& m)
{
    struct stat st;
    return ::stat(QFile::encodeName(QFileInfo(m.to).path()).constData(), &st) != 0
        || quint64(st.st_dev) != m.source.device;
}

// True when the file at path is the move's own file as it stood at its source: of the recorded
// size and, where the record knows them, of its identity and modification time (a scanner that
// reuses names writes a new scan of the same size there). A move across file systems brings a
// file back as a copy of another identity, with its time as far as the other file system kept
// it (a FAT share keeps two seconds).
bool SourceHolds(const QString& path, const RecordMove& m)
{
    const TMoveSource now = MoveSourceOf(path);
    if (now.size != m.size)
        return false;
    const TMoveSource& then = m.source;
    if (!then.known)
        return true;
    if (now.device == then.device && now.inode == then.inode && now.seconds == then.seconds
        && now.nanoseconds == then.nanoseconds)
        return true;
    constexpr qint64 kSecond = 1000000000;
    // The record's time is within kRecordSecondsLimit; the file's is whatever its file system
    // keeps: a difference beyond 64 bits is no copy's.
    qint64 seconds = 0;
    if (__builtin_sub_overflow(now.seconds, then.seconds, &seconds) || seconds < -2 || seconds > 2
        || !AcrossFileSystems(m))
        return false;
    const qint64 apart = seconds * kSecond + (now.nanoseconds - then.nanoseconds);
    return apart > -2 * kSecond && apart < 2 * kSecond;
}

// How a line may be settled besides its place and size.
struct Rules {
    // Not committed, `to` is the action's place in the store: a file there of any size is its
    // own (a scan still being written grows), unless the scan is still at its source.
    bool ownInStore = false;
    // Not committed, `from` is a place in the store that no earlier line of the action made:
    // the file goes back there only where a row names it.
    bool backNeedsRow = false;
    // Committed, `to` is a place in the store: a file still at its source goes on there only
    // where a row names it (a key that another row answers is no saved action of this file).
    bool onNeedsRow = false;
};

// Puts the file of one move where it belongs: `to` when the action was committed, else
// `from` (or the restore folder when another file lies there). kept gets where its moves left
// something under a private name.
Settled SettleFile(const RecordMove& m, bool committed, const OwnedFolders& owned, const TLeaving& leaving,
                   Rules undo, QStringList& kept)
{
    const QString target = committed ? m.to : m.from;
    const QString other = committed ? m.from : m.to;
    const bool atSource = SourceHolds(m.from, m);
    const qint64 toSize = FileSizeOf(m.to);
    const bool atTo = toSize == m.size || (undo.ownInStore && !atSource && toSize >= 0);
    const bool atTarget = committed ? atTo : atSource;
    const bool atOther = committed ? atSource : atTo;
    if (atTarget && atOther) {
        // A move across file systems ended between placing the copy and deleting the source.
        if (SameBytes(target, other)) {
            if (const Leaving l = leaving(other); l != Leaving::Free)
                return NotLeaving(l, m);
            QFile::remove(other);
            return {Settled::AtPlace, target, QString()};
        }
        return committed ? Settled{Settled::TwoFiles, target, other} : Settled{Settled::Left, other, target};
    }
    if (atTarget)
        return {committed ? Settled::AtPlace : Settled::Unmoved, target, QString()};
    if (!atOther)
        return {Settled::Missing, target, other};
    if (const Leaving l = leaving(other); l != Leaving::Free)
        return NotLeaving(l, m);
    if (undo.backNeedsRow || undo.onNeedsRow) {
        // Rows the action did not change name its places in the store, and a saved action's
        // rows name where its files went; a place none names now (the sheet moved since,
        // another row taken for the key's) takes no file.
        const Leaving named = leaving(target);
        if (named == Leaving::Unknown)
            return NotLeaving(named, m);
        if (named == Leaving::Free)
            return {committed ? Settled::Unsaved : Settled::Unnamed, other, target};
    }
    // Each side is reached as it resolves below the kind's folder it lies in, in the folder the
    // start opened there (looked at just before the move: no link put in its way since is
    // followed); a side in none of them is not reached at all.
    const QString otherRoot = OwnedRootOf(owned, other);
    const QString targetRoot = OwnedRootOf(owned, target);
    if (ReturnCheckedHook())
        ReturnCheckedHook()(QFileInfo(target).path());
    QString fromAt, intoAt;
    const TFolderHandle& from = Places().Standing(QFileInfo(other).path(), fromAt);
    const TFolderHandle& into = Places().Standing(QFileInfo(target).path(), intoAt);
    const auto below = [](const QString& folder, const QString& root) {
        return !root.isEmpty() && !folder.isEmpty() && (folder == root || !PathBelow(folder, root).isEmpty());
    };
    if (below(fromAt, otherRoot) && below(intoAt, targetRoot)) {
        if (MoveFileNoReplaceAt(from, QFileInfo(other).fileName(), into, QFileInfo(target).fileName(), &kept))
            return {Settled::AtPlace, target, QString()};
    }
    if (!committed) {
        // The source is taken (or its folder is gone): the kind's restore folder, a free name.
        const QString place = IntoRestoreFolder(other, QFileInfo(m.from).fileName(), owned.restore, &kept);
        if (!place.isEmpty())
            return {Settled::Restored, place, target, NotBackText(target)};
    }
    return {Settled::Stayed, other, target};
}

// What a start found under the private names beside one place of a move (PutBackTakenOff).
struct TakenOff {
    // The move's own file went back to its name, written to since the move (its size or time
    // is not the record's): the newest form of the file.
    bool newer = false;
    // Why a file stays under a private name.
    enum Why {
        Taken,    // the move's own file (or, beside its other place, a copy of it): its name is taken
        NotOwn,   // not the move's file (another identity, size or time than the record's)
        NotHere,  // the move's own, in a folder the scan may not go back to (another user's)
        NotMoved  // the move's own, its name free, and it could not be put back there
    };
    struct Left {
        QString name; // in the place's folder
        Why why;
    };
    std::vector<Left> left; // what stays under a private name
};

// Whether the file under a private name is the move's own (see PutBackTakenOff), as it was
// moved or written to since.
enum class Own { No, Same, Changed };

Own OwnTakenOff(const TFolderHandle& folder, const QString& taken, const RecordMove& m, bool source)
{
    const int fd = OpenRegularFileIn(folder, taken);
    if (fd < 0)
        return Own::No;
    struct stat st;
    const bool read = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read)
        return Own::No;
    const TMoveSource& then = m.source;
    if (source && then.known) {
        // The very file the record names, whatever was written to it since (a scanner that
        // still held it open): it is the newest form of the scan.
        if (quint64(st.st_dev) != then.device || quint64(st.st_ino) != then.inode)
            return Own::No;
        return st.st_size == m.size && st.st_mtim.tv_sec == then.seconds && st.st_mtim.tv_nsec == then.nanoseconds
            ? Own::Same
            : Own::Changed;
    }
    if (st.st_size != m.size)
        return Own::No;
    // Beside the move's other place, a copy of the file: its time as the other file system kept it.
    return !then.known || (st.st_mtim.tv_sec >= then.seconds - 2 && st.st_mtim.tv_sec <= then.seconds + 2) ? Own::Same
                                                                                                          : Own::No;
}

// A move across file systems takes its source off its name (to a private name beside it) before
// it removes it: one that ended there left the whole file under that name. Put back at `place`
// (held in folder; only with mayPutBack) when nothing stands there and the file under the private
// name is the move's own: at its source (`source`) the file the record names (by its identity
// where the record has it, also when it was written to since: it is then the newest form of the
// file, and the older copy never takes its name; else by its size), beside the move's other place
// a copy of it (its size, its time as the other file system kept it). The settling then finds the
// file at its name as after any move across file systems ended before its source went. found
// gets what stays under a private name.
void PutBackTakenOff(const TFolderHandle& folder, const QString& place, const RecordMove& m, bool source,
                     TakenOff& found, bool mayPutBack = true)
{
    const QString name = QFileInfo(place).fileName();
    if (!folder.ok())
        return;
    bool free = !AnythingIn(folder, name);
    // The move took the first free one of the names: none is looked for past a free one.
    for (int n = 1; n <= kTakenOffNames; ++n) {
        const QString taken = TakenOffName(name, n);
        if (!AnythingIn(folder, taken))
            return;
        const Own own = OwnTakenOff(folder, taken, m, source);
        if (own == Own::No) {
            found.left.push_back({taken, TakenOff::NotOwn});
        } else if (!mayPutBack) {
            found.left.push_back({taken, TakenOff::NotHere});
        } else if (!free) {
            found.left.push_back({taken, TakenOff::Taken});
        } else if (MoveFileNoReplaceAt(folder, taken, folder, name)) {
            free = false;
            found.newer = found.newer || own == Own::Changed;
        } else {
            found.left.push_back({taken, TakenOff::NotMoved});
        }
    }
}

// The box's line of a file left under a private name.
QString HiddenLine(const QString& path, const QString& why)
{
    return QStringLiteral("  숨은 이름에 남겨 두었습니다: %1 (%2)").arg(path, why);
}

// After a move is settled (s): the move's own file left under a private name beside `place`
// because another file took its name goes when it is a second copy of the settled file, equal
// byte for byte (what the move would have removed); whatever else stays there is named in the
// box with where it stands and why.
void AccountTakenOff(const TFolderHandle& folder, const QString& place, const TakenOff& found, Settled& s)
{
    // Where the move's file stands once settled; none for a line left open or a file gone.
    const bool settled = s.kind == Settled::AtPlace || s.kind == Settled::Restored || s.kind == Settled::TwoFiles
        || s.kind == Settled::Left || s.kind == Settled::Stayed || s.kind == Settled::Unmoved
        || s.kind == Settled::Unnamed || s.kind == Settled::Unsaved;
    const QString at = QFileInfo(place).path();
    for (const TakenOff::Left& left : found.left) {
        if (left.why == TakenOff::Taken && settled
            && BytesAgree(OpenRegularFileIn(folder, left.name), OpenRegularFile(s.place), false)
            && DeleteFileIn(folder, left.name))
            continue;
        static const QString why[] = {QStringLiteral("원래 이름에 다른 파일이 있습니다"),
                                      QStringLiteral("작업 기록의 파일이 아닙니다"),
                                      QStringLiteral("파일을 되돌릴 수 없는 폴더입니다"),
                                      QStringLiteral("원래 이름으로 되돌리지 못했습니다")};
        s.hidden << HiddenLine(JoinPath(at, left.name), why[left.why]);
    }
}

// The line of a file the start put back at its name that was written to since its move.
void TellNewer(const RecordMove& m, const TakenOff& found, Settled& s)
{
    if (!found.newer)
        return;
    if (s.kind == Settled::Restored && s.other == m.from)
        s.why = QStringLiteral("원래 위치에 옮긴 뒤에 바뀐 같은 파일이 있어");
    s.hidden.prepend(QStringLiteral("  옮긴 뒤에 바뀐 파일을 원래 이름으로 되돌렸습니다: %1").arg(m.from));
}

// The lines of what the start's own moves across file systems left under a private name (kept):
// what they took off a name could not go back to it, as another file was put there meanwhile.
void TellKept(const QStringList& kept, Settled& s)
{
    for (const QString& place : kept)
        s.hidden << HiddenLine(place, QStringLiteral("원래 이름에 다른 파일이 있습니다"));
}

// The same, after the hidden copies of a move across file systems ended on the way into the
// store or back out of it, and the files such a move left off their names.
Settled Settle(const RecordMove& m, bool committed, const OwnedFolders& owned, const TLeaving& leaving, Rules undo)
{
    TakenOff atFrom, atTo;
    PutBackTakenOff(FolderOfPlace(m.from), m.from, m, true, atFrom);
    PutBackTakenOff(FolderOfPlace(m.to), m.to, m, false, atTo);
    QStringList copies;
    for (const QString& copy : {ClearLeftCopy(m.to, m.from, m.size), ClearLeftCopy(m.from, m.to, m.size)})
        if (!copy.isEmpty())
            copies << copy;
    QStringList kept;
    Settled s = SettleFile(m, committed, owned, leaving, undo, kept);
    s.copies = copies;
    TellNewer(m, atFrom, s);
    AccountTakenOff(FolderOfPlace(m.from), m.from, atFrom, s);
    AccountTakenOff(FolderOfPlace(m.to), m.to, atTo, s);
    TellKept(kept, s);
    return s;
}

// Why a scan cannot go back into the folder it was taken from when the settings do not name
// that folder; "" when it can. Such a place is as good as its record: only the user's own
// record in the user's own private folder is trusted with it, and only a real folder of the
// user's takes a file (there now, reached through no link). The folder is opened level by level
// without links into `folder` (once a start, see StartPlaces::ReturnInto), checked on what was
// opened, and the file goes into that. folder is left null where it was not opened.
QString ReturnRefused(const QString& from, bool recordOwn, const TFolderHandle*& folder)
{
    folder = nullptr;
    if (!recordOwn)
        return QStringLiteral("작업 기록이 이 사용자만 쓰는 파일이 아니어서");
    const QString path = QFileInfo(QDir::cleanPath(from)).path();
    const StartPlaces::Return& into = Places().ReturnInto(path, [&path] {
        StartPlaces::Return judged;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
            judged.why = QStringLiteral("원래 폴더가 없어");
            return judged;
        }
        judged.folder = OpenFolderWithoutLinks(path);
        if (!judged.folder.ok() || ::fstat(judged.folder.fd(), &st) != 0 || !S_ISDIR(st.st_mode))
            judged.why = QStringLiteral("원래 폴더가 링크를 거치는 곳이어서");
        else if (st.st_uid != ::geteuid())
            judged.why = QStringLiteral("원래 폴더가 이 사용자의 폴더가 아니어서");
        return judged;
    });
    if (into.folder.ok())
        folder = &into.folder;
    return into.why;
}

// A scan from a folder the settings do not name, after the hidden copy of its way into the
// store (copies gets the copies that stay, kept where its moves left something under a private
// name). back: the scan's folder as ReturnRefused opened it, why: its answer ("" when the scan may
// go back there).
Settled SettleScan(const RecordMove& m, bool committed, const QString& restoreFolder, const TLeaving& leaving,
                   const TFolderHandle& back, QString why, QStringList& copies, QStringList& kept)
{
    const QString backFolder = QFileInfo(QDir::cleanPath(m.from)).path(); // as ReturnRefused judged it
    const QString backCopy = MoveCopyName(m.from);
    const qint64 toSize = FileSizeOf(m.to);
    if (committed)
        return toSize == m.size ? Settled{Settled::AtPlace, m.to, QString()} : Settled{Settled::Refused, m.to, m.from};
    // Not committed, a file at its place in the store is its own whatever its size now, unless
    // the scan is still at its source.
    const bool atSource = SourceHolds(m.from, m);
    if (toSize != m.size && (atSource || toSize < 0)) {
        if (AnythingAt(backCopy))
            copies << backCopy;
        return atSource ? Settled{Settled::Unmoved, m.from, QString()} : Settled{Settled::Missing, m.from, m.to};
    }
    if (const Leaving l = leaving(m.to); l != Leaving::Free)
        return NotLeaving(l, m);
    // The copy a move back left beside the scan goes only where the scan itself may go back.
    const QString copy = why.isEmpty() ? ClearLeftCopy(back, m.from, m.to, m.size) : AnythingAt(backCopy) ? backCopy : QString();
    if (!copy.isEmpty())
        copies << copy;
    const QString name = QFileInfo(m.from).fileName();
    const TFolderHandle& store = FolderOfPlace(m.to);
    const QString storeName = QFileInfo(m.to).fileName();
    if (why.isEmpty()) {
        // A move across file systems ended between placing its copy and deleting the source.
        int source = OpenRegularFileIn(back, name);
        struct stat st;
        if (source >= 0 && (::fstat(source, &st) != 0 || st.st_size != m.size)) {
            ::close(source);
            source = -1;
        }
        if (BytesAgree(source, OpenRegularFile(m.to), false) && QFile::remove(m.to))
            return {Settled::AtPlace, m.from, QString()};
        if (ReturnCheckedHook())
            ReturnCheckedHook()(QFileInfo(m.from).path());
        if (MoveFileNoReplaceAt(store, storeName, back, name, &kept)) {
            // A folder reached through no link stands where its path names it.
            if (FolderStandsAt(back, backFolder))
                return {Settled::AtPlace, m.from, QString()};
            // The folder was moved away after its check: the file is in it, wherever it went,
            // and goes on into the restore folder.
            const QString place = IntoRestoreFolder(back, name, name, restoreFolder, &kept);
            if (!place.isEmpty())
                return {Settled::Restored, place, m.from, QStringLiteral("원래 폴더가 그 사이에 옮겨져")};
            return {Settled::Stayed, JoinPath(FolderPathNow(back), name), m.from};
        }
        why = NotBackText(m.from);
    }
    const QString place = IntoRestoreFolder(store, storeName, name, restoreFolder, &kept);
    if (!place.isEmpty())
        return {Settled::Restored, place, m.from, why};
    return {Settled::Stayed, m.to, m.from};
}

// The same for a scan taken from a folder the settings do not name: nothing is taken from
// there. A file not committed goes back when its folder takes it (ReturnRefused) and its name
// there is free, else it leaves the store for the restore folder.
Settled SettleIntoStore(const RecordMove& m, bool committed, const QString& restoreFolder, const TLeaving& leaving,
                        bool recordOwn)
{
    static const TFolderHandle none;
    const TFolderHandle* opened = nullptr;
    const QString why = ReturnRefused(m.from, recordOwn, opened);
    const TFolderHandle& back = opened ? *opened : none;
    // Back at its name in the clerk's folder only where the scan may go back there at all; in a
    // folder it may not go back to (another user's), what stands under a private name is only
    // named.
    TakenOff atFrom, atTo;
    PutBackTakenOff(back, m.from, m, true, atFrom, why.isEmpty());
    PutBackTakenOff(FolderOfPlace(m.to), m.to, m, false, atTo);
    QStringList copies;
    if (const QString copy = ClearLeftCopy(m.to, m.from, m.size); !copy.isEmpty())
        copies << copy;
    QStringList kept;
    Settled s = SettleScan(m, committed, restoreFolder, leaving, back, why, copies, kept);
    s.copies = copies;
    TellNewer(m, atFrom, s);
    AccountTakenOff(back, m.from, atFrom, s);
    AccountTakenOff(FolderOfPlace(m.to), m.to, atTo, s);
    TellKept(kept, s);
    return s;
}

QString RefusedLine(const QString& from, const QString& to, const QString& why)
{
    return QStringLiteral("  마치지 않았습니다: %1 -> %2 (%3)").arg(from, to, why);
}

QString CopyLeftLine(const QString& copy)
{
    return QStringLiteral("  확인할 수 없는 복사본을 남겨 두었습니다: %1").arg(copy);
}

QString Describe(const Settled& s)
{
    switch (s.kind) {
    case Settled::AtPlace:
        return QStringLiteral("  ") + s.place;
    case Settled::Restored:
        return QStringLiteral("  %1 (%2 복구 폴더로 옮겼습니다: %3)").arg(s.place, s.why, s.other);
    case Settled::TwoFiles:
        return QStringLiteral("  %1 (같은 크기의 다른 파일이 있습니다: %2)").arg(s.place, s.other);
    case Settled::Left:
        return QStringLiteral("  %1 (원래 위치에 같은 크기의 다른 파일이 있어 저장 폴더에 그대로 두었습니다: %2)")
            .arg(s.place, s.other);
    case Settled::Stayed:
        return QStringLiteral("  %1 (옮기지 못했습니다: %2)").arg(s.place, s.other);
    case Settled::Missing:
        return QStringLiteral("  파일을 찾을 수 없습니다: %1 (다음 시작 때 다시 확인합니다)").arg(s.place);
    case Settled::Unmoved:
        return QStringLiteral("  %1 (원래 위치에 그대로 있습니다)").arg(s.place);
    case Settled::MovedOn:
        return QStringLiteral("  %1 (저장된 뒤 다른 작업이 옮겼습니다)").arg(s.place);
    case Settled::Unnamed:
        return QStringLiteral("  %1 (저장 폴더의 원래 위치를 가리키는 행이 없어 그대로 두었습니다: %2)").arg(s.place, s.other);
    case Settled::Unsaved:
        return QStringLiteral("  %1 (저장 폴더의 옮길 위치를 가리키는 행이 없어 그대로 두었습니다: %2)").arg(s.place, s.other);
    case Settled::Replaced: {
        struct stat st;
        const bool file = ::lstat(QFile::encodeName(s.place).constData(), &st) == 0
            && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        return (file ? QStringLiteral("  원래 위치에 다른 파일이 있습니다: %1 (옮긴 위치에는 없습니다: %2)")
                     : QStringLiteral("  원래 위치에 일반 파일이 아닌 것이 있습니다: %1 (옮긴 위치에는 없습니다: %2)"))
            .arg(s.place, s.other);
    }
    case Settled::Held:
        return RefusedLine(s.other, s.place, QStringLiteral("옮길 파일이 이 종류의 행이 가리키는 저장 파일입니다. "
                                                            "기록을 남겨 둡니다"));
    case Settled::Unchecked:
        return RefusedLine(s.other, s.place, QStringLiteral("옮길 파일을 가리키는 행이 있는지 확인할 수 없습니다. "
                                                            "다음 시작 때 다시 확인합니다"));
    case Settled::Refused:
        break;
    }
    return RefusedLine(s.other, s.place,
                       QStringLiteral("이 종류의 폴더 밖이거나 프로그램이 하지 않는 이동입니다. 기록을 남겨 둡니다"));
}


// What the rows say of a record's action.
// Unknown: another client changed the rows since; Unjudged: the record's key holds nothing but
// what other clients change (a record of an older version).
enum class Verdict { Committed, NotCommitted, Unknown, Unjudged };

// The pairs of a key that no other client changes.
TKeyPairs Unchanging(const QString& table, const TKeyPairs& where)
{
    const QStringList changing = ChangingColumns().value(table.toLower());
    TKeyPairs kept;
    for (const auto& pair : where)
        if (!changing.contains(pair.first, Qt::CaseInsensitive))
            kept.push_back(pair);
    return kept;
}

// Asks the key's rows; raises Error when the database cannot answer. A key is asked only by
// what no other client changes: a page renumbered or a kind edited since says nothing of this
// action. A row found is the answer; a row not found is one only for a key without the row
// an action that was not committed leaves, and otherwise only when that row is there.
Verdict Judge(Connection& conn, const TStoreKey& key)
{
    const TStoreKey asked{key.table, Unchanging(key.table, key.where), key.committedWhenFound, {},
                          key.withTable, Unchanging(key.withTable, key.with)};
    if (asked.where.empty())
        return Verdict::Unjudged;
    if (StoreKeyFound(conn, asked))
        return key.committedWhenFound ? Verdict::Committed : Verdict::NotCommitted;
    if (key.undone.empty())
        return key.committedWhenFound ? Verdict::NotCommitted : Verdict::Committed;
    const TStoreKey undone{key.table, Unchanging(key.table, key.undone)};
    if (!undone.where.empty() && StoreKeyFound(conn, undone))
        return Verdict::NotCommitted;
    return Verdict::Unknown;
}

// Runs one question of the start (a key's rows, a kind's rows), raising as it raises. The start
// asks outside any transaction, each statement on its own, so a failed one leaves nothing
// behind. Where a caller holds a transaction open on PostgreSQL, a failed statement would
// abort it and every later question of the start with it: the question runs inside a
// savepoint, rolled back to when it fails, so the next record is asked on a connection that
// answers.
template <typename F>
auto AskAlone(Connection& conn, F question) -> decltype(question())
{
    if (!conn.IsPostgres() || !conn.InTransaction())
        return question();
    // Run as plain statements: the engine prepares no transaction command.
    const auto run = [&conn](const char* statement) {
        QSqlQuery q(conn.db());
        if (!q.exec(QLatin1String(statement)))
            throw Error(q.lastError().text());
    };
    run("savepoint rz_start_question");
    try {
        auto answer = question();
        run("release savepoint rz_start_question");
        return answer;
    } catch (...) {
        try {
            run("rollback to savepoint rz_start_question");
            run("release savepoint rz_start_question");
        } catch (const std::exception&) {
            // The connection itself is gone: the next question fails on its own.
        }
        throw;
    }
}

// What becomes of a record once the start has told what it found.
enum class Disposition {
    Remove,   // finished
    Keep,     // a later start may finish it (a file not found, a database that did not answer)
    SetAside  // no start can: put under a name recovery passes over, where the clerk reads it
};

// Where each moved file of a record is now, for a record whose files recovery leaves alone.
void Whereabouts(const Record& r, const std::vector<size_t>& moved, Report& report)
{
    for (size_t i : moved) {
        const RecordMove& m = r.moves[i];
        // A file at the source is named only when it is the move's own (a new scan at a reused
        // name is not).
        const bool atSource = m.source.known ? SourceHolds(m.from, m) : QFileInfo::exists(m.from);
        report.File(QFileInfo::exists(m.to) ? QStringLiteral("  ") + m.to
                        : atSource          ? QStringLiteral("  ") + m.from
                                            : QStringLiteral("  옮긴 위치에도 원래 위치에도 없습니다: %1").arg(m.to));
    }
}

// What the rows and files say of an action into the store whose key's row is gone, without
// the note that its commit was done. Not committed, each file is at its source or at its
// place in the store, which no row names (no other client moves a file from there). A file at
// neither place - moved on by another client after a commit, or removed by someone - leaves
// the rows unable to settle it: "saved" is never inferred. A line the kind does not own is
// left to its settling, and so is one whose store folder is not there (a share not mounted:
// the next start); a file a later line moved on is that line's.
enum class Rows { Settle, Unsettled, Unknown };

Rows KeyRowGone(const Record& r, const std::vector<size_t>& moved, Resolver& resolver, const OwnedFolders& owned,
                const TLeaving& leaving)
{
    Rows rows = Rows::Settle;
    QSet<QString> laterSources;
    for (size_t n = moved.size(); n-- > 0;) {
        const RecordMove& m = r.moves[moved[n]];
        const bool movedOn = laterSources.contains(m.to);
        laterSources.insert(m.from);
        if (movedOn || Use(resolver, owned, m.from, m.to) == LineUse::Refused || SourceHolds(m.from, m)
            || !DirExists(QFileInfo(m.to).path()))
            continue;
        if (!Inside(resolver.Resolve(m.to), owned.stores) || FileSizeOf(m.to) < 0)
            return Rows::Unsettled;
        const Leaving l = leaving(m.to);
        if (l == Leaving::Held)
            return Rows::Unsettled;
        if (l == Leaving::Unknown)
            rows = Rows::Unknown;
    }
    return rows;
}

// What a record the start keeps still holds: the moves it left unsettled (indices into the
// record's moves), in their order. Where it settled others, the record is written again with
// these alone, so that no later start tells or moves again what this one settled.
struct Kept {
    std::vector<size_t> moves;
    bool settledSome = false;
    bool missing = false; // a file at neither place: back at one of them, it settles the record
};

// Finishes one record into the report; kept gets what a kept record still holds.
Disposition Finish(Connection& conn, const Record& r, Report& report, bool recordOwn, Kept& kept)
{
    std::vector<size_t> moved;
    for (size_t i = 0; i < r.moves.size(); ++i)
        if (!r.moves[i].failed && r.moves[i].size >= 0)
            moved.push_back(i);
    const QString title = r.title.isEmpty() ? QStringLiteral("저장 작업") : r.title;
    if (r.damaged) {
        // Nothing is moved on the word of a record that cannot be read to its end.
        report.Heading(title + QStringLiteral(": 작업 기록이 잘렸거나 손상되어 끝까지 읽을 수 없습니다. 파일을 옮기지 "
                                              "않았습니다.")
                       + (moved.empty() ? QString() : QStringLiteral(" 읽은 부분의 파일 위치:")));
        Whereabouts(r, moved, report);
        return Disposition::SetAside;
    }
    if (moved.empty() && !r.aside)
        return Disposition::Remove;

    Resolver resolver;
    const OwnedFolders owned = Owned(resolver, r.section);
    // The kind's rows, asked on this connection only when a file would leave the store or a
    // committed file is not at its place.
    std::optional<TRowHolds> holds;
    const TLeaving leaving = [&](const QString& place) {
        const QString path = resolver.Resolve(place);
        for (const QString& root : owned.stores) {
            QString folder, name;
            if (path.isEmpty() || !StoreRelativeOf(root, path, folder, name))
                continue;
            try {
                if (!holds)
                    holds = Place().holds ? Place().holds(conn, r.section) : TRowHolds();
                if (!*holds)
                    return Leaving::Unknown;
                return AskAlone(conn, [&] { return (*holds)(folder, name); }) ? Leaving::Held : Leaving::Free;
            } catch (const std::exception&) {
                return Leaving::Unknown;
            }
        }
        return Leaving::Free;
    };
    const auto unnamedInStore = [&](const QString& place) {
        const QString path = resolver.Resolve(place);
        return !path.isEmpty() && Inside(path, owned.stores) && leaving(place) == Leaving::Free;
    };

    Verdict verdict = Verdict::NotCommitted;
    QString unknown;
    Disposition unsettled = Disposition::SetAside;
    if (r.committed) {
        verdict = Verdict::Committed;
    } else if (r.hasKey) {
        const QString cannotAsk = QStringLiteral(": 저장 여부를 확인할 수 없습니다. 다음 시작 때 다시 확인합니다. 파일 위치:");
        try {
            verdict = AskAlone(conn, [&] { return Judge(conn, r.key); });
            // The key's row of an action into the store is gone: only the files can say it was
            // not committed.
            const Rows rows = verdict == Verdict::NotCommitted && r.key.committedWhenFound && r.key.undone.empty()
                ? KeyRowGone(r, moved, resolver, owned, leaving)
                : Rows::Settle;
            if (rows == Rows::Unknown) {
                unknown = cannotAsk;
                unsettled = Disposition::Keep;
            } else if (rows == Rows::Unsettled) {
                unknown = QStringLiteral(": 작업의 행이 없고 옮긴 위치에도 원래 위치에도 없는 파일이 있어 저장 여부를 알 수 "
                                         "없습니다. 파일을 옮기지 않았습니다. 파일 위치:");
            } else if (verdict == Verdict::Unknown) {
                unknown = QStringLiteral(": 다른 사용자가 그 뒤에 자료를 바꾸어 저장 여부를 알 수 없습니다. 파일을 "
                                         "옮기지 않았습니다. 파일 위치:");
            } else if (verdict == Verdict::Unjudged) {
                unknown = QStringLiteral(": 이전 버전이 남긴 기록이어서 저장 여부를 알 수 없습니다. 파일을 옮기지 "
                                         "않았습니다. 파일 위치:");
            }
        } catch (const std::exception&) {
            unknown = cannotAsk;
            unsettled = Disposition::Keep;
        }
    }
    if (!unknown.isEmpty()) {
        report.Heading(title + unknown);
        Whereabouts(r, moved, report);
        return unsettled;
    }
    const bool committed = verdict == Verdict::Committed;
    if (r.aside && committed) {
        // The unit's rows were committed after a folder that took its files had moved away: the
        // rows cannot settle it, and nothing is moved on their word. Told as the unit told it
        // (it was ended before the record was set aside). The line is believed only of an action
        // the note or the rows say was saved: an unsaved one is settled as any other.
        // A take-out's folder is the kind's restore folder (or one below it), and is named so:
        // one the restore folder holds, or, where that folder no longer stands at its name, one
        // outside the kind's store.
        const auto within = [](const QString& folder, const QStringList& roots) {
            return roots.contains(folder) || Inside(folder, roots);
        };
        const auto isRestore = [&](const QString& folder) {
            const QString clean = QDir::cleanPath(folder);
            return within(clean, owned.restores) || (!owned.stores.isEmpty() && !within(clean, owned.stores));
        };
        const bool allRestore = !r.asideFolderNames.isEmpty()
            && std::all_of(r.asideFolderNames.begin(), r.asideFolderNames.end(), isRestore);
        report.Heading(title + QStringLiteral(": 저장했지만 작업 도중에 %1가 다른 곳으로 옮겨졌습니다. 파일을 "
                                              "옮기지 않았습니다. 파일 위치:")
                                   .arg(allRestore ? QStringLiteral("복구 폴더") : QStringLiteral("저장 폴더")));
        for (qsizetype i = 0; i < r.asideFolders.size(); ++i)
            report.Note((i < r.asideFolderNames.size() && isRestore(r.asideFolderNames[i]) ? QStringLiteral("  복구 폴더: ")
                                                                                         : QStringLiteral("  저장 폴더: "))
                        + r.asideFolders[i]);
        for (const QString& place : r.asidePlaces)
            report.File(QStringLiteral("  ") + place);
        return Disposition::SetAside;
    }
    if (moved.empty())
        return Disposition::Remove;

    // Every line is settled before the heading is written, so that the heading tells what was
    // done, not what was meant to be done.
    bool keep = false;
    std::vector<Settled> settled;
    settled.reserve(moved.size());
    // A line's source that an earlier line of the action made (a chain within the store) is the
    // action's own place: a file goes back there without a row.
    std::vector<bool> ownPlace(r.moves.size(), false);
    {
        QSet<QString> targets;
        for (size_t i : moved) {
            ownPlace[i] = targets.contains(r.moves[i].from);
            targets.insert(r.moves[i].to);
        }
    }
    // The moves left as they were found (a file at neither place, a line refused or waiting
    // for the rows): they stay in a kept record.
    std::vector<bool> leftOpen(r.moves.size(), false);
    const auto settle = [&](size_t i) {
        const RecordMove& m = r.moves[i];
        Places().NextLine();
        Settled s;
        const LineUse use = Use(resolver, owned, m.from, m.to);
        switch (use) {
        case LineUse::Owned: {
            Rules undo;
            undo.onNeedsRow = committed && Inside(resolver.Resolve(m.to), owned.stores);
            if (!committed) {
                undo.ownInStore = Inside(resolver.Resolve(m.to), owned.stores);
                // A scan the action took from a folder inside the store (no row named it) goes
                // back as it came; a record that does not tell is held to the rows.
                undo.backNeedsRow = Inside(resolver.Resolve(m.from), owned.stores) && !ownPlace[i]
                    && m.source.stored != 0;
            }
            s = Settle(m, committed, owned, leaving, undo);
            break;
        }
        case LineUse::IntoStore:
            s = SettleIntoStore(m, committed, owned.restore, leaving, recordOwn);
            break;
        case LineUse::Refused:
            s = {Settled::Refused, m.to, m.from};
            break;
        }
        // A committed file at neither place whose place no row names any more was moved on by a
        // later action of another client: it is not missing.
        if (committed
            && (s.kind == Settled::Missing
                || (use == LineUse::IntoStore && s.kind == Settled::Refused && !SourceHolds(m.from, m)))
            && unnamedInStore(m.to))
            s = {Settled::MovedOn, m.to, QString(), QString(), s.copies, s.hidden};
        // A file at neither place, with another file at its source (a new scan at the reused
        // name: the record tells it by its time and identity, or its size) and the folder of
        // its place there: no later start finds it, and the box says what stands where.
        const bool missing = s.kind == Settled::Missing
            || (use == LineUse::IntoStore && s.kind == Settled::Refused && FileSizeOf(m.to) < 0);
        if (missing && AnythingAt(m.from) && !SourceHolds(m.from, m) && DirExists(QFileInfo(m.to).path()))
            s = {Settled::Replaced, m.from, m.to, QString(), s.copies, s.hidden};
        if (s.kind == Settled::Missing || s.kind == Settled::Refused || s.kind == Settled::Held
            || s.kind == Settled::Unchecked) {
            keep = true;
            leftOpen[i] = true;
            kept.missing = kept.missing || s.kind == Settled::Missing;
        }
        settled.push_back(std::move(s));
    };
    if (committed) {
        // First move first; a file moved on by a later move is settled by that one.
        // (A kept record leaves out such a move: the later one, kept or settled, tells its file.)
        std::vector<bool> movedOn(moved.size(), false);
        QSet<QString> laterSources;
        for (size_t n = moved.size(); n-- > 0;) {
            movedOn[n] = laterSources.contains(r.moves[moved[n]].to);
            laterSources.insert(r.moves[moved[n]].from);
        }
        for (size_t n = 0; n < moved.size(); ++n)
            if (!movedOn[n])
                settle(moved[n]);
    } else {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            settle(*it);
    }
    const auto count = [&settled](std::initializer_list<Settled::Kind> kinds) {
        return std::count_if(settled.begin(), settled.end(), [kinds](const Settled& s) {
            return std::find(kinds.begin(), kinds.end(), s.kind) != kinds.end();
        });
    };
    const qsizetype stayed = count({Settled::Stayed});
    const qsizetype replaced = count({Settled::Replaced});
    QString heading;
    if (committed) {
        const qsizetype unsaved = count({Settled::Unsaved});
        heading = QStringLiteral(": 저장된 작업입니다.");
        if (keep) {
            heading += QStringLiteral(" 마치지 못한 파일이 있어 기록을 남겨 둡니다.");
        } else if (stayed != 0 || unsaved != 0 || replaced != 0) {
            if (stayed != 0)
                heading += QStringLiteral(" 옮기지 못한 파일이 있습니다.");
            if (unsaved != 0)
                heading += QStringLiteral(" 저장 폴더의 옮길 위치를 가리키는 행이 없어 그대로 둔 파일이 있습니다.");
            if (replaced != 0)
                heading += QStringLiteral(" 옮긴 위치에 없고 원래 위치에는 다른 파일이 있는 파일이 있습니다.");
        } else {
            heading += count({Settled::MovedOn}) != 0 ? QStringLiteral(" 저장된 뒤 다른 작업이 옮긴 파일이 있습니다.")
                                                      : QStringLiteral(" 파일은 저장된 위치에 있습니다.");
        }
    } else {
        // Each way a file went, as it went: back where the clerk took it from, into the restore
        // folder, left in the store; a file found at its source was not moved at all.
        const qsizetype back = count({Settled::AtPlace});
        const qsizetype unmoved = count({Settled::Unmoved});
        const qsizetype restored = count({Settled::Restored});
        const qsizetype left = count({Settled::Left});
        const qsizetype unnamed = count({Settled::Unnamed});
        heading = QStringLiteral(": 저장되지 않은 작업입니다.");
        if (back == qsizetype(settled.size())) {
            heading += QStringLiteral(" 파일을 원래 위치로 되돌렸습니다.");
        } else if (unmoved == qsizetype(settled.size())) {
            heading += QStringLiteral(" 파일은 원래 위치에 있습니다.");
        } else if (unnamed == qsizetype(settled.size())) {
            heading += QStringLiteral(" 저장 폴더의 원래 위치를 가리키는 행이 없어 파일을 그대로 두었습니다.");
        } else if (replaced == qsizetype(settled.size())) {
            heading += QStringLiteral(" 옮긴 위치에 없고 원래 위치에는 다른 파일이 있어 파일을 옮기지 않았습니다.");
        } else {
            if (back != 0)
                heading += QStringLiteral(" 파일 %1개를 원래 위치로 되돌렸습니다.").arg(back);
            if (unmoved != 0)
                heading += QStringLiteral(" 파일 %1개는 원래 위치에 그대로 있습니다.").arg(unmoved);
            if (restored != 0)
                heading += QStringLiteral(" 원래 위치로 되돌릴 수 없는 파일 %1개는 복구 폴더로 옮겼습니다.").arg(restored);
            if (left != 0)
                heading += QStringLiteral(" 원래 위치에 같은 크기의 다른 파일이 있어 파일 %1개는 저장 폴더에 그대로 "
                                          "두었습니다.")
                               .arg(left);
            if (unnamed != 0)
                heading += QStringLiteral(" 저장 폴더의 원래 위치를 가리키는 행이 없어 파일 %1개는 그대로 두었습니다.")
                               .arg(unnamed);
            if (replaced != 0)
                heading += QStringLiteral(" 옮긴 위치에 없고 원래 위치에는 다른 파일이 있는 파일 %1개는 옮기지 "
                                          "않았습니다.")
                               .arg(replaced);
            if (keep)
                heading += QStringLiteral(" 되돌리지 못한 파일이 있어 기록을 남겨 둡니다.");
            else if (stayed != 0)
                heading += QStringLiteral(" 되돌리지 못한 파일이 있습니다.");
        }
    }
    report.Heading(title + heading);
    for (const Settled& s : settled) {
        report.File(Describe(s));
        for (const QString& copy : s.copies)
            report.File(CopyLeftLine(copy));
        for (const QString& line : s.hidden)
            report.File(line);
    }
    // A file left as no row names its place, or one another file has replaced at its source:
    // no later start settles the action, and the clerk reads the record where it is set aside.
    if (keep) {
        for (size_t i : moved) {
            if (leftOpen[i])
                kept.moves.push_back(i);
            else
                kept.settledSome = true;
        }
        return Disposition::Keep;
    }
    return count({Settled::Unnamed, Settled::Unsaved, Settled::Replaced}) != 0 ? Disposition::SetAside
                                                                               : Disposition::Remove;
}

} // namespace

// ---- place ----------------------------------------------------------------------------------

void SetIntentRecordPlacingHook(std::function<void()> hook)
{
    PlacingHook() = std::move(hook);
}

void SetReturnCheckedHook(std::function<void(const QString& folder)> hook)
{
    ReturnCheckedHook() = std::move(hook);
}

void SetRecoveryListHook(std::function<void()> hook)
{
    ListHook() = std::move(hook);
}

void SetStoreIntentPlace(TStoreIntentPlace place)
{
    Place() = std::move(place);
}

const TStoreIntentPlace& StoreIntentPlace()
{
    return Place();
}

QString DefaultStoreIntentFolder(const QString& appDir, const QString& dbDir)
{
    QString home = QFileInfo(NativePath(appDir)).canonicalFilePath();
    if (home.isEmpty())
        home = NativePath(appDir);
    const QByteArray id = QCryptographicHash::hash((home + QLatin1Char('\n') + dbDir).toUtf8(),
                                                   QCryptographicHash::Sha1)
                              .toHex()
                              .left(16);
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/store-intent/") + QString::fromLatin1(id);
}

void RegisterStoreRows(const QString& section, TKindRows rows)
{
    KindRows().insert(section, std::move(rows));
}

void RegisterChangingKeyColumns(const QString& table, const QStringList& columns)
{
    ChangingColumns().insert(table.toLower(), columns);
}

TRowHolds RegisteredStoreRows(Connection& conn, const QString& section)
{
    const TKindRows rows = KindRows().value(section);
    return rows ? rows(conn) : TRowHolds();
}

QStringList RegisteredStoreSections()
{
    QStringList sections = KindRows().keys();
    sections.sort();
    return sections;
}

namespace {

// Whether a row of table where column = value for each pair is there.
bool RowFound(Connection& conn, const QString& table, const TKeyPairs& where)
{
    if (!PlainName(table) || where.empty())
        throw Error(QStringLiteral("Invalid store key"));
    Query q(conn);
    q.AddLine(QStringLiteral("select count(*) as n from %1").arg(table));
    for (size_t i = 0; i < where.size(); ++i) {
        const QString& column = where[i].first;
        if (!PlainName(column))
            throw Error(QStringLiteral("Invalid store key"));
        q.AddLine(QStringLiteral("%1 %2 = :k%3").arg(i == 0 ? QStringLiteral(" where") : QStringLiteral(" and"), column).arg(i));
        q.Param(QStringLiteral("k%1").arg(i), where[i].second);
    }
    q.Open();
    const bool found = q.AsInteger(QStringLiteral("n")) > 0;
    q.Close();
    return found;
}

// Writes the record at folder/name again with its header, the moves given (indices into its
// moves, in order), its key and the note of its commit, as the unit writes a record: a new
// hidden file, locked, flushed, then renamed over the old, then the folder flushed. False when
// any step failed (the old record then stays whole).
bool RewriteRecord(const QString& folder, const QString& name, const Record& r, const std::vector<size_t>& moves)
{
    QByteArray text = r.headerLine + '\n';
    for (size_t i : moves)
        text += r.moves[i].line + '\n';
    if (r.hasKey)
        text += r.keyLine + '\n';
    if (r.committed)
        text += r.committedLine + '\n';
    QString fresh;
    const int fd = MakeHeldNewFile(folder, name, fresh);
    if (fd < 0)
        return false;
    const QByteArray target = QFile::encodeName(folder + QLatin1Char('/') + name);
    const bool placed = WriteAll(fd, text) && ::fsync(fd) == 0
        && ::rename(QFile::encodeName(fresh).constData(), target.constData()) == 0;
    if (!placed)
        ::unlink(QFile::encodeName(fresh).constData());
    ::close(fd);
    return placed && SyncFolder(folder);
}

// Why the start cannot write in the records' folder (a file system mounted read-only, a folder
// the user may not change), as the box says it; "" when it can. Such a start could record
// nothing it did: no record's rewrite, no set-aside name, no removal of a finished one.
QString FolderUnwritableText(const QString& folder)
{
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) == 0)
        return QString();
    return errno == EROFS ? QStringLiteral("  읽기 전용으로 연결되어 쓸 수 없는 폴더입니다: %1").arg(folder)
                          : QStringLiteral("  쓸 수 없는 폴더입니다: %1").arg(folder);
}

// Tells of a record the start leaves as it is because it cannot write in the records' folder
// (folderWhy says why), or cannot write the record itself (folderWhy empty: its mode or
// attributes changed since it was made), or cannot even read it (another account's, mode 0600):
// no file of its action is moved, since no move could then be recorded (nor, unread, known), and
// a start that can write it (read it) finishes it. The box names the record once. A record
// another instance holds (a live action) is passed over, as is anything at a record's name but a
// regular file; the record is only read, for its action's name.
void TellUnwritable(const QString& path, const QString& folderWhy, Report& report)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (fd < 0) {
        if ((errno != EACCES && errno != EPERM) || ::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        report.Heading(QStringLiteral("저장 작업: 작업 기록을 읽을 수 없어 정리하지 못했습니다. 파일을 옮기지 않았습니다."),
                       false);
        report.File(QStringLiteral("  읽을 수 없는 작업 기록입니다: %1").arg(path));
        if (!folderWhy.isEmpty())
            report.Note(folderWhy);
        report.Note(QStringLiteral("  이 작업의 파일은 작업 기록을 읽을 수 있는 다음 시작 때 정리합니다."));
        return;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const Record read = Parse(ReadAll(fd));
    ::close(fd);
    const QString title = read.title.isEmpty() ? QStringLiteral("저장 작업") : read.title;
    const QString what = folderWhy.isEmpty() ? QStringLiteral("작업 기록") : QStringLiteral("작업 기록 폴더");
    report.Heading(title + QStringLiteral(": %1에 쓸 수 없어 정리하지 못했습니다. 파일을 옮기지 않았습니다.").arg(what),
                   false);
    if (folderWhy.isEmpty()) {
        report.File(QStringLiteral("  쓸 수 없는 작업 기록입니다: %1").arg(path));
    } else {
        report.File(QStringLiteral("  작업 기록: %1").arg(path));
        report.Note(folderWhy);
    }
    report.Note(QStringLiteral("  이 작업의 파일은 %1에 쓸 수 있는 다음 시작 때 정리합니다.").arg(what));
}

} // namespace

bool StoreKeyFound(Connection& conn, const TStoreKey& key)
{
    return RowFound(conn, key.table, key.where) && (key.with.empty() || RowFound(conn, key.withTable, key.with));
}

QString RecoverStoreActions(Connection& conn)
{
    const QString folder = Place().folder;
    if (folder.isEmpty() || !QDir(folder).exists())
        return QString();
    if (const QString refused = RecordsFolderRefused(folder, kCannotRecover); !refused.isEmpty())
        return refused;
    // Checked before any record is acted on: a start that cannot write there leaves every record
    // and every file as it is, and says so.
    const QString unwritable = FolderUnwritableText(folder);
    if (unwritable.isEmpty())
        RemoveLeftNewFiles(folder);
    const QStringList names = QDir(folder).entryList({QLatin1Char('*') + kRecordSuffix}, QDir::Files, QDir::Name);
    Report report(folder);
    StartPlaces places;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!unwritable.isEmpty()) {
            TellUnwritable(path, unwritable, report);
            continue;
        }
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // A record the start may not write (or read) is left as a folder it cannot write
            // leaves one.
            if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)
                TellUnwritable(path, QString(), report);
            continue;
        }
        // A record another instance of the program holds is a live action, not a left-over; one
        // removed or set aside while we waited for it is finished.
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !StillAt(fd, path)) {
            ::close(fd);
            continue;
        }
        const Record record = Parse(ReadAll(fd));
        // Only a record of the user's that no other account can write (as records are made) is
        // trusted with a folder to put a scan back into that the settings do not name; the
        // folder was open once in an earlier build.
        const bool recordOwn = st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
        Kept kept;
        switch (Finish(conn, record, report, recordOwn, kept)) {
        case Disposition::Remove:
            ::unlink(native.constData());
            SyncFolder(folder);
            break;
        case Disposition::Keep:
            // What this start settled leaves the record: the next one tells and finishes only
            // the rest, each file where this one left it.
            if (kept.settledSome && !RewriteRecord(folder, name, record, kept.moves))
                report.Note(QStringLiteral("  작업 기록을 남겨 두었지만 정리한 파일을 기록에서 지우지 못해 다음 시작 때 "
                                           "다시 보입니다: %1")
                                .arg(path));
            else
                report.Note(QStringLiteral("  작업 기록을 남겨 두었습니다: %1").arg(path));
            if (kept.missing)
                report.Note(QStringLiteral("  찾을 수 없는 파일이 원래 위치나 옮긴 위치에 다시 있으면 다음 시작 때 "
                                           "작업을 마칩니다."));
            break;
        case Disposition::SetAside: {
            // Told once: the clerk still reads it there, and no start shows it again.
            const QString aside = path + kSetAsideSuffix;
            if (RenameNoReplace(path, aside) && SyncFolder(folder))
                report.Note(QStringLiteral("  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: %1").arg(aside));
            else
                report.Note(QStringLiteral("  작업 기록을 따로 두지 못해 다음 시작 때 다시 보입니다: %1").arg(path));
            break;
        }
        }
        ::close(fd);
    }
    return report.Finish();
}

// ---- TIntentRecord --------------------------------------------------------------------------

TIntentRecord::~TIntentRecord()
{
    Keep();
}

bool TIntentRecord::Enabled()
{
    return !Place().folder.isEmpty();
}

void TIntentRecord::Begin(const TStoreAction& action)
{
    static int counter = 0;
    const QString folder = Place().folder;
    if (const QString refused = MakePrivateFolder(folder); !refused.isEmpty())
        throw Error(refused);
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                             .arg(::getpid())
                             .arg(++counter);
    // Made under a hidden name that is no record's, and locked before it gets the record's name:
    // another instance's recovery never finds it unlocked.
    const QString record = folder + QLatin1Char('/') + name + kRecordSuffix;
    fd_ = MakeHeldNewFile(folder, name, path_);
    if (fd_ < 0) {
        Keep();
        throw Error(RecordFailedText(path_));
    }
    QString restore;
    if (Place().folders) {
        try {
            restore = Place().folders(action.section).restore;
        } catch (const std::exception&) {
            restore.clear(); // for the reader of the record only: recovery asks the settings again
        }
    }
    QJsonObject header{{QStringLiteral("record"), kRecordVersion},
                       {QStringLiteral("section"), action.section},
                       {QStringLiteral("title"), action.title},
                       {QStringLiteral("restore"), restore},
                       {QStringLiteral("pid"), qint64(::getpid())},
                       {QStringLiteral("begun"), QDateTime::currentDateTime().toString(Qt::ISODate)}};
    try {
        Append(QJsonDocument(header).toJson(QJsonDocument::Compact));
        if (PlacingHook())
            PlacingHook()();
        if (!RenameNoReplace(path_, record))
            throw Error(RecordFailedText(record));
        path_ = record;
        if (!SyncFolder(folder))
            throw Error(RecordFailedText(folder));
    } catch (...) {
        Drop();
        throw;
    }
    moves_ = 0;
}

TMoveSource MoveSourceOfStat(const struct stat& st)
{
    TMoveSource source;
    if (!S_ISREG(st.st_mode))
        return source;
    source.size = qint64(st.st_size);
    source.known = true;
    source.device = quint64(st.st_dev);
    source.inode = quint64(st.st_ino);
    source.seconds = qint64(st.st_mtim.tv_sec);
    source.nanoseconds = qint64(st.st_mtim.tv_nsec);
    return source;
}

TMoveSource MoveSourceOf(const QString& path)
{
    TMoveSource source;
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return source;
    struct stat st;
    if (::fstat(fd, &st) == 0)
        source = MoveSourceOfStat(st);
    ::close(fd);
    return source;
}

int TIntentRecord::AddMove(const QString& from, const QString& to, const TMoveSource& source)
{
    QJsonObject line{{QStringLiteral("move"), QJsonArray{NativePath(from), NativePath(to)}},
                     {QStringLiteral("size"), source.size}};
    if (source.known)
        line.insert(QStringLiteral("source"), SourceToJson(source));
    if (source.stored >= 0)
        line.insert(QStringLiteral("stored"), source.stored == 1);
    Append(QJsonDocument(line).toJson(QJsonDocument::Compact));
    return moves_++;
}

int TIntentRecord::AddMove(const QString& from, const QString& to, qint64 size)
{
    TMoveSource source;
    source.size = size;
    return AddMove(from, to, source);
}

void TIntentRecord::MoveFailed(int index)
{
    try {
        Append(QJsonDocument(QJsonObject{{QStringLiteral("failed"), index}}).toJson(QJsonDocument::Compact));
    } catch (const std::exception&) {
        // Without the note the file is still found at its source by its size.
    }
}

void TIntentRecord::SetKey(const TStoreKey& key)
{
    QJsonObject k{{QStringLiteral("table"), key.table},
                  {QStringLiteral("where"), PairsToJson(key.where)},
                  {QStringLiteral("found"), key.committedWhenFound}};
    if (!key.undone.empty())
        k.insert(QStringLiteral("undone"), PairsToJson(key.undone));
    if (!key.with.empty())
        k.insert(QStringLiteral("with"), QJsonObject{{QStringLiteral("table"), key.withTable},
                                                     {QStringLiteral("where"), PairsToJson(key.with)}});
    Append(QJsonDocument(QJsonObject{{QStringLiteral("key"), k}}).toJson(QJsonDocument::Compact));
}

void TIntentRecord::MarkCommitted()
{
    if (fd_ < 0)
        return;
    try {
        Append(QJsonDocument(QJsonObject{{QStringLiteral("committed"), true}}).toJson(QJsonDocument::Compact));
    } catch (const std::exception&) {
        // Without the note the start asks the key's rows, as before it.
    }
}

void TIntentRecord::Append(const QByteArray& line)
{
    if (fd_ < 0 || !WriteAll(fd_, line + '\n') || ::fdatasync(fd_) != 0)
        throw Error(RecordFailedText(path_));
}

void TIntentRecord::Drop()
{
    if (fd_ < 0)
        return;
    // Removed while still locked: a recovery that opened it meanwhile finds it gone.
    ::unlink(QFile::encodeName(path_).constData());
    SyncFolder(QFileInfo(path_).path());
    Keep();
}

bool TIntentRecord::SetAside(const std::vector<std::pair<QString, QString>>& folders, const QStringList& places)
{
    if (fd_ < 0)
        return false;
    QJsonArray moved;
    for (const auto& [folder, now] : folders)
        moved.append(QJsonObject{{QStringLiteral("folder"), folder}, {QStringLiteral("now"), now}});
    try {
        Append(QJsonDocument(QJsonObject{{QStringLiteral("aside"),
                                          QJsonObject{{QStringLiteral("folders"), moved},
                                                      {QStringLiteral("places"), QJsonArray::fromStringList(places)}}}})
                   .toJson(QJsonDocument::Compact));
    } catch (const std::exception&) {
        // The box names the places; the record is set aside all the same.
    }
    // Renamed while still locked: a recovery waiting for it finds it gone from its name.
    const QString aside = path_ + kSetAsideSuffix;
    const bool renamed = RenameNoReplace(path_, aside);
    if (renamed) {
        path_ = aside;
        SyncFolder(QFileInfo(path_).path());
    }
    Keep();
    return renamed;
}

void TIntentRecord::Keep()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

QString MoveIntoRestoreFolder(const TFolderHandle& from, const QString& fromName, const QString& name,
                              const QString& restoreFolder, QStringList* kept)
{
    return IntoRestoreFolder(from, fromName, name, restoreFolder, kept);
}

} // namespace rz
