#include "viewer/printer.h"

#include "platform/dialogs.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <unistd.h>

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
CupsPrinterService::~CupsPrinterService() { releaseRunFiles(); }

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
    if (runDepth_++ == 0)
        releaseRunFiles();
}

void CupsPrinterService::releaseFile(const QString& file)
{
    const auto it = reserved_.find(file);
    if (it == reserved_.end())
        return;
    // A name whose job printed nothing (a preview closed, a job that could not start) is given
    // back; anything else standing there now is not the program's to remove.
    if (StillAt(*it, file) && QFileInfo(file).size() == 0)
        QFile::remove(file);
    ::close(*it);
    reserved_.erase(it);
}

void CupsPrinterService::releaseRunFiles()
{
    for (const QString& f : std::as_const(runFiles_))
        releaseFile(f);
    runFiles_.clear();
}

TPrintRunFiles CupsPrinterService::EndRun()
{
    if (runDepth_ == 0 || --runDepth_ > 0)
        return {};
    TPrintRunFiles r;
    r.chosen = chosen_;
    for (const QString& f : std::as_const(runFiles_))
        if (QFileInfo(f).size() > 0) // a job left unprinted (a preview closed) wrote nothing
            r.written << f;
    releaseRunFiles();
    // The next run starts at the user's file again (unless the user chose another meanwhile).
    if (printer_ && !chosen_.isEmpty() && printer_->outputFileName() == assigned_) {
        printer_->setOutputFileName(chosen_);
        assigned_ = chosen_;
    }
    return r;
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
    // Printing to a file: the job takes the first name beside the chosen file that neither
    // holds a file nor was given to a job of this run, so nothing is ever written over.
    {
        QPrinter& p = Printer();
        const QString current = p.outputFileName();
        if (runDepth_ == 0)
            releaseRunFiles(); // a job outside a run is a run of its own
        if (!current.isEmpty()) {
            if (current != assigned_)
                chosen_ = current; // chosen by the user since the last job
            assignFreeFile(p);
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

void CupsPrinterService::TakeJobFile(QPrinter& printer)
{
    const QString current = printer.outputFileName();
    if (current.isEmpty() || current == assigned_)
        return;
    runFiles_.removeAll(assigned_); // the name the job was given is not written
    releaseFile(assigned_);
    chosen_ = current;
    assignFreeFile(printer);
}

void CupsPrinterService::assignFreeFile(QPrinter& printer)
{
    // A name is free only when nothing at all stands there (a link to nothing is not followed
    // and counts as taken); it is taken by creating the file there, so that no link put in
    // later is printed through and no other program takes the same name meanwhile. A name that
    // cannot be created for another reason (no such folder, a file where a folder should be, no
    // right to write) is given to the job as it is: the print then fails as it would have, and
    // no further name could be made either.
    QString file;
    for (int n = 0;; ++n) {
        file = RunJobFile(chosen_, n);
        if (runFiles_.contains(file))
            continue;
        const int fd = CreateNewFile(file);
        if (fd >= 0) {
            reserved_.insert(file, fd);
            break;
        }
        if (errno != EEXIST)
            break;
    }
    printer.setOutputFileName(file);
    assigned_ = file;
    runFiles_ << file;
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
    const TPrintRunFiles files = printers().EndRun();
    if (!files.Tell())
        return;
    try {
        dialogs().Message(PrintRunFilesMessage(files));
    } catch (...) {
        // a destructor never throws; the files are written either way
    }
}

QString PrintRunFilesMessage(const TPrintRunFiles& files)
{
    QStringList lines;
    if (!files.written.isEmpty() && files.written.first() != files.chosen)
        lines << QStringLiteral("%1 파일이 이미 있으므로 덮어쓰지 않았습니다.")
                     .arg(QDir::toNativeSeparators(files.chosen));
    if (files.written.size() > 1)
        lines << QStringLiteral("인쇄 작업 %1건은 다음 파일에 나누어 저장되었습니다.").arg(files.written.size());
    else
        lines << QStringLiteral("인쇄 작업은 다음 파일에 저장되었습니다.");
    for (const QString& f : files.written)
        lines << QDir::toNativeSeparators(f);
    return lines.join(QStringLiteral("\n"));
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

void SpyPrinterService::TakeJobFile(QPrinter& printer) { taken.append(printer.outputFileName()); }

bool SpyPrinterService::SetDefaultPrinter(const QString& name)
{
    defaults.append(name);
    return setResult;
}

} // namespace rz
