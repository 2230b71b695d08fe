// Shared parts of the kinds' page input panels: the checks before 입력 and 수정, the kind keys,
// the owner fields.
#include "books/bookinput.h"

#include <QComboBox>
#include <QLineEdit>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "books/booklots.h"
#include "books/bookselect.h"
#include "core/module.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "common/lotentry.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"

namespace rz {

// True only when there is a page, its row names both a folder and a file name, and the viewer
// holds an image. A page whose file could not be shown therefore counts as not shown, and neither
// 입력 nor 수정 acts on it.
bool TBookPageInput::pageShown(const TBookPage* page) const
{
    return page && !page->path.isEmpty() && !page->name.isEmpty() && !frame_.ImgView->IsEmpty();
}

// Returns the grid's current page when it may be classified: the grid has rows, the page is shown,
// a kind is chosen that is not "자료없음", and the page still waits. An empty grid returns nullptr
// without a message. Every other refusal shows a message and gives focus back to the grid.
const TBookPage* TBookPageInput::PageToEnter()
{
    if (frame_.fgrid->DataRowCount() < 1)
        return nullptr;
    const TBookPage* page = frame_.CurrentPage();
    QComboBox* kinds = KindList();
    // An index below 0 occurs after ChooseKindAt was given a position past the end of the list.
    if (!pageShown(page) || kinds->currentIndex() < 0 || kinds->currentText() == QStringLiteral("자료없음")) {
        dialogs().Message(QStringLiteral("입력할 서류를 선택하십시오!"));
        frame_.fgrid->setFocus();
        return nullptr;
    }
    // A page that is already classified is refused here, so 입력 never overwrites a stored kind;
    // changing one goes through PageToChange.
    if (page->kind != KindWaiting) {
        dialogs().Message(QStringLiteral("이미 입력된 서류입니다! 확인하십시오."));
        frame_.fgrid->setFocus();
        return nullptr;
    }
    return page;
}

// The mirror of PageToEnter: the page must already be classified, and the user must confirm.
// Answering No returns nullptr without a further message.
const TBookPage* TBookPageInput::PageToChange()
{
    if (frame_.fgrid->DataRowCount() < 1)
        return nullptr;
    const TBookPage* page = frame_.CurrentPage();
    if (!pageShown(page) || page->kind == KindWaiting) {
        dialogs().Message(QStringLiteral("입력되지 않은 서류입니다! 확인하십시오."));
        frame_.fgrid->setFocus();
        return nullptr;
    }
    if (!dialogs().Question(QStringLiteral("선택한 서류를 수정하겠습니까?")))
        return nullptr;
    return page;
}

// Reloads the book and passes the changed page's number to the frame's ReloadBook.
void TBookPageInput::ChangeDone(int pageNumber)
{
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    frame_.ReloadBook(pageNumber);
}

// Shows the input page before choosing, then lets the panel react through KindChanged. It always
// returns true, so the key counts as handled even when no kind was chosen.
bool TBookPageInput::ChooseKindAt(int position)
{
    frame_.ShowInputPage();
    // A position past the end of the list chooses no kind: the next 입력 is refused instead
    // of classifying the page with the kind chosen before.
    if (!SelectKindPosition(KindList(), position))
        KindList()->setCurrentIndex(-1);
    KindChanged();
    return true;
}

// Maps the function keys to kind list positions shared by the panels; for example, F5 chooses
// position 1. F4 is taken as handled with no action, F12 enters, and any other key returns false.
bool TBookPageInput::SharedKindKey(int key)
{
    switch (key) {
    case Qt::Key_F2: return ChooseKindAt(3);
    case Qt::Key_F3: return ChooseKindAt(4);
    case Qt::Key_F4: return true;
    case Qt::Key_F5: return ChooseKindAt(1);
    case Qt::Key_F6: return ChooseKindAt(13);
    case Qt::Key_F7: return ChooseKindAt(17);
    case Qt::Key_F8: return ChooseKindAt(19);
    case Qt::Key_F9: return ChooseKindAt(2);
    case Qt::Key_F10: return ChooseKindAt(20);
    case Qt::Key_F11: return ChooseKindAt(18);
    case Qt::Key_F12:
        frame_.ShowInputPage();
        Enter();
        return true;
    default: return false;
    }
}

QComboBox* NewKindList(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMaxVisibleItems(50);
    return box;
}

QLineEdit* NewOwnerNameEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QStringLiteral("최대 한글 25자리"));
    // A limit of 50 CP949 bytes holds the 25 Korean characters of the tooltip, at two bytes each.
    LimitCp949Bytes(e, 50);
    return e;
}

QLineEdit* NewRegNumberEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QStringLiteral("주민등록번호 13자리"));
    MakeZeroFilledField(e, QStringLiteral("000000-0000000"));
    // Starts at the empty mask, the same text that stands for "no number" elsewhere.
    e->setText(kNoRegNumber);
    return e;
}

// Uses the shared TempQuery, so it is closed and cleared first and closed again at the end. Only
// the first owner row is read. A stored number that formats to empty shows kNoRegNumber.
void ShowPageOwner(const QString& table, const TBookPage& page, QLineEdit* name, QLineEdit* reg)
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(table));
    q.AddLine(QStringLiteral(" where xcode = :aa and fcode = :bb"));
    q.Param(QStringLiteral("aa"), page.xcode);
    q.Param(QStringLiteral("bb"), page.fcode);
    q.Open();
    if (!q.Eof()) {
        name->setText(q.AsString(QStringLiteral("oname")));
        const QString number = FormatIdNo13(q.AsString(QStringLiteral("oreg")));
        reg->setText(number.isEmpty() ? kNoRegNumber : number);
    }
    q.Close();
}

// Only a name with exactly one stored number fills the field, and only when that number formats to
// a non-empty text; otherwise the field keeps its text. Focus goes to the number field in every
// case.
void FillOwnerNumber(const QString& table, QLineEdit* name, QLineEdit* reg)
{
    const QStringList numbers = OwnerNumbersByName(module->TempQuery, table, name->text());
    if (numbers.size() == 1) {
        const QString number = FormatIdNo13(numbers.front());
        if (!number.isEmpty())
            reg->setText(number);
    }
    FocusAndSelect(reg);
}

// The before lots come first (flag false), then the after lots (flag true) are appended, so the
// list keeps that order.
std::vector<TPageLot> LoadMovementLots(const QString& beforeTable, const QString& afterTable, const TBookPage& page)
{
    std::vector<TPageLot> all = LoadPageLots(module->TempQuery, beforeTable, page.xcode, page.fcode, false);
    const std::vector<TPageLot> after = LoadPageLots(module->TempQuery, afterTable, page.xcode, page.fcode, true);
    all.insert(all.end(), after.begin(), after.end());
    return all;
}

} // namespace rz
