// A store action's move across file systems (the scanning folder, or a take-out's restore folder,
// on another file system than the store) is a copy, and the copy stands for the file only when
// the file is the one copied: where only its times can tell a file written meanwhile, a change
// they show fails the move; the copy is on the disk before it takes its name, and the source's
// folder after the source is gone; a source renamed away after its copy is not kept twice; and a
// source that cannot be removed from its private name goes back to its name, or is named where it
// stands, and is never copied again under another name; what an undo's or a start's own move
// leaves under a private name is named in its box.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "storefixture.h"
#include "support/testdb.h"
#include "support/tracedclient.h"

namespace rz {
namespace {

using test::InsertCard;
using test::Make;
using test::MakeOld;
using test::OtherFileSystem;
using test::Read;
using test::ScanBytes;

struct stat StatOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Bytes a test tells apart by a word.
using Known = std::vector<std::pair<QString, QByteArray>>;

// Every entry of folder (hidden ones too, none below it) as "name=word", sorted, the word saying
// which of `known` the file's bytes are ("?" for any others); anything but a regular file as
// "name: other". "" for an empty folder, or none.
QString Listing(const QString& folder, const Known& known)
{
    QStringList found;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = folder + "/" + name;
        if (!S_ISREG(StatOf(path).st_mode)) {
            found << name + ": other";
            continue;
        }
        const QByteArray bytes = Read(path);
        QString word = "?";
        for (const auto& [w, b] : known)
            if (b == bytes)
                word = w;
        found << name + "=" + word;
    }
    return found.join(' ');
}

enum class Action { Register, TakeOut };

const char* const kChanged = "옮길 파일이 복사하는 동안 바뀌어 옮기지 않았습니다! 아직 쓰고 있는 파일일 수 있습니다. "
                             "확인하십시오.\n";
const char* const kReplaced = "옮길 파일이 확인한 뒤에 다른 것으로 바뀌어 옮기지 않았습니다! 확인하십시오.\n";
const char* const kNotMoved = "파일을 옮길 수 없습니다! 확인하십시오.\n";
const char* const kStands = "\n파일은 다음 위치에 남아 있습니다: ";

// The card kind with its records and store on the test's file system, its scanning and restore
// folders on the other one; a card stored at g\b.jpg with its row beside the file each case moves.
class MovesTest : public test::CardStoreTest {
protected:
    std::unique_ptr<QTemporaryDir> other;

