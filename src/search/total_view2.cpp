/*
 * Builds the combined search window: seven search tabs on the left feed a four-layer viewer on the
 * right, with a toolbox and tool panels over layer 1. The constructor puts each tab into `tabs` at
 * its `TTotalTab` index, so the page index of `sel` and that array index always match. Output
 * actions go through a `TViewerOutput` whose host reads ck's grids and the CAD layer through
 * lambdas at call time. Settings are read once in `FormCreate` and town lists are picked on the
 * first show. The "marked" ticks are written back in `FormClose`. A document reaches a layer
 * either from the grid pop-up (`LoadIntoLayer`) or from ck's attachment grid (`ygridDblClick`);
 * layer 2 is the CAD layer and never takes an image.
 */
#include "search/total_view2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/lotentry.h"
#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "search/cadlayer.h"
#include "search/fourlayer.h"
#include "sheets/lotmarkers.h"
#include "sheets/map_view_data.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

// Window slot pointer declared extern in the header for other code to reach the open window.
QWidget* total_view2 = nullptr;

// Asked in the hybrid branch of ygridDblClick before the file is handed to the program at FVpUrl.
inline const QString kVpQuestion = QStringLiteral("하이브리드 포맷입니다. VP 프로그램에 연동하겠습니까?");
// Shown instead of launching when the question was answered yes but FVpUrl is empty.
inline const QString kVpMissing =
    QStringLiteral("VP 제품군이 설치되지 않았거나 환경을 설정하지 않았습니다! 확인하십시오.");

namespace {
constexpr int kSearchWidth = 244;   // suiPanel3 and the other search panels
// Search column width plus a 10-pixel gap, so the toolbox and layer block start right of `sel`.
constexpr int kLayerLeft = 254;
constexpr int kLayerTop = 50;
} // namespace

Ttotal_view2::Ttotal_view2(QWidget** slot, QWidget* parent) : TWorkWindow(slot, parent)
{
    setObjectName(QStringLiteral("Ttotal_view2"));
    setWindowTitle(QStringLiteral("지적 통합 검색"));
    helpTopic = QStringLiteral("3_16_h.htm");
    setAttribute(Qt::WA_DeleteOnClose);

    // Layers and the progress bar are created before the tabs, because the output host below needs
    // layer 1's viewer and the tabs' lambdas use `ingbar`.
    sel = new QTabWidget(this);
    sel->setObjectName(QStringLiteral("sel"));
    sel->setUsesScrollButtons(true);
    ingbar = new QProgressBar(this);
    ingbar->setObjectName(QStringLiteral("ingbar"));
    ingbar->setRange(0, 100);
    ingbar->setValue(0);
    buildLayers();

    // Each tab goes at its enum index; ck(), card() and the other accessors static_cast on that,
    // and FormShow and HandLot select pages by int(TTotalTab).
    tabs[int(TTotalTab::Ck)] = new TMapSearchTab(*this, TTotalTab::Ck);
    tabs[int(TTotalTab::Card)] = new TCardSearchTab(*this);
    tabs[int(TTotalTab::Idn)] = new TBookLotTab(*this, TTotalTab::Idn);
    tabs[int(TTotalTab::Hz)] = new TBookLotTab(*this, TTotalTab::Hz);
    tabs[int(TTotalTab::Bb)] = new TBbSearchTab(*this);
    tabs[int(TTotalTab::Zi)] = new TMapSearchTab(*this, TTotalTab::Zi);
    tabs[int(TTotalTab::Wd)] = new TMapSearchTab(*this, TTotalTab::Wd);
    for (TTotalTabBase* t : tabs)
        sel->addTab(t, t->Info().caption);
    for (TTotalTabBase* t : tabs)
        attachGridMenu(t->Grid);
    // bb loads from fgrid rather than its Grid, so its page list and owner grid get the layer menu
    // too.
    attachGridMenu(bb()->fgrid);
    attachGridMenu(bb()->ogrid);

    TViewerOutputHost host = DefaultOutputHost(TOutputWindow::TotalView);
    host.Form = this;
    host.Viewer = layers->Layer1->ImgView;
    host.List = ck()->Grid;
    // Lambdas rather than values, so the output always sees ck's current row and whether the last
    // load was an attachment.
    host.CurrentRow = [this] { return ck()->Grid->Row(); };
    host.AttachList = ck()->attachGrid;
    host.AttachRow = [this] { return ck()->attachGrid->Row(); };
    host.ShowingAttachment = [this] { return FAttachmentShown; };
    host.CadDrawingFile = [this] { return layers->Layer2->FCadFileName; };
    output_ = new TViewerOutput(host);
    // Must follow the creation of output_: buildToolbox fills the host's buttons and overlays and
    // then binds them.
    buildToolbox();
    layers->Layer2->onAutoCadExport = [this] { output_->ExportCadLayerToAutoCad(); };

    Guard([this] { FormCreate(); });
}

