// Intent records of the image store unit: what a unit writes while it runs, and how the start
// finishes a record left behind. Records left by a crash are made here with the unit's own
// writer, closed without being removed (as a killed process leaves them); the killed clients
// themselves are in tests/store.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <iostream>
#include <map>
#include <tuple>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "storefixture.h"
#include "support/nohang.h"
#include "support/testdb.h"
#include "support/tracedclient.h"
#include "support/worktime.h"

namespace rz {
namespace {

using test::Make;
using test::Read;

class IntentTest : public test::CardStoreTest {
public: // the cases of a table reach the folders and helpers
    Query& exe = module->ExeQuery;

    void TearDown() override
    {
        SetIntentRecordPlacingHook({});
        SetReturnCheckedHook({});
        SetFolderNamesHidden(false);
        CardStoreTest::TearDown();
    }
    QStringList Records() const { return QDir(intents).entryList({"*.intent"}, QDir::Files); }
    // Runs a start and checks what it did: its whole box below the first line ("@" the test
    // folder, "#" the record), the files (relative -> bytes, "" absent), no record left in
    // place, the record set aside or not.
    void ExpectStart(const QString& box, const QString& record, const std::map<QString, QByteArray>& files,
                     bool setAside)
    {
        const QString root = dir.path() + "/";
        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.toStdString(), ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n"
                                       + QString(box).replace("@", root).replace("#", record))
                                          .toStdString());
        for (const auto& [file, bytes] : files)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_TRUE(Records().isEmpty());
        EXPECT_EQ(QFileInfo::exists(record + ".set-aside"), setAside);
    }
    QByteArray RecordText() const
    {
        const QStringList r = Records();
        return r.size() == 1 ? Read(intents + "/" + r.front()) : QByteArray();
    }
    void Insert(const QString& path, const QString& name) { test::InsertCard(exe, path, name); }
    // A record as a damaged disk, another program or a restored backup may leave it, written
    // line by line: the header, each move (source, target, size), the key when keyed.
    struct Planted {
        QString from, to; // native paths as they stand in the record
        qint64 size = 1;
    };
    void Plant(const QString& section, const std::vector<Planted>& moves, int key = 0, const QString& name = "1")
    {
        QDir().mkpath(intents);
        QFile f(intents + "/0000000000001-1-" + name + ".intent");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QJsonObject header{{"record", 1}, {"section", section}, {"title", "토지대장 등록"}};
        f.write(QJsonDocument(header).toJson(QJsonDocument::Compact) + "\n");
        for (const Planted& m : moves)
            f.write(QJsonDocument(QJsonObject{{"move", QJsonArray{m.from, m.to}}, {"size", m.size}})
                        .toJson(QJsonDocument::Compact)
                    + "\n");
        if (key != 0) {
            // A list of one pair: braces round a lone QJsonArray copy it with clang.
            const QJsonArray where{QJsonValue(QJsonArray{"name", "a.jpg"})};
            const QJsonObject k{{"table", "c_cardfile"}, {"where", where}, {"found", true}};
            f.write(QJsonDocument(QJsonObject{{"key", k}}).toJson(QJsonDocument::Compact) + "\n");
        }
    }
    // Starts this program as a client (the test filter names, given this test's folder in the
    // environment variable envName) and waits until the client says it is held.
    void StartHeldClient(QProcess& client, const char* envName, const QString& filter)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(envName, dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
        for (int i = 0; i < 6000 && !QFile::exists(dir.filePath("held")); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(QFile::exists(dir.filePath("held"))) << client.readAll().toStdString();
    }
    QString Folder(const QString& name)
    {
        Query q(module->QuorDB);
        q.AddLine("select path from c_cardfile where name = :aa");
        q.Param("aa", name);
        q.Open();
        return q.AsString("path");
    }
    int Xbun(const QString& name)
    {
        Query q(module->QuorDB);
        q.AddLine("select xbun from c_cardfile where name = :aa");
        q.Param("aa", name);
        q.Open();
        return q.Eof() ? 0 : q.AsInteger("xbun");
    }
};

// A unit's record while it runs: the header, each move before it is made, the key before the
// commit; gone after the commit and after the undo.
TEST_P(IntentTest, UnitKeepsItsRecordFromTheFirstMoveToTheEnd)
{
    const QString scan = Make(scans + "/a.jpg", "scan-a");
    QStringList seen; // what the folder held at each step
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int n) {
        seen << QString("%1.%2:%3").arg(int(step)).arg(n).arg(Records().size());
    };
    hooks.beforeCommit = [&] { seen << QString("before commit:%1").arg(Records().size()); };
    SetStoreHooks(&hooks);
    QByteArray atCommit, atMarked;
    hooks.afterCommit = [&] { atCommit = RecordText(); };
    hooks.step = [&, record = hooks.step](TStoreStep step, int n) {
        record(step, n);
        if (step == TStoreStep::Marked)
            atMarked = RecordText();
    };
    {
        MakeStoreFolder(store + "/", "f\\");
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        EXPECT_TRUE(Records().isEmpty()); // nothing is written before the first move
        unit.MoveToFreeName(scan, store + "/", "f\\", "a.jpg", [](const QString& n) { return n; }, {});
        const QByteArray text = RecordText();
        EXPECT_TRUE(text.contains("\"title\":\"토지대장 등록\"")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("\"restore\":\"%1\"").arg(restore).toUtf8())) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("\"move\":[\"%1\",\"%2\"],\"size\":6").arg(scan, store + "/f/a.jpg").toUtf8()))
            << text.toStdString();
        EXPECT_FALSE(text.contains("\"key\""));
        unit.Exec(exe, 1, [this](Query&) { Insert("f\\", "a.jpg"); });
        unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", "a.jpg"}}});
    }
    EXPECT_TRUE(atCommit.contains("\"key\":{\"found\":true,\"table\":\"c_cardfile\",\"where\":[[\"path\",\"f\\\\\"],[\"name\",\"a.jpg\"]]}"))
        << atCommit.toStdString();
    EXPECT_FALSE(atCommit.contains("\"committed\""));
    EXPECT_TRUE(atMarked.startsWith(atCommit) && atMarked.mid(atCommit.size()) == "{\"committed\":true}\n")
        << atMarked.toStdString();
    EXPECT_EQ(seen, QStringList({"0.1:1", "1.1:1", "2.1:1", "before commit:1", "5.1:1", "3.1:1", "6.1:1"}));
    EXPECT_TRUE(Records().isEmpty());
    EXPECT_EQ(Read(store + "/f/a.jpg"), "scan-a");

    // Undone: the file back, the record gone.
    const QString b = Make(scans + "/b.jpg", "scan-b");
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        unit.Move(b, store + "/f/b.jpg");
        EXPECT_EQ(Records().size(), 1);
    }
    EXPECT_EQ(Read(b), "scan-b");
    EXPECT_TRUE(Records().isEmpty());
    EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
}

// A commit whose outcome the unit cannot learn keeps the record; the next start re-reads the
// key and keeps the files where the committed rows name them.
TEST_P(IntentTest, UnknownCommitLeavesTheRecordForTheStart)
{
    const QString scan = Make(scans + "/a.jpg", "scan-a");
    TStoreHooks hooks;
    // The re-read fails (a column this database no longer has): it cannot tell.
    hooks.afterCommit = [this] {
        db.Exec("alter table c_cardfile rename column name to name_old");
        throw Error("connection lost");
    };
    SetStoreHooks(&hooks);
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        unit.Move(scan, store + "/a.jpg");
        unit.Exec(exe, 1, [this](Query&) { Insert("", "a.jpg"); });
        EXPECT_THROW(unit.Commit(TStoreKey{"c_cardfile", {{"name", "a.jpg"}}}), Error);
    }
    SetStoreHooks(nullptr);
    ASSERT_EQ(Records().size(), 1);
    EXPECT_EQ(Read(store + "/a.jpg"), "scan-a");
    // The database still cannot answer the key: the start cannot tell either and keeps it.
    QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(text.contains("저장 여부를 확인할 수 없습니다")) << text.toStdString();
    EXPECT_TRUE(text.contains(store + "/a.jpg")) << text.toStdString();
    EXPECT_EQ(Records().size(), 1);
    EXPECT_EQ(Read(store + "/a.jpg"), "scan-a");
    db.Exec("alter table c_cardfile rename column name_old to name");
}

// An undo that cannot put a file back (another scan took its name meanwhile) keeps the record;
// the start moves the file into the kind's restore folder.
TEST_P(IntentTest, FileTheUndoCouldNotPutBackIsFinishedAtTheStart)
{
    const QString scan = Make(scans + "/a.jpg", "A");
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        unit.Move(scan, store + "/a.jpg");
        Make(scan, "new scan");
        const QString text = unit.Abort("cause");
        EXPECT_TRUE(text.contains("파일을 되돌리지 못했습니다")) << text.toStdString();
    }
    EXPECT_EQ(Records().size(), 1);
    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(text.contains(restore + "/a.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다")) << text.toStdString();
    EXPECT_EQ(Read(restore + "/a.jpg"), "A");
    EXPECT_EQ(Read(scan), "new scan");
    EXPECT_FALSE(QFile::exists(store + "/a.jpg"));
    EXPECT_TRUE(Records().isEmpty());
}

// Records left behind, written with the unit's own writer; the start finishes each one.
TEST_P(IntentTest, StartFinishesEveryRecordLeftBehind)
{
    struct Move {
        const char* from;     // relative to the test folder
        const char* to;
        bool made;            // the file was moved before the end
        bool failed = false;  // the record notes a failed move
    };
    struct Case {
        const char* what;
        std::vector<Move> moves;
        int key;                           // 0 none, 1 row there, 2 row gone, 3 the database cannot answer,
                                           // 4 row gone after the commit was noted
        bool deletes = false;              // committedWhenFound false
        std::function<void(IntentTest&)> before;   // more files, a torn line, ...
        std::map<QString, QByteArray> after;       // file -> bytes ("" absent); relative
        bool recordStays = false;
        QString says;                              // part of the message ("" = no message)
    };
    const std::vector<Case> cases = {
        {"moved, never committed: back", {{"scan/a.jpg", "store/a.jpg", true}}, 0, false, {},
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}}, false, "저장되지 않은 작업입니다"},
        {"announced, not moved: stays", {{"scan/a.jpg", "store/a.jpg", false}}, 0, false, {},
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}}, false, "scan/a.jpg (원래 위치에 그대로 있습니다)"},
        {"one moved, one announced and not moved: each counted as it went",
         {{"scan/a.jpg", "store/a.jpg", true}, {"scan/b.jpg", "store/b.jpg", false}}, 0, false,
         [](IntentTest& t) { Make(t.scans + "/b.jpg", "B"); },
         {{"scan/a.jpg", "A"}, {"scan/b.jpg", "B"}, {"store/a.jpg", ""}, {"store/b.jpg", ""}}, false,
         "저장되지 않은 작업입니다. 파일 1개를 원래 위치로 되돌렸습니다. 파일 1개는 원래 위치에 그대로 있습니다.\n"},
        {"the commit noted, its row changed since: saved", {{"scan/a.jpg", "store/a.jpg", true}}, 4, false, {},
         {{"scan/a.jpg", ""}, {"store/a.jpg", "A"}}, false, "저장된 작업입니다. 파일은 저장된 위치에 있습니다."},
        {"committed: stays in the store", {{"scan/a.jpg", "store/a.jpg", true}}, 1, false, {},
         {{"scan/a.jpg", ""}, {"store/a.jpg", "A"}}, false, "저장된 작업입니다"},
        {"committed, file still at its source: moved on", {{"scan/a.jpg", "store/a.jpg", false}}, 1, false, {},
         {{"scan/a.jpg", ""}, {"store/a.jpg", "A"}}, false, "store/a.jpg"},
        {"delete committed (row gone): stays in the restore folder", {{"store/a.jpg", "restore/re_a.jpg", true}}, 2,
         true, {}, {{"store/a.jpg", ""}, {"restore/re_a.jpg", "A"}}, false, "restore/re_a.jpg"},
        {"delete not committed (row there): back", {{"store/a.jpg", "restore/re_a.jpg", true}}, 1, true, {},
         {{"store/a.jpg", "A"}, {"restore/re_a.jpg", ""}}, false, "store/a.jpg"},
        {"source taken: the restore folder under a free name", {{"scan/a.jpg", "store/a.jpg", true}}, 0, false,
         [](IntentTest& t) {
             Make(t.scans + "/a.jpg", "new scan");
             Make(t.restore + "/a.jpg", "older");
         },
         {{"scan/a.jpg", "new scan"}, {"restore/a.jpg", "older"}, {"restore/a_2.jpg", "A"}, {"store/a.jpg", ""}},
         false, "복구 폴더로 옮겼습니다"},
        {"copy across file systems cut short: hidden copy removed",
         {{"scan/a.jpg", "store/a.jpg", false}}, 0, false,
         [](IntentTest& t) { Make(t.store + "/.a.jpg.rzcopy", ""); },
         {{"scan/a.jpg", "A"}, {"store/.a.jpg.rzcopy", ""}, {"store/a.jpg", ""}}, false, "scan/a.jpg"},
        {"copy placed, source not yet deleted, not committed: the copy goes",
         {{"scan/a.jpg", "store/a.jpg", false}}, 0, false,
         [](IntentTest& t) { Make(t.store + "/a.jpg", "A"); },
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}}, false, "scan/a.jpg"},
        {"copy placed, source not yet deleted, committed: the source goes",
         {{"scan/a.jpg", "store/a.jpg", false}}, 1, false,
         [](IntentTest& t) { Make(t.store + "/a.jpg", "A"); },
         {{"scan/a.jpg", ""}, {"store/a.jpg", "A"}}, false, "store/a.jpg"},
        {"a failed attempt names another client's file: left alone",
         {{"scan/a.jpg", "store/a.jpg", false, true}, {"scan/a.jpg", "store/a7.jpg", true}}, 0, false,
         [](IntentTest& t) { Make(t.store + "/a.jpg", "B"); },
         {{"scan/a.jpg", "A"}, {"store/a.jpg", "B"}, {"store/a7.jpg", ""}}, false, "scan/a.jpg"},
        {"a line cut short announced nothing", {{"scan/a.jpg", "store/a.jpg", true}}, 0, false,
         [](IntentTest& t) {
             QFile f(t.intents + "/" + t.Records().front());
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("{\"move\":[\"/x\",\"/y\"],\"si");
         },
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}}, false, "scan/a.jpg"},
        {"a key the database cannot answer: files stay, record stays", {{"scan/a.jpg", "store/a.jpg", true}}, 3,
         false, [](IntentTest& t) { t.db.Exec("alter table c_cardfile rename column name to name_old"); },
         {{"scan/a.jpg", ""}, {"store/a.jpg", "A"}}, true, "저장 여부를 확인할 수 없습니다"},
        {"file in neither place: record stays", {{"scan/a.jpg", "store/a.jpg", true}}, 0, false,
         [](IntentTest& t) { QFile::remove(t.store + "/a.jpg"); },
         {{"scan/a.jpg", ""}}, true, "파일을 찾을 수 없습니다"},
        {"a chain, committed: the last place",
         {{"scan/a.jpg", "store/a.jpg", true}, {"store/a.jpg", "store/b/a.jpg", true}}, 1, false, {},
         {{"scan/a.jpg", ""}, {"store/a.jpg", ""}, {"store/b/a.jpg", "A"}}, false, "store/b/a.jpg"},
        {"a chain, not committed: the first place",
         {{"scan/a.jpg", "store/a.jpg", true}, {"store/a.jpg", "store/b/a.jpg", true}}, 0, false, {},
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}, {"store/b/a.jpg", ""}}, false, "scan/a.jpg"},
        {"nothing moved: removed without a word", {}, 0, false, {}, {}, false, ""},
    };
    const QString root = dir.path() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        QDir().mkpath(store + "/b");
        if (!c.moves.empty())
            Make(root + c.moves.front().from, "A");
        if (c.key == 1 || c.key == 2 || c.key == 4)
            Insert("", "a.jpg");
        const int xbun = Xbun("a.jpg");
        {
            TIntentRecord record;
            record.Begin({"card", "토지대장 등록"});
            for (const Move& m : c.moves) {
                const int i = record.AddMove(root + m.from, root + m.to, 1);
                if (m.failed)
                    record.MoveFailed(i);
                if (m.made) {
                    ASSERT_TRUE(MoveFileNoReplace(root + m.from, root + m.to));
                }
            }
            if (c.key == 3)
                record.SetKey({"c_cardfile", {{"name", "a.jpg"}}});
            else if (c.key != 0)
                record.SetKey({"c_cardfile", {{"xbun", xbun}, {"name", "a.jpg"}}, !c.deletes});
            if (c.key == 4)
                record.MarkCommitted();
            // Closed without removal: the process ended here.
        }
        if (c.key == 2 || c.key == 4)
            db.Exec("delete from c_cardfile");
        if (c.before)
            c.before(*this);

        const QString text = RecoverStoreActions(module->QuorDB);
        if (c.key == 3)
            db.Exec("alter table c_cardfile rename column name_old to name");
        if (c.says.isEmpty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(text.startsWith("프로그램이 작업 도중에 끝나")) << text.toStdString();
            EXPECT_TRUE(text.contains("토지대장 등록")) << text.toStdString();
            EXPECT_TRUE(text.contains(c.says.contains("/") ? root + c.says : c.says)) << text.toStdString();
        }
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_EQ(Records().size(), c.recordStays ? 1 : 0);
    }
}

// A record that cannot be read to its end (cut before its header is whole, a line that is none
// the unit writes, lines out of their order) moves nothing: the box says so with where the
// files it names are, and the record is set aside under a name the next start passes over,
// where the clerk still reads it.
TEST_P(IntentTest, ARecordThatCannotBeReadIsSetAsideAndNamed)
{
    const QByteArray header = "{\"record\":1,\"section\":\"card\",\"title\":\"토지대장 등록\"}\n";
    const QByteArray move =
        QString("{\"move\":[\"%1\",\"%2\"],\"size\":1}\n").arg(scans + "/a.jpg", store + "/a.jpg").toUtf8();
    const QByteArray key = "{\"key\":{\"table\":\"c_cardfile\",\"where\":[[\"name\",\"a.jpg\"]],\"found\":true}}\n";
    // A second move's line, its last fields and closing brace to come.
    const QByteArray second =
        QString("{\"move\":[\"%1\",\"%2\"],\"size\":1,").arg(scans + "/b.jpg", store + "/b.jpg").toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        bool namesFile; // a move was read before the damage
    };
    const Case cases[] = {
        {"empty", "", false},
        {"cut inside its header", header.left(20), false},
        {"a damaged line between the move and the key", header + move + "{\"mo\x01\n" + key, true},
        {"a line of no kind", header + move + "{\"what\":1}\n", true},
        {"a move before the header", move + header, false},
        {"a key without a table", header + move + "{\"key\":{\"where\":[[\"name\",\"a.jpg\"]]}}\n", true},
        {"the commit noted without a key", header + move + "{\"committed\":true}\n", true},
        {"a source without its time", header + move + second + "\"source\":{\"dev\":\"1\",\"ino\":\"2\"}}\n" + key, true},
        {"a source whose identity is a number", header + move + second
             + "\"source\":{\"dev\":1,\"ino\":2,\"mtime\":[1,2]}}\n" + key, true},
        {"a source whose time is out of range", header + move + second
             + "\"source\":{\"dev\":\"1\",\"ino\":\"2\",\"mtime\":[1,1000000000]}}\n" + key, true},
        {"a stored mark that is not true or false", header + move + second + "\"stored\":1}\n" + key, true},
        {"a key's second row without a table", header + move
             + "{\"key\":{\"table\":\"c_cardfile\",\"where\":[[\"name\",\"a.jpg\"]],\"found\":true,"
               "\"with\":{\"where\":[[\"xbun\",1]]}}}\n", true},
        {"a key's second row of no column", header + move
             + "{\"key\":{\"table\":\"c_cardfile\",\"where\":[[\"name\",\"a.jpg\"]],\"found\":true,"
               "\"with\":{\"table\":\"c_cardfile\",\"where\":[]}}}\n", true},
    };
    const QString record = intents + "/0000000000001-1-1.intent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(intents).removeRecursively();
        QFile::remove(scans + "/a.jpg");
        Make(store + "/a.jpg", "A");
        Make(record, c.bytes);

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_TRUE(text.contains(": 작업 기록이 잘렸거나 손상되어 끝까지 읽을 수 없습니다. 파일을 옮기지 않았습니다."))
            << text.toStdString();
        EXPECT_EQ(text.contains("\n  " + store + "/a.jpg\n"), c.namesFile) << text.toStdString();
        EXPECT_TRUE(text.endsWith("\n  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: " + record + ".set-aside"))
            << text.toStdString();
        EXPECT_EQ(Read(record + ".set-aside"), c.bytes);
        EXPECT_TRUE(Records().isEmpty());
        EXPECT_EQ(Read(store + "/a.jpg"), "A");
        EXPECT_EQ(Read(scans + "/a.jpg"), "<none>");
        EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
    }
}

