/*
 * Settings window with tabbed pages of group boxes, each holding its controls and an "적용" button.
 * The constructor registers each group's write-to-INI action in apply_ under the group's name, and
 * Apply(name) runs it. Nothing is stored until that button is pressed. FormCreate fills the
 * controls from the INI file named by main at construction. Closing makes the main window reload
 * its settings. A drive change also rewrites the share folder and ck storage folder and releases
 * the old drive letter.
 */
#include "app/configu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/settings.h"
#include "app/mainu.h"
#include "app/sharedrive.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace rz {

QWidget* config = nullptr;

namespace {

const QString kFolderTitle = QStringLiteral("디렉토리를 선택하세요...");
const QString kExeFilter = QStringLiteral("Execution File (*.exe)|*.exe");
const QString kPictureFilter =
    QStringLiteral("All (*.bmp;*.jpg;*.jpeg;*.gif;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png");

// Keys typed into the drive list are discarded: only the list picks.
class DiscardKeys : public QObject {
public:
    using QObject::QObject;
    // Only keys that produce text are consumed. Arrow and other navigation keys, whose text is
    // empty, still reach the combo box.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (!k->text().isEmpty())
                return true;
        }
        return QObject::eventFilter(o, e);
    }
};

// Without a main window the path is empty.
QString IniPath() { return main ? main->FIniPath : QString(); }

} // namespace

// The stored value is the selected index (see the scale apply), so inserting or reordering items
// changes what stored settings mean.
QStringList Tconfig::CardScaleItems()
{
    return {"20%", "25%", "40%", "45%", "50%", "60%", "75%", "80%", "100%", "200%", "300%",
            "400%", "800%", "1600%", "2000%"};
}

QStringList Tconfig::ScaleItems()
{
    return {"5%", "10%", "15%", "20%", "25%", "50%", "60%", "75%", "80%", "100%", "200%",
            "300%", "400%", "800%", "1600%", "2000%"};
}

