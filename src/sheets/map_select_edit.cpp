// The lot page, the attachment page and the removals of the map modify windows.
#include "sheets/map_select.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "core/scansource.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/paths.h"
#include "sheets/lotmarkers.h"
#include "sheets/map_insert.h"
#include "sheets/maplots.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// Enter in the land-category list goes to 마커; typing does not change the list.
class PickOnly : public QObject {
public:
    // The filter is parented to the watched list, so it is deleted together with that list; next_
    // is the widget that Enter hands focus to.
    PickOnly(QObject* parent, QWidget* next) : QObject(parent), next_(next) {}

protected:
    // Only key presses are filtered. Return or Enter moves focus to next_ and is swallowed. A key
    // whose text begins with a printable character is swallowed too, so typing cannot change the
    // selection. Arrows, Tab and other keys with no printable text go on to the list.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (next_)
                next_->setFocus();
            return true;
        }
        return !k->text().isEmpty() && k->text().at(0).isPrint();
    }

private:
    QWidget* next_;
};

// A back side keeps the zoom shown; a drawing or document opens at the card zoom step.
int AttachmentZoom(int kind, int remembered)
{
    // Kind 0 keeps the zoom that was showing. Any other kind uses main's FCardScale, or 5 when
    // there is no main state. For example, kind 2 with FCardScale 3 opens at step 3.
    return kind == 0 ? remembered : (main ? main->FCardScale : 5);
}

int MemberForNames()
{
    // Without a main state the member code is 0.
    return main ? GetMemberCode(main->FUserId) : 0;
}

} // namespace

// ---- pages ------------------------------------------------------------------------------------

QWidget* TMapSelect::BuildLotPage()
{
    auto* page = new QWidget(xsel);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* box = new QGroupBox(QStringLiteral("지번 추가"), page);
    box->setObjectName(QStringLiteral("suiPanel6"));
    TLotEntryConfig cfg;
    cfg.storage = kind.lotStorage;
    cfg.lists = kind.lotLists;
    cfg.keys = LotKeys::VariantB;
    cfg.addressMessage = kMsgAddressSelect;
    cfg.namePrefix = QStringLiteral("re");
    cfg.selectTownOnFirstShow = false;
    edit = new TLotEntry(cfg, box);
    // Only the entry widget itself is hidden. Its fields are added below to this box's grid
    // layout, which reparents them into the box, so they stay visible.
    edit->hide();
    zimok2 = new QComboBox(box);
    zimok2->setObjectName(QStringLiteral("zimok2"));
    suiButton7 = MakeCardButton(box, "suiButton7", QStringLiteral("마커"));
    suiButton4 = MakeCardButton(box, "suiButton4", QStringLiteral("적용"));
    suiButton5 = MakeCardButton(box, "suiButton5", QStringLiteral("수정"));
    suiButton6 = MakeCardButton(box, "suiButton6", QStringLiteral("일괄수정"));
    auto* g = new QGridLayout(box);
    g->setContentsMargins(4, 2, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("지역 :"), box), 0, 0);
    g->addWidget(edit->xjuso1, 0, 1);
    g->addWidget(edit->xjuso2, 0, 2, 1, 2);
    g->addWidget(edit->san, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("지번 :"), box), 1, 0);
    g->addWidget(edit->xjuso3, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("-"), box), 1, 2);
    g->addWidget(edit->xjuso4, 1, 3);
    g->addWidget(zimok2, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {suiButton7, suiButton4, suiButton5, suiButton6})
        buttons->addWidget(b);
    g->addLayout(buttons, 2, 0, 1, 5);
    // Focus then runs from the entry's fields to zimok2. Enter in zimok2 (the filter) or picking
    // an item (the activated signal) then moves focus on to 마커.
    edit->nextField = zimok2;
    zimok2->installEventFilter(new PickOnly(zimok2, suiButton7));
    connect(zimok2, qOverload<int>(&QComboBox::activated), this, [this](int) { suiButton7->setFocus(); });
    v->addWidget(box);

    suiPanel7 = new QGroupBox(QStringLiteral("등록된 지번"), page);
    suiPanel7->setObjectName(QStringLiteral("suiPanel7"));
    auto* lv = new QVBoxLayout(suiPanel7);
    lv->setContentsMargins(2, 2, 2, 2);
    zgrid = new StringGrid(suiPanel7);
    zgrid->setObjectName(QStringLiteral("zgrid"));
    // Column order matters to zgridClick: 0 town, 1 village, 2 gubun, 3 main number, 4 sub number,
    // 5 land category, 6 and 7 the marker point. Column 8 is width 0, so it is hidden, and
    // LoadMapLots leaves it empty.
    zgrid->SetColCount(9);
    zgrid->SetHeaders({QStringLiteral("구읍면"), QStringLiteral("동리"), QStringLiteral("구분"),
                       QStringLiteral("본번"), QStringLiteral("부번"), QStringLiteral("목"),
                       QStringLiteral("xp"), QStringLiteral("yp"), QStringLiteral("xcode")});
    const int w[] = {50, 50, 30, 35, 35, 21, 32, 32, 0};
    for (int c = 0; c < 9; ++c)
        zgrid->SetColWidth(c, w[c]);
    zgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    zgrid->SetFitToValues(true);
    zgrid->ClearRows();
    lv->addWidget(zgrid, 1);
    suiButton10 = MakeCardButton(suiPanel7, "suiButton10",
                                 kind.hasAttachments ? QStringLiteral("삭제") : QStringLiteral("지번 삭제"));
    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    bl->addWidget(suiButton10);
    lv->addLayout(bl);
    v->addWidget(suiPanel7, 1);
    return page;
}

