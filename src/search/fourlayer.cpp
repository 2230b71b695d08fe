/*
 * Builds the 2×2 layer block of the search window. Layers 1, 3 and 4 are image layers, each a
 * document viewer with its own zoom list and menu. Layer 2 is the CAD layer, wrapped in an adapter
 * so all four answer the same layer interface. Layer 1 leads: its applied zooms and drag scroll
 * moves go through carryZoom and carryPan to layer 2 when its own sync switch is on, and to layers
 * 3 and 4 when FSyncLayer3 and FSyncLayer4 are on. Place must run before Expand, because it
 * records the size and home positions that expanding and restoring use.
 */
#include "search/fourlayer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "search/cadlayer.h"
#include "cad/cadpaintbox.h"
#include "search/total_rules.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

TViewerConfig LayerConfig(int number)
{
    // Every layer starts at the layer list's 100% item on a checkerboard. Only layer 1 gets
    // smoothing, rotation and the magnifier.
    TViewerConfig c = ViewerConfigFor(TViewerKind::Plain);
    c.ZoomList = LayerZoomList();
    c.Item100 = kLayerItem100;
    c.InitialItem = kLayerItem100;
    c.Checkerboard = true;
    if (number == 1) {
        // The working layer carries the smoothing box and the magnifier.
        c.SmoothingAndRotation = true;
        c.InterpolateCaption = QStringLiteral("보정");
        c.Magnifier = TMagnLayout::M5;
        c.MagnInterpolateCaption = QStringLiteral("보정");
    }
    return c;
}

void StepBar(QProgressBar* bar, int from, int to)
{
    // Sets each value from from to to in turn; a null bar makes this do nothing.
    if (!bar)
        return;
    for (int i = from; i <= to; ++i)
        bar->setValue(i);
}

} // namespace

inline const QString kOpenLayerFileMessage = QStringLiteral("올바른 파일포맷이 아니거나 파일을 찾을 수 없습니다!");