    void SetUp() override
    {
        CardStoreTest::SetUp();
        if (IsSkipped())
            return;
        other = OtherFileSystem(dir.path());
        if (!other)
            GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
        Place(dir.path(), other->path());
    }
    void TearDown() override
    {
        SetMoveCopyHook({});
        SetMoveRenamedHook({});
        SetWriterCheckHook({});
        CardStoreTest::TearDown();
    }
    // The records and the store in here, the scanning and restore folders in away.
    void Place(const QString& here, const QString& away)
    {
        intents = here + "/intent";
        store = here + "/store";
        scans = away + "/scan";
        restore = away + "/restore";
        test::UseCardPlaces(intents, store, restore, scans);
    }
    // A fresh start of a case: no row, no record, empty folders but the other card's; the file
    // the action moves written (a stored card with its row at f\a.jpg for a take-out).
    void Start(Action action, const QByteArray& bytes)
    {
        db.Exec("delete from c_cardfile");
        Fresh();
        Make(store + "/g/b.jpg", "card-b");
        Query q(module->QuorDB);
        InsertCard(q, "g\\", "b.jpg");
        MakeStoreFolder(store + "/", "f\\");
        MakeOld(Source(action), bytes);
        if (action == Action::TakeOut)
            InsertCard(q, "f\\", "a.jpg");
    }
    QString Source(Action action) const { return action == Action::Register ? scans + "/a.jpg" : store + "/f/a.jpg"; }
    QString Target(Action action) const { return action == Action::Register ? store + "/f/a.jpg" : restore + "/re_a.jpg"; }
    QString SourceFolder(Action action) const { return QFileInfo(Source(action)).path(); }
    QString TargetFolder(Action action) const { return QFileInfo(Target(action)).path(); }
    // The rows before the action (the take-out's card among them), and after it done.
    QString RowsBefore(Action action) const { return action == Action::Register ? "g\\b.jpg" : "f\\a.jpg g\\b.jpg"; }
    QString RowsDone(Action action) const { return action == Action::Register ? "f\\a.jpg g\\b.jpg" : "g\\b.jpg"; }
    // The card registration of the scan (one row at f\, the first free name from a.jpg), or the
    // take-out of the card at f\a.jpg into the restore folder: "done", or the box's text.
    QString Act(Action action)
    {
        try {
            if (action == Action::Register)
                Register(Source(action));
            else
                TakeOut(Target(action));
        } catch (const Error& e) {
            return e.message();
        }
        return "done";
    }
};

// ---- where only the times can tell -------------------------------------------------------

enum class Unseen { RewrittenTimePutBack, NanosecondLater, SecondLater };

// Where no lease can show a writer (a network share, another user's file), a move across file
// systems has only the file's size and times to tell that it was written while or after it was
// copied. A rewrite of the same size with its modification time put back (as a copy that keeps
// times makes it) moves only the change time; a modification time found a nanosecond, or a second,
// off at the private name after the copy is another version. Either fails the action, naming the
// file, which stays as it stands at its name; nothing of it is stored or taken out, no copy or
// private name is left, the rows and the other card are as before.
TEST_P(MovesTest, WhereOnlyTheTimesCanTellAFileWrittenMeanwhileIsNotMoved)
{
    SetWriterCheckHook([](int) { return TWriterCheck::TimesOnly; });
    const QByteArray old = ScanBytes('a'), anew = ScanBytes('n');
    const Known known{{"file", old}, {"rewritten", anew}};
    struct Case {
        const char* what;
        Action action;
        Unseen unseen;
    };
    const Case cases[] = {
        {"scan rewritten while copied, its modification time put back", Action::Register, Unseen::RewrittenTimePutBack},
        {"card rewritten while copied, its modification time put back", Action::TakeOut, Unseen::RewrittenTimePutBack},
        {"scan modified a nanosecond later after its copy", Action::Register, Unseen::NanosecondLater},
        {"card modified a nanosecond later after its copy", Action::TakeOut, Unseen::NanosecondLater},
        {"scan modified a second later after its copy", Action::Register, Unseen::SecondLater},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.action, old);
        const QString source = Source(c.action);
        const QByteArray path = QFile::encodeName(source);
        const struct stat before = StatOf(source);
        const bool rewrite = c.unseen == Unseen::RewrittenTimePutBack;
        bool meddled = false;
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (step != (rewrite ? TMoveCopyStep::Part : TMoveCopyStep::Placed) || std::exchange(meddled, true))
                return;
            if (rewrite) {
                const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, anew.constData(), size_t(anew.size()), 0), ssize_t(anew.size()));
                ::close(fd);
                // The modification time put back, again until the change time shows it moved (its
                // clock ticks coarser than a nanosecond).
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                for (int tries = 0; tries < 1000; ++tries) {
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
                    if (!SameTime(StatOf(source).st_ctim, before.st_ctim))
                        break;
                    ::usleep(1000);
                }
                const struct stat now = StatOf(source);
                ASSERT_FALSE(SameTime(now.st_ctim, before.st_ctim));
                ASSERT_TRUE(SameTime(now.st_mtim, before.st_mtim) && now.st_size == before.st_size);
                return;
            }
            struct timespec later = before.st_mtim;
            (c.unseen == Unseen::NanosecondLater ? later.tv_nsec : later.tv_sec) += 1;
            const struct timespec times[2] = {before.st_atim, later};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
            ASSERT_TRUE(SameTime(StatOf(source).st_mtim, later)) << "the file system keeps nanoseconds";
        });
        const QString message = Act(c.action);
        SetMoveCopyHook({});
        ASSERT_TRUE(meddled);
        EXPECT_EQ(message.toStdString(), (kChanged + source).toStdString());
        EXPECT_EQ(Listing(SourceFolder(c.action), known).toStdString(), rewrite ? "a.jpg=rewritten" : "a.jpg=file");
        EXPECT_EQ(Listing(TargetFolder(c.action), known).toStdString(), "");
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        EXPECT_EQ(Rows().join(' ').toStdString(), RowsBefore(c.action).toStdString());
        EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
    }
}

// ---- a source renamed away after its copy ------------------------------------------------

