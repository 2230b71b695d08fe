/*
 * Registers a scanned map sheet of one TMapKind, with the three kinds opened through Tck_insert,
 * Twd_insert and Tzi_insert. The user picks a front file, which loads into the viewer, then fills
 * in the sheet panel and marks lots through the lot panel. Kinds with attachments add back sides
 * and documents on a second tab. 등록 checks all entries, builds a TMapRegistration and calls
 * RegisterMapSheet, and after success ResetForm empties everything for the next sheet. pathname
 * plus imgname name the loaded front, and FShowingAttachment tells the lot panel whether the
 * viewer currently shows the front.
 */
#include "sheets/map_insert.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "core/scansource.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/maplots.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

// Each slot is filled by the TMapInsert constructor with the window of its kind.
QWidget* ck_insert = nullptr;
QWidget* wd_insert = nullptr;
QWidget* zi_insert = nullptr;

namespace {

// Column indices of the attachment grid: kind text, full file path and the hidden kind index.
// aCount gives the column count.
enum AttachCol { aKind, aPath, aDoc, aCount };

// The zoom item the form starts at and that front and attachment reloads use.
constexpr int kZoom100 = 9;

IniFile Settings()
{
    // Without a main state the ini path is empty.
    return IniFile(main ? main->FIniPath : QString());
}

QString WithSlash(const QString& folder)
{
    // pathname and pathname2 are later joined directly to a file name, so folders need a trailing
    // separator: "C:/maps" becomes "C:/maps/".
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder
                                                                                     : folder + QLatin1Char('/');
}

} // namespace