TImageLayer::TImageLayer(int number, QWidget* parent) : QFrame(parent), Number(number)
{
    setObjectName(QStringLiteral("Layer%1").arg(number));
    setFrameShape(QFrame::Panel);
    Caption = new QLabel(QStringLiteral("레이어 %1").arg(number), this);
    ImgView = new TDocumentViewer(LayerConfig(number), this);
    ImgView->setObjectName(QStringLiteral("ImgView%1").arg(number));
    ScaleCombo = new QComboBox(this);
    ScaleCombo->setObjectName(QStringLiteral("ScaleCombo%1").arg(number));
    ImgView->SetScaleCombo(ScaleCombo);
    ScaleCombo->setEditable(true);
    ScaleCombo->setInsertPolicy(QComboBox::NoInsert);
    ScaleCombo->setCurrentIndex(kLayerItem100);
    // The layer applies the list by its own rule (a value out of range keeps the zoom).
    ScaleCombo->disconnect(ImgView);
    if (ScaleCombo->lineEdit())
        ScaleCombo->lineEdit()->disconnect(ImgView);
    connect(ScaleCombo, &QComboBox::activated, this, [this] { Guard([this] { ScaleComboChange(); }); });
    if (ScaleCombo->lineEdit())
        connect(ScaleCombo->lineEdit(), &QLineEdit::returnPressed, this,
                [this] { Guard([this] { ScaleComboChange(); }); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    lay->addWidget(Caption);
    lay->addWidget(ImgView, 1);
    lay->addWidget(ScaleCombo, 0, Qt::AlignLeft);

    Popup = new QMenu(this);
    // The menu object names run 3, 4 and 5 for layers 1, 3 and 4.
    Popup->setObjectName(QStringLiteral("PopupMenu%1").arg(number == 1 ? 3 : number + 1));
    FitAction = Popup->addAction(QStringLiteral("전체화면"));
    Popup->addSeparator();
    Rotate90Action = Popup->addAction(QStringLiteral("90도 회전"));
    Rotate180Action = Popup->addAction(QStringLiteral("180도 회전"));
    Popup->addSeparator();
    // The overlay, sync and open items are created only on layers 3 and 4. This is why the block
    // touches SyncAction only on Layer3 and Layer4.
    if (number != 1) {
        OverlayAction = Popup->addAction(QStringLiteral("레이어 1 대사"));
        OverlayAction->setCheckable(true);
        Overlay2Action = Popup->addAction(number == 3 ? QStringLiteral("레이어 2 대사") : QStringLiteral("레이어2 대사"));
        if (number == 3) {
            Overlay2Action->setCheckable(true);
            connect(Overlay2Action, &QAction::triggered, this, [] {}); // its tick toggles alone
        }
        Popup->addSeparator();
    }
    ExpandAction = Popup->addAction(QStringLiteral("레이어 확장"));
    ExpandAction->setCheckable(true);
    DeleteAction = Popup->addAction(QStringLiteral("레이어 삭제"));
    if (number != 1) {
        Popup->addSeparator();
        SyncAction = Popup->addAction(QStringLiteral("동기화"));
        SyncAction->setCheckable(true);
        Popup->addSeparator();
        OpenAction = Popup->addAction(number == 4 ? QStringLiteral("파일 열기") : QStringLiteral("파일열기"));
    }
    connect(FitAction, &QAction::triggered, this, [this] { Guard([this] { FitWidth(); }); });
    connect(Rotate90Action, &QAction::triggered, this, [this] { Guard([this] { ImgView->Rotate90Click(); }); });
    connect(Rotate180Action, &QAction::triggered, this, [this] { Guard([this] { ImgView->Rotate180Click(); }); });
    connect(ExpandAction, &QAction::triggered, this, [this] { Guard([this] { if (onExpand) onExpand(); }); });
    connect(DeleteAction, &QAction::triggered, this, [this] { Guard([this] { ClearLayer(); }); });

    ImgView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImgView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Popup->popup(ImgView->mapToGlobal(pos)); });

    // A pan drag moves the scroll bars; their moves are what layer 1 hands on.
    lastScroll_ = QPoint(ImgView->horizontalScrollBar()->value(), ImgView->verticalScrollBar()->value());
    // Each change hands on only the step since the last seen position, and lastScroll_ moves on
    // every change. Scrolls made outside a drag are therefore never added to a later drag.
    // Example: a drag from (100,40) to (130,40) gives d = (30,0).
    auto scrolled = [this] {
        const QPoint now(ImgView->horizontalScrollBar()->value(), ImgView->verticalScrollBar()->value());
        const QPoint d = now - lastScroll_;
        lastScroll_ = now;
        if (ImgView->FDragging && !d.isNull() && onPanned)
            onPanned(d);
    };
    connect(ImgView->horizontalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
    connect(ImgView->verticalScrollBar(), &QScrollBar::valueChanged, this, scrolled);
}

bool TImageLayer::IsEmpty() const { return ImgView->IsEmpty(); }

void TImageLayer::applyPercent(int percent)
{
    // Example: 150 gives scale 1.5 and the text "150%", with the cursor before the '%'.
    ImgView->SetScale(percent / 100.0);
    const QString text = QString::number(percent) + QLatin1Char('%');
    ScaleCombo->setEditText(text);
    if (QLineEdit* e = ScaleCombo->lineEdit())
        e->setCursorPosition(int(text.size()) - 1);
}

void TImageLayer::ScaleComboChange()
{
    // ApplyZoomText decides from the text and the current scale. When it rejects the text, nothing
    // changes, not even the list.
    const TZoomApply z = ApplyZoomText(ScaleCombo->currentText(), ImgView->Scale());
    if (!z.apply)
        return;
    applyPercent(z.percent);
    // Only zooms applied here reach onZoomApplied, which on layer 1 carries them on. Followers use
    // applyPercent directly, so a zoom never comes back to layer 1.
    if (onZoomApplied)
        onZoomApplied(z.percent);
}

void TImageLayer::SetZoomItem(int item)
{
    ScaleCombo->setCurrentIndex(item);
    // An index below zero only changes the list's selection; any other index is applied at once.
    if (item >= 0)
        ScaleComboChange();
}

void TImageLayer::FitWidth()
{
    // When FitWidthPercent gives no value, the zoom stays. A fit percent goes through the list
    // text and ScaleComboChange, so it obeys the same rule and layer 1 passes it on.
    const auto n = FitWidthPercent(ImgView->viewport()->width(), ImgView->Bitmap().width());
    if (!n)
        return;
    ScaleCombo->setEditText(QString::number(*n) + QLatin1Char('%'));
    ScaleComboChange();
}

void TImageLayer::FollowZoom(int percent)
{
    // An empty follower ignores the zoom.
    if (!IsEmpty())
        applyPercent(percent);
}

void TImageLayer::FollowPan(const QPoint& delta)
{
    if (IsEmpty())
        return;
    // The delta is added to the follower's own position, so any offset between the layers is kept;
    // setValue clamps to each bar's range.
    ImgView->horizontalScrollBar()->setValue(ImgView->horizontalScrollBar()->value() + delta.x());
    ImgView->verticalScrollBar()->setValue(ImgView->verticalScrollBar()->value() + delta.y());
}

void TImageLayer::ClearLayer() { ImgView->ClearImage(); }

// Order: the wait picture at 100% is repainted at once so it shows before the file loads, and the
// bar is stepped to waitProgress. The file is then checked through NativePath so Windows-form
// names work. Any error clears the layer and the bar and is raised again; zoomItem is applied only
// after a load that succeeds.
void TImageLayer::LoadDocument(const QString& file, bool wait, int waitProgress, int zoomItem, QProgressBar* bar)
{
    try {
        if (wait) {
            ImgView->LoadBitmapFile(ImgView->WaitPictureFile());
            SetZoomItem(kLayerItem100);
            ImgView->viewport()->repaint();
            StepBar(bar, 0, waitProgress);
        }
        if (!QFileInfo::exists(NativePath(file)))
            throw Error(QStringLiteral("파일을 찾을 수 없습니다: %1").arg(file));
        ImgView->LoadBitmapFile(file);
    } catch (...) {
        DropLoad(bar);
        throw;
    }
    SetZoomItem(zoomItem);
}

void TImageLayer::DropLoad(QProgressBar* bar)
{
    // Neither the document shown before nor the wait picture stays: the layer says nothing is
    // loading, and as an empty layer it takes the next document its rule sends to it.
    ClearLayer();
    if (bar)
        bar->setValue(0);
}

void TImageLayer::OpenFileClick(QProgressBar* bar)
{
    // Unlike LoadDocument, errors derived from std::exception are caught here and shown as a
    // message. The bar steps 0 to 30 for the wait picture and 30 to 100 for the file.
    const QString file = dialogs().OpenFile(
        QStringLiteral("도면 이미지 선택"), QString(),
        QStringLiteral("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp;|JPEG Image File (*.jpg)|*.jpg|"
                       "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    if (file.isEmpty())
        return;
    try {
        if (bar)
            bar->show();
        ImgView->LoadBitmapFile(ImgView->WaitPictureFile());
        SetZoomItem(kLayerItem100);
        ImgView->viewport()->repaint();
        StepBar(bar, 0, 30);
        ImgView->LoadBitmapFile(file);
        StepBar(bar, 30, 100);
        SetZoomItem(kLayerItem100);
    } catch (const std::exception&) {
        DropLoad(bar);
        dialogs().Message(kOpenLayerFileMessage);
    }
}

void TImageLayer::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click anywhere on the frame toggles the layer's expansion, like its "레이어 확장" item.
    if (onExpand)
        Guard([this] { onExpand(); });
    e->accept();
}

// ---- CAD layer ----------------------------------------------------------------------------------

QWidget* TCadSearchLayer::Panel() { return cad_; }
// The CAD adapter counts as empty while the layer holds no drawing.
bool TCadSearchLayer::IsEmpty() const { return !cad_->cad.HasDrawing(); }

void TCadSearchLayer::FollowZoom(int percent)
{
    // The CAD layer follows only with a drawing and its own "동기화" switch on; SetZoom takes the
    // percent without a clamp.
    if (cad_->cad.HasDrawing() && cad_->FSyncCad)
        cad_->SetZoom(percent);
}

void TCadSearchLayer::FollowPan(const QPoint& delta)
{
    if (!cad_->cad.HasDrawing() || !cad_->FSyncCad)
        return;
    // The drawing moves with the image: content moved by -delta on screen.
    cad_->cad.FCadOffset -= delta;
    cad_->PaintBox1->update();
}

void TCadSearchLayer::ClearLayer() { cad_->Clear(); }

// ---- the block ----------------------------------------------------------------------------------

TFourLayerView::TFourLayerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("layers"));
    Layer1 = new TImageLayer(1, this);
    Layer2 = new TCadLayer(this);
    Layer3 = new TImageLayer(3, this);
    Layer4 = new TImageLayer(4, this);
    cadLayer_ = new TCadSearchLayer(Layer2);
    // Layer 1 is kept on top, so that when it is expanded it covers the other three.
    Layer1->raise();
    Layer1->onZoomApplied = [this](int p) { carryZoom(p); };
    Layer1->onPanned = [this](const QPoint& d) { carryPan(d); };
    Layer1->onExpand = [this] { Expand(1); };
    Layer2->onExpand = [this] { Expand(2); };
    Layer3->onExpand = [this] { Expand(3); };
    Layer4->onExpand = [this] { Expand(4); };
    // The sync switches of layers 3 and 4 are kept by the block: each trigger flips the flag and
    // writes the tick back from it.
    connect(Layer3->SyncAction, &QAction::triggered, this, [this] {
        FSyncLayer3 = !FSyncLayer3;
        Layer3->SyncAction->setChecked(FSyncLayer3);
    });
    connect(Layer4->SyncAction, &QAction::triggered, this, [this] {
        FSyncLayer4 = !FSyncLayer4;
        Layer4->SyncAction->setChecked(FSyncLayer4);
    });
}

