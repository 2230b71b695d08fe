// The search tabs of the integrated search: the panel shape they share, the map tabs (ck, wd,
// zi), the card tab, the book-lot tabs (idn, hz) and the non-corporate-register tab.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "common/maskedit.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "search/fourlayer.h"
#include "search/total_view2.h"
#include "sheets/cardcommon.h"
#include "sheets/map_view_data.h"
#include "sheets/mapfile.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

// Shown by checkYears when the year check box is ticked and the end year is smaller than the start
// year; equal years pass.
inline const QString kYearRangeMessage = QStringLiteral("시작 연도가 범위 연도보다 큽니다! 확인하십시오.");
inline const QString kHintNextLot = QStringLiteral("전 지번 빠른 검색");
inline const QString kHintPrevLot = QStringLiteral("후 지번 빠른 검색");
inline const QString kHintToCk = QStringLiteral("동일 지번으로 측량결과도 자동 검색");
inline const QString kHintToCard = QStringLiteral("검색 지번으로 토지대장 자동 검색");

// Builds a grid with one column per header, and sets widths only for the first widths.size()
// columns. The code reads columns set to width 0 back with Cell, such as the map number in column
// 5 of the survey-map result grid and the volume code in column 3 of bgrid. ClearRows runs after
// the header setup, so each grid starts with no data rows.
StringGrid* MakeGrid(QWidget* parent, const char* name, const QStringList& headers, const QList<int>& widths)
{
    auto* g = new StringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetColCount(int(headers.size()));
    g->SetHeaders(headers);
    for (int i = 0; i < widths.size(); ++i)
        g->SetColWidth(i, widths[i]);
    g->SetFitToValues(true); // the strip is narrow: its grids scroll rather than cut a value
    g->ClearRows();
    return g;
}

// Creates the up or down step button next to the lot number fields; up chooses Qt::UpArrow and
// false chooses Qt::DownArrow.
QToolButton* MakeArrow(QWidget* parent, const char* name, bool up, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setToolTip(hint);
    return b;
}

// Creates the small right-arrow button that hands the current lot to another tab or switches tabs;
// the fixed 21x21 size keeps several of them side by side in one grid cell.
QToolButton* MakePageButton(QWidget* parent, const char* name, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setArrowType(Qt::RightArrow);
    b->setFixedSize(21, 21);
    b->setToolTip(hint);
    return b;
}

// Configures a lot entry for one tab; storage decides whether the lot numbers are kept as text or
// as integers. The prefix keeps the four field names apart between tabs: prefix "x" gives "xjuso1"
// to "xjuso4". When withSan is false the 산 box is hidden, and PlaceLot also leaves it out of the
// layout.
TLotEntry* MakeLot(QWidget* parent, const QString& prefix, LotStorage storage, const QString& message, bool withSan)
{
    TLotEntryConfig c;
    c.storage = storage;
    c.lists = LotLists::ByCode;
    c.keys = LotKeys::None;
    c.addressMessage = message;
    c.selectTownOnFirstShow = false;
    auto* l = new TLotEntry(c, parent);
    l->xjuso1->setObjectName(prefix + QStringLiteral("juso1"));
    l->xjuso2->setObjectName(prefix + QStringLiteral("juso2"));
    l->xjuso3->setObjectName(prefix + QStringLiteral("juso3"));
    l->xjuso4->setObjectName(prefix + QStringLiteral("juso4"));
    l->san->setVisible(withSan);
    return l;
}

// The lot entry's controls on two rows of the panel: "지역 :" town and village, "지번 :" 산, main
// number, "-", sub-number and the two arrows.
void PlaceLot(QGridLayout* g, int row, TLotEntry* l, QWidget* parent, QToolButton* up, QToolButton* down,
              bool withSan)
{
    // The entry itself stays hidden; adding its child controls to the panel's grid below places
    // them directly in the search panel, two rows high starting at row.
    l->hide();
    auto* region = new QHBoxLayout;
    region->addWidget(l->xjuso1, 1);
    region->addWidget(l->xjuso2, 1);
    g->addWidget(new QLabel(QStringLiteral("지역 :"), parent), row, 0);
    g->addLayout(region, row, 1, 1, 3);
    auto* numbers = new QHBoxLayout;
    if (withSan)
        numbers->addWidget(l->san);
    numbers->addWidget(l->xjuso3, 1);
    numbers->addWidget(new QLabel(QStringLiteral("-"), parent));
    numbers->addWidget(l->xjuso4, 1);
    numbers->addWidget(up);
    numbers->addWidget(down);
    g->addWidget(new QLabel(QStringLiteral("지번 :"), parent), row + 1, 0);
    g->addLayout(numbers, row + 1, 1, 1, 3);
}

// Fills the rows before the trailing row and colours them.
void FillRows(StringGrid* g, const std::vector<QStringList>& rows, const QColor& colour)
{
    // AddRow returns the index of the row it added, so each new row gets the colour at once.
    for (const QStringList& r : rows)
        g->SetRowColor(g->AddRow(r), colour);
}

// Lot rows of the map tabs use the same colour as ListedRowColor.
QColor LotRowColor() { return ListedRowColor(); }

// The main number must be numeric, while an empty sub-number passes. On the first bad field the
// matching message is shown, that field is focused and selected, and false stops the caller. The
// Step methods fill empty fields with "0" before calling, so there both fields are checked.
bool CheckNumbers(QLineEdit* main, QLineEdit* sub)
{
    if (IsNotNumber(main->text())) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(main);
        return false;
    }
    if (!sub->text().isEmpty() && IsNotNumber(sub->text())) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(sub);
        return false;
    }
    return true;
}

} // namespace

// ---- shared shape ---------------------------------------------------------------------------------

TTotalTabBase::TTotalTabBase(Ttotal_view2& w, TTotalTab tab) : w_(w), info_(TotalTabInfo(tab))
{
    // Every tab stacks the search panel over the result panel; the stretch of 1 gives the spare
    // height to the results.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    SearchPanel = new QGroupBox(QStringLiteral("검색"), this);
    ResultPanel = new QGroupBox(info_.resultCaption, this);
    lay->addWidget(SearchPanel);
    lay->addWidget(ResultPanel, 1);
    // Installing a layout here lets each subclass constructor append its grid with
    // ResultPanel->layout()->addWidget.
    new QVBoxLayout(ResultPanel);
    ResultPanel->layout()->setContentsMargins(2, 2, 2, 2);
    // Each subclass constructor assigns Grid after it has built its columns.
    Grid = nullptr;
}