// output_ is created without a Qt parent, so it is deleted here.
Ttotal_view2::~Ttotal_view2()
{
    delete output_;
}

TMapSearchTab* Ttotal_view2::ck() const { return static_cast<TMapSearchTab*>(tabs[int(TTotalTab::Ck)]); }
TCardSearchTab* Ttotal_view2::card() const { return static_cast<TCardSearchTab*>(tabs[int(TTotalTab::Card)]); }
TBookLotTab* Ttotal_view2::idn() const { return static_cast<TBookLotTab*>(tabs[int(TTotalTab::Idn)]); }
TBookLotTab* Ttotal_view2::hz() const { return static_cast<TBookLotTab*>(tabs[int(TTotalTab::Hz)]); }
TBbSearchTab* Ttotal_view2::bb() const { return static_cast<TBbSearchTab*>(tabs[int(TTotalTab::Bb)]); }
TMapSearchTab* Ttotal_view2::zi() const { return static_cast<TMapSearchTab*>(tabs[int(TTotalTab::Zi)]); }
TMapSearchTab* Ttotal_view2::wd() const { return static_cast<TMapSearchTab*>(tabs[int(TTotalTab::Wd)]); }

// Layers 1, 3 and 4 are the image layers; layer 2 is the CAD layer and gets none of this wiring.
void Ttotal_view2::buildLayers()
{
    layers = new TFourLayerView(this);
    for (int n : {1, 3, 4}) {
        TImageLayer* l = layers->ImageLayer(n);
        connect(l->DeleteAction, &QAction::triggered, this, [] {});
        // A layer may have no open action, hence the check.
        if (l->OpenAction)
            connect(l->OpenAction, &QAction::triggered, this, [this, l] { Guard([this, l] { l->OpenFileClick(ingbar); }); });
        l->ImgView->FPanMode = true;
    }
    // Layer 1's own pop-up items.
    QMenu* p = layers->Layer1->Popup;
    const QList<QAction*> acts = p->actions();
    // The new items are inserted above layer 1's expand item, in the order they are inserted; CAD
    // export and file open go at the end after a separator.
    QAction* before = layers->Layer1->ExpandAction;
    N33 = new QAction(QStringLiteral("이미지 조정"), p);
    N33->setCheckable(true);
    N151 = new QAction(QStringLiteral("명도15 + 보정"), p);
    N151->setCheckable(true);
    auto* n12 = new QAction(QStringLiteral("돋보기"), p);
    auto* n13 = new QAction(QStringLiteral("기능 취소"), p);
    p->insertAction(before, N33);
    p->insertAction(before, N151);
    p->insertSeparator(before);
    p->insertAction(before, n12);
    p->insertAction(before, n13);
    p->insertSeparator(before);
    p->addSeparator();
    QAction* cadExport = p->addAction(QStringLiteral("캐드 내보내기"));
    QAction* open1 = p->addAction(QStringLiteral("파일열기"));
    connect(N33, &QAction::triggered, this, [this] { Guard([this] { ToggleBrightPanel(); }); });
    connect(N151, &QAction::triggered, this, [this] { Guard([this] { Bright15Click(); }); });
    connect(n12, &QAction::triggered, this, [this] { Guard([this] { ShowMagnifierClick(); }); });
    connect(n13, &QAction::triggered, this, [this] { Guard([this] { CancelToolClick(); }); });
    connect(cadExport, &QAction::triggered, this, [this] { Guard([this] { output_->SendToAutoCad(); }); });
    connect(open1, &QAction::triggered, this,
            [this] { Guard([this] { layers->Layer1->OpenFileClick(ingbar); }); });
    // Overlay items of layers 3 and 4 lay that layer's picture over layer 1 (OverlayClick).
    connect(layers->Layer3->OverlayAction, &QAction::triggered, this, [this] { Guard([this] { OverlayClick(3); }); });
    connect(layers->Layer4->OverlayAction, &QAction::triggered, this, [this] { Guard([this] { OverlayClick(4); }); });
    Q_UNUSED(acts);
}

