// The output block on a host window: capture, Word, page prints, certified copies and the
// print log, map prints, printer change, level rule, HWP buttons, integrated search outputs.
#include "output_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QPrinter>

#include <sys/stat.h>
#include <unistd.h>

#include "common/c8lib.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "support/outsidefile.h"
#include "viewer/docx.h"
#include "viewer/print_layouts.h"

using namespace rz;
using namespace rz::test;

namespace {

class ViewerOut : public OutputFixture {
protected:
    QString staging() { return appDir + "Tools/imgtemp.bmp"; }
    // The staging file cannot be replaced (a folder stands in its place).
    void blockStaging()
    {
        QFile::remove(staging());
        QDir().mkpath(staging());
    }
    // Idn view with pages of the given sizes in the store, page row 1 current.
    TViewerOutput idnView(const QList<QSize>& pages, const QString& kind = QStringLiteral("결의서"))
    {
        TViewerOutputHost h = MakeHost(TOutputWindow::IdnView, 5);
        int i = 0;
        for (const QSize& s : pages) {
            const QString name = QString("p%1.jpg").arg(++i);
            StorePicture("idn\\", name, TwoColourPicture(s.width(), s.height()));
            grid->AddRow({QString::number(i), kind, "", "idn\\", name});
        }
        grid->SetRow(1);
        return TViewerOutput(h);
    }
    QImage job(int n) { return PdfPage(spyPrinter->jobs.value(n), dir.filePath(QString("job%1").arg(n))); }
};

// The clock at 2024-01-05 09:08:07 while it lives.
struct FixedClock {
    FixedClock() { setClock([] { return QDateTime(QDate(2024, 1, 5), QTime(9, 8, 7)); }); }
    ~FixedClock() { setClock({}); }
};

// The print log's columns of the current row, as text.
QStringList LogRow(Query& q)
{
    QStringList out;
    for (const char* c : {"pdate", "ptime", "xcode", "xkind", "zipcode", "san", "juso1", "juso2", "fee", "pnote", "xid", "ipaddr"})
        out << q.AsString(c);
    return out;
}

// True when the page holds red ink (a colour print of the two-colour picture).
bool HasRedInk(const QImage& page)
{
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QRgb c = page.pixel(x, y);
            if (qRed(c) > 150 && qGreen(c) < 80 && qBlue(c) < 80)
                return true;
        }
    return false;
}

// Pixels with ink on one row of a page.
int InkOnRow(const QImage& page, int y)
{
    int n = 0;
    for (int x = 0; x < page.width(); ++x)
        n += qGray(page.pixel(x, y)) < 200;
    return n;
}

} // namespace

// ---- Capture ----

// The capture is exactly the viewer's visible area: with both scroll bars, with none, and with
// bars of another width than the classic 17 pixels.
TEST_P(ViewerOut, CaptureIsExactlyTheVisibleArea)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::IdnView, 5);
    TViewerOutput out(h);
    const struct {
        const char* name;
        QSize picture;
        int barWidth; // 0: the style's own
    } cases[] = {
        {"both bars", {3000, 3000}, 0},
        {"no bar", {300, 200}, 0},
        {"wide bars", {3000, 3000}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->setStyleSheet(c.barWidth ? QString("QScrollBar:vertical { width: %1px; } QScrollBar:horizontal { height: %1px; }")
                                               .arg(c.barWidth)
                                         : QString());
        viewer->SetBitmap(TwoColourPicture(c.picture.width(), c.picture.height()));
        QCoreApplication::processEvents();
        const bool bars = c.picture.width() > 759;
        EXPECT_EQ(viewer->verticalScrollBar()->isVisible(), bars);
        const QImage capture = out.CaptureView(TViewerOutput::TCaptureUse::Save);
        const QSize visible = viewer->viewport()->size();
        EXPECT_EQ(capture.size(), visible);
        const QSize bar = bars ? QSize(viewer->verticalScrollBar()->width(), viewer->horizontalScrollBar()->height()) : QSize(0, 0);
        EXPECT_EQ(visible, QSize(759 - bar.width(), 677 - bar.height()));
        if (c.barWidth) {
            EXPECT_EQ(viewer->verticalScrollBar()->width(), c.barWidth);
        }
    }
}

TEST_P(ViewerOut, CaptureIsTheViewerLessScrollBarsAndOverlaysFollowTheirRules)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::ZiView, 6);
    auto* panel = new QWidget(form.get());
    panel->setGeometry(20, 20, 50, 50);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0, 255, 0));
    panel->setPalette(pal);
    panel->show();
    auto* magn = new QWidget(form.get());
    magn->setGeometry(200, 200, 20, 20);
    magn->show();
    auto* wordOnly = new QWidget(form.get());
    wordOnly->setGeometry(300, 200, 20, 20);
    wordOnly->show();
    h.Overlays = {{panel, true, true, true, true}, {magn, false, true, false, false}, {wordOnly, false, false, true, false}};
    TViewerOutput out(h);
    viewer->SetBitmap(TwoColourPicture(2000, 2000));

    const QImage save = out.CaptureView(TViewerOutput::TCaptureUse::Save);
    EXPECT_EQ(save.size(), viewer->viewport()->size());
    EXPECT_EQ(QImage(staging()).size(), viewer->viewport()->size());
    EXPECT_EQ(ReadAll(staging()).left(2), QByteArray("BM"));
    EXPECT_NE(save.pixelColor(30, 30), QColor(0, 255, 0)); // hidden for the capture
    EXPECT_TRUE(panel->isVisible());                        // and shown again
    EXPECT_TRUE(magn->isVisible());                         // not hidden for a saved capture
    EXPECT_TRUE(wordOnly->isVisible());

    out.CaptureView(TViewerOutput::TCaptureUse::Print);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(magn->isVisible()); // the magnifier panel stays hidden
    EXPECT_TRUE(wordOnly->isVisible());

    out.CaptureView(TViewerOutput::TCaptureUse::Word);
    EXPECT_FALSE(wordOnly->isVisible());
}

TEST_P(ViewerOut, CaptureSaveCancelAndSave)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::IdnView, 5);
    TViewerOutput out(h);
    out.CaptureSaveClick(); // empty viewer: nothing
    EXPECT_FALSE(QFile::exists(staging()));

    viewer->SetBitmap(TwoColourPicture(300, 200));
    out.CaptureSaveClick(); // cancelled: the capture stays in the staging file
    EXPECT_TRUE(QFile::exists(staging()));

    dlg.fileAnswers = {dir.filePath("shot")};
    out.CaptureSaveClick();
    EXPECT_EQ(ReadAll(dir.filePath("shot.bmp")), ReadAll(staging()));

    // Saved again under the same name (the save dialog asked about replacing it): replaced.
    viewer->SetBitmap(TwoColourPicture(200, 300));
    const QByteArray before = ReadAll(dir.filePath("shot.bmp"));
    dlg.fileAnswers = {dir.filePath("shot.bmp")};
    out.CaptureSaveClick();
    EXPECT_NE(ReadAll(dir.filePath("shot.bmp")), before);
    EXPECT_EQ(ReadAll(dir.filePath("shot.bmp")), ReadAll(staging()));
    EXPECT_TRUE(dlg.messages.isEmpty());
}

