#pragma once
// The CAD layer ("레이어 2 (CAD Files...)") of the integrated search, as a widget the search
// window embeds: its black panel with the paint box, the zoom list in its bottom-left corner
// and its pop-up menu. It owns its drawing handle and its share of the window's state
// (FCadFit, FSyncCad, FCadFileName); what belongs to the window (expanding the layer over the
// grid, the AutoCAD export of the output block) is reached through the two hooks below.
//
// For the window: OpenAttachment() is the attachment opener's step for a drawing, Clear() the
// clearing on close, ResetSyncAndFit() the part of the map tabs' resets; layer 1's
// synchronisation moves `cad.FCadOffset` / `cad.FCadDragStart` / `cad.FCadDragOffset`, calls
// SetZoom() and repaints through PaintBox1->update().
#include <QFrame>
#include <functional>

#include "cad/cadview.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;

namespace rz {

class TCadPaintBox;

inline const QString kCadLayerCaption = QStringLiteral("레이어 2 (CAD Files...)");
inline const QString kCadOpenTitle = QStringLiteral("캐드 도면 파일 선택");
inline const QString kCadLayerFilter = QStringLiteral(
    "All (*.dxf;*.dgn;*.dwg)|*.dxf;*.dgn;*.dwg;|DXF CAD File (*.dxf)|*.dxf|DGN CAD File (*.dgn)|*.dgn|"
    "DWG CAD File (*.dwg)|*.dwg");

class TCadLayer : public QFrame {
    Q_OBJECT
public:
    explicit TCadLayer(QWidget* parent = nullptr);
    ~TCadLayer() override;

    TCadViewState cad;
    bool FCadFit = false;   // "전체화면": the drawing stretched over the paint box
    bool FSyncCad = false;  // "동기화": follows layer 1's pan and zoom
    // The drawing the attachment opener put on the layer ("" when none is shown that way).
    QString FCadFileName;

    QLabel* Caption;
    TCadPaintBox* PaintBox1;
    QComboBox* ScaleCombo2;
    QMenu* PopupMenu1;
    QAction* N8;   // 전체화면
    QAction* N17;  // 동기화
    QAction* AutoCAD1; // AutoCAD 내보내기
    QAction* N9;   // 출력
    QAction* N36;  // 레이어 확장
    QAction* N2;   // 레이어 삭제
    QAction* N6;   // 파일열기

    // The window's parts of the pop-up: "레이어 확장" and "AutoCAD 내보내기".
    std::function<void()> onExpand;
    std::function<void()> onAutoCadExport;

    // Opens a drawing file on the layer (the previous one released first) with the zoom list at
    // 100 %; raises the library's error on failure, with no drawing left and FCadFileName empty.
    void OpenFile(const QString& path);
    // The attachment opener's drawing: OpenFile, then FCadFileName := path.
    void OpenAttachment(const QString& path);
    // "레이어 삭제" and the window's closing: the drawing released, FCadFileName emptied.
    void Clear();
    // The map tabs' resets: FSyncCad and FCadFit cleared, their items unticked.
    void ResetSyncAndFit();
    // Sets the CAD zoom from layer 1 (no clamp) and rewrites the list's text.
    void SetZoom(int n);

    void PaintBox1Paint(QPainter& painter);
    void PaintBox1MouseDown(QMouseEvent* e);
    void PaintBox1MouseMove(QMouseEvent* e);
    void PaintBox1MouseUp(QMouseEvent* e);
    void PaintBox1Click();
    void ScaleCombo2Change();
    void N6Click();
    void N8Click();
    void N9Click();
    void N2Click();
    void N17Click();

private:
    void setZoomText(int n);
};

} // namespace rz