void Ttotal_view2::buildToolbox()
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    toolbox1 = new QGroupBox(QStringLiteral("메뉴"), this);
    toolbox1->setObjectName(QStringLiteral("toolbox1"));
    auto* row = new QHBoxLayout(toolbox1);
    row->setContentsMargins(4, 0, 4, 2);
    // The interpolation box belongs to the viewer; addWidget moves it into the toolbox row.
    ImageInterpolate = v->ImageInterpolate();
    ImageInterpolate->setObjectName(QStringLiteral("ImageInterpolate"));
    ImageInterpolate->setText(QStringLiteral("보정"));
    ImageInterpolate->setToolTip(QStringLiteral("화면을 부드럽게 필터링"));
    row->addWidget(ImageInterpolate);
    // Makes a named toolbox button; an empty hint falls back to the button text as tooltip.
    auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QPushButton(text, toolbox1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint.isEmpty() ? text : hint);
        row->addWidget(b);
        return b;
    };
    QPushButton* b8 = button("suiButton8", QStringLiteral("90도 회전"), {});
    QPushButton* b9 = button("suiButton9", QStringLiteral("180도 회전"), {});
    connect(b8, &QPushButton::clicked, this, [v] { Guard([v] { v->Rotate90Click(); }); });
    connect(b9, &QPushButton::clicked, this, [v] { Guard([v] { v->Rotate180Click(); }); });
    // Output buttons are keyed by object name and handed to the host; Bind runs only after both
    // Buttons and Overlays are set.
    QMap<QString, QWidget*> outs;
    outs[QStringLiteral("suiButton3")] = button("suiButton3", QStringLiteral("캡쳐출력"), QStringLiteral("화면 캡쳐 출력"));
    outs[QStringLiteral("suiButton13")] = button("suiButton13", QStringLiteral("도면 출력"), QStringLiteral("도면 출력"));
    outs[QStringLiteral("suiButton2")] = button("suiButton2", QStringLiteral("MS"), QStringLiteral("MicroStation으로 보내기"));
    outs[QStringLiteral("suiButton10")] = button("suiButton10", QStringLiteral("캡쳐저장"), QStringLiteral("화면 캡쳐 저장"));
    outs[QStringLiteral("suiButton7")] =
        button("suiButton7", QStringLiteral("Word"), QStringLiteral("화면 캡쳐 MicroSoft Word로 보내기"));
    outs[QStringLiteral("suiButton1")] = button("suiButton1", QStringLiteral("파일 저장"), QStringLiteral("파일 저장"));
    outs[QStringLiteral("suiButton4")] = button("suiButton4", QStringLiteral("경로"), QStringLiteral("파일 경로 열기"));
    outs[QStringLiteral("suiButton15")] = button("suiButton15", QStringLiteral("프린터"), QStringLiteral("기본 프린터 변경"));
    output_->Host().Buttons = outs;
    output_->Host().Overlays = CaptureOverlays(TOutputWindow::TotalView, {{QStringLiteral("toolbox1"), toolbox1}});
    output_->Bind();
    suiCheckBox1 = new QCheckBox(QStringLiteral("돋보기"), toolbox1);
    suiCheckBox1->setObjectName(QStringLiteral("suiCheckBox1"));
    row->addWidget(suiCheckBox1);
    row->addStretch(1);

    // Magnifier panel: the viewer's own, with the window's two buttons.
    QGroupBox* pnl = v->PnlMagn();
    pnl->setParent(layers->Layer1);
    pnl->setObjectName(QStringLiteral("PnlMagn"));
    pnl->setTitle(QStringLiteral("돋보기"));
    // The two buttons are added only when the panel already has a layout; otherwise it stays
    // without them.
    if (auto* lay = pnl->layout()) {
        auto* b6 = new QPushButton(QStringLiteral("활성"), pnl);
        b6->setObjectName(QStringLiteral("suiButton6"));
        b6->setToolTip(QStringLiteral("돋보기 활성화"));
        auto* b5 = new QPushButton(QStringLiteral("취소"), pnl);
        b5->setObjectName(QStringLiteral("suiButton5"));
        b5->setToolTip(QStringLiteral("활성화 된 기능 취소"));
        lay->addWidget(b6);
        lay->addWidget(b5);
        connect(b6, &QPushButton::clicked, this, [this] { Guard([this] { ShowMagnifierClick(); }); });
        connect(b5, &QPushButton::clicked, this, [this] { Guard([this] { CancelToolClick(); }); });
    }
    pnl->adjustSize();
    pnl->move(6, 24);
    pnl->hide();
    connect(suiCheckBox1, &QCheckBox::clicked, this, [pnl](bool on) { pnl->setVisible(on); });

    overpan = new QGroupBox(QStringLiteral("오버랩"), layers->Layer1);
    overpan->setObjectName(QStringLiteral("overpan"));
    auto* ol = new QHBoxLayout(overpan);
    LayerOpacity = new QSlider(Qt::Horizontal, overpan);
    LayerOpacity->setObjectName(QStringLiteral("LayerOpacity"));
    // 0–255 matches the alpha range that LayerOpacityChange scales by.
    LayerOpacity->setRange(0, 255);
    LayerInterpolate = new QCheckBox(QStringLiteral(" 보정"), overpan);
    LayerInterpolate->setObjectName(QStringLiteral("LayerInterpolate"));
    ol->addWidget(LayerOpacity);
    ol->addWidget(LayerInterpolate);
    overpan->adjustSize();
    overpan->move(6, 24);
    overpan->hide();
    connect(LayerOpacity, &QSlider::valueChanged, this, [this] { Guard([this] { LayerOpacityChange(); }); });

    imgpan = new QGroupBox(QStringLiteral("조정"), layers->Layer1);
    imgpan->setObjectName(QStringLiteral("imgpan"));
    auto* il = new QHBoxLayout(imgpan);
    // The brightness panel and its value field come from the viewer; bright1 is the field that
    // ResetMapState and Bright15Click write to.
    il->addWidget(v->BrightPanel());
    bright1 = v->bright();
    bright1->setObjectName(QStringLiteral("bright1"));
    imgpan->adjustSize();
    imgpan->move(6, 24);
    imgpan->hide();
}

