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

#include "app/core/mainstate.h"
#include "app/core/module.h"
#include "app/core/settings.h"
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

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint = QString())
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

Tcard_select::Tcard_select(QWidget* parent)
    : TCardSearchWindow(Kind::Select, &card_select, parent)
{
    card_select = this;
    setObjectName(QStringLiteral("card_select"));
    setWindowTitle(QStringLiteral("토지대장 수정"));
    helpTopic = QStringLiteral("3_6_h.htm");

    auto* edit = new QGroupBox(QStringLiteral("선택한 서류 수정"), this);
    auto* eg = new QGridLayout(edit);
    TLotEntryConfig cfg;
    cfg.storage = LotStorage::Text;
    cfg.lists = LotLists::ByCode;
    cfg.keys = LotKeys::VariantA;
    cfg.addressMessage = QStringLiteral("수정할 항목을 입력하십시오!");
    cfg.namePrefix = QStringLiteral("re");
    cfg.selectTownOnFirstShow = false;
    relot = new TLotEntry(cfg, edit);
    relot->hide();
    relot->san->hide();
    rejuso1 = relot->xjuso1;
    rejuso2 = relot->xjuso2;
    rejuso6 = relot->xjuso3;
    rejuso7 = relot->xjuso4;
    rejuso3 = new QComboBox(edit);
    rejuso3->setObjectName(QStringLiteral("rejuso3"));
    rejuso4 = new QComboBox(edit);
    rejuso4->setObjectName(QStringLiteral("rejuso4"));
    rejuso5 = new QComboBox(edit);
    rejuso5->setObjectName(QStringLiteral("rejuso5"));
    rejuso8 = new QLineEdit(edit);
    rejuso8->setObjectName(QStringLiteral("rejuso8"));
    rejuso8->setToolTip(QStringLiteral("최대 한글 20자리"));
    LimitCp949Bytes(rejuso8, 100);
    auto* frck = new QGroupBox(edit);
    frck->setObjectName(QStringLiteral("FRck"));
    auto* fl = new QHBoxLayout(frck);
    FRckFront = new QRadioButton(kFaceFront, frck);
    FRckBack = new QRadioButton(kFaceBack, frck);
    FRckFront->setChecked(true);
    fl->addWidget(FRckFront);
    fl->addWidget(FRckBack);
    eg->addWidget(new QLabel(QStringLiteral("지역 :"), edit), 0, 0);
    eg->addWidget(rejuso1, 0, 1);
    eg->addWidget(rejuso2, 0, 2);
    eg->addWidget(new QLabel(QStringLiteral("구분1 :"), edit), 1, 0);
    eg->addWidget(rejuso3, 1, 1, 1, 2);
    eg->addWidget(new QLabel(QStringLiteral("구분2 :"), edit), 2, 0);
    eg->addWidget(rejuso4, 2, 1, 1, 2);
    eg->addWidget(new QLabel(QStringLiteral("구분3 :"), edit), 3, 0);
    eg->addWidget(rejuso5, 3, 1, 1, 2);
    eg->addWidget(new QLabel(QStringLiteral("지번 :"), edit), 4, 0);
    eg->addWidget(rejuso6, 4, 1);
    eg->addWidget(rejuso7, 4, 2);
    eg->addWidget(new QLabel(QStringLiteral("건물 :"), edit), 5, 0);
    eg->addWidget(rejuso8, 5, 1, 1, 2);
    eg->addWidget(frck, 6, 0, 1, 3);

    auto* actions = new QGroupBox(QStringLiteral("실행"), this);
    auto* al = new QHBoxLayout(actions);
    suiButton2 = MakeButton(actions, "suiButton2", QStringLiteral("수정"));
    suiButton26 = MakeButton(actions, "suiButton26", QStringLiteral("복구"), QStringLiteral("입력 폴더로 복구"));
    suiButton1 = MakeButton(actions, "suiButton1", QStringLiteral("닫기"));
    al->addWidget(suiButton2);
    al->addWidget(suiButton26);
    al->addWidget(suiButton1);

    QWidget* viewerPanel = BuildRegisterViewerPanel(ImgView, this);
    auto* left = new QVBoxLayout;
    left->addWidget(SearchPanel());
    left->addWidget(resultPanel, 1);
    left->addWidget(edit);
    left->addWidget(actions);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 2);
    top->addWidget(viewerPanel, 5);
    resize(1280, 860);

    connect(rejuso3, &QComboBox::activated, this, [this] { Guard([this] { rejuso3Change(); }); });
    connect(rejuso4, &QComboBox::activated, this, [this] { Guard([this] { rejuso4Change(); }); });
    connect(rejuso5, &QComboBox::activated, this, [this] { Guard([this] { rejuso5Change(); }); });
    MakeEnterOnlyList(rejuso3, rejuso4);
    MakeEnterOnlyList(rejuso4, rejuso5);
    MakeEnterOnlyList(rejuso5, rejuso6);
    relot->nextField = rejuso8;
    relot->onVillageChosen = [this] { rejuso3->setFocus(); };
    MakeEnterMovesOn(rejuso8, nullptr, [this] { (FRckIndex() == 0 ? FRckFront : FRckBack)->setFocus(); });
    connect(suiButton2, &QPushButton::clicked, this, [this] { Guard([this] { suiButton2Click(); }); });
    connect(suiButton26, &QPushButton::clicked, this, [this] { Guard([this] { suiButton26Click(); }); });
    connect(suiButton1, &QPushButton::clicked, this, [this] { Guard([this] { suiButton1Click(); }); });
    ygrid->onClick = [this] { Guard([this] { ygridClick(); }); };
    InstallFunctionKeys(this, [this](int key) { return FormKeyDown(key); });

    Guard([this] { FormCreate(); });
}

