/*
 * RegisterSearchWindows hands the window registry four factories keyed by class-name string; each
 * factory builds a new window when called, and the Ttotal_view2 one receives &total_view2.
 */
#include "search/searchwindows.h"

#include "core/windowregistry.h"
#include "cad/cadviewu.h"
#include "search/total_view2.h"
#include "stats/fcheck.h"
#include "stats/inslist.h"

namespace rz {

void RegisterSearchWindows()
{
    RegisterWindow(QStringLiteral("TCADView"), [] { return new TCADView; });
    RegisterWindow(QStringLiteral("Ttotal_view2"), [] { return new Ttotal_view2(&total_view2); });
    RegisterWindow(QStringLiteral("Tinslist"), [] { return new Tinslist; });
    RegisterWindow(QStringLiteral("Tfcheck"), [] { return new Tfcheck; });
}

} // namespace rz
