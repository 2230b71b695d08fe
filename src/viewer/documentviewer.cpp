// TDocumentViewer: configuration per window, tool widgets, zoom, loading, geometry, mouse.
// Painting is in docviewer_paint.cpp, layers and the view tools in docviewer_tools.cpp.
#include "viewer/documentviewer.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "core/mainstate.h"
#include "core/settings.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "viewer/docviewer_p.h"
#include "viewer/imageloader.h"

namespace rz {

// ------------------------------------------------------------------ zoom lists and kinds

const QStringList& ZoomListA()
{
    // ScaleComboChange parses these texts after removing '%'; in the configs below Item100 is the
    // index of "100%": 8 in lists B and C, 6 in list D.
    static const QStringList l = {"5%", "10%", "15%", "20%", "25%", "50%", "60%", "75%", "80%",
                                  "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    return l;
}
const QStringList& ZoomListB()
{
    static const QStringList l = {"5%", "10%", "20%", "25%", "50%", "60%", "75%", "80%",
                                  "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    return l;
}
const QStringList& ZoomListC()
{
    static const QStringList l = {"20%", "25%", "40%", "45%", "50%", "60%", "75%", "80%",
                                  "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    return l;
}
const QStringList& ZoomListD()
{
    static const QStringList l = {"20%", "25%", "50%", "60%", "75%", "80%", "100%",
                                  "200%", "300%", "400%", "800%", "1600%", "2000%"};
    return l;
}

// Starts from TViewerConfig's defaults and changes only what each kind sets, so a kind that is not
// mentioned for a field keeps its default.
TViewerConfig ViewerConfigFor(TViewerKind kind)
{
    using K = TViewerKind;
    TViewerConfig c;
    const QStringList registerPopup = {"돋보기 실행", "돋보기 취소", "90˚ 회전", "180˚ 회전"};
    const QStringList bookViewPopup = {"다시 열기", "-", "돋보기 실행", "마커 실행", "기능 적용",
                                       "기능 취소", "-", "90˚ 회전", "180˚ 회전"};
    // F7 steps to the next zoom item and F8 to the previous one, through HandleViewerKey.
    auto zoomKeys = [&c] {
        c.ZoomNextKey = Qt::Key_F7;
        c.ZoomPrevKey = Qt::Key_F8;
    };
    auto listB = [&c] {
        c.ZoomList = ZoomListB();
        c.Item100 = 8;
    };
    switch (kind) {
    case K::CardInsert:
    case K::CardSelect:
        c.Cursor = Qt::CrossCursor;
        c.InterpolateCaption = QStringLiteral("화면보정");
        c.MagnInterpolateCaption = QStringLiteral("부드럽게");
        c.MagnTrackHints = false;
        c.Magnifier = TMagnLayout::M1;
        // Only CardInsert gets a popup; CardSelect has none, so buildPopup creates no menu for it.
        if (kind == K::CardInsert)
            c.PopupItems = registerPopup;
        zoomKeys();
        break;
    case K::CardView:
        c.ZoomList = ZoomListC();
        c.Item100 = 8;
        c.InterpolateCaption = QStringLiteral("화면보정");
        c.Magnifier = TMagnLayout::M4;
        c.PopupItems = {"다시 열기", "-", "흑/백 이미지 변환", "-", "돋보기 실행", "마커 실행",
                        "기능 적용", "기능 취소", "-", "90˚ 회전", "180˚ 회전"};
        zoomKeys();
        c.ToolKeys = true;
        break;
    case K::HzInsert:
    case K::IdnInsert:
    case K::TjbInsert:
    case K::BbInsert:
        // Only HzInsert switches to list B; the other insert kinds keep the default list.
        if (kind == K::HzInsert)
            listB();
        c.WaitRule = TWaitRule::Over1MiB;
        c.Magnifier = TMagnLayout::M2;
        c.PopupItems = registerPopup;
        zoomKeys();
        break;
    case K::HzSelect:
        listB();
        c.WaitRule = TWaitRule::Over1MiB;
        c.Magnifier = TMagnLayout::M2;
        zoomKeys();
        break;
    case K::IdnSelect:
    case K::TjbSelect:
    case K::BbSelect:
        // TjbSelect never waits; the other select kinds wait only past the 1 MiB rule.
        c.WaitRule = kind == K::TjbSelect ? TWaitRule::Never : TWaitRule::Over1MiB;
        c.SmoothingAndRotation = false;
        break;
    case K::HzView:
    case K::IdnView:
    case K::BbView:
        if (kind == K::HzView)
            listB();
        // HzView keeps the default background; the other two views paint black.
        if (kind != K::HzView)
            c.Background = Qt::black;
        c.InterpolateCaption = QStringLiteral("화면보정");
        c.WaitRule = TWaitRule::Over1MiB;
        c.Magnifier = TMagnLayout::M4;
        c.PopupItems = bookViewPopup;
        // BbView gets neither zoom nor tool keys.
        if (kind != K::BbView) {
            zoomKeys();
            c.ToolKeys = true;
        }
        break;
    case K::TjbView:
        c.ZoomList = ZoomListD();
        c.Item100 = 6;
        c.InterpolateCaption = QStringLiteral("화면보정");
        c.WaitRule = TWaitRule::Always;
        c.Magnifier = TMagnLayout::M4;
        // Adds a separator and "불러오기", which buildPopup connects to OpenPictureFile.
        c.PopupItems = bookViewPopup + QStringList{"-", "불러오기"};
        zoomKeys();
        c.ToolKeys = true;
        break;
    case K::MapInsert:
    case K::MapSelect:
        c.WaitRule = TWaitRule::Always;
        c.Magnifier = TMagnLayout::M3;
        // A non-negative InitialItem makes the constructor call SetZoomItem with it.
        c.InitialItem = 9;
        if (kind == K::MapInsert)
            c.PopupItems = {"돋보기", "돋보기 취소", "화면 출력"};
        else
            c.MagnOnlyMagnificationRepaints = true;
        // The map insert and select kinds step the zoom with F10 and F11 instead of F7 and F8.
        c.ZoomNextKey = Qt::Key_F10;
        c.ZoomPrevKey = Qt::Key_F11;
        break;
    case K::MapView:
        c.WaitRule = TWaitRule::Always;
        c.Magnifier = TMagnLayout::M5;
        c.InitialItem = 9;
        c.PopupItems = {"다시 열기", "돋보기", "돋보기 취소", "-", "거리, 면적 측정",
                        "종료 (계산)", "-", "도면분할 A4출력"};
        zoomKeys();
        c.ToolKeys = true;
        c.FlattenSetsPanMode = false;
        break;
    case K::Plain:
        c.SmoothingAndRotation = false;
        break;
    }
    // The book windows paint a checkerboard behind the page.
    switch (kind) {
    // This second switch runs after the first, so every book kind gets the checkerboard whatever
    // the first switch set.
    case K::HzInsert: case K::HzSelect: case K::HzView:
    case K::IdnInsert: case K::IdnSelect: case K::IdnView:
    case K::TjbInsert: case K::TjbSelect: case K::TjbView:
    case K::BbInsert: case K::BbSelect: case K::BbView:
        c.Checkerboard = true;
        break;
    default:
        break;
    }
    return c;
}

QString DefaultMarkerFile(TViewerKind kind)
{
    // Without main both the application directory and the ini path are empty.
    const QString appDir = main ? main->FAppDir : QString();
    const IniFile ini(main ? main->FIniPath : QString());
    switch (kind) {
    case TViewerKind::CardView:
    // CardView and HzView read the same marker setting; kinds not listed have no default marker
    // file.
    case TViewerKind::HzView: return ReadMarkerCardView(ini, appDir);
    case TViewerKind::IdnView: return ReadMarkerIdnView(ini, appDir);
    case TViewerKind::BbView: return ReadMarkerBbView(ini, appDir);
    case TViewerKind::TjbView: return appDir + "Tools\\NameMarker07.bmp";
    default: return {};
    }
}

// ------------------------------------------------------------------ construction

TDocumentViewer::TDocumentViewer(TViewerKind kind, QWidget* parent)
    : TDocumentViewer(ViewerConfigFor(kind), parent)
{
}

TDocumentViewer::TDocumentViewer(const TViewerConfig& config, QWidget* parent)
    : QAbstractScrollArea(parent), config_(config)
{
    setObjectName("ImgView");
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // The cursor from the config is also what mouseMoveEvent restores when the pointer leaves the
    // frame's handles.
    viewport()->setCursor(config_.Cursor);
    // The paint code covers the whole viewport, so Qt skips clearing it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive without a pressed button, which the handle cursors in mouseMoveEvent
    // need.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The tools come first because SetZoomItem below needs scaleCombo_.
    buildTools();
    buildPopup();
    if (config_.InitialItem >= 0)
        SetZoomItem(config_.InitialItem);
}

// Layers and the rubber band go before the widgets they may refer to.
TDocumentViewer::~TDocumentViewer()
{
    layers_.clear();
    rubberBand_.reset();
    // Tool widgets the window never placed are ours to delete.
    QList<QWidget*> tools = {scaleCombo_, imageInterpolate_, pnlMagn_, brightPanel_};
    // A combo handed in through SetScaleCombo belongs to the caller and is never deleted here.
    if (!ownCombo_)
        tools.removeAll(scaleCombo_.data());
    // Only widgets that were never placed in a parent are deleted; a parent deletes the rest, and
    // null entries are skipped.
    for (QWidget* w : tools)
        if (w && !w->parent())
            delete w;
    for (QWidget* w : {static_cast<QWidget*>(magnMagnification_.data()), static_cast<QWidget*>(magnOpacity_.data()),
                       static_cast<QWidget*>(magnRotation_.data()), static_cast<QWidget*>(magnInterpolate_.data())})
        if (w && !w->parent())
            delete w;
    if (popup_ && !popup_->parent())
        delete popup_.data();
}

void TDocumentViewer::buildTools()
{
    auto* combo = new QComboBox;
    combo->setObjectName("ScaleCombo");
    // SetScaleCombo clears ownCombo_, so the flag is set afterwards to mark this combo as the
    // viewer's own.
    SetScaleCombo(combo);
    ownCombo_ = true;

    imageInterpolate_ = new QCheckBox(config_.InterpolateCaption);
    imageInterpolate_->setObjectName("ImageInterpolate");
    imageInterpolate_->setToolTip(QStringLiteral("화면을 부드럽게 필터링"));
    connect(imageInterpolate_, &QCheckBox::clicked, this, [this] { Guard([this] { ImageInterpolateClick(); }); });

    // Builds one magnifier slider; page steps of 2 and single steps of 1 apply to all three.
    auto slider = [this](const char* name, int lo, int hi, int value, const QString& hint) {
        auto* s = new QSlider(Qt::Horizontal);
        s->setObjectName(name);
        s->setRange(lo, hi);
        s->setPageStep(2);
        s->setSingleStep(1);
        s->setValue(value);
        if (config_.MagnTrackHints)
            s->setToolTip(hint);
        // With MagnOnlyMagnificationRepaints only the magnification slider is connected; otherwise
        // every slider calls MagnOpacityChange on each value change.
        if (!config_.MagnOnlyMagnificationRepaints || std::strcmp(name, "MagnMagnification") == 0)
            connect(s, &QSlider::valueChanged, this, [this] { MagnOpacityChange(); });
        return s;
    };
    // Magnification runs 0 to 50 starting at 10, opacity 0 to 255 starting fully opaque at 255,
    // rotation -180 to 180 starting at 0.
    magnMagnification_ = slider("MagnMagnification", 0, 50, 10, QStringLiteral("돋보기 배율 조절"));
    magnOpacity_ = slider("MagnOpacity", 0, 255, 255, QStringLiteral("돋보기 투명도 조절"));
    magnRotation_ = slider("MagnRotation", -180, 180, 0, QStringLiteral("돋보기 영역 회전"));
    magnInterpolate_ = new QCheckBox(config_.MagnInterpolateCaption);
    magnInterpolate_->setObjectName("MagnInterpolate");
    magnInterpolate_->setToolTip(QStringLiteral("돋보기 영역을 부드럽게 필터링"));
    if (!config_.MagnOnlyMagnificationRepaints)
        connect(magnInterpolate_, &QCheckBox::clicked, this, [this] { MagnOpacityChange(); });

    pnlMagn_ = new QGroupBox(config_.Magnifier == TMagnLayout::M4 ? QStringLiteral("돋보기 조절") : QStringLiteral("돋보기"));
    pnlMagn_->setObjectName("PnlMagn");
    // It floats over the page in some windows: its own background keeps the scan's lines out
    // of its labels.
    pnlMagn_->setAutoFillBackground(true);
    pnlMagn_->setBackgroundRole(QPalette::Window);
    auto* grid = new QGridLayout(pnlMagn_);
    grid->addWidget(new QLabel(QStringLiteral("배율 :")), 0, 0);
    grid->addWidget(magnMagnification_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("투명 :")), 1, 0);
    grid->addWidget(magnOpacity_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("회전 :")), 2, 0);
    grid->addWidget(magnRotation_, 2, 1);
    grid->addWidget(magnInterpolate_, 3, 0, 1, 2);
    // M1: hidden for good; M4, M5: hidden until shown; M2, M3: shown with the window.
    if (config_.Magnifier == TMagnLayout::M1 || config_.Magnifier == TMagnLayout::M4 ||
        config_.Magnifier == TMagnLayout::M5 || config_.Magnifier == TMagnLayout::None)
        pnlMagn_->hide();

    brightPanel_ = new QWidget;
    brightPanel_->setObjectName("BrightPanel");
    auto* row = new QHBoxLayout(brightPanel_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("명도:")));
    bright_ = new QLineEdit(QStringLiteral("0"));
    bright_->setObjectName("bright");
    // Read-only, so the value is changed only through the up and down buttons.
    bright_->setReadOnly(true);
    bright_->setToolTip(QStringLiteral("이미지 명도 조절"));
    bright_->setMaximumWidth(40);
    row->addWidget(bright_);
    auto* spins = new QVBoxLayout;
    spins->setSpacing(0);
    spinUp_ = new QToolButton;
    spinUp_->setObjectName("SpinButtonFactorUp");
    spinUp_->setArrowType(Qt::UpArrow);
    spinDown_ = new QToolButton;
    spinDown_->setObjectName("SpinButtonFactorDown");
    spinDown_->setArrowType(Qt::DownArrow);
    spins->addWidget(spinUp_);
    spins->addWidget(spinDown_);
    row->addLayout(spins);
    connect(spinUp_, &QToolButton::clicked, this, [this] { Guard([this] { SpinButtonFactorUpClick(); }); });
    connect(spinDown_, &QToolButton::clicked, this, [this] { Guard([this] { SpinButtonFactorDownClick(); }); });
}

void TDocumentViewer::buildPopup()
{
    // With no items popup_ stays null: contextMenuEvent shows nothing and PopupAction returns
    // null.
    if (config_.PopupItems.isEmpty())
        return;
    popup_ = new QMenu;
    popup_->setObjectName("suiPopupMenu2");
    for (const QString& caption : config_.PopupItems) {
        if (caption == "-") {
            popup_->addSeparator();
            continue;
        }
        QAction* a = popup_->addAction(caption);
        std::function<void()> op;
        // Captions matched here get their handler; any other caption gets a plain action that
        // callers can find through PopupAction.
        if (caption == "돋보기 실행" || caption == "돋보기")
            op = [this] { ShowMagnifier(); };
        else if (caption == "돋보기 취소" || caption == "기능 취소")
            op = [this] { CancelTool(); };
        else if (caption == "기능 적용")
            op = [this] { FlattenLayers(); };
        else if (caption == "90˚ 회전")
            op = [this] { Rotate90Click(); };
        else if (caption == "180˚ 회전")
            op = [this] { Rotate180Click(); };
        else if (caption == "다시 열기")
            op = [this] { ReopenImage(); };
        else if (caption == "흑/백 이미지 변환")
            op = [this] { ConvertToBlackWhite(); };
        else if (caption == "불러오기")
            op = [this] { OpenPictureFile(); };
        // Each handler is copied into the connection and runs through Guard.
        if (op)
            connect(a, &QAction::triggered, this, [op] { Guard(op); });
    }
}

QAction* TDocumentViewer::PopupAction(const QString& caption) const
{
    if (!popup_)
        return nullptr;
    // Returns the first action whose text equals the caption exactly; separators have empty text
    // and never match a non-empty caption.
    for (QAction* a : popup_->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

void TDocumentViewer::SetScaleCombo(QComboBox* combo)
{
    // Replacing a combo disconnects it and its line edit from this viewer, and deletes it only
    // when it was the viewer's own and has no parent. Passing the current combo again skips this
    // and just rebuilds its items.
    if (scaleCombo_ && scaleCombo_ != combo) {
        disconnect(scaleCombo_, nullptr, this, nullptr);
        if (scaleCombo_->lineEdit())
            disconnect(scaleCombo_->lineEdit(), nullptr, this, nullptr);
        if (ownCombo_ && !scaleCombo_->parent())
            delete scaleCombo_.data();
    }
    ownCombo_ = false;
    scaleCombo_ = combo;
    // The box becomes editable without adding typed text as items or completing it, lists the
    // config's zoom items with none selected, and shows the current scale, e.g. "50%" for 0.5.
    combo->clear();
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    combo->addItems(config_.ZoomList);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString::number(std::lround(scale_ * 100)) + "%");
    connect(combo, &QComboBox::activated, this, [this](int index) {
        // Picking an item records its index before the text is parsed.
        zoomItem_ = index;
        Guard([this] { ScaleComboChange(); });
    });
    connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // Typed text maps to the index of an item with the same text, ignoring case, or -1 when
        // none matches.
        zoomItem_ = scaleCombo_->findText(text, Qt::MatchFixedString);
        Guard([this] { ScaleComboChange(); });
    });
}

