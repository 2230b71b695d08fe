#include "sheets/sheetwindows.h"

#include "core/windowregistry.h"
#include "sheets/card_insert.h"
#include "sheets/card_select.h"
#include "sheets/card_view.h"

namespace rz {

void RegisterSheetWindows()
{
    RegisterWindow(QStringLiteral("Tcard_insert"), [] { return new Tcard_insert; });
    RegisterWindow(QStringLiteral("Tcard_select"), [] { return new Tcard_select; });
    RegisterWindow(QStringLiteral("Tcard_view"), [] { return new Tcard_view; });
}

} // namespace rz
