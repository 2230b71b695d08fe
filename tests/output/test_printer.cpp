// The desktop printer object after a job that could not start.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include "viewer/printer.h"

namespace rz {

// A print to a printer that cannot be opened (no printer installed) must not leave the
// program's printer object stuck: the preview's "print to file" and the printer set-up that
// follow still change and use it.
TEST(CupsPrinter, FailedJobLeavesPrinterUsable)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed: a failing job cannot be provoked";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    CupsPrinterService service;
    service.BeginJob();
    {
        QPrinter& p = service.Printer();
        p.setOutputFormat(QPrinter::NativeFormat);
        p.setOutputFileName(QString());
        p.setPrinterName(QString());
        QPainter painter;
        if (painter.begin(&p))
            GTEST_SKIP() << "the platform printed without a printer";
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

} // namespace rz
