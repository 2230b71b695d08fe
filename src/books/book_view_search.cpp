// The book view frame: searches, their checks and the lot arrows.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "books/book_view.h"
#include "books/bookcommon.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {
// checkSearch compares the masked text of f_pid with this string; when they are equal, the
// registration field counts as left untyped.
inline const QString kEmptyIdNo = QStringLiteral("000000-0000000");
// The entry check compares the masked text of f_bdate with this string; when they are equal while
// bdck is checked, no resolution date was typed.
inline const QString kEmptyDate = QStringLiteral("0000-00-00");
} // namespace

// jusock is the one widget tested for null, and without it the lot counts as before. The lot,
// xsan, xjuso3 and xjuso4 widgets are read directly, so the lot tab's widgets must exist.
TBookLot TBookView::SearchedLot() const
{
    TBookLot l;
    l.after = jusock && jusock->ItemIndex() == 1;
    l.zipcode = GetRidongCode(lot->TownText(), lot->VillageText());
    l.san = xsan->isChecked() ? 1 : 0;
    l.juso1 = StrToInt(xjuso3->text());
    l.juso2 = StrToInt(xjuso4->text());
    return l;
}

// Unlike SearchedLot, it converts nothing: the numbers go to the log as typed, and a blank village
// gives an empty zipcode instead of a GetRidongCode lookup. Off the lot tab, or without a lot
// widget, it returns with onLotTab false and every other field at its default.
TLotSearch TBookView::LogLot() const
{
    TLotSearch s;
    s.onLotTab = lot && CurrentPage() == TBookSearchPage::Lot;
    if (!s.onLotTab)
        return s;
    s.zipcode = lot->VillageText().trimmed().isEmpty() ? QString()
                                                       : GetRidongCode(lot->TownText(), lot->VillageText());
    s.san = xsan->isChecked();
    s.juso1 = xjuso3->text();
    s.juso2 = xjuso4->text();
    return s;
}

// QString::toInt gives 0 for an empty or non-numeric cell.
int TBookView::CurrentBook() const
{
    return xgrid->Cell(cfg_.bookCol, FBookRow).toInt();
}

// ock item 1 takes the filter text from the registration number in f_pid, and item 0 from the name
// in f_pname. The date goes out as masked text, and BbDatePattern later turns it into a Like
// pattern.
TBbEntryFilter TBookView::entryFilter() const
{
    TBbEntryFilter f;
    f.byNumber = ock->ItemIndex() == 1;
    f.text = (f.byNumber ? f_pid : f_pname)->text().trimmed();
    f.byDate = bdck->isChecked();
    f.date = MaskedText(f_bdate);
    return f;
}

// Each failed check shows a message, moves the focus to the field to correct and returns false, so
// suiButton18Click runs no query. The book page checks only the text mode (djck item 1), so a date
// search is never stopped here.
bool TBookView::checkSearch(TBookSearchPage page)
{
    const bool hz = cfg_.kind == TBookKind::Hz;
    switch (page) {
    case TBookSearchPage::Book:
        if (djck->ItemIndex() == 1 && f_kname->text().trimmed().isEmpty()) {
            dialogs().Message(hz ? kEnterZoneName : kEnterClassNo);
            FocusAndSelect(f_kname);
            return false;
        }
        return true;
    case TBookSearchPage::Lot:
        // An empty number field raises the conversion error here, as the search needs numbers.
        if (lot->VillageText().isEmpty() || StrToInt(xjuso3->text()) == 0) {
            dialogs().Message(kEnterAddress);
            xjuso1->setFocus();
            return false;
        }
        // The value is dropped: the call only makes a bad sub-number fail here, before any query
        // runs.
        StrToInt(xjuso4->text());
        return true;
    case TBookSearchPage::Person: {
        const QString name = f_pname->text().trimmed();
        if (name.isEmpty() && MaskedText(f_pid) == kEmptyIdNo) {
            dialogs().Message(hz ? kEnterOwner : kEnterApplicant);
            ockClick();
            return false;
        }
        // Cp949Length counts CP949 bytes, two per Hangul syllable, so one syllable (2) is refused
        // and two (4) pass. With item 0 picked and only a number typed, the check above passes but
        // this one refuses the empty name.
        if (ock->ItemIndex() == 0 && Cp949Length(name) < 3) {
            dialogs().Message(hz ? kOwnerTooShort : kApplicantTooShort);
            FocusAndSelect(f_pname);
            return false;
        }
        return true;
    }
    case TBookSearchPage::Entry:
        if (ock->ItemIndex() == 0 && f_pname->text().trimmed().isEmpty()) {
            dialogs().Message(kEnterRegName);
            FocusAndSelect(f_pname);
            return false;
        }
        if (ock->ItemIndex() == 1 && f_pid->text().trimmed().isEmpty()) {
            dialogs().Message(kEnterRegNo);
            FocusAndSelect(f_pid);
            return false;
        }
        // The number is rewritten in the field itself, so entryFilter reads the formatted text.
        if (ock->ItemIndex() == 1)
            f_pid->setText(FormatRegNo(f_pid->text().trimmed()));
        if (bdck->isChecked() && MaskedText(f_bdate) == kEmptyDate) {
            dialogs().Message(kEnterResolutionDate);
            FocusAndSelect(f_bdate);
            return false;
        }
        return true;
    }
    return true;
}

