// The three card windows on a temporary archive: the checks of 추가 with their messages, the
// classification cascade, 등록 (also when a row fails), search and arrows, 수정 and 복구, and
// the end-to-end road of one card from the scanning folder to a certified copy on paper.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include "cardfixture.h"
#include "common/lotentry.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/card_insert.h"
#include "sheets/card_select.h"
#include "sheets/card_view.h"
#include "support/backslashscans.h"
#include "support/colourshare.h"
#include "support/foldermoved.h"
#include "support/outsidefile.h"
#include "viewer/documentviewer.h"
#include "viewer/printer.h"

namespace rz {
namespace {

using test::CardArchive;

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void Choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}

int CountRows(CardArchive& a, const QString& where = QStringLiteral("1 = 1"))
{
    Query q(a.mod->QuorDB);
    q.AddLine("select count(*) as n from c_cardfile where " + where);
    q.Open();
    return q.AsInteger("n");
}

class CardInsertWindow : public test::EngineTest {
protected:
    CardArchive a{GetParam()};
    Tcard_insert* w = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        a.WriteSettings();
        a.MakeScan("a01.jpg", 120, 80, QColor(220, 30, 30));
        a.MakeScan("a02.jpg", 120, 80, QColor(30, 30, 220));
        a.MakeScan("a03.jpg", 80, 120, QColor(30, 200, 30));
        w = new Tcard_insert;
        w->show();
    }
    void TearDown() override { delete w; }
    QString Last() { return a.dialogs.messages.isEmpty() ? QString() : a.dialogs.messages.last(); }
    void Add() { w->suiButton4Click(); }
};

TEST_P(CardInsertWindow, OpensTheScanningFolderAndCascadesTheClassification)
{
    EXPECT_EQ(w->FileListBox1->count(), 3);
    EXPECT_EQ(w->imgname->text(), "a01.jpg");
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->xjuso1->currentText(), "새별읍");
    EXPECT_EQ(w->xjuso2->currentText(), "중앙리");
    EXPECT_EQ(Items(w->juso2), (QStringList{"토지", "임야"}));
    EXPECT_EQ(Items(w->juso3), (QStringList{"카드", "부책"}));
    EXPECT_EQ(Items(w->juso4), (QStringList{"토지대장", "집합건물", "공유지연명부", "폐쇄대장"}));

    Choose(w->juso2, "임야");
    w->juso2Change();
    EXPECT_EQ(Items(w->juso3), (QStringList{"카드", "부책"}));
    EXPECT_EQ(Items(w->juso4), (QStringList{"임야대장", "임야공유지연명부", "폐쇄대장"}));
    Choose(w->juso3, "부책");
    w->juso3Change();
    EXPECT_EQ(Items(w->juso4), (QStringList{"임야대장", "임야공유지연명부"}));
}

TEST_P(CardInsertWindow, AdditionChecksInOrder)
{
    struct Step { QString main, sub, name3, building; int village; QString expected; };
    // Each step changes the entry and presses 추가; the first failing check speaks.
    const Step steps[] = {
        {"", "", "토지대장", "", -1, "등록할 주소를 입력하십시오!"},
        {"", "", "토지대장", "", 0, "등록할 주소를 입력하십시오!"},
        {"12a", "", "토지대장", "가동", 0, "집합건물 등록이 아닙니다! 확인하십시오."},
        {"12a", "", "집합건물", "", 0, "집합건물 등록입니다! 건물명을 입력하십시오."},
        {"12a", "x", "공유지연명부", "", 0, "본번이 숫자가 아닙니다! 확인하십시오."},
        {"12", "x", "공유지연명부", "명부1", 0, "부번이 숫자가 아닙니다! 확인하십시오."},
    };
    for (const Step& s : steps) {
        w->xjuso2->setCurrentIndex(s.village);
        w->juso5->setText(s.main);
        w->juso6->setText(s.sub);
        Choose(w->juso4, s.name3);
        w->juso7->setText(s.building);
        a.dialogs.messages.clear();
        Add();
        EXPECT_EQ(Last(), s.expected) << s.expected.toStdString();
        EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);
    }

    // All checks pass: the scan is listed, "0" becomes empty, the next scan is shown.
    Choose(w->juso4, "토지대장");
    w->juso7->clear();
    w->juso5->setText("12");
    w->juso6->setText("0");
    a.dialogs.messages.clear();
    Add();
    EXPECT_TRUE(a.dialogs.messages.isEmpty());
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 1);
    EXPECT_EQ(w->yjusogrid->Cell(6, 1), "");
    EXPECT_EQ(w->yjusogrid->Cell(8, 1), "앞면");
    EXPECT_EQ(w->yjusogrid->Cell(10, 1), "31101");
    EXPECT_EQ(w->yjusogrid->Cell(11, 1), "111");
    EXPECT_TRUE(w->yjusogrid->Cell(9, 1).endsWith("/a01.jpg"));
    EXPECT_EQ(w->imgname->text(), "a02.jpg");
    EXPECT_EQ(w->juso5->text(), "12"); // the entry stays for the next face

    // The same scan again: refused before the number checks.
    w->FileListBox1->setCurrentRow(0);
    w->FileListBox1Click();
    w->juso5->setText("1x");
    Add();
    EXPECT_EQ(Last(), "이미 추가된 파일 중복입니다! 확인하십시오.");

    // Clicking a listed row shows its scan and empties the picked file: 추가 asks for a scan.
    w->FGridRow = 1;
    w->yjusogridClick();
    EXPECT_EQ(w->pathname->text(), "");
    EXPECT_FALSE(w->ImgView->IsEmpty());
    Add();
    EXPECT_EQ(Last(), "등록할 서류를 선택하십시오!");
}