// ------------------------------------------------------------------ zoom

namespace {

// Round to nearest, halves to even (the platform's Round).
int roundHalfEven(double v)
{
    return int(std::nearbyint(v)); // default rounding mode is to-nearest-even
}

} // namespace

void TDocumentViewer::ScaleComboChange()
{
    QString text = scaleCombo_->currentText();
    // " 150 %" becomes "150".
    text.remove('%');
    text.remove(' ');
    // An empty box changes nothing, so a cleared box stays cleared while the user types.
    if (text.isEmpty())
        return;
    bool ok = false;
    int n = text.toInt(&ok, 10);
    if (!ok)
        n = -1;
    // Only 1 to 2000 percent is applied: "150" sets 1.5, while "0", "abc" or "3000" leave the
    // scale and rewrite the box with it.
    if (n >= 1 && n <= 2000)
        SetScale(n / 100.0);
    else
        n = roundHalfEven(double(float(scale_)) * 100.0);
    const QString shown = QString::number(n) + "%";
    scaleCombo_->setEditText(shown);
    zoomItem_ = scaleCombo_->findText(shown, Qt::MatchFixedString);
    // Puts the cursor just before the '%' so typing continues on the number.
    scaleCombo_->lineEdit()->setCursorPosition(int(shown.size()) - 1);
}