Tconfig::Tconfig(QWidget** slot) : TWorkWindow(slot)
{
    setObjectName(QStringLiteral("Tconfig"));
    setWindowTitle(QStringLiteral("환경설정"));
    helpTopic = QStringLiteral("2_3_h.htm");

    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("주의 : 모든 설정은 '적용' 버튼을 눌러야만 설정이 완료됩니다."), this));
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(PageControl, 1);
    CloseButton = new QPushButton(QStringLiteral("닫기"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, [this] { Guard([this] { CloseClick(); }); });
    root->addWidget(CloseButton, 0, Qt::AlignRight);

    QVBoxLayout* page = nullptr;
    // Sets page, which the group and checkGroup helpers add to. Each page's groups must be created
    // after its newPage call.
    auto newPage = [&](const QString& caption) {
        auto* w = new QWidget(PageControl);
        page = new QVBoxLayout(w);
        PageControl->addTab(w, caption);
    };
    // A group box holding the given controls and its "적용" button.
    auto group = [&](const QString& caption, const QList<QWidget*>& controls, const QString& name,
                     std::function<void()> apply) {
        auto* box = new QGroupBox(caption);
        auto* lay = new QHBoxLayout(box);
        for (QWidget* c : controls)
            lay->addWidget(c);
        auto* b = new QPushButton(QStringLiteral("적용"), box);
        b->setObjectName(QStringLiteral("apply_") + name);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // the same size in every group
        lay->addWidget(b);
        apply_.insert(name, std::move(apply));
        // name is captured by value, since the click can come long after the constructor has
        // returned.
        connect(b, &QPushButton::clicked, this, [this, name] { Guard([this, name] { Apply(name); }); });
        page->addWidget(box);
        return box;
    };
    auto check = [&](const QString& name, const QString& caption) {
        auto* c = new QCheckBox(caption);
        c->setObjectName(name);
        return c;
    };
    auto edit = [&](const QString& name, bool readOnly = false) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setReadOnly(readOnly);
        return e;
    };
    auto button = [&](const QString& name, const QString& caption, std::function<void()> fn) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [fn] { Guard(fn); });
        return b;
    };
    // Opens the INI file anew on every write, so each apply writes straight to the file.
    auto write = [](const QString& section, const QString& key, const QString& value) {
        IniFile ini(IniPath());
        ini.WriteString(section, key, value);
    };
    // A group of one check box, written "1" or "0".
    auto checkGroup = [&](const QString& caption, const QString& name, const QString& text,
                          const QString& section, const QString& key) {
        QCheckBox* box = check(name, text);
        // Captures the box pointer, section and key by value, because the action runs after the
        // constructor's locals are gone.
        group(caption, {box}, name, [=] {
            IniFile ini(IniPath());
            ini.WriteFlag(section, key, box->isChecked());
        });
        return box;
    };
    // A folder group: edit, "폴더변경", "적용".
    auto folderGroup = [&](const QString& caption, QLineEdit* e, const QString& section, const QString& key) {
        QPushButton* pick = button(QStringLiteral("pick_") + e->objectName(), QStringLiteral("폴더변경"),
                                   [this, e] { PickFolder(e); });
        // Copies e, section, key and the write helper into the action, so none of the
        // constructor's references are used later.
        group(caption, {e, pick}, e->objectName(), [=, this] { write(section, key, e->text()); });
    };

    // 기본 설정
    newPage(QStringLiteral("기본 설정"));
    ScaleCombo = new QComboBox;
    ScaleCombo->setObjectName(QStringLiteral("ScaleCombo"));
    ScaleCombo->addItems(CardScaleItems());
    ScaleCombo1 = new QComboBox;
    ScaleCombo1->setObjectName(QStringLiteral("ScaleCombo1"));
    ScaleCombo1->addItems(ScaleItems());
    idnscale = new QComboBox;
    idnscale->setObjectName(QStringLiteral("idnscale"));
    idnscale->addItems(ScaleItems());
    group(QStringLiteral("뷰어 기본 스케일"),
          {new QLabel(QStringLiteral("토지대장")), ScaleCombo, new QLabel(QStringLiteral("측량결과도")),
           ScaleCombo1, new QLabel(QStringLiteral("이동결의서")), idnscale},
          QStringLiteral("ScaleCombo"), [this] {
              IniFile ini(IniPath());
              // Indexes rather than texts are stored, which is why the item lists must keep their
              // order.
              ini.WriteString("viewer", "cardscale", QString::number(ScaleCombo->currentIndex()));
              ini.WriteString("viewer", "ckscale", QString::number(ScaleCombo1->currentIndex()));
              ini.WriteString("viewer", "idnscale", QString::number(idnscale->currentIndex()));
          });
    memock = checkGroup(QStringLiteral("바탕화면 설정"), "memock", QStringLiteral(" 바탕화면 현황 출력"),
                        "public", "memock");
    ckview = checkGroup(QStringLiteral("등록/수정시 이미지 미리보기 설정"), "ckview",
                        QStringLiteral(" 측량결과도 미리보기"), "ck", "view");
    stdck = checkGroup(QStringLiteral("시작 설정"), "stdck", QStringLiteral(" 프로그램 시작시 통합검색 자동 시작"),
                       "public", "stdck");
    page->addStretch(1);

    // 출력 설정
    newPage(QStringLiteral("출력 설정"));
    ckcolor = checkGroup(QStringLiteral("흑백 / 컬러 출력 설정"), "ckcolor", QStringLiteral(" 문서 및 도면 컬러 출력"),
                         "print", "color");
    cksize = checkGroup(QStringLiteral("도면 출력 설정"), "cksize", QStringLiteral(" 도면 용지 크기에 맞춤"),
                        "print", "psize");
    prnq = edit("prnq");
    group(QStringLiteral("프린터 기본 품질"), {prnq}, "prnq", [=, this] { write("print", "prnqrt", prnq->text()); });
    prntxt = edit("prntxt");
    labelck = check("labelck", QStringLiteral(" 라벨출력"));
    frameck = check("frameck", QStringLiteral(" 프레임출력"));
    group(QStringLiteral("발급 용지 설정"), {prntxt, labelck, frameck}, "prntxt", [=, this] {
        IniFile ini(IniPath());
        ini.WriteString("card", "prtlabel", prntxt->text());
        ini.WriteFlag("card", "labelck", labelck->isChecked());
        ini.WriteFlag("card", "frame", frameck->isChecked());
    });
    page->addStretch(1);

    // 토지대장
    newPage(QStringLiteral("토지대장"));
    cardsave = edit("cardsave");
    folderGroup(QStringLiteral("토지대장 저장 폴더"), cardsave, "card", "savedir");
    cardre = edit("cardre");
    folderGroup(QStringLiteral("토지대장 복구 폴더"), cardre, "card", "redir");
    marker = edit("marker");
    group(QStringLiteral("마커 이미지"),
          {marker, button("pick_marker", QStringLiteral("불러오기"), [this] { PickMarker(); })},
          "marker", [=, this] { write("viewer", "marker", marker->text()); });
    page->addStretch(1);

    // 이동결의서, 환지계획서, 측량결과도: a storage folder and a read-only restore folder each.
    const struct {
        const char* title;
        const char* kind;
        QLineEdit** save;
        QLineEdit** re;
    } kindPages[] = {{"이동결의서", "idn", &idnsave, &idnre},
                     {"환지계획서", "hz", &hzsave, &hzre},
                     {"측량결과도", "ck", &cksave, &ckre}};
    for (const auto& k : kindPages) {
        const QString title = QString::fromUtf8(k.title);
        const QString kind = QString::fromLatin1(k.kind);
        newPage(title);
        *k.save = edit(kind + QStringLiteral("save"));
        folderGroup(title + QStringLiteral(" 저장 폴더"), *k.save, kind, "savedir");
        *k.re = edit(kind + QStringLiteral("re"), true);
        folderGroup(title + QStringLiteral(" 복구 폴더"), *k.re, kind, "redir");
        page->addStretch(1);
    }

    // 프로그램연동
    newPage(QStringLiteral("프로그램연동"));
    cadpath = edit("cadpath", true);
    group(QStringLiteral("Auto CAD 실행 파일 연결"),
          {cadpath, button("pick_cadpath", QStringLiteral("파일선택"), [this] { PickProgram(cadpath); })},
          "cadpath", [=, this] { write("public", "cadurl", cadpath->text()); });
    vppath = edit("vppath", true);
    group(QStringLiteral("VP Studio 실행 파일 연결"),
          {vppath, button("pick_vppath", QStringLiteral("파일선택"), [this] { PickProgram(vppath); })},
          "vppath", [=, this] { write("public", "vpurl", vppath->text()); });
    page->addStretch(1);

    // 시스템
    newPage(QStringLiteral("시스템"));
    jusoset = edit("jusoset");
    // The local code is limited to 5 characters.
    jusoset->setMaxLength(5);
    group(QStringLiteral("지역코드"), {jusoset}, "jusoset", [=, this] { write("public", "local_code", jusoset->text()); });
    filedrive = new QComboBox;
    filedrive->setObjectName(QStringLiteral("filedrive"));
    filedrive->setEditable(true);
    filedrive->setInsertPolicy(QComboBox::NoInsert);
    filedrive->lineEdit()->setReadOnly(true);
    // Offers the letters H: to Z:.
    for (char c = 'H'; c <= 'Z'; ++c)
        filedrive->addItem(QString(QChar(c)) + QLatin1Char(':'));
    // Filtering both the combo and its line edit blocks typing in either. The filter is parented
    // to the combo, so it is deleted with it.
    auto* discard = new DiscardKeys(filedrive);
    filedrive->installEventFilter(discard);
    filedrive->lineEdit()->installEventFilter(discard);
    group(QStringLiteral("지적문서전산파일 네트워크 드라이브"), {filedrive}, "filedrive", [this] { ApplyDrive(); });
    filefolder = edit("filefolder");
    // Its "적용" has no action: the share is written together with a drive change.
    group(QStringLiteral("지적문서전산파일 네트워크 폴더"), {filefolder}, "filefolder", [] {});
    page->addStretch(1);

    PageControl->setCurrentIndex(0);
    resize(640, 420);
    // Loads the stored values, so the window opens showing the current settings.
    FormCreate();
}

