// The map modify windows on a temporary archive: search and loading, the sheet data with a year
// change, the lot page (marker, apply re-checks, change, last lot), attachments and removal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "common/lotentry.h"
#include "mapfixture.h"
#include "platform/grid.h"
#include "sheets/map_select.h"
#include "sheets/mapwidgets.h"
#include "sheets/maplots.h"
#include "support/backslashscans.h"
#include "support/gridcheck.h"
#include "support/outsidefile.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

using test::MapArchive;

TMapLot Lot(const QString& xcode, const QString& j1, const QString& j2, int xv, int yv)
{
    TMapLot l;
    l.xcode = xcode;
    l.juso1 = j1;
    l.juso2 = j2;
    l.zimok = QStringLiteral("08");
    l.xv = xv;
    l.yv = yv;
    return l;
}

class MapSelectWindow : public test::EngineTest {
protected:
    std::unique_ptr<MapArchive> arch;
    TMapSelect* w = nullptr;
    int serial = 0;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        arch = std::make_unique<MapArchive>(GetParam());
        arch->WriteMapSettings();
    }
    void TearDown() override { delete w; }
    QString Last() { return arch->dialogs.messages.isEmpty() ? QString() : arch->dialogs.messages.last(); }

    int Register(TMapKind kind, const QString& year, std::vector<TMapLot> lots, std::vector<int> ext = {})
    {
        TMapRegistration r;
        r.sheet.xdate = year;
        r.sheet.xkind = 1;
        r.frontSource = arch->MakeScan(QStringLiteral("s%1.jpg").arg(serial++), 400, 300);
        r.lots = std::move(lots);
        for (int k : ext)
            r.attachments.push_back({k, arch->MakeScan(QStringLiteral("s%1.jpg").arg(serial++), 200, 100)});
        r.nameMember = r.rowMember = 12;
        return RegisterMapSheet(MapKindInfo(kind), MapArchive::saveDirSetting(), r, arch->mod->ExeQuery).xbun;
    }
    void Open(TMapKind kind)
    {
        if (kind == TMapKind::Ck)
            w = new Tck_select;
        else if (kind == TMapKind::Wd)
            w = new Twd_select;
        else
            w = new Tzi_select;
        w->show();
    }
    void SearchLot(const QString& code, const QString& j1, const QString& j2)
    {
        w->search->xjuso1->setEditText(code);
        w->search->ResolveTypedCode();
        w->search->xjuso3->setText(j1);
        w->search->xjuso4->setText(j2);
        w->suiButton18Click();
    }
    void EditLot(const QString& code, const QString& j1, const QString& j2)
    {
        w->edit->xjuso1->setEditText(code);
        w->edit->ResolveTypedCode();
        w->edit->xjuso3->setText(j1);
        w->edit->xjuso4->setText(j2);
    }
};

TEST_P(MapSelectWindow, SearchLoadAndYearChange)
{
    MapArchive& a = *arch;
    const int x1 = Register(TMapKind::Ck, "2010", {Lot("31101", "12", "", 40, 50)}, {0, 2});
    Register(TMapKind::Ck, "2011", {Lot("31101", "12", "", 10, 10), Lot("31101", "13", "", 20, 20)});
    Open(TMapKind::Ck);
    EXPECT_EQ(w->windowTitle(), "측량결과도 수정");

    SearchLot("31101", "12", "");
    EXPECT_EQ(w->xgrid->DataRowCount(), 2);
    EXPECT_FALSE(w->Loaded());
    EXPECT_EQ(w->suiPanel5->title(), "검색된 측량결과도 (2건)");

    w->extck->setChecked(true);
    w->fdate->setText("2010");
    w->rdate->setText("2010");
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    ASSERT_TRUE(w->Loaded());   // one result loads at once
    EXPECT_EQ(w->LoadedSheet().xbun, x1);
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->sheet->mdate->text(), "2010");
    EXPECT_EQ(w->zgrid->DataRowCount(), 1);
    EXPECT_EQ(w->ygrid->DataRowCount(), 2);
    EXPECT_EQ(w->edit->xjuso3->text(), "12");   // the searched lot is copied into the entry

    // A bad year is refused; a new year moves every file.
    w->sheet->mdate->setText("0999");
    w->suiButton15Click();
    EXPECT_EQ(Last(), "수정할 연도의 형식이 잘못 입력되었습니다! 확인하십시오.");
    w->sheet->mdate->setText("2009");
    w->suiButton15Click();
    EXPECT_EQ(a.dialogs.questions.last(), "측량결과도 정보를 수정합니다. 수정하겠습니까?");
    EXPECT_EQ(Last(), "수정이 완료되었습니다.");
    EXPECT_EQ(QDir(a.Stored("2009")).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QDir(a.Stored("2010")).entryList(QDir::Files).isEmpty());
}

