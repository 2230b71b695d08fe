// Main window after the login: the status memo, the statistics block, the drive of the share,
// one working window at a time and the clean-up at exit.
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "app/shellrules.h"
#include "app/startu.h"
#include "common/gridexport.h"
#include "platform/cp949.h"
#include "shellfixture.h"
#include "support/plans.h"

namespace rz::test {
namespace {

using MainWindowTest = ShellTest;

const QString kFailTail = QStringLiteral(" : 실패 - 환경설정 및 네트워크 연결 상태를 확인하십시오.");

TEST_P(MainWindowTest, StatusMemoLinesInOrder)
{
    WriteStandardIni();
    SetIni("zi", "savedir", "N:\\nozi\\"); // one kind without its folder
    AddMember("kim", "pw", ulUser, QStringLiteral("김담당"));
    {
        QFile f(AppDir() + "notice.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp949(QStringLiteral("공지 첫째 줄\r\n둘째 줄\r\n")));
    }
    auto m = StartAs("kim", "pw");
    const QStringList expected = {
        "",
        QStringLiteral(" 접속 사용자 : 김담당"),
        "",
        QStringLiteral(" 데이터베이스 서버 연결 : 정상"),
        QStringLiteral(" 지적문서전산파일 서버 연결 : 정상"),
        "",
        QStringLiteral(" 토지대장 폴더 연결 : 정상"),
        QStringLiteral(" 이동결의서 폴더 연결 : 정상"),
        QStringLiteral(" 환지계획서 폴더 연결 : 정상"),
        QStringLiteral(" 비법인등록대장 폴더 연결 : 정상"),
        QStringLiteral(" 특별조치법보증서류 폴더 연결 : 정상"),
        QStringLiteral(" 측량결과도 폴더 연결 : 정상"),
        QStringLiteral(" 지적(임야)도 폴더 연결") + kFailTail,
        QStringLiteral(" 세부측량원도 폴더 연결 : 정상"),
        "",
        "",
        "",
        "",
        QStringLiteral("공지 첫째 줄"),
        QStringLiteral("둘째 줄"),
    };
    EXPECT_EQ(m->StatusLines(), expected);
    EXPECT_FALSE(m->FZiDirOk);

    // The user button rebuilds the memo (an empty notice file leaves two empty lines).
    QFile::resize(AppDir() + "notice.txt", 0);
    m->userbtnClick();
    EXPECT_EQ(m->StatusLines().size(), 18);
    EXPECT_EQ(m->StatusLines().last(), "");
}

TEST_P(MainWindowTest, StatisticsBlockOnlyForTheSpecialIdWithThousandsSeparators)
{
    WriteStandardIni();
    SetIni("public", "memock", "1");
    AddMember(kStatisticsUserId, "pw", ulChiefAdmin, QStringLiteral("총괄"));
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12345) "
            "INSERT INTO c_cardfile (xcode, frck) SELECT '31101', 0 FROM n");
    db.Exec("INSERT INTO c_cardfile (xcode, frck) VALUES ('31101', 1)");
    // Neither side: counted in no figure.
    db.Exec("INSERT INTO c_cardfile (xcode, frck) VALUES ('31101', 2), ('31101', NULL)");
    db.Exec("INSERT INTO c_idnbook (kname) VALUES ('a'), ('b')");
    db.Exec("INSERT INTO c_idnfile (xcode, fcode, xkind) VALUES (1, 1, 0), (1, 2, 0), (2, 1, 3), (2, 2, 0)");
    db.Exec("INSERT INTO c_hzbook (zname) VALUES ('z')");
    db.Exec("INSERT INTO c_hzfile (xcode, fcode, xkind) VALUES (1, 1, 2)");
    db.Exec("INSERT INTO c_ckfile (doho) VALUES ('1'), ('2')");
    db.Exec("INSERT INTO c_ckextfile (xbun, kind, name) VALUES (1, 1, 'b.jpg')");
    // 1,234 members: their count is written without separators, unlike the totals above.
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1233) "
            "INSERT INTO c_member (xname, xid, xpower) SELECT 'm', 'm' || CAST(i AS VARCHAR(10)), 2 FROM n");
    test::StatementRecorder recorder;
    auto m = StartAs(kStatisticsUserId, "pw");
    const QStringList lines = m->StatusLines();
    // Front and back are counted by one statement that an index answers alone.
    const auto counts = recorder.Reading("c_cardfile");
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(test::RowReads(module->QuorDB, counts[0], {"c_cardfile"}).join("\n").toStdString(), "") << counts[0].text.toStdString();
    const int first = lines.indexOf(QStringLiteral(" 토지대장 등록 합계 : 12,346 면 (앞 : 12,345 면 + 뒤 : 1 면)"));
    ASSERT_GE(first, 0) << lines.join('\n').toStdString();
    const QStringList expected = {
        QStringLiteral(" 토지대장 등록 합계 : 12,346 면 (앞 : 12,345 면 + 뒤 : 1 면)"),
        QStringLiteral(" 이동결의서 등록 합계 : 2 권 (4 면)"),
        QStringLiteral(" - 이동결의서 등록 대기 합계 : 2 권 (3 면)"),
        QStringLiteral(" 환지계획서 등록 합계 : 1 권 (1 면)"), // no waiting page: no waiting line
        QStringLiteral(" 비법인등록대장 등록 합계 : 0 권 (0 면)"),
        QStringLiteral(" 특별조치법보증서류 등록 합계 : 0 권 (0 면)"),
        QStringLiteral(" 측량결과도 등록 합계 : 3 면 (앞 : 2 면 + 뒤/첨부 : 1 면)"),
        QStringLiteral(" 지적(임야)도 등록 합계 : 0 면"),
        QStringLiteral(" 세부측량원도 등록 합계 : 0 면 (앞 : 0 면 + 뒤/첨부 : 0 면)"),
        "",
        QStringLiteral(" 사용자 등록 총 : 1234 명"),
    };
    EXPECT_EQ(lines.mid(first), expected);

    // Another user with memock = "1" gets no statistics.
    m->FUserId = "kim";
    m->ShowSystemStatus();
    EXPECT_EQ(m->StatusLines().size(), 16);
}

