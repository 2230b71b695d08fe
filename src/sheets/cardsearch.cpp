/*
 * Runs the lot search shared by the card modification and view windows. The constructor builds the
 * search panel, the result grid and the viewer, and picks texts, grid columns and viewer kind by
 * Kind. A search checks the fields, empties the last results and reads the whole query into FFaces
 * and the grid. It then hands over through the virtual BeforeSearch, AfterSearch, ResultCells and
 * FaceLost hooks. The arrow buttons look up the neighbouring lot, write it into the number fields
 * and run the same search. FFaces, FGridRow and FResultsReady are shared with the derived windows,
 * and grid row r always mirrors FFaces[r - 1].
 */
#include "sheets/cardsearch.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "core/imagestore.h"
#include "core/module.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// Hourglass cursor for the life of the object.
struct WaitCursor {
    // Nothing here counts the calls, so each instance must restore exactly the one override it
    // pushed.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TCardSearchWindow::TCardSearchWindow(Kind kind, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), kind_(kind)
{
    // The view window shows land registers with six columns; the select window adds a seventh,
    // hidden xbun column.
    const bool view = kind == Kind::View;

    searchPanel_ = new QGroupBox(QStringLiteral("지번 검색"), this);
    auto* g = new QGridLayout(searchPanel_);
    // The entry owns the town and village combos and the number fields; the pointers are copied
    // out so handlers can reach them directly.
    lot = NewCardLotEntry(searchPanel_, kMsgAddressSelect);
    xjuso1 = lot->xjuso1;
    xjuso2 = lot->xjuso2;
    xjuso3 = lot->xjuso3;
    xjuso4 = lot->xjuso4;
    SuiArrowButton1 = new QToolButton(searchPanel_);
    SuiArrowButton1->setObjectName(QStringLiteral("SuiArrowButton1"));
    SuiArrowButton1->setArrowType(Qt::UpArrow);
    SuiArrowButton1->setToolTip(view ? QStringLiteral("전 부번") : QStringLiteral("전 지번 빠른 검색"));
    SuiArrowButton2 = new QToolButton(searchPanel_);
    SuiArrowButton2->setObjectName(QStringLiteral("SuiArrowButton2"));
    SuiArrowButton2->setArrowType(Qt::DownArrow);
    SuiArrowButton2->setToolTip(view ? QStringLiteral("후 부번") : QStringLiteral("후 지번 빠른 검색"));
    xjuso5 = new QLineEdit(searchPanel_);
    xjuso5->setObjectName(QStringLiteral("xjuso5"));
    xjuso5->setToolTip(QStringLiteral("최대 한글 40자리"));
    // Limits the building prefix to 80 bytes in CP949, which is 40 two-byte Hangul characters, as
    // the tooltip says.
    LimitCp949Bytes(xjuso5, 80);
    suiButton18 = MakeCardButton(searchPanel_, "suiButton18", QStringLiteral("검색"));

    g->addWidget(new QLabel(QStringLiteral("지역 :"), searchPanel_), 0, 0);
    g->addWidget(xjuso1, 0, 1);
    g->addWidget(xjuso2, 0, 2, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("지번 :"), searchPanel_), 1, 0);
    g->addWidget(xjuso3, 1, 1);
    g->addWidget(xjuso4, 1, 2);
    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(SuiArrowButton1);
    arrows->addWidget(SuiArrowButton2);
    g->addLayout(arrows, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("건물 :"), searchPanel_), 2, 0);
    g->addWidget(xjuso5, 2, 1, 1, 2);
    g->addWidget(suiButton18, 2, 3);

    resultPanel = new QGroupBox(view ? QStringLiteral("검색된 토지대장") : QStringLiteral("검색된 서류"), this);
    auto* rl = new QVBoxLayout(resultPanel);
    ygrid = new StringGrid(resultPanel);
    ygrid->setObjectName(QStringLiteral("ygrid"));
    ygrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (view) {
        ygrid->SetColCount(6);
        ygrid->SetHeaders({QStringLiteral("구분1"), QStringLiteral("구분2"), QStringLiteral("구분3"),
                           QStringLiteral("면"), QStringLiteral("집합건물명"), QStringLiteral("파일경로")});
    } else {
        ygrid->SetColCount(7);
        ygrid->SetHeaders({QStringLiteral("구분1"), QStringLiteral("구분2"), QStringLiteral("구분3"),
                           QStringLiteral("면"), QStringLiteral("집합건물명"), QStringLiteral("path"),
                           QStringLiteral("xbun")});
        ygrid->SetColWidth(6, 0);
    }
    // Column 4 (building name) stays hidden until a search with a building prefix widens it, and
    // column 5 holds the stored path that LoadFace reads, so it is never shown.
    const int widths[6] = {60, 39, 106, 35, 0, 0};
    for (int c = 0; c < 6; ++c)
        ygrid->SetColWidth(c, widths[c]);
    // Starts from an empty grid so that row numbering matches FFaces from the first search.
    ygrid->ClearRows();
    rl->addWidget(ygrid);

    ImgView = new TDocumentViewer(view ? TViewerKind::CardView : TViewerKind::CardSelect, this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    KeyViewer = ImgView;

    OnClick(suiButton18, [this] { suiButton18Click(); });
    OnClick(SuiArrowButton1, [this] { SuiArrowButton1Click(); });
    OnClick(SuiArrowButton2, [this] { SuiArrowButton2Click(); });
    // After the lot entry's last field, focus goes to the 검색 button, so Enter can run the search
    // from the keyboard.
    lot->nextField = suiButton18;
    MakeEnterMovesOn(xjuso5, suiButton18);
    // Only records the row; loading the face of that row is left to the derived windows.
    ygrid->onSelectCell = [this](int c, int r, bool& ok) { ygridSelectCell(c, r, ok); };
}

