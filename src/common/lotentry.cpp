/*
 * A composite widget for entering a land lot: an editable town box, a village box, a "산" check and
 * two number edits for main and sub number. Town and village lists come from module queries,
 * shaped by config_.lists. An event filter runs the Enter chain: town to typed-code lookup,
 * village to main number, main to sub number, and sub to nextField and onSubNumberEnter. The flags
 * leavingTown_ and resolving_ keep focus-out and activated signals from acting while the widget
 * moves the focus itself. ReadLot and ReadRegion validate the fields and build the region code;
 * ShowLot and LotFromRow go the other way, from stored or grid values.
 */
#include "common/lotentry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "core/module.h"
#include "common/c8lib.h"
#include "platform/dialogs.h"
#include "platform/errors.h"

namespace rz {

namespace {

// Only the textEdited handler applies this cut, so town names set from the list or from code may
// be longer.
constexpr int kTownTypedMax = 5; // a five-digit village code fits; names come from the list
constexpr int kNumberMax = 4;

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

TLotEntry::TLotEntry(const TLotEntryConfig& config, QWidget* parent)
    : QWidget(parent), config_(config)
{
    const QString p = config_.namePrefix;
    xjuso1 = new QComboBox(this);
    xjuso1->setObjectName(p + "xjuso1");
    // NoInsert and no completer: a typed town code never becomes a list item and is not completed
    // into a name before Enter resolves it.
    xjuso1->setEditable(true);
    xjuso1->setInsertPolicy(QComboBox::NoInsert);
    xjuso1->setCompleter(nullptr);
    xjuso1->setMinimumWidth(90);

    xjuso2 = new QComboBox(this);
    xjuso2->setObjectName(p + "xjuso2");
    xjuso2->setMinimumWidth(90);

    san = new QCheckBox(QStringLiteral("산"), this);
    san->setObjectName(p + "san");
    san->setChecked(false);

    xjuso3 = new QLineEdit(this);
    xjuso3->setObjectName(p + "xjuso3");
    xjuso4 = new QLineEdit(this);
    xjuso4->setObjectName(p + "xjuso4");
    // Typing stops at four characters (digits only in the number edits of the bound kinds).
    // The limit is a validator, not the edit's maximum length: that would also cut the texts
    // set from code, and F1 on "9999" would show "1000" instead of "10000".
    const QString typed = (config_.digitsOnly ? QStringLiteral("[0-9]{0,%1}") : QStringLiteral(".{0,%1}"))
                              .arg(kNumberMax);
    // The same rule serves both number edits: with digitsOnly it is "[0-9]{0,4}", otherwise any
    // four characters.
    for (QLineEdit* e : {xjuso3, xjuso4}) {
        e->setToolTip(QStringLiteral("최대 숫자 4자리"));
        e->setMaximumWidth(60);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(typed), e));
        e->installEventFilter(this);
    }

    // Typed text of the town box is cut at five characters; texts set from the list or from
    // code (town names, "미등록") are not.
    connect(xjuso1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes only from user typing; setEditText from code does not emit it, so
        // code-set texts are never cut.
        if (text.size() > kTownTypedMax)
            xjuso1->lineEdit()->setText(text.left(kTownTypedMax));
    });
    // While eventFilter forwards the town box's focus-out, leavingTown_ is true and the activated
    // signal this raises is ignored.
    connect(xjuso1, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (!leavingTown_)
            Guard([this] { SelectTown(); });
    });
    connect(xjuso2, qOverload<int>(&QComboBox::activated), this,
            [this](int) { Guard([this] { VillageChosen(); }); });
    xjuso1->installEventFilter(this);
    xjuso1->lineEdit()->installEventFilter(this);
    xjuso2->installEventFilter(this);

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(xjuso1);
    lay->addWidget(xjuso2);
    lay->addWidget(san);
    lay->addWidget(xjuso3);
    lay->addWidget(xjuso4);
    lay->addStretch(1);
}

// ---------------------------------------------------------------------------------------------
// Lists

