// A client killed in the middle of a store action loses nothing. The test program runs itself
// as the client (StoreCrashClient.Client, which does nothing unless the environment names its
// work): it starts one store action - a card, a map sheet with two attachments, a book of three
// pages, into the store or out to the restore folder - and ends itself with SIGKILL at one
// step (after the record, after each move, after each statement, after the commit, after the
// record notes the commit, during the undo of a failed action, and inside a move across file
// systems). The test then runs what the next start runs and checks the archive: every row
// names an existing file, every stored file has exactly one row, every scan's bytes are in
// exactly one place, no record is left; an action killed before its commit left everything as
// it was, one killed after it is complete.
//
// These tests take their time, and must: each step is a case of its own, on an archive of its
// own (on PostgreSQL a database made and filled for it, most of the case's time) with a client
// process ended there, since a kill leaves rows, files and a record that no other case may
// meet. A test takes about a second a step on PostgreSQL, and none of its steps can go: each is
// a point where a kill leaves another state behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "books/bookfile.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "sheets/mapedit.h"
#include "sheets/mapfile.h"
#include "support/testdb.h"

namespace rz {
namespace {

const char* const kEnvDb = "RZ_CRASH_DB";
const char* const kEnvRoot = "RZ_CRASH_ROOT";      // archive folder: store, restore, intent
const char* const kEnvScans = "RZ_CRASH_SCANS";    // scanning folder
const char* const kEnvAction = "RZ_CRASH_ACTION";
const char* const kEnvStep = "RZ_CRASH_STEP";      // "moved", "undone", "copied", ...
const char* const kEnvCount = "RZ_CRASH_COUNT";    // the n-th such step
const char* const kEnvFail = "RZ_CRASH_FAIL";      // "1": the commit is refused (an undo follows)
const char* const kEnvWork = "RZ_CRASH_WORK";      // Work() in place of the action; "" step: to its end
// "<when> <n> <folder>": the folder is renamed away (".old") and made anew, by another process as
// it were: "line 1" as the record is begun (after the first move's check, before its line),
// "check N" before the N-th move is checked, "move N" after its check and line, before it is made.
const char* const kEnvRename = "RZ_CRASH_RENAME";

enum class Action { CardRegister, CardRestore, MapRegister, MapRemove, BookRegister, BookTakeOut };

struct ActionInfo {
    const char* name;
    int moves;       // files moved
    int statements;  // statements run through the unit
    bool removal;    // out of the store (the archive holds the files before)
};

ActionInfo Info(Action a)
{
    switch (a) {
    case Action::CardRegister: return {"card-register", 1, 1, false};
    case Action::CardRestore: return {"card-restore", 1, 1, true};
    case Action::MapRegister: return {"map-register", 3, 4, false};   // sheet, a lot, two attachments
    case Action::MapRemove: return {"map-remove", 3, 3, true};        // attachments, lots, sheet
    case Action::BookRegister: return {"book-register", 3, 4, false}; // book, three pages
    case Action::BookTakeOut: return {"book-takeout", 3, 4, true};    // the book, its pages' rows
    }
    return {};
}

const TMapKindInfo& MapKind() { return MapKindInfo(TMapKind::Ck); }
const TBookKind kBook = TBookKind::Idn;

QString StoreRoot(const QString& root) { return root + "/store/"; }
QString RestoreRoot(const QString& root) { return root + "/restore/"; }
QString IntentFolder(const QString& root) { return root + "/intent"; }

void UseIntentFolder(const QString& root, const QString& scans)
{
    RegisterCardStoreRows();
    RegisterMapStoreRows();
    RegisterBookStoreRows();
    SetStoreIntentPlace({IntentFolder(root),
                         [root, scans](const QString&) {
                             return TStoreFolders{StoreRoot(root), RestoreRoot(root), {scans}};
                         },
                         RegisteredStoreRows});
}

// The scans of an action: distinct bytes of distinct sizes.
QStringList ScanNames(Action a)
{
    switch (a) {
    case Action::CardRegister:
    case Action::CardRestore: return {"card.jpg"};
    case Action::MapRegister:
    case Action::MapRemove: return {"front.jpg", "back.jpg", "doc.jpg"};
    case Action::BookRegister:
    case Action::BookTakeOut: return {"p1.jpg", "p2.jpg", "p3.jpg"};
    }
    return {};
}

// The action into the store (a registration), on the module's connection.
void Register(Action a, const QString& root, const QString& scans)
{
    const QStringList names = ScanNames(a);
    switch (a) {
    case Action::CardRegister:
    case Action::CardRestore:
        RegisterCardScan(StoreRoot(root), {scans + "/" + names[0], "31101", 111, "12", "", "", kFaceFront},
                         module->ExeQuery);
        return;
    case Action::MapRegister:
    case Action::MapRemove: {
        TMapRegistration r;
        r.sheet.xdate = "2023";
        r.sheet.xkind = 2;
        r.frontSource = scans + "/" + names[0];
        TMapLot lot;
        lot.xcode = "31101";
        lot.juso1 = "12";
        r.lots = {lot};
        r.attachments = {{0, scans + "/" + names[1]}, {2, scans + "/" + names[2]}};
        r.nameMember = r.rowMember = 12;
        RegisterMapSheet(MapKind(), StoreRoot(root), r, module->ExeQuery);
        return;
    }
    case Action::BookRegister:
    case Action::BookTakeOut: {
        TBookRow book;
        book.sdate = "2006";
        book.kname = "K-1";
        book.bname = "서류";
        std::vector<TBookScan> list;
        for (const QString& n : names)
            list.push_back({scans + "/", n});
        RegisterBook(kBook, StoreRoot(root), book, 12, list, QString());
        return;
    }
    }
}

// The action out of the store (the archive holds one card, sheet or book).
void Remove(Action a, const QString& root)
{
    Query q(module->QuorDB);
    switch (a) {
    case Action::CardRestore: {
        q.AddLine("select xbun, path, name from c_cardfile");
        q.Open();
        RestoreCardFace(StoreRoot(root), RestoreRoot(root), q.AsString("path") + q.AsString("name"),
                        q.AsInteger("xbun"), module->ExeQuery);
        return;
    }
    case Action::MapRemove: {
        q.AddLine("select xbun from c_ckfile");
        q.Open();
        Query& t = module->TempQuery;
        OpenMapSheet(t, MapKind(), q.AsInteger("xbun"));
        const TSheetInfo loaded = ReadMapSheetRow(t, MapKind());
        t.Close();
        RemoveMapSheet(MapKind(), StoreRoot(root), RestoreRoot(root), loaded, module->ExeQuery);
        return;
    }
    case Action::BookTakeOut: {
        q.AddLine("select xcode from c_idnbook");
        q.Open();
        TakeOutBook(kBook, StoreRoot(root), RestoreRoot(root), q.AsInteger("xcode"));
        return;
    }
    default:
        return;
    }
}

// Work of one of two clients on the archive one action left (kEnvWork): "page-out N" takes
// page N out of the book, "page-add N FILE" adds the scan FILE as page N, "page-year Y" moves
// the book with its pages to year Y, "card-modify G" moves the card's face to classification
// G, "attach-out" takes the sheet's first attachment out, "attach-kind K" makes it of kind K,
// "attach-year Y" moves the sheet with its attachments to year Y; "recover" runs what a start
// runs.
void Work(const QString& work, const QString& root, const QString& scans)
{
    if (work == "recover") {
        RecoverStoreActions(module->QuorDB);
        return;
    }
    const QStringList w = work.split(' ');
    Query q(module->QuorDB);
    if (w[0].startsWith("page")) {
        q.AddLine("select xcode from c_idnbook");
        q.Open();
        const int xcode = q.AsInteger("xcode");
        q.Close();
        if (w[0] == "page-add") {
            AddBookPage(kBook, StoreRoot(root), xcode, w[1].toInt(), scans + "/" + w[2], KindWaiting);
            return;
        }
        if (w[0] == "page-year") {
            TBookRow book;
            ASSERT_TRUE(LoadBook(kBook, q, xcode, book));
            book.sdate = w[1];
            EditBook(kBook, StoreRoot(root), book);
            return;
        }
        for (const TBookPage& p : LoadBookPages(kBook, q, xcode))
            if (p.fcode == w[1].toInt())
                TakeOutPage(kBook, StoreRoot(root), RestoreRoot(root), xcode, p);
    } else if (w[0] == "card-modify") {
        q.AddLine("select xbun, xcode, gubun, juso1, juso2, juso3, frck, path, name from c_cardfile");
        q.Open();
        const TCardFace face{q.AsInteger("xbun"), q.AsString("xcode"), q.AsInteger("gubun"), q.AsString("juso1"),
                             q.AsString("juso2"), q.AsString("juso3"), q.AsInteger("frck"), q.AsString("path"),
                             q.AsString("name")};
        q.Close();
        TCardFace edited = face;
        edited.gubun = w[1].toInt();
        ModifyCardFace(StoreRoot(root), face, edited, module->ExeQuery);
    } else if (w[0].startsWith("attach")) {
        q.AddLine("select xbun from c_ckfile");
        q.Open();
        Query& t = module->TempQuery;
        OpenMapSheet(t, MapKind(), q.AsInteger("xbun"));
        const TSheetInfo loaded = ReadMapSheetRow(t, MapKind());
        t.Close();
        const TMapAttachment first = ReadMapAttachments(t, MapKind(), loaded.xbun).front();
        if (w[0] == "attach-year") {
            TSheetInfo edited = loaded;
            edited.xdate = w[1];
            SaveMapSheet(MapKind(), StoreRoot(root), loaded, edited, 12, module->ExeQuery);
        } else if (w[0] == "attach-out")
            RemoveMapAttachment(MapKind(), StoreRoot(root), RestoreRoot(root), loaded, first, module->ExeQuery);
        else
            ChangeMapAttachmentKind(module->ExeQuery, MapKind(), first, w[1].toInt());
    }
}

// ---- the client -------------------------------------------------------------------------------

TEST(StoreCrashClient, Client)
{
    const QString db = qEnvironmentVariable(kEnvDb);
    if (db.isEmpty())
        GTEST_SKIP() << "runs only as the client of the StoreCrash tests";
    const QString root = qEnvironmentVariable(kEnvRoot);
    const QString step = qEnvironmentVariable(kEnvStep);
    const int count = qEnvironmentVariableIntValue(kEnvCount);
    const Action action = Action(qEnvironmentVariableIntValue(kEnvAction));

    Tmodule mod;
    module = &mod;
    mod.QuorDB.Open(db, QString());
    UseIntentFolder(root, qEnvironmentVariable(kEnvScans));

    static const std::map<QString, TStoreStep> steps = {
        {"recorded", TStoreStep::Recorded}, {"moved", TStoreStep::Moved},
        {"executed", TStoreStep::Executed}, {"committed", TStoreStep::Committed},
        {"undone", TStoreStep::Undone}, {"keyed", TStoreStep::Keyed}, {"marked", TStoreStep::Marked}};
    TStoreHooks hooks;
    const QStringList rename = qEnvironmentVariable(kEnvRename).split(' ', Qt::SkipEmptyParts);
    const QString renameWhen = rename.value(0);
    const int renameAt = rename.value(1).toInt();
    const auto renameFolder = [folder = QFile::encodeName(rename.value(2))] {
        if (::rename(folder.constData(), (folder + ".old").constData()) != 0 || ::mkdir(folder.constData(), 0777) != 0)
            ADD_FAILURE() << "the folder was not renamed: " << folder.constData();
    };
    const bool killing = steps.count(step) > 0;
    const TStoreStep killAt = killing ? steps.at(step) : TStoreStep::Recorded;
    hooks.step = [=](TStoreStep s, int n) {
        if ((renameWhen == "line" && s == TStoreStep::Recorded) || (renameWhen == "check" && s == TStoreStep::Moved && n == renameAt - 1))
            renameFolder();
        if (killing && s == killAt && n == count)
            ::kill(::getpid(), SIGKILL);
    };
    if (renameWhen == "move") {
        hooks.beforeMove = [=, moves = 0](const QString&, const QString&) mutable {
            if (++moves == renameAt)
                renameFolder();
        };
    }
    if (qEnvironmentVariable(kEnvFail) == "1")
        hooks.beforeCommit = [] { throw Error("refused"); };
    SetStoreHooks(&hooks);
    SetMoveCopyHook([step, count, copies = 0](TMoveCopyStep s) mutable {
        const bool wanted = (step == "part" && s == TMoveCopyStep::Part)
            || (step == "copied" && s == TMoveCopyStep::Copied) || (step == "placed" && s == TMoveCopyStep::Placed);
        if (wanted && ++copies == count)
            ::kill(::getpid(), SIGKILL);
    });

    const QString work = qEnvironmentVariable(kEnvWork);
    try {
        if (!work.isEmpty())
            Work(work, root, qEnvironmentVariable(kEnvScans));
        else if (Info(action).removal)
            Remove(action, root);
        else
            Register(action, root, qEnvironmentVariable(kEnvScans));
    } catch (const std::exception& e) {
        if (step.isEmpty())
            ADD_FAILURE() << "the other client's work failed: " << StoreErrorText(e).toStdString();
        std::printf("action ended: %s\n", StoreErrorText(e).toUtf8().constData());
    }
    SetStoreHooks(nullptr);
    SetMoveCopyHook({});
    if (!step.isEmpty())
        ADD_FAILURE() << "the client was not ended at " << step.toStdString() << " " << count;
    module = nullptr;
}

// ---- the test ---------------------------------------------------------------------------------

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under folder (hidden ones too), native paths.
QStringList FilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).absoluteFilePath();
    files.sort();
    return files;
}