TEST_P(CardInsertWindow, RegistersTheListAndAFailedRowStaysAlone)
{
    test::RefuseRows(a.mod->QuorDB, "c_cardfile", "INSERT", "NEW.juso1 = '666'", "row refused");

    const char* mains[] = {"5", "666", "7"};
    for (const char* m : mains) {
        w->juso5->setText(m);
        Add();
    }
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 3);
    EXPECT_EQ(w->FileListBox1->currentRow(), -1); // the last scan was added
    a.dialogs.messages.clear();
    w->suiButton18Click();
    EXPECT_EQ(a.dialogs.questions.last(), "추가된 서류를 등록하겠습니까?");
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    EXPECT_TRUE(a.dialogs.messages[0].contains("row refused"));
    EXPECT_EQ(CountRows(a), 1);
    // The registered row left the list; the failed one and the one after it stay.
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 2);
    EXPECT_EQ(w->yjusogrid->Cell(5, 1), "666");
    EXPECT_EQ(w->FileListBox1->count(), 2);   // the failed scan is back in the folder

    test::AcceptRows(a.mod->QuorDB, "c_cardfile", "INSERT");
    a.dialogs.messages.clear();
    w->suiButton18Click();
    EXPECT_EQ(a.dialogs.messages, QStringList{"등록이 완료되었습니다."});
    EXPECT_EQ(CountRows(a), 3);
    EXPECT_EQ(CountRows(a, "juso1 = '5'"), 1);
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);
    EXPECT_EQ(w->FileListBox1->count(), 0);
    EXPECT_TRUE(w->FRckFront->isChecked());

    // An empty list asks for scans first.
    w->suiButton18Click();
    EXPECT_EQ(a.dialogs.messages.last(), "서류를 추가한 후 등록하십시오!");
}

// The second card's folder renamed away just after its COMMIT succeeds: the card is registered, so
// it leaves the list with the first, the third stays unregistered, and the box says the save was
// made and where the folder and the card went, not that the list is done.
TEST_P(CardInsertWindow, ACardSavedWhileItsFolderMovedLeavesTheListAndIsNotToldDone)
{
    for (const char* m : {"5", "6", "7"}) {
        w->juso5->setText(m);
        Add();
    }
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 3);
    test::FolderMovedAtCommit moved(2);
    a.dialogs.messages.clear();
    // As the program runs a handler: the box of an error it raises is the last word.
    Guard([&] { w->suiButton18Click(); });
    ASSERT_FALSE(moved.away.isEmpty());
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    const QString box = test::FolderMovedBoxStart(moved.held, moved.away, {moved.Names().last()});
    EXPECT_TRUE(a.dialogs.messages[0].startsWith(box)) << a.dialogs.messages[0].toStdString();
    EXPECT_EQ(CountRows(a), 2);
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 1);
    EXPECT_EQ(w->yjusogrid->Cell(5, 1), "7");
}

TEST_P(CardInsertWindow, ClosingStoresTheScanningFolder)
{
    w->close();
    w = nullptr;
    EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("card", "opendir", ""), a.scanDir + "/");
}

// A scanning folder on a mapped drive goes back to the settings file with the drive's letter,
// and the drive list shows the drive the folder lies on.
TEST_P(CardInsertWindow, ScanningFolderOnADriveKeepsTheDriveForm)
{
    ASSERT_TRUE(DriveTable::instance().Map(QStringLiteral("T:"), QFileInfo(a.scanDir).path()));
    w->FolderChosen(a.scanDir);
    EXPECT_EQ(w->DriveComboBox1->currentData().toString(), QFileInfo(a.scanDir).path());
    w->FolderChosen(a.storeDir);
    EXPECT_EQ(w->DriveComboBox1->currentData().toString(), a.storeDir) << "S: holds the store";
    QDir().mkpath(a.storeDir + "2");
    w->FolderChosen(a.storeDir + "2");
    EXPECT_EQ(w->DriveComboBox1->currentData().toString(), QFileInfo(a.scanDir).path())
        << "S: does not hold the folder beside the store whose name begins with the store's";
    w->FolderChosen(a.scanDir);
    w->close();
    w = nullptr;
    DriveTable::instance().Unmap(QStringLiteral("T:"));
    EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("card", "opendir", ""), QStringLiteral("T:\\scan\\"));
}

TEST_P(CardInsertWindow, CancelNewAndNumberKeys)
{
    w->juso5->setText("12");
    Add();
    Add();
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 2);

    // 취소 removes the picked row without a question.
    w->FGridRow = 1;
    w->suiButton2Click();
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 1);
    EXPECT_TRUE(w->yjusogrid->Cell(9, 1).endsWith("/a02.jpg"));
    EXPECT_TRUE(a.dialogs.questions.isEmpty());

    // Number keys act on the entry's main and sub-number.
    w->FormKeyDown(Qt::Key_F1);
    EXPECT_EQ(w->juso5->text(), "13");
    w->FormKeyDown(Qt::Key_F2);
    EXPECT_EQ(w->juso6->text(), "1");
    w->FormKeyDown(Qt::Key_F2);
    EXPECT_EQ(w->juso6->text(), "2");
    w->FormKeyDown(Qt::Key_F3);
    EXPECT_EQ(w->juso6->text(), "");

    // 신규: No keeps everything, Yes starts afresh.
    w->FRckBack->setChecked(true);
    a.dialogs.questionAnswers.push_back(false);
    w->suiButton26Click();
    EXPECT_EQ(a.dialogs.questions.last(), "신규로 시작하겠습니까?");
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 1);
    EXPECT_EQ(w->juso5->text(), "13");
    w->suiButton26Click();
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);
    EXPECT_EQ(w->juso5->text(), "");
    EXPECT_TRUE(w->FRckFront->isChecked());
    EXPECT_EQ(w->imgname->text(), "a01.jpg");   // the first scan again
    EXPECT_EQ(w->xjuso2->currentText(), "중앙리"); // the lot's village stays
}

// The classification lists swallow typed characters only: arrows step, Alt+Down and F4 open.
TEST_P(CardInsertWindow, ClassificationListsTakeTheListKeys)
{
    QComboBox* box = w->juso4;
    box->setCurrentIndex(0);
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(box, &e);
    };
    press(Qt::Key_Down);
    EXPECT_EQ(box->currentIndex(), 1);
    press(Qt::Key_Up);
    EXPECT_EQ(box->currentIndex(), 0);
    press(Qt::Key_P, Qt::NoModifier, "폐");   // typing does not jump to "폐쇄대장"
    EXPECT_EQ(box->currentIndex(), 0);
    press(Qt::Key_F4);
    EXPECT_TRUE(box->view()->isVisible());
    box->hidePopup();
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(box->view()->isVisible());
    box->hidePopup();
}