TMapInsert::TMapInsert(TMapKind k, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), kind(MapKindInfo(k))
{
    // Registers this window in its global slot, for example ck_insert for Tck_insert.
    if (slot)
        *slot = this;
    setObjectName(kind.section + QStringLiteral("_insert"));
    setWindowTitle(kind.insertCaption);
    helpTopic = kind.insertHelpTopic;

    ImgView = new TDocumentViewer(TViewerKind::MapInsert, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    KeyViewer = ImgView;
    viewerPanel = BuildMapViewerPanel(ImgView, this, "suiPanel10", "suiButton3");

    sheet = new TMapSheetPanel(kind, kind.insertPanelCaption, true, this);
    lots = new TMapLotPanel(kind, ImgView, this);
    lots->vx = viewerPanel.vx;
    lots->vy = viewerPanel.vy;
    // The lot panel is given callbacks rather than pointers to this window; it asks whether a
    // front is loaded and moves focus back to 도면선택.
    lots->frontChosen = [this] { return FrontChosen(); };
    lots->focusFront = [this] { suiButton7->setFocus(); };
    // The sheet panel here does not react to changes of scale.
    sheet->afterScale = nullptr;
    KeyLot = lots->lot;

    // ---- left side ----
    auto* left = new QVBoxLayout;
    QWidget* front = BuildFrontPanel(this);
    // Only attachment kinds get the tab control and suiButton2; for the other kinds
    // suiPageControl2 and suiButton2 stay null, and later code checks for that.
    if (kind.hasAttachments) {
        suiPageControl2 = new QTabWidget(this);
        suiPageControl2->setObjectName(QStringLiteral("suiPageControl2"));
        suiPageControl2->addTab(front, QStringLiteral("앞면"));
        suiPageControl2->addTab(BuildAttachmentPage(suiPageControl2), QStringLiteral("뒷면, 첨부서류"));
        left->addWidget(suiPageControl2, 1);
        // The lot panel needs these to return to the front before it places markers while an
        // attachment is shown.
        lots->showingAttachment = [this] { return FShowingAttachment; };
        lots->showFront = [this] { ShowFront(); };
    } else {
        auto* index = new QGroupBox(QStringLiteral("색인 정보 입력"), this);
        auto* il = new QVBoxLayout(index);
        il->setContentsMargins(2, 2, 2, 2);
        il->addWidget(front);
        left->addWidget(index, 1);
    }
    suiButton1 = MakeCardButton(this, "suiButton1", QStringLiteral("등록"));
    QList<QWidget*> actions{suiButton1};
    if (kind.hasAttachments) {
        suiButton2 = MakeCardButton(this, "suiButton2", QStringLiteral("신규"));
        actions << suiButton2;
    }
    left->addWidget(ButtonPanel(this, QStringLiteral("실행"), actions));

    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    // The left column keeps a fixed 400 pixels; the viewer takes all the extra width.
    leftBox->setFixedWidth(400);
    left->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(leftBox);
    top->addWidget(viewerPanel.panel, 1);
    resize(1280, 720);

    // ---- output block: the side bar's capture print and the pop-up's 화면 출력 ----
    TViewerOutputHost host = DefaultOutputHost(TOutputWindow::MapInsert);
    host.Form = this;
    host.Viewer = ImgView;
    host.Buttons.insert(QStringLiteral("suiButton3"), viewerPanel.printButton);
    output_ = std::make_unique<TViewerOutput>(host);
    output_->Bind();
    if (QAction* a = ImgView->PopupAction(QStringLiteral("화면 출력")))
        connect(a, &QAction::triggered, this, [this] { Guard([this] { output_->CapturePrintClick(); }); });
    // Cancelling the viewer's tool tells the lot panel that the pending marker was dropped.
    ImgView->FOnCancelTool = [this] { lots->MarkerCancelled(); };

    // ---- events ----
    OnClick(suiButton7, [this] { suiButton7Click(); });
    OnClick(suiButton1, [this] { suiButton1Click(); });
    if (suiButton2)
        OnClick(suiButton2, [this] { suiButton2Click(); });
    if (kind.hasAttachments) {
        OnClick(suiButton11, [this] { suiButton11Click(); });
        OnClick(suiButton15, [this] { suiButton15Click(); });
        OnClick(suiButton10, [this] { suiButton10Click(); });
        // Only records the row; loading that attachment happens in xgridClick on a click.
        xgrid->onSelectCell = [this](int, int row, bool&) { FAttachRow = row; };
        xgrid->onClick = [this] { Guard([this] { xgridClick(); }); };
    }

    // Runs under Guard, so a failure while reading settings or filling lists does not escape the
    // constructor.
    Guard([this] { FormCreate(); });
}

TMapInsert::~TMapInsert() = default;

QWidget* TMapInsert::BuildFrontPanel(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* file = new QGroupBox(QStringLiteral("등록할 앞면 파일"), page);
    auto* fg = new QGridLayout(file);
    fg->setContentsMargins(4, 2, 4, 2);
    pathname = new QLineEdit(file);
    pathname->setObjectName(QStringLiteral("pathname"));
    pathname->setReadOnly(true);
    imgname = new QLineEdit(file);
    imgname->setObjectName(QStringLiteral("imgname"));
    imgname->setReadOnly(true);
    suiButton7 = MakeCardButton(file, "suiButton7", QStringLiteral("도면선택"));
    fg->addWidget(pathname, 0, 0);
    fg->addWidget(suiButton7, 0, 1, 2, 1);
    fg->addWidget(imgname, 1, 0);
    v->addWidget(file);
    v->addWidget(sheet);
    v->addWidget(lots, 1);
    // Reparents the shared panels, which were created with the window as parent, into the front
    // page.
    sheet->setParent(page);
    lots->setParent(page);
    return page;
}

QWidget* TMapInsert::BuildAttachmentPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* file = new QGroupBox(QStringLiteral("등록할 뒷면, 첨부 서류"), page);
    auto* fg = new QGridLayout(file);
    suiButton11 = MakeCardButton(file, "suiButton11", QStringLiteral("도면선택"));
    pathname2 = new QLineEdit(file);
    pathname2->setObjectName(QStringLiteral("pathname2"));
    pathname2->setReadOnly(true);
    imgname2 = new QLineEdit(file);
    imgname2->setObjectName(QStringLiteral("imgname2"));
    imgname2->setReadOnly(true);
    fg->addWidget(pathname2, 0, 0);
    fg->addWidget(suiButton11, 0, 1, 2, 1);
    fg->addWidget(imgname2, 1, 0);
    v->addWidget(file);

    auto* add = new QGroupBox(QStringLiteral("뒷면, 첨부서류 추가"), page);
    auto* al = new QVBoxLayout(add);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("종류 :"), add));
    kindbox = new QComboBox(add);
    kindbox->setObjectName(QStringLiteral("kindbox"));
    kindbox->addItems(MapAttachmentKindTexts());   // pick only: the stored kind is its index
    row->addWidget(kindbox, 1);
    suiButton15 = MakeCardButton(add, "suiButton15", QStringLiteral("추가"));
    row->addWidget(suiButton15);
    al->addLayout(row);
    xgrid = new StringGrid(add);
    xgrid->setObjectName(QStringLiteral("xgrid"));
    xgrid->SetColCount(aCount);
    xgrid->SetHeaders({QStringLiteral("서류 종류"), QStringLiteral("파일 경로"), QStringLiteral("ckdoc")});
    xgrid->SetColWidth(aKind, 92);
    xgrid->SetColWidth(aPath, 193);
    xgrid->SetColWidth(aDoc, 0);
    xgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    xgrid->ClearRows();
    al->addWidget(xgrid, 1);
    suiButton10 = MakeCardButton(add, "suiButton10", QStringLiteral("취소"));
    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    bl->addWidget(suiButton10);
    al->addLayout(bl);
    v->addWidget(add, 1);
    return page;
}