void TDocumentViewer::SetZoomItem(int index)
{
    if (index < 0 || index >= scaleCombo_->count()) {
        // No such item: the zoom stays and the box shows it.
        scaleCombo_->setEditText(QString::number(roundHalfEven(scale_ * 100)) + "%");
        zoomItem_ = scaleCombo_->findText(scaleCombo_->currentText(), Qt::MatchFixedString);
        return;
    }
    zoomItem_ = index;
    // The item's text is then parsed as if typed: index 8 of list B, "100%", sets scale 1.0.
    scaleCombo_->setCurrentIndex(index);
    scaleCombo_->setEditText(scaleCombo_->itemText(index));
    ScaleComboChange();
}

int TDocumentViewer::ZoomItem() const
{
    return zoomItem_;
}

void TDocumentViewer::StepZoom(int delta)
{
    // A typed value that is no item (say "130%") gives -1 here, so stepping forward goes to item 0
    // and stepping back does nothing.
    const int i = scaleCombo_->findText(scaleCombo_->currentText(), Qt::MatchFixedString);
    const int target = i + delta;
    if (target < 0 || target >= scaleCombo_->count())
        return; // beyond the first or last item: zoom and box stay as they are
    SetZoomItem(target);
}

void TDocumentViewer::SetScale(double scale)
{
    // A zero or negative scale is ignored, which also keeps the divisions in ViewToImage and the
    // frame drag away from zero.
    if (scale <= 0)
        return;
    // Keep the page point under the centre of the view where it is.
    const QRect vr = VisibleRect();
    // The centre is taken in page coordinates with the old scale, before scale_ changes.
    const QPointF centre = ViewToImage(QPointF(vr.width() / 2.0, vr.height() / 2.0));
    // Only a loaded page is recentred; an empty view just takes the new scale.
    const bool had = !IsEmpty();
    scale_ = float(scale);
    // Past the decoded level the page is decoded again at the level the zoom needs (a file that
    // can no longer give it leaves the page as it is, sampled larger).
    if (state_ == TPictureState::Reduced && scale_ > 1.0 / reduction_ + 1e-9)
        redecode(viewer::ReductionFor(scale_), nullptr);
    // The ranges must fit the new size first, because the scroll bars clamp the values that
    // CenterOnImagePoint sets.
    updateScrollBars();
    if (had)
        CenterOnImagePoint(centre.x(), centre.y());
    viewport()->update();
    emit ZoomChanged(scale_);
}

