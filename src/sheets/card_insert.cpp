/*
 * A land-register card entry window: the clerk browses a folder of .jpg scans, picks one to show
 * in the viewer, types its lot, classification, building name and face, and adds it as a row of
 * yjusogrid. 등록 hands every listed row to RegisterCardScans, which stores the files under FSaveDir
 * and runs module->ExeQuery. folder_ is the folder shown, FGridRow the grid row last selected, and
 * FAdding is set while a row is being appended. Data rows run from 1 to RowCount()-2, so a grid
 * with two or fewer rows lists nothing. File-list changes made by the window itself block signals,
 * and FileListBox1Click decides what is shown from the current selection.
 */
#include "sheets/card_insert.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/module.h"
#include "core/scansource.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"

namespace rz {

// Set to the window by its constructor; the base window is also given its address.
QWidget* card_insert = nullptr;

namespace {

// Column indexes of yjusogrid in header order; cCount is both the column count and the size of the
// widths array. cXcode and cGubun are later hidden with width 0 but still carry the values 등록
// reads.
enum Col { cTown, cVillage, cName1, cName2, cName3, cMain, cSub, cBuilding, cFace, cSource, cXcode, cGubun, cCount };

IniFile Settings()
{
    // The ini path comes from main when it exists; otherwise an empty path is used.
    return IniFile(main ? main->FIniPath : QString());
}

} // namespace

Tcard_insert::Tcard_insert(QWidget* parent) : TCardWindow(&card_insert, parent)
{
    card_insert = this;
    setObjectName(QStringLiteral("card_insert"));
    setWindowTitle(QStringLiteral("토지대장 등록"));
    helpTopic = QStringLiteral("3_5_h.htm");

    // ---- file browser ----
    auto* browser = new QGroupBox(QStringLiteral("파일 탐색기"), this);
    auto* bl = new QVBoxLayout(browser);
    DriveComboBox1 = new QComboBox(browser);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DirectoryLabel = new QLabel(browser);
    DirectoryLabel->setWordWrap(true);
    DirectoryListBox1 = new QListWidget(browser);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    FileListBox1 = new QListWidget(browser);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    pathname = new QLineEdit(browser);
    pathname->setObjectName(QStringLiteral("pathname"));
    pathname->setReadOnly(true);
    imgname = new QLineEdit(browser);
    imgname->setObjectName(QStringLiteral("imgname"));
    imgname->setReadOnly(true);
    bl->addWidget(DriveComboBox1);
    bl->addWidget(DirectoryLabel);
    bl->addWidget(DirectoryListBox1, 1);
    bl->addWidget(FileListBox1, 2);
    bl->addWidget(pathname);
    bl->addWidget(imgname);

    // ---- entry ----
    entry = new TCardEntryPanel(QStringLiteral("등록할 서류 추가"),
                                {"xjuso1", "xjuso2", "juso2", "juso3", "juso4", "juso5", "juso6", "juso7",
                                 QStringLiteral("최대 한글 50자리"), QStringLiteral("등록할 주소를 입력하십시오!")},
                                this);
    lot = entry->lot;
    xjuso1 = entry->town;
    xjuso2 = entry->village;
    juso2 = entry->level1;
    juso3 = entry->level2;
    juso4 = entry->level3;
    juso5 = entry->mainNo;
    juso6 = entry->subNo;
    juso7 = entry->building;
    FRckFront = entry->front;
    FRckBack = entry->back;
    suiButton4 = MakeCardButton(entry, "suiButton4", QStringLiteral("추가"));
    entry->grid->addWidget(suiButton4, 6, 2);
    KeyLot = lot;

    // ---- list ----
    auto* listPanel = new QGroupBox(QStringLiteral("추가된 서류"), this);
    auto* ll = new QVBoxLayout(listPanel);
    yjusogrid = new StringGrid(listPanel);
    yjusogrid->setObjectName(QStringLiteral("yjusogrid"));
    yjusogrid->SetColCount(cCount);
    yjusogrid->SetHeaders({QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분1"),
                           QStringLiteral("구분2"), QStringLiteral("구분3"), QStringLiteral("본번"),
                           QStringLiteral("부번"), QStringLiteral("집합건물"), QStringLiteral("면"),
                           QStringLiteral("파일경로"), QStringLiteral("xcode"), QStringLiteral("gubun")});
    // One width per Col entry, in the same order as the headers.
    const int widths[cCount] = {70, 70, 60, 40, 110, 40, 40, 200, 35, 171, 64, 64};
    for (int c = 0; c < cCount; ++c)
        yjusogrid->SetColWidth(c, widths[c]);
    yjusogrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    yjusogrid->ClearRows();
    suiButton2 = MakeCardButton(listPanel, "suiButton2", QStringLiteral("취소"));
    auto* legend = new QLabel(
        QStringLiteral("F1:본번증가  F2:부번증가  F3:부번삭제  F7:뷰어확대  F8:뷰어축소"), listPanel);
    auto* lh = new QHBoxLayout;
    lh->addWidget(legend, 1);
    lh->addWidget(suiButton2);
    ll->addWidget(yjusogrid, 1);
    ll->addLayout(lh);

    // ---- actions ----
    suiButton18 = MakeCardButton(this, "suiButton18", QStringLiteral("등록"));
    suiButton26 = MakeCardButton(this, "suiButton26", QStringLiteral("신규"), QStringLiteral("새로 시작"));
    suiButton1 = MakeCardButton(this, "suiButton1", QStringLiteral("닫기"));
    QGroupBox* actions = ButtonPanel(this, QStringLiteral("실행"), {suiButton18, suiButton26, suiButton1});

    // ---- viewer ----
    ImgView = new TDocumentViewer(TViewerKind::CardInsert, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    KeyViewer = ImgView;
    QWidget* viewerPanel = BuildRegisterViewerPanel(ImgView, this);

    auto* left = new QVBoxLayout;
    left->addWidget(browser, 1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(entry);
    middle->addWidget(listPanel, 1);
    middle->addWidget(actions);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 2);
    top->addLayout(middle, 4);
    top->addWidget(viewerPanel, 5);
    resize(1400, 860);

    // ---- events ----
    connect(DriveComboBox1, &QComboBox::activated, this, [this](int i) {
        // Each drive item's data holds the folder to open, not the text shown.
        Guard([&] { FolderChosen(DriveComboBox1->itemData(i).toString()); });
    });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, [this](QListWidgetItem* it) {
        // Every folder item carries its absolute path in Qt::UserRole, and ".." carries the parent
        // folder.
        Guard([&] { FolderChosen(it->data(Qt::UserRole).toString()); });
    });
    // A pick by mouse or keyboard changes the current row (changes made by the window itself
    // are silent); a click on the scan already picked shows it again only when it is not shown.
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row -1 arrives when the list is cleared or nothing is current; it is ignored.
        if (row >= 0)
            Guard([this] { FileListBox1Click(); });
    });
    connect(FileListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        if (imgname->text() != it->text() || ImgView->IsEmpty())
            Guard([this] { FileListBox1Click(); });
    });
    MakeEnterMovesOn(juso7, suiButton4);
    OnClick(suiButton4, [this] { suiButton4Click(); });
    OnClick(suiButton2, [this] { suiButton2Click(); });
    OnClick(suiButton18, [this] { suiButton18Click(); });
    OnClick(suiButton26, [this] { suiButton26Click(); });
    OnClick(suiButton1, [this] { suiButton1Click(); });
    // The selected row is recorded for 취소 and for a click on the grid.
    yjusogrid->onSelectCell = [this](int c, int r, bool& ok) { yjusogridSelectCell(c, r, ok); };
    yjusogrid->onClick = [this] { Guard([this] { yjusogridClick(); }); };

    // Runs last, once every widget and connection it relies on exists.
    Guard([this] { FormCreate(); });
}

