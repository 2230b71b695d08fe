/*
 * Shared parts of the card windows. The check functions test addition, edit and search input and
 * return the first failure as a message together with the field to focus. The loaders fill the
 * three classification levels from c_gubun1 to c_gubun3 through the module's shared TempQuery. The
 * list helpers change a combo box without sending signals, and Enter filters move focus along each
 * window's field chain. TCardWindow sends F1 to F12 to FormKeyDown and runs FormShow once.
 * TCardEntryPanel puts a hidden lot entry's fields, the three levels, the building name and the
 * face choice into one grid. Choosing level 1 refills level 2 and then level 3.
 */
#include "sheets/cardcommon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>

#include "core/module.h"
#include "core/scansource.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "platform/cp949.h"
#include "platform/errors.h"
#include "sheets/cardfile.h"
#include "viewer/documentviewer.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace rz {

namespace {

// Building-name rules of a classification; the texts differ between 등록 and 수정.
TCardCheck CheckBuilding(const TCardEntry& e, const QString& notBuilding, const QString& needName)
{
    // The classification's level-3 name decides whether a building name must be empty, must be
    // given, or is free.
    const TJuso3Rule rule = CardJuso3Rule(e.name3);
    if (rule == TJuso3Rule::MustBeEmpty && !e.juso3.isEmpty())
        return {notBuilding, TCardField::Building};
    if (rule == TJuso3Rule::Required && e.juso3.isEmpty())
        return {needName, TCardField::Building};
    return {};
}

// The main number is checked before the sub-number, so only the first bad one is reported.
TCardCheck CheckDigits(const QString& juso1, const QString& juso2)
{
    if (IsNotNumber(juso1))
        return {kMsgMainNotNumber, TCardField::MainNumber};
    if (IsNotNumber(juso2))
        return {kMsgSubNotNumber, TCardField::SubNumber};
    return {};
}

// Enter first runs the optional check; if it passes, focus moves to the next widget and the
// optional action runs. Any Enter is consumed. With swallowOthers, printable keys are consumed as
// well.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, QWidget* next, bool swallowOthers, std::function<void()> onEnter,
                std::function<bool()> ok = {})
        : QObject(parent), next_(next), swallow_(swallowOthers), onEnter_(std::move(onEnter)), ok_(std::move(ok)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            Guard([this, watched] {
                // A failed check puts focus back on the watched field with its text selected, and
                // neither moves on nor runs the action.
                if (ok_ && !ok_()) {
                    FocusAndSelect(qobject_cast<QWidget*>(watched));
                    return;
                }
                // Focus moves before the action, so the action can still send focus elsewhere.
                if (next_)
                    FocusAndSelect(next_);
                if (onEnter_)
                    onEnter_();
            });
            return true;
        }
        if (swallow_) {
            // Typing does not change the list (no jump to an item by its first letter); keys
            // without text - arrows, Alt+Down, F4, function keys, Tab - work as in any list.
            const QString text = ke->text();
            return !text.isEmpty() && text.at(0).isPrint();
        }
        // Every other key goes on to the widget.
        return false;
    }

private:
    QWidget* next_;
    bool swallow_;
    std::function<void()> onEnter_;
    std::function<bool()> ok_;
};

} // namespace

// The first failure wins, in this order: no scan picked, refused source, missing village or main
// number, building rule, duplicate source, then the digits.
TCardCheck CheckCardAddition(bool scanPicked, const TCardEntry& e, const QString& source,
                             const QStringList& listedSources)
{
    if (!scanPicked)
        return {QStringLiteral("등록할 서류를 선택하십시오!"), TCardField::FileList};
    // A non-empty text from ScanSourcesRefusedText means the source is refused, and that text
    // becomes the message.
    if (const QString refused = ScanSourcesRefusedText({source}); !refused.isEmpty())
        return {refused, TCardField::FileList};
    if (e.village.isEmpty() || e.juso1.isEmpty())
        return {QStringLiteral("등록할 주소를 입력하십시오!"), TCardField::Town};
    TCardCheck c = CheckBuilding(e, QStringLiteral("집합건물 등록이 아닙니다! 확인하십시오."),
                                 QStringLiteral("집합건물 등록입니다! 건물명을 입력하십시오."));
    if (!c.Ok())
        return c;
    // A source already in the list is reported on the main-number field.
    if (listedSources.contains(source))
        return {QStringLiteral("이미 추가된 파일 중복입니다! 확인하십시오."), TCardField::MainNumber};
    return CheckDigits(e.juso1, e.juso2);
}

