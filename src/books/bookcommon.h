#pragma once
// Pieces the book windows share: masked digit fields that never hold a blank, number edits,
// the year check on leaving a field, the viewer panel of the register and classify windows,
// and the help topics.
#include <QString>
#include <functional>

#include "common/maskedit.h"

class QGroupBox;
class QLineEdit;
class QWidget;

namespace rz {

class TDocumentViewer;

// A masked field of digits (mask "0000", "00000000", "0000-00-00", "000000-0000000"): a blank
// position left by typing becomes "0" at once (the caret stays where the typing left it), so the
// field always holds digits (SetZeroFilledMask). The text reads with MaskedText.
void MakeZeroFilledField(QLineEdit* edit, const QString& mask);

// Number edit of mask "#0" (digits only, at most maxDigits) or "#0.0" (decimal).
void MakeNumberField(QLineEdit* edit, int maxDigits = 9);
void MakeDecimalField(QLineEdit* edit);

// Leaving a year field (focus moved inside the window) runs check; the check shows its own
// message and puts the focus back.
void OnFieldExit(QLineEdit* edit, std::function<void()> check);
// The year check of the book windows: a year IsBadYearText refuses shows "잘못된 연도
// 형식입니다! 확인하십시오." and returns the focus to the field with its text selected.
// Returns false when refused.
bool CheckYearField(QLineEdit* edit);
inline const QString kMsgBadYear = QStringLiteral("잘못된 연도 형식입니다! 확인하십시오.");

// Panel "이미지 뷰어" of the book register windows: the view, and beside it "뷰어 기능" with
// the zoom box, " 화면보정", 90도 회전, 180도 회전 and the magnifier controls.
QGroupBox* BuildBookViewerPanel(TDocumentViewer* view, QWidget* parent, bool tools);

} // namespace rz
