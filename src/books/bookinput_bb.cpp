// Page input of the non-corporate-register classify window: page kind and, for the four entry
// kinds, one register entry.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "books/bookinput.h"
#include "books/bookselect.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// The empty mask of the date field; collect stores it as "00000000", and OnFieldExit does not
// treat it as a bad date.
const QString kNoDate = QStringLiteral("0000-00-00");

// Input panel of bb pages: the page kind, and for entry kinds (IsBbEntryKind) a date, name, number
// and 구분 that are enabled only while such a kind is chosen.
class TBbInputPanel : public TBookPageInput {
public:
    explicit TBbInputPanel(TBookSelect& frame) : TBookPageInput(frame)
    {
        setObjectName(QStringLiteral("bbInput"));
        auto* v = new QVBoxLayout(this);
        auto* kinds = new QGroupBox(QStringLiteral("서류 종류 입력/수정"), this);
        auto* g = new QGridLayout(kinds);
        f_bkind = NewKindList(kinds, "f_bkind");
        f_bdate = new QLineEdit(kinds);
        f_bdate->setObjectName(QStringLiteral("f_bdate"));
        f_bdate->setToolTip(QStringLiteral("결의일자 8자리"));
        MakeZeroFilledField(f_bdate, QStringLiteral("0000-00-00"));
        f_bdate->setText(kNoDate);
        f_bname = new QLineEdit(kinds);
        f_bname->setObjectName(QStringLiteral("f_bname"));
        f_bname->setToolTip(QStringLiteral("최대 한글 100자리"));
        LimitCp949Bytes(f_bname, 200);
        f_bid = new QLineEdit(kinds);
        f_bid->setObjectName(QStringLiteral("f_bid"));
        f_bid->setToolTip(QStringLiteral("최대 한글 100자리"));
        LimitCp949Bytes(f_bid, 200);
        f_bgubun = NewKindList(kinds, "f_bgubun");
        suiButton2 = MakeCardButton(kinds, "suiButton2", QStringLiteral("입력"));
        int row = 0;
        // Lays the five labelled fields out one per grid row; row ends past the last field and is
        // used for the key help and the 입력 button.
        for (auto [label, w] : {std::pair{"서류종류 :", static_cast<QWidget*>(f_bkind)},
                                std::pair{"결의일자 :", static_cast<QWidget*>(f_bdate)},
                                std::pair{"등록명칭 :", static_cast<QWidget*>(f_bname)},
                                std::pair{"등록번호 :", static_cast<QWidget*>(f_bid)},
                                std::pair{"구분 :", static_cast<QWidget*>(f_bgubun)}}) {
            g->addWidget(new QLabel(QString::fromUtf8(label), kinds), row, 0);
            g->addWidget(w, row, 1);
            ++row;
        }
        // Help for the keys that FunctionKey maps: F5 to F8 choose list positions 0 to 3, and F9
        // enters.
        auto* keys = new QLabel(QStringLiteral("F5 : 등록대장정리결의서\nF6 : 등록번호부여신청서\nF7 : 마을회규약\n"
                                               "F8 : 대표자선정결의서\nF9 : 입력 실행"),
                                kinds);
        g->addWidget(keys, row, 0, 1, 2);
        g->addWidget(suiButton2, row + 1, 1, Qt::AlignRight);
        v->addWidget(kinds);
        suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("수정"));
        v->addWidget(ButtonPanel(this, QStringLiteral("서류 정보 수정"), {suiButton4}));
        v->addStretch(1);