TEST_P(ViewerOut, CapturePrintPreviewsAndLogsInTheReplottingView)
{
    const FixedClock clock;
    ini().WriteString("print", "prnlog", "1");
    TViewerOutputHost h = MakeHost(TOutputWindow::HzView, 6);
    h.BookNumber = [] { return 42; };
    h.LotSearch = [] { return TLotSearch{true, "41110", true, "12", "3"}; };
    TViewerOutput out(h);
    grid->AddRow({"1", "지구", "1", "환지명세서", "hz\\", "p1.jpg"});
    grid->AddRow({"2", "지구", "2", "환지계획서", "hz\\", "p2.jpg"});
    grid->SetRow(2);
    viewer->SetBitmap(TwoColourPicture(300, 200));
    out.CapturePrintClick();
    EXPECT_EQ(dlg.previewCount, 1);
    // The print from the preview takes the file its print dialog may have chosen.
    EXPECT_EQ(spyPrinter->taken, spyPrinter->jobs);
    Query& q = PrnLog();
    ASSERT_EQ(q.RecordCount(), 1);
    // The current page's kind (환지계획서 is 2), the lot searched for, fee 0 and the capture note.
    EXPECT_EQ(LogRow(q), (QStringList{"20240105", "090807", "42", "2", "41110", "1", "12", "3", "0",
                                      QStringLiteral("켭쳐"), "clerk", GetLocalIP()}));
    EXPECT_EQ(coms->currentText(), "500"); // the fee combo is not touched
    // A printer fault is told, and the capture is logged all the same.
    spyPrinter->fault = true;
    out.CapturePrintClick();
    EXPECT_EQ(dlg.messages, QStringList{kPrinterFaultMessage});
    EXPECT_EQ(PrnLog().RecordCount(), 2);
    spyPrinter->fault = false;
    // With prnlog "0" nothing is logged.
    ini().WriteString("print", "prnlog", "0");
    out.CapturePrintClick();
    EXPECT_EQ(PrnLog().RecordCount(), 2);
}

// Records whether the host window was enabled while the preview was open.
struct PreviewSeesForm : ScriptedDialogs {
    std::function<bool()> enabled;
    QList<bool> seen;
    void PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint) override
    {
        seen << enabled();
        ScriptedDialogs::PrintPreview(printer, paint);
    }
};

// The capture print by window: the picture fills the page in the map views and keeps its
// screen size, centred, everywhere else; the print quality applies in the three book views;
// only the replotting-plan view logs; the window is disabled while the preview is open except
// in the replotting-plan view and the integrated search; the colour setting holds everywhere.
TEST_P(ViewerOut, CapturePrintFollowsTheWindow)
{
    ini().WriteString("print", "prnlog", "1");
    ini().WriteString("print", "prnqrt", "600");
    ini().WriteString("print", "color", "1");
    PreviewSeesForm preview;
    preview.enabled = [this] { return form->isEnabled(); };
    setDialogs(&preview);
    struct Case { TOutputWindow window; bool stretched, quality, logs, disables; };
    const Case cases[] = {
        {TOutputWindow::CkView, true, false, false, true},    {TOutputWindow::WdView, true, false, false, true},
        {TOutputWindow::ZiView, true, false, false, true},    {TOutputWindow::CardView, false, false, false, true},
        {TOutputWindow::IdnView, false, true, false, true},   {TOutputWindow::HzView, false, false, true, false},
        {TOutputWindow::TjbView, false, true, false, true},   {TOutputWindow::BbView, false, true, false, true},
        {TOutputWindow::TotalView, false, false, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.window));
        TViewerOutputHost h = MakeHost(c.window, 8);
        TViewerOutput out(h);
        grid->ClearRows();
        grid->AddRow({"1", "", "", "", "", "", "x\\", "p1.jpg"});
        grid->SetRow(1);
        viewer->SetBitmap(TwoColourPicture(300, 200));
        spyPrinter->Printer().setResolution(1200);
        spyPrinter->Printer().setCopyCount(3);
        const int logged = CountRows("c_prnlog");
        preview.seen.clear();
        out.CapturePrintClick();
        ASSERT_EQ(spyPrinter->jobs.size(), n + 1);
        EXPECT_EQ(spyPrinter->Printer().resolution(), c.quality ? 600 : 1200);
        EXPECT_EQ(spyPrinter->Printer().copyCount(), 1);
        EXPECT_EQ(CountRows("c_prnlog"), logged + (c.logs ? 1 : 0));
        EXPECT_EQ(preview.seen, QList<bool>{!c.disables});
        EXPECT_TRUE(form->isEnabled());
        const QImage page = job(n++);
        ASSERT_EQ(page.size(), QSize(1123, 794));
        // 16 px inside the band's left edge, halfway down.
        EXPECT_EQ(qGray(page.pixel(4 + 16, 397)) < 250, c.stretched);
        EXPECT_TRUE(HasRedInk(page));
    }
    setDialogs(&dlg);
}

// The preview as the desktop shows it: the page is rendered in preview mode; the user
// then closes it, or prints from it.
struct PreviewDialogs : ScriptedDialogs {
    bool printFromPreview = false;
    int renders = 0;
    void PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint) override
    {
        ++previewCount;
        QPrintPreviewWidget preview(printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [&](QPrinter* p) {
            ++renders;
            paint(p);
        });
        preview.updatePreview();
        if (printFromPreview)
            preview.print();
    }
};

// The replotting-plan view logs every capture it previewed: closed unprinted or printed.
// The captured view prints in colour only when the settings say so; a printer fault is told.
TEST_P(ViewerOut, CapturePrintFollowsTheColourOptionAndTellsAFault)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CkView, 8);
    TViewerOutput out(h);
    grid->AddRow({"1", "", "", "", "", "", "x\\", "p1.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(300, 200));
    auto colouredPixels = [](const QImage& page) {
        int n = 0;
        for (int y = 0; y < page.height(); y += 4)
            for (int x = 0; x < page.width(); x += 4)
                n += std::abs(qRed(page.pixel(x, y)) - qGreen(page.pixel(x, y))) > 60 ? 1 : 0;
        return n;
    };
    out.CapturePrintClick(); // "0": monochrome
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(colouredPixels(job(0)), 0);
    ini().WriteString("print", "color", "1");
    out.CapturePrintClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 2);
    EXPECT_GT(colouredPixels(job(1)), 100);
    EXPECT_TRUE(dlg.messages.isEmpty());

    spyPrinter->fault = true;
    out.CapturePrintClick();
    EXPECT_EQ(dlg.messages, QStringList{kPrinterFaultMessage});
}

// The capture prints at the settings' quality in the idn, tjb and bb views; elsewhere at the
// printer's own resolution.
TEST_P(ViewerOut, CapturePrintQualityByWindow)
{
    ini().WriteString("print", "prnqrt", "150");
    const struct {
        TOutputWindow window;
        bool quality;
    } cases[] = {{TOutputWindow::CkView, false}, {TOutputWindow::HzView, false}, {TOutputWindow::CardView, false},
                 {TOutputWindow::IdnView, true},  {TOutputWindow::TjbView, true}, {TOutputWindow::BbView, true}};
    spyPrinter->BeginJob();
    const int driver = spyPrinter->Printer().resolution();
    ASSERT_NE(driver, 150);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.window));
        TViewerOutputHost h = MakeHost(c.window, 8);
        TViewerOutput out(h);
        grid->ClearRows();
        grid->AddRow({"1", "", "", "", "", "", "x\\", "p1.jpg"});
        grid->SetRow(1);
        viewer->SetBitmap(TwoColourPicture(300, 200));
        spyPrinter->Printer().setResolution(driver);
        out.CapturePrintClick();
        EXPECT_EQ(spyPrinter->Printer().resolution(), c.quality ? 150 : driver);
    }
}

