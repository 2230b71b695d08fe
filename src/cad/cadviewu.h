#pragma once
// TCADView: the stand-alone CAD viewer. Opens a drawing file, draws it stretched or with its
// aspect kept at a zoom from its list and a pan offset dragged with the mouse, shows the drawing
// coordinate under the mouse, draws in black/white or colour, limits the drawing to its right
// half (drawing box), shows or hides layers through its layer dialog, and prints.
#include "core/workwindow.h"
#include "cad/cadview.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStatusBar;

namespace rz {

class TCadPaintBox;
class TfmLayers;

inline const QString kCadViewerFilter = QStringLiteral(
    "AutoCAD (*.dwg;*.dxf)|*.dwg;*.dxf|HPGL/2Image(*.plt;*.hgl;*.hg;*.hpg;*.plo;*.hp;*.hp1)|"
    "*.plt;*.hgl;*.hg;*.hpg;*.plo;*.hp;*.hp1|HPGL-2(*.hp;*.hpgl2;*.gl2;*.prn;*.spl)|*.hp;*.hpgl2;*.gl2;*.prn;*.spl");

// What the status bar says while a paint stopped at the drawing's work budget or left out blocks
// nested deeper than a draw goes.
inline const QString kCadTooLargeText =
    QStringLiteral("도면이 너무 커서 전체를 그리지 못했습니다. 그릴 수 있는 부분만 표시합니다.");

class TCADView : public TWorkWindow {
    Q_OBJECT
public:
    explicit TCADView(QWidget* parent = nullptr);
    ~TCADView() override;

    TCadViewState cad;
    bool FDrawingBox = false;

    QFrame* Panel1;
    QPushButton* Button1;      // 파일열기
    QComboBox* cbScale;
    QCheckBox* cbStretch;
    QPushButton* BitBtn1;      // layer dialog
    QComboBox* cbLayers;
    QPushButton* BitBtn2;      // drawing box
    QCheckBox* cbBlackWhite;
    QPushButton* BitBtn3;      // 출력
    TCadPaintBox* PaintBox1;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel0;      // the open file
    QLabel* StatusPanel1;      // the mouse coordinate
    QLabel* StatusPanel2;      // says when the drawing was too large to draw whole
    TfmLayers* Layers;

    // Opens a file as Button1Click does after its dialog (raises the library's error).
    void OpenDrawing(const QString& path);

    void Button1Click();
    void PaintBox1Paint(QPainter& painter);
    void PaintBox1MouseDown(QMouseEvent* e);
    void PaintBox1MouseMove(QMouseEvent* e);
    void PaintBox1MouseUp(QMouseEvent* e);
    void cbScaleChange();
    void cbStretchClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void cbBlackWhiteClick();
    void BitBtn3Click();
    void FormResize();

protected:
    void FormClose() override;
    void resizeEvent(QResizeEvent* e) override;
};

extern QWidget* CADView;

} // namespace rz