// The result panel title is rebuilt from the tab's caption data and the count, so it always
// reflects the last search.
void TTotalTabBase::ShowCount(int count) { ResultPanel->setTitle(CountCaption(info_, count)); }

// ---- map tabs ---------------------------------------------------------------------------------------

namespace {
TMapKind MapKindOfTab(TTotalTab t)
{
    // Zi and Wd map to their own kinds, and every other tab falls back to the Ck kind.
    return t == TTotalTab::Zi ? TMapKind::Zi : t == TTotalTab::Wd ? TMapKind::Wd : TMapKind::Ck;
}
} // namespace

TMapSearchTab::TMapSearchTab(Ttotal_view2& w, TTotalTab tab)
    : TTotalTabBase(w, tab), k_(MapKindInfo(MapKindOfTab(tab)))
{
    const bool ck = tab == TTotalTab::Ck;
    const bool wd = tab == TTotalTab::Wd;
    const bool zi = tab == TTotalTab::Zi;
    // The one-letter prefix names this tab's lot fields: x for ck, w for wd and z for zi.
    const QString p = ck ? QStringLiteral("x") : wd ? QStringLiteral("w") : QStringLiteral("z");
    auto* g = new QGridLayout(SearchPanel);
    g->setContentsMargins(4, 2, 4, 2);
    g->setVerticalSpacing(2);
    // The zi tab keeps lot numbers as integers, while ck and wd keep them as text.
    lot = MakeLot(SearchPanel, p, zi ? LotStorage::Integer : LotStorage::Text, kMsgAddressEnter, true);
    lot->san->setObjectName(ck ? QStringLiteral("san") : wd ? QStringLiteral("wsan") : QStringLiteral("zsan"));
    upArrow = MakeArrow(SearchPanel, ck ? "SuiArrowButton1" : wd ? "SuiArrowButton11" : "SuiArrowButton9", true, kHintNextLot);
    downArrow = MakeArrow(SearchPanel, ck ? "SuiArrowButton2" : wd ? "SuiArrowButton12" : "SuiArrowButton10", false, kHintPrevLot);
    pageButton = MakePageButton(SearchPanel, ck ? "suiButton14" : wd ? "suiButton31" : "suiButton28",
                                zi ? kHintToCk : kHintToCard);
    g->addWidget(pageButton, 0, 3, Qt::AlignRight);
    PlaceLot(g, 1, lot, SearchPanel, upArrow, downArrow, true);
    int row = 3;
    // The kind and year rows exist only for map kinds with a year. Later code tests kindBox,
    // yearBox, kindList and attachGrid before use, so a tab can run without them.
    if (k_.hasYear) {
        kindBox = new QCheckBox(QStringLiteral("이동종목 :"), SearchPanel);
        kindBox->setObjectName(ck ? QStringLiteral("dhck") : QStringLiteral("wdhck"));
        kindList = new QComboBox(SearchPanel);
        kindList->setObjectName(ck ? QStringLiteral("xkind") : QStringLiteral("wxkind"));
        MakeEnterOnlyList(kindList, nullptr);
        yearBox = new QCheckBox(QStringLiteral("측량연도 :"), SearchPanel);
        yearBox->setObjectName(ck ? QStringLiteral("feck") : QStringLiteral("wfeck"));
        fromYear = new QLineEdit(QStringLiteral("0000"), SearchPanel);
        fromYear->setObjectName(ck ? QStringLiteral("fdate") : QStringLiteral("wfdate"));
        toYear = new QLineEdit(QStringLiteral("0000"), SearchPanel);
        toYear->setObjectName(ck ? QStringLiteral("rdate") : QStringLiteral("wrdate"));
        // The mask zero-fills the year fields, and the text is set again after the mask so both
        // fields start at "0000".
        for (QLineEdit* e : {fromYear, toYear}) {
            SetZeroFilledMask(e, QStringLiteral("###0"), TZeroFillCaret::AfterLastFilled);
            e->setText(QStringLiteral("0000"));
            e->setToolTip(QStringLiteral("연도 4자리"));
        }
        auto* kinds = new QHBoxLayout;
        kinds->addWidget(kindBox);
        kinds->addWidget(kindList, 1);
        g->addLayout(kinds, row++, 0, 1, 4);
        auto* years = new QHBoxLayout;
        years->addWidget(yearBox);
        years->addWidget(fromYear, 1);
        years->addWidget(new QLabel(QStringLiteral("~"), SearchPanel));
        years->addWidget(toYear, 1);
        g->addLayout(years, row++, 0, 1, 4);
        // Ticking either box moves the focus straight to the field it enables.
        connect(kindBox, &QCheckBox::clicked, this, [this] { kindList->setFocus(); });
        connect(yearBox, &QCheckBox::clicked, this, [this] { fromYear->setFocus(); });
        // Enter in the start year goes on to the end year, with a check lambda built on IsBadYear
        // over the start year's text.
        MakeEnterChecked(fromYear, toYear, [this] { return !IsBadYear(fromYear->text()); });
    }
    marked = new QCheckBox(QStringLiteral(" 검색 지번 마커 표기"), SearchPanel);
    marked->setObjectName(ck ? QStringLiteral("marked") : wd ? QStringLiteral("wdmarked") : QStringLiteral("zmarked"));
    searchButton = MakeCardButton(SearchPanel, ck ? "suiButton18" : wd ? "suiButton30" : "suiButton27",
                                  QStringLiteral("검색"));
    auto* last = new QHBoxLayout;
    last->addWidget(marked);
    last->addWidget(searchButton, 1);
    g->addLayout(last, row, 0, 1, 4);
    // After the last lot field, focus passes on to the search button.
    lot->nextField = searchButton;
    // The list was first set up with no next field because the search button did not exist yet;
    // here it is set up again to lead to the button, and the end year gets the same kind of
    // checked Enter toward it.
    if (kindList) {
        MakeEnterOnlyList(kindList, searchButton);
        MakeEnterChecked(toYear, searchButton, [this] { return !IsBadYear(toYear->text()); });
    }

    // The zi result grid has five columns with the map number in column 2, while ck and wd use the
    // shared eight-column layout. The zero widths keep number, path and name columns that OpenMap
    // and OpenAttachment read back.
    const QStringList headers = zi ? QStringList{QStringLiteral("도호"), QStringLiteral("축척"), QStringLiteral("xbun"),
                                                 QStringLiteral("path"), QStringLiteral("name")}
                                   : MapResultHeaders(k_);
    const QList<int> widths = zi ? QList<int>{66, 108, 0, 0, 0} : QList<int>{42, 55, 60, 32, 32, 0, 0, 0};
    Grid = MakeGrid(ResultPanel, ck ? "xgrid" : wd ? "wgrid" : "dgrid", headers, widths);
    ResultPanel->layout()->addWidget(Grid);
    if (!zi) {
        Grid->SetColAlignment(0, Qt::AlignCenter);
        Grid->SetColAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        Grid->SetColAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    } else {
        Grid->SetColAlignment(0, Qt::AlignCenter);
    }

    sidePages = new QTabWidget(this);
    sidePages->setObjectName(ck ? QStringLiteral("suiPageControl1") : wd ? QStringLiteral("suiPageControl2")
                                                                       : QStringLiteral("zsel"));
    const QList<int> lotWidths = zi ? QList<int>{50, 50, 31, 32, 32, 24, 0, 0}
                                    : QList<int>{50, 50, 31, 30, 30, wd ? 22 : 21, 0, 0};
    lotGrid = MakeGrid(sidePages, ck ? "zgrid" : wd ? "wjgrid" : "egrid", MapLotHeaders(), lotWidths);
    lotGrid->SetColAlignment(2, Qt::AlignCenter);
    lotGrid->SetColAlignment(5, Qt::AlignCenter);
    sidePages->addTab(lotGrid, QStringLiteral("등록지번"));
    // Only ck and wd get an attachment grid, so attachGrid stays unset for zi, and ResetLotGrids
    // checks it.
    if (!zi) {
        attachGrid = MakeGrid(sidePages, ck ? "ygrid" : "wfgrid", {QStringLiteral("서류종류"), QStringLiteral("name")},
                              {149, 0});
        sidePages->addTab(attachGrid, ck ? QStringLiteral("뒤/첨부") : QStringLiteral("뒷면/첨부"));
    }
    memo = new QPlainTextEdit(sidePages);
    memo->setObjectName(ck ? QStringLiteral("remark") : wd ? QStringLiteral("suiMemo1") : QStringLiteral("zremark"));
    sidePages->addTab(memo, QStringLiteral("비고"));
    if (ck) {
        indexGrid = MakeGrid(sidePages, "igrid", {QStringLiteral("서류종류"), QStringLiteral("name")}, {149, 0});
        sidePages->addTab(indexGrid, QStringLiteral("색인표"));
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(sidePages, 1);

    // Every user action runs inside Guard.
    connect(searchButton, &QPushButton::clicked, this, [this] { Guard([this] { Search(); }); });
    connect(upArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(true); }); });
    connect(downArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(false); }); });
    Grid->onDblClick = [this] { Guard([this] { OpenMap(); }); };
    lotGrid->onClick = [this] { Guard([this] { LotPick(); }); };
    // A double-click on ck attachments is passed to the owner's ygridDblClick, while wd opens the
    // attachment here.
    if (ck)
        attachGrid->onDblClick = [this] { Guard([this] { w_.ygridDblClick(); }); };
    else if (wd)
        attachGrid->onDblClick = [this] { Guard([this] { OpenAttachment(); }); };
    // The zi button only switches the owner's tab strip to the Bb page, without Guard and without
    // handing a lot.
    if (zi)
        connect(pageButton, &QToolButton::clicked, this, [this] { w_.sel->setCurrentIndex(int(TTotalTab::Bb)); });
    else // both survey-map pages hand the survey-result page's lot (the wd page's button as well)
        connect(pageButton, &QToolButton::clicked, this,
                [this] { Guard([this] { w_.HandLot(w_.ck()->lot, TTotalTab::Card); }); });
}

