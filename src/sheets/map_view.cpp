// The map view windows: construction, layout, creation, first show, keys and closing.
#include "sheets/map_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"
#include "viewer/handover.h"
#include "viewer/viewerout.h"

namespace rz {

// The window pointers of the three kinds. Each derived constructor passes its pointer's address to
// TCardWindow as the slot and also stores itself here.
QWidget* ck_view = nullptr;
QWidget* wd_view = nullptr;
QWidget* zi_view = nullptr;

namespace {

// Key handling of a field by a function; true swallows the key.
class KeyHook : public QObject {
public:
    // The hook is parented to the widget it watches, so Qt deletes it together with that widget.
    // OnKey therefore needs no separate cleanup.
    KeyHook(QObject* parent, std::function<bool(QKeyEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}

protected:
    // Only key presses reach fn_, and they run inside Guard. swallow starts false and is set only
    // by fn_'s result. A false result lets the key go on to the widget, and every other event type
    // goes to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            bool swallow = false;
            Guard([&] { swallow = fn_(static_cast<QKeyEvent*>(event)); });
            return swallow;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent*)> fn_;
};

// A widget may get several hooks. Qt runs event filters in reverse order of installation, so the
// hook added last sees each key first.
void OnKey(QWidget* w, std::function<bool(QKeyEvent*)> fn)
{
    w->installEventFilter(new KeyHook(w, std::move(fn)));
}

// Both the main Return key and the keypad Enter count as Enter.
bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// A year field: four characters, digits only; a blank typed among the first four characters
// becomes "0".
void MakeYearField(QLineEdit* field)
{
    field->setMaxLength(4);
    field->setToolTip(QStringLiteral("연도 4자리"));
    OnKey(field, [field](QKeyEvent* e) {
        // Space is always swallowed. It inserts a "0" only while the cursor is before the fourth
        // position and the text is shorter than four characters. For example, "20" with the cursor
        // at 2 becomes "200", while "2024" with any cursor position stays unchanged.
        if (e->key() == Qt::Key_Space) {
            if (field->cursorPosition() < 4 && field->text().size() < 4)
                field->insert(QStringLiteral("0"));
            return true;
        }
        // A single printable non-digit is dropped. Digits, control and navigation keys return
        // false and reach the field, where the four-character limit caps the digits.
        const QString t = e->text();
        if (t.size() == 1 && t[0].isPrint() && !t[0].isDigit())
            return true;
        return false;
    });
}

// A list that takes a typed digit as an item index and no other typed character.
void MakeDigitIndexList(QComboBox* box)
{
    OnKey(box, [box](QKeyEvent* e) {
        const QString t = e->text();
        // A digit i selects item i, counting from zero. The key is swallowed even when i is past
        // the last item: with three items, "5" is eaten and the selection stays where it was.
        if (t.size() == 1 && t[0].isDigit()) {
            const int i = t[0].digitValue();
            if (i < box->count())
                box->setCurrentIndex(i);
            return true;
        }
        // Every other printable character is swallowed too, so the combo's own type-ahead never
        // moves the selection. Keys with no printable text, such as the arrows, return false and
        // still work.
        return t.size() == 1 && t[0].isPrint();
    });
}

// Builds a grid that selects whole rows, with one column per header, and starts it empty. Only as
// many columns are sized as there are widths, and a width of 0 is passed on as given.
StringGrid* MakeGrid(QWidget* parent, const char* name, const QStringList& headers, const QList<int>& widths)
{
    auto* g = new StringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->SetColCount(int(headers.size()));
    g->SetHeaders(headers);
    for (int c = 0; c < widths.size(); ++c)
        g->SetColWidth(c, widths[c]);
    g->SetFitToValues(true);
    g->ClearRows();
    return g;
}

// Wraps one widget in a group box with 4-pixel margins. The result and lot panels pass an empty
// caption, so their boxes start with no title.
QGroupBox* Panel(QWidget* parent, const char* name, const QString& caption, QWidget* content)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(content);
    return box;
}

} // namespace

// ---- construction ----------------------------------------------------------------------------

