// Page 0 of the classify windows' `sel`: page add, page out, book edit and book out. The
// writes are the book unit's store writes (one unit each); the window checks, asks and
// reloads.
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "books/bookselect.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "core/scansource.h"
#include "core/settings.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// Creates an edit parented to the given widget and named for lookup. The CP949 byte cap applies
// only when maxBytes is above 0, and the tooltip is set only for a non-empty hint, so NewField(w,
// "x") yields a plain edit.
QLineEdit* NewField(QWidget* parent, const char* name, int maxBytes = 0, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxBytes > 0)
        LimitCp949Bytes(e, maxBytes);
    if (!hint.isEmpty())
        e->setToolTip(hint);
    return e;
}

// Shared by page take-out and book take-out, both of which refuse to run while FRedir names no
// existing folder.
const QString kRedirMissing = QStringLiteral("복구할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오.");

} // namespace

// Stacks three boxes on the page: page add, the one-book edit form, and the checkable book
// take-out box. Which fields are built depends on kind_, and the later checks on s_xkind, s_scode
// and s_bname rely on those members staying null for kinds that do not build them.
void TBookSelect::buildMaintenance(QWidget* page)
{
    auto* v = new QVBoxLayout(page);

    // 서류 추가
    auto* add = new QGroupBox(QStringLiteral("서류 추가"), page);
    add->setObjectName(QStringLiteral("suiPanel8"));
    auto* ag = new QGridLayout(add);
    s_fcode = NewField(add, "s_fcode");
    MakeNumberField(s_fcode, 4);
    // The typed number is what suiButton12Click passes to PageAddPosition as the requested
    // position, and later to ReloadBook.
    s_fcode->setText(QStringLiteral("0"));
    ag->addWidget(new QLabel(kind_ == TBookKind::Hz ? QStringLiteral("문서연번 :") : QStringLiteral("문서순번 :"), add), 0, 0);
    ag->addWidget(s_fcode, 0, 1);
    // A replotting-plan page is always added waiting: no kind list.
    if (kind_ != TBookKind::Hz) {
        // Built only for non-Hz kinds; suiButton12Click reads a null s_xkind as "no list" and
        // stores KindWaiting.
        s_xkind = new QComboBox(add);
        s_xkind->setObjectName(kind_ == TBookKind::Bb ? QStringLiteral("s_bkind") : QStringLiteral("s_xkind"));
        s_xkind->setMaxVisibleItems(50);
        ag->addWidget(new QLabel(QStringLiteral("서류종류 :"), add), 1, 0);
        ag->addWidget(s_xkind, 1, 1);
    }
    suiButton13 = MakeCardButton(add, "suiButton13", QStringLiteral("서류선택"));
    pathname = NewField(add, "pathname");
    pathname->setReadOnly(true);
    imgname = NewField(add, "imgname");
    imgname->setReadOnly(true);
    suiButton12 = MakeCardButton(add, "suiButton12", QStringLiteral("추가"));
    ag->addWidget(suiButton13, 2, 0);
    ag->addWidget(pathname, 2, 1);
    ag->addWidget(imgname, 3, 1);
    ag->addWidget(suiButton12, 4, 1, Qt::AlignRight);
    if (s_xkind) {
        // Enter on the kind list and choosing an item both hand focus to 추가, so a page can be
        // added straight from the keyboard.
        MakeEnterOnlyList(s_xkind, suiButton12);
        connect(s_xkind, &QComboBox::activated, suiButton12, [this] { suiButton12->setFocus(); });
    }
    v->addWidget(add);

    // 수정할 한 권의 정보
    auto* book = new QGroupBox(QStringLiteral("수정할 한 권의 정보"), page);
    book->setObjectName(QStringLiteral("suiPanel9"));
    auto* bg = new QGridLayout(book);
    int row = 0;
    // Captures row by reference: each call fills the next grid row, so the 수정 button below lands
    // on the row after the last field whatever set of fields the kind built.
    auto line = [&](const QString& label, QWidget* w) {
        bg->addWidget(new QLabel(label, book), row, 0);
        bg->addWidget(w, row, 1);
        ++row;
    };
    s_sdate = NewField(book, "s_sdate");
    // Tjb keeps a full eight-digit date. The other kinds keep a four-digit year, checked when
    // focus leaves the field.
    if (kind_ == TBookKind::Tjb) {
        MakeZeroFilledField(s_sdate, QStringLiteral("00000000"));
        s_sdate->setToolTip(QStringLiteral("시행 일자 8자리"));
        line(QStringLiteral("시행일자 :"), s_sdate);
    } else {
        MakeZeroFilledField(s_sdate, QStringLiteral("0000"));
        s_sdate->setToolTip(QStringLiteral("시행 연도 4자리"));
        line(QStringLiteral("시행연도 :"), s_sdate);
        OnFieldExit(s_sdate, [this] { CheckYearField(s_sdate); });
    }
    if (kind_ == TBookKind::Hz) {
        s_edate = NewField(book, "s_edate", 0, QStringLiteral("준공 일자 8자리"));
        MakeZeroFilledField(s_edate, QStringLiteral("0000-00-00"));
        line(QStringLiteral("준공일자 :"), s_edate);
        // The all-zero mask means "no completion date" and is never checked. Any other value with
        // a bad year gets a message and refocuses the field.
        OnFieldExit(s_edate, [this] {
            const QString d = MaskedText(s_edate);
            if (d != QLatin1String("0000-00-00") && IsBadDateYear(d)) {
                dialogs().Message(QStringLiteral("잘못된 일자 형식입니다! 확인하십시오."));
                FocusAndSelect(s_edate);
            }
        });
        // A 50-byte CP949 cap matches the 25-Hangul hint, since CP949 stores each Hangul syllable
        // in two bytes.
        s_zname = NewField(book, "s_zname", 50, QStringLiteral("최대 한글 25자리"));
        line(QStringLiteral("지구명칭 :"), s_zname);
        s_xarea = NewField(book, "s_xarea");
        MakeDecimalField(s_xarea);
        s_xarea->setText(QStringLiteral("0.0"));
        line(QStringLiteral("면적 :"), s_xarea);
        s_jbct = NewField(book, "s_jbct");
        line(QStringLiteral("종전필지 :"), s_jbct);
        s_jact = NewField(book, "s_jact");
        line(QStringLiteral("환지필지 :"), s_jact);
        s_obct = NewField(book, "s_obct");
        line(QStringLiteral("종전소유자 :"), s_obct);
        s_oact = NewField(book, "s_oact");
        line(QStringLiteral("환지소유자 :"), s_oact);
        // The four count fields take digits only; suiButton14Click reads each with toInt, so an
        // empty field is stored as 0.
        for (QLineEdit* e : {s_jbct, s_jact, s_obct, s_oact})
            MakeNumberField(e);
    } else {
        s_kname = NewField(book, "s_kname", 50, QStringLiteral("최대 한글 25자리"));
        line(kind_ == TBookKind::Tjb ? QStringLiteral("문서번호 :") : QStringLiteral("분류번호 :"), s_kname);
    }
    if (kind_ == TBookKind::Tjb) {
        s_scode = NewField(book, "s_scode");
        MakeNumberField(s_scode);
        s_scode->setText(QStringLiteral("0"));
        line(QStringLiteral("문서순번 :"), s_scode);
    }
    if (kind_ != TBookKind::Hz) {
        s_bname = NewField(book, "s_bname", 200, QStringLiteral("최대 한글 100자리"));
        line(QStringLiteral("서류명칭 :"), s_bname);
    }
    suiButton14 = MakeCardButton(book, "suiButton14", QStringLiteral("수정"));
    bg->addWidget(suiButton14, row, 1, Qt::AlignRight);
    if (kind_ == TBookKind::Hz) {
        // Enter walks this list pairwise: nine widgets give eight links, ending on 수정.
        const QList<QWidget*> chain = {s_sdate, s_edate, s_zname, s_xarea, s_jbct, s_jact, s_obct, s_oact, suiButton14};
        for (int i = 0; i + 1 < chain.size(); ++i)
            MakeEnterMovesOn(chain[i], chain[i + 1]);
    } else {
        MakeEnterMovesOn(s_sdate, s_kname);
    }
    // Hz has no s_kname, so the links that start from s_kname are made only for the other kinds.
    // Tjb puts s_scode between s_kname and s_bname.
    if (kind_ == TBookKind::Hz) {
    } else if (s_scode) {
        MakeEnterMovesOn(s_kname, s_scode);
        MakeEnterMovesOn(s_scode, s_bname);
    } else {
        MakeEnterMovesOn(s_kname, s_bname);
    }
    if (s_bname)
        MakeEnterMovesOn(s_bname, suiButton14);
    v->addWidget(book);

    // 한 권 삭제 (rolled up by every reset)
    suiPanel10 = new QGroupBox(kind_ == TBookKind::Hz ? QStringLiteral("한 권 복구") : QStringLiteral("한 권 삭제"), page);
    suiPanel10->setObjectName(QStringLiteral("suiPanel10"));
    suiPanel10->setCheckable(true);
    suiPanel10->setChecked(false);
    auto* ol = new QHBoxLayout(suiPanel10);
    suiButton26 = MakeCardButton(suiPanel10, "suiButton26", kind_ == TBookKind::Hz ? QStringLiteral("복구") : QStringLiteral("삭제"),
                                 QStringLiteral("복구 폴더로 한 권 복구"));
    ol->addStretch(1);
    ol->addWidget(suiButton26);
    connect(suiPanel10, &QGroupBox::toggled, suiButton26, &QWidget::setVisible);
    suiButton26->setVisible(false);
    v->addWidget(suiPanel10);
    v->addStretch(1);
}

