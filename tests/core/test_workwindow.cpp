// The window protocol: the main window is disabled while a working window is open; closing
// the working window enables it again, frees the window and clears its global. F12 opens help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include "core/mainstate.h"
#include "core/workwindow.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/launcher.h"

namespace {

// FakeMain gives the main state a real widget, so tests can check that it is disabled and enabled.
struct FakeMain : rz::TMainState {
    QWidget widget;
    QWidget* MainWidget() override { return &widget; }
};

// Probe counts FormClose calls and can throw, to show that closing proceeds after an error.
class Probe : public rz::TWorkWindow {
public:
    using rz::TWorkWindow::TWorkWindow;
    bool fail = false;
    int closes = 0;

protected:
    void FormClose() override
    {
        ++closes;
        if (fail)
            throw rz::Error("Unable to write to revozod.ini");
    }
};

class WorkWindowTest : public ::testing::Test {
protected:
    FakeMain state;
    rz::SpyLauncher spy;
    rz::ScriptedDialogs dialogs;
    // The fakes are installed globally and reset to null in TearDown, so later tests never reach
    // objects destroyed with the fixture.
    void SetUp() override
    {
        state.FAppDir = "/opt/revozod/";
        rz::main = &state;
        rz::setLauncher(&spy);
        rz::setDialogs(&dialogs);
    }
    void TearDown() override
    {
        rz::main = nullptr;
        rz::setLauncher(nullptr);
        rz::setDialogs(nullptr);
    }
    // deleteLater only takes effect when DeferredDelete events are processed; this runs them now
    // without an event loop.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(WorkWindowTest, OpenDisablesMainCloseEnablesFreesAndClearsSlot)
{
    // Both a normal and a throwing FormClose must end the same way. The thrown message reaches the
    // dialogs exactly once, as checked after the loop.
    for (bool fail : {false, true}) {
        QWidget* slot = nullptr;
        auto* w = new Probe(&slot);
        w->fail = fail;
        // Probe received &slot before slot held the window, so closing can clear it.
        slot = w;
        QPointer<QWidget> guard(w);
        EXPECT_EQ(rz::OpenWorkWindow(w), w);
        EXPECT_FALSE(state.widget.isEnabled());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->close()); // a failing FormClose does not keep the window open
        EXPECT_EQ(w->closes, 1);
        EXPECT_TRUE(state.widget.isEnabled());
        FlushDeletes();
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(dialogs.messages, QStringList({"Unable to write to revozod.ini"}));
}

TEST_F(WorkWindowTest, F12OpensTheHelpFile)
{
    QWidget* slot = nullptr;
    auto* w = new Probe(&slot);
    // With a topic set, F12 sends one OpenDocument call for Help under FAppDir; F11 adds nothing.
    w->helpTopic = "3_5_h.htm";
    QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &f12);
    ASSERT_EQ(spy.calls.size(), 1);
    EXPECT_EQ(spy.calls[0].kind, "OpenDocument");
    EXPECT_EQ(spy.calls[0].target, "/opt/revozod/Help/ridazoza7.chm");
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &f11);
    EXPECT_EQ(spy.calls.size(), 1);
    delete w;
}

TEST_F(WorkWindowTest, WithoutMainWindowNothingBreaks)
{
    // With no main state, opening and closing still work and the help path is empty.
    rz::main = nullptr;
    auto* w = new Probe();
    rz::OpenWorkWindow(w);
    EXPECT_TRUE(w->close());
    FlushDeletes();
    EXPECT_EQ(rz::HelpFilePath(), "");
}

} // namespace
