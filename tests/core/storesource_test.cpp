// The file a store action moves is the file it checked: a scan (or a stored file taken out) is
// moved only as the regular file it was seen to be. A link at its name is no file to move,
// wherever it leads; one put in its place between its check and its move - a link, a FIFO,
// another file - is never stored, read through or left in the store, on one file system or
// across two, and a move retried under a free name checks the file as it stands at the retry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "storefixture.h"
#include "support/nohang.h"
#include "support/outsidefile.h"
#include "support/tracedclient.h"
#include "support/testdb.h"

namespace rz {
namespace {

using test::InsertCard;
using test::Make;
using test::MakeOld;
using test::Next;
using test::OtherFileSystem;
using test::Read;
using test::ScanBytes;

// lstat of path: its type bits, 0 when nothing stands there.
mode_t TypeAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

ino_t InodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Every entry below folder (hidden ones too) as "relative path=bytes" for a regular file,
// "relative path: link", ": FIFO" or ": other" for anything else; folders themselves left out.
QStringList Contents(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        switch (TypeAt(path)) {
        case S_IFDIR:
            break;
        case S_IFREG:
            found << name + "=" + QString::fromUtf8(Read(path));
            break;
        case S_IFLNK:
            found << name + ": link";
            break;
        case S_IFIFO:
            found << name + ": FIFO";
            break;
        default:
            found << name + ": other";
        }
    }
    found.sort();
    return found;
}

enum class Action { Register, TakeOut, MoveWithin };

class SourceTest : public test::CardStoreTest {
protected:
    void TearDown() override
    {
        SetMoveCopyHook({});
        SetWriterCheckHook({});
        CardStoreTest::TearDown();
    }
    // A fresh start of a case: no row, no record, empty folders; another card stored at
    // g\b.jpg with its row, and the outside file written afresh.
    void Start()
    {
        db.Exec("delete from c_cardfile");
        Fresh();
        Make(store + "/g/b.jpg", "card-b");
        Query q(module->QuorDB);
        InsertCard(q, "g\\", "b.jpg");
    }
    // The card stored at f\a.jpg moved within the store to h\a.jpg (as a sheet's move to
    // another year): its row's folder changed, its file moved below the root on both sides.
    void MoveWithin()
    {
        MakeStoreFolder(store + "/", "h\\");
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 수정"});
        unit.Exec(module->ExeQuery, 1, [](Query& q) {
            q.Close();
            q.Clear();
            q.AddLine("update c_cardfile set path = :cc where path = :aa and name = :bb");
            q.Param("aa", QString("f\\"));
            q.Param("bb", QString("a.jpg"));
            q.Param("cc", QString("h\\"));
            q.ExecSQL();
        });
        unit.Move(store + "/f/a.jpg", store + "/h/a.jpg", store + "/", store + "/");
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "h\\"}, {"name", "a.jpg"}}});
    }
    // The action on source (a registration) or into target (a take-out of the card stored at
    // f\<name>), or the move within the store: "done", or the box's text.
    QString Act(Action action, const QString& source, const QString& target, const QString& name = "a.jpg")
    {
        try {
            if (action == Action::Register)
                Register(source);
            else if (action == Action::TakeOut)
                TakeOut(target, name);
            else
                MoveWithin();
        } catch (const Error& e) {
            return e.message();
        }
        return "done";
    }
    // Where a case across file systems starts: a fresh start (see Start), the scanning and restore
    // folders under away emptied, and the file the action moves written long ago: a scan at
    // away/scan/<name> for a registration (stored at f\a.jpg), or the card stored at f\<name>
    // with its row for a take-out into away/restore/<restored>. The file's path and the target's.
    std::pair<QString, QString> StartAcross(Action action, const QString& away, const QByteArray& bytes,
                                            const QString& name = "a.jpg", const QString& restored = "re_a.jpg")
    {
        Start();
        QDir(away + "/scan").removeRecursively();
        QDir(away + "/restore").removeRecursively();
        QDir().mkpath(away + "/restore");
        if (action == Action::Register)
            return {MakeOld(away + "/scan/" + name, bytes), store + "/f/a.jpg"};
        const QString source = MakeOld(store + "/f/" + name, bytes);
        Query q(module->QuorDB);
        InsertCard(q, "f\\", name);
        return {source, away + "/restore/" + restored};
    }
};

enum class By { LinkOut, LinkToStored, HardLinkToStored, Fifo };
enum class When { BeforeMove, WhileCopied };

