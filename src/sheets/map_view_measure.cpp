// The map view windows: distance and area measuring, the press on the image, and the scale
// change of a cadastral sheet registered without a scale.
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cmath>

#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "sheets/map_view.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// A segment and its label, drawn in the bitmap's pixels (the image's while it is burnt in).
void PaintSegment(TLayerPaint& paint, const TMeasureSegment& seg)
{
    QPainter p(&paint.Buffer);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 255, 255), 0));
    const QPointF a = paint.ToBuffer(seg.From);
    const QPointF b = paint.ToBuffer(seg.To);
    p.drawLine(a, b);
    p.drawPoint(b);   // the last pixel too
    QFont font(QStringLiteral("굴림"));
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRectF(paint.ToBuffer(seg.LabelAt), QSizeF(4000, 200)),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, seg.Label);
}

} // namespace

int TMapViewWindow::shownDenominator() const { return ScaleDenominator(FOpened.scaleText); }

bool TMapViewWindow::openedHasNoScale() const
{
    return FOpened.row >= 0 && FOpened.scaleText == QLatin1String("0");
}

// ---- measuring ----------------------------------------------------------------------------

void TMapViewWindow::N3Click()
{
    if (FShownDpi == 0) {
        dialogs().Message(kNoDpiMessage);
        return;
    }
    if (k_.kind == TMapKind::Zi && openedHasNoScale()) {
        // A sheet without scale cannot be measured: its scale may be stored instead.
        if (dialogs().Question(kScaleQuestion)) {
            scalepanel->show();
            scalepanel->raise();
        }
        return;
    }
    if (!FMeasure.Points.empty())
        suiButton1Click();
    ImgView->viewport()->setCursor(Qt::CrossCursor);
    FMeasuring = true;
}

void TMapViewWindow::N4Click()
{
    ImgView->viewport()->setCursor(ImgView->Config().Cursor);
    FMeasuring = false;
    // No point closes nothing; without a picture there is nothing to draw into.
    if (FMeasure.Points.empty() || ImgView->IsEmpty() || FShownDpi == 0)
        return;
    const TMeasureEnd end = FMeasure.End(FShownDpi, shownDenominator());
    showMeasureRows();
    burnSegment(end.Closing);
    aval->setText(end.AreaText);
    if (extsel->currentIndex() <= 0)
        extsel->setCurrentIndex(extsel->count() - 1);   // "비고"
    remark->appendPlainText(end.MemoLine);
}

void TMapViewWindow::ImgViewDblClick()
{
    if (FMeasuring)
        N4Click();
}

void TMapViewWindow::suiButton1Click()
{
    FMeasure.Clear();
    arrgrid->ClearRows();
    aval->clear();
}

void TMapViewWindow::ImgViewMouseDown(Qt::MouseButton button, const QPointF& viewPos)
{
    // The pan drag starts first, as in every viewer.
    ImgView->ImgViewMouseDown(button, Qt::NoModifier, viewPos.toPoint());
    const QPointF image = (viewPos - ImgView->Offset()) / ImgView->Scale();
    if (button == Qt::LeftButton && ImgView->FPanMode) {
        if (!FMeasuring || ImgView->IsEmpty())
            return;
        if (FShownDpi == 0) {
            // An attachment without a resolution was shown meanwhile.
            N4Click();
            dialogs().Message(kNoDpiMessage);
            return;
        }
        const std::optional<TMeasureSegment> seg = FMeasure.AddPoint(image, FShownDpi, shownDenominator());
        showMeasureRows();
        arrgrid->SetRow(int(FMeasure.Points.size()));
        if (seg)
            burnSegment(*seg);
        return;
    }
    // Any other press marks the point of the A4 piece; the drag is left to layers and frame.
    FClickPoint = QPoint(int(std::trunc(image.x())), int(std::trunc(image.y())));
}

void TMapViewWindow::showMeasureRows()
{
    arrgrid->ClearRows();
    for (size_t i = 0; i < FMeasure.Points.size(); ++i) {
        const TMeasurePoint& p = FMeasure.Points[i];
        arrgrid->AddRow({QString::number(i + 1), QString::number(p.Pixel.x()), QString::number(p.Pixel.y()),
                         p.SegmentText, QString::number(int(std::trunc(p.Mm.x()))),
                         QString::number(int(std::trunc(p.Mm.y())))});
    }
}

void TMapViewWindow::burnSegment(const TMeasureSegment& seg)
{
    if (ImgView->IsEmpty())
        return;
    TViewerLayer* layer = ImgView->AddLayer();
    layer->Location = QRectF(QPointF(std::min(seg.From.x(), seg.To.x()), std::min(seg.From.y(), seg.To.y())),
                             QPointF(std::max(seg.From.x(), seg.To.x()), std::max(seg.From.y(), seg.To.y())));
    layer->Scaled = false;
    layer->MouseEvents = false;
    layer->OnPaint = [seg](TViewerLayer&, TLayerPaint& p) { PaintSegment(p, seg); };
    ImgView->SelectLayer(layer);
    ImgView->FlattenLayers();
}

// ---- scale change (zi) --------------------------------------------------------------------

void TMapViewWindow::suiButton4Click()
{
    const TOpenedSheet opened = FOpened;
    scalepanel->hide();
    if (opened.row < 0)
        return;
    if (UpdateMapScale(module->ExeQuery, k_, opened.xbun, mscale->currentIndex()) == 0) {
        dialogs().Message(kScaleNotStoredMessage);
        return;
    }
    // The list of the last search, refilled (never by the shortcut), shows the new scale; the
    // changed sheet stays selected and is opened again with its resolution and lots.
    if (!FLastSearch)
        return;
    const TMapSearch search = *FLastSearch;
    runSearch(search, false);
    const int xbunCol = MapResultColumnsOf(k_).xbun;
    for (int r = 1; r <= xgrid->DataRowCount(); ++r) {
        if (xgrid->Cell(xbunCol, r).toInt() != opened.xbun)
            continue;
        if (FOpened.row != r) {
            xgrid->SetRow(r);
            xgridDblClick();
        }
        return;
    }
}

void TMapViewWindow::suiButton11Click()
{
    scalepanel->hide();
}

} // namespace rz
