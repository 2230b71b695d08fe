// Transactions of the data module and the image store unit: free names asked of disk and
// table, no-replace moves, and the undo of every move and statement of an action that fails.
//
// Commit failures are made with a deferred foreign key (both engines check it at COMMIT); a
// lost commit reply with the afterCommit hook.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <utility>

#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "storefixture.h"
#include "support/boxsize.h"
#include "support/outsidefile.h"
#include "support/testdb.h"
#include "support/tracedclient.h"

namespace rz {
namespace {

using test::InsertCard;

class StoreTest : public test::EngineTest {
protected:
    test::TestDb db{GetParam(), false};
    QTemporaryDir dir;
    QString root;   // store root, native, ending with "/"
    QString scans;  // a scanning folder outside the store
    int pauses = 0;
    Query& exe = module->ExeQuery;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        root = dir.filePath("store") + "/";
        scans = dir.filePath("scan") + "/";
        QDir().mkpath(root);
        QDir().mkpath(scans);
        SetStoreSleep([this](int) { ++pauses; });
    }
    void TearDown() override
    {
        SetStoreSleep({});
        SetStoreHooks(nullptr);
    }

    QString MakeFile(const QString& path, const QByteArray& data = "scan")
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int Count(const QString& sql)
    {
        Query q(module->QuorDB);
        q.AddLine(sql);
        q.Open();
        return q.AsInteger("n");
    }
    static void Insert(Query& q, const QString& path, const QString& name) { InsertCard(q, path, name); }
    TRowHolds Holds() { return RowHoldsIn(module->FuncQuery, {"c_cardfile", "path", "name"}); }
    // The key of the card row named name.
    static TStoreKey NameKey(const QString& name) { return {"c_cardfile", {{"name", name}}}; }
    static TNextName Plus() { return [](const QString& n) { return n.chopped(4) + "7.jpg"; }; }
    // A deferred foreign key: the insert succeeds, the commit is refused.
    void ArmCommitFailure()
    {
        if (module->QuorDB.IsSqlite())
            db.Exec("PRAGMA foreign_keys = ON");
        db.Exec("create table t_parent(id integer primary key)");
        db.Exec("create table t_child(pid integer references t_parent(id) deferrable initially deferred)");
    }
    static void BreakCommit(Query& q)
    {
        q.Close();
        q.Clear();
        q.AddLine("insert into t_child(pid) values (5)");
        q.ExecSQL();
    }
};

TEST_P(StoreTest, TransactionCommitsRollsBackAndRefusesNesting)
{
    {
        Transaction t(module->QuorDB);
        Insert(exe, "a\\", "1.jpg");
        EXPECT_THROW(module->QuorDB.Begin(), Error);
        EXPECT_THROW(Transaction(module->QuorDB), Error);
        t.Commit();
    }
    EXPECT_EQ(Count("select count(*) as n from c_cardfile"), 1);
    EXPECT_FALSE(module->QuorDB.InTransaction());
    {
        Transaction t(module->QuorDB);
        Insert(exe, "a\\", "2.jpg");
    } // never committed
    EXPECT_EQ(Count("select count(*) as n from c_cardfile"), 1);
    EXPECT_THROW(module->QuorDB.Commit(), Error);

    ArmCommitFailure();
    {
        Transaction t(module->QuorDB);
        Insert(exe, "a\\", "3.jpg");
        BreakCommit(exe);
        EXPECT_THROW(t.Commit(), Error);
    }
    EXPECT_FALSE(module->QuorDB.InTransaction());
    EXPECT_EQ(Count("select count(*) as n from c_cardfile"), 1);
    Transaction again(module->QuorDB); // the connection is usable again
    again.Commit();
}

TEST_P(StoreTest, OpenWithRowLimitStopsAfterTheFirstRows)
{
    for (int i = 0; i < 5; ++i)
        Insert(exe, "a\\", QString("%1.jpg").arg(i));
    Query q(module->QuorDB);
    q.AddLine("select name from c_cardfile order by name desc");
    q.Open(1);
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.AsString("name"), "4.jpg");
    q.Open(0);
    EXPECT_TRUE(q.Eof());
}

TEST_P(StoreTest, FreeNameIsNeitherAFileNorARow)
{
    MakeStoreFolder(root, "31101\\111\\");
    MakeFile(root + "31101/111/a.jpg");
    Insert(exe, "31101\\111\\", "a7.jpg"); // a row whose file is missing still holds its name
    EXPECT_EQ(TStoreUnit::FreeName(root, "31101\\111\\", "a.jpg", Plus(), Holds()), "a77.jpg");
    EXPECT_EQ(TStoreUnit::FreeName(root, "31101\\111\\", "a.jpg", Plus(), {}), "a7.jpg");

    const QString scan = MakeFile(scans + "s.jpg", "new");
    {
        TStoreUnit unit(module->QuorDB);
        EXPECT_EQ(unit.MoveToFreeName(scan, root, "31101\\111\\", "a.jpg", Plus(), Holds()),
                  "a77.jpg");
        unit.Commit(NameKey("a77.jpg"));
    }
    EXPECT_EQ(Read(root + "31101/111/a77.jpg"), "new");
    EXPECT_EQ(Read(root + "31101/111/a.jpg"), "scan");
    EXPECT_GE(pauses, 2); // paused between the attempts
}

TEST_P(StoreTest, NameTakenBetweenTestAndMoveIsPassedOver)
{
    MakeStoreFolder(root, "f\\");
    const QString scan = MakeFile(scans + "s.jpg", "mine");
    int moves = 0;
    TStoreHooks hooks;
    hooks.beforeMove = [&](const QString&, const QString& to) {
        if (moves++ == 0)
            MakeFile(to, "theirs"); // another client takes the free name first
    };
    SetStoreHooks(&hooks);
    TStoreUnit unit(module->QuorDB);
    EXPECT_EQ(unit.MoveToFreeName(scan, root, "f\\", "a.jpg", Plus(), Holds()), "a7.jpg");
    unit.Commit(NameKey("a7.jpg"));
    EXPECT_EQ(Read(root + "f/a.jpg"), "theirs");
    EXPECT_EQ(Read(root + "f/a7.jpg"), "mine");
}

