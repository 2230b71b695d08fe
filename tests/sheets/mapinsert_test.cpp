// Map lot entry and the register windows: the checks in their order, the duplicate rule, markers
// placed and struck, and the road of a ck bundle and a zi sheet from the scanning folder into
// the store through the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/lotentry.h"
#include "mapfixture.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "sheets/map_insert.h"
#include "sheets/mapwidgets.h"
#include "sheets/maplots.h"
#include "support/backslashscans.h"
#include "support/foldermoved.h"
#include "support/gridcheck.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

using test::MapArchive;

TMapLotRow Entry(const QString& town, const QString& village, const QString& j1, const QString& j2,
                 const QString& zimok = QStringLiteral("대"), const QString& gubun = kGubunLand)
{
    TMapLotRow r;
    r.town = town;
    r.village = village;
    r.gubun = gubun;
    r.juso1 = j1;
    r.juso2 = j2;
    r.zimokName = zimok;
    return r;
}

// The field under a row caption on a tab of the sheet panel, as the user finds it.
QLineEdit* PanelField(TMapSheetPanel& p, const QString& tab, const QString& caption)
{
    for (int t = 0; t < p.suiPageControl1->count(); ++t) {
        if (p.suiPageControl1->tabText(t) != tab)
            continue;
        auto* form = qobject_cast<QFormLayout*>(p.suiPageControl1->widget(t)->layout());
        for (int r = 0; form && r < form->rowCount(); ++r) {
            auto* label = qobject_cast<QLabel*>(form->itemAt(r, QFormLayout::LabelRole)->widget());
            if (label && label->text() == caption)
                return qobject_cast<QLineEdit*>(form->itemAt(r, QFormLayout::FieldRole)->widget());
        }
    }
    return nullptr;
}

TEST(MapLotChecks, AdditionChecksInOrder)
{
    const TMapKindInfo& ck = MapKindInfo(TMapKind::Ck);
    const TMapKindInfo& zi = MapKindInfo(TMapKind::Zi);
    const std::vector<TMapLotRow> listed = {Entry("새별읍", "중앙리", "12", "")};
    struct Case {
        const TMapKindInfo* kind;
        bool front;
        TMapLotRow entry;
        QString message;
        TMapField focus;
        QString sub;   // sub-number after the checks
    };
    const Case cases[] = {
        {&ck, false, Entry("새별읍", "", "", "x"), kMsgPickMap, TMapField::FrontButton, "x"},
        {&ck, true, Entry("새별읍", "", "12", ""), kMsgAddressEnter, TMapField::Town, ""},
        {&ck, true, Entry("새별읍", "중앙리", "", "a"), kMsgAddressEnter, TMapField::Town, "a"},
        {&ck, true, Entry("새별읍", "중앙리", "12a", "b"), kMsgMainNotNumber, TMapField::MainNumber, "b"},
        {&ck, true, Entry("새별읍", "중앙리", "0", ""), QString(), TMapField::None, ""},
        {&zi, true, Entry("새별읍", "중앙리", "0", " "), kMsgMainNotNumber, TMapField::MainNumber, "0"},
        {&zi, true, Entry("새별읍", "중앙리", "12", ""), QString(), TMapField::None, "0"},
        {&ck, true, Entry("새별읍", "중앙리", "12", "3b"), kMsgSubNotNumber, TMapField::SubNumber, "3b"},
        {&ck, true, Entry("새별읍", "중앙리", "12", ""), kMsgLotListed, TMapField::MainNumber, ""},
        {&ck, true, Entry("새별읍", "중앙리", "12", "", "전"), QString(), TMapField::None, ""},
        {&ck, true, Entry("새별읍", "중앙리", "12", "", "대", kGubunForest), QString(), TMapField::None, ""},
        // Fields are compared one by one: a joined text would take these for the same lot.
        {&ck, true, Entry("새별", "읍중앙리", "12", ""), QString(), TMapField::None, ""},
        // Each field on its own makes another lot.
        {&ck, true, Entry("한빛면", "중앙리", "12", ""), QString(), TMapField::None, ""},
        {&ck, true, Entry("새별읍", "동산리", "12", ""), QString(), TMapField::None, ""},
        {&ck, true, Entry("새별읍", "중앙리", "13", ""), QString(), TMapField::None, ""},
        {&ck, true, Entry("새별읍", "중앙리", "12", "3"), QString(), TMapField::None, "3"},
    };
    int i = 0;
    for (Case c : cases) {
        const TMapCheck r = CheckMapLotAddition(*c.kind, c.front, c.entry, listed);
        EXPECT_EQ(r.message, c.message) << "case " << i;
        EXPECT_EQ(r.focus, c.focus) << "case " << i;
        EXPECT_EQ(c.entry.juso2, c.sub) << "case " << i;
        ++i;
    }
}

