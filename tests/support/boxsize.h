#pragma once
// The box the clerk would see: the real message box of QtDialogs built with a text, measured
// while it is open (a timer closes it, so no test waits for a person).
#include <QSize>
#include <QString>
#include <QStringList>

#include "core/workwindow.h"

namespace rz::test {

// A 1366 x 768 screen less the room of a window's title bar.
inline const QSize kBoxScreen(1366, 768 - kFrameAllowance);

// The size QtDialogs::Message(text) gives its box once shown (an empty size when none showed).
QSize ShownMessageSize(const QString& text);

// A box of a store action that names more files than a screen holds: kShownLines lines, then
// the number of the files left out and the list in records (the records' folder) that holds
// every one of files (names or paths), tail (when given) its last line, and the real box within
// kBoxScreen.
void ExpectListedBox(const QString& box, const QString& records, const QStringList& files,
                     const QString& tail = QString());

} // namespace rz::test
