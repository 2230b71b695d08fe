/*
 * Builds and runs the search-and-edit window for registered maps of one kind; the TMapKindInfo
 * descriptor selects the ck, wd or zi layout. A search by lot, by registration kind or by serial
 * fills xgrid with hits. A click on a hit loads that stored sheet into ImgView along with its
 * sheet data, lots and attachments, and 수정 writes edited sheet data back. The constructor builds
 * the pages from the descriptor (the 등록종목 tab only with hasSurveyKind, a year or a serial range by
 * hasYear, the attachment tab with hasAttachments), wires the events and then runs FormCreate,
 * which reads folders and lists. Each new search and each result click first calls ResetForm, so a
 * failed load leaves loaded_, lots_ and attachments_ empty.
 */
#include "sheets/map_select.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/lotmarkers.h"
#include "sheets/maplots.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

// Window slots, one per kind; the constructor stores the new window in the slot it is given.
QWidget* ck_select = nullptr;
QWidget* wd_select = nullptr;
QWidget* zi_select = nullptr;

namespace {

// Index into the viewer's zoom list that FormCreate sets as the starting zoom.
constexpr int kZoom100 = 9;

// Opens the settings ini at main's path, or with an empty path when main is null.
IniFile Settings()
{
    return IniFile(main ? main->FIniPath : QString());
}

// Configures the two lot entries. With editEntry false (the search entry), there are no step keys
// and the entry asks for an address to be entered. With true, it gets the VariantB keys, the
// select message and object names prefixed with "re". Neither entry picks a town on first show,
// because FormShow does that itself.
TLotEntryConfig EntryConfig(const TMapKindInfo& k, bool editEntry)
{
    TLotEntryConfig cfg;
    cfg.storage = k.lotStorage;
    cfg.lists = k.lotLists;
    cfg.keys = editEntry ? LotKeys::VariantB : LotKeys::None;
    cfg.addressMessage = editEntry ? kMsgAddressSelect : kMsgAddressEnter;
    cfg.namePrefix = editEntry ? QStringLiteral("re") : QString();
    cfg.selectTownOnFirstShow = false;
    return cfg;
}

// A four-digit field starting at "0"; hasYear kinds use it for the year range, and zi uses it for
// the serial range.
QLineEdit* YearEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    MakeMapNumberField(e, 4, QStringLiteral("연도 4자리"));
    e->setText(QStringLiteral("0"));
    return e;
}

} // namespace