QStringList Rows(const QString& sql)
{
    Query q(module->QuorDB);
    q.AddLine(sql);
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next())
        rows << q.AsString("f");
    return rows;
}

// The stored files the rows of the action's kind name (store-relative, Windows form).
QStringList RowFiles(Action a)
{
    switch (a) {
    case Action::CardRegister:
    case Action::CardRestore:
        return Rows("select path || name as f from c_cardfile");
    case Action::MapRegister:
    case Action::MapRemove:
        return Rows("select path || name as f from c_ckfile")
            + Rows("select f.path || e.name as f from c_ckextfile e, c_ckfile f where e.xbun = f.xbun");
    case Action::BookRegister:
    case Action::BookTakeOut:
        return Rows("select path || name as f from c_idnfile");
    }
    return {};
}

int RowCount(Action a)
{
    Query q(module->QuorDB);
    switch (a) {
    case Action::CardRegister:
    case Action::CardRestore:
        q.AddLine("select count(*) as n from c_cardfile");
        break;
    case Action::MapRegister:
    case Action::MapRemove:
        q.AddLine("select (select count(*) from c_ckfile) + (select count(*) from c_ckjuso) "
                  " + (select count(*) from c_ckextfile) as n");
        break;
    case Action::BookRegister:
    case Action::BookTakeOut:
        q.AddLine("select (select count(*) from c_idnbook) + (select count(*) from c_idnfile) as n");
        break;
    }
    q.Open();
    return q.AsInteger("n");
}

struct Kill {
    QString step;
    int count = 1;
    bool fail = false;  // the commit is refused first
    QString then = {};  // the start after it is ended too, at this step of a copy ("" not)
};

std::vector<Kill> KillsOf(Action a)
{
    const ActionInfo info = Info(a);
    std::vector<Kill> kills{{"recorded"}};
    for (int i = 1; i <= info.moves; ++i)
        kills.push_back({"moved", i});
    for (int i = 1; i <= info.statements; ++i)
        kills.push_back({"executed", i});
    kills.push_back({"committed"});
    kills.push_back({"marked"});
    for (int i = 1; i <= info.moves; ++i)
        kills.push_back({"undone", i, true});
    return kills;
}

// The scans of an action, each of its own bytes and size (pad bytes more each); returns their
// bytes.
QSet<QByteArray> MakeScans(Action action, const QString& scans, int pad = 0)
{
    QSet<QByteArray> contents;
    const QStringList names = ScanNames(action);
    for (int i = 0; i < names.size(); ++i) {
        QFile f(scans + "/" + names[i]);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray bytes =
            QByteArray("scan ") + names[i].toUtf8() + QByteArray(100 * (i + 1) + pad, char('a' + i));
        f.write(bytes);
        contents.insert(bytes);
    }
    return contents;
}

class StoreCrash : public test::EngineTest {
protected:
    QString rename; // what the client renames when (kEnvRename; "" nothing)

    // Runs a client process on the archive that does the action (or work) and is ended at kill
    // (kill.step "": runs to its end).
    void RunClient(const test::TestDb& db, const QString& root, const QString& scans, Action action,
                   const Kill& kill, const QString& work = QString())
    {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kEnvDb, db.dbDir);
        env.insert(kEnvRoot, root);
        env.insert(kEnvScans, scans);
        env.insert(kEnvAction, QString::number(int(action)));
        env.insert(kEnvStep, kill.step);
        env.insert(kEnvCount, QString::number(kill.count));
        env.insert(kEnvFail, kill.fail ? "1" : "0");
        env.insert(kEnvWork, work);
        env.insert(kEnvRename, rename);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=StoreCrashClient.Client"});
        ASSERT_TRUE(client.waitForFinished(120000));
        const QByteArray out = client.readAll();
        if (kill.step.isEmpty()) {
            ASSERT_TRUE(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0) << out.toStdString();
        } else {
            ASSERT_EQ(client.exitStatus(), QProcess::CrashExit) << "the client ran to its end:\n" << out.toStdString();
        }
    }

    // Every row names an existing file; every stored file has exactly one row; every scan's
    // bytes are in exactly one place (the records aside).
    void ExpectArchiveWhole(Action action, const QString& root, const QString& scans, const QSet<QByteArray>& contents,
                            const QString& text)
    {
        QStringList named;
        for (const QString& f : RowFiles(action))
            named << StoreFile(StoreRoot(root), f);
        named.sort();
        for (const QString& f : named)
            EXPECT_TRUE(QFileInfo::exists(f)) << "a row names a missing file " << f.toStdString() << "\n"
                                              << text.toStdString();
        EXPECT_EQ(named, FilesUnder(StoreRoot(root))) << text.toStdString();
        EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), named.size()) << "two rows on one file";
        std::map<QByteArray, int> places;
        for (const QString& base : {root, scans})
            for (const QString& f : FilesUnder(base))
                if (!f.startsWith(IntentFolder(root)))
                    ++places[Read(f)];
        for (const QByteArray& c : contents)
            EXPECT_EQ(places[c], 1) << c.left(20).toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(int(places.size()), int(contents.size())) << "a file other than the scans is left";
    }

    // Runs the action in a client ended at kill, then the start's recovery; checks the archive.
    // scanBase: where the scanning folder is made (another file system), else the temp folder;
    // pad: bytes more in each scan (a copy of more than one part).
    void Run(Action action, const Kill& kill, const QString& scanBase = QString(), int pad = 0)
    {
        SCOPED_TRACE(QString("%1 killed at %2 %3%4%5")
                         .arg(Info(action).name, kill.step)
                         .arg(kill.count)
                         .arg(kill.fail ? " (undo)" : "")
                         .arg(kill.then.isEmpty() ? QString() : ", its start killed at " + kill.then)
                         .toStdString());
        test::TestDb db(GetParam());
        QTemporaryDir dir;
        QTemporaryDir scanDir(scanBase.isEmpty() ? QDir::tempPath() + "/rzscan-XXXXXX" : scanBase + "/rzscan-XXXXXX");
        ASSERT_TRUE(dir.isValid() && scanDir.isValid());
        const QString root = dir.path();
        const QString scans = scanDir.path();
        for (const QString& d : {StoreRoot(root), RestoreRoot(root)})
            QDir().mkpath(d);
        SetStoreSleep([](int) {});

        const QSet<QByteArray> contents = MakeScans(action, scans, pad);
        const QStringList names = ScanNames(action);
        if (Info(action).removal)
            Register(action, root, scans);

        const auto snapshot = [&] {
            std::map<QString, QByteArray> files;
            for (const QString& base : {root, scans})
                for (const QString& f : FilesUnder(base))
                    files[f] = Read(f);
            return files;
        };
        const std::map<QString, QByteArray> before = snapshot();
        const int rowsBefore = RowCount(action);

        ASSERT_NO_FATAL_FAILURE(RunClient(db, root, scans, action, kill));
        if (!kill.then.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(RunClient(db, root, scans, action, {kill.then}, "recover"));
        }

        // The next start.
        UseIntentFolder(root, scans);
        const QString text = RecoverStoreActions(module->QuorDB);
        SetStoreIntentPlace({});
        SetStoreSleep({});

        EXPECT_TRUE(QDir(IntentFolder(root)).entryList(QDir::Files).isEmpty()) << "a record is left";
        ExpectArchiveWhole(action, root, scans, contents, text);
        const std::map<QString, QByteArray> after = snapshot();

        const bool committed = kill.step == "committed" || kill.step == "marked";
        if (committed) {
            // Complete: the scans in the store (a registration) or out of it (a removal).
            EXPECT_EQ(FilesUnder(Info(action).removal ? StoreRoot(root) : scans), QStringList());
            EXPECT_EQ(RowCount(action) == 0, Info(action).removal);
        } else {
            // As it was: every file in its place, every row there.
            std::map<QString, QByteArray> now = after;
            for (auto it = now.begin(); it != now.end();)
                it = it->first.startsWith(IntentFolder(root)) ? now.erase(it) : std::next(it);
            EXPECT_TRUE(now == before) << text.toStdString();
            EXPECT_EQ(RowCount(action), rowsBefore);
        }
        const bool moved = kill.step != "recorded" && !(kill.step == "executed" && action == Action::BookRegister
                                                         && kill.count == 1);
        if (moved) {
            // One message names the files where they are now (the first moved first).
            EXPECT_TRUE(text.startsWith("프로그램이 작업 도중에 끝나")) << text.toStdString();
            for (const auto& [file, bytes] : after) {
                if (bytes.startsWith("scan " + names[0].toUtf8())) {
                    EXPECT_TRUE(text.contains(file)) << file.toStdString() << "\n" << text.toStdString();
                }
            }
        } else {
            EXPECT_EQ(text, "");
        }
    }

    void RunAll(Action action)
    {
        for (const Kill& k : KillsOf(action))
            Run(action, k);
    }
};

