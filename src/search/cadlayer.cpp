/*
 * Builds the CAD layer panel: a caption, the paint box that shows the drawing held in cad, and an
 * editable zoom list, with a pop-up menu over the paint box. The paint box's paint and mouse
 * callbacks are forwarded to cad, which draws, drags and keeps the zoom. The menu items flip
 * FCadFit and FSyncCad, print, release or open a drawing, and two items call the window's hooks.
 * Zoom changes from the list and from SetZoom both write cad.FCadZoom and rewrite the list text
 * through setZoomText.
 */
#include "search/cadlayer.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "cad/cadpaintbox.h"
#include "viewer/viewerout.h"

namespace rz {

TCadLayer::TCadLayer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Layer2"));
    setFrameShape(QFrame::Panel);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    Caption = new QLabel(kCadLayerCaption, this);
    PaintBox1 = new TCadPaintBox(this);
    ScaleCombo2 = new QComboBox(this);
    ScaleCombo2->setObjectName(QStringLiteral("ScaleCombo2"));
    ScaleCombo2->setEditable(true);
    ScaleCombo2->setInsertPolicy(QComboBox::NoInsert);
    ScaleCombo2->addItems({"5%", "10%", "15%", "20%", "25%", "50%", "60%", "75%", "80%", "100%", "200%", "300%",
                           "400%", "800%", "1600%", "2000%"});
    // Item 9 is "100%" in the list above; it is also the zoom every newly opened drawing starts
    // with.
    ScaleCombo2->setCurrentIndex(9);
    // A default palette keeps the list from taking the panel's black background and white text.
    ScaleCombo2->setPalette(QPalette());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    lay->addWidget(Caption);
    lay->addWidget(PaintBox1, 1);
    lay->addWidget(ScaleCombo2, 0, Qt::AlignLeft);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N8 = PopupMenu1->addAction(QStringLiteral("전체화면"));
    N8->setCheckable(true);
    N17 = PopupMenu1->addAction(QStringLiteral("동기화"));
    N17->setCheckable(true);
    AutoCAD1 = PopupMenu1->addAction(QStringLiteral("AutoCAD 내보내기"));
    PopupMenu1->addSeparator();
    N9 = PopupMenu1->addAction(QStringLiteral("출력"));
    PopupMenu1->addSeparator();
    N36 = PopupMenu1->addAction(QStringLiteral("레이어 확장"));
    N36->setCheckable(true);
    N2 = PopupMenu1->addAction(QStringLiteral("레이어 삭제"));
    PopupMenu1->addSeparator();
    N6 = PopupMenu1->addAction(QStringLiteral("파일열기"));
    connect(N8, &QAction::triggered, this, [this] { Guard([this] { N8Click(); }); });
    connect(N17, &QAction::triggered, this, [this] { Guard([this] { N17Click(); }); });
    // The hooks may be empty; an item whose hook is empty then does nothing.
    connect(AutoCAD1, &QAction::triggered, this, [this] { Guard([this] { if (onAutoCadExport) onAutoCadExport(); }); });
    connect(N9, &QAction::triggered, this, [this] { Guard([this] { N9Click(); }); });
    connect(N36, &QAction::triggered, this, [this] { Guard([this] { if (onExpand) onExpand(); }); });
    connect(N2, &QAction::triggered, this, [this] { Guard([this] { N2Click(); }); });
    connect(N6, &QAction::triggered, this, [this] { Guard([this] { N6Click(); }); });

    // The menu is offered only over the paint box, at the click point mapped to screen
    // coordinates.
    PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(PaintBox1->mapToGlobal(pos)); });
    PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    PaintBox1->onMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e); };
    PaintBox1->onMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e); };
    PaintBox1->onMouseUp = [this](QMouseEvent* e) { PaintBox1MouseUp(e); };
    PaintBox1->onClick = [this] { PaintBox1Click(); };
    connect(ScaleCombo2, &QComboBox::activated, this, [this] { Guard([this] { ScaleCombo2Change(); }); });
    connect(ScaleCombo2->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { Guard([this] { ScaleCombo2Change(); }); });
}

TCadLayer::~TCadLayer()
{
    // The layer owns the drawing handle, so it is released here.
    cad.Release();
}

