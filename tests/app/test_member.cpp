// User window: the chief administrator's rules follow the selected row, ids are unique by
// equality, passwords are hashes that the window never shows.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app/memberu.h"
#include "platform/grid.h"
#include "shellfixture.h"

namespace rz::test {
namespace {

// Main state that the member window sees in this test: MainWidget returns a widget owned by this
// struct, and Open writes the user id and level here before each window is built.
struct FakeMain : TMainState {
    QWidget widget;
    QWidget* MainWidget() override { return &widget; }
};

class MemberTest : public ShellTest {
protected:
    FakeMain state;
    TMainState* previousMain = nullptr;

    // The fake state is swapped in before the skip check, so that TearDown, which always restores
    // main, finds previousMain set even on a skipped run.
    void SetUp() override
    {
        ShellTest::SetUp();
        previousMain = main;
        main = &state;
        if (IsSkipped())
            return;
        // One member per level, with names chosen so that name order (가, 나, 다) gives boss, kim,
        // lee; the list-order test adds a fourth name that sorts before all three.
        AddMember("boss", "b0ss", ulChiefAdmin, QStringLiteral("가대표"));
        AddMember("kim", "kimpw", ulUser, QStringLiteral("나김"));
        AddMember("lee", "leepw", ulAdmin, QStringLiteral("다이"));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the global main is put back before the shell fixture
        // tears down.
        main = previousMain;
        ShellTest::TearDown();
    }

    // The id and level are written before the window is made and shown, so the rows and buttons it
    // sets up follow the user being simulated.
    std::unique_ptr<Tmember> Open(const QString& id, int level)
    {
        state.FUserId = id;
        state.FUserLevel = level;
        auto w = std::make_unique<Tmember>();
        // Without this, closing the window would schedule its deletion while the unique_ptr still
        // owned it, and the widget would be deleted twice.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    // Data rows start at 1 and column 2 holds the id. The result is -1 when the id is not listed,
    // for example after a delete; Pick then passes -1 to SelectRow.
    static int RowOf(Tmember& w, const QString& id)
    {
        for (int r = 1; r < w.sgrid->RowCount(); ++r)
            if (w.sgrid->Cell(2, r) == id)
                return r;
        return -1;
    }
    static void Pick(Tmember& w, const QString& id) { w.SelectRow(RowOf(w, id)); }
};

TEST_P(MemberTest, ChiefSeesEveryMemberWithoutPasswords)
{
    // Added last, with the last id and the first name: the list goes by name, not by code or id.
    AddMember("zed", "zedpw", ulUser, QStringLiteral("가가"));
    auto w = Open("boss", ulChiefAdmin);
    // Three members from SetUp plus zed give 4 rows.
    ASSERT_EQ(w->sgrid->DataRowCount(), 4);
    QStringList ids;
    for (int r = 1; r <= 4; ++r)
        ids << w->sgrid->Cell(2, r);
    // zed's name 가가 sorts before 가대표, so zed comes first even though it was added last.
    EXPECT_EQ(ids, (QStringList{"zed", "boss", "kim", "lee"}));
    // A width of 0 keeps column 0 out of view.
    EXPECT_EQ(w->sgrid->ColWidth(0), 0);
    for (int r = 1; r <= 4; ++r)
        EXPECT_TRUE(w->sgrid->Cell(3, r).isEmpty()) << "no password is shown";
    EXPECT_EQ(w->sgrid->Cell(6, RowOf(*w, "lee")), QStringLiteral("일반관리자"));
    Pick(*w, "kim");
    EXPECT_EQ(w->mid->text(), "kim");
    EXPECT_EQ(w->mname->text(), QStringLiteral("나김"));
    EXPECT_TRUE(w->mpass->text().isEmpty());
    // The level list's index is the level value itself: ulUser selects the entry at index ulUser.
    EXPECT_EQ(w->mpower->currentIndex(), int(ulUser));
    EXPECT_EQ(w->mpass->echoMode(), QLineEdit::Password);
}

TEST_P(MemberTest, ChiefRulesFollowTheSelectedRow)
{
    auto w = Open("boss", ulChiefAdmin);
    // Another member made chief: refused, even when the id field was typed as the chief's.
    Pick(*w, "kim");
    // The id field now reads boss, but the chief rule is checked against the selected row, which
    // is kim, so the update is refused.
    w->mid->setText("boss");
    w->mpower->setCurrentIndex(ulChiefAdmin);
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("담당관리자는 한명 이상 등록할 수 없습니다! 확인하십시오."));

    // The chief's row demoted: refused, whatever the id field holds.
    Pick(*w, "boss");
    // Same rule the other way: the boss row is selected, so demotion is refused even though the id
    // field no longer says boss.
    w->mid->setText("other");
    w->mpower->setCurrentIndex(ulUser);
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(),
              QStringLiteral("담당관리자는 일반사용자로 수정할 수 없습니다! 담당자와 상의하십시오."));
    // Each refusal returns before the confirmation question is asked.
    EXPECT_TRUE(dlg.questions.isEmpty());