TMapSelect::TMapSelect(TMapKind k, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), kind(MapKindInfo(k))
{
    // Lets the rest of the program reach this window through its kind's global slot.
    if (slot)
        *slot = this;
    setObjectName(kind.section + QStringLiteral("_select"));
    setWindowTitle(kind.selectCaption);
    // Only kinds with attachments get a help topic; HelpRequested ignores F12 while the topic is
    // empty.
    helpTopic = kind.hasAttachments ? kind.selectHelpTopic : QString();

    ImgView = new TDocumentViewer(TViewerKind::MapSelect, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    KeyViewer = ImgView;
    viewerPanel = BuildMapViewerPanel(ImgView, this, "suiPanel12", "suiButton1");

    // Tab index 1 is the lot edit page, which FormShow briefly switches to.
    xsel = new QTabWidget(this);
    xsel->setObjectName(QStringLiteral("xsel"));
    xsel->addTab(BuildSearchPage(), QStringLiteral("조회/정보수정"));
    xsel->addTab(BuildLotPage(), QStringLiteral("지번수정"));
    if (kind.hasAttachments)
        xsel->addTab(BuildAttachmentPage(), QStringLiteral("뒷면, 첨부서류"));

    // The same button reads 복구 for attachment kinds and 삭제 for zi, and its tooltip is the same for
    // both.
    suiButton26 = MakeCardButton(this, "suiButton26", kind.hasAttachments ? QStringLiteral("복구") : QStringLiteral("삭제"),
                                 QStringLiteral("입력 폴더로 복구"));
    auto* actions = new QGroupBox(kind.hasAttachments ? QStringLiteral("실행") : QStringLiteral("묶음 삭제"), this);
    actions->setObjectName(QStringLiteral("suiPanel4"));
    auto* al = new QHBoxLayout(actions);
    al->setContentsMargins(4, 2, 4, 2);
    al->addWidget(suiButton26);
    auto* labels = new QLabel(QStringLiteral("F1:본번증가  F2:부번증가  F3:부번삭제\nF5:마커시작  F6:지번추가\nF7:화면확대  F7:화면축소"), actions);
    labels->setStyleSheet(QStringLiteral("color: grey"));
    al->addWidget(labels, 1);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(xsel, 1);
    left->addWidget(actions);
    auto* leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(420);
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(leftBox);
    top->addWidget(viewerPanel.panel, 1);
    resize(1280, 720);

    // The output binding looks up the print button under the name "suiButton1", which is the name
    // BuildMapViewerPanel was given.
    TViewerOutputHost host = DefaultOutputHost(TOutputWindow::MapSelect);
    host.Form = this;
    host.Viewer = ImgView;
    host.Buttons.insert(QStringLiteral("suiButton1"), viewerPanel.printButton);
    output_ = std::make_unique<TViewerOutput>(host);
    output_->Bind();
    // Cancelling a viewer tool, such as a pending marker, is reported to MarkerCancelled.
    ImgView->FOnCancelTool = [this] { MarkerCancelled(); };

    // ---- events ----
    OnClick(suiButton18, [this] { suiButton18Click(); });
    OnClick(suiButton15, [this] { suiButton15Click(); });
    OnClick(suiButton26, [this] { suiButton26Click(); });
    OnClick(suiButton7, [this] { suiButton7Click(); });
    OnClick(suiButton4, [this] { suiButton4Click(); });
    OnClick(suiButton5, [this] { suiButton5Click(); });
    OnClick(suiButton6, [this] { suiButton6Click(); });
    OnClick(suiButton10, [this] { suiButton10Click(); });
    connect(SuiArrowButton1, &QToolButton::clicked, this, [this] { Guard([this] { SuiArrowButton1Click(); }); });
    connect(SuiArrowButton2, &QToolButton::clicked, this, [this] { Guard([this] { SuiArrowButton2Click(); }); });
    // The select handlers only record the row; the click handlers then read FResultRow, FLotRow
    // and FAttachRow instead of asking the grid.
    xgrid->onSelectCell = [this](int, int row, bool&) { FResultRow = row; };
    xgrid->onClick = [this] { Guard([this] { xgridClick(); }); };
    zgrid->onSelectCell = [this](int, int row, bool&) { FLotRow = row; };
    zgrid->onClick = [this] { Guard([this] { zgridClick(); }); };
    if (kind.hasAttachments) {
        OnClick(suiButton11, [this] { suiButton11Click(); });
        OnClick(suiButton12, [this] { suiButton12Click(); });
        OnClick(suiButton3, [this] { suiButton3Click(); });
        OnClick(suiButton2, [this] { suiButton2Click(); });
        ygrid->onSelectCell = [this](int, int row, bool&) { FAttachRow = row; };
        ygrid->onClick = [this] { Guard([this] { ygridClick(); }); };
        // Marking the searched lot only applies to the lot search tab (xgridClick checks the same
        // condition), so the marker check box hides on the kind tab, and focus moves to that tab's
        // first field.
        connect(sel, &QTabWidget::currentChanged, this, [this](int i) {
            marked->setVisible(i == 0);
            if (i == 1)
                xkind->setFocus();
            else
                search->xjuso1->setFocus();
        });
    }

    // FormCreate runs last because it fills widgets that all of the builders above create.
    Guard([this] { FormCreate(); });
}

TMapSelect::~TMapSelect() = default;

// Lays out the search box, the result grid and the sheet edit panel with its 수정 button, top to
// bottom.
QWidget* TMapSelect::BuildSearchPage()
{
    auto* page = new QWidget(xsel);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);

    auto* box = new QGroupBox(QStringLiteral("검색"), page);
    box->setObjectName(QStringLiteral("suiPanel2"));
    auto* bv = new QVBoxLayout(box);
    bv->setContentsMargins(4, 2, 4, 2);
    // The lot entry itself stays hidden; its fields are placed one by one into lotPage's grid.
    search = new TLotEntry(EntryConfig(kind, false), box);
    search->hide();
    SuiArrowButton1 = new QToolButton(box);
    SuiArrowButton1->setArrowType(Qt::UpArrow);
    SuiArrowButton1->setToolTip(QStringLiteral("전 지번 빠른 검색"));
    SuiArrowButton2 = new QToolButton(box);
    SuiArrowButton2->setArrowType(Qt::DownArrow);
    SuiArrowButton2->setToolTip(QStringLiteral("후 지번 빠른 검색"));
    auto* lotPage = new QWidget(box);
    auto* lg = new QGridLayout(lotPage);
    lg->setContentsMargins(2, 2, 2, 2);
    lg->addWidget(new QLabel(QStringLiteral("지역 :"), lotPage), 0, 0);
    lg->addWidget(search->xjuso1, 0, 1);
    lg->addWidget(search->xjuso2, 0, 2, 1, 2);
    lg->addWidget(search->san, 0, 4);
    lg->addWidget(new QLabel(QStringLiteral("지번 :"), lotPage), 1, 0);
    lg->addWidget(search->xjuso3, 1, 1);
    lg->addWidget(new QLabel(QStringLiteral("-"), lotPage), 1, 2);
    lg->addWidget(search->xjuso4, 1, 3);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(SuiArrowButton1);
    arrows->addWidget(SuiArrowButton2);
    lg->addLayout(arrows, 1, 4);
    // Kinds with a survey kind get two search tabs, lot and 등록종목. The others show the lot fields
    // directly and leave sel and xkind null, which later code tests for.
    if (kind.hasSurveyKind) {
        sel = new QTabWidget(box);
        sel->setObjectName(QStringLiteral("sel"));
        sel->addTab(lotPage, QStringLiteral("지번검색"));
        auto* kindPage = new QWidget(sel);
        auto* kl = new QHBoxLayout(kindPage);
        kl->addWidget(new QLabel(QStringLiteral("등록종목 :"), kindPage));
        xkind = new QComboBox(kindPage);
        xkind->setObjectName(QStringLiteral("xkind"));
        kl->addWidget(xkind, 1);
        sel->addTab(kindPage, QStringLiteral("등록종목검색"));
        bv->addWidget(sel);
    } else {
        bv->addWidget(lotPage);
    }
    auto* row = new QHBoxLayout;
    // hasYear kinds search within a year range (extck, fdate, rdate); zi instead searches within a
    // serial range (xsw, f_edate1, f_edate2), so the other pair of fields stays null.
    if (kind.hasYear) {
        extck = new QCheckBox(QStringLiteral(" 연도 범위 :"), box);
        extck->setObjectName(QStringLiteral("extck"));
        fdate = YearEdit(box, "fdate");
        rdate = YearEdit(box, "rdate");
        row->addWidget(extck);
        row->addWidget(fdate);
        row->addWidget(new QLabel(QStringLiteral("~"), box));
        row->addWidget(rdate);
    } else {
        xsw = new QCheckBox(QStringLiteral(" 순번으로 검색 :"), box);
        xsw->setObjectName(QStringLiteral("xsw"));
        f_edate1 = YearEdit(box, "f_edate1");
        f_edate2 = YearEdit(box, "f_edate2");
        row->addWidget(xsw);
        row->addWidget(f_edate1);
        row->addWidget(new QLabel(QStringLiteral("~"), box));
        row->addWidget(f_edate2);
    }
    bv->addLayout(row);
    auto* row2 = new QHBoxLayout;
    marked = new QCheckBox(QStringLiteral(" 검색 지번 마커 표기"), box);
    marked->setObjectName(QStringLiteral("marked"));
    suiButton18 = MakeCardButton(box, "suiButton18", QStringLiteral("검색"));
    row2->addWidget(marked, 1);
    row2->addWidget(suiButton18);
    bv->addLayout(row2);
    // Pressing Enter on the last lot field moves on to the 검색 button.
    search->nextField = suiButton18;
    // fdate is non-null exactly when hasYear; Enter only moves on once the year is valid.
    if (fdate) {
        MakeEnterChecked(fdate, rdate, [this] { return MapYearValid(fdate->text()); });
        MakeEnterChecked(rdate, suiButton18, [this] { return MapYearValid(rdate->text()); });
    } else {
        // Serial numbers are no years: the year test applies only while xsw is off.
        MakeEnterChecked(f_edate1, f_edate2, [this] { return xsw->isChecked() || MapYearValid(f_edate1->text()); });
        MakeEnterChecked(f_edate2, suiButton18, [this] { return xsw->isChecked() || MapYearValid(f_edate2->text()); });
    }
    // On the kind list, Enter moves to 검색.
    if (xkind)
        MakeEnterOnlyList(xkind, suiButton18);
    v->addWidget(box);

    suiPanel5 = new QGroupBox(kind.resultCaption, page);
    suiPanel5->setObjectName(QStringLiteral("suiPanel5"));
    auto* rv = new QVBoxLayout(suiPanel5);
    rv->setContentsMargins(2, 2, 2, 2);
    xgrid = new StringGrid(suiPanel5);
    xgrid->setObjectName(QStringLiteral("xgrid"));
    // Column 5 holds the sheet key in both layouts: xbun for hasYear kinds and 순번 for zi.
    // xgridClick reads it from there. The path, name and xbun columns are zero-width and hidden.
    if (kind.hasYear) {
        xgrid->SetColCount(8);
        xgrid->SetHeaders({QStringLiteral("연도"), QStringLiteral("종목"), QStringLiteral("축척"),
                           QStringLiteral("도호"), QStringLiteral("지번수"), QStringLiteral("xbun"),
                           QStringLiteral("path"), QStringLiteral("name")});
        const int w[] = {53, 95, 57, 40, 45, 0, 0, 0};
        for (int c = 0; c < 8; ++c)
            xgrid->SetColWidth(c, w[c]);
        xgrid->SetColAlignment(0, Qt::AlignCenter);
        xgrid->SetColAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        xgrid->SetColCount(6);
        xgrid->SetHeaders({QStringLiteral("도호"), QStringLiteral("축척"), QStringLiteral("지번수"),
                           QStringLiteral("path"), QStringLiteral("name"), QStringLiteral("순번")});
        const int w[] = {70, 89, 60, 0, 0, 50};
        for (int c = 0; c < 6; ++c)
            xgrid->SetColWidth(c, w[c]);
        xgrid->SetColAlignment(0, Qt::AlignCenter);
        xgrid->SetColAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    }
    xgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    xgrid->ClearRows();
    rv->addWidget(xgrid);
    v->addWidget(suiPanel5, 1);

    // The edit panel shows the loaded sheet's data; 수정 writes it back through suiButton15Click.
    sheet = new TMapSheetPanel(kind, kind.editPanelCaption, false, page);
    sheet->setObjectName(QStringLiteral("suiPanel8"));
    suiButton15 = MakeCardButton(sheet, "suiButton15", QStringLiteral("수정"));
    sheet->layout()->addWidget(suiButton15);
    v->addWidget(sheet);
    return page;
}

