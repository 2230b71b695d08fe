// Start, login and the user's level: a failed start always ends the program at the first
// activation, an unknown id or a wrong password never lets anyone in, and the tool bar follows
// the level found by the member check.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QRegularExpression>
#include <QToolButton>

#include <sys/stat.h>

#include "app/shellrules.h"
#include "app/startu.h"
#include "common/gradroundbtn.h"
#include "core/storeintent.h"
#include "platform/files.h"
#include "shellfixture.h"

namespace rz::test {
namespace {

using StartTest = ShellTest;

TEST_P(StartTest, NoSettingsFileEndsWithTheDatabaseMessageAndWritesNothing)
{
    auto m = std::make_unique<Tmain>(AppDir());
    SignalCount closed(m.get(), &Tmain::closed);
    EXPECT_FALSE(m->FDbConnected);
    EXPECT_TRUE(dlg.calls.filter("Login").isEmpty()) << "no login without a database";
    m->FormActivate();
    EXPECT_EQ(dlg.messages, QStringList{kMsgNoDatabase});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
    EXPECT_FALSE(QFileInfo::exists(AppDir() + "Tools")) << "a failed connection creates no Tools folder";
    EXPECT_EQ(m->windowTitle(), kMainDesignCaption);
}

TEST_P(StartTest, SplashShowsTheStepsAndClosesAfterTheLogin)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    dlg.loginAnswers.push_back(LoginResult{true, "kim", "pw"});
    QStringList texts;
    auto* splash = new Tstart();
    start = splash;
    QObject::connect(splash, &Tstart::progress, [&](const QString& t) { texts << t; });
    QPointer<Tstart> watch(splash);
    splash->show();
    auto m = std::make_unique<Tmain>(AppDir(), splash);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("시스템을 시작하는 중..."),
                                  QStringLiteral("데이터베이스 서버와 연결 중..."),
                                  QStringLiteral("사용자 권한 확인..."), QStringLiteral("시스템 시작")}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull()) << "the splash frees itself when the login is over";
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(m->windowTitle(), kMainCaption);
    EXPECT_TRUE(QFileInfo(AppDir() + "Tools").isDir());
}

TEST_P(StartTest, WrongPasswordSavesTheIdShowsTheMessageAndEnds)
{
    WriteStandardIni();
    SetIni("public", "systemid", "olduser");
    AddMember("kim", "secret", ulChiefAdmin);
    auto m = StartAs("kim", "wrong");
    SignalCount closed(m.get(), &Tmain::closed);
    EXPECT_TRUE(dlg.calls.contains("Login: olduser"));
    EXPECT_EQ(Ini("public", "systemid"), "kim");
    EXPECT_EQ(m->FUserId, kUserIdUnknown);
    EXPECT_NE(m->FUserLevel, int(ulChiefAdmin)) << "no chief's rights before the member check";
    m->show();
    m->FormActivate();
    EXPECT_EQ(dlg.messages, QStringList{kMsgNoUser});
    EXPECT_EQ(closed.count(), 1);
}

TEST_P(StartTest, CancelledLoginEndsSilently)
{
    WriteStandardIni();
    auto m = StartAs("", "", false);
    SignalCount closed(m.get(), &Tmain::closed);
    EXPECT_EQ(m->FUserId, kUserIdCancel);
    m->FormActivate();
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(Ini("public", "systemid", "<none>"), "<none>");
}

TEST_P(StartTest, AnErrorBetweenDialogAndCheckEndsAsAFailedLogin)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulChiefAdmin);
    db.Exec("ALTER TABLE c_member RENAME TO c_member_old"); // the member query fails
    auto m = StartAs("kim", "pw");
    EXPECT_EQ(m->FUserId, kUserIdUnknown);
    EXPECT_NE(m->FUserLevel, int(ulChiefAdmin));
    ASSERT_FALSE(dlg.messages.isEmpty()); // the error itself in the standard box
    dlg.clear();
    m->FormActivate();
    EXPECT_EQ(dlg.messages, QStringList{kMsgNoUser});
}