TEST(MapLotChecks, RegistrationChecksInOrder)
{
    const TMapKindInfo& ck = MapKindInfo(TMapKind::Ck);
    const TMapKindInfo& zi = MapKindInfo(TMapKind::Zi);
    TMapLotRow marked = Entry("새별읍", "중앙리", "1", "");
    marked.xp = "10";
    marked.yp = "20";
    const TMapLotRow unmarked = Entry("새별읍", "중앙리", "2", "");
    const QString thisYear = QString::number(QDate::currentDate().year());
    const QString nextYear = QString::number(QDate::currentDate().year() + 1);
    EXPECT_EQ(CheckMapRegistration(ck, false, {marked}, thisYear).message, kMsgPickMap);
    EXPECT_EQ(CheckMapRegistration(ck, true, {}, "999").message, kMsgNeedLot);
    EXPECT_EQ(CheckMapRegistration(ck, true, {unmarked}, "999").message, kMsgMapBadYear);
    EXPECT_EQ(CheckMapRegistration(ck, true, {marked}, nextYear).message, kMsgMapBadYear);
    EXPECT_EQ(CheckMapRegistration(ck, true, {marked}, "0").message, kMsgMapBadYear);
    EXPECT_EQ(CheckMapRegistration(ck, true, {marked, unmarked}, "1000").message, kMsgUnmarkedLot);
    EXPECT_TRUE(CheckMapRegistration(ck, true, {marked}, thisYear).Ok());
    EXPECT_TRUE(CheckMapRegistration(zi, true, {marked}, "0").Ok());   // zi has no year
}

class MapInsertWindow : public test::EngineTest {
protected:
    std::unique_ptr<MapArchive> arch;
    TMapInsert* w = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        arch = std::make_unique<MapArchive>(GetParam());
    }
    void Open(TMapKind kind)
    {
        MapArchive& a = *arch;
        a.WriteMapSettings();
        if (kind == TMapKind::Ck)
            w = new Tck_insert;
        else if (kind == TMapKind::Wd)
            w = new Twd_insert;
        else
            w = new Tzi_insert;
        w->show();
    }
    void TearDown() override { delete w; }
    QString Last() { return arch->dialogs.messages.isEmpty() ? QString() : arch->dialogs.messages.last(); }

    void ChooseFront(const QString& file)
    {
        arch->dialogs.fileAnswers.push_back(file);
        w->suiButton7Click();
    }
    void AddLot(const QString& code, const QString& j1, const QString& j2, bool forest = false)
    {
        w->lots->xjuso1->setEditText(code);
        w->lots->lot->ResolveTypedCode();
        w->lots->lot->san->setChecked(forest);
        w->lots->xjuso3->setText(j1);
        w->lots->xjuso4->setText(j2);
        w->lots->AddLot();
    }
    // Places the selected lot's marker at an image point and applies it.
    void Mark(int row, double x, double y)
    {
        w->lots->jusogrid->SetRow(row);
        w->lots->StartMarker();
        ASSERT_TRUE(w->lots->FMarkerPending);
        ASSERT_FALSE(w->ImgView->Layers().empty());
        TViewerLayer* layer = w->ImgView->Layers().back().get();
        layer->Location = QRectF(x - 32, y - 32, 64, 64);
        (void)w->ImgView->RenderView();   // the marker paints on screen
        w->lots->ApplyMarker();
    }
};

