// The desktop printer object after a job that could not start.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "platform/dialogs.h"
#include "viewer/printer.h"

namespace rz {

// A job that cannot start (a printer that does not exist, whatever printers the machine has)
// must not leave the program's printer object stuck: the
// preview's "print to file" and the printer set-up that follow still change and use it.
TEST(CupsPrinter, FailedJobLeavesPrinterUsable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    CupsPrinterService service;
    service.BeginJob();
    {
        QPrinter& p = service.Printer();
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setOutputFileName(QString());
        p.setPrinterName(QStringLiteral("rz-no-such-printer"));
        QPainter painter;
        ASSERT_FALSE(painter.begin(&p)) << "the job should not start";
    }

    service.BeginJob();
    QPrinter& p = service.Printer();
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(file);
    EXPECT_EQ(p.outputFileName(), file);
    QPainter painter;
    ASSERT_TRUE(painter.begin(&p));
    painter.drawText(100, 100, QStringLiteral("등본"));
    ASSERT_TRUE(painter.end());
    EXPECT_GT(QFileInfo(file).size(), 0);
}

// Printing a front and its back (or a range) to a file: each job of the run keeps its own
// file, the first one the file the user chose, and the user is told where they went. The next
// run starts at the chosen file again; a single job is a run of its own and says nothing.
TEST(CupsPrinter, RunToFileNeverWritesOverItsOwnJobs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CupsPrinterService service;
    PrinterService* printersBefore = &printers();
    Dialogs* dialogsBefore = &dialogs();
    setPrinters(&service);
    ScriptedDialogs dlg;
    setDialogs(&dlg);
    const QString chosen = dir.filePath(QStringLiteral("copy.pdf"));
    service.Printer().setOutputFormat(QPrinter::PdfFormat);
    service.Printer().setOutputFileName(chosen);

    auto job = [&](const QString& text) {
        service.BeginJob();
        QPainter painter;
        ASSERT_TRUE(painter.begin(&service.Printer()));
        painter.drawText(100, 100, text);
        ASSERT_TRUE(painter.end());
    };
    {
        const TPrintRun run;
        job(QStringLiteral("앞면"));
        job(QStringLiteral("뒷면"));
        job(QStringLiteral("셋째"));
    }
    const QStringList files{chosen, dir.filePath(QStringLiteral("copy-2.pdf")),
                            dir.filePath(QStringLiteral("copy-3.pdf"))};
    for (const QString& f : files)
        EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], PrintRunFilesMessage(files));
    EXPECT_TRUE(dlg.messages[0].contains(QStringLiteral("copy-3.pdf")));

    QFile::remove(files[1]);
    job(QStringLiteral("한 장"));
    EXPECT_EQ(service.Printer().outputFileName(), chosen) << "a job outside a run writes the chosen file";
    EXPECT_FALSE(QFileInfo::exists(files[1]));
    EXPECT_EQ(dlg.messages.size(), 1) << "a single job names no files";

    setDialogs(dialogsBefore);
    setPrinters(printersBefore);
}

TEST(CupsPrinter, RunJobFileNumbersBesideTheFirst)
{
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.pdf", 0), "/t/a.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.pdf", 1), "/t/a-2.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.b.pdf", 2), "/t/a.b-3.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/out", 1), "/t/out-2");
}

} // namespace rz