// ------------------------------------------------------------------ loading

QString TDocumentViewer::WaitPictureFile() const
{
    // An explicitly set waitPicture_ wins; otherwise the file under the application directory,
    // which is empty without main.
    if (!waitPicture_.isEmpty())
        return waitPicture_;
    return (main ? main->FAppDir : QString()) + "Lib\\msg01.jpg";
}

void TDocumentViewer::BitmapChanged()
{
    // Drops mips_, which were made from the previous bitmap.
    mips_.clear();
    viewport()->update();
    emit ImageChanged();
}

// ------------------------------------------------------------------ geometry

void TDocumentViewer::updateScrollBars()
{
    const QSize vp = viewport()->size();
    const double cw = IsEmpty() ? 0 : fullSize_.width() * double(scale_);
    const double ch = IsEmpty() ? 0 : fullSize_.height() * double(scale_);
    // The range is the scaled page size rounded up minus the viewport, never negative: a
    // 1000-pixel page at 0.5 in a 400-pixel view gives 500 - 400 = 100; an empty view gives 0.
    const int maxH = std::max(0, int(std::ceil(cw)) - vp.width());
    const int maxV = std::max(0, int(std::ceil(ch)) - vp.height());
    horizontalScrollBar()->setRange(0, maxH);
    verticalScrollBar()->setRange(0, maxV);
    // One page step is one viewport, at least 1 for a zero-sized view.
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
}

