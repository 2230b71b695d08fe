#pragma once
// A folder of a save renamed away in the instant after its COMMIT, as another process could
// rename it between the COMMIT and the unit's last look at its folders: the save stands, and
// the window's box says so, where the folder went and where each file is, never that it is done.
#include <QString>
#include <QStringList>
#include <functional>

#include "core/imagestore.h"

namespace rz::test {

// The start of the box told for such a save: the folder at its name (held), where it went
// (away), and each file named in it, in order; restore: the folder is the kind's restore folder
// (a take-out's), which the box calls so.
QString FolderMovedBoxStart(const QString& held, const QString& away, const QStringList& names, bool restore = false);

// While it lives, the n-th COMMIT of a store unit that succeeds is followed at once by the
// folder renamed to "<folder>.old" and a new empty folder made at its name. The folder is asked
// for at that COMMIT from the targets moved so far; by default it is the last one's folder.
class FolderMovedAtCommit {
public:
    using FolderOf = std::function<QString(const QStringList& targets)>;
    explicit FolderMovedAtCommit(int commit = 1, FolderOf folder = {});
    ~FolderMovedAtCommit();
    FolderMovedAtCommit(const FolderMovedAtCommit&) = delete;
    FolderMovedAtCommit& operator=(const FolderMovedAtCommit&) = delete;

    QStringList targets; // each move's target as the unit gave it (native), in order
    QString held, away;  // the folder's real path at the COMMIT, and where it went ("" before)
    // The file names of the targets, in order.
    QStringList Names() const;

private:
    TStoreHooks hooks_;
    int commits_ = 0;
};

} // namespace rz::test