// A sheet whose row leads through a link out of the store (its folder, a deeper level, its
// name, a name leading nowhere) is not loaded: the window names the row's place and shows
// nothing, and the file outside stays as it was.
TEST_P(MapSelectWindow, ASheetReachedThroughALinkOutOfTheStoreIsNotLoaded)
{
    MapArchive& a = *arch;
    const int x = Register(TMapKind::Ck, "2010", {Lot("31101", "12", "", 40, 50)}, {});
    const test::OutsideFile victim(a.storeDir);
    Open(TMapKind::Ck);
    for (const test::LinkedPlace& place : test::MakeLinksOut(a.storeDir, "2010\\", victim)) {
        SCOPED_TRACE(place.what);
        a.db.Exec(QString("update c_ckfile set path = '%1', name = '%2' where xbun = %3")
                      .arg(place.folder, place.name).arg(x));
        a.dialogs.messages.clear();
        Guard([&] { SearchLot("31101", "12", ""); });   // one result loads at once
        ASSERT_EQ(w->xgrid->DataRowCount(), 1);
        EXPECT_EQ(a.dialogs.messages, QStringList{test::kPlaceRefused + place.folder + place.name});
        EXPECT_FALSE(w->Loaded());
        EXPECT_TRUE(w->ImgView->IsEmpty());
    }
    EXPECT_TRUE(victim.Untouched());
}

// A row that cannot be shown after another was leaves nothing of the one before: an attachment
// whose place is refused empties the view (a lot click brings the front back) and the
// attachment's 복구 acts on that attachment; a sheet whose place is refused unloads the sheet
// before (view, lots, attachments), so the sheet's 수정 and 복구 act on none.
TEST_P(MapSelectWindow, ARowThatCannotBeShownLeavesNothingOfTheRowBefore)
{
    MapArchive& a = *arch;
    const test::OutsideFile victim(a.storeDir);
    const int shown = Register(TMapKind::Ck, "2010", {Lot("31101", "12", "", 40, 50)}, {0, 2});
    const int gone = Register(TMapKind::Ck, "2011", {Lot("31101", "12", "", 10, 10)});
    const QString climbing = "..\\..\\outside\\victim.jpg";
    a.Exec(QString("update c_ckextfile set name = '%1' where xbun = %2 and kind = 2").arg(climbing).arg(shown));
    a.Exec(QString("update c_ckfile set path = '..\\outside\\', name = 'victim.jpg' where xbun = %1").arg(gone));
    Open(TMapKind::Ck);
    SearchLot("31101", "12", "");
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);
    ASSERT_EQ(w->xgrid->Cell(5, 1), QString::number(shown));
    w->xgrid->SetRow(1);
    ASSERT_TRUE(w->Loaded());
    ASSERT_EQ(w->ImgView->ImageSize(), QSize(400, 300));
    ASSERT_EQ(w->ygrid->Cell(1, 2), climbing);

    a.dialogs.messages.clear();
    w->ygrid->SetRow(2);
    EXPECT_EQ(a.dialogs.messages, QStringList{test::kPlaceRefused + "2010\\" + climbing});
    EXPECT_TRUE(w->ImgView->IsEmpty());
    w->zgrid->onClick();   // the lot row shown
    EXPECT_EQ(w->ImgView->ImageSize(), QSize(400, 300)) << "a lot click shows the front again";
    w->ygrid->SetRow(1);
    ASSERT_EQ(w->ImgView->ImageSize(), QSize(200, 100));
    w->ygrid->SetRow(2);
    EXPECT_TRUE(w->ImgView->IsEmpty()) << "the back side shown before is gone";
    a.dialogs.messages.clear();
    w->suiButton2->click();   // 복구 of the attachment chosen, answered yes
    EXPECT_EQ(a.dialogs.messages, QStringList{test::kPlaceRefused + "2010\\" + climbing});
    EXPECT_EQ(a.Count("c_ckextfile"), 2);
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());

    a.dialogs.messages.clear();
    w->xgrid->SetRow(2);
    EXPECT_EQ(a.dialogs.messages, QStringList{test::kPlaceRefused + "..\\outside\\victim.jpg"});
    EXPECT_FALSE(w->Loaded());
    EXPECT_TRUE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->zgrid->DataRowCount() + w->ygrid->DataRowCount(), 0);
    const int asked = a.dialogs.questions.size();
    w->sheet->mdate->setText("2009");
    w->suiButton15->click();   // 수정 of the sheet data
    w->suiButton26->click();   // 복구 of the bundle
    EXPECT_EQ(a.dialogs.questions.size(), asked);
    EXPECT_EQ(QDir(a.Stored("2010")).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(a.Count("c_ckfile"), 2);
    EXPECT_TRUE(victim.Untouched());
}

