// Page input of the land-movement classify window: page kind, movement kind, applicant and
// the lots before and after the movement.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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

class TIdnInputPanel : public TBookPageInput {
public:
    // Builds the panel top to bottom. First comes the kind group, holding the document kind, the
    // movement kind, the name, the registration number and 입력. Next is the 수정 panel. Last is a lot
    // panel with two sides, 이동전 and 이동후. It then wires the Enter chain and fills both lists from
    // their tables.
    explicit TIdnInputPanel(TBookSelect& frame) : TBookPageInput(frame)
    {
        setObjectName(QStringLiteral("idnInput"));
        auto* v = new QVBoxLayout(this);
        auto* kinds = new QGroupBox(QStringLiteral("서류 종류 입력/수정"), this);
        kinds->setObjectName(QStringLiteral("suiPanel5"));
        auto* g = new QGridLayout(kinds);
        f_xkind = NewKindList(kinds, "f_xkind");
        f_gkind = new QComboBox(kinds);
        f_gkind->setObjectName(QStringLiteral("f_gkind"));
        f_oname = NewOwnerNameEdit(kinds, "f_oname");
        f_oreg = NewRegNumberEdit(kinds, "f_oreg");
        suiButton2 = MakeCardButton(kinds, "suiButton2", QStringLiteral("입력"));
        g->addWidget(new QLabel(QStringLiteral("서류종류 :"), kinds), 0, 0);
        g->addWidget(f_xkind, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("이동종목 :"), kinds), 1, 0);
        g->addWidget(f_gkind, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("성명 :"), kinds), 2, 0);
        g->addWidget(f_oname, 2, 1);
        g->addWidget(new QLabel(QStringLiteral("주민등록번호 :"), kinds), 3, 0);
        g->addWidget(f_oreg, 3, 1);
        g->addWidget(suiButton2, 4, 1, Qt::AlignRight);
        v->addWidget(kinds);
        suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("수정"));
        v->addWidget(ButtonPanel(this, QStringLiteral("서류 정보 수정"), {suiButton4}));
        lots = new TBookLotPanel(QStringLiteral("환지계획서 정보 입력/수정"), {QStringLiteral("이동전"), QStringLiteral("이동후")}, this);
        // The lot panel's afterAdd points at the panel's own xjuso3 field, the same field that
        // Enter on f_oreg moves to.
        lots->afterAdd = lots->lot->xjuso3;
        v->addWidget(lots, 1);

        // Enter goes on to the movement kind of an applicant kind, else to 입력.
        MakeEnterOnlyList(f_xkind, nullptr);
        MakeEnterMovesOn(f_xkind, nullptr, [this] {
            FocusAndSelect(IsIdnApplicantKind(f_xkind->currentText()) ? static_cast<QWidget*>(f_gkind)
                                                                       : static_cast<QWidget*>(suiButton2));
        });
        MakeEnterOnlyList(f_gkind, f_oname);
        // Picking a kind from the list runs f_xkindChange inside Guard, so a failure there does
        // not escape the signal handler.
        connect(f_xkind, &QComboBox::activated, this, [this] { Guard([this] { f_xkindChange(); }); });
        connect(f_gkind, &QComboBox::activated, this, [this] { FocusAndSelect(f_oname); });
        MakeEnterMovesOn(f_oname, f_oreg, [this] { Guard([this] { f_onameEnter(); }); });
        MakeEnterMovesOn(f_oreg, lots->lot->xjuso3);
        OnClick(suiButton2, [this] { Enter(); });
        OnClick(suiButton4, [this] { Change(); });

        // The document kinds come from c_idnkind and the movement kinds from c_idngubun. The
        // applicant widgets start disabled until a kind that passes IsIdnApplicantKind is chosen.
        FillKindList(f_xkind, LoadKindTable(QStringLiteral("c_idnkind")));
        FillKindList(f_gkind, LoadKindTable(QStringLiteral("c_idngubun")));
        setApplicantEnabled(false);
    }

    QComboBox* KindList() const override { return f_xkind; }

    // The registration number is reset to kNoRegNumber, not emptied, so the next page starts from
    // the same masked value as a fresh panel.
    void ClearInput() override
    {
        lots->ClearLots();
        f_oname->clear();
        f_oreg->setText(kNoRegNumber);
    }

    // Both tests use the frame's current kind name, read before the list is moved, not the text of
    // f_xkind. A page with no data leaves the lists as they were.
    void PageShown(const TBookPage& page) override
    {
        const QString kindName = frame_.CurrentKindName();
        if (kindName != QStringLiteral("자료없음")) {
            // The stored kind by its code, whatever its list position.
            SelectKindCode(f_xkind, page.kind);
            f_xkindChange();
        }
        // A page still at KindWaiting, or of a kind without an applicant, shows no movement kind,
        // owner or lots, so the cleared inputs stay empty.
        if (page.kind != KindWaiting && IsIdnApplicantKind(kindName)) {
            SelectKindCode(f_gkind, page.gkind);
            ShowPageOwner(QStringLiteral("c_idnown"), page, f_oname, f_oreg);
            lots->ShowLots(LoadMovementLots(QStringLiteral("c_idnbefor"), QStringLiteral("c_idnafter"), page));
        }
    }

    // For an applicant kind, it enables the applicant widgets and sets the viewer to its Item100
    // zoom centred on image point (100, 100). It then preselects the movement kind at list
    // position 3, by position and not by code, and puts focus there. Any other kind only disables
    // the widgets.
    void f_xkindChange()
    {
        if (IsIdnApplicantKind(f_xkind->currentText())) {
            setApplicantEnabled(true);
            frame_.ImgView->SetZoomItem(frame_.ImgView->Config().Item100);
            frame_.ImgView->CenterOnImagePoint(100, 100);
            SelectKindPosition(f_gkind, 3);
            f_gkind->setFocus();
        } else {
            setApplicantEnabled(false);
        }
    }

    void KindChanged() override { f_xkindChange(); }

    // Passes the typed name to FillOwnerNumber with the c_idnown table, which may fill f_oreg.
    void f_onameEnter() { FillOwnerNumber(QStringLiteral("c_idnown"), f_oname, f_oreg); }

    // Takes one snapshot of every input for Enter and Change. applicantKind comes from the list's
    // text, and oreg is read through its mask.
    TIdnInput collect() const
    {
        TIdnInput in;
        in.kind = SelectedKindCode(f_xkind);
        in.applicantKind = IsIdnApplicantKind(f_xkind->currentText());
        in.gkind = SelectedKindCode(f_gkind);
        in.oname = f_oname->text();
        in.oreg = MaskedText(f_oreg);
        in.lots = lots->Lots();
        return in;
    }

    // It asks before classifying. An applicant kind with no lots gets a second question, and
    // declining it cancels the whole entry. After classifying, the lot panel goes back to its
    // first side and the book reloads.
    void Enter() override
    {
        const TBookPage* page = PageToEnter();
        if (!page)
            return;
        if (!dialogs().Question(QStringLiteral("선택한 서류를 입력하겠습니까?")))
            return;
        const TIdnInput in = collect();
        if (in.applicantKind && in.lots.empty()
            && !dialogs().Question(QStringLiteral("주소가 입력되지 않았습니다! 입력하겠습니까?")))
            return;
        ClassifyIdnPage(*page, in);
        lots->SetSide(false);
        frame_.ReloadBook();
    }

    // Unlike Enter, there is no first confirmation. ChangeIdnPage gets the applicant test of the
    // frame's current kind as well as the new input. Both it and ChangeDone read the copy taken
    // before the change, not the pointer.
    void Change() override
    {
        const TBookPage* page = PageToChange();
        if (!page)
            return;
        const TBookPage stored = *page;
        const TIdnInput in = collect();
        if (in.applicantKind && in.lots.empty()
            && !dialogs().Question(QStringLiteral("주소가 입력되지 않았습니다! 입력하겠습니까?")))
            return;
        ChangeIdnPage(stored, IsIdnApplicantKind(frame_.CurrentKindName()), in);
        lots->SetSide(false);
        ChangeDone(stored.fcode);
    }

    // F1 switches the lot panel between its two sides. Every other key goes to SharedKindKey.
    bool FunctionKey(int key) override
    {
        if (key == Qt::Key_F1) {
            lots->FlipSide();
            return true;
        }
        return SharedKindKey(key);
    }

    // Only the movement kind, the owner fields and the lot panel's three buttons are toggled. The
    // lot entry fields stay as they are.
    void setApplicantEnabled(bool on)
    {
        for (QWidget* w : {static_cast<QWidget*>(f_gkind), static_cast<QWidget*>(f_oname), static_cast<QWidget*>(f_oreg),
                           static_cast<QWidget*>(lots->suiButton10), static_cast<QWidget*>(lots->suiButton11),
                           static_cast<QWidget*>(lots->suiButton3)})
            w->setEnabled(on);
    }

    QComboBox* f_xkind;
    QComboBox* f_gkind;
    QLineEdit* f_oname;
    QLineEdit* f_oreg;
    QPushButton* suiButton2;
    QPushButton* suiButton4;
    TBookLotPanel* lots;
};

} // namespace

// The panel class lives in an unnamed namespace, so this factory is the only way other files can
// create it.
TBookPageInput* NewIdnInput(TBookSelect& frame)
{
    return new TIdnInputPanel(frame);
}

} // namespace rz