TMapViewWindow::TMapViewWindow(TMapKind kind, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), k_(MapKindInfo(kind))
{
    // The object name is the kind's section followed by "_view". FormCreate and FormClose also use
    // that section for the window's ini entries.
    setObjectName(k_.section + QStringLiteral("_view"));
    setWindowTitle(k_.viewCaption);
    helpTopic = QStringLiteral("3_16_h.htm");

    // The build steps depend on this order. layOut places the lot fields, grids and viewer widgets
    // built before it, and bindOutput hands xgrid, ygrid, ImgView and scalepanel to the output
    // block.
    buildSearchPanel();
    buildLists();
    buildViewerPanel();
    buildMeasurePanel();
    // Only kinds without a year get the scale panel. Otherwise scalepanel, mscale, suiButton4 and
    // suiButton11 stay null, and bindOutput tests scalepanel before listing it.
    if (!k_.hasYear)
        buildScalePanel();
    layOut();
    bindOutput();
    KeyLot = lot;
    KeyViewer = ImgView;

    // FormCreate runs last, after bindOutput, because it writes the save folder and CAD address
    // into output_'s host. It runs inside the base constructor's body, before the derived
    // constructor stores the window in its global.
    Guard([this] { FormCreate(); });
}

TMapViewWindow::~TMapViewWindow() = default;

void TMapViewWindow::buildSearchPanel()
{
    TLotEntryConfig cfg;
    cfg.storage = k_.lotStorage;
    cfg.lists = k_.lotLists;
    cfg.keys = LotKeys::VariantA;
    cfg.addressMessage = kMsgAddressEnter;
    cfg.selectTownOnFirstShow = false;   // FormShow selects the town
    lot = new TLotEntry(cfg, this);
    lot->hide();                          // its widgets go into the search panel
    // The entry's fields are copied into this window's members so that layOut can place them in
    // the search grid, while the entry widget itself stays hidden.
    xjuso1 = lot->xjuso1;
    xjuso2 = lot->xjuso2;
    san = lot->san;
    xjuso3 = lot->xjuso3;
    xjuso4 = lot->xjuso4;

    SuiArrowButton1 = new QToolButton(this);
    SuiArrowButton1->setObjectName(QStringLiteral("SuiArrowButton1"));
    SuiArrowButton1->setArrowType(Qt::UpArrow);
    SuiArrowButton1->setToolTip(QStringLiteral("전 지번 빠른 검색"));
    SuiArrowButton2 = new QToolButton(this);
    SuiArrowButton2->setObjectName(QStringLiteral("SuiArrowButton2"));
    SuiArrowButton2->setArrowType(Qt::DownArrow);
    SuiArrowButton2->setToolTip(QStringLiteral("후 지번 빠른 검색"));
    marked = new QCheckBox(QStringLiteral(" 검색 지번 마커 표기"), this);
    marked->setObjectName(QStringLiteral("marked"));
    suiButton18 = MakeCardButton(this, "suiButton18", QStringLiteral("검색"));

    // The survey-kind list and the year range are built only for kinds with a year. Elsewhere
    // dhck, xkind, extck, fdate and rdate stay null, which FormCreate checks through xkind and
    // fdate.
    if (k_.hasYear) {
        dhck = new QCheckBox(QStringLiteral(" 이동종목 :"), this);
        dhck->setObjectName(QStringLiteral("dhck"));
        xkind = new QComboBox(this);
        xkind->setObjectName(QStringLiteral("xkind"));
        MakeDigitIndexList(xkind);
        extck = new QCheckBox(QStringLiteral(" 연도범위 :"), this);
        extck->setObjectName(QStringLiteral("extck"));
        fdate = new QLineEdit(this);
        fdate->setObjectName(QStringLiteral("fdate"));
        rdate = new QLineEdit(this);
        rdate->setObjectName(QStringLiteral("rdate"));
        MakeYearField(fdate);
        MakeYearField(rdate);
        // Ticking either box goes on to the first year.
        for (QCheckBox* box : {dhck, extck})
            connect(box, &QCheckBox::clicked, this, [this] { FocusAndSelect(fdate); });
        // Each year field gets a check that is true when its own text is not a bad year. The next
        // widget is rdate for the first field and the search button for the second.
        MakeEnterChecked(fdate, rdate, [this] { return !IsBadYear(fdate->text()); });
        MakeEnterChecked(rdate, suiButton18, [this] { return !IsBadYear(rdate->text()); });
        // This hook is installed after the digit hook, so it sees each key first. Enter moves
        // focus to the search button and is swallowed; any other key returns false and falls
        // through to the digit hook.
        OnKey(xkind, [this](QKeyEvent* e) {
            if (!IsEnter(e))
                return false;
            suiButton18->setFocus();
            return true;
        });
    }

    // In every kind, the lot entry's next field is the search button.
    lot->nextField = suiButton18;
    OnClick(suiButton18, [this] { suiButton18Click(); });
    OnClick(SuiArrowButton1, [this] { SuiArrowButton1Click(); });
    OnClick(SuiArrowButton2, [this] { SuiArrowButton2Click(); });
}

