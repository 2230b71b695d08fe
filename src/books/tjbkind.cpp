/*
 * Lists, checks, inserts, renames and deletes c_tjbkind rows, and hosts the window that shows
 * them. Each function resets one of the module's shared queries (Close, Clear) before writing its
 * SQL. Listing uses TempQuery, the name check uses FuncQuery, and the writes use ExeQuery inside
 * RunRowWrite. The window refills its grid through FillKindGrid after every write, and a grid
 * click copies the row into the code and name fields that 수정 reads.
 */
#include "books/tjbkind.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "books/bookcommon.h"
#include "common/gridexport.h"
#include "common/lotentry.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"

namespace rz {

// Set by the Ttjb_kind constructor when it is given this slot.
QWidget* tjb_kind = nullptr;

// Closes the query after reading, so TempQuery is left free. An empty table yields an empty
// vector.
std::vector<TCodeName> LoadTjbKinds()
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_tjbkind order by xcode"));
    q.Open();
    std::vector<TCodeName> kinds;
    for (; !q.Eof(); q.Next())
        kinds.push_back({q.AsInteger(QStringLiteral("xcode")), q.AsString(QStringLiteral("xname"))});
    q.Close();
    return kinds;
}

bool KindNameExists(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Returning true for a blank name makes 추가 and 수정 refuse it with the same taken-name message.
    if (trimmed.isEmpty())
        return true;
    Query& q = module->FuncQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_tjbkind "));
    q.AddLine(QStringLiteral(" where xname = :aa"));
    q.Param(QStringLiteral("aa"), trimmed);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

void InsertTjbKind(const QString& name)
{
    // Insert, rename and delete all share ExeQuery, and each goes through RunRowWrite with
    // StoreBusyText.
    Query& q = module->ExeQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("insert into c_tjbkind(xname) "));
    q.AddLine(QStringLiteral(" values (:aa)"));
    q.Param(QStringLiteral("aa"), name.trimmed());
    RunRowWrite([&q] { q.ExecSQL(); }, StoreBusyText());
}

void RenameTjbKind(int xcode, const QString& name)
{
    Query& q = module->ExeQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("update c_tjbkind set "));
    q.AddLine(QStringLiteral(" xname = :aa "));
    q.AddLine(QStringLiteral(" where xcode = :bb"));
    q.Param(QStringLiteral("aa"), name.trimmed());
    q.Param(QStringLiteral("bb"), xcode);
    RunRowWrite([&q] { q.ExecSQL(); }, StoreBusyText());
}

void DeleteTjbKind(int xcode)
{
    Query& q = module->ExeQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("delete from c_tjbkind "));
    q.AddLine(QStringLiteral(" where xcode = :aa"));
    q.Param(QStringLiteral("aa"), xcode);
    RunRowWrite([&q] { q.ExecSQL(); }, StoreBusyText());
}

Ttjb_kind::Ttjb_kind(QWidget** slot, QWidget* parent) : TCardWindow(slot, parent)
{
    // Publishing the window into the slot lets the registered factories fill tjb_kind and the
    // other globals.
    if (slot)
        *slot = this;
    setObjectName(QStringLiteral("tjb_kind"));
    setWindowTitle(QStringLiteral("전산화문서 종류 관리"));
    helpTopic = QStringLiteral("4_4_h.htm");

    auto* listPanel = new QGroupBox(QStringLiteral("등록된 문서 리스트"), this);
    auto* ll = new QVBoxLayout(listPanel);
    pgrid = new StringGrid(listPanel);
    pgrid->setObjectName(QStringLiteral("pgrid"));
    pgrid->SetColCount(2);
    pgrid->SetHeaders({QStringLiteral("코드"), QStringLiteral("등록문서명")});
    pgrid->SetColWidth(0, 55);
    pgrid->SetColWidth(1, 195);
    pgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    pgrid->ClearRows();
    suiButton3 = MakeCardButton(listPanel, "suiButton3", QStringLiteral("삭제"));
    ll->addWidget(pgrid, 1);
    ll->addWidget(suiButton3, 0, Qt::AlignRight);

    auto* entry = new QGroupBox(QStringLiteral("문서 종류 등록"), this);
    auto* el = new QVBoxLayout(entry);
    zname = new QLineEdit(entry);
    zname->setObjectName(QStringLiteral("zname"));
    zname->setToolTip(QStringLiteral("최대 한글 50자리"));
    LimitCp949Bytes(zname, 100);
    zcode = new QLineEdit(entry);
    zcode->setObjectName(QStringLiteral("zcode"));
    MakeNumberField(zcode);
    auto* codeLabel = new QLabel(QStringLiteral(" 고유 코드 :"), entry);
    // The code cannot be typed; it is set only by pgridClick and FillKindGrid, which keeps it tied
    // to a listed row.
    codeLabel->setEnabled(false);
    zcode->setEnabled(false);
    auto* r1 = new QHBoxLayout;
    r1->addWidget(new QLabel(QStringLiteral(" 등록할 문서명 :"), entry));
    r1->addWidget(zname, 1);
    auto* r2 = new QHBoxLayout;
    r2->addWidget(codeLabel);
    r2->addWidget(zcode, 1);
    suiButton14 = MakeCardButton(entry, "suiButton14", QStringLiteral("추가"));
    suiButton15 = MakeCardButton(entry, "suiButton15", QStringLiteral("수정"));
    auto* r3 = new QHBoxLayout;
    r3->addStretch(1);
    r3->addWidget(suiButton14);
    r3->addWidget(suiButton15);
    el->addLayout(r1);
    el->addLayout(r2);
    el->addLayout(r3);

    suiButton4 = MakeCardButton(this, "suiButton4", QStringLiteral("닫기"), QStringLiteral("종료"));
    QGroupBox* end = ButtonPanel(this, QStringLiteral("종료"), {suiButton4});
    suiButton27 = MakeCardButton(this, "suiButton27", QStringLiteral("엑셀"), QStringLiteral("엑셀로 보내기"));
    // Both stay disabled: the kinds are kept as they are and listed on screen only.
    suiButton3->setEnabled(false);
    suiButton27->setEnabled(false);

    auto* right = new QVBoxLayout;
    right->addWidget(entry);
    right->addWidget(end);
    right->addWidget(suiButton27, 0, Qt::AlignLeft);
    right->addStretch(1);
    auto* top = new QHBoxLayout(this);
    top->addWidget(listPanel, 1);
    top->addLayout(right, 1);
    resize(640, 420);

    // FRow follows every cell selection, including keyboard moves, while the fields change only on
    // a click.
    pgrid->onSelectCell = [this](int, int row, bool&) { FRow = row; };
    pgrid->onClick = [this] { Guard([this] { pgridClick(); }); };
    MakeEnterMovesOn(zname, suiButton14);
    OnClick(suiButton14, [this] { suiButton14Click(); });
    OnClick(suiButton15, [this] { suiButton15Click(); });
    OnClick(suiButton3, [this] { suiButton3Click(); });
    OnClick(suiButton27, [this] { suiButton27Click(); });
    OnClick(suiButton4, [this] { close(); });

    // FormCreate runs under Guard, so the first grid fill reports its errors the way the click
    // handlers do.
    Guard([this] { FormCreate(); });
}