TEST_P(StoreTest, FreeNameSearchGivesUpAfterItsBound)
{
    MakeStoreFolder(root, "f\\");
    MakeFile(root + "f/a.jpg");
    const QString scan = MakeFile(scans + "s.jpg");
    TStoreUnit unit(module->QuorDB);
    try {
        unit.MoveToFreeName(scan, root, "f\\", "a.jpg", [](const QString& n) { return n; }, {});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("빈 파일 이름")) << e.message().toStdString();
    }
    EXPECT_EQ(pauses, kStoreNameAttempts - 1);
    EXPECT_TRUE(QFile::exists(scan));
    EXPECT_THROW(unit.Commit(NameKey("a.jpg")), Error); // the unit has ended
}

// A bundle: three files moved in a chain and two statements; any failure puts every file back
// where it was, last move first, and leaves no row.
TEST_P(StoreTest, FailureUndoesEveryMoveInReverseAndEveryStatement)
{
    struct Case {
        const char* what;
        std::function<void(TStoreUnit&, Query&)> fail;
    };
    const std::vector<Case> cases = {
        {"statement raises", [](TStoreUnit& u, Query& q) {
             u.Exec(q, 1, [](Query& q) {
                 q.Close();
                 q.Clear();
                 q.AddLine("insert into no_such_table(x) values (1)");
                 q.ExecSQL();
             });
         }},
        {"statement affects no row", [](TStoreUnit& u, Query& q) {
             u.Exec(q, 1, [](Query& q) {
                 q.Close();
                 q.Clear();
                 q.AddLine("delete from c_cardfile where path = 'nowhere'");
                 q.ExecSQL();
             });
         }},
        {"statement affects too many rows", [](TStoreUnit& u, Query& q) {
             u.Exec(q, 1, [](Query& q) {
                 q.Close();
                 q.Clear();
                 q.AddLine("update c_cardfile set juso3 = 'x'");
                 q.ExecSQL();
             });
         }},
        {"move fails", [this](TStoreUnit& u, Query&) { u.Move(scans + "gone.jpg", root + "x.jpg"); }},
        {"caller's own error", [](TStoreUnit&, Query&) { throw Error("own"); }},
        {"commit refused", [](TStoreUnit& u, Query& q) {
             BreakCommit(q);
             u.Commit(NameKey("1.jpg"));
         }},
        {"moved files, committed without a key", [](TStoreUnit& u, Query&) {
             u.Commit([] { return TStoreOutcome::Written; });
         }},
    };
    ArmCommitFailure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = MakeFile(scans + "a.jpg", "A");
        const QString b = MakeFile(scans + "b.jpg", "B");
        {
            TStoreUnit unit(module->QuorDB);
            try {
                unit.Move(b, scans + "c.jpg");  // b -> c
                unit.Move(a, scans + "b.jpg");  // a -> b (only free once b has moved)
                unit.Exec(exe, 1, [](Query& q) { Insert(q, "f\\", "1.jpg"); });
                unit.Exec(exe, 1, [](Query& q) { Insert(q, "f\\", "2.jpg"); });
                c.fail(unit, exe);
                FAIL() << "no error";
            } catch (const Error& e) {
                EXPECT_FALSE(unit.Committed());
                const QString text = unit.Abort(e.message());
                EXPECT_FALSE(text.contains("되돌리지 못했습니다")) << text.toStdString();
            }
        }
        EXPECT_EQ(Read(a), "A");
        EXPECT_EQ(Read(b), "B");
        EXPECT_FALSE(QFile::exists(scans + "c.jpg"));
        EXPECT_EQ(Count("select count(*) as n from c_cardfile"), 0);
        EXPECT_FALSE(module->QuorDB.InTransaction());
        QFile::remove(a);
        QFile::remove(b);
    }
}

TEST_P(StoreTest, UnitDestroyedWithoutCommitUndoes)
{
    const QString a = MakeFile(scans + "a.jpg", "A");
    {
        TStoreUnit unit(module->QuorDB);
        unit.Move(a, root + "a.jpg");
        unit.Exec(exe, 1, [](Query& q) { Insert(q, "", "a.jpg"); });
    }
    EXPECT_EQ(Read(a), "A");
    EXPECT_FALSE(QFile::exists(root + "a.jpg"));
    EXPECT_EQ(Count("select count(*) as n from c_cardfile"), 0);
}

// After a commit whose outcome is unknown the re-read decides where the file belongs.
TEST_P(StoreTest, UnknownCommitOutcomeFollowsTheReread)
{
    struct Case {
        const char* what;
        bool refuse;          // the commit is refused (else: committed, but the reply is lost)
        int reread;           // 0 written, 1 not written, 2 cannot tell
        bool fileInStore;
        bool raises;
    };
    const Case cases[] = {
        {"lost reply, row there", false, 0, true, false},
        {"refused, row absent", true, 1, false, true},
        {"lost reply, cannot tell", false, 2, true, true},
    };
    ArmCommitFailure();
    TStoreHooks hooks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString a = MakeFile(scans + "a.jpg", "A");
        hooks.afterCommit = c.refuse ? std::function<void()>() : [] { throw Error("connection lost"); };
        SetStoreHooks(&hooks);
        bool raised = false;
        {
            TStoreUnit unit(module->QuorDB);
            unit.Move(a, root + "a.jpg");
            unit.Exec(exe, 1, [](Query& q) { Insert(q, "", "a.jpg"); });
            if (c.refuse)
                BreakCommit(exe);
            try {
                // The key's re-read: is the row there? (A table that is not there: no answer.)
                unit.Commit(c.reread == 2 ? TStoreKey{"no_such_table", {{"name", "a.jpg"}}} : NameKey("a.jpg"));
            } catch (const Error& e) {
                raised = true;
                if (c.reread == 2) {
                    EXPECT_TRUE(e.message().contains(NativePath(root + "a.jpg")))
                        << e.message().toStdString();
                }
            }
        }
        SetStoreHooks(nullptr);
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(QFile::exists(root + "a.jpg"), c.fileInStore);
        EXPECT_EQ(QFile::exists(a), !c.fileInStore);
        EXPECT_EQ(Count("select count(*) as n from c_cardfile"), c.refuse ? 0 : 1);
        db.Exec("delete from c_cardfile");
        QFile::remove(root + "a.jpg");
        QFile::remove(a);
    }
}