    // An id of another member on 수정: refused by equality.
    Pick(*w, "kim");
    w->mid->setText("lee");
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("이미 등록된 아이디입니다! 확인하십시오."));
    EXPECT_TRUE(dlg.questions.isEmpty());
}

TEST_P(MemberTest, UpdateKeepsOrReplacesThePassword)
{
    auto w = Open("boss", ulChiefAdmin);
    Pick(*w, "kim");
    w->mname->setText(QStringLiteral("김수정"));
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("수정이 완료되었습니다."));
    // The update leaves mpass empty, so the stored hash must still verify against the original
    // password.
    EXPECT_TRUE(VerifyPassword(StoredPassword("kim"), "kimpw")) << "empty field keeps the password";

    Pick(*w, "kim");
    w->mpass->setText("newpw");
    w->UpdateClick();
    const QString stored = StoredPassword("kim");
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(VerifyPassword(stored, "newpw"));

    // No on the question changes nothing.
    Pick(*w, "kim");
    w->mname->setText("x");
    // The queued answer declines the confirmation. The name shown must then still be the one saved
    // by the first update, not "x".
    dlg.questionAnswers.push_back(false);
    w->UpdateClick();
    EXPECT_EQ(w->sgrid->Cell(1, RowOf(*w, "kim")), QStringLiteral("김수정"));
}

TEST_P(MemberTest, InsertRules)
{
    auto w = Open("boss", ulChiefAdmin);
    auto fill = [&](const QString& id, int level) {
        w->mname->setText(QStringLiteral("새사람"));
        w->mid->setText(id);
        w->mpass->setText("pw");
        w->mpower->setCurrentIndex(level);
    };
    fill("new", ulChiefAdmin);
    w->InsertClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("담당관리자는 한명 이상 등록할 수 없습니다! 확인하십시오."));
    fill("lee", ulUser);
    w->InsertClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("이미 등록된 아이디입니다! 확인하십시오."));
    fill("le_", ulUser); // no pattern: "le_" is a new id
    w->InsertClick();
    EXPECT_EQ(dlg.questions.last(), QStringLiteral("입력한 사용자들 등록하겠습니까?"));
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("등록이 완료되었습니다."));
    // Only the last of the three insert attempts succeeds: 3 + 1 = 4 rows.
    EXPECT_EQ(w->sgrid->DataRowCount(), 4);
    EXPECT_TRUE(VerifyPassword(StoredPassword("le_"), "pw"));
    // Empty password: nothing happens.
    const int before = dlg.calls.size();
    fill("another", ulUser);
    w->mpass->clear();
    w->InsertClick();
    EXPECT_EQ(dlg.calls.size(), before);
}

TEST_P(MemberTest, DeleteRefusesTheChief)
{
    auto w = Open("boss", ulChiefAdmin);
    Pick(*w, "boss");
    w->DeleteClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("관리자의 계정은 삭제할 수 없습니다! 담당자와 상의하십시오."));
    Pick(*w, "lee");
    w->DeleteClick();
    EXPECT_EQ(dlg.questions.last(), QStringLiteral("선택한 사용자들 삭제하겠습니까?"));
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("삭제가 완료되었습니다."));
    EXPECT_EQ(RowOf(*w, "lee"), -1);
    // Three members less lee gives 2 rows.
    EXPECT_EQ(w->sgrid->DataRowCount(), 2);
}

TEST_P(MemberTest, AfterARefillTheButtonsActOnTheMarkedRow)
{
    auto w = Open("boss", ulChiefAdmin);
    Pick(*w, "kim");
    w->DeleteClick();
    ASSERT_EQ(RowOf(*w, "kim"), -1);
    // The grid marks its first row again (the chief); "lee" now stands at kim's old index.
    ASSERT_EQ(w->sgrid->Row(), 1);
    ASSERT_EQ(w->sgrid->Cell(2, 2), "lee");
    // The delete acts on the marked row 1, which is boss, so the chief refusal appears and lee
    // survives.
    w->DeleteClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("관리자의 계정은 삭제할 수 없습니다! 담당자와 상의하십시오."));
    EXPECT_NE(RowOf(*w, "lee"), -1) << "the member at the old index is not deleted";

    // The same after an update: the fields typed next go to the marked row.
    Pick(*w, "lee");
    w->mtel->setText("1");
    w->UpdateClick();
    // The update also refills the grid and marks row 1. The fields typed next are therefore
    // applied to boss, not lee.
    ASSERT_EQ(w->sgrid->Row(), 1);
    w->mname->setText(QStringLiteral("가대표"));
    w->mid->setText("boss");
    w->mpower->setCurrentIndex(ulChiefAdmin);
    w->UpdateClick();
    // Typing boss's own values onto the boss row leaves lee's id unchanged.
    EXPECT_EQ(w->sgrid->Cell(2, RowOf(*w, "lee")), "lee") << "lee was not renamed to boss";
}

