/*
 * Holds the lot-entry rules for map sheets and the panel that builds a sheet's lot list. The free
 * functions check one entry before it joins the list and a whole registration before it is saved,
 * and they turn a grid row into a label or a TMapLot. TMapLotPanel places a hidden TLotEntry's
 * address widgets in its own layout, keeps the list in a StringGrid whose data starts at row 1,
 * and tracks the selected row in FLotRow. Marking takes two steps. StartMarker adds a paint layer
 * that writes the marker centre into vx and vy, and ApplyMarker flattens that layer and copies the
 * centre into the row. FMarkerPending blocks a second marker in between.
 */
#include "sheets/maplots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "sheets/cardcommon.h"
#include "sheets/lotmarkers.h"
#include "viewer/documentviewer.h"

namespace rz {

// ---- rules ----------------------------------------------------------------------------------

bool SameMapLot(const TMapLotRow& a, const TMapLotRow& b)
{
    // Compares the texts shown in the grid only. Coordinates and xcode play no part, so the same
    // lot marked at two different points still counts as a duplicate.
    return a.town == b.town && a.village == b.village && a.gubun == b.gubun && a.juso1 == b.juso1
        && a.juso2 == b.juso2 && a.zimokName == b.zimokName;
}

TMapCheck CheckMapLotAddition(const TMapKindInfo& k, bool frontChosen, TMapLotRow& e,
                              const std::vector<TMapLotRow>& listed)
{
    // Checks in a fixed order and returns the first failure together with the field to focus; an
    // empty TMapCheck means the entry may be added. For integer storage it also writes "0" into a
    // blank sub-number of e, which is why e is taken by reference.
    const bool integer = k.lotStorage == LotStorage::Integer;
    if (!frontChosen)
        return {kMsgPickMap, TMapField::FrontButton};
    if (e.village.isEmpty() || e.juso1.isEmpty())
        return {kMsgAddressEnter, TMapField::Town};
    // Done before the number checks, so a blank zi sub-number is checked as "0" and passes.
    if (integer && e.juso2.trimmed().isEmpty())
        e.juso2 = QStringLiteral("0");
    // Zi refuses a main number of zero, such as "0" or "00". Ck and wd accept it as long as it is
    // numeric.
    if (IsNotNumber(e.juso1) || (integer && e.juso1.toInt() == 0))
        return {kMsgMainNotNumber, TMapField::MainNumber};
    if (IsNotNumber(e.juso2))
        return {kMsgSubNotNumber, TMapField::SubNumber};
    // Duplicates are compared after the zi sub-number fill, so a blank sub-number and an explicit
    // "0" count as the same lot.
    for (const TMapLotRow& r : listed)
        if (SameMapLot(r, e))
            return {kMsgLotListed, TMapField::MainNumber};
    return {};
}

bool MapYearValid(const QString& year)
{
    // Needs exactly four digits, from 1000 up to the clock's current year inclusive. "0999" has
    // four digits but fails the lower bound, and any year after the current one fails the upper
    // bound.
    if (year.size() != 4 || IsNotNumber(year))
        return false;
    const int y = year.toInt();
    return y >= 1000 && y <= Now().date().year();
}

TMapCheck CheckMapRegistration(const TMapKindInfo& k, bool frontChosen,
                               const std::vector<TMapLotRow>& lots, const QString& year)
{
    // Same first check as an addition. Then it needs at least one lot, checks the year only for
    // kinds that have one, and finally requires every lot to be marked; the first unmarked lot
    // stops the loop.
    if (!frontChosen)
        return {kMsgPickMap, TMapField::FrontButton};
    if (lots.empty())
        return {kMsgNeedLot, TMapField::MainNumber};
    if (k.hasYear && !MapYearValid(year))
        return {kMsgMapBadYear, TMapField::Year};
    for (const TMapLotRow& r : lots)
        if (!r.Marked())
            return {kMsgUnmarkedLot, TMapField::MainNumber};
    return {};
}

TLotLabel MapLotLabel(const TMapLotRow& row)
{
    // The forest flag is true only for rows whose gubun is the forest text.
    return {row.town, row.village, row.gubun == kGubunForest, row.juso1, row.juso2, row.zimokName};
}

TMapLot MapLotOfRow(const TMapLotRow& row)
{
    TMapLot l;
    l.xcode = row.xcode;
    // Any gubun other than the land text stores san 1; only kGubunLand gives 0.
    l.san = row.gubun != kGubunLand ? 1 : 0;
    l.juso1 = row.juso1;
    l.juso2 = row.juso2;
    // The land-category name is turned back into its code. The xp and yp grid texts become ints,
    // and an empty text converts to 0.
    l.zimok = GetZimokCode(row.zimokName);
    l.xv = row.xp.toInt();
    l.yv = row.yp.toInt();
    return l;
}

// ---- panel ----------------------------------------------------------------------------------

namespace {

TLotEntryConfig LotConfigFor(const TMapKindInfo& k)
{
    TLotEntryConfig cfg;
    cfg.storage = k.lotStorage;
    cfg.lists = k.lotLists;
    cfg.keys = LotKeys::VariantB;
    cfg.addressMessage = kMsgAddressEnter;
    cfg.selectTownOnFirstShow = false;   // the window's first show selects the town
    return cfg;
}

bool IsDigitKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9;
}

} // namespace

