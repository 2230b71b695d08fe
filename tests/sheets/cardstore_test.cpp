// 등록, 수정 and 복구 of the card windows under injected faults: a statement the database
// ignores, one that fails before or after its effect, a refused commit, a lost commit reply,
// and another client acting between our search and our action (or between our name test and
// our move). After each: every row names an existing file, every stored file has exactly one
// row, no scan was lost or doubled, and the user was told of a failure and never shown success.
//
// Faults are injected with triggers (SQLite: RAISE(IGNORE/ABORT/FAIL); PostgreSQL: trigger
// functions), a deferred foreign key that the commit checks, the store unit's hooks and a
// second connection standing for the other client.
//
// Each fault is a case on an archive of its own, since a fault leaves triggers, rows and files
// that no other case may meet: on PostgreSQL making, filling and dropping its database is most
// of a case's time.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

#include "cardfixture.h"
#include "core/imagestore.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/paths.h"
#include "sheets/card_insert.h"
#include "sheets/card_select.h"

namespace rz {
namespace {

using test::CardArchive;
using test::Engine;

enum class Fault {
    Ignored,        // the statement affects no row
    FailsBefore,    // the statement fails before it writes
    FailsAfter,     // the statement fails after its row was written
    CommitFails,    // the commit is refused
    ReplyLost,      // the commit took effect, its reply is lost
    TakesName,      // another client moves a file onto our free name just before our move
    TakesRow,       // another client's row takes our free name just before our move
    HeldByRow,      // a row of another client already holds the name; its file is not there yet
    MovesFace,      // another client modifies the face after our search
    ReusesName,     // ... and a new scan of the lot then takes the face's old name
    MovesDuring,    // another client tries to move the face between our check and our update
};

struct Case {
    const char* what;
    Fault fault;
    bool done;          // the action succeeds (and says so)
};

const char* const kRegistered = "등록이 완료되었습니다.";
const char* const kModified = "수정이 완료되었습니다.";
const char* const kRestored = " 로 복구가 완료되었습니다.";

void Exec(Connection& conn, const QString& sql)
{
    QSqlQuery q(conn.db());
    if (!q.exec(sql))
        throw Error(q.lastError().text() + "\n" + sql);
}

// Arms fault f on statements `op` (INSERT, UPDATE, DELETE) of c_cardfile.
void Arm(Connection& conn, Fault f, const QString& op)
{
    const bool pg = conn.IsPostgres();
    if (f == Fault::CommitFails) {
        if (!pg)
            Exec(conn, "PRAGMA foreign_keys = ON");
        Exec(conn, "create table t_parent(id integer primary key)");
        Exec(conn, "create table t_child(pid integer references t_parent(id) deferrable initially deferred)");
    }
    if (pg) {
        Exec(conn, "create function fault_ignore() returns trigger as $$ begin return null; end $$ language plpgsql");
        Exec(conn, "create function fault_raise() returns trigger as $$ begin raise exception 'refused %', TG_WHEN; end $$ language plpgsql");
        Exec(conn, "create function fault_child() returns trigger as $$ begin insert into t_child(pid) values (5); return null; end $$ language plpgsql");
        const QString fn = f == Fault::Ignored ? "fault_ignore()" : f == Fault::CommitFails ? "fault_child()" : "fault_raise()";
        const QString when = f == Fault::Ignored || f == Fault::FailsBefore ? "before" : "after";
        Exec(conn, QString("create trigger fault %1 %2 on c_cardfile for each row execute procedure %3").arg(when, op, fn));
        return;
    }
    const QString body = f == Fault::Ignored       ? "select raise(ignore);"
                         : f == Fault::FailsBefore ? "select raise(abort, 'refused before');"
                         : f == Fault::FailsAfter  ? "select raise(fail, 'refused after');"
                                                   : "insert into t_child(pid) values (5);";
    const QString when = f == Fault::Ignored || f == Fault::FailsBefore ? "before" : "after";
    Exec(conn, QString("create trigger fault %1 %2 on c_cardfile begin %3 end").arg(when, op, body));
}

bool ArmedByTrigger(Fault f)
{
    return f == Fault::Ignored || f == Fault::FailsBefore || f == Fault::FailsAfter
        || f == Fault::CommitFails;
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The contents of every file under the given folders, sorted: a scan lost or doubled shows.
QList<QByteArray> Contents(const QStringList& folders)
{
    QList<QByteArray> all;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            all << Read(it.next());
    }
    std::sort(all.begin(), all.end());
    return all;
}

const Case kChangeCases[] = {
    {"statement ignored", Fault::Ignored, false},
    {"statement fails before", Fault::FailsBefore, false},
    {"statement fails after", Fault::FailsAfter, false},
    {"commit refused", Fault::CommitFails, false},
    {"commit reply lost", Fault::ReplyLost, true},
    {"another client moved the face", Fault::MovesFace, false},
    {"another client moved the face and its name was taken again", Fault::ReusesName, false},
    {"another client tries to move the face between our check and our statement", Fault::MovesDuring, true},
};

class CardStoreFaults : public test::EngineTest {
protected:
    std::unique_ptr<CardArchive> a;
    std::unique_ptr<Tmodule> other;   // the other client
    QString otherDir;                 // its scanning folder
    TStoreHooks hooks;