TEST_P(StoreTest, StoreRelativeAndFolders)
{
    QString folder, name;
    const QString inside = MakeFile(root + "31101/111/x.jpg");
    ASSERT_TRUE(StoreRelative(root, inside, folder, name));
    EXPECT_EQ(folder, "31101\\111\\");
    EXPECT_EQ(name, "x.jpg");
    EXPECT_FALSE(StoreRelative(root, MakeFile(scans + "y.jpg"), folder, name));
    // A scanning folder reached through a link into the store is the store.
    ASSERT_TRUE(QFile::link(root + "31101", dir.filePath("link")));
    EXPECT_TRUE(StoreRelative(root, dir.filePath("link/111/x.jpg"), folder, name));
    EXPECT_FALSE(StoredFileHeld(root, inside, Holds()));
    Insert(exe, "31101\\111\\", "x.jpg");
    EXPECT_TRUE(StoredFileHeld(root, dir.filePath("link/111/x.jpg"), Holds()));

    MakeStoreFolder(root, "a\\b\\");
    EXPECT_TRUE(QDir(root + "a/b").exists());
    const QString missingRoot = dir.filePath("gone") + "/";
    EXPECT_THROW(MakeStoreFolder(missingRoot, "a\\b\\"), Error);
    EXPECT_FALSE(QDir(missingRoot).exists());
}

// A scan listed in a scanning folder inside the store whose file is gone by the time the question
// is asked is no stored file, though a row still names its place: alone, and within a list's
// checks (the root and the scanning folder resolved once).
TEST_P(StoreTest, AScanInTheStoreWhoseFileIsGoneIsNoStoredFile)
{
    MakeFile(root + "31101/111/kept.jpg");
    const QString gone = MakeFile(root + "31101/111/gone.jpg");
    Insert(exe, "31101\\111\\", "kept.jpg");
    Insert(exe, "31101\\111\\", "gone.jpg");
    EXPECT_TRUE(StoredFileHeld(root, gone, Holds())); // while it is there
    ASSERT_TRUE(QFile::remove(gone));
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "within a list's checks" : "alone");
        std::optional<TPlaceChecks> checks;
        if (listed)
            checks.emplace();
        EXPECT_TRUE(StoredFileHeld(root, root + "31101/111/kept.jpg", Holds()));
        EXPECT_FALSE(StoredFileHeld(root, gone, Holds()));
        QString folder, name;
        EXPECT_FALSE(StoreRelative(root, gone, folder, name));
    }
}

// A row's folder and name resolve under the root only when they stay inside it, on a drive
// letter as on a native root; anything else is refused with the row's place.
TEST(StoredFilePath, AcceptsPlacesInsideTheRootAndRefusesTheRest)
{
    QTemporaryDir dir;
    const QString store = dir.filePath("store");
    DriveTable::instance().Map("S:", store);
    struct Case { QString root, folder, name; bool inside; };
    const Case cases[] = {
        {"S:\\", "31101\\111\\", "x.jpg", true},
        {"S:\\", "", "x.jpg", true},
        {"S:\\", "2006\\동부 \\", "1_001.jpg", true},
        {"S:\\", "a\\..b\\", "x..jpg", true},
        {store + "/", "2006\\", "x.jpg", true},
        {"S:\\", "..\\outside\\", "victim.jpg", false},
        {"S:\\", "2006\\..\\..\\outside\\", "victim.jpg", false},
        {"S:\\", "2006\\.. \\", "victim.jpg", false},
        {"S:\\", "2006/../../", "victim.jpg", false},
        {"S:\\", "\\outside\\", "victim.jpg", false},
        {"S:\\", "C:\\outside\\", "victim.jpg", false},
        {"S:\\", "2006\\", "..\\..\\outside\\victim.jpg", false},
        {"S:\\", "2006\\", "../../outside/victim.jpg", false},
        {"S:\\", "2006\\", "C:victim.jpg", false},
        {"S:\\", "2006\\", "sub\\x.jpg", false},   // inside, but a name is one level
        {"S:\\", "2006\\", "sub/x.jpg", false},    // ... with either separator
        {"S:\\", "", "2006/x.jpg", false},
        {"S:\\", "2006\\", "..", false},
        {"S:\\", "2006\\111\\", "..", false},  // the folder above lies inside: only the name refuses it
        {"S:\\", "2006\\111\\", ".. ", false},
        {"S:\\", "2006\\", ".", false},
        {"S:\\", "2006\\", "", false},
        {store + "/", "..\\outside\\", "victim.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.root + " | " + c.folder + " | " + c.name).toStdString());
        EXPECT_EQ(StoredPlaceInside(c.root, c.folder, c.name), c.inside);
        if (c.inside) {
            EXPECT_EQ(StoredFilePath(c.root, c.folder, c.name),
                      store + "/" + QString(c.folder).replace('\\', '/') + c.name);
            EXPECT_EQ(StoredFileText(c.root, c.folder + c.name), c.root + c.folder + c.name);
            continue;
        }
        try {
            StoredFilePath(c.root, c.folder, c.name);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "저장된 파일의 위치가 올바르지 않습니다! 확인하십시오.\n" + c.folder + c.name);
        }
    }
    // Folder and name in one text split at the last separator.
    EXPECT_EQ(StoredFilePath("S:\\", "31101\\111\\x.jpg"), store + "/31101/111/x.jpg");
    EXPECT_THROW(StoredFilePath("S:\\", "31101\\..\\..\\x.jpg"), Error);
    EXPECT_THROW(StoredFileText("S:\\", "31101\\..\\..\\x.jpg"), Error);
    DriveTable::instance().Unmap("S:");
}

