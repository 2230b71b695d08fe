#pragma once
// Registers the factories of the sheet-document windows (cards and maps).
namespace rz {
void RegisterSheetWindows();
}