// ---- opening and reset ----------------------------------------------------------------------

void TMapInsert::FormCreate()
{
    // The open and save folders and the view mode are read per kind from that kind's section.
    const IniFile ini = Settings();
    FOpenDir = ReadOpenDir(ini, kind.section);
    FSaveDir = ReadSaveDir(ini, kind.section);
    FViewMode = ini.ReadString(kind.section, QStringLiteral("view"), QStringLiteral("0"));
    ImgView->SetZoomItem(kZoom100);
    // Kinds with a year field start with the current year.
    if (sheet->mdate)
        sheet->mdate->setText(Now().toString(QStringLiteral("yyyy")));
    sheet->mscale->setCurrentIndex(0);
    // ResetForm runs before the lists are filled, so filling starts from empty lots and entries.
    ResetForm();
    lots->FillLists();
    sheet->FillKinds();
}

void TMapInsert::FormShow()
{
    lots->lot->SelectTown();
    // Selects the first lot row, so the lot grid starts on row 1.
    lots->jusogrid->SetRow(1);
    suiButton7->setFocus();
}

void TMapInsert::ResetForm()
{
    ImgView->FPanMode = true;
    lots->FMarkerPending = false;
    FShowingAttachment = false;
    viewerPanel.vx->clear();
    viewerPanel.vy->clear();
    pathname->clear();
    imgname->clear();
    // Layers and image are cleared only when a page is loaded.
    if (!ImgView->IsEmpty()) {
        ImgView->ClearLayers();
        ImgView->ClearImage();
    }
    viewerPanel.ImgBar->setValue(0);
    // The bar is reset and hidden so the next load starts it from zero.
    viewerPanel.ImgBar->hide();
    sheet->ResetNumbers();
    lots->ClearEntry();
    lots->ClearLots();
    if (kind.hasAttachments) {
        pathname2->clear();
        imgname2->clear();
        kindbox->setCurrentIndex(0);
        xgrid->ClearRows();
        FAttachRow = 1;
        suiButton15->setEnabled(false);
        suiPageControl2->setCurrentIndex(0);
    }
}

