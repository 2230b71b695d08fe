/*
 * Builds the sheet-information panel of the map windows and the image-viewer panel with its side
 * bar. TMapSheetPanel puts a year field and a survey-kind combo on its first tab only when the
 * kind has them, then 도호 and the scale; two more tabs hold corner coordinates and a last tab holds
 * the memo. Sheet and ShowSheet copy values between these widgets and a TSheetInfo. The panel's
 * eventFilter moves on with Enter, limits the kind and scale combos to their lists, and in a
 * register window turns a number typed in the kind combo into an item index when the focus leaves.
 * BuildMapViewerPanel places the given viewer beside a fixed-width side bar and returns the
 * widgets a window wires up.
 */
#include "sheets/mapwidgets.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/module.h"
#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/errors.h"
#include "sheets/cardcommon.h"
#include "sheets/maplots.h"
#include "viewer/documentviewer.h"

namespace rz {

namespace {

// An empty number field shows "0" once the focus leaves it.
class ZeroWhenEmpty : public QObject {
public:
    using QObject::QObject;

protected:
    // MakeMapNumberField installs this filter on each number field as a child of that field. The
    // event is always passed on, so the field still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only leaving the field fills it, so while typing the field may be empty.
        if (event->type() == QEvent::FocusOut)
            if (auto* e = qobject_cast<QLineEdit*>(watched); e && e->text().isEmpty())
                e->setText(QStringLiteral("0"));
        return QObject::eventFilter(watched, event);
    }
};

bool IsEnter(const QKeyEvent* k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

void MakeMapNumberField(QLineEdit* edit, int maxDigits, const QString& hint)
{
    // The pattern accepts zero up to maxDigits digits, so an empty field passes while editing;
    // with 4, anything from "" to "9999" is accepted.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxDigits)), edit));
    edit->setMaxLength(maxDigits);
    edit->setToolTip(hint);
    edit->installEventFilter(new ZeroWhenEmpty(edit));
}

TMapSheetPanel::TMapSheetPanel(const TMapKindInfo& k, const QString& caption, bool registerWindow,
                               QWidget* parent)
    : QGroupBox(caption, parent), kind(k), register_(registerWindow)
{
    suiPageControl1 = new QTabWidget(this);
    suiPageControl1->setObjectName(QStringLiteral("suiPageControl1"));
    // Every number field starts at "0" and has the hint as its tooltip.
    auto edit = [this](const char* name, int digits, const QString& hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        MakeMapNumberField(e, digits, hint);
        e->setText(QStringLiteral("0"));
        return e;
    };
    const QString coordHint = QStringLiteral("최대 숫자7자리");

    auto* info = new QWidget(suiPageControl1);
    auto* fl = new QFormLayout(info);
    if (k.hasYear) {
        mdate = edit("mdate", 4, QStringLiteral("연도 4자리"));
        // The year starts at the current year.
        mdate->setText(Now().toString(QStringLiteral("yyyy")));
        fl->addRow(QStringLiteral("연도 :"), mdate);
    }
    if (k.hasSurveyKind) {
        mxkind = new QComboBox(info);
        mxkind->setObjectName(QStringLiteral("mxkind"));
        // The combo is editable only in a register window; NoInsert means typed text never becomes
        // an item.
        mxkind->setEditable(registerWindow);
        if (registerWindow) {
            mxkind->setInsertPolicy(QComboBox::NoInsert);
            mxkind->lineEdit()->setMaxLength(50);
        }
        fl->addRow(QStringLiteral("종목 :"), mxkind);
    }
    mdoho = edit("mdoho", 3, QStringLiteral("최대 숫자3자리"));
    fl->addRow(QStringLiteral("도호 :"), mdoho);
    mscale = new QComboBox(info);
    mscale->setObjectName(QStringLiteral("mscale"));
    mscale->addItems(MapScaleTexts());
    mscale->setCurrentIndex(0);
    fl->addRow(QStringLiteral("축척 :"), mscale);
    suiPageControl1->addTab(info, QStringLiteral("도면정보"));

    // Enter moves through the four fields of one page in order; the last field has no next field
    // set here.
    auto corners = [&](const QString& title, QLineEdit*& a, QLineEdit*& b, QLineEdit*& c,
                       QLineEdit*& d, const char* na, const char* nb, const char* nc, const char* nd) {
        auto* page = new QWidget(suiPageControl1);
        auto* f = new QFormLayout(page);
        a = edit(na, 7, coordHint);
        b = edit(nb, 7, coordHint);
        c = edit(nc, 7, coordHint);
        d = edit(nd, 7, coordHint);
        f->addRow(QStringLiteral("좌 X좌표 :"), a);
        f->addRow(QStringLiteral("좌 Y좌표 :"), b);
        f->addRow(QStringLiteral("우 X좌표 :"), c);
        f->addRow(QStringLiteral("우 Y좌표 :"), d);
        suiPageControl1->addTab(page, title);
        MakeEnterMovesOn(a, b);
        MakeEnterMovesOn(b, c);
        MakeEnterMovesOn(c, d);
    };
    // The tab order (info 0, top 1, bottom 2, memo 3) is what FocusPage's switch relies on.
    corners(QStringLiteral("상단좌표"), mltx, mlty, mrtx, mrty, "mltx", "mlty", "mrtx", "mrty");
    corners(QStringLiteral("하단좌표"), mlbx, mlby, mrbx, mrby, "mlbx", "mlby", "mrbx", "mrby");

    auto* memoPage = new QWidget(suiPageControl1);
    auto* ml = new QVBoxLayout(memoPage);
    remark = new QPlainTextEdit(memoPage);
    remark->setObjectName(QStringLiteral("remark"));
    ml->addWidget(remark);
    suiPageControl1->addTab(memoPage, QStringLiteral("비고"));
    // When Cp949Length exceeds 100, the text is cut with Cp949Truncate. The blocker stops
    // setPlainText from re-entering this handler, and the cursor is moved to the end because
    // setPlainText resets it.
    connect(remark, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = remark->toPlainText();
        if (Cp949Length(text) > 100) {
            const QString cut = Cp949Truncate(text, 100);
            const QSignalBlocker block(remark);
            remark->setPlainText(cut);
            QTextCursor c = remark->textCursor();
            c.movePosition(QTextCursor::End);
            remark->setTextCursor(c);
        }
    });

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->addWidget(suiPageControl1);

    // The panel itself filters these widgets. An editable combo's line edit receives the keys, so
    // it is filtered too.
    if (mdate)
        mdate->installEventFilter(this);
    if (mxkind) {
        mxkind->installEventFilter(this);
        if (mxkind->lineEdit())
            mxkind->lineEdit()->installEventFilter(this);
        // Picking an item moves on to 도호.
        connect(mxkind, qOverload<int>(&QComboBox::activated), this, [this](int) { FocusAndSelect(mdoho); });
    }
    mscale->installEventFilter(this);
    MakeEnterMovesOn(mdoho, mscale);
    // Switching tabs focuses the first field of the new page.
    connect(suiPageControl1, &QTabWidget::currentChanged, this, [this](int i) { FocusPage(i); });
}

void TMapSheetPanel::FillKinds()
{
    if (!mxkind)
        return;
    // The shared TempQuery is closed and cleared first, in case an earlier user left it open or
    // filled.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_ckkind order by xcode"));
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("xname"));
    q.Close();
    // The names are listed in xcode order.
    SetListItems(mxkind, names);
}

