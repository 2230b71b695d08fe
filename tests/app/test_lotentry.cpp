// Region and lot entry: the typed village code, "미등록", the Enter chain, the number checks
// with their messages, the storage rule of each table family and the two key variants.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/lotentry.h"
#include "platform/errors.h"
#include "shellfixture.h"

namespace rz::test {
namespace {

// Puts a TLotEntry and a search button in one window and links the entry's nextField to that
// button, so the Enter chain has a widget to end on.
class LotEntryTest : public ShellTest {
protected:
    // Owns the entry and the button as children, so both are destroyed with the fixture.
    QWidget window;
    TLotEntry* lot = nullptr;
    QPushButton* searchButton = nullptr;

    // nextField is set before FillTowns loads the lists. Showing and activating the window lets
    // the hasFocus checks pass, and processEvents lets the show and the activation take effect.
    void Make(TLotEntryConfig cfg = {})
    {
        auto* lay = new QVBoxLayout(&window);
        lot = new TLotEntry(cfg, &window);
        searchButton = new QPushButton("검색", &window);
        lay->addWidget(lot);
        lay->addWidget(searchButton);
        lot->nextField = searchButton;
        lot->FillTowns();
        window.show();
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        QCoreApplication::processEvents();
    }
    // Sends only a key press, with no release. The text is the character the widget receives.
    void Key(QWidget* w, int key, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
    }
    void Enter(QWidget* w) { Key(w, Qt::Key_Return, "\r"); }
    // Returns the item texts in list order, so comparisons also check the order.
    QStringList Items(QComboBox* c)
    {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items;
    }
};

TEST_P(LotEntryTest, FirstShowListsTheFirstTownsVillages)
{
    Make();
    EXPECT_EQ(lot->xjuso1->currentText(), QStringLiteral("새별읍"));
    EXPECT_EQ(Items(lot->xjuso2).size(), 4);
    EXPECT_EQ(lot->xjuso2->currentText(), QStringLiteral("중앙리"));
    for (const char* digit : {"1", "2", "3", "4", "5"})
        Key(lot->xjuso3, Qt::Key_0 + (digit[0] - '0'), digit);
    EXPECT_EQ(lot->xjuso3->text(), "1234") << "typing stops at four characters";
    EXPECT_EQ(lot->xjuso3->toolTip(), QStringLiteral("최대 숫자 4자리"));
    EXPECT_EQ(lot->san->text(), QStringLiteral("산"));
    EXPECT_EQ(lot->xjuso1->objectName(), "xjuso1");
}

TEST_P(LotEntryTest, TypedVillageCodeFillsBothListsAndMovesToTheMainNumber)
{
    Make();
    lot->xjuso1->setEditText("31203");
    Enter(lot->xjuso1);
    EXPECT_EQ(lot->TownText(), QStringLiteral("한빛면"));
    EXPECT_EQ(lot->VillageText(), QStringLiteral("동산리"));
    // The village list is replaced by the villages of the town the code names, in their list
    // order.
    EXPECT_EQ(Items(lot->xjuso2),
              (QStringList{QStringLiteral("한빛리"), QStringLiteral("송정리"), QStringLiteral("동산리"),
                           QStringLiteral("대곡리")}));
    EXPECT_TRUE(lot->xjuso3->hasFocus());
    lot->xjuso3->setText("12");
    auto a = lot->ReadLot();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->RegionCode, "31203") << "the village of the same name in another town is not taken";
}

TEST_P(LotEntryTest, CodeWithoutVillageShowsUnregisteredAndKeepsTheFocus)
{
    Make();
    // 39999 is five digits but names no village, which is a different case from a malformed code.
    lot->xjuso1->setEditText("39999");
    Enter(lot->xjuso1);
    EXPECT_EQ(lot->TownText(), kUnregistered);
    EXPECT_TRUE(lot->VillageText().isEmpty());
    EXPECT_TRUE(lot->xjuso1->hasFocus());
    EXPECT_FALSE(lot->CheckTownOnExit());
}

TEST_P(LotEntryTest, EnterOnAnythingButAFiveDigitCodeEmptiesTheVillages)
{
    Make();
    // The three texts cover a code one digit short, a town name, and five characters with a letter
    // among them.
    for (const QString& text : {QStringLiteral("3120"), QStringLiteral("새별읍"), QStringLiteral("3a203")}) {
        lot->SelectTown();
        lot->xjuso1->setEditText(text);
        Enter(lot->xjuso1);
        EXPECT_EQ(lot->xjuso2->count(), 0) << text.toStdString();
        EXPECT_TRUE(lot->xjuso1->hasFocus());
    }
    // The exit check refuses the four-digit code and "%". It accepts 솔내면, a town name.
    lot->xjuso1->setEditText("3120");
    EXPECT_FALSE(lot->CheckTownOnExit());
    lot->xjuso1->setEditText("%");
    EXPECT_FALSE(lot->CheckTownOnExit()) << "no pattern in the exit check";
    lot->xjuso1->setEditText(QStringLiteral("솔내면"));
    EXPECT_TRUE(lot->CheckTownOnExit());
}

// Leaving the town box by a click into the main number keeps the focus there, and a town typed
// by hand does not reload the villages: only a town picked from the list does.
TEST_P(LotEntryTest, LeavingTheTownBoxKeepsTheFocusWhereTheUserClicked)
{
    Make();
    const QStringList villages = Items(lot->xjuso2);
    // MouseFocusReason makes the focus change look like a click into the box.
    lot->xjuso1->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(lot->xjuso1->hasFocus());
    lot->xjuso1->setEditText(QStringLiteral("한빛면")); // a town of the list, typed
    lot->xjuso3->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lot->xjuso3->hasFocus());
    // A town typed by hand keeps the villages that were already loaded.
    EXPECT_EQ(Items(lot->xjuso2), villages);

