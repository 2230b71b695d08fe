#pragma once
// Registers the factories of the bound-document windows (register, classify, view windows of
// idn, hz, tjb and bb, and the kind editor), so that they replace the shell's placeholders.
namespace rz {
void RegisterBookWindows();
}