// Gives a result grid a pop-up listing layers 1–4; the menu is parented to the grid, so it goes
// with it.
void Ttotal_view2::attachGridMenu(StringGrid* g)
{
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(g);
    menu->setObjectName(QStringLiteral("PopupMenu2"));
    for (int n = 1; n <= 4; ++n) {
        QAction* a = menu->addAction(QStringLiteral("레이어 %1").arg(n));
        // Layer 2 stays disabled because it holds CAD drawings, and LoadSelectedDocument refuses
        // it anyway.
        if (n == 2)
            a->setEnabled(false);
        else
            connect(a, &QAction::triggered, this, [this, n] { Guard([this, n] { LoadIntoLayer(n); }); });
    }
    connect(g, &QWidget::customContextMenuRequested, this,
            [g, menu](const QPoint& pos) { menu->popup(g->viewport()->mapToGlobal(pos)); });
}

void Ttotal_view2::FormCreate()
{
    layers->Layer2->cad.FCadZoom = 100;
    // Geometry of the frame: the screen's room for the window.
    QRect avail(0, 0, 1366, 738);
    if (QScreen* s = screen())
        avail = s->availableGeometry();
    const int frameW = std::min(avail.width(), 1366);
    const int frameH = std::min(avail.height() - kFrameAllowance, 738);
    resize(frameW, frameH);
    // Layer cells split the room right of the search column in two each way. With a 1366 x 738
    // frame: lw = (1366 − 244 − 14) / 2 = 554 and lh = (738 − 58) / 2 = 340, so the layer block is
    // 1110 x 682.
    const int lw = (frameW - kSearchWidth - 14) / 2;
    const int lh = (frameH - 58) / 2;
    toolbox1->setGeometry(kLayerLeft, 2, 2 * lw + 2, kLayerTop - 4);
    layers->setGeometry(kLayerLeft, kLayerTop, 2 * lw + 2, 2 * lh + 2);
    layers->Place(QPoint(0, 0), lw, lh);
    sel->setGeometry(2, 2, kSearchWidth + 6, frameH - 30);
    ingbar->setGeometry(2, frameH - 26, kSearchWidth + 6, 20);

    // Without a main state the ini path is empty.
    const IniFile ini(main ? main->FIniPath : QString());
    // Every tab's save directory is read by its settings section; tabs sharing a section share a
    // directory.
    for (int i = 0; i < kTotalTabCount; ++i) {
        const QString section = TotalTabInfo(TTotalTab(i)).section;
        FSaveDir[section] = ReadSaveDir(ini, section);
    }
    ck()->marked->setChecked(ReadMarked(ini, kKindCk));
    zi()->marked->setChecked(ReadMarked(ini, kKindZi));
    wd()->marked->setChecked(ReadMarked(ini, kKindWd));
    FCadUrl = ReadCadUrl(ini);
    FVpUrl = ReadVpUrl(ini);
    output_->Host().CadUrl = FCadUrl;
    output_->Host().SaveDir = FSaveDir.value(kKindCk);

    // Image layers start at the 100 % zoom item, and every lot entry starts with no numbers.
    for (int n : {1, 3, 4})
        ImageLayer(n)->SetZoomItem(kLayerItem100);
    for (TLotEntry* l : {ck()->lot, card()->lot, idn()->lot, hz()->lot, zi()->lot, wd()->lot})
        l->ClearNumbers();
    zi()->lot->san->setChecked(true);
    ck()->ResetTab();

    // Without a module the window stays with empty town and kind lists; the layout and settings
    // above are still applied.
    if (!module)
        return;
    // Towns are read once through ck's lot entry and given to all six entries.
    const QStringList towns = ck()->lot->LoadTowns();
    for (TLotEntry* l : {ck()->lot, card()->lot, idn()->lot, hz()->lot, zi()->lot, wd()->lot})
        l->SetTowns(towns);
    const QStringList kinds = LoadCkKindNames(module->TempQuery);
    for (QComboBox* k : {ck()->kindList, wd()->kindList}) {
        k->clear();
        k->addItems(kinds);
        // Index −1 leaves the combo blank when no kinds came back.
        k->setCurrentIndex(kinds.isEmpty() ? -1 : 0);
    }
}