void TMapSheetPanel::ResetNumbers()
{
    for (QLineEdit* e : {mdoho, mltx, mlty, mrtx, mrty, mlbx, mlby, mrbx, mrby})
        e->setText(QStringLiteral("0"));
    remark->clear();
}

TSheetInfo TMapSheetPanel::Sheet() const
{
    TSheetInfo s;
    if (mdate)
        s.xdate = mdate->text();
    if (mxkind)
        s.xkind = GetCkKindCode(mxkind->currentText());
    // An empty combo reports -1, which is stored as 0.
    s.xscale = std::max(0, mscale->currentIndex());
    s.doho = mdoho->text();
    s.ltx = mltx->text();
    s.lty = mlty->text();
    s.rtx = mrtx->text();
    s.rty = mrty->text();
    s.rbx = mrbx->text();
    s.rby = mrby->text();
    s.lbx = mlbx->text();
    s.lby = mlby->text();
    s.remark = remark->toPlainText();
    return s;
}

void TMapSheetPanel::ShowSheet(const TSheetInfo& s)
{
    if (mdate)
        mdate->setText(s.xdate);
    if (mxkind) {
        const QString name = GetCkKindName(s.xkind);
        // A name that is not in the list is shown as edit text only when the combo is editable,
        // that is in a register window.
        if (!SelectListText(mxkind, name) && mxkind->isEditable())
            mxkind->setEditText(name);
    }
    // An out-of-range scale index shows the first item.
    mscale->setCurrentIndex(s.xscale >= 0 && s.xscale < mscale->count() ? s.xscale : 0);
    mdoho->setText(s.doho);
    mltx->setText(s.ltx);
    mlty->setText(s.lty);
    mrtx->setText(s.rtx);
    mrty->setText(s.rty);
    mlbx->setText(s.lbx);
    mlby->setText(s.lby);
    mrbx->setText(s.rbx);
    mrby->setText(s.rby);
    remark->setPlainText(s.remark);
}