// ---- opening and reset ----------------------------------------------------------------------

void TMapSelect::FormCreate()
{
    // Reads the open, save and restore folders, the view mode and the marker choice from this
    // kind's ini section.
    const IniFile ini = Settings();
    FOpenDir = ReadOpenDir(ini, kind.section);
    FSaveDir = ReadSaveDir(ini, kind.section);
    FReDir = ReadReDir(ini, kind.section);
    FViewMode = ini.ReadString(kind.section, QStringLiteral("view"), QStringLiteral("0"));
    marked->setChecked(ReadMarked(ini, kind.section));
    if (!DirExists(FReDir)) {
        dialogs().Message(kind.hasAttachments
                              ? QStringLiteral("복구할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오.")
                              : QStringLiteral("삭제될 파일이 이동할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오."));
        FReDir = QStringLiteral("C:\\");
    }
    ImgView->SetZoomItem(kZoom100);
    search->xjuso3->clear();
    search->xjuso4->clear();
    ResetSearch();
    // Towns are loaded once and given to both the search and the edit lot entries.
    const QStringList towns = search->LoadTowns();
    search->SetTowns(towns);
    edit->SetTowns(towns);
    // xkind copies sheet->mxkind's names, so a kind search can map the chosen text back to a code
    // through GetCkKindCode.
    if (kind.hasSurveyKind) {
        sheet->FillKinds();
        QStringList kinds;
        for (int i = 0; i < sheet->mxkind->count(); ++i)
            kinds << sheet->mxkind->itemText(i);
        SetListItems(xkind, kinds);
    }
    SetListItems(zimok2, GetZimokNames(module->TempQuery));
}

