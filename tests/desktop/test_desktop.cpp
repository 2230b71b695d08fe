// The program on a real X server (run under xvfb-run by CTest): what the user sees is what the
// X server holds, not what Qt believes it painted. A box shown during the main window's first
// activation must reach the screen with its text.
#include <gtest/gtest.h>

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

} // namespace
} // namespace rz::test