TEST_P(ViewerOut, CaptureLogRowWhetherOrNotThePreviewPrinted)
{
    PreviewDialogs preview;
    setDialogs(&preview);
    ini().WriteString("print", "prnlog", "1");
    TViewerOutputHost h = MakeHost(TOutputWindow::HzView, 6);
    TViewerOutput out(h);
    grid->AddRow({"1", "지구", "1", "환지계획서", "hz\\", "p1.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(300, 200));

    out.CapturePrintClick(); // looked at and closed
    EXPECT_GE(preview.renders, 1);
    EXPECT_EQ(CountRows("c_prnlog"), 1);
    EXPECT_EQ(PrnLog("pnote").AsString("pnote"), QStringLiteral("켭쳐"));
    EXPECT_FALSE(QFileInfo::exists(spyPrinter->jobs.value(0))) << "nothing printed";
    EXPECT_TRUE(preview.messages.isEmpty());

    preview.printFromPreview = true;
    out.CapturePrintClick();
    EXPECT_EQ(CountRows("c_prnlog"), 2);
    ASSERT_EQ(spyPrinter->jobs.size(), 2); // one job per preview, printed by the second
    EXPECT_EQ(PdfPageCount(spyPrinter->jobs[1]), 1);
    setDialogs(&dlg);
}

TEST_P(ViewerOut, CaptureOverlaysByWindow)
{
    form = std::make_unique<QWidget>();
    QMap<QString, QWidget*> panels;
    for (const char* n : {"suiPanel12", "Panel2", "PnlMagn", "scalepanel", "toolbox1"})
        panels[n] = new QWidget(form.get());
    // name, hidden on save, print, Word, shown again
    using Row = std::tuple<QString, bool, bool, bool, bool>;
    auto rules = [&](TOutputWindow w) {
        QList<Row> out;
        for (const auto& o : CaptureOverlays(w, panels))
            out.append({panels.key(o.Panel), o.OnSave, o.OnPrint, o.OnWord, o.ShowAgain});
        return out;
    };
    EXPECT_EQ(rules(TOutputWindow::CkView),
              (QList<Row>{{"suiPanel12", false, true, false, true}, {"Panel2", false, true, false, true},
                          {"PnlMagn", false, true, false, false}}));
    EXPECT_EQ(rules(TOutputWindow::WdView), rules(TOutputWindow::CkView));
    EXPECT_EQ(rules(TOutputWindow::ZiView),
              (QList<Row>{{"suiPanel12", true, true, true, true}, {"Panel2", true, true, true, true},
                          {"PnlMagn", true, true, true, false}, {"scalepanel", true, true, true, false}}));
    EXPECT_EQ(rules(TOutputWindow::TotalView), (QList<Row>{{"toolbox1", true, true, true, true}}));
    for (TOutputWindow w : {TOutputWindow::CardView, TOutputWindow::HzView, TOutputWindow::IdnView,
                            TOutputWindow::MapInsert, TOutputWindow::MapSelect})
        EXPECT_TRUE(CaptureOverlays(w, panels).isEmpty());
}

// ---- Word ----

TEST_P(ViewerOut, PageToWordEmbedsTheStoredFile)
{
    TViewerOutput out = idnView({{300, 400}});
    viewer->SetBitmap(TwoColourPicture(50, 50));

    dlg.questionAnswers = {false};
    out.ImageToWordClick();
    EXPECT_TRUE(spyLauncher.calls.isEmpty());

    out.ImageToWordClick();
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    const QString docx = spyLauncher.calls[0].target;
    EXPECT_TRUE(ZipEntries(docx).contains("word/media/image1.jpeg"));
    EXPECT_EQ(ZipEntry(docx, "word/media/image1.jpeg"), ReadAll(store + "idn/p1.jpg"));
    const QString xml = QString::fromUtf8(ZipEntry(docx, "word/document.xml"));
    EXPECT_TRUE(xml.contains("<w:jc w:val=\"center\"/>"));
    EXPECT_TRUE(xml.contains("<wp:inline"));
    EXPECT_TRUE(xml.contains("cx=\"2857500\" cy=\"3810000\"")); // 300 x 400 px at 96 dpi

    // Edited view: the viewer's bitmap, 50 x 50.
    checkBox1->setChecked(true);
    out.ImageToWordClick();
    ASSERT_EQ(spyLauncher.calls.size(), 2);
    const QString docx2 = spyLauncher.calls[1].target;
    EXPECT_NE(docx2, docx); // two presses, two documents
    const QImage embedded = QImage::fromData(ZipEntry(docx2, "word/media/image1.png"));
    EXPECT_EQ(embedded.size(), QSize(50, 50));
}

// The picture keeps its size at 96 dpi unless it is wider or taller than the text area of an
// A4 page with 1-inch margins; then it shrinks to fit, keeping its proportions.
// Documents go into a folder made new for the run in the temporary folder, that only this
// account can enter and whose name cannot be foreseen: a folder of the program's name that
// another account made first (open to all) is never used.
TEST(WordExport, DocumentsGoIntoAPrivateFolderOfTheRun)
{
    QTemporaryDir temp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString shared = temp.filePath("revozod-word");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    QFile planted(shared + "/theirs.docx");
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    const auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        EXPECT_EQ(st.st_uid, ::getuid());
        return st.st_mode & 0777;
    };

    const QString first = NewDocxPath();
    const QString second = NewDocxPath();
    const QFileInfo folder(QFileInfo(first).path());
    EXPECT_EQ(folder.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(second).path(), folder.filePath()); // one folder for the run
    EXPECT_NE(first, second);
    EXPECT_NE(folder.fileName(), "revozod-word");
    EXPECT_TRUE(folder.fileName().startsWith("revozod-word-")) << folder.fileName().toStdString();
    EXPECT_EQ(mode(folder.filePath()), 0700u);
    EXPECT_EQ(QDir(shared).entryList(QDir::Files), QStringList{"theirs.docx"});

    // The folder removed meanwhile (a cleaned temporary folder): another is made the same way.
    ASSERT_TRUE(QDir(folder.filePath()).removeRecursively());
    const QFileInfo again(QFileInfo(NewDocxPath()).path());
    EXPECT_TRUE(again.isDir());
    EXPECT_EQ(mode(again.filePath()), 0700u);
    EXPECT_EQ(again.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());

    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

// The run's folder removed during the run and made again at its name by another account (open
// to all, or private to that account), or replaced by a link: the next document goes into a new
// folder of the run, and nothing is written into what stands at the old name.
TEST(WordExport, AFolderNoLongerTheRunsOwnIsNotUsed)
{
    QTemporaryDir temp;
    struct RestoreTmp {
        QByteArray old = qgetenv("TMPDIR");
        ~RestoreTmp() { old.isNull() ? void(qunsetenv("TMPDIR")) : void(qputenv("TMPDIR", old)); }
    } restoreTmp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString open = temp.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    struct Case {
        const char* name;
        mode_t mode;      // of the folder made again; 0: a link to an open folder instead
        bool otherUser;
    };
    const Case cases[] = {
        {"made again open to all", 0777, false},
        {"a link to an open folder", 0, false},
        {"made again by another account", 0700, true}, // last: skipped where no account can be given it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString old = QFileInfo(NewDocxPath()).path();
        ASSERT_TRUE(QDir(old).removeRecursively());
        if (c.mode == 0) {
            ASSERT_TRUE(QFile::link(open, old));
        } else {
            ASSERT_TRUE(QDir().mkdir(old));
            ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), c.mode), 0);
            if (c.otherUser && ::chown(QFile::encodeName(old).constData(), 65534, 65534) != 0)
                GTEST_SKIP() << "no other account can be given the folder";
        }
        const QString docx = NewDocxPath();
        const QFileInfo folder(QFileInfo(docx).path());
        EXPECT_NE(folder.filePath(), old);
        EXPECT_TRUE(folder.fileName().startsWith("revozod-word-")) << folder.fileName().toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(QDir(old).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(open).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

TEST(WordExport, PictureFitsTheTextAreaKeepingItsProportions)
{
    QTemporaryDir dir;
    struct Case { int w, h; qint64 cx, cy; };
    const Case cases[] = {
        {300, 400, 2857500, 3810000},      // fits
        {1204, 400, 5731510, 1904156},     // too wide: the text width
        {400, 1862, 1904045, 8863330},     // too tall: the text height
        {1204, 3000, 3557149, 8863330},    // both: the width first, then the height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        QImage img(c.w, c.h, QImage::Format_RGB32);
        img.fill(Qt::white);
        const QString picture = dir.filePath(QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h));
        ASSERT_TRUE(img.save(picture, "PNG"));
        const QString docx = dir.filePath(QStringLiteral("d%1x%2.docx").arg(c.w).arg(c.h));
        WriteDocxWithPicture(docx, picture);
        const QString xml = QString::fromUtf8(ZipEntry(docx, "word/document.xml"));
        const QString extent = QStringLiteral("cx=\"%1\" cy=\"%2\"").arg(c.cx).arg(c.cy);
        EXPECT_EQ(xml.count(extent), 2) << xml.toStdString();   // the inline extent and the picture's
    }
}

TEST_P(ViewerOut, WordMissingMissingPageAndFailedStaging)
{
    TViewerOutput out = idnView({{300, 400}});
    viewer->SetBitmap(TwoColourPicture(50, 50));
    spyLauncher.result = false;
    out.ImageToWordClick();
    EXPECT_EQ(dlg.calls.last(), "Warning: " + kWordMissingMessage);
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    EXPECT_FALSE(QFile::exists(spyLauncher.calls[0].target)) << "the unopened document is removed";

    // No handler for .docx at all: the warning comes before anything is staged or written.
    spyLauncher.result = true;
    spyLauncher.hasHandler = false;
    spyLauncher.calls.clear();
    QFile::remove(NativePath(TViewerOutput::StagingFile()));
    out.ImageToWordClick();
    EXPECT_EQ(dlg.calls.last(), "Warning: " + kWordMissingMessage);
    EXPECT_TRUE(spyLauncher.calls.isEmpty());
    EXPECT_FALSE(QFile::exists(NativePath(TViewerOutput::StagingFile())));
    out.CaptureToWordClick();
    EXPECT_EQ(dlg.calls.last(), "Warning: " + kWordMissingMessage);
    EXPECT_FALSE(QFile::exists(NativePath(TViewerOutput::StagingFile())));
    spyLauncher.hasHandler = true;

    spyLauncher.calls.clear();
    blockStaging();
    out.ImageToWordClick();
    EXPECT_EQ(dlg.messages.last(), kStagingFailedMessage);
    EXPECT_TRUE(spyLauncher.calls.isEmpty());

    grid->SetCell(4, 1, "gone.jpg");
    out.ImageToWordClick();
    EXPECT_EQ(dlg.messages.last(), kPageNotFoundMessage);
    EXPECT_TRUE(spyLauncher.calls.isEmpty());
}

// A page whose row leads out of the store is not exported: the file outside is neither staged
// nor put into a document, and the error names the row's place.
TEST_P(ViewerOut, WordRefusesAPageLeadingOutOfTheStore)
{
    TViewerOutput out = idnView({{300, 400}});
    viewer->SetBitmap(TwoColourPicture(50, 50));
    const OutsideFile victim(store);
    std::vector<LinkedPlace> places{{"climbing name", "idn\\", "..\\..\\outside\\victim.jpg"}};
    for (const LinkedPlace& l : MakeLinksOut(store, "idn\\", victim))
        places.push_back(l);
    for (const LinkedPlace& place : places) {
        SCOPED_TRACE(place.what);
        grid->SetCell(3, 1, place.folder);
        grid->SetCell(4, 1, place.name);
        QFile::remove(NativePath(TViewerOutput::StagingFile()));
        try {
            out.ImageToWordClick();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), kPlaceRefused + place.folder + place.name);
        }
        EXPECT_TRUE(spyLauncher.calls.isEmpty());
        EXPECT_FALSE(QFile::exists(NativePath(TViewerOutput::StagingFile())));
        EXPECT_TRUE(victim.Untouched());
    }
}