void TMapSelect::FormShow()
{
    // Edit's town is selected while its tab (index 1) is current, and then the window returns to
    // the search tab.
    xsel->setCurrentIndex(1);
    edit->SelectTown();
    xsel->setCurrentIndex(0);
    if (sel)
        sel->setCurrentIndex(0);
    search->SelectTown();
    search->xjuso1->setFocus();
}

// Empties the results and puts FResultRow on 1, the first data row, and also clears any shown
// sheet.
void TMapSelect::ResetSearch()
{
    xgrid->ClearRows();
    FResultRow = 1;
    ResetForm();
}

// Clears everything that belongs to the shown sheet: viewer image and layers, coordinates, sheet
// fields, lots, attachments and loaded_.
void TMapSelect::ResetForm()
{
    // Viewer dragging goes back to panning, and no marker is pending.
    ImgView->FPanMode = true;
    FMarkerPending = false;
    FShowingAttachment = false;
    viewerPanel.vx->clear();
    viewerPanel.vy->clear();
    // Layers (a pending marker, a magnifier) belong to the sheet shown: none survives it.
    ImgView->ClearLayers();
    ImgView->ClearImage();
    viewerPanel.ImgBar->setValue(0);
    viewerPanel.ImgBar->hide();
    // mdate exists only for year kinds; its default is the current year.
    if (sheet->mdate)
        sheet->mdate->setText(Now().toString(QStringLiteral("yyyy")));
    sheet->mscale->setCurrentIndex(0);
    sheet->ResetNumbers();
    zgrid->ClearRows();
    FLotRow = 1;
    edit->xjuso3->clear();
    edit->xjuso4->clear();
    // ygrid exists only for attachment kinds, and so do the attachment fields below.
    if (ygrid) {
        ygrid->ClearRows();
        FAttachRow = 1;
        pathname2->clear();
        imgname2->clear();
        kindbox->setCurrentIndex(0);
        suiButton12->setEnabled(false);
    }
    // loaded_ is reset with key 0, and its lot and attachment lists are dropped.
    loaded_ = TSheetInfo();
    loaded_.xbun = 0;
    lots_.clear();
    attachments_.clear();
}