void TMapSheetPanel::FocusPage(int index)
{
    switch (index) {
    // Page 0 starts at the year, or at 도호 when the kind has no year.
    case 0: FocusAndSelect(mdate ? mdate : mdoho); break;
    case 1: FocusAndSelect(mltx); break;
    case 2: FocusAndSelect(mlbx); break;
    case 3: remark->setFocus(); break;
    default: break;
    }
}

bool TMapSheetPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Enter is consumed even when the year is invalid, so the focus stays on the year until it
        // is valid.
        if (watched == mdate && IsEnter(k)) {
            if (MapYearValid(mdate->text()))
                FocusAndSelect(mxkind ? static_cast<QWidget*>(mxkind) : mdoho);
            return true;
        }
        if (mxkind && (watched == mxkind || watched == mxkind->lineEdit())) {
            if (IsEnter(k)) {
                FocusAndSelect(mdoho);
                return true;
            }
            const int key = k->key();
            const bool printable = !k->text().isEmpty() && k->text().at(0).isPrint();
            // Register: digits pick an item by its number; modify: the list only.
            if (printable && (!register_ || key < Qt::Key_0 || key > Qt::Key_9))
                return true;
        }
        if (watched == mscale) {
            const int key = k->key();
            if (IsEnter(k) && afterScale) {
                afterScale->setFocus();
                return true;
            }
            // Function keys and Tab pass through, so window shortcuts and focus moves still work;
            // every other key is consumed.
            if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
                return false;
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                return false;
            return true;   // chosen from the list only
        }
    } else if (event->type() == QEvent::FocusOut && mxkind && watched == mxkind && register_) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Losing the focus to the popup or to another window is ignored, so opening the list does
        // not run the check.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            const QString text = mxkind->currentText();
            if (text.trimmed().isEmpty()) {
                // The focus is taken back through the event loop, so the pending focus change
                // finishes first and is then undone.
                QTimer::singleShot(0, mxkind, [this] { mxkind->setFocus(); });
            } else if (!IsNotNumber(text)) {
                // With 5 items, "3" selects item 3 and "7" clears the text and keeps the focus
                // here; text that is not a number is left as typed.
                const int index = text.toInt();
                if (index < mxkind->count()) {
                    mxkind->setCurrentIndex(index);
                } else {
                    mxkind->setEditText(QString());
                    QTimer::singleShot(0, mxkind, [this] { mxkind->setFocus(); });
                }
            }
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

// ---- viewer panel ---------------------------------------------------------------------------

QString MapKeyMemoText()
{
    // One line per key, joined with newlines, for the side bar memo.
    return QStringList{QStringLiteral(" F1 : 본번 증가"), QStringLiteral(" F2 : 본번 감소"),
                       QStringLiteral(" F3 : 부번 삭제"), QStringLiteral(" F5 : 부번 증가"),
                       QStringLiteral(" F6 : 지번 추가"), QStringLiteral(" F7 : 마커 시작"),
                       QStringLiteral(" F8 : 마커 적용"), QStringLiteral(" F9 : 부번 감소"),
                       QStringLiteral(" F10 : 뷰어 확대"), QStringLiteral(" F11 : 뷰어 축소"),
                       QStringLiteral(" F12 : 도움말")}
        .join(QLatin1Char('\n'));
}