// A record another running instance holds is a live action: the start leaves it alone.
TEST_P(IntentTest, LiveRecordIsLeftAlone)
{
    const QString scan = Make(scans + "/a.jpg", "A");
    QString during = "not asked";
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int) {
        if (step == TStoreStep::Moved) {
            Connection other;
            other.Open(db.dbDir, QString());
            during = RecoverStoreActions(other);
        }
    };
    SetStoreHooks(&hooks);
    TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
    unit.Move(scan, store + "/a.jpg");
    SetStoreHooks(nullptr);
    EXPECT_EQ(during, "");
    EXPECT_EQ(Read(store + "/a.jpg"), "A");
    EXPECT_EQ(Records().size(), 1);
}

// A record left by something else is finished only between the kind's folders as the settings
// name them, only as the program moves files and only in the key's direction; any other line
// is named in the message and keeps the record.
TEST_P(IntentTest, LinesOutsideTheKindsFoldersAreNotFinished)
{
    struct Case {
        const char* what;
        QString section;
        std::vector<Planted> moves;                // "@" stands for the test folder
        int key;                                   // 0 none (not committed), 1 committed
        std::map<QString, QByteArray> before;      // files made first; relative
        std::map<QString, QByteArray> after;       // file -> bytes ("" absent); relative
        bool recordStays;
        QStringList says;                          // parts of the message; "@" as above
        std::vector<std::pair<QString, QString>> rows = {}; // card rows (folder, name) made first
    };
    const QString refused = "  마치지 않았습니다: ";
    const std::vector<Case> cases = {
        {"a target climbing out of the store: the file outside stays", "card",
         {{"@scan/gone.jpg", "@store/2006/../../outside/victim"}}, 0, {{"outside/victim", "V"}},
         {{"outside/victim", "V"}, {"scan/gone.jpg", ""}}, true,
         {refused + "@scan/gone.jpg -> @store/2006/../../outside/victim"}},
        {"a level \"..\" even where it stays inside the store", "card",
         {{"@scan/a.jpg", "@store/2006/../a.jpg"}}, 0, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", "A"}, {"scan/a.jpg", ""}}, true, {refused + "@scan/a.jpg -> @store/2006/../a.jpg"}},
        {"a file outside into the store", "card", {{"@outside/victim", "@store/v.jpg"}}, 1,
         {{"outside/victim", "V"}}, {{"outside/victim", "V"}, {"store/v.jpg", ""}}, true,
         {refused + "@outside/victim -> @store/v.jpg"}},
        {"a file outside into the restore folder", "card", {{"@outside/victim", "@restore/re_v.jpg"}}, 1,
         {{"outside/victim", "V"}}, {{"outside/victim", "V"}, {"restore/re_v.jpg", ""}}, true,
         {refused + "@outside/victim -> @restore/re_v.jpg"}},
        {"a stored page out of the store", "card", {{"@store/p.jpg", "@outside/p.jpg"}}, 1,
         {{"store/p.jpg", "P"}}, {{"store/p.jpg", "P"}, {"outside/p.jpg", ""}}, true,
         {refused + "@store/p.jpg -> @outside/p.jpg"}},
        {"a stored page into the scanning folder", "card", {{"@store/p.jpg", "@scan/p.jpg"}}, 1,
         {{"store/p.jpg", "P"}}, {{"store/p.jpg", "P"}, {"scan/p.jpg", ""}}, true,
         {refused + "@store/p.jpg -> @scan/p.jpg"}},
        {"a scan into the restore folder", "card", {{"@scan/a.jpg", "@restore/a.jpg"}}, 1,
         {{"scan/a.jpg", "A"}}, {{"scan/a.jpg", "A"}, {"restore/a.jpg", ""}}, true,
         {refused + "@scan/a.jpg -> @restore/a.jpg"}},
        {"a move out of the restore folder, not committed: the stored file stays", "card",
         {{"@restore/r.jpg", "@store/r.jpg"}}, 0, {{"store/r.jpg", "R"}},
         {{"store/r.jpg", "R"}, {"restore/r.jpg", ""}}, true, {refused + "@restore/r.jpg -> @store/r.jpg"}},
        {"a folder of the store that links outside", "card", {{"@scan/a.jpg", "@store/link/a.jpg"}}, 0,
         {{"outside/a.jpg", "V"}}, {{"outside/a.jpg", "V"}, {"scan/a.jpg", ""}}, true,
         {refused + "@scan/a.jpg -> @store/link/a.jpg"}},
        {"a target beside the store whose name begins with the store's", "card",
         {{"@scan/a.jpg", "@store2/a.jpg"}}, 0, {{"store2/a.jpg", "A"}},
         {{"store2/a.jpg", "A"}, {"scan/a.jpg", ""}}, true, {refused + "@scan/a.jpg -> @store2/a.jpg"}},
        {"a source beside the store whose name begins with the store's", "card",
         {{"@store2/p.jpg", "@restore/p.jpg"}}, 1, {{"store2/p.jpg", "P"}},
         {{"store2/p.jpg", "P"}, {"restore/p.jpg", ""}}, true, {refused + "@store2/p.jpg -> @restore/p.jpg"}},
        {"a relative place", "card", {{"scan/a.jpg", "@store/a.jpg"}}, 0, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", "A"}}, true, {refused + "scan/a.jpg -> @store/a.jpg"}},
        {"a kind the settings do not name", "other", {{"@scan/a.jpg", "@store/a.jpg"}}, 0,
         {{"store/a.jpg", "A"}}, {{"store/a.jpg", "A"}, {"scan/a.jpg", ""}}, true,
         {refused + "@scan/a.jpg -> @store/a.jpg"}},
        {"not committed, a file of another size than recorded at its place in the store that no row names: "
         "the action's own (a scan still being written), back",
         "card", {{"@scan/a.jpg", "@store/a.jpg", 5}}, 0, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", ""}, {"scan/a.jpg", "A"}}, false, {"  @scan/a.jpg"}},
        {"a line of the kind is finished beside a refused one", "card",
         {{"@scan/a.jpg", "@store/a.jpg"}, {"@scan/gone.jpg", "@store/../outside/victim"}}, 0,
         {{"store/a.jpg", "A"}, {"outside/victim", "V"}},
         {{"scan/a.jpg", "A"}, {"store/a.jpg", ""}, {"outside/victim", "V"}, {"scan/gone.jpg", ""}}, true,
         {"  @scan/a.jpg", refused + "@scan/gone.jpg -> @store/../outside/victim"}},
        {"a scan from a folder the settings do not name, not committed: back there", "card",
         {{"@elsewhere/a.jpg", "@store/a.jpg"}}, 0, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", ""}, {"restore/a.jpg", ""}, {"elsewhere/a.jpg", "A"}}, false, {"  @elsewhere/a.jpg"}},
        {"a scan from a folder the settings do not name, committed: stays in the store", "card",
         {{"@elsewhere/a.jpg", "@store/a.jpg"}}, 1, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", "A"}, {"elsewhere/a.jpg", ""}}, false, {"  @store/a.jpg"}},
        {"a scan still in a folder the settings do not name, committed: not taken in", "card",
         {{"@elsewhere/a.jpg", "@store/a.jpg"}}, 1, {{"elsewhere/a.jpg", "A"}},
         {{"store/a.jpg", ""}, {"elsewhere/a.jpg", "A"}}, true, {refused + "@elsewhere/a.jpg -> @store/a.jpg"}},
        {"no key: a stored file a row names is not taken back to the scanning folder", "card",
         {{"@scan/p.jpg", "@store/2006/p.jpg"}}, 0, {{"store/2006/p.jpg", "P"}},
         {{"store/2006/p.jpg", "P"}, {"scan/p.jpg", ""}}, true, {refused + "@scan/p.jpg -> @store/2006/p.jpg"},
         {{"2006\\", "p.jpg"}}},
        {"no key: a stored file a row names is not taken into the restore folder", "card",
         {{"@elsewhere/p.jpg", "@store/2006/p.jpg"}}, 0, {{"store/2006/p.jpg", "P"}},
         {{"store/2006/p.jpg", "P"}, {"restore/p.jpg", ""}}, true, {refused + "@elsewhere/p.jpg -> @store/2006/p.jpg"},
         {{"2006\\", "p.jpg"}}},
        {"committed: a stored file a row names is not moved on to another place in the store", "card",
         {{"@store/a.jpg", "@store/2006/b.jpg"}}, 1, {{"store/a.jpg", "A"}},
         {{"store/a.jpg", "A"}, {"store/2006/b.jpg", ""}}, true, {refused + "@store/a.jpg -> @store/2006/b.jpg"}},
        {"committed: a copy equal to a stored file a row names is no reason to delete the stored one", "card",
         {{"@store/a.jpg", "@store/2006/b.jpg"}}, 1, {{"store/a.jpg", "A"}, {"store/2006/b.jpg", "A"}},
         {{"store/a.jpg", "A"}, {"store/2006/b.jpg", "A"}}, true, {refused + "@store/a.jpg -> @store/2006/b.jpg"}},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "outside", root + "elsewhere", root + "store2"}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        QDir().mkpath(store + "/2006");
        ASSERT_TRUE(QFile::link(root + "outside", store + "/link"));
        for (const auto& [file, bytes] : c.before)
            Make(root + file, bytes);
        if (c.key == 1)
            Insert("", "a.jpg");
        for (const auto& [folder, name] : c.rows)
            Insert(folder, name);
        std::vector<Planted> moves;
        for (const Planted& m : c.moves)
            moves.push_back({at(m.from), at(m.to), m.size});
        Plant(c.section, moves, c.key);
        ASSERT_EQ(::chmod((intents + "/" + Records().front()).toLocal8Bit().constData(), 0600), 0);

        const QString text = RecoverStoreActions(module->QuorDB);
        for (const QString& part : c.says)
            EXPECT_TRUE(text.contains(at(part))) << at(part).toStdString() << "\n" << text.toStdString();
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_EQ(Records().size(), c.recordStays ? 1 : 0);
        // The heading tells what was done: a record kept for a line not finished never reads as
        // one whose files were all put back, put into the restore folder or are all in place.
        const QString heading = text.section('\n', 2, 2);
        const bool allDone = heading.endsWith("파일을 원래 위치로 되돌렸습니다.") || heading.endsWith("파일은 저장된 위치에 있습니다.")
            || heading.endsWith("복구 폴더로 옮겼습니다.");
        EXPECT_NE(allDone, c.recordStays) << text.toStdString();
        EXPECT_EQ(text.contains("파일이 있어 기록을 남겨 둡니다."), c.recordStays) << text.toStdString();
        for (const auto& [folder, name] : c.rows)
            EXPECT_EQ(Xbun(name) != 0 ? Folder(name) : "<no row>", folder) << name.toStdString();
    }
}

// A scan the program took from a folder the settings do not name (a new book's own folder)
// goes back there when its action was not committed: only into a real folder of the user's,
// only from a record in the user's own private folder, never over a file, never a file a row
// names. Elsewhere it goes into the restore folder, and the heading says which way each went.
TEST_P(IntentTest, ScansGoBackToTheFolderTheClerkTookThemFrom)
{
    struct Case {
        const char* what;
        std::vector<Planted> moves;            // "@" stands for the test folder
        std::function<void(IntentTest&, const QString& root)> before; // besides the store files
        std::map<QString, QByteArray> after;   // relative file -> bytes ("" absent)
        bool recordStays;
        QString heading;                       // the group's heading after "토지대장 등록: "
        QStringList says;                      // lines of the message; "@" as above
    };
    const QString restored = "원래 위치로 되돌릴 수 없는 파일 1개는 복구 폴더로 옮겼습니다.";
    const auto mode = [](const QString& path, mode_t m) { ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), m), 0); };
    const std::vector<Case> cases = {
        {"a book's own folder: back, page by page",
         {{"@new/2006-002/p1.jpg", "@store/b/p1.jpg"}, {"@new/2006-002/p2.jpg", "@store/b/p2.jpg", 2}}, {},
         {{"new/2006-002/p1.jpg", "1"}, {"new/2006-002/p2.jpg", "22"}, {"store/b/p1.jpg", ""}, {"store/b/p2.jpg", ""}},
         false, "저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.",
         {"  @new/2006-002/p2.jpg", "  @new/2006-002/p1.jpg"}},
        {"the folder is gone", {{"@gone/p1.jpg", "@store/b/p1.jpg"}}, {},
         {{"restore/p1.jpg", "1"}, {"store/b/p1.jpg", ""}, {"gone/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (원래 폴더가 없어 복구 폴더로 옮겼습니다: @gone/p1.jpg)"}},
        {"the folder is a link to another folder", {{"@new/link/p1.jpg", "@store/b/p1.jpg"}},
         [](IntentTest&, const QString& root) { ASSERT_TRUE(QFile::link(root + "outside", root + "new/link")); },
         {{"restore/p1.jpg", "1"}, {"outside/p1.jpg", ""}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (원래 폴더가 링크를 거치는 곳이어서 복구 폴더로 옮겼습니다: @new/link/p1.jpg)"}},
        {"a folder reached through a link above it", {{"@new/link/sub/p1.jpg", "@store/b/p1.jpg"}},
         [](IntentTest&, const QString& root) {
             QDir().mkpath(root + "outside/sub");
             ASSERT_TRUE(QFile::link(root + "outside", root + "new/link"));
         },
         {{"restore/p1.jpg", "1"}, {"outside/sub/p1.jpg", ""}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (원래 폴더가 링크를 거치는 곳이어서 복구 폴더로 옮겼습니다: @new/link/sub/p1.jpg)"}},
        {"a record others may write", {{"@new/p1.jpg", "@store/b/p1.jpg"}},
         [mode](IntentTest& t, const QString&) { mode(t.intents + "/" + t.Records().front(), 0666); },
         {{"restore/p1.jpg", "1"}, {"new/p1.jpg", ""}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (작업 기록이 이 사용자만 쓰는 파일이 아니어서 복구 폴더로 옮겼습니다: @new/p1.jpg)"}},
        {"another file at the name: never replaced; beside a page that goes back",
         {{"@new/p1.jpg", "@store/b/p1.jpg"}, {"@new/p2.jpg", "@store/b/p2.jpg", 2}},
         [](IntentTest&, const QString& root) { Make(root + "new/p1.jpg", "new scan"); },
         {{"new/p1.jpg", "new scan"}, {"restore/p1.jpg", "1"}, {"new/p2.jpg", "22"}, {"store/b/p1.jpg", ""}},
         false, "저장되지 않은 작업입니다. 파일 1개를 원래 위치로 되돌렸습니다. " + restored,
         {"  @restore/p1.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: @new/p1.jpg)", "  @new/p2.jpg"}},
        {"a copy across file systems placed, its source not yet deleted: the copy goes",
         {{"@new/p1.jpg", "@store/b/p1.jpg"}}, [](IntentTest&, const QString& root) { Make(root + "new/p1.jpg", "1"); },
         {{"new/p1.jpg", "1"}, {"store/b/p1.jpg", ""}, {"restore/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.", {"  @new/p1.jpg"}},
        {"a different file of the same size at the name: the scan is never taken for it",
         {{"@new/p1.jpg", "@store/b/p1.jpg"}}, [](IntentTest&, const QString& root) { Make(root + "new/p1.jpg", "X"); },
         {{"new/p1.jpg", "X"}, {"restore/p1.jpg", "1"}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: @new/p1.jpg)"}},
        {"a file a row names stays in the store", {{"@new/p1.jpg", "@store/b/p1.jpg"}},
         [](IntentTest& t, const QString&) { t.Insert("b\\", "p1.jpg"); },
         {{"store/b/p1.jpg", "1"}, {"new/p1.jpg", ""}}, true,
         "저장되지 않은 작업입니다. 되돌리지 못한 파일이 있어 기록을 남겨 둡니다.",
         {"  마치지 않았습니다: @new/p1.jpg -> @store/b/p1.jpg (옮길 파일이 이 종류의 행이 가리키는 저장 파일입니다"}},
        {"a file of another size than recorded at its place in the store that no row names: the action's own, back",
         {{"@new/p1.jpg", "@store/b/p1.jpg", 7}}, {}, {{"store/b/p1.jpg", ""}, {"new/p1.jpg", "11"}}, false,
         "저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.", {"  @new/p1.jpg"}},
        {"the settings' scanning folder holds a different file of the same size: left in the store",
         {{"@scan/p1.jpg", "@store/b/p1.jpg"}}, [](IntentTest&, const QString& root) { Make(root + "scan/p1.jpg", "X"); },
         {{"scan/p1.jpg", "X"}, {"store/b/p1.jpg", "1"}}, false,
         "저장되지 않은 작업입니다. 원래 위치에 같은 크기의 다른 파일이 있어 파일 1개는 저장 폴더에 그대로 두었습니다.",
         {"  @store/b/p1.jpg (원래 위치에 같은 크기의 다른 파일이 있어 저장 폴더에 그대로 두었습니다: @scan/p1.jpg)"}},
        // Last: skipped where no account can be given a folder or a record.
        {"another account's folder", {{"@new/theirs/p1.jpg", "@store/b/p1.jpg"}},
         [](IntentTest&, const QString& root) {
             QDir().mkpath(root + "new/theirs");
             if (::chown((root + "new/theirs").toLocal8Bit().constData(), 65534, 65534) != 0)
                 GTEST_SKIP() << "no other account can be given the folder";
         },
         {{"restore/p1.jpg", "1"}, {"new/theirs/p1.jpg", ""}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (원래 폴더가 이 사용자의 폴더가 아니어서 복구 폴더로 옮겼습니다: @new/theirs/p1.jpg)"}},
        {"a record another account wrote (the folder was open once)", {{"@new/p1.jpg", "@store/b/p1.jpg"}},
         [](IntentTest& t, const QString&) {
             if (::chown((t.intents + "/" + t.Records().front()).toLocal8Bit().constData(), 65534, 65534) != 0)
                 GTEST_SKIP() << "no other account can be given the record";
         },
         {{"restore/p1.jpg", "1"}, {"new/p1.jpg", ""}, {"store/b/p1.jpg", ""}}, false,
         "저장되지 않은 작업입니다. " + restored,
         {"  @restore/p1.jpg (작업 기록이 이 사용자만 쓰는 파일이 아니어서 복구 폴더로 옮겼습니다: @new/p1.jpg)"}},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "new", root + "outside"}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        QDir().mkpath(root + "new/2006-002");
        std::vector<Planted> moves;
        for (const Planted& m : c.moves) {
            moves.push_back({at(m.from), at(m.to), m.size});
            Make(at(m.to), QByteArray(int(std::min<qint64>(m.size, 2)), char('0' + moves.size())));
        }
        Plant("card", moves);
        mode(intents + "/" + Records().front(), 0600); // as records are made, whatever the umask
        if (c.before)
            c.before(*this, root);
        if (IsSkipped())
            return;

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.section('\n', 2, 2), "토지대장 등록: " + c.heading) << text.toStdString();
        for (const QString& line : c.says)
            EXPECT_TRUE(text.contains("\n" + at(line))) << at(line).toStdString() << "\n" << text.toStdString();
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_EQ(Records().size(), c.recordStays ? 1 : 0);
    }
}

// The folder a file goes back into - a scan's own folder, the restore folder, a folder of the
// scanning folder - is checked and moved into as one opened folder: swapped for a link to a
// folder outside between the check and the move, it carries nothing outside, and the box says
// where the file is.
TEST_P(IntentTest, AFolderSwappedForALinkAfterItsCheckLeadsNowhereElse)
{
    struct Case {
        const char* what;
        QString from;                          // the scan's source, relative
        QString swapped;                       // the folder swapped, relative
        std::map<QString, QByteArray> before;  // relative file -> bytes, besides the scan in the store
        std::map<QString, QByteArray> after;   // relative file -> bytes ("" absent)
        QString says;                          // a line of the box ("@" the test folder)
    };
    const std::vector<Case> cases = {
        {"the scan's own folder: the scan goes on into the restore folder", "new/p1.jpg", "new", {},
         {{"new.real/p1.jpg", ""}, {"restore/p1.jpg", "1"}, {"store/b/p1.jpg", ""}},
         "  @restore/p1.jpg (원래 폴더가 그 사이에 옮겨져 복구 폴더로 옮겼습니다: @new/p1.jpg)"},
        {"the restore folder: the scan is in the folder that was checked", "new/p1.jpg", "restore", {{"new/p1.jpg", "X"}},
         {{"new/p1.jpg", "X"}, {"restore.real/p1.jpg", "1"}, {"store/b/p1.jpg", ""}},
         "  @restore.real/p1.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: @new/p1.jpg)"},
        {"a folder in the scanning folder: the move is refused, the scan goes into the restore folder", "scan/sub/p1.jpg",
         "scan/sub", {}, {{"scan/sub.real/p1.jpg", ""}, {"restore/p1.jpg", "1"}, {"store/b/p1.jpg", ""}},
         "  @restore/p1.jpg (원래 폴더로 옮기지 못해 복구 폴더로 옮겼습니다: @scan/sub/p1.jpg)"},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "new", root + "outside"}) {
            QFile::remove(d);
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        for (const QString& d : {root + "new.real", root + "restore.real"})
            QDir(d).removeRecursively();
        QDir().mkpath(QFileInfo(root + c.from).path());
        Make(store + "/b/p1.jpg", "1");
        for (const auto& [file, bytes] : c.before)
            Make(root + file, bytes);
        Plant("card", {{root + c.from, store + "/b/p1.jpg"}});
        ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + Records().front()).constData(), 0600), 0);
        bool swapped = false;
        SetReturnCheckedHook([&](const QString& folder) {
            const QString path = root + c.swapped;
            if (QDir::cleanPath(folder) != path || std::exchange(swapped, true))
                return;
            ASSERT_TRUE(QDir().rename(path, path + ".real"));
            ASSERT_TRUE(QFile::link(root + "outside", path));
        });

        const QString text = RecoverStoreActions(module->QuorDB);
        SetReturnCheckedHook({});
        EXPECT_TRUE(swapped);
        EXPECT_TRUE(QDir(root + "outside").isEmpty()) << QDir(root + "outside").entryList().join(' ').toStdString();
        EXPECT_TRUE(text.split('\n').contains(at(c.says))) << at(c.says).toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains("파일을 원래 위치로 되돌렸습니다")) << text.toStdString();
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_TRUE(Records().isEmpty());
        QFile::remove(root + c.swapped);
    }
}

// A move across file systems ended on the way leaves its hidden copy beside its target: in the
// store on the way in, beside the scan on the way back (an undo, or a start's return). The start
// removes such a copy, whole or cut, when the whole file still stands at the move's other place
// and the copy holds its first bytes, then puts the scan back; a copy it cannot account for
// stays and is named in the box, and so does one where the scan may not go back.
TEST_P(IntentTest, HiddenCopiesGoOnlyWhereTheWholeFileStillStands)
{
    struct Case {
        const char* what;
        const char* from;                      // the scan's source, relative ("ABC", 3 bytes)
        std::map<QString, QByteArray> before;  // relative file -> bytes
        std::map<QString, QByteArray> after;   // relative file -> bytes ("" absent)
        QStringList says;                      // lines of the box ("@" the test folder)
        mode_t recordMode = 0600;
    };
    const QString unknown = "  확인할 수 없는 복사본을 남겨 두었습니다: ";
    const std::vector<Case> cases = {
        {"cut on the way in, the scan whole at its source", "scan/a.jpg",
         {{"scan/a.jpg", "ABC"}, {"store/.a.jpg.rzcopy", "AB"}},
         {{"scan/a.jpg", "ABC"}, {"store/.a.jpg.rzcopy", ""}, {"store/a.jpg", ""}},
         {"  @scan/a.jpg (원래 위치에 그대로 있습니다)"}},
        {"cut on the way back, the scan whole in the store", "scan/a.jpg",
         {{"store/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", "A"}},
         {{"scan/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", ""}, {"store/a.jpg", ""}}, {"  @scan/a.jpg"}},
        {"whole on the way back", "scan/a.jpg", {{"store/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", "ABC"}},
         {{"scan/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", ""}, {"store/a.jpg", ""}}, {"  @scan/a.jpg"}},
        {"other bytes on the way back: stays, named", "scan/a.jpg",
         {{"store/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", "AX"}},
         {{"scan/a.jpg", "ABC"}, {"scan/.a.jpg.rzcopy", "AX"}, {"store/a.jpg", ""}},
         {"  @scan/a.jpg", unknown + "@scan/.a.jpg.rzcopy"}},
        {"on the way in while no whole scan stands at its source: stays, named", "scan/a.jpg",
         {{"store/a.jpg", "ABC"}, {"store/.a.jpg.rzcopy", "AB"}},
         {{"scan/a.jpg", "ABC"}, {"store/.a.jpg.rzcopy", "AB"}, {"store/a.jpg", ""}},
         {"  @scan/a.jpg", unknown + "@store/.a.jpg.rzcopy"}},
        {"cut on the way back into a folder the settings do not name", "elsewhere/a.jpg",
         {{"store/a.jpg", "ABC"}, {"elsewhere/.a.jpg.rzcopy", "AB"}},
         {{"elsewhere/a.jpg", "ABC"}, {"elsewhere/.a.jpg.rzcopy", ""}, {"store/a.jpg", ""}}, {"  @elsewhere/a.jpg"}},
        {"beside a scan that may not go back there: stays, named", "elsewhere/a.jpg",
         {{"store/a.jpg", "ABC"}, {"elsewhere/.a.jpg.rzcopy", "AB"}},
         {{"restore/a.jpg", "ABC"}, {"elsewhere/.a.jpg.rzcopy", "AB"}, {"elsewhere/a.jpg", ""}, {"store/a.jpg", ""}},
         {"  @restore/a.jpg (작업 기록이 이 사용자만 쓰는 파일이 아니어서 복구 폴더로 옮겼습니다: @elsewhere/a.jpg)",
          unknown + "@elsewhere/.a.jpg.rzcopy"},
         0666},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "elsewhere"}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        for (const auto& [file, bytes] : c.before)
            Make(root + file, bytes);
        Plant("card", {{root + c.from, store + "/a.jpg", 3}});
        ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + Records().front()).constData(), c.recordMode), 0);

        const QString text = RecoverStoreActions(module->QuorDB);
        for (const QString& line : c.says)
            EXPECT_TRUE(text.split('\n').contains(at(line))) << at(line).toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(text.contains(unknown), c.says.filter(unknown).size() == 1) << text.toStdString();
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_TRUE(Records().isEmpty());
    }
}

// A FIFO where the program opens a file it did not make - a scan's source name that a record
// names, a hidden ".new" name in the records' folder, a scan picked for registration - blocks
// neither the start nor the unit: the start names the line in its box, the unit refuses the
// scan with its message before it writes a record line, and the FIFO stays where it was.
TEST_P(IntentTest, AFifoBlocksNeitherTheStartNorTheUnit)
{
    struct Case {
        const char* what;
        QString fifo;                          // relative to the test folder
        std::vector<Planted> moves;            // a record left behind ("@" the test folder); none: no record
        bool inStore;                          // the scan "A" stands at the move's target
        QString says;                          // a line of the start's box ("@" as above; "" no box)
        std::map<QString, QByteArray> after;   // relative file -> bytes ("" absent)
        bool recordStays;
    };
    const std::vector<Case> cases = {
        {"at a scan's source while the scan is in the store", "scan/a.jpg", {{"@scan/a.jpg", "@store/a.jpg"}}, true,
         "\n  @restore/a.jpg (원래 위치에 일반 파일이 아닌 것이 있어 복구 폴더로 옮겼습니다: @scan/a.jpg)",
         {{"restore/a.jpg", "A"}, {"store/a.jpg", ""}}, false},
        {"at the source of a scan from a folder the settings do not name", "elsewhere/a.jpg",
         {{"@elsewhere/a.jpg", "@store/a.jpg"}}, true,
         "\n  @restore/a.jpg (원래 위치에 일반 파일이 아닌 것이 있어 복구 폴더로 옮겼습니다: @elsewhere/a.jpg)",
         {{"restore/a.jpg", "A"}, {"store/a.jpg", ""}}, false},
        {"at a scan's source while the scan is in neither place: named, the record set aside", "scan/a.jpg",
         {{"@scan/a.jpg", "@store/a.jpg"}}, false,
         "\n  원래 위치에 일반 파일이 아닌 것이 있습니다: @scan/a.jpg (옮긴 위치에는 없습니다: @store/a.jpg)\n"
         "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: ",
         {{"store/a.jpg", ""}}, false},
        {"at a hidden \".new\" name in the records' folder", "intent/.0000000000001-1-9.new", {}, false, "", {}, false},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "elsewhere", intents}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        ASSERT_TRUE(test::MakeFifo(root + c.fifo));
        if (!c.moves.empty()) {
            std::vector<Planted> moves;
            for (const Planted& m : c.moves)
                moves.push_back({at(m.from), at(m.to), m.size});
            if (c.inStore)
                Make(moves.front().to, "A");
            Plant("card", moves);
            ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + Records().front()).constData(), 0600), 0);
        }

        QString text;
        test::ReturnsWithoutBlocking(c.what, {root + c.fifo},
                                                 [&] { text = RecoverStoreActions(module->QuorDB); });
        if (c.says.isEmpty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_TRUE(text.contains(at(c.says))) << at(c.says).toStdString() << "\n" << text.toStdString();
        }
        for (const auto& [file, bytes] : c.after)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        struct stat st;
        EXPECT_TRUE(::lstat(QFile::encodeName(root + c.fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        EXPECT_EQ(Records().size(), c.recordStays ? 1 : 0);
    }

    // A FIFO picked among the scans: refused before anything is recorded or moved.
    QDir(intents).removeRecursively();
    const QString fifo = scans + "/f.jpg";
    ASSERT_TRUE(test::MakeFifo(fifo));
    QString error;
    test::ReturnsWithoutBlocking("a FIFO picked for registration", {fifo}, [&] {
        try {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            unit.MoveToFreeName(fifo, store + "/", "", "f.jpg", [](const QString& n) { return "x" + n; }, {});
        } catch (const Error& e) {
            error = e.message();
        }
    });
    EXPECT_EQ(error, "옮길 파일이 일반 파일이 아닙니다! 확인하십시오.\n" + fifo);
    EXPECT_TRUE(QDir(store).isEmpty());
    EXPECT_TRUE(Records().isEmpty());
    QString text = "not asked";
    test::ReturnsWithoutBlocking("the next start", {fifo}, [&] { text = RecoverStoreActions(module->QuorDB); });
    EXPECT_EQ(text, "");
}

// The unit's Move given a FIFO (a scan's name that a FIFO took after it was listed) refuses it
// with its message before it begins its record: at no point is a record, a line or a hidden
// record file written; nothing moves, and the FIFO stays where it was.
TEST_P(IntentTest, MoveRefusesAFifoBeforeItsRecordLine)
{
    const QString fifo = scans + "/f.jpg";
    ASSERT_TRUE(test::MakeFifo(fifo));
    const auto held = [this] {
        return QDir(intents).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(' ');
    };
    QStringList seen; // what the unit came to, and what the records' folder held then
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int n) { seen << QString("step %1.%2: %3").arg(int(step)).arg(n).arg(held()); };
    hooks.beforeMove = [&](const QString& from, const QString& to) { seen << from + " -> " + to + ": " + held(); };
    SetStoreHooks(&hooks);
    QString error;
    test::ReturnsWithoutBlocking("a FIFO given to Move", {fifo}, [&] {
        try {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            unit.Move(fifo, store + "/f.jpg", QString(), store + "/");
        } catch (const Error& e) {
            error = e.message();
        }
    });
    SetStoreHooks(nullptr);
    EXPECT_EQ(error.toStdString(), ("옮길 파일이 일반 파일이 아닙니다! 확인하십시오.\n" + fifo).toStdString());
    EXPECT_EQ(seen.join('\n').toStdString(), "");
    EXPECT_EQ(held().toStdString(), "");
    EXPECT_TRUE(QDir(store).isEmpty());
    struct stat st;
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// A file that would leave a place in the store while the database cannot say whether a row
// names it stays, and so does its record, until a start that can tell.
TEST_P(IntentTest, StoredFileStaysWhileNoRowCanBeAsked)
{
    const QString stored = Make(store + "/a.jpg", "A");
    const QString line = scans + "/a.jpg -> " + stored;
    const TStoreIntentPlace place = StoreIntentPlace();
    for (const auto& holds : {std::function<TRowHolds(Connection&, const QString&)>(),
                              std::function<TRowHolds(Connection&, const QString&)>([](Connection&, const QString&) {
                                  return TRowHolds([](const QString&, const QString&) -> bool {
                                      throw Error("connection lost");
                                  });
                              })}) {
        SetStoreIntentPlace({place.folder, place.folders, holds});
        Plant("card", {{scans + "/a.jpg", stored}});
        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_TRUE(text.contains("  마치지 않았습니다: " + line
                                  + " (옮길 파일을 가리키는 행이 있는지 확인할 수 없습니다. 다음 시작 때 다시 확인합니다)"))
            << text.toStdString();
        EXPECT_EQ(Read(stored), "A");
        EXPECT_EQ(Read(scans + "/a.jpg"), "<none>");
        EXPECT_EQ(Records().size(), 1);
    }
    // The next start asks the rows: none names the file, which goes back.
    SetStoreIntentPlace(place);
    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(text.contains("  " + scans + "/a.jpg")) << text.toStdString();
    EXPECT_EQ(Read(scans + "/a.jpg"), "A");
    EXPECT_EQ(Read(stored), "<none>");
    EXPECT_TRUE(Records().isEmpty());
}

// The list a box names: the message's last line.
QString ListOf(const QString& box)
{
    return box.section('\n', -1);
}

// A record of many files the start cannot finish: the box shows a screenful and the number of
// the rest, the whole list is in a text file in the records' folder that the box names, and a
// short message writes no such file.
TEST_P(IntentTest, LongMessageGoesWholeIntoAFileTheBoxNames)
{
    const auto plant = [this](int n) {
        std::vector<Planted> moves;
        for (int i = 0; i < n; ++i)
            moves.push_back({scans + QString("/f%1.jpg").arg(i), store + QString("/f%1.jpg").arg(i)});
        Plant("card", moves);
    };
    plant(kShownLines - 3); // the heading, every file and the two lines of the record kept fit
    QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(text.contains(scans + "/f0.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains(scans + QString("/f%1.jpg").arg(kShownLines - 4))) << text.toStdString();
    EXPECT_FALSE(text.contains("전체 목록")) << text.toStdString();
    EXPECT_EQ(QDir(intents).entryList({kRecoveryListPrefix + "*"}, QDir::AllEntries | QDir::System), QStringList());

    QDir(intents).removeRecursively();
    const int files = 200;
    plant(files);
    text = RecoverStoreActions(module->QuorDB);
    const QStringList lines = text.split('\n');
    EXPECT_LE(lines.size(), kShownLines + 5) << text.toStdString();
    // Not committed: the last move first.
    const int firstShown = files - (kShownLines - 1);
    EXPECT_TRUE(text.contains(scans + QString("/f%1.jpg ").arg(files - 1))) << text.toStdString();
    EXPECT_TRUE(text.contains(scans + QString("/f%1.jpg ").arg(firstShown))) << text.toStdString();
    EXPECT_FALSE(text.contains(scans + QString("/f%1.jpg ").arg(firstShown - 1))) << text.toStdString();
    const QString list = ListOf(text);
    EXPECT_TRUE(list.startsWith(intents + "/" + kRecoveryListPrefix)) << list.toStdString();
    EXPECT_TRUE(text.endsWith(QString("그 밖의 파일 %1개는 전체 목록에 있습니다:\n%2").arg(files - (kShownLines - 1)).arg(list)))
        << text.toStdString();
    const QByteArray whole = Read(list);
    for (int i = 0; i < files; ++i)
        EXPECT_TRUE(whole.contains(QString("파일을 찾을 수 없습니다: %1/f%2.jpg ").arg(scans).arg(i).toUtf8())) << i;
    EXPECT_TRUE(whole.startsWith("프로그램이 작업 도중에 끝나")) << whole.left(200).toStdString();
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Records().size(), 1); // the files are in neither place: the record stays
}

// "그 밖의 파일 N개" of a message longer than its box counts the files of the lines left to the
// list, not the headings of later records nor the blank lines between them: four records of
// five files each, in neither place, show the first record and part of the second in the box.
TEST_P(IntentTest, TheRestOfALongMessageCountsFilesOnly)
{
    constexpr int kRecords = 4, kFiles = 5;
    for (int r = 0; r < kRecords; ++r) {
        std::vector<Planted> moves;
        for (int i = 0; i < kFiles; ++i)
            moves.push_back({scans + QString("/r%1f%2.jpg").arg(r).arg(i), store + QString("/r%1f%2.jpg").arg(r).arg(i)});
        Plant("card", moves, 0, QString::number(r + 1));
    }
    const QString text = RecoverStoreActions(module->QuorDB);
    const qsizetype rest = text.indexOf("\n\n그 밖의 파일 ");
    ASSERT_GT(rest, 0) << text.toStdString();
    const QStringList box = text.left(rest).split('\n');
    const int shown = int(box.filter(QRegularExpression("^  파일을 찾을 수 없습니다: ")).size());
    // The head, a blank line, then kShownLines lines: headings among them.
    ASSERT_EQ(box.size(), 2 + kShownLines) << text.toStdString();
    ASSERT_GT(shown, 0) << text.toStdString();
    ASSERT_LT(shown, kShownLines - 1) << text.toStdString();
    const QString list = ListOf(text);
    EXPECT_EQ(text.mid(rest + 2).toStdString(),
              QString("그 밖의 파일 %1개는 전체 목록에 있습니다:\n%2").arg(kRecords * kFiles - shown).arg(list).toStdString());
    EXPECT_EQ(QString::fromUtf8(Read(list)).count("\n  파일을 찾을 수 없습니다: "), kRecords * kFiles);
}

// Links standing at the first names of the day's lists (to a file outside the records' folder,
// to nothing) are passed over: the list takes the next free name, never writing through a
// link; the outside file keeps its bytes and its mode, nothing is made where the dangling link
// points, and no half-made list is left beside it.
TEST_P(IntentTest, ListPassesOverALinkAtItsName)
{
    const QString outside = dir.filePath("outside.txt");
    const QString nowhere = dir.filePath("nowhere.txt");
    Make(outside, "outside");
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    std::vector<Planted> moves;
    for (int i = 0; i < 2 * kShownLines; ++i)
        moves.push_back({scans + QString("/f%1.jpg").arg(i), store + QString("/f%1.jpg").arg(i)});
    Plant("card", moves);
    // Today's and tomorrow's names, should the day end during the start.
    QStringList links, lists;
    for (const QDate day : {QDate::currentDate(), QDate::currentDate().addDays(1)}) {
        const QString stem = intents + "/" + kRecoveryListPrefix + day.toString("yyyyMMdd");
        ASSERT_TRUE(QFile::link(outside, stem + ".txt"));
        ASSERT_TRUE(QFile::link(nowhere, stem + "_2.txt"));
        links << stem + ".txt" << stem + "_2.txt";
        lists << stem + "_3.txt";
    }

    const QString text = RecoverStoreActions(module->QuorDB);
    const QString list = ListOf(text);
    EXPECT_TRUE(lists.contains(list)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString("그 밖의 파일 %1개는 전체 목록에 있습니다:\n%2").arg(kShownLines + 1).arg(list)))
        << text.toStdString();
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray whole = Read(list);
    EXPECT_TRUE(whole.startsWith("프로그램이 작업 도중에 끝나")) << whole.left(200).toStdString();
    EXPECT_TRUE(whole.contains(QString("파일을 찾을 수 없습니다: %1/f0.jpg ").arg(scans).toUtf8()));
    for (const QString& link : links) {
        ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0) << link.toStdString();
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link.toStdString();
    }
    EXPECT_NE(::lstat(QFile::encodeName(nowhere).constData(), &st), 0);
    EXPECT_EQ(Read(outside), "outside");
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The record, the four links and the list.
    EXPECT_EQ(QDir(intents).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 6);
}