// ---- search ---------------------------------------------------------------------------------

TYearRange TMapSelect::Years() const
{
    // The range is off unless extck exists and is checked, so zi searches never filter by year.
    TYearRange y;
    if (extck && extck->isChecked()) {
        y.on = true;
        y.from = StrToInt(fdate->text());
        y.to = StrToInt(rdate->text());
    }
    return y;
}

// Normalises the sub number in place, both in the field and in juso2, and then refuses non-numeric
// input. For example, in zi with needMain, an empty sub becomes "0". For a year kind, a sub of "0"
// is cleared. Integer-stored kinds also refuse a main number of 0.
bool TMapSelect::SearchLotChecks(bool needMain, QString& juso1, QString& juso2)
{
    const bool integer = kind.lotStorage == LotStorage::Integer;
    if (!kind.hasYear && juso2.trimmed().isEmpty() && needMain) {
        juso2 = QStringLiteral("0");
        search->xjuso4->setText(juso2);
    }
    if (kind.hasYear && juso2 == QLatin1String("0")) {
        juso2.clear();
        search->xjuso4->clear();
    }
    if (IsNotNumber(juso1) || (integer && !juso1.isEmpty() && juso1.toInt() == 0)) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(search->xjuso3);
        return false;
    }
    if (!juso2.isEmpty() && IsNotNumber(juso2)) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(search->xjuso4);
        return false;
    }
    return true;
}