enum class Away { RenamedBeside, RenamedIntoAnotherFolder, Removed };

// After its copy took the target's name and before the source went, the file moved is renamed
// away (its name left empty, the file alive under another name), or removed outright. A file
// renamed away is not kept twice: the copy goes and the action fails, naming the file as one that
// was no longer where it was checked, which stays whole where it was renamed to, with nothing at
// the target and the rows as before. A file removed has no bytes left but the copy's: the copy
// stays and the action is done.
TEST_P(MovesTest, ASourceRenamedAwayAfterItsCopyIsNotKeptTwice)
{
    const QByteArray bytes = ScanBytes('a');
    const Known known{{"file", bytes}};
    struct Case {
        const char* what;
        Action action;
        Away away;
        bool done;
        const char* atSource; // the source's folder after the action
        const char* atTarget; // and the target's
    };
    const Case cases[] = {
        {"scan renamed beside it", Action::Register, Away::RenamedBeside, false, "a-1.jpg=file", ""},
        {"scan renamed into another folder", Action::Register, Away::RenamedIntoAnotherFolder, false, "", ""},
        {"card renamed beside it", Action::TakeOut, Away::RenamedBeside, false, "a-1.jpg=file", ""},
        {"card renamed into another folder", Action::TakeOut, Away::RenamedIntoAnotherFolder, false, "", ""},
        {"scan removed", Action::Register, Away::Removed, true, "", "a.jpg=file"},
        {"card removed", Action::TakeOut, Away::Removed, true, "", "re_a.jpg=file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.action, bytes);
        const QString source = Source(c.action);
        // Another folder on the source's file system.
        const QString elsewhere = QFileInfo(SourceFolder(c.action)).path() + "/elsewhere";
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        bool meddled = false;
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (step != TMoveCopyStep::Placed || std::exchange(meddled, true))
                return;
            if (c.away == Away::Removed)
                ASSERT_TRUE(QFile::remove(source));
            else
                ASSERT_TRUE(QFile::rename(source, c.away == Away::RenamedBeside ? SourceFolder(c.action) + "/a-1.jpg"
                                                                                 : elsewhere + "/a.jpg"));
        });
        const QString message = Act(c.action);
        SetMoveCopyHook({});
        ASSERT_TRUE(meddled);
        EXPECT_EQ(message.toStdString(), c.done ? std::string("done") : (kReplaced + source).toStdString());
        EXPECT_EQ(Listing(SourceFolder(c.action), known).toStdString(), c.atSource);
        EXPECT_EQ(Listing(elsewhere, known).toStdString(),
                  c.away == Away::RenamedIntoAnotherFolder ? "a.jpg=file" : "");
        EXPECT_EQ(Listing(TargetFolder(c.action), known).toStdString(), c.atTarget);
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        EXPECT_EQ(Rows().join(' ').toStdString(), (c.done ? RowsDone(c.action) : RowsBefore(c.action)).toStdString());
        EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
        QDir(elsewhere).removeRecursively();
    }
}

// ---- traced: the order of the calls, a private name that cannot be removed ------------------

// What a traced client of this file does, named in its variable.
const char* const kClientVariable = "RZ_STORE_MOVES";