// Unlike an addition, an edit also needs a level-3 name, and it has no file or duplicate checks.
TCardCheck CheckCardEdit(const TCardEntry& e)
{
    if (e.village.isEmpty() || e.name3.isEmpty() || e.juso1.isEmpty())
        return {QStringLiteral("수정할 항목을 입력하십시오!"), TCardField::Town};
    TCardCheck c = CheckBuilding(e, QStringLiteral("집합건물 수정이 아닙니다! 확인하십시오."),
                                 QStringLiteral("집합건물 수정입니다! 건물명을 입력하십시오."));
    if (!c.Ok())
        return c;
    return CheckDigits(e.juso1, e.juso2);
}

TCardCheck CheckCardSearch(const QString& village, const QString& juso1, const QString& juso2,
                           bool needMainNumber)
{
    // With needMainNumber false an empty main number passes this test and goes on to the digit
    // check.
    if (village.isEmpty() || (needMainNumber && juso1.isEmpty()))
        return {kMsgAddressSelect, TCardField::Town};
    return CheckDigits(juso1, juso2);
}

namespace {

// Names of one classification level: a statement with at most one integer parameter :aa.
QStringList ListNames(const QStringList& lines, const QVariant& aa, const QString& column)
{
    // Closing and clearing the module's shared TempQuery drops any result still open on it, so
    // callers must not be reading that query.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    for (const QString& line : lines)
        q.AddLine(line);
    // An invalid aa binds no parameter, as for level 1, whose statement has none.
    if (aa.isValid())
        q.Param(QStringLiteral("aa"), aa);
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(column);
    return names;
}

} // namespace

QStringList LoadGubun1Names()
{
    return ListNames({QStringLiteral("select * from c_gubun1 order by code1")}, QVariant(),
                     QStringLiteral("name1"));
}

QStringList LoadGubun2Names(const QString& name1)
{
    return ListNames({QStringLiteral("select * from c_gubun2 "), QStringLiteral(" where code1 = :aa order by code2")},
                     GetGubun1Code(name1), QStringLiteral("name2"));
}

QStringList LoadGubun3Names(const QString& name1, const QString& name2)
{
    return ListNames({QStringLiteral("select * from c_gubun3 "), QStringLiteral(" where code2 = :aa order by code3")},
                     GetGubun2Code(name1, name2), QStringLiteral("name3"));
}

void SetListItems(QComboBox* box, const QStringList& items)
{
    // Signals are blocked so refilling sends no change signal, and the earlier blocking state is
    // put back afterwards.
    const bool old = box->blockSignals(true);
    box->clear();
    box->addItems(items);
    // The first item is selected, or none (-1) when the list is empty.
    box->setCurrentIndex(items.isEmpty() ? -1 : 0);
    box->blockSignals(old);
}

bool SelectListText(QComboBox* box, const QString& text)
{
    // When the text is not found, the selection is left as it was and false is returned.
    const int i = box->findText(text, Qt::MatchExactly);
    const bool old = box->blockSignals(true);
    if (i >= 0)
        box->setCurrentIndex(i);
    box->blockSignals(old);
    return i >= 0;
}

void MakeEnterOnlyList(QComboBox* box, QWidget* next)
{
    // The filter is parented to the box, so it is deleted together with it.
    box->installEventFilter(new EnterFilter(box, next, true, {}));
}

void MakeEnterMovesOn(QWidget* field, QWidget* next, std::function<void()> onEnter)
{
    field->installEventFilter(new EnterFilter(field, next, false, std::move(onEnter)));
}

void MakeEnterChecked(QWidget* field, QWidget* next, std::function<bool()> ok)
{
    field->installEventFilter(new EnterFilter(field, next, false, {}, std::move(ok)));
}

