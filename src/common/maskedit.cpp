/*
 * Keeps the caret of an input-masked line edit where the mask takes typing, and can turn every
 * blank of the mask into "0" as the text changes. SetEditMask sets the mask and installs a single
 * TMaskCaret filter per field, found again by its object name so repeated calls add none. The
 * filter calls PlaceCaret on focus-in and on a plain left click. SetZeroFilledMask adds a
 * textChanged handler that rewrites the text through FilledText, and MaskedText reads the same
 * zero-filled form.
 */
#include "common/maskedit.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace rz {

namespace {

// The blank character of a mask as the field reports it ("0000; " -> ' ').
QChar MaskBlank(const QString& mask)
{
    const qsizetype sep = mask.lastIndexOf(QLatin1Char(';'));
    // The blank is the character after the last ';'; "0000" or "0000;" falls back to a space.
    return sep >= 0 && sep + 1 < mask.size() ? mask.at(sep + 1) : QLatin1Char(' ');
}

void PlaceCaret(QLineEdit* edit, bool entering)
{
    const QString shown = edit->displayText();
    const qsizetype first = shown.indexOf(MaskBlank(edit->inputMask()));
    const int caret = edit->cursorPosition();
    if (first >= 0) {
        // Entering always jumps to the first blank; a click does so only past it, so with "12  " a
        // click at position 1 stays to let that digit be corrected.
        if (entering || caret > first)
            edit->setCursorPosition(int(first));
    } else if (caret >= shown.size()) {
        // No blank means the field is full; a caret at its end goes to the start so typing
        // overwrites.
        edit->setCursorPosition(0);
    }
}

class TMaskCaret : public QObject {
public:
    explicit TMaskCaret(QLineEdit* edit) : QObject(edit), edit_(edit) { setObjectName(kName); }
    static constexpr const char* kName = "rzMaskCaret";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || edit_->inputMask().isEmpty())
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // The field handles its focus first (Tab puts the caret on the first place of the
            // mask); the caret is placed after it, and the event counts as delivered.
            static_cast<QObject*>(edit_)->event(event);
            PlaceCaret(edit_, true);
            return true;
        case QEvent::MouseButtonRelease:
            // The press has put the caret where the mouse landed.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !edit_->hasSelectedText())
                PlaceCaret(edit_, false);
            return false;
        default:
            return false;
        }
    }

private:
    QLineEdit* edit_;
};

QString FilledText(const QLineEdit* edit, qsizetype* last)
{
    QString shown = edit->displayText();
    const QChar blank = MaskBlank(edit->inputMask());
    *last = shown.lastIndexOf(blank);
    shown.replace(blank, QLatin1Char('0'));
    return shown;
}

} // namespace

void SetEditMask(QLineEdit* edit, const QString& mask)
{
    edit->setInputMask(mask);
    if (!edit->findChild<QObject*>(QLatin1String(TMaskCaret::kName), Qt::FindDirectChildrenOnly))
        edit->installEventFilter(new TMaskCaret(edit));
}

void SetZeroFilledMask(QLineEdit* edit, const QString& mask, TZeroFillCaret caret)
{
    SetEditMask(edit, mask);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, caret] {
        qsizetype last = -1;
        const QString filled = FilledText(edit, &last);
        if (last < 0)
            return;
        const int typed = edit->cursorPosition();
        // Without the blocker, setText would emit textChanged and re-enter this handler.
        const QSignalBlocker block(edit);
        edit->setText(filled);
        // For example, "12  " gives last = 3, text "1200" and the caret at 4.
        edit->setCursorPosition(caret == TZeroFillCaret::AfterLastFilled ? int(last) + 1 : typed);
    });
}

QString MaskedText(const QLineEdit* edit)
{
    qsizetype last = -1;
    return FilledText(edit, &last);
}

} // namespace rz