bool TMapSearchTab::checkYears()
{
    // The check passes when the tab has no year row or its box is not ticked. Otherwise the years
    // compare as integers: from 1990 to 1985 fails, and 1990 to 1990 passes.
    if (!yearBox || !yearBox->isChecked())
        return true;
    if (toYear->text().toInt() < fromYear->text().toInt()) {
        dialogs().Message(kYearRangeMessage);
        FocusAndSelect(fromYear);
        return false;
    }
    return true;
}

void TMapSearchTab::ResetLotGrids()
{
    // Clears everything tied to the sheet that was open. lots_ is cleared together with lotGrid
    // because selectSearchedLot turns an index into lots_ into grid row index+1, so the two must
    // stay aligned.
    w_.SetPanMode(1);
    w_.FAttachmentShown = false;
    w_.ingbar->setValue(0);
    memo->clear();
    lotGrid->ClearRows();
    lots_.clear();
    if (attachGrid)
        attachGrid->ClearRows();
}

void TMapSearchTab::ResetTab()
{
    // Clears the owner's map state and the result rows as well as the sheet details, ready for a
    // fresh result list.
    w_.ResetMapState();
    memo->clear();
    Grid->ClearRows();
    ResetLotGrids();
}

TLotAddress TMapSearchTab::searchedLot() const
{
    // Builds the address from the current fields rather than from ReadLot, so it reflects whatever
    // is typed now; 산 becomes 1 or 0.
    TLotAddress searched;
    searched.RegionCode = GetRidongCode(lot->TownText(), lot->VillageText());
    searched.San = lot->san->isChecked() ? 1 : 0;
    searched.Juso1 = lot->xjuso3->text();
    searched.Juso2 = lot->xjuso4->text();
    return searched;
}

bool TMapSearchTab::selectSearchedLot()
{
    // Takes the first matching lot. Grid data rows start at 1 below the header, so index 0 selects
    // row 1. Returns false, and keeps the selection, when nothing matches.
    const int found = FindSearchedLot(k_, lots_, searchedLot(), TLotMatch::First);
    if (found < 0)
        return false;
    lotGrid->SetRow(found + 1);
    return true;
}