// ---- folder browser ------------------------------------------------------------------------

void Tcard_insert::SetFolder(const QString& folder)
{
    // Rebuilds the label, the subfolder list, the drive box and the file list for the folder. The
    // drive box is refilled on each call, so newly mapped letters appear.
    QDir dir(folder);
    folder_ = QDir::cleanPath(dir.absolutePath());
    DirectoryLabel->setText(folder_);

    DirectoryListBox1->clear();
    // A root folder has no ".." entry, because it has no parent to go to.
    if (!dir.isRoot()) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), DirectoryListBox1);
        up->setData(Qt::UserRole, QFileInfo(folder_).dir().absolutePath());
    }
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs) {
        auto* it = new QListWidgetItem(s, DirectoryListBox1);
        it->setData(Qt::UserRole, dir.absoluteFilePath(s));
    }

    // Drives: the root and every mapped drive letter.
    DriveComboBox1->clear();
    for (const QFileInfo& d : QDir::drives())
        DriveComboBox1->addItem(d.absoluteFilePath(), d.absoluteFilePath());
    for (char l = 'A'; l <= 'Z'; ++l) {
        const QString letter = QString(QLatin1Char(l)) + QLatin1Char(':');
        const QString mapped = DriveTable::instance().FolderOf(letter);
        if (!mapped.isEmpty())
            DriveComboBox1->addItem(letter.toLower() + QStringLiteral(" [") + mapped + QLatin1Char(']'),
                                    NativePath(mapped));
    }
    // The drive shown is the one the folder lies on (the longest drive folder holding it).
    int drive = 0;
    qsizetype best = -1;
    const QString here = QDir::cleanPath(folder_);
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = QDir::cleanPath(DriveComboBox1->itemData(i).toString());
        const bool under = root == QLatin1String("/") || here == root || here.startsWith(root + QLatin1Char('/'));
        if (under && root.size() > best) {
            best = root.size();
            drive = i;
        }
    }
    DriveComboBox1->setCurrentIndex(drive);
    // Silently makes the first scan current, if there is one.
    RefreshFiles(0);
    // The lists leave out a scan or folder whose name is not UTF-8 (named under another
    // encoding): the clerk is told which and why, rather than finding the folder short.
    const QString unlisted = UndecodableNamesText(
        folder_, [](const QString& name) { return name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive); }, true);
    if (!unlisted.isEmpty())
        dialogs().Message(unlisted);
}

