/*
 * Builds the box text expected when a saved folder is moved right after COMMIT, and the hooks that
 * move it. FolderMovedAtCommit installs its hooks on construction and removes them on destruction;
 * beforeMove records every target, and the step hook counts COMMITs and moves the folder at the
 * chosen one.
 */
#include "support/foldermoved.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace rz::test {

QString FolderMovedBoxStart(const QString& held, const QString& away, const QStringList& names, bool restore)
{
    // E.g. away "/s/x.old" with names {"a.jpg", "b.jpg"} ends the box with
    // "/s/x.old/a.jpg\n/s/x.old/b.jpg".
    QString box = "저장했지만 작업 도중에 " + QString(restore ? "복구 폴더" : "저장 폴더")
                  + "가 다른 곳으로 옮겨졌습니다! 확인하십시오.\n" + held + "\n→ " + away
                  + "\n파일 위치:\n";
    for (qsizetype i = 0; i < names.size(); ++i)
        box += (i ? "\n" : "") + away + "/" + names[i];
    return box;
}

FolderMovedAtCommit::FolderMovedAtCommit(int commit, FolderOf folder)
{
    if (!folder)
        folder = [](const QStringList& moved) { return QFileInfo(moved.value(moved.size() - 1)).path(); };
    hooks_.beforeMove = [this](const QString&, const QString& to) { targets << to; };
    hooks_.step = [this, commit, folder](TStoreStep step, int) {
        // Because of the short-circuit, commits_ grows only on Committed steps, so commit counts
        // COMMITs and not other steps.
        if (step != TStoreStep::Committed || ++commits_ != commit)
            return;
        held = QFileInfo(folder(targets)).canonicalFilePath();
        away = held + ".old";
        ASSERT_TRUE(QDir().rename(held, away));
        ASSERT_TRUE(QDir().mkdir(held));
    };
    SetStoreHooks(&hooks_);
}

FolderMovedAtCommit::~FolderMovedAtCommit()
{
    SetStoreHooks(nullptr);
}

QStringList FolderMovedAtCommit::Names() const
{
    QStringList names;
    for (const QString& to : targets)
        names << QFileInfo(to).fileName();
    return names;
}

} // namespace rz::test