void TMapSearchTab::Search()
{
    const bool zi = k_.kind == TMapKind::Zi;
    // The zi tab insists on a village and a non-zero main number. The other tabs may search
    // without an address and check the years only when one is given.
    const bool addressGiven = !lot->VillageText().isEmpty() && !lot->xjuso3->text().isEmpty();
    if (zi && (!addressGiven || lot->xjuso3->text() == QLatin1String("0"))) {
        dialogs().Message(kMsgAddressEnter);
        lot->xjuso1->setFocus();
        return;
    }
    if (addressGiven && !checkYears())
        return;
    // A sub-number of "0" is cleared to mean no sub-number. After Step lands on "12" and "0", the
    // search runs on 12 alone.
    if (!zi && lot->xjuso4->text() == QLatin1String("0"))
        lot->xjuso4->clear();
    const auto a = lot->ReadLot();
    if (!a)
        return;
    // For zi the map-number column sits one place left of its position in the shared layout,
    // because the zi grid has its own column set.
    const int xbunCol = MapResultColumnsOf(k_).xbun - (zi ? 1 : 0);
    // With three rows (header, one data row and the trailing row) exactly one sheet is shown; its
    // map number is remembered, otherwise 0.
    const int remembered = Grid->RowCount() == 3 ? Grid->Cell(xbunCol, Grid->Row()).toInt() : 0;

    TMapSearch s;
    s.lot = *a;
    s.orderByYear = true;
    if (kindBox) {
        s.byKind = kindBox->isChecked();
        s.kindCode = GetCkKindCode(kindList->currentText());
        s.byYears = yearBox->isChecked();
        s.fromYear = fromYear->text().toInt();
        s.toYear = toYear->text().toInt();
    }
    const std::vector<TMapResult> found = SearchMapSheets(module->TempQuery, k_, s);
    // When the new search finds only the sheet already shown, the loaded sheet and lot lists are
    // kept and just the searched lot is selected again.
    if (remembered != 0 && found.size() == 1 && found.front().xbun == remembered) {
        selectSearchedLot();
        return;
    }
    ResetTab();
    // The flag is off while rows are added, so OpenMap ignores any selection change until the list
    // is complete.
    w_.FCkZiWdBbReady = false;
    for (const TMapResult& r : found) {
        const QStringList cells = zi ? QStringList{r.doho, GetScaleText(r.xscale), QString::number(r.xbun), r.path, r.name}
                                     : MapResultCells(k_, r);
        Grid->SetRowColor(Grid->AddRow(cells), ResultRowColor());
    }
    w_.FCkZiWdBbReady = true;
    const int n = Grid->DataRowCount();
    // A single result is moved away and back to row 1, so row 1 becomes a fresh selection even if
    // it was current. With more results the last row is selected, which is last in the year order
    // requested by orderByYear.
    if (n == 1) {
        Grid->SetRow(2);
        Grid->SetRow(1);
    } else if (n > 1) {
        Grid->SetRow(n);
    }
    ShowCount(n);
}

void TMapSearchTab::Step(bool higher)
{
    // A region must be readable, and the year range must be valid, before any neighbour lookup.
    const auto region = lot->ReadRegion();
    if (!region)
        return;
    if (!checkYears())
        return;
    // Empty fields become "0", so stepping from a blank lot starts from 0-0.
    if (lot->xjuso3->text().isEmpty())
        lot->xjuso3->setText(QStringLiteral("0"));
    if (lot->xjuso4->text().isEmpty())
        lot->xjuso4->setText(QStringLiteral("0"));
    if (!CheckNumbers(lot->xjuso3, lot->xjuso4))
        return;
    TMapSearch s;
    s.lot.RegionCode = *region;
    s.lot.San = lot->san->isChecked() ? 1 : 0;
    s.lot.Juso1 = lot->xjuso3->text();
    s.lot.Juso2 = lot->xjuso4->text();
    if (kindBox) {
        s.byKind = kindBox->isChecked();
        s.kindCode = GetCkKindCode(kindList->currentText());
        s.byYears = yearBox->isChecked();
        s.fromYear = fromYear->text().toInt();
        s.toYear = toYear->text().toInt();
    }
    // Finds the next higher or lower lot under the same kind and year filters. When there is none
    // the fields stay as they are; otherwise Search runs on the new numbers and validates them
    // again.
    const auto n = FindNeighbourLot(module->TempQuery, k_, s, higher);
    if (!n)
        return;
    lot->xjuso3->setText(n->juso1);
    lot->xjuso4->setText(n->juso2);
    Search();
}

void TMapSearchTab::OpenMap()
{
    const int row = Grid->Row();
    // Row 0 is the header, and an empty first cell marks a row without data. The ready flag blocks
    // opening while Search is still filling the grid.
    if (row < 1 || Grid->Cell(0, row).isEmpty() || !w_.FCkZiWdBbReady)
        return;
    const bool zi = k_.kind == TMapKind::Zi;
    // The map number comes from zi column 2 or from hidden column 5 in the other map grids.
    const int xbun = Grid->Cell(zi ? 2 : 5, row).toInt();
    ResetLotGrids();
    Query& q = module->TempQuery;
    // The sheet row's remark fills the memo only when the sheet opens; the query is closed either
    // way.
    if (OpenMapSheet(q, k_, xbun))
        memo->appendPlainText(ReadMapSheetRow(q, k_).remark);
    q.Close();
    w_.ingbar->show();
    // The target layer is chosen from which of layers 1, 3 and 4 are empty, before the document
    // loads.
    w_.FTargetLayer = TargetLayerForMap(w_.LayerEmpty(1), w_.LayerEmpty(3), w_.LayerEmpty(4));
    w_.LoadSelectedDocument();

    // FLotsReady is off during the fill so LotPick ignores selections made while rows arrive.
    w_.FLotsReady = false;
    lots_ = ReadMapLots(q, k_, xbun);
    const std::vector<TMapLot>& lots = lots_;
    // Here the last matching lot is used, unlike the first-match rule in selectSearchedLot.
    const int found = FindSearchedLot(k_, lots, searchedLot(), TLotMatch::Last);
    const int n = int(lots.size());
    for (int i = 0; i < n; ++i) {
        lotGrid->SetRowColor(lotGrid->AddRow(MapLotCells(lots[size_t(i)])), LotRowColor());
        // Progress runs 0–50 for zi and 30–90 for the others; four ck lots give 45, 60, 75 and 90.
        // With no lots the loop and its division never run.
        w_.ingbar->setValue(zi ? (i + 1) * 50 / n : 30 + (i + 1) * 60 / n);
    }
    w_.FLotsReady = true;
    if (attachGrid) {
        w_.FPagesReady = false;
        for (const TMapAttachment& a : ReadMapAttachments(q, k_, xbun))
            attachGrid->SetRowColor(attachGrid->AddRow({MapAttachmentKindText(a.kind), a.name}), LotRowColor());
        w_.FPagesReady = true;
    }
    // The last row is selected first, then the searched lot when one matches.
    lotGrid->SetRow(lotGrid->RowCount() - 1);
    if (found >= 0)
        lotGrid->SetRow(found + 1);
    // Markers for the listed lots are drawn only when the box is ticked and the document went to
    // layer 1.
    if (marked->isChecked() && w_.FTargetLayer == 1)
        w_.BurnLotMarkers(lotGrid);
    w_.ingbar->setValue(100);
}