TMapViewerPanel BuildMapViewerPanel(TDocumentViewer* view, QWidget* parent,
                                    const char* magnPanelName, const char* printName)
{
    // The object names of the magnifier group and the print button come from the caller.
    TMapViewerPanel out;
    out.panel = new QGroupBox(QStringLiteral("이미지 뷰어"), parent);
    out.panel->setObjectName(QStringLiteral("suiPanel1"));
    auto* h = new QHBoxLayout(out.panel);
    h->setContentsMargins(4, 4, 4, 4);

    auto* left = new QVBoxLayout;
    left->addWidget(view, 1);
    out.ImgBar = new QProgressBar(out.panel);
    out.ImgBar->setObjectName(QStringLiteral("ImgBar"));
    out.ImgBar->setRange(0, 100);
    out.ImgBar->setValue(0);
    // The progress bar starts hidden at 0 of 0..100.
    out.ImgBar->hide();
    left->addWidget(out.ImgBar);
    h->addLayout(left, 1);

    auto* side = new QWidget(out.panel);
    side->setObjectName(QStringLiteral("suiSideChannel1"));
    side->setFixedWidth(150);
    auto* s = new QVBoxLayout(side);
    s->setContentsMargins(0, 0, 0, 0);
    s->addWidget(view->ScaleCombo());
    // The interpolation widget is added only when the viewer provides one.
    if (view->ImageInterpolate())
        s->addWidget(view->ImageInterpolate());
    auto* turns = new QHBoxLayout;
    auto* r90 = MakeCardButton(side, "suiButton8", QStringLiteral("90˚"), QStringLiteral("90도 회전"));
    auto* r180 = MakeCardButton(side, "suiButton9", QStringLiteral("180˚"), QStringLiteral("180도 회전"));
    OnClick(r90, [view] { view->Rotate90Click(); });
    OnClick(r180, [view] { view->Rotate180Click(); });
    turns->addWidget(r90);
    turns->addWidget(r180);
    s->addLayout(turns);

    auto* magn = new QGroupBox(QStringLiteral("돋보기"), side);
    magn->setObjectName(QString::fromLatin1(magnPanelName));
    auto* mv = new QVBoxLayout(magn);
    mv->setContentsMargins(2, 2, 2, 2);
    auto* mb = new QHBoxLayout;
    out.magnButton = MakeCardButton(magn, "suiButton14", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"));
    out.cancelButton = MakeCardButton(magn, "suiButton13", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"));
    OnClick(out.magnButton, [view] { view->ShowMagnifier(); });
    OnClick(out.cancelButton, [view] { view->CancelTool(); });
    mb->addWidget(out.magnButton);
    mb->addWidget(out.cancelButton);
    mv->addLayout(mb);
    // The viewer's magnifier controls are moved into this group, lose their title and frame, and
    // are shown.
    if (QGroupBox* controls = view->PnlMagn()) {
        controls->setTitle(QString());
        controls->setFlat(true);
        mv->addWidget(controls);
        controls->show();
    }
    s->addWidget(magn);

    auto* marker = new QGroupBox(QStringLiteral("마커 좌표"), side);
    auto* mf = new QFormLayout(marker);
    mf->setContentsMargins(2, 2, 2, 2);
    // The marker coordinates are read-only; the window hands vx and vy to the lot panel.
    out.vx = new QLineEdit(marker);
    out.vx->setObjectName(QStringLiteral("vx"));
    out.vx->setReadOnly(true);
    out.vy = new QLineEdit(marker);
    out.vy->setObjectName(QStringLiteral("vy"));
    out.vy->setReadOnly(true);
    mf->addRow(QStringLiteral("X좌표"), out.vx);
    mf->addRow(QStringLiteral("Y좌표"), out.vy);
    s->addWidget(marker);

    out.printButton = MakeCardButton(side, printName, QStringLiteral("출력"), QStringLiteral("화면 캡쳐 출력"));
    s->addWidget(out.printButton);

    s->addWidget(new QLabel(QStringLiteral("빠른실행 :"), side));
    auto* memo = new QPlainTextEdit(side);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setPlainText(MapKeyMemoText());
    // NoFocus keeps the memo out of the tab order.
    memo->setFocusPolicy(Qt::NoFocus);
    s->addWidget(memo, 1);
    h->addWidget(side);
    return out;
}

} // namespace rz