// A town typed over the list that names no town leaves another town's village shown: 추가
// refuses the pair instead of listing the scan under village code "00000".
TEST_P(CardInsertWindow, AdditionRefusesATownThatNamesNoTown)
{
    w->juso5->setText("12");
    w->xjuso1->setEditText("없는읍");
    ASSERT_EQ(w->xjuso2->currentText(), "중앙리");
    Add();
    EXPECT_EQ(Last(), "등록할 주소를 입력하십시오!");
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);
    EXPECT_EQ(w->focusWidget(), w->xjuso1);
}

// The Enter chain ends on 추가: Enter on the focused button adds the scan, as a click does.
TEST_P(CardInsertWindow, EnterOnTheFocusedAddButtonAdds)
{
    w->juso5->setText("12");
    w->suiButton4->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->suiButton4, &enter);
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 1);
    QKeyEvent keypad(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(w->suiButton4, &keypad);
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 2);
}

// Opening another folder picks none of its scans: the old folder's scan is neither shown nor
// listed by 추가, which asks for a scan until one of the new folder is picked.
TEST_P(CardInsertWindow, AnotherFolderPicksNoScanUntilOneIsClicked)
{
    ASSERT_EQ(w->imgname->text(), "a01.jpg");
    const QString other = QDir(a.scanDir).filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    QImage img(50, 30, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    ASSERT_TRUE(img.save(QDir(other).filePath("b01.jpg"), "JPG"));

    w->FolderChosen(other);
    EXPECT_EQ(w->FileListBox1->count(), 1);
    EXPECT_TRUE(w->FileListBox1->selectedItems().isEmpty());
    EXPECT_TRUE(w->pathname->text().isEmpty());
    EXPECT_TRUE(w->imgname->text().isEmpty());
    EXPECT_TRUE(w->ImgView->IsEmpty());
    w->juso5->setText("12");
    Add();
    EXPECT_EQ(Last(), "등록할 서류를 선택하십시오!");
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);

    w->FileListBox1->setCurrentRow(0);
    EXPECT_EQ(w->imgname->text(), "b01.jpg");
    EXPECT_FALSE(w->ImgView->IsEmpty());
}

// A listed name holding a backslash is one name of the scanning folder: it is not shown (the
// viewer would read another file, one of them outside the folder) and 추가 says why it cannot
// be registered. A folder of such a name is opened as it is and its scans are refused alike.
TEST_P(CardInsertWindow, AScanNameWithABackslashIsNeitherShownNorAdded)
{
    const test::BackslashScans scans(a.scanDir);
    w->FolderChosen(a.scanDir);
    w->juso5->setText("12");
    for (const QString& name : scans.names) {
        SCOPED_TRACE(name.toStdString());
        w->FileListBox1->setCurrentRow(0);
        ASSERT_FALSE(w->ImgView->IsEmpty());
        const QList<QListWidgetItem*> found = w->FileListBox1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        w->FileListBox1->setCurrentItem(found[0]);
        EXPECT_EQ(w->imgname->text(), name);
        EXPECT_TRUE(w->ImgView->IsEmpty());
        a.dialogs.messages.clear();
        Add();
        EXPECT_EQ(a.dialogs.messages, QStringList{test::NameRefusedText({scans.folder + name})});
        EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);
    }

    // "sub\in" beside a real "sub/in": the folder listed is the one opened.
    QDir().mkpath(a.scanDir + "/sub\\in");
    QDir().mkpath(a.scanDir + "/sub/in");
    a.MakeScan("sub\\in/p.jpg");
    a.MakeScan("sub/in/q.jpg");
    w->FolderChosen(a.scanDir);
    const QList<QListWidgetItem*> sub = w->DirectoryListBox1->findItems("sub\\in", Qt::MatchExactly);
    ASSERT_EQ(sub.size(), 1);
    w->FolderChosen(sub[0]->data(Qt::UserRole).toString());
    EXPECT_EQ(w->CurrentFolder(), a.scanDir + "/sub\\in");
    ASSERT_EQ(w->FileListBox1->count(), 1);
    EXPECT_EQ(w->FileListBox1->item(0)->text(), "p.jpg");
    w->FileListBox1->setCurrentRow(0);
    EXPECT_TRUE(w->ImgView->IsEmpty());
    Add();
    EXPECT_EQ(Last(), test::FolderRefusedText(a.scanDir + "/sub\\in/"));
    EXPECT_EQ(w->yjusogrid->DataRowCount(), 0);

    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList());
    EXPECT_EQ(CountRows(a), 0);
}

// A scan or folder whose name is not UTF-8 (named under another encoding) is left out of the
// lists, and the box says which and why when the folder is opened (not again at each listing).
// Beside "bad\xff.jpg", the name that truly holds U+FFFD (both read "bad\uFFFD.jpg") is listed,
// shown and registered as itself: its bytes go into the store, the other's stay where they are.
TEST_P(CardInsertWindow, ANameThatIsNotUtf8IsNotListedAndTheBoxSaysWhy)
{
    const test::UndecodableScans scans(a.scanDir);
    a.dialogs.messages.clear();
    w->FolderChosen(a.scanDir);
    EXPECT_EQ(a.dialogs.messages, QStringList{test::UndecodableNameText(scans.refused) + "\n\n"
                                              + test::UndecodableFolderText(scans.subfolder)});
    QStringList files;
    for (int i = 0; i < w->FileListBox1->count(); ++i)
        files << w->FileListBox1->item(i)->text();
    EXPECT_EQ(files, QStringList({"a01.jpg", "a02.jpg", "a03.jpg", "bad\uFFFD.jpg"}));
    for (int i = 0; i < w->DirectoryListBox1->count(); ++i)
        EXPECT_FALSE(w->DirectoryListBox1->item(i)->text().startsWith("sub")) << i;

    w->FileListBox1->setCurrentRow(3);
    EXPECT_EQ(w->imgname->text(), "bad\uFFFD.jpg");
    EXPECT_FALSE(w->ImgView->IsEmpty());
    w->juso5->setText("12");
    a.dialogs.messages.clear();
    Add();
    ASSERT_EQ(w->yjusogrid->DataRowCount(), 1);
    w->suiButton18Click();
    EXPECT_EQ(a.dialogs.messages, QStringList{"등록이 완료되었습니다."});
    Query q(a.mod->QuorDB);
    q.AddLine("select path, name from c_cardfile");
    q.Open();
    ASSERT_FALSE(q.Eof());
    const QString stored = QString(q.AsString("path") + q.AsString("name")).replace('\\', '/');
    EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList{stored});
    EXPECT_EQ(test::BytesOf(QDir(a.storeDir).filePath(stored)), scans.twinData);
    EXPECT_EQ(CountRows(a), 1);
    EXPECT_FALSE(QFileInfo::exists(scans.twin));
    EXPECT_TRUE(scans.Untouched());
}

