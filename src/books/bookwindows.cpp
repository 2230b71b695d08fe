#include "books/bookwindows.h"

#include "core/windowregistry.h"

namespace rz {

void RegisterBookWindows()
{
}

} // namespace rz