void Ttotal_view2::showEvent(QShowEvent* e)
{
    TWorkWindow::showEvent(e);
    // shown_ makes FormShow run on the first show only, not each time the window is shown again.
    if (shown_)
        return;
    shown_ = true;
    Guard([this] { FormShow(); });
}

void Ttotal_view2::FormShow()
{
    // Without a main state the output uses the plain user level.
    output_->ApplyUserLevel(main ? main->FUserLevel : ulUser);
    if (!module)
        return;
    // Pages are visited in reverse so that ck is the last made current and is the page the user
    // sees. Each lot entry picks its town while its own page is current; bb has no lot entry and
    // is skipped.
    for (TTotalTab t : {TTotalTab::Wd, TTotalTab::Zi, TTotalTab::Hz, TTotalTab::Idn, TTotalTab::Card, TTotalTab::Ck}) {
        sel->setCurrentIndex(int(t));
        TLotEntry* l = t == TTotalTab::Card ? card()->lot
                     : (t == TTotalTab::Idn || t == TTotalTab::Hz) ? static_cast<TBookLotTab*>(tabs[int(t)])->lot
                                                                   : static_cast<TMapSearchTab*>(tabs[int(t)])->lot;
        l->SelectTown();
    }
    ck()->lot->xjuso1->setFocus();
}

TImageLayer* Ttotal_view2::ImageLayer(int number) const { return layers->ImageLayer(number); }

// A null layer (a number that isn't an image layer) counts as empty.
bool Ttotal_view2::LayerEmpty(int number) const
{
    TImageLayer* l = ImageLayer(number);
    return !l || l->IsEmpty();
}

QString Ttotal_view2::StoredFileOf(TTotalTab tab, const QString& relative) const
{
    return StoredFileText(SaveDirOf(tab), relative);
}

void Ttotal_view2::LoadSelectedDocument()
{
    // Uses the current page, so the row comes from whichever tab is showing, through its LoadGrid.
    TTotalTabBase* t = tabs[size_t(sel->currentIndex())];
    StringGrid* g = t->LoadGrid();
    const int row = g->Row();
    // Row 0 is the header; a row whose first cell is empty holds no result; target 2 is the CAD
    // layer.
    if (row < 1 || g->Cell(0, row).isEmpty() || FTargetLayer == 2)
        return;
    const TTotalTabInfo& info = t->Info();
    TImageLayer* layer = ImageLayer(FTargetLayer);
    if (!layer)
        return;
    // When the tab has a folder column, its cell is prefixed to the file name.
    const QString file = layerFile(layer, info.tab, (info.folderCol >= 0 ? g->Cell(info.folderCol, row) : QString())
                                                        + g->Cell(info.fileCol, row));
    // Zoom follows the tab's kind: card scale, ck scale, or the idn scale for all others; without
    // main it is 100 %.
    int zoom = kLayerItem100;
    if (main)
        zoom = info.zoom == TTotalZoom::Card ? main->FCardScale : info.zoom == TTotalZoom::Ck ? main->FCkScale
                                                                                             : main->FIdnScale;
    layer->LoadDocument(file, info.waitPicture, info.waitProgress, zoom, ingbar);
}

