#include "platform/dialogs.h"

#include "platform/paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace rz {

namespace {

Dialogs* installed = nullptr;

QWidget* parentWindow()
{
    return QApplication::activeWindow();
}

// A box says something: one without text (a blank message) is never shown, and its text is
// shown as written (plain text), so that a row's folder or an engine's error that looks like
// markup is neither read as markup nor lost.
bool BoxHasText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

QString nativeDir(const QString& dir)
{
    return dir.isEmpty() ? dir : NativePath(dir);
}

void centre(QWidget* w)
{
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    w->adjustSize();
    QRect r = w->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    w->move(r.topLeft());
}

// The standard box, widened whenever it has sized itself to its text (on showing and on every
// layout request) when that leaves too little room for its title in a window manager's title bar
// (Qt allows the title text and 50 pixels).
class TStandardBox : public QMessageBox {
public:
    TStandardBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
        : QMessageBox(icon, title, QString(), buttons, parent)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
    }

    // Shows the box and waits for its answer. Its buttons' icons are drawn once before: the
    // first box of a run otherwise reads its icon files (and loads their image plug-in) while
    // painting, and until then the window manager shows the mapped box as a bare title bar.
    int exec() override
    {
        ensurePolished();
        for (QAbstractButton* b : buttons())
            if (!b->icon().isNull())
                (void)b->icon().pixmap(b->iconSize());
        return QMessageBox::exec();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        FitTitle();
        Place();
    }
    bool event(QEvent* event) override
    {
        const bool done = QMessageBox::event(event);
        if (event->type() == QEvent::LayoutRequest)
            FitTitle();
        return done;
    }

private:
    // Centred over the window it belongs to when that is on the screen, else over the screen,
    // and kept whole on the screen, title bar included. (A box that comes up while no window is
    // active, as after a question and the work it started, is otherwise left where Qt had not
    // yet placed it: the screen's top-left corner, with its title bar above the screen.)
    void Place()
    {
        QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
        if (over && !over->isVisible())
            over = nullptr;
        QScreen* screen = over ? over->screen() : this->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        const QMargins frame = FrameMargins();
        QRect r = geometry().marginsAdded(frame);
        r.moveCenter(over ? over->frameGeometry().center() : area.center());
        r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
        r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
        move(r.topLeft()); // a window's position is its frame's
    }

    // The window manager's frame around the box: known once it is mapped; before that, that of
    // the window it belongs to, or a title bar's height as a guess.
    QMargins FrameMargins() const
    {
        const QRect f = frameGeometry(), g = geometry();
        if (f != g)
            return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
        if (const QWidget* p = parentWidget() ? parentWidget()->window() : nullptr) {
            const QRect pf = p->frameGeometry(), pg = p->geometry();
            if (pf != pg)
                return {pg.left() - pf.left(), pg.top() - pf.top(), pf.right() - pg.right(), pf.bottom() - pg.bottom()};
        }
        return {0, fontMetrics().height() + 8, 0, 0};
    }

    void FitTitle()
    {
        const int need = TitleBarWidth(windowTitle());
        if (width() >= need)
            return;
        const int height = layout() && layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(need)
                                                                      : this->height();
        setFixedSize(need, std::max(height, this->height()));
    }
};

// Printing to a file never writes over a file that is there (each job takes a free name
// beside it), so Qt's question whether to overwrite the chosen file would tell otherwise.
// The dialog checks the name only while its file field is enabled (the PDF entry chosen): for
// a file that exists the field is disabled while the dialog accepts, and Qt's other checks (a
// folder, a name that cannot be written) still run for any other name.
void TakeExistingFileUnasked(QPrintDialog* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!box || !file)
        return;
    QObject::connect(box, &QDialogButtonBox::clicked, dialog, [box, file](QAbstractButton* b) {
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole && file->isEnabled()
            && QFileInfo(file->text()).isFile())
            file->setEnabled(false);
    });
    // Connected after the dialog's own check, so it runs once that is done.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, [file] { file->setEnabled(true); });
}

// The preview's print button opens a print dialog of its own, made when first pressed; it is
// given the same rule before it shows.
class TPreviewPrintDialogs : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildPolished) {
            auto* print = qobject_cast<QPrintDialog*>(static_cast<QChildEvent*>(event)->child());
            if (print && !seen_.contains(print)) {
                seen_ << print;
                TakeExistingFileUnasked(print);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QObject*> seen_;
};

} // namespace

int TitleBarWidth(const QString& title)
{
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics fm(font);
    const int button = fm.height() + 8;
    return fm.horizontalAdvance(title) + 4 * button + 2 * 8;
}

QString ToQtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        out << (desc.endsWith(suffix) ? desc : QStringLiteral("%1 %2").arg(desc, suffix));
    }
    return out.join(QStringLiteral(";;"));
}

Dialogs& dialogs()
{
    static QtDialogs qt;
    return installed ? *installed : qt;
}

void setDialogs(Dialogs* d)
{
    installed = d;
}

// ---- Qt implementation -------------------------------------------------------------------

void QtDialogs::Message(const QString& text)
{
    if (!BoxHasText(text))
        return;
    TStandardBox box(QMessageBox::NoIcon, kAppTitle, text, QMessageBox::Ok, parentWindow());
    box.exec();
}