bool TMapInsert::FrontChosen() const
{
    // A front counts as chosen only when both folder and file name are set, and those fields are
    // written only after a successful load.
    return !pathname->text().isEmpty() && !imgname->text().isEmpty();
}

// ---- files ----------------------------------------------------------------------------------

QString TMapInsert::PickFile()
{
    // Starts in the folder of the last picked file in this window, or in the configured open
    // folder for the first pick; if that folder does not exist, the root of drive C is used.
    QString dir = lastDialogFile_.isEmpty() ? FOpenDir : QFileInfo(lastDialogFile_).absolutePath();
    if (!DirExists(dir))
        dir = QStringLiteral("C:\\");
    // FViewMode chooses the picture dialog (with preview) or the plain one; both are the
    // platform's file dialog here.
    const QString file = dialogs().OpenFile(kMapDialogTitle, NativePath(dir), kMapDialogFilter);
    // A cancelled dialog leaves the remembered file as it was.
    if (!file.isEmpty())
        lastDialogFile_ = file;
    return file;
}

bool TMapInsert::LoadWithBar(const QString& file, int zoomItem, int midway)
{
    viewerPanel.ImgBar->show();
    viewerPanel.ImgBar->setValue(midway);
    QString error;
    // The error text is not used; callers only see the result and show their own message.
    const bool ok = ImgView->TryLoadImage(file, TWaitRule::Always, zoomItem, &error);
    viewerPanel.ImgBar->setValue(100);
    viewerPanel.ImgBar->hide();
    // The bar's value returns to 0 after hiding, so the next load does not flash 100.
    viewerPanel.ImgBar->setValue(0);
    return ok;
}

void TMapInsert::suiButton7Click()
{
    // A new front is refused while lots or attachments are listed, because they belong to the
    // front already loaded; 신규 has to clear them first.
    if (lots->LotCount() > 0 || (kind.hasAttachments && xgrid->DataRowCount() > 0)) {
        dialogs().Message(QStringLiteral("이미 등록 중입니다! 신규 버튼을 누르고 이미지를 선택하십시오."));
        FocusAndSelect(lots->xjuso3);
        return;
    }
    // The new front opens at the zoom the viewer currently uses.
    const int zoom = ImgView->ZoomItem();
    const QString file = PickFile();
    if (file.isEmpty())
        return;
    CheckPickedScan(file);
    // The fields name the front only once it has loaded: a file that failed is never
    // registered by a later 등록.
    if (!LoadWithBar(file, zoom, 50)) {
        dialogs().Message(kMsgMapLoadFailed);
        return;
    }
    const QFileInfo fi(file);
    pathname->setText(WithSlash(fi.absolutePath()));
    imgname->setText(fi.fileName());
    FShowingAttachment = false;
    // Focus goes to the year for kinds that have one, otherwise to the first address field of the
    // lot entry.
    if (kind.hasYear)
        FocusAndSelect(sheet->mdate);
    else
        FocusAndSelect(lots->xjuso1);
}

void TMapInsert::SetAttachmentChoice(const QString& folder, const QString& name)
{
    pathname2->setText(folder);
    imgname2->setText(name);
    // 추가 is enabled only when both parts name a file; passing two empty strings clears the choice
    // and disables it.
    suiButton15->setEnabled(!folder.isEmpty() && !name.isEmpty());
}

void TMapInsert::suiButton11Click()
{
    // Attachments can be picked only after at least one lot is listed.
    if (lots->LotCount() == 0) {
        dialogs().Message(QStringLiteral("지번 마킹을 종료 후 추가하십시오!"));
        return;
    }
    const int zoom = ImgView->ZoomItem();
    const QString file = PickFile();
    if (file.isEmpty())
        return;
    CheckPickedScan(file);
    // A marker is placed on the front only: a pending one is dropped before another picture
    // is shown.
    if (lots->FMarkerPending)
        ImgView->CancelTool();
    if (!LoadWithBar(file, zoom, 50)) {
        // A failed load clears the choice, so 추가 cannot list a file that never loaded.
        SetAttachmentChoice(QString(), QString());
        dialogs().Message(kMsgMapLoadFailed);
        return;
    }
    const QFileInfo fi(file);
    SetAttachmentChoice(WithSlash(fi.absolutePath()), fi.fileName());
    FShowingAttachment = true;
}

