// Document viewer: sampling and rotation, magnifier, layers and selection, and the tools of
// the view windows (name marker, brightness, black and white, reopen, open picture).
#include <QFileInfo>
#include <cmath>

#include "core/mainstate.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"
#include "viewer/imageloader.h"

namespace rz {

// ------------------------------------------------------------------ sampling

void TDocumentViewer::ImageInterpolateClick()
{
    // Also false when the interpolate action is absent, so painting then samples without
    // smoothing.
    smooth_ = imageInterpolate_ && imageInterpolate_->isChecked();
    viewport()->update();
}

// ------------------------------------------------------------------ magnifier

void TDocumentViewer::ShowMagnifier()
{
    if (IsEmpty())
        return;
    // Pan mode stays off while the lens is up; CancelTool turns it back on when it frees the
    // selected layer.
    FPanMode = false;
    {
        // The panel's controls are reset with their signals blocked, so their change signals do
        // not fire for these defaults; blocking ends at the closing brace.
        const QSignalBlocker b1(magnOpacity_), b2(magnMagnification_), b3(magnRotation_);
        magnOpacity_->setValue(255);
        magnMagnification_->setValue(10);
        magnRotation_->setValue(0);
    }
    // The lens is an ordinary layer, painted by PaintMagnifier and selected at once, which puts
    // the rubber band around it.
    TViewerLayer* lens = CreateMagnifierLayer();
    lens->OnPaint = [this](TViewerLayer& l, TLayerPaint& p) { PaintMagnifier(l, p); };
    SelectLayer(lens);
    // Only the M5 layout shows the panel here, and CancelTool hides it again for the same layout.
    if (config_.Magnifier == TMagnLayout::M5)
        pnlMagn_->show();
    viewport()->update();
}

TViewerLayer* TDocumentViewer::CreateMagnifierLayer()
{
    // The percent sign and the spaces are stripped so that "150 %" reads as 150. A zero is refused
    // because it is the divisor below.
    QString text = scaleCombo_->currentText();
    text.remove('%');
    text.remove(' ');
    const int p = StrToInt(text); // raises the conversion error for a text that is no number
    if (p == 0)
        ThrowConversionError(text);
    // Half side of the lens in image pixels: at "100 %" it is 10 × 1600 / 100 = 160, a 320-pixel
    // square; at "200 %" it is 80. A higher zoom gives a smaller square of the image.
    const double h = 10.0 * 1600.0 / p;
    const QRect vr = VisibleRect();
    // Centre of the visible area in integer arithmetic (the division truncates), mapped to the
    // image and floored so the lens sits on whole pixels.
    const QPointF centre((vr.left() + vr.left() + vr.width()) / 2, (vr.top() + vr.top() + vr.height()) / 2);
    const QPointF c = ViewToImage(centre);
    const QPointF ci(std::floor(c.x()), std::floor(c.y()));
    // The layer list owns the new layer; the returned pointer stays valid until FreeLayer or
    // ClearLayers removes it.
    TViewerLayer* l = AddLayer();
    l->Location = QRectF(QPointF(ci.x() - h, ci.y() - h), QPointF(ci.x() + h, ci.y() + h));
    l->Scaled = true;
    l->MouseEvents = true;
    // A press on the layer selects it, which moves the rubber band onto it.
    l->OnMouseDown = [this](TViewerLayer* layer) { LayerMouseDown(layer); };
    return l;
}

void TDocumentViewer::MagnOpacityChange()
{
    if (!IsEmpty())
        viewport()->update();
}

void TDocumentViewer::ToggleMagnifierPanel()
{
    // Flips the panel's own shown or hidden flag, whatever the visibility of its parent.
    pnlMagn_->setVisible(pnlMagn_->isHidden());
}

// ------------------------------------------------------------------ layers and selection

TViewerLayer* TDocumentViewer::AddLayer()
{
    // Layers are held by unique_ptr, so a layer's address does not change when the list grows.
    layers_.push_back(std::make_unique<TViewerLayer>());
    viewport()->update();
    return layers_.back().get();
}

void TDocumentViewer::FreeLayer(TViewerLayer* layer)
{
    if (!layer)
        return;
    // The selection and the rubber band are detached before the layer is destroyed, so neither
    // keeps a pointer to freed memory.
    if (layer == FSelection)
        SelectLayer(nullptr);
    if (rubberBand_ && rubberBand_->ChildLayer == layer)
        rubberBand_->ChildLayer = nullptr;
    // Only the first match is erased. A pointer that is not in the list changes nothing but brings
    // a repaint.
    for (auto it = layers_.begin(); it != layers_.end(); ++it)
        if (it->get() == layer) {
            layers_.erase(it);
            break;
        }
    viewport()->update();
}

void TDocumentViewer::SelectLayer(TViewerLayer* layer)
{
    // Selecting the current layer again returns at once.
    if (layer == FSelection)
        return;
    // The band is detached and hidden first, so selecting null leaves it hidden with no child.
    if (rubberBand_) {
        rubberBand_->ChildLayer = nullptr;
        rubberBand_->Visible = false;
        rubberBand_->MouseEvents = false;
        viewport()->update();
    }
    FSelection = layer;
    if (!layer)
        return;
    // The band is made at the first selection and kept for later ones. FRubberBand is a plain
    // alias of the owned band, cleared with it in ClearLayers.
    if (!rubberBand_) {
        rubberBand_ = std::make_unique<TRubberBand>();
        rubberBand_->MinWidth = 1;
        rubberBand_->MinHeight = 1;
        FRubberBand = rubberBand_.get();
    }
    rubberBand_->ChildLayer = layer;
    rubberBand_->Visible = true;
    rubberBand_->MouseEvents = true;
    viewport()->update();
}

void TDocumentViewer::LayerMouseDown(TViewerLayer* layer)
{
    if (layer)
        SelectLayer(layer);
}

void TDocumentViewer::RubberBandResizing(const QRectF& o, QRectF& n, TRubberBand::DragState state,
                                         Qt::KeyboardModifiers mods)
{
    // Only a Ctrl-drag of an edge or a corner is changed: the centre of the old rectangle stays
    // put and the dragged side is mirrored to the opposite side. Example: left 10 and right 30
    // (centre 20), with the right edge dragged to 35, give a half width of 15 and a new span of 5
    // to 35.
    if (state == TRubberBand::Move || state == TRubberBand::None || !(mods & Qt::ControlModifier))
        return;
    const float cx = float((o.left() + o.right()) / 2), cy = float((o.top() + o.bottom()) / 2);
    float hw = float((o.right() - o.left()) / 2), hh = float((o.bottom() - o.top()) / 2);
    switch (state) {
    case TRubberBand::Left: hw = cx - float(n.left()); break;
    case TRubberBand::Top: hh = cy - float(n.top()); break;
    case TRubberBand::Right: hw = float(n.right()) - cx; break;
    case TRubberBand::Bottom: hh = float(n.bottom()) - cy; break;
    case TRubberBand::TopLeft: hw = cx - float(n.left()); hh = cy - float(n.top()); break;
    case TRubberBand::TopRight: hw = float(n.right()) - cx; hh = cy - float(n.top()); break;
    case TRubberBand::BottomLeft: hw = cx - float(n.left()); hh = float(n.bottom()) - cy; break;
    case TRubberBand::BottomRight: hw = float(n.right()) - cx; hh = float(n.bottom()) - cy; break;
    default: break;
    }
    // Half sizes of at least 2 keep the rectangle at least 4 by 4, even when an edge is dragged
    // past the centre.
    hw = std::max(hw, 2.0f);
    hh = std::max(hh, 2.0f);
    n = QRectF(QPointF(cx - hw, cy - hh), QPointF(cx + hw, cy + hh));
}

void TDocumentViewer::CancelTool()
{
    // The selected layer is copied first because SelectLayer(nullptr) clears FSelection. Pan mode
    // comes back only when there was a selection.
    if (FSelection) {
        FPanMode = true;
        TViewerLayer* l = FSelection;
        SelectLayer(nullptr);
        FreeLayer(l);
    }
    if (FOnCancelTool)
        FOnCancelTool();
    if (config_.Magnifier == TMagnLayout::M5)
        pnlMagn_->hide();
}

void TDocumentViewer::FlattenLayers()
{
    if (IsEmpty())
        return;
    // After BurnLayers, checkBox1 is ticked the same way as after the brightness steps.
    BurnLayers(config_.FlattenSetsPanMode);
    tickCheckBox1();
}

void TDocumentViewer::ClearLayers()
{
    // The selection goes before the band and the layers are destroyed, so no pointer to them is
    // left behind.
    SelectLayer(nullptr);
    rubberBand_.reset();
    FRubberBand = nullptr;
    layers_.clear();
    scale_ = 1.0; // the zoom box keeps its text until the loader's SetZoomItem
    updateScrollBars();
    if (!IsEmpty()) {
        // A black page of the same size, held at 1 bit: nothing of the old page is kept.
        QImage black(fullSize_, QImage::Format_Mono);
        if (black.isNull())
            throw Error(QStringLiteral("Out of memory"));
        black.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        black.fill(0);
        // setPicture with no source: the black page cannot be redecoded from a file, and turns_
        // returns to 0.
        setPicture(std::move(black), fullSize_, 1, QString());
    }
    viewport()->update();
}

void TDocumentViewer::tickCheckBox1()
{
    // click() rather than setChecked, so the box's clicked and toggled handlers run; a box already
    // ticked is left alone.
    if (checkBox1_ && !checkBox1_->isChecked())
        checkBox1_->click();
}

// ------------------------------------------------------------------ view-window tools

void TDocumentViewer::AddNameMarker(const QString& markerFile)
{
    if (IsEmpty())
        return;
    // A missing marker file gives a message, not an error, and leaves everything as it was.
    if (!QFileInfo(NativePath(markerFile)).isFile()) {
        dialogs().Message(QStringLiteral("지정한 마커를 찾을 수 없습니다! 환경을 설정하십시오."));
        return;
    }
    // The picture is read before the tool takes the mouse: an unreadable picture leaves the
    // pan mode and the layers as they were.
    QString why;
    QImage picture = LoadImageFile(markerFile, &why);
    if (picture.isNull())
        throw Error(why);
    FPanMode = false;
    TViewerLayer* l = AddLayer();
    l->Bitmap = std::move(picture);
    const QRect vr = VisibleRect();
    const QPointF centre((vr.left() + vr.left() + vr.width()) / 2, (vr.top() + vr.top() + vr.height()) / 2);
    const QPointF c = ViewToImage(centre);
    const QPointF ci(std::floor(c.x()), std::floor(c.y()));
    const double w = l->Bitmap.width(), h = l->Bitmap.height();
    // The marker keeps its own pixel size in image coordinates and is centred on the floored
    // centre of the visible area.
    l->Location = QRectF(QPointF(ci.x() - w / 2, ci.y() - h / 2), QSizeF(w, h));
    l->Scaled = true;
    l->MouseEvents = true;
    l->OnMouseDown = [this](TViewerLayer* layer) { LayerMouseDown(layer); };
    SelectLayer(l);
}

void TDocumentViewer::SpinButtonFactorUpClick()
{
    // toInt gives 0 for a text that is no number. The counter moves by one for each step while
    // each colour channel moves by 5. Up works from 0 and down only above 0, so these buttons
    // never take the counter below 0.
    const int b = bright_->text().toInt();
    if (IsEmpty() || b < 0)
        return;
    bright_->setText(QString::number(b + 1));
    AdjustBrightness(+5);
    tickCheckBox1();
}

void TDocumentViewer::SpinButtonFactorDownClick()
{
    const int b = bright_->text().toInt();
    if (IsEmpty() || b <= 0)
        return;
    bright_->setText(QString::number(b - 1));
    AdjustBrightness(-5);
    tickCheckBox1();
}

void TDocumentViewer::AdjustBrightness(int delta)
{
    if (IsEmpty())
        return;
    // needFullArgb throws when it cannot do its work. Otherwise it brings a reduced page to full
    // resolution, makes it ARGB32 and drops its source, so the edited page is no longer redecoded
    // from its file.
    needFullArgb();
    // Table of clamped values. With +5, 252 becomes 255 and a later -5 gives 250, so clipped
    // values do not come back.
    uchar lut[256];
    for (int i = 0; i < 256; ++i)
        lut[i] = uchar(std::clamp(i + delta, 0, 255));
    const int w = bitmap_.width(), h = bitmap_.height();
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<quint32*>(bitmap_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 v = p[x];
            // Alpha is forced opaque, and each of the three colour bytes goes through the table.
            p[x] = 0xFF000000u | (quint32(lut[(v >> 16) & 0xFF]) << 16) | (quint32(lut[(v >> 8) & 0xFF]) << 8) | lut[v & 0xFF];
        }
    }
    BitmapChanged();
    // repaint paints at once instead of queueing an update.
    viewport()->repaint();
}