// 마커 then 적용 adds a lot; 적용 runs the checks again; no marker on an attachment; a lot is
// changed by its stored values; the last lot cannot be deleted.
TEST_P(MapSelectWindow, LotPage)
{
    MapArchive& a = *arch;
    Register(TMapKind::Wd, "2012", {Lot("31101", "5", "", 40, 50)}, {1});
    Open(TMapKind::Wd);
    SearchLot("31101", "5", "");
    ASSERT_TRUE(w->Loaded());
    w->xsel->setCurrentIndex(1);

    EditLot("31102", "7", "");
    w->suiButton7Click();
    ASSERT_TRUE(w->FMarkerPending);
    (void)w->ImgView->RenderView();
    w->edit->xjuso3->setText("7a");   // changed after 마커
    w->suiButton4Click();
    EXPECT_EQ(Last(), kMsgMainNotNumber);
    EXPECT_EQ(w->LoadedLots().size(), 1u);
    EXPECT_TRUE(w->ImgView->Layers().empty());
    // A town typed after 마커 that names no town never stores "00000".
    w->edit->xjuso3->setText("7");
    w->suiButton7Click();
    ASSERT_TRUE(w->FMarkerPending);
    (void)w->ImgView->RenderView();
    w->edit->xjuso1->setEditText("없는읍");
    w->suiButton4Click();
    EXPECT_EQ(Last(), kMsgAddressSelect);
    EXPECT_EQ(a.Count("c_wdjuso"), 1);
    EditLot("31102", "7", "");

    w->edit->xjuso3->setText("7");
    w->suiButton7Click();
    ASSERT_TRUE(w->FMarkerPending);
    w->ImgView->Layers().back()->Location = QRectF(100 - 32, 80 - 32, 64, 64);
    (void)w->ImgView->RenderView();
    w->suiButton4Click();
    EXPECT_EQ(Last(), "지번이 추가되었습니다.");
    ASSERT_EQ(w->LoadedLots().size(), 2u);

    // Change the first lot (5) to 6: its stored tuple names the row.
    w->zgrid->SetRow(2);
    EXPECT_EQ(w->edit->xjuso3->text(), "7");
    w->zgrid->SetRow(1);
    EXPECT_EQ(w->edit->xjuso3->text(), "5");
    w->edit->xjuso3->setText("6");
    w->suiButton5Click();
    EXPECT_EQ(Last(), "수정되었습니다.");
    EXPECT_EQ(w->LoadedLots()[0].juso1, "6");
    EXPECT_EQ(w->LoadedLots()[0].xv, 40);   // the marker stays

    // No marker while an attachment is shown.
    w->ygrid->SetRow(2);
    w->ygrid->SetRow(1);
    EXPECT_TRUE(w->FShowingAttachment);
    EditLot("31103", "1", "");
    w->suiButton7Click();
    EXPECT_FALSE(w->FMarkerPending);

    // Delete one lot; the last one stays.
    w->zgrid->SetRow(2);
    w->suiButton10Click();
    EXPECT_EQ(Last(), "삭제 되었습니다.");
    ASSERT_EQ(w->LoadedLots().size(), 1u);
    w->zgrid->SetRow(1);
    w->suiButton10Click();
    EXPECT_EQ(Last(), "한개 이상의 지번은 존재해야 합니다! 복구를 선택하여 다시 입력하십시오.");
    EXPECT_EQ(a.Count("c_wdjuso"), 1);
}