// Resolves the file and rethrows any failure after clearing the layer, so a refused row never
// leaves the previous document showing.
QString Ttotal_view2::layerFile(TImageLayer* layer, TTotalTab tab, const QString& relative) const
{
    try {
        return StoredFileOf(tab, relative);
    } catch (...) {
        // A row whose place is refused leaves nothing of the document the layer showed before.
        layer->DropLoad(ingbar);
        throw;
    }
}

void Ttotal_view2::LoadIntoLayer(int n)
{
    FTargetLayer = n;
    LoadSelectedDocument();
}

void Ttotal_view2::ShowAttachmentImage(TTotalTab tab, const QString& relative)
{
    // The target is picked from which of layers 1, 3 and 4 are empty; FTargetLayer is not touched.
    const int n = TargetLayerForMap(LayerEmpty(1), LayerEmpty(3), LayerEmpty(4));
    TImageLayer* layer = ImageLayer(n);
    const QString file = layerFile(layer, tab, relative);
    ingbar->show();
    layer->LoadDocument(file, true, 60, main ? main->FCardScale : kLayerItem100, ingbar);
    // The bar is set to full after the load returns, and the flag tells the output host an
    // attachment is now showing.
    ingbar->setValue(100);
    FAttachmentShown = true;
}

// Opens the attachment of ck's current map: its folder is column 6 of ck's grid, and its name is
// column 1 of the attachment row. Nothing happens on the header row, a blank row, or before the
// pages are ready.
void Ttotal_view2::ygridDblClick()
{
    StringGrid* y = ck()->attachGrid;
    const int row = y->Row();
    if (row < 1 || y->Cell(0, row).isEmpty() || !FPagesReady)
        return;
    ingbar->show();
    StringGrid* x = ck()->Grid;
    const QString name = y->Cell(1, row);
    const QString relative = x->Cell(6, x->Row()) + name;
    switch (AttachmentKindOf(name)) {
    case TAttachmentKind::Drawing: {
        // The drawing shown before goes even when this one's place is refused.
        layers->Layer2->Clear();
        // The place is resolved before the existence check, so a refused place raises before
        // anything else.
        const QString file = StoredFileOf(TTotalTab::Ck, relative);
        if (!QFileInfo::exists(NativePath(file)))
            throw Error(QStringLiteral("파일을 찾을 수 없습니다: %1").arg(file));
        layers->Layer2->OpenAttachment(NativePath(file));
        break;
    }
    case TAttachmentKind::Hybrid: {
        // Resolved before the question, so a refused place raises without asking.
        const QString file = StoredFileOf(TTotalTab::Ck, relative);
        if (!dialogs().Question(kVpQuestion))
            return;
        if (FVpUrl.isEmpty()) {
            dialogs().Message(kVpMissing);
            return;
        }
        if (!QFileInfo::exists(NativePath(file)))
            throw Error(QStringLiteral("파일을 찾을 수 없습니다: %1").arg(file));
        // The program and the file as two arguments: a file name is never read as a command.
        launcher().StartProgram(FVpUrl, {NativePath(file)});
        break;
    }
    case TAttachmentKind::Image:
        // Plain images go to an image layer like any other attachment.
        ShowAttachmentImage(TTotalTab::Ck, relative);
        break;
    }
}

// Nothing is handed when the source's main number is empty.
void Ttotal_view2::HandLot(TLotEntry* from, TTotalTab to)
{
    if (from->xjuso3->text().isEmpty())
        return;
    // The page switches before the target is chosen, so for bb, zi or wd the page still changes
    // and nothing else happens.
    sel->setCurrentIndex(int(to));
    TLotEntry* target = nullptr;
    QPushButton* search = nullptr;
    switch (to) {
    case TTotalTab::Ck: target = ck()->lot; search = ck()->searchButton; break;
    case TTotalTab::Card: target = card()->lot; search = card()->searchButton; break;
    case TTotalTab::Idn: target = idn()->lot; search = idn()->searchButton; break;
    case TTotalTab::Hz: target = hz()->lot; search = hz()->searchButton; break;
    default: return;
    }
    // The village index is copied only after SelectTown has run for the copied town.
    target->xjuso1->setCurrentIndex(from->xjuso1->currentIndex());
    target->SelectTown();
    target->xjuso2->setCurrentIndex(from->xjuso2->currentIndex());
    target->xjuso3->setText(from->xjuso3->text());
    target->xjuso4->setText(from->xjuso4->text());
    // Clicking the button runs the target tab's search as if the user had pressed it.
    search->click();
}