void TCardSearchWindow::LayOut(const QList<QWidget*>& below, QWidget* viewerPanel)
{
    auto* left = new QVBoxLayout;
    left->addWidget(searchPanel_);
    left->addWidget(resultPanel, 1);
    for (QWidget* w : below)
        left->addWidget(w);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 2);
    top->addWidget(viewerPanel, 5);
}

const TCardFace* TCardSearchWindow::FaceAt(int row) const
{
    // Row 0 is the header, and rows past the last face (the trailing empty row) have no face; with
    // three faces, rows 1 to 3 map to FFaces[0] to FFaces[2].
    if (row < 1 || row > int(FFaces.size()))
        return nullptr;
    return &FFaces[row - 1];
}

Query& TCardSearchWindow::SearchQuery() const
{
    // The two kinds use separate queries, so a view search never disturbs the modification
    // window's open result set.
    return kind_ == Kind::View ? module->TempQuery2 : module->TempQuery;
}

void TCardSearchWindow::FocusSearchField(int field)
{
    switch (static_cast<TCardField>(field)) {
    case TCardField::MainNumber: FocusAndSelect(xjuso3); break;
    case TCardField::SubNumber: FocusAndSelect(xjuso4); break;
    // Any field value other than the two numbers, including the town and village, puts the cursor
    // back on the first address combo.
    default: xjuso1->setFocus(); break;
    }
}

void TCardSearchWindow::ClearResults()
{
    // Marked not ready before the grid is emptied, so selection changes during the clear cannot
    // load a face.
    ImgView->FPanMode = true;
    FResultsReady = false;
    ImgView->ClearImage();
    ygrid->ClearRows();
    FFaces.clear();
    // Row 1 is the first data row, so the selection is back at the top even when no rows follow.
    FGridRow = 1;
}

QStringList TCardSearchWindow::ResultCells(const TCardFace& f) const
{
    QStringList cells{GetGubunName(f.gubun, 1), GetGubunName(f.gubun, 2), GetGubunName(f.gubun, 3),
                      f.frck == 0 ? kFaceFront : kFaceBack, f.juso3, f.path + f.name};
    if (kind_ == Kind::Select)
        cells << QString::number(f.xbun);
    return cells;
}

void TCardSearchWindow::LoadFace(int row, int zoomItem)
{
    try {
        // The row's file is resolved under FSaveDir, so a row keeps working only while that save
        // folder stays the same.
        ImgView->LoadImage(StoredFilePath(FSaveDir, ygrid->Cell(5, row)), TWaitRule::Never, zoomItem);
    } catch (...) {
        ImgView->ClearImage();
        FaceLost();
        // The error still reaches the caller after the view has been emptied and the derived
        // window has reacted.
        throw;
    }
}

void TCardSearchWindow::ygridSelectCell(int, int row, bool&)
{
    FGridRow = row;
}

