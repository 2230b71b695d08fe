/*
 * Sets up the edit behaviour and the viewer panel that the book windows share. The masks and
 * validators are installed on a QLineEdit passed in, and that edit owns them. OnFieldExit adds a
 * focus filter to a field, so a check runs when the focus moves away from it inside the window.
 * BuildBookViewerPanel places a viewer beside a fixed-width column of its controls.
 */
#include "books/bookcommon.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "common/maskedit.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "sheets/cardcommon.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// Runs a check when its line edit loses focus. It is parented to the edit, so it is deleted along
// with the edit.
class TExitFilter : public QObject {
public:
    TExitFilter(QLineEdit* edit, std::function<void()> check) : QObject(edit), check_(std::move(check)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // busy_ prevents a nested run. The check may show a message or move the focus back, and
        // either sends the field another focus-out while the first check is still running.
        if (event->type() == QEvent::FocusOut && !busy_) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Only a move inside the window: a message box or another window taking the
            // focus is no leaving of the field.
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason) {
                busy_ = true;
                Guard(check_);
                busy_ = false;
            }
        }
        // The event is never consumed, so the edit still handles its own focus-out.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> check_;
    bool busy_ = false;
};

} // namespace

void MakeZeroFilledField(QLineEdit* edit, const QString& mask)
{
    // In Qt input-mask syntax, the ';_' suffix makes '_' the blank character of the mask.
    SetZeroFilledMask(edit, mask + QStringLiteral(";_"), TZeroFillCaret::WhereTyped);
}

void MakeNumberField(QLineEdit* edit, int maxDigits)
{
    // The validator is owned by the edit and must match the whole text. An empty field passes, and
    // so does any run of up to maxDigits digits: with the default 9, '123456789' is accepted and a
    // tenth digit is refused.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), edit));
    edit->setAlignment(Qt::AlignRight);
}

void MakeDecimalField(QLineEdit* edit)
{
    // Accepts up to twelve digits, then optionally a point and at most four decimals: '12.3456'
    // passes, '12.34567' does not.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,12}(\\.[0-9]{0,4})?")), edit));
    edit->setAlignment(Qt::AlignRight);
}

void OnFieldExit(QLineEdit* edit, std::function<void()> check)
{
    edit->installEventFilter(new TExitFilter(edit, std::move(check)));
}

bool CheckYearField(QLineEdit* edit)
{
    if (!IsBadYearText(MaskedText(edit)))
        return true;
    dialogs().Message(kMsgBadYear);
    FocusAndSelect(edit);
    return false;
}

QGroupBox* BuildBookViewerPanel(TDocumentViewer* view, QWidget* parent, bool tools)
{
    auto* panel = new QGroupBox(QStringLiteral("이미지 뷰어"), parent);
    panel->setObjectName(QStringLiteral("suiPanel1"));
    auto* h = new QHBoxLayout(panel);
    h->addWidget(view, 1);
    auto* side = new QGroupBox(QStringLiteral("뷰어 기능"), panel);
    auto* v = new QVBoxLayout(side);
    v->addWidget(view->ScaleCombo());
    // Without tools, only the zoom box is shown. The interpolation and magnifier widgets are added
    // only when the view provides them.
    if (tools) {
        if (view->ImageInterpolate())
            v->addWidget(view->ImageInterpolate());
        auto* r90 = MakeCardButton(side, "suiButton8", QStringLiteral("90도 회전"), QStringLiteral("90도 회전"));
        auto* r180 = MakeCardButton(side, "suiButton9", QStringLiteral("180도 회전"), QStringLiteral("180도 회전"));
        OnClick(r90, [view] { view->Rotate90Click(); });
        OnClick(r180, [view] { view->Rotate180Click(); });
        v->addWidget(r90);
        v->addWidget(r180);
        if (view->PnlMagn())
            v->addWidget(view->PnlMagn());
    }
    v->addStretch(1);
    side->setFixedWidth(130);
    h->addWidget(side);
    return panel;
}

} // namespace rz