TEST_P(StoreCrash, CardRegistration) { RunAll(Action::CardRegister); }
TEST_P(StoreCrash, CardRestore) { RunAll(Action::CardRestore); }
TEST_P(StoreCrash, MapSheetRegistration) { RunAll(Action::MapRegister); }
TEST_P(StoreCrash, MapSheetRemoval) { RunAll(Action::MapRemove); }
TEST_P(StoreCrash, BookRegistration) { RunAll(Action::BookRegister); }
TEST_P(StoreCrash, BookTakeOut) { RunAll(Action::BookTakeOut); }

// Two clients: the first is ended at a step of its action (with the key in its record, after
// its commit, or after its record noted the commit), then the second changes the same book,
// card or sheet, and only then does the first start again. The start judges the first action
// by what no other client changes (a page's book and file, not its number; an attachment's
// sheet and file, not its kind) and by what its commit left: a saved action is told saved
// whatever the second did to its rows and files since, and a file the second moved on is not
// missing. Where nothing can tell (a move within the store ended between its commit and the
// note, moved again since; an action into the store ended there whose row and files the
// second moved away), the box says where each file is, once: the record is set aside.
// A second start shows nothing.
TEST_P(StoreCrash, AnotherClientsChangeDoesNotMisleadTheStart)
{
    struct Case {
        QString what;
        Action archive;   // the kind; the archive holds one first unless the first client registers it
        QString first;    // the first client's work, ended at kill ("": the registration itself)
        Kill kill;
        QString second;   // the second client's work, to its end ("" none)
        QString heading;  // the start's heading of the first action, after its title
        bool setAside;    // no start can tell: the record is set aside
    };
    const QString back = ": 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.";
    const QString unknown = ": 다른 사용자가 그 뒤에 자료를 바꾸어 저장 여부를 알 수 없습니다. 파일을 옮기지 않았습니다. "
                            "파일 위치:";
    const QString saved = ": 저장된 작업입니다. 파일은 저장된 위치에 있습니다.";
    const QString movedOn = ": 저장된 작업입니다. 저장된 뒤 다른 작업이 옮긴 파일이 있습니다.";
    std::vector<Case> cases = {
        {"a page taken out, ended at its key; another client takes out an earlier page", Action::BookRegister,
         "page-out 3", {"keyed"}, "page-out 1", back, false},
        {"a page added, ended after its commit; another client adds a page before it", Action::BookRegister,
         "page-add 4 new.jpg", {"committed"}, "page-add 1 other.jpg", saved, false},
        {"an attachment taken out, ended at its key; another client changes its kind", Action::MapRegister,
         "attach-out", {"keyed"}, "attach-kind 1", back, false},
        {"a card face moved, ended at its key", Action::CardRegister, "card-modify 112", {"keyed"}, "", back, false},
        {"a book moved to another year, ended at its key", Action::BookRegister, "page-year 2007", {"keyed"}, "", back,
         false},
        {"a sheet moved to another year, ended at its key", Action::MapRegister, "attach-year 2022", {"keyed"}, "",
         back, false},
        {"a book moved to another year, ended after its commit; another client moves it again", Action::BookRegister,
         "page-year 2007", {"committed"}, "page-year 2008", unknown, true},
        {"a sheet moved to another year, ended after its commit; another client moves it again",
         Action::MapRegister, "attach-year 2022", {"committed"}, "attach-year 2021", unknown, true},
        {"a card face moved, ended after its commit; another client moves it again", Action::CardRegister,
         "card-modify 112", {"committed"}, "card-modify 113", unknown, true},
        {"a card face moved, ended after its commit was noted; another client moves it again", Action::CardRegister,
         "card-modify 112", {"marked"}, "card-modify 113", movedOn, false},
        {"a sheet moved to another year, ended after its commit was noted; another client moves it again",
         Action::MapRegister, "attach-year 2022", {"marked"}, "attach-year 2021", movedOn, false},
    };
    // A registration or a page add, ended just after its commit (before and after the note),
    // whose rows another client then changed. Before the note, an action whose key's row the
    // other client took away (moved or removed) with its files is never told saved: the rows
    // cannot settle it, and its record is set aside.
    const QString unsettled = ": 작업의 행이 없고 옮긴 위치에도 원래 위치에도 없는 파일이 있어 저장 여부를 알 수 "
                              "없습니다. 파일을 옮기지 않았습니다. 파일 위치:";
    for (const QString step : {"committed", "marked"}) {
        const auto add = [&](const QString& what, Action archive, const QString& first, const QString& second,
                             bool keyRowGone) {
            const bool setAside = keyRowGone && step == "committed";
            cases.push_back({what + ", ended at " + step, archive, first, {step}, second,
                             setAside ? unsettled : movedOn, setAside});
        };
        add("a card registered; another client moves the card", Action::CardRegister, "", "card-modify 112", true);
        add("a sheet registered; another client moves it to another year", Action::MapRegister, "", "attach-year 2022",
            true);
        add("a sheet registered; another client takes an attachment out", Action::MapRegister, "", "attach-out", false);
        add("a book registered; another client moves it to another year", Action::BookRegister, "", "page-year 2007",
            false);
        add("a page added; another client takes it out", Action::BookRegister, "page-add 4 new.jpg", "page-out 4", true);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        test::TestDb db(GetParam());
        QTemporaryDir dir, scanDir;
        const QString root = dir.path(), scans = scanDir.path();
        for (const QString& d : {StoreRoot(root), RestoreRoot(root)})
            QDir().mkpath(d);
        QSet<QByteArray> contents = MakeScans(c.archive, scans);
        for (const QString extra : {"new.jpg", "other.jpg"}) {
            const QByteArray bytes = "scan " + extra.toUtf8() + QByteArray(int(contents.size()) * 150, 'x');
            QFile f(scans + "/" + extra);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            contents.insert(bytes);
        }
        if (!c.first.isEmpty()) {
            UseIntentFolder(root, scans);
            Register(c.archive, root, scans);
            SetStoreIntentPlace({});
        }

        ASSERT_NO_FATAL_FAILURE(RunClient(db, root, scans, c.archive, c.kill, c.first));
        if (!c.second.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(RunClient(db, root, scans, c.archive, {""}, c.second));
        }

        // The first client starts again, and once more.
        UseIntentFolder(root, scans);
        const QString text = RecoverStoreActions(module->QuorDB);
        const QString again = RecoverStoreActions(module->QuorDB);
        SetStoreIntentPlace({});
        const QString heading = text.section('\n', 2, 2);
        EXPECT_EQ(heading.mid(heading.indexOf(QLatin1Char(':'))).toStdString(), c.heading.toStdString()) << text.toStdString();
        EXPECT_EQ(again, "");
        EXPECT_TRUE(QDir(IntentFolder(root)).entryList({"*.intent"}, QDir::Files).isEmpty());
        const QStringList aside = QDir(IntentFolder(root)).entryList({"*.set-aside"}, QDir::Files);
        EXPECT_EQ(aside.size(), c.setAside ? 1 : 0);
        if (c.setAside) {
            // The other client moved the files on: the box says they are at neither place, and
            // where the record is kept.
            EXPECT_TRUE(text.contains("\n  옮긴 위치에도 원래 위치에도 없습니다: " + StoreRoot(root))) << text.toStdString();
            EXPECT_TRUE(!aside.isEmpty()
                        && text.endsWith("\n  작업 기록은 다음 시작부터 보이지 않도록 따로 두었습니다: " + IntentFolder(root)
                                         + "/" + aside.front()))
                << text.toStdString();
        }
        if (c.heading == movedOn) {
            EXPECT_TRUE(text.contains(" (저장된 뒤 다른 작업이 옮겼습니다)")) << text.toStdString();
            EXPECT_FALSE(text.contains("파일을 찾을 수 없습니다")) << text.toStdString();
        }
        ExpectArchiveWhole(c.archive, root, scans, contents, text);
    }
}

