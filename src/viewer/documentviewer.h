#pragma once
// TDocumentViewer: the image viewer embedded in every document window.
//
// One widget (a QAbstractScrollArea, the designer's `ImgView`) shows one 32-bit ARGB bitmap
// with a layer list over it (magnifier lenses, name markers, lot markers, measuring segments),
// a selection frame around the selected layer, pan by mouse, a zoom box (`ScaleCombo`), nearest
// or smooth sampling and rotation. Each window configures it from its kind (zoom list, cursor,
// background, wait rule, magnifier layout, pop-up items, keys): see TViewerConfig.
//
// The viewer creates its small tool widgets (zoom box, smoothing box, magnifier panel and its
// controls, brightness counter, pop-up menu) without a parent; the window puts the ones its
// kind shows into its own layout (which re-parents them). Widgets the window never places are
// deleted with the viewer. Window-specific buttons (rotation, magnifier, cancel, apply, marker)
// belong to the windows; they call the operations below.
//
// The page is decoded at the resolution it is shown: below 100% at the largest reduction (1/2,
// 1/4, 1/8) that still covers the zoom, at full resolution only when the zoom goes past the
// decoded level or an operation needs every pixel (layers burnt in, brightness, black and
// white, Bitmap() for saving and printing). Bilevel pages are held at 1 bit a pixel, grey ones
// at 8 bits. Whatever is held, every coordinate the viewer takes or gives (layers, markers,
// selections, ImageToView, CenterOnImagePoint...) is a pixel of the full-resolution page.
//
// Painting touches only the exposed area; below the held level a reduced copy of the page
// (halves, quarters... made on demand) is sampled so that small zooms repaint fast.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>


namespace rz {

// When LoadImage shows the wait picture (Lib\msg01.jpg) before the page.
enum class TWaitRule { Never, Over1MiB, Always };
// Files larger than this many bytes get the wait picture under TWaitRule::Over1MiB.
inline constexpr qint64 kWaitPictureThreshold = 1048576;
// What the viewer holds of its page.
enum class TPictureState {
    Empty,   // no page
    Reduced, // decoded at 1/Reduction() of its size; the full resolution comes from its file
    Full,    // every pixel held
    Failed   // a load failed and the page shown before could not be brought back
};

// LoadImage zoom argument: keep the item that was selected before the load.
inline constexpr int kKeepZoomItem = -2;

// Layout of the magnifier controls (M1 card register/modify, M2 book register windows,
// M3 map register/modify, M4 book and card view windows, M5 map view windows).
enum class TMagnLayout { None, M1, M2, M3, M4, M5 };

// The windows that embed a viewer; ViewerConfigFor() gives each one's settings.
enum class TViewerKind {
    CardInsert, CardSelect, CardView,
    HzInsert, HzSelect, HzView,
    IdnInsert, IdnSelect, IdnView,
    TjbInsert, TjbSelect, TjbView,
    BbInsert, BbSelect, BbView,
    MapInsert, MapSelect, MapView, // ck, wd and zi windows
    Plain                           // no tools (integrated search layers, tests)
};

// The zoom lists: A (16 items, 100% = 9), B (15, 100% = 8), C (15, 100% = 8), D (13, 100% = 6).
const QStringList& ZoomListA();
const QStringList& ZoomListB();
const QStringList& ZoomListC();
const QStringList& ZoomListD();

struct TViewerConfig {
    QStringList ZoomList = ZoomListA();
    int Item100 = 9;        // index of "100%" in ZoomList
    int InitialItem = -1;   // item selected at creation; -1: none (the box shows "100%")
    Qt::CursorShape Cursor = Qt::PointingHandCursor;
    QColor Background = QColor(88, 87, 103); // TColor 6772568
    bool Checkerboard = false;                // 8x8 white / grey squares behind the page
    TWaitRule WaitRule = TWaitRule::Never;    // the window's page loader rule (LoadImage takes it)
    bool SmoothingAndRotation = true;
    QString InterpolateCaption = QStringLiteral(" 화면보정");
    TMagnLayout Magnifier = TMagnLayout::None;
    QString MagnInterpolateCaption = QStringLiteral(" 부드럽게");
    bool MagnTrackHints = true;               // the card register/modify windows give none
    // Only the magnification bar repaints the lenses at once (map modify windows); the other
    // controls show at the next repaint of the view.
    bool MagnOnlyMagnificationRepaints = false;
    QStringList PopupItems;                   // captions in order, "-" a separator; empty: none
    int ZoomNextKey = 0;                      // Qt::Key of StepZoom(+1), 0: none (F7 / F10)
    int ZoomPrevKey = 0;                      // Qt::Key of StepZoom(-1), 0: none (F8 / F11)
    bool ToolKeys = false;                    // F5 ShowMagnifier, F6 CancelTool
    bool FlattenSetsPanMode = true;           // false in the map view windows
};

TViewerConfig ViewerConfigFor(TViewerKind kind);

class TViewerLayer;

// What a layer's paint handler gets: the bitmap being painted (the view's buffer while on
// screen, a page-size bitmap while layers are burnt in), in Format_ARGB32_Premultiplied, and
// the layer's location in that bitmap's coordinates. No QPainter is active on Buffer during
// the call.
struct TLayerPaint {
    QImage& Buffer;
    QRectF Location;  // layer location in buffer pixels
    double Scale;     // buffer pixels per bitmap pixel (1.0 while burning)
    QPointF Origin;   // buffer point of bitmap pixel (0, 0)
    bool Burning;     // true while FlattenLayers renders the page
    QPointF ToBuffer(const QPointF& bitmapPoint) const { return Origin + bitmapPoint * Scale; }
    QPointF ToBitmap(const QPointF& bufferPoint) const { return (bufferPoint - Origin) / Scale; }
};
using TLayerPaintHandler = std::function<void(TViewerLayer&, TLayerPaint&)>;

// A positioned layer (TPositionedLayer); with a Bitmap it is a bitmap layer (TBitmapLayer)
// drawn stretched over its location, blended by the picture's own alpha.
class TViewerLayer {
public:
    QRectF Location;         // bitmap pixels when Scaled, view pixels otherwise
    bool Scaled = true;      // follows zoom and scrolling
    bool Visible = true;
    bool MouseEvents = false;
    int Tag = 0;
    QImage Bitmap;           // bitmap layers only
    TLayerPaintHandler OnPaint;                       // positioned layers' paint handler
    std::function<void(TViewerLayer*)> OnMouseDown;  // usually the viewer's LayerMouseDown
};

// The selection frame (TRubberbandLayer): attached to the selected layer, eight handles and
// an inside drag; minimum size MinWidth x MinHeight bitmap pixels.
class TRubberBand {
public:
    TViewerLayer* ChildLayer = nullptr;
    bool Visible = false;
    bool MouseEvents = false;
    double MinWidth = 1;
    double MinHeight = 1;
    // Handle dragged (or Move for a drag inside the frame).
    enum DragState { None, Move, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
};

class TDocumentViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TDocumentViewer(const TViewerConfig& config, QWidget* parent = nullptr);
    explicit TDocumentViewer(TViewerKind kind, QWidget* parent = nullptr);
    ~TDocumentViewer() override;