QWidget* TMapSelect::BuildAttachmentPage()
{
    auto* page = new QWidget(xsel);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(2, 2, 2, 2);
    auto* add = new QGroupBox(QStringLiteral("뒷면, 첨부서류 추가"), page);
    add->setObjectName(QStringLiteral("suiPanel10"));
    auto* ag = new QGridLayout(add);
    suiButton11 = MakeCardButton(add, "suiButton11", QStringLiteral("도면선택"));
    pathname2 = new QLineEdit(add);
    pathname2->setObjectName(QStringLiteral("pathname2"));
    pathname2->setReadOnly(true);
    imgname2 = new QLineEdit(add);
    imgname2->setObjectName(QStringLiteral("imgname2"));
    imgname2->setReadOnly(true);
    ag->addWidget(pathname2, 0, 0);
    ag->addWidget(suiButton11, 0, 1, 2, 1);
    ag->addWidget(imgname2, 1, 0);
    v->addWidget(add);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("종류 :"), page));
    kindbox = new QComboBox(page);
    kindbox->setObjectName(QStringLiteral("kindbox"));
    kindbox->addItems(MapAttachmentKindTexts());
    row->addWidget(kindbox, 1);
    suiButton12 = MakeCardButton(page, "suiButton12", QStringLiteral("추가"));
    suiButton3 = MakeCardButton(page, "suiButton3", QStringLiteral("수정"));
    suiButton2 = MakeCardButton(page, "suiButton2", QStringLiteral("복구"));
    row->addWidget(suiButton12);
    row->addWidget(suiButton3);
    row->addWidget(suiButton2);
    v->addLayout(row);

    suiPanel3 = new QGroupBox(QStringLiteral("등록된 뒷면, 첨부서류"), page);
    suiPanel3->setObjectName(QStringLiteral("suiPanel3"));
    auto* yl = new QVBoxLayout(suiPanel3);
    yl->setContentsMargins(2, 2, 2, 2);
    ygrid = new StringGrid(suiPanel3);
    ygrid->setObjectName(QStringLiteral("ygrid"));
    ygrid->SetColCount(2);
    ygrid->SetHeaders({QStringLiteral("서류종류"), QStringLiteral("name")});
    ygrid->SetColWidth(0, 186);
    // Column 1 holds the stored file name at width 0, so it is hidden from view.
    ygrid->SetColWidth(1, 0);
    ygrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ygrid->ClearRows();
    yl->addWidget(ygrid);
    v->addWidget(suiPanel3, 1);
    return page;
}