// A read-only settings file: the id it already holds is no write at all; another id is
// reported, and the member check still decides the login.
TEST_P(StartTest, ReadOnlySettingsFileDoesNotDecideTheLogin)
{
    WriteStandardIni();
    SetIni("public", "systemid", "kim");
    AddMember("kim", "pw", ulUser);
    AddMember("lee", "pw2", ulAdmin);
    ASSERT_EQ(::chmod(QFile::encodeName(IniPath()).constData(), 0444), 0);
    {
        auto m = StartAs("kim", "pw");
        EXPECT_EQ(m->FUserId, "kim");
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('\n').toStdString();
    }
    dlg.clear();
    auto m = StartAs("lee", "pw2");
    EXPECT_EQ(m->FUserId, "lee");
    EXPECT_EQ(m->FUserLevel, int(ulAdmin));
    EXPECT_EQ(dlg.messages, QStringList{"Unable to write to " + IniPath()});
    EXPECT_EQ(Ini("public", "systemid"), "kim");
    ::chmod(QFile::encodeName(IniPath()).constData(), 0644);
}

TEST_P(StartTest, HashedPasswordLogsInAndSetsTheMemberState)
{
    WriteStandardIni();
    AddMember("lee", "pw1", ulAdmin);
    AddMember("kim", "pw2", ulUser);
    auto m = StartAs("kim", "pw2");
    EXPECT_EQ(m->FUserId, "kim");
    EXPECT_EQ(m->FUserLevel, int(ulUser));
    EXPECT_EQ(m->FMemberCode, 2);
    EXPECT_TRUE(m->FDbConnected);
    EXPECT_TRUE(m->FDriveConnected);
    EXPECT_TRUE(m->FCardDirOk && m->FIdnDirOk && m->FHzDirOk && m->FCkDirOk && m->FZiDirOk
                && m->FWdDirOk && m->FBbDirOk && m->FTjbDirOk);
    EXPECT_EQ(m->FCardScale, 5);
    EXPECT_EQ(m->FCkScale, 9);
    EXPECT_EQ(m->FIdnScale, 5);
    EXPECT_EQ(m->FNetDrive, "N:");
    EXPECT_EQ(m->FIniPath, IniPath());
}

// A NUL pasted into the id is not part of the text the member check binds:
// the login goes as for what the user sees, never into the server's own error text.
TEST_P(StartTest, NulPastedIntoTheLoginIsDropped)
{
    WriteStandardIni();
    AddMember("kim", "pw2", ulUser);
    const QString nul(QChar(0));
    {
        auto m = StartAs("k" + nul + "im", "pw2");
        EXPECT_EQ(m->FUserId, "kim");
        EXPECT_EQ(m->FUserLevel, int(ulUser));
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('\n').toStdString();
    }
    dlg.clear();
    auto m = StartAs("kim" + nul, "p" + nul + "w");
    EXPECT_EQ(m->FUserId, kUserIdUnknown);
    m->FormActivate();
    EXPECT_EQ(dlg.messages, QStringList{kMsgNoUser});
}

TEST_P(StartTest, PlainPasswordIsAcceptedOnceAndRewrittenAsHash)
{
    WriteStandardIni();
    AddMember("park", "old1", ulAdmin, "박", /*hashed=*/false);
    {
        auto m = StartAs("park", "old1");
        EXPECT_EQ(m->FUserId, "park");
    }
    const QString stored = StoredPassword("park");
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, "old1"));
    // A plain password is never compared as a pattern or in SQL, and an empty one never passes.
    AddMember("empty", "", ulAdmin, "빈", false);
    auto m2 = StartAs("empty", "");
    EXPECT_EQ(m2->FUserId, kUserIdUnknown);
}

// The rewrite of a plain password may fail (here a column too short for a hash): the verified
// login stands and the row keeps its plain password.
TEST_P(StartTest, PlainPasswordRewriteThatFailsKeepsTheLogin)
{
    WriteStandardIni();
    AddMember("park", "old1", ulAdmin, "박", /*hashed=*/false);
    RefuseRows(module->QuorDB, "c_member", "UPDATE", "length(NEW.xpass) > 20", "value too long for xpass");
    auto m = StartAs("park", "old1");
    EXPECT_EQ(m->FUserId, "park");
    EXPECT_EQ(m->FUserLevel, int(ulAdmin));
    EXPECT_EQ(StoredPassword("park"), "old1");
    dlg.clear();
    m->FormActivate();
    EXPECT_TRUE(dlg.messages.isEmpty());
}