// SetFolder leaves row 0 current, so the selection is dropped again and FileListBox1Click then
// empties pathname, imgname and the viewer.
void Tcard_insert::FolderChosen(const QString& folder)
{
    SetFolder(folder);
    SelectFileRow(-1);
    FileListBox1Click();
}

void Tcard_insert::RefreshFiles(int selectRow)
{
    QDir dir(folder_);
    QStringList files = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // Signals are blocked so that clear and addItems do not fire currentRowChanged, and with it
    // FileListBox1Click; the earlier blocking state is restored afterwards.
    const bool old = FileListBox1->blockSignals(true);
    FileListBox1->clear();
    FileListBox1->addItems(files);
    FileListBox1->blockSignals(old);
    // A row past the end becomes -1. With 3 files, selectRow 3 gives -1 and no scan is current.
    SelectFileRow(selectRow < files.size() ? selectRow : -1);
}

// Changes the current row without signals. Row -1 also clears the selection, which
// FileListBox1Click reads as "no scan picked".
void Tcard_insert::SelectFileRow(int row)
{
    const bool old = FileListBox1->blockSignals(true);
    FileListBox1->setCurrentRow(row);
    if (row < 0)
        FileListBox1->clearSelection();
    FileListBox1->blockSignals(old);
}

int Tcard_insert::FRckIndex() const
{
    return entry->FaceIndex();
}

void Tcard_insert::SetFRckIndex(int index)
{
    entry->SetFaceIndex(index);
}

// ---- opening --------------------------------------------------------------------------------

void Tcard_insert::FormCreate()
{
    const IniFile ini = Settings();
    // The folder to open and the store to save into are both read from the kKindCard entries.
    FOpenDir = ReadOpenDir(ini, kKindCard);
    FSaveDir = ReadSaveDir(ini, kKindCard);
    // Falls back to "c:\" when the saved folder no longer exists.
    SetFolder(NativePath(DirExists(FOpenDir) ? FOpenDir : QStringLiteral("c:\\")));
    yjusogrid->SetColWidth(cXcode, 0);
    yjusogrid->SetColWidth(cGubun, 0);
    // ResetCardInput goes on to ClearCardList, which rereads the file list and selects row 0.
    ResetCardInput();
    lot->FillTowns();
    entry->FillLevel1();
}

// Shows the scan already current, selects the town, and refills the classification lists from
// level 1 before focusing the town box.
void Tcard_insert::FormShow()
{
    FileListBox1Click();
    lot->SelectTown();
    juso2Change();
    xjuso1->setFocus();
}

void Tcard_insert::ResetCardInput()
{
    ImgView->FPanMode = true;
    FAdding = false;
    juso5->clear();
    juso6->clear();
    juso7->clear();
    ClearCardList();
}

