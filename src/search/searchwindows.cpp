#include "search/searchwindows.h"

#include "core/windowregistry.h"
#include "search/cadviewu.h"
#include "search/total_view2.h"
#include "search/fcheck.h"
#include "search/inslist.h"

namespace rz {

void RegisterSearchWindows()
{
    RegisterWindow(QStringLiteral("TCADView"), [] { return new TCADView; });
    RegisterWindow(QStringLiteral("Ttotal_view2"), [] { return new Ttotal_view2(&total_view2); });
    RegisterWindow(QStringLiteral("Tinslist"), [] { return new Tinslist; });
    RegisterWindow(QStringLiteral("Tfcheck"), [] { return new Tfcheck; });
}

} // namespace rz