TEST_P(MemberTest, OrdinaryUserEditsOnlyHisOwnRecord)
{
    auto w = Open("kim", ulUser);
    // An ordinary user is shown only his own row.
    ASSERT_EQ(w->sgrid->DataRowCount(), 1);
    EXPECT_EQ(w->mid->text(), "kim");
    EXPECT_FALSE(w->mpower->isEnabled());
    EXPECT_TRUE(w->InsertButton->isHidden());
    EXPECT_TRUE(w->DeleteButton->isHidden());
    EXPECT_FALSE(w->UpdateButton->isHidden());

    w->mid->setText("kim2");
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("사용자의 ID는 수정할 수 없습니다! 담당자와 상의하십시오."));
    // After the refusal, the fields are reloaded from the stored row.
    EXPECT_EQ(w->mid->text(), "kim") << "the edits are restored";

    w->mtel->setText("010-1111-2222");
    w->mpass->setText("mine");
    w->UpdateClick();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("수정이 완료되었습니다."));
    EXPECT_EQ(w->mtel->text(), "010-1111-2222");
    EXPECT_TRUE(VerifyPassword(StoredPassword("kim"), "mine"));
    // His level stays his own.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine("select xpower from c_member where xid = :aa");
    q.Param("aa", QStringLiteral("kim"));
    q.Open();
    EXPECT_EQ(q.AsInteger("xpower"), int(ulUser));
}

TEST_P(MemberTest, EnterChainAndTheLevelListTakesNoTyping)
{
    auto w = Open("boss", ulChiefAdmin);
    QApplication::setActiveWindow(w.get());
    auto key = [](QWidget* target, int k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    };
    // Return moves the focus one step along this order. The last control, the level list, is only
    // a target and is never pressed.
    const QList<QWidget*> chain = {w->mname, w->mid, w->mpass, w->mlabel, w->mtel, w->mpower};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        chain[i]->setFocus();
        key(chain[i], Qt::Key_Return, "\r");
        EXPECT_TRUE(chain[i + 1]->hasFocus()) << chain[i]->objectName().toStdString();
    }
    // Disabling the id field makes Return on the name jump straight to the password.
    w->mid->setEnabled(false);
    w->mname->setFocus();
    key(w->mname, Qt::Key_Return, "\r");
    EXPECT_TRUE(w->mpass->hasFocus()) << "a disabled id is skipped";

    w->mpower->setCurrentIndex(ulUser);
    // Neither a digit nor a Hangul key may move the combo box's selection away from ulUser.
    key(w->mpower, Qt::Key_1, "1");
    key(w->mpower, Qt::Key_A, QString::fromUtf8("일"));
    EXPECT_EQ(w->mpower->currentIndex(), int(ulUser));
}

TEST_P(MemberTest, OnlyTheFirstActivationMovesTheFocusToTheName)
{
    auto w = Open("boss", ulChiefAdmin);
    QApplication::setActiveWindow(w.get());
    // The first activation puts the focus on the name field.
    EXPECT_TRUE(w->mname->hasFocus());
    // A message box took the activation; the user clicks into the password field and the
    // window becomes active again: the focus stays where the user put it.
    QWidget box;
    box.show();
    QApplication::setActiveWindow(&box);
    w->mpass->setFocus();
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(w->mpass->hasFocus());
}

TEST_P(MemberTest, UserOfAnUnknownLevelKeepsItAndGetsNoRights)
{
    // Level 3 has no name in the level list, so the grid shows 자료없음 in column 6.
    db.Exec("UPDATE c_member SET xpower = 3 WHERE xid = 'lee'");
    auto w = Open("lee", 3);
    ASSERT_EQ(w->sgrid->DataRowCount(), 1);
    EXPECT_EQ(w->sgrid->Cell(6, 1), QStringLiteral("자료없음"));
    EXPECT_TRUE(w->InsertButton->isHidden());
    w->mname->setText(QStringLiteral("이름"));
    w->UpdateClick();
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine("select xpower from c_member where xid = :aa");
    q.Param("aa", QStringLiteral("lee"));
    q.Open();
    // Saving a name change must leave the unknown level as 3 rather than rewrite it to a known
    // one.
    EXPECT_EQ(q.AsInteger("xpower"), 3);
}

// Runs every test above once for each database engine.
RZ_INSTANTIATE_ENGINES(MemberTest);

} // namespace
} // namespace rz::test
