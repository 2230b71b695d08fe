#pragma once
// The program's printer object and the default-printer change.
//
// Every print of the system goes to one printer object (the "current printer"): at start the
// user's default printer; the printer set-up dialog of "프린터 변경" changes it and makes the
// chosen printer the user's default printer for every program, through CUPS
// (`lpoptions -d <name>`, run with an argument list, never a shell line).
// Tests install SpyPrinterService, which sends each print job to a new PDF file and records
// the default-printer changes.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QPrinter;

namespace rz {

// What a print run to a file wrote: the file the user chose and the files the run's jobs
// actually wrote, in order (empty when printing to a printer).
struct TPrintRunFiles {
    QString chosen;
    QStringList written;
    // The user is told when the run wrote more than one file, or its one file is not the
    // chosen one (a file of that name was there already).
    bool Tell() const { return written.size() > 1 || (written.size() == 1 && written.first() != chosen); }
};

class PrinterService {
public:
    virtual ~PrinterService() = default;
    // The program's printer object: prints and previews go to it.
    virtual QPrinter& Printer() = 0;
    // Called before each print job (or preview) sent to Printer(): the desktop service gives
    // the printer back the driver's own resolution (a layout asks for another one only when
    // its print quality is set); the spy points the job at a new file.
    virtual void BeginJob() {}
    // Called when the job's pages are about to be painted on `printer` after a print dialog of
    // the job's own (the preview's) may have given it another file: a file chosen there is
    // taken as one chosen at set-up is.
    virtual void TakeJobFile(QPrinter& printer) { (void)printer; }
    // Makes the named printer the user's default printer; false when it could not be set.
    virtual bool SetDefaultPrinter(const QString& name) = 0;
    // A print run: the jobs of one user action (a front and its back, a range of pages, one
    // page). Runs nest; the outermost one counts. Jobs outside a run are runs of their own.
    virtual void BeginRun() {}
    // Ends a run; returns what it wrote when printing to a file.
    virtual TPrintRunFiles EndRun() { return {}; }
};

// Scoped print run on the program's printer object. When the run's jobs went to several
// files, or to another file than the one chosen, the user is told which, at the end of the run.
class TPrintRun {
public:
    TPrintRun();
    ~TPrintRun();
    TPrintRun(const TPrintRun&) = delete;
    TPrintRun& operator=(const TPrintRun&) = delete;
};

// The message naming the files a run printed to: several files, or another file than the
// one chosen because that one was there already.
QString PrintRunFilesMessage(const TPrintRunFiles& files);

PrinterService& printers();
void setPrinters(PrinterService* service); // not owned; nullptr restores the CUPS service

// The desktop implementation: a QPrinter on the user's default printer and CUPS lpoptions.
class CupsPrinterService : public PrinterService {
public:
    CupsPrinterService();
    ~CupsPrinterService() override;
    QPrinter& Printer() override;
    void BeginJob() override;
    void TakeJobFile(QPrinter& printer) override;
    bool SetDefaultPrinter(const QString& name) override;
    void BeginRun() override;
    TPrintRunFiles EndRun() override;

    // The program and arguments that set the default printer (lpoptions -d <name>).
    static QStringList DefaultPrinterCommand(const QString& name);

    // The n-th name (0-based) beside the chosen file: the file itself, then numbered files
    // beside it ("copy.pdf", "copy-2.pdf", "copy-3.pdf").
    static QString RunJobFile(const QString& first, int n);

private:
    // Gives the job the first name beside chosen_ where nothing stands (not even a link) and
    // that was not given to a job of this run, created there new.
    void assignFreeFile(QPrinter& printer);
    // Gives back a name taken for a job that printed nothing, and forgets the run's names.
    void releaseFile(const QString& file);
    void releaseRunFiles();
    std::unique_ptr<QPrinter> printer_;
    QString driverPrinter_;     // the printer whose own resolution driverResolution_ is
    int driverResolution_ = 0;
    // Printing to a file: a job never writes over a file that is there (one an earlier run
    // wrote, or any other); it takes the first free numbered name beside the chosen file.
    int runDepth_ = 0;
    QString chosen_;            // the file the user chose (printer set-up, preview)
    QString assigned_;          // the name the last job was given
    QStringList runFiles_;      // names given to the run's jobs, in order
    QHash<QString, int> reserved_; // the files created for them, held open
};

// Test spy: every job goes to "<folder>/job-<n>.pdf" (PDF format); with `fault` set the
// job's file lies in a folder that does not exist, so the printer cannot be opened.
class SpyPrinterService : public PrinterService {
public:
    explicit SpyPrinterService(const QString& folder);
    ~SpyPrinterService() override;
    QPrinter& Printer() override;
    void BeginJob() override;
    void TakeJobFile(QPrinter& printer) override;
    bool SetDefaultPrinter(const QString& name) override;

    QString folder;
    QStringList jobs;            // output files of the jobs, in order
    QStringList taken;           // output files passed to TakeJobFile, in order
    QStringList defaults;        // names passed to SetDefaultPrinter
    bool setResult = true;
    bool fault = false;          // the next jobs fail
    int faultAtJob = -1;         // 0-based job number that fails (once), -1: none

private:
    std::unique_ptr<QPrinter> printer_;
};

} // namespace rz
