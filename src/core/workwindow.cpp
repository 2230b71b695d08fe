#include "core/workwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "core/mainstate.h"
#include "platform/errors.h"
#include "platform/launcher.h"
#include "platform/paths.h"

namespace rz {

TWorkWindow::TWorkWindow(QWidget** slot, QWidget* parent) : QWidget(parent), slot_(slot)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

TWorkWindow::~TWorkWindow()
{
    if (slot_ && *slot_ == this)
        *slot_ = nullptr;
}

void TWorkWindow::closeEvent(QCloseEvent* e)
{
    // An error while the window saves its state is shown; the window closes all the same,
    // so that a read-only settings file cannot keep the main window disabled.
    Guard([this] { FormClose(); });
    if (main) {
        if (QWidget* w = main->MainWidget()) {
            w->setEnabled(true);
            w->activateWindow();
        }
    }
    e->accept();
}

void TWorkWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F12 && e->modifiers() == Qt::NoModifier) {
        Guard([this] { HelpRequested(); });
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TWorkWindow::HelpRequested()
{
    OpenHelp(helpTopic);
}

void FitToScreen(QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame a window manager adds (title bar, borders) also has to fit.
    const QRect avail = screen->availableGeometry().adjusted(0, 0, 0, -kFrameAllowance);
    const QSize size = w->size().boundedTo(avail.size()).expandedTo(w->minimumSizeHint().boundedTo(avail.size()));
    if (size != w->size())
        w->resize(size);
    QRect g = w->geometry();
    if (!avail.contains(g)) {
        g.moveLeft(qBound(avail.left(), g.left(), qMax(avail.left(), avail.right() - g.width() + 1)));
        g.moveTop(qBound(avail.top(), g.top(), qMax(avail.top(), avail.bottom() - g.height() + 1)));
        w->move(g.topLeft());
    }
}

QWidget* OpenWorkWindow(QWidget* w)
{
    if (main) {
        if (QWidget* m = main->MainWidget())
            m->setEnabled(false);
    }
    if (w) {
        FitToScreen(w);
        w->show();
        // The disabled main window cannot keep the keyboard: the new window takes it.
        w->raise();
        w->activateWindow();
    }
    return w;
}

QString HelpFilePath()
{
    if (!main)
        return QString();
    return main->FAppDir + QStringLiteral("Help\\ridazoza7.chm");
}

void OpenHelp(const QString& topic)
{
    Q_UNUSED(topic);
    const QString path = HelpFilePath();
    if (path.isEmpty())
        return;
    launcher().OpenDocument(NativePath(path));
}

} // namespace rz
