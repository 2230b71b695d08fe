/*
 * Shows the members of c_member in a grid and edits them through the fields below it. FillGrid
 * loads the rows on TempQuery and keeps each row's level in levels_ by code. A pick in the grid
 * sets selRow_, and sgridClick copies that row into the fields. InsertClick, UpdateClick and
 * DeleteClick check the caller's level and the chief rules, ask for confirmation, write on
 * ExeQuery and then call FillGrid, which clears the fields and moves selRow_ to the grid's cursor.
 * The chief administrator lists every member; any other user lists only the rows with his own id,
 * and FormShow locks the level and hides 등록 and 삭제 for him.
 */
#include "app/memberu.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/mainstate.h"
#include "core/module.h"
#include "app/mainu.h"
#include "common/c8lib.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/password.h"

namespace rz {

QWidget* member = nullptr;

namespace {

// Display name of the chief level, compared with the combo's text and with the level text in grid
// column 6.
const QString kChief = GetPowerName(ulChiefAdmin);
const QString kMsgOneChief = QStringLiteral("담당관리자는 한명 이상 등록할 수 없습니다! 확인하십시오.");
const QString kMsgIdTaken = QStringLiteral("이미 등록된 아이디입니다! 확인하십시오.");

// Without a main window the id is empty and the level falls back to ordinary user, so every
// chief-only action returns at once.
QString UserId() { return main ? main->FUserId : QString(); }
int UserLevel() { return main ? main->FUserLevel : ulUser; }

} // namespace

// Builds the list, the edit fields and the end box, then runs FormCreate last, so the grid is
// already filled before the window is first shown.
Tmember::Tmember(QWidget** slot) : TWorkWindow(slot)
{
    setObjectName(QStringLiteral("Tmember"));
    setWindowTitle(QStringLiteral("사용자 관리"));
    helpTopic = QStringLiteral("4_9_h.htm");
    auto* root = new QVBoxLayout(this);

    auto* listBox = new QGroupBox(QStringLiteral("등록된 사용자"), this);
    auto* listLay = new QVBoxLayout(listBox);
    sgrid = new StringGrid(listBox);
    sgrid->setObjectName(QStringLiteral("sgrid"));
    sgrid->SetColCount(7);
    sgrid->SetHeaders({"코드", "성명", "아이디", "패스워드", "소속", "연락처", "권한"});
    // Column 0 holds the member code at width 0: it stays hidden but is what selectedCode and the
    // write statements read.
    const int widths[] = {0, 70, 70, 70, 127, 96, 77};
    for (int c = 0; c < 7; ++c)
        sgrid->SetColWidth(c, widths[c]);
    sgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgrid->ClearRows();
    // Selecting a cell only records the row; the click that follows fills the fields from that
    // row, the same order SelectRow reproduces.
    sgrid->onSelectCell = [this](int, int row, bool&) { selRow_ = row; };
    sgrid->onClick = [this] { Guard([this] { sgridClick(); }); };
    sgrid->setMinimumHeight(180); // room for several members without scrolling at once
    listLay->addWidget(sgrid);
    DeleteButton = new QPushButton(QStringLiteral("삭제"), listBox);
    DeleteButton->setObjectName(QStringLiteral("DeleteButton"));
    listLay->addWidget(DeleteButton, 0, Qt::AlignRight);
    root->addWidget(listBox, 1);

    auto* editBox = new QGroupBox(QStringLiteral("사용자 등록"), this);
    auto* form = new QGridLayout(editBox);
    // Each text field is capped in CP949 bytes, where a Hangul letter takes two, so 20 bytes allow
    // the 10 Hangul letters of the tooltip; the event filter gives it Enter navigation.
    auto line = [&](const QString& name, int bytes, const QString& hint) {
        auto* e = new QLineEdit(editBox);
        e->setObjectName(name);
        e->setToolTip(hint);
        LimitCp949Bytes(e, bytes);
        e->installEventFilter(this);
        return e;
    };
    mid = line("mid", 10, QStringLiteral("최대 10자리"));
    mpass = line("mpass", 10, QStringLiteral("최대 10자리"));
    mpass->setEchoMode(QLineEdit::Password); // a password is never shown
    mname = line("mname", 20, QStringLiteral("최대 한글 10자리"));
    mpower = new QComboBox(editBox);
    mpower->setObjectName(QStringLiteral("mpower"));
    // The list index is the level: 담당관리자, 일반관리자, 일반사용자.
    mpower->addItems({GetPowerName(ulChiefAdmin), GetPowerName(ulAdmin), GetPowerName(ulUser)});
    mpower->setToolTip(QStringLiteral("사용자 권한"));
    mpower->installEventFilter(this);
    mlabel = line("mlabel", 50, QStringLiteral("최대 한글 25자리"));
    mtel = line("mtel", 15, QStringLiteral("최대 15자리"));
    // Label and field pairs, placed one per grid row in this order; r ends as the row below the
    // last pair, where the buttons go.
    const std::pair<const char*, QWidget*> rows[] = {
        {" 등록할 아이디 :", mid},       {" 등록할 패스워드 :", mpass},
        {" 등록할 성명 :", mname},       {" 등록할 권한 :", mpower},
        {" 등록할 사용자 소속 :", mlabel}, {" 등록할 전화번호 :", mtel},
    };
    int r = 0;
    for (const auto& [label, w] : rows) {
        form->addWidget(new QLabel(QString::fromUtf8(label), editBox), r, 0);
        form->addWidget(w, r, 1);
        ++r;
    }
    auto* buttons = new QHBoxLayout;
    InsertButton = new QPushButton(QStringLiteral("등록"), editBox);
    InsertButton->setObjectName(QStringLiteral("InsertButton"));
    UpdateButton = new QPushButton(QStringLiteral("수정"), editBox);
    UpdateButton->setObjectName(QStringLiteral("UpdateButton"));
    buttons->addWidget(InsertButton);
    buttons->addWidget(UpdateButton);
    buttons->addStretch(1);
    form->addLayout(buttons, r, 0, 1, 2);
    root->addWidget(editBox);

    auto* endBox = new QGroupBox(QStringLiteral("종료"), this);
    auto* endLay = new QHBoxLayout(endBox);
    CloseButton = new QPushButton(QStringLiteral("닫기"), endBox);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setToolTip(QStringLiteral("종료"));
    endLay->addWidget(CloseButton);
    root->addWidget(endBox);

    connect(InsertButton, &QPushButton::clicked, this, [this] { Guard([this] { InsertClick(); }); });
    connect(UpdateButton, &QPushButton::clicked, this, [this] { Guard([this] { UpdateClick(); }); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { Guard([this] { DeleteClick(); }); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { Guard([this] { CloseClick(); }); });

    // Wide enough for the grid's columns beside its scroll bar, tall enough for its rows.
    resize(600, 640);
    FormCreate();
}

// Hides the code column again, loads the members and takes the grid's cursor row as the selected
// row.
void Tmember::FormCreate()
{
    Guard([this] {
        sgrid->SetColWidth(0, 0);
        FillGrid();
        selRow_ = sgrid->Row();
    });
}

// Rebuilds the grid from the database. The chief sees every member ordered by name; any other
// level sees only rows whose xid equals his own id. levels_ is refilled alongside, so a level is
// later read by code rather than from the displayed text.
void Tmember::FillGrid()
{
    sgrid->ClearRows();
    levels_.clear();
    // TempQuery is shared with refuseTakenId and the login check, so it is closed and cleared
    // before each new statement.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    if (UserLevel() == ulChiefAdmin) {
        q.AddLine("select * from c_member order by xname");
    } else {
        q.AddLine("select * from c_member where xid = :aa");
        q.Param("aa", UserId());
    }
    q.Open();
    while (!q.Eof()) {
        const int code = q.AsInteger("xcode");
        const int level = q.AsInteger("xpower");
        levels_.insert(code, level);
        // The password column shows nothing: passwords are never shown.
        const int row = sgrid->AddRow({QString::number(code), q.AsString("xname"), q.AsString("xid"),
                                       QString(), q.AsString("xmark"), q.AsString("xtel"),
                                       GetPowerName(level)});
        for (int c = 0; c < sgrid->ColCount(); ++c)
            if (QTableWidgetItem* item = sgrid->item(row, c))
                item->setBackground(QColor(255, 255, 247));
        q.Next();
    }
    sgrid->WidenColumnsToFit();
    // Refilling puts the grid's cursor on the first row; the selected row follows it, so that
    // 수정 and 삭제 act on the row the user sees marked, never on whatever row now stands at the
    // old index.
    selRow_ = sgrid->Row();
    // The fields are emptied and the level reset to ordinary user, so a refill after a write
    // leaves an empty form.
    for (QLineEdit* e : {mname, mid, mpass, mlabel, mtel})
        e->clear();
    mpower->setCurrentIndex(mpower->findText(GetPowerName(ulUser)));
}

// The chief keeps the full form. Any other user gets the level locked, 삭제 and 등록 hidden, and his
// listed record loaded into the fields.
void Tmember::FormShow()
{
    if (UserLevel() == ulChiefAdmin)
        return;
    mpower->setEnabled(false);
    DeleteButton->hide();
    InsertButton->hide(); // 수정 takes the place of 등록
    sgridClick();
}

void Tmember::FormActivate()
{
    mname->setFocus(Qt::OtherFocusReason);
}

// shown_ makes FormShow run on the first show only; hiding and showing the window again does not
// reload the fields.
void Tmember::showEvent(QShowEvent* e)
{
    TWorkWindow::showEvent(e);
    if (!shown_) {
        shown_ = true;
        Guard([this] { FormShow(); });
    }
}

void Tmember::changeEvent(QEvent* e)
{
    TWorkWindow::changeEvent(e);
    // The name field takes the focus when the window first becomes active. Later activations
    // come back from the window's own message boxes or from a click into one of its fields:
    // the handler or the click has placed the focus already, and moving it to the name field
    // would send what the user types next (a password, say) into the wrong field.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !activated_) {
        activated_ = true;
        FormActivate();
    }
}

void Tmember::SelectRow(int row)
{
    sgrid->SetRow(row);
}

// A member is selected when the row index is above 0, inside the grid, and the row has a code in
// column 0.
bool Tmember::hasSelectedMember() const
{
    return selRow_ > 0 && selRow_ < sgrid->RowCount() && !sgrid->Cell(0, selRow_).isEmpty()
        && sgrid->RowCount() > 2;
}

// toInt gives 0 when column 0 holds no number.
int Tmember::selectedCode() const { return sgrid->Cell(0, selRow_).toInt(); }

// The level stored for the code wins; the level text in column 6 is the fallback for a code
// missing from levels_.
int Tmember::selectedLevel() const { return levels_.value(selectedCode(), GetPowerCode(sgrid->Cell(6, selRow_))); }

// The password field is cleared because the grid never holds one. A level code beyond the combo's
// list sets the index to -1, so no level is chosen.
void Tmember::sgridClick()
{
    if (!hasSelectedMember())
        return;
    mname->setText(sgrid->Cell(1, selRow_));
    mid->setText(sgrid->Cell(2, selRow_));
    mpass->clear();
    mlabel->setText(sgrid->Cell(4, selRow_));
    mtel->setText(sgrid->Cell(5, selRow_));
    mpower->setCurrentIndex(GetPowerCode(sgrid->Cell(6, selRow_)) < mpower->count()
                                ? GetPowerCode(sgrid->Cell(6, selRow_))
                                : -1);
}

// Refuses when any row with the typed id has a code other than exceptCode. InsertClick passes -1,
// so every existing row refuses. UpdateClick passes the selected code: member 7 keeping his id
// "kim" finds only row 7 and passes.
bool Tmember::refuseTakenId(int exceptCode)
{
    // Equality, not a pattern: a typed "%" or "_" matches only itself.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine("select xcode from c_member ");
    q.AddLine(" where xid = :aa");
    q.Param("aa", mid->text());
    q.Open();
    for (; !q.Eof(); q.Next()) {
        if (q.AsInteger("xcode") != exceptCode) {
            dialogs().Message(kMsgIdTaken);
            mid->setFocus();
            mid->selectAll();
            return true;
        }
    }
    return false;
}

// Writes go on ExeQuery, kept apart from the TempQuery that reads.
Query& Tmember::statement()
{
    Query& e = module->ExeQuery;
    e.Close();
    e.Clear();
    return e;
}

// Chief only. An empty name, id or password returns without a message. A new member can never be
// made chief, because there may be only one.
void Tmember::InsertClick()
{
    if (UserLevel() != ulChiefAdmin)
        return;
    if (mname->text().isEmpty() || mid->text().isEmpty() || mpass->text().isEmpty())
        return;
    if (mpower->currentText() == kChief) {
        dialogs().Message(kMsgOneChief);
        mpower->setFocus();
        return;
    }
    if (refuseTakenId(-1))
        return;
    if (!dialogs().Question(QStringLiteral("입력한 사용자들 등록하겠습니까?")))
        return;
    Query& e = statement();
    e.AddLine("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) values (:aa, :bb, :cc, :dd, :ee, :ff)");
    e.Param("aa", mname->text());
    e.Param("bb", mid->text());
    // The password goes to the database only as a hash.
    e.Param("cc", HashPassword(mpass->text()));
    e.Param("dd", mlabel->text());
    e.Param("ee", mtel->text());
    e.Param("ff", GetPowerCode(mpower->currentText()));
    e.ExecSQL();
    dialogs().Message(QStringLiteral("등록이 완료되었습니다."));
    // The refill shows the new row and empties the form for the next entry.
    FillGrid();
    mname->setFocus();
}

// For a non-chief user the id must stay his own both in the field and in the selected row, and the
// level written is forced to the stored one. For the chief, a non-chief row cannot become chief
// and the chief row cannot leave that level. For example, picking 담당관리자 for an 일반관리자 row gives
// kMsgOneChief.
void Tmember::UpdateClick()
{
    // An empty password keeps the stored one.
    if (!hasSelectedMember() || mname->text().isEmpty() || mid->text().isEmpty())
        return;
    const bool chief = UserLevel() == ulChiefAdmin;
    const bool toChief = mpower->currentText() == kChief;
    int level = GetPowerCode(mpower->currentText());
    if (!chief) {
        if (toChief) {
            dialogs().Message(QStringLiteral("담당관리자로 수정할 수 없습니다! 담당자와 상의하십시오."));
            mpower->setFocus();
            return;
        }
        if (mid->text() != UserId() || sgrid->Cell(2, selRow_) != UserId()) {
            dialogs().Message(QStringLiteral("사용자의 ID는 수정할 수 없습니다! 담당자와 상의하십시오."));
            sgridClick();
            mid->setFocus();
            return;
        }
        level = selectedLevel(); // a user never changes his own level
    } else {
        // The rules follow the selected row: no second chief, no member list without one.
        const bool rowIsChief = selectedLevel() == ulChiefAdmin;
        if (!rowIsChief && toChief) {
            dialogs().Message(kMsgOneChief);
            mpower->setFocus();
            return;
        }
        if (rowIsChief && !toChief) {
            dialogs().Message(QStringLiteral("담당관리자는 ") + mpower->currentText()
                              + QStringLiteral("로 수정할 수 없습니다! 담당자와 상의하십시오."));
            mpower->setFocus();
            return;
        }
    }
    if (refuseTakenId(selectedCode()))
        return;
    if (!dialogs().Question(QStringLiteral("선택한 사용자들 수정하겠습니까?")))
        return;
    Query& e = statement();
    e.AddLine("update c_member set ");
    // With an empty password, xpass is left out of the SET list and :cc is never bound, so the
    // stored hash remains.
    if (mpass->text().isEmpty()) {
        e.AddLine(" xname = :aa, xid = :bb, xmark = :dd, xtel = :ee, xpower = :ff ");
    } else {
        e.AddLine(" xname = :aa, xid = :bb, xpass = :cc, xmark = :dd, xtel = :ee, xpower = :ff ");
        e.Param("cc", HashPassword(mpass->text()));
    }
    e.AddLine(" where xcode = :gg");
    e.Param("aa", mname->text());
    e.Param("bb", mid->text());
    e.Param("dd", mlabel->text());
    e.Param("ee", mtel->text());
    e.Param("ff", level);
    e.Param("gg", selectedCode());
    e.ExecSQL();
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    FillGrid();
    // A non-chief user's single listed row sits at index 1; it is loaded back because FillGrid
    // emptied the fields.
    if (!chief) {
        selRow_ = 1;
        sgridClick();
    }
    mname->setFocus();
}

// Chief only. A row is refused when its level text or its stored level is the chief's, so the only
// chief account can never be deleted.
void Tmember::DeleteClick()
{
    if (UserLevel() != ulChiefAdmin || !hasSelectedMember())
        return;
    if (sgrid->Cell(6, selRow_) == kChief || selectedLevel() == ulChiefAdmin) {
        dialogs().Message(QStringLiteral("관리자의 계정은 삭제할 수 없습니다! 담당자와 상의하십시오."));
        mname->setFocus();
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 사용자들 삭제하겠습니까?")))
        return;
    Query& e = statement();
    e.AddLine("delete from c_member ");
    e.AddLine(" where xcode = :aa");
    e.Param("aa", selectedCode());
    e.ExecSQL();
    dialogs().Message(QStringLiteral("삭제가 완료되었습니다."));
    FillGrid();
    mname->setFocus();
}

void Tmember::CloseClick()
{
    // Before closing, the main window rereads its settings when main is a Tmain.
    if (auto* m = dynamic_cast<Tmain*>(main))
        m->LoadSettings();
    close();
}

// Watches the edit fields and the level combo, which installed this filter in the constructor.
bool Tmember::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (watched == mpower) {
            // Keys that produce text are swallowed, so typing cannot change the level; arrow keys
            // and other keys without text pass on.
            if (!k->text().isEmpty())
                return true; // only the list picks a level
            return TWorkWindow::eventFilter(watched, event);
        }
        // Enter moves the focus name → id → password → 소속 → 전화번호 → level. When the id field is
        // disabled, it skips from name to password.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            QWidget* next = nullptr;
            if (watched == mname)
                next = mid->isEnabled() ? static_cast<QWidget*>(mid) : mpass;
            else if (watched == mid)
                next = mpass;
            else if (watched == mpass)
                next = mlabel;
            else if (watched == mlabel)
                next = mtel;
            else if (watched == mtel)
                next = mpower;
            if (next) {
                next->setFocus();
                // Consuming Enter keeps the key from going on to the window.
                return true;
            }
        }
    }
    return TWorkWindow::eventFilter(watched, event);
}

} // namespace rz