TEST(FormatCountTest, ThousandsSeparators)
{
    EXPECT_EQ(FormatCount(0), "0");
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatCount(12345), "12,345");
    EXPECT_EQ(FormatCount(1234567), "1,234,567");
}

TEST_P(MainWindowTest, OneWorkingWindowAtATime)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulChiefAdmin);
    auto m = StartAs("kim", "pw");
    m->show();
    auto* search = m->findChild<QToolButton*>("ToolButton1");
    ASSERT_NE(search, nullptr);
    search->click();
    QWidget* w = PlaceholderInstance("Ttotal_view2");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "Ttotal_view2");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("지적 통합 검색"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(m->isEnabled()) << "the tool bar cannot be reached while a window is open";
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PlaceholderInstance("Ttotal_view2"), nullptr);
    EXPECT_TRUE(m->isEnabled());

    // Each opening builds a fresh window.
    m->ToolButtonClick("ToolButton34");
    QWidget* ck = PlaceholderInstance("Tck_view");
    ASSERT_NE(ck, nullptr);
    auto* closeButton = ck->findChild<QPushButton*>("suiButton1"); // its own 닫기
    ASSERT_NE(closeButton, nullptr);
    closeButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(PlaceholderInstance("Tck_view"), nullptr);
    EXPECT_TRUE(m->isEnabled());

    // The kind editor from the menu.
    m->N5Click();
    ASSERT_NE(PlaceholderInstance("Ttjb_kind"), nullptr);
    PlaceholderInstance("Ttjb_kind")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m->isEnabled());
    m->close();
}

