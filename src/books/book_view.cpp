// The book view frame: construction, layout and the small handlers of its fields.
#include "books/book_view.h"

#include "books/bookcommon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/module.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

// ---- radio group ----------------------------------------------------------------------------

TBookRadioGroup::TBookRadioGroup(const QString& name, const QStringList& items, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    // Buttons get ids equal to their item index, so ItemIndex maps straight back to the items
    // list; the first button starts checked, so a non-empty group begins with a selection.
    setObjectName(name);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        h->addWidget(b);
    }
    h->addStretch(1);
    if (!items.isEmpty())
        group_->button(0)->setChecked(true);
    // Any click, including one on the button that is already checked, runs OnClick through Guard;
    // an unset OnClick is skipped.
    connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            Guard(OnClick);
    });
}

// checkedId gives -1 when no button is checked, for example with an empty items list.
int TBookRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TBookRadioGroup::SetItemIndex(int index)
{
    // An index with no button, such as -1 or one past the last item, is ignored and leaves the
    // current choice unchanged.
    if (QAbstractButton* b = group_->button(index))
        b->setChecked(true);
}

namespace {

// Builds a named field with the zero-filled mask, an initial text and a tool tip; the search pages
// use it for the year, resident number and resolution date fields.
QLineEdit* MaskedEdit(QWidget* parent, const char* name, const QString& mask, const QString& text,
                      const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    MakeZeroFilledField(e, mask);
    e->setText(text);
    e->setToolTip(hint);
    return e;
}

// Unlike MaskedEdit it sets no text; the limit counts CP949 bytes, so 50 bytes hold 25 Hangul
// syllables at two bytes each.
QLineEdit* TextEdit(QWidget* parent, const QString& name, int maxBytes, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    LimitCp949Bytes(e, maxBytes);
    e->setToolTip(hint);
    return e;
}

// Keys of a list that only the mouse fills (the town list of the land-movement view): typing
// is discarded, function keys and Tab stay the window's.
class SwallowKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true drops the key before the list sees it; F1 to F35, Tab and Backtab return
        // false and go on as usual, so function keys and focus moves still work while typing is
        // lost.
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            if ((k >= Qt::Key_F1 && k <= Qt::Key_F35) || k == Qt::Key_Tab || k == Qt::Key_Backtab)
                return false;
            return true;
        }
        // Events other than key presses go to the base filter, which passes them on.
        return QObject::eventFilter(watched, event);
    }
};

// A number field selects its whole text when it is entered.
class SelectOnEntry : public QObject {
public:
    // Parented to the edit, so the filter is deleted together with it.
    explicit SelectOnEntry(QLineEdit* edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The select is queued until after the focus event has been handled, since the edit's own
        // focus and mouse handling would otherwise place the cursor over the selection.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, edit_, [e = edit_] { e->selectAll(); });
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* edit_;
};

// Headers, widths and alignments are applied in column order; ClearRows comes last, so the grid
// starts empty with its columns already set.
StringGrid* MakeGrid(QWidget* parent, const char* name, const QList<TGridColumn>& columns)
{
    auto* g = new StringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->SetColCount(int(columns.size()));
    QStringList headers;
    for (const TGridColumn& c : columns)
        headers << c.header;
    g->SetHeaders(headers);
    for (int i = 0; i < columns.size(); ++i) {
        g->SetColWidth(i, columns[i].width);
        g->SetColAlignment(i, columns[i].align);
    }
    g->ClearRows();
    return g;
}

} // namespace

// ---- construction ---------------------------------------------------------------------------

