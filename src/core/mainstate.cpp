#include "core/mainstate.h"

namespace rz {

TMainState* main = nullptr;

} // namespace rz
