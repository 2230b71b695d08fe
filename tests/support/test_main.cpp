// Entry point of every test program: a QApplication on the offscreen platform, and the
// scripted dialogs installed so that no test can block on a modal box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/dialogs.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop's documents folder of the test program's own (exported workbooks stay in
    // the user's documents): a folder of this run, named in a settings folder of its own.
    QTemporaryDir desktop;
    {
        QDir(desktop.path()).mkpath(QStringLiteral("config"));
        QFile dirs(desktop.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(desktop.filePath(QStringLiteral("Documents"))) + "\"\n");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("config"))));
    }
    QApplication app(argc, argv);
    static rz::ScriptedDialogs scripted;
    rz::setDialogs(&scripted);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
