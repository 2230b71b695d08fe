// The map view windows: search, lot arrows, opening a sheet, the lot and attachment lists.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "sheets/lotmarkers.h"
#include "sheets/map_view.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// Shown when the end year in rdate is below the start year in fdate; equal years pass.
inline const QString kYearRangeMessage = QStringLiteral("시작 연도가 범위 연도보다 큽니다! 확인하십시오.");

// Hides the progress bar when a load ends, also by an error.
struct ProgressScope {
    QProgressBar* bar;
    // The bar is reset and shown on construction. The destructor hides it, also when a load throws
    // while the scope is left.
    explicit ProgressScope(QProgressBar* b) : bar(b)
    {
        bar->setValue(0);
        bar->show();
    }
    ~ProgressScope() { bar->hide(); }
};

} // namespace

// ---- search -------------------------------------------------------------------------------

bool TMapViewWindow::yearRangeBad()
{
    // The range is checked only when extck exists and is ticked. After the message the start field
    // gets the focus and the function returns true.
    if (!extck || !extck->isChecked() || rdate->text().toInt() >= fdate->text().toInt())
        return false;
    dialogs().Message(kYearRangeMessage);
    FocusAndSelect(fdate);
    return true;
}

std::optional<TMapSearch> TMapViewWindow::readSearch(bool arrow)
{
    // The arrows fill blank main and sub-numbers with "0", so the neighbour lookup has numbers to
    // step from.
    if (arrow) {
        if (!lot->ReadRegion())
            return std::nullopt;
        if (yearRangeBad())
            return std::nullopt;
        if (xjuso3->text().isEmpty())
            xjuso3->setText(QStringLiteral("0"));
        if (xjuso4->text().isEmpty())
            xjuso4->setText(QStringLiteral("0"));
    } else {
        // A typed search needs a village and a main number; integer tables also refuse a main
        // number of "0".
        const bool refused = lot->VillageText().isEmpty() || xjuso3->text().isEmpty()
            || (k_.lotStorage == LotStorage::Integer && xjuso3->text() == QLatin1String("0"));
        if (refused) {
            dialogs().Message(kMsgAddressEnter);
            xjuso1->setFocus();
            return std::nullopt;
        }
        if (yearRangeBad())
            return std::nullopt;
        // A sub-number "0" means none in the text tables: the field shows what is searched.
        if (k_.lotStorage == LotStorage::Text && xjuso4->text() == QLatin1String("0"))
            xjuso4->clear();
    }
    // The digit tests (and, for zi, a blank sub-number taken as 0).
    const std::optional<TLotAddress> a = lot->ReadLot();
    if (!a)
        return std::nullopt;
    TMapSearch s;
    s.lot = *a;
    // Kind and years are read only for kinds with a year and only when their boxes are ticked;
    // unticked boxes leave the defaults of TMapSearch.
    if (k_.hasYear) {
        s.byKind = dhck->isChecked();
        if (s.byKind)
            s.kindCode = GetCkKindCode(xkind->currentText());
        s.byYears = extck->isChecked();
        if (s.byYears) {
            s.fromYear = fdate->text().toInt();
            s.toYear = rdate->text().toInt();
        }
    }
    return s;
}

void TMapViewWindow::suiButton18Click()
{
    if (const std::optional<TMapSearch> s = readSearch(false))
        runSearch(*s, true);
}

void TMapViewWindow::runSearch(const TMapSearch& s, bool allowShortcut)
{
    const TMapResultColumns cols = MapResultColumnsOf(k_);
    // remembered is the list's xbun when the list holds exactly one row, else 0, which never
    // allows the shortcut.
    int remembered = 0;
    if (xgrid->DataRowCount() == 1)
        remembered = xgrid->Cell(cols.xbun, 1).toInt();

    const std::vector<TMapResult> found = SearchMapSheets(module->TempQuery, k_, s);

    // The one sheet shown is found again: only its lot is selected (and marked).
    if (allowShortcut && remembered != 0 && found.size() == 1 && found.front().xbun == remembered) {
        FLastSearch = s;
        SelectSearchedLot();
        return;
    }

    ResetSearch();
    // FResultsReady stays false while rows are added, so openRow refuses rows until the list is
    // complete.
    FResultsReady = false;
    for (const TMapResult& r : found) {
        const int row = xgrid->AddRow(MapResultCells(k_, r));
        xgrid->SetRowColor(row, ResultRowColor());
        // Each added row becomes the current one, so the last row ends up selected unless a single
        // sheet opens.
        xgrid->SetRow(row);
    }
    FResultsReady = true;
    FLastSearch = s;
    // Counted before the one sheet opens: a sheet that cannot be shown stays listed.
    setResultCaption();

    // When the search finds a single sheet, it is opened at once.
    if (found.size() == 1) {
        xgrid->SetRow(1);
        xgridDblClick();
    }
    ImgView->ScaleCombo()->setFocus();
}