QPointF TDocumentViewer::Offset() const
{
    const QSize vp = viewport()->size();
    const double cw = IsEmpty() ? 0 : fullSize_.width() * double(scale_);
    const double ch = IsEmpty() ? 0 : fullSize_.height() * double(scale_);
    // A page smaller than the view is centred in it.
    const double x = cw <= vp.width() ? std::floor((vp.width() - cw) / 2) : -horizontalScrollBar()->value();
    const double y = ch <= vp.height() ? std::floor((vp.height() - ch) / 2) : -verticalScrollBar()->value();
    return {x, y};
}

QPointF TDocumentViewer::ImageToView(const QPointF& p) const
{
    return Offset() + p * double(scale_);
}

QPointF TDocumentViewer::ViewToImage(const QPointF& p) const
{
    // Inverse of ImageToView, using the same offset and scale.
    return (p - Offset()) / double(scale_);
}

QRect TDocumentViewer::VisibleRect() const
{
    return viewport()->rect();
}

QRect TDocumentViewer::ScreenRect() const
{
    return QRect(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
}

void TDocumentViewer::CenterOnImagePoint(double x, double y)
{
    const QSize vp = viewport()->size();
    // Scrolls so the scaled point lands at the viewport's centre; near the page edges the scroll
    // bars clamp the values and the point stays off centre.
    horizontalScrollBar()->setValue(int(std::lround(x * double(scale_) - vp.width() / 2.0)));
    verticalScrollBar()->setValue(int(std::lround(y * double(scale_) - vp.height() / 2.0)));
}

void TDocumentViewer::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new viewport size changes the scroll ranges and page steps.
    updateScrollBars();
}