// The member check of an unknown id spends the time of a known one, so that the time of a
// login does not tell which ids exist.
// Every failed check runs exactly one full hash verification, whether the id is unknown, the
// password wrong, or the row still plain: the time taken does not tell which ids exist.
TEST_P(StartTest, UnknownIdTakesTheTimeOfAKnownOne)
{
    AddMember("kim", "pw", ulUser);
    AddMember("park", "old1", ulUser, "박", /*hashed=*/false);
    struct Case { const char* id; const char* password; };
    for (const Case c : {Case{"kim", "wrong"}, Case{"nobody", "wrong"}, Case{"park", "wrong"}}) {
        SCOPED_TRACE(c.id);
        const long before = PasswordVerifications();
        EXPECT_FALSE(CheckMember(c.id, c.password).found);
        EXPECT_EQ(PasswordVerifications() - before, 1);
    }
}

struct LevelCase {
    int level;
    QString caption;
    QSet<QString> hidden; // tool components hidden for the level
};

// The tool bar's buttons, every one of which the chief administrator sees.
const QStringList kToolButtons = {
    "ToolButton1",  "ToolButton17", "ToolButton18", "ToolButton20", "ToolButton11", "ToolButton44",
    "ToolButton34", "ToolButton39", "ToolButton6",  "ToolButton16", "ToolButton47", "ToolButton23",
    "ToolButton26", "ToolButton29", "ToolButton42", "ToolButton46", "ToolButton36", "ToolButton40",
    "ToolButton33", "ToolButton19", "ToolButton7",  "ToolButton2",  "ToolButton43", "ToolButton48",
    "ToolButton5",  "ToolButton41", "ToolButton37", "ToolButton10", "ToolButton30", "ToolButton32",
    "ToolButton24", "ToolButton14", "ToolButton3",  "ToolButton9",  "ToolButton12"};

const QSet<QString> kHiddenBelowChief = {"ToolButton10", "ToolButton30", "ToolButton27", "ToolButton31",
                                         "ToolButton6", "ToolButton37"};
const QSet<QString> kHiddenForUsers = kHiddenBelowChief + QSet<QString>{
    "ToolButton23", "ToolButton26", "ToolButton29", "ToolButton42", "ToolButton36", "ToolButton40",
    "ToolButton19", "ToolButton7",  "ToolButton2",  "ToolButton43", "ToolButton5",  "ToolButton41",
    "ToolButton25", "ToolButton35", "ToolButton4",  "ToolButton13"};

// The levels on the embedded database: the login itself runs on both engines in StartTest.
class LevelTest : public ShellFixture, public ::testing::WithParamInterface<LevelCase> {
protected:
    LevelTest() : ShellFixture(Engine::Sqlite) {}

