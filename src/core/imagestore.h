#pragma once
// Image store unit: how every kind (cards, map sheets, books) puts scans into its store, moves
// them within it and out of it, so that a row and its file change together or not at all.
//
// A stored file lies at root + folder + name, where root is the kind's store setting (Windows
// form, ending with a backslash), folder is relative to it and ends with a backslash, and the
// row holds folder and name. The rules:
//   * A name is free only when neither a file nor a row holds it (TRowHolds asks the table;
//     each file table also has a unique index on its folder and name columns, so the database
//     itself refuses a second row on one file).
//   * Files are moved, never copied or rewritten, and a move never replaces a file.
//   * One action is one TStoreUnit: one transaction, any number of statements (each with the
//     exact number of rows it must affect, keyed by the values the caller read: "where xbun =
//     :aa and path = :bb and name = :cc") and any number of moves. Commit() commits. Any
//     failure - a statement error, a wrong row count, a failed move, a failed commit, an
//     exception of the caller's own - rolls the transaction back and moves every moved file
//     back, last move first. After an error whose effect is unknown (a failed commit, a lost
//     reply) the caller's re-read decides whether the rows were written: the files then stay
//     where the rows say, or go back.
//   * A folder the action moves files into is held open from its first file on, and must still
//     stand at the name its rows give it before each later move and before the commit (another
//     process may rename it away, or move it out of the store with a link left at its name);
//     otherwise the action fails, its text naming the folder and where it went. The undo takes
//     every file from the folder it went into, wherever that stands now, and puts a scan back
//     into the clerk's folder opened without links (one that is missing, reached through a link
//     or taken goes to the kind's restore folder instead, and the text says so).
//   * A folder the action takes files from is held alike from its first file on: the clerk's
//     scanning folder as its name resolves then (a folder set up through a link is the folder
//     it leads to), a stored file's folder below its root. Every later file is taken from the
//     folder held (a link put at its name since is never followed), the record's line describes
//     the file as it stands in that folder, and the folder must still stand where it stood
//     before each later move and before the commit - unless the action has emptied it (a
//     book's folder after its whole take-out, which may be removed); otherwise the action fails
//     with a text that names the folder and where it went. The undo puts a scan back into the
//     folder held while that still stands where it stood; one moved away or swapped for a link
//     sends the scan to the kind's restore folder (and the text says so). A stored file goes
//     back to the place its rolled-back row names.
//   * A scan is never a file of any kind's store. The scanning folder, as it resolves when the
//     action holds it (a retry's unit holds it anew), is compared with the store root of every
//     kind registered (RegisteredStoreSections, the roots as StoreIntentPlace() names them,
//     resolved); each kind whose store holds it is asked whether a row names the scan, and one
//     a row names fails the action before its record line or its move ("이미 등록된
//     서류입니다!"). A folder inside no store is asked nothing; a folder inside a store that
//     no row names, or a restore folder, gives its scans as any other.
//   * Every failure raises Error whose text says what failed and where the files are now; one
//     naming more files than a box shows is cut as the start's message is (TListedMessage), the
//     whole in a list of the records' folder that the text names.
//   * After the commit each folder that took a file is confirmed at its name once more: one
//     moved in the instant between the last check and the COMMIT leaves committed rows naming
//     files that are not there. The action is not told done (TStoreSavedMoved), nothing is
//     undone, and its record is set aside with the places the files are at.
//   * A unit that moves files keeps an intent record (core/storeintent.h) from its first move
//     until it has committed or undone everything, and commits with the key of a row that tells
//     whether its rows were committed: a client killed in between has the action finished at
//     its next start.
//
// A card face is one move and one statement; a map sheet or book bundle (several files and
// several rows, renumbering included) uses the same unit with N moves and N statements:
//
//     TStoreUnit unit(module->QuorDB, {kKindCard, QStringLiteral("토지대장 등록")});
//     MakeStoreFolder(root, folder);                       // before or inside the unit
//     const QString name = unit.MoveToFreeName(scan, root, folder, first, next, holds);
//     unit.Exec(module->ExeQuery, 1, [&](Query& q) { /* insert naming folder + name */ });
//     unit.Commit(TStoreKey{"c_cardfile", {{"path", folder}, {"name", name}}});  // the new row
//
// Between the steps the caller may do its own work; an exception it raises leaves the unit
// uncommitted, and the destructor undoes everything (use Abort() to get the text that says
// where the files are). The unit runs on the window thread; Sleep() between name attempts is
// injectable for tests.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "core/storeintent.h"