// Eight distinct corners are shown each under its own caption and read back into its own value;
// the scale shows its item (the first for an index out of the list); a reset puts "0" in the
// sheet number and every corner and empties the remark; each tab puts the focus on its first
// field.
TEST_P(MapInsertWindow, SheetPanelShowsCornersUnderTheirCaptions)
{
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Zi}) {
        SCOPED_TRACE(int(kind));
        TMapSheetPanel p(MapKindInfo(kind), QStringLiteral("정보"), false, nullptr);
        TSheetInfo s;
        s.ltx = "11", s.lty = "12", s.rtx = "13", s.rty = "14";
        s.rbx = "15", s.rby = "16", s.lbx = "17", s.lby = "18";
        s.xscale = 5;
        s.doho = "7";
        s.remark = "비고";
        p.ShowSheet(s);
        EXPECT_EQ(p.mscale->currentText(), MapScaleTexts().at(5));
        EXPECT_EQ(p.mdoho->text(), "7");
        EXPECT_EQ(p.remark->toPlainText(), "비고");
        s.xscale = 8;
        p.ShowSheet(s);
        EXPECT_EQ(p.mscale->currentIndex(), 0);
        s.xscale = 5;
        p.ShowSheet(s);
        const struct { const char* tab; const char* caption; const char* value; } shown[] = {
            {"상단좌표", "좌 X좌표 :", "11"}, {"상단좌표", "좌 Y좌표 :", "12"},
            {"상단좌표", "우 X좌표 :", "13"}, {"상단좌표", "우 Y좌표 :", "14"},
            {"하단좌표", "좌 X좌표 :", "17"}, {"하단좌표", "좌 Y좌표 :", "18"},
            {"하단좌표", "우 X좌표 :", "15"}, {"하단좌표", "우 Y좌표 :", "16"},
        };
        for (const auto& c : shown) {
            QLineEdit* e = PanelField(p, QString::fromUtf8(c.tab), QString::fromUtf8(c.caption));
            ASSERT_NE(e, nullptr) << c.tab << c.caption;
            EXPECT_EQ(e->text(), c.value) << c.tab << c.caption;
            e->setText(QString::fromLatin1(c.value) + "0");   // typed over
        }
        const TSheetInfo read = p.Sheet();
        EXPECT_EQ(QStringList({read.ltx, read.lty, read.rtx, read.rty, read.rbx, read.rby, read.lbx, read.lby}),
                  QStringList({"110", "120", "130", "140", "150", "160", "170", "180"}));
        EXPECT_EQ(read.xscale, 5);

        p.ResetNumbers();
        for (QLineEdit* e : {p.mdoho, p.mltx, p.mlty, p.mrtx, p.mrty, p.mlbx, p.mlby, p.mrbx, p.mrby})
            EXPECT_EQ(e->text(), "0") << e->objectName().toStdString();
        EXPECT_TRUE(p.remark->toPlainText().isEmpty());
        EXPECT_EQ(p.mscale->currentIndex(), 5) << "the scale keeps its value";

        p.show();
        QApplication::setActiveWindow(&p);
        const QWidget* first[] = {p.mdate ? static_cast<QWidget*>(p.mdate) : p.mdoho, p.mltx, p.mlbx, p.remark};
        for (int tab : {1, 2, 3, 0}) {
            p.suiPageControl1->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), first[tab]) << "tab " << tab;
        }
    }
}