TEST_P(ViewerOut, CaptureToWord)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CardView, 6);
    auto* wordOnly = new QWidget(form.get()); // an overlay hidden for Word captures only
    wordOnly->show();
    h.Overlays = {{wordOnly, false, false, true, false}};
    TViewerOutput out(h);
    viewer->SetBitmap(TwoColourPicture(800, 800));
    out.CaptureToWordClick();
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    const QImage embedded = QImage::fromData(ZipEntry(spyLauncher.calls[0].target, "word/media/image1.png"));
    EXPECT_EQ(embedded.size(), viewer->viewport()->size());
    EXPECT_FALSE(wordOnly->isVisible());
}

// ---- Page prints ----

TEST_P(ViewerOut, PageOrientationAndFitFollowThePrintedFile)
{
    TViewerOutput out = idnView({{600, 2000}, {2000, 600}});
    viewer->SetBitmap(TwoColourPicture(900, 300)); // the viewer shows something landscape
    out.PrintPageClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    const QImage page = job(0);
    EXPECT_EQ(page.size(), QSize(794, 1123)); // portrait, as the stored page
    // Box 334 x 1115 moved 226 right: white on both sides of it, printed inside
    // (monochrome by default).
    EXPECT_EQ(qGray(page.pixel(4 + 200, 500)), 255);
    EXPECT_LT(qGray(page.pixel(4 + 240, 500)), 200);
    EXPECT_LT(qGray(page.pixel(4 + 226 + 320, 500)), 200);
    EXPECT_EQ(qGray(page.pixel(4 + 226 + 345, 500)), 255);
    grid->SetRow(2); // the current row's page: landscape
    out.PrintPageClick();
    EXPECT_EQ(job(1).size(), QSize(1123, 794));
}

TEST_P(ViewerOut, EditedViewPrintsAndStaysInStaging)
{
    TViewerOutput out = idnView({{600, 2000}});
    viewer->SetBitmap(TwoColourPicture(900, 300));
    checkBox1->setChecked(true);
    out.PrintPageClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(job(0).size(), QSize(1123, 794)); // landscape, as the edited view
    EXPECT_EQ(QImage(staging()).size(), QSize(900, 300));

    blockStaging(); // a staging failure stops the print with the message
    out.PrintPageClick();
    EXPECT_EQ(dlg.messages.last(), kStagingFailedMessage);
    EXPECT_EQ(spyPrinter->jobs.size(), 1);
}

TEST_P(ViewerOut, DrawingKindsPrintUnscaledWithPsize0)
{
    TViewerOutput out = idnView({{200, 100}}, QStringLiteral("측량결과도"));
    viewer->SetBitmap(TwoColourPicture(200, 100));
    out.PrintPageClick();
    QImage page = job(0);
    EXPECT_EQ(qGray(page.pixel(100, 400)), 255); // unscaled: centred, 200 px wide
    EXPECT_LT(qGray(page.pixel(500, 400)), 200);

    ini().WriteString("print", "psize", "1");
    out.PrintPageClick();
    page = job(1);
    EXPECT_LT(qGray(page.pixel(100, 400)), 200); // stretched over the box
}

TEST_P(ViewerOut, ColourOptionFromTheSettings)
{
    TViewerOutput out = idnView({{400, 300}});
    viewer->SetBitmap(TwoColourPicture(400, 300));
    out.PrintPageClick(); // "0": monochrome
    EXPECT_EQ(qRed(job(0).pixel(100, 400)), qGreen(job(0).pixel(100, 400)));
    ini().WriteString("print", "color", "1");
    out.PrintPageClick();
    EXPECT_GT(qRed(job(1).pixel(100, 400)), 150);
    EXPECT_LT(qGreen(job(1).pixel(100, 400)), 80);
}