TBookView::TBookView(TBookKind kind, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), cfg_(BookViewConfigFor(kind))
{
    // The object name drops the class name's first letter, e.g. "Tbb_view" becomes "bb_view".
    setObjectName(cfg_.className.mid(1));
    setWindowTitle(cfg_.caption);
    helpTopic = cfg_.helpTopic;

    ImgView = new TDocumentViewer(cfg_.viewer, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    // Only kinds with keys route viewer keys; the others leave KeyViewer null.
    KeyViewer = cfg_.keys ? ImgView : nullptr;

    // The build steps must run before the output block, because the host below takes pointers to
    // CheckBox1, fgrid, coms and the output buttons that they create.
    buildSearchPanel();
    buildLists();
    QWidget* viewerPanel = buildViewerPanel();
    QWidget* printPanel = buildPrintPanel();
    layOut(viewerPanel, printPanel);

    // ---- output block ----
    TViewerOutputHost host = DefaultOutputHost(cfg_.output);
    host.Form = this;
    host.Viewer = ImgView;
    host.CheckBox1 = CheckBox1;
    host.List = fgrid;
    host.CurrentRow = [this] { return FPageRow; };
    host.KindCol = cfg_.kindCol;
    host.FolderCol = cfg_.folderCol;
    host.FileCol = cfg_.fileCol;
    host.Buttons = {{"suiButton12", suiButton12}, {"suiButton7", suiButton7}, {"suiButton10", suiButton10},
                    {"suiButton11", suiButton11}, {"suiButton15", suiButton15}, {"suiButton13", suiButton13},
                    {"suiButton4", suiButton4}, {"suiButton14", suiButton14}};
    // psel, pn1 and pn2 are created only with rangePrint, so the range, fee and progress fields
    // are handed to the output block only then.
    if (cfg_.rangePrint) {
        host.BookNumber = [this] { return CurrentBook(); };
        host.LotSearch = [this] { return LogLot(); };
        host.coms = coms;
        host.psel = psel;
        host.pn1 = pn1;
        host.pn2 = pn2;
        host.suiProgressBar1 = suiProgressBar1;
    }
    output_ = std::make_unique<TViewerOutput>(host);
    output_->Bind();
    // "출력" runs through the window's handler (F9 too), not the block's own binding.
    disconnect(suiButton13, nullptr, nullptr, nullptr);
    OnClick(suiButton13, [this] { suiButton13Click(); });

    // ---- viewer tools ----
    OnClick(suiButton17, [this] { ImgView->AddNameMarker(FMarkerFile); });
    OnClick(suiButton2, [this] { ImgView->FlattenLayers(); });
    OnClick(suiButton5, [this] { ImgView->CancelTool(); });
    OnClick(suiButton6, [this] { ImgView->ShowMagnifier(); });
    OnClick(suiButton3, [this] { ImgView->ToggleMagnifierPanel(); });
    OnClick(suiButton8, [this] { ImgView->Rotate90Click(); });
    OnClick(suiButton9, [this] { ImgView->Rotate180Click(); });
    // The popup entry is optional; when the viewer has no such action, nothing is connected.
    if (QAction* marker = ImgView->PopupAction(QStringLiteral("마커 실행")))
        connect(marker, &QAction::triggered, this, [this] { Guard([this] { output_->CapturePrintClick(); }); });
    // With two rows or fewer in fgrid the image is cleared; otherwise the current page is shown
    // again through fgridClick. Brightness is reset in both cases.
    ImgView->FOnReopen = [this] {
        if (fgrid->RowCount() <= 2)
            ImgView->ClearImage();
        else
            fgridClick();
        ImgView->ResetBright();
    };

    // Runs last, because FormCreate writes to the output block's host, f_sdate, the scale box and
    // the lot entry, all of which must already exist.
    Guard([this] { FormCreate(); });
}

TBookView::~TBookView() = default;

void TBookView::buildSearchPanel()
{
    searchPanel = new QGroupBox(QStringLiteral("지번 검색"), this);
    searchPanel->setObjectName(QStringLiteral("searchPanel"));
    auto* v = new QVBoxLayout(searchPanel);
    f_sel = new QTabWidget(searchPanel);
    f_sel->setObjectName(QStringLiteral("f_sel"));
    v->addWidget(f_sel);

    // The non-corporate view differs in its Enter handling and in the name of its progress bar.
    const bool bb = cfg_.kind == TBookKind::Bb;
    for (const auto& [page, title] : cfg_.pages) {
        auto* w = new QWidget(f_sel);
        auto* g = new QGridLayout(w);
        // Each configured page gets a tab of its own, in configuration order; pageIndex later
        // searches the same order.
        switch (page) {
        case TBookSearchPage::Book: {
            djck = new TBookRadioGroup(QStringLiteral("djck"), cfg_.bookChoice, w);
            // The radios are placed in this page's grid, which reparents them to w; they stay in
            // djck's button group, so djck still reports their ids and clicks while its own widget
            // is hidden.
            auto radios = djck->findChildren<QRadioButton*>();
            // The two items stand beside their fields.
            f_sdate = MaskedEdit(w, "f_sdate", QStringLiteral("0000"), QString(), QStringLiteral("시행 연도 4자리"));
            f_kname = TextEdit(w, cfg_.kind == TBookKind::Hz ? QStringLiteral("f_zname") : QStringLiteral("f_kname"),
                               50, QStringLiteral("최대 한글 25자리"));
            // Starts disabled to match the first, checked radio, which selects the year field;
            // djckClick swaps which of the two is enabled.
            f_kname->setEnabled(false);
            g->addWidget(radios.value(0), 0, 0);
            g->addWidget(f_sdate, 0, 1);
            g->addWidget(radios.value(1), 1, 0);
            g->addWidget(f_kname, 1, 1);
            djck->hide();
            djck->OnClick = [this] { djckClick(); };
            // In the non-corporate view, Enter in the name field searches at once and Enter in the
            // year field checks the year; other kinds move Enter to the search button and check
            // the year when f_sdate is left.
            if (bb) {
                MakeEnterMovesOn(f_kname, nullptr, [this] { suiButton18Click(); });
                MakeEnterMovesOn(f_sdate, nullptr, [this] { CheckYearField(f_sdate); });
            } else {
                MakeEnterMovesOn(f_sdate, nullptr, [this] { suiButton18->setFocus(); });
                MakeEnterMovesOn(f_kname, nullptr, [this] { suiButton18->setFocus(); });
                OnFieldExit(f_sdate, [this] { f_sdateExit(); });
            }
            break;
        }
        case TBookSearchPage::Lot: {
            TLotEntryConfig lc;
            lc.storage = LotStorage::Integer;
            lc.lists = cfg_.lotByCodeNames ? LotLists::ByCodeNames : LotLists::ByCode;
            lc.keys = LotKeys::VariantA;
            lc.digitsOnly = true;
            lc.selectTownOnFirstShow = false;
            // The lot entry widget stays hidden; only its fields are placed in this grid, which
            // reparents them, while lot keeps handling them.
            lot = new TLotEntry(lc, w);
            lot->hide();
            xjuso1 = lot->xjuso1;
            xjuso2 = lot->xjuso2;
            xsan = lot->san;
            xsan->setObjectName(QStringLiteral("xsan"));
            xjuso3 = lot->xjuso3;
            xjuso4 = lot->xjuso4;
            // The sub numbers start at 0 and select their text on focus, so typing replaces the
            // zero.
            for (QLineEdit* e : {xjuso3, xjuso4}) {
                e->setText(QStringLiteral("0"));
                new SelectOnEntry(e);
            }
            xjuso2->setMaxVisibleItems(20);
            xjuso1->setMaxVisibleItems(20);
            // When the town code is not typed, both the combo and its line edit swallow typing, so
            // a town can only be picked with the mouse.
            if (!cfg_.lotTypedCode)
                xjuso1->installEventFilter(new SwallowKeys(xjuso1));
            if (xjuso1->lineEdit() && !cfg_.lotTypedCode)
                xjuso1->lineEdit()->installEventFilter(new SwallowKeys(xjuso1));
            // row moves down by one when a choice row is shown above the address fields.
            int row = 0;
            if (!cfg_.lotChoice.isEmpty()) {
                jusock = new TBookRadioGroup(QStringLiteral("jusock"), cfg_.lotChoice, w);
                g->addWidget(jusock, row++, 0, 1, 4);
            }
            g->addWidget(xjuso1, row, 0);
            g->addWidget(xjuso2, row, 1, 1, 2);
            g->addWidget(xsan, row++, 3);
            SuiArrowButton1 = new QToolButton(w);
            SuiArrowButton1->setObjectName(QStringLiteral("SuiArrowButton1"));
            SuiArrowButton1->setArrowType(Qt::UpArrow);
            SuiArrowButton1->setToolTip(QStringLiteral("전 부번"));
            SuiArrowButton2 = new QToolButton(w);
            SuiArrowButton2->setObjectName(QStringLiteral("SuiArrowButton2"));
            SuiArrowButton2->setArrowType(Qt::DownArrow);
            SuiArrowButton2->setToolTip(QStringLiteral("후 부번"));
            g->addWidget(xjuso3, row, 0);
            g->addWidget(new QLabel(QStringLiteral("-"), w), row, 1, Qt::AlignCenter);
            g->addWidget(xjuso4, row, 2);
            auto* arrows = new QHBoxLayout;
            arrows->setSpacing(0);
            arrows->addWidget(SuiArrowButton1);
            arrows->addWidget(SuiArrowButton2);
            g->addLayout(arrows, row, 3);
            OnClick(SuiArrowButton1, [this] { SuiArrowButton1Click(); });
            OnClick(SuiArrowButton2, [this] { SuiArrowButton2Click(); });
            break;
        }
        // Entry reuses the person layout with other object names and 200-byte limits on both
        // fields; Person has a 50-byte name field and a resident number mask that starts disabled.
        case TBookSearchPage::Person:
        case TBookSearchPage::Entry: {
            const bool entry = page == TBookSearchPage::Entry;
            ock = new TBookRadioGroup(entry ? QStringLiteral("bkck") : QStringLiteral("ock"), cfg_.personChoice, w);
            ock->hide();
            auto radios = ock->findChildren<QRadioButton*>();
            if (entry) {
                f_pname = TextEdit(w, QStringLiteral("f_bname"), 200, cfg_.nameFieldHint);
                f_pid = TextEdit(w, QStringLiteral("f_bid"), 200, cfg_.nameFieldHint);
            } else {
                f_pname = TextEdit(w, QStringLiteral("f_pname"), 50, cfg_.nameFieldHint);
                f_pname->setEnabled(true);
                f_pid = MaskedEdit(w, "f_pid", QStringLiteral("000000-0000000"), QStringLiteral("000000-0000000"),
                                   QStringLiteral("주민등록번호 13자리"));
                f_pid->setEnabled(false);
            }
            g->addWidget(radios.value(0), 0, 0);
            g->addWidget(f_pname, 0, 1);
            g->addWidget(radios.value(1), 1, 0);
            g->addWidget(f_pid, 1, 1);
            ock->OnClick = [this] { ockClick(); };
            if (entry) {
                bdck = new QCheckBox(QStringLiteral(" 결의일자 :"), w);
                bdck->setObjectName(QStringLiteral("bdck"));
                f_bdate = MaskedEdit(w, "f_bdate", QStringLiteral("0000-00-00"), QStringLiteral("0000-00-00"),
                                     QStringLiteral("결의일자 8자리"));
                g->addWidget(bdck, 2, 0);
                g->addWidget(f_bdate, 2, 1);
                connect(bdck, &QCheckBox::clicked, this, [this] { Guard([this] { bdckClick(); }); });
                // All three entry fields run the search on Enter.
                for (QLineEdit* e : {f_pname, f_pid, f_bdate})
                    MakeEnterMovesOn(e, nullptr, [this] { suiButton18Click(); });
            } else {
                MakeEnterMovesOn(f_pname, nullptr, [this] { suiButton18->setFocus(); });
                MakeEnterMovesOn(f_pid, nullptr, [this] { suiButton18->setFocus(); });
            }
            break;
        }
        }
        // A stretch row under the last used row keeps the fields at the top of the tab.
        g->setRowStretch(g->rowCount(), 1);
        f_sel->addTab(w, title);
    }

    suiButton18 = MakeCardButton(searchPanel, "suiButton18", QStringLiteral("검색"));
    // Set here because the search button is built only after the pages; the lot entry sends focus
    // to it.
    if (lot)
        lot->nextField = suiButton18;
    suiProgressBar1 = new QProgressBar(searchPanel);
    // The non-corporate view names its bar SelBar.
    suiProgressBar1->setObjectName(bb ? QStringLiteral("SelBar") : QStringLiteral("suiProgressBar1"));
    suiProgressBar1->setRange(0, 100);
    suiProgressBar1->setValue(0);
    auto* row = new QHBoxLayout;
    row->addWidget(suiProgressBar1, 1);
    row->addWidget(suiButton18);
    v->addLayout(row);
    OnClick(suiButton18, [this] { suiButton18Click(); });
    // Changing tabs, by hand or through ShowPage, runs f_selTabActive.
    connect(f_sel, &QTabWidget::currentChanged, this, [this](int) { Guard([this] { f_selTabActive(); }); });
}

void TBookView::buildLists()
{
    bookPanel = new QGroupBox(QStringLiteral("검색된 대장"), this);
    bookPanel->setObjectName(QStringLiteral("bookPanel"));
    auto* bl = new QVBoxLayout(bookPanel);
    xgrid = MakeGrid(bookPanel, "xgrid", cfg_.bookColumns);
    bl->addWidget(xgrid);
    if (cfg_.wideningButton) {
        suiButton1 = MakeCardButton(bookPanel, "suiButton1", QString(), QStringLiteral("검색 목록 확장/축소"));
        suiButton1->setIcon(QIcon(NativePath((main ? main->FAppDir : QString()) + "Lib\\Arr_L.bmp")));
        suiButton1->setText(QStringLiteral(">>"));
        bl->addWidget(suiButton1, 0, Qt::AlignRight);
        OnClick(suiButton1, [this] { suiButton1Click(); });
        // 276 is the collapsed width that suiButton1Click tests to decide which way to toggle.
        bookPanel->setFixedWidth(276);
    }
    // FBookRow, FPageRow and FMatchRow follow the selected cell of their grids, and the handlers
    // read them; FPageRow is also what the output block's CurrentRow returns.
    xgrid->onSelectCell = [this](int, int row, bool&) { FBookRow = row; };
    // The configuration decides whether a volume opens on a single click or only on a double
    // click.
    if (cfg_.opensOnDoubleClick)
        xgrid->onDblClick = [this] { Guard([this] { xgridClick(); }); };
    else
        xgrid->onClick = [this] { Guard([this] { xgridClick(); }); };

    pagePanel = new QGroupBox(QStringLiteral("검색된 서류"), this);
    pagePanel->setObjectName(QStringLiteral("pagePanel"));
    auto* pl = new QVBoxLayout(pagePanel);
    fgrid = MakeGrid(pagePanel, "fgrid", cfg_.pageColumns);
    pl->addWidget(fgrid, 1);
    suiProgressBar2 = new QProgressBar(pagePanel);
    suiProgressBar2->setObjectName(QStringLiteral("suiProgressBar2"));
    suiProgressBar2->setRange(0, 100);
    suiProgressBar2->setValue(0);
    suiProgressBar2->setMaximumHeight(12);
    suiProgressBar2->setTextVisible(false);
    pl->addWidget(suiProgressBar2);
    if (cfg_.kind == TBookKind::Bb)
        suiProgressBar2->hide(); // the volume's pages fill the search bar SelBar
    fgrid->onSelectCell = [this](int, int row, bool&) { FPageRow = row; };
    fgrid->onClick = [this] { Guard([this] { fgridClick(); }); };

    ownPanel = new QGroupBox(cfg_.matchPanelCaption, this);
    ownPanel->setObjectName(QStringLiteral("ownPanel"));
    auto* ol = new QVBoxLayout(ownPanel);
    ogrid = MakeGrid(ownPanel, "ogrid", cfg_.matchColumns);
    ol->addWidget(ogrid);
    // The match panel is 120 wide for the Hz kind and 90 for the others, and it starts hidden
    // until f_selTabActive finds more than three rows in ogrid.
    ownPanel->setFixedWidth(cfg_.kind == TBookKind::Hz ? 120 : 90);
    ownPanel->hide();
    ogrid->onSelectCell = [this](int, int row, bool&) { FMatchRow = row; };
    ogrid->onClick = [this] { Guard([this] { ogridClick(); }); };

    if (cfg_.hasMemo) {
        memo1 = new QPlainTextEdit(this);
        memo1->setObjectName(QStringLiteral("memo1"));
        memo1->setReadOnly(true);
        // The memo is read-only; its four labelled lines start empty.
        memo1->setPlainText(QStringLiteral("면적:\n필지:\n소유자:\n비고:"));
        memo1->setFixedHeight(70);
    }
}

QWidget* TBookView::buildViewerPanel()
{
    auto* panel = new QGroupBox(QStringLiteral("이미지 뷰어"), this);
    panel->setObjectName(QStringLiteral("suiPanel1"));
    auto* v = new QVBoxLayout(panel);
    auto* strip = new QWidget(panel);
    auto* s = new QHBoxLayout(strip);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(ImgView->ScaleCombo());
    // The interpolation box and the brightness panel are optional parts of the viewer, added only
    // when the viewer provides them.
    if (QCheckBox* interp = ImgView->ImageInterpolate())
        s->addWidget(interp);
    suiButton17 = MakeCardButton(strip, "suiButton17", QStringLiteral("마커"), QStringLiteral("마커 활성화"));
    suiButton2 = MakeCardButton(strip, "suiButton2", QStringLiteral("적용"), QStringLiteral("활성화 된 기능 적용"));
    suiButton5 = MakeCardButton(strip, "suiButton5", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"));
    suiButton6 = MakeCardButton(strip, "suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"));
    suiButton3 = MakeCardButton(strip, "suiButton3", QStringLiteral("환경"), QStringLiteral("돋보기 환경"));
    suiButton8 = MakeCardButton(strip, "suiButton8", QStringLiteral("90˚"), QStringLiteral("90도 회전"));
    suiButton9 = MakeCardButton(strip, "suiButton9", QStringLiteral("180˚"), QStringLiteral("180도 회전"));
    for (QPushButton* b : {suiButton17, suiButton2, suiButton5, suiButton6, suiButton3, suiButton8, suiButton9})
        s->addWidget(b);
    if (QWidget* bright = ImgView->BrightPanel())
        s->addWidget(bright);
    s->addStretch(1);
    v->addWidget(strip);
    v->addWidget(ImgView, 1);
    // The magnifier settings panel is moved onto the viewer as a floating box at its top-left
    // corner and starts hidden; suiButton3 toggles it.
    if (QGroupBox* magn = ImgView->PnlMagn()) {
        magn->setParent(ImgView);
        magn->setTitle(QStringLiteral("돋보기 조절"));
        magn->move(4, 4);
        magn->adjustSize();
        magn->hide();
    }

    auto* out = new QWidget(panel);
    auto* o = new QHBoxLayout(out);
    o->setContentsMargins(0, 0, 0, 0);
    suiButton7 = MakeCardButton(out, "suiButton7", QStringLiteral("캡쳐 출력"), QStringLiteral("화면 캡쳐 출력"));
    suiButton11 = MakeCardButton(out, "suiButton11", QStringLiteral("Word"), QStringLiteral("MicroSoft Word로 보내기"));
    suiButton12 = MakeCardButton(out, "suiButton12", QStringLiteral("캡쳐 저장"), QStringLiteral("화면 캡쳐 저장"));
    suiButton10 = MakeCardButton(out, "suiButton10", QStringLiteral("캡쳐 Word"),
                                 QStringLiteral("화면 캡쳐 MicroSoft Word로 보내기"));
    suiButton4 = MakeCardButton(out, "suiButton4", QStringLiteral("한글"), QStringLiteral("한글로 저장"));
    suiButton14 = MakeCardButton(out, "suiButton14", QStringLiteral("캡쳐 한글"), QStringLiteral("화면 캡쳐 한글로 저장"));
    for (QPushButton* b : {suiButton7, suiButton11, suiButton12, suiButton10, suiButton4, suiButton14})
        o->addWidget(b);
    o->addStretch(1);
    v->addWidget(out);
    return panel;
}

QWidget* TBookView::buildPrintPanel()
{
    auto* panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("printPanel"));
    auto* g = new QGridLayout(panel);
    coms = new QComboBox(panel);
    coms->setObjectName(QStringLiteral("coms"));
    coms->addItems({QStringLiteral("500"), QStringLiteral("300"), QStringLiteral("0")});
    coms->setCurrentIndex(0);
    // The three fees are 500, 300 and 0, with 500 chosen first.
    MakeEnterOnlyList(coms, nullptr);   // a fee is picked from the list only
    auto* feeLabel = new QLabel(QStringLiteral("수수료 :"), panel);
    auto* wonLabel = new QLabel(QStringLiteral("원"), panel);
    g->addWidget(feeLabel, 0, 0);
    g->addWidget(coms, 0, 1);
    g->addWidget(wonLabel, 0, 2);
    // The fee fields are enabled only with range printing, and in the non-corporate view they are
    // hidden altogether.
    const bool fee = cfg_.rangePrint;
    for (QWidget* w : {static_cast<QWidget*>(feeLabel), static_cast<QWidget*>(coms), static_cast<QWidget*>(wonLabel)})
        w->setEnabled(fee);
    if (cfg_.kind == TBookKind::Bb) {
        feeLabel->hide();
        coms->hide();
        wonLabel->hide();
    }
    // The range fields follow the fee's three columns, so they start at column 3.
    int col = 3;
    if (cfg_.rangePrint) {
        psel = new QCheckBox(QStringLiteral("범위 :"), panel);
        psel->setObjectName(QStringLiteral("psel"));
        psel->setToolTip(QStringLiteral("인쇄 범위 설정"));
        pn1 = new QLineEdit(QStringLiteral("0"), panel);
        pn1->setObjectName(QStringLiteral("pn1"));
        pn2 = new QLineEdit(QStringLiteral("0"), panel);
        pn2->setObjectName(QStringLiteral("pn2"));
        for (QLineEdit* e : {pn1, pn2}) {
            // Accepts up to four digits, e.g. "1234", and also an empty field; a fifth digit such
            // as in "12345" cannot be typed.
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), e));
            e->setMaximumWidth(50);
        }
        g->addWidget(psel, 0, col++);
        g->addWidget(pn1, 0, col++);
        g->addWidget(new QLabel(QStringLiteral("~"), panel), 0, col++);
        g->addWidget(pn2, 0, col++);
    }
    CheckBox1 = new QCheckBox(QStringLiteral("수정출력"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("수정된 이미지 출력"));
    suiButton13 = MakeCardButton(panel, "suiButton13", QStringLiteral("출력"), QStringLiteral("프린터 출력"));
    suiButton15 = MakeCardButton(panel, "suiButton15", cfg_.kind == TBookKind::Hz ? QString() : QStringLiteral("프린터 변경"),
                                 QStringLiteral("기본 프린터 변경"));
    // Only the Hz kind gives suiButton15 no text, which is then replaced by an ellipsis.
    if (suiButton15->text().isEmpty())
        suiButton15->setText(QStringLiteral("…"));
    g->addWidget(CheckBox1, 1, 0, 1, 2);
    g->addWidget(suiButton13, 1, 2, 1, 2);
    g->addWidget(suiButton15, 1, 4, 1, 3);
    // pn1 exists only with range printing; Enter then moves from pn1 to pn2 and on to the print
    // button.
    if (pn1) {
        MakeEnterMovesOn(pn1, pn2);
        MakeEnterMovesOn(pn2, suiButton13);
    }
    // The viewer is given the same check box that the output block reads.
    ImgView->SetCheckBox1(CheckBox1);
    return panel;
}

