#pragma once
// Font names of the windows ("바탕", "굴림", "맑은 고딕") resolve to the Nanum fonts.

namespace rz {

// Registers the substitutions "바탕" -> NanumMyeongjo, "굴림" and "맑은 고딕" -> NanumGothic.
// Call once after the QApplication exists.
void RegisterFontSubstitutions();

} // namespace rz