void TCardSearchWindow::suiButton18Click()
{
    // A sub-number of "0" with a village and a main number given is cleared, so the check and the
    // query run with an empty sub-number.
    if (xjuso4->text() == QLatin1String("0") && !xjuso2->currentText().isEmpty() && !xjuso3->text().isEmpty())
        xjuso4->clear();
    // The final true asks for the search variant of the check, whereas Arrow passes false.
    const TCardCheck check = CheckCardSearch(lot->VillageText(), xjuso3->text(), xjuso4->text(), true);
    if (!check.Ok()) {
        dialogs().Message(check.message);
        FocusSearchField(static_cast<int>(check.focus));
        return;
    }

    // Only the view window shows the hourglass; the pointer stays empty for the select window.
    std::unique_ptr<WaitCursor> wait;
    if (kind_ == Kind::View)
        wait = std::make_unique<WaitCursor>();
    ClearResults();
    const QString prefix = xjuso5->text();
    // With a building prefix the building-name column is shown 200 wide; without one it stays
    // hidden.
    ygrid->SetColWidth(4, prefix.isEmpty() ? 0 : 200);
    BeforeSearch();

    Query& q = SearchQuery();
    OpenCardSearch(q, GetRidongCode(lot->TownText(), lot->VillageText()), xjuso3->text(),
                   xjuso4->text(), prefix);
    std::vector<TCardFace> faces;
    // All rows are read from the query before the grid is touched, so the query is free again when
    // the hooks run.
    for (q.First(); !q.Eof(); q.Next())
        faces.push_back(ReadCardFace(q));
    for (const TCardFace& f : faces) {
        FFaces.push_back(f);
        const int row = ygrid->AddRow(ResultCells(f));
        ygrid->SetRow(row);   // selected in turn; the grid is not ready, so nothing loads
    }
    // Colours only the data rows: RowCount counts the header and the trailing empty row as well.
    for (int r = 1; r <= ygrid->RowCount() - 2; ++r)
        ygrid->SetRowColor(r, ResultRowColor());
    FResultsReady = true;
    const int count = int(faces.size());
    AfterSearch(count);   // the view window opens a single hit at once
    // The normal cursor comes back before the title is set and focus moves, even though
    // AfterSearch may already have loaded a face.
    wait.reset();
    resultPanel->setTitle(QStringLiteral("검색된 토지대장 (%1건)").arg(count));
    ImgView->ScaleCombo()->setFocus();
}

void TCardSearchWindow::SuiArrowButton1Click()
{
    Arrow(true);
}

void TCardSearchWindow::SuiArrowButton2Click()
{
    Arrow(false);
}

void TCardSearchWindow::Arrow(bool up)
{
    if (lot->VillageText().isEmpty()) {
        dialogs().Message(kMsgAddressSelect);
        xjuso1->setFocus();
        return;
    }
    // Empty numbers are taken as "0", so pressing an arrow with no lot typed in starts from lot
    // 0-0 of the village.
    if (xjuso3->text().isEmpty())
        xjuso3->setText(QStringLiteral("0"));
    if (xjuso4->text().isEmpty())
        xjuso4->setText(QStringLiteral("0"));
    // Unlike the search, a "0" sub-number is kept here, because it is the starting point for the
    // neighbour lookup.
    const TCardCheck check = CheckCardSearch(lot->VillageText(), xjuso3->text(), xjuso4->text(), false);
    if (!check.Ok()) {
        dialogs().Message(check.message);
        FocusSearchField(static_cast<int>(check.focus));
        return;
    }

    QString j1, j2;
    bool found = false;
    {
        std::unique_ptr<WaitCursor> wait;
        if (kind_ == Kind::View)
            wait = std::make_unique<WaitCursor>();
        const QString xcode = GetRidongCode(lot->TownText(), lot->VillageText());
        // The view and select windows search neighbours in different tables; on success j1 and j2
        // receive the found main and sub-number.
        found = kind_ == Kind::View
            ? FindViewNeighbour(SearchQuery(), up, xcode, xjuso3->text(), xjuso4->text(), xjuso5->text(), j1, j2)
            : FindSelectNeighbour(SearchQuery(), up, xcode, xjuso3->text(), xjuso4->text(), xjuso5->text(), j1, j2);
    }
    // When no neighbour exists in that direction, the fields and the results stay as they were.
    if (!found)
        return;
    xjuso3->setText(j1);
    xjuso4->setText(j2);
    // Runs a full search for the found lot; its own wait cursor starts after this block's cursor
    // has been released.
    suiButton18Click();
}

} // namespace rz
