// The book view frame: opening a book, the match list, showing a page and printing.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "books/book_view.h"
#include "core/imagestore.h"
#include "core/mainstate.h"
#include "common/c8lib.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"
#include "viewer/viewerout.h"

namespace rz {

void TBookView::ClearResults()
{
    ImgView->FPanMode = true;
    FBooksListed = false;
    FPagesListed = false;
    FMatchesListed = false;
    // Markers and magnifiers belong to the page they were placed on.
    ImgView->ClearLayers();
    ImgView->ClearImage();
    if (psel)
        psel->setChecked(false);
    if (cfg_.rangePrint)
        CheckBox1->setChecked(false);
    xgrid->ClearRows();
    fgrid->ClearRows();
    ogrid->ClearRows();
    FBookRow = FPageRow = FMatchRow = 1;
}

void TBookView::setListHeadings()
{
    bookPanel->setTitle(QStringLiteral("검색된 대장 : %1건").arg(xgrid->DataRowCount()));
    pagePanel->setTitle(QStringLiteral("검색된 서류 : %1건").arg(fgrid->DataRowCount()));
}

// ---- opening a book -----------------------------------------------------------------------------

void TBookView::xgridClick()
{
    if (xgrid->RowCount() <= 2)
        return;
    const QString bookText = xgrid->Cell(cfg_.bookCol, FBookRow);
    if (bookText.isEmpty() || !FBooksListed)
        return;
    const int book = bookText.toInt();

    FPagesListed = false;
    fgrid->ClearRows();
    FPageRow = 1;
    // The pages of the book before are no longer counted, even when this book's cannot be read.
    setListHeadings();
    // The view never shows a page of a book other than the one listed.
    ImgView->ClearLayers();
    ImgView->ClearImage();
    if (cfg_.hasMemo) {
        memo1->clear();
        psel->setChecked(false);
        CheckBox1->setChecked(false);
        for (const QString& line : HzBookMemo(book))
            memo1->appendPlainText(line);
    }

    const std::vector<TBookPageRow> pages = ListBookPages(cfg_.kind, book);
    QProgressBar* bar = cfg_.kind == TBookKind::Bb ? suiProgressBar1 : suiProgressBar2;
    const int n = int(pages.size());
    for (int i = 0; i < n; ++i) {
        const int row = fgrid->AddRow(pages[size_t(i)].cells);
        fgrid->SetRowColor(row, ResultRowColor());
        bar->setValue((i + 1) * 100 / n);
    }
    FPagesListed = true;
    if (pn1) {
        pn1->setText(QStringLiteral("1"));
        pn2->setText(QString::number(n));
    }
    // Counted before a page is shown: one that cannot be stays listed under the count.
    setListHeadings();
    // No page is current yet: whichever page is chosen next (page 1 too) is shown.
    fgrid->SetRow(fgrid->RowCount() - 1);

    const TBookSearchPage page = CurrentPage();
    if (cfg_.kind == TBookKind::Bb) {
        fillMatches(MatchBbPages(book, entryFilter()));
    } else if (page == TBookSearchPage::Lot) {
        fillMatches(MatchPagesByLot(cfg_.kind, book, SearchedLot()));
    } else if (page == TBookSearchPage::Person) {
        const QString name = xgrid->Cell(cfg_.nameCol, FBookRow);
        const QString oreg = UnformatIdNo(xgrid->Cell(cfg_.regCol, FBookRow));
        fillMatches(MatchPagesByPerson(cfg_.kind, book, name, oreg));
    } else if (n > 0) {
        fgrid->SetRow(1);
    }
    if (cfg_.kind == TBookKind::Bb)
        ImgView->ImgViewClick();
}

void TBookView::fillMatches(const std::vector<QStringList>& rows)
{
    // The list always belongs to the book just opened: a book without a match shows none.
    FMatchesListed = false;
    ogrid->ClearRows();
    FMatchRow = 1;
    for (const QStringList& cells : rows) {
        const int row = ogrid->AddRow(cells);
        ogrid->SetRowColor(row, ResultRowColor());
        ogrid->SetRow(row);
    }
    FMatchesListed = true;
    const int n = int(rows.size());
    showMatchPanel(n >= 2);
    if (n == 1)
        ogrid->SetRow(2);
    if (n > 0)
        ogrid->SetRow(1);
}

void TBookView::ogridClick()
{
    const QString page = ogrid->Cell(0, FMatchRow);
    if (page.isEmpty() || !FMatchesListed)
        return;
    const int row = page.toInt();
    if (row >= 1 && row <= fgrid->RowCount() - 2)
        fgrid->SetRow(row);
}

// ---- showing a page -------------------------------------------------------------------------------

void TBookView::fgridClick()
{
    const bool bb = cfg_.kind == TBookKind::Bb;
    if (!FPagesListed)
        return;
    if (bb ? (fgrid->Cell(cfg_.folderCol, FPageRow).isEmpty() || fgrid->Cell(cfg_.fileCol, FPageRow).isEmpty())
           : fgrid->Cell(0, FPageRow).isEmpty())
        return;

    // Markers and magnifiers of the page shown before do not carry over to this one.
    ImgView->ClearLayers();
    if (bb) {
        ImgView->ResetBright();
        if (QCheckBox* interp = ImgView->ImageInterpolate(); interp && interp->isChecked()) {
            interp->setChecked(false);
            ImgView->ImageInterpolateClick();
        }
        CheckBox1->setChecked(false);
    }
    try {
        loadPage(bb);
    } catch (...) {
        // Nothing of the page shown before stays beside the row chosen.
        ImgView->ClearImage();
        throw;
    }
    ImgView->viewport()->update();
    if (!bb)
        fgrid->setFocus();
}

void TBookView::loadPage(bool bb)
{
    const QString kindName = fgrid->Cell(cfg_.kindCol, FPageRow);
    const QString file = StoredFilePath(FSavedir, fgrid->Cell(cfg_.folderCol, FPageRow), fgrid->Cell(cfg_.fileCol, FPageRow));
    TViewScales scales;
    if (main) {
        scales.card = main->FCardScale;
        scales.ck = main->FCkScale;
        scales.idn = main->FIdnScale;
    }
    const int item = PageZoomItem(cfg_.kind, kindName, scales);
    if (bb && kindName == kOtherDrawingKind) {
        // A drawing page is shown from a copy in memory, halved when it is very wide; the stored
        // file is never changed.
        ImgView->LoadImage(file, TWaitRule::Always, item);
        if (ImgView->ImageSize().width() > kDrawingHalveWidth) {
            const QImage& page = ImgView->Bitmap();
            ImgView->SetBitmap(page.scaled(page.width() / 2, page.height() / 2, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation));
            ImgView->SetZoomItem(item);
        }
    } else {
        ImgView->LoadImage(file, ImgView->Config().WaitRule, item);
    }
}

// ---- printing -------------------------------------------------------------------------------------

void TBookView::suiButton13Click()
{
    output_->PrintPageClick();
}

} // namespace rz