// A place is checked where it resolves: a folder or name of the store that is a link out of it
// (at any level, or leading nowhere) is refused, one that stays inside is accepted, and a store
// root that is itself a link counts as the folder it leads to.
TEST(StoredFilePath, LinksAreFollowedBeforeTheCheck)
{
    QTemporaryDir dir;
    const QString store = dir.filePath("store");
    const test::OutsideFile victim(store);
    const std::vector<test::LinkedPlace> out = test::MakeLinksOut(store, "2006\\1\\", victim);
    const QString inside = test::MakeLinkInside(store, "2006\\1\\");
    QFile(store + "/2006/1/x.jpg").open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::MakeLink(store + "/2006/1/y.jpg", "x.jpg"));
    ASSERT_TRUE(test::MakeLink(dir.filePath("rootlink"), store));
    for (const QString& root : {store + "/", dir.filePath("rootlink") + "/"}) {
        for (const test::LinkedPlace& l : out) {
            SCOPED_TRACE(l.what);
            EXPECT_FALSE(StoredPlaceInside(root, l.folder, l.name));
            try {
                StoredFilePath(root, l.folder, l.name);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), test::kPlaceRefused + l.folder + l.name);
            }
        }
        EXPECT_TRUE(StoredPlaceInside(root, inside, "x.jpg"));
        EXPECT_TRUE(StoredPlaceInside(root, "2006\\1\\", "y.jpg"));
        EXPECT_TRUE(StoredPlaceInside(root, inside, "missing.jpg"));
        EXPECT_TRUE(StoredPlaceInside(root, "2007\\new\\", "x.jpg"));
    }
    // A link standing at a name takes it, even one leading nowhere.
    EXPECT_EQ(TStoreUnit::FreeName(store + "/", "2006\\1\\", "nowhere.jpg",
                                   [](const QString&) { return QString("free.jpg"); }, TRowHolds()),
              "free.jpg");
    // No folder is made through a link out of the store.
    EXPECT_THROW(MakeStoreFolder(store + "/", "lnkout\\new\\"), Error);
    EXPECT_THROW(MakeStoreFolder(store + "/", "2006\\1\\lnkdeep\\new\\"), Error);
    EXPECT_FALSE(QDir(victim.folder + "/new").exists());
    EXPECT_TRUE(victim.Untouched());
    MakeStoreFolder(store + "/", inside + "new\\");
    EXPECT_TRUE(QDir(store + "/2006/1/new").exists());
}

// The moves of a unit act on the place as it was checked: a folder of the store swapped for a
// link out of it after the check (by another process, between the check and the move) is never
// followed. A file is taken from its folder as checked (held since), and goes back into it, held
// wherever it went, when the action is undone; a move into such a folder is refused. The file
// beyond the link stays, and nothing is written there.
TEST_P(StoreTest, ALinkPutInAfterTheCheckIsNotFollowed)
{
    const QString reDir = dir.filePath("restore") + "/";
    QDir().mkpath(reDir);
    const QString outside = dir.filePath("outside");
    MakeFile(root + "2006/1/x.jpg", "mine");
    MakeFile(outside + "/x.jpg", "victim");
    MakeFile(root + "2006/2/keep.jpg", "keep");
    const QString from = StoredFilePath(root, "2006\\1\\", "x.jpg");
    const QString scan = MakeFile(scans + "s.jpg", "scan");
    // taken: where the move puts the file it takes from the folder as checked ("": refused)
    struct Case { const char* what; QString swapped; std::function<void(TStoreUnit&)> move; QString taken; };
    const Case cases[] = {
        {"stored file out", root + "2006/1", [&](TStoreUnit& u) {
             u.MoveToFreeName(from, reDir, QString(), "re.jpg", Plus(), TRowHolds(), root); }, reDir + "re.jpg"},
        {"stored file within the store", root + "2006/1", [&](TStoreUnit& u) {
             u.Move(from, root + "2006/2/x.jpg", root, root); }, root + "2006/2/x.jpg"},
        {"scan into the store", root + "2006/2", [&](TStoreUnit& u) {
             u.MoveToFreeName(scan, root, "2006\\2\\", "new.jpg", Plus(), Holds()); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStoreHooks hooks;
        bool swapped = false;
        hooks.beforeMove = [&](const QString&, const QString&) {
            if (std::exchange(swapped, true))
                return;
            ASSERT_TRUE(QDir().rename(c.swapped, c.swapped + ".real"));
            ASSERT_TRUE(test::MakeLink(c.swapped, outside));
        };
        SetStoreHooks(&hooks);
        TStoreUnit unit(module->QuorDB);
        if (c.taken.isEmpty()) {
            EXPECT_THROW(c.move(unit), Error);
        } else {
            EXPECT_NO_THROW(c.move(unit));
            EXPECT_EQ(Read(c.taken), "mine");
            EXPECT_TRUE(unit.Abort("x").endsWith("파일은 원래 폴더가 그 사이에 옮겨져 옮겨진 폴더에 있습니다: "
                                                 + QFileInfo(c.swapped + ".real").canonicalFilePath() + "/x.jpg"));
        }
        SetStoreHooks(nullptr);
        EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::System), QStringList{"x.jpg"});
        EXPECT_EQ(Read(outside + "/x.jpg"), "victim");
        EXPECT_TRUE(QDir(reDir).entryList(QDir::Files | QDir::System).isEmpty());
        ASSERT_TRUE(QFile::remove(c.swapped));
        ASSERT_TRUE(QDir().rename(c.swapped + ".real", c.swapped));
        EXPECT_EQ(Read(from), "mine");
        EXPECT_EQ(Read(scan), "scan");
    }
    EXPECT_EQ(QDir(root + "2006/2").entryList(QDir::Files), QStringList{"keep.jpg"});

    // The undo puts a file back where its folder resolved, never through a link: a folder
    // swapped for a link out of the store after the move gets the file back as held, wherever
    // it went.
    {
        const QString empty = dir.filePath("outside2");
        QDir().mkpath(empty);
        TStoreHooks hooks;
        hooks.beforeExec = [&] {
            ASSERT_TRUE(QDir().rename(root + "2006/1", root + "2006/1.real"));
            ASSERT_TRUE(test::MakeLink(root + "2006/1", empty));
        };
        SetStoreHooks(&hooks);
        TStoreUnit unit(module->QuorDB);
        unit.MoveToFreeName(from, reDir, QString(), "back.jpg", Plus(), TRowHolds(), root);
        try {
            unit.Exec(exe, 1, [](Query&) {});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().endsWith("파일은 원래 폴더가 그 사이에 옮겨져 옮겨진 폴더에 있습니다: "
                                             + QFileInfo(root + "2006/1.real").canonicalFilePath() + "/x.jpg"))
                << e.message().toStdString();
        }
        SetStoreHooks(nullptr);
        EXPECT_TRUE(QDir(empty).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(reDir + "back.jpg"));
        ASSERT_TRUE(QFile::remove(root + "2006/1"));
        ASSERT_TRUE(QDir().rename(root + "2006/1.real", root + "2006/1"));
        EXPECT_EQ(Read(from), "mine");
    }

    // A folder that is a link out of the store before the search is refused by its name.
    ASSERT_TRUE(test::MakeLink(root + "2006/3", outside));
    TStoreUnit unit(module->QuorDB);
    try {
        unit.MoveToFreeName(scan, root, "2006\\3\\", "new.jpg", Plus(), Holds());
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), StoreFolderRefusedText("2006\\3\\"));
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::System), QStringList{"x.jpg"});
}