// A search that finds nothing returns before fillBooks, so the lists and the view of the previous
// search stay as they were.
void TBookView::suiButton18Click()
{
    const TBookSearchPage page = CurrentPage();
    if (!checkSearch(page))
        return;
    const bool person = page == TBookSearchPage::Person;
    // A width of 0 hides the name and registration columns; they show only for a person search,
    // whose rows fill them.
    if (cfg_.nameCol >= 0) {
        xgrid->SetColWidth(cfg_.nameCol, person ? cfg_.nameWidth : 0);
        xgrid->SetColWidth(cfg_.regCol, person ? cfg_.regWidth : 0);
    }
    std::vector<TBookHit> hits;
    switch (page) {
    case TBookSearchPage::Book: {
        const bool byText = djck->ItemIndex() == 1;
        hits = SearchBooksByData(cfg_.kind, byText, byText ? f_kname->text() : MaskedText(f_sdate));
        break;
    }
    case TBookSearchPage::Lot:
        if (cfg_.kind == TBookKind::Hz)
            ownPanel->setTitle(QStringLiteral("중복 지번"));
        hits = SearchBooksByLot(cfg_.kind, SearchedLot());
        break;
    case TBookSearchPage::Person: {
        if (cfg_.kind == TBookKind::Hz)
            ownPanel->setTitle(QStringLiteral("소유자 서류"));
        const bool byNumber = ock->ItemIndex() == 1;
        hits = SearchBooksByPerson(cfg_.kind, byNumber, byNumber ? UnformatIdNo(MaskedText(f_pid)) : f_pname->text());
        break;
    }
    case TBookSearchPage::Entry:
        hits = SearchBbByEntry(entryFilter());
        break;
    }
    if (hits.empty()) {
        dialogs().Message(kBookNotFound);
        if (cfg_.kind != TBookKind::Bb)
            focusPageField(page);
        return;
    }
    fillBooks(hits);
}

// ClearResults runs first, so every list, the view and the row counters restart. With three hits
// the bar goes 33, 66, 100.
void TBookView::fillBooks(const std::vector<TBookHit>& hits)
{
    ClearResults();
    const int n = int(hits.size());
    for (int i = 0; i < n; ++i) {
        const int row = xgrid->AddRow(hits[size_t(i)].cells);
        xgrid->SetRowColor(row, ResultRowColor());
        xgrid->SetRow(row);   // the list is not listed yet: nothing opens
        suiProgressBar1->setValue((i + 1) * 100 / n);
    }
    FBooksListed = true;
    // Counted before a book opens: a book or page that cannot be shown, or an error on the way,
    // leaves the rows listed under their own count, never under the search's before.
    setListHeadings();
    switch (cfg_.kind) {
    case TBookKind::Tjb:
        // The first book is opened at once, however many were found.
        xgrid->SetRow(1);
        FBookRow = 1;
        xgridClick();
        break;
    case TBookKind::Bb:
        // Setting row 2 first makes SetRow(1) a change of row. xgridClick is then called outright,
        // as for Tjb; both kinds' configs set opensOnDoubleClick.
        if (n == 1) {
            xgrid->SetRow(2);
            xgrid->SetRow(1);
            xgridClick();
        }
        break;
    default:
        if (n == 1) {
            xgrid->SetRow(2);
            xgrid->SetRow(1);   // the click handler opens the book
        }
        break;
    }
    ImgView->ImgViewClick();
}

// ---- lot arrows -----------------------------------------------------------------------------

void TBookView::SuiArrowButton1Click() { arrow(true); }
void TBookView::SuiArrowButton2Click() { arrow(false); }

// Hz needs only the village. Other kinds also turn blank number fields into 0 and refuse
// non-numbers: with 12 typed and the sub-number blank, the search starts from lot 12-0.
void TBookView::arrow(bool up)
{
    if (cfg_.kind == TBookKind::Hz) {
        if (lot->VillageText().isEmpty()) {
            dialogs().Message(kMsgAddressSelect);
            xjuso1->setFocus();
            return;
        }
    } else {
        if (lot->VillageText().isEmpty()) {
            dialogs().Message(kMsgRegionSelect);
            xjuso1->setFocus();
            return;
        }
        if (xjuso3->text().isEmpty())
            xjuso3->setText(QStringLiteral("0"));
        if (xjuso4->text().isEmpty())
            xjuso4->setText(QStringLiteral("0"));
        if (IsNotNumber(xjuso3->text())) {
            dialogs().Message(kMsgMainNotNumber);
            FocusAndSelect(xjuso3);
            return;
        }
        if (IsNotNumber(xjuso4->text())) {
            dialogs().Message(kMsgSubNotNumber);
            FocusAndSelect(xjuso4);
            return;
        }
    }
    const auto next = NeighbourLot(cfg_.kind, up, SearchedLot());
    // With no neighbour, the fields stay as typed and nothing is searched. Otherwise the new
    // numbers are written back, and the full search runs on them with its checks.
    if (!next)
        return;
    xjuso3->setText(QString::number(next->first));
    xjuso4->setText(QString::number(next->second));
    suiButton18Click();
}

} // namespace rz