void Tconfig::FormCreate()
{
    Guard([this] {
        const IniFile ini(IniPath());
        memock->setChecked(ReadMemockConfig(ini));
        ScaleCombo->setCurrentIndex(ReadCardScaleConfig(ini));
        ScaleCombo1->setCurrentIndex(ReadCkScaleConfig(ini));
        idnscale->setCurrentIndex(ReadIdnScaleConfig(ini));
        ckview->setChecked(ReadViewFlag(ini, kKindCk));
        stdck->setChecked(ReadStdck(ini));
        cadpath->setText(ReadCadUrl(ini));
        vppath->setText(ReadVpUrl(ini));
        prntxt->setText(ReadPrtLabelConfig(ini));
        labelck->setChecked(ReadLabelckConfig(ini));
        frameck->setChecked(ReadFrameConfig(ini));
        ckcolor->setChecked(ReadPrintColor(ini));
        cksize->setChecked(ReadPrintPsize(ini));
        prnq->setText(ReadPrnQrtConfig(ini));
        // The stored drive is shown even when it is none of the list's letters.
        const QString drive = ReadNetDrive(ini);
        // Only an exact match selects a list item.
        const int item = filedrive->findText(drive, Qt::MatchExactly);
        if (item >= 0)
            filedrive->setCurrentIndex(item);
        else
            filedrive->setEditText(drive);
        filefolder->setText(ReadServerDir(ini));
        cardsave->setText(ReadSaveDir(ini, kKindCard));
        cardre->setText(ReadReDir(ini, kKindCard));
        marker->setText(ReadMarkerConfig(ini));
        idnsave->setText(ReadSaveDir(ini, kKindIdn));
        idnre->setText(ReadReDir(ini, kKindIdn));
        hzsave->setText(ReadSaveDir(ini, kKindHz));
        hzre->setText(ReadReDir(ini, kKindHz));
        cksave->setText(ReadSaveDir(ini, kKindCk));
        ckre->setText(ReadReDir(ini, kKindCk));
        jusoset->setText(ReadLocalCode(ini));
    });
}

