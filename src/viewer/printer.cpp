#include "viewer/printer.h"

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

CupsPrinterService::~CupsPrinterService()
{
    finishJob(false);
    releaseRunFiles();
}

QString CupsPrinterService::shownFile(const QPrinter& printer) const
{
    const QString file = printer.outputFileName();
    return !staged_.isEmpty() && file == staged_ ? assigned_ : file;
}

QPrinter& CupsPrinterService::Printer()
{
    // A job that could not start (no printer, printer fault) leaves Qt's print engine
    // "active" with nothing painting on it, and such a printer refuses every later change
    // and job. Between jobs it is replaced by a fresh printer object on the same printer.
    if (printer_ && !printer_->paintingActive()
        && (printer_->printerState() == QPrinter::Active || printer_->printerState() == QPrinter::Error)) {
        const QString name = printer_->printerName();
        const QPrinter::OutputFormat format = printer_->outputFormat();
        const QString file = shownFile(*printer_);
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
        finishJob(false);
        releaseRunFiles();
    }
}

void CupsPrinterService::releaseFile(const QString& file)
{
    const auto it = reserved_.find(file);
    if (it == reserved_.end())
        return;
    // A name whose job printed nothing (a preview closed, a job that could not start) is given
    // back while it still holds the empty file made for it; anything else standing there now
    // is not the program's to remove.
    struct stat st;
    if (!it->written && StillAt(it->fd, file) && ::fstat(it->fd, &st) == 0 && st.st_size == 0)
        QFile::remove(file);
    ::close(it->fd);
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
    finishJob(false);
    TPrintRunFiles r;
    r.chosen = chosen_;
    for (const QString& f : std::as_const(runFiles_))
        if (reserved_.value(f).written) // a job left unprinted (a preview closed) wrote nothing
            r.written << f;
    r.failed = std::exchange(failed_, {});
    releaseRunFiles();
    // The next run starts at the user's file again (unless the user chose another meanwhile).
    if (printer_ && !chosen_.isEmpty() && shownFile(*printer_) == assigned_) {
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

void CupsPrinterService::BeginJob() { beginJob(false); }

void CupsPrinterService::BeginPreviewJob() { beginJob(true); }

void CupsPrinterService::beginJob(bool preview)
{
    finishJob(false); // a job painted without EndJob
    // Printing to a file: the job takes the first name beside the chosen file that neither
    // holds a file nor was given to a job of this run, so nothing is ever written over.
    {
        QPrinter& p = Printer();
        const QString current = shownFile(p);
        if (runDepth_ == 0)
            releaseRunFiles(); // a job outside a run is a run of its own
        if (!current.isEmpty()) {
            if (current != assigned_)
                chosen_ = current; // chosen by the user since the last job
            if (!assignFreeFile(p, !preview))
                throw Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(QDir::tempPath())));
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

bool CupsPrinterService::TakeJobFile(QPrinter& printer)
{
    const QString current = shownFile(printer);
    if (current.isEmpty())
        return true;
    if (current == assigned_) {
        // The name the job was given: its pages go to its private file (already so after
        // BeginJob).
        if ((job_ == assigned_ && printer.outputFileName() == staged_) || !reserved_.contains(assigned_))
            return true;
        return stageJob(printer);
    }
    finishJob(false); // nothing was painted for the name first given
    runFiles_.removeAll(assigned_); // the name the job was given is not written
    releaseFile(assigned_);
    chosen_ = current;
    return assignFreeFile(printer, true);
}

bool CupsPrinterService::EndJob() { return finishJob(true); }

bool CupsPrinterService::assignFreeFile(QPrinter& printer, bool stage)
{
    // A name is free only when nothing at all stands there (a link to nothing is not followed
    // and counts as taken); it is taken by creating the file there, so that no other program
    // takes the same name meanwhile, and held, so that the job's bytes go into that very file.
    // A name that cannot be created for another reason (no such folder, a file where a folder
    // should be, no right to write) is given to the job as it is: the print then fails as it
    // would have, and no further name could be made either.
    QString file;
    for (int n = 0;; ++n) {
        file = RunJobFile(chosen_, n);
        if (runFiles_.contains(file))
            continue;
        const int fd = CreateNewFile(file);
        if (fd >= 0) {
            reserved_.insert(file, TReserved{fd, false});
            break;
        }
        if (errno != EEXIST)
            break;
    }
    printer.setOutputFileName(file);
    assigned_ = file;
    runFiles_ << file;
    return !stage || !reserved_.contains(file) || stageJob(printer);
}

bool CupsPrinterService::stageJob(QPrinter& printer)
{
    finishJob(false);
    // The printer names its file and opens it by that name: it writes into a new private
    // folder (0700) of the job's own, never at the user's name.
    QTemporaryDir made(QDir(QDir::tempPath()).filePath(QStringLiteral("revozod-print-XXXXXX")));
    if (!made.isValid())
        return false;
    made.setAutoRemove(false);
    // The same file name (and so the same suffix) as the job's: the printer takes its output
    // format from it as from the name the user chose.
    staged_ = QDir(made.path()).filePath(QFileInfo(assigned_).fileName());
    printer.setOutputFileName(staged_);
    job_ = assigned_;
    return true;
}

bool CupsPrinterService::finishJob(bool told)
{
    if (job_.isEmpty())
        return true;
    const QString name = std::exchange(job_, QString());
    // (A printer stuck after a job that could not start keeps the private name until Printer()
    // replaces it; shownFile() reads it as the job's name meanwhile.)
    if (printer_ && !printer_->paintingActive() && printer_->printerState() != QPrinter::Active
        && printer_->outputFileName() == staged_)
        printer_->setOutputFileName(name);
    bool ok = true;
    const auto it = reserved_.find(name);
    if (it != reserved_.end() && QFileInfo(staged_).size() > 0) { // else nothing was printed
        ok = CopyWholeTo(staged_, it->fd, name);
        if (ok)
            it->written = true;
        else if (StillAt(it->fd, name))
            QFile::remove(name); // the file made for the job, with part of it: given back
    }
    QFile::remove(staged_);
    QDir().rmdir(QFileInfo(staged_).path());
    if (!ok && !told)
        failed_ << name;
    return ok;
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

namespace {
// The pages the outermost run could not read; the runs nested in it (one per job) add to it.
int g_runDepth = 0;
QList<TPrintRunUnread> g_unread;
} // namespace

TPrintRun::TPrintRun() : exceptions_(std::uncaught_exceptions())
{
    if (g_runDepth++ == 0)
        g_unread.clear();
    printers().BeginRun();
}

void TPrintRun::Unread(const QString& what, const QString& why)
{
    if (g_runDepth > 0)
        g_unread.append({what, why});
}

TPrintRun::~TPrintRun()
{
    const TPrintRunFiles files = printers().EndRun();
    const QList<TPrintRunUnread> unread = --g_runDepth == 0 ? std::exchange(g_unread, {}) : QList<TPrintRunUnread>();
    const bool ended = std::uncaught_exceptions() > exceptions_;
    try {
        // What was not printed is told before anything is said of what was written.
        if (!unread.isEmpty())
            dialogs().Message(PrintRunUnreadMessage(unread));
        if (!files.failed.isEmpty())
            dialogs().Message(PrintRunFailedMessage(files));
        if (files.Tell())
            dialogs().Message(PrintRunFilesMessage(files, int(unread.size()), ended));
    } catch (...) {
        // a destructor never throws; the files are written either way
    }
}

QString PrintRunUnreadMessage(const QList<TPrintRunUnread>& unread)
{
    QStringList lines{QStringLiteral("다음 %1건은 읽을 수 없어 인쇄하지 못했습니다. 인쇄가 완전하지 않습니다.")
                          .arg(unread.size())};
    for (const TPrintRunUnread& u : unread)
        lines << QStringLiteral("%1: %2").arg(u.what, u.why);
    return lines.join(QStringLiteral("\n"));
}

QString PrintRunFailedMessage(const TPrintRunFiles& files)
{
    QStringList lines;
    for (const QString& f : files.failed)
        lines << QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(f));
    return lines.join(QStringLiteral("\n"));
}

QString PrintRunFilesMessage(const TPrintRunFiles& files, int unread, bool ended)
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
    if (unread > 0)
        lines << QStringLiteral("인쇄가 완전하지 않습니다: %1건은 읽을 수 없어 인쇄하지 못했습니다.").arg(unread);
    else if (ended)
        lines << QStringLiteral("인쇄가 완전하지 않습니다: 인쇄가 도중에 끝났습니다.");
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

bool SpyPrinterService::TakeJobFile(QPrinter& printer)
{
    taken.append(printer.outputFileName());
    return true;
}

bool SpyPrinterService::SetDefaultPrinter(const QString& name)
{
    defaults.append(name);
    return setResult;
}

} // namespace rz
