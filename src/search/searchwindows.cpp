#include "search/searchwindows.h"

#include "core/windowregistry.h"
#include "search/cadviewu.h"

namespace rz {

void RegisterSearchWindows()
{
    RegisterWindow(QStringLiteral("TCADView"), [] { return new TCADView; });
}

} // namespace rz