void TMapViewWindow::setResultCaption()
{
    resultPanel->setTitle(QStringLiteral("검색된 %1 (%2건)").arg(k_.title).arg(xgrid->DataRowCount()));
}

void TMapViewWindow::SuiArrowButton1Click() { arrow(true); }
void TMapViewWindow::SuiArrowButton2Click() { arrow(false); }

void TMapViewWindow::arrow(bool higher)
{
    const std::optional<TMapSearch> s = readSearch(true);
    if (!s)
        return;
    // The neighbour is looked up from the numbers as read. The fields then get the neighbour's
    // numbers and the typed search runs, which reads them again through readSearch(false), where a
    // text table's "0" sub-number is cleared. Nothing happens when there is no neighbour.
    const std::optional<TNeighbourLot> next = FindNeighbourLot(module->TempQuery, k_, *s, higher);
    if (!next)
        return;
    xjuso3->setText(next->juso1);
    xjuso4->setText(next->juso2);
    suiButton18Click();
}

// ---- reset ----------------------------------------------------------------------------------

void TMapViewWindow::ResetSearch()
{
    remark->clear();
    FResultsReady = false;
    xgrid->ClearRows();
    FResultRow = 1;
    // Forgetting FLastSearch keeps a later scale change from refilling an old search.
    FLastSearch.reset();
    ResetForm();
    setResultCaption();
}

void TMapViewWindow::ResetForm()
{
    // Pan mode and the viewer's own cursor come back, so a measurement in progress ends.
    ImgView->FPanMode = true;
    FShowingAttachment = false;
    FMeasuring = false;
    ImgView->viewport()->setCursor(ImgView->Config().Cursor);
    ImgView->ClearImage();
    suiProgressBar1->hide();
    suiProgressBar1->setValue(0);
    remark->clear();
    FLotsReady = false;
    zgrid->ClearRows();
    FLotRow = 1;
    if (ygrid) {
        FAttachmentsReady = false;
        ygrid->ClearRows();
        FAttachRow = 1;
    }
    FOpened = TOpenedSheet();
    // With both resolutions at 0, measuring is refused until a sheet is shown.
    FImageDpi = 0;
    FShownDpi = 0;
    // Only zi clears the measurement and sets extsel back to its first entry.
    if (k_.kind == TMapKind::Zi) {
        suiButton1Click();
        extsel->setCurrentIndex(0);
    }
    lotPanel->setTitle(QStringLiteral("등록된 지번 (0건)"));
    if (attachPanel)
        attachPanel->setTitle(QStringLiteral("등록된 첨부 서류 (0건)"));
}

// ---- opening a sheet ----------------------------------------------------------------------

void TMapViewWindow::xgridDblClick() { openRow(FResultRow); }

void TMapViewWindow::openRow(int row)
{
    // Rows below 1, rows with an empty first cell and a list that is still being filled are
    // ignored.
    if (row < 1 || xgrid->Cell(0, row).isEmpty() || !FResultsReady)
        return;
    const TMapResultColumns cols = MapResultColumnsOf(k_);
    const int xbun = xgrid->Cell(cols.xbun, row).toInt();
    const QString folder = xgrid->Cell(cols.path, row);
    const QString name = xgrid->Cell(cols.name, row);

    // The sheet shown before goes first: one whose place is refused or whose file cannot be
    // read leaves nothing of another sheet beside the row chosen.
    ResetForm();
    Query& q = module->TempQuery;
    // The sheet's remark is added only when its row is found; the query is closed either way.
    if (OpenMapSheet(q, k_, xbun))
        remark->appendPlainText(ReadMapSheetRow(q, k_).remark);
    q.Close();

    {
        ProgressScope progress(suiProgressBar1);
        const QString file = MapStoredFile(FSaveDir, folder, name);
        ImgView->LoadImage(file, TWaitRule::Always, kKeepZoomItem);
        // Progress reaches 30 after the image, then up to 90 over the lots, then 100; with 4 lots
        // it goes 45, 60, 75, 90. With no lots the loop does not run, so nothing divides by zero.
        suiProgressBar1->setValue(30);

        FImageDpi = GetImageDpi(file, ImgView->ImageSize().width());
        FShownDpi = FImageDpi;
        // The scale text comes from the list cell. The lots read here are the ones FindSearchedLot
        // and the lot list use.
        FOpened = TOpenedSheet{row, xbun, folder, name, xgrid->Cell(cols.scale, row), ReadMapLots(q, k_, xbun)};

        FLotsReady = false;
        const std::vector<TMapLot>& lots = FOpened.lots;
        const int n = int(lots.size());
        for (int i = 0; i < n; ++i) {
            const int r = zgrid->AddRow(MapLotCells(lots[size_t(i)]));
            zgrid->SetRowColor(r, ListedRowColor());
            suiProgressBar1->setValue(30 + (i + 1) * 60 / n);
        }
        FLotsReady = true;

        if (ygrid) {
            FAttachmentsReady = false;
            for (const TMapAttachment& a : ReadMapAttachments(q, k_, xbun)) {
                const int r = ygrid->AddRow({MapAttachmentKindText(a.kind), a.name});
                ygrid->SetRowColor(r, ListedRowColor());
            }
            FAttachmentsReady = true;
        }
        suiProgressBar1->setValue(100);

        const int hit = FindSearchedLot(k_, lots, searchedLot(), TLotMatch::Last);
        // Grid rows start at 1, so lot index i is row i + 1. With no hit the first row is selected
        // and nothing is marked.
        zgrid->SetRow(hit >= 0 ? hit + 1 : 1);
        if (hit >= 0 && marked->isChecked())
            burnSelectedLotMarker();
        lotPanel->setTitle(QStringLiteral("등록된 지번 (%1건)").arg(n));
        if (attachPanel)
            attachPanel->setTitle(QStringLiteral("등록된 첨부 서류 (%1건)").arg(ygrid->DataRowCount()));
    }
    ImgView->ScaleCombo()->setFocus();
}