bool TMapInsert::AttachmentListed(const QString& file) const
{
    // Rows 1 to RowCount() - 2 are the data rows, without the header and the trailing empty row.
    for (int r = 1; r <= xgrid->RowCount() - 2; ++r)
        if (xgrid->Cell(aPath, r) == file)
            return true;
    return false;
}

void TMapInsert::suiButton15Click()
{
    if (pathname2->text().isEmpty() || imgname2->text().isEmpty())
        return;
    const QString file = pathname2->text() + imgname2->text();
    // The same file cannot be added twice, nor can the front itself be added as an attachment.
    if (file == pathname->text() + imgname->text() || AttachmentListed(file)) {
        dialogs().Message(QStringLiteral("이미 추가한 도면입니다! 확인하십시오."));
        SetAttachmentChoice(QString(), QString());
        suiButton11->setFocus();
        return;
    }
    // SetRow below would trigger xgridClick, and this flag stops it from reloading the picture.
    addingAttachment_ = true;   // the picture is shown already
    // The kind index is stored as text in the hidden aDoc column, and suiButton1Click turns it
    // back into a number.
    const int row = xgrid->AddRow({kindbox->currentText(), file, QString::number(kindbox->currentIndex())});
    xgrid->SetRowColor(row, ListedRowColor());
    xgrid->SetRow(row);
    addingAttachment_ = false;
    SetAttachmentChoice(QString(), QString());
}

void TMapInsert::suiButton10Click()
{
    // An empty kind cell means FAttachRow is not on a data row, so there is nothing to remove.
    if (xgrid->DataRowCount() == 0 || xgrid->Cell(aKind, FAttachRow).isEmpty())
        return;
    if (!dialogs().Question(QStringLiteral("추가한 첨부 서류를 취소하겠습니까?")))
        return;
    xgrid->DeleteRow(FAttachRow);
    // After a deletion the selection moves to the last remaining row; once the list is empty it
    // returns to row 1.
    if (xgrid->DataRowCount() > 0)
        xgrid->SetRow(xgrid->DataRowCount());
    else
        FAttachRow = 1;
}

void TMapInsert::xgridClick()
{
    // Skipped during suiButton15Click's own row change and when the clicked row has no attachment.
    if (addingAttachment_ || xgrid->Cell(aKind, FAttachRow).isEmpty())
        return;
    if (lots->FMarkerPending)
        ImgView->CancelTool();
    viewerPanel.ImgBar->show();
    viewerPanel.ImgBar->setValue(60);
    // On a failed load the bar is hidden and the error goes on, and FShowingAttachment keeps its
    // previous value.
    try {
        ImgView->LoadImage(xgrid->Cell(aPath, FAttachRow), TWaitRule::Always, kZoom100);
    } catch (...) {
        viewerPanel.ImgBar->hide();
        throw;
    }
    viewerPanel.ImgBar->setValue(100);
    viewerPanel.ImgBar->hide();
    FShowingAttachment = true;
}

void TMapInsert::ShowFront()
{
    // Clears any picked but not yet added attachment, since that picture is no longer shown.
    SetAttachmentChoice(QString(), QString());
    viewerPanel.ImgBar->show();
    viewerPanel.ImgBar->setValue(50);
    try {
        ImgView->LoadImage(pathname->text() + imgname->text(), TWaitRule::Always, kZoom100);
    } catch (...) {
        viewerPanel.ImgBar->hide();
        throw;
    }
    viewerPanel.ImgBar->setValue(100);
    viewerPanel.ImgBar->hide();
    FShowingAttachment = false;
}