QStringList TLotEntry::LoadTowns() const
{
    // TempQuery is shared, so it is closed and cleared before reuse. Each variant returns an
    // umguname column, which is all that is read.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    switch (config_.lists) {
    case LotLists::ByCode:
    case LotLists::ByCodeNames:
        q.AddLine("select * from c_umgu order by xcode");
        break;
    case LotLists::ByName:
        q.AddLine("select umguname from c_umgu order by umguname");
        break;
    case LotLists::ByNameInput:
        q.AddLine("select * from c_umgu order by umguname");
        break;
    }
    q.Open();
    QStringList towns;
    while (!q.Eof()) {
        towns << q.AsString("umguname");
        q.Next();
    }
    return towns;
}

QStringList TLotEntry::LoadVillages(int townCode) const
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    // The town code is an integer column: compared with "=", since no engine but SQL Server and
    // SQLite takes Like on an integer.
    switch (config_.lists) {
    case LotLists::ByCode:
        q.AddLine("select * from c_zipcode ");
        q.AddLine(" where umgucode = :aa order by xcode");
        break;
    case LotLists::ByCodeNames:
        q.AddLine("select ridongname from c_zipcode ");
        q.AddLine(" where umgucode = :aa order by xcode");
        break;
    case LotLists::ByName:
        q.AddLine("select ridongname from c_zipcode ");
        q.AddLine(" where umgucode = :aa order by ridongname");
        break;
    case LotLists::ByNameInput:
        q.AddLine("select * from c_zipcode ");
        q.AddLine(" where umgucode = :aa order by ridongname");
        break;
    }
    // Every variant binds the same :aa parameter, so the switch only decides columns and order.
    q.Param("aa", townCode);
    q.Open();
    QStringList villages;
    while (!q.Eof()) {
        villages << q.AsString("ridongname");
        q.Next();
    }
    return villages;
}

void TLotEntry::FillTowns()
{
    SetTowns(LoadTowns());
}

void TLotEntry::SetTowns(const QStringList& towns)
{
    xjuso1->clear();
    xjuso1->addItems(towns);
    // The first town is preselected; an empty list leaves the box with no current item.
    if (xjuso1->count() > 0)
        xjuso1->setCurrentIndex(0);
}

void TLotEntry::clearVillages()
{
    xjuso2->clear();
    // Index -1 makes VillageText return empty, which ReadLot and ReadRegion treat as "no village
    // chosen".
    xjuso2->setCurrentIndex(-1);
}