    // A typed name that is no town sends the focus back to the town box.
    lot->xjuso1->setFocus(Qt::MouseFocusReason);
    lot->xjuso1->setEditText(QStringLiteral("없는면"));
    lot->xjuso3->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(lot->xjuso1->hasFocus());

    // Picking a town from the list reloads the villages and moves on to them.
    const int picked = lot->xjuso1->findText(QStringLiteral("한빛면"));
    ASSERT_GE(picked, 0);
    lot->xjuso1->setCurrentIndex(picked);
    // setCurrentIndex does not emit activated, because Qt emits that signal only for a user's
    // choice. The signal is therefore emitted here by hand.
    emit lot->xjuso1->activated(picked);
    EXPECT_FALSE(Items(lot->xjuso2).isEmpty());
    EXPECT_NE(Items(lot->xjuso2), villages);
    EXPECT_TRUE(lot->xjuso2->hasFocus());
}

TEST_P(LotEntryTest, VillageListIgnoresLettersAndEnterChainEndsOnTheWindowsField)
{
    Make();
    lot->xjuso2->setFocus();
    const int before = lot->xjuso2->currentIndex();
    // The first syllable of another village's name, which a plain list would jump to.
    int other = -1;
    // Searches for a village whose first character differs from that of the selected one, so a
    // jump by that character would show up.
    for (int i = 0; i < lot->xjuso2->count() && other < 0; ++i)
        if (i != before && lot->xjuso2->itemText(i).at(0) != lot->xjuso2->itemText(before).at(0))
            other = i;
    ASSERT_GE(other, 0) << "the fixture needs two villages with different first syllables";
    const QString initial = lot->xjuso2->itemText(other).left(1);
    // Key_unknown delivers the syllable only as text, as typed Korean reaches the widget.
    Key(lot->xjuso2, Qt::Key_unknown, initial);
    EXPECT_EQ(lot->xjuso2->currentIndex(), before) << "typing " << initial.toStdString() << " picked a village";
    Key(lot->xjuso2, Qt::Key_D, "d");
    EXPECT_EQ(lot->xjuso2->currentIndex(), before);
    Enter(lot->xjuso2);
    EXPECT_TRUE(lot->xjuso3->hasFocus());
    Enter(lot->xjuso3);
    EXPECT_TRUE(lot->xjuso4->hasFocus());
    int runs = 0;
    // The callback is set only now, so the count covers just the Enter on the sub-number.
    lot->onSubNumberEnter = [&] { ++runs; };
    Enter(lot->xjuso4);
    EXPECT_TRUE(searchButton->hasFocus());
    EXPECT_EQ(runs, 1);
}

