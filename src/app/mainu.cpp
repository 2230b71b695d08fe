/*
 * Main window of the program: it builds its tool bar from a static table of tabs and buttons, and
 * while it is being constructed it opens the database, registers where store-action recovery finds
 * its folders, finishes interrupted store actions, logs the user in and loads the drive and folder
 * settings. The outcome is kept in flags (FDbConnected, FUserId, loggedIn_, the per-kind folder
 * flags). The first activation reads these flags and either closes the window or lets work start.
 * Tool buttons go through ToolButtonClick, which checks the button's condition against those flags
 * and opens work windows under the disable-and-reenable protocol. Closing deletes the exit files,
 * closes the database, cancels the program's own drive mapping and emits closed, which ends the
 * message loop.
 */
#include "app/mainu.h"

#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/module.h"
#include "core/settings.h"
#include "core/storeintent.h"
#include "core/workwindow.h"
#include "app/sharedrive.h"
#include "app/shellrules.h"
#include "app/startu.h"
#include "app/toolpictures.h"
#include "app/workwindows.h"
#include "common/gradroundbtn.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "platform/paths.h"

namespace rz {

namespace {

// The folders a kind's store actions move files between, as the settings name them now: the
// only places recovery finishes a record's moves in.
TStoreFolders KindStoreFolders(const IniFile& ini, const QString& section)
{
    // Only store sections have kind folders; any other section gets empty folders, so recovery has
    // no place to finish its moves for it.
    static const QStringList kinds{kKindCard, kKindIdn, kKindHz, kKindCk, kKindZi, kKindWd, kKindBb, kKindTjb};
    if (!kinds.contains(section))
        return {};
    // Recovery runs before the login maps the share's drive: its letter is read as the share.
    const QString drive = ShareDrives::DriveName(ReadNetDrive(ini));
    // The share stays empty when there is no drive name or the letter is already mapped; folders
    // are then used exactly as the settings write them.
    const QString share = drive.isEmpty() || DriveTable::instance().IsMapped(drive)
        ? QString()
        : ShareDrives::instance().ShareFolder(ReadServerDir(ini));
    // Folders beginning with the drive name (case ignored) lose that prefix, and the rest is
    // appended to the share folder. For drive "Z:", a folder "z:..." keeps everything after its
    // first two characters. Other folders only get NativePath.
    const auto native = [&drive, &share](const QString& folder) {
        if (!share.isEmpty() && folder.startsWith(drive, Qt::CaseInsensitive))
            return NativePath(share + QLatin1Char('/') + folder.mid(drive.size()));
        return NativePath(folder);
    };
    // Save folder first, then re folder, then the open folders; the roots callback below reads the
    // first one as `.store`.
    return {native(ReadSaveDir(ini, section)), native(ReadReDir(ini, section)), {native(ReadOpenDir(ini, section))}};
}

// Conditions of the tool buttons.
enum Condition { cNone, cDb, cCard, cIdn, cHz, cBb, cTjb, cCk, cZi, cWd };

// What a tool button does.
enum Action { aWindow, aAtlas, aMenu, aSupport, aAbout, aExit };

// One table row. FindTool and buildUi both treat a null caption as a separator, so a separator's
// action, window and condition are never used.
struct ToolDef {
    const char* component; // "" for a separator without a name of its own
    const char* caption;   // nullptr for a separator
    Action action;
    const char* window;    // class of aWindow
    Condition condition;
};

// One page of mainpage; the order of tools is the left-to-right order of the buttons.
struct TabDef {
    const char* caption;
    QList<ToolDef> tools;
};

// Separator rows keep a component name so that they get an object name and can be found and hidden
// by that name.
#define SEP(name) {name, nullptr, aWindow, nullptr, cNone}

// Built once, on first use. The component strings become the object names that ToolButtonClick,
// ToolComponent and the hidden-button lists look up.
const QList<TabDef>& ToolBarTabs()
{
    static const QList<TabDef> tabs = {
        {"조회/출력",
         {{"ToolButton1", "지적 통합 검색", aWindow, "Ttotal_view2", cNone},
          SEP("ToolButton8"),
          {"ToolButton17", "토지대장 검색", aWindow, "Tcard_view", cCard},
          SEP("ToolButton15"),
          {"ToolButton18", "이동결의서 검색", aWindow, "Tidn_view", cIdn},
          {"ToolButton20", "환지계획서 검색", aWindow, "Thz_view", cHz},
          {"ToolButton11", "비법인등록대장 검색", aWindow, "Tbb_view", cBb},
          {"ToolButton44", "특조법문서 검색", aWindow, "Ttjb_view", cTjb},
          SEP("ToolButton21"),
          {"ToolButton34", "측량결과도 검색", aWindow, "Tck_view", cCk},
          {"ToolButton39", "지적(임야)도 검색", aWindow, "Tzi_view", cZi},
          {"ToolButton6", "세부측량원도 검색", aWindow, "Twd_view", cWd}}},
        {"응용프로그램",
         {{"ToolButton16", "Revuvez®", aWindow, "TCADView", cNone},
          {"ToolButton47", "Revozod Atlas®", aAtlas, nullptr, cNone}}},
        {"문서 등록",
         {{"ToolButton23", "토지대장 등록", aWindow, "Tcard_insert", cCard},
          SEP("ToolButton25"),
          {"ToolButton26", "이동결의서 등록", aWindow, "Tidn_insert", cIdn},
          {"ToolButton29", "환지계획서 등록", aWindow, "Thz_insert", cHz},
          {"ToolButton42", "비법인등록대장 등록", aWindow, "Tbb_insert", cBb},
          {"ToolButton46", "특조법문서 등록", aWindow, "Ttjb_insert", cTjb},
          SEP("ToolButton35"),
          {"ToolButton36", "측량결과도 등록", aWindow, "Tck_insert", cCk},
          {"ToolButton40", "지적(임야)도 등록", aWindow, "Tzi_insert", cZi},
          {"ToolButton33", "세부측량원도 등록", aWindow, "Twd_insert", cWd}}},
        {"문서 수정",
         {{"ToolButton19", "토지대장 수정", aWindow, "Tcard_select", cCard},
          SEP("ToolButton4"),
          {"ToolButton7", "이동결의서 수정", aWindow, "Tidn_select", cIdn},
          {"ToolButton2", "환지계획서 수정", aWindow, "Thz_select", cHz},
          {"ToolButton43", "비법인등록대장 수정", aWindow, "Tbb_select", cBb},
          {"ToolButton48", "특조법문서 수정", aWindow, "Ttjb_select", cTjb},
          SEP("ToolButton13"),
          {"ToolButton5", "측량결과도 수정", aWindow, "Tck_select", cCk},
          {"ToolButton41", "지적(임야)도 수정", aWindow, "Tzi_select", cZi},
          {"ToolButton37", "세부측량원도 수정", aWindow, "Twd_select", cWd}}},
        {"분석/관리",
         {{"ToolButton10", "전산화 현황 집계", aWindow, "Tfcheck", cDb},
          SEP("ToolButton27"),
          {"ToolButton30", "종목/구분 관리", aMenu, nullptr, cNone},
          SEP("ToolButton31"),
          {"ToolButton32", "사용자 관리", aWindow, "Tmember", cDb},
          SEP("ToolButton28"),
          {"ToolButton24", " 작업자 등록 현황", aWindow, "Tinslist", cDb}}},
        {"시스템",
         {{"ToolButton14", "환경설정", aWindow, "Tconfig", cNone},
          SEP("ToolButton22"),
          {"ToolButton3", "기술지원", aSupport, nullptr, cNone},
          {"ToolButton9", "시스템 정보", aAbout, nullptr, cNone},
          SEP("ToolButton38"),
          {"ToolButton12", "시스템 종료", aExit, nullptr, cNone}}},
    };
    // A reference to the function-local static: the pointers FindTool returns stay valid for the
    // life of the program.
    return tabs;
}

#undef SEP

// Linear search over every tab. Separators never match because their caption is null, and an
// unknown name returns nullptr, which ToolButtonClick ignores.
const ToolDef* FindTool(const QString& component)
{
    for (const TabDef& t : ToolBarTabs())
        for (const ToolDef& d : t.tools)
            if (d.caption && component == QLatin1String(d.component))
                return &d;
    return nullptr;
}

} // namespace

Tmain::Tmain(const QString& appDir, Tstart* splash, QWidget* parent)
    : QMainWindow(parent), splash_(splash)
{
    setObjectName(QStringLiteral("main"));
    FAppDir = appDir;
    // Appends a separator so that later joins work; for example "C:\rz" becomes "C:\rz/" and the
    // ini path "C:\rz/revozod.ini". An empty dir stays empty, so the ini path is just
    // "revozod.ini".
    if (!FAppDir.isEmpty() && !FAppDir.endsWith(QLatin1Char('/')) && !FAppDir.endsWith(QLatin1Char('\\')))
        FAppDir += QLatin1Char('/');
    // The global is set before FormCreate, so code that runs during start-up can already reach the
    // main window.
    main = this;
    // The widgets must exist first: FormCreate writes Panel1Caption, and LoadSettings fills
    // todaymemo.
    buildUi();
    FormCreate();
}

Tmain::~Tmain()
{
    // closeEvent may already have cleared the global; it is reset only while it still points here.
    if (main == this)
        main = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Components

void Tmain::buildUi()
{
    // The design caption stays up unless FormCreate runs to its end, where kMainCaption replaces
    // it.
    setWindowTitle(kMainDesignCaption);
    suiForm1 = new QWidget(this);
    suiForm1->setObjectName(QStringLiteral("suiForm1"));
    setCentralWidget(suiForm1);
    auto* lay = new QVBoxLayout(suiForm1);

    mainpage = new QTabWidget(suiForm1);
    mainpage->setObjectName(QStringLiteral("mainpage"));
    for (const TabDef& tab : ToolBarTabs()) {
        auto* page = new QWidget(mainpage);
        auto* bar = new QHBoxLayout(page);
        bar->setContentsMargins(4, 4, 4, 4);
        bar->setSpacing(2);
        for (const ToolDef& d : tab.tools) {
            const QString name = QString::fromLatin1(d.component);
            if (!d.caption) {
                auto* sep = new QFrame(page);
                sep->setObjectName(name);
                sep->setFrameShape(QFrame::VLine);
                sep->setFrameShadow(QFrame::Sunken);
                bar->addWidget(sep);
                continue;
            }
            auto* b = new QToolButton(page);
            b->setObjectName(name);
            b->setText(QString::fromUtf8(d.caption));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setAutoRaise(true);
            b->setIcon(ToolButtonIcon(name));
            b->setIconSize(kToolPictureSize);
            b->setMinimumWidth(kToolPictureSize.width());
            // The menu button keeps its clicked signal; ToolButtonClick treats aMenu as a no-op,
            // so only the drop-down arrow does anything.
            if (d.action == aMenu) {
                PopupMenu3 = new QMenu(b);
                PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
                QAction* n5 = PopupMenu3->addAction(QStringLiteral("특조법문서 구분 관리"));
                n5->setObjectName(QStringLiteral("N5"));
                // Each handler runs inside Guard; its boolean result (used in login) shows whether
                // the call finished without throwing.
                connect(n5, &QAction::triggered, this, [this] { Guard([this] { N5Click(); }); });
                PopupMenu3->addSeparator();
                // Entries without an action.
                for (const char* entry : {"측량결과도 종목 관리", "지목 리스트 관리", "소관청 코드 관리",
                                          "이동결의서 구분 관리", "환지계획서 구분 관리", "토지대장 구분 관리"})
                    PopupMenu3->addAction(QString::fromUtf8(entry));
                b->setMenu(PopupMenu3);
                // MenuButtonPopup splits the button: the body emits clicked and the arrow opens
                // PopupMenu3.
                b->setPopupMode(QToolButton::MenuButtonPopup);
            }
            // The name is captured by value, so each button dispatches on its own object name
            // through the table.
            connect(b, &QToolButton::clicked, this,
                    [this, name] { Guard([this, name] { ToolButtonClick(name); }); });
            bar->addWidget(b);
        }
        // The stretch keeps the buttons packed to the left of each page.
        bar->addStretch(1);
        mainpage->addTab(page, QString::fromUtf8(tab.caption));
    }
    mainpage->setCurrentIndex(0);
    lay->addWidget(mainpage);

    todaymemo = new QPlainTextEdit(suiForm1);
    todaymemo->setObjectName(QStringLiteral("todaymemo"));
    // Read-only: only ShowSystemStatus writes it, through addMemoLine.
    todaymemo->setReadOnly(true);
    todaymemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = todaymemo->palette();
    pal.setColor(QPalette::Base, Qt::white);
    todaymemo->setPalette(pal);
    todaymemo->setFont(QFont(QStringLiteral("맑은 고딕"), 10));
    lay->addWidget(todaymemo, 1);

    Panel1 = new QWidget(suiForm1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(4, 2, 4, 2);
    Panel1Caption = new QLabel(Panel1);
    bottom->addWidget(Panel1Caption, 1);
    userbtn = new TGradRoundBtn(Panel1);
    userbtn->setObjectName(QStringLiteral("userbtn"));
    userbtn->setFixedSize(118, 30);
    userbtn->SetCaption(kUserWaiting);
    userbtn->SetShadowLineColor(Qt::black);
    QFont bf(QStringLiteral("맑은 고딕"));
    bf.setPixelSize(12);
    userbtn->setFont(bf);
    connect(userbtn, &TGradRoundBtn::clicked, this, [this] { Guard([this] { userbtnClick(); }); });
    bottom->addWidget(userbtn);
    lay->addWidget(Panel1);

    auto* help = new QShortcut(QKeySequence(Qt::Key_F12), this);
    connect(help, &QShortcut::activated, this, [this] { FormKeyDown(Qt::Key_F12); });
}

QWidget* Tmain::ToolComponent(const QString& component) const
{
    // findChild searches recursively by object name, so separator frames can be found and hidden
    // as well as buttons.
    return mainpage->findChild<QWidget*>(component);
}

int Tmain::FrameWidth() { return suiForm1->width(); }
int Tmain::FrameHeight() { return suiForm1->height(); }

// ---------------------------------------------------------------------------------------------
// Start-up and login

void Tmain::splashText(const QString& text)
{
    // The splash may be null, so progress text is optional.
    if (splash_)
        splash_->SetProgress(text);
}

void Tmain::FormCreate()
{
    // The whole start runs in one Guard: a throw (for example from the Tools folder step) skips
    // every later step, including closing the splash and setting the final caption.
    Guard([this] {
        splashText(QStringLiteral("시스템을 시작하는 중..."));
        FDriveConnected = false;
        // The flags are cleared here and set again only by ReadFolderFlags; if the database fails
        // they stay false, and conditionMet blocks every kind's buttons.
        FCardDirOk = FIdnDirOk = FHzDirOk = FCkDirOk = FZiDirOk = FBbDirOk = FWdDirOk = FTjbDirOk = false;
        FIniPath = FAppDir + QStringLiteral("revozod.ini");
        const IniFile ini(FIniPath);
        const QString dbDir = ReadDbDir(ini);
        splashText(QStringLiteral("데이터베이스 서버와 연결 중..."));
        // An open connection is closed before the new open, so each start connects afresh with the
        // current settings.
        if (module->QuorDB.Connected())
            module->QuorDB.Close();
        try {
            module->QuorDB.Open(dbDir, ReadDbPassword(ini));
        } catch (...) {
            // No login, no settings; the first activation ends the program.
            FDbConnected = false;
            // The splash is not closed on this path; FormActivate sees FDbConnected false first,
            // because FUserId was never set.
            return;
        }
        FDbConnected = true;
        // Read before login; FormActivate uses it once, to open ToolButton18's window.
        FAutoStart = ReadStdck(ini);
        // Store actions a crash left unfinished are finished before anyone logs in.
        const QString iniPath = FIniPath;
        SetStoreIntentPlace({DefaultStoreIntentFolder(FAppDir, dbDir),
                             [iniPath](const QString& section) { return KindStoreFolders(IniFile::Once(iniPath), section); },
                             RegisteredStoreRows,
                             [iniPath](const QStringList& sections) {
                                 const IniFile ini = IniFile::Once(iniPath);
                                 QHash<QString, QString> roots;
                                 for (const QString& section : sections)
                                     roots.insert(section, KindStoreFolders(ini, section).store);
                                 return roots;
                             }});
        // A separate Guard: a failing recovery is reported, but login still runs.
        Guard([] {
            const QString finished = RecoverStoreActions(module->QuorDB);
            if (!finished.isEmpty())
                dialogs().Message(finished);
        });
        login();

        splashText(QStringLiteral("시스템 시작"));
        if (splash_)
            splash_->close();

        const QString tools = NativePath(FAppDir + QStringLiteral("Tools\\"));
        // Creating the Tools folder can throw; the outer Guard then stops the start with the
        // splash still open.
        if (!QDir(tools).exists() && !QDir().mkdir(tools))
            throw Error(QStringLiteral("Unable to create directory ") + tools);

        Panel1Caption->setText(QStringLiteral(" 새별군청 지적 통합 관리 시스템 Revozod® VK  Copyright © ")
                               + QString::number(Now().date().year()));
        setWindowTitle(kMainCaption);
    });
}

// Leaves one of three outcomes: kUserIdCancel on cancel, kUserIdUnknown on a failed or throwing
// member check, or a member with loggedIn_ set and settings loaded.
void Tmain::login()
{
    const QString lastId = ReadSystemId(IniFile(FIniPath));
    splashText(QStringLiteral("사용자 권한 확인..."));
    const LoginResult answer = dialogs().Login(lastId);
    if (!answer.accepted) {
        FUserId = kUserIdCancel;
        return;
    }
    // An id the settings file cannot take (a read-only file) is shown in the error box and
    // does not decide the login. Between the dialog and the decision of the member check
    // nobody is logged in: a failing member query ends the start as a failed login does.
    Guard([&] {
        IniFile ini(FIniPath);
        WriteSystemId(ini, answer.id);
    });
    MemberCheck member;
    // ok is false when CheckMember threw; that counts the same as an unknown member.
    const bool ok = Guard([&] { member = CheckMember(answer.id, answer.password); });
    if (!ok || !member.found) {
        FUserId = kUserIdUnknown;
        return;
    }
    FUserId = member.id;
    FUserLevel = member.level;
    FMemberCode = member.code;
    // Set before LoadSettings; if LoadSettings throws, the user stays logged in, but the rest of
    // FormCreate is skipped by the outer Guard.
    loggedIn_ = true;
    LoadSettings();
}

void Tmain::FormShow()
{
    // showEvent comes on every show; the button caption and the hidden buttons are set up only
    // once.
    if (shown_)
        return;
    shown_ = true;
    // Only the admin and user levels pick an image; any other level keeps the button's default
    // image.
    if (FUserLevel == ulAdmin || FUserLevel == ulUser)
        userbtn->SetImageIndex(FUserLevel);
    userbtn->SetCaption(UserButtonCaption(FUserLevel));
    for (const QString& name : HiddenToolButtons(FUserLevel))
        if (QWidget* w = ToolComponent(name))
            w->hide();
}

void Tmain::FormActivate()
{
    // Message boxes and close() can trigger a new activation; activating_ blocks re-entry, and
    // ending_ stops every check once the end has been decided.
    if (activating_ || ending_)
        return;
    activating_ = true;
    // Clears activating_ on every return path.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{activating_};

    // The order matters: a failed database leaves FUserId unset, so this check must come before
    // the user checks.
    if (!FDbConnected) {
        ending_ = true;
        dialogs().Message(kMsgNoDatabase);
        // close() runs closeEvent, which emits closed; main.cpp's queued connection then quits the
        // loop.
        close();
        return;
    }
    if (FUserId == kUserIdUnknown) {
        ending_ = true;
        dialogs().Message(kMsgNoUser);
        close();
        return;
    }
    if (FUserId == kUserIdCancel) {
        ending_ = true;
        close();
        return;
    }
    // Covers any start that did not reach the end of login, although FUserId is neither the
    // unknown nor the cancel value.
    if (!loggedIn_) {
        // The start ended before the member check decided: nobody may work here.
        ending_ = true;
        dialogs().Message(kMsgNoUser);
        close();
        return;
    }
    // Runs on every activation, including the one after a work window re-enables the main window.
    Guard([] { module->CloseAll(); });
    if (FAutoStart) {
        // Cleared first, so the automatic window opens only once, even if opening it throws.
        FAutoStart = false;
        Guard([this] { ToolButton18Click(); });
    } else {
        todaymemo->setFocus(Qt::OtherFocusReason);
    }
}

void Tmain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    Guard([this] { FormShow(); });
}

void Tmain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Reacts only to gaining activation while enabled; while a work window is open the main window
    // is disabled, so nothing runs.
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || !isEnabled())
        return;
    // The activation steps may show a modal box. A box that runs its own loop inside Qt's
    // activation handling is mapped but never painted on X11 (a solid black box), so the
    // steps run once that handling has returned; they check the window state again then.
    if (activationQueued_)
        return;
    // At most one queued run at a time; further activations before it runs are dropped.
    activationQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            activationQueued_ = false;
            // The state may have changed before the queued call runs, so it is checked again.
            if (isActiveWindow() && isEnabled())
                FormActivate();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Drive, folder flags, status memo

void Tmain::LoadSettings()
{
    const IniFile ini(FIniPath);
    const QString serverDir = ReadServerDir(ini);
    // A throw here leaves the drive, the folder flags and the memo untouched.
    ReadMainSettings(*this); // FNetDrive and the zoom steps (a bad zoom key stops here)

    // A connected drive is kept as it is; the drive step runs only while FDriveConnected is false,
    // for example at login or after the settings window asks for a re-read.
    if (!FDriveConnected) {
        ShareDrives& drives = ShareDrives::instance();
        // The letter still holds this program's earlier mapping (the settings window changed
        // the drive or the share): cancel it. Mappings made by others stay.
        if (DriveTable::instance().IsMapped(FNetDrive))
            drives.CancelOwn(FNetDrive);
        // The drive name ":?" (written by hand) turns the drive step off: no mapping, no
        // folder flags, no memo. The default "?:" is no drive name: its mapping fails below,
        // and the flags and the memo still follow.
        if (FNetDrive == QLatin1String(":?"))
            return;
        ShareRequest request;
        request.drive = FNetDrive;
        request.serverDir = serverDir;
        request.user = ReadShareUser(ini);
        request.password = ReadSharePassword(ini);
        // A failed mapping leaves the flag false, so the next LoadSettings tries again.
        FDriveConnected = drives.Connect(request);
    }
    // The folder flags are read after the drive step, so folders on the share are checked only
    // once it has been mapped.
    ReadFolderFlags(*this);
    ShowSystemStatus();
}

void Tmain::ShowSystemStatus()
{
    todaymemo->clear();
    // The count is reset so that the first new line is not preceded by an empty block.
    memoLines_ = 0;
    BuildSystemStatus(*this, [this](const QString& line) { addMemoLine(line); });
}

void Tmain::addMemoLine(const QString& line)
{
    // One memo line per call, empty lines included.
    QTextCursor c(todaymemo->document());
    // Lines "a", "" and "b" give the text "a\n\nb": a block is inserted before every line except
    // the first, so empty lines survive.
    c.movePosition(QTextCursor::End);
    if (memoLines_ > 0)
        c.insertBlock();
    c.insertText(line);
    ++memoLines_;
}

QStringList Tmain::StatusLines() const
{
    // Needed because splitting an empty text would give one empty string instead of no lines.
    if (memoLines_ == 0)
        return {};
    return todaymemo->toPlainText().split(QLatin1Char('\n'));
}

void Tmain::userbtnClick()
{
    ShowSystemStatus();
}

// ---------------------------------------------------------------------------------------------
// Tool bar and window protocol

bool Tmain::conditionMet(int condition) const
{
    // Every kind needs both the database and its own folder flag; a value outside the enum gives
    // false.
    switch (condition) {
    case cNone: return true;
    case cDb: return FDbConnected;
    case cCard: return FDbConnected && FCardDirOk;
    case cIdn: return FDbConnected && FIdnDirOk;
    case cHz: return FDbConnected && FHzDirOk;
    case cBb: return FDbConnected && FBbDirOk;
    case cTjb: return FDbConnected && FTjbDirOk;
    case cCk: return FDbConnected && FCkDirOk;
    case cZi: return FDbConnected && FZiDirOk;
    case cWd: return FDbConnected && FWdDirOk;
    }
    return false;
}

void Tmain::openWindow(const QString& className)
{
    // Disabled before creation so that nothing else can start while the window is being built.
    setEnabled(false);
    QWidget* w = nullptr;
    // CreateWorkWindow may return null or throw; either way w stays null.
    Guard([&] { w = CreateWorkWindow(className); });
    if (!w) {
        // Nothing to close later: the main window must not stay disabled.
        setEnabled(true);
        return;
    }
    // From here the work window's close re-enables the main window.
    OpenWorkWindow(w);
}

void Tmain::ToolButtonClick(const QString& component)
{
    const ToolDef* d = FindTool(component);
    // Separators, unknown names and unmet conditions all end silently.
    if (!d || !conditionMet(d->condition))
        return;
    switch (d->action) {
    case aWindow:
        openWindow(QString::fromLatin1(d->window));
        break;
    case aAtlas:
        // The program path is relative to the application folder.
        launcher().StartProgram(FAppDir + QStringLiteral("Lib\\RevozodAtlas.exe"), {});
        break;
    case aMenu:
        break; // the drop-down arrow opens PopupMenu3
    case aSupport:
        launcher().OpenUrl(kSupportUrl);
        break;
    case aAbout: {
        setEnabled(false);
        // The about window reuses Tstart and the global start, which main.cpp closes on exit if it
        // is still set; the main window stays disabled meanwhile.
        auto* about = new Tstart();
        start = about;
        about->show();
        break;
    }
    case aExit:
        close();
        break;
    }
}

void Tmain::N5Click()
{
    // Without a database the menu entry does nothing.
    if (FDbConnected)
        openWindow(QStringLiteral("Ttjb_kind"));
}

void Tmain::FormKeyDown(int key)
{
    if (key == Qt::Key_F12)
        OpenHelp(QString());
}

// ---------------------------------------------------------------------------------------------
// Closing

void Tmain::cleanUp()
{
    // closeEvent may arrive more than once; the cleanup steps run only the first time.
    if (cleaned_)
        return;
    cleaned_ = true;
    // Each exit file is deleted only if it exists.
    for (const QString& f : ExitFiles(FAppDir))
        if (FileExists(f))
            DeleteFileAt(f);
    // Guarded, so a failing close still lets the drive step run; module may be null by then.
    Guard([] {
        if (module && module->QuorDB.Connected())
            module->QuorDB.Close();
    });
    // Only the mapping this program made is cancelled.
    if (!FNetDrive.isEmpty() && DriveTable::instance().IsMapped(FNetDrive))
        ShareDrives::instance().CancelOwn(FNetDrive);
}

void Tmain::closeEvent(QCloseEvent* e)
{
    // Closing is never refused: cleanup runs and the event is accepted.
    cleanUp(); // FormCloseQuery: never refuses
    e->accept();
    if (main == this)
        main = nullptr;
    // main.cpp connects this to quit with a queued connection, so the loop ends after this handler
    // returns.
    emit closed();
}

} // namespace rz