    const TViewerConfig& Config() const { return config_; }

    // ---- Tool widgets made by the viewer (the window places what its kind shows) ----
    QComboBox* ScaleCombo() const { return scaleCombo_; }
    QCheckBox* ImageInterpolate() const { return imageInterpolate_; }
    QGroupBox* PnlMagn() const { return pnlMagn_; }        // holds the four controls and labels
    QSlider* MagnMagnification() const { return magnMagnification_; }
    QSlider* MagnOpacity() const { return magnOpacity_; }
    QSlider* MagnRotation() const { return magnRotation_; }
    QCheckBox* MagnInterpolate() const { return magnInterpolate_; }
    QWidget* BrightPanel() const { return brightPanel_; }  // "명도:", `bright`, up/down arrows
    QLineEdit* bright() const { return bright_; }
    QToolButton* SpinButtonFactorUp() const { return spinUp_; }
    QToolButton* SpinButtonFactorDown() const { return spinDown_; }
    QMenu* suiPopupMenu2() const { return popup_; }        // nullptr when the kind has none
    // The pop-up item of that caption (nullptr when absent). Items the viewer knows run its
    // operations ("돋보기 실행", "돋보기", "돋보기 취소", "기능 취소", "기능 적용", "90˚ 회전",
    // "180˚ 회전", "다시 열기", "흑/백 이미지 변환", "불러오기"); the window binds the others.
    QAction* PopupAction(const QString& caption) const;
    // The window's "수정출력" box, ticked (by a click) by FlattenLayers and the brightness steps.
    void SetCheckBox1(QCheckBox* box) { checkBox1_ = box; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    // Replaces the zoom box by the window's own combo (its items are set from the zoom list).
    void SetScaleCombo(QComboBox* combo);

    // ---- Loading (image viewer core) ----
    // Loads a page: wait picture by `wait`, the file (format from its content), then
    // SetZoomItem(zoomItem) (kKeepZoomItem: the item selected before). On failure the page,
    // zoom and scroll shown before are restored and rz::Error is thrown with the reason
    // (the handler's Guard shows it through dialogs().Message).
    void LoadImage(const QString& fileName, TWaitRule wait, int zoomItem);
    // Same without throwing: false and *error set on failure.
    bool TryLoadImage(const QString& fileName, TWaitRule wait, int zoomItem, QString* error);
    // Loads the file straight into the bitmap (no wait picture, zoom untouched); throws rz::Error.
    void LoadBitmapFile(const QString& fileName);
    // Wait picture file: FAppDir + "Lib\msg01.jpg" unless set.
    QString WaitPictureFile() const;
    void SetWaitPictureFile(const QString& path) { waitPicture_ = path; }

    void SetZoomItem(int index);   // selects the item and runs ScaleComboChange
    int ZoomItem() const;          // selected item, -1 when none
    void StepZoom(int delta);      // +1 / -1
    void ScaleComboChange();       // applies the zoom box text
    void ClearImage();             // empties the bitmap (0 x 0)
    bool IsEmpty() const;
    void CenterOnImagePoint(double x, double y);

    // ---- Handlers bound by the forms ----
    void ImgViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint& viewPos);
    void ImgViewMouseMove(const QPoint& viewPos);
    void ImgViewMouseUp(Qt::MouseButton button, const QPoint& viewPos);
    void ImgViewClick();           // focus to ScaleCombo
    void ImageInterpolateClick();  // sampling from the box
    void Rotate90Click();          // quarter turn clockwise
    void Rotate180Click();
    // The window's FormKeyDown passes its keys here: the zoom keys and F5/F6 of the kind.
    // Returns true when the key was the viewer's.
    bool HandleViewerKey(int key);