TEST_P(LotEntryTest, NumberChecksAndTheirMessages)
{
    TLotEntryConfig cfg;
    // The message chosen in the config is the one shown when nothing has been entered.
    cfg.addressMessage = kMsgAddressEnter;
    Make(cfg);
    EXPECT_FALSE(lot->ReadLot());
    EXPECT_EQ(dlg.messages.last(), kMsgAddressEnter);
    lot->xjuso3->setText("12a");
    EXPECT_FALSE(lot->ReadLot());
    EXPECT_EQ(dlg.messages.last(), kMsgMainNotNumber);
    EXPECT_TRUE(lot->xjuso3->hasFocus());
    // The bad text is left selected in the main number so that it can be typed over.
    EXPECT_EQ(lot->xjuso3->selectedText(), "12a");
    lot->xjuso3->setText("12");
    // A trailing blank is enough to reject the sub-number in the default storage.
    lot->xjuso4->setText("3 ");
    EXPECT_FALSE(lot->ReadLot());
    EXPECT_EQ(dlg.messages.last(), kMsgSubNotNumber);
    lot->xjuso4->clear();
    // With no sub-number and 산 checked the lot is read. The default town and village give the code
    // 31101, and San is 1.
    lot->san->setChecked(true);
    auto a = lot->ReadLot();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->RegionCode, "31101");
    EXPECT_EQ(a->San, 1);
    EXPECT_EQ(a->Juso1, "12");
    EXPECT_EQ(a->Juso2, "");
}

TEST_P(LotEntryTest, StorageRuleOfEachTableFamily)
{
    TLotEntryConfig integer;
    integer.storage = LotStorage::Integer;
    Make(integer);
    lot->xjuso3->setText("7");
    // In integer storage a blank sub-number is written back to the field as "0", and Juso2Int
    // returns 0.
    lot->xjuso4->setText("  ");
    auto a = lot->ReadLot();
    ASSERT_TRUE(a);
    EXPECT_EQ(lot->xjuso4->text(), "0");
    EXPECT_EQ(a->Juso2Int(), 0);

    // An entry with the default config and no parent, given a single town by hand instead of
    // FillTowns. Its text storage turns a sub-number of 0 into an empty one.
    TLotEntry text({}, nullptr);
    text.xjuso1->addItem(QStringLiteral("새별읍"));
    text.SelectTown();
    text.xjuso3->setText("7");
    text.xjuso4->setText("0");
    auto b = text.ReadLot();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Juso2, "") << "a sub-number 0 is no sub-number in text tables";
}