// ---- 서류선택 --------------------------------------------------------------------------------

void TBookSelect::suiButton13Click()
{
    // Needs an open book whose pages are listed, the same precondition as page add and book edit.
    if (!FBook || !FPagesListed)
        return;
    // Both forms of the dialog (plain, or the picture dialog that view asks for) are the one
    // file dialog of the Dialogs layer.
    const IniFile ini(main ? main->FIniPath : QString());
    (void)ReadViewFlag(ini, Info().code);
    const QString file = dialogs().OpenFile(
        QStringLiteral("등록할 서류 선택"), NativePath(FOpenDir),
        QStringLiteral("All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"));
    if (file.isEmpty())
        return;
    CheckPickedScan(file);
    const QFileInfo info(file);
    // Splits the pick into a folder with a trailing slash and a file name, which suiButton12Click
    // joins back by plain concatenation, e.g. "C:/scan/a.jpg" becomes "C:/scan/" and "a.jpg".
    pathname->setText(info.absolutePath() + QLatin1Char('/'));
    imgname->setText(info.fileName());
    QString error;
    // Tjb previews at FIdnScale and the other kinds at FCardScale, with 5 when main is null. A
    // failed preview only shows a message; the two fields stay filled.
    const int zoom = kind_ == TBookKind::Tjb ? (main ? main->FIdnScale : 5) : (main ? main->FCardScale : 5);
    if (!ImgView->TryLoadImage(file, TWaitRule::Over1MiB, zoom, &error))
        dialogs().Message(QStringLiteral("올바른 파일포맷이 아니거나 파일을 찾을 수 없습니다!"));
}