QPushButton* MakeCardButton(QWidget* parent, const char* name, const QString& caption,
                            const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter on a focused button presses it, as the Enter chains of the windows end on their
    // action buttons (추가, 검색); outside a dialog Qt's buttons ignore Enter otherwise.
    b->setAutoDefault(true);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QGroupBox* ButtonPanel(QWidget* parent, const QString& title, const QList<QWidget*>& buttons)
{
    auto* panel = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(panel);
    for (QWidget* b : buttons)
        row->addWidget(b);
    return panel;
}

void OnClick(QAbstractButton* button, std::function<void()> fn)
{
    // The connection's context is the button, so the slot goes when the button does; each click
    // runs a copy of fn under Guard.
    QObject::connect(button, &QAbstractButton::clicked, button, [fn] { Guard(fn); });
}

TLotEntry* NewCardLotEntry(QWidget* parent, const QString& addressMessage)
{
    TLotEntryConfig cfg;
    cfg.storage = LotStorage::Text;
    cfg.lists = LotLists::ByCode;
    cfg.keys = LotKeys::VariantA;
    cfg.addressMessage = addressMessage;
    cfg.selectTownOnFirstShow = false;   // the window's FormShow selects the town
    auto* lot = new TLotEntry(cfg, parent);
    lot->hide();        // its widgets are placed in the window's own layout
    lot->san->hide();   // cards carry no 산 flag
    return lot;
}

// ---- window base ------------------------------------------------------------------------------

TCardWindow::TCardWindow(QWidget** slot, QWidget* parent) : TWorkWindow(slot, parent)
{
    // The form sees the function keys first: F1 .. F12 are the window's wherever the focus is.
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
        // Window context makes a key reach FormKeyDown from any child that has focus.
        auto* sc = new QShortcut(QKeySequence(key), this);
        sc->setContext(Qt::WindowShortcut);
        // FormKeyDown's result is not used here.
        connect(sc, &QShortcut::activated, this, [this, key] { Guard([&] { FormKeyDown(key); }); });
    }
}

void TCardWindow::showEvent(QShowEvent* e)
{
    TWorkWindow::showEvent(e);
    // FormShow runs on the first show only, not on each later show.
    if (!shown_) {
        shown_ = true;
        Guard([this] { FormShow(); });
    }
}

bool TCardWindow::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
        // Without a KeyLot these keys are reported as not handled.
        return KeyLot && KeyLot->HandleStepKey(key);
    case Qt::Key_F7:
    case Qt::Key_F8:
        return KeyViewer && KeyViewer->HandleViewerKey(key);
    case Qt::Key_F12:
        HelpRequested();
        return true;
    default:
        return false;
    }
}

// ---- entry panel ------------------------------------------------------------------------------

TCardEntryPanel::TCardEntryPanel(const QString& title, const TCardPanelNames& names, QWidget* parent)
    : QGroupBox(title, parent)
{
    // The lot entry stays hidden; its town, village and number fields are placed into this panel's
    // grid below.
    lot = NewCardLotEntry(this, names.addressMessage);
    town = lot->xjuso1;
    village = lot->xjuso2;
    mainNo = lot->xjuso3;
    subNo = lot->xjuso4;
    town->setObjectName(QString::fromLatin1(names.town));
    village->setObjectName(QString::fromLatin1(names.village));
    mainNo->setObjectName(QString::fromLatin1(names.mainNo));
    subNo->setObjectName(QString::fromLatin1(names.subNo));
    auto list = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    level1 = list(names.level1);
    level2 = list(names.level2);
    level3 = list(names.level3);
    building = new QLineEdit(this);
    building->setObjectName(QString::fromLatin1(names.building));
    building->setToolTip(names.buildingHint);
    // The building name is limited to 100 bytes in CP949.
    LimitCp949Bytes(building, 100);
    FRck = new QGroupBox(this);
    FRck->setObjectName(QStringLiteral("FRck"));
    auto* fl = new QHBoxLayout(FRck);
    front = new QRadioButton(kFaceFront, FRck);
    back = new QRadioButton(kFaceBack, FRck);
    // A new panel starts on the front face.
    front->setChecked(true);
    fl->addWidget(front);
    fl->addWidget(back);

    grid = new QGridLayout(this);
    auto label = [this](const QString& text) { return new QLabel(text, this); };
    grid->addWidget(label(QStringLiteral("지역 :")), 0, 0);
    grid->addWidget(town, 0, 1);
    grid->addWidget(village, 0, 2);
    grid->addWidget(label(QStringLiteral("구분1 :")), 1, 0);
    grid->addWidget(level1, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("구분2 :")), 2, 0);
    grid->addWidget(level2, 2, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("구분3 :")), 3, 0);
    grid->addWidget(level3, 3, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("지번 :")), 4, 0);
    grid->addWidget(mainNo, 4, 1);
    grid->addWidget(subNo, 4, 2);
    grid->addWidget(label(QStringLiteral("건물 :")), 5, 0);
    grid->addWidget(building, 5, 1, 1, 2);
    grid->addWidget(FRck, 6, 0, 1, 2);

    // activated fires only on a user's choice, so the filling done by SetListItems and
    // SelectListText does not set off these handlers.
    connect(level1, &QComboBox::activated, this, [this] { Guard([this] { Level1Change(); }); });
    connect(level2, &QComboBox::activated, this, [this] { Guard([this] { Level2Change(); }); });
    connect(level3, &QComboBox::activated, this, [this] { Guard([this] { Level3Change(); }); });
    // Enter moves through level 1, level 2, level 3 and then to the main number.
    MakeEnterOnlyList(level1, level2);
    MakeEnterOnlyList(level2, level3);
    MakeEnterOnlyList(level3, mainNo);
    lot->nextField = building;                            // Enter in the sub-number
    lot->onVillageChosen = [this] { level1->setFocus(); }; // the field after the village
}