// ---- lots -------------------------------------------------------------------------------------

void TMapSelect::LoadMapLots()
{
    // Reloading resets the lot selection to row 1 and clears the main and sub numbers of the edit
    // entry. FLotsReady stays false while the rows are added, so zgridClick ignores clicks made
    // during the fill.
    zgrid->ClearRows();
    FLotRow = 1;
    edit->xjuso3->clear();
    edit->xjuso4->clear();
    FSearchedLotRow = 1;
    FLotsReady = false;
    lots_ = ReadMapLots(module->TempQuery, kind, loaded_.xbun);

    const bool integer = kind.lotStorage == LotStorage::Integer;
    // The search counts as a lot search when there is no search tab widget (zi) or when its first
    // tab is current.
    const bool lotSearch = !sel || sel->currentIndex() == 0;
    const QString j1 = search->xjuso3->text();
    const QString j2 = search->xjuso4->text();
    // Under Integer storage, a match needs a non-empty main number and numeric fields. Under Text
    // storage, the fields are compared as typed.
    const bool numbers = !integer || (!j1.isEmpty() && !IsNotNumber(j1) && !IsNotNumber(j2));
    const QString code = GetRidongCode(search->TownText(), search->VillageText());
    const int san = search->san->isChecked() ? 1 : 0;
    int row = 0;
    for (const TMapLot& lot : lots_) {
        ++row;
        const int r = zgrid->AddRow({GetRidongName(lot.xcode, 1), GetRidongName(lot.xcode, 2),
                                     TLotEntry::SanText(lot.san), lot.juso1, lot.juso2,
                                     GetZimokName(lot.zimok), QString::number(lot.xv),
                                     QString::number(lot.yv), QString()});
        zgrid->SetRowColor(r, ResultRowColor());
        // FSearchedLotRow marks the row of the lot that was searched for. If several rows match,
        // the last one wins. Under Integer storage, "012" and "12" match because both convert to
        // 12.
        if (lotSearch && numbers && lot.san == san && lot.xcode == code) {
            const bool same = integer ? lot.juso1.toInt() == j1.toInt() && lot.juso2.toInt() == j2.toInt()
                                      : lot.juso1 == j1 && lot.juso2 == j2;
            if (same)
                FSearchedLotRow = r;
        }
        // The bar fills from 30 to 90 as the rows are added. With 4 lots, row 1 gives 30 + 60/4 =
        // 45 and row 4 gives 90. The loop body only runs when lots_ is non-empty, so the division
        // never sees 0.
        viewerPanel.ImgBar->setValue(30 + row * 60 / int(lots_.size()));
    }
    FLotsReady = true;
    suiPanel7->setTitle(QStringLiteral("등록된 지번 (%1건)").arg(lots_.size()));
}

void TMapSelect::zgridClick()
{
    // An empty first cell means there is no data row yet.
    if (zgrid->Cell(0, FLotRow).isEmpty() || !FLotsReady)
        return;
    // When an attachment or a picked file is showing, the picked file is dropped and 추가 is
    // disabled, then the sheet's front comes back before the entry is filled. pathname2 exists
    // only for kinds with attachments.
    if (FShowingAttachment) {
        if (pathname2) {
            pathname2->clear();
            imgname2->clear();
            suiButton12->setEnabled(false);
        }
        ShowFront();
    }
    edit->xjuso1->setEditText(zgrid->Cell(0, FLotRow));
    // The town is selected before the village text is looked up, so that findText searches that
    // town's village list.
    edit->SelectTown();
    edit->xjuso2->setCurrentIndex(edit->xjuso2->findText(zgrid->Cell(1, FLotRow)));
    // 산 is checked for any gubun text other than the land one.
    edit->san->setChecked(zgrid->Cell(2, FLotRow) != kGubunLand);
    edit->xjuso3->setText(zgrid->Cell(3, FLotRow));
    edit->xjuso4->setText(zgrid->Cell(4, FLotRow));
    SelectListText(zimok2, zgrid->Cell(5, FLotRow));
    // The view centres on the row's stored point, which is in image coordinates.
    ImgView->CenterOnImagePoint(zgrid->Cell(6, FLotRow).toInt(), zgrid->Cell(7, FLotRow).toInt());
}