// The adapter is not a child of any widget, so the block deletes it itself.
TFourLayerView::~TFourLayerView() { delete cadLayer_; }

TImageLayer* TFourLayerView::ImageLayer(int number) const
{
    // Layer 2 is not an image layer, so 2 and any number outside 1 to 4 give nullptr.
    switch (number) {
    case 1: return Layer1;
    case 3: return Layer3;
    case 4: return Layer4;
    default: return nullptr;
    }
}

TSearchLayer* TFourLayerView::Layer(int number) const
{
    if (number == 2)
        return cadLayer_;
    // Returns nullptr outside 1 to 4; Expand uses the result directly, so it needs a number in
    // that range.
    return ImageLayer(number);
}

void TFourLayerView::carryZoom(int percent)
{
    // Layer 2 is always called, because its own FSyncCad decides whether it follows.
    cadLayer_->FollowZoom(percent);
    if (FSyncLayer3)
        Layer3->FollowZoom(percent);
    if (FSyncLayer4)
        Layer4->FollowZoom(percent);
}

void TFourLayerView::carryPan(const QPoint& delta)
{
    cadLayer_->FollowPan(delta);
    if (FSyncLayer3)
        Layer3->FollowPan(delta);
    if (FSyncLayer4)
        Layer4->FollowPan(delta);
}