void TDocumentViewer::ConvertToBlackWhite()
{
    if (IsEmpty())
        return;
    if (!dialogs().Question(QStringLiteral("이미지를 흑/백(그레이스케일)으로 변환하겠습니까?")))
        return;
    // Two levels: black where the brightest channel is at most 210, white elsewhere. Each
    // pixel depends only on itself, so the page is converted in place.
    needFullArgb();
    const int w = bitmap_.width(), h = bitmap_.height();
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<quint32*>(bitmap_.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const quint32 v = p[x];
            // Example: (200, 211, 40) has 211 as its brightest channel and turns white; (210, 0,
            // 0) turns black. The page stays at 32 bits a pixel.
            const quint32 m = std::max({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
            p[x] = m <= 210 ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
    BitmapChanged();
}

void TDocumentViewer::ReopenImage()
{
    if (IsEmpty())
        return;
    // An empty page does nothing. The reopen itself belongs to the FOnReopen callback, and focus
    // then goes to the zoom box.
    if (FOnReopen)
        FOnReopen();
    if (scaleCombo_)
        scaleCombo_->setFocus();
}

void TDocumentViewer::ResetBright()
{
    // Only the counter text returns to 0; the pixels are left as they are.
    bright_->setText(QStringLiteral("0"));
}

void TDocumentViewer::OpenPictureFile()
{
    const QString file = dialogs().OpenFile(
        QStringLiteral("이미지 불러오기"), QString(),
        QStringLiteral("All (*.jpg *.jpeg *.bmp *.tif);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;"
                       "Bitmaps (*.bmp);;Tiff File (*.tif)"));
    // A cancelled dialog gives an empty name. LoadImage keeps the current zoom item and always
    // shows the wait picture. When the load fails it restores the previous page and then throws.
    if (file.isEmpty())
        return;
    LoadImage(file, TWaitRule::Always, kKeepZoomItem);
}

} // namespace rz