// The lot is built from the edit entry and the loaded sheet's xbun. Its point comes from vx and
// vy, which the marker's paint writes. Under Text storage a sub number "0" is stored empty, so
// "12-0" and "12" give the same lot.
TMapLot TMapSelect::EditedLot() const
{
    TMapLot l;
    l.xbun = loaded_.xbun;
    l.xcode = GetRidongCode(edit->TownText(), edit->VillageText());
    l.san = edit->san->isChecked() ? 1 : 0;
    l.juso1 = edit->xjuso3->text();
    l.juso2 = edit->xjuso4->text();
    if (kind.lotStorage == LotStorage::Text && l.juso2 == QLatin1String("0"))
        l.juso2.clear();
    l.zimok = GetZimokCode(zimok2->currentText());
    l.xv = viewerPanel.vx->text().toInt();
    l.yv = viewerPanel.vy->text().toInt();
    return l;
}

// The checks run in order: village, then main number, then sub number. The first failure shows its
// message, focuses the field and stops the rest.
bool TMapSelect::EditChecks()
{
    // Names that no longer resolve to a village would store "00000".
    if (edit->VillageText().isEmpty() || edit->xjuso3->text().isEmpty()
        || GetRidongCode(edit->TownText(), edit->VillageText()) == QLatin1String("00000")) {
        dialogs().Message(kMsgAddressSelect);
        edit->xjuso1->setFocus();
        return false;
    }
    const bool integer = kind.lotStorage == LotStorage::Integer;
    // Under Integer storage an empty sub number is written back into the field as "0" before it is
    // checked, so the entry "12" with no sub number becomes 12-0.
    if (integer && edit->xjuso4->text().trimmed().isEmpty())
        edit->xjuso4->setText(QStringLiteral("0"));
    const QString j1 = edit->xjuso3->text();
    // A main number 0 names no lot: the register and view windows refuse it too.
    if (IsNotNumber(j1) || (integer && j1.toInt() == 0)) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(edit->xjuso3);
        return false;
    }
    if (IsNotNumber(edit->xjuso4->text())) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(edit->xjuso4);
        return false;
    }
    return true;
}

// Layer placement runs only on a loaded, shown front with no marker already pending.
void TMapSelect::suiButton7Click()
{
    // A marker belongs on the sheet's front: never on a back side or a picked file.
    if (ImgView->IsEmpty() || FMarkerPending || !Loaded() || FShowingAttachment)
        return;
    if (!EditChecks())
        return;
    // A lot already on this sheet is refused before any marker is placed.
    if (MapLotOnSheet(module->TempQuery, kind, EditedLot())) {
        dialogs().Message(kMsgLotListed);
        edit->xjuso3->setFocus();
        return;
    }
    // Pan mode is turned off so that clicks place the marker instead of moving the view.
    ImgView->FPanMode = false;
    FMarkerPending = true;
    TViewerLayer* layer = CreateMarkerLayer(ImgView);
    layer->Tag = 1;
    // Each paint rereads the entry, so the label follows later edits. The paint also writes the
    // marker centre into vx and vy, which EditedLot reads when 적용 is pressed.
    layer->OnPaint = [this](TViewerLayer& l, TLayerPaint& p) {
        const TLotLabel label{edit->TownText(), edit->VillageText(), edit->san->isChecked(),
                              edit->xjuso3->text(), edit->xjuso4->text(), zimok2->currentText()};
        const QPoint c = PaintLotMarker(l, p, LotLabelText(label));
        viewerPanel.vx->setText(QString::number(c.x()));
        viewerPanel.vy->setText(QString::number(c.y()));
    };
    ImgView->SelectLayer(layer);
}

