// Page input of the special-act classify window: document kind, receipt number and lots.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "books/bookinput.h"
#include "books/booklots.h"
#include "books/bookselect.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

class TTjbInputPanel : public TBookPageInput {
public:
    // Builds a kind list and a receipt number field that starts at "0" with up and down arrow
    // buttons, plus 입력 and a 수정 panel. The lot panel has a single side, and after a lot is added
    // it hands on to 입력.
    explicit TTjbInputPanel(TBookSelect& frame) : TBookPageInput(frame)
    {
        setObjectName(QStringLiteral("tjbInput"));
        auto* v = new QVBoxLayout(this);
        auto* kinds = new QGroupBox(QStringLiteral("서류 종류 입력/수정"), this);
        auto* g = new QGridLayout(kinds);
        f_xkind = NewKindList(kinds, "f_xkind");
        f_jcode = new QLineEdit(kinds);
        f_jcode->setObjectName(QStringLiteral("f_jcode"));
        MakeNumberField(f_jcode);
        f_jcode->setText(QStringLiteral("0"));
        SuiArrowButton3 = new QToolButton(kinds);
        SuiArrowButton3->setArrowType(Qt::UpArrow);
        SuiArrowButton3->setToolTip(QStringLiteral("전 부번"));
        SuiArrowButton4 = new QToolButton(kinds);
        SuiArrowButton4->setArrowType(Qt::DownArrow);
        SuiArrowButton4->setToolTip(QStringLiteral("후 부번"));
        suiButton2 = MakeCardButton(kinds, "suiButton2", QStringLiteral("입력"));
        g->addWidget(new QLabel(QStringLiteral("서류종류 :"), kinds), 0, 0);
        g->addWidget(f_xkind, 0, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("접수번호 :"), kinds), 1, 0);
        g->addWidget(f_jcode, 1, 1);
        g->addWidget(SuiArrowButton3, 1, 2);
        g->addWidget(SuiArrowButton4, 1, 3);
        g->addWidget(suiButton2, 2, 1, 1, 3, Qt::AlignRight);
        v->addWidget(kinds);
        suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("수정"));
        v->addWidget(ButtonPanel(this, QStringLiteral("서류 정보 수정"), {suiButton4}));
        lots = new TBookLotPanel(QStringLiteral("부동산 지번 정보 입력"), {}, this);
        lots->afterAdd = suiButton2;
        v->addWidget(lots, 1);

        MakeEnterOnlyList(f_xkind, f_jcode);
        connect(f_xkind, &QComboBox::activated, this, [this] { f_xkindChange(); });
        // Enter on the receipt number leads to 입력. For kTjbLotKind, the extra step instead puts
        // focus on the lot address field so lots can be typed first.
        MakeEnterMovesOn(f_jcode, suiButton2, [this] {
            if (f_xkind->currentText() == kTjbLotKind)
                FocusAndSelect(lots->lot->xjuso3);
        });
        // The up arrow adds one with no upper bound. Text that is not a number reads as 0, so it
        // becomes 1.
        connect(SuiArrowButton3, &QToolButton::clicked, this, [this] {
            f_jcode->setText(QString::number(f_jcode->text().toInt() + 1));
        });
        // The down arrow stops at zero: 1 becomes 0, and 0 stays 0.
        connect(SuiArrowButton4, &QToolButton::clicked, this, [this] {
            const int n = f_jcode->text().toInt();
            if (n > 0)
                f_jcode->setText(QString::number(n - 1));
        });
        OnClick(suiButton2, [this] { Enter(); });
        OnClick(suiButton4, [this] { Change(); });
        FillKindList(f_xkind, LoadKindTable(QStringLiteral("c_tjbkind")));
    }

    QComboBox* KindList() const override { return f_xkind; }

    // Only the lots are cleared. The kind and receipt number keep their values for the next page.
    void ClearInput() override { lots->ClearLots(); }

    // The receipt number and kind are shown only for pages that have data. The lots are reloaded
    // from c_tjbjuso by xcode and fcode for every page.
    void PageShown(const TBookPage& page) override
    {
        if (frame_.CurrentKindName() != QStringLiteral("자료없음")) {
            f_jcode->setText(QString::number(page.jcode));
            SelectKindCode(f_xkind, page.kind);
            f_xkindChange();
        }
        lots->ShowLots(LoadPageLots(module->TempQuery, QStringLiteral("c_tjbjuso"), page.xcode, page.fcode, false));
    }

    // Choosing a kind only moves focus to the receipt number.
    void f_xkindChange() { FocusAndSelect(f_jcode); }
    void KindChanged() override { f_xkindChange(); }

    // A lot kind with no lots gets a message and focus on the lot field, before any confirmation
    // is asked. The last argument of ClassifyTjbPage is false here and true in Change.
    void Enter() override
    {
        const TBookPage* page = PageToEnter();
        if (!page)
            return;
        if (f_xkind->currentText() == kTjbLotKind && lots->Lots().empty()) {
            dialogs().Message(QStringLiteral("부동산 지번 정보를 추가하십시오!"));
            FocusAndSelect(lots->lot->xjuso3);
            return;
        }
        if (!dialogs().Question(QStringLiteral("선택한 서류를 입력하겠습니까?")))
            return;
        ClassifyTjbPage(*page, SelectedKindCode(f_xkind), f_jcode->text().toInt(), lots->Lots(), false);
        frame_.ReloadBook();
    }

    // The change runs without a confirmation or a lot check, using a copy of the page taken before
    // it is reclassified.
    void Change() override
    {
        const TBookPage* page = PageToChange();
        if (!page)
            return;
        const TBookPage stored = *page;
        ClassifyTjbPage(stored, SelectedKindCode(f_xkind), f_jcode->text().toInt(), lots->Lots(), true);
        ChangeDone(stored.fcode);
    }

    // F1 is consumed but does nothing in this panel, and the short-circuit keeps it from reaching
    // SharedKindKey.
    bool FunctionKey(int key) override { return key == Qt::Key_F1 || SharedKindKey(key); }

    QComboBox* f_xkind;
    QLineEdit* f_jcode;
    QToolButton* SuiArrowButton3;
    QToolButton* SuiArrowButton4;
    QPushButton* suiButton2;
    QPushButton* suiButton4;
    TBookLotPanel* lots;
};

} // namespace

// The panel class lives in an unnamed namespace, so this factory is how other files create it.
TBookPageInput* NewTjbInput(TBookSelect& frame)
{
    return new TTjbInputPanel(frame);
}

} // namespace rz