// The client's file written at the source's name when the kernel is made to signal it (as
// another program writes a new scan there meanwhile): only calls a signal handler may make.
char gTakenPath[PATH_MAX];
void TakeTheName(int)
{
    const int fd = ::open(gTakenPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const char again[] = "scanned again";
    [[maybe_unused]] const ssize_t written = ::write(fd, again, sizeof again - 1);
    ::close(fd);
}

// The half of a traced test that runs as its client ("engine|case|folder|away": its records and
// store in folder, its scanning and restore folders in away). The case is "<what>:<action>":
// "order" (a marker written to /dev/null once the move is made), "back" (as the tracer refuses
// the removal of the private name) or "taken" (the same, and a new file written at the source's
// name as the tracer signals it). The box's text is left in folder/box.txt, the rows in
// folder/rows.txt, for the test to read.
TEST_P(MovesTest, TracedClient)
{
    const QStringList given = qEnvironmentVariable(kClientVariable).split('|');
    if (given.size() != 4 || given[0] != test::EngineName(GetParam()))
        GTEST_SKIP() << "runs only as the client of a traced test of this file";
    const QString what = given[1].section(':', 0, 0), folder = given[2];
    const Action action = given[1].section(':', 1) == "register" ? Action::Register : Action::TakeOut;
    Place(folder, given[3]);
    Start(action, ScanBytes('a'));
    TStoreHooks hooks;
    const int marker = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(marker, 0);
    hooks.step = [&](TStoreStep step, int) {
        if (step == TStoreStep::Moved && what == "order") {
            EXPECT_EQ(::write(marker, "moved", 5), 5);
        }
    };
    SetStoreHooks(&hooks);
    struct sigaction taking {}, before {};
    if (what == "taken") {
        const QByteArray path = QFile::encodeName(Source(action));
        ASSERT_LT(size_t(path.size()), sizeof gTakenPath);
        std::strcpy(gTakenPath, path.constData());
        taking.sa_handler = TakeTheName;
        ASSERT_EQ(::sigaction(SIGUSR1, &taking, &before), 0);
    }
    const QString message = Act(action);
    if (what == "taken")
        ::sigaction(SIGUSR1, &before, nullptr);
    SetStoreHooks(nullptr);
    ::close(marker);
    Make(folder + "/box.txt", message.toUtf8());
    Make(folder + "/rows.txt", Rows().join(' ').toUtf8());
}

// The traced client of case (see MovesTest.TracedClient) run under strace with traceArgs, in a
// folder of its own here and on the other file system; the log and the client's output kept.
struct TracedCase {
    QString folder, away, log;
    test::TTracedRun run;
};

TracedCase RunClient(const QString& strace, const QStringList& traceArgs, test::Engine engine, const QString& here,
                     const QString& there, const QString& what, Action action)
{
    const QString name = what + (action == Action::Register ? "-register" : "-takeout");
    TracedCase traced{here + "/" + name, there + "/" + name, here + "/" + name + ".log", {}};
    for (const QString& d : {traced.folder, traced.away}) {
        QDir(d).removeRecursively();
        QDir().mkpath(d);
    }
    traced.run = test::RunTracedClient(
        strace, traceArgs, traced.log, kClientVariable,
        QStringList{test::EngineName(engine), what + (action == Action::Register ? ":register" : ":takeout"),
                    traced.folder, traced.away}
            .join('|'),
        QString("MovesTest.TracedClient/") + test::EngineName(engine));
    return traced;
}

// A move across file systems puts a copy under the target's name only once the copy is on the
// disk, and the source's folder is flushed once the source is removed (before the action goes
// on): a power cut at any point leaves the file whole at one of its names at least. Seen in the
// order of the calls a traced client makes, for a registration and a take-out: the copy written
// and flushed, renamed to the target's name, the target's folder flushed, the source taken off its
// name and removed, the source's folder flushed, and only then the move done.
TEST_P(MovesTest, ACopyIsOnTheDiskBeforeItTakesItsNameAndTheSourcesFolderAfterTheSourceGoes)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to see the order of the calls";
    const QByteArray bytes = ScanBytes('a');
    for (const Action action : {Action::Register, Action::TakeOut}) {
        SCOPED_TRACE(action == Action::Register ? "registration" : "take-out");
        // -y names the file behind each descriptor.
        const TracedCase client =
            RunClient(strace, {"-y", "-e", "trace=write,fsync,fdatasync,renameat2,unlinkat"}, GetParam(), dir.path(),
                      other->path(), "order", action);
        // A machine that forbids tracing cannot show the order.
        if (!client.run.traced)
            GTEST_SKIP() << "strace cannot trace here: " << client.run.out.left(200).toStdString();
        ASSERT_TRUE(client.run.out.contains("[  PASSED  ] 1 test")) << client.run.out.toStdString();
        Place(client.folder, client.away);
        EXPECT_EQ(Read(client.folder + "/box.txt"), "done");
        EXPECT_EQ(Listing(SourceFolder(action), {{"file", bytes}}).toStdString(), "");
        EXPECT_EQ(Listing(TargetFolder(action), {{"file", bytes}}).toStdString(),
                  action == Action::Register ? "a.jpg=file" : "re_a.jpg=file");

        const QString target = Target(action), copy = MoveCopyName(target);
        const QString copyName = QFileInfo(copy).fileName(), taken = TakenOffName("a.jpg", 1);
        QStringList steps;
        const auto step = [&steps](const QString& s) {
            if (steps.isEmpty() || steps.back() != s)
                steps << s;
        };
        for (const auto& [call, line] : test::TracedCalls(client.log)) {
            if (steps.contains("move done"))
                break;
            const bool ok = !line.contains(") = -1 ");
            const bool flush = call == "fsync" || call == "fdatasync";
            if (call == "write" && line.contains("<" + copy + ">"))
                step("copy written");
            else if (flush && line.contains("<" + copy + ">"))
                step("copy flushed");
            else if (call == "renameat2" && line.contains("\"" + copyName + "\"") && ok)
                step("copy renamed to the target's name");
            else if (flush && line.contains("<" + TargetFolder(action) + ">"))
                step("target's folder flushed");
            else if (call == "renameat2" && line.contains("\"" + taken + "\"") && ok)
                step("source taken off its name");
            else if (call == "unlinkat" && line.contains("\"" + taken + "\"") && ok)
                step("source removed");
            else if (flush && line.contains("<" + SourceFolder(action) + ">"))
                step("source's folder flushed");
            else if (call == "write" && line.contains("</dev/null"))
                step("move done");
        }
        EXPECT_EQ(steps.join("\n").toStdString(),
                  QStringList({"copy written", "copy flushed", "copy renamed to the target's name",
                               "target's folder flushed", "source taken off its name", "source removed",
                               "source's folder flushed", "move done"})
                      .join("\n")
                      .toStdString());
    }
}