// A ck bundle with two lots (one forest), a back side and an attached document, registered
// through the window: every file in the year folder, every row written, the window reset with
// year, kind and scale kept.
TEST_P(MapInsertWindow, CkBundleFromScanningFolderToStore)
{
    MapArchive& a = *arch;
    Open(TMapKind::Ck);
    EXPECT_EQ(w->windowTitle(), "측량결과도 등록");
    ASSERT_TRUE(w->suiPageControl2);
    const QString front = a.MakeScan("front.jpg", 400, 300);
    const QString back = a.MakeScan("back.jpg", 200, 100);
    const QString doc = a.MakeScan("doc.jpg", 200, 100);

    w->suiButton1Click();
    EXPECT_EQ(Last(), "도면을 선택하십시오!");
    ChooseFront(front);
    EXPECT_FALSE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->pathname->text() + w->imgname->text(), QFileInfo(front).absoluteFilePath());
    w->sheet->mdate->setText("2022");
    w->sheet->mxkind->setCurrentIndex(1);
    w->sheet->mscale->setCurrentIndex(3);
    w->sheet->mdoho->setText("42");

    w->suiButton1Click();
    EXPECT_EQ(Last(), kMsgNeedLot);
    AddLot("31101", "12", "");
    AddLot("31102", "7", "3", true);
    ASSERT_EQ(w->lots->LotCount(), 2);
    AddLot("31101", "12", "");
    EXPECT_EQ(Last(), kMsgLotListed);
    EXPECT_EQ(w->lots->LotCount(), 2);

    w->sheet->mdate->setText("999");
    w->suiButton1Click();
    EXPECT_EQ(Last(), "도면 연도의 형식이 잘못 입력되었습니다! 확인하십시오.");
    w->sheet->mdate->setText("2022");
    w->suiButton1Click();
    EXPECT_EQ(Last(), kMsgUnmarkedLot);

    // The front is fixed once a lot is listed.
    w->suiButton7Click();
    EXPECT_EQ(Last(), "이미 등록 중입니다! 신규 버튼을 누르고 이미지를 선택하십시오.");

    Mark(1, 100.6, 80.2);
    EXPECT_EQ(w->lots->Row(1).xp, "100");
    EXPECT_EQ(w->lots->Row(1).yp, "80");
    EXPECT_EQ(w->lots->FLotRow, 2);
    Mark(2, 300, 200);
    EXPECT_TRUE(w->viewerPanel.vx->text().isEmpty());

    // Back side and document.
    w->kindbox->setCurrentIndex(0);
    a.dialogs.fileAnswers.push_back(back);
    w->suiButton11Click();
    EXPECT_TRUE(w->FShowingAttachment);
    EXPECT_TRUE(w->suiButton15->isEnabled());
    w->suiButton15Click();
    EXPECT_FALSE(w->suiButton15->isEnabled());
    a.dialogs.fileAnswers.push_back(back);
    w->suiButton11Click();
    w->suiButton15Click();
    EXPECT_EQ(Last(), "이미 추가한 도면입니다! 확인하십시오.");
    w->kindbox->setCurrentIndex(2);
    a.dialogs.fileAnswers.push_back(doc);
    w->suiButton11Click();
    w->suiButton15Click();
    ASSERT_EQ(w->xgrid->DataRowCount(), 2);

    // Clicking a lot shows the front again.
    w->lots->jusogrid->SetRow(1);
    EXPECT_FALSE(w->FShowingAttachment);

    a.dialogs.messages.clear();
    w->suiButton1Click();
    ASSERT_EQ(a.dialogs.questions.last(), "측량결과도 한 묶음을 등록합니다. 등록하겠습니까?");
    ASSERT_EQ(Last(), "등록이 완료되었습니다.");

    const QStringList stored = QDir(a.Stored("2022")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(stored, QStringList({"240305140709_1_12.jpg", "240305140709_2_12.jpg", "240305140709_3_12.jpg"}));
    EXPECT_TRUE(QDir(a.scanDir).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(a.Count("c_ckfile"), 1);
    Query q(a.mod->QuorDB);
    q.AddLine("select f.xdate, f.xkind, f.xscale, f.doho, j.xcode, j.san, j.juso1, j.juso2, j.zimok, j.xv, j.yv "
              "from c_ckfile f, c_ckjuso j where f.xbun = j.xbun order by j.xcode");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.AsString("xdate"), "2022");
    EXPECT_EQ(q.AsInteger("xkind"), 2);
    EXPECT_EQ(q.AsInteger("xscale"), 3);
    EXPECT_EQ(q.AsString("doho"), "42");
    EXPECT_EQ(q.AsString("juso1"), "12");
    EXPECT_EQ(q.AsString("juso2"), "");
    EXPECT_EQ(q.AsInteger("xv"), 100);
    EXPECT_EQ(q.AsInteger("yv"), 80);
    q.Next();
    EXPECT_EQ(q.AsInteger("san"), 1);
    EXPECT_EQ(q.AsString("juso2"), "3");
    Query e(a.mod->QuorDB);
    e.AddLine("select kind, name from c_ckextfile order by name");
    e.Open();
    ASSERT_EQ(e.RecordCount(), 2);
    EXPECT_EQ(e.AsInteger("kind"), 0);
    e.Next();
    EXPECT_EQ(e.AsInteger("kind"), 2);

    // Reset: lists, numbers and remark empty; year, kind and scale kept.
    EXPECT_EQ(w->lots->LotCount(), 0);
    EXPECT_EQ(w->xgrid->DataRowCount(), 0);
    EXPECT_TRUE(w->ImgView->IsEmpty());
    EXPECT_EQ(w->sheet->mdate->text(), "2022");
    EXPECT_EQ(w->sheet->mxkind->currentIndex(), 1);
    EXPECT_EQ(w->sheet->mscale->currentIndex(), 3);
    EXPECT_EQ(w->sheet->mdoho->text(), "0");
}