void Ttjb_kind::showEvent(QShowEvent* e)
{
    TCardWindow::showEvent(e);
    // Deferred to the event loop, so focus is set once the show has finished.
    QTimer::singleShot(0, zname, [this] { zname->setFocus(); });
}

void Ttjb_kind::FormCreate()
{
    FillKindGrid();
}

void Ttjb_kind::FillKindGrid()
{
    pgrid->ClearRows();
    for (const TCodeName& k : LoadTjbKinds()) {
        const int row = pgrid->AddRow({QString::number(k.xcode), k.xname});
        pgrid->SetRowColor(row, ListedRowColor());
    }
    // After a refill, the selection returns to row 1 and the fields are reset, so no earlier
    // choice carries over to the changed list.
    FRow = 1;
    zcode->setText(QStringLiteral("0"));
    zname->clear();
}

void Ttjb_kind::pgridClick()
{
    // Ignores rows outside the data range and rows with an empty code cell, as in an empty list.
    if (FRow < 1 || FRow > pgrid->DataRowCount() || pgrid->Cell(0, FRow).isEmpty())
        return;
    zcode->setText(pgrid->Cell(0, FRow));
    zname->setText(pgrid->Cell(1, FRow));
}

void Ttjb_kind::suiButton14Click()
{
    // Only the raw text is tested here; a name of spaces alone is caught by KindNameExists, which
    // trims.
    if (zname->text().isEmpty())
        return;
    const QString name = zname->text().trimmed();
    if (KindNameExists(name)) {
        dialogs().Message(kMsgKindNameTaken);
        FocusAndSelect(zname);
        return;
    }
    if (!dialogs().Question(QStringLiteral("입력한 문서명을 등록하겠습니까?")))
        return;
    InsertTjbKind(name);
    dialogs().Message(QStringLiteral("등록이 완료되었습니다."));
    FillKindGrid();
    zname->setFocus();
}

void Ttjb_kind::suiButton15Click()
{
    if (zcode->text().isEmpty() || zname->text().isEmpty() || FRow < 1 || FRow > pgrid->DataRowCount()
        || pgrid->Cell(0, FRow).isEmpty())
        return;
    // FRow can move without a click while zcode keeps the clicked row's code, so the rename
    // proceeds only when both name the same row.
    if (pgrid->Cell(0, FRow) != zcode->text()) {
        dialogs().Message(QStringLiteral("코드는 변경할 수 없습니다! 레코드를 삭제 후 재등록하십시오."));
        return;
    }
    // The new name must be unused, so keeping a kind's current name, e.g. "보증서" to "보증서", is
    // refused as taken.
    if (KindNameExists(zname->text())) {
        dialogs().Message(kMsgKindNameTaken);
        FocusAndSelect(zname);
        return;
    }
    if (!dialogs().Question(QStringLiteral("선택한 문서명을 수정하겠습니까?")))
        return;
    // The kind is identified by the code shown in zcode, which matched the selected row above.
    RenameTjbKind(StrToInt(zcode->text()), zname->text());
    dialogs().Message(QStringLiteral("수정이 완료되었습니다."));
    FillKindGrid();
    zname->setFocus();
}

void Ttjb_kind::suiButton3Click()
{
    if (FRow < 1 || FRow > pgrid->DataRowCount() || pgrid->Cell(0, FRow).isEmpty())
        return;
    if (!dialogs().Question(QStringLiteral("선택한 문서명을 삭제하겠습니까?")))
        return;
    DeleteTjbKind(StrToInt(zcode->text()));
    dialogs().Message(QStringLiteral("삭제가 완료되었습니다."));
    FillKindGrid();
    zname->setFocus();
}

void Ttjb_kind::suiButton27Click()
{
    ExportGridToExcel(*pgrid);
}

} // namespace rz