// A file checked and then replaced at its name - by a link to a file outside every folder of the
// program, a link or a hard link to another card's stored file, or a FIFO - before its move took
// it, or (across file systems) while its copy was made; a scan registered, a stored card taken
// out, or one moved within the store as to another year: the action fails and says which file was
// replaced; nothing is stored, no link or FIFO enters the store or the restore folder, no
// outside bytes are copied, the other card keeps its file and row, the replacement stays where
// it was put, no record is left, and nothing blocks.
TEST_P(SourceTest, AFileReplacedAfterItsCheckIsNeitherMovedNorReadThrough)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    struct Case {
        const char* what;
        Action action;
        bool across;
        By by;
        When when;
    };
    const Case cases[] = {
        {"scan, link out", Action::Register, false, By::LinkOut, When::BeforeMove},
        {"scan, link to a stored card", Action::Register, false, By::LinkToStored, When::BeforeMove},
        {"scan, hard link to a stored card", Action::Register, false, By::HardLinkToStored, When::BeforeMove},
        {"scan, FIFO", Action::Register, false, By::Fifo, When::BeforeMove},
        {"scan across, link out", Action::Register, true, By::LinkOut, When::BeforeMove},
        {"scan across, link to a stored card", Action::Register, true, By::LinkToStored, When::BeforeMove},
        {"scan across, FIFO", Action::Register, true, By::Fifo, When::BeforeMove},
        {"scan across, link out while copied", Action::Register, true, By::LinkOut, When::WhileCopied},
        {"take-out, link out", Action::TakeOut, false, By::LinkOut, When::BeforeMove},
        {"take-out, FIFO", Action::TakeOut, false, By::Fifo, When::BeforeMove},
        {"take-out across, link out", Action::TakeOut, true, By::LinkOut, When::BeforeMove},
        {"take-out across, FIFO while copied", Action::TakeOut, true, By::Fifo, When::WhileCopied},
        {"move within the store, link to a stored card", Action::MoveWithin, false, By::LinkToStored, When::BeforeMove},
        {"move within the store, FIFO", Action::MoveWithin, false, By::Fifo, When::BeforeMove},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.across && !other) {
            ADD_FAILURE() << "no second file system at /dev/shm for the moves across";
            continue;
        }
        Start();
        const test::OutsideFile victim(store);
        const QString away = c.across ? other->path() : dir.path();
        QDir(away + "/scan").removeRecursively();
        QDir(away + "/restore").removeRecursively();
        QDir().mkpath(away + "/restore");
        QString source, target;
        if (c.action == Action::Register) {
            source = Make(away + "/scan/a.jpg", "scan-a");
            target = store + "/f/a.jpg";
        } else {
            source = Make(store + "/f/a.jpg", "card-a");
            Query q(module->QuorDB);
            InsertCard(q, "f\\", "a.jpg");
            target = c.action == Action::TakeOut ? away + "/restore/re_a.jpg" : store + "/h/a.jpg";
        }
        const auto replace = [&] {
            ASSERT_TRUE(QFile::rename(source, source + ".real"));
            switch (c.by) {
            case By::LinkOut:
                ASSERT_TRUE(test::MakeLink(source, victim.path));
                break;
            case By::LinkToStored:
                ASSERT_TRUE(test::MakeLink(source, store + "/g/b.jpg"));
                break;
            case By::HardLinkToStored:
                ASSERT_EQ(::link(QFile::encodeName(store + "/g/b.jpg").constData(), QFile::encodeName(source).constData()), 0);
                break;
            case By::Fifo:
                ASSERT_TRUE(test::MakeFifo(source));
                break;
            }
        };
        bool replaced = false;
        TStoreHooks hooks;
        hooks.beforeMove = [&](const QString&, const QString&) {
            if (c.when == When::BeforeMove && !std::exchange(replaced, true))
                replace();
        };
        // The points of a copy across file systems reached once the file was replaced: none when it
        // was replaced before the move (nothing is read), only the copy's placing when it was
        // replaced while the clerk's file was copied.
        QStringList copiedAfter;
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (replaced)
                copiedAfter << (step == TMoveCopyStep::Placed ? "placed" : "copied");
            if (c.when == When::WhileCopied && step == TMoveCopyStep::Copied && !std::exchange(replaced, true))
                replace();
        });
        SetStoreHooks(&hooks);
        QString message;
        test::ReturnsWithoutBlocking(c.what, {source}, [&] { message = Act(c.action, source, target); });
        SetStoreHooks(nullptr);
        SetMoveCopyHook({});
        ASSERT_TRUE(replaced);
        EXPECT_EQ(copiedAfter.join(' ').toStdString(), c.when == When::WhileCopied ? "placed" : "");

        EXPECT_EQ(message.toStdString(),
                  ("옮길 파일이 확인한 뒤에 다른 것으로 바뀌어 옮기지 않았습니다! 확인하십시오.\n" + source).toStdString());
        const mode_t put = c.by == By::Fifo ? S_IFIFO : c.by == By::HardLinkToStored ? S_IFREG : S_IFLNK;
        EXPECT_EQ(TypeAt(source), put) << "the replacement is where it was put";
        EXPECT_EQ(TypeAt(target), 0u);
        QStringList inStore{"g/b.jpg=card-b"};
        if (c.action != Action::Register)
            inStore << "f/a.jpg.real=card-a" << "f/a.jpg" + QString(c.by == By::Fifo ? ": FIFO" : ": link");
        inStore.sort();
        EXPECT_EQ(Contents(store).join('\n').toStdString(), inStore.join('\n').toStdString());
        EXPECT_EQ(Contents(away + "/restore").join('\n').toStdString(), "");
        EXPECT_TRUE(victim.Untouched());
        EXPECT_EQ(Rows().join(' ').toStdString(), c.action == Action::Register ? "g\\b.jpg" : "f\\a.jpg g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
    }
}