TMapLotPanel::TMapLotPanel(const TMapKindInfo& k, TDocumentViewer* view, QWidget* parent)
    : QGroupBox(QStringLiteral("주소 입력"), parent), kind(k), viewer(view)
{
    lot = new TLotEntry(LotConfigFor(k), this);
    lot->hide();   // its widgets go into this panel's grid
    xjuso1 = lot->xjuso1;
    xjuso2 = lot->xjuso2;
    xjuso3 = lot->xjuso3;
    xjuso4 = lot->xjuso4;
    // Zero leaves the two lists at their default height, as wd sets it; ck and zi get 20 rows.
    if (k.insertDropDownRows > 0) {
        xjuso1->setMaxVisibleItems(k.insertDropDownRows);
        xjuso2->setMaxVisibleItems(k.insertDropDownRows);
    }
    zimok = new QComboBox(this);
    zimok->setObjectName(QStringLiteral("zimok"));
    zimok->setEditable(true);
    // Editable, but typed text never becomes a new item. The event filter limits typing to digits,
    // which ZimokLeave reads as an item index.
    zimok->setInsertPolicy(QComboBox::NoInsert);
    zimok->setMaxVisibleItems(20);
    suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("추가"));
    suiButton5 = MakeCardButton(this, "suiButton5", QStringLiteral("취소"));
    suiButton6 = MakeCardButton(this, "suiButton6", QStringLiteral("마커"));
    suiButton16 = MakeCardButton(this, "suiButton16", QStringLiteral("적용"));

    jusogrid = new StringGrid(this);
    jusogrid->setObjectName(QStringLiteral("jusogrid"));
    jusogrid->SetColCount(cCount);
    jusogrid->SetHeaders({QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분"),
                          QStringLiteral("본번"), QStringLiteral("부번"), QStringLiteral("목"),
                          QStringLiteral("xp"), QStringLiteral("yp"), QStringLiteral("xcode")});
    // The xcode column has width 0 so it stays out of sight, but Row still reads it back for every
    // lot.
    const int widths[cCount] = {50, 50, 30, 36, 36, 21, 32, 32, 0};
    for (int c = 0; c < cCount; ++c)
        jusogrid->SetColWidth(c, widths[c]);
    jusogrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    jusogrid->SetFitToValues(true);
    jusogrid->ClearRows();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("지역 :"), this), 0, 0);
    grid->addWidget(xjuso1, 0, 1);
    grid->addWidget(xjuso2, 0, 2, 1, 2);
    grid->addWidget(lot->san, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("지번 :"), this), 1, 0);
    grid->addWidget(xjuso3, 1, 1);
    auto* dash = new QLabel(QStringLiteral("-"), this);
    grid->addWidget(dash, 1, 2);
    grid->addWidget(xjuso4, 1, 3);
    grid->addWidget(zimok, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {suiButton4, suiButton5, suiButton6, suiButton16})
        buttons->addWidget(b);
    auto* v = new QVBoxLayout(this);
    v->addLayout(grid);
    v->addLayout(buttons);
    v->addWidget(jusogrid, 1);

    lot->nextField = zimok;   // Enter in the sub-number
    // Both the combo and its line edit are filtered: key presses arrive at the line edit, and
    // focus-out is handled for the combo itself.
    zimok->installEventFilter(this);
    zimok->lineEdit()->installEventFilter(this);
    connect(zimok, qOverload<int>(&QComboBox::activated), this, [this](int) { suiButton4->setFocus(); });
    OnClick(suiButton4, [this] { AddLot(); });
    OnClick(suiButton5, [this] { CancelLot(); });
    OnClick(suiButton6, [this] { StartMarker(); });
    OnClick(suiButton16, [this] { ApplyMarker(); });
    // Selecting a cell only records the row; the click then acts on that row through SelectLot,
    // run inside Guard.
    jusogrid->onSelectCell = [this](int, int row, bool&) { FLotRow = row; };
    jusogrid->onClick = [this] { Guard([this] { SelectLot(); }); };
}

void TMapLotPanel::FillLists()
{
    lot->FillTowns();
    SetListItems(zimok, GetZimokNames(module->TempQuery));
}

