// The special-act kind editor: names are unique after trimming, codes never change.
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "bookfixture.h"
#include "books/tjbkind.h"
#include "platform/grid.h"
#include "support/testdb.h"

using namespace rz;
using namespace rz::test;

class TjbKindEditor : public EngineTest {};
RZ_INSTANTIATE_ENGINES(TjbKindEditor);

TEST_P(TjbKindEditor, AddRenameAndDuplicates)
{
    BookArchive a(GetParam());
    a.db->Exec("delete from c_tjbkind");
    QWidget* slot = nullptr;
    auto* w = new Ttjb_kind(&slot);
    EXPECT_FALSE(w->suiButton3->isEnabled());
    EXPECT_FALSE(w->suiButton27->isEnabled());

    // Blanks only.
    w->zname->setText("   ");
    w->suiButton14Click();
    EXPECT_EQ(a.dialogs.messages.value(0), kMsgKindNameTaken);

    w->zname->setText(" 보증서 ");
    w->suiButton14Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("입력한 문서명을 등록하겠습니까?"));
    EXPECT_EQ(a.dialogs.messages.last(), QStringLiteral("등록이 완료되었습니다."));
    EXPECT_EQ(a.Rows("select xname from c_tjbkind"), QStringList({"보증서"}));
    ASSERT_EQ(w->pgrid->DataRowCount(), 1);
    EXPECT_EQ(w->pgrid->Cell(1, 1), "보증서");
    EXPECT_EQ(w->zcode->text(), "0");

    // The same name with blanks around it is the same name.
    a.dialogs.clear();
    w->zname->setText("보증서 ");
    w->suiButton14Click();
    EXPECT_EQ(a.dialogs.messages.value(0), kMsgKindNameTaken);
    EXPECT_TRUE(a.dialogs.questions.isEmpty());

    w->zname->setText("확인서");
    w->suiButton14Click();
    ASSERT_EQ(w->pgrid->DataRowCount(), 2);
    const QString code2 = w->pgrid->Cell(0, 2);

    // Rename row 2 to a name nobody has: only that row changes.
    w->pgrid->SetRow(2);
    EXPECT_EQ(w->zcode->text(), code2);
    w->zname->setText(" 사실확인서");
    a.dialogs.clear();
    w->suiButton15Click();
    EXPECT_EQ(a.dialogs.messages.value(0), QStringLiteral("수정이 완료되었습니다."));
    EXPECT_EQ(a.Rows("select xname from c_tjbkind order by xcode"), QStringList({"보증서", "사실확인서"}));

    // Its own name again, or another kind's name padded with blanks: refused.
    w->pgrid->SetRow(2);
    a.dialogs.clear();
    w->suiButton15Click();
    EXPECT_EQ(a.dialogs.messages.value(0), kMsgKindNameTaken);
    w->zname->setText("보증서  ");
    a.dialogs.clear();
    w->suiButton15Click();
    EXPECT_EQ(a.dialogs.messages.value(0), kMsgKindNameTaken);
    EXPECT_EQ(a.Rows("select xname from c_tjbkind order by xcode"), QStringList({"보증서", "사실확인서"}));

    // The selection moved without a click: the code no longer matches the row.
    bool ok = true;
    w->pgrid->onSelectCell(0, 1, ok);
    w->zname->setText("새이름");
    a.dialogs.clear();
    w->suiButton15Click();
    EXPECT_EQ(a.dialogs.messages.value(0), QStringLiteral("코드는 변경할 수 없습니다! 레코드를 삭제 후 재등록하십시오."));
    delete w;
}