void TBookView::layOut(QWidget* viewerPanel, QWidget* printPanel)
{
    auto* left = new QVBoxLayout;
    left->addWidget(searchPanel);
    // The book list and the page row share the height 2 to 3, with the match panel beside the page
    // list.
    left->addWidget(bookPanel, 2);
    auto* pages = new QHBoxLayout;
    pages->addWidget(pagePanel, 1);
    pages->addWidget(ownPanel);
    left->addLayout(pages, 3);
    if (memo1)
        left->addWidget(memo1);
    left->addWidget(printPanel);
    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    // The left column is 300 to 720 pixels wide in the non-corporate view and 440 to 470 in the
    // others.
    leftBox->setMinimumWidth(cfg_.kind == TBookKind::Bb ? 300 : 440);
    leftBox->setMaximumWidth(cfg_.kind == TBookKind::Bb ? 720 : 470);
    auto* top = new QHBoxLayout(this);
    top->addWidget(leftBox, 0);
    top->addWidget(viewerPanel, 1);
    resize(1300, 720);
}

// ---- creation and show ----------------------------------------------------------------------

void TBookView::FormCreate()
{
    // Without a main window the ini path is empty.
    const IniFile ini(main ? main->FIniPath : QString());
    FSavedir = ReadSaveDir(ini, cfg_.section);
    FMarkerFile = DefaultMarkerFile(cfg_.viewer);
    // The save directory is known only now, after the output block was built, so it is copied into
    // the block's host here.
    output_->Host().SaveDir = FSavedir;
    ClearResults();
    // The year field starts at the current year.
    f_sdate->setText(Now().toString(QStringLiteral("yyyy")));
    ImgView->ScaleCombo()->setCurrentText(QStringLiteral("50%"));
    // Towns are filled only with a lot page and a connected database; otherwise the town list
    // stays empty.
    if (lot && module && module->QuorDB.Connected())
        lot->FillTowns();
}