// A folder beside the store whose name begins with the store's ("store2" beside "store") is not
// below it, for every check of a place below a root: by its text (a root given without its
// trailing separator), through a link of the store that leads there, and for every move.
TEST_P(StoreTest, ASiblingWhoseNameBeginsWithTheRootsIsNotBelowIt)
{
    const QString store = root.chopped(1);          // ".../store", no trailing separator
    const QString sibling = store + "2";            // ".../store2"
    MakeFile(sibling + "/a.jpg", "sibling");
    QDir().mkpath(sibling + "/2006");
    ASSERT_TRUE(test::MakeLink(root + "lnk", "../store2"));
    ASSERT_TRUE(test::MakeLink(root + "2006/n.jpg", "../../store2/a.jpg"));
    MakeFile(root + "2006/x.jpg", "mine");
    const QString scan = MakeFile(scans + "s.jpg", "scan");
    DriveTable::instance().Map("S:", store);
    const auto refused = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Error&) {
            return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        std::function<bool()> accepted;
    };
    const Case cases[] = {
        {"PathBelow", [&] { return !PathBelow(sibling + "/a.jpg", store).isEmpty(); }},
        {"StoreRelative", [&] { QString f, n; return StoreRelative(store, sibling + "/a.jpg", f, n); }},
        {"PlaceResolvesBelow by text", [&] { return PlaceResolvesBelow(store, sibling + "/a.jpg"); }},
        {"PlaceResolvesBelow through a link", [&] { return PlaceResolvesBelow(store, root + "lnk/a.jpg"); }},
        {"StoredPlaceInside by text", [&] { return StoredPlaceInside(store, "2\\", "a.jpg"); }},
        {"StoredPlaceInside through a folder link", [&] { return StoredPlaceInside(root, "lnk\\", "a.jpg"); }},
        {"StoredPlaceInside through a name link", [&] { return StoredPlaceInside(root, "2006\\", "n.jpg"); }},
        {"StoredFilePath", [&] { return !refused([&] { StoredFilePath(store, "2\\a.jpg"); }); }},
        {"MakeStoreFolder by text", [&] { return !refused([&] { MakeStoreFolder(store, "2\\new\\"); }); }},
        {"MakeStoreFolder through a link", [&] { return !refused([&] { MakeStoreFolder(root, "lnk\\new\\"); }); }},
        {"a move's target by text", [&] { return MoveFileNoReplaceBelow(scan, QString(), sibling + "/b.jpg", store); }},
        {"a move's target through a link", [&] { return MoveFileNoReplaceBelow(scan, QString(), root + "lnk/b.jpg", store); }},
        {"a move's source by text", [&] { return MoveFileNoReplaceBelow(sibling + "/a.jpg", store, scans + "b.jpg", QString()); }},
        {"a unit's move into the store", [&] {
             TStoreUnit unit(module->QuorDB);
             return !refused([&] { unit.MoveToFreeName(scan, store, "2\\", "b.jpg", Plus(), Holds()); }); }},
        {"a unit's move into a folder that links there", [&] {
             TStoreUnit unit(module->QuorDB);
             return !refused([&] { unit.MoveToFreeName(scan, root, "lnk\\", "b.jpg", Plus(), Holds()); }); }},
        {"a unit's move out of it", [&] {
             TStoreUnit unit(module->QuorDB);
             return !refused([&] { unit.Move(sibling + "/a.jpg", root + "2006/b.jpg", store, store); }); }},
        {"a unit's move within the store after one into it", [&] {
             TStoreUnit unit(module->QuorDB);
             unit.Move(root + "2006/x.jpg", root + "2006/y.jpg", store, store);
             return !refused([&] { unit.Move(root + "2006/y.jpg", sibling + "/2006/y.jpg", store, store); }); }},
        {"the Windows form of a path", [&] { return WindowsPath(sibling + "/a.jpg") != sibling + "/a.jpg"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.accepted());
        EXPECT_EQ(QDir(sibling).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({"2006", "a.jpg"}));
        EXPECT_TRUE(QDir(sibling + "/2006").isEmpty());
        EXPECT_EQ(Read(sibling + "/a.jpg"), "sibling");
        EXPECT_EQ(Read(scan), "scan");
        EXPECT_EQ(Read(root + "2006/x.jpg"), "mine");
    }
    DriveTable::instance().Unmap("S:");
}

// ---- What the checks cost ----------------------------------------------------------------

// A mark in the log of the calls: a look for a file that is not there.
void CostMark(const QByteArray& text)
{
    ::access(text.constData(), F_OK);
}

// The kinds the cost client registers, each with a store root of its own; the first is the
// actions' own.
const QStringList& StoreCostSections()
{
    static const QStringList sections{"card", "idn", "hz", "ck", "zi", "wd", "bb", "tjb"};
    return sections;
}
constexpr int kStoreCostActions = 10;