// The face goes back to index 0, the viewer and grid are emptied, the first scan is reselected,
// and FGridRow returns to the first data row.
void Tcard_insert::ClearCardList()
{
    SetFRckIndex(0);
    ImgView->ClearImage();
    RefreshFiles(0);
    yjusogrid->ClearRows();
    FGridRow = 1;
}

// ---- picking a scan -------------------------------------------------------------------------

void Tcard_insert::LoadScan(const QString& file)
{
    // The viewer scale comes from main, or is 5 without it.
    ImgView->LoadImage(file, TWaitRule::Never, main ? main->FCardScale : 5);
}

void Tcard_insert::FileListBox1Click()
{
    const int row = FileListBox1->currentRow();
    // The current row can outlive a cleared selection (see SelectFileRow), so the scan counts as
    // picked only when its item is also selected.
    if (row < 0 || !FileListBox1->item(row) || !FileListBox1->item(row)->isSelected()) {
        // No scan picked (empty folder, or the last scan was added): nothing to show.
        pathname->clear();
        imgname->clear();
        ImgView->ClearImage();
        return;
    }
    // A separator is added only when missing, so pathname plus imgname always forms a full file
    // path.
    pathname->setText(folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/'));
    imgname->setText(FileListBox1->item(row)->text());
    // A scan that cannot be registered is not shown either: the viewer would read another file.
    // 추가 says why.
    const QString source = pathname->text() + imgname->text();
    // An empty refusal text means the source is accepted.
    if (ScanSourcesRefusedText({source}).isEmpty())
        LoadScan(source);
    else
        ImgView->ClearImage();
    FileListBox1->setFocus();
}

// ---- classification cascade -------------------------------------------------------------------

void Tcard_insert::juso2Change()
{
    entry->Level1Change();
}

void Tcard_insert::juso3Change()
{
    entry->Level2Change();
}

void Tcard_insert::juso4Change()
{
    entry->Level3Change();
}

// ---- list -------------------------------------------------------------------------------------

QStringList Tcard_insert::ListedSources() const
{
    QStringList sources;
    // Rows 1 to RowCount()-2 hold entries; with RowCount() 4, rows 1 and 2 are read.
    for (int r = 1; r <= yjusogrid->RowCount() - 2; ++r)
        sources << yjusogrid->Cell(cSource, r);
    return sources;
}

bool Tcard_insert::IsFileAlreadyAdded(const QString& file) const
{
    // Exact, case-sensitive string match against the listed sources.
    return ListedSources().contains(file);
}

void Tcard_insert::suiButton4Click()
{
    const QString source = pathname->text() + imgname->text();
    // The first argument is true only when a scan is picked. The check also sees the typed entry
    // and the sources already listed, so it can refuse a duplicate.
    const TCardCheck check = CheckCardAddition(!pathname->text().isEmpty() && !imgname->text().isEmpty(),
                                               entry->Entry(), source, ListedSources());
    if (!check.Ok()) {
        dialogs().Message(check.message);
        if (check.focus == TCardField::FileList)
            FileListBox1->setFocus();
        else
            entry->FocusField(check.focus);
        return;
    }
    // A sub-number of "0" is stored as empty.
    if (juso6->text() == QLatin1String("0"))
        juso6->clear();

    const QString town = lot->TownText();
    const QString village = lot->VillageText();
    const QString xcode = GetRidongCode(town, village);
    // A town text typed over the list that names no town leaves the village of another town
    // shown: such a pair has no village code and would be stored under "00000".
    if (xcode == QLatin1String("00000")) {
        dialogs().Message(lot->config().addressMessage);
        FocusAndSelect(lot->xjuso1);
        return;
    }
    const int code3 = entry->Gubun3Code();

    // While FAdding is set, yjusogridClick returns at once, so selecting the new row does not load
    // its scan or drop the file selection.
    FAdding = true;
    const int row = yjusogrid->AddRow({town, village, juso2->currentText(), juso3->currentText(),
                                       juso4->currentText(), juso5->text(), juso6->text(), juso7->text(),
                                       entry->FaceText(), source, xcode,
                                       QString::number(code3)});
    yjusogrid->SetRowColor(row, ListedRowColor());
    yjusogrid->SetRow(row);
    FGridRow = row;
    FAdding = false;

    // Moves on to the next scan. After the last one (for example current row 4 of 5 files, next 5)
    // the result is -1, and the viewer is cleared.
    const int next = FileListBox1->currentRow() + 1;
    SelectFileRow(next < FileListBox1->count() ? next : -1);
    FileListBox1Click();
    FocusAndSelect(juso5);
}

void Tcard_insert::suiButton2Click()
{
    // Only a data row with a town is deleted, so a stale FGridRow outside the rows is ignored.
    if (FGridRow >= 1 && FGridRow <= yjusogrid->RowCount() - 2
        && !yjusogrid->Cell(cTown, FGridRow).isEmpty())
        yjusogrid->DeleteRow(FGridRow);
}

void Tcard_insert::yjusogridSelectCell(int, int row, bool&)
{
    FGridRow = row;
}

void Tcard_insert::yjusogridClick()
{
    // Empty rows and clicks made while a row is being added do nothing.
    if (yjusogrid->Cell(cTown, FGridRow).isEmpty() || FAdding)
        return;
    // With pathname and imgname emptied, 추가 sees no scan picked until one is chosen from the file
    // list again, so the row being viewed cannot be added a second time.
    SelectFileRow(-1);
    pathname->clear();
    imgname->clear();
    LoadScan(yjusogrid->Cell(cSource, FGridRow));
}

// ---- 등록 ---------------------------------------------------------------------------------------

void Tcard_insert::suiButton18Click()
{
    // Two rows or fewer means nothing has been added.
    if (yjusogrid->RowCount() <= 2) {
        dialogs().Message(QStringLiteral("서류를 추가한 후 등록하십시오!"));
        xjuso1->setFocus();
        return;
    }
    if (!dialogs().Question(QStringLiteral("추가된 서류를 등록하겠습니까?")))
        return;

    std::vector<TCardScan> scans;
    // Scans are collected from row 1 down, in grid order; gubun is parsed back from its hidden
    // column.
    for (int r = 1; r <= yjusogrid->RowCount() - 2; ++r) {
        TCardScan s;
        s.source = yjusogrid->Cell(cSource, r);
        s.xcode = yjusogrid->Cell(cXcode, r);
        s.gubun = StrToInt(yjusogrid->Cell(cGubun, r));
        s.juso1 = yjusogrid->Cell(cMain, r);
        s.juso2 = yjusogrid->Cell(cSub, r);
        s.juso3 = yjusogrid->Cell(cBuilding, r);
        s.faceText = yjusogrid->Cell(cFace, r);
        scans.push_back(s);
    }
    const TCardRegisterResult result = RegisterCardScans(FSaveDir, scans, module->ExeQuery);

    // Registered scans leave the list, so that a second 등록 cannot register them again.
    for (int i = 0; i < result.registered; ++i)
        yjusogrid->DeleteRow(1);
    if (!result.error.isEmpty()) {
        // On error, FGridRow returns to the first row and the file list is reread, keeping the
        // current position when it is still in range, before the error is shown.
        FGridRow = 1;
        RefreshFiles(FileListBox1->currentRow() >= 0 ? FileListBox1->currentRow() : 0);
        FileListBox1Click();
        dialogs().Message(result.error);
        return;
    }
    dialogs().Message(QStringLiteral("등록이 완료되었습니다."));
    // After full success the list, viewer and face are reset, and the first scan of the reread
    // folder is shown.
    ClearCardList();
    FileListBox1Click();
    xjuso1->setFocus();
}

void Tcard_insert::suiButton26Click()
{
    if (!dialogs().Question(QStringLiteral("신규로 시작하겠습니까?")))
        return;
    // Asks first, then clears the typed numbers and the list in the same way as FormCreate does.
    ResetCardInput();
    FileListBox1Click();
    xjuso1->setFocus();
}

void Tcard_insert::suiButton1Click()
{
    close();
}

// ---- closing ----------------------------------------------------------------------

bool Tcard_insert::FormCloseQuery()
{
    // The folder shown is saved as the next open folder; closing is never refused.
    IniFile ini = Settings();
    WriteOpenDir(ini, kKindCard, folder_);
    return true;
}

void Tcard_insert::closeEvent(QCloseEvent* e)
{
    // The folder is saved before the base class handles the close.
    Guard([this] { FormCloseQuery(); });
    TCardWindow::closeEvent(e);
}

} // namespace rz