// Runs one of three searches: by serial when xsw is checked, by kind when the 등록종목 tab is current,
// or otherwise by lot. Each search has its own input checks before the query.
void TMapSelect::suiButton18Click()
{
    const bool byKind = sel && sel->currentIndex() == 1;
    const bool bySerial = xsw && xsw->isChecked();
    QString juso1 = search->xjuso3->text();
    QString juso2 = search->xjuso4->text();
    if (bySerial) {
        const QString refused = CheckMapSerialRange(StrToInt(f_edate1->text()), StrToInt(f_edate2->text()));
        if (!refused.isEmpty()) {
            dialogs().Message(refused);
            FocusAndSelect(f_edate1);
            return;
        }
    } else {
        // A lot search needs a village and a main number.
        if (!byKind && (search->VillageText().isEmpty() || juso1.isEmpty())) {
            dialogs().Message(kMsgAddressEnter);
            search->xjuso1->setFocus();
            return;
        }
        // A kind search without a year range is refused, because it would cover too much data.
        if (byKind && !extck->isChecked()) {
            dialogs().Message(QStringLiteral("대량의 정보 검색입니다. 연도 범위를 지정하십시오."));
            FocusAndSelect(fdate);
            return;
        }
        // For example, a range of 2010 to 2005 is refused, and focus goes to the start year.
        if (extck && extck->isChecked() && StrToInt(rdate->text()) < StrToInt(fdate->text())) {
            dialogs().Message(QStringLiteral("시작 연도가 범위 연도보다 큽니다! 확인하십시오."));
            FocusAndSelect(fdate);
            return;
        }
        // needMain is true only for a lot search, so only that search gets an empty zi sub number
        // filled in as "0".
        if (!SearchLotChecks(!byKind, juso1, juso2))
            return;
    }
    ResetSearch();
    // FResultsReady stays false while rows are added, so xgridClick ignores clicks until
    // ShowResults has finished.
    FResultsReady = false;
    std::vector<TMapHit> hits;
    Query& q = module->TempQuery;
    Query& nested = module->TempQuery2;
    if (bySerial)
        hits = SearchMapsBySerial(q, nested, kind, StrToInt(f_edate1->text()), StrToInt(f_edate2->text()));
    else if (byKind)
        hits = SearchMapsByKind(q, nested, kind, GetCkKindCode(xkind->currentText()), Years());
    else
        hits = SearchMapsByLot(q, nested, kind, GetRidongCode(search->TownText(), search->VillageText()),
                               search->san->isChecked() ? 1 : 0, juso1, juso2, Years());
    ShowResults(hits);
}

// Adds one coloured row per hit, using the column layout from BuildSearchPage, and then shows the
// count in the panel title, e.g. "… (3건)".
void TMapSelect::ShowResults(const std::vector<TMapHit>& hits)
{
    for (const TMapHit& h : hits) {
        const TSheetInfo& s = h.sheet;
        QStringList cells;
        if (kind.hasYear)
            cells = {s.xdate, GetCkKindName(s.xkind), GetScaleText(s.xscale), s.doho,
                     QString::number(h.lots), QString::number(s.xbun), s.path, s.name};
        else
            cells = {QString::number(s.doho.toInt()), GetScaleText(s.xscale), QString::number(h.lots),
                     s.path, s.name, QString::number(s.xbun)};
        const int row = xgrid->AddRow(cells);
        xgrid->SetRowColor(row, ResultRowColor());
        xgrid->SetRow(row);
    }
    FResultsReady = true;
    const int count = xgrid->DataRowCount();
    if (count == 1) {
        xgrid->SetRow(xgrid->RowCount() - 1);
        xgrid->SetRow(1);
    }
    suiPanel5->setTitle(kind.resultCaption + QStringLiteral(" (") + QString::number(count) + QStringLiteral("건)"));
    // Focus goes to the viewer's zoom list, ready for the next step.
    ImgView->ScaleCombo()->setFocus();
}