// A record the previous version wrote keyed a page by its number too. Its key is asked without
// the number (another client's take-out renumbered the book since): the page's row is still
// there, so the take-out was not committed and the page goes back. A key of nothing but the
// number cannot be judged: nothing moves, and the record is set aside once told.
TEST_P(StoreCrash, RecordsOfThePreviousVersionAreAskedWithoutPageNumbers)
{
    for (const bool numberOnly : {false, true}) {
        SCOPED_TRACE(numberOnly ? "a key of the page number alone" : "the key of a page take-out");
        test::TestDb db(GetParam());
        QTemporaryDir dir, scanDir;
        const QString root = dir.path(), scans = scanDir.path();
        for (const QString& d : {StoreRoot(root), RestoreRoot(root)})
            QDir().mkpath(d);
        const QSet<QByteArray> contents = MakeScans(Action::BookRegister, scans);
        Register(Action::BookRegister, root, scans);
        Query q(module->QuorDB);
        q.AddLine("select xcode from c_idnbook");
        q.Open();
        const int xcode = q.AsInteger("xcode");
        q.Close();
        const std::vector<TBookPage> pages = LoadBookPages(kBook, q, xcode);
        ASSERT_EQ(pages.size(), 3u);
        const TBookPage third = pages[2];
        const QString stored = third.StoredFile(StoreRoot(root));
        const QString out = RestoreRoot(root) + "re_" + third.name;
        UseIntentFolder(root, scans);
        {
            TIntentRecord record; // as the previous version left it, ended after its key
            record.Begin({BookKindInfo(kBook).code, "이동결의서 서류 복구"});
            record.AddMove(stored, out, FileSizeOf(stored));
            ASSERT_TRUE(MoveFileNoReplace(stored, out));
            TStoreKey key{"c_idnfile", {{"xcode", xcode}, {"fcode", 3}, {"path", third.path}, {"name", third.name}}, false};
            if (numberOnly)
                key.where = {{"fcode", 3}};
            record.SetKey(key);
        }
        SetStoreIntentPlace({});
        TakeOutPage(kBook, StoreRoot(root), RestoreRoot(root), xcode, pages[0]); // page 3 becomes 2

        UseIntentFolder(root, scans);
        const QString text = RecoverStoreActions(module->QuorDB);
        SetStoreIntentPlace({});
        EXPECT_TRUE(QDir(IntentFolder(root)).entryList({"*.intent"}, QDir::Files).isEmpty());
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.set-aside"}, QDir::Files).size(), numberOnly ? 1 : 0);
        if (numberOnly) {
            EXPECT_TRUE(text.contains(": 이전 버전이 남긴 기록이어서 저장 여부를 알 수 없습니다. 파일을 옮기지 "
                                      "않았습니다. 파일 위치:\n  " + out + "\n  작업 기록은 다음 시작부터 보이지 않도록 "
                                      "따로 두었습니다: " + IntentFolder(root) + "/"))
                << text.toStdString();
            EXPECT_TRUE(QFileInfo::exists(out));
            continue;
        }
        EXPECT_TRUE(text.contains(": 저장되지 않은 작업입니다. 파일을 원래 위치로 되돌렸습니다.")) << text.toStdString();
        EXPECT_TRUE(Read(stored).startsWith("scan p3.jpg")) << stored.toStdString();
        ExpectArchiveWhole(Action::BookRegister, root, scans, contents, text);
    }
}