// When a start writes a list, the lists of earlier starts older than kRecoveryListDays go:
// only regular files of the lists' names. A newer list, a link of such a name and what it
// points at, a folder of such a name and any other file stay.
TEST_P(IntentTest, OldListsGoWhenANewOneIsWritten)
{
    QDir().mkpath(intents);
    const auto age = [](const QString& path, int days) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - days * 24 * 3600;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const QString old = Make(intents + "/" + kRecoveryListPrefix + "20200101.txt", "old");
    const QString oldToo = Make(intents + "/" + kRecoveryListPrefix + "20200101_2.txt", "old too");
    const QString newer = Make(intents + "/" + kRecoveryListPrefix + "20200102.txt", "newer");
    const QString outside = Make(dir.filePath("outside.txt"), "outside");
    const QString link = intents + "/" + kRecoveryListPrefix + "20200103.txt";
    ASSERT_TRUE(QFile::link(outside, link));
    const QString folder = intents + "/" + kRecoveryListPrefix + "20200104.txt";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString other = Make(intents + "/notes.txt", "notes");
    for (const QString& f : {old, oldToo, outside, link, folder, other})
        age(f, kRecoveryListDays + 1);
    age(newer, kRecoveryListDays - 1);

    // A short message writes no list and removes nothing.
    Plant("card", {{scans + "/f.jpg", store + "/f.jpg"}});
    EXPECT_FALSE(RecoverStoreActions(module->QuorDB).contains("전체 목록"));
    EXPECT_EQ(Read(old), "old");

    QDir(intents).remove("0000000000001-1-1.intent");
    std::vector<Planted> moves;
    for (int i = 0; i < 2 * kShownLines; ++i)
        moves.push_back({scans + QString("/f%1.jpg").arg(i), store + QString("/f%1.jpg").arg(i)});
    Plant("card", moves);
    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(Read(ListOf(text)).startsWith("프로그램이 작업 도중에 끝나")) << text.toStdString();
    struct stat st;
    EXPECT_NE(::lstat(QFile::encodeName(old).constData(), &st), 0);
    EXPECT_NE(::lstat(QFile::encodeName(oldToo).constData(), &st), 0);
    EXPECT_EQ(Read(newer), "newer");
    ASSERT_EQ(::lstat(QFile::encodeName(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Read(outside), "outside");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Read(other), "notes");
}

// ---- the lists' writer on its own ----------------------------------------------------------

// Sets path's times (not through a link) to the second given.
void SetTimes(const QString& path, time_t when)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

// 2 January 2020, noon (UTC): a list of that day, long past kRecoveryListDays.
constexpr time_t kOldListTime = 1577966400;

// Every name in folder, hidden ones too.
QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A message of head, `files` lines naming a file each and tail, written through a writer of
// prefix into folder; returns the box.
QString LongMessage(const QString& folder, const QString& prefix, int files, const QString& tail = QString())
{
    TListedMessage message(folder, prefix, "머리\n\n");
    for (int i = 0; i < files; ++i)
        message.Add(QString("  /scan/f%1.jpg").arg(i), true);
    return message.Finish(tail);
}

// The list's writer prunes the lists of its own prefix only, and of those only the names it gives
// them, exactly as written: the prefix, a day, "" or "_2", "_3" ... "_1000", ".txt". Other letter
// cases, other middles, numbers it never writes ("_1", "_0", "_02", "_1001"), the other prefix's
// lists and a link, folder or FIFO of a list's name all stay, though every one is as old.
TEST(ListedMessage, OldListsGoOnlyUnderTheNamesTheWriterGivesThem)
{
    enum Entry { File, Link, Folder, Fifo };
    struct Case {
        const char* name; // "P": the writer's prefix, "O": the other prefix, "U": the writer's in capitals
        Entry entry;
        bool pruned;
    };
    const Case cases[] = {
        {"P20200102.txt", File, true},
        {"P20200102_2.txt", File, true},
        {"P20200102_10.txt", File, true},
        {"P20200102_1000.txt", File, true}, // the last the writer gives
        {"P20200102_1001.txt", File, false},
        {"Pnotes.txt", File, false},
        {"U20200102.TXT", File, false},
        {"P20200102.TXT", File, false},
        {"U20200102.txt", File, false},
        {"P2020010.txt", File, false},
        {"P202001021.txt", File, false},
        {"P20201302.txt", File, false}, // no such day
        {"P20200102_1.txt", File, false},
        {"P20200102_0.txt", File, false},
        {"P20200102_02.txt", File, false},
        {"P20200102_.txt", File, false},
        {"P20200102_2_2.txt", File, false},
        {"P20200102.txt.bak", File, false},
        {"P20200102.txt\n", File, false},
        {"xP20200102.txt", File, false},
        {"P２０２００１０２.txt", File, false}, // digits of another script
        {"O20200102.txt", File, false},
        {"O20200102_2.txt", File, false},
        {"P20200103.txt", Link, false},
        {"P20200104.txt", Folder, false},
        {"P20200105.txt", Fifo, false},
    };
    for (const auto& [prefix, other] : {std::pair{kActionListPrefix, kRecoveryListPrefix},
                                        std::pair{kRecoveryListPrefix, kActionListPrefix}}) {
        SCOPED_TRACE(prefix.toStdString());
        QTemporaryDir dir;
        const QString folder = dir.filePath("intent");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        const QString outside = Make(dir.filePath("outside.txt"), "outside");
        QStringList stay;
        for (const Case& c : cases) {
            const QString name = QString::fromUtf8(c.name)
                                     .replace("P", prefix)
                                     .replace("O", other)
                                     .replace("U", prefix.toUpper());
            const QString path = folder + "/" + name;
            switch (c.entry) {
            case File: Make(path, "old"); break;
            case Link: ASSERT_TRUE(QFile::link(outside, path)); break;
            case Folder: ASSERT_TRUE(QDir().mkdir(path)); break;
            case Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); break;
            }
            SetTimes(path, kOldListTime);
            if (!c.pruned)
                stay << name;
        }
        SetTimes(outside, kOldListTime);

        const QString box = LongMessage(folder, prefix, 2 * kShownLines);
        const QString list = prefix + QDate::currentDate().toString("yyyyMMdd") + ".txt";
        ASSERT_TRUE(box.endsWith("전체 목록에 있습니다:\n" + folder + "/" + list)) << box.toStdString();
        stay << list;
        stay.sort();
        EXPECT_EQ(NamesIn(folder).join(" | ").toStdString(), stay.join(" | ").toStdString());
        EXPECT_EQ(Read(outside), "outside");
    }
}