void TMapSearchTab::LotPick()
{
    const int r = lotGrid->Row();
    // Columns 6 and 7 of the lot grid are zero-width, and both must hold values for the lot to be
    // centred.
    if (r < 1 || lotGrid->Cell(6, r).isEmpty() || lotGrid->Cell(7, r).isEmpty() || !w_.FLotsReady)
        return;
    // When an attachment is showing on ck or wd, the sheet is reopened first. That rebuilds the
    // lot grid, so the picked row is selected again before centring.
    if (k_.kind != TMapKind::Zi && w_.FAttachmentShown) {
        OpenMap();
        lotGrid->SetRow(r);
    }
    w_.CentreLayer1On(lotGrid);
}

void TMapSearchTab::OpenAttachment()
{
    const int row = attachGrid->Row();
    if (row < 1 || attachGrid->Cell(0, row).isEmpty() || !w_.FPagesReady)
        return;
    // The image path joins the selected result's hidden column 6 with the attachment's name
    // column.
    w_.ShowAttachmentImage(info_.tab, Grid->Cell(6, Grid->Row()) + attachGrid->Cell(1, row));
}

// ---- card tab ---------------------------------------------------------------------------------------

TCardSearchTab::TCardSearchTab(Ttotal_view2& w) : TTotalTabBase(w, TTotalTab::Card)
{
    auto* g = new QGridLayout(SearchPanel);
    g->setContentsMargins(4, 2, 4, 2);
    // The card tab keeps lot numbers as text and has no 산 box.
    lot = MakeLot(SearchPanel, QStringLiteral("c"), LotStorage::Text, kMsgAddressSelect, false);
    upArrow = MakeArrow(SearchPanel, "SuiArrowButton3", true, QStringLiteral("전 부번"));
    downArrow = MakeArrow(SearchPanel, "SuiArrowButton4", false, QStringLiteral("후 부번"));
    toCk = MakePageButton(SearchPanel, "suiButton16", kHintToCk);
    toIdn = MakePageButton(SearchPanel, "suiButton19", kHintToCard);
    cjuso5 = new QLineEdit(SearchPanel);
    cjuso5->setObjectName(QStringLiteral("cjuso5"));
    // The building name allows 80 characters, and Enter in it moves to the search button.
    cjuso5->setMaxLength(80);
    cjuso5->setToolTip(QStringLiteral("최대 한글 40자리"));
    searchButton = MakeCardButton(SearchPanel, "suiButton12", QStringLiteral("검색"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(toCk);
    buttons->addWidget(toIdn);
    g->addLayout(buttons, 0, 3, Qt::AlignRight);
    PlaceLot(g, 1, lot, SearchPanel, upArrow, downArrow, false);
    g->addWidget(cjuso5, 3, 1, 1, 3);
    g->addWidget(searchButton, 4, 2, 1, 2);
    lot->nextField = searchButton;
    MakeEnterMovesOn(cjuso5, searchButton);

    // Column 4 holds the building name at width 0 until Search widens it; column 5 holds the file
    // path.
    Grid = MakeGrid(ResultPanel, "cgrid",
                    {QStringLiteral("구분1"), QStringLiteral("구분2"), QStringLiteral("구분3"), QStringLiteral("면"),
                     QStringLiteral("집합건물명"), QStringLiteral("파일경로")},
                    {60, 39, 100, 35, 0, 0});
    ResultPanel->layout()->addWidget(Grid);

    connect(searchButton, &QPushButton::clicked, this, [this] { Guard([this] { Search(); }); });
    connect(upArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(true); }); });
    connect(downArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(false); }); });
    connect(toCk, &QToolButton::clicked, this, [this] { Guard([this] { w_.HandLot(lot, TTotalTab::Ck); }); });
    connect(toIdn, &QToolButton::clicked, this, [this] { Guard([this] { w_.HandLot(lot, TTotalTab::Idn); }); });
    Grid->onDblClick = [this] { Guard([this] { Open(); }); };
}

void TCardSearchTab::ResetTab()
{
    // FCardIdnHzReady is shared by the card and book-lot tabs and gates their Open methods;
    // clearing it here stops opening until a search completes.
    w_.SetPanMode(1);
    w_.FCardIdnHzReady = false;
    w_.bright1->setText(QStringLiteral("0"));
    w_.ingbar->setValue(0);
    Grid->ClearRows();
}

void TCardSearchTab::Search()
{
    // The "0" sub-number is cleared only when village and main number are given, so ReadLot's own
    // address messages still apply otherwise.
    if (lot->xjuso4->text() == QLatin1String("0") && !lot->VillageText().isEmpty() && !lot->xjuso3->text().isEmpty())
        lot->xjuso4->clear();
    const auto a = lot->ReadLot();
    if (!a)
        return;
    // Old results are cleared only after ReadLot succeeds, so bad input keeps the previous list.
    ResetTab();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out of this method, including an exception
    // thrown by the search.
    const struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
    const QString building = cjuso5->text();
    // The building column opens to 200 only when a building name was searched.
    Grid->SetColWidth(4, building.isEmpty() ? 0 : 200);
    const auto rows = SearchCardFaces(module->TempQuery2, {a->RegionCode, a->Juso1, a->Juso2, building});
    FillRows(Grid, rows, ResultRowColor());
    if (!rows.empty())
        Grid->SetRow(int(rows.size()));
    w_.FCardIdnHzReady = true;
    ShowCount(Grid->DataRowCount());
}