namespace rz {

class Connection;
class Query;

// A file table's folder and name columns, for RowHoldsIn().
struct TStoreTable {
    QString table;        // e.g. "c_cardfile"
    QString folderColumn; // e.g. "path" or "fpath"
    QString nameColumn;   // e.g. "name" or "fname"
};
// A TRowHolds that asks table on q: "select count(*) ... where folder = :aa and name = :bb".
TRowHolds RowHoldsIn(Query& q, const TStoreTable& table);
// The same on a query of its own on conn, kept as long as the function.
TRowHolds RowHoldsIn(Connection& conn, const TStoreTable& table);

// Native path of root + a relative store path (folder + name).
QString StoreFile(const QString& root, const QString& relative);

// True when folder (relative, backslashes or slashes) stays inside the store root: no level
// "..", no absolute start, no drive. MakeStoreFolder and MoveToFreeName refuse any other
// folder with StoreFolderRefusedText(folder), before anything is made or moved.
bool StoreFolderInside(const QString& folder);
QString StoreFolderRefusedText(const QString& folder);

// Native path of the stored file a row names: root + folder + name, where folder and name are
// the row's text (another client wrote them). Every read, move or delete of a stored file
// takes its path from here. Raises Error with StoredPlaceRefusedText(folder, name), before
// anything is touched, when the place leaves root: folder as StoreFolderInside refuses it, a
// name that is empty, "." or "..", or holds a separator or a drive, a path that after the
// drive table's mapping does not lie under root, or one that does not lie under it once every
// link is followed (a folder or name that is a link out of the store, or one leading nowhere).
// The moves of TStoreUnit given the root act on the place as resolved (see
// MoveFileNoReplaceBelow), so a link put in after this check is not followed out of the store.
QString StoredFilePath(const QString& root, const QString& folder, const QString& name);
// The same for folder and name given as one text (folder + name, as a list's path column).
QString StoredFilePath(const QString& root, const QString& relative);
// root + relative unchanged (Windows form, as messages and hand-over scripts name the file)
// once StoredFilePath has accepted it.
QString StoredFileText(const QString& root, const QString& relative);
bool StoredPlaceInside(const QString& root, const QString& folder, const QString& name);
// True when path (native or Windows form) lies below root once every link on the way to each
// is followed (ResolvedPath): a folder inside the store that is a link out of it, or a stored
// name that is a link to a file elsewhere, is not below it.
bool PlaceResolvesBelow(const QString& root, const QString& path);
QString StoredPlaceRefusedText(const QString& folder, const QString& name);

// Creates the missing levels of folder under root, one level at a time; raises Error when a
// level cannot be created, and StoreFolderRefusedText(folder) when a level does not resolve
// below root (a link out of the store), before anything is made. The root itself is never created: a missing root (an unmounted
// share) fails at its first level instead of hiding scans on the local disk.
void MakeStoreFolder(const QString& root, const QString& folder);

// The folder (relative, backslashes, trailing backslash) and name of a file lying under root;
// false for a file elsewhere. Compared as canonical paths, so a folder reached through a link
// into the store counts as the store.
bool StoreRelative(const QString& root, const QString& file, QString& folder, QString& name);
// The same for paths already resolved (a root and a file below it, both with slashes).
bool StoreRelativeOf(const QString& rootPath, const QString& filePath, QString& folder, QString& name);
// The part of path (native, cleaned or resolved) below root, with no leading separator; "" when
// path is root itself or does not lie below it.
QString PathBelow(const QString& path, const QString& root);
// True when file lies under root and a row holds it (a stored file, not a loose scan).
bool StoredFileHeld(const QString& root, const QString& file, const TRowHolds& holds);

// Next candidate name after `previous` was taken.
using TNextName = std::function<QString(const QString& previous)>;

// Attempts of a free-name search before it gives up with an error.
inline constexpr int kStoreNameAttempts = 1000;
// Pause between attempts, so a clock-based sequence moves on instead of spinning.
inline constexpr int kStoreNamePauseMs = 1;
// Replaces the pause (tests install a function that does not sleep); empty restores it.
void SetStoreSleep(std::function<void(int ms)> sleep);

// Steps of a unit, numbered from 1 per kind: the record begun, a move made, a statement
// executed, the commit done (the record not yet told so), a file moved back by the undo, the
// key written into the record (the commit not yet sent), the record told that the commit was
// done (not yet removed).
enum class TStoreStep { Recorded, Moved, Executed, Committed, Undone, Keyed, Marked };

// Points where tests inject another client or a fault; every hook is empty in the program.
struct TStoreHooks {
    std::function<void(const QString& from, const QString& to)> beforeMove;
    std::function<void()> beforeExec;
    std::function<void()> beforeCommit;
    std::function<void()> afterCommit;   // raising here stands for a lost commit reply
    std::function<void(TStoreStep step, int n)> step; // crash tests end the process here
};
void SetStoreHooks(const TStoreHooks* hooks);

// What a re-read after an error of unknown effect found.
enum class TStoreOutcome { Written, NotWritten };
// Re-reads the row(s) after an unknown outcome; raises when it cannot tell.
using TStoreReread = std::function<TStoreOutcome()>;

class TStoreUnit {
public:
    // Begins a transaction on conn (raises Error when one is already open). action names the
    // unit in its intent record.
    explicit TStoreUnit(Connection& conn, const TStoreAction& action = {});
    // Undoes everything unless committed or aborted.
    ~TStoreUnit();
    TStoreUnit(const TStoreUnit&) = delete;
    TStoreUnit& operator=(const TStoreUnit&) = delete;