void TMapViewWindow::buildLists()
{
    // Kinds with a year get eight column widths and the others six, each ending in three widths of
    // 0.
    const QList<int> resultWidths = k_.hasYear ? QList<int>{44, 96, 56, 44, 40, 0, 0, 0}
                                               : QList<int>{70, 80, 70, 0, 0, 0};
    xgrid = MakeGrid(this, "xgrid", MapResultHeaders(k_), resultWidths);
    xgrid->SetColAlignment(0, Qt::AlignCenter);
    if (k_.hasYear) {
        xgrid->SetColAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        xgrid->SetColAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The result panel's title is left empty here. setResultCaption later sets it together with
    // the count of listed rows.
    resultPanel = Panel(this, "suiPanel5", QString(), xgrid);

    zgrid = MakeGrid(this, "zgrid", MapLotHeaders(), {62, 70, 40, 46, 46, 44, 0, 0});
    zgrid->SetColAlignment(2, Qt::AlignCenter);
    zgrid->SetColAlignment(5, Qt::AlignCenter);
    lotPanel = Panel(this, "suiPanel6", QString(), zgrid);

    remark = new QPlainTextEdit(this);
    remark->setObjectName(QStringLiteral("remark"));
    remark->setReadOnly(true);
    auto* remarkPanel = Panel(this, "suiPanel8", QStringLiteral("등록된 좌표 및 비고"), remark);

    // The lot tab comes first and the remark tab last. The attachment tab sits between them only
    // when the kind has attachments, so the remark tab's index differs between kinds.
    extsel = new QTabWidget(this);
    extsel->setObjectName(QStringLiteral("extsel"));
    extsel->addTab(lotPanel, QStringLiteral("등록된 지번"));
    if (k_.hasAttachments) {
        // ygrid and attachPanel stay null for kinds without attachments. The handlers below skip
        // ygrid then, and bindOutput passes the null on as AttachList.
        ygrid = MakeGrid(this, "ygrid", {QStringLiteral("서류종류"), QStringLiteral("name")}, {150, 0});
        attachPanel = Panel(this, "suiPanel7", QString(), ygrid);
        extsel->addTab(attachPanel, QStringLiteral("뒷면, 첨부서류"));
    }
    extsel->addTab(remarkPanel, QStringLiteral("비고"));

    // Selecting a cell only records its row; a result row is opened by a double click. FResultRow
    // can therefore differ from FOpened.row.
    xgrid->onSelectCell = [this](int, int row, bool&) { FResultRow = row; };
    zgrid->onSelectCell = [this](int, int row, bool&) { FLotRow = row; };
    xgrid->onDblClick = [this] { Guard([this] { xgridDblClick(); }); };
    zgrid->onClick = [this] { Guard([this] { zgridClick(); }); };
    if (ygrid) {
        ygrid->onSelectCell = [this](int, int row, bool&) { FAttachRow = row; };
        ygrid->onClick = [this] { Guard([this] { ygridClick(); }); };
    }
}

void TMapViewWindow::buildViewerPanel()
{
    ImgView = new TDocumentViewer(TViewerKind::MapView, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));

    suiPanel12 = new QGroupBox(QStringLiteral("메뉴"), this);
    suiPanel12->setObjectName(QStringLiteral("suiPanel12"));
    auto* ml = new QHBoxLayout(suiPanel12);
    ml->setContentsMargins(4, 2, 4, 2);
    suiButton6 = MakeCardButton(suiPanel12, "suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"));
    suiButton5 = MakeCardButton(suiPanel12, "suiButton5", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"));
    ml->addWidget(suiButton6);
    ml->addWidget(suiButton5);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* pl = new QHBoxLayout(Panel2);
    pl->setContentsMargins(0, 0, 0, 0);
    // The scale box and the interpolation control belong to ImgView but are shown in Panel2.
    // ImageInterpolate may return null, and it is then left out.
    pl->addWidget(ImgView->ScaleCombo());
    if (ImgView->ImageInterpolate())
        pl->addWidget(ImgView->ImageInterpolate());
    auto* rot90 = MakeCardButton(Panel2, "suiButton8", QStringLiteral("↻90˚"), QStringLiteral("90도 회전"));
    auto* rot180 = MakeCardButton(Panel2, "suiButton9", QStringLiteral("↻180˚"), QStringLiteral("180도 회전"));
    pl->addWidget(rot90);
    pl->addWidget(rot180);

    suiButton10 = MakeCardButton(this, "suiButton10", QStringLiteral("캡쳐 저장"), QStringLiteral("화면 캡쳐 저장"));
    suiButton3 = MakeCardButton(this, "suiButton3", QStringLiteral("캡쳐 출력"), QStringLiteral("화면 캡쳐 출력"));
    suiButton7 = MakeCardButton(this, "suiButton7", QStringLiteral("캡쳐 Word"),
                                QStringLiteral("화면 캡쳐 MicroSoft Word로 보내기"));
    suiButton13 = MakeCardButton(this, "suiButton13", QStringLiteral("도면 출력"), QStringLiteral("도면 출력"));
    // Only the Zi kind labels this button AutoCAD; the other kinds label the same button
    // MicroStation. The object name and member stay the same, so bindOutput's button list is
    // identical for all three kinds.
    if (k_.kind == TMapKind::Zi)
        suiButton2 = MakeCardButton(this, "suiButton2", QStringLiteral("AutoCAD"), QStringLiteral("AutoCAD로 보내기"));
    else
        suiButton2 = MakeCardButton(this, "suiButton2", QStringLiteral("MicroStation"),
                                    QStringLiteral("MicroStation으로 보내기"));
    suiButton12 = MakeCardButton(this, "suiButton12", QStringLiteral("거리, 면적 측정"), QStringLiteral("거리, 면적 측정"));
    suiButton14 = MakeCardButton(this, "suiButton14", QStringLiteral("종료 (계산)"), QStringLiteral("종료 (계산)"));

    suiProgressBar1 = new QProgressBar(this);
    suiProgressBar1->setObjectName(QStringLiteral("suiProgressBar1"));
    // The bar is a thin 0 to 100 strip with no percentage text.
    suiProgressBar1->setRange(0, 100);
    suiProgressBar1->setTextVisible(false);
    suiProgressBar1->setMaximumHeight(10);

    if (QGroupBox* magn = ImgView->PnlMagn()) {
        // Over the top left of the view, hidden until the magnifier shows it.
        magn->setParent(ImgView);
        magn->setTitle(QStringLiteral("돋보기"));
        magn->move(4, 4);
        magn->adjustSize();
        magn->hide();
    }

    OnClick(suiButton6, [this] { ImgView->ShowMagnifier(); });
    OnClick(suiButton5, [this] { ImgView->CancelTool(); });
    OnClick(rot90, [this] { ImgView->Rotate90Click(); });
    OnClick(rot180, [this] { ImgView->Rotate180Click(); });
    OnClick(suiButton12, [this] { N3Click(); });
    OnClick(suiButton14, [this] { N4Click(); });

    // Binds a popup menu entry by its caption. If the viewer has no entry with that caption,
    // nothing is connected.
    auto bindPopup = [this](const QString& caption, std::function<void()> fn) {
        if (QAction* a = ImgView->PopupAction(caption))
            connect(a, &QAction::triggered, this, [fn] { Guard(fn); });
    };
    bindPopup(QStringLiteral("거리, 면적 측정"), [this] { N3Click(); });
    bindPopup(QStringLiteral("종료 (계산)"), [this] { N4Click(); });
    // "다시 열기" opens the sheet shown again, whatever row is selected meanwhile.
    ImgView->FOnReopen = [this] { openRow(FOpened.row); };
    ImgView->FOnMouseDown = [this](QMouseEvent* e) { ImgViewMouseDown(e->button(), e->position()); };
    ImgView->FOnDblClick = [this](QMouseEvent* e) {
        // The first press of a double click has added its point already: the double click
        // ends the measurement, and its second press is then an ordinary press.
        ImgViewDblClick();
        ImgViewMouseDown(e->button(), e->position());
    };
}

