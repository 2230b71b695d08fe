#include "core/imagestore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <map>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/module.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace rz {

namespace {

// Failed moves with no file at the target before the search gives up.
constexpr int kUnexplainedMoveFailures = 3;

std::function<void(int)>& SleepFunction()
{
    static std::function<void(int)> sleep;
    return sleep;
}

const TStoreHooks*& Hooks()
{
    static const TStoreHooks* hooks = nullptr;
    return hooks;
}

void Step(TStoreStep step, int n)
{
    if (Hooks() && Hooks()->step)
        Hooks()->step(step, n);
}

void PauseFor(int ms)
{
    if (SleepFunction())
        SleepFunction()(ms);
    else
        QThread::msleep(ms);
}

void Pause()
{
    PauseFor(kStoreNamePauseMs);
}

// Pause after the n-th conflicting run of an action.
constexpr int kStoreConflictPauseMs = 20;

QString MoveFailedText(const QString& from, const QString& to)
{
    return QStringLiteral("파일을 옮길 수 없습니다! 확인하십시오.\n%1\n→ %2")
        .arg(NativePath(from), NativePath(to));
}

// A FIFO, socket, device, folder or link at a scan's name is no scan: refused before its record
// line (the size the line records would be asked of it) and before any move.
QString NotRegularText(const QString& from)
{
    return QStringLiteral("옮길 파일이 일반 파일이 아닙니다! 확인하십시오.\n%1").arg(NativePath(from));
}

// A scan that a row of a kind names as its stored file (the scanning folder lies in that kind's
// store): taking it would leave the row naming a file that is gone.
QString StoredScanText(const QString& from)
{
    return QStringLiteral("이미 등록된 서류입니다! 확인하십시오.\n%1").arg(NativePath(from));
}

// The line that names where what replaced a file stands (kept: one place or several).
QString LeftAsideLine(const QString& kept)
{
    return QStringLiteral("바뀐 것은 옮긴 위치에 남아 있습니다: %1").arg(kept);
}

// The file checked at from was replaced (by a link, a FIFO or another file) before its move
// took it: nothing of it is stored. kept: where what the move took instead stands, when it
// could not be put back ("" when it was).
QString ReplacedText(const QString& from, const QString& kept)
{
    QString text = QStringLiteral("옮길 파일이 확인한 뒤에 다른 것으로 바뀌어 옮기지 않았습니다! 확인하십시오.\n%1")
                       .arg(NativePath(from));
    if (!kept.isEmpty())
        text += QLatin1Char('\n') + LeftAsideLine(NativePath(kept));
    return text;
}

// Across file systems the file was written to while it was copied, or after, before its source
// went (a scan the scanner is still writing, or one written anew): the copy is gone and the file
// stays as it is.
QString ChangedText(const QString& from)
{
    return QStringLiteral("옮길 파일이 복사하는 동안 바뀌어 옮기지 않았습니다! 아직 쓰고 있는 파일일 수 "
                          "있습니다. 확인하십시오.\n%1")
        .arg(NativePath(from));
}

// Across file systems another program holds the file open for writing (a scanner between two
// bands, a scanning program that keeps its output open), or opened it so while it was copied or
// before its source went: nothing of it is stored and it stays as it is, so the bytes that
// program writes next reach the file at its name.
QString WritingText(const QString& from)
{
    return QStringLiteral("옮길 파일을 다른 프로그램이 아직 쓰고 있어 옮기지 않았습니다! 쓰기를 마친 뒤에 다시 "
                          "실행하십시오.\n%1")
        .arg(NativePath(from));
}

// The name of from in its folder.
QByteArray NameOf(const QString& from)
{
    const QString native = QDir::cleanPath(NativePath(from));
    return QFile::encodeName(native.mid(native.lastIndexOf(QLatin1Char('/')) + 1));
}

// The file a move takes, as it stands in the folder held (one call, no link followed: a link at
// the name is no scan, wherever it leads, as the start reads the source too): size -1 (not
// known) when no regular file is there; present tells whether anything is.
TMoveSource SourceIn(int folder, const QString& from, bool& present)
{
    struct stat st;
    present = folder >= 0 && ::fstatat(folder, NameOf(from).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return present ? MoveSourceOfStat(st) : TMoveSource();
}

// The identity a move confirms its file by: the one the record line holds.
TFileIdentity IdentityOf(const TMoveSource& source)
{
    return {source.device, source.inode};
}

// A folder as the clerk knows it: the store's, or the kind's restore folder (a take-out's).
QString FolderWord(bool restore)
{
    return restore ? QStringLiteral("복구 폴더") : QStringLiteral("저장 폴더");
}

// A folder the action moved files into was renamed away by another process (or moved
// elsewhere with a link left at its name) while the action ran: its rows would name files that
// are not there, or lie outside the store.
QString FolderMovedText(const QString& folder, const QString& now, bool restore = false)
{
    QString text = QStringLiteral("작업 도중에 %1가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n%2")
                       .arg(FolderWord(restore), folder);
    if (!now.isEmpty())
        text += QStringLiteral("\n→ %1").arg(now);
    return text;
}

// The clerk's folder the action took scans from was renamed away (or swapped for a link to
// another folder) while the action ran: a later scan would be taken from elsewhere, or an undone
// one put where the clerk does not look.
QString ScanFolderMovedText(const QString& folder, const QString& now)
{
    QString text = QStringLiteral("작업 도중에 등록할 파일의 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n%1")
                       .arg(folder);
    if (!now.isEmpty())
        text += QStringLiteral("\n→ %1").arg(now);
    return text;
}

// The box of an action that names its files: the cause's lines, then one line for each file,
// shown as the start's box shows them (a screenful, the whole in a list the box names), and the
// tail last whatever the length.
QString BoxText(const QString& cause, const QStringList& files, const QString& tail = QString())
{
    if (files.isEmpty())
        return tail.isEmpty() ? cause : cause + QLatin1Char('\n') + tail;
    TListedMessage message(StoreIntentPlace().folder, kActionListPrefix);
    for (const QString& line : cause.split(QLatin1Char('\n')))
        message.Add(line, false);
    for (const QString& file : files)
        message.Add(file, true);
    return message.Finish(tail);
}

// The rows are committed, but a folder that took the action's files was moved away (or swapped
// for a link out of the store) just before the COMMIT: the save stands, and the clerk is told
// where the folder and each file went. restore: the folders are the kind's restore folder.
QString SavedFolderMovedText(const std::vector<std::pair<QString, QString>>& moved, const QStringList& places,
                             bool restore, const QString& tail)
{
    QString text = QStringLiteral("저장했지만 작업 도중에 %1가 다른 곳으로 옮겨졌습니다! 확인하십시오.").arg(FolderWord(restore));
    for (const auto& [folder, now] : moved)
        text += QLatin1Char('\n') + folder + QStringLiteral("\n→ ")
            + (now.isEmpty() ? QStringLiteral("옮겨 간 곳을 알 수 없습니다") : now);
    text += QLatin1Char('\n') + QStringLiteral("파일 위치:");
    return BoxText(text, places, tail);
}

// The kind's restore folder, which takes a scan that cannot go back ("" when none is set).
QString RestoreFolderOf(const QString& section)
{
    const TStoreIntentPlace& place = StoreIntentPlace();
    if (section.isEmpty() || !place.folders)
        return QString();
    try {
        return place.folders(section).restore;
    } catch (const std::exception&) {
        return QString(); // settings that cannot be read name no restore folder
    }
}

// Where the undo of one move left its file.
struct Undone {
    enum Kind {
        Back,      // at the place it was taken from
        Restored,  // a scan in the kind's restore folder, as it could not go back (why)
        Elsewhere, // in the folder it was taken from, which was moved away meanwhile
        Stayed     // still where the action put it
    } kind;
    QString place = {};
    QString why = {};
};

// A scan goes back into the clerk's folder the action took it from, held since (`held`, standing
// at `heldAt` when the scan was taken): moved into the folder held while it still stands there,
// and found still there after the move. A folder renamed away or swapped for a link since sends
// the scan into the kind's restore folder instead (without one, into the folder held wherever it
// went, beside the clerk's other scans): the folder or link now at its name never gets it.
// Without a folder held, the folder is opened level by level without links, as the start puts a
// scan back: one reached through a link sends the scan to the restore folder. A folder that is
// gone or a name taken meanwhile keeps the file where it is, for the start to finish. kept gets
// where the moves left something under a private name.
Undone ReturnScan(const TFolderHandle& from, const QString& name, const QString& source, const QString& restoreFolder,
                  const TFolderHandle* held, const QString& heldAt, QStringList& kept)
{
    const QString path = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
    const QString folder = QFileInfo(path).path();
    const QString sourceName = QFileInfo(path).fileName();
    const auto move = [&kept](const TFolderHandle& src, const QString& srcName, const TFolderHandle& dst,
                              const QString& dstName) { return MoveFileNoReplaceAt(src, srcName, dst, dstName, &kept); };
    const auto intoRestore = [&](const TFolderHandle& folder, const QString& fromName) {
        return MoveIntoRestoreFolder(folder, fromName, sourceName, restoreFolder, &kept);
    };
    if (held && held->ok()) {
        if (FolderStandsAt(*held, heldAt)) {
            if (!move(from, name, *held, sourceName))
                return {Undone::Stayed};
            if (FolderStandsAt(*held, heldAt))
                return {Undone::Back, path};
            const QString place = intoRestore(*held, sourceName);
            if (!place.isEmpty())
                return {Undone::Restored, place, QStringLiteral("원래 폴더가 그 사이에 옮겨져")};
            return {Undone::Elsewhere, JoinPath(FolderPathNow(*held), sourceName)};
        }
        const QString why = QFileInfo(folder).isSymLink() ? QStringLiteral("원래 폴더가 링크를 거치는 곳이어서")
                                                          : QStringLiteral("원래 폴더가 그 사이에 옮겨져");
        const QString place = intoRestore(from, name);
        if (!place.isEmpty())
            return {Undone::Restored, place, why};
        if (move(from, name, *held, sourceName))
            return {Undone::Elsewhere, JoinPath(FolderPathNow(*held), sourceName)};
        return {Undone::Stayed};
    }
    const TFolderHandle back = OpenFolderWithoutLinks(folder);
    if (back.ok()) {
        if (!move(from, name, back, sourceName))
            return {Undone::Stayed};
        if (FolderStillAt(back, folder))
            return {Undone::Back, path};
        const QString place = intoRestore(back, sourceName);
        if (!place.isEmpty())
            return {Undone::Restored, place, QStringLiteral("원래 폴더가 그 사이에 옮겨져")};
        return {Undone::Elsewhere, JoinPath(FolderPathNow(back), sourceName)};
    }
    // A folder there only through a link.
    if (!QFileInfo(folder).isDir())
        return {Undone::Stayed};
    const QString place = intoRestore(from, name);
    if (!place.isEmpty())
        return {Undone::Restored, place, QStringLiteral("원래 폴더가 링크를 거치는 곳이어서")};
    return {Undone::Stayed};
}

// Where a file of the folder held stands now: `named` while the folder stands at `resolved`.
QString PlaceInHeld(const TFolderHandle& folder, const QString& resolved, const QString& named)
{
    const QString now = FolderPathNow(folder);
    return now.isEmpty() || now == resolved ? named : JoinPath(now, QFileInfo(named).fileName());
}

// Why a move of the file checked was not made; kept: where what the move took off the source's
// name stands when it could not go back (across file systems), "" when it did. A move made with
// `kept` told (the file checked moved as its only copy, another file put at its name after the
// copy left under the private name) is told as the replacement it is, and where that file
// stands.
QString MoveNotMadeText(TCheckedMove moved, const QString& from, const QString& to, const QString& kept)
{
    switch (moved) {
    case TCheckedMove::Replaced:
        return ReplacedText(from, QString());
    case TCheckedMove::Kept:
    case TCheckedMove::Moved:
        return ReplacedText(from, kept.isEmpty() ? to : kept);
    default: {
        // The file could not go back to its name: where it stands instead.
        const QString stands =
            kept.isEmpty() ? QString() : QStringLiteral("\n파일은 다음 위치에 남아 있습니다: %1").arg(NativePath(kept));
        const QString cause = moved == TCheckedMove::Changed ? ChangedText(from)
            : moved == TCheckedMove::Writing                 ? WritingText(from)
                                                             : MoveFailedText(from, to);
        return cause + stands;
    }
    }
}

QString NoFreeNameText(const QString& root, const QString& folder)
{
    return QStringLiteral("빈 파일 이름을 찾을 수 없습니다! 확인하십시오.\n%1")
        .arg(StoreFile(root, folder));
}

// A level as Windows reads it: trailing blanks dropped (".. " climbs as ".." does).
QString BareLevel(QString level)
{
    while (level.endsWith(QLatin1Char(' ')))
        level.chop(1);
    return level;
}

bool NameTaken(const QString& root, const QString& folder, const QString& name,
               const TRowHolds& holds)
{
    // A link standing there (even one leading nowhere) takes the name as a file does.
    return AnythingAt(StoreFile(root, folder + name)) || (holds && holds(folder, name));
}

} // namespace

QString StoreErrorText(const std::exception& e)
{
    if (auto* err = dynamic_cast<const Error*>(&e))
        return err->message();
    return QString::fromLocal8Bit(e.what());
}

void SetStoreSleep(std::function<void(int ms)> sleep)
{
    SleepFunction() = std::move(sleep);
}

void SetStoreHooks(const TStoreHooks* hooks)
{
    Hooks() = hooks;
}

TRowHolds RowHoldsIn(Query& q, const TStoreTable& t)
{
    // Table and column names are the caller's fixed texts; the values are bound.
    const QString sql = QStringLiteral("select count(*) as n from %1 where %2 = :aa and %3 = :bb")
                            .arg(t.table, t.folderColumn, t.nameColumn);
    return [&q, sql](const QString& folder, const QString& name) {
        q.Close();
        q.Clear();
        q.AddLine(sql);
        q.Param(QStringLiteral("aa"), folder);
        q.Param(QStringLiteral("bb"), name);
        q.Open();
        const bool held = q.AsInteger(QStringLiteral("n")) > 0;
        q.Close();
        return held;
    };
}

TRowHolds RowHoldsIn(Connection& conn, const TStoreTable& table)
{
    const auto q = std::make_shared<Query>(conn);
    const TRowHolds holds = RowHoldsIn(*q, table);
    return [q, holds](const QString& folder, const QString& name) { return holds(folder, name); };
}

QString StoreFile(const QString& root, const QString& relative)
{
    return NativePath(root + relative);
}

bool StoreFolderInside(const QString& folder)
{
    if (folder.startsWith(QLatin1Char('\\')) || folder.startsWith(QLatin1Char('/')) || folder.contains(QLatin1Char(':')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& level : folder.split(separators, Qt::SkipEmptyParts)) {
        if (BareLevel(level) == QLatin1String(".."))
            return false;
    }
    return true;
}

bool StoredPlaceInside(const QString& root, const QString& folder, const QString& name)
{
    if (!StoreFolderInside(folder))
        return false;
    const QString bare = BareLevel(name);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String("..")
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return false;
    // The same place as the file calls will see it, drive letters mapped.
    const QString rootPath = QDir::cleanPath(NativePath(root));
    const QString filePath = QDir::cleanPath(NativePath(root + folder + name));
    if (rootPath.isEmpty()) {
        if (filePath.startsWith(QLatin1Char('/')) || filePath.startsWith(QLatin1String("../"))
            || filePath == QLatin1String(".."))
            return false;
    } else if (PathBelow(filePath, rootPath).isEmpty()) {
        return false;
    }
    return PlaceResolvesBelow(rootPath.isEmpty() ? QStringLiteral(".") : rootPath, filePath);
}

bool PlaceResolvesBelow(const QString& root, const QString& path)
{
    // A folder of the store that is a link, or a stored name that is one, leads wherever the
    // link points: the place counts where the file calls will end, every link followed.
    // Outside an action, root and path share the levels they have in common.
    std::optional<TPlaceChecks> own;
    if (!TPlaceChecks::Current())
        own.emplace();
    const QString resolvedRoot = ResolvedPlace(root);
    const QString resolved = ResolvedPlace(path);
    return !resolvedRoot.isEmpty() && !resolved.isEmpty() && !PathBelow(resolved, resolvedRoot).isEmpty();
}

QString StoredPlaceRefusedText(const QString& folder, const QString& name)
{
    return QStringLiteral("저장된 파일의 위치가 올바르지 않습니다! 확인하십시오.\n%1%2").arg(folder, name);
}

QString StoredFilePath(const QString& root, const QString& folder, const QString& name)
{
    if (!StoredPlaceInside(root, folder, name))
        throw Error(StoredPlaceRefusedText(folder, name));
    return StoreFile(root, folder + name);
}

QString StoredFilePath(const QString& root, const QString& relative)
{
    const qsizetype cut = std::max(relative.lastIndexOf(QLatin1Char('\\')), relative.lastIndexOf(QLatin1Char('/')));
    return StoredFilePath(root, relative.left(cut + 1), relative.mid(cut + 1));
}

QString StoredFileText(const QString& root, const QString& relative)
{
    StoredFilePath(root, relative);
    return root + relative;
}

QString StoreFolderRefusedText(const QString& folder)
{
    return QStringLiteral("저장 폴더가 올바르지 않습니다! 확인하십시오.\n%1").arg(folder);
}

void MakeStoreFolder(const QString& root, const QString& folder)
{
    if (!StoreFolderInside(folder))
        throw Error(StoreFolderRefusedText(folder));
    std::optional<TPlaceChecks> own;
    if (!TPlaceChecks::Current())
        own.emplace();
    TPlaceChecks& checks = *TPlaceChecks::Current();
    const QStringList levels = folder.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& level : levels) {
        sofar += level + QLatin1Char('\\');
        const QString native = StoreFile(root, sofar);
        // A level this action has made sure of is not checked again for every page.
        if (checks.KnownFolder(native))
            continue;
        // A level that is a link out of the store would have the next level made, and the
        // scans put, outside it.
        if (!PlaceResolvesBelow(root, native))
            throw Error(StoreFolderRefusedText(folder));
        if (!DirExists(native)) {
            // One level only: a store root that is missing (an unmounted share, a moved
            // folder) is never made anew on the local disk, where the scans would be hidden
            // from every other client and from this one once the share is back.
            QDir().mkdir(native);
            if (!DirExists(native))
                throw Error(QStringLiteral("Unable to create directory %1").arg(native));
        }
        checks.AddKnownFolder(native);
    }
}

bool StoreRelative(const QString& root, const QString& file, QString& folder, QString& name)
{
    // Both as they resolve, every link followed (the root and a scanning folder once per action
    // or list); a file that is not there is no stored file.
    std::optional<TPlaceChecks> own;
    if (!TPlaceChecks::Current())
        own.emplace();
    const QString rootPath = ResolvedPlace(root);
    const QString filePath = ResolvedPlace(file);
    return !rootPath.isEmpty() && !filePath.isEmpty() && QFileInfo::exists(filePath)
        && StoreRelativeOf(rootPath, filePath, folder, name);
}

QString PathBelow(const QString& path, const QString& root)
{
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

bool StoreRelativeOf(const QString& rootPath, const QString& filePath, QString& folder, QString& name)
{
    const QString relative = PathBelow(filePath, rootPath);
    if (relative.isEmpty())
        return false;
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    name = relative.mid(slash + 1);
    folder = slash < 0 ? QString() : relative.left(slash + 1);
    folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return true;
}

bool StoredFileHeld(const QString& root, const QString& file, const TRowHolds& holds)
{
    QString folder, name;
    return StoreRelative(root, file, folder, name) && holds && holds(folder, name);
}

// ---------------------------------------------------------------------------------------
// TStoreUnit

TStoreUnit::TStoreUnit(Connection& conn, const TStoreAction& action) : conn_(conn), action_(action)
{
    try {
        conn_.Begin();
    } catch (const Error& e) {
        // Nothing has happened yet: a lock the engine could not get is a conflict to retry.
        if (IsStoreConflict(e.message()))
            throw TStoreConflict(e.message());
        throw;
    }
}

TStoreUnit::~TStoreUnit()
{
    if (state_ == State::Open)
        Undo();
}

QString TStoreUnit::FreeName(const QString& root, const QString& folder, const QString& first,
                             const TNextName& next, const TRowHolds& holds)
{
    QString name = first;
    for (int attempt = 0; attempt < kStoreNameAttempts; ++attempt) {
        if (!NameTaken(root, folder, name, holds))
            return name;
        name = next(name);
    }
    throw Error(NoFreeNameText(root, folder));
}

void TStoreUnit::Exec(Query& q, int expectedRows, const std::function<void(Query&)>& statement,
                      const QString& notFoundText)
{
    if (state_ != State::Open)
        throw Error(QStringLiteral("The store action has already ended"));
    try {
        if (Hooks() && Hooks()->beforeExec)
            Hooks()->beforeExec();
        statement(q);
    } catch (const std::exception& e) {
        Fail(StoreErrorText(e));
    }
    const int rows = q.RowsAffected();
    if (rows != expectedRows) {
        Fail(!notFoundText.isEmpty()
                 ? notFoundText
                 : QStringLiteral("저장되지 않았습니다! 다시 검색하십시오. (%1건 중 %2건 반영)")
                       .arg(expectedRows)
                       .arg(rows));
    }
    Step(TStoreStep::Executed, ++execs_);
}

int TStoreUnit::Announce(const QString& from, const QString& to, bool storedSource, const TMoveSource& described)
{
    if (!TIntentRecord::Enabled())
        return -1;
    try {
        if (!record_.Open()) {
            record_.Begin(action_);
            Step(TStoreStep::Recorded, 1);
        }
        TMoveSource source = described;
        source.stored = storedSource ? 1 : 0;
        return record_.AddMove(from, to, source);
    } catch (const std::exception& e) {
        Fail(StoreErrorText(e));
    }
}

void TStoreUnit::AfterMove(const QString& from, const QString& to, const QString& fromRoot,
                           const QString& toRoot, const QString& heldFrom)
{
    // The folder the file went into, as the move resolved and opened it (no call: the checks
    // know it): the file is in it wherever it stands later.
    QString held;
    if (!toRoot.isEmpty()) {
        const QString folder = checks_.Resolved(QFileInfo(QDir::cleanPath(NativePath(to))).path());
        if (checks_.IsOpen(folder)) {
            held = folder;
            if (!folders_.contains(folder))
                folders_ << folder;
        }
    }
    moves_.push_back({NativePath(from), NativePath(to), fromRoot, toRoot, held, heldFrom});
    Step(TStoreStep::Moved, int(moves_.size()));
}

QString TStoreUnit::MovedFolderText() const
{
    for (const QString& folder : folders_)
        if (!checks_.StillAt(folder))
            return FolderMovedText(folder, checks_.PlaceNow(folder), IntoRestore(folder));
    return QString();
}

bool TStoreUnit::IntoRestore(const QString& folder) const
{
    return std::any_of(moves_.begin(), moves_.end(), [&folder](const MoveMade& m) {
        return m.held == folder && !m.fromRoot.isEmpty() && m.toRoot != m.fromRoot;
    });
}

QString TStoreUnit::SourceMovedText(bool atCommit) const
{
    for (const SourceFolder& source : sources_) {
        // A folder files also went into is confirmed as such.
        if (folders_.contains(source.resolved) || checks_.StillAt(source.resolved))
            continue;
        if (atCommit && checks_.HeldEmpty(source.resolved))
            continue;
        const QString now = checks_.PlaceNow(source.resolved);
        return source.stored ? FolderMovedText(source.resolved, now) : ScanFolderMovedText(source.resolved, now);
    }
    return QString();
}

void TStoreUnit::ConfirmFolders()
{
    // Before the next file goes in: a long action stops at the next page after its folder went.
    QString moved = MovedFolderText();
    // Nor is the next file taken from a folder that is no longer where the action found it.
    if (moved.isEmpty())
        moved = SourceMovedText(false);
    if (!moved.isEmpty())
        Fail(moved);
}

TStoreUnit::HeldSource TStoreUnit::HoldSource(const QString& from, const QString& fromRoot)
{
    HeldSource source;
    source.fd = HeldFolderOf(from, fromRoot, source.resolved);
    if (source.fd < 0)
        return {};
    auto held = std::find_if(sources_.begin(), sources_.end(), [&](const SourceFolder& s) { return s.resolved == source.resolved; });
    if (held == sources_.end())
        held = sources_.insert(sources_.end(), {source.resolved, !fromRoot.isEmpty()});
    if (!fromRoot.isEmpty())
        return source;
    // A scan: the folder as held now (a link put at its name before the first scan, or before a
    // retry's, leads here) may lie in a kind's store, where a row may name the file.
    try {
        // Each scan once: the rows of every store that holds the folder.
        const auto ask = [&held](const QString& file) {
            const QString name = QFileInfo(QDir::cleanPath(NativePath(file))).fileName();
            if (held->asked.contains(name))
                return;
            held->asked << name;
            for (const HoldingStore& store : held->stores)
                if (store.holds(store.folder, name))
                    throw Error(StoredScanText(file));
        };
        if (!held->known) {
            held->stores = StoresHolding(source.resolved);
            held->known = true;
            // The folder's first scan: every scan the action will take from it, in its order.
            const QString folder = QFileInfo(QDir::cleanPath(NativePath(from))).path();
            if (!held->stores.empty())
                for (const QString& listed : std::as_const(scans_))
                    if (QFileInfo(QDir::cleanPath(NativePath(listed))).path() == folder)
                        ask(listed);
        }
        if (!held->stores.empty())
            ask(from);
    } catch (const std::exception& e) {
        Fail(StoreErrorText(e));
    }
    return source;
}

std::vector<TStoreUnit::HoldingStore> TStoreUnit::StoresHolding(const QString& resolved)
{
    std::vector<HoldingStore> stores;
    const TStoreIntentPlace& place = StoreIntentPlace();
    if (!place.folders)
        return stores;
    // The settings read once for every kind; each root resolved once an action (the action's own
    // root, resolved by its checks already, costs nothing), as it resolves now: a link re-pointed
    // since an earlier action is followed where it leads today.
    const QStringList sections = RegisteredStoreSections();
    if (sections.isEmpty())
        return stores;
    QHash<QString, QString> roots;
    if (place.stores)
        roots = place.stores(sections);
    else
        for (const QString& section : sections)
            roots.insert(section, place.folders(section).store);
    for (const QString& section : sections) {
        const QString root = roots.value(section);
        const QString rootPlace = root.isEmpty() ? QString() : checks_.Resolved(NativePath(root));
        if (rootPlace.isEmpty())
            continue;
        QString folder;
        if (resolved != rootPlace) {
            folder = PathBelow(resolved, rootPlace);
            if (folder.isEmpty())
                continue;
            folder = folder.replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('\\');
        }
        // No query until a scan is asked for.
        if (TRowHolds holds = RegisteredStoreRows(conn_, section))
            stores.push_back({std::move(holds), folder});
    }
    return stores;
}

void TStoreUnit::SyncMoved() const
{
    // Each folder as the action holds it: the entries of the folders the files really left and
    // reached, wherever a name leads now.
    QSet<QString> held, named;
    for (const MoveMade& m : moves_) {
        for (const auto& [place, path] : {std::pair{m.heldFrom, m.from}, std::pair{m.held, m.to}}) {
            if (!place.isEmpty() && checks_.IsOpen(place))
                held << place;
            else
                named << QFileInfo(path).path();
        }
    }
    for (const QString& f : std::as_const(held))
        checks_.SyncHeld(f);
    for (const QString& f : std::as_const(named))
        SyncFolder(f);
}

void TStoreUnit::Move(const QString& from, const QString& to, const QString& fromRoot,
                      const QString& toRoot)
{
    if (state_ != State::Open)
        throw Error(QStringLiteral("The store action has already ended"));
    ConfirmFolders();
    const HeldSource held = HoldSource(from, fromRoot);
    bool present = false;
    const TMoveSource source = SourceIn(held.fd, from, present);
    if (present && !source.known)
        Fail(NotRegularText(from));
    const int index = Announce(from, to, !fromRoot.isEmpty(), source);
    if (Hooks() && Hooks()->beforeMove)
        Hooks()->beforeMove(from, to);
    QString kept;
    const TCheckedMove moved = MoveFileNoReplaceHeld(from, fromRoot, to, toRoot, IdentityOf(source), &kept);
    if (moved != TCheckedMove::Moved) {
        if (index >= 0)
            record_.MoveFailed(index);
        Fail(MoveNotMadeText(moved, from, to, kept));
    }
    AfterMove(from, to, fromRoot, toRoot, held.resolved);
    FailWhereLeft(from, to, kept);
}

void TStoreUnit::FailWhereLeft(const QString& from, const QString& to, const QString& kept)
{
    // The file checked was moved, its copy the only one left of it; another file put at its name
    // after the copy could not go back there and stands under the private name. The move counts
    // as made (the undo takes the file back as any other), and the action fails naming that
    // place: nothing is told done while a file stands where no one looks.
    if (!kept.isEmpty())
        Fail(MoveNotMadeText(TCheckedMove::Moved, from, to, kept));
}

QString TStoreUnit::MoveToFreeName(const QString& from, const QString& root, const QString& folder,
                                   const QString& first, const TNextName& next,
                                   const TRowHolds& holds, const QString& fromRoot)
{
    if (state_ != State::Open)
        throw Error(QStringLiteral("The store action has already ended"));
    ConfirmFolders();
    if (!StoreFolderInside(folder) || (!folder.isEmpty() && !PlaceResolvesBelow(root, StoreFile(root, folder))))
        Fail(StoreFolderRefusedText(folder));
    const HeldSource held = HoldSource(from, fromRoot);
    bool present = false;
    TMoveSource source = SourceIn(held.fd, from, present);
    if (present && !source.known)
        Fail(NotRegularText(from));
    QString name = first;
    int unexplained = 0;
    bool retry = false;
    for (int attempt = 0; attempt < kStoreNameAttempts; ++attempt) {
        if (attempt > 0)
            Pause();
        bool taken = false;
        try {
            taken = NameTaken(root, folder, name, holds);
        } catch (const std::exception& e) {
            Fail(StoreErrorText(e));
        }
        if (!taken) {
            const QString target = StoreFile(root, folder + name);
            // A retry takes the file as it stands now, after the pause and the name's look: its
            // line and the move's confirmation hold that file, not the one the last try saw.
            if (std::exchange(retry, false)) {
                source = SourceIn(held.fd, from, present);
                if (present && !source.known)
                    Fail(NotRegularText(from));
            }
            const int index = Announce(from, target, !fromRoot.isEmpty(), source);
            if (Hooks() && Hooks()->beforeMove)
                Hooks()->beforeMove(from, target);
            QString kept;
            const TCheckedMove moved = MoveFileNoReplaceHeld(from, fromRoot, target, root, IdentityOf(source), &kept);
            if (moved == TCheckedMove::Moved) {
                AfterMove(from, target, fromRoot, root, held.resolved);
                FailWhereLeft(from, target, kept);
                return name;
            }
            if (index >= 0)
                record_.MoveFailed(index);
            if (moved != TCheckedMove::Failed || !kept.isEmpty())
                Fail(MoveNotMadeText(moved, from, target, kept));
            // A source gone ends the search; one still there is taken again at the next free name.
            SourceIn(held.fd, from, present);
            if (!present)
                Fail(MoveFailedText(from, target));
            retry = true;
            // A failed move counts the name as taken (another client between the test and the
            // move). When no file appeared there, the failure is the folder's or the disk's:
            // a few such failures end the search instead of walking the whole bound.
            if (!FileExists(target) && ++unexplained >= kUnexplainedMoveFailures)
                Fail(MoveFailedText(from, target));
        }
        name = next(name);
    }
    Fail(NoFreeNameText(root, folder));
}

void TStoreUnit::Commit(const TStoreKey& key)
{
    if (state_ != State::Open)
        throw Error(QStringLiteral("The store action has already ended"));
    CommitWith([this, &key] {
        return StoreKeyFound(conn_, key) == key.committedWhenFound ? TStoreOutcome::Written
                                                                  : TStoreOutcome::NotWritten;
    }, &key);
}

void TStoreUnit::Commit(const TStoreReread& reread)
{
    if (state_ != State::Open)
        throw Error(QStringLiteral("The store action has already ended"));
    if (!moves_.empty())
        Fail(QStringLiteral("A store action that moved files commits with its key"));
    CommitWith(reread, nullptr);
}

void TStoreUnit::CommitWith(const TStoreReread& reread, const TStoreKey* key)
{
    try {
        if (Hooks() && Hooks()->beforeCommit)
            Hooks()->beforeCommit();
        // Every folder that took a file still stands at the name the rows give it.
        if (const QString moved = MovedFolderText(); !moved.isEmpty())
            throw Error(moved);
        // Nor has a folder files were taken from gone elsewhere with files in it.
        if (const QString moved = SourceMovedText(true); !moved.isEmpty())
            throw Error(moved);
        if (record_.Open() && key) {
            // The moves reach the disk before a commit can name their files, and the record
            // learns how to tell whether the commit happened.
            SyncMoved();
            record_.SetKey(*key);
            Step(TStoreStep::Keyed, 1);
        }
    } catch (const std::exception& e) {
        Fail(StoreErrorText(e));
    }
    try {
        conn_.Commit();
        if (Hooks() && Hooks()->afterCommit)
            Hooks()->afterCommit();
        Step(TStoreStep::Committed, 1);
        // Once the record says so, what other clients do to the rows later cannot make the
        // next start take this action for one that was not saved.
        record_.MarkCommitted();
        Step(TStoreStep::Marked, 1);
        state_ = State::Committed;
    } catch (const std::exception& e) {
        const QString cause = StoreErrorText(e);
        // The commit may or may not have taken effect: end whatever is left of the
        // transaction, then ask the database where the rows are before moving anything.
        conn_.Rollback();
        TStoreOutcome outcome;
        try {
            if (!reread)
                throw Error(QStringLiteral("no re-read"));
            outcome = reread();
        } catch (const std::exception&) {
            state_ = State::Undone;
            // The record stays: the next start re-reads the key and finishes the action.
            record_.Keep();
            throw Error(BoxText(cause + QLatin1Char('\n')
                                    + QStringLiteral("저장 여부를 확인할 수 없습니다. 파일은 옮긴 위치에 있습니다:"),
                                PlaceList()));
        }
        if (outcome != TStoreOutcome::Written)
            Fail(cause);
    }
    Saved();
}

void TStoreUnit::Saved()
{
    state_ = State::Committed;
    // A folder renamed away, or swapped for a link out of the store, between the last check
    // and the COMMIT: the committed rows name files that are not there. Nothing committed is
    // undone; the clerk is told, and the record is kept aside with where each file is, so that
    // no start finishes or undoes the action on the word of rows that cannot settle it.
    std::vector<std::pair<QString, QString>> moved;
    for (const QString& folder : std::as_const(folders_))
        if (!checks_.StillAt(folder))
            moved.emplace_back(folder, checks_.PlaceNow(folder));
    if (moved.empty()) {
        record_.Drop();
        return;
    }
    const QStringList places = PlaceList();
    QString aside;
    if (record_.Open()) {
        const QString live = record_.Path();
        aside = record_.SetAside(moved, places)
            ? QStringLiteral("작업 기록은 따로 두었습니다: %1").arg(record_.Path())
            : QStringLiteral("작업 기록을 따로 두지 못해 다음 시작 때 다시 보입니다: %1").arg(live);
    }
    const bool restore = std::all_of(moved.begin(), moved.end(), [this](const auto& m) { return IntoRestore(m.first); });
    throw TStoreSavedMoved(SavedFolderMovedText(moved, places, restore, aside));
}

QString TStoreUnit::Abort(const QString& cause)
{
    if (state_ != State::Open)
        return cause;
    return BoxText(cause, Undo());
}

void TStoreUnit::Fail(const QString& cause)
{
    const QStringList undone = Undo();
    // Every file is back and the action runs again: its box is the caller's busy text.
    if (undoneWhole_ && IsStoreConflict(cause))
        throw TStoreConflict(undone.isEmpty() ? cause : cause + QLatin1Char('\n') + undone.join(QLatin1Char('\n')));
    throw Error(BoxText(cause, undone));
}

QStringList TStoreUnit::PlaceList() const
{
    QStringList places;
    for (const MoveMade& m : moves_) {
        // A folder moved since the last check: the file is where the folder is now. Where the
        // system cannot name that place (no /proc), the file is not at its row's place: the
        // line says it went with the folder, never that it is there.
        if (m.held.isEmpty() || checks_.StillAt(m.held)) {
            places << m.to;
            continue;
        }
        const QString now = checks_.PlaceNow(m.held);
        places << (now.isEmpty() ? QStringLiteral("이 이름에 있던 폴더와 함께 다른 곳으로 옮겨졌습니다: %1").arg(m.to)
                                 : JoinPath(now, QFileInfo(m.to).fileName()));
    }
    return places;
}

// Rolls back, then moves every file back, last move first. Returns the lines that tell where
// each file is now (none when nothing had moved).
QStringList TStoreUnit::Undo()
{
    state_ = State::Undone;
    // Each file is taken from the folder it went into, held wherever that stands now (renamed
    // away, or moved out of the store with a link left at its name), never from what stands at
    // the name since. Every place a file goes to is checked afresh: a folder swapped for a link
    // since it was opened never takes it.
    std::map<QString, TFolderHandle> held;
    for (const QString& folder : std::as_const(folders_))
        held.emplace(folder, checks_.Release(folder));
    for (const SourceFolder& source : sources_)
        if (!held.count(source.resolved))
            held.emplace(source.resolved, checks_.Release(source.resolved));
    checks_.Forget();
    conn_.Rollback();
    const QString restoreFolder = std::any_of(moves_.begin(), moves_.end(), [](const MoveMade& m) { return m.fromRoot.isEmpty(); })
        ? RestoreFolderOf(action_.section)
        : QString();
    QStringList lines;
    int back = 0;
    for (auto it = moves_.rbegin(); it != moves_.rend(); ++it) {
        const auto heldTo = held.find(it->held);
        const TFolderHandle own = heldTo == held.end() ? FolderOfBelow(it->to, it->toRoot) : TFolderHandle();
        const TFolderHandle& from = heldTo == held.end() ? own : heldTo->second;
        const QString name = QFileInfo(it->to).fileName();
        Undone done{Undone::Stayed};
        // Where a move across file systems left what it took off the name under a private name.
        QStringList kept;
        const auto moveBack = [&](const TFolderHandle& dst, const QString& dstName) {
            return MoveFileNoReplaceAt(from, name, dst, dstName, &kept);
        };
        if (!it->fromRoot.isEmpty()) {
            // A stored file: back at the place the rolled-back row names, reached below its root;
            // where that is refused (a link out of the store put at its folder's name), into the
            // folder it was taken from, held wherever that went, beside the files it left there.
            const QString sourceName = QFileInfo(it->from).fileName();
            const auto source = it->heldFrom.isEmpty() ? held.end() : held.find(it->heldFrom);
            if (moveBack(FolderOfBelow(it->from, it->fromRoot), sourceName))
                done = {Undone::Back, it->from};
            else if (source != held.end() && !FolderStandsAt(source->second, it->heldFrom)
                     && moveBack(source->second, sourceName))
                done = {Undone::Elsewhere, JoinPath(FolderPathNow(source->second), sourceName)};
        } else {
            // A scan: into the clerk's folder as the action held it.
            const auto source = it->heldFrom.isEmpty() ? held.end() : held.find(it->heldFrom);
            done = ReturnScan(from, name, it->from, restoreFolder, source == held.end() ? nullptr : &source->second,
                              it->heldFrom, kept);
        }
        // The file moved, what stands under a private name is another file, put at the name the
        // action had given it: named, as nothing else would tell of it. Not moved, it is the file
        // itself, named as where it stays.
        const QString aside = kept.isEmpty() ? QString() : kept.join(QStringLiteral(", "));
        const auto tellAside = [&lines, &aside] {
            if (!aside.isEmpty())
                lines << LeftAsideLine(aside);
            return !aside.isEmpty();
        };
        switch (done.kind) {
        case Undone::Back:
            lines << QStringLiteral("파일은 원래 위치로 되돌렸습니다: %1").arg(it->from);
            if (tellAside())
                undoneWhole_ = false;
            Step(TStoreStep::Undone, ++back);
            continue;
        case Undone::Restored:
            lines << QStringLiteral("파일은 %1 복구 폴더로 옮겼습니다: %2 (원래 위치: %3)").arg(done.why, done.place, it->from);
            tellAside();
            break;
        case Undone::Elsewhere:
            lines << QStringLiteral("파일은 원래 폴더가 그 사이에 옮겨져 옮겨진 폴더에 있습니다: %1").arg(done.place);
            tellAside();
            break;
        case Undone::Stayed:
            undoneSettled_ = false;
            lines << QStringLiteral("파일을 되돌리지 못했습니다. 파일 위치: %1")
                        .arg(!aside.isEmpty()       ? aside
                                 : heldTo == held.end() ? it->to
                                                     : PlaceInHeld(from, it->held, it->to));
            break;
        }
        undoneWhole_ = false;
    }
    moves_.clear();
    folders_.clear();
    sources_.clear();
    // A file that could not go back keeps the record: the next start puts it back or into the
    // kind's restore folder.
    if (undoneSettled_)
        record_.Drop();
    else
        record_.Keep();
    return lines;
}

bool IsStoreConflict(const QString& text)
{
    // PostgreSQL's driver ends its text with the SQL state: deadlock_detected (40P01),
    // serialization_failure (40001). SQLite reports a write lock it did not get in time.
    static const QRegularExpression states(QStringLiteral("\\((40P01|40001)\\)"));
    return states.match(text).hasMatch() || text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

void RunStoreAction(const std::function<void()>& action)
{
    for (int run = 1;; ++run) {
        try {
            action();
            return;
        } catch (const TStoreConflict&) {
            if (run >= kStoreConflictAttempts)
                throw;
        }
        PauseFor(kStoreConflictPauseMs * run);
    }
}

void RunStoreAction(const std::function<void()>& action, const QString& busyText)
{
    try {
        RunStoreAction(action);
    } catch (const TStoreConflict&) {
        throw Error(busyText);
    }
}

void RunRowWrite(const std::function<void()>& write, const QString& busyText)
{
    RunStoreAction([&write] {
        try {
            write();
        } catch (const TStoreConflict&) {
            throw;
        } catch (const Error& e) {
            if (IsStoreConflict(e.message()))
                throw TStoreConflict(e.message());
            throw;
        }
    }, busyText);
}

QString StoreBusyText()
{
    return QStringLiteral("다른 사용자가 자료를 변경하고 있어 실행하지 못했습니다! 잠시 후 다시 실행하십시오.\n"
                          "변경된 자료나 옮겨진 파일은 없습니다.");
}

QString RowChangedText(const QString& file)
{
    return QStringLiteral("다른 사용자가 서류를 변경하였습니다! 다시 검색하십시오.\n%1").arg(file);
}

} // namespace rz
