#pragma once
// Working windows are created by class name ("Tcard_insert", "Tidn_view", ...). Each window
// folder registers its factories at start (RegisterSheetWindows() and the like); the shell
// shows a placeholder for a class that no folder registered.
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

namespace rz {

using WindowFactory = std::function<QWidget*()>;

void RegisterWindow(const QString& className, WindowFactory factory);
// The registered factory, or an empty function.
WindowFactory FindWindowFactory(const QString& className);

// Every registered factory by class name, and the registry set back to such a list: whoever
// registers windows for a while (a test of one folder's windows) restores what it found.
QHash<QString, WindowFactory> RegisteredWindows();
void RestoreRegisteredWindows(QHash<QString, WindowFactory> windows);

} // namespace rz