void TMapSelect::SuiArrowButton1Click()
{
    // The up arrow steps even from an empty main number; StepLot starts it at 0.
    StepLot(true);
}

void TMapSelect::SuiArrowButton2Click()
{
    // The down arrow does nothing until a main number is entered.
    if (search->xjuso3->text().isEmpty())
        return;
    StepLot(false);
}

// Asks StepMapLot for the neighbouring lot in the chosen direction. If one is found, its numbers
// are written into the search fields and a normal search runs; if none is found, nothing changes.
void TMapSelect::StepLot(bool up)
{
    if (search->VillageText().isEmpty()) {
        dialogs().Message(kMsgRegionSelect);
        search->xjuso1->setFocus();
        return;
    }
    // The year range is checked in the same way as in suiButton18Click.
    if (extck && extck->isChecked() && StrToInt(rdate->text()) < StrToInt(fdate->text())) {
        dialogs().Message(QStringLiteral("시작 연도가 범위 연도보다 큽니다! 확인하십시오."));
        FocusAndSelect(fdate);
        return;
    }
    // Stepping up from nothing starts at lot 0; stepping down needs a main number.
    if (up && search->xjuso3->text().trimmed().isEmpty())
        search->xjuso3->setText(QStringLiteral("0"));
    // An empty sub number is sent as "0" in both directions.
    if (search->xjuso4->text().trimmed().isEmpty())
        search->xjuso4->setText(QStringLiteral("0"));
    const QString j1 = search->xjuso3->text();
    const QString j2 = search->xjuso4->text();
    if (IsNotNumber(j1)) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(search->xjuso3);
        return;
    }
    if (IsNotNumber(j2)) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(search->xjuso4);
        return;
    }
    const auto found = StepMapLot(module->TempQuery, module->TempQuery2, kind, up,
                                  GetRidongCode(search->TownText(), search->VillageText()),
                                  search->san->isChecked() ? 1 : 0, j1, j2, Years());
    if (!found)
        return;
    search->xjuso3->setText(found->first);
    search->xjuso4->setText(found->second);
    suiButton18Click();
}

// ---- loading a sheet --------------------------------------------------------------------------

void TMapSelect::LoadWithBar(const QString& folder, const QString& name, int zoomItem)
{
    try {
        const QString file = MapStoredFile(FSaveDir, folder, name);
        viewerPanel.ImgBar->show();
        viewerPanel.ImgBar->setValue(30);
        QString error;
        const bool ok = ImgView->TryLoadImage(file, TWaitRule::Always, zoomItem, &error);
        viewerPanel.ImgBar->setValue(100);
        viewerPanel.ImgBar->hide();
        if (!ok)
            throw Error(error);
    } catch (...) {
        ImgView->ClearImage();
        throw;
    }
}

// Opens the result in row FResultRow. The sheet row is read again from the database by its key,
// instead of being taken from the grid cells, so a sheet that has disappeared since the search
// raises kMsgSheetGone.
void TMapSelect::xgridClick()
{
    const QString xbunText = xgrid->Cell(5, FResultRow);   // xbun (zi: 순번)
    if (xbunText.isEmpty() || !FResultsReady)
        return;
    // The old sheet is cleared first. loaded_ is set only after the image has loaded, so a failed
    // load leaves no sheet marked as loaded.
    ResetForm();
    const int xbun = StrToInt(xbunText);
    Query& q = module->TempQuery;
    if (!OpenMapSheet(q, kind, xbun)) {
        q.Close();
        throw Error(kMsgSheetGone);
    }
    const TSheetInfo s = ReadMapSheetRow(q, kind);
    q.Close();
    LoadWithBar(s.path, s.name, kKeepZoomItem);
    loaded_ = s;
    sheet->ShowSheet(s);
    LoadMapLots();
    LoadAttachments();
    // Moves zgrid through its last row so that it ends on the lot the search matched.
    zgrid->SetRow(zgrid->RowCount() - 1);
    zgrid->SetRow(FSearchedLotRow);
    const bool lotSearch = !sel || sel->currentIndex() == 0;
    // The matched lot is burnt in as a marker only for a lot search with 마커 표기 on. Grid row N
    // corresponds to lots_[N - 1], and the check on the row keeps that index inside lots_.
    if (lotSearch && marked->isChecked() && FSearchedLotRow >= 1 && FSearchedLotRow <= int(lots_.size())) {
        const TMapLot& lot = lots_[FSearchedLotRow - 1];
        const TMapLotRow row{zgrid->Cell(0, FSearchedLotRow), zgrid->Cell(1, FSearchedLotRow),
                             zgrid->Cell(2, FSearchedLotRow), zgrid->Cell(3, FSearchedLotRow),
                             zgrid->Cell(4, FSearchedLotRow), zgrid->Cell(5, FSearchedLotRow),
                             QString(), QString(), QString()};
        // The label is built from zgrid columns 0–5; the three trailing parts are left empty.
        BurnStoredLotMarker(ImgView, lot.xv, lot.yv, LotLabelText(MapLotLabel(row)));
    }
    ShowListCounts();
    ImgView->ScaleCombo()->setFocus();
}