        // Enter goes on to the date of an entry kind, else to 입력.
        MakeEnterOnlyList(f_bkind, nullptr);
        MakeEnterMovesOn(f_bkind, nullptr, [this] {
            FocusAndSelect(IsBbEntryKind(f_bkind->currentText()) ? static_cast<QWidget*>(f_bdate)
                                                                  : static_cast<QWidget*>(suiButton2));
        });
        connect(f_bkind, &QComboBox::activated, this, [this] { Guard([this] { f_bkindChange(); }); });
        MakeEnterMovesOn(f_bdate, f_bname);
        MakeEnterMovesOn(f_bname, f_bid);
        MakeEnterMovesOn(f_bid, f_bgubun);
        MakeEnterOnlyList(f_bgubun, suiButton2);
        connect(f_bgubun, &QComboBox::activated, suiButton2, [this] { suiButton2->setFocus(); });
        // When leaving the date field, a date other than the empty mask that IsBadDate rejects
        // keeps the focus. The empty mask is let through.
        OnFieldExit(f_bdate, [this] {
            const QString d = MaskedText(f_bdate);
            if (d != kNoDate && IsBadDate(d))
                f_bdate->setFocus();
        });
        OnClick(suiButton2, [this] { Enter(); });
        OnClick(suiButton4, [this] { Change(); });
        // Both lists are filled from their kind tables once, when the panel is built.
        FillKindList(f_bkind, LoadKindTable(QStringLiteral("c_bbkind")));
        FillKindList(f_bgubun, LoadKindTable(QStringLiteral("c_bbgubun")));
    }

    QComboBox* KindList() const override { return f_bkind; }

    // Clears only the entry fields; neither kind list is reset.
    void ClearInput() override
    {
        f_bdate->setText(kNoDate);
        f_bname->clear();
        f_bid->clear();
    }

    // Shows the page number. For a classified page of an entry kind it loads the stored entry;
    // when no entry is found, the fields keep what they held. The page's kind is selected unless
    // the frame shows "자료없음". f_bkindChange then enables or disables the entry fields to match.
    void PageShown(const TBookPage& page) override
    {
        frame_.s_fcode->setText(QString::number(page.fcode));
        const QString kindName = frame_.CurrentKindName();
        if (IsBbEntryKind(kindName) && page.kind != KindWaiting) {
            TBbEntry e;
            if (LoadBbEntry(module->TempQuery, page.xcode, page.fcode, e)) {
                // A stored date that formats to empty is shown as the empty mask.
                const QString date = FormatDate(e.bdate);
                f_bdate->setText(date.isEmpty() ? kNoDate : date);
                f_bname->setText(e.bname);
                f_bid->setText(e.bid);
                SelectKindCode(f_bgubun, e.bgubun);
            }
        }
        if (kindName != QStringLiteral("자료없음"))
            SelectKindCode(f_bkind, page.kind);
        f_bkindChange();
    }

    void KindChanged() override { f_bkindChange(); }

    // Enables the four entry fields only for an entry kind. It then zooms the viewer to main's
    // FIdnScale (5 when main is null) and centres it at half the image width and a third of its
    // height; an image of 2000 x 3000 is centred on (1000, 1000). The focus goes to the date.
    void f_bkindChange()
    {
        const bool entry = IsBbEntryKind(f_bkind->currentText());
        for (QWidget* w : {static_cast<QWidget*>(f_bdate), static_cast<QWidget*>(f_bname),
                           static_cast<QWidget*>(f_bid), static_cast<QWidget*>(f_bgubun)})
            w->setEnabled(entry);
        if (entry) {
            TDocumentViewer* view = frame_.ImgView;
            view->SetZoomItem(main ? main->FIdnScale : 5);
            view->CenterOnImagePoint(view->ImageSize().width() / 2, view->ImageSize().height() / 3);
            FocusAndSelect(f_bdate);
        }
    }

    // Builds the entry from the fields: the empty date mask becomes "00000000", and any other date
    // goes through UnformatDate.
    TBbEntry collect() const
    {
        TBbEntry e;
        const QString d = MaskedText(f_bdate);
        e.bdate = d == kNoDate ? QStringLiteral("00000000") : UnformatDate(d);
        e.bname = f_bname->text();
        e.bid = f_bid->text();
        e.bgubun = SelectedKindCode(f_bgubun);
        return e;
    }

    // Checks run in this order: the page may be entered, the user confirms, and for an entry kind
    // with no date the user confirms again. The page is then classified with the change flag
    // false, and the book is reloaded.
    void Enter() override
    {
        const TBookPage* page = PageToEnter();
        if (!page)
            return;
        if (!dialogs().Question(QStringLiteral("선택한 서류를 입력하겠습니까?")))
            return;
        const bool entry = IsBbEntryKind(f_bkind->currentText());
        if (entry && MaskedText(f_bdate) == kNoDate
            && !dialogs().Question(QStringLiteral("결의일자가 입력되지 않았습니다! 입력하겠습니까?")))
            return;
        ClassifyBbPage(*page, SelectedKindCode(f_bkind), entry, collect(), false);
        frame_.ReloadBook();
    }

    // PageToChange has already asked for confirmation. A copy of the page is classified with the
    // change flag true, and the copy's page number is what ChangeDone reloads with. No date
    // question is asked here.
    void Change() override
    {
        const TBookPage* page = PageToChange();
        if (!page)
            return;
        const TBookPage stored = *page;
        ClassifyBbPage(stored, SelectedKindCode(f_bkind), IsBbEntryKind(f_bkind->currentText()), collect(), true);
        ChangeDone(stored.fcode);
    }

    // Replaces the shared mapping for this panel. F1 and F4 are handled with no action. F2, F3,
    // F5, F10 and F11 all choose position 0, F6 to F8 choose positions 1 to 3, F9 and F12 enter,
    // and any other key returns false.
    bool FunctionKey(int key) override
    {
        switch (key) {
        case Qt::Key_F1:
        case Qt::Key_F4: return true;
        case Qt::Key_F2: case Qt::Key_F3: case Qt::Key_F5: case Qt::Key_F10: case Qt::Key_F11: return ChooseKindAt(0);
        case Qt::Key_F6: return ChooseKindAt(1);
        case Qt::Key_F7: return ChooseKindAt(2);
        case Qt::Key_F8: return ChooseKindAt(3);
        case Qt::Key_F9:
        case Qt::Key_F12:
            frame_.ShowInputPage();
            Enter();
            return true;
        default: return false;
        }
    }

    QComboBox* f_bkind;
    QLineEdit* f_bdate;
    QLineEdit* f_bname;
    QLineEdit* f_bid;
    QComboBox* f_bgubun;
    QPushButton* suiButton2;
    QPushButton* suiButton4;
};

} // namespace

// The caller receives a new panel built on the given frame.
TBookPageInput* NewBbInput(TBookSelect& frame)
{
    return new TBbInputPanel(frame);
}

} // namespace rz