// A records' folder the program does not use (a link to a folder others may enter, a folder of
// another user) gets no list, not even a hidden start of one: the box says that the list of the
// rest cannot be written and names the folder, and the line that ends the box still ends it.
TEST(ListedMessage, ARefusedRecordsFolderGetsNoListAndTheBoxSaysSo)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        bool link;       // the records' folder is a link to the folder made
        mode_t mode;     // the folder made
        bool otherUser;  // the folder made belongs to another user (only root can make one)
    };
    const Case cases[] = {
        {"a link to a folder others may enter", true, 0755, false},
        {"a link to another user's 0700 folder", true, 0700, true},
        {"another user's folder", false, 0755, true},
    };
    const QString tail = "작업 기록은 따로 두었습니다: /intent/1.intent.set-aside";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && ::geteuid() != 0) {
            std::cout << "  (" << c.what << ": not root, no folder of another user can be made)\n";
            continue;
        }
        const QString made = dir.filePath(QString("made%1").arg(++n));
        ASSERT_TRUE(QDir().mkdir(made));
        ASSERT_EQ(::chmod(QFile::encodeName(made).constData(), c.mode), 0);
        if (c.otherUser) {
            ASSERT_EQ(::chown(QFile::encodeName(made).constData(), 65534, 65534), 0);
        }
        const QString folder = c.link ? dir.filePath(QString("intent%1").arg(n)) : made;
        if (c.link) {
            ASSERT_TRUE(QFile::link(made, folder));
        }

        const QString box = LongMessage(folder, kActionListPrefix, 2 * kShownLines, tail);
        QString expected = "머리\n\n";
        for (int i = 0; i < kShownLines; ++i)
            expected += QString("  /scan/f%1.jpg\n").arg(i);
        expected += QString("\n그 밖의 파일 %1개의 목록을 쓸 수 없습니다:\n%2\n\n%3").arg(kShownLines).arg(folder, tail);
        EXPECT_EQ(box.toStdString(), expected.toStdString());
        EXPECT_EQ(NamesIn(made).join(" | ").toStdString(), "");
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode); // no mode changed through the link
    }
}

// The list holds the whole message as the box would: the head, every line, and last the line
// that ends the box (where the action's record was set aside).
TEST(ListedMessage, TheListEndsWithTheBoxsLastLine)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("intent");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString tail = "작업 기록은 따로 두었습니다: " + folder + "/1.intent.set-aside";
    const int files = kShownLines + 5;
    const QString box = LongMessage(folder, kActionListPrefix, files, tail);
    ASSERT_TRUE(box.endsWith("\n\n" + tail)) << box.toStdString();
    const QString list = box.section('\n', -3, -3);
    QString whole = "머리\n\n";
    for (int i = 0; i < files; ++i)
        whole += QString("  /scan/f%1.jpg\n").arg(i);
    whole += tail + "\n";
    EXPECT_EQ(Read(list).toStdString(), whole.toStdString()) << list.toStdString();
}

// A start's list prunes the old lists of the starts only, a store action's those of the actions
// only: old lists of both kinds stand in the records' folder when each writes one.
TEST_P(IntentTest, EachListPrunesOnlyItsOwnKindsLists)
{
    const QStringList actions{kActionListPrefix + "20200102.txt", kActionListPrefix + "20200102_2.txt"};
    const QStringList starts{kRecoveryListPrefix + "20200102.txt", kRecoveryListPrefix + "20200102_2.txt"};
    const auto plantOld = [this](const QStringList& names) {
        for (const QString& name : names) {
            Make(intents + "/" + name, "old");
            SetTimes(intents + "/" + name, kOldListTime);
        }
    };
    const QString today = QDate::currentDate().toString("yyyyMMdd");

    // A start of a record of more files than its box shows (none of them in either place).
    std::vector<Planted> moves;
    for (int i = 0; i < 2 * kShownLines; ++i)
        moves.push_back({scans + QString("/f%1.jpg").arg(i), store + QString("/f%1.jpg").arg(i)});
    Plant("card", moves);
    plantOld(actions + starts);
    const QString text = RecoverStoreActions(module->QuorDB);
    const QString startList = kRecoveryListPrefix + today + ".txt";
    ASSERT_TRUE(text.endsWith("\n" + intents + "/" + startList)) << text.toStdString();
    QStringList left = actions + QStringList{startList};
    left.sort();
    EXPECT_EQ(NamesIn(intents).filter(".txt").join(" | ").toStdString(), left.join(" | ").toStdString());

    // An action undone by its caller, of more files than its box shows.
    plantOld(starts);
    QString box;
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        for (int i = 0; i < 2 * kShownLines; ++i)
            unit.Move(Make(scans + QString("/g%1.jpg").arg(i), "g"), store + QString("/g%1.jpg").arg(i));
        box = unit.Abort("취소");
    }
    const QString actionList = kActionListPrefix + today + ".txt";
    ASSERT_TRUE(box.endsWith("\n" + intents + "/" + actionList)) << box.toStdString();
    left = starts + QStringList{startList, actionList};
    left.sort();
    EXPECT_EQ(NamesIn(intents).filter(".txt").join(" | ").toStdString(), left.join(" | ").toStdString());
}

// A start held after it wrote its list (RZ_LIST_HELD names the test's folder) while the test
// runs a second start; its box goes into box1.txt there.
TEST(RecoveryListClient, HeldAfterItsList)
{
    const QString folder = qEnvironmentVariable("RZ_LIST_HELD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the first start of IntentTest.TwoStartsAtOnceEachNameTheirOwnList";
    SetStoreIntentPlace({folder + "/intent", [folder](const QString&) {
                             return TStoreFolders{folder + "/store", folder + "/restore", {folder + "/scan"}};
                         }});
    SetRecoveryListHook([folder] {
        QFile(folder + "/held").open(QIODevice::WriteOnly);
        for (int i = 0; i < 6000 && !QFile::exists(folder + "/go"); ++i)
            QThread::msleep(10);
    });
    Connection conn; // the records hold no key: no row is asked
    const QString text = RecoverStoreActions(conn);
    SetRecoveryListHook({});
    QFile box(folder + "/box1.txt");
    ASSERT_TRUE(box.open(QIODevice::WriteOnly));
    box.write(text.toUtf8());
}

// Two clients of one user start together, each with more lines than its box shows: the first
// start is held after writing its list while the second writes its own. Each box names a list
// of its own that holds every line of that start and none of the other's.
TEST_P(IntentTest, TwoStartsAtOnceEachNameTheirOwnList)
{
    const int n = 2 * kShownLines;
    const auto plant = [&](const QString& letter, const QString& name) {
        std::vector<Planted> moves;
        for (int i = 0; i < n; ++i)
            moves.push_back({Make(scans + QString("/%1%2.jpg").arg(letter).arg(i), "S"),
                             store + QString("/%1%2.jpg").arg(letter).arg(i)});
        Plant("card", moves, 0, name);
    };
    plant("a", "1");
    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartHeldClient(client, "RZ_LIST_HELD", "RecoveryListClient.*"));

    plant("b", "2");
    const QString second = RecoverStoreActions(module->QuorDB);
    Make(dir.filePath("go"), "");
    ASSERT_TRUE(client.waitForFinished(60000));
    ASSERT_TRUE(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0) << client.readAll().toStdString();
    const QString first = QString::fromUtf8(Read(dir.filePath("box1.txt")));

    EXPECT_NE(ListOf(first), ListOf(second));
    for (const auto& [box, own, other] : {std::tuple{first, "a", "b"}, std::tuple{second, "b", "a"}}) {
        SCOPED_TRACE(box.toStdString());
        EXPECT_TRUE(box.contains("전체 목록에 있습니다:\n" + intents + "/"));
        const QByteArray list = Read(ListOf(box));
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(list.contains(QString("  %1/%2%3.jpg (원래 위치에 그대로 있습니다)\n").arg(scans, own).arg(i).toUtf8()))
                << own << i << "\n" << list.toStdString();
        EXPECT_FALSE(list.contains(QString("%1/%2").arg(scans, other).toUtf8())) << list.toStdString();
    }
}

// A records' folder that is a link is used only when it points at the user's own 0700 folder.
// A link to an open folder, to another user's folder or to nothing refuses the store action
// with a message that says why, before any file moves; the folder pointed at keeps its mode and
// what it holds, and the start neither reads nor finishes the record there.
TEST_P(IntentTest, RecordsFolderThatIsALinkIsUsedOnlyForTheUsersOwnFolder)
{
    struct Case {
        const char* name;
        mode_t mode;     // of the folder pointed at; 0: nothing there
        bool otherUser;  // the folder is another user's
        bool used;
    };
    const Case cases[] = {
        {"an open folder", 0755, false, false},
        {"nothing", 0, false, false},
        {"the user's own private folder", 0700, false, true},
        {"another user's folder", 0700, true, false}, // last: skipped where no account can be given it
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(QString("elsewhere%1").arg(++n));
        QString planted;
        if (c.mode != 0) {
            // A record left there: a scan moved into the store, not committed.
            Make(store + "/b.jpg", "B");
            Plant("card", {{scans + "/b.jpg", store + "/b.jpg"}});
            planted = Read(intents + "/0000000000001-1-1.intent");
            ASSERT_TRUE(QDir().rename(intents, target));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
            if (c.otherUser && ::chown(QFile::encodeName(target).constData(), 65534, 65534) != 0)
                GTEST_SKIP() << "no other account can be given the folder";
        }
        ASSERT_TRUE(QFile::link(target, intents));
        const QString scan = Make(scans + "/a.jpg", "A");

        const QString start = RecoverStoreActions(module->QuorDB);
        QString error;
        int recordsDuring = -1;
        try {
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            unit.Move(scan, store + "/a.jpg");
            recordsDuring = int(QDir(target).entryList({"*.intent"}, QDir::Files).size());
        } catch (const Error& e) {
            error = e.message();
        }
        const QString why = "작업 기록 폴더가 링크이고 그 링크가 가리키는 곳이 이 사용자만 쓰는 폴더(권한 0700)가 "
                            "아니어서 %1! 확인하십시오.\n" + intents + " -> " + target;
        if (c.used) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(recordsDuring, 1); // the action's record, beside none left: the start finished it
            EXPECT_TRUE(start.contains("저장되지 않은 작업입니다")) << start.toStdString();
            EXPECT_EQ(Read(scans + "/b.jpg"), "B");
        } else {
            EXPECT_TRUE(error.startsWith(why.arg("작업 기록을 쓸 수 없습니다"))) << error.toStdString();
            EXPECT_EQ(start, c.mode != 0 ? why.arg("마치지 못한 작업을 확인할 수 없습니다") : QString());
            EXPECT_FALSE(QFile::exists(store + "/a.jpg"));
        }
        EXPECT_EQ(Read(scan), "A");
        if (c.mode != 0 && !c.used) {
            struct stat st;
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, c.mode);
            EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{"0000000000001-1-1.intent"});
            EXPECT_EQ(Read(target + "/0000000000001-1-1.intent"), planted);
            EXPECT_EQ(Read(store + "/b.jpg"), "B");
        }
        EXPECT_FALSE(QFileInfo(target).isDir() && c.mode == 0);
        QFile::remove(intents);
        QFile::remove(store + "/b.jpg");
        QFile::remove(scans + "/b.jpg");
    }
}

// Recovery work follows the size of the record, also for a committed record whose moves are
// checked against the later ones: ten times the lines take about ten times the processor time
// (the least of three runs; the time the database server spends is not this process's),
// whatever else the machine runs. Each line costs a look at its places and a question of the
// rows: fifty and five hundred lines tell a pass that looks at the record's places again for
// each line (some fifty times the time) from a linear one (some eight times), and take little
// time under the sanitizers.
TEST_P(IntentTest, RecoveryTimeFollowsTheRecord)
{
    Insert("", "a.jpg");
    const auto run = [this](int n) {
        double best = std::numeric_limits<double>::max();
        for (int attempt = 0; attempt < 3; ++attempt) {
            QDir(intents).removeRecursively();
            std::vector<Planted> moves;
            for (int i = 0; i < n; ++i)
                moves.push_back({scans + QString("/%1.jpg").arg(i), store + QString("/%1.jpg").arg(i)});
            Plant("card", moves, 1);
            const double start = test::ProcessCpuSeconds();
            const QString text = RecoverStoreActions(module->QuorDB);
            best = std::min(best, test::ProcessCpuSeconds() - start);
            EXPECT_LE(text.count('\n'), kShownLines + 5);
        }
        return best;
    };
    const double small = run(50);
    const double large = run(500);
    EXPECT_LT(large, test::kLinearGrowthBound * small)
        << "50 lines: " << small * 1000 << " ms, 500 lines: " << large * 1000 << " ms";
}

// A scan is in the store only at the size its record gives: a partial copy of another size
// standing at its place in the store is not the scan, whatever folder the scan came from and
// whether or not the action was committed. The copy is left where it is, and the scan too.
TEST_P(IntentTest, AScanIsInTheStoreOnlyAtItsRecordedSize)
{
    struct Case {
        const char* what;
        const char* from; // relative to the test folder; the scan "AB" (2 bytes) is there
        bool committed;
        bool recordStays;
        QString says;     // "@" for the test folder
    };
    const QString refused = "  마치지 않았습니다: ";
    const Case cases[] = {
        {"from a folder the settings do not name, not committed: back at its source", "elsewhere/a.jpg", false,
         false, "  @elsewhere/a.jpg"},
        {"from a folder the settings do not name, committed: not taken as stored", "elsewhere/a.jpg", true, true,
         refused + "@elsewhere/a.jpg -> @store/a.jpg"},
        {"from the scanning folder, committed: not taken as stored", "scan/a.jpg", true, false,
         "저장된 작업입니다. 옮기지 못한 파일이 있습니다."},
    };
    const QString root = dir.path() + "/";
    const auto at = [&root](QString text) { return text.replace("@", root); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        QDir(intents).removeRecursively();
        for (const QString& d : {store, scans, restore, root + "elsewhere"}) {
            QDir(d).removeRecursively();
            QDir().mkpath(d);
        }
        Make(root + c.from, "AB");
        Make(store + "/a.jpg", "A"); // a copy cut short
        if (c.committed)
            Insert("", "a.jpg");
        Plant("card", {{root + c.from, store + "/a.jpg", 2}}, c.committed ? 1 : 0);

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_TRUE(text.contains(at(c.says))) << at(c.says).toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(Read(root + c.from), "AB");
        EXPECT_EQ(Read(store + "/a.jpg"), "A");
        EXPECT_TRUE(QDir(restore).isEmpty());
        EXPECT_EQ(Records().size(), c.recordStays ? 1 : 0);
    }
}

