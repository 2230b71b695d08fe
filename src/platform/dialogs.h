#pragma once
// Every modal interaction of the system goes through one Dialogs object: messages, questions,
// file, folder and printer dialogs, print preview and the login dialog. The program installs
// QtDialogs; tests install ScriptedDialogs, which answers from a script and records every call,
// so that no test ever blocks on a modal box.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <variant>

class QPrinter;
class QWidget;

namespace rz {

// Caption of the standard boxes.
inline const QString kAppTitle = QStringLiteral("Revozod VK");

struct LoginResult {
    bool accepted = false; // "확인" pressed
    QString id;
    QString password;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Error, warning, "not found" and completion box: title "Revozod VK", one OK button, no icon.
    // The text is shown as written (plain text). A box is never shown without text: the Qt
    // implementation shows nothing for a blank message, and a blank question is answered No.
    virtual void Message(const QString& text) = 0;
    // Warning box (missing Word or Excel, ...): title "Revozod VK", warning icon, OK.
    virtual void Warning(const QString& text) = 0;
    // Question before a change: title "Information", information icon, Yes and No, Yes the
    // default. Returns false only when the user answered No.
    virtual bool Question(const QString& text) = 0;

    // File dialogs: return the picked path (native form), or "" when cancelled.
    virtual QString OpenFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                             const QString& defaultName = QString()) = 0;
    virtual QString PickFolder(const QString& caption, const QString& dir) = 0;

    // Printer set-up dialog on the given printer; false when cancelled.
    virtual bool PrinterSetup(QPrinter* printer) = 0;
    // Print preview of pages painted by paint(printer); returns when the preview closes.
    virtual void PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint) = 0;

    // Login dialog pre-filled with lastId.
    virtual LoginResult Login(const QString& lastId) = 0;
};

// The installed implementation (QtDialogs unless a test installed another one).
Dialogs& dialogs();
// Installs d (not owned; nullptr restores the Qt implementation).
void setDialogs(Dialogs* d);

// Width a top-level window needs for a window manager's title bar to show `title` whole: the
// title in bold type of the title-bar font, and beside it the room of the bar's icon and its three
// buttons (each a square as high as a line of that font and its padding). The boxes of QtDialogs
// are at least this wide whatever their text.
int TitleBarWidth(const QString& title);

// A file-dialog filter of the form "Bitmaps (*.bmp)|*.bmp|JPEG|*.jpg;*.jpeg" in the form the
// Qt file dialogs take ("Bitmaps (*.bmp);;JPEG (*.jpg *.jpeg)"); a Qt filter passes unchanged.
QString ToQtFilter(const QString& filter);

// The real boxes and dialogs (Qt Widgets).
class QtDialogs : public Dialogs {
public:
    void Message(const QString& text) override;
    void Warning(const QString& text) override;
    bool Question(const QString& text) override;
    QString OpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                     const QString& defaultName) override;
    QString PickFolder(const QString& caption, const QString& dir) override;
    bool PrinterSetup(QPrinter* printer) override;
    void PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint) override;
    LoginResult Login(const QString& lastId) override;
};

// Scripted answers for tests. Every call is recorded in `calls` as "<Kind>: <text>"
// (Kind one of Message, Warning, Question, OpenFile, SaveFile, PickFolder, PrinterSetup,
// PrintPreview, Login). Answers are taken from the queues; an empty queue gives the default
// answer: Question -> yes, file and folder dialogs -> "" (cancel), PrinterSetup -> true,
// Login -> cancelled. PrintPreview calls paint on the printer it is given (so tests can print
// the preview to PDF) unless previewPaints is false.
class ScriptedDialogs : public Dialogs {
public:
    QStringList calls;
    QStringList messages;  // texts of Message() and Warning(), in order
    QStringList questions; // texts of Question(), in order
    std::deque<bool> questionAnswers;
    std::deque<QString> fileAnswers;   // OpenFile, SaveFile and PickFolder answers, in order
    std::deque<bool> printerAnswers;
    std::deque<LoginResult> loginAnswers;
    bool previewPaints = true;
    int previewCount = 0;
    // Called for every PrinterSetup (e.g. to point the printer at a PDF file).
    std::function<void(QPrinter*)> onPrinterSetup;

    void Message(const QString& text) override;
    void Warning(const QString& text) override;
    bool Question(const QString& text) override;
    QString OpenFile(const QString& caption, const QString& dir, const QString& filter) override;
    QString SaveFile(const QString& caption, const QString& dir, const QString& filter,
                     const QString& defaultName) override;
    QString PickFolder(const QString& caption, const QString& dir) override;
    bool PrinterSetup(QPrinter* printer) override;
    void PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint) override;
    LoginResult Login(const QString& lastId) override;

    void clear();
};

} // namespace rz