// ---- 등록 -----------------------------------------------------------------------------------

void TMapInsert::suiButton1Click()
{
    // Switches to the front tab first, so the field the check focuses on is visible.
    if (suiPageControl2)
        suiPageControl2->setCurrentIndex(0);
    const std::vector<TMapLotRow> rows = lots->Rows();
    const TMapCheck check = CheckMapRegistration(kind, FrontChosen(), rows,
                                                 sheet->mdate ? sheet->mdate->text() : QString());
    if (!check.Ok()) {
        dialogs().Message(check.message);
        if (check.focus == TMapField::Year)
            FocusAndSelect(sheet->mdate);
        else
            lots->FocusField(check.focus);
        return;
    }
    if (!dialogs().Question(kind.registerQuestion))
        return;

    TMapRegistration r;
    r.sheet = sheet->Sheet();
    r.frontSource = pathname->text() + imgname->text();
    for (const TMapLotRow& row : rows)
        r.lots.push_back(MapLotOfRow(row));
    if (kind.hasAttachments)
        for (int i = 1; i <= xgrid->RowCount() - 2; ++i)
            r.attachments.push_back({StrToInt(xgrid->Cell(aDoc, i)), xgrid->Cell(aPath, i)});
    // Without a main state both member codes are 0.
    r.nameMember = main ? GetMemberCode(main->FUserId) : 0;
    r.rowMember = main ? main->FMemberCode : 0;
    // Any failure raises with what failed and where each file now lies; nothing of the sheet
    // stays in the store or the tables, and the window keeps its entries for another try.
    try {
        // Registration is handed the module's execute query, so all statements of the sheet go
        // through it.
        RegisterMapSheet(kind, FSaveDir, r, module->ExeQuery);
    } catch (const TStoreSavedMoved& e) {
        // The sheet is registered, though its folder moved meanwhile: the entries go as after a
        // registration, and the box says where each file is instead of "done".
        ResetForm();
        suiButton7->setFocus();
        dialogs().Message(e.message());
        return;
    }

    dialogs().Message(QStringLiteral("등록이 완료되었습니다."));
    ResetForm();
    suiButton7->setFocus();
}

void TMapInsert::suiButton2Click()
{
    ResetForm();
    suiButton7->setFocus();
}

// ---- keys and closing -------------------------------------------------------------------

bool TMapInsert::FormKeyDown(int key)
{
    // The lot panel sees each key first; only keys it does not take are checked here.
    if (lots->HandleKey(key))
        return true;
    if (key == Qt::Key_F12) {
        HelpRequested();
        return true;
    }
    return false;
}

void TMapInsert::HelpRequested()
{
    // Kinds without a help topic ignore F12.
    if (!kind.insertHelpTopic.isEmpty())
        TCardWindow::HelpRequested();
}

bool TMapInsert::FormCloseQuery()
{
    // The folder of the last picked file becomes the saved open folder for this kind; if nothing
    // was picked, the setting stays as it was. Closing is never refused.
    if (!lastDialogFile_.isEmpty()) {
        IniFile ini = Settings();
        WriteOpenDir(ini, kind.section, QFileInfo(lastDialogFile_).absolutePath());
    }
    return true;
}

void TMapInsert::closeEvent(QCloseEvent* e)
{
    // Under Guard a failure while saving the folder does not stop the window from closing.
    Guard([this] { FormCloseQuery(); });
    TCardWindow::closeEvent(e);
}

Tck_insert::Tck_insert(QWidget* parent) : TMapInsert(TMapKind::Ck, &ck_insert, parent) {}
Twd_insert::Twd_insert(QWidget* parent) : TMapInsert(TMapKind::Wd, &wd_insert, parent) {}
Tzi_insert::Tzi_insert(QWidget* parent) : TMapInsert(TMapKind::Zi, &zi_insert, parent) {}

} // namespace rz