// After its copy took the target's name, the source taken off its name to its private name cannot
// be removed there (the tracer refuses the call once, as a file system may). The file goes back
// to its name and the copy goes: a take-out fails, naming the move, with the card whole in the
// store and its row; a registration tries the next free name and stores the scan there once. When
// another program wrote a new file at the scan's name meanwhile, the file cannot go back: the box
// names the private name it stands under, the new file stays at the name, and a registration
// does not try the next name (the new file is no scan it checked, nor is the scan copied again).
TEST_P(MovesTest, ASourceThatCannotBeRemovedGoesBackToItsNameOrIsNamedWhereItStands)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to refuse a call";
    const Known known{{"file", ScanBytes('a')}, {"new", "scanned again"}};
    struct Case {
        const char* what;
        Action action;
        bool taken;           // a new file written at the source's name as the removal is refused
        bool done;            // the action is done (else it fails naming the move)
        const char* atSource; // the source's folder after the action
        const char* atTarget; // and the target's
        const char* rows;
    };
    const Case cases[] = {
        {"take-out, the card back at its name", Action::TakeOut, false, false, "a.jpg=file", "", "f\\a.jpg g\\b.jpg"},
        {"registration, the scan back at its name and stored at the next one", Action::Register, false, true, "",
         "xa.jpg=file", "f\\xa.jpg g\\b.jpg"},
        {"take-out, a new file at the card's name", Action::TakeOut, true, false, ".a.jpg.rzgone=file a.jpg=new", "",
         "f\\a.jpg g\\b.jpg"},
        {"registration, a new file at the scan's name", Action::Register, true, false, ".a.jpg.rzgone=file a.jpg=new",
         "", "g\\b.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString taken = TakenOffName("a.jpg", 1);
        // The first removal of the private name refused, the new file written as it is.
        const QString inject = "inject=unlinkat:error=EACCES:when=1" + QString(c.taken ? ":signal=SIGUSR1" : "");
        const TracedCase client = RunClient(strace, {"-e", "trace=unlinkat", "-P", taken, "-e", inject}, GetParam(),
                                            dir.path(), other->path(), c.taken ? "taken" : "back", c.action);
        if (!client.run.traced)
            GTEST_SKIP() << "strace cannot trace here: " << client.run.out.left(200).toStdString();
        ASSERT_TRUE(client.run.out.contains("[  PASSED  ] 1 test")) << client.run.out.toStdString();
        EXPECT_EQ(Read(client.log).count("(INJECTED)"), 1) << Read(client.log).toStdString();
        Place(client.folder, client.away);
        const QString source = Source(c.action), target = Target(c.action);
        QString box = "done";
        if (!c.done) {
            box = kNotMoved + source + "\n→ " + target;
            if (c.taken)
                box += kStands + SourceFolder(c.action) + "/" + taken;
        }
        EXPECT_EQ(QString::fromUtf8(Read(client.folder + "/box.txt")).toStdString(), box.toStdString());
        EXPECT_EQ(Listing(SourceFolder(c.action), known).toStdString(), c.atSource);
        EXPECT_EQ(Listing(TargetFolder(c.action), known).toStdString(), c.atTarget);
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        EXPECT_EQ(Read(client.folder + "/rows.txt").toStdString(), c.rows);
        if (!c.taken) { // nothing left under a private name: the action's record is gone
            EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
        }
    }
}

