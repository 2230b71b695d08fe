#pragma once
// Working windows are created by class name ("Tcard_insert", "Tidn_view", ...). Each window
// folder registers its factories at start (RegisterSheetWindows() and the like); the shell
// shows a placeholder for a class that no folder registered.
#include <QString>
#include <QWidget>
#include <functional>

namespace rz {

using WindowFactory = std::function<QWidget*()>;

void RegisterWindow(const QString& className, WindowFactory factory);
// The registered factory, or an empty function.
WindowFactory FindWindowFactory(const QString& className);

} // namespace rz