TEST_P(ViewerOut, PrinterFaultAndBadQuality)
{
    TViewerOutput out = idnView({{300, 400}});
    viewer->SetBitmap(TwoColourPicture(300, 400));
    spyPrinter->fault = true;
    out.PrintPageClick();
    EXPECT_EQ(dlg.messages.last(), kPrinterFaultMessage);

    ini().WriteString("print", "prnqrt", "abc");
    EXPECT_FALSE(Guard([&] { out.PrintPageClick(); }));
}

// ---- Certified copies and the print log ----

TEST_P(ViewerOut, CardCertifiedCopyWithDefaults)
{
    setClock([] { return QDateTime(QDate(2024, 1, 5), QTime(9, 8, 7)); });
    db->Exec("insert into c_member (xname, xid, xpass, xtel, xpower) values ('홍길동', 'clerk', '', '555-1234', 2)");
    TViewerOutputHost h = MakeHost(TOutputWindow::CardView, 6);
    TViewerOutput out(h);
    StorePicture("card\\", "c1.jpg", TwoColourPicture(300, 400));
    grid->AddRow({QStringLiteral("토지"), "", "", "", "", "card\\c1.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(300, 400));
    EXPECT_TRUE(out.PrintCertifiedCopy(1, out.ReadCertSettings()));
    setClock({});
    const QString text = PdfText(spyPrinter->jobs.value(0));
    EXPECT_TRUE(text.contains(QStringLiteral("토지대장에 의하여 작성한 등본입니다."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2024년 1월 5일")));
    EXPECT_TRUE(text.contains(QStringLiteral("새별군수")));
    EXPECT_TRUE(text.contains(QStringLiteral("홍길동")));
    EXPECT_TRUE(text.contains(QStringLiteral("555-1234")));
    EXPECT_EQ(job(0).size(), QSize(794, 1123));
    EXPECT_FALSE(HasRedInk(job(0))); // monochrome unless the settings say colour
    // A card's copy is stretched over its whole box: printed near the box's left and right
    // edges, where a picture kept at its own 300 px would leave white.
    EXPECT_LT(qGray(job(0).pixel(4 + 25 + 8, 500)), 200);
    EXPECT_LT(qGray(job(0).pixel(4 + 25 + 736 - 8, 500)), 200);

    state.FUserId = "nobody";
    out.PrintCertifiedCopy(1, out.ReadCertSettings());
    const QString text2 = PdfText(spyPrinter->jobs.value(1));
    EXPECT_TRUE(text2.contains(QStringLiteral("자료없음")));
    EXPECT_TRUE(text2.contains(QStringLiteral("000-0000")));

    // Colour from the settings; an edited view is printed as it is, without staging it.
    ini().WriteString("print", "color", "1");
    checkBox1->setChecked(true);
    QFile::remove(staging());
    EXPECT_TRUE(out.PrintCertifiedCopy(1, out.ReadCertSettings()));
    EXPECT_TRUE(HasRedInk(job(2)));
    EXPECT_FALSE(QFile::exists(staging()));

    spyPrinter->fault = true; // the card view ends in the standard error box
    EXPECT_THROW(out.PrintCertifiedCopy(1, out.ReadCertSettings()), Error);
}

class HzRange : public ViewerOut {
protected:
    TLotSearch lot;
    std::unique_ptr<TViewerOutput> out;
    void SetUp() override
    {
        ViewerOut::SetUp();
        if (IsSkipped())
            return;
        ini().WriteString("print", "prnlog", "1");
        TViewerOutputHost h = MakeHost(TOutputWindow::HzView, 6);
        h.BookNumber = [] { return 17; };
        h.LotSearch = [this] { return lot; };
        for (int i = 1; i <= 6; ++i) {
            const QString name = QString("p%1.jpg").arg(i);
            StorePicture("hz\\", name, TwoColourPicture(i % 2 ? 300 : 400, 350));
            grid->AddRow({QString::number(i), "지구", QString::number(i), "환지명세서", "hz\\", name});
        }
        grid->SetRow(1);
        out = std::make_unique<TViewerOutput>(h);
        viewer->SetBitmap(TwoColourPicture(300, 350));
        pn1->setText("1");
        pn2->setText("6");
    }
};

TEST_P(HzRange, RangeWritesOneRowPerPrintedPage)
{
    const FixedClock clock;
    lot = {true, "41110", true, "12", "3"};
    psel->setChecked(true);
    pn1->setText("3");
    pn2->setText("5");
    QList<int> steps;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { steps << v; });
    out->PrintPageClick();
    EXPECT_EQ(spyPrinter->jobs.size(), 3);
    // After each page: trunc(r x 100 / pn2).
    EXPECT_EQ(steps, (QList<int>{60, 80, 100}));
    Query& q = PrnLog();
    ASSERT_EQ(q.RecordCount(), 3);
    for (; !q.Eof(); q.Next()) {
        EXPECT_EQ(q.AsInteger("xcode"), 17);
        EXPECT_EQ(q.AsInteger("xkind"), 4);
        EXPECT_EQ(q.AsString("zipcode"), "41110");
        EXPECT_EQ(q.AsInteger("san"), 1);
        EXPECT_EQ(q.AsInteger("juso1"), 12);
        EXPECT_EQ(q.AsInteger("juso2"), 3);
        EXPECT_EQ(q.AsInteger("fee"), 500);
        EXPECT_EQ(q.AsString("pnote"), "");
        EXPECT_EQ(q.AsString("xid"), "clerk");
        EXPECT_EQ(q.AsString("pdate"), "20240105");
        EXPECT_EQ(q.AsString("ptime"), "090807");
        EXPECT_EQ(q.AsString("ipaddr"), GetLocalIP());
    }
    // Pages of their own shape: pages 3 and 5 are portrait (300 x 350), 4 landscape.
    EXPECT_EQ(job(0).size(), QSize(794, 1123));
    EXPECT_EQ(job(1).size(), QSize(1123, 794));
}

TEST_P(HzRange, NoRowForAPrinterFaultAndBlankFeeIsZero)
{
    psel->setChecked(true);
    coms->setEditText("  ");
    spyPrinter->faultAtJob = 1;
    out->PrintPageClick();
    EXPECT_EQ(spyPrinter->jobs.size(), 6);
    EXPECT_TRUE(dlg.messages.contains(kPrinterFaultMessage));
    EXPECT_EQ(CountRows("c_prnlog"), 5);
    EXPECT_EQ(coms->currentText(), "0");
    Query& q = PrnLog("fee, zipcode, juso1");
    EXPECT_EQ(q.AsInteger("fee"), 0);
    EXPECT_EQ(q.AsString("zipcode"), ""); // not on the lot tab
    EXPECT_EQ(q.AsInteger("juso1"), 0);
}

// Printing to a PDF file: a later print never writes over the files an earlier run wrote; it
// takes the next free numbered name beside the chosen file and says so.
TEST_P(HzRange, PrintsToAFileNeverWriteOverAnEarlierRun)
{
    CupsPrinterService cups;
    setPrinters(&cups);
    const QString chosen = dir.filePath("hz_range.pdf");
    cups.Printer().setOutputFormat(QPrinter::PdfFormat);
    cups.Printer().setOutputFileName(chosen);
    const QString second = dir.filePath("hz_range-2.pdf"), third = dir.filePath("hz_range-3.pdf");

    psel->setChecked(true);
    pn1->setText("1");
    pn2->setText("2");
    out->PrintPageClick();
    EXPECT_EQ(PdfPageCount(chosen), 1);
    EXPECT_EQ(PdfPageCount(second), 1);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("인쇄 작업 2건은 다음 파일에 나누어 저장되었습니다.\n") + chosen + "\n" + second);
    const QByteArray first = ReadAll(chosen);

    psel->setChecked(false); // the current page, one job
    out->PrintPageClick();
    EXPECT_EQ(ReadAll(chosen), first) << "the earlier run's file is kept";
    EXPECT_EQ(PdfPageCount(third), 1);
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages.last(), chosen + QStringLiteral(" 파일이 이미 있으므로 덮어쓰지 않았습니다.\n"
                                                           "인쇄 작업은 다음 파일에 저장되었습니다.\n") + third);
    EXPECT_EQ(cups.Printer().outputFileName(), chosen) << "the next print starts at the chosen file again";
    setPrinters(spyPrinter.get());
}

// A page whose file's name is taken by a link after the print took it (a co-worker's link to
// a file of theirs) is not printed through the link: the page fails with the printer's
// message and gets no print-log row; the other pages of the range print and are logged.
TEST_P(HzRange, APageWhoseFileNameWasSwappedFailsUnlogged)
{
    // The printer service of the desktop, with a link put at the second job's name as soon
    // as the job has taken it.
    struct Swapping : CupsPrinterService {
        QString victim, second;
        int jobs = 0;
        void BeginJob() override
        {
            CupsPrinterService::BeginJob();
            if (++jobs == 2) {
                QFile::remove(second);
                QFile::link(victim, second);
            }
        }
    } cups;
    const OutsideFile victim(dir.filePath("print"));
    const QString chosen = dir.filePath("hz_range.pdf");
    const QString second = dir.filePath("hz_range-2.pdf"), third = dir.filePath("hz_range-3.pdf");
    cups.victim = victim.path;
    cups.second = second;
    setPrinters(&cups);
    cups.Printer().setOutputFormat(QPrinter::PdfFormat);
    cups.Printer().setOutputFileName(chosen);

    psel->setChecked(true);
    pn1->setText("1");
    pn2->setText("3");
    out->PrintPageClick();
    setPrinters(spyPrinter.get());
    EXPECT_TRUE(victim.Untouched());
    EXPECT_TRUE(QFileInfo(second).isSymLink());
    EXPECT_EQ(PdfPageCount(chosen), 1);
    EXPECT_EQ(PdfPageCount(third), 1);
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages[0], kPrinterFaultMessage);
    EXPECT_EQ(dlg.messages[1], PrintRunFilesMessage({chosen, {chosen, third}}));
    EXPECT_EQ(CountRows("c_prnlog"), 2);
}

// A range with a page whose file is no picture: the other pages print and are logged, the page
// is named with the reader's text before the box naming the files (which says the print is
// incomplete), and printing to the printer it is named all the same. A range of that one page
// ends in the reader's error, as a single print does.
TEST_P(HzRange, AnUnreadablePageIsNamedBeforeTheFilesAndTheOthersPrint)
{
    QFile junk(NativePath(store + "hz\\p3.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate) && junk.write(QByteArray("no picture, only words ").repeated(10)) > 0);
    junk.close();
    const QString why = QStringLiteral("\"%1\": 그림 파일 형식이 아닙니다.").arg(NativePath(out->StoredFile(3)));
    const QString unread = QStringLiteral("다음 1건은 읽을 수 없어 인쇄하지 못했습니다. 인쇄가 완전하지 않습니다.\n순번 3 환지명세서: ") + why;
    psel->setChecked(true);
    pn1->setText("2");
    pn2->setText("5");
    for (const bool toFile : {true, false}) {
        SCOPED_TRACE(toFile ? "to a PDF file" : "to the printer");
        dlg.messages.clear();
        const int jobsBefore = int(spyPrinter->jobs.size());
        const int logBefore = CountRows("c_prnlog");
        std::unique_ptr<PrintToFile> pdf;
        if (toFile)
            pdf = std::make_unique<PrintToFile>(false);
        out->PrintPageClick();
        EXPECT_EQ(CountRows("c_prnlog") - logBefore, 3);
        EXPECT_EQ(bar->value(), 100);
        if (toFile) {
            ASSERT_EQ(dlg.messages.size(), 2);
            EXPECT_EQ(dlg.messages[0], unread);
            EXPECT_EQ(dlg.messages[1], QStringLiteral("인쇄 작업 3건은 다음 파일에 나누어 저장되었습니다.\n") + pdf->Shown(0) + "\n"
                                           + pdf->Shown(1) + "\n" + pdf->Shown(2)
                                           + QStringLiteral("\n인쇄가 완전하지 않습니다: 1건은 읽을 수 없어 인쇄하지 못했습니다."));
            for (int n = 0; n < 3; ++n)
                EXPECT_EQ(PdfPageCount(pdf->File(n)), 1) << n;
            EXPECT_FALSE(QFile::exists(pdf->File(3)));
        } else {
            EXPECT_EQ(dlg.messages, QStringList{unread});
            EXPECT_EQ(int(spyPrinter->jobs.size()) - jobsBefore, 3);
        }
    }

    dlg.messages.clear();
    pn1->setText("3");
    pn2->setText("3");
    const int jobsBefore = int(spyPrinter->jobs.size());
    EXPECT_FALSE(Guard([&] { out->PrintPageClick(); }));
    EXPECT_EQ(dlg.messages, QStringList{why});
    EXPECT_EQ(int(spyPrinter->jobs.size()), jobsBefore);
}

TEST_P(ViewerOut, PrintLogLotColumns)
{
    struct Case { TLotSearch lot; QString zipcode; int san, juso1, juso2; };
    const Case cases[] = {
        {{true, "41110", true, "12", "3"}, "41110", 1, 12, 3},
        {{true, "41110", false, "12", ""}, "41110", 0, 12, 0}, // no sub-number: 0
        {{true, "", false, " ", " "}, "", 0, 0, 0},            // empty village and numbers
        {{false, "41110", true, "12", "3"}, "", 0, 0, 0},      // another tab
    };
    for (const Case& c : cases) {
        const TPrnLogRow r = MakePrnLogRow(1, QStringLiteral("환지계획서"), c.lot, 500, QString());
        EXPECT_EQ(r.zipcode, c.zipcode);
        EXPECT_EQ(r.san, c.san);
        EXPECT_EQ(r.juso1, c.juso1);
        EXPECT_EQ(r.juso2, c.juso2);
    }
    EXPECT_THROW(MakePrnLogRow(1, QString(), {true, "41110", false, "1x", ""}, 0, QString()), Error);
}

TEST_P(HzRange, BadRangesAreRefused)
{
    psel->setChecked(true);
    QApplication::setActiveWindow(form.get());
    const QPair<QString, QString> ranges[] = {{"5", "3"}, {"0", "3"}, {"2", "7"}, {"", "3"}, {"1", "x"}, {"4", "x"}};
    for (const auto& r : ranges) {
        pn1->setText(r.first);
        pn2->setText(r.second);
        pn2->setFocus();
        dlg.messages.clear();
        out->PrintPageClick();
        EXPECT_EQ(dlg.messages, QStringList{kRangeMessage}) << r.first.toStdString() << ".." << r.second.toStdString();
        // The first page number takes the focus with its text selected.
        EXPECT_TRUE(pn1->hasFocus());
        EXPECT_EQ(pn1->selectedText(), r.first);
    }
    EXPECT_TRUE(spyPrinter->jobs.isEmpty());
    EXPECT_EQ(CountRows("c_prnlog"), 0);
    // A range of one page, the last listed: that page, logged.
    pn1->setText("6");
    pn2->setText("6");
    dlg.messages.clear();
    out->PrintPageClick();
    EXPECT_TRUE(dlg.messages.isEmpty());
    EXPECT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(CountRows("c_prnlog"), 1);
    EXPECT_EQ(job(0).size(), QSize(1123, 794)); // page 6 is landscape
}

TEST_P(HzRange, NoLogWithPrnlog0AndLabelsOnlyWhenAsked)
{
    ini().WriteString("print", "prnlog", "0");
    ini().WriteString("print", "prnqrt", "600");
    grid->SetRow(2); // the current page: page 2, landscape
    out->PrintPageClick();
    EXPECT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(CountRows("c_prnlog"), 0);
    EXPECT_EQ(job(0).size(), QSize(1123, 794));
    EXPECT_EQ(spyPrinter->Printer().resolution(), 600);
    // Replotting-plan defaults: labelck "0": no statement on the page.
    EXPECT_FALSE(PdfText(spyPrinter->jobs.value(0)).contains(QStringLiteral("등본")));

    // labelck "1" alone: the statement and the date, but neither the card view's issuer nor
    // the staff box (frame and prtlabel keep this view's own defaults).
    ini().WriteString("card", "labelck", "1");
    out->PrintPageClick();
    const QString text = PdfText(spyPrinter->jobs.value(1));
    EXPECT_TRUE(text.contains(QStringLiteral("등본"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("새별군수"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("담당자"))) << text.toStdString();

    // A drawing kind keeps its own size with psize "0" and is stretched with "1".
    ini().WriteString("card", "labelck", "0");
    grid->SetCell(3, 2, QStringLiteral("환지예정지도"));
    out->PrintPageClick();
    ini().WriteString("print", "psize", "1");
    out->PrintPageClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 4);
    EXPECT_GT(InkOnRow(job(3), 400), InkOnRow(job(2), 400) + 100);
}

// ---- Maps ----

TEST_P(ViewerOut, MapPrintAsksAndFollowsAttachmentKind)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CkView, 8);
    auto* ygrid = new StringGrid(form.get());
    ygrid->SetColCount(2);
    ygrid->ClearRows();
    ygrid->AddRow({QStringLiteral("첨부 서류"), "att.jpg"});
    bool attachment = false;
    h.AttachList = ygrid;
    h.AttachRow = [] { return 1; };
    h.ShowingAttachment = [&] { return attachment; };
    TViewerOutput out(h);
    StorePicture("ck\\", "m.jpg", TwoColourPicture(500, 300));
    StorePicture("ck\\", "att.jpg", TwoColourPicture(100, 300));
    grid->AddRow({"1", "", "", "", "", "", "ck\\", "m.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(500, 300));

    dlg.questionAnswers = {false};
    out.PrintMapClick();
    EXPECT_EQ(dlg.questions, QStringList{kLargePrintQuestion});
    EXPECT_TRUE(spyPrinter->jobs.isEmpty());

    out.PrintMapClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(job(0).size(), QSize(1123, 794));
    // The sheet with psize 0: at its own size, centred (white near the band's left edge).
    EXPECT_EQ(qGray(job(0).pixel(4 + 16, 397)), 255);

    attachment = true; // "첨부 서류": no question, fitted (stretched)
    dlg.questions.clear();
    out.PrintMapClick();
    EXPECT_TRUE(dlg.questions.isEmpty());
    ASSERT_EQ(spyPrinter->jobs.size(), 2);
    EXPECT_EQ(job(1).size(), QSize(794, 1123));
    EXPECT_LT(qGray(job(1).pixel(4 + 16, 560)), 250) << "an attachment fills its page";

    attachment = false; // the sheet with psize 1: stretched over the page
    ini().WriteString("print", "psize", "1");
    out.PrintMapClick();
    ASSERT_EQ(spyPrinter->jobs.size(), 3);
    EXPECT_LT(qGray(job(2).pixel(4 + 16, 397)), 250);

    // The back of a sheet ("뒷면") is a large print as the sheet is: asked first.
    attachment = true;
    ygrid->SetCell(0, 1, QStringLiteral("뒷면"));
    dlg.questions.clear();
    dlg.questionAnswers = {false};
    out.PrintMapClick();
    EXPECT_EQ(dlg.questions, QStringList{kLargePrintQuestion});
    EXPECT_EQ(spyPrinter->jobs.size(), 3);
}

TEST_P(ViewerOut, SplitA4PrintsThePieceAtTheMapsScale)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CkView, 8);
    double dpi = 0;
    h.ImageDpi = [&] { return dpi; };
    h.ClickPoint = [] { return QPoint(5000, 4000); };
    TViewerOutput out(h);
    viewer->SetBitmap(TwoColourPicture(8000, 6000));
    EXPECT_FALSE(Guard([&] { out.PrintSplitA4(); })); // no resolution: error box, nothing printed
    EXPECT_TRUE(spyPrinter->jobs.isEmpty());
    dpi = 300;
    out.PrintSplitA4();
    EXPECT_EQ(QImage(staging()).size(), QSize(3484, 2457));
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(HasRedInk(job(0))); // monochrome by default

    // The window is disabled while the piece prints; colour when the settings say so.
    struct FormAtJob : SpyPrinterService {
        using SpyPrinterService::SpyPrinterService;
        std::function<bool()> enabled;
        QList<bool> seen;
        void BeginJob() override
        {
            seen << enabled();
            SpyPrinterService::BeginJob();
        }
    } spy(dir.filePath("print"));
    spy.enabled = [this] { return form->isEnabled(); };
    setPrinters(&spy);
    ini().WriteString("print", "color", "1");
    out.PrintSplitA4();
    setPrinters(spyPrinter.get());
    EXPECT_EQ(spy.seen, QList<bool>{false});
    EXPECT_TRUE(form->isEnabled());
    ASSERT_EQ(spy.jobs.size(), 1);
    EXPECT_TRUE(HasRedInk(PdfPage(spy.jobs[0], dir.filePath("piece"))));
}

// ---- Level, printer, HWP, integrated search ----

// Above level 1 each view window hides its exports: page-to-Word, capture-to-Word, capture
// save and capture print; the three book views also both HWP buttons; the three map views the
// hand-over button instead of a page-to-Word button. Print buttons, the A4 piece and the
// printer change stay.
TEST_P(ViewerOut, ButtonsHiddenAboveLevel1)
{
    const QStringList names = {"suiButton2",  "suiButton3",  "suiButton4",  "suiButton7", "suiButton10",
                               "suiButton11", "suiButton12", "suiButton13", "suiButton14", "suiButton15"};
    const QStringList card = {"suiButton11", "suiButton10", "suiButton12", "suiButton7"};
    const QStringList book = card + QStringList{"suiButton4", "suiButton14"};
    const QStringList map = {"suiButton7", "suiButton10", "suiButton3", "suiButton2"};
    struct Case { TOutputWindow window; QStringList hidden; };
    const Case cases[] = {
        {TOutputWindow::CardView, card}, {TOutputWindow::HzView, card},  {TOutputWindow::IdnView, book},
        {TOutputWindow::TjbView, book},  {TOutputWindow::BbView, book},  {TOutputWindow::CkView, map},
        {TOutputWindow::WdView, map},    {TOutputWindow::ZiView, map},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.window));
        for (int level : {1, 2}) {
            TViewerOutputHost h = MakeHost(c.window, 5);
            for (const QString& n : names) {
                auto* b = new QPushButton(n, form.get());
                b->show();
                h.Buttons[n] = b;
            }
            TViewerOutput out(h);
            out.ApplyUserLevel(level);
            for (const QString& n : names)
                EXPECT_EQ(h.Buttons[n]->isVisible(), level == 1 || !c.hidden.contains(n))
                    << "level " << level << " " << n.toStdString();
            qDeleteAll(h.Buttons);
        }
    }
}