TMapLotRow TMapLotPanel::Row(int row) const
{
    TMapLotRow r;
    // Row 0 and rows past the grid give an empty row. Its empty town makes CancelLot, SelectLot,
    // StartMarker and ApplyMarker return early.
    if (row < 1 || row >= jusogrid->RowCount())
        return r;
    r.town = jusogrid->Cell(cTown, row);
    r.village = jusogrid->Cell(cVillage, row);
    r.gubun = jusogrid->Cell(cGubun, row);
    r.juso1 = jusogrid->Cell(cMain, row);
    r.juso2 = jusogrid->Cell(cSub, row);
    r.zimokName = jusogrid->Cell(cZimok, row);
    r.xp = jusogrid->Cell(cXp, row);
    r.yp = jusogrid->Cell(cYp, row);
    r.xcode = jusogrid->Cell(cXcode, row);
    return r;
}

std::vector<TMapLotRow> TMapLotPanel::Rows() const
{
    std::vector<TMapLotRow> rows;
    // Lots are collected from row 1, after header row 0, up to RowCount() minus 2.
    for (int r = 1; r <= jusogrid->RowCount() - 2; ++r)
        rows.push_back(Row(r));
    return rows;
}

int TMapLotPanel::LotCount() const
{
    return jusogrid->DataRowCount();
}

void TMapLotPanel::ClearLots()
{
    jusogrid->ClearRows();
    // FLotRow goes back to 1, the first data row, once the list is empty.
    FLotRow = 1;
}

void TMapLotPanel::ClearEntry()
{
    xjuso3->clear();
    xjuso4->clear();
}

TMapLotRow TMapLotPanel::EntryRow() const
{
    TMapLotRow e;
    e.town = lot->TownText();
    e.village = lot->VillageText();
    e.gubun = lot->san->isChecked() ? kGubunForest : kGubunLand;
    e.juso1 = xjuso3->text();
    e.juso2 = xjuso4->text();
    e.zimokName = zimok->currentText();
    return e;
}

void TMapLotPanel::FocusField(TMapField field)
{
    switch (field) {
    case TMapField::FrontButton:
        if (focusFront)
            focusFront();
        break;
    case TMapField::Town: xjuso1->setFocus(); break;
    case TMapField::MainNumber: FocusAndSelect(xjuso3); break;
    case TMapField::SubNumber: FocusAndSelect(xjuso4); break;
    default: break;
    }
}

void TMapLotPanel::AddLot()
{
    TMapLotRow e = EntryRow();
    // Keeps the sub-number as typed, so a change made by the check (zi's blank turned into "0") is
    // written back to the field even when the check then fails.
    const QString typedSub = e.juso2;
    // An unset frontChosen callback counts as no front chosen.
    const TMapCheck check = CheckMapLotAddition(kind, frontChosen && frontChosen(), e, Rows());
    if (e.juso2 != typedSub)
        xjuso4->setText(e.juso2);   // zi: a blank sub-number reads "0"
    if (!check.Ok()) {
        dialogs().Message(check.message);
        FocusField(check.focus);
        return;
    }
    // xcode is looked up from the town and village names only after the checks pass. xp and yp
    // stay empty until a marker is applied.
    e.xcode = GetRidongCode(e.town, e.village);
    const int row = jusogrid->AddRow({e.town, e.village, e.gubun, e.juso1, e.juso2, e.zimokName,
                                      QString(), QString(), e.xcode});
    jusogrid->SetRowColor(row, ListedRowColor());
    jusogrid->SetRow(row);
    // Focus goes back to the main number, ready for the next lot.
    FocusAndSelect(xjuso3);
}

void TMapLotPanel::CancelLot()
{
    const TMapLotRow row = Row(FLotRow);
    if (row.town.isEmpty())
        return;
    // While a marker is pending, cancelling only drops that marker through the viewer; the row
    // stays and no question is asked.
    if (FMarkerPending) {
        viewer->CancelTool();   // drops the marker, the lot stays
        return;
    }
    if (!dialogs().Question(kMsgCancelLot))
        return;
    // A marked row's marker is struck out on the image unless an attachment is showing. The last
    // argument is true for any row that is not land.
    if (row.Marked() && !(showingAttachment && showingAttachment()))
        BurnLotStrike(viewer, row.xp.toInt(), row.yp.toInt(), row.gubun != kGubunLand);
    jusogrid->DeleteRow(FLotRow);
    // SetRow selects the last remaining lot; with none left, FLotRow resets to 1.
    if (LotCount() > 0)
        jusogrid->SetRow(LotCount());
    else
        FLotRow = 1;
}

