#include "sheets/card_select.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/module.h"
#include "core/imagestore.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"

namespace rz {

QWidget* card_select = nullptr;

namespace {

const QString kNoRestoreDir = QStringLiteral("복구할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오.");

} // namespace

Tcard_select::Tcard_select(QWidget* parent)
    : TCardSearchWindow(Kind::Select, &card_select, parent)
{
    card_select = this;
    setObjectName(QStringLiteral("card_select"));
    setWindowTitle(QStringLiteral("토지대장 수정"));
    helpTopic = QStringLiteral("3_6_h.htm");

    edit = new TCardEntryPanel(QStringLiteral("선택한 서류 수정"),
                               {"rejuso1", "rejuso2", "rejuso3", "rejuso4", "rejuso5", "rejuso6", "rejuso7",
                                "rejuso8", QStringLiteral("최대 한글 20자리"),
                                QStringLiteral("수정할 항목을 입력하십시오!")},
                               this);
    relot = edit->lot;
    rejuso1 = edit->town;
    rejuso2 = edit->village;
    rejuso3 = edit->level1;
    rejuso4 = edit->level2;
    rejuso5 = edit->level3;
    rejuso6 = edit->mainNo;
    rejuso7 = edit->subNo;
    rejuso8 = edit->building;
    FRckFront = edit->front;
    FRckBack = edit->back;
    KeyLot = relot;   // the number keys act on the edit side

    suiButton2 = MakeCardButton(this, "suiButton2", QStringLiteral("수정"));
    suiButton26 = MakeCardButton(this, "suiButton26", QStringLiteral("복구"), QStringLiteral("입력 폴더로 복구"));
    suiButton1 = MakeCardButton(this, "suiButton1", QStringLiteral("닫기"));
    QGroupBox* actions = ButtonPanel(this, QStringLiteral("실행"), {suiButton2, suiButton26, suiButton1});
    LayOut({edit, actions}, BuildRegisterViewerPanel(ImgView, this));
    resize(1280, 860);

    MakeEnterMovesOn(rejuso8, nullptr, [this] { (FRckIndex() == 0 ? FRckFront : FRckBack)->setFocus(); });
    OnClick(suiButton2, [this] { suiButton2Click(); });
    OnClick(suiButton26, [this] { suiButton26Click(); });
    OnClick(suiButton1, [this] { suiButton1Click(); });
    ygrid->onClick = [this] { Guard([this] { ygridClick(); }); };

    Guard([this] { FormCreate(); });
}

int Tcard_select::FRckIndex() const
{
    return edit->FaceIndex();
}

void Tcard_select::SetFRckIndex(int index)
{
    edit->SetFaceIndex(index);
}

void Tcard_select::FormCreate()
{
    const IniFile ini(main ? main->FIniPath : QString());
    FReDir = ReadReDir(ini, kKindCard);
    FSaveDir = ReadSaveDir(ini, kKindCard);
    if (!DirExists(FReDir)) {
        dialogs().Message(kNoRestoreDir);
        FReDir = QStringLiteral("C:\\");
    }
    ygrid->SetColWidth(5, 0);
    ygrid->SetColWidth(6, 0);
    ClearResults();
    const QStringList towns = lot->LoadTowns();
    lot->SetTowns(towns);
    relot->SetTowns(towns);
    edit->FillLevel1();
}

void Tcard_select::FormShow()
{
    lot->SelectTown();
    relot->SelectTown();
    rejuso3Change();
    xjuso1->setFocus();
}

void Tcard_select::ClearResults()
{
    TCardSearchWindow::ClearResults();
    FLoadedXbun = 0;
    rejuso6->clear();
    rejuso7->clear();
    rejuso8->clear();
    SetFRckIndex(0);
}

void Tcard_select::BeforeSearch()
{
    rejuso1->setCurrentText(lot->TownText());
    const int town = rejuso1->findText(lot->TownText(), Qt::MatchExactly);
    if (town >= 0)
        rejuso1->setCurrentIndex(town);
    relot->SelectTown();
    SelectListText(rejuso2, lot->VillageText());
    rejuso6->setText(xjuso3->text());
    rejuso7->setText(xjuso4->text());
}

// ---- classification cascade of the edit side ---------------------------------------------------

void Tcard_select::rejuso3Change()
{
    edit->Level1Change();
}

void Tcard_select::rejuso4Change()
{
    edit->Level2Change();
}

void Tcard_select::rejuso5Change()
{
    edit->Level3Change();
}

// ---- loading a face ----------------------------------------------------------------------------

void Tcard_select::ygridClick()
{
    const TCardFace* face = FaceAt(FGridRow);
    if (!face || ygrid->Cell(0, FGridRow).isEmpty() || !FResultsReady)
        return;
    LoadFace(FGridRow, main ? main->FCardScale : 5);
    // The edit side shows the face's classification; the lists of another branch are
    // refilled, so that 수정 keeps the face's own classification unless the user changes it.
    edit->ShowClassification(ygrid->Cell(0, FGridRow), ygrid->Cell(1, FGridRow), ygrid->Cell(2, FGridRow));
    rejuso8->setText(ygrid->Cell(4, FGridRow));
    SetFRckIndex(ygrid->Cell(3, FGridRow) == kFaceFront ? 0 : 1);
    FLoadedXbun = face->xbun;
}

void Tcard_select::FaceLost()
{
    // The edit side keeps nothing of the face loaded before, its side neither: 수정 has no
    // face to write over until a row is loaded.
    FLoadedXbun = 0;
    for (QComboBox* level : {rejuso3, rejuso4, rejuso5})
        level->setCurrentIndex(-1);
    rejuso8->clear();
    // The two radios exclude each other: one unchecks only with the exclusion off.
    for (QRadioButton* side : {FRckFront, FRckBack}) {
        side->setAutoExclusive(false);
        side->setChecked(false);
        side->setAutoExclusive(true);
    }
}

// ---- 수정 ------------------------------------------------------------------------------------

void Tcard_select::suiButton2Click()
{
    const TCardFace* face = FaceAt(FGridRow);
    if (ygrid->RowCount() <= 2 || !face)
        return;
    // A face whose place is refused could not be loaded either: that is what the user is told.
    StoredFilePath(FSaveDir, ygrid->Cell(5, FGridRow));
    // A face that was never loaded, or whose load failed, would get the edit side's values
    // written over its own: emptied or typed by hand, and no side chosen taken as the front.
    const TCardCheck check = face->xbun != FLoadedXbun
        ? TCardCheck{QStringLiteral("수정할 항목을 입력하십시오!"), TCardField::Town}
        : CheckCardEdit(edit->Entry());
    if (!check.Ok()) {
        dialogs().Message(check.message);
        edit->FocusField(check.focus);
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 서류를 수정하겠습니까?")))
        return;

    TCardFace edited = *face;
    edited.xcode = GetRidongCode(relot->TownText(), relot->VillageText());
    edited.gubun = edit->Gubun3Code();
    edited.juso1 = rejuso6->text();
    edited.juso2 = CardSubNumber(rejuso7->text());
    edited.juso3 = rejuso8->text();
    edited.frck = FRckIndex() != 0 ? 1 : 0;
    const TCardFace current = *face;
    ModifyCardFace(FSaveDir, current, edited, module->ExeQuery);
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    suiButton18Click();
}

// ---- 복구 ------------------------------------------------------------------------------------

void Tcard_select::suiButton26Click()
{
    const TCardFace* face = FaceAt(FGridRow);
    if (ygrid->RowCount() <= 2 || !face)
        return;
    if (!DirExists(FReDir)) {
        dialogs().Message(kNoRestoreDir);
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 서류를 복구하겠습니까?")))
        return;
    const QString name = RestoreCardFace(FSaveDir, FReDir, ygrid->Cell(5, FGridRow),
                                         StrToInt(ygrid->Cell(6, FGridRow)), module->ExeQuery);
    dialogs().Message(WindowsPath(FReDir + name) + QStringLiteral(" 로 복구가 완료되었습니다."));
    suiButton18Click();
}

void Tcard_select::suiButton1Click()
{
    close();
}

} // namespace rz