// ---- modification window ---------------------------------------------------------------------

class CardSelectWindow : public test::EngineTest {
protected:
    CardArchive a{GetParam()};
    Tcard_select* w = nullptr;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        a.WriteSettings();
        for (auto [j1, face, color] : {std::tuple{"9", 0, Qt::red}, {"9", 1, Qt::blue}, {"10", 0, Qt::green}, {"100", 0, Qt::gray}}) {
            const QString name = QStringLiteral("31101%1%2.jpg").arg(j1).arg(face);
            QImage img(60, 40, QImage::Format_RGB32);
            img.fill(color);
            QDir().mkpath(a.storeDir + "/31101/111");
            img.save(a.storeDir + "/31101/111/" + name, "JPG");
            a.AddRow({0, "31101", 111, j1, "", "", face, "31101\\111\\", name});
        }
        w = new Tcard_select;
        w->show();
    }
    void TearDown() override { delete w; }
};

TEST_P(CardSelectWindow, SearchArrowsEditAndRestore)
{
    w->xjuso3->setText("9");
    w->xjuso4->setText("0");
    w->suiButton18Click();
    ASSERT_EQ(w->ygrid->DataRowCount(), 2);
    EXPECT_EQ(w->resultPanel->title(), "검색된 토지대장 (2건)");
    EXPECT_EQ(w->xjuso4->text(), "");
    EXPECT_EQ(w->rejuso6->text(), "9");
    EXPECT_TRUE(w->ImgView->IsEmpty());   // no face is loaded by the search

    // Up from 9: 10, not 100 (numbers ordered as numbers).
    w->SuiArrowButton1Click();
    EXPECT_EQ(w->xjuso3->text(), "10");
    ASSERT_EQ(w->ygrid->DataRowCount(), 1);
    EXPECT_EQ(w->FGridRow, 1);
    w->SuiArrowButton2Click();
    EXPECT_EQ(w->xjuso3->text(), "9");

    // Load the back and move it to another lot.
    w->FGridRow = 2;
    w->ygridClick();
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_TRUE(w->FRckBack->isChecked());
    w->rejuso6->setText("11");
    w->suiButton2Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 서류를 수정하겠습니까?");
    EXPECT_EQ(a.dialogs.messages.last(), "수정이 완료되었습니다.");
    EXPECT_EQ(w->ygrid->DataRowCount(), 1);   // the moved face left the list
    Query q(a.mod->QuorDB);
    q.AddLine("select * from c_cardfile where juso1 = '11'");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    const TCardFace moved = ReadCardFace(q);
    EXPECT_EQ(moved.path, "311\\111\\");
    EXPECT_EQ(moved.frck, 1);
    EXPECT_TRUE(QFile::exists(NativePath("S:\\" + moved.path + moved.name)));

    // 복구 the remaining front.
    w->FGridRow = 1;
    w->ygridClick();
    w->suiButton26Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 서류를 복구하겠습니까?");
    EXPECT_TRUE(a.dialogs.messages.last().startsWith("R:\\re_"));
    EXPECT_TRUE(a.dialogs.messages.last().endsWith(" 로 복구가 완료되었습니다."));
    EXPECT_EQ(w->ygrid->DataRowCount(), 0);
    EXPECT_EQ(QDir(a.restoreDir).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(CountRows(a), 3);

    // Edit checks.
    w->xjuso3->setText("10");
    w->suiButton18Click();
    w->FGridRow = 1;
    w->ygridClick();
    Choose(w->rejuso5, "집합건물");
    w->rejuso8->clear();
    w->suiButton2Click();
    EXPECT_EQ(a.dialogs.messages.last(), "집합건물 수정입니다! 건물명을 입력하십시오.");
    w->rejuso6->clear();
    w->suiButton2Click();
    EXPECT_EQ(a.dialogs.messages.last(), "수정할 항목을 입력하십시오!");
}

// 수정 works only on the face loaded into the edit panel: a single result that was never
// clicked (the panel holds the search's lot, no building name, the front) is refused and
// keeps its row; once loaded it is saved.
TEST_P(CardSelectWindow, ModifyRefusesAFaceThatWasNeverLoaded)
{
    w->xjuso3->setText("10");
    w->suiButton18Click();
    ASSERT_EQ(w->ygrid->DataRowCount(), 1);
    EXPECT_EQ(w->FGridRow, 1);
    w->rejuso6->setText("12");
    a.dialogs.messages.clear();
    w->suiButton2->click();
    EXPECT_EQ(a.dialogs.messages, QStringList{"수정할 항목을 입력하십시오!"});
    EXPECT_EQ(CountRows(a, "juso1 = '10' and path = '31101\\111\\'"), 1);

    w->ygridClick();
    w->rejuso6->setText("12");
    w->suiButton2->click();
    EXPECT_EQ(a.dialogs.messages.last(), "수정이 완료되었습니다.");
    EXPECT_EQ(CountRows(a, "juso1 = '12'"), 1);
}

// A face whose row leads out of the store (written by a damaged client): loading it and 복구
// show its place in the window's message; the file outside is neither shown nor moved.
TEST_P(CardSelectWindow, AFaceLeadingOutOfTheStoreIsNeitherShownNorRestored)
{
    const test::OutsideFile victim(a.storeDir);
    a.AddRow({0, "31101", 111, "55", "", "", 0, "..\\outside\\", "victim.jpg"});
    const QString refused = test::kPlaceRefused + "..\\outside\\victim.jpg";

    w->xjuso3->setText("55");
    w->suiButton18Click();
    ASSERT_EQ(w->ygrid->DataRowCount(), 1);
    w->FGridRow = 1;
    a.dialogs.messages.clear();
    w->ygrid->onClick();
    EXPECT_EQ(a.dialogs.messages, QStringList{refused});
    EXPECT_TRUE(w->ImgView->IsEmpty());

    a.dialogs.messages.clear();
    w->suiButton26->click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 서류를 복구하겠습니까?");
    EXPECT_EQ(a.dialogs.messages, QStringList{refused});
    EXPECT_TRUE(victim.Untouched());
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(CountRows(a, "juso1 = '55'"), 1);
}

class CardSelectCreation : public test::EngineTest {};

TEST_P(CardSelectCreation, MissingRestoreFolderIsReportedAtOnce)
{
    CardArchive a(GetParam());
    a.WriteSettings();
    QDir(a.restoreDir).removeRecursively();
    Tcard_select w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(a.dialogs.messages, QStringList{"복구할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오."});
    EXPECT_EQ(w.FReDir, "C:\\");
}

// ---- view window ---------------------------------------------------------------------------

// A face whose row's place is refused cannot be loaded: 수정 after a change says why (its place),
// not that the face was never loaded, and changes nothing.
TEST_P(CardSelectWindow, ModifyOfAFaceWhosePlaceIsRefusedSaysWhere)
{
    const test::OutsideFile victim(a.storeDir);
    const std::vector<test::LinkedPlace> out = test::MakeLinksOut(a.storeDir, "31101\\111\\", victim);
    a.AddRow({0, "31101", 111, "55", "", "", 0, out[0].folder, out[0].name});
    const QString refused = test::kPlaceRefused + out[0].folder + out[0].name;
    w->xjuso3->setText("55");
    w->suiButton18Click();
    ASSERT_EQ(w->ygrid->DataRowCount(), 1);
    w->FGridRow = 1;
    a.dialogs.messages.clear();
    w->ygrid->onClick();
    EXPECT_EQ(a.dialogs.messages, QStringList{refused});
    w->rejuso6->setText("56");
    a.dialogs.messages.clear();
    a.dialogs.questions.clear();
    w->suiButton2->click();
    EXPECT_EQ(a.dialogs.messages, QStringList{refused});
    EXPECT_TRUE(a.dialogs.questions.isEmpty());
    EXPECT_EQ(CountRows(a, "juso1 = '55'"), 1);
    EXPECT_TRUE(victim.Untouched());
}

// A face that cannot be shown (its place refused by its text or through a link out of the
// store, or a stored file that is no picture) leaves nothing of the face loaded before: the
// view is empty, the edit side holds none of its values, 수정 writes over neither face, and
// 복구 acts on the row chosen, never on the face shown before.
TEST_P(CardSelectWindow, AFaceThatCannotBeShownLeavesNothingOfTheFaceBefore)
{
    const test::OutsideFile victim(a.storeDir);
    const std::vector<test::LinkedPlace> out = test::MakeLinksOut(a.storeDir, "31101\\111\\", victim);
    const QByteArray junk = "no picture";
    QFile file(a.storeDir + "/31101/111/junk.jpg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(junk) == junk.size());
    file.close();
    // The face loaded first: a back side with a list name on lot 55.
    QImage shown(60, 40, QImage::Format_RGB32);
    shown.fill(Qt::yellow);
    ASSERT_TRUE(shown.save(a.storeDir + "/31101/111/a.jpg", "JPG"));
    const int loaded = a.AddRow({0, "31101", 111, "55", "", "가동", 1, "31101\\111\\", "a.jpg"});

    struct Case { const char* what; QString folder, name; bool refused; };
    const Case cases[] = {
        {"climbing folder", "..\\outside\\", "victim.jpg", true},
        {out[0].what, out[0].folder, out[0].name, true},
        {"no picture", "31101\\111\\", "junk.jpg", false},   // last: 복구 takes it away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int chosen = a.AddRow({0, "31101", 112, "55", "", "", 0, c.folder, c.name});
        w->xjuso3->setText("55");
        w->suiButton18Click();
        ASSERT_EQ(w->ygrid->DataRowCount(), 2);   // the chosen face (gubun 112) lists last
        w->ygrid->SetRow(1);
        ASSERT_FALSE(w->ImgView->IsEmpty());
        ASSERT_EQ(w->rejuso8->text(), "가동");
        ASSERT_TRUE(w->FRckBack->isChecked());

        a.dialogs.messages.clear();
        w->ygrid->SetRow(2);
        ASSERT_EQ(a.dialogs.messages.size(), 1);
        const QString refused = test::kPlaceRefused + c.folder + c.name;
        if (c.refused) {
            EXPECT_EQ(a.dialogs.messages[0], refused);
        }
        EXPECT_TRUE(w->ImgView->IsEmpty());
        EXPECT_EQ(QStringList({w->rejuso3->currentText(), w->rejuso4->currentText(), w->rejuso5->currentText(),
                               w->rejuso8->text()}),
                  QStringList({"", "", "", ""}));
        EXPECT_FALSE(w->FRckFront->isChecked() || w->FRckBack->isChecked()) << "no side chosen";

        w->rejuso6->setText("56");
        a.dialogs.messages.clear();
        a.dialogs.questions.clear();
        w->suiButton2->click();   // 수정
        EXPECT_EQ(a.dialogs.messages, QStringList{c.refused ? refused : QStringLiteral("수정할 항목을 입력하십시오!")});
        EXPECT_TRUE(a.dialogs.questions.isEmpty());
        EXPECT_EQ(CountRows(a, "juso1 = '55'"), 2);

        a.dialogs.messages.clear();
        w->suiButton26->click();   // 복구, answered yes
        const QStringList restored = QDir(a.restoreDir).entryList(QDir::Files);
        if (c.refused) {
            EXPECT_EQ(a.dialogs.messages, QStringList{refused});
            EXPECT_TRUE(restored.isEmpty());
            Query del(a.mod->QuorDB);
            del.AddLine(QStringLiteral("delete from c_cardfile where xbun = %1").arg(chosen));
            del.ExecSQL();
        } else {
            ASSERT_EQ(restored.size(), 1);
            QFile back(QDir(a.restoreDir).filePath(restored[0]));
            EXPECT_TRUE(back.open(QIODevice::ReadOnly) && back.readAll() == junk);
            EXPECT_EQ(CountRows(a, QStringLiteral("xbun = %1").arg(chosen)), 0);
        }
        EXPECT_EQ(CountRows(a, QStringLiteral("xbun = %1 and juso1 = '55' and path = '31101\\111\\' and name = 'a.jpg'")
                                   .arg(loaded)),
                  1);
        EXPECT_TRUE(QFileInfo(a.storeDir + "/31101/111/a.jpg").isFile());
    }
    EXPECT_TRUE(victim.Untouched());
}

// A back side that cannot be shown after a front was loaded leaves no side chosen, as it leaves
// the other fields of the edit side empty; 수정 then refuses with the edit side's message even
// with the fields chosen again by hand, and the row keeps its side (no front is written for it).
TEST_P(CardSelectWindow, ABackThatCannotBeShownLeavesNoSideChosenAndNoFrontWritten)
{
    QFile junk(a.storeDir + "/31101/111/junk.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("no picture") == 10);
    junk.close();
    const int back = a.AddRow({0, "31101", 113, "9", "", "가동", 1, "31101\\111\\", "junk.jpg"});
    w->xjuso3->setText("9");
    w->suiButton18Click();
    ASSERT_EQ(w->ygrid->DataRowCount(), 3);   // gubun 111 front and back, then the list's back (113)
    ASSERT_EQ(w->ygrid->Cell(3, 3), "뒷면");
    w->ygrid->SetRow(1);
    ASSERT_FALSE(w->ImgView->IsEmpty());
    ASSERT_TRUE(w->FRckFront->isChecked());

    a.dialogs.messages.clear();
    w->ygrid->SetRow(3);
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    EXPECT_TRUE(w->ImgView->IsEmpty());
    EXPECT_FALSE(w->FRckFront->isChecked()) << "the front of the face before stays chosen";
    EXPECT_FALSE(w->FRckBack->isChecked());
    EXPECT_EQ(w->rejuso8->text(), "");

    // The row's classification and list name given again: nothing but the side is missing.
    Choose(w->rejuso3, w->ygrid->Cell(0, 3));
    w->rejuso3Change();
    Choose(w->rejuso4, w->ygrid->Cell(1, 3));
    w->rejuso4Change();
    Choose(w->rejuso5, w->ygrid->Cell(2, 3));
    w->rejuso8->setText("가동");
    ASSERT_EQ(w->rejuso6->text(), "9");
    a.dialogs.messages.clear();
    a.dialogs.questions.clear();
    w->suiButton2->click();   // 수정
    EXPECT_EQ(a.dialogs.messages, QStringList{"수정할 항목을 입력하십시오!"});
    EXPECT_TRUE(a.dialogs.questions.isEmpty());
    EXPECT_EQ(CountRows(a, QStringLiteral("xbun = %1 and frck = 1 and gubun = 113 and name = 'junk.jpg'").arg(back)), 1);
    EXPECT_EQ(CountRows(a, "frck = 0"), 3) << "the fronts of the fixture only";
}

class CardViewWindow : public test::EngineTest {
protected:
    CardArchive a{GetParam()};
    QTemporaryDir jobs;
    std::unique_ptr<SpyPrinterService> spy;
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        a.WriteSettings();
        spy = std::make_unique<SpyPrinterService>(jobs.path());
        setPrinters(spy.get());
        // Lot 7: a land card and a share list of two faces; lot 8: one page of a bound book.
        struct Face { const char* j1; int gubun; int frck; QColor color; };
        const Face faces[] = {{"7", 111, 0, Qt::red}, {"7", 113, 0, Qt::green}, {"7", 113, 1, Qt::blue},
                              {"8", 121, 0, Qt::gray}};
        int n = 0;
        for (const Face& f : faces) {
            const QString folder = QStringLiteral("31101/%1").arg(f.gubun);
            const QString name = QStringLiteral("f%1.jpg").arg(n++);
            QDir().mkpath(a.storeDir + "/" + folder);
            QImage img(300, 200, QImage::Format_RGB32);
            img.fill(f.color);
            img.save(a.storeDir + "/" + folder + "/" + name, "JPG");
            a.AddRow({0, "31101", f.gubun, f.j1, "", "", f.frck, QStringLiteral("31101\\%1\\").arg(f.gubun), name});
        }
    }
    void TearDown() override { setPrinters(nullptr); }
};

TEST_P(CardViewWindow, OpensAtTheKindsZoomAndPrintsAShareListBundle)
{
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.xjuso3->setText("7");
    w.suiButton18Click();
    ASSERT_EQ(w.ygrid->DataRowCount(), 3);
    EXPECT_EQ(w.resultPanel->title(), "검색된 토지대장 (3건)");
    EXPECT_TRUE(w.ImgView->IsEmpty());
    EXPECT_EQ(w.ygrid->Cell(2, 2), "공유지연명부");

    // The list's front at the saved zoom of a 카드 face; with 수정출력 ticked.
    w.ygrid->SetRow(2);
    w.ygridDblClick();
    ASSERT_FALSE(w.ImgView->IsEmpty());
    EXPECT_EQ(w.ImgView->ZoomItem(), w.FVScale);
    w.CheckBox1->setChecked(true);

    // No: the selected face alone.
    a.dialogs.questionAnswers.push_back(false);
    w.suiButton13Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 공유지연명부를 한 묶음 출력하겠습니까?");
    EXPECT_EQ(spy->jobs.size(), 1);
    EXPECT_TRUE(w.CheckBox1->isChecked());

    // Yes (F9): every face of the list in grid order, each from its stored file.
    w.FormKeyDown(Qt::Key_F9);
    EXPECT_EQ(spy->jobs.size(), 3);
    EXPECT_FALSE(w.CheckBox1->isChecked());
    EXPECT_EQ(w.FGridRow, 3);

    // 낱장 출력: no question.
    const int asked = a.dialogs.questions.size();
    w.FGridRow = 2;
    w.oneck->setChecked(true);
    w.suiButton13Click();
    EXPECT_EQ(spy->jobs.size(), 4);
    EXPECT_EQ(a.dialogs.questions.size(), asked);

    // One hit opens at once; a 부책 page at "50%".
    w.xjuso3->setText("8");
    w.suiButton18Click();
    ASSERT_EQ(w.ygrid->DataRowCount(), 1);
    EXPECT_FALSE(w.ImgView->IsEmpty());
    EXPECT_EQ(w.ImgView->ZoomItem(), 4);
    EXPECT_EQ(w.ImgView->ScaleCombo()->currentText(), "50%");

    // No hit: an empty grid and a count of 0, no message.
    a.dialogs.messages.clear();
    w.xjuso3->setText("9");
    w.suiButton18Click();
    EXPECT_EQ(w.ygrid->DataRowCount(), 0);
    EXPECT_EQ(w.resultPanel->title(), "검색된 토지대장 (0건)");
    EXPECT_TRUE(a.dialogs.messages.isEmpty());

    // Arrows step over the lots of the village.
    w.SuiArrowButton2Click();
    EXPECT_EQ(w.xjuso3->text(), "8");
    w.SuiArrowButton2Click();
    EXPECT_EQ(w.xjuso3->text(), "7");
    EXPECT_EQ(w.ygrid->DataRowCount(), 3);
}

// A face whose name leads out of the store is not opened: the window says which place its
// row names and shows nothing.
TEST_P(CardViewWindow, AFaceLeadingOutOfTheStoreIsNotOpened)
{
    const test::OutsideFile victim(a.storeDir);
    a.AddRow({0, "31101", 111, "9", "", "", 0, "31101\\111\\", "..\\..\\..\\outside\\victim.jpg"});
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.xjuso3->setText("9");
    const QStringList refused{
        test::kPlaceRefused + "31101\\111\\..\\..\\..\\outside\\victim.jpg"};
    a.dialogs.messages.clear();
    w.suiButton18->click();   // a single result is opened at once
    ASSERT_EQ(w.ygrid->DataRowCount(), 1);
    EXPECT_EQ(a.dialogs.messages, refused);
    EXPECT_TRUE(w.ImgView->IsEmpty());
    a.dialogs.messages.clear();
    w.ygrid->onDblClick();
    EXPECT_EQ(a.dialogs.messages, refused);
    EXPECT_TRUE(w.ImgView->IsEmpty());
    EXPECT_TRUE(victim.Untouched());
}

// A face that cannot be opened (its place refused by its text or through a link out of the
// store, or a stored file that is no picture) after another was shown leaves none shown: the
// view is empty, and neither 출력 nor the capture print prints the face shown before.
TEST_P(CardViewWindow, AFaceThatCannotBeOpenedLeavesNoneShown)
{
    const test::OutsideFile victim(a.storeDir);
    const std::vector<test::LinkedPlace> out = test::MakeLinksOut(a.storeDir, "31101\\111\\", victim);
    QFile junk(a.storeDir + "/31101/111/junk.jpg");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write("no picture") == 10);
    junk.close();
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    struct Case { const char* what; QString folder, name; bool refused; };
    const Case cases[] = {
        {"climbing folder", "..\\outside\\", "victim.jpg", true},
        {out[0].what, out[0].folder, out[0].name, true},
        {"no picture", "31101\\111\\", "junk.jpg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A closed card of lot 7: it lists after the three faces of the fixture.
        a.AddRow({0, "31101", 114, "7", "", "", 0, c.folder, c.name});
        w.xjuso3->setText("7");
        w.suiButton18Click();
        ASSERT_EQ(w.ygrid->DataRowCount(), 4);
        w.ygrid->SetRow(1);
        w.ygrid->onDblClick();
        ASSERT_FALSE(w.ImgView->IsEmpty());

        a.dialogs.messages.clear();
        w.ygrid->SetRow(4);
        w.ygrid->onDblClick();
        ASSERT_EQ(a.dialogs.messages.size(), 1);
        if (c.refused) {
            EXPECT_EQ(a.dialogs.messages[0], test::kPlaceRefused + c.folder + c.name);
        }
        EXPECT_TRUE(w.ImgView->IsEmpty());
        EXPECT_EQ(w.FShownRow, -1);

        w.oneck->setChecked(true);
        w.suiButton13->click();   // 출력
        w.suiButton7->click();    // 화면 캡쳐 출력
        EXPECT_TRUE(spy->jobs.empty());
        Query del(a.mod->QuorDB);
        del.AddLine("delete from c_cardfile where gubun = 114");
        del.ExecSQL();
    }
    EXPECT_TRUE(victim.Untouched());
}

// A face whose row leads through a link out of the store (its folder, a deeper level of it, its
// name, or a name leading nowhere) is not opened; one through a link that stays inside is.
TEST_P(CardViewWindow, AFaceReachedThroughALinkIsOpenedOnlyInsideTheStore)
{
    const test::OutsideFile victim(a.storeDir);
    const std::vector<test::LinkedPlace> out = test::MakeLinksOut(a.storeDir, "31101\\111\\", victim);
    for (size_t i = 0; i < out.size(); ++i)
        a.AddRow({0, "31101", 111, QString::number(20 + i), "", "", 0, out[i].folder, out[i].name});
    const QString alias = test::MakeLinkInside(a.storeDir, "31101\\111\\");
    a.AddRow({0, "31101", 111, "30", "", "", 0, alias, "f0.jpg"});
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(out[i].what);
        w.ImgView->ClearImage();
        w.xjuso3->setText(QString::number(20 + i));
        a.dialogs.messages.clear();
        w.suiButton18->click();   // a single result is opened at once
        ASSERT_EQ(w.ygrid->DataRowCount(), 1);
        EXPECT_EQ(a.dialogs.messages, QStringList{test::kPlaceRefused + out[i].folder + out[i].name});
        EXPECT_TRUE(w.ImgView->IsEmpty());
    }
    EXPECT_TRUE(victim.Untouched());
    w.xjuso3->setText("30");
    a.dialogs.messages.clear();
    w.suiButton18->click();
    EXPECT_TRUE(a.dialogs.messages.isEmpty());
    ASSERT_FALSE(w.ImgView->IsEmpty());
    const QImage shown = w.ImgView->Bitmap();
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.red(), 200);   // the red face lying in 31101\111
    EXPECT_LT(middle.green(), 60);
}