TEST_P(MainWindowTest, ConditionsOfTheToolButtons)
{
    WriteStandardIni();
    SetIni("card", "savedir", "N:\\nocard\\");
    AddMember("kim", "pw", ulChiefAdmin);
    auto m = StartAs("kim", "pw");
    for (const char* b : {"ToolButton17", "ToolButton23", "ToolButton19"}) {
        m->ToolButtonClick(b);
        EXPECT_TRUE(m->isEnabled()) << b << ": a failed condition does nothing";
    }
    EXPECT_EQ(PlaceholderInstance("Tcard_view"), nullptr);

    // Without the database only the windows without a condition open.
    m->FDbConnected = false;
    m->ToolButtonClick("ToolButton32");
    m->ToolButtonClick("ToolButton18");
    EXPECT_TRUE(m->isEnabled());
    m->ToolButtonClick("ToolButton16");
    ASSERT_NE(PlaceholderInstance("TCADView"), nullptr);
    PlaceholderInstance("TCADView")->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Programs and pages outside the system.
    m->ToolButtonClick("ToolButton47");
    m->ToolButtonClick("ToolButton3");
    m->FormKeyDown(Qt::Key_F12);
    ASSERT_EQ(spy.calls.size(), 3);
    EXPECT_EQ(spy.calls[0].kind, "StartProgram");
    EXPECT_EQ(spy.calls[0].target, AppDir() + "Lib\\RevozodAtlas.exe");
    EXPECT_EQ(spy.calls[1].target, kSupportUrl);
    EXPECT_TRUE(spy.calls[2].target.endsWith("Help/ridazoza7.chm"));
    EXPECT_TRUE(m->isEnabled());

    // The six menu entries without an action do nothing.
    const QList<QAction*> actions = m->PopupMenu3->actions();
    ASSERT_EQ(actions.size(), 8);
    for (int i = 2; i < actions.size(); ++i)
        actions[i]->trigger();
    EXPECT_TRUE(m->isEnabled());

    // The about box disables the main window until it closes.
    m->ToolButtonClick("ToolButton9");
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(m->isEnabled());
    start->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(start, nullptr);
    EXPECT_TRUE(m->isEnabled());
}

// Every tool button shows a picture of 100 x 82 pixels above its caption, each its own, and
// each a drawing rather than an empty square.
TEST_P(MainWindowTest, ToolButtonsShowTheirOwnPictureAboveTheCaption)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulChiefAdmin);
    auto m = StartAs("kim", "pw");
    QList<QImage> pictures;
    QStringList names;
    for (QToolButton* b : m->findChildren<QToolButton*>()) {
        if (!b->objectName().startsWith(QLatin1String("ToolButton")))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(b->iconSize(), QSize(100, 82));
        const QImage picture = b->icon().pixmap(QSize(100, 82), 1.0).toImage();
        ASSERT_EQ(picture.size(), QSize(100, 82));
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(drawn, 100 * 82 / 5) << "a picture, not a speck";
        for (int i = 0; i < pictures.size(); ++i)
            EXPECT_NE(picture, pictures[i]) << "the same picture as " << names[i].toStdString();
        pictures << picture;
        names << b->objectName();
        EXPECT_GE(b->sizeHint().height(), 82 + b->fontMetrics().height()) << "the caption under the picture";
    }
    EXPECT_EQ(pictures.size(), 35);
}

