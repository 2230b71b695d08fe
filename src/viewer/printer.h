#pragma once
// The program's printer object and the default-printer change.
//
// Every print of the system goes to one printer object (the "current printer"): at start the
// user's default printer; the printer set-up dialog of "프린터 변경" changes it and makes the
// chosen printer the user's default printer for every program, through CUPS
// (`lpoptions -d <name>`, run with an argument list, never a shell line).
// Printing to a file, a job never writes through the name the user's file has: its name is
// taken by creating the file there new and holding it open, the printer writes into a file of
// the program's own private folder, and the bytes are then copied through the descriptor held.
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
    // Files whose job printed but could not be put there (the name no longer holds the file
    // made for it, or it could not be written), found at the end of the run: the run tells the
    // user. A job ended by EndJob is told by its caller instead.
    QStringList failed = {};
    // The user is told when the run wrote more than one file, or its one file is not the
    // chosen one (a file of that name was there already).
    bool Tell() const { return written.size() > 1 || (written.size() == 1 && written.first() != chosen); }
};

class PrinterService {
public:
    virtual ~PrinterService() = default;
    // The program's printer object: prints and previews go to it.
    virtual QPrinter& Printer() = 0;
    // Called before each print job sent to Printer(), its pages painted right after: the
    // desktop service gives the printer back the driver's own resolution (a layout asks for
    // another one only when its print quality is set) and, printing to a file, points the
    // printer at the job's private file; the spy points the job at a new file.
    virtual void BeginJob() {}
    // The same before a preview: the printer shows the job's file (the preview's print dialog
    // shows it) until TakeJobFile.
    virtual void BeginPreviewJob() { BeginJob(); }
    // Called when the job's pages are about to be painted on `printer` after a print dialog of
    // the job's own (the preview's) may have given it another file: a file chosen there is
    // taken as one chosen at set-up is. False when the pages cannot be printed for the file
    // (no private folder for them): the caller does not print them.
    virtual bool TakeJobFile(QPrinter& printer) { (void)printer; return true; }
    // Called after the job's pages were painted: printing to a file, the job's bytes are put
    // in its file. False when they could not be (the name no longer holds the file made for
    // it, or it could not be written): the job failed. A job not ended so is ended with its
    // run (or the next job).
    virtual bool EndJob() { return true; }
    // Makes the named printer the user's default printer; false when it could not be set.
    virtual bool SetDefaultPrinter(const QString& name) = 0;
    // A print run: the jobs of one user action (a front and its back, a range of pages, one
    // page). Runs nest; the outermost one counts. Jobs outside a run are runs of their own.
    virtual void BeginRun() {}
    // Ends a run; returns what it wrote when printing to a file.
    virtual TPrintRunFiles EndRun() { return {}; }
};

// A page a run passed over because its picture could not be read: the page as its list names
// it, and the reader's text.
struct TPrintRunUnread {
    QString what;
    QString why;
};

// Scoped print run on the program's printer object. When the run's jobs went to several
// files, or to another file than the one chosen, the user is told which, at the end of the run;
// and which files could not be written for jobs their callers did not end (EndJob).
// A print over several pages notes each page it could not read (Unread) and goes on: the run
// names them first, so that the user knows the print is incomplete before any box names the
// files written, and that box says so too (as it does after a run an error ended).
class TPrintRun {
public:
    TPrintRun();
    ~TPrintRun();
    TPrintRun(const TPrintRun&) = delete;
    TPrintRun& operator=(const TPrintRun&) = delete;
    // Notes a page of the outermost run that was not printed because it could not be read.
    static void Unread(const QString& what, const QString& why);

private:
    int exceptions_;    // exceptions in flight when the run began: more at its end ended it
};

// The message naming the pages a run could not read, each with the reader's text.
QString PrintRunUnreadMessage(const QList<TPrintRunUnread>& unread);
// The message naming the files whose jobs could not be put there ("Unable to write to <file>").
QString PrintRunFailedMessage(const TPrintRunFiles& files);
// The message naming the files a run printed to: several files, or another file than the
// one chosen because that one was there already. A run that passed over pages (`unread`) or
// that an error ended (`ended`) says the print is incomplete.
QString PrintRunFilesMessage(const TPrintRunFiles& files, int unread = 0, bool ended = false);

PrinterService& printers();
void setPrinters(PrinterService* service); // not owned; nullptr restores the CUPS service

// The desktop implementation: a QPrinter on the user's default printer and CUPS lpoptions.
class CupsPrinterService : public PrinterService {
public:
    CupsPrinterService();
    ~CupsPrinterService() override;
    QPrinter& Printer() override;
    void BeginJob() override;
    void BeginPreviewJob() override;
    bool TakeJobFile(QPrinter& printer) override;
    bool EndJob() override;
    bool SetDefaultPrinter(const QString& name) override;
    void BeginRun() override;
    TPrintRunFiles EndRun() override;

    // The program and arguments that set the default printer (lpoptions -d <name>).
    static QStringList DefaultPrinterCommand(const QString& name);

    // The n-th name (0-based) beside the chosen file: the file itself, then numbered files
    // beside it ("copy.pdf", "copy-2.pdf", "copy-3.pdf").
    static QString RunJobFile(const QString& first, int n);

private:
    void beginJob(bool preview);
    // Gives the job the first name beside chosen_ where nothing stands (not even a link) and
    // that was not given to a job of this run, created there new; with `stage` the printer is
    // then pointed at the job's private file (false when there is none).
    bool assignFreeFile(QPrinter& printer, bool stage);
    // Points the printer at a new file in the private folder for the job named assigned_.
    bool stageJob(QPrinter& printer);
    // Puts the staged job's bytes in its file and shows its name again. `told`: the caller
    // tells a failure; else the run does.
    bool finishJob(bool told);
    // The file the printer shows: its private file is shown as the job's name.
    QString shownFile(const QPrinter& printer) const;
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
    struct TReserved {
        int fd = -1;            // the file created at the name, held open
        bool written = false;   // a job's bytes were put in it
    };
    QHash<QString, TReserved> reserved_;
    QString staged_;            // the file in a private folder the printer was last pointed at
    QString job_;               // the name whose job prints into staged_, until it is finished
    QStringList failed_;        // jobs the run tells as failed
};

// Test spy: every job goes to "<folder>/job-<n>.pdf" (PDF format); with `fault` set the
// job's file lies in a folder that does not exist, so the printer cannot be opened.
class SpyPrinterService : public PrinterService {
public:
    explicit SpyPrinterService(const QString& folder);
    ~SpyPrinterService() override;
    QPrinter& Printer() override;
    void BeginJob() override;
    bool TakeJobFile(QPrinter& printer) override;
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