    // ---- Magnifier ----
    void ShowMagnifier();
    TViewerLayer* CreateMagnifierLayer();    // throws the conversion error for a non-number zoom text
    void PaintMagnifier(TViewerLayer& layer, TLayerPaint& paint);
    void MagnOpacityChange();
    void ToggleMagnifierPanel();

    // ---- Layers, selection, flatten, clear ----
    TViewerLayer* AddLayer();                // new positioned layer on top of the list
    void FreeLayer(TViewerLayer* layer);     // removes and deletes it (deselects it first)
    const std::vector<std::unique_ptr<TViewerLayer>>& Layers() const { return layers_; }
    void SelectLayer(TViewerLayer* layer);
    void LayerMouseDown(TViewerLayer* layer);
    // Ctrl-resize about the old centre (half sizes at least 2); otherwise N stays as computed.
    static void RubberBandResizing(const QRectF& oldLocation, QRectF& newLocation,
                                   TRubberBand::DragState state, Qt::KeyboardModifiers mods);
    void CancelTool();
    void FlattenLayers();                    // the button "적용"
    // The burn alone (steps 2 to 6, plus pan mode when setPanMode): the map windows' routines.
    void BurnLayers(bool setPanMode);
    void ClearLayers();

    // ---- View-window tools ----
    void AddNameMarker(const QString& markerFile);
    void SpinButtonFactorUpClick();
    void SpinButtonFactorDownClick();
    void AdjustBrightness(int delta);
    void ConvertToBlackWhite();
    void ReopenImage();                      // runs FOnReopen (the window's loader) when not empty
    void OpenPictureFile();                  // "불러오기"
    void ResetBright();                      // `bright` := "0"

    // Window hooks.
    std::function<void()> FOnReopen;         // the window's reopen steps (row check, loader)
    std::function<void()> FOnCancelTool;     // the window's extra cancel steps (map windows)
    // Replaces the default press handling (ImgViewMouseDown); the map view windows' own press.
    std::function<void(QMouseEvent*)> FOnMouseDown;
    std::function<void(QMouseEvent*)> FOnMouseMove;  // called after the default move handling
    std::function<void(QMouseEvent*)> FOnDblClick;

    // ---- Window fields of the viewer ----
    bool FPanMode = true;
    bool FDragging = false;
    QPoint FDragPoint;
    TViewerLayer* FSelection = nullptr;
    TRubberBand* FRubberBand = nullptr;