void TCardSearchTab::Step(bool higher)
{
    // Stepping requires a chosen village; the region code is then built from the town and village
    // texts.
    if (lot->VillageText().isEmpty()) {
        dialogs().Message(kMsgAddressSelect);
        lot->xjuso1->setFocus();
        return;
    }
    if (lot->xjuso3->text().isEmpty())
        lot->xjuso3->setText(QStringLiteral("0"));
    if (lot->xjuso4->text().isEmpty())
        lot->xjuso4->setText(QStringLiteral("0"));
    if (!CheckNumbers(lot->xjuso3, lot->xjuso4))
        return;
    // The wait cursor is limited to the block, so it is restored before Search sets its own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::optional<std::pair<QString, QString>> n;
    {
        const struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
        n = CardNeighbourLot(module->TempQuery,
                             {GetRidongCode(lot->TownText(), lot->VillageText()), lot->xjuso3->text(),
                              lot->xjuso4->text(), cjuso5->text()},
                             higher);
    }
    if (!n)
        return;
    lot->xjuso3->setText(n->first);
    lot->xjuso4->setText(n->second);
    Search();
}

void TCardSearchTab::Open()
{
    const int row = Grid->Row();
    if (row < 1 || Grid->Cell(0, row).isEmpty() || !w_.FCardIdnHzReady)
        return;
    // Cards and book lots choose between layers 1 and 3 only.
    w_.FTargetLayer = TargetLayerForPage(w_.LayerEmpty(1), w_.LayerEmpty(3));
    w_.LoadSelectedDocument();
}

// ---- book-lot tabs ------------------------------------------------------------------------------------

TBookLotTab::TBookLotTab(Ttotal_view2& w, TTotalTab tab) : TTotalTabBase(w, tab)
{
    const bool hz = tab == TTotalTab::Hz;
    auto* g = new QGridLayout(SearchPanel);
    g->setContentsMargins(4, 2, 4, 2);
    // Both book-lot tabs store lot numbers as integers; the prefix is h for hz and n for idn.
    lot = MakeLot(SearchPanel, hz ? QStringLiteral("h") : QStringLiteral("n"), LotStorage::Integer, kMsgAddressSelect, true);
    lot->san->setObjectName(hz ? QStringLiteral("hsan") : QStringLiteral("nsan"));
    auto* side = new QGroupBox(SearchPanel);
    side->setObjectName(hz ? QStringLiteral("hjusock") : QStringLiteral("jusock"));
    auto* sl = new QHBoxLayout(side);
    sl->setContentsMargins(2, 0, 2, 0);
    // side1 means searching the second side (환지 or 이동후); side0 is the default.
    side0 = new QRadioButton(hz ? QStringLiteral("종전") : QStringLiteral("이동전"), side);
    side1 = new QRadioButton(hz ? QStringLiteral("환지") : QStringLiteral("이동후"), side);
    side0->setChecked(true);
    sl->addWidget(side0);
    sl->addWidget(side1);
    upArrow = MakeArrow(SearchPanel, hz ? "SuiArrowButton8" : "SuiArrowButton6", true, kHintNextLot);
    downArrow = MakeArrow(SearchPanel, hz ? "SuiArrowButton7" : "SuiArrowButton5", false, kHintPrevLot);
    leftButton = MakePageButton(SearchPanel, hz ? "suiButton23" : "suiButton20", kHintToCk);
    rightButton = MakePageButton(SearchPanel, hz ? "suiButton29" : "suiButton21", kHintToCard);
    searchButton = MakeCardButton(SearchPanel, hz ? "suiButton22" : "suiButton17", QStringLiteral("검색"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(leftButton);
    buttons->addWidget(rightButton);
    g->addLayout(buttons, 0, 3, Qt::AlignRight);
    PlaceLot(g, 1, lot, SearchPanel, upArrow, downArrow, true);
    g->addWidget(side, 3, 0, 1, 4);
    g->addWidget(searchButton, 4, 2, 1, 2);
    lot->nextField = searchButton;

    Grid = MakeGrid(ResultPanel, hz ? "hgrid" : "ngrid",
                    hz ? QStringList{QStringLiteral("연도"), QStringLiteral("준공일자"), QStringLiteral("지구명칭"),
                                     QStringLiteral("문서종류"), QStringLiteral("파일경로"), QStringLiteral("파일명")}
                       : QStringList{QStringLiteral("연도"), QStringLiteral("서류명칭"), QStringLiteral("이동종목"),
                                     QStringLiteral("문서종류"), QStringLiteral("파일경로"), QStringLiteral("파일명")},
                    hz ? QList<int>{35, 54, 82, 53, 0, 0} : QList<int>{35, 81, 54, 53, 0, 0});
    ResultPanel->layout()->addWidget(Grid);

    connect(searchButton, &QPushButton::clicked, this, [this] { Guard([this] { Search(); }); });
    connect(upArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(true); }); });
    connect(downArrow, &QToolButton::clicked, this, [this] { Guard([this] { Step(false); }); });
    Grid->onDblClick = [this] { Guard([this] { Open(); }); };
    if (hz) {
        // The hz buttons go to idn with the lot and to the Bb page in name mode. The idn buttons
        // hand the lot to the card and hz tabs.
        connect(leftButton, &QToolButton::clicked, this, [this] { Guard([this] { w_.HandLot(lot, TTotalTab::Idn); }); });
        connect(rightButton, &QToolButton::clicked, this, [this] {
            Guard([this] {
                w_.sel->setCurrentIndex(int(TTotalTab::Bb));
                w_.bb()->ChooseMode(TBbMode::Name);
            });
        });
    } else {
        connect(leftButton, &QToolButton::clicked, this, [this] { Guard([this] { w_.HandLot(lot, TTotalTab::Card); }); });
        connect(rightButton, &QToolButton::clicked, this, [this] { Guard([this] { w_.HandLot(lot, TTotalTab::Hz); }); });
    }
}

void TBookLotTab::ResetTab()
{
    w_.SetPanMode(1);
    w_.bright1->setText(QStringLiteral("0"));
    w_.ingbar->setValue(0);
    w_.FCardIdnHzReady = false;
    Grid->ClearRows();
}