// The client of StoreTest.AnActionChecksItsPlacesOnceNotForEveryFile, run under strace: in a
// store at depth 0 and one twelve levels deeper, the plain no-replace move of 40 scans, then
// actions storing 10 and 40 scans in one folder each, as a book's registration stores its pages
// (each file: the folder made sure of, a free name, the move, its row), each between marks.
// Then card actions of one scan each with no kind and with eight registered, and with eight
// registered one action of 3 scans and one of 30 from one scanning folder.
TEST(StoreCostClient, MovesBetweenMarks)
{
    const QStringList given = qEnvironmentVariable("RZ_STORE_COST").split('|');
    if (given.size() != 2)
        GTEST_SKIP() << "runs only as the client of StoreTest.AnActionChecksItsPlacesOnceNotForEveryFile";
    const test::Engine engine = given[0] == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite;
    test::TestDb db{engine, false};
    SetStoreIntentPlace({given[1] + "/intent", [](const QString&) { return TStoreFolders{}; }});
    const TRowHolds holds = RowHoldsIn(module->FuncQuery, {"c_cardfile", "path", "name"});
    for (const int depth : {0, 12}) {
        QString root = given[1] + QString("/d%1").arg(depth);
        for (int i = 0; i < depth; ++i)
            root += QString("/l%1").arg(i);
        root += "/store/";
        const QString scans = given[1] + QString("/scan%1/").arg(depth);
        QDir().mkpath(root + "plain");
        QDir().mkpath(scans);
        const auto make = [&](const QString& name) {
            QFile f(scans + name);
            f.open(QIODevice::WriteOnly);
            f.write("scan");
            return scans + name;
        };
        QStringList plain;
        for (int i = 0; i < 40; ++i)
            plain << make(QString("p%1.jpg").arg(i));
        CostMark(QString("rz-cost-begin plain%1").arg(depth).toLatin1());
        for (const QString& scan : plain)
            ASSERT_TRUE(MoveFileNoReplace(scan, root + "plain/" + QFileInfo(scan).fileName()));
        CostMark("rz-cost-end");
        for (const int n : {10, 40}) {
            QStringList files;
            for (int i = 0; i < n; ++i)
                files << make(QString("s%1_%2.jpg").arg(n).arg(i));
            const QString folder = QString("%1\\%2\\").arg(2006 + depth).arg(n);
            CostMark(QString("rz-cost-begin unit%1_%2").arg(depth).arg(n).toLatin1());
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            for (const QString& scan : files) {
                MakeStoreFolder(root, folder);
                const QString name = unit.MoveToFreeName(scan, root, folder, QFileInfo(scan).fileName(),
                                                         [](const QString& n) { return "x" + n; }, holds);
                unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, folder, name); });
            }
            unit.Commit(TStoreKey{"c_cardfile", {{"path", folder}, {"name", QFileInfo(files.front()).fileName()}}});
            CostMark("rz-cost-end");
        }
    }
    // Actions of one scan each (a card's registration) from a scanning folder inside no store,
    // with no kind registered and then with eight, each with a store root of its own that the
    // settings file names, read as the program's place reads it.
    const QString kinds = given[1] + "/kinds/";
    const QString settings = kinds + "settings.ini";
    QByteArray ini;
    for (const QString& section : StoreCostSections()) {
        QDir().mkpath(kinds + section + "/store");
        ini += QString("[%1]\nsavedir=%2%1/store/\n").arg(section, kinds).toUtf8();
    }
    QFile settingsFile(settings);
    ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
    settingsFile.write(ini);
    settingsFile.close();
    SetStoreIntentPlace({given[1] + "/intent",
                         [settings](const QString& section) {
                             return TStoreFolders{IniFile::Once(settings).ReadString(section, "savedir", ""), {}, {}};
                         },
                         {},
                         [settings](const QStringList& sections) {
                             const IniFile read = IniFile::Once(settings);
                             QHash<QString, QString> roots;
                             for (const QString& section : sections)
                                 roots.insert(section, read.ReadString(section, "savedir", ""));
                             return roots;
                         }});
    const QString own = kinds + "card/store/";
    const QString scans = kinds + "scan/";
    QDir().mkpath(scans);
    // n scans named label + number in the scanning folder.
    const auto makeScans = [&scans](const QString& label, int n) {
        QStringList files;
        for (int i = 0; i < n; ++i)
            files << test::Make(scans + QString("%1%2.jpg").arg(label).arg(i), "scan");
        return files;
    };
    for (const QString label : {"nokinds", "kinds"}) {
        if (label == QString("kinds"))
            for (const QString& section : StoreCostSections())
                RegisterStoreRows(section, [holds](Connection&) { return holds; });
        const QStringList files = makeScans(label, kStoreCostActions);
        CostMark("rz-cost-begin " + label.toLatin1());
        for (const QString& scan : files) {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            MakeStoreFolder(own, "2006\\");
            const QString name = unit.MoveToFreeName(scan, own, "2006\\", QFileInfo(scan).fileName(),
                                                     [](const QString& n) { return "x" + n; }, holds);
            unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, "2006\\", name); });
            unit.Commit(TStoreKey{"c_cardfile", {{"path", "2006\\"}, {"name", name}}});
        }
        CostMark("rz-cost-end");
    }
    // Every kind still registered: one action of 3 scans and one of 30, from one scanning folder
    // as a book's registration takes its pages.
    for (const int n : {3, 30}) {
        const QStringList files = makeScans(QString("many%1_").arg(n), n);
        const QString folder = QString("%1\\").arg(2100 + n);
        CostMark("rz-cost-begin kinds" + QByteArray::number(n));
        {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            MakeStoreFolder(own, folder);
            QString first;
            for (const QString& scan : files) {
                const QString name = unit.MoveToFreeName(scan, own, folder, QFileInfo(scan).fileName(),
                                                         [](const QString& n) { return "x" + n; }, holds);
                unit.Exec(module->ExeQuery, 1, [&](Query& q) { InsertCard(q, folder, name); });
                if (first.isEmpty())
                    first = name;
            }
            unit.Commit(TStoreKey{"c_cardfile", {{"path", folder}, {"name", first}}});
        }
        CostMark("rz-cost-end");
    }
    SetStoreIntentPlace({});
}

