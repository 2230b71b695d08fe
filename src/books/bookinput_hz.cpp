// Page input of the replotting-plan classify window: kind, zone number, serial and, for the
// plan kind, the owner and the lots before ("종전") and after ("환지") replotting.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "books/bookinput.h"
#include "books/booklots.h"
#include "books/bookselect.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// A number field (MakeNumberField with 6) that starts at "0". collect reads it with toInt, so an
// empty field counts as 0.
QLineEdit* NumberEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    MakeNumberField(e, 6);
    e->setText(QStringLiteral("0"));
    return e;
}

// Input panel of hz pages: kind, zone number, serial, and for the plan kind (kHzPlanKind) the
// owner and the before and after lots. The plan fields are enabled only while that kind is chosen.
class THzInputPanel : public TBookPageInput {
public:
    explicit THzInputPanel(TBookSelect& frame) : TBookPageInput(frame)
    {
        setObjectName(QStringLiteral("hzInput"));
        auto* v = new QVBoxLayout(this);
        auto* kinds = new QGroupBox(QStringLiteral("서류 종류 입력/수정"), this);
        auto* g = new QGridLayout(kinds);
        f_xkind = NewKindList(kinds, "f_xkind");
        f_pname = NewOwnerNameEdit(kinds, "f_pname");
        f_pid = NewRegNumberEdit(kinds, "f_pid");
        f_zcode1 = NumberEdit(kinds, "f_zcode1");
        f_zcode2 = NumberEdit(kinds, "f_zcode2");
        f_ct1 = NumberEdit(kinds, "f_ct1");
        f_ct2 = NumberEdit(kinds, "f_ct2");
        suiButton2 = MakeCardButton(kinds, "suiButton2", QStringLiteral("입력"));
        // Lays two fields out as "a - b" on one grid row; it is used for the zone number and the
        // serial.
        auto pair = [&](QLineEdit* a, QLineEdit* b) {
            auto* h = new QHBoxLayout;
            h->addWidget(a);
            h->addWidget(new QLabel(QStringLiteral("-"), kinds));
            h->addWidget(b);
            return h;
        };
        g->addWidget(new QLabel(QStringLiteral("서류종류 :"), kinds), 0, 0);
        g->addWidget(f_xkind, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("성명 :"), kinds), 1, 0);
        g->addWidget(f_pname, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("주민등록번호 :"), kinds), 2, 0);
        g->addWidget(f_pid, 2, 1);
        g->addWidget(new QLabel(QStringLiteral("지구번호 :"), kinds), 3, 0);
        g->addLayout(pair(f_zcode1, f_zcode2), 3, 1);
        g->addWidget(new QLabel(QStringLiteral("연번 :"), kinds), 4, 0);
        g->addLayout(pair(f_ct1, f_ct2), 4, 1);
        g->addWidget(suiButton2, 5, 1, Qt::AlignRight);
        v->addWidget(kinds);
        // Lot panel with the two sides 종전 and 환지; its afterAdd is set to the lot's xjuso3 field.
        lots = new TBookLotPanel(QStringLiteral("환지계획서 정보 입력/수정"), {QStringLiteral("종전"), QStringLiteral("환지")},
                                 this, true);
        lots->afterAdd = lots->lot->xjuso3;
        v->addWidget(lots, 1);
        suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("수정"));
        v->addWidget(ButtonPanel(this, QStringLiteral("서류 정보 수정"), {suiButton4}));

        // Enter goes on to the owner of a plan page, else to 입력.
        MakeEnterOnlyList(f_xkind, nullptr);
        MakeEnterMovesOn(f_xkind, nullptr, [this] {
            FocusAndSelect(f_xkind->currentText() == kHzPlanKind ? static_cast<QWidget*>(f_pname)
                                                                 : static_cast<QWidget*>(suiButton2));
        });
        connect(f_xkind, &QComboBox::activated, this, [this] { Guard([this] { f_xkindChange(); }); });
        MakeEnterMovesOn(f_pname, f_pid, [this] { Guard([this] { f_pnameEnter(); }); });
        // Enter walks the chain from the number field through both zone numbers and both serials
        // to the lot's xjuso3 field. The loop bound i + 1 < size leaves the last field without a
        // successor.
        const QList<QWidget*> chain = {f_pid, f_zcode1, f_zcode2, f_ct1, f_ct2, lots->lot->xjuso3};
        for (int i = 0; i + 1 < chain.size(); ++i)
            MakeEnterMovesOn(chain[i], chain[i + 1]);
        OnClick(suiButton2, [this] { Enter(); });
        OnClick(suiButton4, [this] { Change(); });
        FillKindList(f_xkind, LoadKindTable(QStringLiteral("c_hzkind"), QStringLiteral("xname")));
        // The plan fields start disabled until a plan kind is chosen.
        setPlanEnabled(false);
    }

    QComboBox* KindList() const override { return f_xkind; }

    // Resets the owner, the lots and both serials. The zone numbers are not reset, so they carry
    // over to the next page.
    void ClearInput() override
    {
        lots->ClearLots();
        f_pname->clear();
        f_pid->setText(kNoRegNumber);
        f_ct1->setText(QStringLiteral("0"));
        f_ct2->setText(QStringLiteral("0"));
    }

    // Each time the input page is shown, the fields are enabled to match the chosen kind and the
    // lot panel's SelectTown runs.
    void InputPageShown() override
    {
        f_xkindChange();
        lots->lot->SelectTown();
    }

    // With a kind name other than "자料없음", the page's kind is selected and its zone and serial
    // numbers shown; the fields are re-enabled only while the frame's sel is at index 1. With
    // "자료없음" only the serials are reset to 0. The owner and lots are loaded only for a classified
    // plan page.
    void PageShown(const TBookPage& page) override
    {
        const QString kindName = frame_.CurrentKindName();
        if (kindName != QStringLiteral("자료없음")) {
            SelectKindCode(f_xkind, page.kind);
            if (frame_.sel->currentIndex() == 1)
                f_xkindChange();
            f_zcode1->setText(QString::number(page.zcode1));
            f_zcode2->setText(QString::number(page.zcode2));
            f_ct1->setText(QString::number(page.ct1));
            f_ct2->setText(QString::number(page.ct2));
        } else {
            f_ct1->setText(QStringLiteral("0"));
            f_ct2->setText(QStringLiteral("0"));
        }
        if (kindName == kHzPlanKind && page.kind != KindWaiting) {
            ShowPageOwner(QStringLiteral("c_hzown"), page, f_pname, f_pid);
            lots->ShowLots(LoadMovementLots(QStringLiteral("c_hzbefor"), QStringLiteral("c_hzafter"), page));
        }
    }

    // Turns the owner fields and the lot panel's three buttons on or off together.
    void setPlanEnabled(bool on)
    {
        for (QWidget* w : {static_cast<QWidget*>(f_pid), static_cast<QWidget*>(f_pname),
                           static_cast<QWidget*>(lots->suiButton10), static_cast<QWidget*>(lots->suiButton11),
                           static_cast<QWidget*>(lots->suiButton3)})
            w->setEnabled(on);
    }

    // For the plan kind it enables the plan fields, zooms to the viewer's Item100 setting, centres
    // on image point (1, 1) and puts the focus on the owner name. Any other kind disables those
    // fields.
    void f_xkindChange()
    {
        if (f_xkind->currentText() == kHzPlanKind) {
            setPlanEnabled(true);
            frame_.ImgView->SetZoomItem(frame_.ImgView->Config().Item100);
            frame_.ImgView->CenterOnImagePoint(1, 1);
            FocusAndSelect(f_pname);
        } else {
            setPlanEnabled(false);
        }
    }

    void KindChanged() override { f_xkindChange(); }

    void f_pnameEnter() { FillOwnerNumber(QStringLiteral("c_hzown"), f_pname, f_pid); }

    // The three questions of a plan page; false when one was answered No.
    bool planQuestions()
    {
        if (f_pname->text().trimmed().isEmpty() && MaskedText(f_pid) == kNoRegNumber
            && !dialogs().Question(QStringLiteral("소유자 정보가 입력되지 않았습니다! 입력하겠습니까?"))) {
            FocusAndSelect(f_pname);
            return false;
        }
        if (f_ct1->text().toInt() == 0 && !dialogs().Question(QStringLiteral("연번이 입력되지 않았습니다! 입력하겠습니까?"))) {
            FocusAndSelect(f_ct1);
            return false;
        }
        if (lots->Lots().empty() && !dialogs().Question(QStringLiteral("주소가 입력되지 않았습니다! 입력하겠습니까?")))
            return false;
        return true;
    }

    // The number is taken as masked text, so an unfilled number arrives as kNoRegNumber. The zone
    // and serial values use toInt, so text that is no number becomes 0.
    THzInput collect() const
    {
        THzInput in;
        in.kind = SelectedKindCode(f_xkind);
        in.planKind = f_xkind->currentText() == kHzPlanKind;
        in.zcode1 = f_zcode1->text().toInt();
        in.zcode2 = f_zcode2->text().toInt();
        in.ct1 = f_ct1->text().toInt();
        in.ct2 = f_ct2->text().toInt();
        in.pname = f_pname->text();
        in.pid = MaskedText(f_pid);
        in.lots = lots->Lots();
        return in;
    }

    // The plan questions follow the confirmation and apply only to a plan kind. The page is
    // classified with both flags false, and the book is reloaded.
    void Enter() override
    {
        const TBookPage* page = PageToEnter();
        if (!page)
            return;
        if (!dialogs().Question(QStringLiteral("선택한 서류를 입력하겠습니까?")))
            return;
        const THzInput in = collect();
        if (in.planKind && !planQuestions())
            return;
        ClassifyHzPage(*page, in, false, false);
        frame_.ReloadBook();
    }

    // The copy of the page is classified with the change flag true. The last argument is whether
    // the frame's current kind name is the plan kind; ChangeDone then reloads with the copy's page
    // number.
    void Change() override
    {
        const TBookPage* page = PageToChange();
        if (!page)
            return;
        const TBookPage stored = *page;
        const THzInput in = collect();
        if (in.planKind && !planQuestions())
            return;
        ClassifyHzPage(stored, in, true, frame_.CurrentKindName() == kHzPlanKind);
        ChangeDone(stored.fcode);
    }

    // Switches to the input page only from sel index 0. A name that is not in the list leaves the
    // selection as it was, and the fields are re-enabled for whatever is chosen.
    void chooseKind(const QString& name)
    {
        if (frame_.sel->currentIndex() == 0)
            frame_.ShowInputPage();
        const int i = f_xkind->findText(name);
        if (i >= 0)
            f_xkind->setCurrentIndex(i);
        f_xkindChange();
    }

    // F1 flips the lot side, and F2 and F3 raise the first or second serial by one. F7, F8 and F12
    // return false; any other key is reported as handled without action, F4 and F6 included.
    bool FunctionKey(int key) override
    {
        switch (key) {
        case Qt::Key_F1: lots->FlipSide(); return true;
        // The serial is raised from its current text: "7" becomes "8", and text that is no number
        // counts as 0, so it becomes "1".
        case Qt::Key_F2: f_ct1->setText(QString::number(f_ct1->text().toInt() + 1)); return true;
        case Qt::Key_F3: f_ct2->setText(QString::number(f_ct2->text().toInt() + 1)); return true;
        case Qt::Key_F5: lots->suiButton10Click(); return true;
        case Qt::Key_F9:
            if (frame_.sel->currentIndex() == 0)
                frame_.ShowInputPage();
            Enter();
            return true;
        case Qt::Key_F10: chooseKind(QStringLiteral("표지")); return true;
        case Qt::Key_F11: chooseKind(kHzPlanKind); return true;
        case Qt::Key_F7:
        case Qt::Key_F8:
        case Qt::Key_F12: return false;
        default: return true;
        }
    }

    QComboBox* f_xkind;
    QLineEdit* f_pname;
    QLineEdit* f_pid;
    QLineEdit* f_zcode1;
    QLineEdit* f_zcode2;
    QLineEdit* f_ct1;
    QLineEdit* f_ct2;
    QPushButton* suiButton2;
    QPushButton* suiButton4;
    TBookLotPanel* lots;
};

} // namespace

// The caller receives a new panel built on the given frame.
TBookPageInput* NewHzInput(TBookSelect& frame)
{
    return new THzInputPanel(frame);
}

} // namespace rz