// An action into the store ended before the note of its commit, whose key's row is gone:
// "saved" is never inferred. Each file at its source or at its place in the store (which no
// row names; a scan still being written there has grown since) is the unsaved action's, and
// every file goes back. A file at neither place (removed by someone, or moved on by another
// client after a commit) leaves the rows unable to settle the action: nothing moves, the box
// says where each file is, once, and the record is set aside.
TEST_P(IntentTest, AnUnsavedActionWhoseKeyRowIsGoneIsNeverToldSaved)
{
    struct Case {
        const char* what;
        std::function<void(IntentTest&)> after; // done to the files after the end
        QString box;                            // below the box's first line; "@" the test folder, "#" the record
        std::map<QString, QByteArray> files;    // relative file -> bytes ("" absent)
        bool setAside;
    };
    const QString back = "토지대장 등록: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n"
                         "  @scan/p3.jpg\n  @scan/p2.jpg\n  @scan/p1.jpg";
    const std::vector<Case> cases = {
        {"every file at its place in the store: back", {}, back,
         {{"scan/p1.jpg", "1"}, {"scan/p2.jpg", "22"}, {"scan/p3.jpg", "333"}, {"store/b/p2.jpg", ""}}, false},
        {"a scan grown at its place in the store (the scanner still writing it): back with the rest",
         [](IntentTest& t) {
             QFile f(t.store + "/b/p2.jpg");
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("0123456789");
         },
         back, {{"scan/p1.jpg", "1"}, {"scan/p2.jpg", "220123456789"}, {"scan/p3.jpg", "333"}, {"store/b/p2.jpg", ""}},
         false},
        {"a stored file removed by someone: not told saved, nothing moves",
         [](IntentTest& t) { ASSERT_TRUE(QFile::remove(t.store + "/b/p2.jpg")); },
         "토지대장 등록: 작업의 행이 없고 옮긴 위치에도 원래 위치에도 없는 파일이 있어 저장 여부를 알 수 없습니다. "
         "파일을 옮기지 않았습니다. 파일 위치:\n"
         "  @store/b/p1.jpg\n  옮긴 위치에도 원래 위치에도 없습니다: @store/b/p2.jpg\n  @store/b/p3.jpg\n"
         "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside",
         {{"store/b/p1.jpg", "1"}, {"store/b/p3.jpg", "333"}, {"scan/p1.jpg", ""}, {"scan/p2.jpg", ""},
          {"scan/p3.jpg", ""}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        QDir().mkpath(store + "/b");
        {
            TIntentRecord record; // a book of three pages, ended after its key (no row has it)
            record.Begin({"card", "토지대장 등록"});
            for (const QString page : {"p1", "p2", "p3"}) {
                const QString scan = Make(scans + "/" + page + ".jpg", QByteArray(page.mid(1).toInt(), page.at(1).toLatin1()));
                const QString stored = store + "/b/" + page + ".jpg";
                record.AddMove(scan, stored, MoveSourceOf(scan));
                ASSERT_TRUE(MoveFileNoReplace(scan, stored));
            }
            record.SetKey({"c_cardfile", {{"path", "b\\"}, {"name", "p1.jpg"}}});
        }
        const QString name = intents + "/" + Records().front();
        if (c.after)
            c.after(*this);

        ExpectStart(c.box, name, c.files, c.setAside);
        EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
    }
}

// A card registration ended between its commit and the note of it (or just after the note),
// whose card another client then took out of the store: a new scan of the same size that the
// scanner wrote at the reused name is not the scan. What the unit recorded of the scan when it
// announced the move (its identity on the file system, its time) tells them apart: the start
// neither takes the new scan for one never saved nor moves it into the store for a saved one.
TEST_P(IntentTest, ANewScanOfTheSameSizeAtTheSourceIsNotTheScan)
{
    struct Case {
        const char* what;
        TStoreStep endedAt;
        QString heading; // after "토지대장 등록: "
        QString line;    // "@" the test folder
        bool setAside;
    };
    const Case cases[] = {
        {"ended before the note: the rows cannot tell", TStoreStep::Committed,
         "작업의 행이 없고 옮긴 위치에도 원래 위치에도 없는 파일이 있어 저장 여부를 알 수 없습니다. 파일을 옮기지 "
         "않았습니다. 파일 위치:",
         "\n  옮긴 위치에도 원래 위치에도 없습니다: @store/f/a.jpg\n", true},
        {"ended after the note: saved, and moved on since", TStoreStep::Marked,
         "저장된 작업입니다. 저장된 뒤 다른 작업이 옮긴 파일이 있습니다.",
         "\n  @store/f/a.jpg (저장된 뒤 다른 작업이 옮겼습니다)", false},
    };
    const QString root = dir.path() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        Fresh();
        const QString scan = Make(scans + "/a.jpg", "scan-a");
        QString name;
        QByteArray left; // the record as the end left it
        TStoreHooks hooks;
        hooks.step = [&](TStoreStep step, int) {
            if (step == c.endedAt) {
                name = Records().front();
                left = RecordText();
            }
        };
        SetStoreHooks(&hooks);
        {
            MakeStoreFolder(store + "/", "f\\");
            TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
            unit.MoveToFreeName(scan, store + "/", "f\\", "a.jpg", [](const QString& n) { return n; }, {});
            unit.Exec(exe, 1, [this](Query&) { Insert("f\\", "a.jpg"); });
            unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", "a.jpg"}}});
        }
        SetStoreHooks(nullptr);
        ASSERT_FALSE(left.isEmpty());
        Make(intents + "/" + name, left);
        // Another client takes the card out; the scanner writes a new scan at the name.
        db.Exec("delete from c_cardfile");
        ASSERT_TRUE(MoveFileNoReplace(store + "/f/a.jpg", restore + "/re_a.jpg"));
        Make(scan, "scan-b");

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.section('\n', 2, 2).toStdString(), ("토지대장 등록: " + c.heading).toStdString());
        EXPECT_TRUE(text.contains(QString(c.line).replace("@", root))) << text.toStdString();
        EXPECT_EQ(Read(scan), "scan-b");
        EXPECT_EQ(Read(restore + "/re_a.jpg"), "scan-a");
        EXPECT_EQ(Read(store + "/f/a.jpg"), "<none>");
        EXPECT_TRUE(Records().isEmpty());
        EXPECT_EQ(QFileInfo::exists(intents + "/" + name + ".set-aside"), c.setAside);
    }
}

// A take-out whose key another row matches (the record keys the row by its name alone): the
// undo puts the file back into the store only at a place a row names; where none does, the
// file stays in the restore folder, the box says where it is and why, and the record is set
// aside.
TEST_P(IntentTest, AnUndoPutsAFileIntoTheStoreOnlyWhereARowNamesIt)
{
    struct Case {
        const char* what;
        QString rowFolder; // the row of the key's name
        QString box;       // below the box's first line; "@" the test folder, "#" the record
        std::map<QString, QByteArray> files;
        bool setAside;
    };
    const Case cases[] = {
        {"a row in another folder: the file stays in the restore folder", "g\\",
         "토지대장 복구: 저장되지 않은 작업입니다. 저장 폴더의 원래 위치를 가리키는 행이 없어 파일을 그대로 두었습니다.\n"
         "  @restore/re_a.jpg (저장 폴더의 원래 위치를 가리키는 행이 없어 그대로 두었습니다: @store/f/a.jpg)\n"
         "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside",
         {{"restore/re_a.jpg", "A"}, {"store/f/a.jpg", ""}}, true},
        {"the row of the place: back", "f\\",
         "토지대장 복구: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  @store/f/a.jpg",
         {{"restore/re_a.jpg", ""}, {"store/f/a.jpg", "A"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        Fresh();
        Insert(c.rowFolder, "a.jpg");
        const QString stored = Make(store + "/f/a.jpg", "A");
        {
            TIntentRecord record;
            record.Begin({"card", "토지대장 복구"});
            record.AddMove(stored, restore + "/re_a.jpg", MoveSourceOf(stored));
            ASSERT_TRUE(MoveFileNoReplace(stored, restore + "/re_a.jpg"));
            record.SetKey({"c_cardfile", {{"name", "a.jpg"}}, false});
        }
        ExpectStart(c.box, intents + "/" + Records().front(), c.files, c.setAside);
        EXPECT_EQ(Folder("a.jpg"), c.rowFolder);
    }
}

// A record written by hand (anyone with the user's rights can write one) is checked before the
// start acts on it. A time, size or identity that is no value the unit writes, and a key of a
// table or column the program does not key the record's kind by (or a value of another type),
// make the record damaged: nothing moves, the box names the files read, the record is set
// aside. A saved action's file goes on into the store only to a place a row names (a key that
// another card's row answers moves nothing). A file at neither place whose source holds
// another file is told as such, and the record is set aside with the places, not kept for
// every later start.
TEST_P(IntentTest, AHandWrittenRecordIsCheckedBeforeItIsActedOn)
{
    struct Case {
        const char* what;
        QStringList lines;                    // after the header; "@" the test folder, %dev% %ino% %s% %ns%
                                              // the identity and time of scan/a.jpg as made
        std::map<QString, QByteArray> before; // files made first; relative
        std::vector<std::pair<QString, QString>> rows; // card rows (folder, name) made first
        QString box;                          // below the box's first line; "@" the test folder, "#" the record
        std::map<QString, QByteArray> files;  // relative file -> bytes ("" absent)
        bool setAside;
        bool scanStored = false;              // scan/a.jpg moved to store/f/a.jpg after its identity was read
    };
    const auto move = [](const QString& rest) {
        return QString(R"({"move":["@scan/a.jpg","@store/f/a.jpg"],"size":1%1})").arg(rest);
    };
    const auto source = [](const QString& dev, const QString& ino, const QString& mtime) {
        return QString(R"(,"source":{"dev":"%1","ino":"%2","mtime":%3})").arg(dev, ino, mtime);
    };
    const auto key = [](const QString& table, const QString& where, const QString& rest = ",\"found\":true") {
        return QString(R"({"key":{"table":"%1","where":%2%3}})").arg(table, where, rest);
    };
    const QString ownKey = key("c_cardfile", R"([["path","f\\"],["name","a.jpg"]])");
    const QString asideLine =
        R"({"aside":{"folders":[{"folder":"@store/f","now":"@store/f.old"}],"places":["@store/f.old/a.jpg"]}})";
    const QString setAside = "\n  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside";
    const QString damaged = "토지대장 등록: 작업 기록이 잘렸거나 손상되어 끝까지 읽을 수 없습니다. 파일을 옮기지 않았습니다.";
    const QString damagedNaming = damaged + " 읽은 부분의 파일 위치:\n  @store/f/a.jpg" + setAside;
    const std::map<QString, QByteArray> inStore = {{"store/f/a.jpg", "A"}};
    const std::map<QString, QByteArray> staysInStore = {{"store/f/a.jpg", "A"}, {"scan/a.jpg", ""}, {"restore/a.jpg", ""}};
    const QString replacedLine = "\n  원래 위치에 다른 파일이 있습니다: @scan/a.jpg (옮긴 위치에는 없습니다: @store/f/a.jpg)";
    const std::vector<Case> cases = {
        // Values out of range.
        {"a source time of the least 64-bit number of seconds (with a scan of its size at the source)",
         {move(source("1", "2", "[-9223372036854775808,0]"))}, {{"store/f/a.jpg", "A"}, {"scan/a.jpg", "B"}}, {},
         damagedNaming, {{"store/f/a.jpg", "A"}, {"scan/a.jpg", "B"}, {"restore/a.jpg", ""}}, true},
        {"a source time 2^62 seconds after 1970", {move(source("1", "2", "[4611686018427387904,0]"))}, inStore, {},
         damagedNaming, staysInStore, true},
        {"a source time with a fraction", {move(source("1", "2", "[1.5,0]"))}, inStore, {}, damagedNaming,
         staysInStore, true},
        {"nanoseconds below zero", {move(source("1", "2", "[1,-1]"))}, inStore, {}, damagedNaming, staysInStore, true},
        {"a size below zero", {R"({"move":["@scan/a.jpg","@store/f/a.jpg"],"size":-2})"}, inStore, {},
         damaged + setAside, staysInStore, true},
        {"an identity with a sign", {move(source("+1", "2", "[1,0]"))}, inStore, {}, damagedNaming, staysInStore, true},
        {"an identity beyond 64 bits", {move(source("1", "18446744073709551616", "[1,0]"))}, inStore, {},
         damagedNaming, staysInStore, true},
        // Keys of anything but the archive's own tables and columns.
        {"a key of a table the archive does not have", {move(""), key("no_such_table", R"([["name","a.jpg"]])")},
         inStore, {}, damagedNaming, staysInStore, true},
        {"a key of a column the program keys no face by", {move(""), key("c_cardfile", R"([["juso1","1"]])")},
         inStore, {}, damagedNaming, staysInStore, true},
        {"a key of another kind's table", {move(""), key("c_ckfile", R"([["name","a.jpg"]])")}, inStore, {},
         damagedNaming, staysInStore, true},
        {"a key whose row number is a text", {move(""), key("c_cardfile", R"([["xbun","1"],["name","a.jpg"]])")},
         inStore, {}, damagedNaming, staysInStore, true},
        {"a key whose row number is beyond the program's numbers",
         {move(""), key("c_cardfile", R"([["xbun",4294967296],["name","a.jpg"]])")}, inStore, {}, damagedNaming,
         staysInStore, true},
        {"a key whose second row is of a table the archive does not have",
         {move(""), key("c_cardfile", R"([["name","a.jpg"]])",
                        R"(,"found":true,"with":{"table":"no_such_table","where":[["xbun",1]]})")},
         inStore, {}, damagedNaming, staysInStore, true},
        {"a key whose direction is neither true nor false",
         {move(""), key("c_cardfile", R"([["name","a.jpg"]])", R"(,"found":"yes")")}, inStore, {}, damagedNaming,
         staysInStore, true},
        // Read as one column's pair, no row has the key: the stored file would go back.
        {"a key naming a column twice", {move(""), key("c_cardfile", R"([["name","a.jpg"],["name","b.jpg"]])")},
         inStore, {}, damagedNaming, staysInStore, true},
        {"a key with an empty where", {move(""), key("c_cardfile", "[]")}, inStore, {}, damagedNaming, staysInStore,
         true},
        // The line that says a saved action's folder moved away is believed only of a saved one.
        {"not saved (no row has its key), with the line of a folder moved after the commit: back as without it",
         {move(source("%dev%", "%ino%", "[%s%,%ns%]")), ownKey, asideLine}, {{"scan/a.jpg", "A"}}, {},
         "토지대장 등록: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  @scan/a.jpg",
         {{"scan/a.jpg", "A"}, {"store/f/a.jpg", ""}, {"store/f.old/a.jpg", ""}}, false, true},
        {"saved (its row has the key), with the same line: told as the unit wrote it, nothing moved",
         {move(source("%dev%", "%ino%", "[%s%,%ns%]")), ownKey, asideLine}, {{"scan/a.jpg", "A"}}, {{"f\\", "a.jpg"}},
         "토지대장 등록: 저장했지만 작업 도중에 저장 폴더가 다른 곳으로 옮겨졌습니다. 파일을 옮기지 않았습니다. 파일 "
         "위치:\n  저장 폴더: @store/f → @store/f.old\n  @store/f.old/a.jpg" + setAside,
         {{"scan/a.jpg", ""}, {"store/f/a.jpg", "A"}}, true, true},
        {"a take-out saved, with the line of its restore folder moved after the commit: the folder named as such",
         {R"({"move":["@store/f/a.jpg","@restore/a.jpg"],"size":1})",
          key("c_cardfile", R"([["path","f\\"],["name","a.jpg"]])", ",\"found\":false"), R"({"committed":true})",
          R"({"aside":{"folders":[{"folder":"@restore","now":"@restore.old"}],"places":["@restore.old/a.jpg"]}})"},
         {{"restore.old/a.jpg", "A"}}, {},
         "토지대장 등록: 저장했지만 작업 도중에 복구 폴더가 다른 곳으로 옮겨졌습니다. 파일을 옮기지 않았습니다. 파일 "
         "위치:\n  복구 폴더: @restore → @restore.old\n  @restore.old/a.jpg" + setAside,
         {{"restore.old/a.jpg", "A"}, {"store/f/a.jpg", ""}, {"restore/a.jpg", ""}}, true},
        // A saved action's file goes on into the store only where a row names it.
        {"saved by a key another card's row answers: the scan stays at its source",
         {move(""), key("c_cardfile", R"([["path","g\\"],["name","a.jpg"]])")}, {{"scan/a.jpg", "A"}},
         {{"g\\", "a.jpg"}},
         "토지대장 등록: 저장된 작업입니다. 저장 폴더의 옮길 위치를 가리키는 행이 없어 그대로 둔 파일이 있습니다.\n"
         "  @scan/a.jpg (저장 폴더의 옮길 위치를 가리키는 행이 없어 그대로 두었습니다: @store/f/a.jpg)" + setAside,
         {{"scan/a.jpg", "A"}, {"store/f/a.jpg", ""}, {"store/g/a.jpg", ""}}, true},
        {"saved by its own row's key: the scan goes on to the place the row names", {move(""), ownKey},
         {{"scan/a.jpg", "A"}}, {{"f\\", "a.jpg"}}, "토지대장 등록: 저장된 작업입니다. 파일은 저장된 위치에 있습니다.\n  @store/f/a.jpg",
         {{"scan/a.jpg", ""}, {"store/f/a.jpg", "A"}}, false},
        // Another file at the source, nothing at the move's place.
        {"not saved, a scan of another identity at the source", {move(source("1", "2", "[1,0]"))},
         {{"scan/a.jpg", "B"}}, {},
         "토지대장 등록: 저장되지 않은 작업입니다. 옮긴 위치에 없고 원래 위치에는 다른 파일이 있어 파일을 옮기지 "
         "않았습니다." + replacedLine + setAside,
         {{"scan/a.jpg", "B"}, {"store/f/a.jpg", ""}, {"restore/a.jpg", ""}}, true},
        {"not saved, the scan's identity at the source with another time", {move(source("%dev%", "%ino%", "[1,0]"))},
         {{"scan/a.jpg", "B"}}, {},
         "토지대장 등록: 저장되지 않은 작업입니다. 옮긴 위치에 없고 원래 위치에는 다른 파일이 있어 파일을 옮기지 "
         "않았습니다." + replacedLine + setAside,
         {{"scan/a.jpg", "B"}, {"store/f/a.jpg", ""}, {"restore/a.jpg", ""}}, true},
        {"saved, the place its row names empty and another file at the source",
         {move(source("1", "2", "[1,0]")), ownKey}, {{"scan/a.jpg", "B"}}, {{"f\\", "a.jpg"}},
         "토지대장 등록: 저장된 작업입니다. 옮긴 위치에 없고 원래 위치에는 다른 파일이 있는 파일이 있습니다."
             + replacedLine + setAside,
         {{"scan/a.jpg", "B"}, {"store/f/a.jpg", ""}}, true},
        // The unit's own values are read as they are.
        {"not saved, the scan's own identity and time: back", {move(source("%dev%", "%ino%", "[%s%,%ns%]"))},
         {{"scan/a.jpg", "A"}}, {}, "토지대장 등록: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  @scan/a.jpg",
         {{"scan/a.jpg", "A"}, {"store/f/a.jpg", ""}}, false, true},
    };
    const QString root = dir.path() + "/";
    const QString record = intents + "/0000000000001-1-1.intent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        Fresh();
        QDir().mkpath(store + "/f");
        for (const auto& [file, bytes] : c.before)
            Make(root + file, bytes);
        for (const auto& [folder, name] : c.rows)
            Insert(folder, name);
        const TMoveSource scan = MoveSourceOf(scans + "/a.jpg");
        if (c.scanStored) {
            ASSERT_TRUE(MoveFileNoReplace(scans + "/a.jpg", store + "/f/a.jpg"));
        }
        QString text = QStringLiteral(R"({"record":1,"section":"card","title":"토지대장 등록"})") + "\n";
        for (const QString& line : c.lines)
            text += line + "\n";
        text.replace("@", root)
            .replace("%dev%", QString::number(scan.device))
            .replace("%ino%", QString::number(scan.inode))
            .replace("%s%", QString::number(scan.seconds))
            .replace("%ns%", QString::number(scan.nanoseconds));
        Make(record, text.toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);

        ExpectStart(c.box, record, c.files, c.setAside);
        EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
    }
}

// A take-out saved while the restore folder it moved the stored file into was moved away: the
// unit set its record aside with the folder as it held it. The start that finds the record
// still under its name calls that folder the restore folder, as the unit's box does, wherever
// it went: also when nothing stands at the restore folder's name any more, when the settings
// name the restore folder through a link that now leads nowhere (the folder held is not the
// name the settings give), and when the restore folder lies inside the kind's store.
TEST_P(IntentTest, ATakeOutsFolderMovedAwayIsCalledTheRestoreFolder)
{
    struct Case {
        const char* what;
        QString setting; // the restore folder as the settings name it, relative
        QString held;    // the folder the unit held (it went to held + ".old"), relative
    };
    const Case cases[] = {
        {"moved away, nothing left at its name", "restore", "restore"},
        {"named by the settings through a link that leads nowhere now", "restore", "restore.real"},
        {"inside the kind's store", "store/restore", "store/restore"},
    };
    const QString root = dir.path() + "/";
    const QString record = intents + "/0000000000001-1-1.intent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        QDir(restore).removeRecursively();
        if (c.held != c.setting) {
            ASSERT_TRUE(QFile::link(root + c.held, root + c.setting));
        }
        test::UseCardPlaces(intents, store, root + c.setting, scans);
        Make(root + c.held + ".old/a.jpg", "A");
        const QString lines = QString(R"({"record":1,"section":"card","title":"토지대장 복구"}
{"move":["@store/f/a.jpg","@%1/a.jpg"],"size":1}
{"key":{"table":"c_cardfile","where":[["path","f\\"],["name","a.jpg"]],"found":false}}
{"committed":true}
{"aside":{"folders":[{"folder":"@%2","now":"@%2.old"}],"places":["@%2.old/a.jpg"]}}
)").arg(c.setting, c.held);
        Make(record, QString(lines).replace("@", root).toUtf8());
        ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);

        ExpectStart(QString("토지대장 복구: 저장했지만 작업 도중에 복구 폴더가 다른 곳으로 옮겨졌습니다. 파일을 옮기지 "
                            "않았습니다. 파일 위치:\n  복구 폴더: @%1 → @%1.old\n  @%1.old/a.jpg\n"
                            "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside")
                        .arg(c.held),
                    record, {{c.held + ".old/a.jpg", "A"}, {"store/f/a.jpg", ""}}, true);
        QFile::remove(root + c.setting);
    }
}