// A picked attachment whose name holds a backslash, or whose name or folder is not UTF-8 as the
// file dialog gives it, is refused before it is shown or offered to 추가; the sheet's files and
// rows stay as they were.
TEST_P(MapSelectWindow, AnAttachmentNameThatCannotBeRegisteredIsNotTaken)
{
    MapArchive& a = *arch;
    Register(TMapKind::Ck, "2013", {Lot("31101", "9", "", 40, 50)}, {0});
    const test::RefusedScans scans(a.scanDir);
    const QStringList stored = test::FilesBelow(a.storeDir);
    Open(TMapKind::Ck);
    SearchLot("31101", "9", "");
    ASSERT_TRUE(w->Loaded());
    for (const test::RefusedPick& pick : scans.picks) {
        SCOPED_TRACE(pick.path.toStdString());
        a.dialogs.fileAnswers.push_back(pick.path);
        EXPECT_FALSE(Guard([&] { w->suiButton11Click(); }));
        EXPECT_EQ(Last(), pick.message);
        EXPECT_FALSE(w->suiButton12->isEnabled());
        EXPECT_TRUE(w->pathname2->text().isEmpty());
        EXPECT_FALSE(w->FShowingAttachment);
    }
    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(test::FilesBelow(a.storeDir), stored);
    EXPECT_EQ(a.Count("c_ckextfile"), 1);
}

