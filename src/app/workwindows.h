#pragma once
// The working windows that the main window opens, by class name, and the placeholder that
// stands for a window no folder has registered yet (same class name, global, caption and
// window protocol, so that the tool bar and the protocol are complete).
#include <QString>
#include <QWidget>
#include <utility>

#include "core/workwindow.h"

namespace rz {

struct WorkWindowInfo {
    QString className; // "Tcard_view"
    QString global;    // "card_view"
    QString caption;   // "토지대장 조회"
};

// Every working window of the system that the tool bar opens.
const QList<WorkWindowInfo>& WorkWindowCatalogue();
// The entry of a class name, or nullptr.
const WorkWindowInfo* FindWorkWindow(const QString& className);

// Globals of the placeholder windows (cleared when a placeholder closes).
QWidget* PlaceholderInstance(const QString& className);

// Creates the window of className: the registered factory's window, else a placeholder.
QWidget* CreateWorkWindow(const QString& className);

// Registers the shell's own windows (Tconfig, Tmember) with the window registry.
void RegisterShellWindows();

// Creates a window of class W (constructed from args and the address of its global) and
// stores it in the global, which the window clears when it is freed.
template <class W, class... Args>
QWidget* CreateUnderGlobal(QWidget*& global, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., &global);
    global = w;
    return w;
}

class TPlaceholderWindow : public TWorkWindow {
    Q_OBJECT
public:
    TPlaceholderWindow(const WorkWindowInfo& info, QWidget** slot);
};

} // namespace rz