void TMapViewWindow::buildMeasurePanel()
{
    suiPanel11 = new QGroupBox(QStringLiteral("거리, 면적 계산"), this);
    suiPanel11->setObjectName(QStringLiteral("suiPanel11"));
    auto* l = new QVBoxLayout(suiPanel11);
    arrgrid = MakeGrid(suiPanel11, "arrgrid",
                       {QStringLiteral("순번"), QStringLiteral("X좌표"), QStringLiteral("Y좌표"),
                        QStringLiteral("구간거리(mm)"), QString(), QString()},
                       {40, 60, 60, 110, 50, 50});
    aval = new QLineEdit(suiPanel11);
    aval->setObjectName(QStringLiteral("aval"));
    aval->setReadOnly(true);
    suiButton1 = MakeCardButton(suiPanel11, "suiButton1", QStringLiteral("새로 시작"));
    l->addWidget(arrgrid);
    l->addWidget(aval);
    l->addWidget(suiButton1);
    // The hidden panel still keeps arrgrid and aval, which showMeasureRows fills.
    suiPanel11->hide();   // the user sees the measurement in the image and the memo
    OnClick(suiButton1, [this] { suiButton1Click(); });
}

void TMapViewWindow::buildScalePanel()
{
    // Parented to ImgView, the panel floats over the view at (12,12) and takes no place in the
    // layout. autoFillBackground paints its background so the image does not show through it.
    scalepanel = new QGroupBox(QStringLiteral("축척 변경"), ImgView);
    scalepanel->setObjectName(QStringLiteral("scalepanel"));
    auto* l = new QHBoxLayout(scalepanel);
    l->addWidget(new QLabel(QStringLiteral("축척 :"), scalepanel));
    mscale = new QComboBox(scalepanel);
    mscale->setObjectName(QStringLiteral("mscale"));
    mscale->addItems(MapScaleTexts());
    // The list starts on its fifth entry, index 4, each time the panel is built.
    mscale->setCurrentIndex(4);
    // Only list items can be chosen: typed keys are discarded (the arrows still pick).
    OnKey(mscale, [](QKeyEvent* e) {
        const QString t = e->text();
        return !t.isEmpty() && t[0].isPrint();
    });
    suiButton4 = MakeCardButton(scalepanel, "suiButton4", QStringLiteral("변경"));
    suiButton11 = MakeCardButton(scalepanel, "suiButton11", QStringLiteral("취소"));
    l->addWidget(mscale);
    l->addWidget(suiButton4);
    l->addWidget(suiButton11);
    scalepanel->setAutoFillBackground(true);
    scalepanel->adjustSize();
    scalepanel->move(12, 12);
    scalepanel->hide();
    OnClick(suiButton4, [this] { suiButton4Click(); });
    OnClick(suiButton11, [this] { suiButton11Click(); });
}