// A scan whose name is a link from the start - to a file outside, to a stored card, to another
// scan beside it, or to nothing - and a stored card whose name is a link to another card's file:
// refused with the message before anything is recorded or moved; the link stays as it was.
TEST_P(SourceTest, ALinkIsNoFileToMove)
{
    struct Case {
        const char* what;
        Action action;
        QString target; // of the link, as written into it
    };
    const test::OutsideFile victim(store);
    const Case cases[] = {
        {"a scan linked to a file outside", Action::Register, victim.path},
        {"a scan linked to a stored card", Action::Register, store + "/g/b.jpg"},
        {"a scan linked to the scan beside it", Action::Register, "c.jpg"},
        {"a scan linked to nothing", Action::Register, "none.jpg"},
        {"a stored card linked to another", Action::TakeOut, "../g/b.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        Make(scans + "/c.jpg", "scan-c");
        QString link, target;
        if (c.action == Action::Register) {
            link = scans + "/a.jpg";
            target = store + "/f/a.jpg";
        } else {
            link = store + "/f/a.jpg";
            Query q(module->QuorDB);
            InsertCard(q, "f\\", "a.jpg");
            target = restore + "/re_a.jpg";
        }
        ASSERT_TRUE(test::MakeLink(link, c.target));
        QStringList steps;
        TStoreHooks hooks;
        hooks.step = [&](TStoreStep step, int n) { steps << QString("%1.%2").arg(int(step)).arg(n); };
        SetStoreHooks(&hooks);
        const QString message = Act(c.action, link, target);
        SetStoreHooks(nullptr);
        EXPECT_EQ(message.toStdString(), ("옮길 파일이 일반 파일이 아닙니다! 확인하십시오.\n" + link).toStdString());
        EXPECT_EQ(steps.join(' ').toStdString(), c.action == Action::Register ? "" : "2.1") << "nothing recorded";
        EXPECT_EQ(QFile::symLinkTarget(link).isEmpty(), false);
        EXPECT_EQ(TypeAt(target), 0u);
        const QStringList inStore = c.action == Action::Register ? QStringList{"g/b.jpg=card-b"}
                                                                 : QStringList{"f/a.jpg: link", "g/b.jpg=card-b"};
        EXPECT_EQ(Contents(store).join('\n').toStdString(), inStore.join('\n').toStdString());
        EXPECT_EQ(Contents(restore).join('\n').toStdString(), "");
        EXPECT_EQ(Read(scans + "/c.jpg"), "scan-c");
        EXPECT_TRUE(victim.Untouched());
        EXPECT_EQ(Rows().join(' ').toStdString(), c.action == Action::Register ? "g\\b.jpg" : "f\\a.jpg g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty());
    }
}

// A move whose name another client took between its look and its move is retried under the next
// free name; meanwhile (in the pause before the retry) the clerk's scanner wrote the scan anew
// (a new file put at its name). The retry's record line holds the scan as it stands at the retry,
// and that file is stored: the registration is done with the new scan's bytes.
TEST_P(SourceTest, AMoveRetriedUnderAFreeNameTakesTheScanAsItIsAtTheRetry)
{
    Start();
    const QString scan = Make(scans + "/a.jpg", "scan-a");
    bool taken = false, rewritten = false;
    TStoreHooks hooks;
    hooks.beforeMove = [&](const QString&, const QString& to) {
        if (!std::exchange(taken, true))
            Make(to, "another client's");
    };
    QList<QJsonObject> lines; // the record's move lines as each move was made
    hooks.step = [&](TStoreStep step, int) {
        if (step != TStoreStep::Moved)
            return;
        for (const QByteArray& line : Read(intents + "/" + Records().front()).split('\n'))
            if (const QJsonObject o = QJsonDocument::fromJson(line).object(); o.contains("move"))
                lines << o;
    };
    SetStoreHooks(&hooks);
    SetStoreSleep([&](int) {
        if (taken && !std::exchange(rewritten, true)) {
            Make(scans + "/a.jpg.new", "scan-a, scanned again");
            ASSERT_TRUE(::rename(QFile::encodeName(scans + "/a.jpg.new").constData(), QFile::encodeName(scan).constData()) == 0);
        }
    });
    const ino_t now = [&] {
        QString message = "done";
        try {
            Register(scan);
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_EQ(message.toStdString(), "done");
        return InodeOf(store + "/f/xa.jpg");
    }();
    SetStoreHooks(nullptr);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(Read(store + "/f/a.jpg"), "another client's");
    EXPECT_EQ(Read(store + "/f/xa.jpg"), "scan-a, scanned again");
    EXPECT_EQ(TypeAt(scan), 0u);
    EXPECT_EQ(Rows(), (QStringList{"f\\xa.jpg", "g\\b.jpg"}));
    // Two lines: the failed try's, then the retry's, which names the new scan.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].value("move").toArray().at(1).toString(), store + "/f/xa.jpg");
    EXPECT_EQ(lines[1].value("source").toObject().value("ino").toString(), QString::number(now));
    EXPECT_EQ(lines[1].value("size").toInt(), 21);
    EXPECT_TRUE(Records().isEmpty());
}

// A registration ended by a kill after its move, before its commit; since, a link to the stored
// file stands at the scan's name. The start reads the move's source as the unit did: the link is
// not the scan, so the file the record names in the store (no row names it) is the action's own
// and leaves the store for the restore folder, the link staying where it is; nothing is left in
// the store that no row names.
TEST_P(SourceTest, TheStartTakesNoLinkAtTheScansNameForTheScan)
{
    Start();
    const QString scan = Make(scans + "/a.jpg", "scan-a");
    LeftRecord left; // the record as the kill left it
    TStoreHooks hooks;
    ReadRecordAt(hooks, TStoreStep::Moved, left);
    hooks.beforeExec = [] { throw Error("ended"); };
    SetStoreHooks(&hooks);
    EXPECT_THROW(Register(scan), Error);
    SetStoreHooks(nullptr);
    ASSERT_FALSE(left.bytes.isEmpty());
    // The place the kill left: the scan in the store, its record.
    ASSERT_TRUE(MoveFileNoReplace(scan, store + "/f/a.jpg"));
    PutBack(left);
    ASSERT_TRUE(test::MakeLink(scan, store + "/f/a.jpg"));

    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_EQ(Contents(store).join('\n').toStdString(), "g/b.jpg=card-b") << text.toStdString();
    EXPECT_EQ(Contents(restore).join('\n').toStdString(), "a.jpg=scan-a") << text.toStdString();
    EXPECT_EQ(TypeAt(scan), mode_t(S_IFLNK));
    EXPECT_TRUE(text.contains(restore + "/a.jpg")) << text.toStdString();
    EXPECT_EQ(Rows().join(' ').toStdString(), "g\\b.jpg");
    EXPECT_TRUE(Records().isEmpty());
}

enum class Meddle { AppendedAfterCopy, AppendedWhileCopied, RewrittenWhileCopied, RenamedOverAfterCopy };

// Across file systems (the scanning folder, or a take-out's restore folder, on another file system
// than the store), the file being moved is written to, or another file is renamed over its name,
// while its copy is made or after it, before its source goes. A copy is kept only of a file read
// whole and unchanged, and the source goes only as the file copied: a file still being written
// fails the action, naming it, with the file whole at its name and nothing of it in the store or
// the restore folder; another file renamed over the name stays there, and the file copied (whose
// only bytes left are the copy's) is stored or taken out. Every byte of every file is whole
// somewhere, nothing is told done that was not, no private name or record is left behind. The
// writer is seen by the file's size and times alone, as where no lease can be had (a network
// file system): a lease would make this process's own opening for writing wait for its break.
TEST_P(SourceTest, AcrossFileSystemsAFileIsMovedWholeOrNotAtAll)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    SetWriterCheckHook([](int) { return TWriterCheck::TimesOnly; });
    const QString changed = "옮길 파일이 복사하는 동안 바뀌어 옮기지 않았습니다! 아직 쓰고 있는 파일일 수 있습니다. "
                            "확인하십시오.\n";
    const QByteArray old = ScanBytes('a'), more = ScanBytes('m', 1000), anew = ScanBytes('n'), newer = ScanBytes('z', 5000);
    struct Case {
        const char* what;
        Action action;
        Meddle meddle;
        bool done;               // the action is done (else it fails with the changed text)
        QByteArray atSource;     // what stands at the source's name after the action
        QByteArray atTarget;     // and at the target ("" nothing)
    };
    const Case cases[] = {
        {"scan appended after its copy", Action::Register, Meddle::AppendedAfterCopy, false, old + more, ""},
        {"scan appended while copied", Action::Register, Meddle::AppendedWhileCopied, false, old + more, ""},
        {"scan rewritten in place while copied", Action::Register, Meddle::RewrittenWhileCopied, false, anew, ""},
        {"new scan renamed over the scan after its copy", Action::Register, Meddle::RenamedOverAfterCopy, true, newer, old},
        {"card appended after its copy", Action::TakeOut, Meddle::AppendedAfterCopy, false, old + more, ""},
        {"card rewritten in place while copied", Action::TakeOut, Meddle::RewrittenWhileCopied, false, anew, ""},
        {"another file renamed over the card after its copy", Action::TakeOut, Meddle::RenamedOverAfterCopy, true, newer, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto places = StartAcross(c.action, other->path(), old);
        const QString source = places.first, target = places.second;
        bool meddled = false;
        // The points of the copy reached after the meddling: a copy of a file changed while it was
        // read is never placed under the target's name (a process ended then would leave it there).
        QStringList after;
        const bool whileCopied = c.meddle == Meddle::AppendedWhileCopied || c.meddle == Meddle::RewrittenWhileCopied;
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (meddled)
                after << (step == TMoveCopyStep::Placed ? "placed" : step == TMoveCopyStep::Copied ? "copied" : "part");
            if (step != (whileCopied ? TMoveCopyStep::Part : TMoveCopyStep::Placed) || std::exchange(meddled, true))
                return;
            if (c.meddle == Meddle::RenamedOverAfterCopy) {
                MakeOld(source + ".new", newer);
                ASSERT_EQ(::rename(QFile::encodeName(source + ".new").constData(), QFile::encodeName(source).constData()), 0);
                return;
            }
            // The scanner's own descriptor: appended to, or written anew from its first byte.
            const bool append = c.meddle != Meddle::RewrittenWhileCopied;
            const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | (append ? O_APPEND : 0));
            ASSERT_GE(fd, 0);
            const QByteArray bytes = append ? more : anew;
            ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        });
        const QString message = Act(c.action, source, target);
        SetMoveCopyHook({});
        ASSERT_TRUE(meddled);
        EXPECT_EQ(after.join(' ').toStdString(), "");
        EXPECT_EQ(message.toStdString(), c.done ? std::string("done") : (changed + source).toStdString());
        EXPECT_EQ(Read(source).toBase64(), c.atSource.toBase64()) << "the file at the source's name is whole";
        EXPECT_EQ(Read(target).toBase64(), (c.atTarget.isEmpty() ? QByteArray("<none>") : c.atTarget).toBase64());
        // Nothing else anywhere: no copy, no private name, no record.
        const QStringList scanFolder = QDir(QFileInfo(source).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(scanFolder.join(' ').toStdString(), QFileInfo(source).fileName().toStdString());
        const QStringList targetFolder = QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(targetFolder.join(' ').toStdString(), c.atTarget.isEmpty() ? "" : QFileInfo(target).fileName().toStdString());
        EXPECT_EQ(Read(store + "/g/b.jpg"), "card-b");
        const bool rowThere = c.action == Action::Register ? c.done : !c.done;
        EXPECT_EQ(Rows().join(' ').toStdString(), rowThere ? "f\\a.jpg g\\b.jpg" : "g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
    }
}

// On one file system a FIFO put at the file's name before its move is taken by the rename and
// found to be no file of the action; a new scan written at the name meanwhile leaves it no way
// back. A registration (moved to a free name) and a move within the store (as to another year)
// alike fail and say where the FIFO stands: at the move's target; the new scan stays at its
// name, the file checked where it was put aside, and no row changes.
TEST_P(SourceTest, AReplacementThatCannotGoBackFailsTheActionAndSaysWhereItStands)
{
    for (const Action action : {Action::Register, Action::MoveWithin}) {
        SCOPED_TRACE(int(action));
        Start();
        QString source, target;
        if (action == Action::Register) {
            source = Make(scans + "/a.jpg", "scan-a");
            target = store + "/f/a.jpg";
        } else {
            source = Make(store + "/f/a.jpg", "card-a");
            Query q(module->QuorDB);
            InsertCard(q, "f\\", "a.jpg");
            target = store + "/h/a.jpg";
        }
        TStoreHooks hooks;
        hooks.beforeMove = [&](const QString&, const QString&) {
            ASSERT_TRUE(QFile::rename(source, source + ".real"));
            ASSERT_TRUE(test::MakeFifo(source));
        };
        SetStoreHooks(&hooks);
        SetMoveRenamedHook([&] { Make(source, "scanned again"); });
        QString message;
        test::ReturnsWithoutBlocking("replacement kept", {source}, [&] { message = Act(action, source, target); });
        SetMoveRenamedHook({});
        SetStoreHooks(nullptr);
        EXPECT_EQ(message.toStdString(), ("옮길 파일이 확인한 뒤에 다른 것으로 바뀌어 옮기지 않았습니다! 확인하십시오.\n" + source
                                          + "\n바뀐 것은 옮긴 위치에 남아 있습니다: " + target)
                                             .toStdString());
        EXPECT_EQ(TypeAt(target), mode_t(S_IFIFO));
        EXPECT_EQ(Read(source), "scanned again");
        EXPECT_EQ(Read(source + ".real"), action == Action::Register ? "scan-a" : "card-a");
        EXPECT_EQ(Rows().join(' ').toStdString(), action == Action::Register ? "g\\b.jpg" : "f\\a.jpg g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
    }
}

// A registration across file systems ended (a kill) after its move had taken the scan off its
// name to the private name beside it, before it removed it: the store holds the copy, the scan
// is whole under the private name. The start puts the scan back at its name when the private
// name holds the very file the record names, then settles the move as one that ended before its
// source went: not saved, the scan stays and the copy goes; saved, the copy stays and the scan
// goes; nothing is left under the private name. A private name holding another file is left as
// it is.
TEST_P(SourceTest, TheStartPutsBackAScanAMoveEndedWithOffItsName)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    const QByteArray bytes = ScanBytes('a');
    struct Case {
        const char* what;
        bool saved;
        bool own; // the private name holds the scan itself (else another file of its size)
    };
    for (const Case& c : {Case{"not saved", false, true}, Case{"saved", true, true}, Case{"another file", false, false}}) {
        SCOPED_TRACE(c.what);
        Start();
        // The kind's scanning folder, on the other file system.
        const QString scanFolder = other->path() + "/scan";
        QDir(scanFolder).removeRecursively();
        test::UseCardPlaces(intents, store, restore, scanFolder);
        const QString scan = MakeOld(scanFolder + "/a.jpg", bytes);
        const QString taken = scanFolder + "/.a.jpg.rzgone", target = store + "/f/a.jpg";
        // The scan keeps a second name, which the move leaves: the file as the kill left it.
        bool linked = false;
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (step == TMoveCopyStep::Placed && !std::exchange(linked, true)) {
                ASSERT_EQ(::link(QFile::encodeName(scan).constData(), QFile::encodeName(taken).constData()), 0);
            }
        });
        LeftRecord left;
        TStoreHooks hooks;
        ReadRecordAt(hooks, (c.saved ? TStoreStep::Marked : TStoreStep::Moved), left);
        if (!c.saved)
            hooks.beforeExec = [] { throw Error("ended"); };
        SetStoreHooks(&hooks);
        try {
            Register(scan);
        } catch (const Error&) {
        }
        SetStoreHooks(nullptr);
        SetMoveCopyHook({});
        ASSERT_FALSE(left.bytes.isEmpty());
        if (!c.saved) { // undone, the copy came back: where the kill left it
            ASSERT_TRUE(MoveFileNoReplace(scan, target));
        }
        if (!c.own) {
            ASSERT_TRUE(QFile::remove(taken));
            MakeOld(taken, ScanBytes('o'));
        }
        ASSERT_EQ(TypeAt(scan), 0u);
        PutBack(left);

        const QString text = RecoverStoreActions(module->QuorDB);
        const QStringList inScan = QDir(scanFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(inScan.join(' ').toStdString(), c.saved ? "" : c.own ? "a.jpg" : ".a.jpg.rzgone a.jpg") << text.toStdString();
        if (!c.saved) {
            EXPECT_EQ(Read(scan).toBase64(), bytes.toBase64());
        }
        if (!c.own) {
            EXPECT_EQ(Read(taken).toBase64(), ScanBytes('o').toBase64());
        }
        EXPECT_EQ(Read(target).toBase64(), (c.saved ? bytes : QByteArray("<none>")).toBase64());
        EXPECT_EQ(Rows().join(' ').toStdString(), c.saved ? "f\\a.jpg g\\b.jpg" : "g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty()) << text.toStdString();
    }
    test::UseCardPlaces(intents, store, restore, scans);
}

// ---- A file another program writes -------------------------------------------------------------

// A file's bytes as the tests compare them: their number and a digest ("<none>": no file).
std::string Digest(const QByteArray& bytes)
{
    if (bytes == "<none>")
        return "<none>";
    return std::to_string(bytes.size()) + " bytes "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16).toStdString();
}

// Every name in folder, hidden ones too, sorted ("" for an empty or missing folder).
std::string Names(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(' ')
        .toStdString();
}

// The descriptor of this process that holds a read lease on the file at path (-1: none).
int LeaseHolder(const QString& path)
{
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return -1;
    for (const QString& entry : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = entry.toInt();
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino
            && ::fcntl(fd, F_GETLEASE) == F_RDLCK)
            return fd;
    }
    return -1;
}