// A file that fails to load is not kept as the front, and an attachment that fails leaves 추가 off.
// The folder of the last scan picked goes back to the settings file in the drive letter form
// when it lies on a mapped drive, as a native path elsewhere; a window that picked nothing
// leaves the key alone.
TEST_P(MapInsertWindow, ClosingStoresTheScanningFolderInTheDriveForm)
{
    MapArchive& a = *arch;
    const QString scan = a.MakeScan("front.jpg", 40, 30);
    const QString onShare = a.storeDir + "/scan 7";
    QDir().mkpath(onShare);
    ASSERT_TRUE(QFile::copy(scan, onShare + "/front.jpg"));
    const struct {
        QString scan;
        QString written;
    } cases[] = {
        {onShare + "/front.jpg", QStringLiteral("S:\\scan 7\\")},
        {scan, a.scanDir + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan.toStdString());
        Open(TMapKind::Ck);
        ChooseFront(c.scan);
        ASSERT_FALSE(w->ImgView->IsEmpty());
        w->close();
        delete w;
        w = nullptr;
        EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("ck", "opendir", ""), c.written);
    }
    Open(TMapKind::Ck);
    IniFile(a.state.FIniPath).WriteString("ck", "opendir", "S:\\x\\");
    w->close();
    EXPECT_EQ(IniFile(a.state.FIniPath).ReadString("ck", "opendir", ""), "S:\\x\\");
}

TEST_P(MapInsertWindow, FailedLoadsAreNotKept)
{
    MapArchive& a = *arch;
    Open(TMapKind::Ck);
    const QString broken = a.scanDir + "/broken.jpg";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    ChooseFront(broken);
    EXPECT_EQ(Last(), kMsgMapLoadFailed);
    EXPECT_FALSE(w->FrontChosen());
    w->suiButton1Click();
    EXPECT_EQ(Last(), "도면을 선택하십시오!");

    ChooseFront(a.MakeScan("front.jpg", 300, 200));
    AddLot("31101", "1", "");
    a.dialogs.fileAnswers.push_back(broken);
    w->suiButton11Click();
    EXPECT_EQ(Last(), kMsgMapLoadFailed);
    EXPECT_FALSE(w->suiButton15->isEnabled());
    EXPECT_TRUE(w->pathname2->text().isEmpty());
}