void TBookView::FormShow()
{
    // Output buttons follow the user's level, using ulUser when there is no main window.
    output_->ApplyUserLevel(main ? main->FUserLevel : ulUser);
    switch (cfg_.kind) {
    // Hz passes through the Lot tab to select a town, then returns to the Book tab and puts focus
    // in the year field.
    case TBookKind::Hz:
        ShowPage(TBookSearchPage::Lot);
        lot->SelectTown();
        ShowPage(TBookSearchPage::Book);
        FocusAndSelect(f_sdate);
        break;
    case TBookKind::Bb:
        ShowPage(TBookSearchPage::Entry);
        FocusAndSelect(f_pname);
        break;
    default:
        ShowPage(TBookSearchPage::Lot);
        lot->SelectTown();
        xjuso1->setFocus();
        break;
    }
}

int TBookView::pageIndex(TBookSearchPage page) const
{
    // Gives -1 for a page the kind does not configure, which ShowPage then ignores.
    for (int i = 0; i < cfg_.pages.size(); ++i)
        if (cfg_.pages[i].first == page)
            return i;
    return -1;
}

TBookSearchPage TBookView::CurrentPage() const
{
    const int i = f_sel->currentIndex();
    // An index outside the configured pages, such as -1 with no tabs, is read as the Book page.
    return i >= 0 && i < cfg_.pages.size() ? cfg_.pages[i].first : TBookSearchPage::Book;
}

