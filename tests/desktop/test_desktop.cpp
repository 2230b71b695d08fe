// The program on a real X server (run under xvfb-run by CTest): what the user sees is what the
// X server holds, not what Qt believes it painted. A box shown during the main window's first
// activation must reach the screen with its text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/mainu.h"
#include "app/shellrules.h"
#include "app/workwindows.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/ini.h"

namespace rz::test {
namespace {

struct ScreenCheck {
    bool seen = false;
    QString text;
    double blackShare = 1.0;
    int darkPixels = 0;
    int lightPixels = 0;
};

// Looks at the X server's pixels of the box: mostly black means it was mapped but never
// painted; dark text on a light face means it was drawn.
ScreenCheck LookAtBox(QMessageBox* box)
{
    ScreenCheck c;
    c.seen = true;
    c.text = box->text();
    const QRect r = box->frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    qint64 black = 0, all = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const int g = qGray(shot.pixel(x, y));
            ++all;
            if (g < 16)
                ++black;
            if (g < 100)
                ++c.darkPixels;
            if (g > 200)
                ++c.lightPixels;
        }
    c.blackShare = all ? double(black) / double(all) : 1.0;
    return c;
}

TEST(Desktop, StartWithoutDatabaseShowsItsMessageOnTheScreen)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a real X server (run through xvfb-run with QT_QPA_PLATFORM=xcb)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        IniFile ini(home.path() + QStringLiteral("/revozod.ini"));
        ini.WriteString(QStringLiteral("public"), QStringLiteral("db_dir"),
                        QStringLiteral("sqlite:") + home.path() + QStringLiteral("/no-such-folder/x.db"));
    }
    Dialogs* before = &dialogs();
    setDialogs(nullptr); // the real boxes
    Tmodule mod;
    module = &mod;

    ScreenCheck check;
    QTimer poll;
    int waited = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        waited += 100;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible() && waited >= 800) {
            check = LookAtBox(box);
            box->accept();
        } else if (waited > 20000) {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        }
    });
    poll.start(100);

    auto* m = new Tmain(home.path() + QStringLiteral("/"));
    bool closed = false;
    QObject::connect(m, &Tmain::closed, [&] { closed = true; });
    m->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    m->show();
    m->activateWindow();
    for (int i = 0; i < 300 && !closed; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    poll.stop();
    delete m;
    module = nullptr;
    setDialogs(before);

    ASSERT_TRUE(check.seen) << "no message box came up";
    EXPECT_EQ(check.text, kMsgNoDatabase);
    EXPECT_LT(check.blackShare, 0.5) << "the box reached the screen unpainted";
    EXPECT_GT(check.lightPixels, 100) << "no light face";
    EXPECT_GT(check.darkPixels, 20) << "no text drawn";
    EXPECT_TRUE(closed) << "the failed start ends the program";
}

// A box that follows another (the completion message after the question "등록하겠습니까?") comes up
// while no window is active: it is still placed whole on the screen, centred, its title bar
// included, and not pushed into a corner.
TEST(Desktop, BoxShownWhileNoWindowIsActiveIsCentredOnTheScreen)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs a real X server (run through xvfb-run with QT_QPA_PLATFORM=xcb)";
    QtDialogs qt;
    // As the program stands: the main window over the whole screen, disabled while a working
    // window of its own is open and active.
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("main"));
    mainWindow.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    mainWindow.show();
    mainWindow.setEnabled(false);
    QWidget window;
    window.setWindowTitle(QStringLiteral("측량결과도 등록"));
    window.setGeometry(40, 40, 1000, 600);
    window.show();
    window.activateWindow();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    QRect seen;
    int waited = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        waited += 50;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || waited < 500)
            return;
        if (box->windowTitle() == QStringLiteral("Information")) {
            box->button(QMessageBox::Yes)->click();
            waited = 0;
            return;
        }
        seen = box->frameGeometry();
        box->accept();
    });
    poll.start(50);
    ASSERT_TRUE(qt.Question(QStringLiteral("측량결과도 한 묶음을 등록합니다. 등록하겠습니까?")));
    QThread::msleep(300); // the registration's work, no events handled meanwhile
    qt.Message(QStringLiteral("등록이 완료되었습니다."));
    poll.stop();

    ASSERT_FALSE(seen.isNull()) << "no box came up";
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(seen)) << "box at " << seen.x() << "," << seen.y() << " size " << seen.width()
                                       << "x" << seen.height();
    EXPECT_LE(std::abs(seen.center().x() - screen.center().x()), seen.width() / 4);
    EXPECT_LE(std::abs(seen.center().y() - screen.center().y()), seen.height());
}

} // namespace
} // namespace rz::test
