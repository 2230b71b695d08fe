#pragma once
// Registers the four book view windows (Tidn_view, Thz_view, Ttjb_view, Tbb_view).
namespace rz {
void RegisterBookViewWindows();
}
