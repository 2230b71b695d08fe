// Guards of the image store unit that only show when the disk, the clerk's folder or the file
// at a scan's name changes under a running action: each record line reaches the disk before the
// move it announces (seen in the order of the calls a traced client makes), the live undo puts a
// scan back only into a folder still standing at its name, and a file that only looks like the
// scan at its source is not taken for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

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
using test::Read;
using test::UseCardPlaces;

// Stores the scans named into store/f/ as one card action (one row each), keyed by the first.
void StoreCards(const QString& store, const QStringList& scanPaths)
{
    MakeStoreFolder(store + "/", "f\\");
    TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
    for (const QString& scan : scanPaths) {
        const QString name = QFileInfo(scan).fileName();
        unit.MoveToFreeName(scan, store + "/", "f\\", name, [](const QString& n) { return "x" + n; }, {});
        unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, "f\\", name); });
    }
    unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", QFileInfo(scanPaths.front()).fileName()}}});
}

class GuardsTest : public test::CardStoreTest {
protected:
    void TearDown() override
    {
        SetMoveCopyHook({});
        CardStoreTest::TearDown();
    }
    QStringList Records() const { return QDir(intents).entryList({"*.intent"}, QDir::Files | QDir::Hidden); }
};

// ---- a record line on the disk before its move --------------------------------------------

// The client of GuardsTest.EachRecordLineIsOnTheDiskBeforeItsMove, run under strace: three
// scans stored by one card action.
TEST(StoreGuardsClient, ThreeScansStored)
{
    const QStringList given = qEnvironmentVariable("RZ_GUARDS_ORDER").split('|');
    if (given.size() != 2)
        GTEST_SKIP() << "runs only as the client of GuardsTest.EachRecordLineIsOnTheDiskBeforeItsMove";
    const test::Engine engine = given[0] == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite;
    test::TestDb db{engine, false};
    const QString folder = given[1];
    UseCardPlaces(folder + "/intent", folder + "/store", folder + "/restore", folder + "/scan");
    QDir().mkpath(folder + "/store");
    QStringList files;
    for (const QString name : {"p1.jpg", "p2.jpg", "p3.jpg"})
        files << Make(folder + "/scan/" + name, "scan " + name.toUtf8());
    StoreCards(folder + "/store", files);
    SetStoreIntentPlace({});
}

// The calls of a traced client that make a record durable or move a scan, in their order:
// a line of the record written ("line: header", "line: move", ...), the record's data flushed,
// the record put in place under its name, the records' folder flushed, a scan moved, the folder
// the scans left or the one they reached flushed.
QStringList DurableSteps(const QString& log, const QString& folder)
{
    const QString intent = folder + "/intent";
    static const QRegularExpression lineKind("\\{\\\\\"(\\w+)\\\\\"");
    static const QRegularExpression moved("^\\w+\\(\\d+<[^>]*>, \"([^\"]*)\"");
    QStringList steps;
    const QList<test::TTracedCall> calls = test::TracedCalls(log);
    EXPECT_FALSE(calls.isEmpty());
    for (const auto& [call, line] : calls) {
        if (call == "write" && line.contains(intent + "/")) {
            // The header's keys come sorted: "begun" first, "record" further on.
            steps << (line.contains("\\\"record\\\":") ? QString("line: header")
                                                       : "line: " + lineKind.match(line).captured(1));
        } else if (call == "fdatasync" && line.contains(intent + "/")) {
            steps << "line flushed";
        } else if (call == "fsync" && line.contains("<" + intent + ">")) {
            steps << "records folder flushed";
        } else if (call == "fsync" && line.contains("<" + folder + "/scan>")) {
            steps << "scanning folder flushed";
        } else if (call == "fsync" && line.contains("<" + folder + "/store/f>")) {
            steps << "store folder flushed";
        } else if (call == "renameat2" && line.contains(intent + "/")) {
            steps << "record placed";
        } else if ((call == "renameat2" || call == "linkat") && line.contains(folder + "/store/")
                   && !line.contains(") = -1 ")) {
            // A file system without a rename that never replaces moves by a hard link (after a
            // rename refused).
            steps << "move " + moved.match(line).captured(1);
        }
    }
    return steps;
}