TEST_P(LotEntryTest, KeyVariants)
{
    TLotEntryConfig a;
    Make(a);
    // In variant A, F1 steps the main number and F2 steps the sub-number up by one. F3 steps the
    // sub-number down, and at 1 it becomes empty rather than 0.
    EXPECT_TRUE(lot->HandleStepKey(Qt::Key_F1));
    EXPECT_EQ(lot->xjuso3->text(), "1");
    lot->HandleStepKey(Qt::Key_F1);
    EXPECT_EQ(lot->xjuso3->text(), "2");
    lot->HandleStepKey(Qt::Key_F2);
    EXPECT_EQ(lot->xjuso4->text(), "1");
    lot->HandleStepKey(Qt::Key_F3);
    EXPECT_EQ(lot->xjuso4->text(), "");
    lot->xjuso3->setText("9999");
    lot->HandleStepKey(Qt::Key_F1);
    // Stepping 9999 gives 10000, even though typing allows only four characters.
    EXPECT_EQ(lot->xjuso3->text(), "10000") << "a stepped number is never cut to four digits";
    EXPECT_FALSE(lot->HandleStepKey(Qt::Key_F5)) << "F5 belongs to the window in variant A";

    TLotEntryConfig bcfg;
    bcfg.keys = LotKeys::VariantB;
    TLotEntry b(bcfg, nullptr);
    b.xjuso3->setText("1");
    // In variant B, F2 steps the main number down, so 1 becomes empty. F9 steps the sub-number
    // down and leaves an empty one empty. F5 steps the sub-number up.
    b.HandleStepKey(Qt::Key_F2);
    EXPECT_EQ(b.xjuso3->text(), "");
    b.HandleStepKey(Qt::Key_F9);
    EXPECT_EQ(b.xjuso4->text(), "");
    b.HandleStepKey(Qt::Key_F5);
    EXPECT_EQ(b.xjuso4->text(), "1");
    b.xjuso4->setText("010");
    b.HandleStepKey(Qt::Key_F5);
    // "010" is read as 10, so one step up gives 11.
    EXPECT_EQ(b.xjuso4->text(), "11") << "no leading zeros";
    b.HandleStepKey(Qt::Key_F9);
    EXPECT_EQ(b.xjuso4->text(), "10");

    // A text that is no number raises the conversion error and stays as it is.
    b.xjuso3->setText("1a");
    // The conversion error propagates out of HandleStepKey before the field is written.
    EXPECT_THROW(b.HandleStepKey(Qt::Key_F1), Error);
    EXPECT_EQ(b.xjuso3->text(), "1a");
}

TEST_P(LotEntryTest, NameOrderedListsAndSharedTownList)
{
    TLotEntryConfig cfg;
    cfg.lists = LotLists::ByName;
    // The prefix is put in front of each child's object name.
    cfg.namePrefix = "re";
    Make(cfg);
    EXPECT_EQ(lot->xjuso1->objectName(), "rexjuso1");
    EXPECT_EQ(lot->san->objectName(), "resan");
    QStringList towns = Items(lot->xjuso1);
    QStringList sorted = towns;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(towns, sorted);
    TLotEntry second(cfg, nullptr);
    // The second entry takes the town list loaded by the first instead of loading its own, and
    // shows the same names in the same order.
    second.SetTowns(lot->LoadTowns());
    EXPECT_EQ(Items(second.xjuso1), towns);
}

TEST_P(LotEntryTest, GridRowsAndShownLots)
{
    EXPECT_EQ(TLotEntry::SanText(1), QStringLiteral("임야"));
    EXPECT_EQ(TLotEntry::SanFromText(QStringLiteral("토지")), 0);
    EXPECT_EQ(TLotEntry::SanFromText(QStringLiteral("임야")), 1);
    // The names in the row are resolved to the village code 31203, and the 임야 text gives San 1.
    // The empty sub-number stays empty.
    const TLotAddress a = TLotEntry::LotFromRow(QStringLiteral("한빛면"), QStringLiteral("동산리"),
                                                QStringLiteral("임야"), "5", "");
    EXPECT_EQ(a.RegionCode, "31203");
    EXPECT_EQ(a.San, 1);
    Make();
    lot->ShowLot(a);
    EXPECT_EQ(lot->TownText(), QStringLiteral("한빛면"));
    EXPECT_EQ(lot->VillageText(), QStringLiteral("동산리"));
    EXPECT_TRUE(lot->san->isChecked());
    EXPECT_EQ(lot->xjuso3->text(), "5");
}

// Runs every TEST_P above once for each parameter the macro supplies.
RZ_INSTANTIATE_ENGINES(LotEntryTest);

} // namespace
} // namespace rz::test