    void TearDown() override { SetStoreHooks(nullptr); }

    bool Start()
    {
        hooks = {};
        a = std::make_unique<CardArchive>(GetParam());
        a->WriteSettings();
        other = test::OpenArchive(a->dbDir, false);
        otherDir = a->dir.filePath("other");
        QDir().mkpath(otherDir);
        return true;
    }
    void Stop()
    {
        SetStoreHooks(nullptr);
        other.reset();
        a.reset();
    }
    QStringList Folders() const { return {a->storeDir, a->scanDir, a->restoreDir, otherDir}; }

    // Every row names an existing file of the store, every stored file has exactly one row.
    void ExpectConsistent()
    {
        Query q(a->mod->QuorDB);
        q.AddLine("select path, name from c_cardfile");
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            const QString rel = q.AsString("path") + q.AsString("name");
            rows << rel;
            EXPECT_TRUE(QFile::exists(NativePath("S:\\" + rel))) << "row without file: " << rel.toStdString();
        }
        QStringList files;
        QDirIterator it(a->storeDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(a->storeDir).relativeFilePath(it.next()).replace('/', '\\');
        rows.sort();
        files.sort();
        EXPECT_EQ(rows, files);
    }
    // The user was told of a failure and never shown success, or shown success once.
    void ExpectTold(const Case& c, const QString& success)
    {
        const QStringList& m = a->dialogs.messages;
        const bool shownSuccess = std::any_of(m.begin(), m.end(), [&](const QString& s) {
            return s == success || (success == kRestored && s.endsWith(kRestored));
        });
        EXPECT_EQ(shownSuccess, c.done) << m.join(" | ").toStdString();
        if (!c.done) {
            EXPECT_FALSE(m.isEmpty());
        }
    }
    // The other client moves a scan of its own onto `to` (a name we found free).
    void OtherTakesFile(const QString& to)
    {
        QFile f(otherDir + "/theirs.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("their scan");
        f.close();
        ASSERT_TRUE(MoveFileNoReplace(otherDir + "/theirs.jpg", to));
    }
    // The folder and name of a native path under the store.
    void Split(const QString& to, QString& folder, QString& name)
    {
        QString rel = QDir(a->storeDir).relativeFilePath(to).replace('/', '\\');
        const qsizetype slash = rel.lastIndexOf('\\');
        folder = rel.left(slash + 1);
        name = rel.mid(slash + 1);
    }
    void OtherInsertsRow(const QString& folder, const QString& name)
    {
        InsertCardRow(other->ExeQuery, {0, "31101", 111, "77", "", "", 0, folder, name});
    }
    // A face registered by the other client at the start: "31101\111\" + its register name.
    TCardFace RegisterFace(const QString& scanName, const char* main)
    {
        const QString src = a->MakeScan(scanName);
        TCardFace face = RegisterCardScan("S:\\", {src, "31101", 111, main, "", "", "앞면"},
                                          other->ExeQuery, test::Sequence({5}));
        Query q(other->QuorDB);
        q.AddLine("select xbun from c_cardfile where path = :aa and name = :bb");
        q.Param("aa", face.path);
        q.Param("bb", face.name);
        q.Open();
        face.xbun = q.AsInteger("xbun");
        return face;
    }
    // 수정 (modify) or 복구 of a face found and loaded in the modification window.
    void RunChange(bool modify)
    {
        for (const Case& c : kChangeCases) {
            SCOPED_TRACE(c.what);
            Start();
            // 복구 moves the file before its delete: a move by the other client in between
            // would fail on one side or the other.
            if (Skip(c) || (c.fault == Fault::MovesDuring && !modify)) {
                Stop();
                continue;
            }
            TCardFace face = RegisterFace("mine.jpg", "5");
            if (c.fault == Fault::MovesDuring) {
                // Already in the modification folder: our 수정 keeps its file and only
                // updates the row, after the other client has moved the face.
                face = ModifyCardFace("S:\\", face, face, other->ExeQuery, test::Sequence({4}));
                hooks.beforeExec = [&] {
                    SetStoreHooks(nullptr); // the other client's own unit runs without them
                    TCardFace elsewhere = face;
                    elsewhere.gubun = 112;
                    // Our check holds the row: the other client waits for it (here only as
                    // long as its lock time-out, as this test is both clients at once).
                    Exec(other->QuorDB, "set lock_timeout = '200ms'");
                    EXPECT_THROW(ModifyCardFace("S:\\", face, elsewhere, other->ExeQuery, test::Sequence({6})),
                                 Error);
                    SetStoreHooks(&hooks);
                };
            }
            auto* w = new Tcard_select;
            w->show();
            w->xjuso3->setText("5");
            w->suiButton18Click();
            ASSERT_EQ(w->ygrid->DataRowCount(), 1);
            w->ygridClick();
            if (c.fault != Fault::MovesDuring)
                w->rejuso6->setText("6");

            if (ArmedByTrigger(c.fault))
                Arm(a->mod->QuorDB, c.fault, modify ? "update" : "delete");
            if (c.fault == Fault::MovesFace || c.fault == Fault::ReusesName) {
                TCardFace moved = face;
                moved.juso1 = "8";
                ModifyCardFace("S:\\", face, moved, other->ExeQuery, test::Sequence({3}));
            }
            if (c.fault == Fault::ReusesName) {
                EXPECT_EQ(RegisterFace("newer.jpg", "5").name, face.name);
            }
            hooks.afterCommit = [&] {
                if (c.fault == Fault::ReplyLost)
                    throw Error("connection lost");
            };
            SetStoreHooks(&hooks);
            const QList<QByteArray> before = Contents(Folders());
            const QString rowBefore = Row(face.xbun);
            a->dialogs.messages.clear();

            (modify ? w->suiButton2 : w->suiButton26)->click();
            SetStoreHooks(nullptr);

            ExpectTold(c, modify ? kModified : kRestored);
            EXPECT_EQ(Contents(Folders()), before);
            ExpectConsistent();
            // Told that another client changed the face, not that its file is missing.
            if (c.fault == Fault::MovesFace || c.fault == Fault::ReusesName) {
                EXPECT_EQ(a->dialogs.messages.last(), RowChangedText(NativePath("S:\\" + face.path + face.name)));
            }
            if (c.fault == Fault::MovesDuring)
                EXPECT_EQ(Row(face.xbun), "5|" + face.path + face.name); // ours, in place
            else if (!c.done)
                EXPECT_EQ(Row(face.xbun), rowBefore); // the face's row as it was
            else if (modify)
                EXPECT_TRUE(Row(face.xbun).startsWith("6|311\\111\\")) << Row(face.xbun).toStdString();
            else
                EXPECT_EQ(Row(face.xbun), "");
            delete w;
            Stop();
        }
    }
    // Lot and place of row xbun ("" when gone).
    QString Row(int xbun)
    {
        Query q(a->mod->QuorDB);
        q.AddLine("select juso1, path, name from c_cardfile where xbun = :aa");
        q.Param("aa", xbun);
        q.Open();
        return q.Eof() ? QString() : q.AsString("juso1") + "|" + q.AsString("path") + q.AsString("name");
    }
    bool Skip(const Case& c)
    {
        // SQLite holds its write lock from the start of our action: no other client can write
        // a row between our name test and our insert there.
        // Likewise no other client can move a face during our 수정 or 복구 there.
        return (c.fault == Fault::TakesRow || c.fault == Fault::MovesDuring)
            && GetParam() == Engine::Sqlite;
    }
};

const Case kRegisterCases[] = {
    {"insert ignored", Fault::Ignored, false},
    {"insert fails before", Fault::FailsBefore, false},
    {"insert fails after", Fault::FailsAfter, false},
    {"commit refused", Fault::CommitFails, false},
    {"commit reply lost", Fault::ReplyLost, true},
    {"another client's file takes the name", Fault::TakesName, true},
    {"another client's row takes the name", Fault::TakesRow, false},
    {"another client's row already holds the name", Fault::HeldByRow, true},
};

TEST_P(CardStoreFaults, Register)
{
    for (const Case& c : kRegisterCases) {
        SCOPED_TRACE(c.what);
        Start();
        if (Skip(c)) {
            Stop();
            continue;
        }
        a->MakeScan("a01.jpg");
        RegisterFace("old.jpg", "4");   // a row and file already in the folder
        auto* w = new Tcard_insert;
        w->show();
        w->juso5->setText("5");
        w->suiButton4Click();
        ASSERT_EQ(w->yjusogrid->DataRowCount(), 1) << a->dialogs.messages.join("|").toStdString();
        if (ArmedByTrigger(c.fault))
            Arm(a->mod->QuorDB, c.fault, "insert");
        QString takenFolder, takenName;
        int moves = 0;
        hooks.beforeMove = [&](const QString&, const QString& to) {
            if (moves++ > 0)
                return;
            if (c.fault == Fault::TakesName)
                OtherTakesFile(to);
            if (c.fault == Fault::TakesRow) {
                Split(to, takenFolder, takenName);
                OtherInsertsRow(takenFolder, takenName);
            }
        };
        hooks.afterCommit = [&] {
            if (c.fault == Fault::ReplyLost)
                throw Error("connection lost");
        };
        SetStoreHooks(&hooks);
        if (c.fault == Fault::HeldByRow)
            OtherInsertsRow("31101\\111\\", "311010005000001.jpg");
        const QList<QByteArray> before = Contents(Folders());
        a->dialogs.messages.clear();

        w->suiButton18Click();
        SetStoreHooks(nullptr);
        // The other client finishes its own registration.
        if (c.fault == Fault::TakesName) {
            QString folder, name;
            Split(a->storeDir + "/31101/111/311010005000001.jpg", folder, name);
            OtherInsertsRow(folder, name);
        }
        if (c.fault == Fault::TakesRow)
            OtherTakesFile(NativePath("S:\\" + takenFolder + takenName));
        if (c.fault == Fault::HeldByRow)
            OtherTakesFile(a->storeDir + "/31101/111/311010005000001.jpg");

        ExpectTold(c, kRegistered);
        QList<QByteArray> expected = before;
        if (c.fault == Fault::TakesName || c.fault == Fault::TakesRow || c.fault == Fault::HeldByRow) {
            expected << "their scan";
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Contents(Folders()), expected);
        ExpectConsistent();
        EXPECT_EQ(w->yjusogrid->DataRowCount(), c.done ? 0 : 1);
        delete w;
        Stop();
    }
}

TEST_P(CardStoreFaults, Modify)
{
    RunChange(true);
}

TEST_P(CardStoreFaults, Restore)
{
    RunChange(false);
}

RZ_INSTANTIATE_ENGINES(CardStoreFaults);

} // namespace
} // namespace rz
