// TViewerOutput: page prints, certified copies with the print log, map prints and the A4 piece.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

#include "core/mainstate.h"
#include "core/settings.h"
#include "common/c8lib.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "viewer/documentviewer.h"
#include "viewer/print_layouts.h"
#include "viewer/printer.h"
#include "viewer/viewerout.h"

namespace rz {

QImage TViewerOutput::pagePicture(int row, bool stageEdited)
{
    // The edited view belongs to the page it shows: the current row.
    if (editedOutput() && row == currentRow()) {
        const QImage& view = host_.Viewer->Bitmap();
        // With stageEdited false (the card view) the edited bitmap is returned without staging;
        // with it true, a staging failure gives a null image that callers treat as nothing
        // printed.
        if (stageEdited && !WriteStaging(view)) {
            dialogs().Message(kStagingFailedMessage);
            return QImage();
        }
        return view;
    }
    TQRImage loader;
    // Every other row, or the current row with "수정출력" unticked, prints the stored file.
    loader.LoadFromFile(StoredFile(row)); // throws: missing or unreadable file
    return loader.Picture;
}

// ---- Page prints of the land-movement, special-act and non-corporate register views ----

bool TViewerOutput::printPicturePage(const QImage& picture, bool stretch, int quality, bool color)
{
    auto layout = NewPicturePage(picture.size());
    layout->QRImage1.Picture = picture;
    // The page layout is chosen by the picture's size, and FitPictureBox then reshapes the
    // layout's image box to the picture's proportions.
    layout->QRImage1.Px = FitPictureBox(layout->QRImage1.Px, picture.size());
    layout->QRImage1.Stretch = stretch;
    layout->PrintQuality = quality;
    layout->ColorOption = color ? coColor : coMonochrome;
    // A printer fault is reported here and gives false; nothing is thrown.
    if (!SendToPrinter(*layout)) {
        dialogs().Message(kPrinterFaultMessage);
        return false;
    }
    return true;
}

bool TViewerOutput::PrintPage(int row, const TPrintSettings& s)
{
    const QImage picture = pagePicture(row, true);
    if (picture.isNull())
        return false;
    // Whether the picture is stretched depends on the row's kind name together with the psize
    // setting.
    return printPicturePage(picture, StretchForKind(KindName(row), s.psize), s.prnqrt, s.color);
}

void TViewerOutput::PrintPageClick()
{
    if (viewerEmpty())
        return;
    const IniFile ini(main->FIniPath);
    // Every window except the replotting-plan view prints the current row once with the page-print
    // settings read afresh from the settings file.
    if (host_.Window != TOutputWindow::HzView) {
        TPrintSettings s;
        s.color = ReadPrintColor(ini);
        s.psize = ReadPrintPsize(ini);
        s.prnlog = ReadPrnLog(ini);
        s.prnqrt = ReadPrnQrt(ini);
        PrintPage(currentRow(), s);
        return;
    }

    // Replotting-plan view: the current page, or the range pn1..pn2 of listed pages.
    const bool range = host_.psel && host_.psel->isChecked();
    int first = 0, last = 0;
    if (range) {
        bool ok1 = false, ok2 = false;
        first = host_.pn1 ? host_.pn1->text().trimmed().toInt(&ok1) : 0;
        last = host_.pn2 ? host_.pn2->text().trimmed().toInt(&ok2) : 0;
        const int pages = host_.List ? host_.List->DataRowCount() : 0;
        // The range must be two whole numbers with 1 ≤ first ≤ last ≤ the listed rows; for
        // example, with 10 pages, "4" to "12" or "5" to "3" is refused and focus returns to the
        // start box.
        if (!ok1 || !ok2 || first > last || first < 1 || last > pages) {
            dialogs().Message(kRangeMessage);
            if (host_.pn1) {
                host_.pn1->setFocus();
                host_.pn1->selectAll();
            }
            return;
        }
    }
    // The certified-copy settings are read once for the whole range.
    const TCertSettings s = ReadCertSettings();
    if (range) {
        // A range of one page (first equals last) is not a run over several rows, so an unreadable
        // picture still raises its error.
        const TRowsPrint print(*this, last - first + 1);
        for (int r = first; r <= last; ++r) {
            // The result is ignored, so a printer fault or an unread page does not stop the rows
            // after it.
            PrintCertifiedCopy(r, s);
            if (host_.suiProgressBar1)
                host_.suiProgressBar1->setValue(r * 100 / last);
        }
    } else {
        PrintCertifiedCopy(currentRow(), s);
    }
}

// ---- Prints over several rows ----

TViewerOutput::TRowsPrint::TRowsPrint(TViewerOutput& out, int rows) : out_(out), several_(rows > 1)
{
    // Only runs over more than one row are counted; nested runs add up, and the destructor undoes
    // only what this constructor did.
    if (several_)
        ++out_.rowsPrints_;
}

TViewerOutput::TRowsPrint::~TRowsPrint()
{
    if (several_)
        --out_.rowsPrints_;
}

QString TViewerOutput::RowName(int row) const
{
    if (!host_.List)
        return QString();
    if (host_.Window == TOutputWindow::CardView) { // 구분1, 구분2, 구분3 and 앞면 or 뒷면
        QStringList cells;
        // Columns 0 to 3 are joined, skipping empty cells; for example, cells "A", "", "C", "앞면"
        // give "A C 앞면".
        for (int c = 0; c <= 3; ++c)
            if (!host_.List->Cell(c, row).isEmpty())
                cells << host_.List->Cell(c, row);
        return cells.join(QLatin1Char(' '));
    }
    // trimmed() removes the trailing space left when the kind name is empty.
    return QStringLiteral("순번 %1 %2").arg(host_.List->Cell(0, row), KindName(row)).trimmed();
}

// ---- Certified copies ----

TCertSettings TViewerOutput::ReadCertSettings() const
{
    const IniFile ini(main->FIniPath);
    TCertSettings s;
    if (host_.Window == TOutputWindow::CardView) {
        s.labelck = ReadLabelckCardView(ini);
        s.frame = ReadFrameCardView(ini);
        s.prtlabel = ReadPrtLabelCardView(ini);
        s.color = ReadPrintColor(ini);
        // The card view leaves psize and prnlog false and uses quality 0, so its prints never
        // write a print-log row.
        s.prnqrt = 0;
        return s;
    }
    s.labelck = ReadLabelckHzView(ini);
    s.frame = ReadFrameHzView(ini);
    s.prtlabel = ReadPrtLabelHzView(ini);
    s.color = ReadPrintColor(ini);
    s.psize = ReadPrintPsize(ini);
    s.prnqrt = ReadPrnQrt(ini);
    s.prnlog = ReadPrnLog(ini);
    return s;
}

bool TViewerOutput::PrintCertifiedCopy(int row, const TCertSettings& s)
{
    const bool card = host_.Window == TOutputWindow::CardView;
    // The card view prints the edited view as it is; the replotting-plan view stages it.
    QImage picture;
    try {
        picture = pagePicture(row, !card);
    } catch (const Error& e) {
        // Outside a run over several rows the reader's error propagates to the caller; inside one
        // it is noted and the copy is skipped.
        if (rowsPrints_ == 0)
            throw;
        // The rows after it are still printed; the run says which one was not.
        TPrintRun::Unread(RowName(row), e.message());
        return false;
    }
    // A null image means staging failed and its message has already been shown.
    if (picture.isNull())
        return false;

    auto layout = NewCertifiedPage(picture.size());
    TCertifiedLayout& l = *layout;
    // The member's name and telephone are looked up only when both the label and the frame are on;
    // otherwise those fields stay empty.
    const bool staff = s.labelck && s.frame;
    const QString id = main ? main->FUserId : QString();
    l.SetDecorations(s.labelck, s.frame, FormatKoreanDate(Now().toString(QStringLiteral("yyyyMMdd"))),
                     s.prtlabel, staff ? GetMemberName(id) : QString(),
                     staff ? GetMemberTel(id) : QString());
    if (card)
        l.Label1->SetCaption(KindName(row) + kCertifiedStatement);

    l.QRImage1.Picture = picture;
    l.QRImage1.Px = FitPictureBox(l.QRImage1.Px, picture.size());
    // The card view always stretches the picture and prints at quality 0, the driver's default;
    // the replotting-plan view follows the kind name and the psize and prnqrt settings.
    l.QRImage1.Stretch = card ? true : StretchForKind(KindName(row), s.psize);
    l.ColorOption = s.color ? coColor : coMonochrome;
    l.PrintQuality = card ? 0 : s.prnqrt;

    const bool printed = SendToPrinter(l);
    if (card) {
        if (!printed)
            throw Error(kPrinterFaultMessage);
        return true;
    }
    if (!printed) {
        dialogs().Message(kPrinterFaultMessage);
        return false;
    }
    if (s.prnlog) {
        // An empty fee box is set to "0", so the logged fee and the shown box agree.
        if (host_.coms && host_.coms->currentText().trimmed().isEmpty())
            host_.coms->setEditText(QStringLiteral("0"));
        const int fee = StrToInt(host_.coms ? host_.coms->currentText() : QStringLiteral("0"));
        const int book = host_.BookNumber ? host_.BookNumber() : 0;
        const TLotSearch lot = host_.LotSearch ? host_.LotSearch() : TLotSearch{};
        // The log row is written only after the page has printed and prnlog is on.
        InsertPrnLog(MakePrnLogRow(book, KindName(row), lot, fee, QString()));
    }
    return true;
}

// ---- Maps ----

TViewerOutput::TShownMap TViewerOutput::shownMap() const
{
    const int row = currentRow();
    TShownMap shown;
    // An attachment counts as shown only when the window's flag function exists and returns true
    // and an attachment list is present; otherwise the sheet's stored file is used.
    shown.attachment = host_.ShowingAttachment && host_.ShowingAttachment() && host_.AttachList;
    if (!shown.attachment) {
        shown.file = StoredFile(row);
        return shown;
    }
    // Without an AttachRow function, row -1 is read from the attachment list.
    const int arow = host_.AttachRow ? host_.AttachRow() : -1;
    shown.back = host_.AttachList->Cell(0, arow) == QStringLiteral("뒷면");
    // The attachment's path is the sheet row's folder plus the attachment list's name, taken
    // relative to SaveDir through checkedStoredFile.
    shown.file = checkedStoredFile(host_.List->Cell(host_.FolderCol, row) + host_.AttachList->Cell(1, arow));
    return shown;
}

void TViewerOutput::printShownMap(bool fromViewer)
{
    // A list of two rows or fewer prints nothing.
    if (viewerEmpty() || !host_.List || host_.List->RowCount() <= 2)
        return;
    const IniFile ini(main->FIniPath);
    const bool color = ReadPrintColor(ini);
    const bool psize = ReadPrintPsize(ini);
    const TShownMap shown = shownMap();
    // Only a sheet or a back side asks the large-image question; other attachments print without
    // asking.
    const bool sheetOrBack = !shown.attachment || shown.back;
    if (sheetOrBack && !dialogs().Question(kLargePrintQuestion))
        return;
    // The staging failure stops the print before anything is sent, so no older staged picture is
    // printed.
    if (fromViewer && !WriteStaging(host_.Viewer->Bitmap())) {
        dialogs().Message(kStagingFailedMessage);
        return;
    }
    PrintMapSheet(fromViewer ? StagingFile() : shown.file, color, psize, sheetOrBack);
}

void TViewerOutput::PrintMapClick() { printShownMap(false); }

bool TViewerOutput::PrintMapSheet(const QString& file, bool color, bool psize, bool sheetOrBack)
{
    TQRImage loader;
    loader.LoadFromFile(file); // throws: missing or unreadable file
    // The print quality keeps the layout's stored 0, the driver's default.
    return printPicturePage(loader.Picture, !(sheetOrBack && !psize), 0, color);
}

void TViewerOutput::PrintSplitA4()
{
    if (viewerEmpty())
        return;
    const bool color = ReadPrintColor(IniFile(main->FIniPath));
    // The piece size follows the image's DPI, which is 0 when the window gives no ImageDpi
    // function; the cut rectangle is placed by the click point in image pixels.
    const QSize size = A4PieceSize(host_.ImageDpi ? host_.ImageDpi() : 0.0);
    const QPoint click = host_.ClickPoint ? host_.ClickPoint() : QPoint();
    const QImage piece = CutA4Piece(host_.Viewer->Bitmap(), A4PieceRect(click, size), size);
    // A staging failure returns before the window is disabled.
    if (!WriteStaging(piece)) {
        dialogs().Message(kStagingFailedMessage);
        return;
    }
    // The window stays disabled while the job is sent and is enabled again before any fault
    // message.
    setFormEnabled(false);
    Tprint_w layout;
    layout.QRImage1.Picture = piece;
    // Tprint_w is a fixed layout, not one chosen by the piece's size; the piece is stretched and
    // centred on it.
    layout.QRImage1.Stretch = true;
    layout.QRImage1.Center = true;
    layout.ColorOption = color ? coColor : coMonochrome;
    const bool printed = SendToPrinter(layout);
    setFormEnabled(true);
    if (!printed)
        dialogs().Message(kPrinterFaultMessage);
}

} // namespace rz