void TBookView::ShowPage(TBookSearchPage page)
{
    const int i = pageIndex(page);
    // Setting the same index emits no currentChanged, so f_selTabActive runs only when the tab
    // actually changes; an unconfigured page is ignored.
    if (i >= 0 && i != f_sel->currentIndex())
        f_sel->setCurrentIndex(i);   // runs f_selTabActive
}

void TBookView::f_selTabActive()
{
    // The non-corporate view changes neither the match panel nor focus on a tab change.
    if (cfg_.kind == TBookKind::Bb)
        return;
    const TBookSearchPage page = CurrentPage();
    if (page == TBookSearchPage::Book)
        showMatchPanel(false);
    else
        showMatchPanel(ogrid->RowCount() > 3);
    focusPageField(page);
}

void TBookView::focusPageField(TBookSearchPage page)
{
    switch (page) {
    // For the Book, Person and Entry pages, the radio handler re-applies enabling and focus to
    // match the current choice.
    case TBookSearchPage::Book: djckClick(); break;
    case TBookSearchPage::Lot: xjuso1->setFocus(); break;
    case TBookSearchPage::Person:
    case TBookSearchPage::Entry: ockClick(); break;
    }
}

void TBookView::showMatchPanel(bool open)
{
    ownPanel->setVisible(open);
}