    // Runs statement(q) (which sets up and executes one statement on q) and requires exactly
    // expectedRows affected rows; otherwise undoes and raises Error (notFoundText for a wrong
    // count when given, else a generic text).
    void Exec(Query& q, int expectedRows, const std::function<void(Query&)>& statement,
              const QString& notFoundText = QString());
    // Moves from to exactly `to` without replacing; on failure undoes and raises Error. A side
    // given its root (the kind's store root for a stored file) is moved only as it resolves
    // below that root (MoveFileNoReplaceBelow), and so is the undo. Only a regular file is
    // moved: a link (wherever it leads), FIFO, device or folder at from is refused before its
    // record line, and the move takes only the file its line describes (MoveFileNoReplaceHeld):
    // one replaced at its name since fails the action, nothing of the replacement kept in the store.
    // Across file systems a file another program holds or opens for writing is not moved (on a
    // local file system: see TWriterCheck): the action fails and says so, the file whole at its name.
    void Move(const QString& from, const QString& to, const QString& fromRoot = QString(),
              const QString& toRoot = QString());
    // Moves from into root + folder under the first free name of first, next(first), ...
    // (free: no file, and no row when holds is given). A move that fails while the source is
    // still there counts the name as taken; after three failures that left no file at the
    // target (a missing or locked folder) it gives up at once. Gives up with Error after
    // kStoreNameAttempts. The target is reached below root as it resolves (a folder that is a
    // link out of root is refused with StoreFolderRefusedText); a stored source is given its
    // root in fromRoot (see Move).
    // Returns the name used.
    QString MoveToFreeName(const QString& from, const QString& root, const QString& folder,
                           const QString& first, const TNextName& next, const TRowHolds& holds,
                           const QString& fromRoot = QString());
    // The scans the action will take, told before its first (a book's pages, a sheet's files):
    // where their scanning folder lies in a kind's store, the first scan's hold asks the rows
    // for every one of them in that folder, so that a stored file among them refuses the action
    // before anything is recorded or moved.
    void Takes(const QStringList& scans) { scans_ = scans; }
    // Commits. key names a row that the committed action leaves there (or, with
    // committedWhenFound false, takes away); it goes into the intent record before the commit.
    // When the commit fails, rolls back and re-reads the key to learn whether the rows were
    // written anyway: written keeps the files and returns normally; not written undoes and
    // raises; a re-read that raises leaves the files where they are (the record stays for the
    // next start) and raises with their places. Committed (or found written) with a folder
    // that took a file no longer at its name: raises TStoreSavedMoved.
    void Commit(const TStoreKey& key);
    // The same for a unit that moved no file, with the caller's own re-read (a unit that moved
    // files raises: its record needs the key).
    void Commit(const TStoreReread& reread);
    // Undoes everything now; returns cause + the text that says where the files are.
    QString Abort(const QString& cause);

    bool Committed() const { return state_ == State::Committed; }

    // A free name as MoveToFreeName would choose it, without moving (no retry on a race).
    static QString FreeName(const QString& root, const QString& folder, const QString& first,
                            const TNextName& next, const TRowHolds& holds);

private:
    enum class State { Open, Committed, Undone };
    [[noreturn]] void Fail(const QString& cause);
    QStringList Undo();
    QStringList PlaceList() const;
    // True when folder took stored files from another root: the kind's restore folder.
    bool IntoRestore(const QString& folder) const;
    // The rows are committed: confirms each folder that took a file once more; drops the
    // record, or sets it aside and raises TStoreSavedMoved.
    void Saved();
    void CommitWith(const TStoreReread& reread, const TStoreKey* key);
    // Writes the move into the record (begun first); returns its number there, -1 without one.
    // storedSource: the source is a stored file (its root was given), not a loose scan; source:
    // the file as it stands in the folder the move takes it from.
    int Announce(const QString& from, const QString& to, bool storedSource, const TMoveSource& source);
    void AfterMove(const QString& from, const QString& to, const QString& fromRoot, const QString& toRoot,
                   const QString& heldFrom);
    // After a move made: fails the action when the move left another file under a private name
    // (kept, "" when none), naming where it stands.
    void FailWhereLeft(const QString& from, const QString& to, const QString& kept);
    // The text of a folder this action moved files into that no longer stands at the name
    // its rows give it (renamed away, or moved with a link left at its name); "" when each
    // still does. Asked before every move into the store and before the commit.
    QString MovedFolderText() const;
    // The same for a folder this action took files from; at the commit a folder the action has
    // emptied (or that was removed) is passed over: no file of the action is left in it.
    QString SourceMovedText(bool atCommit) const;
    void ConfirmFolders();
    // The folder from lies in, held for the action from its first file on (see HeldFolderOf):
    // its descriptor (-1 when it cannot be reached) and the place it is held by.
    struct HeldSource {
        int fd = -1;
        QString resolved;
    };
    HeldSource HoldSource(const QString& from, const QString& fromRoot);
    // Flushes the folders of the moves (as held, where the action holds them).
    void SyncMoved() const;

