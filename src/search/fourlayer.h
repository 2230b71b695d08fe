#pragma once
// The four viewing layers of the integrated search: a 2 x 2 block of three image layers
// (1, 3, 4: our document viewer) and the CAD layer 2 (the CAD layer widget), behind one layer
// interface, so that the block pans, zooms, clears and expands any layer alike and layer 1 can
// carry its pan and zoom to whichever layers follow it.
//
// Layer 1 is the working layer: the window puts its tools (magnifier, brightness, overlay,
// markers, outputs) on it. Nothing here writes a stored file.
#include <QFrame>
#include <QPoint>
#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;

namespace rz {

class TCadLayer;
class TDocumentViewer;

// What the block asks of every layer.
class TSearchLayer {
public:
    virtual ~TSearchLayer() = default;
    virtual QWidget* Panel() = 0;
    virtual bool IsEmpty() const = 0;
    // Layer 1's zoom carried over (percent) and its pan (view pixels the content moved by).
    virtual void FollowZoom(int percent) = 0;
    virtual void FollowPan(const QPoint& delta) = 0;
    // "레이어 삭제".
    virtual void ClearLayer() = 0;
};

// An image layer: caption, viewer, zoom list in the bottom-left corner, pop-up menu.
class TImageLayer : public QFrame, public TSearchLayer {
    Q_OBJECT
public:
    TImageLayer(int number, QWidget* parent);

    const int Number;
    QLabel* Caption;
    TDocumentViewer* ImgView;
    QComboBox* ScaleCombo;
    QMenu* Popup;
    QAction* FitAction = nullptr;      // 전체화면
    QAction* Rotate90Action = nullptr;
    QAction* Rotate180Action = nullptr;
    QAction* ExpandAction = nullptr;   // 레이어 확장
    QAction* DeleteAction = nullptr;   // 레이어 삭제
    QAction* SyncAction = nullptr;     // 동기화 (layers 3, 4)
    QAction* OverlayAction = nullptr;  // 레이어 1 대사 (layers 3, 4)
    QAction* Overlay2Action = nullptr; // 레이어 2 대사 (layers 3, 4)
    QAction* OpenAction = nullptr;     // 파일열기

    // Runs after the zoom list was applied, with the percentage shown (layer 1: followers).
    std::function<void(int percent)> onZoomApplied;
    // The content moved by delta view pixels during a pan drag of this layer.
    std::function<void(const QPoint& delta)> onPanned;
    std::function<void()> onExpand;

    QWidget* Panel() override { return this; }
    bool IsEmpty() const override;
    void FollowZoom(int percent) override;
    void FollowPan(const QPoint& delta) override;
    void ClearLayer() override;

    // The zoom list's change: 1..2000 % applies, anything else keeps the zoom; the text is
    // rewritten as the percentage followed by "%".
    void ScaleComboChange();
    // Selects an item (-1: none) and, for an item, applies it.
    void SetZoomItem(int item);
    // "전체화면": the width fitted; an empty layer keeps its zoom.
    void FitWidth();
    // Loads a stored document: the wait picture first when asked (at 100 %, the progress bar
    // stepped to waitProgress), then the file, then the zoom item. Raises the loader's error;
    // a file that does not exist raises its name. After a failure the layer is dropped
    // (DropLoad).
    void LoadDocument(const QString& file, bool wait, int waitProgress, int zoomItem, QProgressBar* bar);
    // What a load that failed leaves: the layer empty (no wait picture, nothing of the document
    // before) and the progress bar at rest (0).
    void DropLoad(QProgressBar* bar);
    // "파일열기": the picture chosen in the dialog, with the wait picture and the progress bar;
    // any failure gives the one message of this tool.
    void OpenFileClick(QProgressBar* bar);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void applyPercent(int percent);
    QPoint lastScroll_;
};

// The CAD layer behind the layer interface.
class TCadSearchLayer : public TSearchLayer {
public:
    explicit TCadSearchLayer(TCadLayer* cad) : cad_(cad) {}
    TCadLayer* Cad() const { return cad_; }
    QWidget* Panel() override;
    bool IsEmpty() const override;
    void FollowZoom(int percent) override;
    void FollowPan(const QPoint& delta) override;
    void ClearLayer() override;

private:
    TCadLayer* cad_;
};

// The 2 x 2 block.
class TFourLayerView : public QWidget {
    Q_OBJECT
public:
    explicit TFourLayerView(QWidget* parent);
    ~TFourLayerView() override;

    TImageLayer* Layer1;
    TCadLayer* Layer2;
    TImageLayer* Layer3;
    TImageLayer* Layer4;

    int FLayerWidth = 0;
    int FLayerHeight = 0;
    std::array<QPoint, 3> FLayerHome; // Left, Top of layers 2, 3, 4
    bool FSyncLayer3 = false;
    bool FSyncLayer4 = false;

    // The image layer of a number (1, 3, 4), else nullptr.
    TImageLayer* ImageLayer(int number) const;
    TSearchLayer* Layer(int number) const;

    // Places the four panels: each width x height, 2-pixel gaps, layer 1 at `origin`.
    void Place(const QPoint& origin, int width, int height);
    // "레이어 확장" of a layer (or a double click on its panel).
    void Expand(int number);
    bool Expanded(int number) const;
    // Clears the three synchronisation flags and their ticks (the CAD one included).
    void ResetSync();

private:
    void carryZoom(int percent);
    void carryPan(const QPoint& delta);
    TCadSearchLayer* cadLayer_;
    std::array<bool, 5> expanded_{};
};

} // namespace rz