// The start of IntentTest.AKeptRecordIsOnTheDiskBeforeItReplacesTheOld, run under strace
// (RZ_REWRITE_ORDER: the engine and the test's folder, whose record it finishes).
TEST(RewriteOrderClient, StartKeepsARecord)
{
    const QStringList given = qEnvironmentVariable("RZ_REWRITE_ORDER").split('|');
    if (given.size() != 2)
        GTEST_SKIP() << "runs only as the start of IntentTest.AKeptRecordIsOnTheDiskBeforeItReplacesTheOld";
    test::TestDb db{given[0] == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite, false};
    const QString folder = given[1];
    test::UseCardPlaces(folder + "/intent", folder + "/store", folder + "/restore", folder + "/scan");
    const QString text = RecoverStoreActions(module->QuorDB);
    SetStoreIntentPlace({});
    EXPECT_TRUE(text.contains("작업 기록을 남겨 두었습니다: " + folder + "/intent/")) << text.toStdString();
}

// A record the start acted on and keeps is written again whole before it takes the old one's
// name, and its folder is flushed after: a power cut at any point leaves either the old record
// or the new one, each whole on the disk. Seen in the order of the calls a traced start makes:
// the new hidden record written and flushed, renamed over the old, then the records' folder
// flushed.
TEST_P(IntentTest, AKeptRecordIsOnTheDiskBeforeItReplacesTheOld)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to see the order of the calls";
    // Not saved: the scan in the store goes back; the other is at neither place and keeps the
    // record, written again with its line alone.
    Make(store + "/a.jpg", "A");
    QDir().mkpath(store + "/f");
    Plant("card", {{scans + "/a.jpg", store + "/a.jpg"}, {scans + "/b.jpg", store + "/f/b.jpg"}});
    const QString name = Records().front();
    ASSERT_EQ(::chmod(QFile::encodeName(intents).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + name).constData(), 0600), 0);

    const QString log = dir.filePath("calls.log");
    // -y names the file behind each descriptor.
    const test::TTracedRun client = test::RunTracedClient(
        strace, {"-y", "-e", "trace=write,fsync,fdatasync,rename,renameat,renameat2"}, log, "RZ_REWRITE_ORDER",
        QString(test::EngineName(GetParam())) + "|" + dir.path(), "RewriteOrderClient.*");
    // A machine that forbids tracing cannot show the order.
    if (!client.traced)
        GTEST_SKIP() << "strace cannot trace here: " << client.out.left(200).toStdString();
    ASSERT_TRUE(client.out.contains("[  PASSED  ] 1 test")) << client.out.toStdString();
    EXPECT_EQ(Read(scans + "/a.jpg"), "A");
    const QByteArray kept = RecordText();
    EXPECT_TRUE(kept.contains("b.jpg") && !kept.contains("a.jpg")) << kept.toStdString();

    // The calls on the records' folder and the new record, in their order (a run of writes is
    // one step).
    const QString fresh = intents + "/." + name + ".new";
    QStringList steps;
    const auto step = [&steps](const QString& s) {
        if (steps.isEmpty() || steps.back() != s)
            steps << s;
    };
    for (const auto& [call, line] : test::TracedCalls(log)) {
        if (call == "write" && line.contains("<" + fresh + ">"))
            step("new record written");
        else if ((call == "fsync" || call == "fdatasync") && line.contains("<" + fresh + ">"))
            step("new record flushed");
        else if (call.startsWith("rename") && line.contains("\"" + fresh + "\"")
                 && line.contains("\"" + intents + "/" + name + "\"") && !line.contains(") = -1 "))
            step("new record renamed over the old");
        else if ((call == "fsync" || call == "fdatasync") && line.contains("<" + intents + ">"))
            step("records folder flushed");
    }
    EXPECT_EQ(steps.join("\n").toStdString(),
              QStringList({"new record written", "new record flushed", "new record renamed over the old",
                           "records folder flushed"})
                  .join("\n")
                  .toStdString());
}

// A registration of a book killed after three of its four moves, the clerk's folder of its
// scans renamed away meanwhile (and, saved, a book whose fourth scan was never moved on). The
// first start settles the three and keeps the record for the fourth, at neither place; the
// record it keeps holds the fourth alone (with the key and the note of the commit), so the next
// start names only that one and moves nothing, and once the folder is back under its name the
// fourth is settled and the record goes.
TEST_P(IntentTest, AKeptRecordHoldsOnlyWhatTheStartLeftUnsettled)
{
    struct Case {
        const char* what;
        bool saved;
        QString first, second, last;         // the boxes below their first line; "@" the test folder
        std::map<QString, QByteArray> files; // relative file -> bytes ("" absent), at the end
    };
    const QString kept = "\n  작업 기록을 남겨 두었습니다: #\n"
                         "  찾을 수 없는 파일이 원래 위치나 옮긴 위치에 다시 있으면 다음 시작 때 작업을 마칩니다.";
    const std::vector<Case> cases = {
        {"not saved: three scans into the restore folder",
         false,
         "토지대장 등록: 저장되지 않은 작업입니다. 원래 위치로 되돌릴 수 없는 파일 3개는 복구 폴더로 옮겼습니다. "
         "되돌리지 못한 파일이 있어 기록을 남겨 둡니다.\n"
         "  파일을 찾을 수 없습니다: @scan/book/p4.jpg (다음 시작 때 다시 확인합니다)\n"
         "  @restore/p3.jpg (원래 폴더로 옮기지 못해 복구 폴더로 옮겼습니다: @scan/book/p3.jpg)\n"
         "  @restore/p2.jpg (원래 폴더로 옮기지 못해 복구 폴더로 옮겼습니다: @scan/book/p2.jpg)\n"
         "  @restore/p1.jpg (원래 폴더로 옮기지 못해 복구 폴더로 옮겼습니다: @scan/book/p1.jpg)" + kept,
         "토지대장 등록: 저장되지 않은 작업입니다. 되돌리지 못한 파일이 있어 기록을 남겨 둡니다.\n"
         "  파일을 찾을 수 없습니다: @scan/book/p4.jpg (다음 시작 때 다시 확인합니다)" + kept,
         "토지대장 등록: 저장되지 않은 작업입니다. 파일은 원래 위치에 있습니다.\n  @scan/book/p4.jpg (원래 위치에 그대로 있습니다)",
         {{"restore/p1.jpg", "1"}, {"restore/p2.jpg", "22"}, {"restore/p3.jpg", "333"}, {"scan/book/p4.jpg", "4444"},
          {"store/b/p1.jpg", ""}, {"restore/p1_2.jpg", ""}, {"scan/book/p1.jpg", ""}}},
        {"saved: three scans at their places",
         true,
         "토지대장 등록: 저장된 작업입니다. 마치지 못한 파일이 있어 기록을 남겨 둡니다.\n"
         "  @store/b/p1.jpg\n  @store/b/p2.jpg\n  @store/b/p3.jpg\n"
         "  파일을 찾을 수 없습니다: @store/b/p4.jpg (다음 시작 때 다시 확인합니다)" + kept,
         "토지대장 등록: 저장된 작업입니다. 마치지 못한 파일이 있어 기록을 남겨 둡니다.\n"
         "  파일을 찾을 수 없습니다: @store/b/p4.jpg (다음 시작 때 다시 확인합니다)" + kept,
         "토지대장 등록: 저장된 작업입니다. 파일은 저장된 위치에 있습니다.\n  @store/b/p4.jpg",
         {{"store/b/p1.jpg", "1"}, {"store/b/p2.jpg", "22"}, {"store/b/p3.jpg", "333"}, {"store/b/p4.jpg", "4444"},
          {"scan/book/p4.jpg", ""}, {"restore/p1.jpg", ""}}},
    };
    const QString root = dir.path() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.Exec("delete from c_cardfile");
        Fresh();
        QDir().mkpath(store + "/b");
        QString record;
        {
            TIntentRecord r; // ended after its fourth move (saved: after the note of its commit)
            r.Begin({"card", "토지대장 등록"});
            for (int i = 1; i <= 4; ++i) {
                const QString page = QString("p%1.jpg").arg(i);
                const QString scan = Make(scans + "/book/" + page, QByteArray(i, char('0' + i)));
                r.AddMove(scan, store + "/b/" + page, MoveSourceOf(scan));
                if (i < 4) {
                    ASSERT_TRUE(MoveFileNoReplace(scan, store + "/b/" + page));
                }
                // The first page's row another client has taken out since: only the note says
                // the action was saved.
                if (c.saved && i > 1)
                    Insert("b\\", page);
            }
            if (c.saved) {
                r.SetKey({"c_cardfile", {{"path", "b\\"}, {"name", "p1.jpg"}}});
                r.MarkCommitted();
            }
            record = r.Path();
        }
        ASSERT_TRUE(QDir().rename(scans + "/book", scans + "/book.away"));
        const auto start = [&](const QString& box) {
            EXPECT_EQ(RecoverStoreActions(module->QuorDB).toStdString(),
                      ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n"
                       + QString(box).replace("@", root).replace("#", record))
                          .toStdString());
        };
        start(c.first);
        EXPECT_EQ(Records(), QStringList{QFileInfo(record).fileName()});
        start(c.second);
        EXPECT_EQ(Records(), QStringList{QFileInfo(record).fileName()});
        // Written as the unit writes a record: no hidden file of its making left beside it.
        EXPECT_EQ(QDir(intents).entryList({".*.new"}, QDir::Files | QDir::Hidden), QStringList());
        ASSERT_TRUE(QDir().rename(scans + "/book.away", scans + "/book"));
        start(c.last);
        for (const auto& [file, bytes] : c.files)
            EXPECT_EQ(Read(root + file), bytes.isEmpty() ? QByteArray("<none>") : bytes) << file.toStdString();
        EXPECT_TRUE(Records().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(record + ".set-aside"));
        EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
    }
}

// A file at neither place whose source holds another file (a new scan at the reused name) is
// set aside only where the folder of its place in the store can be looked in: while it cannot
// (a share not mounted) the file may yet be there, and the record waits for the next start.
TEST_P(IntentTest, AFileAtNeitherPlaceWaitsWhileItsStoreFolderCannotBeReached)
{
    const QString record = intents + "/0000000000001-1-1.intent";
    Make(record, QString(R"({"record":1,"section":"card","title":"토지대장 등록"})" "\n"
                         R"({"move":["%1","%2"],"size":1,"source":{"dev":"1","ino":"2","mtime":[1,0]}})" "\n")
                     .arg(scans + "/a.jpg", store + "/f/a.jpg")
                     .toUtf8());
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);
    Make(scans + "/a.jpg", "B");
    const QString head = "프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n토지대장 등록: 저장되지 않은 작업입니다. ";

    EXPECT_EQ(RecoverStoreActions(module->QuorDB).toStdString(),
              (head + "되돌리지 못한 파일이 있어 기록을 남겨 둡니다.\n"
                      "  파일을 찾을 수 없습니다: " + scans + "/a.jpg (다음 시작 때 다시 확인합니다)\n"
                      "  작업 기록을 남겨 두었습니다: " + record + "\n"
                      "  찾을 수 없는 파일이 원래 위치나 옮긴 위치에 다시 있으면 다음 시작 때 작업을 마칩니다.")
                  .toStdString());
    EXPECT_EQ(Records(), QStringList{"0000000000001-1-1.intent"});

    QDir().mkpath(store + "/f"); // the share mounted again, the file not in it
    EXPECT_EQ(RecoverStoreActions(module->QuorDB).toStdString(),
              (head + "옮긴 위치에 없고 원래 위치에는 다른 파일이 있어 파일을 옮기지 않았습니다.\n"
                      "  원래 위치에 다른 파일이 있습니다: " + scans + "/a.jpg (옮긴 위치에는 없습니다: " + store
               + "/f/a.jpg)\n  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: " + record + ".set-aside")
                  .toStdString());
    EXPECT_TRUE(Records().isEmpty());
    EXPECT_EQ(Read(scans + "/a.jpg"), "B");
    EXPECT_EQ(Read(restore + "/a.jpg"), "<none>");
}

// Where the system cannot name a folder's place (no /proc), a save whose store folder was
// renamed away right after its COMMIT says that the folder went where it cannot tell and that
// each file went with it, never that a file is at its row's place (empty now). The start that
// finds the record still under its name (it could not be set aside: the name was taken) says
// the same, and moves nothing.
TEST_P(IntentTest, AFolderMovedAfterTheCommitIsToldWhereTheSystemCannotNameIt)
{
    db.Exec("delete from c_cardfile");
    const QString scan = Make(scans + "/a.jpg", "A");
    const QString folder = QFileInfo(store).canonicalFilePath() + "/f";
    QString blocker; // the set-aside name of the live record, taken
    TStoreHooks hooks;
    hooks.step = [&](TStoreStep step, int) {
        if (step != TStoreStep::Committed)
            return;
        ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(Records().size(), 1);
        blocker = Make(intents + "/" + Records().front() + ".set-aside", "another");
    };
    SetStoreHooks(&hooks);
    SetFolderNamesHidden(true);
    QString message;
    {
        TStoreUnit unit(module->QuorDB, {"card", "토지대장 등록"});
        MakeStoreFolder(store + "/", "f\\");
        const QString name = unit.MoveToFreeName(scan, store + "/", "f\\", "a.jpg",
                                                  [](const QString& n) { return "x" + n; }, {});
        unit.Exec(exe, 1, [&](Query& q) { test::InsertCard(q, "f\\", name); });
        try {
            unit.Commit(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", name}}});
        } catch (const TStoreSavedMoved& e) {
            message = e.message();
        }
    }
    SetFolderNamesHidden(false);
    SetStoreHooks(nullptr);
    ASSERT_FALSE(blocker.isEmpty());
    const QString record = blocker.chopped(QString(".set-aside").size());
    EXPECT_EQ(message.toStdString(),
              ("저장했지만 작업 도중에 저장 폴더가 다른 곳으로 옮겨졌습니다! 확인하십시오.\n" + folder
               + "\n→ 옮겨 간 곳을 알 수 없습니다\n파일 위치:\n이 이름에 있던 폴더와 함께 다른 곳으로 옮겨졌습니다: "
               + store + "/f/a.jpg\n작업 기록을 따로 두지 못해 다음 시작 때 다시 보입니다: " + record)
                  .toStdString());
    EXPECT_EQ(Read(folder + ".old/a.jpg"), "A");

    ASSERT_TRUE(QFile::remove(blocker));
    ExpectStart("토지대장 등록: 저장했지만 작업 도중에 저장 폴더가 다른 곳으로 옮겨졌습니다. 파일을 옮기지 않았습니다. 파일 "
                "위치:\n"
                "  저장 폴더: " + folder + " → 옮겨 간 곳을 알 수 없습니다\n"
                "  이 이름에 있던 폴더와 함께 다른 곳으로 옮겨졌습니다: @store/f/a.jpg\n"
                "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside",
                record, {{"store/f.old/a.jpg", "A"}, {"store/f/a.jpg", ""}, {"scan/a.jpg", ""}}, true);
    EXPECT_EQ(Folder("a.jpg"), "f\\");
}

// A question of the start that the database cannot answer (a table of an older schema, a
// connection lost) keeps its record for the next start and leaves the connection answering
// the next record's: as the program asks (no transaction open) and under a transaction a
// caller holds, where on PostgreSQL a failed statement would otherwise abort every later one.
TEST_P(IntentTest, AQuestionTheDatabaseCannotAnswerLeavesTheNextRecordAnswered)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "under a transaction" : "no transaction");
        db.Exec("delete from c_cardfile");
        Fresh();
        QDir().mkpath(store + "/f");
        // The first record asks a book's row by a column this database no longer has.
        db.Exec("alter table c_idnbook rename column regcode to regcode_old");
        const QString first = intents + "/0000000000001-1-1.intent";
        Make(first, QString(R"({"record":1,"section":"idn","title":"이동결의서 등록"})" "\n"
                            R"({"move":["%1","%2"],"size":1})" "\n"
                            R"({"key":{"table":"c_idnbook","where":[["regcode","T1"]],"found":true}})" "\n")
                        .arg(scans + "/p.jpg", store + "/b/p.jpg")
                        .toUtf8());
        // The second, a saved face whose scan is still at its source.
        const QString second = intents + "/0000000000002-1-1.intent";
        Make(second, QString(R"({"record":1,"section":"card","title":"토지대장 등록"})" "\n"
                             R"({"move":["%1","%2"],"size":1})" "\n"
                             R"({"key":{"table":"c_cardfile","where":[["path","f\\"],["name","a.jpg"]],"found":true}})"
                             "\n")
                         .arg(scans + "/a.jpg", store + "/f/a.jpg")
                         .toUtf8());
        for (const QString& r : {first, second})
            ASSERT_EQ(::chmod(QFile::encodeName(r).constData(), 0600), 0);
        Make(scans + "/a.jpg", "A");
        Insert("f\\", "a.jpg");

        if (inTransaction)
            module->QuorDB.Begin();
        const QString text = RecoverStoreActions(module->QuorDB);
        if (inTransaction)
            module->QuorDB.Rollback();
        db.Exec("alter table c_idnbook rename column regcode_old to regcode");
        const QString root = dir.path() + "/";
        EXPECT_EQ(text.toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n"
                   "이동결의서 등록: 저장 여부를 확인할 수 없습니다. 다음 시작 때 다시 확인합니다. 파일 위치:\n"
                   "  옮긴 위치에도 원래 위치에도 없습니다: " + store + "/b/p.jpg\n"
                   "  작업 기록을 남겨 두었습니다: " + first + "\n\n"
                   "토지대장 등록: 저장된 작업입니다. 파일은 저장된 위치에 있습니다.\n  " + store + "/f/a.jpg")
                      .toStdString());
        EXPECT_EQ(Read(store + "/f/a.jpg"), "A");
        EXPECT_EQ(Read(scans + "/a.jpg"), "<none>");
        EXPECT_EQ(Records(), QStringList{"0000000000001-1-1.intent"});
    }
}

