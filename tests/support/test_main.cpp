// Entry point of every test program: a QApplication on the offscreen platform, and the
// scripted dialogs installed so that no test can block on a modal box.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/dialogs.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    static rz::ScriptedDialogs scripted;
    rz::setDialogs(&scripted);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
