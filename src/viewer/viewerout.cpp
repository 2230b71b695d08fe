// TViewerOutput: set-up, screen capture, Word, default printer, HWP buttons and the shared
// pieces. Prints are in viewerout_print.cpp, hand-overs and the integrated search's outputs
// in viewerout_cad.cpp.
#include "viewer/viewerout.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPixmap>
#include <QPrinter>
#include <QWidget>

#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "viewer/docx.h"
#include "viewer/documentviewer.h"
#include "viewer/handover.h"
#include "viewer/print_layouts.h"
#include "viewer/printer.h"

namespace rz {

namespace {
const QString kCaptureWordQuestion =
    QStringLiteral("캡쳐된 이미지를 MicroSoft Word의 새로운 문서로 연결하겠습니까?");
const QString kImageWordQuestion =
    QStringLiteral("선택한 이미지를 MicroSoft Word의 새로운 문서로 연결하겠습니까?");
} // namespace

// Sets, for each output window, which columns of its list grid StoredFile and KindName read. Any
// column not set here keeps the host's default, and StoredFile and KindName skip any column below
// 0. For HzView, a row's stored file is the cell of column 4 followed by the cell of column 5, and
// its kind is the cell of column 3.
TViewerOutputHost DefaultOutputHost(TOutputWindow window)
{
    TViewerOutputHost h;
    h.Window = window;
    switch (window) {
    case TOutputWindow::CardView: // ygrid: 0 "구분1" ... 5 "파일경로"
        h.KindCol = 0;
        h.FileCol = 5;
        break;
    case TOutputWindow::HzView: // fgrid: 3 "문서종류", 4 "path", 5 "name"
        h.KindCol = 3;
        h.FolderCol = 4;
        h.FileCol = 5;
        break;
    case TOutputWindow::IdnView: // fgrid: 1 "문서종류", 3 "path", 4 "name"
        h.KindCol = 1;
        h.FolderCol = 3;
        h.FileCol = 4;
        break;
    case TOutputWindow::TjbView: // fgrid: 2 "문서종류", 3 "fpath", 4 "fname"
        h.KindCol = 2;
        h.FolderCol = 3;
        h.FileCol = 4;
        break;
    case TOutputWindow::BbView: // fgrid: 1 "문서종류", 2 "file", 3 "name"
        h.KindCol = 1;
        h.FolderCol = 2;
        h.FileCol = 3;
        break;
    // CkView and WdView share one xgrid layout and set no kind column. XbunCol is set only for
    // ZiView and TotalView.
    case TOutputWindow::CkView:
    case TOutputWindow::WdView: // xgrid: 6 path, 7 name
        h.FolderCol = 6;
        h.FileCol = 7;
        break;
    case TOutputWindow::ZiView: // xgrid: 0 "도호", 3 xbun, 4 "path", 5 "name"
        h.FolderCol = 4;
        h.FileCol = 5;
        h.XbunCol = 3;
        break;
    case TOutputWindow::TotalView: // xgrid: 5 xbun, 6 path, 7 name
        h.FolderCol = 6;
        h.FileCol = 7;
        h.XbunCol = 5;
        break;
    // The map insert and select windows read no list, and Bind gives them only the capture print
    // button.
    case TOutputWindow::MapInsert:
    case TOutputWindow::MapSelect:
        break;
    }
    return h;
}

// Turns per-window rules into the overlays CaptureView hides. Each rule names a panel, says for
// which capture uses (save, print, Word) it is hidden, and says whether it is shown again
// afterwards. A rule whose panel is missing from `panels` is dropped. For example, CkView's
// "PnlMagn" is hidden only on print captures and then stays hidden.
QList<TViewerOutputHost::Overlay> CaptureOverlays(TOutputWindow window,
                                                  const QMap<QString, QWidget*>& panels)
{
    struct Rule {
        const char* name;
        bool onSave, onPrint, onWord, showAgain;
    };
    QList<Rule> rules;
    switch (window) {
    case TOutputWindow::CkView:
    case TOutputWindow::WdView:
        // In CkView and WdView these panels are hidden only when printing, so saved and Word
        // captures still show them.
        rules = {{"suiPanel12", false, true, false, true},
                 {"Panel2", false, true, false, true},
                 {"PnlMagn", false, true, false, false}};
        break;
    case TOutputWindow::ZiView:
        rules = {{"suiPanel12", true, true, true, true},
                 {"Panel2", true, true, true, true},
                 {"PnlMagn", true, true, true, false},
                 {"scalepanel", true, true, true, false}};
        break;
    case TOutputWindow::TotalView:
        rules = {{"toolbox1", true, true, true, true}};
        break;
    // Every other window hides nothing, and the list it returns is empty.
    default:
        break;
    }
    QList<TViewerOutputHost::Overlay> out;
    for (const Rule& r : rules) {
        if (QWidget* panel = panels.value(QString::fromLatin1(r.name)))
            out.append({panel, r.onSave, r.onPrint, r.onWord, r.showAgain});
    }
    return out;
}

TViewerOutput::TViewerOutput(TViewerOutputHost host) : host_(std::move(host)) {}

// ---- Set-up ----

void TViewerOutput::Bind()
{
    using W = TOutputWindow;
    // Maps button names to actions for this window. One name can mean different things: suiButton7
    // prints a capture in the list views but sends a capture to Word in the map views.
    QMap<QString, std::function<void()>> ops;
    switch (host_.Window) {
    case W::CardView:
    case W::HzView:
    case W::IdnView:
    case W::TjbView:
    case W::BbView:
        ops["suiButton12"] = [this] { CaptureSaveClick(); };
        ops["suiButton7"] = [this] { CapturePrintClick(); };
        ops["suiButton10"] = [this] { CaptureToWordClick(); };
        ops["suiButton11"] = [this] { ImageToWordClick(); };
        ops["suiButton15"] = [this] { ChangeDefaultPrinter(); };
        if (host_.Window != W::CardView) { // the card view's "출력" decides its faces itself
            ops["suiButton13"] = [this] { PrintPageClick(); };
            ops["suiButton4"] = [this] { SaveAsHwpClick(); };
            ops["suiButton14"] = [this] { CaptureAsHwpClick(); };
        }
        break;
    case W::CkView:
    case W::WdView:
    case W::ZiView:
        ops["suiButton10"] = [this] { CaptureSaveClick(); };
        ops["suiButton3"] = [this] { CapturePrintClick(); };
        ops["suiButton7"] = [this] { CaptureToWordClick(); };
        ops["suiButton13"] = [this] { PrintMapClick(); };
        // ZiView hands its page over to AutoCad, while CkView and WdView hand it to MicroStation.
        if (host_.Window == W::ZiView)
            ops["suiButton2"] = [this] { SendToAutoCad(); };
        else
            ops["suiButton2"] = [this] { SendToMicroStation(); };
        break;
    case W::MapInsert:
        ops["suiButton3"] = [this] { CapturePrintClick(); };
        break;
    case W::MapSelect:
        ops["suiButton1"] = [this] { CapturePrintClick(); };
        break;
    case W::TotalView:
        ops["suiButton1"] = [this] { SaveLayer1Click(); };
        ops["suiButton2"] = [this] { SendToAutoCad(); };
        ops["suiButton3"] = [this] { CapturePrintClick(); };
        ops["suiButton4"] = [this] { OpenMapFolderClick(); };
        ops["suiButton7"] = [this] { CaptureToWordClick(); };
        ops["suiButton10"] = [this] { CaptureSaveClick(); };
        ops["suiButton13"] = [this] { PrintLayer1Click(); };
        ops["suiButton15"] = [this] { ChangeDefaultPrinter(); };
        break;
    }
    for (auto it = ops.begin(); it != ops.end(); ++it) {
        // A name the host lacks, or a widget that is not a QAbstractButton, is skipped without
        // notice.
        auto* button = qobject_cast<QAbstractButton*>(host_.Buttons.value(it.key()));
        if (!button)
            continue;
        // The action is copied into the slot because `ops` is local and gone when Bind returns.
        // The connection uses the button as its context, so it ends when the button is destroyed,
        // and every click runs the action through Guard.
        const std::function<void()> op = it.value();
        QObject::connect(button, &QAbstractButton::clicked, button, [op] { Guard(op); });
    }
}

void TViewerOutput::ApplyUserLevel(int level)
{
    // Levels 1 and below keep every button. Nothing here ever shows a button again, so calling
    // this later with a lower level does not restore buttons hidden earlier.
    if (level <= 1)
        return;
    QStringList hidden;
    switch (host_.Window) {
    case TOutputWindow::CardView:
    case TOutputWindow::HzView:
        hidden = {"suiButton11", "suiButton10", "suiButton12", "suiButton7"};
        break;
    case TOutputWindow::IdnView:
    case TOutputWindow::TjbView:
    case TOutputWindow::BbView:
        hidden = {"suiButton11", "suiButton10", "suiButton12", "suiButton7", "suiButton4",
                  "suiButton14"};
        break;
    case TOutputWindow::CkView:
    case TOutputWindow::WdView:
    case TOutputWindow::ZiView:
        hidden = {"suiButton7", "suiButton10", "suiButton3", "suiButton2"};
        break;
    case TOutputWindow::TotalView: // the layer 1 tool strip: hand-over and the three captures
        hidden = {"suiButton2", "suiButton7", "suiButton10", "suiButton3"};
        break;
    default:
        break;
    }
    // A name the host has no widget for is skipped.
    for (const QString& name : hidden)
        if (QWidget* w = host_.Buttons.value(name))
            w->setVisible(false);
}

// ---- Shared pieces ----

QString TViewerOutput::StagingFile()
{
    // Returns the one staging file that every capture, and every image sent to Word, overwrites.
    // Without `main` the path has no folder part.
    return (main ? main->FAppDir : QString()) + QStringLiteral("Tools\\imgtemp.bmp");
}

bool TViewerOutput::WriteStaging(const QImage& picture)
{
    // A null picture removes the previous staging file, so an older capture cannot be handed on in
    // its place, and the call reports failure.
    if (picture.isNull()) {
        QFile::remove(NativePath(StagingFile()));
        return false;
    }
    // The picture is converted to 32-bit RGB and saved as BMP through RemakeHandoverFile's device.
    // The result is whatever the save reports.
    const QImage bitmap = picture.convertToFormat(QImage::Format_RGB32);
    return RemakeHandoverFile(StagingFile(), [&bitmap](QIODevice& f) { return bitmap.save(&f, "BMP"); });
}

bool TViewerOutput::CopyToStaging(const QString& file)
{
    return RemakeHandoverCopy(file, StagingFile());
}

// Having no viewer counts as empty, so every click handler that checks this returns before it
// touches host_.Viewer.
bool TViewerOutput::viewerEmpty() const { return !host_.Viewer || host_.Viewer->IsEmpty(); }

// When checked, ImageToWordClick stages the picture shown in the viewer instead of the stored
// file.
bool TViewerOutput::editedOutput() const { return host_.CheckBox1 && host_.CheckBox1->isChecked(); }

int TViewerOutput::currentRow() const { return host_.CurrentRow ? host_.CurrentRow() : -1; }

QString TViewerOutput::StoredFile(int row) const
{
    // The folder cell and the file cell are joined exactly as they are, with no separator added. A
    // row with neither cell yields an empty path, which checkedStoredFile turns into SaveDir.
    QString relative;
    if (host_.List && host_.FolderCol >= 0)
        relative += host_.List->Cell(host_.FolderCol, row);
    if (host_.List && host_.FileCol >= 0)
        relative += host_.List->Cell(host_.FileCol, row);
    return checkedStoredFile(relative);
}

QString TViewerOutput::checkedStoredFile(const QString& relative) const
{
    // No row, no file: the store folder itself, which no file call takes for a page.
    return relative.isEmpty() ? host_.SaveDir : StoredFileText(host_.SaveDir, relative);
}

QString TViewerOutput::KindName(int row) const
{
    // Returns empty when there is no list or the window has no kind column.
    if (!host_.List || host_.KindCol < 0)
        return QString();
    return host_.List->Cell(host_.KindCol, row);
}

bool TViewerOutput::isBoundView() const
{
    return host_.Window == TOutputWindow::HzView || host_.Window == TOutputWindow::IdnView
        || host_.Window == TOutputWindow::TjbView || host_.Window == TOutputWindow::BbView;
}

bool TViewerOutput::isMapView() const
{
    return host_.Window == TOutputWindow::CkView || host_.Window == TOutputWindow::WdView
        || host_.Window == TOutputWindow::ZiView;
}

void TViewerOutput::setFormEnabled(bool on)
{
    if (host_.Form)
        host_.Form->setEnabled(on);
}

bool TViewerOutput::SendToPrinter(const TQuickRep& layout)
{
    // If no caller's run is open, this run is the outermost one. It then ends when this method
    // returns, and any message about the files written is shown then.
    const TPrintRun run; // one job, unless the caller's run holds more
    printers().BeginJob();
    // EndJob is the left operand on the next line, so it runs even when painting failed, and the
    // job's file is always dealt with.
    const bool printed = layout.Print(printers().Printer());
    // A print to a file is done when its bytes are in the file.
    return printers().EndJob() && printed;
}

// ---- Screen capture ----

QImage TViewerOutput::CaptureView(TCaptureUse use)
{
    TDocumentViewer* v = host_.Viewer;
    QList<QWidget*> hidden;
    // A panel that is already hidden is left alone, so it is not shown afterwards either. Only
    // panels with ShowAgain are collected for showing again.
    for (const auto& o : host_.Overlays) {
        const bool hide = (use == TCaptureUse::Save && o.OnSave)
            || (use == TCaptureUse::Print && o.OnPrint) || (use == TCaptureUse::Word && o.OnWord);
        if (hide && o.Panel && o.Panel->isVisible()) {
            o.Panel->hide();
            if (o.ShowAgain)
                hidden << o.Panel;
        }
    }
    // Our own window's pixels at the viewer's visible area (its viewport, whatever the scroll
    // bars' width and whether they show): the page as shown, its layers and whatever of this
    // window lies over the viewer; never other programs' windows.
    QWidget* source = host_.Form ? host_.Form : v->window();
    QWidget* area = v->viewport();
    const QPoint topLeft = area->mapTo(source, QPoint(0, 0));
    // qMax keeps the rectangle at least 1×1. A 0×0 viewport would give an invalid QRect, and
    // QWidget::grab takes the whole widget for an invalid rectangle.
    const QSize size(qMax(1, area->width()), qMax(1, area->height()));
    const QImage capture = source->grab(QRect(topLeft, size)).toImage();
    // The panels are shown again before the staging write, so the exception below does not leave
    // them hidden.
    for (QWidget* w : hidden)
        w->show();
    if (!WriteStaging(capture))
        throw Error(QStringLiteral("Unable to write to %1").arg(StagingFile()));
    return capture;
}

void TViewerOutput::CaptureSaveClick()
{
    if (viewerEmpty())
        return;
    CaptureView(TCaptureUse::Save);
    // The capture is staged before the dialog opens. If the user cancels, it remains in the
    // staging file.
    QString name = dialogs().SaveFile(QString(), QString(), QStringLiteral("Bitmaps (*.bmp)|*.bmp"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".bmp": "plan" becomes "plan.bmp". A name with another suffix,
    // such as "plan.png", is kept, and its content is still BMP.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".bmp");
    if (!CopyFileTo(StagingFile(), name, false))
        dialogs().Message(QStringLiteral("Unable to write to %1").arg(name));
}

void TViewerOutput::CapturePrintClick()
{
    if (viewerEmpty())
        return;
    // The settings are read from the ini file on each click. Print quality is read only for the
    // IdnView, TjbView and BbView windows, where it is otherwise 0. The capture log is kept only
    // for HzView, and only when the ini enables it.
    const IniFile ini(main->FIniPath);
    const bool color = ReadPrintColor(ini);
    const bool quality = host_.Window == TOutputWindow::IdnView
        || host_.Window == TOutputWindow::TjbView || host_.Window == TOutputWindow::BbView;
    const int prnqrt = quality ? ReadPrnQrt(ini) : 0;
    const bool prnlog = host_.Window == TOutputWindow::HzView && ReadPrnLog(ini);

    const QImage capture = CaptureView(TCaptureUse::Print);
    // The form is disabled while the preview is open, except in HzView and TotalView. It is
    // enabled again once PrintPreview returns.
    const bool disable = host_.Window != TOutputWindow::HzView && host_.Window != TOutputWindow::TotalView;
    if (disable)
        setFormEnabled(false);

    Tprint_w layout;
    layout.QRImage1.Picture = capture;
    layout.QRImage1.Stretch = isMapView(); // the map views fill the whole box
    layout.ColorOption = color ? coColor : coMonochrome;
    layout.PrintQuality = prnqrt;
    layout.PreviewSize = QSize(800, 600);

    // The preview renders the page on the printer in preview mode (the preview's own
    // picture engine); only a render on the printer itself is a print.
    bool fault = false;
    bool printed = false;
    const TPrintRun run;
    printers().BeginPreviewJob();
    QPrinter& printer = printers().Printer();
    layout.SetupPrinter(printer);
    // The preview can call this many times. Preview renders only paint. Each real print takes the
    // chosen file, paints, and ends its job. If TakeJobFile fails, painting is skipped but EndJob
    // still runs, and a single failed print sets `fault`.
    dialogs().PrintPreview(&printer, [&](QPrinter* p) {
        const bool preview = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture;
        if (preview) {
            layout.Print(*p);
            return;
        }
        // A file chosen in the preview's print dialog is taken; the pages then go to the file.
        bool ok = printers().TakeJobFile(*p);
        ok = ok && layout.Print(*p);
        ok = printers().EndJob() && ok;
        printed = printed || ok;
        fault = fault || !ok;
    });
    if (disable)
        setFormEnabled(true);
    // One message is shown however many prints from the preview failed.
    if (fault)
        dialogs().Message(kPrinterFaultMessage);
    // The replotting-plan view logs every capture it previewed, printed or not.
    if (prnlog)
        writeCaptureLog();
}

void TViewerOutput::writeCaptureLog()
{
    // When the host gives no callbacks, the row is -1, the book number is 0 and the lot search is
    // default-constructed.
    const int row = currentRow();
    const int book = host_.BookNumber ? host_.BookNumber() : 0;
    const TLotSearch lot = host_.LotSearch ? host_.LotSearch() : TLotSearch{};
    InsertPrnLog(MakePrnLogRow(book, KindName(row), lot, 0, kCaptureNote));
}

void TViewerOutput::CaptureToWordClick()
{
    if (viewerEmpty())
        return;
    if (!dialogs().Question(kCaptureWordQuestion))
        return;
    if (!WordAvailable())
        return;
    // The viewer is repainted right away, so the grab picks up what it shows now.
    host_.Viewer->repaint();
    // CaptureView throws if staging fails, so in that case Word is never given an old staging
    // file.
    CaptureView(TCaptureUse::Word);
    WordInsertPicture(StagingFile());
}

// ---- Word ----

bool TViewerOutput::WordAvailable()
{
    // The word processor is looked for before anything is staged, so that a missing one
    // costs the user nothing but the warning.
    if (launcher().HasHandlerFor(QStringLiteral(".docx")))
        return true;
    dialogs().Warning(kWordMissingMessage);
    return false;
}

void TViewerOutput::WordInsertPicture(const QString& pictureFile)
{
    // The new document holds the staged picture. If the launcher cannot open it, the document is
    // removed and the user sees the same warning as when no word processor is found.
    const QString docx = NewDocxPath();
    WriteDocxWithPicture(docx, pictureFile);
    if (!launcher().OpenDocument(docx)) {
        QFile::remove(docx);
        dialogs().Warning(kWordMissingMessage);
    }
}

void TViewerOutput::ImageToWordClick()
{
    if (viewerEmpty())
        return;
    if (!dialogs().Question(kImageWordQuestion))
        return;
    if (!WordAvailable())
        return;
    const QString file = StoredFile(currentRow());
    // The stored file must exist even when the edited picture in the viewer is the one staged.
    if (!FileExists(file)) {
        dialogs().Message(kPageNotFoundMessage);
        return;
    }
    const bool staged = editedOutput() ? WriteStaging(host_.Viewer->Bitmap()) : CopyToStaging(file);
    if (!staged) {
        dialogs().Message(kStagingFailedMessage);
        return;
    }
    WordInsertPicture(StagingFile());
}

// ---- Default printer ----

void TViewerOutput::ChangeDefaultPrinter()
{
    // The set-up dialog edits the program's own printer object. The chosen printer therefore stays
    // current for later prints even when it cannot be made the default.
    QPrinter& printer = printers().Printer();
    if (!dialogs().PrinterSetup(&printer))
        return;
    const QString name = printer.printerName();
    // An empty printer name leaves the user's default printer as it was.
    if (!name.isEmpty())
        printers().SetDefaultPrinter(name); // a failure is not reported
}

// ---- HWP buttons: they export nothing; with a picture shown they say why. ----

void TViewerOutput::SaveAsHwpClick()
{
    // Does nothing when no page is shown; otherwise it shows the same notice as CaptureAsHwpClick.
    if (viewerEmpty())
        return;
    dialogs().Message(kHwpNotice);
}

void TViewerOutput::CaptureAsHwpClick()
{
    if (viewerEmpty())
        return;
    dialogs().Message(kHwpNotice);
}

} // namespace rz
