#include "sheets/sheetwindows.h"

#include "app/core/windowregistry.h"

namespace rz {

void RegisterSheetWindows()
{
}

} // namespace rz