void QtDialogs::Warning(const QString& text)
{
    if (!BoxHasText(text))
        return;
    TStandardBox box(QMessageBox::Warning, kAppTitle, text, QMessageBox::Ok, parentWindow());
    box.exec();
}

bool QtDialogs::Question(const QString& text)
{
    // A question that asks nothing is not answered Yes.
    if (!BoxHasText(text))
        return false;
    TStandardBox box(QMessageBox::Information, QStringLiteral("Information"), text,
                     QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.setDefaultButton(QMessageBox::Yes);
    // The box has no close button on the platform the system was written for; Esc and the
    // window's close button count as No here, so that nothing changes without a Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() != QMessageBox::No;
}

QString QtDialogs::OpenFile(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, nativeDir(dir), ToQtFilter(filter));
}

QString QtDialogs::SaveFile(const QString& caption, const QString& dir, const QString& filter,
                            const QString& defaultName)
{
    QString start = nativeDir(dir);
    if (!defaultName.isEmpty())
        start = start.isEmpty() ? defaultName : JoinPath(start, defaultName);
    return QFileDialog::getSaveFileName(parentWindow(), caption, start, ToQtFilter(filter));
}

QString QtDialogs::PickFolder(const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(parentWindow(), caption, nativeDir(dir));
}

bool QtDialogs::PrinterSetup(QPrinter* printer)
{
    // The printer set-up picks a printer and its options; it prints nothing itself, so its
    // accept button says so.
    QPrintDialog dialog(printer, parentWindow());
    dialog.setWindowTitle(QStringLiteral("프린터 설정"));
    dialog.setOptions(dialog.options() & ~QAbstractPrintDialog::PrintPageRange
                      & ~QAbstractPrintDialog::PrintSelection & ~QAbstractPrintDialog::PrintCurrentPage);
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (box)
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("확인"));
    TakeExistingFileUnasked(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint)
{
    QPrintPreviewDialog dialog(printer, parentWindow());
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint](QPrinter* p) {
                         if (paint)
                             paint(p);
                     });
    // The preview opens at 800 x 600 with the whole page in view.
    dialog.resize(800, 600);
    if (auto* preview = dialog.findChild<QPrintPreviewWidget*>())
        preview->setZoomMode(QPrintPreviewWidget::FitInView);
    dialog.installEventFilter(new TPreviewPrintDialogs(&dialog));
    dialog.exec();
}

LoginResult QtDialogs::Login(const QString& lastId)
{
    QDialog dialog(parentWindow());
    dialog.setWindowTitle(QStringLiteral(" 사용자 로그인"));
    auto* id = new QLineEdit(lastId, &dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("아이디:"), id);
    form->addRow(QStringLiteral("비밀번호:"), password);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(280);
    centre(&dialog);
    if (lastId.isEmpty())
        id->setFocus();
    else
        password->setFocus();

    LoginResult result;
    result.accepted = dialog.exec() == QDialog::Accepted;
    if (result.accepted) {
        result.id = id->text();
        result.password = password->text();
    }
    return result;
}

// ---- Scripted answers ----------------------------------------------------------------------

void ScriptedDialogs::Message(const QString& text)
{
    calls << QStringLiteral("Message: ") + text;
    messages << text;
}

void ScriptedDialogs::Warning(const QString& text)
{
    calls << QStringLiteral("Warning: ") + text;
    messages << text;
}

bool ScriptedDialogs::Question(const QString& text)
{
    calls << QStringLiteral("Question: ") + text;
    questions << text;
    if (questionAnswers.empty())
        return true;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

namespace {
QString nextFile(std::deque<QString>& answers)
{
    if (answers.empty())
        return QString();
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

QString ScriptedDialogs::OpenFile(const QString& caption, const QString&, const QString&)
{
    calls << QStringLiteral("OpenFile: ") + caption;
    return nextFile(fileAnswers);
}

QString ScriptedDialogs::SaveFile(const QString& caption, const QString&, const QString&, const QString&)
{
    calls << QStringLiteral("SaveFile: ") + caption;
    return nextFile(fileAnswers);
}

QString ScriptedDialogs::PickFolder(const QString& caption, const QString&)
{
    calls << QStringLiteral("PickFolder: ") + caption;
    return nextFile(fileAnswers);
}

bool ScriptedDialogs::PrinterSetup(QPrinter* printer)
{
    calls << QStringLiteral("PrinterSetup: ");
    if (onPrinterSetup)
        onPrinterSetup(printer);
    if (printerAnswers.empty())
        return true;
    const bool answer = printerAnswers.front();
    printerAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::PrintPreview(QPrinter* printer, const std::function<void(QPrinter*)>& paint)
{
    calls << QStringLiteral("PrintPreview: ");
    ++previewCount;
    if (previewPaints && paint)
        paint(printer);
}

LoginResult ScriptedDialogs::Login(const QString& lastId)
{
    calls << QStringLiteral("Login: ") + lastId;
    if (loginAnswers.empty())
        return LoginResult{};
    LoginResult answer = loginAnswers.front();
    loginAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::clear()
{
    calls.clear();
    messages.clear();
    questions.clear();
    questionAnswers.clear();
    fileAnswers.clear();
    printerAnswers.clear();
    loginAnswers.clear();
    previewPaints = true;
    previewCount = 0;
    onPrinterSetup = nullptr;
}

} // namespace rz
