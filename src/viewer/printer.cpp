#include "viewer/printer.h"

#include "platform/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

namespace rz {

namespace {
PrinterService* g_installed = nullptr;
}

PrinterService& printers()
{
    if (g_installed)
        return *g_installed;
    static CupsPrinterService cups;
    return cups;
}

void setPrinters(PrinterService* service) { g_installed = service; }

// ---- CUPS ----

CupsPrinterService::CupsPrinterService() = default;
CupsPrinterService::~CupsPrinterService() = default;

QPrinter& CupsPrinterService::Printer()
{
    // A job that could not start (no printer, printer fault) leaves Qt's print engine
    // "active" with nothing painting on it, and such a printer refuses every later change
    // and job. Between jobs it is replaced by a fresh printer object on the same printer.
    if (printer_ && !printer_->paintingActive()
        && (printer_->printerState() == QPrinter::Active || printer_->printerState() == QPrinter::Error)) {
        const QString name = printer_->printerName();
        const QPrinter::OutputFormat format = printer_->outputFormat();
        const QString file = printer_->outputFileName();
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (format == QPrinter::PdfFormat) {
            printer_->setOutputFormat(QPrinter::PdfFormat);
            printer_->setOutputFileName(file);
        } else if (!name.isEmpty()) {
            printer_->setPrinterName(name);
        }
        driverPrinter_.clear();
        driverResolution_ = 0;
    }
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void CupsPrinterService::BeginRun()
{
    if (runDepth_++ == 0) {
        runFile_.clear();
        runFiles_.clear();
    }
}

QStringList CupsPrinterService::EndRun()
{
    if (runDepth_ == 0 || --runDepth_ > 0)
        return {};
    QStringList files = runFiles_;
    if (printer_ && !runFile_.isEmpty())
        printer_->setOutputFileName(runFile_); // the next run starts at the user's file again
    runFile_.clear();
    runFiles_.clear();
    return files.size() > 1 ? files : QStringList();
}

QString CupsPrinterService::RunJobFile(const QString& first, int n)
{
    if (n <= 0)
        return first;
    const QFileInfo fi(first);
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? first : first.left(first.size() - suffix.size() - 1);
    return base + QStringLiteral("-%1").arg(n + 1) + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

void CupsPrinterService::BeginJob()
{
    // Printing to a file: every job of a run would write the file the user chose, so the
    // second and later jobs go to numbered files beside it.
    {
        QPrinter& p = Printer();
        const bool toFile = !p.outputFileName().isEmpty();
        if (!toFile || runDepth_ == 0) {
            runFile_.clear();
            runFiles_.clear();
        } else {
            if (runFiles_.isEmpty())
                runFile_ = p.outputFileName();
            const QString file = RunJobFile(runFile_, runFiles_.size());
            p.setOutputFileName(file);
            runFiles_ << file;
        }
    }
    // A printer newly chosen (or the first job) still has its driver's resolution: note it;
    // otherwise give the printer back the resolution an earlier layout may have changed.
    QPrinter& p = Printer();
    if (p.printerName() != driverPrinter_ || driverResolution_ <= 0) {
        driverPrinter_ = p.printerName();
        driverResolution_ = p.resolution();
    } else {
        p.setResolution(driverResolution_);
    }
}

QStringList CupsPrinterService::DefaultPrinterCommand(const QString& name)
{
    return {QStringLiteral("lpoptions"), QStringLiteral("-d"), name};
}

bool CupsPrinterService::SetDefaultPrinter(const QString& name)
{
    if (name.isEmpty())
        return false;
    const QStringList cmd = DefaultPrinterCommand(name);
    const QString program = QStandardPaths::findExecutable(cmd.first());
    if (program.isEmpty())
        return false;
    QProcess p;
    p.start(program, cmd.mid(1));
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// ---- Print runs ----

TPrintRun::TPrintRun() { printers().BeginRun(); }

TPrintRun::~TPrintRun()
{
    const QStringList files = printers().EndRun();
    if (files.isEmpty())
        return;
    try {
        dialogs().Message(PrintRunFilesMessage(files));
    } catch (...) {
        // a destructor never throws; the files are written either way
    }
}

QString PrintRunFilesMessage(const QStringList& files)
{
    QStringList names;
    for (const QString& f : files)
        names << QDir::toNativeSeparators(f);
    return QStringLiteral("인쇄 작업 %1건은 다음 파일에 나누어 저장되었습니다.\n").arg(files.size())
        + names.join(QStringLiteral("\n"));
}

// ---- Spy ----

SpyPrinterService::SpyPrinterService(const QString& f) : folder(f) {}
SpyPrinterService::~SpyPrinterService() = default;

QPrinter& SpyPrinterService::Printer()
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(QDir(folder).filePath(QStringLiteral("preview.pdf")));
    }
    return *printer_;
}

void SpyPrinterService::BeginJob()
{
    QPrinter& p = Printer();
    const int n = jobs.size();
    QString file = QDir(folder).filePath(QStringLiteral("job-%1.pdf").arg(n));
    if (fault || n == faultAtJob)
        file = QDir(folder).filePath(QStringLiteral("no-such-folder/job-%1.pdf").arg(n));
    p.setOutputFileName(file);
    jobs.append(file);
}

bool SpyPrinterService::SetDefaultPrinter(const QString& name)
{
    defaults.append(name);
    return setResult;
}

} // namespace rz