    // Tool components (buttons and named separators) not hidden in the window.
    static QSet<QString> Shown(Tmain& m)
    {
        QSet<QString> shown;
        for (QWidget* w : m.findChildren<QWidget*>(QRegularExpression("^ToolButton\\d+$")))
            if (!w->isHidden())
                shown.insert(w->objectName());
        return shown;
    }
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

// The named separators of the tool bar's tabs.
const QStringList kToolSeparators = {"ToolButton8",  "ToolButton15", "ToolButton21", "ToolButton25",
                                     "ToolButton35", "ToolButton4",  "ToolButton13", "ToolButton27",
                                     "ToolButton31", "ToolButton28", "ToolButton22", "ToolButton38"};

TEST_P(LevelTest, ToolButtonsFollowTheLevel)
{
    const LevelCase c = GetParam();
    const QSet<QString> all = QSet<QString>(kToolButtons.begin(), kToolButtons.end())
        + QSet<QString>(kToolSeparators.begin(), kToolSeparators.end());
    WriteStandardIni();
    AddMember("u", "pw", c.level);
    auto m = StartAs("u", "pw");
    m->show();
    EXPECT_EQ(m->userbtn->Caption(), c.caption);
    const QSet<QString> shown = Shown(*m);
    const QSet<QString> expected = all - c.hidden;
    for (const QString& name : expected - shown)
        ADD_FAILURE() << name.toStdString() << " should be shown";
    for (const QString& name : shown - expected)
        ADD_FAILURE() << name.toStdString() << " should be hidden (or is no tool component)";
    m->close();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelTest,
    ::testing::Values(LevelCase{0, QStringLiteral("시스템 담당자"), {}},
                      LevelCase{1, QStringLiteral("일반 관리자"), kHiddenBelowChief},
                      LevelCase{2, QStringLiteral("일반 사용자"), kHiddenForUsers},
                      // An unknown level keeps the waiting caption and gains no rights.
                      LevelCase{3, QStringLiteral("권한 부여 대기"), kHiddenForUsers}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
        return "Level" + std::to_string(info.param.level);
    });

TEST_P(StartTest, AutoStartOpensTheMovementViewOnce)
{
    WriteStandardIni();
    SetIni("public", "stdck", "1");
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    ASSERT_TRUE(m->FAutoStart);
    m->FormActivate();
    QWidget* view = PlaceholderInstance("Tidn_view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("이동결의서 조회"));
    EXPECT_FALSE(m->isEnabled());
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PlaceholderInstance("Tidn_view"), nullptr);
    EXPECT_TRUE(m->isEnabled());
    m->FormActivate();
    EXPECT_EQ(PlaceholderInstance("Tidn_view"), nullptr) << "the auto start fires once";
    EXPECT_FALSE(m->FAutoStart);
}

TEST_P(StartTest, AutoStartWithoutTheIdnFolderDoesNothingAndIsSpent)
{
    WriteStandardIni();
    SetIni("public", "stdck", "1");
    SetIni("idn", "savedir", "N:\\missing\\");
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    m->FormActivate();
    EXPECT_EQ(PlaceholderInstance("Tidn_view"), nullptr);
    EXPECT_TRUE(m->isEnabled());
    EXPECT_FALSE(m->FAutoStart);
}

TEST_P(StartTest, ActivationClosesEverySharedQuery)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    for (Query* q : {&module->TempQuery, &module->FuncQuery}) {
        q->Close();
        q->Clear();
        q->AddLine("select count(*) as n from c_member");
        q->Open();
    }
    m->FormActivate();
    for (Query* q : {&module->TempQuery, &module->TempQuery2, &module->ExeQuery, &module->PrnQuery,
                     &module->FuncQuery})
        EXPECT_FALSE(q->Active());
}

TEST(ResolveHomeTest, OptionEnvironmentExecutableFolder)
{
    EXPECT_EQ(ResolveHome({"revozod", "--home", "/srv/rz"}, "/env", "/bin"), "/srv/rz/");
    EXPECT_EQ(ResolveHome({"revozod", "--home=/srv/x/"}, "/env", "/bin"), "/srv/x/");
    EXPECT_EQ(ResolveHome({"revozod"}, "/env/home", "/bin"), "/env/home/");
    EXPECT_EQ(ResolveHome({"revozod"}, "", "/opt/rz"), "/opt/rz/");
}

// A store action a killed client left unfinished is finished at the next start, before the login
// window, and one message says where its file is now.
TEST_P(StartTest, StoreActionLeftBehindIsFinishedBeforeTheLogin)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    const QString folder = DefaultStoreIntentFolder(AppDir(), db.dbDir);
    const QString scan = share.path() + "/card/scan.jpg";
    const QString stored = share.path() + "/card/31101/scan.jpg";
    QDir().mkpath(share.path() + "/card/31101");
    {
        QFile f(scan);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("scan");
    }
    SetStoreIntentPlace({folder, {}});
    {
        TIntentRecord record; // closed without removal: the client was killed after the move
        record.Begin({"card", "토지대장 등록"});
        TMoveSource source = MoveSourceOf(scan); // a scan no row names, as the unit tells it
        source.stored = 0;
        record.AddMove(scan, stored, source);
        ASSERT_TRUE(MoveFileNoReplace(scan, stored));
    }
    SetStoreIntentPlace({});

    auto m = StartAs("kim", "pw");
    const QStringList messages = dlg.calls.filter("Message:");
    ASSERT_EQ(messages.size(), 1) << dlg.calls.join("\n").toStdString();
    ASSERT_EQ(dlg.calls.filter("Login:").size(), 1);
    EXPECT_LT(dlg.calls.indexOf(messages.front()), dlg.calls.indexOf(dlg.calls.filter("Login:").front()));
    EXPECT_TRUE(messages.front().contains("토지대장 등록: 저장되지 않은 작업입니다")) << messages.front().toStdString();
    EXPECT_TRUE(messages.front().contains(scan)) << messages.front().toStdString();
    EXPECT_TRUE(QFileInfo::exists(scan));
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(m->FUserId, "kim");
    QDir(folder).removeRecursively();
    SetStoreIntentPlace({});
}