// Each document kind's three buttons show that kind's document, each with the badge of what it
// does: 검색 a blue magnifier, 등록 a green plus, 수정 an orange pencil. The buttons are found as
// the clerk finds them, by their caption on their tab; a register and a modify picture of one
// kind swapped would still be pictures of their own, but with the other badge.
TEST_P(MainWindowTest, EachKindsButtonsShowItsDocumentWithTheBadgeOfTheirTask)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulChiefAdmin);
    auto m = StartAs("kim", "pw");
    struct Kind {
        const char* name;
        QPoint at;       // a point of the document by which the clerk knows it
        QColor colour;   // its colour there
    };
    const Kind kinds[] = {
        {"토지대장", {23, 9}, QColor(32, 122, 140)},         // the card's teal head
        {"이동결의서", {54, 62}, QColor(192, 102, 43)},      // the head of the moving arrow
        {"환지계획서", {26, 30}, QColor(200, 230, 170)},     // a green parcel of the new layout
        {"비법인등록대장", {26, 30}, QColor(80, 18, 30)},    // the ledger's dark red spine
        {"특조법문서", {24, 60}, QColor(190, 30, 30)},       // the red seal
        {"측량결과도", {40, 40}, QColor(251, 237, 178)},     // the yellow surveyed parcel
        {"지적(임야)도", {60, 55}, QColor(46, 125, 50)},     // a tree of the forest
        {"세부측량원도", {46, 9}, QColor(102, 73, 143)},     // the purple roll
    };
    const struct {
        const char* task;
        const char* tab;
        int hue;   // the badge's hue
    } tasks[] = {
        {"검색", "조회/출력", 210},   // blue
        {"등록", "문서 등록", 140},   // green
        {"수정", "문서 수정", 30},    // orange
    };
    const QPoint badge(89, 68);   // inside the badge, off its white sign
    const auto nearBadge = [](int x, int y) { return (x - 80) * (x - 80) + (y - 63) * (y - 63) <= 20 * 20; };
    for (const Kind& k : kinds) {
        QImage first;
        for (const auto& t : tasks) {
            const QString caption = QString::fromUtf8(k.name) + " " + QString::fromUtf8(t.task);
            SCOPED_TRACE(caption.toStdString());
            QToolButton* b = nullptr;
            for (QToolButton* c : m->findChildren<QToolButton*>())
                if (c->text() == caption)
                    b = c;
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(m->mainpage->tabText(m->mainpage->indexOf(b->parentWidget())), QString::fromUtf8(t.tab));
            const QImage picture = b->icon().pixmap(QSize(100, 82), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(picture.size(), QSize(100, 82));

            const QColor seen = picture.pixelColor(k.at);
            EXPECT_LE(qAbs(seen.red() - k.colour.red()) + qAbs(seen.green() - k.colour.green())
                          + qAbs(seen.blue() - k.colour.blue()), 24)
                << "the document's colour, seen " << seen.name().toStdString();
            const QColor sign = picture.pixelColor(badge);
            EXPECT_GE(sign.hsvSaturation(), 128) << "a coloured badge";
            const int hueOff = qAbs(sign.hsvHue() - t.hue);
            EXPECT_LE(qMin(hueOff, 360 - hueOff), 20) << "the badge's hue, seen " << sign.hsvHue();

            // Away from the badge the three pictures are one document.
            if (first.isNull()) {
                first = picture;
                continue;
            }
            int differing = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    differing += !nearBadge(x, y) && picture.pixel(x, y) != first.pixel(x, y);
            EXPECT_EQ(differing, 0) << "pixels of the document unlike the 검색 button's";
        }
    }
}

TEST_P(MainWindowTest, ClosingRemovesTheTemporaryFilesAndOnlyItsOwnMapping)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    ASSERT_TRUE(DriveTable::instance().IsMapped("N:"));
    QTemporaryDir other;
    DriveTable::instance().Map("P:", other.path()); // somebody else's mapping
    QDir().mkpath(AppDir() + "Lib");
    const QStringList files = ExitFiles(AppDir());
    for (const QString& f : files) {
        QFile file(NativePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.toStdString();
    }
    const QString keep = AppDir() + "Lib/msg01.jpg";
    QFile(keep).open(QIODevice::WriteOnly);
    const QString workbook = NewWorkbookPath(); // a spreadsheet export of this run, maybe saved
    ASSERT_TRUE(QFileInfo::exists(workbook));

    SignalCount closed(m.get(), &Tmain::closed);
    m->ToolButtonClick("ToolButton12"); // 시스템 종료
    EXPECT_EQ(closed.count(), 1);
    for (const QString& f : files)
        EXPECT_FALSE(QFileInfo::exists(NativePath(f))) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(workbook)) << "a workbook the clerk may have saved stays";
    QFile::remove(workbook);
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_FALSE(module->QuorDB.Connected());
    EXPECT_FALSE(DriveTable::instance().IsMapped("N:"));
    EXPECT_TRUE(DriveTable::instance().IsMapped("P:"));
    EXPECT_EQ(main, nullptr);
}

