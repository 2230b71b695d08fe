/*
 * Builds the card view window: a print panel, export buttons and an image viewer with its tool
 * strip, laid out around the search part inherited from TCardSearchWindow. A TViewerOutput made
 * from a host description does the capture, Word, printer-change and certified-print work, and
 * reads the current row through FShownRow. Opening a result row, by double click or by a search
 * with a single hit, loads that face at its zoom and records the row in FShownRow. Clearing the
 * results or losing a face sets FShownRow back to -1. The print button walks the plan's rows and
 * moves the grid selection as it goes, then shows the face the selection ended on or empties the
 * view.
 */
#include "sheets/card_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/settings.h"
#include "common/lotentry.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"
#include "viewer/printer.h"
#include "viewer/viewerout.h"

namespace rz {

// Set to the window by its constructor; the base class is also given its address.
QWidget* card_view = nullptr;

Tcard_view::Tcard_view(QWidget* parent) : TCardSearchWindow(Kind::View, &card_view, parent)
{
    card_view = this;
    setObjectName(QStringLiteral("card_view"));
    setWindowTitle(QStringLiteral("토지대장 조회"));
    helpTopic = QStringLiteral("3_7_h.htm");

    // ---- print panel and export buttons ----
    suiButton13 = MakeCardButton(this, "suiButton13", QStringLiteral("출력"), QStringLiteral("프린터 출력"));
    CheckBox1 = new QCheckBox(QStringLiteral("수정출력"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("수정된 이미지 출력"));
    oneck = new QCheckBox(QStringLiteral("낱장 출력"), this);
    oneck->setObjectName(QStringLiteral("oneck"));
    oneck->setToolTip(QStringLiteral("낱장으로 출력"));
    suiButton15 = MakeCardButton(this, "suiButton15", QStringLiteral("프린터변경"), QStringLiteral("기본 프린터 변경"));
    QGroupBox* printPanel = ButtonPanel(this, QString(), {suiButton13, CheckBox1, oneck, suiButton15});
    suiButton7 = MakeCardButton(this, "suiButton7", QStringLiteral("캡쳐 출력"), QStringLiteral("화면 캡쳐 출력"));
    suiButton11 = MakeCardButton(this, "suiButton11", QStringLiteral("Word"), QStringLiteral("MicroSoft Word로 보내기"));
    suiButton12 = MakeCardButton(this, "suiButton12", QStringLiteral("캡쳐 저장"), QStringLiteral("화면 캡쳐 저장"));
    suiButton10 = MakeCardButton(this, "suiButton10", QStringLiteral("캡쳐 Word"),
                                 QStringLiteral("화면 캡쳐 MicroSoft Word로 보내기"));
    suiButton1 = MakeCardButton(this, "suiButton1", QStringLiteral("닫기"));
    QGroupBox* exportPanel = ButtonPanel(this, QString(), {suiButton7, suiButton11, suiButton12, suiButton10, suiButton1});

    // ---- viewer panel "이미지 뷰어" with its tool strip ----
    auto* viewerPanel = new QGroupBox(QStringLiteral("이미지 뷰어"), this);
    viewerPanel->setObjectName(QStringLiteral("suiPanel1"));
    auto* vl = new QVBoxLayout(viewerPanel);
    auto* strip = new QWidget(viewerPanel);
    auto* sl = new QHBoxLayout(strip);
    sl->setContentsMargins(0, 0, 0, 0);
    Panel2 = MakeCardButton(strip, "Panel2", QStringLiteral("비율저장"));
    Panel2->setFlat(true);
    sl->addWidget(Panel2);
    // ImageInterpolate may give no widget, so it is renamed and placed only when present.
    sl->addWidget(ImgView->ScaleCombo());
    if (ImgView->ImageInterpolate()) {
        ImgView->ImageInterpolate()->setText(QStringLiteral("화면보정"));
        sl->addWidget(ImgView->ImageInterpolate());
    }
    suiButton6 = MakeCardButton(strip, "suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"));
    suiButton3 = MakeCardButton(strip, "suiButton3", QStringLiteral("환경"), QStringLiteral("돋보기 환경"));
    suiButton17 = MakeCardButton(strip, "suiButton17", QStringLiteral("마커"), QStringLiteral("마커 활성화"));
    suiButton2 = MakeCardButton(strip, "suiButton2", QStringLiteral("적용"), QStringLiteral("활성화 된 기능 적용"));
    suiButton5 = MakeCardButton(strip, "suiButton5", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"));
    suiButton4 = MakeCardButton(strip, "suiButton4", QStringLiteral("흑/백"), QStringLiteral("흑/백 (그레이스케일) 이미지로 변환"));
    auto* rot90 = MakeCardButton(strip, "suiButton8", QStringLiteral("90˚"), QStringLiteral("90도 회전"));
    auto* rot180 = MakeCardButton(strip, "suiButton9", QStringLiteral("180˚"), QStringLiteral("180도 회전"));
    // The tools take a second row beneath the zoom box, so that the window keeps every button
    // on a 1366-pixel screen.
    for (QPushButton* b : {suiButton6, suiButton3, suiButton17})
        sl->addWidget(b);
    // The stretch keeps the first row's buttons at the left, as the second row's stretch does for
    // the tools.
    sl->addStretch(1);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {suiButton2, suiButton5, suiButton4, rot90, rot180})
        tools->addWidget(b);
    if (ImgView->BrightPanel())
        tools->addWidget(ImgView->BrightPanel());
    tools->addStretch(1);
    vl->addWidget(strip);
    vl->addLayout(tools);
    vl->addWidget(ImgView, 1);
    // PnlMagn may give no panel; when it does, the panel is re-parented onto the view.
    if (QGroupBox* magn = ImgView->PnlMagn()) {
        // Floating over the top left of the view, hidden at start.
        magn->setParent(ImgView);
        magn->setTitle(QStringLiteral("돋보기 조절"));
        magn->move(4, 4);
        magn->adjustSize();
        magn->hide();
    }
    ImgView->SetCheckBox1(CheckBox1);

    LayOut({printPanel, exportPanel}, viewerPanel);
    resize(1280, 900);

    // ---- output block ----
    TViewerOutputHost host = DefaultOutputHost(TOutputWindow::CardView);
    host.Form = this;
    host.Viewer = ImgView;
    host.CheckBox1 = CheckBox1;
    host.List = ygrid;
    // The output block works on the row whose face is shown, not on the selected row, so a
    // selection moved without opening a face does not change what captures and prints use.
    host.CurrentRow = [this] { return FShownRow; };
    // The buttons are handed over by object name, and Bind is called only after the host holds
    // them all.
    host.Buttons = {{"suiButton12", suiButton12}, {"suiButton7", suiButton7},
                    {"suiButton10", suiButton10}, {"suiButton11", suiButton11},
                    {"suiButton15", suiButton15}, {"suiButton13", suiButton13}};
    output_ = std::make_unique<TViewerOutput>(host);
    output_->Bind();

    // ---- events ----
    OnClick(suiButton13, [this] { suiButton13Click(); });
    OnClick(Panel2, [this] { Panel2Click(); });
    OnClick(suiButton1, [this] { suiButton1Click(); });
    OnClick(suiButton6, [this] { ImgView->ShowMagnifier(); });
    OnClick(suiButton3, [this] { ImgView->ToggleMagnifierPanel(); });
    OnClick(suiButton17, [this] { ImgView->AddNameMarker(FMarkerFile); });
    OnClick(suiButton2, [this] { ImgView->FlattenLayers(); });
    OnClick(suiButton5, [this] { ImgView->CancelTool(); });
    OnClick(suiButton4, [this] { ImgView->ConvertToBlackWhite(); });
    OnClick(rot90, [this] { ImgView->Rotate90Click(); });
    OnClick(rot180, [this] { ImgView->Rotate180Click(); });
    // Connected only when the viewer's popup menu has this action; it runs the capture print
    // through Guard.
    if (QAction* marker = ImgView->PopupAction(QStringLiteral("마커 실행")))
        connect(marker, &QAction::triggered, this, [this] { Guard([this] { output_->CapturePrintClick(); }); });
    // Rows 1 to RowCount-2 are results, so a RowCount of 2 or less means there is no result to
    // reopen and the image is cleared; otherwise the selected row is opened again.
    ImgView->FOnReopen = [this] {
        if (ygrid->RowCount() <= 2)
            ImgView->ClearImage();
        else
            ygridDblClick();
    };
    ygrid->onDblClick = [this] { Guard([this] { ygridDblClick(); }); };
    // Gives the F1 to F3 keys handled in TCardWindow::FormKeyDown to this window's lot entry.
    KeyLot = lot;

    // Runs last, because FormCreate writes into output_, which exists only from the lines above.
    Guard([this] { FormCreate(); });
}

Tcard_view::~Tcard_view() = default;

void Tcard_view::FormCreate()
{
    // With no main state the ini path is empty and the zoom falls back to item 5.
    const IniFile ini(main ? main->FIniPath : QString());
    FSaveDir = ReadSaveDir(ini, kKindCard);
    FVScale = ReadVscale(ini, main ? main->FCardScale : 5);
    FMarkerFile = ReadMarkerCardView(ini, main ? main->FAppDir : QString());
    // The output block keeps its own copy of the save folder, so it is updated here after reading.
    output_->Host().SaveDir = FSaveDir;
    ClearResults();
    // A width of 0 hides column 5 of the results.
    ygrid->SetColWidth(5, 0);
    lot->FillTowns();
}

void Tcard_view::FormShow()
{
    // With no main state the output buttons follow the ulUser level.
    output_->ApplyUserLevel(main ? main->FUserLevel : ulUser);
    lot->SelectTown();
    xjuso1->setFocus();
}

void Tcard_view::ClearResults()
{
    TCardSearchWindow::ClearResults();
    // Row numbers from the old results no longer name a face, so none counts as shown.
    FShownRow = -1;
}

void Tcard_view::FaceLost()
{
    FShownRow = -1;
}

void Tcard_view::AfterSearch(int count)
{
    // A single hit is opened at once; row 1 is the first result row.
    if (count == 1) {
        ygrid->SetRow(1);
        ygridDblClick();
    }
}

// ---- opening a face ----------------------------------------------------------------------------

void Tcard_view::ygridDblClick()
{
    // Nothing opens for a row with an empty first cell or before the results are ready.
    if (ygrid->Cell(0, FGridRow).isEmpty() || !FResultsReady)
        return;
    const QString name2 = ygrid->Cell(1, FGridRow);
    // A card uses the zoom item saved by 비율저장 (FVScale); every other classification opens at item
    // 4.
    const int zoom = name2 == kGubun2Card ? FVScale : 4;
    LoadFace(FGridRow, zoom);
    FShownRow = FGridRow;
    // A book face is scrolled to the middle of its width at the top edge.
    if (name2 == kGubun2Book)
        ImgView->CenterOnImagePoint(ImgView->ImageSize().width() / 2, 1);
    ImgView->ResetBright();
}

// ---- 출력 ---------------------------------------------------------------------------------------

void Tcard_view::suiButton13Click()
{
    // With no face shown nothing is printed.
    if (ImgView->IsEmpty())
        return;
    const TCertSettings settings = output_->ReadCertSettings();

    std::vector<TCardPrintRow> rows;
    // Each result row r becomes entry r-1 of rows; with RowCount 5 that is rows 1, 2 and 3 as
    // entries 0, 1 and 2.
    for (int r = 1; r <= ygrid->RowCount() - 2; ++r) {
        TCardPrintRow p;
        p.name1 = ygrid->Cell(0, r);
        p.name2 = ygrid->Cell(1, r);
        p.name3 = ygrid->Cell(2, r);
        p.faceText = ygrid->Cell(3, r);
        // A row with no face keeps the default code, numbers and gubun in its print row.
        if (const TCardFace* f = FaceAt(r)) {
            p.xcode = f->xcode;
            p.juso1 = f->juso1;
            p.juso2 = f->juso2;
            p.juso3 = f->juso3;
            p.gubun = f->gubun;
        }
        rows.push_back(p);
    }
    // Turns the grid row into an index into rows: row 1 becomes 0.
    const int selected = FGridRow - 1;
    bool bundle = false;
    // The bundle question is asked only when CardOffersBundle allows it, and the answer goes into
    // the plan.
    if (CardOffersBundle(rows, selected, oneck->isChecked()))
        bundle = dialogs().Question(QStringLiteral("선택한 공유지연명부를 한 묶음 출력하겠습니까?"));
    const TCardPrintPlan plan = CardPrintPlanFor(rows, selected, oneck->isChecked(), bundle);
    if (plan.rows.empty())
        return;

    // A plan that prints plain from the first face turns 수정출력 off before anything is printed.
    if (plan.plainFromFirst && CheckBox1->isChecked())
        CheckBox1->setChecked(false);
    // Whether the face the selection ends on could be read for the print.
    bool lastRead = true;
    try {
        // The print object lives for the whole loop and is told how many rows there are.
        const TViewerOutput::TRowsPrint print(*output_, int(plan.rows.size()));
        for (size_t i = 0; i < plan.rows.size(); ++i) {
            // Plan entries are indexes into rows, so adding 1 gives the grid row back: entry 0 is
            // row 1.
            const int row = plan.rows[i] + 1;
            // Only the first printed face may carry the edited view; 수정출력 is turned off from the
            // second face on.
            if (i > 0 && CheckBox1->isChecked())
                CheckBox1->setChecked(false);
            // The selection follows each printed row, so FGridRow can differ from FShownRow once
            // the loop ends.
            if (row != FGridRow) {
                ygrid->SetRow(row);
                FGridRow = row;
            }
            // Only the last row's result is kept, since only the face the selection ends on is
            // shown afterwards.
            lastRead = output_->PrintCertifiedCopy(row, settings);
        }
    } catch (...) {
        // A print an error ended leaves nothing shown beside a selection it moved.
        if (FGridRow != FShownRow)
            ShowSelectedFace(false);
        // Thrown again after the view is set right, so that the surrounding Guard still reports
        // the error.
        throw;
    }
    // The view shows the face the selection ended on, or none when that face could not be
    // read, so that the captures and the next print never take the face shown before for it.
    if (FGridRow != FShownRow)
        ShowSelectedFace(lastRead);
}

void Tcard_view::ShowSelectedFace(bool readable)
{
    if (readable) {
        ygridDblClick();
        return;
    }
    ImgView->ClearImage();
    // Sets FShownRow to -1, so the output block has no row to take the emptied view for.
    FaceLost();
}

// ---- 비율저장 -----------------------------------------------------------------------------------

void Tcard_view::Panel2Click()
{
    // Only an item of the zoom list is stored: a zoom typed by hand has no item, and an index
    // outside the list would leave the next opening without a zoom.
    const int item = ImgView->ZoomItem();
    // A ZoomItem of -1, for a zoom typed by hand, is caught by the first test.
    if (item < 0 || item >= ImgView->ScaleCombo()->count()) {
        dialogs().Message(QStringLiteral("뷰어의 비율 목록에서 비율을 선택하십시오!"));
        ImgView->ScaleCombo()->setFocus();
        return;
    }
    IniFile ini(main ? main->FIniPath : QString());
    // The item index is saved as text; FormCreate reads it into FVScale, so it takes effect only
    // when the window is opened again.
    ini.WriteString(kKindCard, QStringLiteral("vscale"), QString::number(item));
    dialogs().Message(QStringLiteral("뷰어의 기본 비율이 설정되었습니다. 현재의 창을 다시 시작하십시오."));
}

void Tcard_view::suiButton1Click()
{
    close();
}

// F5, F6 and F9 are handled here; every other key, such as F1 to F3, F7, F8 and F12, goes to the
// base window.
bool Tcard_view::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F5:
        ImgView->ShowMagnifier();     // the 돋보기 button
        return true;
    case Qt::Key_F6:
        ImgView->CancelTool();        // the 취소 button
        return true;
    case Qt::Key_F9:
        suiButton13Click();           // 출력
        return true;
    default:
        return TCardSearchWindow::FormKeyDown(key);
    }
}

} // namespace rz