void Tconfig::Apply(const QString& group)
{
    // A name with no registered action does nothing.
    const auto it = apply_.constFind(group);
    if (it != apply_.constEnd())
        (*it)();
}

void Tconfig::PickFolder(QLineEdit* edit)
{
    // The browser starts at the top of the file system, not in the program's working folder.
    QString path = dialogs().PickFolder(kFolderTitle, QStringLiteral("/"));
    if (path.isEmpty())
        return;
    // A folder ends with its separator: a backslash for a Windows-form path, a slash for a
    // native one (the folder browser answers with native paths), never a mix of both.
    if (!path.endsWith(QLatin1Char('\\')) && !path.endsWith(QLatin1Char('/')))
        path += path.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
    // For example, "/home/x" becomes "/home/x/" and "C:\data" becomes "C:\data\".
    edit->setText(path);
}

void Tconfig::PickProgram(QLineEdit* edit)
{
    // An empty answer leaves the field unchanged.
    const QString path = dialogs().OpenFile(QString(), QString(), kExeFilter);
    if (!path.isEmpty())
        edit->setText(path);
}

void Tconfig::PickMarker()
{
    const QString path = dialogs().OpenFile(QString(), QString(), kPictureFilter);
    if (!path.isEmpty())
        marker->setText(path);
}

void Tconfig::ApplyDrive()
{
    IniFile ini(IniPath());
    // currentText() also covers a stored letter that is not in the list, since FormCreate put it
    // into the edit text.
    const QString drive = filedrive->currentText();
    if (ReadNetDrive(ini) == drive)
        return; // the stored drive: nothing is written
    // The ck folder moves to the new letter when it names a drive ("H:\ck\" becomes
    // "N:\ck\"); a native folder names none and stays as it is (cutting its first two
    // characters would name a folder that does not exist).
    const QString ck = cksave->text();
    if (HasDrivePrefix(ck))
        cksave->setText(drive + ck.mid(2));
    // The share folder and the ck storage folder are written with the drive, whatever their state.
    ini.WriteString("public", "net_drive", drive);
    ini.WriteString("public", "server_dir", filefolder->text());
    ini.WriteString("ck", "savedir", cksave->text());
    if (main) {
        // The old letter is released only when this program mapped it.
        if (DriveTable::instance().IsMapped(main->FNetDrive))
            ShareDrives::instance().CancelOwn(main->FNetDrive);
        // The main window's connection flag is cleared after the INI file has been written.
        main->FDriveConnected = false;
    }
}

void Tconfig::CloseClick()
{
    // Reload happens only when main is a Tmain. The window closes either way.
    if (auto* m = dynamic_cast<Tmain*>(main))
        m->LoadSettings();
    close();
}

} // namespace rz