// A committed action that found the folder of its file moved away writes where the folder and
// the file went; when its record cannot then be put under its set-aside name (here the name is
// taken) it stays for the start, which tells the same places under its own heading, moves
// nothing (not the file on into the store, not the row's place) and sets the record aside.
TEST_P(IntentTest, ARecordTheUnitCouldNotSetAsideIsToldAndSetAsideByTheStart)
{
    db.Exec("delete from c_cardfile");
    Fresh();
    Insert("f\\", "a.jpg");
    const QString scan = Make(scans + "/a.jpg", "A");
    const QString stored = store + "/f/a.jpg";
    QDir().mkpath(store + "/f");
    QString path;
    {
        TIntentRecord record;
        record.Begin({"card", "토지대장 등록"});
        record.AddMove(scan, stored, MoveSourceOf(scan));
        ASSERT_TRUE(MoveFileNoReplace(scan, stored));
        record.SetKey({"c_cardfile", {{"name", "a.jpg"}}});
        record.MarkCommitted();
        // The folder renamed away with a new one at its name, after the commit.
        ASSERT_TRUE(QDir().rename(store + "/f", store + "/f.old"));
        QDir().mkpath(store + "/f");
        path = record.Path();
        Make(path + ".set-aside", "another");
        EXPECT_FALSE(record.SetAside({{store + "/f", store + "/f.old"}}, {store + "/f.old/a.jpg"}));
        EXPECT_EQ(record.Path(), path);
    }
    ASSERT_EQ(Records().size(), 1);
    QFile::remove(path + ".set-aside");
    ExpectStart("토지대장 등록: 저장했지만 작업 도중에 저장 폴더가 다른 곳으로 옮겨졌습니다. 파일을 옮기지 않았습니다. 파일 위치:\n"
                "  저장 폴더: @store/f → @store/f.old\n"
                "  @store/f.old/a.jpg\n"
                "  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: #.set-aside",
                path, {{"store/f.old/a.jpg", "A"}, {"store/f/a.jpg", ""}, {"scan/a.jpg", ""}}, true);
    EXPECT_EQ(Folder("a.jpg"), "f\\");
    // Told once: the next start passes over it.
    EXPECT_EQ(RecoverStoreActions(module->QuorDB), QString());
}

// The client held between making its record and putting it in place: another instance's
// recovery finds no record and removes nothing; the record the client then puts in place and
// leaves behind when it is killed is finished by the next start.
TEST(IntentRecordClient, HeldBeforeItsRecordIsInPlace)
{
    const QString folder = qEnvironmentVariable("RZ_INTENT_HELD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the held client of IntentTest.SecondInstanceNeverTakesARecordBeingMade";
    SetStoreIntentPlace({folder + "/intent", {}});
    SetIntentRecordPlacingHook([folder] {
        QFile(folder + "/held").open(QIODevice::WriteOnly);
        for (int i = 0; i < 6000 && !QFile::exists(folder + "/go"); ++i)
            QThread::msleep(10);
    });
    TIntentRecord record;
    record.Begin({"card", "토지대장 등록"});
    const QString scan = folder + "/scan/a.jpg", stored = folder + "/store/a.jpg";
    record.AddMove(scan, stored, FileSizeOf(scan));
    if (MoveFileNoReplace(scan, stored))
        ::kill(::getpid(), SIGKILL);
    ADD_FAILURE() << "the scan was not moved";
}

TEST_P(IntentTest, SecondInstanceNeverTakesARecordBeingMade)
{
    Make(scans + "/a.jpg", "A");
    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartHeldClient(client, "RZ_INTENT_HELD", "IntentRecordClient.*"));

    // A record's file that a kill at its making left (no process holds it), and a link of
    // such a name to a file outside.
    Make(intents + "/.0000000000001-1-9.new", "{\"record\":1}\n");
    const QString outside = Make(dir.filePath("outside.txt"), "outside");
    ASSERT_TRUE(QFile::link(outside, intents + "/.0000000000001-1-8.new"));

    // The second instance starts now: it removes only the file no process holds.
    QStringList during = QDir(intents).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(during.size(), 3);
    EXPECT_EQ(RecoverStoreActions(module->QuorDB), "");
    during.removeAll(".0000000000001-1-9.new");
    EXPECT_EQ(QDir(intents).entryList(QDir::Files | QDir::Hidden), during);
    EXPECT_EQ(Read(outside), "outside");
    QFile::remove(intents + "/.0000000000001-1-8.new");

    Make(dir.filePath("go"), "");
    ASSERT_TRUE(client.waitForFinished(60000));
    ASSERT_EQ(client.exitStatus(), QProcess::CrashExit) << client.readAll().toStdString();
    EXPECT_EQ(Read(store + "/a.jpg"), "A");
    ASSERT_EQ(Records().size(), 1);

    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_TRUE(text.contains("  " + scans + "/a.jpg")) << text.toStdString();
    EXPECT_EQ(Read(scans + "/a.jpg"), "A");
    EXPECT_FALSE(QFile::exists(store + "/a.jpg"));
    EXPECT_TRUE(QDir(intents).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The records' folder and every level made for it are the user's alone whatever the umask; a
// folder an earlier build left open is closed.
TEST(IntentFolder, MadePrivateWhateverTheUmask)
{
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        const QString parent = dir.filePath("store-intent");
        const QString folder = parent + "/db";
        SetStoreIntentPlace({folder, {}});
        const mode_t old = ::umask(mask);
        {
            TIntentRecord record;
            record.Begin({"card", "토지대장 등록"});
            record.Drop();
        }
        ::umask(old);
        for (const QString& f : {parent, folder}) {
            struct stat st;
            ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << f.toStdString();
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        {
            TIntentRecord record;
            record.Begin({"card", "토지대장 등록"});
            record.Drop();
        }
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        SetStoreIntentPlace({});
    }
}

// The start of a client (the engine by its name) on the card kind's places in folder, its box
// written into folder/box.txt for the test to read.
void StartWritingTheBox(const QString& engine, const QString& folder)
{
    test::TestDb db{engine == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite, false};
    test::UseCardPlaces(folder + "/intent", folder + "/store", folder + "/restore", folder + "/scan");
    const QString text = RecoverStoreActions(module->QuorDB);
    SetStoreIntentPlace({});
    QFile box(folder + "/box.txt");
    ASSERT_TRUE(box.open(QIODevice::WriteOnly));
    box.write(text.toUtf8());
}

// A start whose records' folder is mounted read-only (RZ_READONLY_START: the engine and the
// test's folder), run by IntentTest.AStartThatCannotWriteItsRecordsFolderMovesNothingAndSaysSo
// in a mount namespace of its own: the folder is bound onto itself read-only there, and the
// start's box goes into box.txt beside it.
TEST(ReadOnlyStartClient, RecordsFolderMountedReadOnly)
{
    const QStringList given = qEnvironmentVariable("RZ_READONLY_START").split('|');
    if (given.size() != 2)
        GTEST_SKIP() << "runs only as the start of IntentTest.AStartThatCannotWriteItsRecordsFolderMovesNothingAndSaysSo";
    const QString folder = given[1];
    const QByteArray intents = QFile::encodeName(folder + "/intent");
    if (::mount(intents.constData(), intents.constData(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, intents.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "no read-only mount: " << std::strerror(errno);
    StartWritingTheBox(given[0], folder);
}

// A record the start may not write, in a folder it can (made immutable since, or read-only for a
// user who is not the administrator): the start could record nothing it did with it, so its
// files stay where they are and the box names the record once, says why and that a start that
// can write it finishes it; its first line says that the start could not finish what was left.
// Once it can be written, the next start does.
TEST_P(IntentTest, ARecordTheStartCannotWriteIsNamedAndItsFilesStay)
{
    Make(store + "/a.jpg", "A");
    Plant("card", {{scans + "/a.jpg", store + "/a.jpg"}}); // not saved: the scan would go back
    ASSERT_EQ(::chmod(QFile::encodeName(intents).constData(), 0700), 0);
    const QString record = intents + "/" + Records().front();
    const QByteArray before = Read(record);
    const bool root = ::geteuid() == 0;
    const auto attribute = [&](const char* change) {
        QProcess chattr;
        chattr.start("chattr", {change, record});
        return chattr.waitForFinished(30000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
    };
    if (root ? !attribute("+i") : ::chmod(QFile::encodeName(record).constData(), 0400) != 0)
        GTEST_SKIP() << "the record cannot be made unwritable here";
    // Whatever fails, the test's folder can be removed at its end.
    struct Writable {
        std::function<void()> again;
        ~Writable() { again(); }
    } writable{[&] {
        if (root)
            attribute("-i");
    }};

    const QString text = RecoverStoreActions(module->QuorDB);
    EXPECT_EQ(text.toStdString(), ("프로그램이 작업 도중에 끝나 마치지 못한 작업이 있지만 정리하지 못했습니다.\n\n"
                                   "토지대장 등록: 작업 기록에 쓸 수 없어 정리하지 못했습니다. 파일을 옮기지 않았습니다.\n"
                                   "  쓸 수 없는 작업 기록입니다: " + record + "\n"
                                   "  이 작업의 파일은 작업 기록에 쓸 수 있는 다음 시작 때 정리합니다.")
                                      .toStdString());
    EXPECT_EQ(Read(store + "/a.jpg"), "A");
    EXPECT_EQ(Read(scans + "/a.jpg"), "<none>");
    EXPECT_EQ(Read(record), before);

    ASSERT_TRUE(root ? attribute("-i") : ::chmod(QFile::encodeName(record).constData(), 0600) == 0);
    RecoverStoreActions(module->QuorDB);
    EXPECT_EQ(Read(scans + "/a.jpg"), "A");
    EXPECT_EQ(Read(store + "/a.jpg"), "<none>");
    EXPECT_TRUE(Records().isEmpty());
}

// A start that cannot write in its records' folder (a file system mounted read-only) could
// record nothing it does: it acts on no record, and its box's first line says it could not. Its
// box names each record, says why (the folder and that it is mounted read-only) and that the
// action's files wait for a start that can write there; every record stays as it was and every
// scan where it is (a scan moved into the store by an unsaved action is not put back). A box of
// more records than it shows stays bounded and says that the whole list cannot be written, as
// the folder cannot take it.
TEST_P(IntentTest, AStartThatCannotWriteItsRecordsFolderMovesNothingAndSaysSo)
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare to mount the records' folder read-only";
    const QString record = "토지대장 등록: 작업 기록 폴더에 쓸 수 없어 정리하지 못했습니다. 파일을 옮기지 않았습니다.\n"
                           "  작업 기록: " + intents + "/0000000000001-1-%1.intent\n"
                           "  읽기 전용으로 연결되어 쓸 수 없는 폴더입니다: " + intents + "\n"
                           "  이 작업의 파일은 작업 기록 폴더에 쓸 수 있는 다음 시작 때 정리합니다.";
    struct Case {
        const char* what;
        int records;
        QString box; // below the box's first line
    };
    const Case cases[] = {
        {"two records", 2, record.arg(1) + "\n\n" + record.arg(2)},
        {"more records than the box shows", 4,
         record.arg(1) + "\n\n" + record.arg(2) + "\n\n" + record.arg(3).section('\n', 0, 1)
             + "\n\n그 밖의 파일 1개의 목록을 쓸 수 없습니다:\n" + intents},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        QFile::remove(dir.filePath("box.txt"));
        // Each record: a scan moved into the store by an action not saved, which a start that
        // can write would put back.
        std::map<QString, QByteArray> planted;
        for (int i = 1; i <= c.records; ++i) {
            const QString name = QString("%1.jpg").arg(i);
            Make(store + "/" + name, "S" + name.toUtf8());
            Plant("card", {{scans + "/" + name, store + "/" + name, 6}}, 0, QString::number(i));
        }
        for (const QString& name : QDir(intents).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + name).constData(), 0600), 0);
            planted[name] = Read(intents + "/" + name);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(intents).constData(), 0700), 0); // as the program makes it

        const test::TClientRun client =
            test::RunTestClient(test::InMountNamespace(unshare), "RZ_READONLY_START",
                                QString(test::EngineName(GetParam())) + "|" + dir.path(), "ReadOnlyStartClient.*", 120000);
        ASSERT_TRUE(client.finished);
        const QByteArray& out = client.out;
        // A machine that lets no process mount a folder of its own cannot show it.
        if (!out.contains("[  PASSED  ] 1 test") && (out.contains("no read-only mount") || out.startsWith("unshare:")))
            GTEST_SKIP() << "no read-only mount here: " << out.left(300).toStdString();
        ASSERT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

        EXPECT_EQ(Read(dir.filePath("box.txt")).toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업이 있지만 정리하지 못했습니다.\n\n" + c.box).toStdString());
        std::map<QString, QByteArray> now;
        for (const QString& name : QDir(intents).entryList(QDir::Files | QDir::Hidden | QDir::System))
            now[name] = Read(intents + "/" + name);
        EXPECT_EQ(now, planted); // no record rewritten, set aside or removed; no list
        for (int i = 1; i <= c.records; ++i) {
            const QString name = QString("%1.jpg").arg(i);
            EXPECT_EQ(Read(store + "/" + name), "S" + name.toUtf8());
            EXPECT_FALSE(QFile::exists(scans + "/" + name));
        }
        EXPECT_TRUE(QDir(restore).isEmpty());
    }
}

// ---- files a move left under a private name ----------------------------------------------

// Leaves a record as the unit writes it of one move from `from` to `to`, the file at `file`
// telling the move's source (its size, identity and time; stored as the unit tells it), saved
// or not; returns the record.
QString LeaveRecord(const QString& title, const QString& from, const QString& to, const QString& file, bool saved,
                    int stored = -1)
{
    TIntentRecord record;
    record.Begin({"card", title});
    TMoveSource source = MoveSourceOf(file);
    source.stored = stored;
    record.AddMove(from, to, source);
    if (saved) {
        record.SetKey(TStoreKey{"c_cardfile", {{"path", "f\\"}, {"name", "a.jpg"}}});
        record.MarkCommitted();
    }
    const QString path = record.Path();
    record.Keep();
    return path;
}

// Appends bytes to the file at path.
void Append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(bytes);
}

// A registration across file systems ended (a kill) after its move took the scan off its name to
// the private name beside it (the store holds the copy). The start puts the scan back at its name
// when the name is free, also when the scan was written to since (a scanner that still held it
// open): that is its newest form, and the older copy never takes its name (not saved, it goes
// into the restore folder; saved, it stays where its row names it), and the box says so. A scan
// whose name another file took since goes when it is a second copy of the file settled, byte for
// byte; anything else left under a private name is named with where it stands and why. The
// private names are looked at in the order a move takes them.
TEST_P(IntentTest, AScanLeftUnderAPrivateNameGoesBackOrIsNamed)
{
    struct Case {
        const char* what;
        bool saved;
        QByteArray appended; // written to the scan under its private name after the kill
        QByteArray newScan;  // put at the scan's name after the kill ("" none)
        bool second;         // the scan under the second private name, another file under the first
        QString box;         // below the box's first line ("@" the test folder)
        std::map<QString, QByteArray> after; // relative file -> bytes ("" absent); "~n" a private name
    };
    const QString notSaved = "토지대장 등록: 저장되지 않은 작업입니다. ";
    const QString saved = "토지대장 등록: 저장된 작업입니다. 파일은 저장된 위치에 있습니다.\n  @store/f/a.jpg";
    const QString intoRestore = notSaved + "원래 위치로 되돌릴 수 없는 파일 1개는 복구 폴더로 옮겼습니다.\n";
    const QString newer = "\n  옮긴 뒤에 바뀐 파일을 원래 이름으로 되돌렸습니다: @scan/a.jpg";
    const std::vector<Case> cases = {
        {"not saved, its name free: back at its name, the copy goes", false, "", "", false,
         notSaved + "파일을 원래 위치로 되돌렸습니다.\n  @scan/a.jpg",
         {{"scan/a.jpg", "SCAN"}, {"~1", ""}, {"store/f/a.jpg", ""}, {"restore/a.jpg", ""}}},
        {"not saved, written to since: its newest form back at its name, the older copy into the restore folder",
         false, "+MORE", "", false,
         intoRestore + "  @restore/a.jpg (원래 위치에 옮긴 뒤에 바뀐 같은 파일이 있어 복구 폴더로 옮겼습니다: @scan/a.jpg)"
             + newer,
         {{"scan/a.jpg", "SCAN+MORE"}, {"~1", ""}, {"store/f/a.jpg", ""}, {"restore/a.jpg", "SCAN"}}},
        {"saved, written to since: its newest form back at its name, the saved copy stays", true, "+MORE", "", false,
         saved + newer, {{"scan/a.jpg", "SCAN+MORE"}, {"~1", ""}, {"store/f/a.jpg", "SCAN"}, {"restore/a.jpg", ""}}},
        {"not saved, a new scan at its name: the copy into the restore folder, the second copy goes", false, "", "NEW!",
         false, intoRestore + "  @restore/a.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: @scan/a.jpg)",
         {{"scan/a.jpg", "NEW!"}, {"~1", ""}, {"store/f/a.jpg", ""}, {"restore/a.jpg", "SCAN"}}},
        {"saved, a new scan at its name: the second copy goes", true, "", "NEW!", false, saved,
         {{"scan/a.jpg", "NEW!"}, {"~1", ""}, {"store/f/a.jpg", "SCAN"}, {"restore/a.jpg", ""}}},
        {"not saved, written to since and a new scan at its name: stays, named", false, "+MORE", "NEW!", false,
         intoRestore + "  @restore/a.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: @scan/a.jpg)\n"
             "  숨은 이름에 남겨 두었습니다: @scan/~1 (원래 이름에 다른 파일이 있습니다)",
         {{"scan/a.jpg", "NEW!"}, {"~1", "SCAN+MORE"}, {"store/f/a.jpg", ""}, {"restore/a.jpg", "SCAN"}}},
        {"saved, written to since and a new scan at its name: stays, named", true, "+MORE", "NEW!", false,
         saved + "\n  숨은 이름에 남겨 두었습니다: @scan/~1 (원래 이름에 다른 파일이 있습니다)",
         {{"scan/a.jpg", "NEW!"}, {"~1", "SCAN+MORE"}, {"store/f/a.jpg", "SCAN"}, {"restore/a.jpg", ""}}},
        {"another file of its size under the first private name: the scan back from the second, the other named",
         false, "", "", true,
         notSaved + "파일을 원래 위치로 되돌렸습니다.\n  @scan/a.jpg\n"
                    "  숨은 이름에 남겨 두었습니다: @scan/~1 (작업 기록의 파일이 아닙니다)",
         {{"scan/a.jpg", "SCAN"}, {"~1", "OTHR"}, {"~2", ""}, {"store/f/a.jpg", ""}}},
    };
    const QString root = dir.path() + "/";
    // "~n": the scan's private name number n, as the move names it.
    const auto at = [&root](QString text) {
        for (int n = 1; n <= 2; ++n)
            text.replace(QString("~%1").arg(n), TakenOffName("a.jpg", n));
        return text.replace("@", root);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const QString scan = Make(scans + "/a.jpg", "SCAN");
        SetTimes(scan, kOldListTime);
        SetTimes(Make(store + "/f/a.jpg", "SCAN"), kOldListTime); // the copy keeps the scan's time
        const QString record = LeaveRecord("토지대장 등록", scan, store + "/f/a.jpg", scan, c.saved);
        const QString taken = scans + "/" + TakenOffName("a.jpg", c.second ? 2 : 1);
        ASSERT_TRUE(QFile::rename(scan, taken));
        if (c.second) {
            SetTimes(Make(scans + "/" + TakenOffName("a.jpg", 1), "OTHR"), kOldListTime);
        }
        if (!c.appended.isEmpty())
            Append(taken, c.appended);
        if (!c.newScan.isEmpty())
            Make(scan, c.newScan);

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n" + at(c.box)).toStdString());
        for (const auto& [file, bytes] : c.after) {
            const QString path = at(file.startsWith("~") ? "@scan/" + file : "@" + file);
            EXPECT_EQ(Read(path), bytes.isEmpty() ? QByteArray("<none>") : bytes) << path.toStdString();
        }
        EXPECT_TRUE(Records().isEmpty()) << record.toStdString();
    }
}

// The same beside a take-out's restore folder: an undo across file systems ended after it took
// the copy in the restore folder off its name, the stored file at its place. The copy goes back
// to its name when it is of the record's size and its time lies within the two seconds a copy's
// time may be off by on another file system; the action is then settled as one ended before its
// source went (not saved: the stored file stays, the copy goes). Another size or time is no copy
// of the move's: it stays under its private name, named.
TEST_P(IntentTest, ACopyBesideTheRestoreFolderGoesBackByItsSizeAndTime)
{
    struct Case {
        const char* what;
        QByteArray copy;
        int seconds; // the copy's time, from the stored file's
        bool back;
    };
    const Case cases[] = {
        {"its size and time", "CARD", 0, true},
        {"two seconds later", "CARD", 2, true},
        {"two seconds earlier", "CARD", -2, true},
        {"three seconds later", "CARD", 3, false},
        {"three seconds earlier", "CARD", -3, false},
        {"another size", "CARD!", 0, false},
    };
    const QString copy = restore + "/" + TakenOffName("a.jpg", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        db.Exec("delete from c_cardfile");
        const QString stored = Make(store + "/f/a.jpg", "CARD");
        SetTimes(stored, kOldListTime);
        Insert("f\\", "a.jpg"); // not saved: the take-out's row is there
        LeaveRecord("토지대장 반출", stored, restore + "/a.jpg", stored, false, 1);
        SetTimes(Make(copy, c.copy), kOldListTime + c.seconds);

        const QString text = RecoverStoreActions(module->QuorDB);
        const QString head = "프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n토지대장 반출: 저장되지 않은 작업입니다. ";
        EXPECT_EQ(text.toStdString(),
                  (c.back ? head + "파일을 원래 위치로 되돌렸습니다.\n  " + stored
                          : head + "파일은 원래 위치에 있습니다.\n  " + stored + " (원래 위치에 그대로 있습니다)\n"
                                   "  숨은 이름에 남겨 두었습니다: " + copy + " (작업 기록의 파일이 아닙니다)")
                      .toStdString());
        EXPECT_EQ(Read(stored), "CARD");
        EXPECT_EQ(Read(restore + "/a.jpg"), "<none>");
        EXPECT_EQ(Read(copy), c.back ? QByteArray("<none>") : c.copy);
        EXPECT_TRUE(Records().isEmpty());
    }
}

// A scan taken from a folder the settings do not name goes back to its name from its private name
// there as one from the scanning folder does (its newest form too), but only where the scan may
// go back at all: in another user's folder nothing is put back or removed, the copy in the store
// goes into the restore folder, and the scan under its private name is named.
TEST_P(IntentTest, AScanFromAFolderTheSettingsDoNotNameGoesBackFromItsPrivateNameOnlyWhereItMay)
{
    struct Case {
        const char* what;
        const char* folder; // the scan's, relative
        QByteArray appended;
        bool otherUser;
        QString box; // below the box's first line; "@" the test folder, "%" the scan's folder
        std::map<QString, QByteArray> after; // relative to the scan's folder ("" absent)
    };
    const QString intoRestore = "토지대장 등록: 저장되지 않은 작업입니다. 원래 위치로 되돌릴 수 없는 파일 1개는 복구 폴더로 옮겼습니다.\n";
    const std::vector<Case> cases = {
        {"the clerk's own folder", "new", "", false,
         "토지대장 등록: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  %/a.jpg",
         {{"a.jpg", "SCAN"}, {"~", ""}, {"@store/f/a.jpg", ""}, {"@restore/a.jpg", ""}}},
        {"the clerk's own folder, written to since", "new", "+MORE", false,
         intoRestore + "  @restore/a.jpg (원래 위치에 옮긴 뒤에 바뀐 같은 파일이 있어 복구 폴더로 옮겼습니다: %/a.jpg)\n"
                       "  옮긴 뒤에 바뀐 파일을 원래 이름으로 되돌렸습니다: %/a.jpg",
         {{"a.jpg", "SCAN+MORE"}, {"~", ""}, {"@store/f/a.jpg", ""}, {"@restore/a.jpg", "SCAN"}}},
        // Last: skipped where no account can be given the folder.
        {"another user's folder", "new/theirs", "", true,
         intoRestore + "  @restore/a.jpg (원래 폴더가 이 사용자의 폴더가 아니어서 복구 폴더로 옮겼습니다: %/a.jpg)\n"
                       "  숨은 이름에 남겨 두었습니다: %/~ (파일을 되돌릴 수 없는 폴더입니다)",
         {{"a.jpg", ""}, {"~", "SCAN"}, {"@store/f/a.jpg", ""}, {"@restore/a.jpg", "SCAN"}}},
    };
    const QString root = dir.path() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        QDir(root + "new").removeRecursively();
        const QString folder = root + c.folder;
        const auto at = [&](QString text) {
            return text.replace("~", TakenOffName("a.jpg", 1)).replace("%", folder).replace("@", root);
        };
        const QString scan = Make(folder + "/a.jpg", "SCAN");
        SetTimes(scan, kOldListTime);
        SetTimes(Make(store + "/f/a.jpg", "SCAN"), kOldListTime);
        LeaveRecord("토지대장 등록", scan, store + "/f/a.jpg", scan, false, 0);
        const QString taken = at("%/~");
        ASSERT_TRUE(QFile::rename(scan, taken));
        if (!c.appended.isEmpty())
            Append(taken, c.appended);
        if (c.otherUser && ::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "no other account can be given the folder";

        const QString text = RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(text.toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n" + at(c.box)).toStdString());
        for (const auto& [file, bytes] : c.after) {
            const QString path = at(file.startsWith("@") ? file : "%/" + file);
            EXPECT_EQ(Read(path), bytes.isEmpty() ? QByteArray("<none>") : bytes) << path.toStdString();
        }
        EXPECT_TRUE(Records().isEmpty());
    }
}

// A start holds the folders it reached for the whole start, but a folder moved away between two
// lines of a record (its name given to a new folder) is reached afresh at the next line, as each
// line reached its folders before: the scan that a kill left under its private name in the folder
// now at that name goes back to its name there, and the copy in the store goes. So for a folder of
// the scanning folder and for one the settings do not name.
TEST_P(IntentTest, AFolderMovedAwayBetweenTwoLinesIsReachedAfresh)
{
    for (const QString& sub : {scans + "/sub", dir.filePath("new/sub")}) {
        SCOPED_TRACE(sub.toStdString());
        Fresh();
        QDir(dir.filePath("new")).removeRecursively();
        const QString a = Make(sub + "/a.jpg", "SCAN");
        Make(store + "/a.jpg", "SCAN"); // the copy of a move across file systems
        {
            TIntentRecord record;
            record.Begin({"card", "토지대장 등록"});
            record.AddMove(a, store + "/a.jpg", MoveSourceOf(a));
            record.AddMove(sub + "/b.jpg", store + "/b.jpg", 2);
            record.Keep();
        }
        ASSERT_TRUE(QFile::rename(a, sub + "/" + TakenOffName("a.jpg", 1)));
        Make(store + "/b.jpg", "BB");
        Make(sub + "/b.jpg", "X"); // another file at the second scan's name: the scan goes into the restore folder
        // The second line is settled first; as its file goes into the restore folder, the scans'
        // folder is moved away and a new one takes its name, with what it held.
        bool moved = false;
        SetReturnCheckedHook([&](const QString& folder) {
            if (QDir::cleanPath(folder) != restore || std::exchange(moved, true))
                return;
            ASSERT_TRUE(QDir().rename(sub, sub + ".old"));
            ASSERT_TRUE(QDir().mkdir(sub));
            for (const QString& name : {TakenOffName("a.jpg", 1), QString("b.jpg")})
                ASSERT_TRUE(QFile::rename(sub + ".old/" + name, sub + "/" + name));
        });

        const QString text = RecoverStoreActions(module->QuorDB);
        SetReturnCheckedHook({});
        EXPECT_TRUE(moved);
        EXPECT_EQ(text.toStdString(),
                  ("프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다.\n\n토지대장 등록: 저장되지 않은 작업입니다. "
                   "파일 1개를 원래 위치로 되돌렸습니다. 원래 위치로 되돌릴 수 없는 파일 1개는 복구 폴더로 옮겼습니다.\n"
                   "  " + restore + "/b.jpg (원래 위치에 다른 파일이 있어 복구 폴더로 옮겼습니다: " + sub + "/b.jpg)\n"
                   "  " + sub + "/a.jpg")
                      .toStdString());
        EXPECT_EQ(NamesIn(sub).join(' ').toStdString(), "a.jpg b.jpg");
        EXPECT_EQ(Read(sub + "/a.jpg"), "SCAN");
        EXPECT_EQ(Read(sub + "/b.jpg"), "X");
        EXPECT_EQ(Read(store + "/a.jpg"), "<none>");
        EXPECT_EQ(Read(restore + "/b.jpg"), "BB");
        EXPECT_TRUE(NamesIn(sub + ".old").isEmpty());
        EXPECT_TRUE(Records().isEmpty());
    }
}

// ---- records the start cannot read ---------------------------------------------------------

// A start run as a client of IntentTest.ARecordTheStartCannotReadIsNamedAndItsFilesStay
// (RZ_START_CLIENT: the engine and the test's folder), its box written into box.txt there.
TEST(StartClient, FinishesTheRecordsLeft)
{
    const QStringList given = qEnvironmentVariable("RZ_START_CLIENT").split('|');
    if (given.size() != 2)
        GTEST_SKIP() << "runs only as the start of IntentTest.ARecordTheStartCannotReadIsNamedAndItsFilesStay";
    StartWritingTheBox(given[0], given[1]);
}

// A record the start cannot read (another account's, mode 0600, as a restored backup may leave
// it; for a user who is not the administrator, one without read permission): the start knows
// nothing of its action and moves none of its files; the box names the record once, says that
// it cannot be read and that a start that can read it finishes it. A start that could act on no
// record says so in its first line; one that finished another record beside it says both. The
// start runs as a client: the administrator reads any file, but not in a user namespace of its
// own, which knows no other account.
TEST_P(IntentTest, ARecordTheStartCannotReadIsNamedAndItsFilesStay)
{
    const bool root = ::geteuid() == 0;
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (root && unshare.isEmpty())
        GTEST_SKIP() << "no unshare to start a client that cannot read another account's file";
    const QString record = intents + "/0000000000001-1-1.intent";
    const QString unread = "저장 작업: 작업 기록을 읽을 수 없어 정리하지 못했습니다. 파일을 옮기지 않았습니다.\n"
                           "  읽을 수 없는 작업 기록입니다: " + record + "\n"
                           "  이 작업의 파일은 작업 기록을 읽을 수 있는 다음 시작 때 정리합니다.";
    struct Case {
        const char* what;
        bool beside; // a second record, which the start finishes
        QString box;
    };
    const Case cases[] = {
        {"alone", false, "프로그램이 작업 도중에 끝나 마치지 못한 작업이 있지만 정리하지 못했습니다.\n\n" + unread},
        {"beside a record the start finishes", true,
         "프로그램이 작업 도중에 끝나 마치지 못한 작업을 정리했습니다. 정리하지 못한 작업도 있습니다.\n\n" + unread
             + "\n\n토지대장 등록: 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.\n  " + scans + "/b.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        QFile::remove(dir.filePath("box.txt"));
        // Each record: a scan moved into the store by an action not saved, which goes back.
        Make(store + "/a.jpg", "A");
        Plant("card", {{scans + "/a.jpg", store + "/a.jpg"}}, 0, "1");
        if (c.beside) {
            Make(store + "/b.jpg", "B");
            Plant("card", {{scans + "/b.jpg", store + "/b.jpg"}}, 0, "2");
        }
        for (const QString& name : Records())
            ASSERT_EQ(::chmod(QFile::encodeName(intents + "/" + name).constData(), 0600), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(intents).constData(), 0700), 0);
        const QByteArray before = Read(record);
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 65534, 65534), 0);
        } else {
            ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0), 0);
        }

        // The administrator, in a user namespace of its own: there it is no other account.
        const test::TClientRun client = test::RunTestClient(
            root ? QStringList{unshare, "--user", "--map-root-user"} : QStringList{}, "RZ_START_CLIENT",
            QString(test::EngineName(GetParam())) + "|" + dir.path(), "StartClient.*", 120000);
        ASSERT_TRUE(client.finished);
        const QByteArray& out = client.out;
        // A machine that lets no process make a user namespace cannot show it.
        if (!out.contains("[  PASSED  ] 1 test") && out.startsWith("unshare:"))
            GTEST_SKIP() << "no user namespace here: " << out.left(300).toStdString();
        ASSERT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();

        EXPECT_EQ(Read(dir.filePath("box.txt")).toStdString(), c.box.toStdString());
        EXPECT_EQ(Read(store + "/a.jpg"), "A");
        EXPECT_EQ(Read(scans + "/a.jpg"), "<none>");
        EXPECT_EQ(Read(scans + "/b.jpg"), c.beside ? "B" : "<none>");
        EXPECT_EQ(Records(), QStringList{"0000000000001-1-1.intent"});

        // Once it can be read, the next start finishes it.
        ASSERT_EQ(root ? ::chown(QFile::encodeName(record).constData(), 0, 0)
                       : ::chmod(QFile::encodeName(record).constData(), 0600),
                  0);
        EXPECT_EQ(Read(record), before);
        RecoverStoreActions(module->QuorDB);
        EXPECT_EQ(Read(scans + "/a.jpg"), "A");
        EXPECT_EQ(Read(store + "/a.jpg"), "<none>");
        EXPECT_TRUE(Records().isEmpty());
    }
}