// Each line of an action's record - its header with the record's own name in its folder, and
// each move's line - is flushed to the disk before the move it announces is made: a client
// killed by a power cut right after a move leaves a record that names it. The folders the scans
// left and reached are flushed before the key's line: a record that tells the commit's key
// never outlives the moves it names. Seen in the order of the calls themselves (strace), not in
// what the record holds once the process wrote it.
TEST_P(GuardsTest, EachRecordLineIsOnTheDiskBeforeItsMove)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to see the order of the calls";
    const QString folder = dir.filePath("traced");
    const QString log = dir.filePath("calls.log");
    // -y names the file behind each descriptor.
    const test::TTracedRun client = test::RunTracedClient(
        strace, {"-y", "-s", "128", "-e", "trace=write,fsync,fdatasync,renameat2,linkat"}, log, "RZ_GUARDS_ORDER",
        QString(test::EngineName(GetParam())) + "|" + folder, "StoreGuardsClient.*");
    // A machine that forbids tracing cannot show the order.
    if (!client.traced)
        GTEST_SKIP() << "strace cannot trace here: " << client.out.left(200).toStdString();
    ASSERT_TRUE(client.out.contains("[  PASSED  ] 1 test")) << client.out.toStdString();
    for (const QString name : {"p1.jpg", "p2.jpg", "p3.jpg"})
        EXPECT_EQ(Read(folder + "/store/f/" + name), "scan " + name.toUtf8());

    QStringList steps = DurableSteps(log, folder);
    const qsizetype last = steps.indexOf("line: key");
    ASSERT_GE(last, 0) << steps.join("\n").toStdString();
    steps = steps.mid(0, last + 2);
    // The two folders in either order.
    const qsizetype flushed = steps.indexOf("store folder flushed");
    if (flushed > 0 && steps.value(flushed - 1) == "scanning folder flushed")
        steps.swapItemsAt(flushed - 1, flushed);
    QStringList expected{"line: header", "line flushed", "record placed", "records folder flushed"};
    for (const QString name : {"p1.jpg", "p2.jpg", "p3.jpg"})
        expected << "line: move" << "line flushed" << "move " + name;
    expected << "store folder flushed" << "scanning folder flushed" << "line: key" << "line flushed";
    EXPECT_EQ(steps.join("\n").toStdString(), expected.join("\n").toStdString());
}

// ---- the live undo and the clerk's folder -------------------------------------------------

