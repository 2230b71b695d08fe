// Program block: the splash, the data module, the main window (which connects and logs the
// user in while it is created) and the message loop. Closing the main window ends the program.
#include <QApplication>
#include <QScreen>

#include "core/module.h"
#include "app/mainu.h"
#include "app/shellrules.h"
#include "app/startu.h"
#include "app/workwindows.h"
#include "platform/dialogs.h"
#include "platform/fonts.h"
#include "platform/translations.h"
#include "search/searchwindows.h"
#include "sheets/sheetwindows.h"
#include "books/bookfile.h"
#include "books/bookwindows.h"
#include "sheets/cardfile.h"
#include "sheets/mapfile.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    rz::RegisterFontSubstitutions();
    rz::InstallKoreanTranslations();

    // The splash is no main window: it may stay on the screen after a failed start.
    auto* splash = new rz::Tstart();
    rz::start = splash;
    splash->show();
    splash->repaint();

    // The title of the system's message boxes. No display name: the platform would append it
    // to every window's caption.
    QApplication::setApplicationName(rz::kAppTitle);
    QApplication::setQuitOnLastWindowClosed(false);

    rz::RegisterShellWindows();
    rz::RegisterSheetWindows();
    rz::RegisterSearchWindows();
    rz::RegisterBookWindows();
    // What the start's recovery asks before a file leaves the store: each kind's rows.
    rz::RegisterCardStoreRows();
    rz::RegisterMapStoreRows();
    rz::RegisterBookStoreRows();

    rz::Tmodule module;
    rz::module = &module;

    const QString home = rz::ResolveHome(QApplication::arguments(),
                                         qEnvironmentVariable("REVOZOD_HOME"),
                                         QApplication::applicationDirPath());
    auto* mainWindow = new rz::Tmain(home, splash);
    QObject::connect(mainWindow, &rz::Tmain::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow->setGeometry(screen->availableGeometry());
    mainWindow->show();
    // Its first activation decides whether the start ends (no database, no member, cancel);
    // ask for it rather than wait for a window manager to give it.
    mainWindow->activateWindow();
    const int rc = app.exec();

    if (rz::start)
        rz::start->close();
    delete mainWindow;
    rz::module = nullptr;
    return rc;
}