std::optional<TBookLotSearch> TBookLotTab::readSearch(bool forStep)
{
    // For a step only the region must be readable, and empty numbers become "0" before the numeric
    // check. For a search the full ReadLot must pass, but its result is not kept. The values are
    // read again from the fields, and toInt turns an empty sub-number into 0.
    if (forStep) {
        const auto region = lot->ReadRegion();
        if (!region)
            return std::nullopt;
        if (lot->xjuso3->text().isEmpty())
            lot->xjuso3->setText(QStringLiteral("0"));
        if (lot->xjuso4->text().isEmpty())
            lot->xjuso4->setText(QStringLiteral("0"));
        if (!CheckNumbers(lot->xjuso3, lot->xjuso4))
            return std::nullopt;
    } else if (!lot->ReadLot()) {
        return std::nullopt;
    }
    TBookLotSearch s;
    s.hz = Hz();
    s.after = side1->isChecked();
    s.zipcode = GetRidongCode(lot->TownText(), lot->VillageText());
    s.san = lot->san->isChecked() ? 1 : 0;
    s.juso1 = lot->xjuso3->text().toInt();
    s.juso2 = lot->xjuso4->text().toInt();
    return s;
}

void TBookLotTab::Search()
{
    const auto s = readSearch(false);
    if (!s)
        return;
    // Reset happens only after input validation, so a failed read keeps the old list; the cursor
    // is restored on every exit.
    ResetTab();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
    const auto rows = SearchBookLotPages(module->TempQuery, *s);
    FillRows(Grid, rows, ResultRowColor());
    // The last row is selected after filling, as in the card tab.
    if (!rows.empty())
        Grid->SetRow(int(rows.size()));
    w_.FCardIdnHzReady = true;
    ShowCount(Grid->DataRowCount());
}

void TBookLotTab::Step(bool higher)
{
    const auto s = readSearch(true);
    if (!s)
        return;
    const auto n = BookLotNeighbour(module->TempQuery, *s, higher);
    if (!n)
        return;
    // The neighbour's numbers are written back as text, and Search reads them again through
    // ReadLot.
    lot->xjuso3->setText(QString::number(n->first));
    lot->xjuso4->setText(QString::number(n->second));
    Search();
}

void TBookLotTab::Open()
{
    const int row = Grid->Row();
    // Opening needs a data row with a first cell and a finished search in this or the card tab.
    if (row < 1 || Grid->Cell(0, row).isEmpty() || !w_.FCardIdnHzReady)
        return;
    w_.FTargetLayer = TargetLayerForPage(w_.LayerEmpty(1), w_.LayerEmpty(3));
    w_.LoadSelectedDocument();
}

// ---- non-corporate registers -----------------------------------------------------------------------

TBbSearchTab::TBbSearchTab(Ttotal_view2& w) : TTotalTabBase(w, TTotalTab::Bb)
{
    auto* g = new QGridLayout(SearchPanel);
    g->setContentsMargins(4, 2, 4, 2);
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("bbck"));
    const QStringList modes = {QStringLiteral("시행연도 :"), QStringLiteral("등록명칭 :"), QStringLiteral("등록번호 :")};
    f_sdate = new QLineEdit(SearchPanel);
    f_sdate->setObjectName(QStringLiteral("f_sdate"));
    SetEditMask(f_sdate, QStringLiteral("0000"));
    f_sdate->setToolTip(QStringLiteral("시행 연도 4자리"));
    f_bname = new QLineEdit(SearchPanel);
    f_bname->setObjectName(QStringLiteral("f_bname"));
    f_bname->setMaxLength(80);
    f_bname->setToolTip(QStringLiteral("최대 한글 40자리"));
    f_bid = new QLineEdit(SearchPanel);
    f_bid->setObjectName(QStringLiteral("f_bid"));
    f_bid->setMaxLength(80);
    f_bid->setToolTip(QStringLiteral("최대 한글 40자리"));
    // The fields follow the radio order. Mode and ChooseMode index the buttons by TBbMode, so
    // Year, Name and Number must stay 0, 1 and 2 in that order.
    QLineEdit* fields[3] = {f_sdate, f_bname, f_bid};
    toHz = MakePageButton(SearchPanel, "suiButton25", kHintToCk);
    toZi = MakePageButton(SearchPanel, "suiButton26", kHintToCard);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(toHz);
    buttons->addWidget(toZi);
    g->addLayout(buttons, 0, 0, 1, 2);
    for (int i = 0; i < 3; ++i) {
        bbck[size_t(i)] = new QRadioButton(modes[i], SearchPanel);
        group->addButton(bbck[size_t(i)], i);
        g->addWidget(bbck[size_t(i)], i + 1, 0);
        g->addWidget(fields[i], i + 1, 1);
    }
    bbck[0]->setChecked(true);
    searchButton = MakeCardButton(SearchPanel, "suiButton24", QStringLiteral("검색"));
    g->addWidget(searchButton, 4, 1);

    // Column 3 is zero-width and holds the volume code that ListPages reads.
    Grid = MakeGrid(ResultPanel, "bgrid",
                    {QStringLiteral("연도"), QStringLiteral("분류번호"), QStringLiteral("서류명칭"), QStringLiteral("book")},
                    {40, 70, 110, 0});
    ResultPanel->layout()->addWidget(Grid);
    pagePanel = new QGroupBox(QStringLiteral("검색된 서류"), this);
    pagePanel->setObjectName(QStringLiteral("suiPanel11"));
    auto* pl = new QHBoxLayout(pagePanel);
    pl->setContentsMargins(2, 2, 2, 2);
    fgrid = MakeGrid(pagePanel, "fgrid",
                     {QStringLiteral("순번"), QStringLiteral("문서종류"), QStringLiteral("file"), QStringLiteral("name")},
                     {40, 110, 0, 0});
    fgrid->SetColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    pl->addWidget(fgrid, 3);
    // The duplicates panel starts hidden; ListPages shows it only when two or more pages match.
    ownPanel = new QGroupBox(QStringLiteral("중복서류"), pagePanel);
    ownPanel->setObjectName(QStringLiteral("ownPanel"));
    auto* ol = new QVBoxLayout(ownPanel);
    ol->setContentsMargins(2, 2, 2, 2);
    ogrid = MakeGrid(ownPanel, "ogrid", {QStringLiteral("순번")}, {40});
    ogrid->SetColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    ol->addWidget(ogrid);
    pl->addWidget(ownPanel, 1);
    ownPanel->hide();
    static_cast<QVBoxLayout*>(layout())->addWidget(pagePanel, 1);

    // Picking a mode focuses and selects that mode's field. Enter starts a search from the name
    // and number fields only.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { ChooseMode(TBbMode(id)); });
    connect(searchButton, &QPushButton::clicked, this, [this] { Guard([this] { Search(); }); });
    connect(f_bname, &QLineEdit::returnPressed, this, [this] { Guard([this] { Search(); }); });
    connect(f_bid, &QLineEdit::returnPressed, this, [this] { Guard([this] { Search(); }); });
    connect(toHz, &QToolButton::clicked, this, [this] { w_.sel->setCurrentIndex(int(TTotalTab::Hz)); });
    connect(toZi, &QToolButton::clicked, this, [this] { w_.sel->setCurrentIndex(int(TTotalTab::Zi)); });
    Grid->onDblClick = [this] { Guard([this] { ListPages(); }); };
    ogrid->onClick = [this] { Guard([this] { OpenMatch(); }); };
    fgrid->onDblClick = [this] { Guard([this] { OpenPage(); }); };
}