int Tcard_select::FRckIndex() const
{
    return FRckBack->isChecked() ? 1 : 0;
}

void Tcard_select::SetFRckIndex(int index)
{
    (index == 0 ? FRckFront : FRckBack)->setChecked(true);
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
    SetListItems(rejuso3, LoadGubun1Names());
}

void Tcard_select::showEvent(QShowEvent* e)
{
    TCardSearchWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        Guard([this] { FormShow(); });
    }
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
    SetListItems(rejuso4, LoadGubun2Names(rejuso3->currentText()));
    rejuso4Change();
    rejuso4->setFocus();
}

void Tcard_select::rejuso4Change()
{
    SetListItems(rejuso5, LoadGubun3Names(rejuso3->currentText(), rejuso4->currentText()));
    rejuso5->setFocus();
}

void Tcard_select::rejuso5Change()
{
    rejuso6->setFocus();
}

// ---- loading a face ----------------------------------------------------------------------------

void Tcard_select::ygridClick()
{
    const TCardFace* face = FaceAt(FGridRow);
    if (!face || ygrid->Cell(0, FGridRow).isEmpty() || !FResultsReady)
        return;
    ImgView->LoadImage(FSaveDir + ygrid->Cell(5, FGridRow), TWaitRule::Never,
                       main ? main->FCardScale : 5);
    // The edit side shows the face's classification; the lists of another branch are
    // refilled, so that 수정 keeps the face's own classification unless the user changes it.
    const QString n1 = ygrid->Cell(0, FGridRow);
    const QString n2 = ygrid->Cell(1, FGridRow);
    const QString n3 = ygrid->Cell(2, FGridRow);
    if (rejuso3->currentText() != n1 || rejuso4->currentText() != n2) {
        SelectListText(rejuso3, n1);
        SetListItems(rejuso4, LoadGubun2Names(n1));
        SelectListText(rejuso4, n2);
        SetListItems(rejuso5, LoadGubun3Names(n1, n2));
    }
    SelectListText(rejuso5, n3);
    rejuso8->setText(ygrid->Cell(4, FGridRow));
    SetFRckIndex(ygrid->Cell(3, FGridRow) == kFaceFront ? 0 : 1);
}

void Tcard_select::FocusEditField(int field)
{
    switch (static_cast<TCardField>(field)) {
    case TCardField::Building: rejuso8->setFocus(); break;
    case TCardField::MainNumber: FocusAndSelect(rejuso6); break;
    case TCardField::SubNumber: FocusAndSelect(rejuso7); break;
    default: rejuso1->setFocus(); break;
    }
}

// ---- 수정 ------------------------------------------------------------------------------------

void Tcard_select::suiButton2Click()
{
    const TCardFace* face = FaceAt(FGridRow);
    if (ygrid->RowCount() <= 2 || !face)
        return;
    const TCardEntry entry{relot->VillageText(), rejuso5->currentText(), rejuso6->text(),
                           rejuso7->text(), rejuso8->text()};
    const TCardCheck check = CheckCardEdit(entry);
    if (!check.Ok()) {
        dialogs().Message(check.message);
        FocusEditField(static_cast<int>(check.focus));
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 서류를 수정하겠습니까?")))
        return;

    TCardFace edited = *face;
    edited.xcode = GetRidongCode(relot->TownText(), relot->VillageText());
    edited.gubun = GetGubun3Code(rejuso3->currentText(), rejuso4->currentText(), rejuso5->currentText());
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
    dialogs().Message(FReDir + name + QStringLiteral(" 로 복구가 완료되었습니다."));
    suiButton18Click();
}

void Tcard_select::suiButton1Click()
{
    close();
}

bool Tcard_select::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        return relot->HandleStepKey(key);
    case Qt::Key_F7:
    case Qt::Key_F8:
        return ImgView->HandleViewerKey(key);
    case Qt::Key_F12:
        HelpRequested();
        return true;
    default:
        return false;
    }
}

} // namespace rz