TEST_P(CardViewWindow, UsersBelowAdministratorSeeNoExportButtons)
{
    a.state.FUserLevel = ulUser;
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    for (QPushButton* b : {w.suiButton11, w.suiButton10, w.suiButton12, w.suiButton7})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    for (QPushButton* b : {w.suiButton13, w.suiButton15, w.Panel2})
        EXPECT_FALSE(b->isHidden()) << b->objectName().toStdString();
}

// ---- the road of one card: register two faces, find them, print a certified copy -------------

bool HasTool(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Share of the page's pixels close to the colour.
double ColourShare(const QString& pdf, const QString& dir, QColor colour)
{
    QProcess p;
    const QString prefix = dir + "/page";
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                          QStringLiteral("-singlefile"), pdf, prefix});
    p.waitForFinished(30000);
    const double share = test::ColourShare(QImage(prefix + ".png"), colour);
    QFile::remove(prefix + ".png");
    return share;
}

class CardRoad : public test::EngineTest {};

TEST_P(CardRoad, RegisterFindAndPrintACertifiedCopy)
{
    if (!HasTool("pdftotext") || !HasTool("pdftoppm"))
        GTEST_SKIP() << "poppler-utils missing";
    CardArchive a(GetParam());
    a.WriteSettings();
    IniFile(a.state.FIniPath).WriteString("print", "color", "1");
    Query member(a.mod->QuorDB);
    member.AddLine("insert into c_member (xname, xid, xpass, xmark, xtel, xpower) "
                   "values ('김담당', 'kim', '', '', '031-123-4567', 0)");
    member.ExecSQL();
    // A demo-like scanning folder: other scans around the two faces of the card.
    a.MakeScan("0001.jpg", 300, 200, QColor(230, 20, 20));   // front: red, landscape
    a.MakeScan("0002.jpg", 300, 200, QColor(20, 20, 230));   // back: blue
    a.MakeScan("0003.jpg", 200, 300, QColor(20, 200, 20));

    {
        Tcard_insert reg;
        reg.show();
        Choose(reg.xjuso1, "한빛면");
        reg.lot->SelectTown();
        Choose(reg.xjuso2, "송정리");
        reg.juso5->setText("123");
        reg.juso6->setText("4");
        reg.suiButton4Click();               // front of 0001.jpg
        reg.FRckBack->setChecked(true);
        reg.suiButton4Click();               // back of 0002.jpg
        ASSERT_EQ(reg.yjusogrid->DataRowCount(), 2);
        reg.suiButton18Click();
        EXPECT_EQ(a.dialogs.messages.last(), "등록이 완료되었습니다.");
        EXPECT_EQ(reg.FileListBox1->count(), 1);
        reg.setAttribute(Qt::WA_DeleteOnClose, false);
    }
    EXPECT_TRUE(QFile::exists(a.storeDir + "/31202/111/312020123000401.jpg"));
    EXPECT_TRUE(QFile::exists(a.storeDir + "/31202/111/312020123000402.jpg"));

    QTemporaryDir jobs;
    SpyPrinterService spy(jobs.path());
    setPrinters(&spy);
    {
        Tcard_view view;
        view.setAttribute(Qt::WA_DeleteOnClose, false);
        view.show();
        // Typed village code, as at the counter.
        view.xjuso1->setEditText("31202");
        view.lot->ResolveTypedCode();
        EXPECT_EQ(view.xjuso2->currentText(), "송정리");
        view.xjuso3->setText("123");
        view.xjuso4->setText("4");
        view.suiButton18Click();
        ASSERT_EQ(view.ygrid->DataRowCount(), 2);
        EXPECT_TRUE(view.ImgView->IsEmpty());   // two hits: nothing opens by itself
        view.ygrid->SetRow(1);
        view.ygridDblClick();
        ASSERT_FALSE(view.ImgView->IsEmpty());
        EXPECT_EQ(view.ImgView->ZoomItem(), view.FVScale); // a 카드 face opens at vscale
        view.suiButton13Click();
        EXPECT_EQ(view.FGridRow, 2);            // the selection ends on the partner
        ASSERT_EQ(spy.jobs.size(), 2);

        const QString front = PdfText(spy.jobs[0]);
        EXPECT_TRUE(front.contains("토지대장에 의하여 작성한 등본입니다.")) << front.toStdString();
        EXPECT_TRUE(front.contains("새별군수"));
        EXPECT_TRUE(front.contains("김담당"));
        EXPECT_TRUE(front.contains("031-123-4567"));
        EXPECT_TRUE(front.contains("담당자"));
        EXPECT_GT(ColourShare(spy.jobs[0], jobs.path(), QColor(230, 20, 20)), 0.2);
        EXPECT_LT(ColourShare(spy.jobs[0], jobs.path(), QColor(20, 20, 230)), 0.01);
        // The partner is the back of the same card, printed from its stored file.
        EXPECT_GT(ColourShare(spy.jobs[1], jobs.path(), QColor(20, 20, 230)), 0.2);

        // 낱장 출력: the selected face alone.
        view.oneck->setChecked(true);
        view.suiButton13Click();
        EXPECT_EQ(spy.jobs.size(), 3);

        // 비율저장 stores only an item of the zoom list.
        view.ImgView->SetZoomItem(2);
        view.Panel2Click();
        EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("card", "vscale", ""), "2");
        view.ImgView->ScaleCombo()->setEditText("33%");
        view.ImgView->ScaleComboChange();
        a.dialogs.messages.clear();
        view.Panel2Click();
        EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("card", "vscale", ""), "2");
        EXPECT_EQ(a.dialogs.messages.size(), 1);
    }
    setPrinters(nullptr);
}

RZ_INSTANTIATE_ENGINES(CardInsertWindow);
RZ_INSTANTIATE_ENGINES(CardSelectWindow);
RZ_INSTANTIATE_ENGINES(CardViewWindow);
RZ_INSTANTIATE_ENGINES(CardSelectCreation);
RZ_INSTANTIATE_ENGINES(CardRoad);

} // namespace
} // namespace rz