// ---- the undo's and the start's own moves ----------------------------------------------------

// How another program meddles with the file an undo's or a start's move takes across file
// systems, once it has taken the file off its name to its private name: the name taken again by
// a third file each time, so that nothing taken off it can go back.
enum class Meddle {
    RenamedOver,  // after the copy, another file renamed over the file's name (the file copied is
                  // then nowhere else); that other file is what the move takes off the name
    WrittenUnder, // the file itself written to under its private name (where no lease shows a
                  // writer: this process's own open for writing would wait out the lease)
};

// Installs the meddling on the next move across file systems, whose source is `at`: the other
// file renamed over it at the copy's placing, the third written at its name (and, written under,
// the file appended to under its private name) once the move has taken it off.
void MeddleWith(Meddle meddle, const QString& at, const QByteArray& otherBytes, const QByteArray& third)
{
    if (meddle == Meddle::WrittenUnder)
        SetWriterCheckHook([](int) { return TWriterCheck::TimesOnly; });
    SetMoveCopyHook([=](TMoveCopyStep step) {
        if (step != TMoveCopyStep::Placed || meddle != Meddle::RenamedOver)
            return;
        MakeOld(at + ".new", otherBytes);
        ASSERT_EQ(::rename(QFile::encodeName(at + ".new").constData(), QFile::encodeName(at).constData()), 0);
    });
    SetMoveRenamedHook([=] {
        if (meddle == Meddle::WrittenUnder) {
            QFile under(QFileInfo(at).path() + "/" + TakenOffName(QFileInfo(at).fileName(), 1));
            ASSERT_TRUE(under.open(QIODevice::Append));
            ASSERT_EQ(under.write("more"), 4);
        }
        Make(at, third);
    });
}