// A clerk's scanning folder renamed away (a new empty folder made at its name) after the undo
// of a failed action opened it and before the scan was in it: the scan is not left in the
// folder that moved, nor reported back where the clerk's folder no longer is. It goes on into
// the kind's restore folder, and the message says so and why. The undo's move back crosses file
// systems (the scanning folder on another one than the store), so the rename is made while the
// move's copy is on its way.
TEST_P(GuardsTest, AScanningFolderRenamedDuringTheUndoSendsTheScanToTheRestoreFolder)
{
    struct stat a, b;
    const QString other = "/dev/shm";
    if (::stat(QFile::encodeName(other).constData(), &a) != 0
        || ::stat(QFile::encodeName(dir.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    QTemporaryDir otherDir(other + "/rzguards-XXXXXX");
    ASSERT_TRUE(otherDir.isValid());
    const QString clerk = otherDir.filePath("scan");
    const QString scan = Make(clerk + "/a.jpg", "scan-a");

    bool undoing = false, renamed = false;
    SetMoveCopyHook([&](TMoveCopyStep step) {
        if (step != TMoveCopyStep::Copied || !undoing || std::exchange(renamed, true))
            return;
        ASSERT_TRUE(QDir().rename(clerk, clerk + ".old"));
        ASSERT_TRUE(QDir().mkdir(clerk));
    });
    TStoreHooks hooks;
    hooks.beforeCommit = [&] {
        undoing = true;
        throw Error("refused");
    };
    SetStoreHooks(&hooks);
    QString message;
    try {
        StoreCards(store, {scan});
    } catch (const Error& e) {
        message = e.message();
    }
    SetStoreHooks(nullptr);
    SetMoveCopyHook({});
    ASSERT_TRUE(renamed) << message.toStdString();

    EXPECT_EQ(message.toStdString(),
              ("refused\n파일은 원래 폴더가 그 사이에 옮겨져 복구 폴더로 옮겼습니다: " + restore + "/a.jpg (원래 위치: "
               + scan + ")")
                  .toStdString());
    EXPECT_EQ(Read(restore + "/a.jpg"), "scan-a");
    EXPECT_TRUE(QDir(clerk + ".old").entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(clerk).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(store + "/f").entryList(QDir::Files | QDir::Hidden).isEmpty());
    Query q(module->QuorDB);
    q.AddLine("select count(*) as n from c_cardfile");
    q.Open();
    EXPECT_EQ(q.AsInteger("n"), 0);
    // Every file is where the message says: no record waits for the start.
    EXPECT_TRUE(Records().isEmpty());
}

// ---- the scan at its source ---------------------------------------------------------------

// A card registration ended between its commit and the note of it (or just after the note);
// another client then took the card out, and a new file stands at the scan's name with the
// scan's size and the very modification time it had, but it is another file on the file system
// (a copy put back with its time kept, a scanner that sets the time it scanned). The start does
// not take it for the scan: not for one never saved, nor for one to move on into the store.
TEST_P(GuardsTest, AFileOfTheScansSizeAndTimeButAnotherIdentityIsNotTheScan)
{
    struct Case {
        const char* what;
        TStoreStep endedAt;
        QString heading; // after "토지대장 등록: "
        bool setAside;
    };
    const Case cases[] = {
        {"ended before the note: the rows cannot tell", TStoreStep::Committed,
         "작업의 행이 없고 옮긴 위치에도 원래 위치에도 없는 파일이 있어 저장 여부를 알 수 없습니다. 파일을 옮기지 "
         "않았습니다. 파일 위치:",
         true},
        {"ended after the note: saved, and moved on since", TStoreStep::Marked,
         "저장된 작업입니다. 저장된 뒤 다른 작업이 옮긴 파일이 있습니다.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        Fresh();
        const QString scan = Make(scans + "/a.jpg", "scan-a");
        LeftRecord left; // the record as the end left it
        TStoreHooks hooks;
        ReadRecordAt(hooks, c.endedAt, left);
        SetStoreHooks(&hooks);
        StoreCards(store, {scan});
        SetStoreHooks(nullptr);
        ASSERT_FALSE(left.bytes.isEmpty());
        PutBack(left);
        // Another client takes the card out; a file of the scan's size and time at its name.
        db.Exec("delete from c_cardfile");
        const QString out = restore + "/re_a.jpg";
        ASSERT_TRUE(MoveFileNoReplace(store + "/f/a.jpg", out));
        Make(scan, "scan-b");
        struct stat was, now;
        ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &was), 0);
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(scan).constData(), times, 0), 0);
        ASSERT_EQ(::stat(QFile::encodeName(scan).constData(), &now), 0);
        ASSERT_EQ(now.st_size, was.st_size);
        ASSERT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        ASSERT_EQ(now.st_dev, was.st_dev);
        ASSERT_NE(now.st_ino, was.st_ino);

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.section('\n', 2, 2).toStdString(), ("토지대장 등록: " + c.heading).toStdString()) << text.toStdString();
        EXPECT_EQ(Read(scan), "scan-b");
        EXPECT_EQ(Read(out), "scan-a");
        EXPECT_EQ(Read(store + "/f/a.jpg"), "<none>");
        EXPECT_TRUE(Records().isEmpty());
        EXPECT_EQ(QFileInfo::exists(intents + "/" + left.name + ".set-aside"), c.setAside);
    }
}

RZ_INSTANTIATE_ENGINES(GuardsTest);

} // namespace
} // namespace rz