TBbMode TBbSearchTab::Mode() const
{
    // Returns the first checked mode, or Year when none is checked.
    for (int i = 0; i < 3; ++i)
        if (bbck[size_t(i)]->isChecked())
            return TBbMode(i);
    return TBbMode::Year;
}

void TBbSearchTab::ChooseMode(TBbMode mode)
{
    bbck[size_t(mode)]->setChecked(true);
    QLineEdit* f = mode == TBbMode::Year ? f_sdate : mode == TBbMode::Name ? f_bname : f_bid;
    FocusAndSelect(f);
}

QString TBbSearchTab::modeText() const
{
    switch (Mode()) {
    case TBbMode::Year: return f_sdate->text();
    case TBbMode::Name: return f_bname->text();
    case TBbMode::Number: return f_bid->text();
    }
    return {};
}

void TBbSearchTab::Search()
{
    const TBbMode mode = Mode();
    // A year search needs a year other than blank or the mask's "0000".
    if (mode == TBbMode::Year && (f_sdate->text().trimmed().isEmpty() || f_sdate->text() == QLatin1String("0000"))) {
        dialogs().Message(QStringLiteral("시행연도를 입력하십시오!"));
        FocusAndSelect(f_sdate);
        return;
    }
    if (mode == TBbMode::Name && f_bname->text().trimmed().isEmpty()) {
        dialogs().Message(QStringLiteral("등록명칭을 입력하십시오!"));
        FocusAndSelect(f_bname);
        return;
    }
    if (mode == TBbMode::Number) {
        if (f_bid->text().trimmed().isEmpty()) {
            dialogs().Message(QStringLiteral("등록번호를 입력하십시오!"));
            FocusAndSelect(f_bid);
            return;
        }
        // The formatted number is written back, so the field shows exactly what was searched.
        f_bid->setText(FormatRegNo(f_bid->text()));
    }
    const std::vector<TBbVolume> found = SearchBbVolumes(module->TempQuery, mode, modeText());
    // When nothing is found the message appears and the previous lists stay as they were.
    if (found.empty()) {
        dialogs().Message(QStringLiteral("검색한 대장이 존재하지 않습니다."));
        return;
    }
    Grid->ClearRows();
    fgrid->ClearRows();
    ogrid->ClearRows();
    // With the flag off during the fill, ListPages ignores selection changes. It is set again
    // before the single-result case calls ListPages.
    w_.FCkZiWdBbReady = false;
    const int n = int(found.size());
    for (int i = 0; i < n; ++i) {
        Grid->SetRowColor(Grid->AddRow(found[size_t(i)].cells), ResultRowColor());
        w_.ingbar->setValue((i + 1) * 100 / n);
    }
    w_.FCkZiWdBbReady = true;
    // A single volume is selected and its pages are listed at once.
    if (n == 1) {
        Grid->SetRow(2);
        Grid->SetRow(1);
        ListPages();
    }
    ShowCount(n);
}

void TBbSearchTab::ListPages()
{
    const int row = Grid->Row();
    // Needs at least one data row, a selected row with a volume code and a finished search.
    if (Grid->DataRowCount() < 1 || row < 1 || Grid->Cell(3, row).isEmpty() || !w_.FCkZiWdBbReady)
        return;
    const int xcode = Grid->Cell(3, row).toInt();
    // FPagesReady is off while pages load, so OpenPage ignores clicks.
    w_.FPagesReady = false;
    fgrid->ClearRows();
    ogrid->ClearRows();
    const auto pages = ListBbVolumePages(module->TempQuery, xcode);
    const int n = int(pages.size());
    for (int i = 0; i < n; ++i) {
        fgrid->SetRowColor(fgrid->AddRow(pages[size_t(i)]), ResultRowColor());
        w_.ingbar->setValue((i + 1) * 100 / n);
    }
    w_.FPagesReady = true;
    // A year search matches no entries, so the first page is selected and the duplicates panel
    // hidden. Name and number searches look up which pages hold the match.
    if (Mode() == TBbMode::Year) {
        fgrid->SetRow(1);
        ownPanel->hide();
    } else {
        w_.FDuplicatesReady = false;
        for (int f : MatchBbEntryPages(module->TempQuery, Mode(), modeText(), xcode))
            ogrid->SetRowColor(ogrid->AddRow({QString::number(f)}), ResultRowColor());
        w_.FDuplicatesReady = true;
        ownPanel->setVisible(ogrid->DataRowCount() >= 2);
        // With two or more matches the user picks the page to open.
        if (ogrid->DataRowCount() == 1) {
            ogrid->SetRow(2);
            ogrid->SetRow(1);
        }
    }
    // The title counts all listed pages, not the matching ones.
    pagePanel->setTitle(QStringLiteral("검색된 서류 : %1건").arg(n));
}

void TBbSearchTab::OpenMatch()
{
    const int row = ogrid->Row();
    if (row < 1 || ogrid->Cell(0, row).isEmpty() || !w_.FDuplicatesReady)
        return;
    // Matches compare as text: page "3" finds a row reading "3" but not "03". When no row matches,
    // nothing opens.
    const QString fcode = ogrid->Cell(0, row);
    for (int r = 1; r <= fgrid->DataRowCount(); ++r) {
        if (fgrid->Cell(0, r) == fcode) {
            fgrid->SetRow(r);
            OpenPage();
            return;
        }
    }
}

void TBbSearchTab::OpenPage()
{
    const int row = fgrid->Row();
    // Opening needs a listed page and a completed page fill.
    if (row < 1 || fgrid->Cell(0, row).isEmpty() || !w_.FPagesReady)
        return;
    w_.FTargetLayer = TargetLayerForPage(w_.LayerEmpty(1), w_.LayerEmpty(3));
    w_.LoadSelectedDocument();
}

} // namespace rz