void TLotEntry::SelectTown()
{
    // The villages are loaded before the box is cleared, so the box changes only after the query
    // has returned rows.
    const int townCode = GetUmguCode(TownText());
    const QStringList villages = LoadVillages(townCode);
    clearVillages();
    xjuso2->addItems(villages);
    if (xjuso2->count() > 0)
        xjuso2->setCurrentIndex(0);
    // Moving the focus here makes the town box lose it; while resolving_ is set, that loss runs no
    // exit check.
    xjuso2->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Typed village code, exit check, Enter chain

void TLotEntry::ResolveTypedCode()
{
    const QString code = TownText();
    bool isNumber = false;
    // Only a five-character text that parses as an integer is taken as a code. For example,
    // "12345" passes, while "1234" or "12a45" empties the villages and reselects the town text.
    code.toLongLong(&isNumber);
    if (code.size() != 5 || !isNumber) {
        clearVillages();
        FocusAndSelect(xjuso1);
        return;
    }
    // The Reset guard clears resolving_ on every way out, returns and exceptions alike, so later
    // focus losses are checked again.
    resolving_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{resolving_};

    const QString town = GetRidongName(code, 1);
    xjuso1->setEditText(town);
    SelectTown();
    const QString village = GetRidongName(code, 2);
    // Level 1 of the code fills the town box. A level-2 name equal to kUnregistered leaves no
    // village selected and sends the user back to the town.
    if (village == kUnregistered) {
        xjuso2->setCurrentIndex(-1);
        FocusAndSelect(xjuso1);
        return;
    }
    // A level-2 name missing from the list gives findText -1, so no village is selected.
    xjuso2->setCurrentIndex(xjuso2->findText(village, Qt::MatchExactly));
    xjuso3->setFocus(Qt::OtherFocusReason);
    if (onVillageChosen)
        onVillageChosen();
}

bool TLotEntry::CheckTownOnExit()
{
    // An existence test: equality, so that a typed "%" or "_" is no pattern.
    Query& q = module->FuncQuery;
    q.Close();
    q.Clear();
    q.AddLine("select * from c_umgu ");
    q.AddLine(" where umguname = :aa");
    q.Param("aa", TownText());
    q.Open();
    if (q.Eof()) {
        xjuso1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void TLotEntry::VillageChosen()
{
    xjuso3->setFocus(Qt::OtherFocusReason);
    if (onVillageChosen)
        onVillageChosen();
}

void FocusAndSelect(QWidget* w)
{
    // A null widget is ignored. A combo box with an edit has that edit's text selected; a line
    // edit has its own text selected.
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->lineEdit())
            c->lineEdit()->selectAll();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->selectAll();
    }
}

bool TLotEntry::eventFilter(QObject* watched, QEvent* event)
{
    // Keys typed into an editable combo box go to its line edit, so both objects count as the town
    // box.
    const bool town = watched == xjuso1 || watched == xjuso1->lineEdit();
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = IsEnterKey(k->key());
        if (town && enter) {
            Guard([this] { ResolveTypedCode(); });
            return true;
        }
        if (watched == xjuso2) {
            if (enter) {
                Guard([this] { VillageChosen(); });
                return true;
            }
            // Letters and digits do not pick a village: only the list does.
            if (!k->text().isEmpty() && k->text().at(0).isPrint())
                return true;
        }
        if (watched == xjuso3 && enter) {
            xjuso4->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // The focus moves to nextField before onSubNumberEnter runs, so the callback sees the new
        // focus. Enter is consumed even when neither is set.
        if (watched == xjuso4 && enter) {
            if (nextField)
                nextField->setFocus(Qt::OtherFocusReason);
            if (onSubNumberEnter)
                Guard([this] { onSubNumberEnter(); });
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == xjuso1) {
        // An editable box takes its loss of the focus as a pick of the typed text when that
        // names a list item (it emits `activated`): that is no pick, so the villages stay and
        // the focus stays where the user put it. Only a town chosen from the list reloads them.
        leavingTown_ = true;
        // The box's own handler runs with the flag set and the event is then consumed, so it is
        // not delivered a second time.
        static_cast<QObject*>(xjuso1)->event(event);
        leavingTown_ = false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Opening the box's own list or switching to another program is no exit.
        if (!resolving_ && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            Guard([this] { CheckTownOnExit(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TLotEntry::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show can load villages. This also needs a module with a connected database.
    if (!shown_) {
        shown_ = true;
        if (config_.selectTownOnFirstShow && module && module->QuorDB.Connected())
            Guard([this] { SelectTown(); });
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the lot

QString TLotEntry::TownText() const { return xjuso1->currentText(); }
// The box is not editable, so an index of -1 means no village, whatever text it showed before.
QString TLotEntry::VillageText() const { return xjuso2->currentIndex() < 0 ? QString() : xjuso2->currentText(); }

std::optional<TLotAddress> TLotEntry::ReadLot()
{
    // The village and the main number are required first. A missing one shows the configured
    // message and returns the focus to the town box.
    if (VillageText().isEmpty() || xjuso3->text().isEmpty()) {
        dialogs().Message(config_.addressMessage);
        xjuso1->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    QString sub = xjuso4->text();
    // With Integer storage an empty sub number becomes "0", shown in the edit too. Otherwise "0"
    // is stored as empty, so "0" and "" end up the same either way.
    if (config_.storage == LotStorage::Integer) {
        if (sub.trimmed().isEmpty()) {
            xjuso4->setText(QStringLiteral("0"));
            sub = QStringLiteral("0");
        }
    } else if (sub == QLatin1String("0")) {
        sub.clear();
    }
    if (IsNotNumber(xjuso3->text())) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(xjuso3);
        return std::nullopt;
    }
    if (!sub.isEmpty() && IsNotNumber(sub)) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(xjuso4);
        return std::nullopt;
    }
    TLotAddress a;
    // The region code is looked up from the two names shown, not kept from the lists.
    a.RegionCode = GetRidongCode(TownText(), VillageText());
    a.San = san->isChecked() ? 1 : 0;
    a.Juso1 = xjuso3->text();
    a.Juso2 = sub;
    return a;
}

std::optional<QString> TLotEntry::ReadRegion()
{
    if (VillageText().isEmpty()) {
        dialogs().Message(kMsgRegionSelect);
        xjuso1->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    return GetRidongCode(TownText(), VillageText());
}

void TLotEntry::ShowLot(const TLotAddress& lot)
{
    // The villages are rebuilt for the town name shown. A village missing from that list leaves no
    // selection, and the numbers are set as given.
    xjuso1->setEditText(GetRidongName(lot.RegionCode, 1));
    const QStringList villages = LoadVillages(GetUmguCode(TownText()));
    clearVillages();
    xjuso2->addItems(villages);
    xjuso2->setCurrentIndex(xjuso2->findText(GetRidongName(lot.RegionCode, 2), Qt::MatchExactly));
    san->setChecked(lot.San == 1);
    xjuso3->setText(lot.Juso1);
    xjuso4->setText(lot.Juso2);
}

void TLotEntry::ClearNumbers(bool clearSan)
{
    xjuso3->clear();
    xjuso4->clear();
    if (clearSan)
        san->setChecked(false);
}

// ---------------------------------------------------------------------------------------------
// Number-stepping keys

bool TLotEntry::HandleStepKey(int key)
{
    // LotKeys::None handles no key. Both variants use F1 for main up and F3 to clear the sub
    // number. The default variant uses F2 for sub up; VariantB uses F2 for main down, F5 for sub
    // up and F9 for sub down. A false return leaves the key to the caller.
    if (config_.keys == LotKeys::None)
        return false;
    const bool b = config_.keys == LotKeys::VariantB;
    switch (key) {
    case Qt::Key_F1:
        xjuso3->setText(StepUp(xjuso3->text()));
        return true;
    case Qt::Key_F2:
        if (b)
            xjuso3->setText(StepDown(xjuso3->text()));
        else
            xjuso4->setText(StepUp(xjuso4->text()));
        return true;
    case Qt::Key_F3:
        xjuso4->clear();
        return true;
    case Qt::Key_F5:
        if (!b)
            return false;
        xjuso4->setText(StepUp(xjuso4->text()));
        return true;
    case Qt::Key_F9:
        if (!b)
            return false;
        xjuso4->setText(StepDown(xjuso4->text()));
        return true;
    default:
        return false;
    }
}

// Empty gives "1". setText is not limited by the validator, so "9999" becomes "10000".
QString TLotEntry::StepUp(const QString& number)
{
    if (number.isEmpty())
        return QStringLiteral("1");
    return QString::number(StrToInt(number) + 1);
}

// Stepping never goes below 1: empty stays empty, "1" becomes empty and "5" becomes "4".
QString TLotEntry::StepDown(const QString& number)
{
    if (number.isEmpty())
        return QString();
    const int value = StrToInt(number);
    return value <= 1 ? QString() : QString::number(value - 1);
}

// ---------------------------------------------------------------------------------------------
// Grid rows

QString TLotEntry::SanText(int san) { return san == 1 ? QStringLiteral("임야") : QStringLiteral("토지"); }

// Only the exact text "토지" gives 0; any other text, empty included, gives 1. SanText maps 1 to
// "임야" and everything else to "토지".
int TLotEntry::SanFromText(const QString& text) { return text == QStringLiteral("토지") ? 0 : 1; }

// Builds a lot straight from a grid row's texts, with none of ReadLot's checks.
TLotAddress TLotEntry::LotFromRow(const QString& town, const QString& village,
                                  const QString& sanText, const QString& juso1,
                                  const QString& juso2)
{
    TLotAddress a;
    a.RegionCode = GetRidongCode(town, village);
    a.San = SanFromText(sanText);
    a.Juso1 = juso1;
    a.Juso2 = juso2;
    return a;
}

} // namespace rz