void TMapSelect::MarkerCancelled()
{
    // The coordinates are cleared only when a marker was pending, so a cancel with nothing pending
    // leaves vx and vy as they were.
    if (FMarkerPending) {
        viewerPanel.vx->clear();
        viewerPanel.vy->clear();
    }
    FMarkerPending = false;
}

void TMapSelect::suiButton4Click()
{
    // 적용 needs a pending marker that has been painted at least once, which is what fills vx and
    // vy.
    if (ImgView->IsEmpty() || viewerPanel.vx->text().isEmpty() || viewerPanel.vy->text().isEmpty()
        || !FMarkerPending)
        return;
    // The pending flag is cleared before the checks, so every path below leaves no marker pending.
    FMarkerPending = false;
    // The entry may have changed since 마커: every check runs again before a row is written.
    if (!EditChecks()) {
        ImgView->CancelTool();
        return;
    }
    if (MapLotOnSheet(module->TempQuery, kind, EditedLot())) {
        dialogs().Message(QStringLiteral("이미 마킹된 지번입니다! 확인하십시오."));
        ImgView->CancelTool();
        edit->xjuso3->setFocus();
        return;
    }
    ImgView->FlattenLayers();   // the burn leaves the centre in image pixels in vx, vy
    // The row is written to the sheet only after the layer has been flattened into the image.
    AddMapLotToSheet(module->ExeQuery, kind, EditedLot());
    dialogs().Message(QStringLiteral("지번이 추가되었습니다."));
    LoadMapLots();
    ShowListCounts();
    edit->xjuso1->setFocus();
}