void TCadLayer::OpenFile(const QString& path)
{
    // Whatever was shown is released first; the file counts as shown only once it is open.
    FCadFileName.clear();
    // Clearing the name before cad.Open means an error raised by Open leaves FCadFileName empty.
    PaintBox1->update();
    cad.Open(this, path);
    SetDefaultColor(cad.FCadHandle, 0);
    // The layers are read, nothing is kept.
    for (int i = 0, n = CADLayerCount(cad.FCadHandle); i < n; ++i)
        CADLayer(cad.FCadHandle, i, nullptr);
    // The zoom goes through the same path as the list, so cad.FCadZoom becomes 100 and the text
    // reads "100%".
    ScaleCombo2->setCurrentIndex(9);
    ScaleCombo2Change();
}

void TCadLayer::OpenAttachment(const QString& path)
{
    OpenFile(path);
    // Set only after OpenFile returns, so a failing open leaves it empty; a drawing opened through
    // "파일열기" also leaves it empty.
    FCadFileName = path;
}

void TCadLayer::Clear()
{
    FCadFileName.clear();
    cad.Release();
    PaintBox1->update();
}

void TCadLayer::ResetSyncAndFit()
{
    FSyncCad = false;
    FCadFit = false;
    N17->setChecked(false);
    N8->setChecked(false);
}

void TCadLayer::setZoomText(int n)
{
    const QString text = QString::number(n) + QLatin1Char('%');
    ScaleCombo2->setEditText(text);
    if (QLineEdit* edit = ScaleCombo2->lineEdit())
        edit->setCursorPosition(int(text.size()) - 1);
}

void TCadLayer::SetZoom(int n)
{
    // Unlike the list, there is no check here: a value of 0 or below is stored as it is.
    cad.FCadZoom = n;
    PaintBox1->update();
    setZoomText(n);
}

void TCadLayer::PaintBox1Paint(QPainter& painter)
{
    cad.Paint(painter, PaintBox1->rect(), FCadFit);
}

void TCadLayer::PaintBox1MouseDown(QMouseEvent* e)
{
    // Only the left button starts a drag. MouseUp also requires the left button, so releasing
    // another button does not end the drag.
    if (e->button() != Qt::LeftButton)
        return;
    cad.BeginDrag(e->position().toPoint());
    PaintBox1->setCursor(Qt::OpenHandCursor);
}

void TCadLayer::PaintBox1MouseMove(QMouseEvent* e)
{
    // Moves only during a drag that MouseDown began.
    if (!cad.FDragging)
        return;
    cad.DragTo(e->position().toPoint());
    PaintBox1->update();
}

void TCadLayer::PaintBox1MouseUp(QMouseEvent* e)
{
    if (!cad.FDragging || e->button() != Qt::LeftButton)
        return;
    cad.EndDrag();
    PaintBox1->unsetCursor();
}

void TCadLayer::PaintBox1Click()
{
    ScaleCombo2->setFocus();
}

void TCadLayer::ScaleCombo2Change()
{
    int n = 0;
    // Example: "250%" parses to 250, which becomes the zoom. Empty text leaves both the zoom and
    // the text as they are.
    switch (ParseZoomText(ScaleCombo2->currentText(), n)) {
    case TZoomText::Empty:
        return;
    case TZoomText::Bad:
        // No number, 0 or below: the zoom stays, the list shows it.
        setZoomText(cad.FCadZoom);
        return;
    case TZoomText::Ok:
        cad.FCadZoom = n;
        PaintBox1->update();
        setZoomText(n);
        return;
    }
}

void TCadLayer::N6Click()
{
    const QString path = dialogs().OpenFile(kCadOpenTitle, QString(), kCadLayerFilter);
    if (path.isEmpty())
        return;
    OpenFile(path);
}

void TCadLayer::N8Click()
{
    // The item's tick always shows the switch, also when the click changes nothing.
    if (cad.HasDrawing())
        FCadFit = !FCadFit;
    N8->setChecked(FCadFit);
    if (!cad.HasDrawing())
        return;
    PaintBox1->update();
}

void TCadLayer::N17Click()
{
    // A checkable item flips its own tick when triggered; writing it back from FSyncCad undoes
    // that flip when there is no drawing.
    if (cad.HasDrawing())
        FSyncCad = !FSyncCad;
    N17->setChecked(FSyncCad);
}

void TCadLayer::N9Click()
{
    // Without a drawing nothing is printed. The printout follows the fit switch, and a failed
    // print is reported with a message.
    if (!cad.HasDrawing())
        return;
    if (!cad.Print(FCadFit))
        dialogs().Message(kPrinterFaultMessage);
}

void TCadLayer::N2Click()
{
    // Without a drawing the item does nothing, so FCadFileName is kept.
    if (!cad.HasDrawing())
        return;
    Clear();
}

} // namespace rz
