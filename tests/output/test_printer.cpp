// The desktop printer object after a job that could not start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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

// Printing to a PDF file through the desktop printer service, with scripted boxes: the user
// chose copy.pdf in a fresh folder.
class CupsToFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    CupsPrinterService service;
    ScriptedDialogs dlg;
    PrinterService* printersBefore = &printers();
    Dialogs* dialogsBefore = &dialogs();
    const QString chosen = dir.filePath(QStringLiteral("copy.pdf"));

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setPrinters(&service);
        setDialogs(&dlg);
        service.Printer().setOutputFormat(QPrinter::PdfFormat);
        service.Printer().setOutputFileName(chosen);
    }
    void TearDown() override
    {
        setDialogs(dialogsBefore);
        setPrinters(printersBefore);
    }
};

// Printing a front and its back (or a range) to a file: each job of the run keeps its own
// file, the first one the file the user chose, and the user is told where they went. A later
// run never writes over a file that is there: it takes the next free name and says so. A run
// that wrote its one job to the chosen file, or nothing at all, says nothing.
TEST_F(CupsToFile, RunToFileNeverWritesOverAFile)
{
    auto named = [&](int n) { return CupsPrinterService::RunJobFile(chosen, n); };

    auto job = [&](const QString& text, bool print = true) {
        service.BeginJob();
        if (!print)
            return; // a preview closed without printing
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
    const QStringList files{chosen, named(1), named(2)};
    for (const QString& f : files)
        EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], PrintRunFilesMessage({chosen, files}));
    EXPECT_TRUE(dlg.messages[0].contains(QStringLiteral("copy-3.pdf")));
    EXPECT_EQ(service.Printer().outputFileName(), chosen);

    // The next run finds copy.pdf there: its one job goes to the first free name.
    QFile::remove(files[1]);
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    {
        const TPrintRun run;
        job(QStringLiteral("한 장"));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "copy.pdf is not written over";
    EXPECT_GT(QFileInfo(files[1]).size(), 0);
    ASSERT_EQ(dlg.messages.size(), 2);
    EXPECT_EQ(dlg.messages[1], PrintRunFilesMessage({chosen, {files[1]}}));
    EXPECT_TRUE(dlg.messages[1].startsWith(QDir::toNativeSeparators(chosen) + QStringLiteral(" 파일이 이미 있으므로")));

    // A preview closed without printing writes nothing and says nothing.
    {
        const TPrintRun run;
        job(QString(), false);
    }
    EXPECT_FALSE(QFileInfo::exists(named(3)));
    EXPECT_EQ(dlg.messages.size(), 2);

    // A file newly chosen that is not there yet is written as it is, without a word.
    const QString fresh = dir.filePath(QStringLiteral("new.pdf"));
    service.Printer().setOutputFileName(fresh);
    {
        const TPrintRun run;
        job(QStringLiteral("새 파일"));
    }
    EXPECT_GT(QFileInfo(fresh).size(), 0);
    EXPECT_EQ(dlg.messages.size(), 2);

}

// A file chosen in the preview's own print dialog, between the job's start and its print, is
// taken as a file chosen at set-up: a file that is there is not written over, and the user is
// told where the print went; a name left as the job was given it stays.
TEST_F(CupsToFile, AFileChosenInThePreviewIsNotWrittenOver)
{
    const QString other = dir.filePath(QStringLiteral("other.pdf"));
    for (const QString& f : {chosen, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    QPrinter& p = service.Printer();
    auto print = [&](const QString& inDialog) {
        const TPrintRun run;
        service.BeginJob();
        if (!inDialog.isEmpty())
            p.setOutputFileName(inDialog); // what the preview's print dialog gave the printer
        service.TakeJobFile(p);
        QPainter painter;
        ASSERT_TRUE(painter.begin(&p));
        painter.drawText(100, 100, QStringLiteral("미리 보기"));
        ASSERT_TRUE(painter.end());
    };

    print(other);
    for (const QString& f : {chosen, other}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("kept")) << f.toStdString();
    }
    const QString otherNext = CupsPrinterService::RunJobFile(other, 1);
    EXPECT_GT(QFileInfo(otherNext).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(CupsPrinterService::RunJobFile(chosen, 1))) << "the name first given is not written";
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], PrintRunFilesMessage({other, {otherNext}}));

    print(QString()); // the dialog left the name it showed
    EXPECT_GT(QFileInfo(CupsPrinterService::RunJobFile(other, 2)).size(), 0);

}

// A link at a name, even one that points at nothing, stands there: the print passes it over
// for the next free name and says so, and nothing is made where the link points.
TEST_F(CupsToFile, ALinkToNothingIsNotAFreeName)
{
    const QString nowhere = dir.filePath(QStringLiteral("nowhere.pdf"));
    ASSERT_TRUE(QFile::link(nowhere, chosen));
    {
        const TPrintRun run;
        service.BeginJob();
        QPainter painter;
        ASSERT_TRUE(painter.begin(&service.Printer()));
        painter.drawText(100, 100, QStringLiteral("등본"));
        ASSERT_TRUE(painter.end());
    }
    const QString next = CupsPrinterService::RunJobFile(chosen, 1);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_TRUE(QFileInfo(chosen).isSymLink());
    EXPECT_GT(QFileInfo(next).size(), 0);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], PrintRunFilesMessage({chosen, {next}}));
}

// A file chosen where no file can be made (its folder is a file): the job is given the name as
// it is and fails as it would have; the search for a free name stops there instead of going on
// through names that cannot be made either.
TEST_F(CupsToFile, ANameThatCannotBeMadeIsGivenAsItIs)
{
    const QString plain = dir.filePath(QStringLiteral("plain"));
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString impossible = plain + QStringLiteral("/copy.pdf");
    service.Printer().setOutputFileName(impossible);
    {
        const TPrintRun run;
        service.BeginJob();
        EXPECT_EQ(service.Printer().outputFileName(), impossible);
    }
    EXPECT_EQ(QFileInfo(plain).size(), 0);
}

TEST(CupsPrinter, RunJobFileNumbersBesideTheFirst)
{
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.pdf", 0), "/t/a.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.pdf", 1), "/t/a-2.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/a.b.pdf", 2), "/t/a.b-3.pdf");
    EXPECT_EQ(CupsPrinterService::RunJobFile("/t/out", 1), "/t/out-2");
}

} // namespace rz
