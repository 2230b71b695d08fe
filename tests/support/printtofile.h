#pragma once
// Printing to a PDF file as the user does on a machine without a printer: the desktop printer
// service, its printer pointed at a file the user chose in a folder of its own. With `taken`,
// a file of that name is there already, so that each print takes the next free name and the
// run's box names the files it wrote.
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "viewer/printer.h"

namespace rz::test {

class PrintToFile {
public:
    explicit PrintToFile(bool taken = true) : before_(&printers())
    {
        setPrinters(&service);
        service.Printer().setOutputFormat(QPrinter::PdfFormat);
        service.Printer().setOutputFileName(chosen);
        if (taken) {
            QFile f(chosen);
            if (f.open(QIODevice::WriteOnly))
                f.write("%PDF-1.4 the user's own file\n");
        }
    }
    ~PrintToFile() { setPrinters(before_); } // the service installed before
    PrintToFile(const PrintToFile&) = delete;
    PrintToFile& operator=(const PrintToFile&) = delete;

    // The n-th name of a run beside the chosen file (0: the chosen file itself).
    QString File(int n) const { return CupsPrinterService::RunJobFile(chosen, n); }
    // The form the boxes show a file in.
    QString Shown(int n) const { return QDir::toNativeSeparators(File(n)); }

    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("view.pdf"));
    CupsPrinterService service;

private:
    PrinterService* before_;
};

// Pages of a printed PDF file (pdfinfo); 0 when it is none.
inline int PdfPageCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

} // namespace rz::test