void TDocumentViewer::scrollContentsBy(int dx, int dy)
{
    // Only the strip that comes into view is painted, unless a layer reads the view around it.
    bool full = false;
    for (const auto& l : layers_)
        if (l->Visible && (l->OnPaint || !l->Scaled))
            full = true;
    if (full || (rubberBand_ && rubberBand_->Visible))
        viewport()->update();
    else
        viewport()->scroll(dx, dy);
}

// ------------------------------------------------------------------ mouse and keys

void TDocumentViewer::ImgViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& viewPos)
{
    // Panning starts only in pan mode and only with the left button; the press point is the
    // anchor.
    if (FPanMode && button == Qt::LeftButton) {
        FDragPoint = viewPos;
        FDragging = true;
    }
    // Any other press leaves the drag to the layers and the selection frame.
}

void TDocumentViewer::ImgViewMouseMove(const QPoint& viewPos)
{
    if (!FDragging)
        return;
    // The drag is reversed into scroll values: moving the mouse 10 pixels right lowers the
    // horizontal value by 10, so the page follows the mouse.
    const QPoint d = FDragPoint - viewPos;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + d.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() + d.y());
    // The anchor moves with each step so every move adds only its own difference.
    FDragPoint = viewPos;
    // The scroll has moved the shown pixels; only the strip that came into view is painted.
}

