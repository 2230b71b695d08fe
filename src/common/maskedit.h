#pragma once
// Masked digit fields (a year "0000", a date "9999-99-99", a resident number "000000-0000000").
// Left alone, a click past the text of an empty field puts the caret after its blanks, where
// the mask takes nothing, and whatever the clerk types is lost. A field given its mask here
// keeps the caret where typing goes in:
//   - entering the field (mouse, Tab or from code) puts the caret on the first blank;
//   - a click past the first blank puts it back on the first blank (a click before it stays,
//     so a digit already typed can be corrected);
//   - a field without a blank entered or clicked at its end gets the caret at its start, so
//     that typing overwrites it.
// A click that selects text is left as it is.
class QLineEdit;
class QString;

namespace rz {

// Sets the input mask (Qt's mask syntax, blank character after ';') and the caret rule above.
void SetEditMask(QLineEdit* edit, const QString& mask);

// Where the caret stands once a field's blanks have become "0".
enum class TZeroFillCaret {
    AfterLastFilled, // after the last position filled
    WhereTyped,      // where the typing left it, so that a field typed over reads as typed
};

// A masked field of digits that never holds a blank: at every change of its text each blank
// position (left by typing a blank, deleting or typing over a selection) becomes "0" at once.
// The mask and the caret rule on entering and clicking are those of SetEditMask.
void SetZeroFilledMask(QLineEdit* edit, const QString& mask, TZeroFillCaret caret);
// The field's text as shown, blanks (never left for long) read as "0".
QString MaskedText(const QLineEdit* edit);

} // namespace rz