// An action checks its store root and each folder once, not for every file it stores: the calls
// that name a file or folder (each a round trip on a network share) per stored file stay within
// a few plain no-replace moves' worth, and do not grow with the depth of the store.
TEST_P(StoreTest, AnActionChecksItsPlacesOnceNotForEveryFile)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to count the calls with";
    const QString log = dir.filePath("calls.log");
    // Calls that name a file or folder, of every thread (the database's own are on its descriptors).
    const test::TTracedRun client = test::RunTracedClient(strace, {"-e", "trace=%file"}, log, "RZ_STORE_COST",
                                                          QString(test::EngineName(GetParam())) + "|" + dir.filePath("cost"),
                                                          "StoreCostClient.*");
    // A machine that forbids tracing cannot count: that is no fault.
    if (!client.traced)
        GTEST_SKIP() << "strace cannot trace here: " << client.out.left(200).toStdString();
    ASSERT_TRUE(client.out.contains("[  PASSED  ] 1 test")) << client.out.toStdString();
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QMap<QString, double> calls;
    // Calls naming the settings file, or a kind's store root, between each pair of marks.
    QMap<QString, QMap<QString, int>> naming;
    QString label;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const int begin = line.indexOf("rz-cost-begin ");
        if (begin >= 0)
            label = QString::fromLatin1(line.mid(begin + 14)).section('"', 0, 0);
        else if (line.contains("rz-cost-end"))
            label.clear();
        else if (!label.isEmpty() && !line.contains("resumed>")) {
            calls[label] += 1;
            if (line.contains("/kinds/settings.ini"))
                naming[label]["settings"] += 1;
            for (const QString& section : StoreCostSections())
                if (line.contains(QString("/kinds/%1/store").arg(section).toLatin1()))
                    naming[label][section] += 1;
        }
    }
    const double plain = calls.value("plain0") / 40;
    ASSERT_GT(plain, 0) << "no calls between the marks";
    for (const int depth : {0, 12}) {
        SCOPED_TRACE(depth);
        const double perFile = (calls.value(QString("unit%1_40").arg(depth)) - calls.value(QString("unit%1_10").arg(depth))) / 30;
        EXPECT_LE(perFile, 4 * plain) << "plain move: " << plain;
        EXPECT_LE(perFile, 1.5 * (calls.value("unit0_40") - calls.value("unit0_10")) / 30) << "deeper store";
    }
    // Every kind registered: an action reads the settings once for all of them, names each other
    // kind's store root once to resolve it and its own root no more than it did, and the calls
    // it adds stay a few for each kind.
    const auto added = [&](const QString& name) { return naming["kinds"][name] - naming["nokinds"][name]; };
    EXPECT_EQ(added("settings"), kStoreCostActions);
    EXPECT_LE(added(StoreCostSections().front()), 0);
    for (const QString& section : StoreCostSections().mid(1))
        EXPECT_EQ(added(section), kStoreCostActions) << section.toStdString();
    const double perAction = (calls.value("kinds") - calls.value("nokinds")) / kStoreCostActions;
    EXPECT_LE(perAction, 3 * StoreCostSections().size()) << "per action with every kind registered";
    // An action of many scans from one folder checks the kinds' stores as one of a few does: the
    // settings read, and each other kind's store root named, as often for 30 scans as for 3.
    EXPECT_GE(naming["kinds3"]["settings"], 1);
    EXPECT_EQ(naming["kinds30"]["settings"], naming["kinds3"]["settings"]);
    for (const QString& section : StoreCostSections().mid(1)) {
        EXPECT_GE(naming["kinds3"][section], 1) << section.toStdString();
        EXPECT_EQ(naming["kinds30"][section], naming["kinds3"][section]) << section.toStdString();
    }
}

// A commit whose outcome cannot be told leaves the files where the action put them, and the
// message names where they are: in the folder they went into wherever another process renamed
// it after its last check, not at the name where a new folder stands empty.
TEST_P(StoreTest, AnUnknownOutcomeNamesTheFilesWhereTheirFolderWent)
{
    const QString scan = MakeFile(scans + "a.jpg", "A");
    // A unit with a record writes its key after the last check, before the COMMIT.
    SetStoreIntentPlace({dir.filePath("intent"), [](const QString&) { return TStoreFolders{}; }});
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int) {
        if (step == TStoreStep::Keyed) {
            ASSERT_TRUE(QDir(root).rename("f", "f.old"));
            ASSERT_TRUE(QDir(root).mkdir("f"));
        }
    };
    hooks.afterCommit = [] { throw Error("connection lost"); };
    SetStoreHooks(&hooks);
    QString message;
    {
        TStoreUnit unit(module->QuorDB);
        MakeStoreFolder(root, "f\\");
        const QString name = unit.MoveToFreeName(scan, root, "f\\", "a.jpg", Plus(), Holds());
        unit.Exec(exe, 1, [&](Query& q) { Insert(q, "f\\", name); });
        try {
            unit.Commit(TStoreKey{"no_such_table", {{"name", name}}});
        } catch (const Error& e) {
            message = e.message();
        }
    }
    SetStoreHooks(nullptr);
    SetStoreIntentPlace({});
    EXPECT_EQ(Read(root + "f.old/a.jpg"), "A");
    EXPECT_TRUE(message.endsWith("파일은 옮긴 위치에 있습니다:\n" + QDir(root).canonicalPath() + "/f.old/a.jpg"))
        << message.toStdString();
}

