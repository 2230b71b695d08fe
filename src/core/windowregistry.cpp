/*
 * Keeps one process-wide table from window class name to factory, created on first use.
 * Registering a name again replaces its factory, and looking up an unknown name gives an empty
 * function.
 */
#include "core/windowregistry.h"

#include <QHash>

namespace rz {

namespace {
QHash<QString, WindowFactory>& registry()
{
    static QHash<QString, WindowFactory> r;
    return r;
}
} // namespace

void RegisterWindow(const QString& className, WindowFactory factory)
{
    registry().insert(className, std::move(factory));
}

WindowFactory FindWindowFactory(const QString& className)
{
    return registry().value(className);
}

QHash<QString, WindowFactory> RegisteredWindows()
{
    // Returned by value, so later registrations leave this snapshot unchanged.
    return registry();
}

void RestoreRegisteredWindows(QHash<QString, WindowFactory> windows)
{
    registry() = std::move(windows);
}

} // namespace rz