    Connection& conn_;
    TStoreAction action_;
    State state_ = State::Open;
    bool undoneWhole_ = true;   // every undone move put its file back
    bool undoneSettled_ = true; // every undone move left its file where the rolled-back rows or
                                // the message say: back, or a scan in the kind's restore folder
    // held: the folder `to` lies in as the action's checks resolved and opened it (the file
    // is in that folder wherever it stands now); "" for a target given no root.
    // heldFrom: the folder `from` lies in as the action held it ("" when it could not).
    struct MoveMade { QString from, to, fromRoot, toRoot, held, heldFrom; };
    std::vector<MoveMade> moves_;
    QStringList folders_;       // the held folders files were moved into, as they resolved
    // A kind's store that holds a scanning folder: the kind's rows, and the folder as they name
    // it (relative to the kind's root).
    struct HoldingStore {
        TRowHolds holds;
        QString folder;
    };
    // The held folders files were taken from, as they resolved; stored: below a store root
    // (else the clerk's scanning folder). stores: for a scanning folder, the kinds' stores that
    // hold it (found at its first scan: known), and the names their rows were asked for.
    struct SourceFolder {
        QString resolved;
        bool stored;
        bool known = false;
        std::vector<HoldingStore> stores = {};
        QSet<QString> asked = {};
    };
    // The kinds' stores that hold the folder `resolved`, each root resolved by the action's checks.
    std::vector<HoldingStore> StoresHolding(const QString& resolved);
    std::vector<SourceFolder> sources_;
    QStringList scans_; // Takes()
    TIntentRecord record_;
    int execs_ = 0;
    // The action's places: the root and each folder resolved and opened once.
    TPlaceChecks checks_;
};

// The text of an exception as the user sees it.
QString StoreErrorText(const std::exception& e);

// The engine cancelled the action for a deadlock or a serialization failure (PostgreSQL's
// SQL states 40P01 and 40001, SQLite's busy lock at the transaction's start), and the unit
// has undone it whole: no row written, every moved file back where it was. The same action
// may simply run again. Raised by TStoreUnit in place of Error; any undo that could not put
// a file back raises Error instead.
class TStoreConflict : public Error {
public:
    using Error::Error;
};
// True when an engine's error text is a deadlock or a serialization failure.
bool IsStoreConflict(const QString& text);

// The action's rows were committed, but a folder it moved files into was renamed away, or
// moved out of the store with a link left at its name, in the instant between its last check
// and the COMMIT: the rows name files that are not at their places (or reach them outside
// the store). Nothing is undone - the action is saved - and its record is set aside with the
// places its files are at, where the clerk reads it and no start acts on it. The text says the
// save was made, names each folder and where it went, and where each file is; a caller that
// keeps a list of what waits to be saved takes the action's files off it.
class TStoreSavedMoved : public Error {
public:
    using Error::Error;
};

// Runs of one action before its last conflict is raised.
inline constexpr int kStoreConflictAttempts = 5;
// Runs action (one TStoreUnit with its reads, statements and moves) and runs it again after a
// TStoreConflict, pausing a little longer each time (the store's sleep); after
// kStoreConflictAttempts runs the last TStoreConflict is raised as it came.
void RunStoreAction(const std::function<void()>& action);
// The same, for an action the user started: the last conflict reaches the user as busyText
// (the action was undone whole, so the text says that nothing changed).
void RunStoreAction(const std::function<void()>& action, const QString& busyText);
// The same for a write of rows alone (no file moves) that leaves nothing written when it fails:
// one statement, or a Transaction of its own rolled back by the failure. An engine error of a
// busy or locked database, a deadlock or a serialization failure runs it again.
void RunRowWrite(const std::function<void()>& write, const QString& busyText);
// The text of a store action that other clients kept from the database through every run.
QString StoreBusyText();
// The text of an action on a stored file whose row another client changed (or removed)
// since it was read: file is the place the caller read.
QString RowChangedText(const QString& file);

} // namespace rz
