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
#include <QStandardPaths>

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/module.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {

const QString kRecordSuffix = QStringLiteral(".intent");
constexpr int kRecordVersion = 1;
// Names tried in the restore folder before a file is left where it is.
constexpr int kRestoreNameAttempts = 1000;

TStoreIntentPlace& Place()
{
    static TStoreIntentPlace place;
    return place;
}

QString RecordFailedText(const QString& path)
{
    return QStringLiteral("작업 기록을 쓸 수 없습니다! 확인하십시오.\n%1").arg(path);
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

QVariant FromJson(const QJsonValue& v)
{
    if (v.isDouble()) {
        const qint64 n = v.toInteger();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
            return QVariant(int(n));
        return QVariant(qlonglong(n));
    }
    return QVariant(v.toString());
}

// ---- reading a record ---------------------------------------------------------------------

struct RecordMove {
    QString from, to;
    qint64 size = -1;
    bool failed = false;
};

struct Record {
    bool header = false;
    QString section, title, restore;
    std::vector<RecordMove> moves;
    bool hasKey = false;
    TStoreKey key;
};

Record Parse(const QByteArray& data)
{
    Record r;
    // Only whole lines count: a line cut short announced an act that never began.
    const qsizetype end = data.lastIndexOf('\n');
    if (end < 0)
        return r;
    for (const QByteArray& line : data.left(end).split('\n')) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            break;
        const QJsonObject o = doc.object();
        if (o.contains(QStringLiteral("record"))) {
            r.header = true;
            r.section = o.value(QStringLiteral("section")).toString();
            r.title = o.value(QStringLiteral("title")).toString();
            r.restore = o.value(QStringLiteral("restore")).toString();
        } else if (o.contains(QStringLiteral("move"))) {
            const QJsonArray m = o.value(QStringLiteral("move")).toArray();
            RecordMove move;
            move.from = m.at(0).toString();
            move.to = m.at(1).toString();
            move.size = o.value(QStringLiteral("size")).toInteger(-1);
            r.moves.push_back(move);
        } else if (o.contains(QStringLiteral("failed"))) {
            const int i = o.value(QStringLiteral("failed")).toInt(-1);
            if (i >= 0 && i < int(r.moves.size()))
                r.moves[size_t(i)].failed = true;
        } else if (o.contains(QStringLiteral("key"))) {
            const QJsonObject k = o.value(QStringLiteral("key")).toObject();
            r.key.table = k.value(QStringLiteral("table")).toString();
            for (const QJsonValue& pair : k.value(QStringLiteral("where")).toArray()) {
                const QJsonArray p = pair.toArray();
                r.key.where.emplace_back(p.at(0).toString(), FromJson(p.at(1)));
            }
            r.key.committedWhenFound = k.value(QStringLiteral("found")).toBool(true);
            r.hasKey = true;
        }
    }
    return r;
}

// ---- finishing a record -------------------------------------------------------------------

bool SameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 16);
        if (x != fb.read(x.size()))
            return false;
    }
    return true;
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

struct Settled {
    enum Kind { AtPlace, Restored, TwoFiles, Stayed, Missing } kind = AtPlace;
    QString place;  // where the file is now
    QString other;  // the place it could not go to / the second file
};

// Puts the file of one move where it belongs: `to` when the action was committed, else
// `from` (or the restore folder when another file lies there).
Settled Settle(const RecordMove& m, bool committed, const QString& restoreFolder)
{
    const QString target = committed ? m.to : m.from;
    const QString other = committed ? m.from : m.to;
    // The hidden copy of a move across file systems that did not finish: the source is whole.
    const QString copy = MoveCopyName(m.to);
    if (QFileInfo::exists(copy) && FileSizeOf(m.from) == m.size)
        QFile::remove(copy);

    const bool atTarget = FileSizeOf(target) == m.size;
    const bool atOther = FileSizeOf(other) == m.size;
    if (atTarget && atOther) {
        // A move across file systems ended between placing the copy and deleting the source.
        if (SameBytes(target, other)) {
            QFile::remove(other);
            return {Settled::AtPlace, target, QString()};
        }
        return {Settled::TwoFiles, target, other};
    }
    if (atTarget)
        return {Settled::AtPlace, target, QString()};
    if (!atOther)
        return {Settled::Missing, target, other};
    if (MoveFileNoReplace(other, target))
        return {Settled::AtPlace, target, QString()};
    if (!committed && !restoreFolder.isEmpty() && DirExists(restoreFolder)) {
        // The source is taken (or its folder is gone): the kind's restore folder, a free name.
        const QString name = QFileInfo(m.from).fileName();
        for (int n = 1; n <= kRestoreNameAttempts; ++n) {
            const QString place = JoinPath(NativePath(restoreFolder), RestoreCandidate(name, n));
            if (QFileInfo::exists(place))
                continue;
            if (MoveFileNoReplace(other, place))
                return {Settled::Restored, place, target};
            if (!QFileInfo::exists(other))
                break;
        }
    }
    return {Settled::Stayed, other, target};
}

QString Describe(const Settled& s)
{
    switch (s.kind) {
    case Settled::AtPlace:
        return QStringLiteral("  ") + s.place;
    case Settled::Restored:
        return QStringLiteral("  %1 (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: %2)").arg(s.place, s.other);
    case Settled::TwoFiles:
        return QStringLiteral("  %1 (같은 크기의 다른 파일이 있습니다: %2)").arg(s.place, s.other);
    case Settled::Stayed:
        return QStringLiteral("  %1 (옮기지 못했습니다: %2)").arg(s.place, s.other);
    case Settled::Missing:
        return QStringLiteral("  파일을 찾을 수 없습니다: %1 (다음 시작 때 다시 확인합니다)").arg(s.place);
    }
    return QString();
}