// A store action that names more files than a box shows (its undo, the places of a save it
// cannot confirm or of one whose folder moved) tells them as the start does: a screenful of
// lines, the number of the rest and a list in the records' folder under a free name of its own
// holding every file; the box with its button stays on a 1366 x 768 screen, the line that
// names the set-aside record stays its last, and a restore folder is called one.
TEST_P(StoreTest, ALongActionBoxShowsAScreenfulAndListsEveryFile)
{
    const int n = 3 * kShownLines;
    const QString intents = dir.filePath("intent");
    const QString restore = dir.filePath("restore") + "/";
    QDir().mkpath(restore);
    SetStoreIntentPlace({intents, [](const QString&) { return TStoreFolders{}; }});
    enum End { Abort, FolderMoved, RestoreMoved, CannotTell, SavedMoved };
    struct Case {
        const char* what;
        End end;
        QString first; // the box's first line
    };
    const Case cases[] = {
        {"undone by its caller", Abort, "다른 사용자가 서류를 변경하였습니다! 다시 검색하십시오."},
        {"store folder moved", FolderMoved, "작업 도중에 저장 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오."},
        {"restore folder of a take-out moved", RestoreMoved,
         "작업 도중에 복구 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오."},
        {"commit cannot be told", CannotTell, "connection lost"},
        {"saved while its folder moved", SavedMoved, "저장했지만 작업 도중에 저장 폴더가 다른 곳으로 옮겨졌습니다! 확인하십시오."},
    };
    TStoreHooks hooks;
    QStringList lists;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        for (const QString& f : {root + "f", root + "f.old", root + "s", restore.chopped(1), restore.chopped(1) + ".old"})
            QDir(f).removeRecursively();
        QDir().mkpath(restore);
        hooks = TStoreHooks();
        if (c.end == CannotTell)
            hooks.afterCommit = [] { throw Error("connection lost"); };
        if (c.end == SavedMoved)
            hooks.step = [&](TStoreStep step, int) {
                if (step == TStoreStep::Committed) {
                    ASSERT_TRUE(QDir(root).rename("f", "f.old"));
                    ASSERT_TRUE(QDir(root).mkdir("f"));
                }
            };
        SetStoreHooks(&hooks);
        QString box;
        {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            try {
                MakeStoreFolder(root, "f\\");
                for (int i = 0; i < n; ++i) {
                    const QString name = QString("f%1.jpg").arg(i);
                    if (c.end == RestoreMoved)
                        unit.Move(MakeFile(root + "s/" + name), restore + name, root, restore);
                    else
                        unit.Move(MakeFile(scans + name), root + "f/" + name, QString(), root);
                }
                unit.Exec(exe, 1, [](Query& q) { Insert(q, "f\\", "f0.jpg"); });
                switch (c.end) {
                case Abort:
                    box = unit.Abort(RowChangedText(NativePath(root + "f/f0.jpg")).section('\n', 0, 0));
                    break;
                case FolderMoved:
                case RestoreMoved: {
                    const QString folder = c.end == FolderMoved ? root + "f" : restore.chopped(1);
                    ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
                    ASSERT_TRUE(QDir().mkdir(folder));
                    unit.Move(MakeFile(scans + "last.jpg"), folder + "/last.jpg", QString(), c.end == FolderMoved ? root : restore);
                    break;
                }
                case CannotTell:
                    unit.Commit(TStoreKey{"no_such_table", {{"name", "f0.jpg"}}});
                    break;
                case SavedMoved:
                    unit.Commit(NameKey("f0.jpg"));
                    break;
                }
            } catch (const Error& e) {
                box = e.message();
            }
        }
        SetStoreHooks(nullptr);
        ASSERT_TRUE(box.startsWith(c.first + "\n")) << box.toStdString();
        const QSize size = test::ShownMessageSize(box);
        EXPECT_FALSE(size.isEmpty());
        EXPECT_LE(size.width(), test::kBoxScreen.width()) << size.width() << " x " << size.height();
        EXPECT_LE(size.height(), test::kBoxScreen.height()) << size.width() << " x " << size.height();
        const qsizetype rest = box.indexOf("\n\n그 밖의 파일 ");
        ASSERT_GT(rest, 0) << box.toStdString();
        const QStringList shown = box.left(rest).split('\n');
        EXPECT_EQ(shown.size(), kShownLines) << box.toStdString();
        const QStringList after = box.mid(rest + 2).split('\n');
        const QString list = after.value(1);
        EXPECT_TRUE(list.startsWith(intents + "/" + kActionListPrefix)) << box.toStdString();
        const int filesShown = int(shown.filter(QRegularExpression("/f\\d+\\.jpg")).size());
        EXPECT_EQ(after.value(0), QString("그 밖의 파일 %1개는 전체 목록에 있습니다:").arg(n - filesShown));
        if (c.end == SavedMoved) {
            ASSERT_EQ(after.size(), 4) << box.toStdString();
            EXPECT_TRUE(after.value(3).startsWith("작업 기록은 따로 두었습니다: " + intents + "/")) << box.toStdString();
        } else {
            EXPECT_EQ(after.size(), 2) << box.toStdString();
        }
        const QByteArray whole = Read(list);
        EXPECT_TRUE(whole.startsWith((c.first + "\n").toUtf8())) << whole.left(200).toStdString();
        // The list ends as the box does: with the line that names the set-aside record.
        if (c.end == SavedMoved) {
            EXPECT_TRUE(whole.endsWith(("\n" + after.value(3) + "\n").toUtf8())) << whole.right(300).toStdString();
        }
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(whole.contains(QString("/f%1.jpg\n").arg(i).toUtf8())) << i;
        EXPECT_FALSE(lists.contains(list));
        lists << list;
    }
    // No list replaced another.
    for (const QString& list : std::as_const(lists))
        EXPECT_TRUE(Read(list).contains("/f0.jpg\n")) << list.toStdString();

    // Without a records' folder the box says why it has no list.
    SetStoreIntentPlace({});
    QDir(root + "f").removeRecursively();
    QString box;
    {
        TStoreUnit unit(module->QuorDB);
        MakeStoreFolder(root, "f\\");
        for (int i = 0; i < n; ++i)
            unit.Move(MakeFile(scans + QString("g%1.jpg").arg(i)), root + QString("f/g%1.jpg").arg(i), QString(), root);
        box = unit.Abort("취소");
    }
    EXPECT_EQ(box.count('\n'), kShownLines + 1) << box.toStdString();
    EXPECT_TRUE(box.endsWith(QString("\n\n그 밖의 파일 %1개는 작업 기록 폴더가 정해져 있지 않아 목록을 쓸 수 없습니다.")
                                 .arg(n - (kShownLines - 1))))
        << box.toStdString();
}

RZ_INSTANTIATE_ENGINES(StoreTest);

} // namespace
} // namespace rz