// Every kind of line a record holds is finished by the start against the folders the settings
// name for the record's kind (the share's drive read before the login maps it): a move the key
// says was committed is made, a failed attempt leaves its scan, a move out to the restore folder
// is undone. A line that climbs out of the store is named and not finished, and its record stays.
TEST_P(StartTest, RecordsAreFinishedOnlyBetweenTheKindsFolders)
{
    WriteStandardIni();
    SetIni("card", "redir", "N:\\re\\");
    SetIni("card", "opendir", "N:\\scan\\");
    AddMember("kim", "pw", ulUser);
    const QString folder = DefaultStoreIntentFolder(AppDir(), db.dbDir);
    const QString s = share.path() + "/";
    for (const char* d : {"card/31101", "re", "scan", "outside"})
        QDir().mkpath(s + d);
    const auto make = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    make(s + "scan/a.jpg", "A");
    make(s + "card/31101/a7.jpg", "Z"); // another client's file
    make(s + "card/old.jpg", "OLD");
    make(s + "outside/victim", "V");
    db.Exec("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) "
            "values ('31101', 111, '1', '', '', 0, '31101\\', 'a.jpg')");
    // The row of the face the uncommitted 복구 below took out: still there, naming its place.
    db.Exec("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) "
            "values ('31101', 111, '2', '', '', 0, '', 'old.jpg')");
    SetStoreIntentPlace({folder, {}});
    {
        // Registered and committed; killed before the scan was in the store.
        TIntentRecord record;
        record.Begin({"card", "토지대장 등록"});
        record.MoveFailed(record.AddMove(s + "scan/a.jpg", s + "card/31101/a7.jpg", 1));
        record.AddMove(s + "scan/a.jpg", s + "card/31101/a.jpg", 1);
        record.SetKey({"c_cardfile", {{"path", "31101\\"}, {"name", "a.jpg"}}});
    }
    {
        // Moved out to the restore folder, never committed; one line planted by someone else.
        TIntentRecord record;
        record.Begin({"card", "토지대장 복구"});
        record.AddMove(s + "card/old.jpg", s + "re/re_old.jpg", 3);
        ASSERT_TRUE(MoveFileNoReplace(s + "card/old.jpg", s + "re/re_old.jpg"));
        record.AddMove(s + "scan/gone.jpg", s + "card/2006/../../outside/victim", 1);
    }
    SetStoreIntentPlace({});

    auto m = StartAs("kim", "pw");
    const QStringList messages = dlg.calls.filter("Message:");
    ASSERT_EQ(messages.size(), 1) << dlg.calls.join("\n").toStdString();
    const QString text = messages.front();
    EXPECT_TRUE(text.contains("토지대장 등록: 저장된 작업입니다")) << text.toStdString();
    EXPECT_TRUE(text.contains("  " + s + "card/31101/a.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains("토지대장 복구: 저장되지 않은 작업입니다")) << text.toStdString();
    EXPECT_TRUE(text.contains("  " + s + "card/old.jpg")) << text.toStdString();
    EXPECT_TRUE(text.contains("  마치지 않았습니다: " + s + "scan/gone.jpg -> " + s + "card/2006/../../outside/victim"))
        << text.toStdString();
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    EXPECT_EQ(read(s + "card/31101/a.jpg"), "A");
    EXPECT_EQ(read(s + "scan/a.jpg"), "<none>");
    EXPECT_EQ(read(s + "card/31101/a7.jpg"), "Z");
    EXPECT_EQ(read(s + "card/old.jpg"), "OLD");
    EXPECT_EQ(read(s + "re/re_old.jpg"), "<none>");
    EXPECT_EQ(read(s + "outside/victim"), "V");
    EXPECT_EQ(read(s + "scan/gone.jpg"), "<none>");
    const QStringList left = QDir(folder).entryList({"*.intent"}, QDir::Files);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(read(folder + "/" + left.front()).contains("토지대장 복구"));
    EXPECT_EQ(m->FUserId, "kim");
    QDir(folder).removeRecursively();
}

RZ_INSTANTIATE_ENGINES(StartTest);

} // namespace
} // namespace rz::test
