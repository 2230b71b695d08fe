#pragma once
// Intent records of the image store unit: a client killed in the middle of a store action (a
// power cut, the program ended from the task manager) loses nothing.
//
// A store action moves its files while its transaction is open and commits afterwards. Its
// unit keeps a record in a folder of this client's own (per user, per program folder and
// database; never in the shared store). Each line is written and flushed to the disk (fsync;
// the folder too when the record is new) before the act it announces:
//   * a header (what the action is, the kind's restore folder) before the first move;
//   * each move (source, target, the file's size, and what tells the file from another of its
//     size written at its name later: its identity on the file system and its modification
//     time) before it is made, and a note when a move failed (the file then stayed at its
//     source);
//   * the key it will re-read - a row of a table given by column values, and whether a
//     committed action leaves that row there or takes it away - before the commit;
//   * a note that the commit was done, right after it.
// The record is removed once the unit has committed or undone everything. A record without a
// key was never committed; one with the note was, whatever other clients did to its rows since. The process holds a lock on each live record, so a second instance
// of the program never takes it for one left behind.
//
// RecoverStoreActions(), run at start before the login, finishes every record left behind. It
// takes the note, else re-reads the key: committed -> every file stays where the rows name it
// (a file still at its source is moved on, only to a place in the store that a row names: where
// none does, the key was answered by another row, the file stays and the record is set aside;
// one that a later action of another client moved from its place, which no row names any more,
// is not missing); not committed -> every file goes back to its source, last move first, or,
// when another file lies there now, into the kind's restore folder under a free name. A file at its place in the store that no row names
// is the unsaved action's own whatever its size now (a scan still being written grows). An
// undo puts a file taken from a stored place back into the store only at a place a row names
// (an unsaved action left its rows as they were) and where no file stands; where no row names
// it, the file stays where it is, the message says where, and the record is set aside. A scan
// taken from a folder inside the store that no row named goes back as it came (each move's
// line says which it was; a record of the previous version, which does not, is held to the
// rows).
// Without the note, "saved" is never inferred: an action into the store whose key's row is
// gone is taken as not committed only when each file is at its source or at its place in the
// store; a file at neither place (moved on after a commit, or removed by someone) leaves the
// rows unable to settle it.
// A key the database's rows can never decide (changed by another client since), a record the
// rows cannot settle, and a record that cannot be read to its end, move nothing: the message
// says where each file is, once, and the record is set aside under a name recovery passes
// over, where the clerk still reads it. So is the record of a committed action that found a
// folder it moved files into moved away after all (TStoreSavedMoved): the unit writes where
// each folder and file went (where the system cannot name a folder's new place, that it went
// with the folder, never its row's place) and sets it aside; a start that finds such a record
// still under its name (the client ended in between) tells the same places and moves nothing,
// but only when the note or the key's rows say the action was saved: the line of one they say
// was not is no reason to leave its files, and the record is settled as any other. A file is
// known by its place and its size, and at its source also by its identity and modification
// time when the record has them (a new scan of the same size at a reused name is not the
// scan; a copy a move across file systems brought back keeps the time, to the precision the
// other file system keeps). Nothing is deleted but
// what an interrupted move across file systems left: its hidden copy, or a second copy equal
// byte for byte. A move across file systems that ended after it took its source off its name
// left the whole file under a private name beside it (TakenOffName): the start puts it back at
// its name when the name is free and it is the move's own - at the source the file the record
// names, also when it was written to since (then the newest form of the file: the older copy
// never takes its name, and, not committed, goes into the restore folder), beside the move's
// other place a copy of it by its size and time - but never in a folder the scan may not go back
// to. The move's own file kept from its name by another file goes when it is a second copy of
// the file settled, byte for byte; anything else left under a private name is named in the
// message with where it stands and why. A record whose key cannot be read, or one of whose
// files is in neither place
// (a share not mounted), stays for the next start; a file in neither place whose source holds
// another file (a new scan at the reused name) is told so, and the record is set aside (while
// the folder of its place in the store cannot be reached, it too stays for the next start). A
// record kept after the start settled some of its moves is written again as the unit writes a
// record (a new file flushed, renamed over the old, the folder flushed) with only the moves
// still unsettled, each file where the start left it: no later start tells or moves again what
// an earlier one settled. The message names a kept record, and for a file at neither place
// that its return to one of them settles the record. A start that cannot write in the records'
// folder (a file system mounted read-only) acts on no record and moves no file, since it could
// record none of it: the message names each record, the folder and why, and that a start that
// can write there finishes it. So for a record it cannot write (made immutable since) or cannot
// even read (another account's): the message names the record once, and that a start that can
// write (read) it finishes it. The message's first line says what the start did: that it
// finished what was left, that it could not (it acted on no record), or both. A start resolves
// and opens each folder its records name once for the whole start, not once a line (a record
// of 100,000 lines in a few folders costs a few look-ups of each), and looks at each folder it
// holds again once a line and just before a file is moved into or out of it (one call): one
// moved away or replaced since is reached afresh.
//
// A record is a file anyone with the user's rights can write (a damaged disk, another program,
// a restored backup), so its values are read only as the unit writes them: a size of no
// negative value, a time less than 2^62 seconds from 1970 with its nanoseconds below a second
// (no arithmetic on two times overflows), an identity as decimal text of 64 bits, and a key
// only of a table the program keys the record's kind by, by its own columns, each value of its
// column's type. Anything else is a damaged record (set aside and named, nothing moved). Nor
// are its places trusted: a move is finished only between the folders the settings name for
// the record's kind now (store root, restore folder, scanning folders; links resolved, no ".."
// level), only as the program makes it (scanning folder or store into the store, store into the
// restore folder) and only in the direction the key calls for. Nor is a file ever taken away from a place in the store that a row of the kind names: no
// interrupted action takes its file from such a place (a line whose rows the database cannot
// be asked about waits for the next start). A scan taken from a folder the settings do not
// name (the clerk may pick any folder in a window, and a new book always has a folder of its
// own) is taken back there when its action was not committed, but only into a real folder:
// one that is there, reached through no link, the user's own, while the records' folder is the
// user's alone (0700); never over a file. Where it cannot go back it goes from the store into
// the restore folder, and the message says which. Nothing is ever taken from such a folder.
// Any other line is not finished: the record stays and the message names the line. The
// message shows at most kShownLines lines; a longer one is written whole into a list of this
// start's own in the records' folder, which the message names.
//
// A record is made under a name recovery passes over, locked, and only then renamed into place:
// no other instance sees a record it could take for one left behind; a start removes such a
// hidden file that no process holds (a kill at a record's making leaves one). The records'
// folder is the user's alone (0700): when it is a link, it is used only when it points at the
// user's own 0700 folder; otherwise no record is written (the store action is refused) or read,
// with a message that says why, and nothing there is changed.
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace rz {

class Connection;

// The row a re-read looks for: table where column = value for each pair (values are texts or
// integers, bound as such). committedWhenFound is false for an action that deletes the row.
// Table and column names are the callers' fixed texts. Only values no other client changes
// belong in a key (the stored file's folder and name, a book's or row's number), never a
// page number or a kind that another client's action renumbers or edits.
// undone, when given, is the row of the same table that the action leaves when it was not
// committed (a move within the store: the row at the old place); it is asked when the first
// is not found, and when neither is there (another client changed the row since) recovery
// cannot tell and keeps the record.
// with, when given, is a row of withTable that holds the folder of a file whose own row names
// only its name (a map attachment lies in its sheet's folder): the key's row counts as found
// only while that row is there too, so that a row of the same name in another folder (the
// sheet moved to another year, its attachments renamed in that second) is not taken for it.
// It is asked with where, not with undone.
struct TStoreKey {
    QString table;
    std::vector<std::pair<QString, QVariant>> where;
    bool committedWhenFound = true;
    std::vector<std::pair<QString, QVariant>> undone = {};
    QString withTable = {};
    std::vector<std::pair<QString, QVariant>> with = {};
};

// What a store action is, for its record: the kind's settings section (whose restore folder
// takes a file that cannot go back to its taken source) and the action's name as the user
// knows it ("토지대장 등록").
struct TStoreAction {
    QString section;
    QString title;
};

// The native folders a kind's store actions move files between, as the settings name them.
// Empty for a section that is no kind.
struct TStoreFolders {
    QString store;
    QString restore;
    QStringList scans;
};

// True when a row of a kind's file tables holds folder (relative to the store root, as rows
// hold it: backslashes, a trailing backslash) + name. Raises Error when the database cannot tell.
using TRowHolds = std::function<bool(const QString& folder, const QString& name)>;

// Where this client keeps its records, and the folders of a kind (asked when a record begins,
// for its header, and by recovery, which trusts nothing else). The program sets it at start;
// with no folder no record is written (tools such as the demo generator, tests of other things).
// holds gives the rows of a kind's tables on recovery's connection: a file that a row names is
// never moved away from its place in the store. Without it (or for a section that is no kind)
// no such move is made.
struct TStoreIntentPlace {
    QString folder;
    std::function<TStoreFolders(const QString& section)> folders;
    std::function<TRowHolds(Connection& conn, const QString& section)> holds = {};
    // The store roots of the sections (section -> root) from one reading of the settings: a
    // scan's check asks every kind's at once. Without it folders is asked for each section.
    std::function<QHash<QString, QString>(const QStringList& sections)> stores = {};
};
void SetStoreIntentPlace(TStoreIntentPlace place);
const TStoreIntentPlace& StoreIntentPlace();
// The program's folder of records: under the user's application-data folder, one per program
// folder and database (a record is finished only against the database it was written for).
QString DefaultStoreIntentFolder(const QString& appDir, const QString& dbDir);

// The rows of each kind, as its unit asks them: every unit of kinds registers its sections at
// start (RegisterCardStoreRows() and the like), and the program's place asks the registry.
using TKindRows = std::function<TRowHolds(Connection& conn)>;
void RegisterStoreRows(const QString& section, TKindRows rows);
// The registered rows of section on conn; an empty function for a section none registered.
TRowHolds RegisteredStoreRows(Connection& conn, const QString& section);
// Every section registered, in order: the kinds whose stores a scan is never taken from.
QStringList RegisteredStoreSections();

// Whether the key's row is there now; raises Error when the database cannot tell.
bool StoreKeyFound(Connection& conn, const TStoreKey& key);

// Columns of table that other clients change while its row still names the same file (a
// page's number, an attachment's kind). Keys of records written before keys left them out
// are asked without them; a key of nothing else cannot be judged and keeps its record.
void RegisterChangingKeyColumns(const QString& table, const QStringList& columns);

// Finishes every record left in the folder (see above). Returns the text that tells the user
// what was finished and where each file is now; "" when nothing was left.
QString RecoverStoreActions(Connection& conn);
// Lines of a box that lists files (the recovery message, a store action's) before the rest goes
// only into the list file. A line naming two places of a deep share wraps to three in the box:
// twelve keep the box on a 768-pixel screen with its button.
inline constexpr int kShownLines = 12;
// The whole list of a longer message, in the records' folder, one for each start (two clients
// of one user may start together): written into a new hidden file, then given the first free
// name of kRecoveryListPrefix + the day + ".txt", the same with "_2", "_3", ... (a name where
// anything stands, a link too, is passed over, never replaced or written through). When a
// list is written, the start's lists older than kRecoveryListDays go: regular files of exactly
// such names only (as written, letter case too: no "_1", no "_02"; another name stays).
inline const QString kRecoveryListPrefix = QStringLiteral("recovery-");
inline constexpr int kRecoveryListDays = 30;

// A message that may name more files than a box can show, as the start and every store action
// tell one: the box holds head, the first kShownLines lines and, when there are more, how many
// files the rest names and where the whole message (head, every line, tail) was written: a
// list in the folder given (the records' folder), written as the start's list is, under the
// first free name of prefix + the day + ".txt" ("_2", "_3", ...). Writing one removes the
// lists of that prefix (and no other) older than kRecoveryListDays. A message that fits writes no list. When
// none can be written (no records' folder, one the program does not use, a full disk) the box
// says so instead of the list's name. tail ends the box whatever its length (the line that says
// where the action's record was set aside).
class TListedMessage {
public:
    TListedMessage(const QString& folder, const QString& prefix, const QString& head = QString());
    ~TListedMessage(); // a list not finished is removed
    TListedMessage(const TListedMessage&) = delete;
    TListedMessage& operator=(const TListedMessage&) = delete;

    // The next line; file: it names a file (counted in the rest).
    void Add(const QString& line, bool file);
    // The box's text (once).
    QString Finish(const QString& tail = QString());
    // True once Finish() has put a whole list in place.
    bool Listed() const { return listed_; }

private:
    QString PlaceList() const;
    void Write(const QString& s);

    QString folder_, prefix_, head_;
    QStringList shown_;
    std::unique_ptr<QFile> list_;
    int listFd_ = -1;
    QString listPath_;
    bool listOk_ = false;
    bool listed_ = false;
    qint64 restFiles_ = 0;
};
// The lists of the store actions' boxes (kRecoveryListPrefix is the start's).
inline const QString kActionListPrefix = QStringLiteral("action-");

// Called by RecoverStoreActions() when its list is in place, before it returns; tests hold a
// start there. Empty in the program.
void SetRecoveryListHook(std::function<void()> hook);

// Called by Begin() when the record is made and locked but not yet in place; tests hold a
// process there. Empty in the program.
void SetIntentRecordPlacingHook(std::function<void()> hook);

// Called when the start has opened and checked the folder it puts a file back into (a scan's
// own folder, or the restore folder), just before the move; tests put a link in the folder's
// place there. Empty in the program.
void SetReturnCheckedHook(std::function<void(const QString& folder)> hook);

class TFolderHandle;
// Moves fromName of the folder held into the restore folder (native, as the settings name it)
// under the first free form of name ("a.jpg", "a_2.jpg", ...), as the start moves a file there:
// the restore folder opened without links and the file moved into what was opened. Returns
// where the file stands now; "" when it stayed. kept, when given, gets where a move across file
// systems left something under a private name beside fromName (see MoveFileNoReplaceAt).
QString MoveIntoRestoreFolder(const TFolderHandle& from, const QString& fromName, const QString& name,
                              const QString& restoreFolder, QStringList* kept = nullptr);

// A move's source as the record keeps it: the file's size, and what tells it from another file
// of that size written at its name later - its identity on the file system and its
// modification time. size -1 (known false) when no regular file is there.
struct TMoveSource {
    qint64 size = -1;
    bool known = false;
    quint64 device = 0, inode = 0;
    qint64 seconds = 0, nanoseconds = 0; // modified
    // Whether the source was a stored file (the unit was given its store root): 1, a file a row
    // named; 0, a scan no row named; -1, not told (a record of the previous version). An unsaved
    // action's file goes back to a stored place only where a row names it; a scan taken from a
    // folder inside the store goes back to it as it came.
    int stored = -1;
};
// The source as it stands (one open and fstat): a link at its name is no source, wherever it
// leads, as the unit reads a move's source in its folder.
TMoveSource MoveSourceOf(const QString& path);
// The same from what stat or fstatat told of it (st is a struct stat; size -1 unless regular).
TMoveSource MoveSourceOfStat(const struct stat& st);

// One live record, written by TStoreUnit.
class TIntentRecord {
public:
    TIntentRecord() = default;
    ~TIntentRecord(); // closes; the file stays unless Drop() removed it
    TIntentRecord(const TIntentRecord&) = delete;
    TIntentRecord& operator=(const TIntentRecord&) = delete;

    // True when the program keeps records (a folder is set).
    static bool Enabled();
    bool Open() const { return fd_ >= 0; }
    // Creates the record with its header; raises Error when it cannot be made durable.
    void Begin(const TStoreAction& action);
    // Adds a move before it is made; returns its number. Raises Error when not durable.
    int AddMove(const QString& from, const QString& to, const TMoveSource& source);
    // The same with the size alone (as the previous version wrote: the start knows the file at
    // its source by its size only).
    int AddMove(const QString& from, const QString& to, qint64 size);
    // Notes that move `index` failed and left its file at the source.
    void MoveFailed(int index);
    // Adds the key before the commit; raises Error when not durable.
    void SetKey(const TStoreKey& key);
    // Notes that the commit was done, so that the start needs no rows to know it (after the
    // key; a note that cannot be written leaves the key's rows to tell).
    void MarkCommitted();
    // Removes the record (everything committed or undone).
    void Drop();
    // For a committed action whose rows name files that are not at their places (a folder
    // that took them moved away): writes each such folder with where it stands now, and where
    // each file is, then puts the record under the set-aside name recovery passes over and
    // closes it. False when it could not be renamed: it stays for the next start, which tells
    // the same places and sets it aside.
    bool SetAside(const std::vector<std::pair<QString, QString>>& folders, const QStringList& places);
    // Where the record is (its set-aside name once SetAside() succeeded).
    QString Path() const { return path_; }
    // Closes the record and leaves it for the next start.
    void Keep();

private:
    void Append(const QByteArray& line);
    int fd_ = -1;
    QString path_;
    int moves_ = 0;
};

} // namespace rz