void TMapSelect::suiButton10Click()
{
    // Grid row r maps to lots_[r - 1], because LoadMapLots adds one row per lot in the order of
    // lots_. FLotRow is therefore checked against 1 .. lots_.size().
    if (zgrid->Cell(5, FLotRow).isEmpty() || lots_.empty() || FLotRow < 1 || FLotRow > int(lots_.size()))
        return;
    // The last lot of a sheet cannot be deleted. Focus moves to the sheet button, whose text the
    // message names.
    if (lots_.size() == 1) {
        dialogs().Message(QStringLiteral("한개 이상의 지번은 존재해야 합니다! %1를 선택하여 다시 입력하십시오.")
                              .arg(kind.hasAttachments ? QStringLiteral("복구") : QStringLiteral("삭제")));
        suiButton26->setFocus();
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 지번의 좌표를 삭제하겠습니까?")))
        return;
    DeleteMapLotFromSheet(module->ExeQuery, kind, lots_[FLotRow - 1]);
    dialogs().Message(QStringLiteral("삭제 되었습니다."));
    LoadMapLots();
    ShowListCounts();
    edit->xjuso1->setFocus();
}

void TMapSelect::suiButton5Click()
{
    // The edited lot must not already be on the sheet. It then replaces the row selected in the
    // grid.
    if (ImgView->IsEmpty() || !Loaded() || lots_.empty() || FLotRow < 1 || FLotRow > int(lots_.size()))
        return;
    if (!EditChecks())
        return;
    const TMapLot edited = EditedLot();
    if (MapLotOnSheet(module->TempQuery, kind, edited)) {
        dialogs().Message(kMsgLotListed);
        edit->xjuso3->setFocus();
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 지번을 수정하겠습니까?")))
        return;
    UpdateMapLotOnSheet(module->ExeQuery, kind, lots_[FLotRow - 1], edited);
    dialogs().Message(QStringLiteral("수정되었습니다."));
    // The number of lots does not change, so the list counts are not refreshed here.
    LoadMapLots();
    edit->xjuso1->setFocus();
}

void TMapSelect::suiButton6Click()
{
    // Only the village is checked. The lot numbers in the entry play no part.
    if (ImgView->IsEmpty() || !Loaded() || lots_.empty())
        return;
    if (edit->VillageText().isEmpty()
        || GetRidongCode(edit->TownText(), edit->VillageText()) == QLatin1String("00000")) {
        dialogs().Message(kMsgRegionSelect);
        edit->xjuso1->setFocus();
        return;
    }
    if (!dialogs().Question(QStringLiteral("입력한 지역으로 일괄 수정하겠습니까?")))
        return;
    // Every lot of the loaded sheet is moved to the village named in the entry.
    MoveMapLotsToVillage(module->ExeQuery, kind, loaded_.xbun,
                         GetRidongCode(edit->TownText(), edit->VillageText()));
    dialogs().Message(QStringLiteral("일괄 수정되었습니다."));
    LoadMapLots();
    edit->xjuso1->setFocus();
}

void TMapSelect::ShowListCounts()
{
    // Both titles count the rows actually in the grids, not the stored lists.
    suiPanel7->setTitle(QStringLiteral("등록된 지번 (%1건)").arg(zgrid->DataRowCount()));
    if (suiPanel3)
        suiPanel3->setTitle(QStringLiteral("등록된 뒷면, 첨부서류 (%1건)").arg(ygrid->DataRowCount()));
}

// ---- attachments ------------------------------------------------------------------------------

void TMapSelect::LoadAttachments()
{
    // Kinds without attachments have no attachment grid, so nothing is loaded for them.
    if (!ygrid)
        return;
    ygrid->ClearRows();
    FAttachRow = 1;
    // Reloading drops any picked file, disables 추가 and resets the kind box to kind 0.
    pathname2->clear();
    imgname2->clear();
    suiButton12->setEnabled(false);
    kindbox->setCurrentIndex(0);
    FAttachmentsReady = false;
    attachments_ = ReadMapAttachments(module->TempQuery, kind, loaded_.xbun);
    for (const TMapAttachment& a : attachments_) {
        const int r = ygrid->AddRow({MapAttachmentKindText(a.kind), a.name});
        ygrid->SetRowColor(r, ResultRowColor());
    }
    FAttachmentsReady = true;
}

void TMapSelect::ygridClick()
{
    // A row past the end of attachments_ is ignored, which guards the index below.
    if (!ygrid || ygrid->Cell(0, FAttachRow).isEmpty() || !FAttachmentsReady
        || FAttachRow > int(attachments_.size()))
        return;
    // A pending marker is cancelled, because markers are placed only on the front.
    if (FMarkerPending)
        ImgView->CancelTool();
    const TMapAttachment& a = attachments_[FAttachRow - 1];
    kindbox->setCurrentIndex(a.kind);
    // The zoom is read before loading, so a back side can keep the zoom of what was shown.
    const int remembered = ImgView->ZoomItem();
    // The front is not shown after this, even when the attachment cannot be: a lot click
    // brings it back.
    FShowingAttachment = true;
    LoadWithBar(loaded_.path, a.name, AttachmentZoom(a.kind, remembered));
}

void TMapSelect::suiButton11Click()
{
    // A file can only be picked once there are search results and a sheet is loaded. Otherwise the
    // search page is brought forward.
    if (xgrid->DataRowCount() == 0 || ImgView->IsEmpty() || !Loaded()) {
        dialogs().Message(kind.pickFirstMessage);
        xsel->setCurrentIndex(0);
        search->xjuso2->setFocus();
        return;
    }
    // The dialog opens in the folder of the last picked file, or in FOpenDir the first time. If
    // that folder does not exist it falls back to C:\.
    QString dir = lastDialogFile_.isEmpty() ? FOpenDir : QFileInfo(lastDialogFile_).absolutePath();
    if (!DirExists(dir))
        dir = QStringLiteral("C:\\");
    const QString file = dialogs().OpenFile(kMapDialogTitle, NativePath(dir), kMapDialogFilter);
    if (file.isEmpty())
        return;
    lastDialogFile_ = file;
    CheckPickedScan(file);
    if (FMarkerPending)
        ImgView->CancelTool();
    QString error;
    // The bar is visible only while the picked file loads.
    viewerPanel.ImgBar->show();
    const bool ok = ImgView->TryLoadImage(file, TWaitRule::Always, 6, &error);
    viewerPanel.ImgBar->hide();
    if (!ok) {
        // A file that did not load is never offered to 추가.
        pathname2->clear();
        imgname2->clear();
        suiButton12->setEnabled(false);
        dialogs().Message(kMsgMapLoadFailed);
        return;
    }
    const QFileInfo fi(file);
    // The path keeps a trailing slash, so that suiButton12Click can join it to the name. For
    // example, "D:/scan/" + "a.tif" gives the full file path.
    pathname2->setText(fi.absolutePath() + QLatin1Char('/'));
    imgname2->setText(fi.fileName());
    suiButton12->setEnabled(true);
    // From here the front is not showing, so 마커 refuses to act and a lot click restores the front.
    FShowingAttachment = true;
}

void TMapSelect::suiButton12Click()
{
    if (pathname2->text().isEmpty() || imgname2->text().isEmpty() || !Loaded())
        return;
    if (!dialogs().Question(QStringLiteral("선택한 첨부 서류를 추가하겠습니까?")))
        return;
    // The kind is the kindbox index, which is the same index that MapAttachmentKindText turns back
    // into text for the grid.
    AddMapAttachmentFile(kind, FSaveDir, loaded_, kindbox->currentIndex(),
                         pathname2->text() + imgname2->text(), MemberForNames(), module->ExeQuery);
    dialogs().Message(QStringLiteral("추가가 완료되었습니다."));
    LoadAttachments();
    ShowListCounts();
    suiButton11->setFocus();
}

void TMapSelect::suiButton3Click()
{
    if (ygrid->Cell(0, FAttachRow).isEmpty() || attachments_.empty() || FAttachRow > int(attachments_.size()))
        return;
    if (!dialogs().Question(QStringLiteral("선택한 첨부 서류 종류를 수정하겠습니까?")))
        return;
    // The selected attachment keeps its file and gets the kind now chosen. Its row count does not
    // change, so the counts are not refreshed.
    ChangeMapAttachmentKind(module->ExeQuery, kind, attachments_[FAttachRow - 1], kindbox->currentIndex());
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    LoadAttachments();
    suiButton11->setFocus();
}

// ---- removal ------------------------------------------------------------------------------------

void TMapSelect::suiButton2Click()
{
    if (ygrid->Cell(0, FAttachRow).isEmpty() || attachments_.empty() || FAttachRow > int(attachments_.size()))
        return;
    if (!dialogs().Question(QStringLiteral("선택한 첨부 서류를 복구하겠습니까?")))
        return;
    // RemoveMapAttachment returns the path it wrote to, and the message shows it in Windows form.
    const QString written = RemoveMapAttachment(kind, FSaveDir, FReDir, loaded_,
                                                attachments_[FAttachRow - 1], module->ExeQuery);
    dialogs().Message(WindowsPath(written) + QStringLiteral(" 로 복구가 완료되었습니다."));
    LoadAttachments();
    ShowListCounts();
    // The view is emptied whatever it was showing, front or attachment.
    ImgView->ClearLayers();
    ImgView->ClearImage();
    suiButton11->setFocus();
}

void TMapSelect::suiButton26Click()
{
    // Column 5 of the result row must be filled, which means a result row is selected.
    if (xgrid->DataRowCount() == 0 || xgrid->Cell(5, FResultRow).isEmpty() || !Loaded())
        return;
    if (!dialogs().Question(kind.restoreQuestion))
        return;
    // The rows decide: the attachments come from the table, not from a list that may have
    // failed to load.
    RemoveMapSheet(kind, FSaveDir, FReDir, loaded_, module->ExeQuery);
    dialogs().Message(kind.hasAttachments ? QStringLiteral("한 묶음의 복구가 완료되었습니다.")
                                          : QStringLiteral("한 묶음의 삭제가 완료되었습니다."));
    // For kinds with attachments the search page is brought forward. The search then runs again
    // either way, so the removed sheet leaves the results.
    if (kind.hasAttachments)
        xsel->setCurrentIndex(0);
    suiButton18Click();
}

} // namespace rz