// Each window's output buttons start their own action, seen by what it asks or does first;
// a button a window does not bind does nothing.
TEST_P(ViewerOut, EachWindowsButtonsStartTheirOwnAction)
{
    using W = TOutputWindow;
    const auto q = [](const QString& text) { return QStringLiteral("Question: ") + text; };
    const QString staged = QStringLiteral(" +staged");
    const QString saveCapture = QStringLiteral("SaveFile: ") + staged;
    const QString previewCapture = QStringLiteral("PrintPreview: ") + staged;
    const QString captureWord = q(QStringLiteral("캡쳐된 이미지를 MicroSoft Word의 새로운 문서로 연결하겠습니까?"));
    const QString imageWord = q(QStringLiteral("선택한 이미지를 MicroSoft Word의 새로운 문서로 연결하겠습니까?"));
    const QString hwp = QStringLiteral("Message: ") + kHwpNotice;
    const QString printer = QStringLiteral("PrinterSetup: ");
    using Map = QMap<QString, QString>;
    const Map card = {{"suiButton12", saveCapture}, {"suiButton7", previewCapture}, {"suiButton10", captureWord},
                      {"suiButton11", imageWord}, {"suiButton15", printer}};
    Map book = card;
    book.insert({{"suiButton13", "job"}, {"suiButton4", hwp}, {"suiButton14", hwp}});
    const auto map = [&](const QString& handover) {
        return Map{{"suiButton10", saveCapture}, {"suiButton3", previewCapture}, {"suiButton7", captureWord},
                   {"suiButton13", q(kLargePrintQuestion)}, {"suiButton2", q(handover)}};
    };
    const struct {
        W window;
        Map actions;
    } cases[] = {
        {W::CardView, card},
        {W::HzView, book},
        {W::IdnView, book},
        {W::TjbView, book},
        {W::BbView, book},
        {W::CkView, map(QStringLiteral("선택한 측량결과도를 MicroStation으로 연결하겠습니까?"))},
        {W::WdView, map(QStringLiteral("선택한 세부측량원도를 MicroStation으로 연결하겠습니까?"))},
        {W::ZiView, map(QStringLiteral("선택한 지적(임야)도를 AutoCAD 로 연결하겠습니까?"))},
        {W::MapInsert, {{"suiButton3", previewCapture}}},
        {W::MapSelect, {{"suiButton1", previewCapture}}},
        {W::TotalView,
         {{"suiButton1", "SaveFile: "}, {"suiButton2", q(QStringLiteral("선택한 측량결과도를 AutoCAD 로 연결하겠습니까?"))},
          {"suiButton3", previewCapture}, {"suiButton4", "OpenDocument"}, {"suiButton7", captureWord},
          {"suiButton10", saveCapture}, {"suiButton13", q(kLargePrintQuestion)}, {"suiButton15", printer}}},
    };
    const QStringList names = {"suiButton1",  "suiButton2",  "suiButton3",  "suiButton4",  "suiButton7", "suiButton10",
                               "suiButton11", "suiButton12", "suiButton13", "suiButton14", "suiButton15"};
    dlg.previewPaints = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.window));
        TViewerOutputHost h = MakeHost(c.window, 8);
        QMap<QString, QPushButton*> buttons;
        for (const QString& n : names)
            h.Buttons[n] = buttons[n] = new QPushButton(n, form.get());
        QStringList row(8, QStringLiteral("1"));
        if (h.KindCol >= 0)
            row[h.KindCol] = QStringLiteral("결의서");
        if (h.FolderCol >= 0)
            row[h.FolderCol] = QStringLiteral("x\\");
        if (h.FileCol >= 0)
            row[h.FileCol] = QStringLiteral("p1.jpg");
        grid->AddRow(row);
        grid->SetRow(1);
        viewer->SetBitmap(TwoColourPicture(300, 200));
        TViewerOutput out(h);
        if (h.FileCol >= 0) {
            QDir().mkpath(QFileInfo(NativePath(out.StoredFile(1))).path());
            ASSERT_TRUE(TwoColourPicture(300, 200).save(NativePath(out.StoredFile(1)), "JPEG"));
        }
        out.Bind();
        for (const QString& n : names) {
            dlg.clear();
            dlg.questionAnswers = {false};
            dlg.printerAnswers = {false};
            spyLauncher.calls.clear();
            QFile::remove(staging());
            const qsizetype jobs = spyPrinter->jobs.size();
            buttons[n]->click();
            QString seen;
            if (!dlg.calls.isEmpty())
                seen = dlg.calls.first();
            else if (!spyLauncher.calls.isEmpty())
                seen = spyLauncher.calls.first().kind;
            else if (spyPrinter->jobs.size() > jobs)
                seen = "job";
            if (QFileInfo::exists(staging()))
                seen += staged;
            EXPECT_EQ(seen, c.actions.value(n)) << n.toStdString();
        }
    }
}