// ---- page add -----------------------------------------------------------------------------

void TBookSelect::suiButton12Click()
{
    // An empty FPages would leave FPages.back() below without a last page to read.
    if (!FBook || !FPagesListed || FPages.empty())
        return;
    if (pathname->text().trimmed().isEmpty() || imgname->text().trimmed().isEmpty()) {
        dialogs().Message(QStringLiteral("추가할 서류를 선택하십시오!"));
        return;
    }
    const int last = FPages.back().fcode;
    // The grid's current row after a book click is no choice of the user's.
    const TBookPage* selected = FPageChosen ? CurrentPage() : nullptr;
    const int requested = s_fcode->text().toInt();
    // n is the position both shown in the question and given to AddBookPage; the user's typed
    // value is still what ReloadBook receives.
    const int n = PageAddPosition(requested, selected ? selected->fcode : 0, last);
    if (!dialogs().Question(QStringLiteral("선택한 서류를") + QString::number(n) + QStringLiteral(" 번으로 추가하겠습니까?")))
        return;
    // The kind name is taken before the write, because the notice test below depends on it.
    const QString kindName = s_xkind ? s_xkind->currentText() : QString();
    // The kind of the item chosen, by its code (0 waits).
    const int kindCode = s_xkind ? SelectedKindCode(s_xkind) : KindWaiting;
    ImgView->ClearImage();
    AddBookPage(kind_, FSavedir, FBook, n, pathname->text() + imgname->text(), kindCode);
    pathname->clear();
    imgname->clear();
    // notice picks the kinds whose pages need their attributes typed next. Tjb judges this by the
    // input window's kind list, not by s_xkind.
    bool notice = false;
    if (kind_ == TBookKind::Idn)
        notice = IsIdnApplicantKind(kindName);
    else if (kind_ == TBookKind::Bb)
        notice = kindName == QStringLiteral("신청서");
    else if (kind_ == TBookKind::Tjb && input->KindList())
        notice = input->KindList()->currentText() == QStringLiteral("신청서")
            || input->KindList()->currentText() == QStringLiteral("토지이동지조서");
    // Hz always shows its own prompt and ends through suiButton18Click, so ReloadBook is not
    // reached for it.
    if (kind_ == TBookKind::Hz) {
        dialogs().Message(QStringLiteral("서류가 추가되었습니다. 환지계획서 등록(입력)을 선택하여 서류 정보를 입력하십시오."));
        suiButton18Click();
        return;
    }
    if (notice)
        dialogs().Message(QStringLiteral("서류가 추가되었습니다. 서류속성입력 및 수정을 선택하여 서류 정보를 입력하십시오."));
    ReloadBook(requested);
}