// Reloads the loaded sheet's front after an attachment was shown; the attachment flag is cleared
// only once that load has succeeded.
void TMapSelect::ShowFront()
{
    if (!Loaded())
        return;
    LoadWithBar(loaded_.path, loaded_.name, kKeepZoomItem);
    FShowingAttachment = false;
}

// ---- sheet data -------------------------------------------------------------------------------

void TMapSelect::suiButton15Click()
{
    // Does nothing unless an image is on screen and a sheet is loaded.
    if (ImgView->IsEmpty() || !Loaded())
        return;
    if (kind.hasYear && !MapYearValid(sheet->mdate->text())) {
        dialogs().Message(QStringLiteral("수정할 연도의 형식이 잘못 입력되었습니다! 확인하십시오."));
        FocusAndSelect(sheet->mdate);
        return;
    }
    if (!dialogs().Question(kind.editQuestion))
        return;
    // Saves the edited data against the loaded sheet's row. The member code is 0 when there is no
    // main window object.
    SaveMapSheet(kind, FSaveDir, loaded_, sheet->Sheet(), main ? GetMemberCode(main->FUserId) : 0,
                 module->ExeQuery);
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    // Running the search again refreshes xgrid, and through ResetSearch it also clears the sheet
    // from the screen.
    suiButton18Click();
}

// ---- keys and closing -------------------------------------------------------------------------

bool TMapSelect::FormKeyDown(int key)
{
    // Returns true when the key was handled. F1, F2, F3, F5 and F9 go to the edit lot entry, F7
    // and F8 press their buttons, F10 and F11 go to the viewer, and F12 asks for help.
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F5:
    case Qt::Key_F9:
        return edit->HandleStepKey(key);
    case Qt::Key_F7:
        suiButton7Click();
        return true;
    case Qt::Key_F8:
        suiButton4Click();
        return true;
    case Qt::Key_F10:
    case Qt::Key_F11:
        return ImgView->HandleViewerKey(key);
    case Qt::Key_F12:
        HelpRequested();
        return true;
    default:
        return false;
    }
}

void TMapSelect::HelpRequested()
{
    // zi has no help topic, so F12 does nothing there.
    if (!helpTopic.isEmpty())
        TCardWindow::HelpRequested();
}

void TMapSelect::closeEvent(QCloseEvent* e)
{
    // The marker choice is saved before the base class handles the close.
    Guard([this] {
        IniFile ini = Settings();
        WriteMarked(ini, kind.section, marked->isChecked());
    });
    TCardWindow::closeEvent(e);
}

// Each kind's window registers itself in its own global slot.
Tck_select::Tck_select(QWidget* parent) : TMapSelect(TMapKind::Ck, &ck_select, parent) {}
Twd_select::Twd_select(QWidget* parent) : TMapSelect(TMapKind::Wd, &wd_select, parent) {}
Tzi_select::Tzi_select(QWidget* parent) : TMapSelect(TMapKind::Zi, &zi_select, parent) {}

} // namespace rz