// A picked file whose name holds a backslash, or whose name or folder is not UTF-8 as the file
// dialog gives it (a "bad\uFFFD.jpg" may be "bad\xff.jpg" beside its twin: the dialog cannot say
// which), is taken neither as the front nor as an attachment: the box says why before it is
// shown, and nothing reaches the store.
TEST_P(MapInsertWindow, AScanNameThatCannotBeRegisteredIsNotTaken)
{
    MapArchive& a = *arch;
    const test::RefusedScans scans(a.scanDir);
    const QString front = a.MakeScan("front.jpg", 300, 200);
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Wd, TMapKind::Zi}) {
        Open(kind);
        for (const test::RefusedPick& pick : scans.picks) {
            SCOPED_TRACE(std::to_string(int(kind)) + " " + pick.path.toStdString());
            EXPECT_FALSE(Guard([&] { ChooseFront(pick.path); }));
            EXPECT_EQ(Last(), pick.message);
            EXPECT_FALSE(w->FrontChosen());
            EXPECT_TRUE(w->ImgView->IsEmpty());
        }
        if (w->kind.hasAttachments) {
            ChooseFront(front);
            AddLot("31101", "1", "");
            for (const test::RefusedPick& pick : scans.picks) {
                SCOPED_TRACE(pick.path.toStdString());
                a.dialogs.fileAnswers.push_back(pick.path);
                EXPECT_FALSE(Guard([&] { w->suiButton11Click(); }));
                EXPECT_EQ(Last(), pick.message);
                EXPECT_FALSE(w->suiButton15->isEnabled());
                EXPECT_TRUE(w->pathname2->text().isEmpty());
                EXPECT_FALSE(w->FShowingAttachment);
            }
        }
        delete w;
        w = nullptr;
    }
    EXPECT_TRUE(scans.Untouched());
    EXPECT_EQ(test::BytesOf(scans.undecodable.twin), scans.undecodable.twinData);
    EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList());
    EXPECT_EQ(a.Count("c_ckfile") + a.Count("c_ckextfile") + a.Count("c_wdfile") + a.Count("c_wdextfile")
                  + a.Count("c_zifile"),
              0);
}

// Cancelling a marked lot strikes its label; cancelling while a marker is pending only drops it.
TEST_P(MapInsertWindow, CancelStrikesAMarkedLotAndDropsAPendingMarker)
{
    MapArchive& a = *arch;
    Open(TMapKind::Wd);
    EXPECT_EQ(w->windowTitle(), "세부측량원도 등록");
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString front = a.scanDir + "/white.jpg";
    ASSERT_TRUE(white.save(front, "JPG", 100));
    ChooseFront(front);
    AddLot("31101", "5", "");
    AddLot("31101", "6", "");
    Mark(1, 50, 100);

    w->lots->jusogrid->SetRow(2);
    w->lots->StartMarker();
    ASSERT_TRUE(w->lots->FMarkerPending);
    w->lots->CancelLot();
    EXPECT_FALSE(w->lots->FMarkerPending);
    EXPECT_EQ(w->lots->LotCount(), 2);
    EXPECT_TRUE(w->ImgView->Layers().empty());

    w->lots->jusogrid->SetRow(1);
    w->lots->CancelLot();
    EXPECT_EQ(a.dialogs.questions.last(), kMsgCancelLot);
    EXPECT_EQ(w->lots->LotCount(), 1);
    const QImage& shown = w->ImgView->Bitmap();
    EXPECT_EQ(shown.pixel(50 + 130, 100), qRgb(255, 0, 0));
    EXPECT_NE(shown.pixel(50 + 131, 100), qRgb(255, 0, 0));
}

// A marker belongs on the front: while a back side is shown, 마커 starts none and 적용 burns
// nothing into the back side, the lot staying unmarked; shown the front again by a click on the
// lot, 마커 starts and 적용 marks the lot on the front.
TEST_P(MapInsertWindow, NoMarkerStartsWhileAnAttachmentIsShown)
{
    MapArchive& a = *arch;
    Open(TMapKind::Ck);
    ChooseFront(a.MakeScan("front.jpg", 400, 300, Qt::white));
    AddLot("31101", "5", "");
    AddLot("31101", "6", "");
    w->lots->jusogrid->SetRow(1);
    w->kindbox->setCurrentIndex(0);   // 뒷면
    a.dialogs.fileAnswers.push_back(a.MakeScan("back.jpg", 200, 100, Qt::white));
    w->suiButton11Click();
    ASSERT_TRUE(w->FShowingAttachment);
    const QImage back = w->ImgView->Bitmap();
    ASSERT_EQ(back.size(), QSize(200, 100));
    ASSERT_EQ(w->lots->FLotRow, 1);

    w->lots->suiButton6->click();   // 마커
    EXPECT_FALSE(w->lots->FMarkerPending);
    EXPECT_TRUE(w->ImgView->Layers().empty());
    (void)w->ImgView->RenderView();
    w->lots->suiButton16->click();   // 적용
    EXPECT_TRUE(w->viewerPanel.vx->text().isEmpty());
    EXPECT_TRUE(w->lots->Row(1).xp.isEmpty());
    EXPECT_TRUE(w->lots->Row(1).yp.isEmpty());
    EXPECT_EQ(w->ImgView->Bitmap(), back) << "nothing burnt into the back side";
    EXPECT_TRUE(w->FShowingAttachment);

    w->lots->jusogrid->SetRow(2);
    w->lots->jusogrid->SetRow(1);
    ASSERT_FALSE(w->FShowingAttachment);
    ASSERT_EQ(w->ImgView->Bitmap().size(), QSize(400, 300));
    Mark(1, 100, 80);
    EXPECT_EQ(w->lots->Row(1).xp, "100");
    EXPECT_EQ(w->lots->Row(1).yp, "80");
    EXPECT_EQ(w->ImgView->Bitmap().pixel(100, 80), qRgb(255, 0, 0));
}