// A registration or a take-out fails at its commit, and its undo moves the file back across file
// systems. Another file renamed over the file's place after its copy (the file then has no other
// name), taken off that place to its private name, cannot go back to it as a third file took the
// name: the file is back, and the box names where the other file stands under the private name,
// the only word of it. The file itself written to under its private name stays there, the copy
// gone: the box names that place as the file's, not the name the third file holds.
TEST_P(MovesTest, AnUndoNamesWhatItsMoveLeftUnderAPrivateName)
{
    const QByteArray bytes = ScanBytes('a'), otherBytes = ScanBytes('o', 5000), third = ScanBytes('t', 700);
    const Known known{{"file", bytes}, {"other", otherBytes}, {"third", third}, {"written", bytes + "more"}};
    struct Case {
        const char* what;
        Action action;
        Meddle meddle;
        const char* atSource; // the source's folder after the undo
        const char* atTarget; // and the target's
    };
    const Case cases[] = {
        {"registration, another file renamed over", Action::Register, Meddle::RenamedOver, "a.jpg=file",
         ".a.jpg.rzgone=other a.jpg=third"},
        {"take-out, another file renamed over", Action::TakeOut, Meddle::RenamedOver, "a.jpg=file",
         ".re_a.jpg.rzgone=other re_a.jpg=third"},
        {"registration, the file written under its private name", Action::Register, Meddle::WrittenUnder, "",
         ".a.jpg.rzgone=written a.jpg=third"},
        {"take-out, the file written under its private name", Action::TakeOut, Meddle::WrittenUnder, "",
         ".re_a.jpg.rzgone=written re_a.jpg=third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.action, bytes);
        const QString source = Source(c.action), target = Target(c.action);
        const QString under = TargetFolder(c.action) + "/" + TakenOffName(QFileInfo(target).fileName(), 1);
        TStoreHooks hooks;
        hooks.beforeCommit = [&] {
            MeddleWith(c.meddle, target, otherBytes, third);
            throw Error("ended");
        };
        SetStoreHooks(&hooks);
        const QString message = Act(c.action);
        SetStoreHooks(nullptr);
        SetMoveRenamedHook({});
        SetMoveCopyHook({});
        SetWriterCheckHook({});
        const QString box = c.meddle == Meddle::RenamedOver
            ? "ended\n파일은 원래 위치로 되돌렸습니다: " + source + "\n바뀐 것은 옮긴 위치에 남아 있습니다: " + under
            : "ended\n파일을 되돌리지 못했습니다. 파일 위치: " + under;
        EXPECT_EQ(message.toStdString(), box.toStdString());
        EXPECT_EQ(Listing(SourceFolder(c.action), known).toStdString(), c.atSource);
        EXPECT_EQ(Listing(TargetFolder(c.action), known).toStdString(), c.atTarget);
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        EXPECT_EQ(Rows().join(' ').toStdString(), RowsBefore(c.action).toStdString());
        // The file back, the record goes; the file not back keeps it for the next start.
        EXPECT_EQ(Records().size(), c.meddle == Meddle::RenamedOver ? 0 : 1) << Records().join(' ').toStdString();
    }
}

// A registration or a take-out ended (a kill) after its move, before its commit: the start moves
// the file back across file systems. Another file renamed over the file's place after the copy,
// taken off to its private name and unable to go back as a third file took the name, is named in
// the start's box with where it stands and why; the file is back at its name, the third at the
// place, the other under the private name. A scan from a folder the settings no longer name at
// the start goes back the same.
TEST_P(MovesTest, AStartNamesWhatItsMoveLeftUnderAPrivateName)
{
    const QByteArray bytes = ScanBytes('a'), otherBytes = ScanBytes('o', 5000), third = ScanBytes('t', 700);
    const Known known{{"file", bytes}, {"other", otherBytes}, {"third", third}};
    struct Case {
        const char* what;
        Action action;
        bool named; // the scanning folder named by the settings at the start
    };
    for (const Case& c : {Case{"registration", Action::Register, true}, Case{"take-out", Action::TakeOut, true},
                          Case{"registration from a folder no longer named", Action::Register, false}}) {
        SCOPED_TRACE(c.what);
        const Action action = c.action;
        Start(action, bytes);
        const QString source = Source(action), target = Target(action);
        LeftRecord left; // the record as the kill left it
        TStoreHooks hooks;
        ReadRecordAt(hooks, TStoreStep::Moved, left);
        hooks.beforeCommit = [] { throw Error("ended"); };
        SetStoreHooks(&hooks);
        EXPECT_NE(Act(action).toStdString(), "done");
        SetStoreHooks(nullptr);
        ASSERT_FALSE(left.bytes.isEmpty());
        // Where the kill left it: the file at the target, its record.
        ASSERT_TRUE(MoveFileNoReplace(source, target));
        PutBack(left);

        if (!c.named)
            test::UseCardPlaces(intents, store, restore, other->path() + "/scan2");
        MeddleWith(Meddle::RenamedOver, target, otherBytes, third);
        const QString text = RecoverStoreActions(module->QuorDB);
        SetMoveRenamedHook({});
        SetMoveCopyHook({});
        test::UseCardPlaces(intents, store, restore, scans);
        const QString under = TargetFolder(action) + "/" + TakenOffName(QFileInfo(target).fileName(), 1);
        EXPECT_EQ(text.toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n토지대장 "
                   + QString(action == Action::Register ? "등록" : "삭제")
                   + ": 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  " + source
                   + "\n  숨은 이름에 남겨 두었습니다: " + under + " (원래 이름에 다른 파일이 있습니다)")
                      .toStdString());
        EXPECT_EQ(Listing(SourceFolder(action), known).toStdString(), "a.jpg=file");
        EXPECT_EQ(Listing(TargetFolder(action), known).toStdString(),
                  ("." + QFileInfo(target).fileName() + ".rzgone=other " + QFileInfo(target).fileName() + "=third")
                      .toStdString());
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        EXPECT_EQ(Rows().join(' ').toStdString(), RowsBefore(action).toStdString());
    }
}

RZ_INSTANTIATE_ENGINES(MovesTest);

} // namespace
} // namespace rz