void TMapViewWindow::layOut()
{
    // Search panel "지번 검색".
    auto* searchPanel = new QGroupBox(QStringLiteral("지번 검색"), this);
    searchPanel->setObjectName(QStringLiteral("suiPanel2"));
    auto* g = new QGridLayout(searchPanel);
    g->setContentsMargins(6, 4, 6, 4);
    g->setVerticalSpacing(3);
    // row counts grid rows so that the two year rows are inserted only for year kinds. The marker
    // and search row ends up on row 2 without them and on row 4 with them.
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("지역 :"), searchPanel), row, 0);
    g->addWidget(xjuso1, row, 1);
    g->addWidget(xjuso2, row, 2);
    g->addWidget(san, row, 3);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("지번 :"), searchPanel), row, 0);
    g->addWidget(xjuso3, row, 1);
    g->addWidget(xjuso4, row, 2);
    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(SuiArrowButton1);
    arrows->addWidget(SuiArrowButton2);
    g->addLayout(arrows, row, 3);
    if (k_.hasYear) {
        ++row;
        g->addWidget(dhck, row, 0);
        g->addWidget(xkind, row, 1, 1, 3);
        ++row;
        g->addWidget(extck, row, 0);
        auto* years = new QHBoxLayout;
        years->addWidget(fdate);
        years->addWidget(new QLabel(QStringLiteral("~"), searchPanel));
        years->addWidget(rdate);
        g->addLayout(years, row, 1, 1, 3);
    }
    ++row;
    // The marker box spans columns 0 to 2, and the search button sits in column 3, under the arrow
    // buttons.
    g->addWidget(marked, row, 0, 1, 3);
    g->addWidget(suiButton18, row, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(searchPanel);
    // The result list and the tabs share the height left over by the search panel in the ratio
    // 3:2.
    left->addWidget(resultPanel, 3);
    left->addWidget(extsel, 2);
    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    // The left column has a fixed width of 400 pixels. Every change in window width goes to the
    // viewer panel through its stretch of 1.
    leftBox->setFixedWidth(400);
    left->setContentsMargins(0, 0, 0, 0);

    // Viewer panel "이미지 뷰어": tools and outputs above the view.
    auto* viewerPanel = new QGroupBox(QStringLiteral("이미지 뷰어"), this);
    viewerPanel->setObjectName(QStringLiteral("suiPanel1"));
    auto* vl = new QVBoxLayout(viewerPanel);
    vl->setContentsMargins(4, 4, 4, 4);
    auto* strip = new QHBoxLayout;
    strip->addWidget(suiPanel12);
    strip->addWidget(Panel2);
    strip->addStretch(1);
    auto* outputs = new QHBoxLayout;
    // The output buttons appear in this order, from measuring on the left to the external drawing
    // program on the right.
    for (QPushButton* b : {suiButton12, suiButton14, suiButton13, suiButton3, suiButton10, suiButton7, suiButton2})
        outputs->addWidget(b);
    outputs->addStretch(1);
    vl->addLayout(strip);
    vl->addLayout(outputs);
    vl->addWidget(suiProgressBar1);
    vl->addWidget(ImgView, 1);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(leftBox);
    top->addWidget(viewerPanel, 1);
    resize(1280, 720);
}