TEST_P(ViewerOut, DefaultPrinterChange)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CardView, 6);
    TViewerOutput out(h);
    dlg.printerAnswers = {false};
    out.ChangeDefaultPrinter();
    EXPECT_TRUE(spyPrinter->defaults.isEmpty());
    EXPECT_EQ(CupsPrinterService::DefaultPrinterCommand("Office Laser"),
              QStringList({"lpoptions", "-d", "Office Laser"}));
}

TEST(PrinterService, QualityZeroKeepsTheDriversResolution)
{
    // A print quality asked by one layout does not stay with the printer for the next job.
    CupsPrinterService cups;
    QPrinter& p = cups.Printer();
    cups.BeginJob();
    const int driver = p.resolution();
    Tprint_w asked;
    asked.PrintQuality = driver == 300 ? 600 : 300;
    asked.SetupPrinter(p);
    EXPECT_EQ(p.resolution(), asked.PrintQuality);
    cups.BeginJob();
    Tprint_w quality0;
    quality0.SetupPrinter(p);
    EXPECT_EQ(p.resolution(), driver);
}

TEST_P(ViewerOut, HwpButtonsExportNothing)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::BbView, 4);
    TViewerOutput out(h);
    out.SaveAsHwpClick();
    out.CaptureAsHwpClick();
    EXPECT_TRUE(dlg.calls.isEmpty());
    viewer->SetBitmap(TwoColourPicture(20, 20));
    out.SaveAsHwpClick();
    EXPECT_EQ(dlg.messages, QStringList{kHwpNotice});
    EXPECT_FALSE(QFile::exists(staging()));
}