void Ttotal_view2::CentreLayer1On(StringGrid* lotGrid)
{
    const int r = lotGrid->Row();
    // Columns 6 and 7 hold image coordinates; a non-numeric cell gives 0.
    layers->Layer1->ImgView->CenterOnImagePoint(lotGrid->Cell(6, r).toInt(), lotGrid->Cell(7, r).toInt());
}

void Ttotal_view2::BurnLotMarkers(StringGrid* g)
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    // Rows 1 to RowCount − 2 are burned: the header and the last row are skipped. SetRow leaves
    // the grid on the last burned row.
    for (int r = 1; r <= g->RowCount() - 2; ++r) {
        g->SetRow(r);
        TLotLabel label;
        label.town = g->Cell(0, r);
        label.village = g->Cell(1, r);
        label.forest = g->Cell(2, r) == QStringLiteral("임야");
        label.juso1 = g->Cell(3, r);
        const QString sub = g->Cell(4, r);
        // A sub number of "0" means none, so the label gets an empty sub number.
        label.juso2 = sub == QLatin1String("0") ? QString() : sub;
        label.zimokName = g->Cell(5, r);
        BurnStoredLotMarker(v, g->Cell(6, r).toInt(), g->Cell(7, r).toInt(), LotLabelText(label));
    }
}

void Ttotal_view2::SetPanMode(int mode)
{
    // Only mode 1 turns panning on; any other value turns it off, while FPanMode keeps the raw
    // value.
    FPanMode = mode;
    for (int n : {1, 3, 4})
        ImageLayer(n)->ImgView->FPanMode = mode == 1;
}

void Ttotal_view2::ResetMapState()
{
    FTargetLayer = 1;
    ingbar->setValue(0);
    bright1->setText(QStringLiteral("0"));
    layers->ResetSync();
}

// ---- layer 1 tools ----------------------------------------------------------------------------

void Ttotal_view2::ShowMagnifierClick()
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    if (v->IsEmpty())
        return;
    // Panning is turned off first so that mouse drags reach the magnifier.
    SetPanMode(0);
    v->ShowMagnifier();
}

void Ttotal_view2::CancelToolClick()
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    // With no active selection nothing changes, and pan mode is not restored either.
    if (!v->FSelection)
        return;
    // Forgetting the overlay stops LayerOpacityChange from writing into a layer the viewer has let
    // go.
    if (v->FSelection == overlay_)
        overlay_ = nullptr;
    v->CancelTool();
    SetPanMode(1);
}

void Ttotal_view2::ToggleBrightPanel()
{
    imgpan->setVisible(!imgpan->isVisible());
    // Keeps the menu tick in step with the panel's visibility.
    N33->setChecked(imgpan->isVisible());
}

void Ttotal_view2::Bright15Click()
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    // The item's tick was toggled by the click: ticked now means it was off.
    if (!N151->isChecked()) {
        // Unticked lowers brightness by 70 and turns interpolation off; ticked raises it by 70 and
        // turns it on. The box is clicked only when its state differs, so its own handler runs.
        bright1->setText(QStringLiteral("0"));
        v->AdjustBrightness(-70);
        if (ImageInterpolate->isChecked())
            ImageInterpolate->click();
    } else {
        bright1->setText(QStringLiteral("15"));
        v->AdjustBrightness(+70);
        if (!ImageInterpolate->isChecked())
            ImageInterpolate->click();
    }
}

