#pragma once
// Registers the factories of the integrated search, the CAD viewer (src/cad) and the statistics
// windows (src/stats).
namespace rz {
void RegisterSearchWindows();
}