void TMapLotPanel::SelectLot()
{
    const TMapLotRow row = Row(FLotRow);
    if (row.town.isEmpty())
        return;
    // When an attachment is showing, the front is shown first, so the centring happens on the
    // image the coordinates belong to.
    if (showingAttachment && showingAttachment() && showFront)
        showFront();
    if (row.Marked())
        viewer->CenterOnImagePoint(row.xp.toInt(), row.yp.toInt());
}

void TMapLotPanel::StartMarker()
{
    const TMapLotRow row = Row(FLotRow);
    // Refuses when there is no image, a marker is already pending, an attachment is showing, no
    // lot is selected, or the selected lot is already marked.
    if (viewer->IsEmpty() || FMarkerPending || (showingAttachment && showingAttachment())
        || row.town.isEmpty() || row.Marked())
        return;
    viewer->FPanMode = false;
    FMarkerPending = true;
    TViewerLayer* layer = CreateMarkerLayer(viewer);
    // Each paint draws the label of the lot selected at paint time and writes the marker centre
    // into vx and vy, which ApplyMarker later copies into the row.
    layer->OnPaint = [this](TViewerLayer& l, TLayerPaint& p) {
        const QPoint c = PaintLotMarker(l, p, LotLabelText(MapLotLabel(Row(FLotRow))));
        if (vx)
            vx->setText(QString::number(c.x()));
        if (vy)
            vy->setText(QString::number(c.y()));
    };
    viewer->SelectLayer(layer);
}

void TMapLotPanel::ApplyMarker()
{
    const TMapLotRow row = Row(FLotRow);
    // Applies only when both coordinates are filled, a marker is pending, and an unmarked lot is
    // selected.
    if (!vx || !vy || vx->text().isEmpty() || vy->text().isEmpty() || !FMarkerPending
        || row.town.isEmpty() || row.Marked())
        return;
    viewer->FlattenLayers();   // the burn paints in image pixels and writes them into vx, vy
    jusogrid->SetCell(cXp, FLotRow, vx->text());
    jusogrid->SetCell(cYp, FLotRow, vy->text());
    vx->clear();
    vy->clear();
    FMarkerPending = false;
    // Selection moves on one row so the next lot can be marked straight away.
    jusogrid->SetRow(FLotRow + 1);
}

// Clears the coordinates and the pending flag so StartMarker can begin a new marker.
void TMapLotPanel::MarkerCancelled()
{
    if (vx)
        vx->clear();
    if (vy)
        vy->clear();
    FMarkerPending = false;
}

bool TMapLotPanel::HandleKey(int key)
{
    // F1, F2, F3, F5 and F9 go to the lot entry, and F10 and F11 go to the viewer; both return
    // whether the key was used. F6, F7 and F8 always count as handled, even when their action
    // returns early.
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F5:
    case Qt::Key_F9:
        return lot->HandleStepKey(key);
    case Qt::Key_F6:
        AddLot();
        return true;
    case Qt::Key_F7:
        StartMarker();
        return true;
    case Qt::Key_F8:
        ApplyMarker();
        return true;
    case Qt::Key_F10:
    case Qt::Key_F11:
        return viewer->HandleViewerKey(key);
    default:
        return false;
    }
}

void TMapLotPanel::ZimokLeave(bool& keepFocus)
{
    // Decides whether focus may leave the land-category box. Blank text keeps focus, and text that
    // is not a number is taken as a name picked from the list. A number picks the item at that
    // index when it exists: "3" selects index 3 when the list has at least four items. Otherwise
    // the text is cleared and focus is kept.
    const QString text = zimok->currentText();
    keepFocus = false;
    if (text.trimmed().isEmpty()) {
        keepFocus = true;
        return;
    }
    if (IsNotNumber(text))
        return;   // a name picked from the list
    const int index = text.toInt();
    if (index < zimok->count()) {
        zimok->setCurrentIndex(index);
    } else {
        zimok->setEditText(QString());
        keepFocus = true;
    }
}

bool TMapLotPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object go to the base class untouched.
    if (watched != zimok && watched != zimok->lineEdit())
        return QGroupBox::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Enter moves focus to the add button instead of reaching the combo.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            suiButton4->setFocus();
            return true;
        }
        // Typing gives an item number: every other character is swallowed.
        if (!k->text().isEmpty() && k->text().at(0).isPrint() && !IsDigitKey(k->key()))
            return true;
        // Backspace is swallowed too, so typed digits cannot be erased with it.
        if (k->key() == Qt::Key_Backspace)
            return true;
    } else if (event->type() == QEvent::FocusOut && watched == zimok) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to the popup list or to another window does not count as leaving. Otherwise
        // ZimokLeave runs, and when it keeps focus, focus is set back on the next pass of the
        // event loop, after the current focus change has finished.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            bool keep = false;
            ZimokLeave(keep);
            if (keep)
                QTimer::singleShot(0, zimok, [this] { zimok->setFocus(); });
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

} // namespace rz