// A scanning folder on another file system (a local disk, the store on the share): the move
// copies, flushes, places the copy and only then deletes the source. A kill at each point of a
// copy - on the way into the store, on the way back of an undo after a refused commit, on the
// way back of the start that finishes it - leaves nothing the next start does not put right:
// its hidden copy, whole or cut, goes and the scan is back in its place.
TEST_P(StoreCrash, MoveAcrossFileSystems)
{
    struct stat a, b;
    const QString other = "/dev/shm";
    if (::stat(other.toLocal8Bit().constData(), &a) != 0 || ::stat(QDir::tempPath().toLocal8Bit().constData(), &b) != 0
        || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const int pad = 200000; // a copy of four parts: one ended after its first is cut
    std::vector<Kill> kills{{"moved", 1}, {"committed", 1}, {"undone", 1, true}};
    for (const QString step : {"part", "copied", "placed"}) {
        kills.push_back({step, 1});                     // into the store
        kills.push_back({step, 2, true});               // back, by the undo of a refused commit
        kills.push_back({"moved", 1, false, step});     // back, by the start after a kill
    }
    for (const Kill& k : kills)
        Run(Action::CardRegister, k, other, pad);
    for (const Kill& k : std::vector<Kill>{{"part", 2}, {"copied", 2}, {"placed", 2}, {"placed", 3}, {"committed", 1},
                                           {"undone", 2, true}, {"part", 5, true}, {"moved", 3, false, "part"}})
        Run(Action::BookRegister, k, other, pad);
}

// A record that would take a stored file out of the store while its row names it (no action
// of the program leaves such a line) is not finished for any kind: the start asks the rows
// each kind registers. A file beside them that no row names goes back.
TEST_P(StoreCrash, StoredFilesTheirRowsNameStayInTheStore)
{
    for (const Action action : {Action::CardRegister, Action::MapRegister, Action::BookRegister}) {
        SCOPED_TRACE(Info(action).name);
        test::TestDb db(GetParam());
        QTemporaryDir dir, scanDir;
        const QString root = dir.path(), scans = scanDir.path();
        for (const QString& d : {StoreRoot(root), RestoreRoot(root)})
            QDir().mkpath(d);
        MakeScans(action, scans);
        UseIntentFolder(root, scans);
        Register(action, root, scans);
        const QStringList rows = RowFiles(action);
        ASSERT_EQ(rows.size(), ScanNames(action).size());
        const QString loose = StoreFile(StoreRoot(root), "loose.jpg");
        {
            QFile f(loose);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("loose");
        }
        const QString section = action == Action::CardRegister ? kKindCard
            : action == Action::MapRegister                    ? MapKind().section
                                                               : BookKindInfo(kBook).code;
        std::map<QString, QByteArray> stored;
        {
            TIntentRecord record; // closed without a key: never committed
            record.Begin({section, "planted"});
            for (const QString& row : rows) {
                const QString file = StoreFile(StoreRoot(root), row);
                stored[file] = Read(file);
                record.AddMove(scans + "/" + QFileInfo(file).fileName(), file, FileSizeOf(file));
            }
            record.AddMove(scans + "/loose.jpg", loose, 5);
        }

        const QString text = RecoverStoreActions(module->QuorDB);
        for (const auto& [file, bytes] : stored) {
            EXPECT_EQ(Read(file), bytes) << file.toStdString();
            EXPECT_TRUE(text.contains("  마치지 않았습니다: " + scans + "/" + QFileInfo(file).fileName() + " -> " + file
                                      + " (옮길 파일이 이 종류의 행이 가리키는 저장 파일입니다"))
                << file.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_EQ(Read(scans + "/loose.jpg"), "loose");
        EXPECT_FALSE(QFileInfo::exists(loose));
        EXPECT_EQ(RowFiles(action), rows);
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent"}, QDir::Files).size(), 1);
        SetStoreIntentPlace({});
    }
}

// A stored folder files are taken from - a whole book's take-out, a book's move to another year, a
// map sheet's - renamed away by another process during the action (a new empty folder made at its
// name): as the record is begun (after the first file's check, before its line), before the third
// file is checked, or after its check, before it moves. Each line describes the file as it stood
// in the folder the move took it from, so the start reads the record whole (never damaged),
// wherever the client was ended: before the commit every file goes back to the place its row
// names, after it every file stays where the rows name it; the box names every file. Renamed
// before a later file's check, the action is undone live (ended during that undo here); renamed
// after the last file's check, it commits (the folder it emptied is not asked for).
TEST_P(StoreCrash, AStoredFolderRenamedDuringAnActionLeavesARecordTheStartFinishes)
{
    struct Case {
        const char* what;
        Action archive; // the kind, and the archive made first
        QString work;   // the action ("": the take-out)
    };
    const Case cases[] = {{"a whole book taken out", Action::BookTakeOut, ""},
                          {"a book moved to another year", Action::BookRegister, "page-year 2007"},
                          {"a map sheet moved to another year", Action::MapRegister, "attach-year 2024"}};
    const std::vector<std::pair<QString, std::vector<Kill>>> timings = {
        {"line 1", {{"moved", 1}, {"undone", 1}}},
        {"check 3", {{"moved", 2}, {"undone", 1}, {"undone", 2}}},
        {"move 3", {{"moved", 3}, {"keyed"}, {"committed"}, {"marked"}, {"undone", 1, true}}}};
    for (const Case& c : cases) {
        for (const auto& [when, kills] : timings) {
            for (const Kill& kill : kills) {
                SCOPED_TRACE(QString("%1, renamed at %2, ended at %3 %4%5")
                                 .arg(c.what, when, kill.step)
                                 .arg(kill.count)
                                 .arg(kill.fail ? " (undo)" : "")
                                 .toStdString());
                test::TestDb db(GetParam());
                QTemporaryDir dir, scanDir;
                const QString root = dir.path(), scans = scanDir.path();
                for (const QString& d : {StoreRoot(root), RestoreRoot(root)})
                    QDir().mkpath(d);
                SetStoreSleep([](int) {});
                const QSet<QByteArray> contents = MakeScans(c.archive, scans);
                UseIntentFolder(root, scans);
                Register(c.archive, root, scans);
                SetStoreIntentPlace({});
                const QStringList rowsBefore = RowFiles(c.archive);
                // The one folder the action takes its files from.
                const QString folder = QFileInfo(StoreFile(StoreRoot(root), rowsBefore.front())).path();

                rename = when + " " + folder;
                ASSERT_NO_FATAL_FAILURE(RunClient(db, root, scans, c.archive, kill, c.work));
                rename.clear();
                ASSERT_TRUE(QFileInfo::exists(folder + ".old"));

                UseIntentFolder(root, scans);
                const QString text = RecoverStoreActions(module->QuorDB);
                SetStoreIntentPlace({});
                SetStoreSleep({});
                EXPECT_FALSE(text.contains("손상")) << text.toStdString();
                EXPECT_TRUE(text.startsWith("프로그램이 작업 도중에 끝나")) << text.toStdString();
                // Nothing left for a later start, nothing set aside.
                EXPECT_EQ(QDir(IntentFolder(root)).entryList(QDir::Files | QDir::Hidden), QStringList()) << text.toStdString();
                // Every row names its file where it is, unless the file never left the folder renamed
                // away (the other process took it along); every file's bytes are in one place.
                const QString away = folder + ".old/";
                const QStringList rows = RowFiles(c.archive);
                QStringList named;
                for (const QString& row : rows) {
                    const QString file = StoreFile(StoreRoot(root), row);
                    const QString along = away + QFileInfo(file).fileName();
                    EXPECT_TRUE(QFileInfo::exists(file) != QFileInfo::exists(along)) << file.toStdString() << "\n" << text.toStdString();
                    named << (QFileInfo::exists(file) ? file : along);
                }
                named.sort();
                EXPECT_EQ(named, FilesUnder(StoreRoot(root))) << text.toStdString();
                std::map<QByteArray, int> places;
                for (const QString& base : {root, scans})
                    for (const QString& f : FilesUnder(base))
                        if (!f.startsWith(IntentFolder(root)))
                            ++places[Read(f)];
                for (const QByteArray& bytes : contents)
                    EXPECT_EQ(places[bytes], 1) << bytes.left(20).toStdString();
                EXPECT_EQ(places.size(), size_t(contents.size()));
                const bool committed = kill.step == "committed" || kill.step == "marked";
                if (committed) {
                    EXPECT_NE(rows, rowsBefore);
                } else {
                    EXPECT_EQ(rows, rowsBefore);
                }
                // The box names every file the action took, where it is now.
                for (const QString& base : {StoreRoot(root), RestoreRoot(root)}) {
                    for (const QString& file : FilesUnder(base)) {
                        if (!file.startsWith(away)) {
                            EXPECT_TRUE(text.contains(file)) << file.toStdString() << "\n" << text.toStdString();
                        }
                    }
                }
            }
        }
    }
}

RZ_INSTANTIATE_ENGINES(StoreCrash);

// ---- a folder held by an action ----------------------------------------------------------

// A folder an action holds stands where its rows say, and the action's undo goes through no link.
//
// Another process may rename the folder a book's pages (or a map sheet's files) go into while the
// action runs - renamed away with a new empty folder at its name, moved out of the store with a
// link left at its name, or its parent renamed away - between two pages, or after the last page
// just before a COMMIT that is refused. The action then fails before its rows are committed,
// every file it moved comes back from the folder wherever it went, nothing is left there, and the
// message says why and where each file is. A clerk's scanning folder swapped for a link before
// the undo never gets the scans written into the link's target: they go to the restore folder,
// and the message says so.

const QString kFolderMoved = QStringLiteral("작업 도중에 저장 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.");
const QString kBackLine = QStringLiteral("파일은 원래 위치로 되돌렸습니다: ");
const QString kNotBack = QStringLiteral("되돌리지 못했습니다");
// What another process does to the folder the files go into.
enum class Attack {
    RenamedAway,      // mv F F.old; mkdir F
    MovedOutWithLink, // mv F outside; ln -s outside F
    ParentRenamedAway // mv P P.old; mkdir -p P/F (the book's year folder)
};
// When: between the first two moves, the same with a COMMIT that would be refused, after the last
// move (before the commit), or after the commit's check (the key written) with the COMMIT refused.
enum class When { BetweenPages, BetweenPagesCommitRefused, AfterLastPage, BeforeRefusedCommit };

// The rows of the book and map kinds, as text: the files they name and the sheet's year.
QStringList AllRows()
{
    return Rows("select 'book ' || bname as f from c_idnbook") + Rows("select 'page ' || path || name as f from c_idnfile")
        + Rows("select 'sheet ' || xdate || ' ' || path || name as f from c_ckfile")
        + Rows("select 'lot ' || juso1 as f from c_ckjuso") + Rows("select 'attachment ' || name as f from c_ckextfile");
}

class HeldFolderTest : public test::EngineTest {
protected:
    test::TestDb db{GetParam()};
    QTemporaryDir dir;
    QString root, scans, outside; // the archive (StoreRoot, RestoreRoot, IntentFolder), scans, elsewhere
    TStoreHooks hooks;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        root = dir.path() + "/archive";
        scans = dir.path() + "/scan";
        outside = dir.path() + "/outside";
        UseIntentFolder(root, scans);
        SetStoreSleep([](int) {});
        // A deferred foreign key: a child row written inside the action makes its COMMIT refused.
        if (module->QuorDB.IsSqlite())
            db.Exec("PRAGMA foreign_keys = ON");
        db.Exec("create table t_parent(id integer primary key)");
        db.Exec("create table t_child(pid integer references t_parent(id) deferrable initially deferred)");
    }
    void TearDown() override
    {
        SetStoreHooks(nullptr);
        SetStoreSleep({});
        SetStoreIntentPlace({});
    }

    // A fresh archive and scans of action; returns each scan's path and bytes.
    std::map<QString, QByteArray> Fresh(Action action)
    {
        QFile::remove(scans); // a link a case before left
        for (const QString& d : {root, scans, outside, scans + ".old", scans + ".real"})
            QDir(d).removeRecursively();
        for (const QString& d : {StoreRoot(root), RestoreRoot(root), scans, outside})
            QDir().mkpath(d);
        for (const char* t : {"c_idnfile", "c_idnbook", "c_ckextfile", "c_ckjuso", "c_ckfile"})
            db.Exec(QString("delete from %1").arg(t));
        MakeScans(action, scans);
        std::map<QString, QByteArray> made;
        for (const QString& name : ScanNames(action))
            made[scans + "/" + name] = Read(scans + "/" + name);
        return made;
    }

    // Does what another process does to folder; returns the folder the action's files are in
    // since (where nothing may be left).
    QString Do(Attack attack, const QString& folder)
    {
        const QByteArray f = QFile::encodeName(folder);
        switch (attack) {
        case Attack::RenamedAway:
            EXPECT_EQ(::rename(f.constData(), (f + ".old").constData()), 0);
            EXPECT_TRUE(QDir().mkdir(folder));
            return folder + ".old";
        case Attack::MovedOutWithLink: {
            const QByteArray away = QFile::encodeName(outside + "/moved");
            EXPECT_EQ(::rename(f.constData(), away.constData()), 0);
            EXPECT_EQ(::symlink(away.constData(), f.constData()), 0);
            return outside + "/moved";
        }
        case Attack::ParentRenamedAway: {
            const QString parent = QFileInfo(folder).path();
            const QByteArray p = QFile::encodeName(parent);
            EXPECT_EQ(::rename(p.constData(), (p + ".old").constData()), 0);
            EXPECT_TRUE(QDir().mkpath(folder));
            return parent + ".old/" + QFileInfo(folder).fileName();
        }
        }
        return QString();
    }
};

// A folder renamed away, or moved out of the store with a link left at its name (or the book's
// year folder renamed away) between two pages of one action - a book's registration, a map
// sheet's, its move to a new year - or after its last page before a COMMIT that is refused:
// the action fails before its rows are committed, every file it moved is back where it was with
// its bytes, nothing is left where the folder went, no record stays, and the message says why
// and where each file went.
TEST_P(HeldFolderTest, AFolderMovedDuringAnActionFailsItAndBringsEveryFileBack)
{
    struct Case {
        Action action;
        bool yearMove; // the registered sheet moved to 2024 (else the registration)
        Attack attack;
        When when;
    };
    std::vector<Case> cases;
    for (const auto& [action, yearMove] : {std::pair{Action::BookRegister, false}, std::pair{Action::MapRegister, false},
                                           std::pair{Action::MapRegister, true}})
        for (const Attack t : {Attack::RenamedAway, Attack::MovedOutWithLink, Attack::ParentRenamedAway})
            for (const When w : {When::BetweenPages, When::BetweenPagesCommitRefused, When::AfterLastPage,
                                 When::BeforeRefusedCommit})
                // A sheet's folder is its year's, right below the store root.
                if (action == Action::BookRegister || t != Attack::ParentRenamedAway)
                    cases.push_back({action, yearMove, t, w});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Info(c.action).name << (c.yearMove ? " to a new year" : "") << ", attack "
                                        << int(c.attack) << ", when " << int(c.when));
        // Where each file must be after the failed action: the scans, or a sheet's stored files.
        std::map<QString, QByteArray> expected = Fresh(c.action);
        if (c.yearMove) {
            Register(c.action, root, scans);
            expected.clear();
            for (const QString& file : FilesUnder(StoreRoot(root)))
                expected[file] = Read(file);
            ASSERT_EQ(expected.size(), 3u);
        }
        const QStringList rowsBefore = AllRows();

        QString lastTarget, away;
        QStringList moved; // the files the action moved
        hooks = TStoreHooks();
        hooks.beforeMove = [&](const QString& from, const QString& to) {
            moved << QDir::cleanPath(from);
            lastTarget = to;
            if (moved.size() == 2 && (c.when == When::BetweenPages || c.when == When::BetweenPagesCommitRefused))
                away = Do(c.attack, QFileInfo(to).path());
        };
        hooks.beforeCommit = [&] {
            if (c.when == When::AfterLastPage)
                away = Do(c.attack, QFileInfo(lastTarget).path());
        };
        hooks.step = [&](TStoreStep step, int) {
            if (step == TStoreStep::Recorded && c.when != When::BetweenPages)
                db.Exec("insert into t_child(pid) values (5)");
            if (step == TStoreStep::Keyed && c.when == When::BeforeRefusedCommit)
                away = Do(c.attack, QFileInfo(lastTarget).path());
        };
        SetStoreHooks(&hooks);
        QString message;
        try {
            if (c.yearMove)
                Work("attach-year 2024", root, scans);
            else
                Register(c.action, root, scans);
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        ASSERT_FALSE(message.isEmpty()) << "the action was told done";
        ASSERT_FALSE(away.isEmpty()) << "the folder was not moved";
        if (c.when != When::BeforeRefusedCommit) {
            EXPECT_TRUE(message.startsWith(kFolderMoved)) << message.toStdString();
            EXPECT_TRUE(message.contains("→ " + QFileInfo(away).canonicalFilePath())) << message.toStdString();
        }
        // No row committed.
        EXPECT_EQ(AllRows(), rowsBefore);
        // Every file back with its bytes, each moved one named so in the message.
        for (const auto& [file, bytes] : expected)
            EXPECT_EQ(Read(file), bytes) << file.toStdString();
        EXPECT_EQ(moved.size(), c.when == When::AfterLastPage || c.when == When::BeforeRefusedCommit ? 3 : 2);
        for (const QString& file : moved)
            EXPECT_TRUE(message.contains(kBackLine + file)) << message.toStdString();
        EXPECT_EQ(message.count(kBackLine), moved.size()) << message.toStdString();
        EXPECT_FALSE(message.contains(kNotBack)) << message.toStdString();
        // Nothing where the folder went, nothing else in the store or the restore folder.
        EXPECT_EQ(FilesUnder(away), QStringList());
        EXPECT_EQ(FilesUnder(outside), QStringList());
        EXPECT_EQ(FilesUnder(RestoreRoot(root)), QStringList());
        EXPECT_EQ(FilesUnder(StoreRoot(root)).size(), c.yearMove ? 3 : 0);
        // The action was undone whole: its record is gone.
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// The clerk's scanning folder swapped for a link to an empty folder elsewhere before the undo (a
// later page that fails, or a refused COMMIT): nothing is written into the link's target, each
// scan goes to the kind's restore folder with its bytes, and the message says so and why.
TEST_P(HeldFolderTest, AScanningFolderSwappedForALinkNeverTakesTheUndoneScans)
{
    struct Case {
        const char* what;
        bool refusedCommit; // else the third page fails (its folder is not where it was)
        int moved;          // pages moved before the undo
    };
    const Case cases[] = {{"a later page fails", false, 2}, {"the COMMIT is refused", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<QString, QByteArray> made = Fresh(Action::BookRegister);
        const auto swap = [&] {
            const QByteArray s = QFile::encodeName(scans);
            EXPECT_EQ(::rename(s.constData(), (s + ".old").constData()), 0);
            EXPECT_EQ(::symlink(QFile::encodeName(outside).constData(), s.constData()), 0);
        };
        hooks = TStoreHooks();
        hooks.step = [&](TStoreStep step, int n) {
            if (step == TStoreStep::Moved && n == 2 && !c.refusedCommit)
                swap();
            if (step == TStoreStep::Recorded && c.refusedCommit)
                db.Exec("insert into t_child(pid) values (5)");
            if (step == TStoreStep::Keyed && c.refusedCommit)
                swap();
        };
        SetStoreHooks(&hooks);
        QString message;
        try {
            Register(Action::BookRegister, root, scans);
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        ASSERT_FALSE(message.isEmpty()) << "the action was told done";
        EXPECT_EQ(AllRows(), QStringList());
        EXPECT_EQ(FilesUnder(outside), QStringList()) << message.toStdString();
        EXPECT_EQ(FilesUnder(StoreRoot(root)), QStringList());
        const QStringList names = ScanNames(Action::BookRegister);
        for (int i = 0; i < names.size(); ++i) {
            const QString scan = scans + "/" + names[i];
            const QString restored = QDir::cleanPath(RestoreRoot(root)) + "/" + names[i];
            if (i < c.moved) {
                EXPECT_EQ(Read(restored), made.at(scan));
                EXPECT_TRUE(message.contains(QString("파일은 원래 폴더가 링크를 거치는 곳이어서 복구 폴더로 옮겼습니다: %1 (원래 위치: %2)")
                                                 .arg(restored, scan)))
                    << message.toStdString();
            } else {
                EXPECT_EQ(Read(scans + ".old/" + names[i]), made.at(scan)); // never moved
            }
        }
        EXPECT_FALSE(message.contains(kBackLine)) << message.toStdString();
        EXPECT_FALSE(message.contains(kNotBack)) << message.toStdString();
        // Every file is where the message says: no record is left for the start.
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// The clerk's scanning folder is moved away during a registration and a link to another book's
// store folder put at its name, the clerk's scans named as that book's stored pages: after the
// fourth page is moved, between the check of the fifth and its move, or after the last page (the
// clerk's folder holding a file besides the scans). No stored page of the other book is taken:
// its files and rows stay, the registration writes no row, the scans moved before go to the
// restore folder (the folder they came from is not where it was) and the others stay in the moved
// folder, and the box says why. A card's one move, swapped so between its check and its move,
// takes the clerk's own scan: the card is registered with it (the folder it emptied is not asked
// for), or, its COMMIT refused, the scan goes to the restore folder.
TEST_P(HeldFolderTest, AScanningFolderSwappedForAnotherBooksStoreNeverGivesUpItsPages)
{
    enum class When { AfterPage4, BeforePage5Moves, AfterLastPage };
    struct Case {
        bool card;    // a card's registration (else a book of 8 pages)
        When when;    // for a card, BeforePage5Moves: between the check of its move and the move
        bool refused; // the COMMIT would be refused
    };
    std::vector<Case> cases;
    for (const bool refused : {false, true}) {
        for (const When when : {When::AfterPage4, When::BeforePage5Moves, When::AfterLastPage})
            cases.push_back({false, when, refused});
        cases.push_back({true, When::BeforePage5Moves, refused});
    }
    const QString scanFolderMoved =
        QStringLiteral("작업 도중에 등록할 파일의 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.card ? "card" : "book") << ", when " << int(c.when)
                                        << (c.refused ? ", COMMIT refused" : ""));
        Fresh(Action::BookRegister);
        for (const QString& name : ScanNames(Action::BookRegister))
            QFile::remove(scans + "/" + name);
        db.Exec("delete from c_cardfile");
        // The other book, of 8 pages.
        std::vector<TBookScan> list;
        for (int i = 1; i <= 8; ++i) {
            const QString name = QString("o%1.jpg").arg(i);
            QFile f(scans + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the other book's page " + QByteArray::number(i) + QByteArray(i * 10, 'o'));
            list.push_back({scans + "/", name});
        }
        TBookRow other;
        other.sdate = "2005";
        other.kname = "K-0";
        other.bname = "다른 서류";
        RegisterBook(kBook, StoreRoot(root), other, 12, list, QString());
        std::map<QString, QByteArray> otherFiles;
        for (const QString& file : FilesUnder(StoreRoot(root)))
            otherFiles[file] = Read(file);
        ASSERT_EQ(otherFiles.size(), 8u);
        const QString otherFolder = QFileInfo(otherFiles.begin()->first).path();
        const QStringList rowsBefore = AllRows() + Rows("select 'card ' || path || name as f from c_cardfile");

        // The clerk's scans, named as the other book's stored pages.
        std::map<QString, QByteArray> mine; // name -> bytes
        for (const auto& [file, bytes] : otherFiles) {
            const QString name = QFileInfo(file).fileName();
            mine[name] = "the clerk's scan " + name.toUtf8();
            QFile f(scans + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(mine[name]);
            if (c.card)
                break;
        }
        if (c.when == When::AfterLastPage) {
            QFile f(scans + "/readme.txt");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the clerk's note");
        }
        const QString scanPlace = QFileInfo(scans).canonicalFilePath();
        const auto swap = [&] {
            const QByteArray s = QFile::encodeName(scans);
            EXPECT_EQ(::rename(s.constData(), (s + ".old").constData()), 0);
            EXPECT_EQ(::symlink(QFile::encodeName(otherFolder).constData(), s.constData()), 0);
        };
        QStringList moved; // names of the scans the action moved
        hooks = TStoreHooks();
        hooks.beforeMove = [&](const QString& from, const QString&) {
            moved << QFileInfo(from).fileName();
            if (c.when == When::BeforePage5Moves && moved.size() == (c.card ? 1 : 5))
                swap();
        };
        hooks.beforeCommit = [&] {
            if (c.when == When::AfterLastPage)
                swap();
        };
        hooks.step = [&](TStoreStep step, int n) {
            if (step == TStoreStep::Recorded && c.refused)
                db.Exec("insert into t_child(pid) values (5)");
            if (step == TStoreStep::Moved && n == 4 && c.when == When::AfterPage4)
                swap();
        };
        SetStoreHooks(&hooks);
        QString message;
        try {
            if (c.card) {
                RegisterCardScan(StoreRoot(root), {scans + "/" + mine.begin()->first, "31101", 111, "12", "", "", kFaceFront},
                                 module->ExeQuery);
            } else {
                TBookRow book;
                book.sdate = "2006";
                book.kname = "K-1";
                book.bname = "서류";
                std::vector<TBookScan> pages;
                for (const auto& [name, bytes] : mine)
                    pages.push_back({scans + "/", name});
                RegisterBook(kBook, StoreRoot(root), book, 12, pages, QString());
            }
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        db.Exec("delete from t_child");

        // The other book's files and rows as they were.
        for (const auto& [file, bytes] : otherFiles)
            EXPECT_EQ(Read(file), bytes) << file.toStdString();
        EXPECT_EQ(FilesUnder(otherFolder).size(), 8u);
        const QStringList rowsNow = AllRows() + Rows("select 'card ' || path || name as f from c_cardfile");
        EXPECT_EQ(QFileInfo(scans).symLinkTarget(), otherFolder);
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent", "*.set-aside"}, QDir::Files | QDir::Hidden), QStringList());
        if (c.card && !c.refused) {
            // The clerk's own scan, taken from the folder held, is the card's face.
            EXPECT_EQ(message, "");
            const QStringList cards = Rows("select path || name as f from c_cardfile");
            ASSERT_EQ(cards.size(), 1);
            EXPECT_EQ(Read(StoreFile(StoreRoot(root), cards.front())), mine.begin()->second);
            EXPECT_EQ(rowsNow.size(), rowsBefore.size() + 1);
            EXPECT_EQ(FilesUnder(scans + ".old"), QStringList());
            continue;
        }
        ASSERT_FALSE(message.isEmpty()) << "the action was told done";
        EXPECT_EQ(rowsNow, rowsBefore);
        if (!c.card) {
            EXPECT_TRUE(message.startsWith(scanFolderMoved + scanPlace + "\n→ " + QFileInfo(scans + ".old").canonicalFilePath()))
                << message.toStdString();
            EXPECT_EQ(moved.size(), c.when == When::AfterPage4 ? 4 : c.when == When::BeforePage5Moves ? 5 : 8);
        }
        if (c.when == When::AfterLastPage) {
            EXPECT_EQ(Read(scans + ".old/readme.txt"), "the clerk's note");
        }
        // Each scan moved is in the restore folder, as the box says; the others in the moved folder.
        for (const auto& [name, bytes] : mine) {
            const QString restored = QDir::cleanPath(RestoreRoot(root)) + "/" + name;
            if (moved.contains(name)) {
                EXPECT_EQ(Read(restored), bytes) << name.toStdString();
                EXPECT_TRUE(message.contains(QString("파일은 원래 폴더가 링크를 거치는 곳이어서 복구 폴더로 옮겼습니다: %1 (원래 위치: %2)")
                                                 .arg(restored, scans + "/" + name)))
                    << message.toStdString();
            } else {
                EXPECT_EQ(Read(scans + ".old/" + name), bytes) << name.toStdString();
            }
        }
        EXPECT_EQ(FilesUnder(RestoreRoot(root)).size(), size_t(moved.size()));
        EXPECT_EQ(FilesUnder(StoreRoot(root)).size(), 8u);
        EXPECT_FALSE(message.contains(kNotBack)) << message.toStdString();
    }
}

// A scanning folder set up through a link (the setting names a link to the clerk's real folder) is
// the folder the link leads to when the action takes its first scan, held for the whole action:
// the registration takes every scan from it, a link pointed elsewhere meanwhile is not followed
// (nothing is taken from its new target), and an undone scan goes back into the folder held, which
// still stands where it stood.
TEST_P(HeldFolderTest, AScanningFolderSetUpThroughALinkIsTheFolderItLeadsTo)
{
    struct Case {
        const char* what;
        bool retarget; // after page 1 the link is pointed at another folder holding scans of the same names
        bool refused;  // the COMMIT would be refused
    };
    const Case cases[] = {{"registered", false, false},
                          {"the link pointed elsewhere after page 1", true, false},
                          {"the COMMIT refused", false, true},
                          {"the link pointed elsewhere, the COMMIT refused", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(Action::BookRegister);
        // The scans lie in scan.real; the setting's name is a link to it.
        const QString real = scans + ".real";
        QDir(real).removeRecursively();
        ASSERT_TRUE(QDir().rename(scans, real));
        ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(scans).constData()), 0);
        const QStringList names = ScanNames(Action::BookRegister);
        std::map<QString, QByteArray> made, decoys;
        for (const QString& name : names) {
            made[name] = Read(real + "/" + name);
            decoys[name] = "a decoy " + name.toUtf8();
            QFile f(outside + "/" + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(decoys[name]);
        }
        hooks = TStoreHooks();
        hooks.step = [&](TStoreStep step, int n) {
            if (step == TStoreStep::Recorded && c.refused)
                db.Exec("insert into t_child(pid) values (5)");
            if (step == TStoreStep::Moved && n == 1 && c.retarget) {
                const QByteArray link = QFile::encodeName(scans);
                EXPECT_EQ(::unlink(link.constData()), 0);
                EXPECT_EQ(::symlink(QFile::encodeName(outside).constData(), link.constData()), 0);
            }
        };
        SetStoreHooks(&hooks);
        QString message;
        try {
            Register(Action::BookRegister, root, scans);
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        db.Exec("delete from t_child");
        // The decoys are never taken.
        for (const auto& [name, bytes] : decoys)
            EXPECT_EQ(Read(outside + "/" + name), bytes) << name.toStdString();
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent", "*.set-aside"}, QDir::Files | QDir::Hidden), QStringList());
        if (!c.refused) {
            EXPECT_EQ(message, "");
            QStringList stored;
            for (const QString& file : FilesUnder(StoreRoot(root)))
                stored << QString::fromUtf8(Read(file));
            QStringList mine;
            for (const auto& [name, bytes] : made)
                mine << QString::fromUtf8(bytes);
            stored.sort();
            mine.sort();
            EXPECT_EQ(stored, mine);
            EXPECT_EQ(FilesUnder(real), QStringList());
            continue;
        }
        ASSERT_FALSE(message.isEmpty());
        EXPECT_EQ(AllRows(), QStringList());
        EXPECT_EQ(FilesUnder(StoreRoot(root)), QStringList());
        EXPECT_EQ(FilesUnder(RestoreRoot(root)), QStringList());
        for (const auto& [name, bytes] : made) {
            EXPECT_EQ(Read(real + "/" + name), bytes) << name.toStdString();
            EXPECT_TRUE(message.contains(kBackLine + scans + "/" + name)) << message.toStdString();
        }
    }
}

// A stored folder files are taken from - a book's folder in a whole take-out (8 pages), or in its
// move to another year, a map sheet's year folder in its move - renamed away by another process
// before the third file, a new empty folder made at its name: after the second move, or between
// the check of the third and its move. The action fails before its COMMIT (at the next file's
// check, or at a COMMIT refused), its box says the folder went and where, and every file it moved
// is back at the place its row names (the name, where the new folder stands), named in the box;
// the files it never took went with the folder. Where the third file was the last and the COMMIT
// goes through, the folder the action emptied is not asked for: the rows name every file where it
// is. No record is left.
TEST_P(HeldFolderTest, AStoredFolderRenamedDuringAnActionLeavesEveryFileWhereItsRowsSay)
{
    enum class Kind { TakeOut, BookYear, SheetYear };
    struct Case {
        Kind kind;
        bool afterCheck; // between the third file's check and its move (else after the second move)
        bool refused;    // the COMMIT would be refused
    };
    std::vector<Case> cases;
    for (const Kind kind : {Kind::TakeOut, Kind::BookYear, Kind::SheetYear})
        for (const bool afterCheck : {false, true})
            for (const bool refused : {false, true})
                cases.push_back({kind, afterCheck, refused});
    const char* const names[] = {"a whole book's take-out", "a book's move to another year", "a sheet's move to another year"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << names[int(c.kind)] << (c.afterCheck ? ", after the check" : ", after move 2")
                                        << (c.refused ? ", COMMIT refused" : ""));
        const Action archive = c.kind == Kind::SheetYear ? Action::MapRegister : Action::BookRegister;
        Fresh(archive);
        if (c.kind == Kind::TakeOut) {
            for (int i = 4; i <= 8; ++i) {
                QFile f(scans + QString("/p%1.jpg").arg(i));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("scan p" + QByteArray::number(i) + QByteArray(i * 100, 'p'));
            }
            TBookRow book;
            book.sdate = "2006";
            book.kname = "K-1";
            book.bname = "서류";
            std::vector<TBookScan> list;
            for (int i = 1; i <= 8; ++i)
                list.push_back({scans + "/", QString("p%1.jpg").arg(i)});
            RegisterBook(kBook, StoreRoot(root), book, 12, list, QString());
        } else {
            Register(archive, root, scans);
        }
        std::map<QString, QByteArray> stored;
        for (const QString& file : FilesUnder(StoreRoot(root)))
            stored[file] = Read(file);
        const QStringList rowsBefore = AllRows();

        QStringList moved; // the files the action moved
        QString folder, away;
        const auto rename = [&] {
            folder = QFileInfo(moved.back()).path();
            const QByteArray f = QFile::encodeName(folder);
            EXPECT_EQ(::rename(f.constData(), (f + ".old").constData()), 0);
            EXPECT_TRUE(QDir().mkdir(folder));
            away = QFileInfo(folder + ".old").canonicalFilePath();
        };
        hooks = TStoreHooks();
        hooks.beforeMove = [&](const QString& from, const QString&) {
            moved << QDir::cleanPath(NativePath(from));
            if (c.afterCheck && moved.size() == 3)
                rename();
        };
        hooks.step = [&](TStoreStep step, int n) {
            if (step == TStoreStep::Recorded && c.refused)
                db.Exec("insert into t_child(pid) values (5)");
            if (step == TStoreStep::Moved && n == 2 && !c.afterCheck)
                rename();
        };
        SetStoreHooks(&hooks);
        QString message;
        try {
            if (c.kind == Kind::TakeOut) {
                Query q(module->QuorDB);
                q.AddLine("select xcode from c_idnbook");
                q.Open();
                TakeOutBook(kBook, StoreRoot(root), RestoreRoot(root), q.AsInteger("xcode"));
            } else {
                Work(c.kind == Kind::BookYear ? "page-year 2007" : "attach-year 2024", root, scans);
            }
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        db.Exec("delete from t_child");
        ASSERT_FALSE(away.isEmpty()) << "the folder was not renamed";
        EXPECT_EQ(QDir(IntentFolder(root)).entryList({"*.intent", "*.set-aside"}, QDir::Files | QDir::Hidden), QStringList());

        // The last of three files taken and the COMMIT through: done, every row names its file.
        if (c.kind != Kind::TakeOut && c.afterCheck && !c.refused) {
            EXPECT_EQ(message, "");
            EXPECT_NE(AllRows(), rowsBefore);
            const QStringList rows = RowFiles(archive);
            EXPECT_EQ(rows.size(), 3);
            for (const QString& row : rows)
                EXPECT_TRUE(stored.count(StoreFile(StoreRoot(root), row)) == 0 && QFileInfo::exists(StoreFile(StoreRoot(root), row)))
                    << row.toStdString();
            EXPECT_EQ(FilesUnder(away), QStringList());
            continue;
        }
        ASSERT_FALSE(message.isEmpty()) << "the action was told done";
        EXPECT_EQ(AllRows(), rowsBefore);
        const bool checked = c.kind == Kind::TakeOut || !c.afterCheck; // failed at a later check
        if (checked) {
            EXPECT_TRUE(message.startsWith(kFolderMoved + "\n" + QFileInfo(away).path() + "/" + QFileInfo(folder).fileName()
                                           + "\n→ " + away))
                << message.toStdString();
        }
        EXPECT_EQ(moved.size(), c.afterCheck ? 3 : 2);
        // Every file the action moved is back where its row names it, and named so.
        for (const QString& file : moved) {
            EXPECT_EQ(Read(file), stored.at(file)) << file.toStdString();
            EXPECT_TRUE(message.contains(kBackLine + file)) << message.toStdString();
        }
        EXPECT_EQ(message.count(kBackLine), moved.size()) << message.toStdString();
        EXPECT_FALSE(message.contains(kNotBack)) << message.toStdString();
        // The files it never took went with the folder; nothing is left in the restore folder.
        for (const auto& [file, bytes] : stored) {
            if (!moved.contains(file)) {
                EXPECT_EQ(Read(QFileInfo(file).path() == folder ? away + "/" + QFileInfo(file).fileName() : file), bytes)
                    << file.toStdString();
            }
        }
        EXPECT_EQ(FilesUnder(RestoreRoot(root)), QStringList());
    }
}

// A folder that took an action's files renamed away, or moved out of the store with a link left
// at its name, in the instant after the last check and before a COMMIT that succeeds - a book's
// registration, a map sheet's move to a new year, a book's take-out (its restore folder): the
// rows stay committed and nothing is undone, but the action is not told done. The box says the
// save was made, names the folder, where it went and each file's real place; the record is set
// aside with the same places, and the next start passes over it and moves nothing.
TEST_P(HeldFolderTest, AFolderMovedJustBeforeACommitThatSucceedsIsToldNotDone)
{
    struct Case {
        const char* what;
        Action action; // BookRegister, MapRegister (the registered sheet moved to 2024), BookTakeOut
        Attack attack;
        bool replyLost = false; // the COMMIT's reply lost: the re-read finds the rows written
    };
    const Case cases[] = {
        {"book registration, folder renamed away", Action::BookRegister, Attack::RenamedAway},
        {"book registration, folder moved out with a link", Action::BookRegister, Attack::MovedOutWithLink},
        {"book registration, year folder renamed away", Action::BookRegister, Attack::ParentRenamedAway},
        {"book registration, folder renamed away, the reply lost", Action::BookRegister, Attack::RenamedAway, true},
        {"sheet to a new year, folder renamed away", Action::MapRegister, Attack::RenamedAway},
        {"sheet to a new year, folder moved out with a link", Action::MapRegister, Attack::MovedOutWithLink},
        {"book take-out, restore folder renamed away", Action::BookTakeOut, Attack::RenamedAway},
        {"book take-out, restore folder moved out with a link", Action::BookTakeOut, Attack::MovedOutWithLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<QString, QByteArray> bytes = Fresh(c.action); // each file's bytes, by where it was
        if (c.action != Action::BookRegister) {
            Register(c.action, root, scans);
            bytes.clear();
            for (const QString& file : FilesUnder(StoreRoot(root)))
                bytes[file] = Read(file);
            ASSERT_EQ(bytes.size(), 3u);
        }

        QStringList from, to; // each move, as the action made it
        QString held, away;   // the folder the files went into (resolved), and where it went
        hooks = TStoreHooks();
        hooks.beforeMove = [&](const QString& f, const QString& t) {
            from << QDir::cleanPath(f);
            to << QDir::cleanPath(t);
        };
        // The last step before the COMMIT: the folder checks are done, the key is in the record.
        hooks.step = [&](TStoreStep step, int) {
            if (step != TStoreStep::Keyed)
                return;
            held = QFileInfo(QFileInfo(to.back()).path()).canonicalFilePath();
            away = QFileInfo(Do(c.attack, QFileInfo(to.back()).path())).canonicalFilePath();
        };
        if (c.replyLost)
            hooks.afterCommit = [] { throw Error("no reply"); };
        SetStoreHooks(&hooks);
        QString message;
        bool saved = false;
        try {
            if (c.action == Action::BookRegister)
                Register(c.action, root, scans);
            else if (c.action == Action::MapRegister)
                Work("attach-year 2024", root, scans);
            else
                Remove(c.action, root);
        } catch (const TStoreSavedMoved& e) {
            saved = true;
            message = e.message();
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        ASSERT_FALSE(away.isEmpty()) << "the folder was not moved";
        ASSERT_TRUE(saved) << "told: " << (message.isEmpty() ? "done" : message.toStdString());
        ASSERT_EQ(to.size(), 3);

        // Each file where the folder went, with its bytes: nothing undone.
        QStringList places;
        for (int i = 0; i < to.size(); ++i) {
            places << away + "/" + QFileInfo(to[i]).fileName();
            EXPECT_EQ(Read(places.back()), bytes.at(from[i])) << places.back().toStdString();
            EXPECT_FALSE(QFileInfo::exists(from[i])) << from[i].toStdString();
        }
        // The rows are committed: a registration's name the places the action gave its files,
        // a take-out's are gone.
        QStringList named;
        if (c.action != Action::BookTakeOut)
            for (const QString& t : to)
                named << QString(t).mid(QDir::cleanPath(StoreRoot(root)).size() + 1).replace('/', '\\');
        named.sort();
        QStringList rows = RowFiles(c.action);
        rows.sort();
        EXPECT_EQ(rows, named);
        if (c.action == Action::BookTakeOut) {
            EXPECT_EQ(AllRows(), QStringList());
        }

        // The record is set aside with the same places, and the box names it.
        const QDir records(IntentFolder(root));
        EXPECT_EQ(records.entryList({"*.intent"}, QDir::Files | QDir::Hidden), QStringList());
        const QStringList aside = records.entryList({"*.intent.set-aside"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        const QString asidePath = records.filePath(aside[0]);
        // A take-out's folder is the restore folder, and the box calls it so.
        const QString word = c.action == Action::BookTakeOut ? "복구 폴더" : "저장 폴더";
        EXPECT_EQ(message, "저장했지만 작업 도중에 " + word + "가 다른 곳으로 옮겨졌습니다! 확인하십시오.\n" + held + "\n→ "
                               + away + "\n파일 위치:\n" + places.join('\n') + "\n작업 기록은 따로 두었습니다: " + asidePath);
        const QList<QByteArray> lines = Read(asidePath).trimmed().split('\n');
        const QJsonObject last = QJsonDocument::fromJson(lines.back()).object().value("aside").toObject();
        EXPECT_EQ(last.value("places").toVariant().toStringList(), places);
        const QJsonArray folders = last.value("folders").toArray();
        ASSERT_EQ(folders.size(), 1);
        EXPECT_EQ(folders[0].toObject().value("folder").toString(), held);
        EXPECT_EQ(folders[0].toObject().value("now").toString(), away);
        // After the note that the commit was done, or after the key when the reply was lost.
        EXPECT_EQ(QJsonDocument::fromJson(lines[lines.size() - 2]).object().keys(),
                  QStringList{c.replyLost ? "key" : "committed"});

        // The next start passes over it: nothing moved, nothing told.
        EXPECT_EQ(RecoverStoreActions(module->QuorDB), QString());
        for (const QString& place : places)
            EXPECT_TRUE(QFileInfo::exists(place)) << place.toStdString();
        EXPECT_EQ(records.entryList({"*.intent.set-aside"}, QDir::Files), aside);
        QFile::remove(asidePath);
    }
}

RZ_INSTANTIATE_ENGINES(HeldFolderTest);

} // namespace
} // namespace rz