TEST_P(ViewerOut, IntegratedSearchLayerOutputs)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::TotalView, 8);
    TViewerOutput out(h);
    grid->AddRow({"2001", "k", "1/1000", "3", "1", "5", "p\\", "m.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(400, 300));

    dlg.fileAnswers = {dir.filePath("layer")};
    out.SaveLayer1Click();
    EXPECT_EQ(ReadAll(dir.filePath("layer.jpg")).left(2), QByteArray("\xFF\xD8"));

    out.OpenMapFolderClick();
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    EXPECT_EQ(spyLauncher.calls[0].kind, "OpenDocument");
    EXPECT_EQ(spyLauncher.calls[0].target, NativePath(store + "p\\"));
    // A row's folder leading out of the store, by its text or through a link, is not opened.
    const OutsideFile victim(store);
    MakeLinksOut(store, "p\\", victim);
    for (const QString folder : {"..\\outside\\", "lnkout\\", "p\\lnkdeep\\"}) {
        grid->SetCell(6, 1, folder);
        try {
            out.OpenMapFolderClick();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), kPlaceRefused + folder);
        }
        EXPECT_EQ(spyLauncher.calls.size(), 1);
    }
    grid->SetCell(6, 1, "p\\");

    out.PrintLayer1Click();
    EXPECT_EQ(dlg.questions.last(), kLargePrintQuestion);
    ASSERT_EQ(spyPrinter->jobs.size(), 1);
    EXPECT_EQ(QImage(staging()).size(), QSize(400, 300));
}

RZ_INSTANTIATE_ENGINES(ViewerOut);
RZ_INSTANTIATE_ENGINES(HzRange);