void TBookView::djckClick()
{
    // Item 1 searches by name in f_kname; item 0 by year in f_sdate. Only the chosen field is
    // enabled, and it gets focus with its text selected.
    const bool byText = djck->ItemIndex() == 1;
    f_kname->setEnabled(byText);
    f_sdate->setEnabled(!byText);
    FocusAndSelect(byText ? f_kname : f_sdate);
}

void TBookView::ockClick()
{
    // Item 1 enables f_pid and item 0 enables f_pname; the enabled field gets focus with its text
    // selected.
    const bool second = ock->ItemIndex() == 1;
    f_pid->setEnabled(second);
    f_pname->setEnabled(!second);
    FocusAndSelect(second ? f_pid : f_pname);
}

void TBookView::bdckClick()
{
    // The date field is enabled only while the box is checked, and focus moves to it only when the
    // box is checked.
    f_bdate->setEnabled(bdck->isChecked());
    if (bdck->isChecked())
        FocusAndSelect(f_bdate);
}

void TBookView::f_sdateExit()
{
    // A disabled year field, when searching by name, is not checked on exit.
    if (f_sdate->isEnabled())
        CheckYearField(f_sdate);
}

void TBookView::suiButton1Click()
{
    const QString appDir = main ? main->FAppDir : QString();
    // setFixedWidth sets the maximum too, so a maximum of 276 means the panel is collapsed even
    // before layout has sized it. Collapsed, 276 wide with column 2 at 158, it widens to 630 with
    // column 2 at 500; the other branch goes back.
    if (bookPanel->width() == 276 || bookPanel->maximumWidth() == 276) {
        bookPanel->setFixedWidth(630);
        xgrid->SetColWidth(2, 500);
        suiButton1->setIcon(QIcon(NativePath(appDir + "Lib\\Arr_R.bmp")));
        suiButton1->setText(QStringLiteral("<<"));
    } else {
        bookPanel->setFixedWidth(276);
        xgrid->SetColWidth(2, 158);
        suiButton1->setIcon(QIcon(NativePath(appDir + "Lib\\Arr_L.bmp")));
        suiButton1->setText(QStringLiteral(">>"));
    }
}

// ---- keys -----------------------------------------------------------------------------------

bool TBookView::FormKeyDown(int key)
{
    if (!cfg_.keys)
        return false;   // the non-corporate register view has no key handler
    switch (key) {
    case Qt::Key_F5:
    case Qt::Key_F6:
        // F5 and F6 are handled only if the viewer handles them.
        return ImgView->HandleViewerKey(key);
    case Qt::Key_F9:
        suiButton13Click();
        return true;
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // F1 to F3 step the lot number only when a lot page exists; otherwise they are reported as
        // unhandled.
        return lot && lot->HandleStepKey(key);
    default:
        // All other keys go to the card window's handler.
        return TCardWindow::FormKeyDown(key);
    }
}

void TBookView::HelpRequested()
{
    // Help follows cfg_.keys as well, so the view without keys shows no help.
    if (cfg_.keys)
        TCardWindow::HelpRequested();
}

} // namespace rz
