/*
 * Builds and runs a lot panel made of a lot entry, an optional two-way side choice, the buttons
 * 추가, 취소 and 수정, and the grid jgrid. lots_ and jgrid run in parallel, so data row r of the grid is
 * lots_[r-1]; every add, delete and replace touches both at the same index. FLotRow follows the
 * grid selection through onSelectCell and is the row that 취소, 수정 and a grid click act on.
 * EnteredLot turns the fields into a TPageLot for 추가 and 수정, and jgridClick writes a listed lot
 * back into the fields. LotListed over lots_ refuses duplicates.
 */
#include "books/booklots.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "sheets/cardcommon.h"

namespace rz {

namespace {
// These are the 구분 column texts: a lot whose san is nonzero shows kForest, any other shows kLand.
const QString kLand = QStringLiteral("토지");
const QString kForest = QStringLiteral("임야");
} // namespace

TBookLotPanel::TBookLotPanel(const QString& title, const QStringList& sides, QWidget* parent, bool villagesByCode)
    : QGroupBox(title, parent), withSide_(sides.size() == 2), sides_(sides)
{
    const bool withSide = withSide_;
    setObjectName(QStringLiteral("p_jibun"));
    auto* v = new QVBoxLayout(this);
    if (withSide) {
        jusock0 = new QRadioButton(sides_[0], this);
        jusock1 = new QRadioButton(sides_[1], this);
        // The first side starts checked, so a lot is entered with after=false until the clerk
        // picks the second side.
        jusock0->setChecked(true);
        for (QRadioButton* r : {jusock0, jusock1})
            r->setStyleSheet(QStringLiteral("color: blue"));
        auto* group = new QButtonGroup(this);
        group->addButton(jusock0, 0);
        group->addButton(jusock1, 1);
        auto* h = new QHBoxLayout;
        h->addWidget(jusock0);
        h->addWidget(jusock1);
        h->addStretch(1);
        v->addLayout(h);
        // Picking either side sends the focus to the main number, the next thing to type.
        connect(group, &QButtonGroup::idClicked, this, [this] { FocusAndSelect(lot->xjuso3); });
    }
    TLotEntryConfig cfg;
    cfg.storage = LotStorage::Integer;
    cfg.lists = villagesByCode ? LotLists::ByCode : LotLists::ByNameInput;
    cfg.keys = LotKeys::None;
    cfg.digitsOnly = true;
    cfg.addressMessage = QStringLiteral("등록할 주소를 입력하십시오!");
    lot = new TLotEntry(cfg, this);
    lot->san->setObjectName(QStringLiteral("xsan"));
    // Main and sub-number start at "0", the same values ClearLots puts back.
    lot->xjuso3->setText(QStringLiteral("0"));
    lot->xjuso4->setText(QStringLiteral("0"));
    lot->FillTowns();
    mjuso = new QLabel(QStringLiteral("00000"), this);
    mjuso->setObjectName(QStringLiteral("mjuso"));
    // mjuso shows the code of the chosen town and village; it reads "00000" until a village is
    // first chosen.
    lot->onVillageChosen = [this] { mjuso->setText(GetRidongCode(lot->TownText(), lot->VillageText())); };
    auto* h2 = new QHBoxLayout;
    h2->addWidget(lot, 1);
    h2->addWidget(mjuso);
    v->addLayout(h2);
    suiButton10 = MakeCardButton(this, "suiButton10", QStringLiteral("추가"));
    suiButton11 = MakeCardButton(this, "suiButton11", QStringLiteral("취소"));
    suiButton3 = MakeCardButton(this, "suiButton3", QStringLiteral("수정"));
    lot->nextField = suiButton10;
    auto* h3 = new QHBoxLayout;
    h3->addStretch(1);
    h3->addWidget(suiButton10);
    h3->addWidget(suiButton11);
    h3->addWidget(suiButton3);
    v->addLayout(h3);
    // The header order must match cells(): the side column comes before the last column, which
    // holds the lot's zipcode under the caption "xcode".
    const QStringList headers = withSide ? QStringList{"구읍면", "동리", "구분", "본번", "부번", "구분", "xcode"}
                                         : QStringList{"구읍면", "동리", "구분", "본번", "부번", "xcode"};
    jgrid = new StringGrid(this);
    jgrid->SetColCount(int(headers.size()));
    jgrid->SetHeaders(headers);
    jgrid->setObjectName(QStringLiteral("jgrid"));
    // Each width pairs with a header, and the last width of 0 hides the code column; with
    // villagesByCode the side column is 34 wide instead of 45.
    const QList<int> widths = withSide ? QList<int>{63, 63, 36, 35, 35, villagesByCode ? 34 : 45, 0}
                                       : QList<int>{68, 68, 37, 45, 45, 0};
    for (int c = 0; c < widths.size(); ++c)
        jgrid->SetColWidth(c, widths[c]);
    jgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    jgrid->SetFitToValues(true);
    jgrid->ClearRows();
    v->addWidget(jgrid, 1);

    // The selection only records the row; the click handler and the buttons act on FLotRow later.
    jgrid->onSelectCell = [this](int, int row, bool&) { FLotRow = row; };
    jgrid->onClick = [this] { Guard([this] { jgridClick(); }); };
    OnClick(suiButton10, [this] { suiButton10Click(); });
    OnClick(suiButton11, [this] { suiButton11Click(); });
    OnClick(suiButton3, [this] { suiButton3Click(); });
}

QStringList TBookLotPanel::cells(const TPageLot& l) const
{
    // Cells in column order, town, village, 구분, main, sub, optional side, zipcode; 수정 writes them
    // back by index, so this order and the headers must agree.
    QStringList c{l.town, l.village, l.san ? kForest : kLand, l.juso1, l.juso2};
    if (withSide_)
        c << (l.after ? sides_[1] : sides_[0]);
    c << l.zipcode;
    return c;
}

void TBookLotPanel::ClearLots()
{
    jgrid->ClearRows();
    lots_.clear();
    // FLotRow goes back to 1 even with no rows; every handler checks it against the row count
    // before use.
    FLotRow = 1;
    lot->xjuso3->setText(QStringLiteral("0"));
    lot->xjuso4->setText(QStringLiteral("0"));
}

void TBookLotPanel::ShowLots(const std::vector<TPageLot>& lots)
{
    // jgridClick ignores clicks while FLotsListed is false, so the flag is down while lots_ and
    // the rows are rebuilt and goes up once they agree.
    FLotsListed = false;
    jgrid->ClearRows();
    lots_.clear();
    for (const TPageLot& l : lots) {
        lots_.push_back(l);
        const int r = jgrid->AddRow(cells(l));
        // Stored lots get ResultRowColor, while lots added by 추가 get ListedRowColor, so the two
        // can be told apart.
        jgrid->SetRowColor(r, ResultRowColor());
        jgrid->SetRow(r);
    }
    FLotsListed = true;
}

void TBookLotPanel::SetSide(bool after)
{
    // Without a side group it does nothing.
    if (jusock0)
        (after ? jusock1 : jusock0)->setChecked(true);
}

void TBookLotPanel::FlipSide()
{
    if (jusock0)
        SetSide(!jusock1->isChecked());
}

bool TBookLotPanel::EnteredLot(TPageLot& l)
{
    // Village and main number are required, but an empty sub-number passes and is stored as an
    // empty string.
    if (lot->VillageText().isEmpty() || lot->xjuso3->text().isEmpty()) {
        dialogs().Message(QStringLiteral("등록할 주소를 입력하십시오!"));
        lot->xjuso1->setFocus();
        return false;
    }
    l.town = lot->TownText();
    l.village = lot->VillageText();
    // The zipcode is derived again from town and village rather than read from the mjuso label.
    l.zipcode = GetRidongCode(l.town, l.village);
    l.san = lot->san->isChecked() ? 1 : 0;
    l.juso1 = lot->xjuso3->text().trimmed();
    l.juso2 = lot->xjuso4->text().trimmed();
    // Without a side group every lot has after=false.
    l.after = jusock1 && jusock1->isChecked();
    return true;
}

void TBookLotPanel::suiButton10Click()
{
    TPageLot l;
    if (!EnteredLot(l))
        return;
    // A lot equal to any lot already in lots_ is refused, and the focus goes back to the town
    // field.
    if (LotListed(lots_, l)) {
        dialogs().Message(QStringLiteral("이미 추가된 주소 중복입니다! 확인하십시오."));
        FocusAndSelect(lot->xjuso1);
        return;
    }
    lots_.push_back(l);
    const int r = jgrid->AddRow(cells(l));
    jgrid->SetRowColor(r, ListedRowColor());
    FLotsListed = true;
    jgrid->SetRow(r);
    // With afterAdd null the focus stays where it is.
    if (afterAdd)
        FocusAndSelect(afterAdd);
}

void TBookLotPanel::suiButton11Click()
{
    // The row must be a data row with a town cell, otherwise 취소 does nothing.
    if (FLotRow < 1 || FLotRow > jgrid->DataRowCount() || jgrid->Cell(0, FLotRow).isEmpty())
        return;
    // The lot and its grid row are removed at the same position, index FLotRow-1 and row FLotRow,
    // keeping both lists aligned.
    lots_.erase(lots_.begin() + (FLotRow - 1));
    jgrid->DeleteRow(FLotRow);
    if (jgrid->DataRowCount() > 0) {
        // Row 1 is selected first so that moving to the last row is a change even when that row
        // was already current.
        jgrid->SetRow(1);
        jgrid->SetRow(jgrid->DataRowCount());
    }
}

void TBookLotPanel::suiButton3Click()
{
    if (FLotRow < 1 || FLotRow > jgrid->DataRowCount() || jgrid->Cell(0, FLotRow).isEmpty())
        return;
    TPageLot l;
    if (!EnteredLot(l))
        return;
    // The row itself counts too: a 수정 that changes nothing is refused.
    if (LotListed(lots_, l)) {
        dialogs().Message(QStringLiteral("이미 추가된 주소 중복입니다! 확인하십시오."));
        FocusAndSelect(lot->xjuso1);
        return;
    }
    // Both the stored lot and each cell of row FLotRow are replaced, column by column in cells()
    // order.
    lots_[size_t(FLotRow - 1)] = l;
    const QStringList c = cells(l);
    for (int i = 0; i < c.size(); ++i)
        jgrid->SetCell(i, FLotRow, c[i]);
    FocusAndSelect(lot->xjuso3);
}

void TBookLotPanel::jgridClick()
{
    // The row is checked against lots_ itself, the vector it indexes into next.
    if (!FLotsListed || FLotRow < 1 || FLotRow > int(lots_.size()) || jgrid->Cell(0, FLotRow).isEmpty())
        return;
    const TPageLot& l = lots_[size_t(FLotRow - 1)];
    // The town is set and SelectTown acts on it before the village is set, so the village is
    // chosen within that town.
    lot->xjuso1->setEditText(l.town);
    lot->SelectTown();
    lot->xjuso2->setCurrentText(l.village);
    lot->san->setChecked(l.san != 0);
    lot->xjuso3->setText(l.juso1);
    lot->xjuso4->setText(l.juso2);
    SetSide(l.after);
    FocusAndSelect(lot->xjuso3);
}

} // namespace rz
