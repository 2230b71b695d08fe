// The desktop printer object after a job that could not start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_fixture.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "support/outsidefile.h"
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

// A run an error ended (a printer fault after the first of two faces) says, in the box naming
// the file it wrote, that the print is incomplete, before the error's own box.
TEST_F(CupsToFile, ARunAnErrorEndedSaysThePrintIsIncomplete)
{
    QFile taken(chosen);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly) && taken.write("the user's own") > 0);
    taken.close();
    const QString fault = QStringLiteral("출력할 프린터 상태가 올바르지 않습니다!");
    EXPECT_FALSE(Guard([&] {
        const TPrintRun run;
        service.BeginJob();
        QPainter painter;
        ASSERT_TRUE(painter.begin(&service.Printer()));
        painter.drawText(100, 100, QStringLiteral("앞면"));
        ASSERT_TRUE(painter.end());
        throw Error(fault);
    }));
    const QString second = CupsPrinterService::RunJobFile(chosen, 1);
    EXPECT_GT(QFileInfo(second).size(), 0);
    EXPECT_EQ(dlg.messages, QStringList({QDir::toNativeSeparators(chosen)
                                             + QStringLiteral(" 파일이 이미 있으므로 덮어쓰지 않았습니다.\n"
                                                              "인쇄 작업은 다음 파일에 저장되었습니다.\n")
                                             + QDir::toNativeSeparators(second)
                                             + QStringLiteral("\n인쇄가 완전하지 않습니다: 인쇄가 도중에 끝났습니다."),
                                         fault}));
}

