// The real message boxes of QtDialogs: caption, buttons, icon, default button and the answer
// of each way out. A timer inspects the open box and closes it, so no test waits for a person.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEngine>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QLabel>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "platform/dialogs.h"
#include "platform/errors.h"

namespace {

struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int width = 0;
};

// Runs show() while a timer waits for the modal box, records it and lets act() close it;
// when no act() is given (or it leaves the box open) the box is closed with Escape.
BoxSeen Inspect(const std::function<void()>& show, const std::function<void(QMessageBox*)>& act = nullptr)
{
    BoxSeen seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.width = box->width();
        if (act)
            act(box);
        if (box->isVisible())
            box->reject();
    });
    timer.start();
    show();
    return seen;
}

void PressKey(QMessageBox* box, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

TEST(QtBoxes, MessageIsTheApplicationBoxWithOneOkAndNoIcon)
{
    rz::QtDialogs qt;
    const BoxSeen seen = Inspect([&] { qt.Message(QStringLiteral("자료가 없습니다.")); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Revozod VK");
    EXPECT_EQ(seen.text, QStringLiteral("자료가 없습니다."));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 1);
}

// A box of a short text is still wide enough for a title bar to show its title whole: the title's
// bold text beside the bar's icon and three buttons.
TEST(QtBoxes, BoxesAreWideEnoughForTheirTitle)
{
    rz::QtDialogs qt;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics fm(font);
    const int decorations = 4 * fm.height();
    struct Case {
        const char* title;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"Revozod VK", [&] { qt.Message(QStringLiteral("확인")); }},
        {"Revozod VK", [&] { qt.Warning(QStringLiteral("확인")); }},
        {"Information", [&] { qt.Question(QStringLiteral("확인?")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const BoxSeen seen = Inspect(c.show);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QString::fromLatin1(c.title));
        EXPECT_GE(seen.width, fm.horizontalAdvance(seen.title) + decorations);
        EXPECT_GE(seen.width, rz::TitleBarWidth(seen.title));
    }
}

TEST(QtBoxes, GuardShowsTheErrorInTheApplicationBox)
{
    rz::Dialogs& previous = rz::dialogs();
    rz::QtDialogs qt;
    rz::setDialogs(&qt);
    bool result = true;
    const BoxSeen seen = Inspect([&] { result = rz::Guard([] { throw rz::Error("Unable to write to x.ini"); }); });
    rz::setDialogs(&previous);
    EXPECT_FALSE(result);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Revozod VK");
    EXPECT_EQ(seen.text, "Unable to write to x.ini");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 1);
}

// A box always says something: a blank text shows no box (a blank question is answered No), an
// exception without a text is shown as an unknown error, and a text that looks like markup is
// shown as written.
TEST(QtBoxes, NoBoxComesUpWithoutItsText)
{
    rz::QtDialogs qt;
    bool answer = true;
    const std::function<void()> blanks[] = {
        [&] { qt.Message(QString()); },
        [&] { qt.Message(QStringLiteral(" \n")); },
        [&] { qt.Warning(QString()); },
        [&] { answer = qt.Question(QString()); },
    };
    for (const auto& show : blanks)
        EXPECT_FALSE(Inspect(show).shown);
    EXPECT_FALSE(answer);

    rz::Dialogs& previous = rz::dialogs();
    rz::ScriptedDialogs scripted;
    rz::setDialogs(&scripted);
    rz::Guard([] { throw rz::Error(QString()); });
    rz::Guard([] { throw std::runtime_error(""); });
    rz::setDialogs(&previous);
    EXPECT_EQ(scripted.messages, QStringList({"Unknown error", "Unknown error"}));

    const QString markup = QStringLiteral("<!DOCTYPE html><p hidden>저장된 파일</p>");
    QString label;
    const BoxSeen seen = Inspect([&] { qt.Message(markup); }, [&](QMessageBox* box) {
        if (auto* l = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            label = l->textFormat() == Qt::PlainText ? l->text() : QString();
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(label, markup);
    EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(QtBoxes, QuestionIsInformationWithYesDefaultAndOnlyNoCancels)
{
    rz::QtDialogs qt;
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Enter takes the default Yes", [](QMessageBox* b) { PressKey(b, Qt::Key_Return); }, true},
        {"Yes button", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
        {"No button", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, false},
        {"Escape counts as No", [](QMessageBox* b) { PressKey(b, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool answer = !c.answer;
        const BoxSeen seen = Inspect([&] { answer = qt.Question(QStringLiteral("삭제하시겠습니까?")); }, c.act);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Information");
        EXPECT_EQ(seen.icon, QMessageBox::Information);
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(answer, c.answer);
    }
}

// A PDF file that is there already (print.pdf, holding kFirstPrint).
const QByteArray kFirstPrint("first print");
QString ExistingPdf(const QTemporaryDir& dir)
{
    const QString file = dir.filePath("print.pdf");
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kFirstPrint);
    return file;
}

void ToPdf(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
}

// The printer set-up on the PDF entry, accepted with its button: printing to a file takes a free
// name beside the chosen file and never writes over it, so no question about overwriting comes
// up for a file that is there; a folder as the name is still refused by the dialog's own check.
TEST(QtBoxes, PrinterSetupAcceptsAnExistingPdfFileWithoutAskingToOverwrite)
{
    QTemporaryDir dir;
    const QString existing = ExistingPdf(dir);
    const QString folder = dir.filePath("folder.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* what;
        QString file;
        bool accepted;
        bool boxShown;
    };
    const Case cases[] = {
        {"a file that is there", existing, true, false},
        {"a new file", dir.filePath("new.pdf"), true, false},
        {"a folder", folder, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rz::QtDialogs qt;
        QPrinter printer(QPrinter::HighResolution);
        ToPdf(printer, c.file);
        QString shownFile;
        bool pressed = false;
        QStringList boxes;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                box->reject(); // No to a question, OK to a warning
                return;
            }
            auto* print = qobject_cast<QPrintDialog*>(modal);
            if (!print || !print->isVisible())
                return;
            if (pressed) { // the dialog is still open after its button and any box
                print->reject();
                return;
            }
            auto* field = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            shownFile = field ? field->text() : QString();
            auto* buttons = print->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(buttons);
            pressed = true;
            // Pressed outside this handler, so that the timer runs again while a box is open.
            QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
        });
        timer.start();
        const bool accepted = qt.PrinterSetup(&printer);
        timer.stop();
        EXPECT_EQ(shownFile, c.file) << "the PDF entry is chosen with the printer's file";
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(!boxes.isEmpty(), c.boxShown) << boxes.join('|').toStdString();
        if (c.accepted) {
            EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
            EXPECT_EQ(printer.outputFileName(), c.file);
        }
    }
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kFirstPrint) << "the dialog wrote nothing into the chosen file";
    EXPECT_FALSE(QFile::exists(dir.filePath("new.pdf"))) << "nor left a new one";
}

// The preview's own print dialog, told to print to a file that is there: no question either
// (the print that follows takes a free name beside it).
TEST(QtBoxes, PreviewPrintDialogAsksNothingAboutAnExistingPdfFile)
{
    QTemporaryDir dir;
    const QString existing = ExistingPdf(dir);
    rz::QtDialogs qt;
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, dir.filePath("print-2.pdf"));
    QStringList boxes;
    QString printedTo;
    bool printPressed = false;
    bool okPressed = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes << box->text();
            box->reject();
        } else if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            if (okPressed) {
                print->reject();
                return;
            }
            auto* field = print->findChild<QLineEdit*>(QStringLiteral("filename"));
            auto* buttons = print->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(field && buttons);
            field->setText(existing);
            okPressed = true;
            QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
        } else if (auto* preview = qobject_cast<QPrintPreviewDialog*>(modal)) {
            if (printPressed) {
                preview->reject();
                return;
            }
            const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            for (QAction* a : preview->findChildren<QAction*>()) {
                if (a->text() == printText) {
                    printPressed = true;
                    QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
                    return;
                }
            }
        }
    });
    timer.start();
    qt.PrintPreview(&printer, [&](QPrinter* p) {
        if (p->paintEngine() && p->paintEngine()->type() != QPaintEngine::Picture)
            printedTo = p->outputFileName(); // the print itself; it writes nothing here
    });
    timer.stop();
    EXPECT_TRUE(printPressed);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(printedTo, existing) << "the print goes on with the file chosen in the dialog";
}

} // namespace