void TDocumentViewer::ImgViewMouseUp(Qt::MouseButton button, const QPoint&)
{
    if (button == Qt::LeftButton)
        FDragging = false;
}

void TDocumentViewer::ImgViewClick()
{
    // A left click moves keyboard focus to the zoom box.
    if (scaleCombo_)
        scaleCombo_->setFocus();
}

bool TDocumentViewer::HandleViewerKey(int key)
{
    // Key 0 is never handled, even when a config key is 0.
    if (key == 0)
        return false;
    if (key == config_.ZoomNextKey) {
        Guard([this] { StepZoom(+1); });
        return true;
    }
    if (key == config_.ZoomPrevKey) {
        Guard([this] { StepZoom(-1); });
        return true;
    }
    // F5 and F6 open and cancel the magnifier only in configs with ToolKeys.
    if (config_.ToolKeys && key == Qt::Key_F5) {
        Guard([this] { ShowMagnifier(); });
        return true;
    }
    if (config_.ToolKeys && key == Qt::Key_F6) {
        Guard([this] { CancelTool(); });
        return true;
    }
    return false;
}

void TDocumentViewer::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton) {
        // The selection frame, then the layers from the top, take a press before the view.
        const TRubberBand::DragState hit = hitFrame(pos);
        if (hit != TRubberBand::None) {
            startFrameDrag(hit, pos);
            return;
        }
        // Layers are tried from the top; the first visible layer that takes mouse events and
        // contains the point takes the press, and neither lower layers nor the view see it.
        for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
            TViewerLayer* l = it->get();
            if (!l->Visible || !l->MouseEvents || !layerViewRect(*l).contains(pos))
                continue;
            if (l->OnMouseDown)
                l->OnMouseDown(l);
            // The layer took the press; when it is now selected, the frame moves it.
            if (rubberBand_ && rubberBand_->Visible && rubberBand_->ChildLayer == l)
                startFrameDrag(TRubberBand::Move, pos);
            return;
        }
    }
    // Other buttons and left presses that no frame or layer took go to FOnMouseDown when set, else
    // to the built-in pan handling.
    Guard([&] {
        if (FOnMouseDown)
            FOnMouseDown(event);
        else
            ImgViewMouseDown(event->button(), event->modifiers(), event->position().toPoint());
    });
}

void TDocumentViewer::startFrameDrag(int state, const QPointF& pos)
{
    // A frame drag needs a selected layer; start point and the layer's original location anchor
    // every later move.
    if (!rubberBand_ || !rubberBand_->ChildLayer)
        return;
    frameDrag_ = TRubberBand::DragState(state);
    frameDragStart_ = pos;
    frameDragOrigin_ = rubberBand_->ChildLayer->Location;
}

void TDocumentViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (frameDrag_ != TRubberBand::None && rubberBand_ && rubberBand_->ChildLayer) {
        TViewerLayer* l = rubberBand_->ChildLayer;
        // Scaled layers convert the view delta to page units: 20 pixels at scale 2 move the frame
        // 10.
        const double s = l->Scaled ? double(scale_) : 1.0;
        const QPointF d = (pos - frameDragStart_) / s;
        QRectF n = frameDragOrigin_;
        const double mw = rubberBand_->MinWidth, mh = rubberBand_->MinHeight;
        switch (frameDrag_) {
        case TRubberBand::Move: n.translate(d); break;
        default: {
            const bool left = frameDrag_ == TRubberBand::Left || frameDrag_ == TRubberBand::TopLeft || frameDrag_ == TRubberBand::BottomLeft;
            const bool right = frameDrag_ == TRubberBand::Right || frameDrag_ == TRubberBand::TopRight || frameDrag_ == TRubberBand::BottomRight;
            const bool top = frameDrag_ == TRubberBand::Top || frameDrag_ == TRubberBand::TopLeft || frameDrag_ == TRubberBand::TopRight;
            const bool bottom = frameDrag_ == TRubberBand::Bottom || frameDrag_ == TRubberBand::BottomLeft || frameDrag_ == TRubberBand::BottomRight;
            // Each edge stops at the minimum size from the opposite edge: with the right edge at
            // 100 and MinWidth 10, the left edge cannot pass 90.
            if (left)
                n.setLeft(std::min(n.left() + d.x(), n.right() - mw));
            if (right)
                n.setRight(std::max(n.right() + d.x(), n.left() + mw));
            if (top)
                n.setTop(std::min(n.top() + d.y(), n.bottom() - mh));
            if (bottom)
                n.setBottom(std::max(n.bottom() + d.y(), n.top() + mh));
            break;
        }
        }
        // Receives the original and proposed rectangles before the layer's Location takes the new
        // one.
        RubberBandResizing(frameDragOrigin_, n, frameDrag_, event->modifiers());
        l->Location = n;
        viewport()->update();
        return;
    }
    // With no left button held, the cursor shows which frame handle is under the pointer.
    if (!(event->buttons() & Qt::LeftButton)) {
        // Cursor over the frame's handles.
        switch (hitFrame(pos)) {
        case TRubberBand::Left: case TRubberBand::Right: viewport()->setCursor(Qt::SizeHorCursor); break;
        case TRubberBand::Top: case TRubberBand::Bottom: viewport()->setCursor(Qt::SizeVerCursor); break;
        case TRubberBand::TopLeft: case TRubberBand::BottomRight: viewport()->setCursor(Qt::SizeFDiagCursor); break;
        case TRubberBand::TopRight: case TRubberBand::BottomLeft: viewport()->setCursor(Qt::SizeBDiagCursor); break;
        case TRubberBand::Move: viewport()->setCursor(Qt::SizeAllCursor); break;
        case TRubberBand::None: viewport()->setCursor(config_.Cursor); break;
        }
    }
    // Panning, if active, and then the caller's move handler.
    ImgViewMouseMove(pos.toPoint());
    if (FOnMouseMove)
        Guard([&] { FOnMouseMove(event); });
}

void TDocumentViewer::mouseReleaseEvent(QMouseEvent* event)
{
    // Ending a frame drag is not a click: neither the pan release nor the focus change runs.
    if (frameDrag_ != TRubberBand::None) {
        frameDrag_ = TRubberBand::None;
        return;
    }
    ImgViewMouseUp(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        ImgViewClick();
}

void TDocumentViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Without a double-click handler the second click is handled as another press.
    if (FOnDblClick)
        Guard([&] { FOnDblClick(event); });
    else
        mousePressEvent(event);
}

void TDocumentViewer::contextMenuEvent(QContextMenuEvent* event)
{
    // Only viewers whose config lists popup items have a menu to show.
    if (popup_)
        popup_->exec(event->globalPos());
}

} // namespace rz