// Finishes one record; returns its part of the message ("" when nothing had moved). keep is
// set when the record must stay for the next start.
QString Finish(Connection& conn, const Record& r, bool& keep)
{
    keep = false;
    std::vector<size_t> moved;
    for (size_t i = 0; i < r.moves.size(); ++i)
        if (!r.moves[i].failed && r.moves[i].size >= 0)
            moved.push_back(i);
    if (moved.empty())
        return QString();
    const QString title = r.title.isEmpty() ? QStringLiteral("저장 작업") : r.title;

    bool committed = false;
    if (r.hasKey) {
        try {
            committed = StoreKeyFound(conn, r.key) == r.key.committedWhenFound;
        } catch (const std::exception&) {
            keep = true;
            QStringList lines{title + QStringLiteral(": 저장 여부를 확인할 수 없습니다. 다음 시작 때 다시 "
                                                     "확인합니다. 파일 위치:")};
            for (size_t i : moved)
                lines << QStringLiteral("  ")
                        + (QFileInfo::exists(r.moves[i].to) ? r.moves[i].to : r.moves[i].from);
            return lines.join(QLatin1Char('\n'));
        }
    }

    QStringList lines{title
                      + (committed ? QStringLiteral(": 저장된 작업입니다. 파일은 저장된 위치에 있습니다.")
                                   : QStringLiteral(": 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다."))};
    std::vector<Settled> settled;
    if (committed) {
        // First move first; a file moved on by a later move is settled by that one.
        for (size_t n = 0; n < moved.size(); ++n) {
            bool movedOn = false;
            for (size_t later = n + 1; later < moved.size(); ++later)
                movedOn = movedOn || r.moves[moved[later]].from == r.moves[moved[n]].to;
            if (!movedOn)
                settled.push_back(Settle(r.moves[moved[n]], true, r.restore));
        }
    } else {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            settled.push_back(Settle(r.moves[*it], false, r.restore));
    }
    for (const Settled& s : settled) {
        lines << Describe(s);
        if (s.kind == Settled::Missing)
            keep = true;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// ---- place ----------------------------------------------------------------------------------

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

bool StoreKeyFound(Connection& conn, const TStoreKey& key)
{
    if (!PlainName(key.table) || key.where.empty())
        throw Error(QStringLiteral("Invalid store key"));
    Query q(conn);
    q.AddLine(QStringLiteral("select count(*) as n from %1").arg(key.table));
    for (size_t i = 0; i < key.where.size(); ++i) {
        const QString& column = key.where[i].first;
        if (!PlainName(column))
            throw Error(QStringLiteral("Invalid store key"));
        q.AddLine(QStringLiteral("%1 %2 = :k%3").arg(i == 0 ? QStringLiteral(" where") : QStringLiteral(" and"), column).arg(i));
        q.Param(QStringLiteral("k%1").arg(i), key.where[i].second);
    }
    q.Open();
    const bool found = q.AsInteger(QStringLiteral("n")) > 0;
    q.Close();
    return found;
}

QString RecoverStoreActions(Connection& conn)
{
    const QString folder = Place().folder;
    if (folder.isEmpty() || !QDir(folder).exists())
        return QString();
    const QStringList names = QDir(folder).entryList({QLatin1Char('*') + kRecordSuffix}, QDir::Files, QDir::Name);
    QStringList parts;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray native = QFile::encodeName(path);
        const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A record another instance of the program holds is a live action, not a left-over; one
        // removed while we waited for it is finished.
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        const Record record = Parse(ReadAll(fd));
        bool keep = false;
        const QString text = Finish(conn, record, keep);
        if (!keep) {
            ::unlink(native.constData());
            SyncFolder(folder);
        }
        ::close(fd);
        if (!text.isEmpty())
            parts << text;
    }
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n")
        + parts.join(QStringLiteral("\n\n"));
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
    if (!QDir().mkpath(folder))
        throw Error(RecordFailedText(folder));
    path_ = QStringLiteral("%1/%2-%3-%4%5")
                .arg(folder)
                .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                .arg(::getpid())
                .arg(++counter)
                .arg(kRecordSuffix);
    const QByteArray native = QFile::encodeName(path_);
    fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) {
        Keep();
        throw Error(RecordFailedText(path_));
    }
    QString restore;
    if (Place().restoreFolder) {
        try {
            restore = Place().restoreFolder(action.section);
        } catch (const std::exception&) {
            restore.clear(); // a file that cannot go back then stays where it is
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
        if (!SyncFolder(folder))
            throw Error(RecordFailedText(folder));
    } catch (...) {
        Drop();
        throw;
    }
    moves_ = 0;
}

int TIntentRecord::AddMove(const QString& from, const QString& to, qint64 size)
{
    const QJsonObject line{{QStringLiteral("move"), QJsonArray{NativePath(from), NativePath(to)}},
                           {QStringLiteral("size"), size}};
    Append(QJsonDocument(line).toJson(QJsonDocument::Compact));
    return moves_++;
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
    QJsonArray where;
    for (const auto& [column, value] : key.where)
        where.append(QJsonArray{column, ToJson(value)});
    const QJsonObject k{{QStringLiteral("table"), key.table},
                        {QStringLiteral("where"), where},
                        {QStringLiteral("found"), key.committedWhenFound}};
    Append(QJsonDocument(QJsonObject{{QStringLiteral("key"), k}}).toJson(QJsonDocument::Compact));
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

void TIntentRecord::Keep()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace rz