// True when SIGIO, which a lease's break sends, is taken by a handler that restarts what it
// interrupts: it neither ends the program nor is passed on ignored to programs it starts.
bool SigioQuiet()
{
    struct sigaction io {};
    return ::sigaction(SIGIO, nullptr, &io) == 0 && !(io.sa_flags & SA_SIGINFO) && io.sa_handler != SIG_DFL
        && io.sa_handler != SIG_IGN && (io.sa_flags & SA_RESTART);
}

// Another program that writes the file at path: a child process that opens it for writing and
// appends `more`. Idle, it holds the file open from its start and writes when told (Finish); else
// it opens it while the test goes on (an opening that waits while a lease on the file is broken)
// and writes at once.
class OtherWriter {
public:
    OtherWriter(const QString& path, const QByteArray& more, bool idle)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::pipe2(opened_, O_CLOEXEC) != 0 || ::pipe2(go_, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls a child of a threaded process may make. Every descriptor it was handed
            // goes but its pipes: a copy of the mover's would keep the mover's lease alive.
            ::close(opened_[0]);
            ::close(go_[1]);
            const int lo = std::min(opened_[1], go_[0]), hi = std::max(opened_[1], go_[0]);
            ::close_range(3, unsigned(lo) - 1, 0);
            ::close_range(unsigned(lo) + 1, unsigned(hi) - 1, 0);
            ::close_range(unsigned(hi) + 1, ~0u, 0);
            const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            char c = fd >= 0 ? 1 : 0;
            (void)!::write(opened_[1], &c, 1);
            if (fd < 0)
                ::_exit(2);
            if (idle)
                (void)!::read(go_[0], &c, 1);
            ::_exit(::write(fd, more.constData(), size_t(more.size())) == ssize_t(more.size()) ? 0 : 3);
        }
        ::close(std::exchange(opened_[1], -1));
        ::close(std::exchange(go_[0], -1));
        char c = 0;
        ready_ = pid_ > 0 && (!idle || (::read(opened_[0], &c, 1) == 1 && c == 1));
    }
    ~OtherWriter()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {opened_[0], opened_[1], go_[0], go_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    // Started (and, idle, holding the file open for writing).
    bool Ready() const { return ready_; }
    // True once the child has ended.
    bool Ended()
    {
        int status = 0;
        if (status_ < 0 && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return status_ >= 0;
    }
    // Lets an idle writer write, and waits for the child's end: 0 when it wrote every byte.
    int Finish()
    {
        if (go_[1] >= 0)
            ::close(std::exchange(go_[1], -1));
        int status = 0;
        if (status_ < 0 && pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        return status_;
    }

private:
    int opened_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = -1;
    int status_ = -1;
    bool ready_ = false;
};

// Waits until the writer's opening has begun to break the lease held by descriptor `holder`
// (F_GETLEASE then tells it broken), or until the writer ended (no lease held it back); false
// when neither came in half a minute.
bool BreakBegun(int holder, OtherWriter& writer)
{
    for (int i = 0; i < 6000; ++i) {
        if ((holder >= 0 && ::fcntl(holder, F_GETLEASE) != F_RDLCK) || writer.Ended())
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Another program and the file being moved: it holds it open for writing, idle (a scanner between
// two bands), opens it for writing while it is copied or once its copy is in place (before the
// source goes), holds it through a shared writable map whose descriptor it has closed, or nobody
// writes it.
enum class Writer { Idle, OpensWhileCopied, OpensBeforeRemoval, SharedMap, None };

struct WriterCase {
    std::string what;
    Action action;
    Writer writer;
    bool timesOnly = false; // the writer check the seam gives: the size and times alone
};

// The cases of one action, its file called `file` in their names: the file held open for writing
// and idle, opened for writing while it is copied or before it goes, in a shared writable map,
// written by nobody, and held open and idle where the writer check has the size and times alone.
std::vector<WriterCase> WriterCases(Action action, const std::string& file)
{
    return {
        {file + " held open for writing, idle", action, Writer::Idle},
        {file + " opened for writing while copied", action, Writer::OpensWhileCopied},
        {file + " opened for writing before it goes", action, Writer::OpensBeforeRemoval},
        {file + " in a shared writable map", action, Writer::SharedMap},
        {file + " nobody writes", action, Writer::None},
        {file + " held open, idle, times only", action, Writer::Idle, true},
    };
}

const QString kWritingText = "옮길 파일을 다른 프로그램이 아직 쓰고 있어 옮기지 않았습니다! 쓰기를 마친 뒤에 다시 실행하십시오.\n";

// A registration from a scanning folder under `away`, a take-out into a restore folder there, or a
// move within the store to h (a file system of its own in the client that runs it), of a file
// another program writes as the case says. With a lease (on these local file systems) a file
// written by another is not moved: the action fails naming it, no part of it is in the store or
// the restore folder, nothing is left beside either folder, no row or record changes, the
// program lives on (the break's SIGIO taken by a handler), the lease is released as the action
// ends, and every byte the writer writes then reaches the file at its name. Nobody writing, or
// the size and times alone (the seam's times-only check, as on a network file system: an idle
// writer is not seen), the file is moved as before.
void RunWriterCase(test::CardStoreTest& t, const WriterCase& c, const QString& away,
                   const std::function<void()>& start, const std::function<QString()>& rows,
                   const std::function<void(const QString& source, const QString& target)>& act)
{
    start();
    QDir(away + "/scan").removeRecursively();
    QDir(away + "/restore").removeRecursively();
    QDir().mkpath(away + "/restore");
    const QByteArray old = ScanBytes('a'), more = ScanBytes('w', 3000);
    QString source, target;
    if (c.action == Action::Register) {
        source = MakeOld(away + "/scan/a.jpg", old);
        target = t.store + "/f/a.jpg";
    } else {
        source = MakeOld(t.store + "/f/a.jpg", old);
        Query q(module->QuorDB);
        InsertCard(q, "f\\", "a.jpg");
        target = c.action == Action::TakeOut ? away + "/restore/re_a.jpg" : t.store + "/h/a.jpg";
    }
    const QString rowsBefore = rows();
    const bool moved = c.writer == Writer::None || c.timesOnly;
    if (c.timesOnly)
        SetWriterCheckHook([](int) { return TWriterCheck::TimesOnly; });
    std::optional<OtherWriter> writer;
    if (c.writer == Writer::Idle) {
        writer.emplace(source, more, true);
        ASSERT_TRUE(writer->Ready());
    }
    char* map = nullptr;
    if (c.writer == Writer::SharedMap) {
        const int fd = ::open(QFile::encodeName(source).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        void* mapped = ::mmap(nullptr, size_t(old.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        ASSERT_NE(mapped, MAP_FAILED);
        map = static_cast<char*>(mapped);
    }
    // The points of the copy reached, whether it held a lease on the file at its first part, and
    // the writer that opens the file meanwhile, once its opening has begun to break that lease.
    QStringList steps;
    bool leased = false;
    SetMoveCopyHook([&](TMoveCopyStep step) {
        steps << (step == TMoveCopyStep::Part ? "part" : step == TMoveCopyStep::Copied ? "copied" : "placed");
        if (step == TMoveCopyStep::Part)
            leased = LeaseHolder(source) >= 0;
        const bool opens = (step == TMoveCopyStep::Part && c.writer == Writer::OpensWhileCopied)
            || (step == TMoveCopyStep::Placed && c.writer == Writer::OpensBeforeRemoval);
        if (!opens || writer)
            return;
        const int holder = LeaseHolder(source);
        writer.emplace(source, more, false);
        ASSERT_TRUE(writer->Ready());
        EXPECT_TRUE(BreakBegun(holder, *writer));
    });
    QString message = "done";
    try {
        act(source, target);
    } catch (const Error& e) {
        message = e.message();
    }
    SetMoveCopyHook({});
    SetWriterCheckHook({});

    EXPECT_EQ(message.toStdString(), moved ? std::string("done") : (kWritingText + source).toStdString());
    const char* copied = c.writer == Writer::Idle || c.writer == Writer::SharedMap ? ""
        : c.writer == Writer::OpensWhileCopied                                      ? "part"
                                                                                    : "part copied placed";
    EXPECT_EQ(steps.join(' ').toStdString(), moved ? "part copied placed" : copied);
    if (moved || c.writer == Writer::OpensWhileCopied || c.writer == Writer::OpensBeforeRemoval) {
        EXPECT_EQ(leased, !c.timesOnly) << "a read lease held on the file while it is copied";
    }
    if (!c.timesOnly) {
        EXPECT_TRUE(SigioQuiet());
    }
    if (!moved) {
        // Released: an opening for writing waits no longer.
        const int fd = ::open(QFile::encodeName(source).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
    }
    // The writer writes its bytes (into the file at its name, when it was not moved).
    QByteArray expected = old;
    if (writer) {
        EXPECT_EQ(writer->Finish(), 0);
        expected += more;
    }
    if (map) {
        map[0] = 'M';
        ::munmap(map, size_t(old.size()));
        expected[0] = 'M';
    }
    EXPECT_EQ(Digest(Read(source)), moved ? "<none>" : Digest(expected)) << "every byte at its name";
    EXPECT_EQ(Digest(Read(target)), moved ? Digest(old) : "<none>");
    // Nothing else beside either folder: no hidden copy, no private name.
    EXPECT_EQ(Names(QFileInfo(source).path()), moved ? "" : QFileInfo(source).fileName().toStdString());
    EXPECT_EQ(Names(QFileInfo(target).path()), moved ? QFileInfo(target).fileName().toStdString() : "");
    EXPECT_EQ(Read(t.store + "/g/b.jpg"), "card-b");
    EXPECT_EQ(Names(t.restore), "");
    const char* rowsMoved = c.action == Action::Register ? "f\\a.jpg g\\b.jpg"
        : c.action == Action::TakeOut                    ? "g\\b.jpg"
                                                         : "g\\b.jpg h\\a.jpg";
    EXPECT_EQ(rows().toStdString(), moved ? std::string(rowsMoved) : rowsBefore.toStdString());
    EXPECT_TRUE(QDir(t.intents).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The cases of a file another program writes, for an action of the case's kind.
class WriterTest : public SourceTest {
protected:
    void Run(const WriterCase& c, const QString& away)
    {
        RunWriterCase(
            *this, c, away, [this] { Start(); }, [this] { return Rows().join(' '); },
            [&](const QString& source, const QString& target) {
                if (c.action == Action::Register)
                    Register(source);
                else if (c.action == Action::TakeOut)
                    TakeOut(target);
                else
                    MoveWithin();
            });
    }
};

// A scan registered, and a card taken out, across file systems (the scanning and restore folders
// on another file system than the store), the file written by another program or not as the
// cases say (see RunWriterCase).
TEST_P(WriterTest, AFileAnotherProgramWritesIsNotMovedAcrossFileSystems)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    std::vector<WriterCase> cases = WriterCases(Action::Register, "scan");
    for (WriterCase& c : WriterCases(Action::TakeOut, "card"))
        cases.push_back(std::move(c));
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c, other->path());
    }
}

// The same for a stored card moved within the store to a year folder on another file system: run
// by the test in a client of its own, in a mount namespace where the store's folder h is a file
// system of its own (a tmpfs; RZ_SPLIT_STORE set in the client).
TEST_P(WriterTest, AStoredFileAnotherProgramWritesIsNotMovedToAYearOnAnotherFileSystem)
{
    if (qEnvironmentVariableIsSet("RZ_SPLIT_STORE")) {
        const QByteArray year = QFile::encodeName(store + "/h");
        QDir().mkpath(store + "/h");
        if (::mount("rz-year", year.constData(), "tmpfs", 0, "mode=0755") != 0)
            GTEST_SKIP() << "no mount: " << std::strerror(errno);
        // Gone again before the test's folder goes.
        struct Mounted {
            QByteArray at;
            ~Mounted() { ::umount2(at.constData(), MNT_DETACH); }
        } mounted{year};
        for (const WriterCase& c : WriterCases(Action::MoveWithin, "card")) {
            SCOPED_TRACE(c.what);
            Run(c, dir.path());
        }
        return;
    }
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare to mount a year folder of its own";
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    const test::TClientRun client = test::RunTestClient(
        test::InMountNamespace(unshare), "RZ_SPLIT_STORE", "1",
        QString("%1.%2").arg(self->test_suite_name(), self->name()), 300000);
    ASSERT_TRUE(client.finished);
    const QByteArray& out = client.out;
    if (!out.contains("[  PASSED  ] 1 test") && (out.contains("no mount: ") || out.startsWith("unshare:")))
        GTEST_SKIP() << "no folder of its own can be mounted here: " << out.left(300).toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test") && !out.contains("[  SKIPPED ]")) << out.toStdString();
}

// Scans whose names take nearly every byte a name may have (251 and 255 bytes, Korean and
// ASCII) are moved across file systems as any other: one registered from a scanning folder on
// another file system than the store, and a card stored under such a name taken out to a restore
// folder there under the same name. The private name the move takes the source off its name to,
// and the hidden copy beside the target, fit in a name: the file is stored or taken out whole at
// the first try, and nothing is left beside either folder. Two long names alike but for their
// end never share a private name or a hidden copy's name.
TEST_P(SourceTest, AScanOfALongNameIsMovedAcrossFileSystems)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    const QString hangul = QString("토지대장").repeated(20); // 80 characters of 3 bytes
    const QString names[] = {hangul + "_scan01.jpg", hangul + "지_scan001.jpg"};
    ASSERT_EQ(QFile::encodeName(names[0]).size(), 251);
    ASSERT_EQ(QFile::encodeName(names[1]).size(), 255);
    const QByteArray bytes = ScanBytes('l');
    for (const QString& name : names) {
        for (const Action action : {Action::Register, Action::TakeOut}) {
            SCOPED_TRACE(std::to_string(QFile::encodeName(name).size()) + (action == Action::Register ? " registered" : " taken out"));
            const auto places = StartAcross(action, other->path(), bytes, name, name);
            const QString source = places.first, target = places.second;
            const QString message = Act(action, source, target, name);
            EXPECT_EQ(message.toStdString(), "done");
            EXPECT_EQ(Digest(Read(target)), Digest(bytes));
            EXPECT_EQ(Names(QFileInfo(source).path()), "");
            EXPECT_EQ(Names(QFileInfo(target).path()), QFileInfo(target).fileName().toStdString());
            EXPECT_EQ(Rows().join(' ').toStdString(), action == Action::Register ? "f\\a.jpg g\\b.jpg" : "g\\b.jpg");
            EXPECT_TRUE(Records().isEmpty()) << Records().join(' ').toStdString();
        }
        // The same name but its last letter.
        const QString twin = name.chopped(1) + "e";
        for (int n = 1; n <= kTakenOffNames; ++n) {
            SCOPED_TRACE(n);
            EXPECT_NE(TakenOffName(name, n), TakenOffName(twin, n));
            EXPECT_LE(QFile::encodeName(TakenOffName(name, n)).size(), 255);
        }
        EXPECT_NE(MoveCopyName("/s/" + name), MoveCopyName("/s/" + twin));
        EXPECT_LE(QFile::encodeName(QFileInfo(MoveCopyName("/s/" + name)).fileName()).size(), 255);
    }
}

// Across file systems, a new scan is renamed over the scan being moved after its copy (the scan
// copied then has no name left, its copy is the only one of it), and once the move has taken the
// new scan off the name to its private name, a third is written at the name: the new scan cannot
// go back to it. The scan copied keeps its copy (the move is made, never dropping the only copy
// of a file); the action fails and its box names where the new scan stands (under the private
// name, which nothing else would tell), and the undo takes the scan copied back as it takes any
// file: the scan's name being taken, it stays where the action put it, as the box says, and the
// record stays for the next start (which puts a scan into the restore folder). A registration
// and a take-out alike: no file is told of nowhere.
TEST_P(SourceTest, AFileLeftUnderAPrivateNameIsNamedWhereItStands)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    const QByteArray old = ScanBytes('a'), newer = ScanBytes('n', 5000), third = ScanBytes('t', 700);
    for (const Action action : {Action::Register, Action::TakeOut}) {
        SCOPED_TRACE(action == Action::Register ? "registration" : "take-out");
        const auto places = StartAcross(action, other->path(), old);
        const QString source = places.first, target = places.second;
        const QString taken = QFileInfo(source).path() + "/.a.jpg.rzgone";
        SetMoveCopyHook([&](TMoveCopyStep step) {
            if (step == TMoveCopyStep::Placed) {
                MakeOld(source + ".new", newer);
                ASSERT_EQ(::rename(QFile::encodeName(source + ".new").constData(), QFile::encodeName(source).constData()), 0);
            }
        });
        SetMoveRenamedHook([&] { Make(source, third); });
        const QString message = Act(action, source, target);
        SetMoveRenamedHook({});
        SetMoveCopyHook({});
        EXPECT_EQ(message.toStdString(),
                  ("옮길 파일이 확인한 뒤에 다른 것으로 바뀌어 옮기지 않았습니다! 확인하십시오.\n" + source
                   + "\n바뀐 것은 옮긴 위치에 남아 있습니다: " + taken + "\n파일을 되돌리지 못했습니다. 파일 위치: " + target)
                      .toStdString());
        EXPECT_EQ(Digest(Read(target)), Digest(old));
        EXPECT_EQ(Digest(Read(taken)), Digest(newer));
        EXPECT_EQ(Digest(Read(source)), Digest(third));
        EXPECT_EQ(Rows().join(' ').toStdString(), action == Action::Register ? "g\\b.jpg" : "f\\a.jpg g\\b.jpg");
        EXPECT_EQ(Records().size(), 1);
        if (action == Action::Register) {
            const QString text = RecoverStoreActions(module->QuorDB);
            EXPECT_EQ(Digest(Read(target)), "<none>") << text.toStdString();
            EXPECT_EQ(Digest(Read(restore + "/a.jpg")), Digest(old)) << text.toStdString();
            EXPECT_TRUE(Records().isEmpty()) << text.toStdString();
        }
    }
}

// The client of SourceTest.AMoveAcrossFileSystemsAsksForItsFileSystemOnceAnAction, under strace
// (RZ_LEASE_COST: the engine, the test's folder and a scanning folder on another file system):
// two registrations, of 10 scans and of 40, each one action, each between marks.
TEST(LeaseCostClient, RegistrationsBetweenMarks)
{
    const QStringList given = qEnvironmentVariable("RZ_LEASE_COST").split('|');
    if (given.size() != 3)
        GTEST_SKIP() << "runs only as the client of SourceTest.AMoveAcrossFileSystemsAsksForItsFileSystemOnceAnAction";
    test::TestDb db{given[0] == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite, false};
    SetStoreIntentPlace({given[1] + "/intent", [](const QString&) { return TStoreFolders{}; }});
    const QString store = given[1] + "/store/";
    QDir().mkpath(store);
    for (const int n : {10, 40}) {
        QStringList scans;
        for (int i = 0; i < n; ++i)
            scans << MakeOld(given[2] + QString("/s%1_%2.jpg").arg(n).arg(i), ScanBytes('s', 4096));
        const QString folder = QString("f%1\\").arg(n);
        MakeStoreFolder(store, folder);
        ::access(QByteArray("rz-lease-begin " + QByteArray::number(n)).constData(), F_OK);
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        QString name;
        for (const QString& scan : scans) {
            name = unit.MoveToFreeName(scan, store, folder, QFileInfo(scan).fileName(), Next,
                                       RowHoldsIn(module->FuncQuery, {"c_cardfile", "path", "name"}));
            unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, folder, name); });
        }
        unit.Commit(TStoreKey{"c_cardfile", {{"path", folder}, {"name", name}}});
        ::access("rz-lease-end", F_OK);
    }
    SetStoreIntentPlace({});
}

// Across file systems a move asks for its source's file system once an action, not once a file
// (the action's checks remember it for the device), and the lease costs three calls a file: taken
// before the first read, looked at after the last read and before the source goes.
TEST_P(SourceTest, AMoveAcrossFileSystemsAsksForItsFileSystemOnceAnAction)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to count the calls";
    const QString log = dir.filePath("lease.log");
    const test::TTracedRun client = test::RunTracedClient(
        strace, {"-e", "trace=access,fstatfs,fcntl"}, log, "RZ_LEASE_COST",
        QString(test::EngineName(GetParam())) + "|" + dir.filePath("cost") + "|" + other->path(), "LeaseCostClient.*");
    if (!client.traced)
        GTEST_SKIP() << "strace cannot trace here: " << client.out.left(200).toStdString();
    ASSERT_TRUE(client.out.contains("[  PASSED  ] 1 test")) << client.out.toStdString();
    std::map<int, int> statfs, leases; // by the action's number of scans
    int action = 0;
    for (const test::TTracedCall& c : test::TracedCalls(log)) {
        if (c.line.contains("rz-lease-begin "))
            action = c.line.section("rz-lease-begin ", 1).section('"', 0, 0).toInt();
        else if (c.line.contains("rz-lease-end"))
            action = 0;
        else if (action && c.call == "fstatfs")
            ++statfs[action];
        else if (action && (c.line.contains("F_SETLEASE") || c.line.contains("F_GETLEASE")))
            ++leases[action];
    }
    EXPECT_EQ(statfs[10], 1);
    EXPECT_EQ(statfs[40], 1);
    EXPECT_EQ(leases[10], 30);
    EXPECT_EQ(leases[40], 120);
}

RZ_INSTANTIATE_ENGINES(SourceTest);
RZ_INSTANTIATE_ENGINES(WriterTest);

} // namespace
} // namespace rz