    // ---- Bitmap and geometry ----
    // The full-resolution page in the depth held (Format_Mono, Format_Grayscale8 or
    // Format_ARGB32): a reduced page is decoded in full first. For the page's size alone use
    // ImageSize(), which decodes nothing.
    const QImage& Bitmap() const;
    QSize ImageSize() const { return fullSize_; }
    TPictureState PictureState() const { return state_; }
    int Reduction() const { return reduction_; }           // 1 when full
    const QImage& HeldBitmap() const { return bitmap_; }    // what is held, reduced or not
    // Brings the full resolution of a reduced page; false and *error set when its file can no
    // longer give it.
    bool EnsureFullResolution(QString* error = nullptr);
    // Replaces the bitmap (kept Mono, Grayscale8 or ARGB32, other formats made Format_ARGB32);
    // layers, zoom and scroll stay.
    void SetBitmap(QImage image);
    // Edit the full-resolution bitmap (made Format_ARGB32) in place, then call BitmapChanged()
    // (drops the reduced copies, repaints). Throws rz::Error when the full page cannot be had.
    QImage& MutableBitmap();
    void BitmapChanged();
    bool Smooth() const { return smooth_; }    // sampling of the bitmap (draft/linear or nearest)
    double Scale() const { return scale_; }    // 1.0 = 100%
    void SetScale(double scale);               // direct, the zoom box keeps its text
    QPointF Offset() const;                    // view point of bitmap pixel (0, 0)
    QPointF ImageToView(const QPointF& p) const;
    QPointF ViewToImage(const QPointF& p) const;
    QRect VisibleRect() const;                 // viewport rectangle in view pixels
    QRect ScreenRect() const;                  // viewport rectangle in global screen pixels
    // What the viewport shows (page, layers, frame), rendered by the paint path.
    QImage RenderView() const;
    // Renders the view pixels `area` into `target` (Format_ARGB32_Premultiplied, area's size).
    void RenderArea(QImage& target, const QRect& area) const;

signals:
    void ZoomChanged(double scale);
    void ImageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildTools();
    void buildPopup();
    void updateScrollBars();
    void changed(bool geometryChanged);
    const QImage& levelFor(double scale, double* levelScale, bool* monoHalf) const;
    void renderInto(QImage& target, const QRect& area, bool withFrame) const;
    void paintLayers(QImage& target, const QPointF& origin, double scale, bool burning) const;
    void drawFrame(QImage& target, const QPointF& origin, double scale) const;
    QRectF layerViewRect(const TViewerLayer& l) const;
    TRubberBand::DragState hitFrame(const QPointF& viewPos) const;
    void tickCheckBox1();
    void startFrameDrag(int state, const QPointF& pos);
    // The page `native` decoded at the reduction `scale` allows, or a null picture and *error.
    bool decodePage(const QString& native, double scale, QString* error);
    // Re-decodes the page's file at 1/f (turned as the page was); false when it cannot.
    bool redecode(int f, QString* error);
    void needFull();                            // EnsureFullResolution or rz::Error
    void needFullArgb();                        // and Format_ARGB32 for an edit in place
    void setPicture(QImage image, QSize fullSize, int reduction, const QString& source);

    TViewerConfig config_;
    QImage bitmap_;                    // the page as held (see TPictureState)
    QSize fullSize_;                   // size of the full-resolution page as shown (turned)
    int reduction_ = 1;
    TPictureState state_ = TPictureState::Empty;
    QString source_;                   // file that gives the page's pixels again; "" once edited
    int turns_ = 0;                    // quarter turns made since the page was decoded
    mutable std::vector<QImage> mips_;
    QImage paintBuffer_;               // reused by paintEvent   // mips_[k]: bitmap reduced by 2^(k+1)
    double scale_ = 1.0;
    int zoomItem_ = -1;
    bool smooth_ = false;
    QString waitPicture_;
    std::vector<std::unique_ptr<TViewerLayer>> layers_;
    std::unique_ptr<TRubberBand> rubberBand_;
    // frame drag in progress
    TRubberBand::DragState frameDrag_ = TRubberBand::None;
    QPointF frameDragStart_;
    QRectF frameDragOrigin_;

    QPointer<QComboBox> scaleCombo_;
    QPointer<QCheckBox> imageInterpolate_;
    QPointer<QGroupBox> pnlMagn_;
    QPointer<QSlider> magnMagnification_;
    QPointer<QSlider> magnOpacity_;
    QPointer<QSlider> magnRotation_;
    QPointer<QCheckBox> magnInterpolate_;
    QPointer<QWidget> brightPanel_;
    QPointer<QLineEdit> bright_;
    QPointer<QToolButton> spinUp_;
    QPointer<QToolButton> spinDown_;
    QPointer<QMenu> popup_;
    QPointer<QCheckBox> checkBox1_;
    bool ownCombo_ = true;
};

// Default name-marker picture of a view window (FMarkerFile at creation): the viewer key
// `marker` of the settings file with the window's default, always Tools\NameMarker07.bmp in
// the special-act view window. Windows without a marker give "".
QString DefaultMarkerFile(TViewerKind kind);

} // namespace rz