// Attachments: the next one takes k = rows + 2; removing the bundle takes every file from the
// table even when the list shows none.
TEST_P(MapSelectWindow, AttachmentsAndRemoval)
{
    MapArchive& a = *arch;
    Register(TMapKind::Ck, "2013", {Lot("31101", "9", "", 40, 50)}, {0, 1, 2});
    Open(TMapKind::Ck);
    SearchLot("31101", "9", "");
    ASSERT_TRUE(w->Loaded());
    a.dialogs.fileAnswers.push_back(a.MakeScan("extra.jpg"));
    w->suiButton11Click();
    ASSERT_TRUE(w->suiButton12->isEnabled());
    w->suiButton12Click();
    EXPECT_EQ(Last(), "추가가 완료되었습니다.");
    EXPECT_TRUE(QFileInfo::exists(a.Stored("2013/240305140709_5_12.jpg")));
    EXPECT_EQ(w->suiPanel3->title(), "등록된 뒷면, 첨부서류 (4건)");

    // One attachment to the restore folder: the message names the file in the drive form.
    w->ygrid->SetRow(2);
    const QString name = w->ygrid->Cell(1, 2);
    ASSERT_FALSE(name.isEmpty());
    w->suiButton2Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 첨부 서류를 복구하겠습니까?");
    EXPECT_EQ(Last(), "R:\\re_" + name + " 로 복구가 완료되었습니다.");
    EXPECT_TRUE(QFileInfo::exists(a.Restored("re_" + name)));
    EXPECT_EQ(w->suiPanel3->title(), "등록된 뒷면, 첨부서류 (3건)");

    w->ygrid->ClearRows();   // as after a list that failed to load
    w->suiButton26Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 측량결과도 한 묶음을 복구하겠습니까?");
    EXPECT_EQ(Last(), "한 묶음의 복구가 완료되었습니다.");
    EXPECT_EQ(QDir(a.restoreDir).entryList(QDir::Files).size(), 5);
    EXPECT_TRUE(QDir(a.Stored("2013")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(a.Count("c_ckfile") + a.Count("c_ckjuso") + a.Count("c_ckextfile"), 0);
    EXPECT_EQ(w->xgrid->DataRowCount(), 0);
}

// zi: serial range a..a loads one sheet, a reversed range is refused, main number 0 is refused,
// and 삭제 takes the sheet and its lots.
TEST_P(MapSelectWindow, ZiSerialRangeAndDeletion)
{
    MapArchive& a = *arch;
    const int x = Register(TMapKind::Zi, "", {Lot("31101", "3", "0", 10, 10), Lot("31101", "4", "0", 20, 20)});
    Open(TMapKind::Zi);
    EXPECT_EQ(w->windowTitle(), "지적(임야)도 수정");
    EXPECT_EQ(w->xsel->count(), 2);
    w->xsw->setChecked(true);
    w->f_edate1->setText(QString::number(x + 1));
    w->f_edate2->setText(QString::number(x));
    w->suiButton18Click();
    EXPECT_EQ(Last(), "시작 일련번호가 끝 일련번호보다 큽니다! 확인하십시오.");
    w->f_edate1->setText(QString::number(x));
    w->suiButton18Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 1);
    ASSERT_TRUE(w->Loaded());
    EXPECT_EQ(w->zgrid->DataRowCount(), 2);

    w->xsel->setCurrentIndex(1);
    EditLot("31101", "0", "");
    w->suiButton7Click();
    EXPECT_EQ(Last(), kMsgMainNotNumber);
    EXPECT_FALSE(w->FMarkerPending);

    w->suiButton26Click();
    EXPECT_EQ(a.dialogs.questions.last(), "선택한 지적(임야)도 한 묶음을 삭제하겠습니까?");
    EXPECT_EQ(Last(), "한 묶음의 삭제가 완료되었습니다.");
    EXPECT_EQ(a.Count("c_zifile") + a.Count("c_zijuso"), 0);
    EXPECT_EQ(QDir(a.restoreDir).entryList(QDir::Files).size(), 1);
}

// The lot searched (its mountain flag included) is the row chosen when the sheet opens, and a
// row chosen fills the entry with its own values; a change writes the row chosen, a
// sub-number 0 stored as none; a lot that is on the sheet by now is refused at the marker's
// confirmation; the bulk move refuses a town that names none.
TEST_P(MapSelectWindow, SearchedLotRowFillsTheEntryAndChangesKeepToTheirRow)
{
    MapArchive& a = *arch;
    TMapLot forest = Lot("31101", "7", "2", 60, 70);
    forest.san = 1;
    Register(TMapKind::Ck, "2011", {forest, Lot("31101", "7", "2", 40, 50), Lot("31101", "9", "", 80, 90)}, {});
    for (int san : {1, 0}) {
        SCOPED_TRACE(san);
        delete w;
        Open(TMapKind::Ck);
        w->search->san->setChecked(san == 1);
        SearchLot("31101", "7", "2");
        ASSERT_TRUE(w->Loaded());
        ASSERT_EQ(w->zgrid->DataRowCount(), 3);
        EXPECT_EQ(w->zgrid->Cell(2, w->FLotRow), TLotEntry::SanText(san));
        EXPECT_EQ(w->LoadedLots()[size_t(w->FLotRow - 1)].san, san);
        EXPECT_EQ(w->edit->san->isChecked(), san == 1);
        EXPECT_EQ(w->edit->xjuso3->text() + "-" + w->edit->xjuso4->text(), "7-2");
    }

    int nine = 0;
    for (int r = 1; r <= 3; ++r)
        if (w->zgrid->Cell(3, r) == "9")
            nine = r;
    ASSERT_GT(nine, 0);
    w->zgrid->SetRow(nine);
    EXPECT_FALSE(w->edit->san->isChecked());
    w->edit->xjuso3->setText("11");
    w->edit->xjuso4->setText("0");
    w->suiButton5Click();
    EXPECT_EQ(Last(), "수정되었습니다.");
    QStringList lots;
    for (const TMapLot& l : w->LoadedLots())
        lots << QString("%1|%2-%3|%4,%5").arg(l.san).arg(l.juso1, l.juso2).arg(l.xv).arg(l.yv);
    lots.sort();
    EXPECT_EQ(lots, QStringList({"0|11-|80,90", "0|7-2|40,50", "1|7-2|60,70"}));

    // A marker placed for 12, the entry turned to 11 before the confirmation.
    w->xsel->setCurrentIndex(1);
    EditLot("31101", "12", "");
    w->suiButton7Click();
    ASSERT_TRUE(w->FMarkerPending);
    (void)w->ImgView->RenderView();
    w->edit->xjuso3->setText("11");
    w->suiButton4Click();
    EXPECT_EQ(Last(), "이미 마킹된 지번입니다! 확인하십시오.");
    EXPECT_EQ(a.Count("c_ckjuso"), 3);

    const int questions = int(a.dialogs.questions.size());
    EditLot("31102", "1", "");
    w->edit->xjuso1->setEditText("없는읍");
    w->suiButton6Click();
    EXPECT_EQ(Last(), kMsgRegionSelect);
    EXPECT_EQ(int(a.dialogs.questions.size()), questions);
}

// Four-digit lot numbers show whole in the lot list.
TEST_P(MapSelectWindow, LotListShowsLongNumbersWhole)
{
    Register(TMapKind::Ck, "2010", {Lot("31101", "1010", "1010", 40, 50), Lot("31102", "12", "", 60, 70)}, {});
    Open(TMapKind::Ck);
    SearchLot("31101", "1010", "1010");
    ASSERT_TRUE(w->Loaded());
    ASSERT_EQ(w->zgrid->DataRowCount(), 2);
    EXPECT_EQ(w->zgrid->Cell(3, 1), "1010");
    EXPECT_EQ(test::CutCells(*w->zgrid), QStringList());
}

// Enter in a year field moves on only from a good year; the zi serial fields are no years while
// their box is ticked.
TEST_P(MapSelectWindow, EnterLeavesAYearFieldOnlyWithAGoodYear)
{
    struct Case {
        TMapKind kind;
        const char* field;
        bool serials;
        QString text;
        const char* focus;
    };
    const Case cases[] = {
        {TMapKind::Ck, "fdate", false, "0999", "fdate"},      {TMapKind::Ck, "fdate", false, "1998", "rdate"},
        {TMapKind::Ck, "rdate", false, "12", "rdate"},        {TMapKind::Ck, "rdate", false, "2003", "suiButton18"},
        {TMapKind::Zi, "f_edate1", false, "7", "f_edate1"},   {TMapKind::Zi, "f_edate1", true, "7", "f_edate2"},
        {TMapKind::Zi, "f_edate2", false, "1998", "suiButton18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text.toStdString());
        Open(c.kind);
        QApplication::setActiveWindow(w);
        if (w->xsw)
            w->xsw->setChecked(c.serials);
        auto* field = w->findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_TRUE(field);
        field->setText(c.text);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus);
        if (QApplication::focusWidget() == field) {
            EXPECT_EQ(field->selectedText(), c.text) << "the refused year is selected";
        }
        delete w;
        w = nullptr;
    }
}

RZ_INSTANTIATE_ENGINES(MapSelectWindow);

} // namespace
} // namespace rz
