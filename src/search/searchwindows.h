#pragma once
// Registers the factories of the integrated search, the CAD viewer and the statistics windows.
namespace rz {
void RegisterSearchWindows();
}
