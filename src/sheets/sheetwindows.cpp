/*
 * Makes the card windows and the insert, select and view windows of the ck, wd and zi sheet kinds
 * creatable by name, with one factory per window class in the window registry.
 */
#include "sheets/sheetwindows.h"

#include "core/windowregistry.h"
#include "sheets/card_insert.h"
#include "sheets/card_select.h"
#include "sheets/card_view.h"
#include "sheets/map_insert.h"
#include "sheets/map_select.h"
#include "sheets/map_view.h"

namespace rz {

// Each registered name is spelled exactly as its class name, and each of the twelve factories
// builds a fresh window with no parent on every call.
void RegisterSheetWindows()
{
    RegisterWindow(QStringLiteral("Tcard_insert"), [] { return new Tcard_insert; });
    RegisterWindow(QStringLiteral("Tcard_select"), [] { return new Tcard_select; });
    RegisterWindow(QStringLiteral("Tcard_view"), [] { return new Tcard_view; });
    RegisterWindow(QStringLiteral("Tck_insert"), [] { return new Tck_insert; });
    RegisterWindow(QStringLiteral("Twd_insert"), [] { return new Twd_insert; });
    RegisterWindow(QStringLiteral("Tzi_insert"), [] { return new Tzi_insert; });
    RegisterWindow(QStringLiteral("Tck_select"), [] { return new Tck_select; });
    RegisterWindow(QStringLiteral("Twd_select"), [] { return new Twd_select; });
    RegisterWindow(QStringLiteral("Tzi_select"), [] { return new Tzi_select; });
    RegisterWindow(QStringLiteral("Tck_view"), [] { return new Tck_view; });
    RegisterWindow(QStringLiteral("Twd_view"), [] { return new Twd_view; });
    RegisterWindow(QStringLiteral("Tzi_view"), [] { return new Tzi_view; });
}

} // namespace rz
