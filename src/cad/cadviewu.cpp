/*
 * The stand-alone CAD viewer window: a toolbar row, a TCadPaintBox and a three-panel status bar,
 * with each widget event wired to a handler that works on the TCadViewState cad. OpenDrawing loads
 * a file and fills the layer combo and the layer dialog. Mouse moves and toolbar choices then
 * change cad's zoom, offset or library settings and ask for a repaint, and painting reads them
 * back. The viewer publishes itself in CADView and its layer dialog in fmLayers.
 */
#include "cad/cadviewu.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "cad/cadpaintbox.h"
#include "cad/fLayers.h"
#include "viewer/viewerout.h"

namespace rz {

QWidget* CADView = nullptr;

namespace {
// The library's default colour for the drawing: black while Black/White is checked, else white.
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;
}

TCADView::TCADView(QWidget* parent) : TWorkWindow(&CADView, parent)
{
    CADView = this;
    setObjectName(QStringLiteral("CADView"));
    setWindowTitle(QStringLiteral("CAD Viewer"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    auto* top = new QHBoxLayout(Panel1);
    Button1 = new QPushButton(QStringLiteral("파일열기"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    cbScale = new QComboBox(Panel1);
    cbScale->setObjectName(QStringLiteral("cbScale"));
    cbScale->addItems({"10", "25", "50", "100", "200", "400", "1000"});
    // Index 3 is "100", the same as FCadZoom's starting value, so the list and the state agree
    // before any choice.
    cbScale->setCurrentIndex(3);
    cbStretch = new QCheckBox(QStringLiteral("Stretch"), Panel1);
    cbStretch->setObjectName(QStringLiteral("cbStretch"));
    BitBtn1 = new QPushButton(QStringLiteral("Layers"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    cbLayers = new QComboBox(Panel1);
    cbLayers->setObjectName(QStringLiteral("cbLayers"));
    cbLayers->setMinimumWidth(160);
    BitBtn2 = new QPushButton(QStringLiteral("Box"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setToolTip(QStringLiteral("Drawing box"));
    cbBlackWhite = new QCheckBox(QStringLiteral("Black/White"), Panel1);
    cbBlackWhite->setObjectName(QStringLiteral("cbBlackWhite"));
    cbBlackWhite->setChecked(true);
    BitBtn3 = new QPushButton(QStringLiteral("출력"), Panel1);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QWidget* w : std::initializer_list<QWidget*>{Button1, cbScale, cbStretch, BitBtn1, cbLayers, BitBtn2,
                                                      cbBlackWhite, BitBtn3})
        top->addWidget(w);
    top->addStretch(1);

    PaintBox1 = new TCadPaintBox(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    StatusPanel2 = new QLabel(StatusBar1);
    StatusBar1->addPermanentWidget(StatusPanel2);
    StatusPanel1->setText(CadCoordinateText(0, 0));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(Panel1);
    lay->addWidget(PaintBox1, 1);
    lay->addWidget(StatusBar1);

    // The layer dialog belongs to the viewer and goes with it.
    Layers = new TfmLayers(this);
    fmLayers = Layers;
    // Any change made in the layer dialog repaints the drawing.
    Layers->onChanged = [this] { PaintBox1->update(); };

    PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    PaintBox1->onMouseDown = [this](QMouseEvent* e) { PaintBox1MouseDown(e); };
    PaintBox1->onMouseMove = [this](QMouseEvent* e) { PaintBox1MouseMove(e); };
    PaintBox1->onMouseUp = [this](QMouseEvent* e) { PaintBox1MouseUp(e); };
    // Toolbar handlers run inside Guard, as the paint box runs its own handlers.
    connect(Button1, &QPushButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
    connect(cbScale, &QComboBox::activated, this, [this] { Guard([this] { cbScaleChange(); }); });
    connect(cbStretch, &QCheckBox::clicked, this, [this] { Guard([this] { cbStretchClick(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { Guard([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { Guard([this] { BitBtn2Click(); }); });
    connect(cbBlackWhite, &QCheckBox::clicked, this, [this] { Guard([this] { cbBlackWhiteClick(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { Guard([this] { BitBtn3Click(); }); });
    resize(1024, 700);
}

TCADView::~TCADView()
{
    cad.Release();
    // fmLayers is cleared only while it still names this viewer's dialog, so a dialog set
    // elsewhere is left alone.
    if (fmLayers == Layers)
        fmLayers = nullptr;
}

void TCADView::OpenDrawing(const QString& path)
{
    // The status shows the file only once it is open: a failed open shows no file.
    StatusPanel0->clear();
    StatusPanel2->clear();
    PaintBox1->update();
    // Open releases the old drawing before it can fail. After an error the box is empty and both
    // status panels stay clear.
    cad.Open(this, path);
    StatusPanel0->setText(path);
    // Every new drawing starts in black/white, with that default colour applied before the first
    // paint.
    cbBlackWhite->setChecked(true);
    cbBlackWhiteClick();
    cbLayers->clear();
    Layers->Clear();
    const int n = CADLayerCount(cad.FCadHandle);
    for (int i = 0; i < n; ++i) {
        QString name;
        const int handle = CADLayer(cad.FCadHandle, i, &name);
        // Each combo item carries its layer's handle as item data.
        cbLayers->addItem(name, handle);
        bool visible = true;
        // visible starts true before the library is asked.
        GetLayerVisibleCAD(handle, visible);
        Layers->AddLayer(name, handle, visible);
    }
}

void TCADView::Button1Click()
{
    const QString path = dialogs().OpenFile(QString(), QString(), kCadViewerFilter);
    if (path.isEmpty())
        return;
    OpenDrawing(path);
}

void TCADView::PaintBox1Paint(QPainter& painter)
{
    // cbStretch is read at every paint, so cbStretchClick needs only a repaint.
    cad.Paint(painter, PaintBox1->rect(), cbStretch->isChecked());
    int incomplete = 0;
    if (cad.HasDrawing())
        GetDrawIncompleteCAD(cad.FCadHandle, incomplete);
    // The too-large text shows only after an incomplete draw, and the next complete draw clears
    // it.
    StatusPanel2->setText(incomplete ? kCadTooLargeText : QString());
}

void TCADView::PaintBox1MouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    cad.BeginDrag(e->position().toPoint());
    PaintBox1->setCursor(Qt::OpenHandCursor);
}

void TCADView::PaintBox1MouseMove(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // During a pan drag a move pans and repaints instead of reporting a coordinate.
    if (cad.FDragging) {
        cad.DragTo(pos);
        PaintBox1->update();
        return;
    }
    if (!cad.HasDrawing())
        return;
    int is3d = 0;
    GetIs3dCAD(cad.FCadHandle, is3d);
    // A 3D drawing shows a label in place of a coordinate.
    if (is3d == 1) {
        StatusPanel1->setText(QStringLiteral("3D drawing"));
        return;
    }
    const QPointF p = cad.DrawingPointAt(pos);
    StatusPanel1->setText(CadCoordinateText(p.x(), p.y()));
}

void TCADView::PaintBox1MouseUp(QMouseEvent* e)
{
    // A release of another button, or one that comes without a drag, leaves the drag state as it
    // is.
    if (!cad.FDragging || e->button() != Qt::LeftButton)
        return;
    cad.EndDrag();
    PaintBox1->unsetCursor();
}

void TCADView::cbScaleChange()
{
    // Every list item is a whole number, so toInt gives the zoom percent. activated fires only
    // when the user picks an item.
    cad.FCadZoom = cbScale->currentText().toInt();
    PaintBox1->update();
}

void TCADView::cbStretchClick()
{
    PaintBox1->update();
}

void TCADView::BitBtn1Click()
{
    Layers->show();
    Layers->raise();
}

void TCADView::BitBtn2Click()
{
    if (!cad.HasDrawing())
        return;
    if (FDrawingBox) {
        ResetDrawingBoxCAD(cad.FCadHandle);
    } else {
        const TFRect& x = cad.FCadExtents;
        // The box runs from the extents' horizontal middle to their right edge, top to bottom. For
        // example, Left 0 and Right 200 give a box from x = 100 to 200.
        TFRect box{x.Left + cad.FCadWidth / 2, x.Top, 0, x.Right, x.Bottom, 0};
        SetDrawingBoxCAD(cad.FCadHandle, box);
    }
    // The flag flips after the library call, so the next click undoes what this one did.
    FDrawingBox = !FDrawingBox;
    PaintBox1->update();
}

void TCADView::cbBlackWhiteClick()
{
    if (!cad.HasDrawing())
        return;
    SetDefaultColor(cad.FCadHandle, cbBlackWhite->isChecked() ? kBlack : kWhite);
    PaintBox1->update();
}

void TCADView::BitBtn3Click()
{
    if (!cad.HasDrawing())
        return;
    // Print returns false only when the printer could not start a document.
    if (!cad.Print(cbStretch->isChecked()))
        dialogs().Message(kPrinterFaultMessage);
}

void TCADView::FormResize()
{
    // The file panel takes half the status bar, and the coordinate panel stretches over the rest.
    StatusPanel0->setFixedWidth(StatusBar1->width() / 2);
}

void TCADView::resizeEvent(QResizeEvent* e)
{
    TWorkWindow::resizeEvent(e);
    FormResize();
}

void TCADView::FormClose()
{
    // Closing gives the drawing back. The destructor's Release then finds handle 0 and does
    // nothing.
    cad.Release();
}

} // namespace rz