void Ttotal_view2::OverlayClick(int source)
{
    TImageLayer* from = ImageLayer(source);
    QAction* item = from->OverlayAction;
    TDocumentViewer* v = layers->Layer1->ImgView;
    // The click has toggled the tick: unticked now means the overlay was on.
    if (!item->isChecked()) {
        CancelToolClick();
        overpan->hide();
        return;
    }
    overpan->show();
    SetPanMode(0);
    // The panel shows even when the source is empty; then no layer is added.
    if (from->IsEmpty())
        return; // nothing to lay over
    // The source goes through the staging file, as every picture of this window's tools does.
    if (!TViewerOutput::WriteStaging(from->ImgView->Bitmap()))
        throw Error(kStagingFailedMessage);
    // Failure to write the staging file or to read it back raises the same error.
    QImage pic(NativePath(TViewerOutput::StagingFile()));
    if (pic.isNull())
        throw Error(kStagingFailedMessage);
    // ARGB32 guarantees one QRgb per pixel for the scan-line loop in LayerOpacityChange.
    overlayPicture_ = pic.convertToFormat(QImage::Format_ARGB32);
    TViewerLayer* l = v->AddLayer();
    l->Bitmap = overlayPicture_;
    // Centred on the view: in an 800 x 600 viewport, (400, 300) maps to image point c, and a 200 x
    // 100 picture gets the rect (c.x − 100, c.y − 50, 200, 100).
    const QPointF c = v->ViewToImage(QPointF(v->viewport()->width() / 2.0, v->viewport()->height() / 2.0));
    l->Location = QRectF(c.x() - pic.width() / 2.0, c.y() - pic.height() / 2.0, pic.width(), pic.height());
    l->Scaled = true;
    l->MouseEvents = true;
    l->OnMouseDown = [v](TViewerLayer* layer) { v->LayerMouseDown(layer); };
    overlay_ = l;
    v->SelectLayer(l);
    // Called directly as well, because setValue emits no signal when the slider is already at 127.
    LayerOpacity->setValue(127);
    LayerOpacityChange();
}

void Ttotal_view2::LayerOpacityChange()
{
    TDocumentViewer* v = layers->Layer1->ImgView;
    // Only while the overlay is the viewer's selection and a picture is kept.
    if (!overlay_ || v->FSelection != overlay_ || overlayPicture_.isNull())
        return;
    // Master alpha: the overlay's own alpha scaled by the bar.
    QImage img = overlayPicture_;
    const int a = LayerOpacity->value();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * a / 255);
    }
    overlay_->Bitmap = img;
    v->viewport()->update();
}

// Returns true for the keys it handles so the caller stops passing them on. F1–F3 always act on
// ck's lot entry, whichever page is showing.
bool Ttotal_view2::FormKeyDown(int key)
{
    TImageLayer* l1 = layers->Layer1;
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        Guard([this, key] {
            TLotEntry* l = ck()->lot;
            if (key == Qt::Key_F1)
                l->xjuso3->setText(TLotEntry::StepUp(l->xjuso3->text()));
            else if (key == Qt::Key_F2)
                l->xjuso4->setText(TLotEntry::StepUp(l->xjuso4->text()));
            else
                l->xjuso4->clear();
        });
        return true;
    case Qt::Key_F5:
        Guard([this] { ShowMagnifierClick(); });
        return true;
    case Qt::Key_F6:
        Guard([this] { CancelToolClick(); });
        return true;
    case Qt::Key_F7:
    case Qt::Key_F8:
        Guard([l1, key] {
            // F7 steps layer 1's zoom item up by one and F8 down by one, from the combo's current
            // text.
            const int item = StepZoomItem(LayerZoomList(), l1->ScaleCombo->currentText(), key == Qt::Key_F7 ? 1 : -1);
            l1->SetZoomItem(item);
        });
        return true;
    case Qt::Key_F9:
        Guard([this] { output_->PrintLayer1Click(); });
        return true;
    case Qt::Key_F12:
        // Help is called outside Guard, unlike the other keys.
        HelpRequested();
        return true;
    default:
        return false;
    }
}

void Ttotal_view2::keyPressEvent(QKeyEvent* e)
{
    if (FormKeyDown(e->key())) {
        e->accept();
        return;
    }
    TWorkWindow::keyPressEvent(e);
}

void Ttotal_view2::FormClose()
{
    // Writing the ticks is guarded, so a failure there does not stop the file removal below.
    Guard([this] {
        IniFile ini(main ? main->FIniPath : QString());
        WriteMarked(ini, kKindCk, ck()->marked->isChecked());
        WriteMarked(ini, kKindZi, zi()->marked->isChecked());
        WriteMarked(ini, kKindWd, wd()->marked->isChecked());
    });
    // Fixed files and, with a main state, the app's temp picture are removed when present; missing
    // ones are skipped.
    QStringList files = {QStringLiteral("C:\\QuorLink01.jpg"), QStringLiteral("C:\\QuorLink01.jgw"),
                         QStringLiteral("C:\\QuorLink01.txt"), QStringLiteral("C:\\QuorLink01.mvba")};
    if (main)
        files << main->FAppDir + QStringLiteral("Lib\\temp.jpg");
    for (const QString& f : files) {
        const QString native = NativePath(f);
        if (QFileInfo::exists(native))
            QFile::remove(native);
    }
    // The CAD layer is cleared on close as well.
    layers->Layer2->Clear();
}

} // namespace rz
