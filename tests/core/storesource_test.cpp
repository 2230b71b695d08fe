// The file a store action moves is the file it checked: a scan (or a stored file taken out) is
// moved only as the regular file it was seen to be. A link at its name is no file to move,
// wherever it leads; one put in its place between its check and its move - a link, a FIFO,
// another file - is never stored, read through or left in the store, on one file system or
// across two, and a move retried under a free name checks the file as it stands at the retry.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "storefixture.h"
#include "support/nohang.h"
#include "support/outsidefile.h"
#include "support/testdb.h"

namespace rz {
namespace {

using test::InsertCard;
using test::Make;
using test::Read;

QString Next(const QString& name)
{
    return "x" + name;
}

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

// A folder on another file system than `than` for the moves across (/dev/shm where it is one);
// not valid when there is none.
std::unique_ptr<QTemporaryDir> OtherFileSystem(const QString& than)
{
    struct stat a, b;
    if (::stat("/dev/shm", &a) != 0 || ::stat(QFile::encodeName(than).constData(), &b) != 0 || a.st_dev == b.st_dev)
        return nullptr;
    auto other = std::make_unique<QTemporaryDir>("/dev/shm/rzsource-XXXXXX");
    return other->isValid() ? std::move(other) : nullptr;
}

class SourceTest : public test::CardStoreTest {
protected:
    void TearDown() override
    {
        SetMoveCopyHook({});
        CardStoreTest::TearDown();
    }
    QStringList Records() const { return QDir(intents).entryList(QDir::Files | QDir::Hidden); }
    // The card rows as "folder+name", sorted.
    QStringList Rows()
    {
        Query q(module->QuorDB);
        q.AddLine("select path, name from c_cardfile order by path, name");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next())
            rows << q.AsString("path") + q.AsString("name");
        return rows;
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
    // The card registration of scan (one row at f\, the first free name from a.jpg).
    void Register(const QString& scan)
    {
        MakeStoreFolder(store + "/", "f\\");
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        const QString name = unit.MoveToFreeName(scan, store + "/", "f\\", "a.jpg", Next,
                                                 RowHoldsIn(module->FuncQuery, {"c_cardfile", "path", "name"}));
        unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, "f\\", name); });
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", name}}});
    }
    // The take-out of the card stored at f\a.jpg into `to`: its row deleted, its file moved.
    void TakeOut(const QString& to)
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 삭제"});
        unit.Exec(module->ExeQuery, 1, [](Query& q) {
            q.Close();
            q.Clear();
            q.AddLine("delete from c_cardfile where path = :aa and name = :bb");
            q.Param("aa", QString("f\\"));
            q.Param("bb", QString("a.jpg"));
            q.ExecSQL();
        });
        unit.Move(store + "/f/a.jpg", to, store + "/", QString());
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", "a.jpg"}}, false});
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
};

enum class Action { Register, TakeOut, MoveWithin };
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
        QString message = "done";
        test::ReturnsWithoutBlocking(c.what, {source}, [&] {
            try {
                if (c.action == Action::Register)
                    Register(source);
                else if (c.action == Action::TakeOut)
                    TakeOut(target);
                else
                    MoveWithin();
            } catch (const Error& e) {
                message = e.message();
            }
        });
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
        QString message = "done";
        try {
            if (c.action == Action::Register)
                Register(link);
            else
                TakeOut(target);
        } catch (const Error& e) {
            message = e.message();
        }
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
    QByteArray left; // the record as the kill left it
    QString name;
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int) {
        if (step == TStoreStep::Moved) {
            name = Records().front();
            left = Read(intents + "/" + name);
        }
    };
    hooks.beforeExec = [] { throw Error("ended"); };
    SetStoreHooks(&hooks);
    EXPECT_THROW(Register(scan), Error);
    SetStoreHooks(nullptr);
    ASSERT_FALSE(left.isEmpty());
    // The place the kill left: the scan in the store, its record.
    ASSERT_TRUE(MoveFileNoReplace(scan, store + "/f/a.jpg"));
    Make(intents + "/" + name, left);
    ASSERT_TRUE(test::MakeLink(scan, store + "/f/a.jpg"));

    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_EQ(Contents(store).join('\n').toStdString(), "g/b.jpg=card-b") << text.toStdString();
    EXPECT_EQ(Contents(restore).join('\n').toStdString(), "a.jpg=scan-a") << text.toStdString();
    EXPECT_EQ(TypeAt(scan), mode_t(S_IFLNK));
    EXPECT_TRUE(text.contains(restore + "/a.jpg")) << text.toStdString();
    EXPECT_EQ(Rows().join(' ').toStdString(), "g\\b.jpg");
    EXPECT_TRUE(Records().isEmpty());
}