int TCardEntryPanel::FaceIndex() const
{
    // 0 is the front and 1 the back.
    return back->isChecked() ? 1 : 0;
}

// Any index other than 0 selects the back.
void TCardEntryPanel::SetFaceIndex(int index)
{
    (index == 0 ? front : back)->setChecked(true);
}

QString TCardEntryPanel::FaceText() const
{
    return FaceIndex() == 0 ? kFaceFront : kFaceBack;
}

void TCardEntryPanel::FillLevel1()
{
    SetListItems(level1, LoadGubun1Names());
}

void TCardEntryPanel::Level1Change()
{
    // Level2Change then fills level 3 from level 2's first item and focuses level 3; the next line
    // moves focus back to level 2.
    SetListItems(level2, LoadGubun2Names(level1->currentText()));
    Level2Change();
    level2->setFocus();
}

void TCardEntryPanel::Level2Change()
{
    SetListItems(level3, LoadGubun3Names(level1->currentText(), level2->currentText()));
    level3->setFocus();
}

void TCardEntryPanel::Level3Change()
{
    mainNo->setFocus();
}

void TCardEntryPanel::ShowClassification(const QString& name1, const QString& name2, const QString& name3)
{
    // The lists are reloaded only when level 1 or level 2 differs. When they match, only level 3
    // is selected, and a name3 not in the list leaves level 3 as it was.
    if (level1->currentText() != name1 || level2->currentText() != name2) {
        SelectListText(level1, name1);
        SetListItems(level2, LoadGubun2Names(name1));
        SelectListText(level2, name2);
        SetListItems(level3, LoadGubun3Names(name1, name2));
    }
    SelectListText(level3, name3);
}

int TCardEntryPanel::Gubun3Code() const
{
    // The code is looked up from the three selected texts, so it depends on all three lists being
    // in step.
    return GetGubun3Code(level1->currentText(), level2->currentText(), level3->currentText());
}

TCardEntry TCardEntryPanel::Entry() const
{
    // The fields are given in TCardEntry's order: village, level-3 name, main number, sub-number,
    // building.
    return {lot->VillageText(), level3->currentText(), mainNo->text(), subNo->text(), building->text()};
}

// Fields not on this panel, such as FileList, return false so the caller can place the focus
// itself.
bool TCardEntryPanel::FocusField(TCardField field)
{
    switch (field) {
    case TCardField::Town: town->setFocus(); return true;
    case TCardField::Building: building->setFocus(); return true;
    case TCardField::MainNumber: FocusAndSelect(mainNo); return true;
    case TCardField::SubNumber: FocusAndSelect(subNo); return true;
    default: return false;
    }
}

// Builds the viewer panel used by the register windows, with the view above a strip whose buttons
// call the view directly.
QWidget* BuildRegisterViewerPanel(TDocumentViewer* view, QWidget* parent)
{
    auto* panel = new QGroupBox(QStringLiteral("이미지 뷰어"), parent);
    panel->setObjectName(QStringLiteral("suiPanel1"));
    auto* v = new QVBoxLayout(panel);
    v->addWidget(view, 1);
    auto* strip = new QWidget(panel);
    strip->setObjectName(QStringLiteral("Panel4"));
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(view->ScaleCombo());
    if (view->ImageInterpolate()) {
        view->ImageInterpolate()->setText(QStringLiteral("화면보정"));
        h->addWidget(view->ImageInterpolate());
    }
    auto button = [&](const char* name, const QString& caption, const QString& hint,
                      std::function<void()> fn) {
        auto* b = MakeCardButton(strip, name, caption, hint);
        OnClick(b, std::move(fn));
        h->addWidget(b);
        return b;
    };
    button("suiButton8", QStringLiteral("90˚"), QStringLiteral("90도 회전"), [view] { view->Rotate90Click(); });
    button("suiButton9", QStringLiteral("180˚"), QStringLiteral("180도 회전"), [view] { view->Rotate180Click(); });
    button("suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"), [view] { view->ShowMagnifier(); });
    button("suiButton5", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"), [view] { view->CancelTool(); });
    // The magnification control is added only when the view provides one.
    if (view->MagnMagnification())
        h->addWidget(view->MagnMagnification());
    h->addStretch(1);
    v->addWidget(strip);
    return panel;
}

} // namespace rz