void TMapViewWindow::bindOutput()
{
    // Ck and Wd map to their own output windows, and any other kind is treated as ZiView.
    const TOutputWindow which = k_.kind == TMapKind::Ck ? TOutputWindow::CkView
                              : k_.kind == TMapKind::Wd ? TOutputWindow::WdView
                                                        : TOutputWindow::ZiView;
    TViewerOutputHost host = DefaultOutputHost(which);
    host.Form = this;
    host.Viewer = ImgView;
    host.List = xgrid;
    host.KeyCol = 0;
    host.XbunCol = MapResultColumnsOf(k_).xbun;
    // The outputs work on the sheet that is opened, not on the row that is selected.
    host.CurrentRow = [this] { return FOpened.row; };
    host.AttachList = ygrid;
    // These lambdas capture this and are evaluated when the host calls them. They therefore return
    // the attachment row, the click point and the dpi current at that moment.
    host.AttachRow = [this] { return FAttachRow; };
    host.ShowingAttachment = [this] { return FShowingAttachment; };
    host.ClickPoint = [this] { return FClickPoint; };
    // FShownDpi is used rather than FImageDpi, so while an attachment is shown its own resolution
    // applies.
    host.ImageDpi = [this] { return double(FShownDpi); };
    // Only the panels that lie over the view are hidden while a capture is taken: the menu
    // and zoom panels stand above it here, and hiding them would move the view mid-capture.
    QMap<QString, QWidget*> panels;
    if (ImgView->PnlMagn())
        panels.insert(QStringLiteral("PnlMagn"), ImgView->PnlMagn());
    if (scalepanel)
        panels.insert(QStringLiteral("scalepanel"), scalepanel);
    host.Overlays = CaptureOverlays(which, panels);
    host.Buttons = {{"suiButton10", suiButton10}, {"suiButton3", suiButton3}, {"suiButton7", suiButton7},
                    {"suiButton13", suiButton13}, {"suiButton2", suiButton2}};
    // The output block must exist before FormCreate, which writes SaveDir and CadUrl into it
    // through Host().
    output_ = std::make_unique<TViewerOutput>(host);
    output_->Bind();
    if (QAction* a = ImgView->PopupAction(QStringLiteral("도면분할 A4출력")))
        connect(a, &QAction::triggered, this, [this] { Guard([this] { output_->PrintSplitA4(); }); });
}