// ---- page out -----------------------------------------------------------------------------

void TBookSelect::suiButton1Click()
{
    // With a single listed page, LastPageText is shown and nothing is taken out, so a book always
    // keeps at least one page.
    if (fgrid->DataRowCount() < 1)
        return;
    if (fgrid->DataRowCount() == 1) {
        dialogs().Message(LastPageText());
        return;
    }
    const TBookPage* page = CurrentPage();
    if (!page || page->path.isEmpty() || page->name.isEmpty()) {
        dialogs().Message(QStringLiteral("복구할 서류를 선택하십시오!"));
        return;
    }
    if (!DirExists(NativePath(FRedir))) {
        dialogs().Message(kRedirMissing);
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 서류룰 복구하겠습니까?")))
        return;
    // The page and its row are copied before the store write and ReloadBook, so neither depends on
    // the listing that the reload rebuilds.
    const TBookPage out = *page;
    const int row = FPageRow;
    ImgView->ClearImage();
    TakeOutPage(kind_, FSavedir, FRedir, FBook, out);
    dialogs().Message(FRedir + QStringLiteral(" 으로 복구가 완료되었습니다."));
    ReloadBook();
    // Reselects the same row number if it still exists. When the grid already sits on it, stepping
    // to the last row first makes SetRow(row) an actual move. If the old row was the last one,
    // nothing is reselected.
    if (row >= 1 && row <= fgrid->DataRowCount()) {
        if (fgrid->Row() == row)
            fgrid->SetRow(fgrid->RowCount() - 1);
        fgrid->SetRow(row);
    }
}

// ---- book out -----------------------------------------------------------------------------

void TBookSelect::suiButton26Click()
{
    // Only the opened book, with the pages the database lists for it.
    if (xgrid->DataRowCount() < 1 || !FBook || !FPagesListed)
        return;
    // Checked before the question, so nothing is asked while there is no folder to restore into.
    if (!DirExists(NativePath(FRedir))) {
        dialogs().Message(kRedirMissing);
        return;
    }
    if (!dialogs().Question(Info().bookOutQuestion))
        return;
    ImgView->ClearImage();
    try {
        // Progress reported by TakeOutBook goes straight to SelBar through this callback.
        TakeOutBook(kind_, FSavedir, FRedir, FBook, [this](int p) { SelBar->setValue(p); });
    } catch (const TStoreSavedMoved&) {
        // Taken out, though its restore folder moved meanwhile: the book is gone all the same,
        // and the box says where its pages are instead of "done".
        ClearBookView();
        throw;
    }
    // The book is gone: nothing of it stays listed for a second take-out.
    ClearBookView();
    dialogs().Message(FRedir + QStringLiteral(" 으로 복구가 완료되었습니다."));
    // After a completed take-out the window ends through suiButton18Click, as book edit does.
    suiButton18Click();
}

// ---- book edit ----------------------------------------------------------------------------

void TBookSelect::suiButton14Click()
{
    if (!FBook || !FPagesListed)
        return;
    const QString date = MaskedText(s_sdate);
    // The empty mask depends on the kind: "00000000" for Tjb, "0000" for the others.
    const QString empty = kind_ == TBookKind::Tjb ? QStringLiteral("00000000") : QStringLiteral("0000");
    // Hz needs a zone name and a non-zero area; the others need a book name. For example, Hz with
    // year 2001, zone "A" and area "0.0" is refused and focus goes to the date field.
    const bool missing = kind_ == TBookKind::Hz
        ? s_zname->text().trimmed().isEmpty() || s_xarea->text().toDouble() == 0
        : s_bname->text().trimmed().isEmpty();
    if (date == empty || missing) {
        dialogs().Message(QStringLiteral("필수 정보를 입력한 후 수정하십시오!"));
        FocusAndSelect(s_sdate);
        return;
    }
    // The zone name becomes a folder level of the store as typed.
    if (kind_ == TBookKind::Hz && !IsFolderLevel(s_zname->text())) {
        dialogs().Message(ZoneNameRefusedText());
        FocusAndSelect(s_zname);
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 한 권의 정보를 수정하겠습니까?")))
        return;
    // The row is keyed by the open book's FBook. Fields this kind did not build keep their
    // TBookRow defaults.
    TBookRow edited;
    edited.xcode = FBook;
    edited.sdate = date;
    if (s_kname)
        edited.kname = s_kname->text().trimmed();
    if (s_bname)
        edited.bname = s_bname->text().trimmed();
    if (s_scode)
        edited.scode = s_scode->text().toInt();
    QString zone;
    if (kind_ == TBookKind::Hz) {
        const QString edate = MaskedText(s_edate);
        // The all-zero end date is stored as an empty string; any other value goes through
        // UnformatDate.
        edited.edate = edate == QLatin1String("0000-00-00") ? QString() : UnformatDate(edate);
        // zname is stored trimmed, while EditBook also receives the untrimmed text as zone, which
        // IsFolderLevel checked above.
        zone = s_zname->text();
        edited.zname = zone.trimmed();
        edited.xarea = s_xarea->text().toDouble();
        edited.jbct = s_jbct->text().toInt();
        edited.jact = s_jact->text().toInt();
        edited.obct = s_obct->text().toInt();
        edited.oact = s_oact->text().toInt();
    }
    ImgView->ClearImage();
    EditBook(kind_, FSavedir, edited, zone);
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    suiButton18Click();
}

} // namespace rz