// ---- what a start costs a line -----------------------------------------------------------

// Marks a point of a traced run: a call the log shows with its text.
void StartCostMark(const QByteArray& text)
{
    ::access(text.constData(), F_OK);
}

// The client of IntentTest.AStartCostsEachLineNoMoreCallsThanBefore, run under strace
// (RZ_START_COST: the engine, the test's folder, the kinds of record, the numbers of lines and
// the depths of the folders, each list comma-separated). For each depth the record's folders lie
// that many levels below the test's folder; for each kind and number a record of that many
// lines is left and a start finishes it between two marks: "kept", scans moved into the store by
// an action not saved and found at neither place (the record is kept); "back", the same with each
// scan in the store (each goes back to its scanning folder).
TEST(StartCostClient, StartsBetweenMarks)
{
    const QStringList given = qEnvironmentVariable("RZ_START_COST").split('|');
    if (given.size() != 5)
        GTEST_SKIP() << "runs only as the client of IntentTest.AStartCostsEachLineNoMoreCallsThanBefore";
    test::TestDb db{given[0] == "Postgres" ? test::Engine::Postgres : test::Engine::Sqlite, false};
    for (const QString& depth : given[4].split(',')) {
        QString root = given[1] + "/d" + depth;
        for (int i = 0; i < depth.toInt(); ++i)
            root += QString("/l%1").arg(i);
        const QString intents = root + "/intent", store = root + "/store", scans = root + "/scan";
        for (const QString& d : {store, scans, root + "/restore"})
            QDir().mkpath(d);
        test::UseCardPlaces(intents, store, root + "/restore", scans);
        for (const QString& kind : given[2].split(',')) {
            for (const QString& lines : given[3].split(',')) {
                const QString label = kind + depth + "_" + lines;
                QDir(intents).removeRecursively();
                QDir().mkpath(intents);
                QFile record(intents + "/0000000000001-1-1.intent");
                ASSERT_TRUE(record.open(QIODevice::WriteOnly));
                record.write(R"({"record":1,"section":"card","title":"토지대장 등록"})" "\n");
                for (int i = 0; i < lines.toInt(); ++i) {
                    const QString name = QString("%1%2.jpg").arg(label).arg(i);
                    if (kind == "back")
                        test::Make(store + "/" + name, "scan");
                    record.write(QJsonDocument(QJsonObject{{"move", QJsonArray{scans + "/" + name, store + "/" + name}},
                                                           {"size", 4}})
                                     .toJson(QJsonDocument::Compact)
                                 + "\n");
                }
                record.close();
                ::chmod(QFile::encodeName(record.fileName()).constData(), 0600);
                ::chmod(QFile::encodeName(intents).constData(), 0700);
                StartCostMark("rz-start-begin " + label.toLatin1());
                const QString text = RecoverStoreActions(module->QuorDB);
                StartCostMark("rz-start-end");
                EXPECT_TRUE(text.contains(kind == "back" ? "파일을 원래 위치로 되돌렸습니다." : "기록을 남겨 둡니다."))
                    << label.toStdString() << "\n" << text.toStdString();
            }
        }
    }
    SetStoreIntentPlace({});
}

// The calls a line of a record cost a start at 4492059 (before the start held its folders once
// for the whole start), measured by StartCostClient with strace as the test below counts them,
// its folders five levels below "/" as the test's own are: a kept record's line, and a line whose
// file goes back, on each engine (a question of the rows a line).
struct StartCostBound {
    const char* kind;
    double sqlite, postgres;
};
constexpr StartCostBound kStartCostBounds[] = {{"kept", 45, 45}, {"back", 78, 85}};

// A start costs each line of a record no more system calls than it did before it held its
// folders for the whole start, for a record it keeps (each file at neither place) and for one
// whose files go back, and the depth of its folders costs a line nothing: each folder is resolved
// and opened once a start, not once a line. Counted in a traced start between marks (every call
// of every thread), the calls of a record of 50 lines taken from those of one of 250.
TEST_P(IntentTest, AStartCostsEachLineNoMoreCallsThanBefore)
{
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to count the calls with";
    const QString log = dir.filePath("calls.log");
    const test::TTracedRun client =
        test::RunTracedClient(strace, {}, log, "RZ_START_COST",
                              QString(test::EngineName(GetParam())) + "|" + dir.filePath("cost") + "|kept,back|50,250|0,12",
                              "StartCostClient.*");
    // A machine that forbids tracing cannot count: that is no fault.
    if (!client.traced)
        GTEST_SKIP() << "strace cannot trace here: " << client.out.left(200).toStdString();
    ASSERT_TRUE(client.out.contains("[  PASSED  ] 1 test")) << client.out.toStdString();
    std::map<QString, double> calls;
    QString label;
    for (const auto& [call, line] : test::TracedCalls(log)) {
        const qsizetype begin = line.indexOf("rz-start-begin ");
        if (begin >= 0)
            label = line.mid(begin + 15).section('"', 0, 0);
        else if (line.contains("rz-start-end"))
            label.clear();
        else if (!label.isEmpty())
            calls[label] += 1;
    }
    const auto perLine = [&calls](const QString& kind, int depth) {
        const QString at = kind + QString::number(depth) + "_";
        return (calls[at + "250"] - calls[at + "50"]) / 200;
    };
    for (const StartCostBound& bound : kStartCostBounds) {
        SCOPED_TRACE(bound.kind);
        const double shallow = perLine(bound.kind, 0), deep = perLine(bound.kind, 12);
        ASSERT_GT(shallow, 0) << "no calls between the marks";
        EXPECT_LE(shallow, GetParam() == test::Engine::Postgres ? bound.postgres : bound.sqlite);
        EXPECT_LE(deep, shallow + 0.5) << "folders twelve levels deeper";
    }
}

TEST(IntentFolder, PerUserProgramFolderAndDatabase)
{
    const QString a = DefaultStoreIntentFolder("/srv/home1/", "sqlite:data/revozod.db");
    EXPECT_TRUE(a.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/store-intent/"))
        << a.toStdString();
    EXPECT_EQ(a, DefaultStoreIntentFolder("/srv/home1/", "sqlite:data/revozod.db"));
    EXPECT_NE(a, DefaultStoreIntentFolder("/srv/home2/", "sqlite:data/revozod.db"));
    EXPECT_NE(a, DefaultStoreIntentFolder("/srv/home1/", "postgresql://db/RUVA"));
}

RZ_INSTANTIATE_ENGINES(IntentTest);

} // namespace
} // namespace rz