TEST_P(MainWindowTest, ADriveMappedByOthersIsNeitherTakenOverNorCancelled)
{
    WriteStandardIni();
    QTemporaryDir elsewhere;
    DriveTable::instance().Map("N:", elsewhere.path());
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    EXPECT_FALSE(m->FDriveConnected);
    EXPECT_EQ(DriveTable::instance().FolderOf("N:"), elsewhere.path());
    EXPECT_TRUE(m->StatusLines().contains(QStringLiteral(" 지적문서전산파일 서버 연결") + kFailTail));
    m->close();
    EXPECT_TRUE(DriveTable::instance().IsMapped("N:"));
}

TEST_P(MainWindowTest, DriveStepOffMapsNothingAndLeavesFlagsAndMemo)
{
    WriteStandardIni();
    SetIni("public", "net_drive", ":?");
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    EXPECT_FALSE(m->FDriveConnected);
    EXPECT_FALSE(m->FCardDirOk);
    EXPECT_TRUE(m->StatusLines().isEmpty());
    EXPECT_FALSE(DriveTable::instance().IsMapped("N:"));
}

TEST_P(MainWindowTest, UnsetDriveFailsToMapAndTheMemoStillFollows)
{
    WriteStandardIni();
    SetIni("public", "net_drive", "?:");
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    EXPECT_FALSE(m->FDriveConnected);
    EXPECT_TRUE(m->StatusLines().contains(QStringLiteral(" 지적문서전산파일 서버 연결") + kFailTail));
    EXPECT_FALSE(DriveTable::instance().IsMapped("N:"));
}

TEST_P(MainWindowTest, ServerShareIsConnectedOnlyThroughAnExistingMount)
{
    WriteStandardIni();
    SetIni("public", "server_dir", "fileserver\\archive");
    QTemporaryDir mnt;
    const QString table = home.path() + "/mounts";
    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("proc /proc proc rw 0 0\n");
    }
    ShareDrives::instance().SetMountTable(table);
    AddMember("kim", "pw", ulUser);
    auto m = StartAs("kim", "pw");
    EXPECT_FALSE(m->FDriveConnected) << "a share that is not mounted is not connected";

    {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(("//FileServer/archive " + mnt.path() + " cifs rw,username=vkuser 0 0\n").toUtf8());
    }
    m->LoadSettings();
    EXPECT_TRUE(m->FDriveConnected);
    EXPECT_EQ(DriveTable::instance().FolderOf("N:"), mnt.path());
    ShareDrives::instance().SetMountTable("/proc/mounts");
}

TEST(ShareDrivesTest, FindsCifsMountsWithEscapedBlanks)
{
    const QString mounts = "sysfs /sys sysfs rw 0 0\n"
                           "//srv/scan\\040data /mnt/scan\\040data cifs rw 0 0\n"
                           "//srv/other /mnt/nfs nfs rw 0 0\n";
    EXPECT_EQ(ShareDrives::FindCifsMount("\\\\srv\\scan data", mounts), "/mnt/scan data");
    EXPECT_EQ(ShareDrives::FindCifsMount("\\\\SRV\\Scan Data\\", mounts), "/mnt/scan data");
    EXPECT_EQ(ShareDrives::FindCifsMount("\\\\srv\\other", mounts), "") << "only CIFS mounts";
}

RZ_INSTANTIATE_ENGINES(MainWindowTest);

} // namespace
} // namespace rz::test