// ---- creation, first show, keys, closing ------------------------------------------------------

void TMapViewWindow::FormCreate()
{
    // main may be null here. The ini file is then opened with an empty path.
    const IniFile ini(main ? main->FIniPath : QString());
    FSaveDir = ReadSaveDir(ini, k_.section);
    marked->setChecked(ReadMarked(ini, k_.section));
    // Only the Zi kind reads the CAD address and cell value, and it starts with the san box
    // ticked.
    if (k_.kind == TMapKind::Zi) {
        FCadUrl = ReadCadUrl(ini);
        FCellVal = ReadCellVal(ini);
        san->setChecked(true);
    }
    output_->Host().SaveDir = FSaveDir;
    output_->Host().CadUrl = FCadUrl;

    xjuso3->clear();
    xjuso4->clear();
    ResetSearch();

    lot->FillTowns();
    // xkind exists only for kinds with a year. Its names come from a query run through module's
    // TempQuery, and an empty result leaves no item selected (-1).
    if (xkind) {
        xkind->clear();
        xkind->addItems(LoadCkKindNames(module->TempQuery));
        xkind->setCurrentIndex(xkind->count() > 0 ? 0 : -1);
    }
    // Both year fields start at the current four-digit year, so the default range covers a single
    // year.
    if (fdate) {
        const QString year = Now().toString(QStringLiteral("yyyy"));
        fdate->setText(year);
        rdate->setText(year);
    }
}

void TMapViewWindow::FormShow()
{
    // The output block is adjusted to the user level each time the window is shown. Without main,
    // the level ulUser applies.
    output_->ApplyUserLevel(main ? main->FUserLevel : ulUser);
    // The town is selected here because the lot entry was configured not to select it on its own
    // first show.
    lot->SelectTown();
    xjuso1->setFocus();
}

bool TMapViewWindow::FormKeyDown(int key)
{
    // F5 and F6 click the magnifier and cancel buttons, so they run the same handlers as a mouse
    // click. F9 prints the map, F4, F10 and F11 are swallowed with no action, and every other key
    // goes to the base window.
    switch (key) {
    case Qt::Key_F5:
        suiButton6->click();
        return true;
    case Qt::Key_F6:
        suiButton5->click();
        return true;
    case Qt::Key_F9:
        output_->PrintMapClick();
        return true;
    case Qt::Key_F4:
    case Qt::Key_F10:
    case Qt::Key_F11:
        return true;
    default:
        return TCardWindow::FormKeyDown(key);
    }
}

void TMapViewWindow::FormClose()
{
    IniFile ini(main ? main->FIniPath : QString());
    // On close, only the marker setting is written back; the save folder and CAD address are only
    // read, in FormCreate.
    WriteMarked(ini, k_.section, marked->isChecked());
    // The handover files are removed by their native paths. The result of each removal is ignored,
    // so a file that is not there changes nothing.
    for (const QString& f : {kHandoverJpg, kHandoverJgw, kHandoverKeyin, kHandoverMvba})
        QFile::remove(NativePath(f));
}

// ---- the three windows ------------------------------------------------------------------------

Tck_view::Tck_view(QWidget* parent) : TMapViewWindow(TMapKind::Ck, &ck_view, parent) { ck_view = this; }
// As in every kind, the global is set only after the base constructor returns. It therefore does
// not yet point at this window while FormCreate runs.
Twd_view::Twd_view(QWidget* parent) : TMapViewWindow(TMapKind::Wd, &wd_view, parent) { wd_view = this; }
Tzi_view::Tzi_view(QWidget* parent) : TMapViewWindow(TMapKind::Zi, &zi_view, parent) { zi_view = this; }

} // namespace rz