TLotAddress TMapViewWindow::searchedLot() const
{
    TLotAddress searched;
    // The searched lot is rebuilt from the fields as they are now, not from FLastSearch.
    searched.RegionCode = GetRidongCode(lot->TownText(), lot->VillageText());
    searched.San = san->isChecked() ? 1 : 0;
    searched.Juso1 = xjuso3->text();
    searched.Juso2 = xjuso4->text();
    return searched;
}

void TMapViewWindow::SelectSearchedLot()
{
    // This takes the first match, because it only moves the selection within the sheet already
    // open.
    const int hit = FindSearchedLot(k_, FOpened.lots, searchedLot(), TLotMatch::First);
    if (hit < 0)
        return;
    zgrid->SetRow(hit + 1);
    if (marked->isChecked())
        burnSelectedLotMarker();
}

QString TMapViewWindow::SelectedLotLabel() const
{
    const int r = FLotRow;
    TLotLabel label;
    label.town = zgrid->Cell(0, r);
    label.village = zgrid->Cell(1, r);
    // Column 2 holds the 산 text; the lot counts as forest when that text equals SanText(1).
    label.forest = zgrid->Cell(2, r) == TLotEntry::SanText(1);
    label.juso1 = zgrid->Cell(3, r);
    label.juso2 = zgrid->Cell(4, r);
    label.zimokName = zgrid->Cell(5, r);
    return LotLabelText(label);
}

void TMapViewWindow::burnSelectedLotMarker()
{
    // Columns 6 and 7 are xv and yv, the image point of the marker.
    BurnStoredLotMarker(ImgView, zgrid->Cell(6, FLotRow).toInt(), zgrid->Cell(7, FLotRow).toInt(), SelectedLotLabel());
}

// ---- lot and attachment lists ------------------------------------------------------------

void TMapViewWindow::zgridClick()
{
    const int row = FLotRow;
    // An empty 목 cell marks a row without a lot.
    if (zgrid->Cell(5, row).isEmpty() || !FLotsReady)
        return;
    if (FShowingAttachment) {
        // Back to the front image of the sheet that is open, with the clicked lot selected.
        openRow(FOpened.row);
        zgrid->SetRow(row);
    }
    ImgView->CenterOnImagePoint(zgrid->Cell(6, row).toInt(), zgrid->Cell(7, row).toInt());
}

void TMapViewWindow::ygridClick()
{
    // This needs an attachment list, a filled row, a finished list and an open sheet.
    if (!ygrid || ygrid->Cell(0, FAttachRow).isEmpty() || !FAttachmentsReady || FOpened.row < 0)
        return;
    const QString kindText = ygrid->Cell(0, FAttachRow);
    // The kind text of kind 0 keeps the zoom item; other kinds load at main's card scale, or at 5
    // when there is no main.
    const bool back = kindText == MapAttachmentKindText(0);
    // The front is not shown after this, even when the attachment cannot be: a lot click
    // brings it back.
    FShowingAttachment = true;
    QString file;
    try {
        file = MapStoredFile(FSaveDir, FOpened.folder, ygrid->Cell(1, FAttachRow));
        ProgressScope progress(suiProgressBar1);
        ImgView->LoadImage(file, TWaitRule::Always, back ? kKeepZoomItem : (main ? main->FCardScale : 5));
        suiProgressBar1->setValue(100);
    } catch (...) {
        // Nothing of the picture shown before stays beside the attachment chosen.
        ImgView->ClearImage();
        // With no image, a resolution of 0 refuses measuring; the error is passed on to the
        // caller.
        FShownDpi = 0;
        throw;
    }
    // Measuring on the attachment takes its own resolution; FImageDpi stays the front's.
    FShownDpi = GetImageDpi(file, ImgView->ImageSize().width());
}

} // namespace rz