void TFourLayerView::Place(const QPoint& origin, int width, int height)
{
    FLayerWidth = width;
    FLayerHeight = height;
    // Example: origin (0,0) with 300×200 puts layer 2 at (302,0), layer 3 at (0,202) and layer 4
    // at (302,202), leaving a 2-pixel gap.
    Layer1->setGeometry(origin.x(), origin.y(), width, height);
    Layer2->setGeometry(origin.x() + width + 2, origin.y(), width, height);
    Layer3->setGeometry(origin.x(), origin.y() + height + 2, width, height);
    Layer4->setGeometry(origin.x() + width + 2, origin.y() + height + 2, width, height);
    // The home positions of layers 2 to 4 are stored at index number − 2, and every layer counts
    // as not expanded afterwards.
    FLayerHome = {Layer2->pos(), Layer3->pos(), Layer4->pos()};
    expanded_.fill(false);
}

// expanded_ is indexed by the layer number itself, so index 0 is never set; any other number gives
// false.
bool TFourLayerView::Expanded(int number) const { return number >= 1 && number <= 4 && expanded_[size_t(number)]; }

void TFourLayerView::Expand(int number)
{
    QWidget* panel = Layer(number)->Panel();
    QAction* item = number == 2 ? Layer2->N36 : ImageLayer(number)->ExpandAction;
    bool& on = expanded_[size_t(number)];
    // Layer 1 grows in place over the whole block (300×200 becomes 602×402) and is raised, while
    // the others stay shown below it. Layers 2 to 4 instead hide the others and take layer 1's
    // corner at twice its size plus the gap; restoring shows all four and returns the layer to its
    // home.
    if (number == 1) {
        on = !on;
        Layer1->resize(on ? 2 * FLayerWidth + 2 : FLayerWidth, on ? 2 * FLayerHeight + 2 : FLayerHeight);
        Layer1->raise();
    } else if (on) {
        on = false;
        for (int n = 1; n <= 4; ++n)
            Layer(n)->Panel()->show();
        panel->setGeometry(QRect(FLayerHome[size_t(number - 2)], QSize(FLayerWidth, FLayerHeight)));
    } else {
        on = true;
        for (int n = 1; n <= 4; ++n)
            if (n != number)
                Layer(n)->Panel()->hide();
        panel->setGeometry(Layer1->x(), Layer1->y(), 2 * Layer1->width() + 2, 2 * Layer1->height() + 2);
        panel->raise();
    }
    // The item's tick is written from the new state, undoing the flip Qt made on the checkable
    // item.
    item->setChecked(on);
}

void TFourLayerView::ResetSync()
{
    // The expansions are left as they are; only the three sync switches and the CAD fit are
    // cleared.
    FSyncLayer3 = FSyncLayer4 = false;
    Layer3->SyncAction->setChecked(false);
    Layer4->SyncAction->setChecked(false);
    Layer2->ResetSyncAndFit();
}

} // namespace rz