namespace {

// Keeps a print that opens a FIFO from hanging the test: when the print has not come back
// after a long while, the FIFO's reading end is opened (and kept open, read, until the print
// is back), so that a writer blocked on it goes on and the test fails instead of waiting for
// ever.
class FifoGuard {
public:
    explicit FifoGuard(const QString& fifo) : path_(QFile::encodeName(fifo)), thread_([this] { run(); }) {}
    ~FifoGuard() { Back(); }
    // The print came back.
    void Back()
    {
        {
            const std::lock_guard<std::mutex> lock(m_);
            back_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool steppedIn = false; // the print had to be let go
    qint64 bytes = 0;       // what was written into the FIFO

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_);
        if (cv_.wait_for(lock, std::chrono::seconds(30), [this] { return back_; }))
            return;
        steppedIn = true;
        const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        while (!back_) {
            lock.unlock();
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 100);
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                bytes += n;
            lock.lock();
        }
        ::close(fd);
    }
    QByteArray path_;
    std::mutex m_;
    std::condition_variable cv_;
    bool back_ = false;
    std::thread thread_;
};

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The name taken for a job is written only through the file made there: whatever is put at
// the name after it was taken (a link, a FIFO, another file) is neither written through nor
// waited on, and the job fails (EndJob, or the run's message for a job its caller did not end).
// Nothing put there: the job's PDF is at the name.
TEST_F(CupsToFile, APrintWritesOnlyIntoTheFileItMade)
{
    enum class Put { Nothing, Link, Fifo, OtherFile };
    struct Case {
        const char* what;
        Put put;
        bool preview;   // the job began as a preview's and took its file when printed
        bool endedJob;  // the caller ended the job (else the run did)
    };
    const Case cases[] = {
        {"nothing put there", Put::Nothing, false, true},
        {"nothing put there, a preview's job", Put::Nothing, true, true},
        {"a link to another file", Put::Link, false, true},
        {"a link to another file, a preview's job", Put::Link, true, true},
        {"a link, the job ended by its run", Put::Link, false, false},
        {"a FIFO", Put::Fifo, false, true},
        {"a FIFO, a preview's job", Put::Fifo, true, false},
        {"another file", Put::OtherFile, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.filePath(QStringLiteral("case%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/print")));
        const QString name = folder + QStringLiteral("/print/copy.pdf");
        const test::OutsideFile victim(folder + QStringLiteral("/print"));
        const QString other = folder + QStringLiteral("/other.pdf");
        service.Printer().setOutputFileName(name);
        dlg.messages.clear();
        std::unique_ptr<FifoGuard> guard;
        bool ended = true;
        {
            const TPrintRun run;
            if (c.preview)
                service.BeginPreviewJob();
            else
                service.BeginJob();
            ASSERT_TRUE(QFileInfo(name).isFile()) << "the name is taken at the job's start";
            if (c.preview) {
                EXPECT_EQ(service.Printer().outputFileName(), name) << "the preview shows the job's file";
            }
            switch (c.put) {
            case Put::Nothing:
                break;
            case Put::Link:
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(QFile::link(victim.path, name));
                break;
            case Put::Fifo:
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_EQ(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
                guard = std::make_unique<FifoGuard>(name);
                break;
            case Put::OtherFile: {
                QFile f(other);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("another's");
                f.close();
                ASSERT_TRUE(QFile::remove(name));
                ASSERT_TRUE(QFile::rename(other, name));
                break;
            }
            }
            QPrinter& p = service.Printer();
            if (c.preview) {
                ASSERT_TRUE(service.TakeJobFile(p));
            }
            QPainter painter;
            ASSERT_TRUE(painter.begin(&p));
            painter.drawText(100, 100, QStringLiteral("copy"));
            ASSERT_TRUE(painter.end());
            if (c.endedJob)
                ended = service.EndJob();
        }
        if (guard) {
            guard->Back();
            EXPECT_FALSE(guard->steppedIn) << "the print waited on the FIFO";
            EXPECT_EQ(guard->bytes, 0);
        }
        EXPECT_TRUE(victim.Untouched());
        EXPECT_EQ(service.Printer().outputFileName(), name) << "the next print starts at the chosen name";
        const QString failed = QStringLiteral("Unable to write to ") + name;
        if (c.put == Put::Nothing) {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(Bytes(name).startsWith("%PDF-"));
            EXPECT_EQ(test::PdfPageCount(name), 1);
            EXPECT_TRUE(dlg.messages.isEmpty());
            continue;
        }
        if (c.endedJob) {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(dlg.messages.isEmpty()) << "the caller tells the failure";
        } else {
            EXPECT_EQ(dlg.messages, QStringList{failed});
        }
        if (c.put == Put::Link) {
            EXPECT_TRUE(QFileInfo(name).isSymLink());
        } else if (c.put == Put::OtherFile) {
            EXPECT_EQ(Bytes(name), QByteArray("another's"));
        }
    }
}

// At the end of a run a name taken for a job that printed nothing is given back only while it
// holds the empty file made for it: another file put there (even an empty one, or a link) is
// left alone.
TEST_F(CupsToFile, AnUnusedNameIsGivenBackOnlyWhileItHoldsTheFileMadeForIt)
{
    enum class Put { Nothing, EmptyFile, Link };
    struct Case {
        const char* what;
        Put put;
    };
    const Case cases[] = {
        {"the file made for it", Put::Nothing},
        {"another empty file", Put::EmptyFile},
        {"a link to an empty file", Put::Link},
    };
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile(empty).open(QIODevice::WriteOnly);
        {
            const TPrintRun run;
            service.BeginPreviewJob(); // the preview is closed without printing
            ASSERT_TRUE(QFileInfo(chosen).isFile());
            if (c.put == Put::EmptyFile) {
                const QString other = dir.filePath(QStringLiteral("other.pdf"));
                QFile(other).open(QIODevice::WriteOnly);
                ASSERT_TRUE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(chosen).constData()) == 0);
            } else if (c.put == Put::Link) {
                ASSERT_TRUE(QFile::remove(chosen));
                ASSERT_TRUE(QFile::link(empty, chosen));
            }
        }
        EXPECT_TRUE(dlg.messages.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(empty));
        switch (c.put) {
        case Put::Nothing:
            EXPECT_FALSE(QFileInfo::exists(chosen)) << "the name is given back";
            break;
        case Put::EmptyFile:
            EXPECT_TRUE(QFileInfo(chosen).isFile()) << "another's file is not the program's to remove";
            break;
        case Put::Link:
            EXPECT_TRUE(QFileInfo(chosen).isSymLink()) << "another's link is not the program's to remove";
            break;
        }
        QFile::remove(chosen);
    }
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
        service.BeginPreviewJob();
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