// zi: one panel, no 신규 or attachments; a blank sub-number reads "0", main number 0 refused; the
// sheet goes into the first lot's village folder.
TEST_P(MapInsertWindow, ZiSheetIntoTheFirstLotsVillage)
{
    MapArchive& a = *arch;
    Open(TMapKind::Zi);
    EXPECT_EQ(w->windowTitle(), "지적(임야)도 등록");
    EXPECT_FALSE(w->suiPageControl2);
    EXPECT_FALSE(w->suiButton2);
    EXPECT_FALSE(w->sheet->mdate);
    EXPECT_FALSE(w->sheet->mxkind);
    ChooseFront(a.MakeBmpScan("sheet.bmp", 300, 200));
    AddLot("31203", "0", "");
    EXPECT_EQ(Last(), kMsgMainNotNumber);
    EXPECT_EQ(w->lots->xjuso4->text(), "0");
    AddLot("31203", "12", "");
    AddLot("31101", "8", "2");
    ASSERT_EQ(w->lots->LotCount(), 2);
    EXPECT_EQ(w->lots->Row(1).juso2, "0");
    Mark(1, 20, 30);
    Mark(2, 120, 130);
    w->suiButton1Click();
    ASSERT_EQ(Last(), "등록이 완료되었습니다.");
    EXPECT_EQ(QDir(a.Stored("31203")).entryList(QDir::Files), QStringList({"240305140709_12.jpg"}));
    EXPECT_EQ(a.Count("c_zijuso"), 2);
}

// The sheet's folder renamed away just after its COMMIT succeeds: the sheet is registered, so the
// entries go as after a registration, but the box says the save was made and where the folder
// and the sheet went, not that it is done.
TEST_P(MapInsertWindow, ASheetSavedWhileItsFolderMovedIsNotToldDone)
{
    MapArchive& a = *arch;
    Open(TMapKind::Zi);
    ChooseFront(a.MakeBmpScan("sheet.bmp", 300, 200));
    AddLot("31203", "12", "");
    Mark(1, 20, 30);
    test::FolderMovedAtCommit moved;
    a.dialogs.messages.clear();
    // As the program runs a handler: the box of an error it raises is the last word.
    Guard([&] { w->suiButton1Click(); });
    ASSERT_FALSE(moved.away.isEmpty());
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    const QString box = test::FolderMovedBoxStart(moved.held, moved.away, {moved.Names().last()});
    EXPECT_TRUE(a.dialogs.messages[0].startsWith(box)) << a.dialogs.messages[0].toStdString();
    EXPECT_EQ(a.Count("c_zijuso"), 1);
    // The entries went: the lot list is empty, and 등록 asks for a sheet again.
    EXPECT_EQ(w->lots->LotCount(), 0);
    EXPECT_TRUE(w->imgname->text().isEmpty());
}

// Four-digit lot numbers show whole in the lot list of a sheet being registered.
TEST_P(MapInsertWindow, LotListShowsLongNumbersWhole)
{
    Open(TMapKind::Zi);
    ChooseFront(arch->MakeScan("front.jpg", 400, 300));
    AddLot("31101", "1010", "1010");
    AddLot("31102", "7", "3", true);
    ASSERT_EQ(w->lots->LotCount(), 2) << Last().toStdString();
    EXPECT_EQ(test::CutCells(*w->lots->jusogrid), QStringList());
}

RZ_INSTANTIATE_ENGINES(MapInsertWindow);

} // namespace
} // namespace rz