// A scan of several parts (a copy reads 64 KiB at a time), its bytes told apart by `tag`, last
// modified long ago as a scan on the clerk's disk is: a write to it now always moves its time.
QByteArray ScanBytes(char tag, int size = 200 * 1024)
{
    QByteArray data(size, tag);
    for (int i = 0; i < size; i += 4096)
        data[i] = char('0' + (i / 4096) % 10);
    return data;
}

QString MakeOld(const QString& path, const QByteArray& data)
{
    Make(path, data);
    const struct timespec old[2] = {{1577934000, 0}, {1577934000, 0}}; // 2020-01-02
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
    return path;
}

enum class Meddle { AppendedAfterCopy, AppendedWhileCopied, RewrittenWhileCopied, RenamedOverAfterCopy };

// Across file systems (the scanning folder, or a take-out's restore folder, on another file system
// than the store), the file being moved is written to, or another file is renamed over its name,
// while its copy is made or after it, before its source goes. A copy is kept only of a file read
// whole and unchanged, and the source goes only as the file copied: a file still being written
// fails the action, naming it, with the file whole at its name and nothing of it in the store or
// the restore folder; another file renamed over the name stays there, and the file copied (whose
// only bytes left are the copy's) is stored or taken out. Every byte of every file is whole
// somewhere, nothing is told done that was not, no private name or record is left behind.
TEST_P(SourceTest, AcrossFileSystemsAFileIsMovedWholeOrNotAtAll)
{
    std::unique_ptr<QTemporaryDir> other = OtherFileSystem(dir.path());
    if (!other)
        GTEST_SKIP() << "no second file system at /dev/shm for the moves across";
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
        Start();
        const QString away = other->path();
        QDir(away + "/scan").removeRecursively();
        QDir(away + "/restore").removeRecursively();
        QDir().mkpath(away + "/restore");
        QString source, target;
        if (c.action == Action::Register) {
            source = MakeOld(away + "/scan/a.jpg", old);
            target = store + "/f/a.jpg";
        } else {
            source = MakeOld(store + "/f/a.jpg", old);
            Query q(module->QuorDB);
            InsertCard(q, "f\\", "a.jpg");
            target = away + "/restore/re_a.jpg";
        }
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
        QString message = "done";
        try {
            if (c.action == Action::Register)
                Register(source);
            else
                TakeOut(target);
        } catch (const Error& e) {
            message = e.message();
        }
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
        QString message = "done";
        test::ReturnsWithoutBlocking("replacement kept", {source}, [&] {
            try {
                if (action == Action::Register)
                    Register(source);
                else
                    MoveWithin();
            } catch (const Error& e) {
                message = e.message();
            }
        });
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
            if (step == TMoveCopyStep::Placed && !std::exchange(linked, true))
                ASSERT_EQ(::link(QFile::encodeName(scan).constData(), QFile::encodeName(taken).constData()), 0);
        });
        QByteArray left;
        QString name;
        TStoreHooks hooks;
        hooks.step = [&](TStoreStep step, int) {
            if (step == (c.saved ? TStoreStep::Marked : TStoreStep::Moved)) {
                name = Records().front();
                left = Read(intents + "/" + name);
            }
        };
        if (!c.saved)
            hooks.beforeExec = [] { throw Error("ended"); };
        SetStoreHooks(&hooks);
        try {
            Register(scan);
        } catch (const Error&) {
        }
        SetStoreHooks(nullptr);
        SetMoveCopyHook({});
        ASSERT_FALSE(left.isEmpty());
        if (!c.saved) // undone, the copy came back: where the kill left it
            ASSERT_TRUE(MoveFileNoReplace(scan, target));
        if (!c.own) {
            ASSERT_TRUE(QFile::remove(taken));
            MakeOld(taken, ScanBytes('o'));
        }
        ASSERT_EQ(TypeAt(scan), 0u);
        Make(intents + "/" + name, left);

        const QString text = RecoverStoreActions(module->QuorDB);
        const QStringList inScan = QDir(scanFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(inScan.join(' ').toStdString(), c.saved ? "" : c.own ? "a.jpg" : ".a.jpg.rzgone a.jpg") << text.toStdString();
        if (!c.saved)
            EXPECT_EQ(Read(scan).toBase64(), bytes.toBase64());
        if (!c.own)
            EXPECT_EQ(Read(taken).toBase64(), ScanBytes('o').toBase64());
        EXPECT_EQ(Read(target).toBase64(), (c.saved ? bytes : QByteArray("<none>")).toBase64());
        EXPECT_EQ(Rows().join(' ').toStdString(), c.saved ? "f\\a.jpg g\\b.jpg" : "g\\b.jpg");
        EXPECT_TRUE(Records().isEmpty()) << text.toStdString();
    }
    test::UseCardPlaces(intents, store, restore, scans);
}

RZ_INSTANTIATE_ENGINES(SourceTest);

} // namespace
} // namespace rz
