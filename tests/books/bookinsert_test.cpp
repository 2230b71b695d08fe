// The book register windows: the folder's scans become the page list, 등록 stores one book.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <optional>

#include "bookfixture.h"
#include "books/bookcommon.h"
#include "books/bookinsert.h"
#include "core/imagestore.h"
#include "core/storeintent.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "support/backslashscans.h"
#include "support/boxsize.h"
#include "support/foldermoved.h"
#include "support/testdb.h"
#include "viewer/documentviewer.h"

using namespace rz;
using namespace rz::test;

class BookInsertWindow : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookInsertWindow);

namespace {

struct InsertWindow {
    explicit InsertWindow(BookArchive& a, TBookKind kind)
    {
        a.WriteSettings(kind);
        switch (kind) {
        case TBookKind::Idn: w = new Tidn_insert(&slot); break;
        case TBookKind::Hz: w = new Thz_insert(&slot); break;
        case TBookKind::Tjb: w = new Ttjb_insert(&slot); break;
        case TBookKind::Bb: w = new Tbb_insert(&slot); break;
        }
        w->show();
        QApplication::processEvents();
    }
    ~InsertWindow()
    {
        if (slot)
            delete w;
    }
    QWidget* slot = nullptr;
    TBookInsert* w = nullptr;
};

QString LastMessage(const BookArchive& a)
{
    return a.dialogs.messages.isEmpty() ? QString() : a.dialogs.messages.last();
}

} // namespace

TEST_P(BookInsertWindow, AddsTheFolderAndRegistersOneBook)
{
    BookArchive a(GetParam());
    a.MakeScan("a.jpg");
    a.MakeScan("b.Jpg");
    a.MakeScan("c.tif");
    InsertWindow iw(a, TBookKind::Idn);
    TBookInsert* w = iw.w;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("이동결의서 등록 및 대기"));
    EXPECT_EQ(w->ListedFiles(), QStringList({"a.jpg", "b.Jpg", "c.tif"}));
    // A mixed-case extension is listed but never taken.
    w->ShellListView1->setCurrentRow(1);
    w->ShellListView1Click();
    EXPECT_TRUE(w->imgname->text().isEmpty());
    w->suiButton3Click();
    ASSERT_EQ(w->fgrid->DataRowCount(), 2);
    EXPECT_EQ(w->fgrid->Cell(2, 1), "a.jpg");
    EXPECT_EQ(w->fgrid->Cell(0, 2), "2");
    EXPECT_EQ(w->fgrid->Cell(2, 2), "c.tif");
    EXPECT_FALSE(w->suiButton3->isEnabled());
    // Once more: already prepared.
    w->ShellListView1->setCurrentRow(0);
    w->suiButton3Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("등록이 이미 준비중입니다! 신규로 시작하십시오."));

    // Required fields.
    w->f_bname->setText("   ");
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 등록하십시오!"));
    w->f_sdate->setText("2006");
    w->f_kname->setText(" 12 ");
    w->f_bname->setText(" 결의 ");
    a.dialogs.questionAnswers = {false};
    w->suiButton18Click();
    EXPECT_EQ(a.Count("select count(*) from c_idnbook"), 0);

    w->suiButton18Click();
    EXPECT_EQ(a.dialogs.questions.last(), QStringLiteral("추가된 한 권을 등록(대기)하겠습니까?"));
    EXPECT_EQ(LastMessage(a), QStringLiteral("한권의 등록(대기)이 완료되었습니다.\r\n등록코드 : 1"));
    EXPECT_EQ(a.Rows("select sdate, kname, bname from c_idnbook"), QStringList({"2006|12|결의"}));
    EXPECT_EQ(a.Rows("select fcode, name from c_idnfile order by fcode"), QStringList({"1|1_001.jpg", "2|1_002.tif"}));
    EXPECT_EQ(w->fgrid->DataRowCount(), 0);
    EXPECT_EQ(w->f_bname->text(), " 결의 ");
    EXPECT_FALSE(w->suiButton3->isEnabled());
    EXPECT_EQ(w->ListedFiles(), QStringList({"b.Jpg"}));
}

// The book's folder renamed away just after a COMMIT that succeeds: the book is registered, so
// its pages leave the list as after a registration, but the box says the save was made and
// where the folder and each page went, not that it is done.
TEST_P(BookInsertWindow, ABookSavedWhileItsFolderMovedLeavesTheListAndIsNotToldDone)
{
    BookArchive a(GetParam());
    a.MakeScan("a.jpg");
    a.MakeScan("c.jpg");
    InsertWindow iw(a, TBookKind::Idn);
    TBookInsert* w = iw.w;
    w->ShellListView1->setCurrentRow(0);
    w->suiButton3Click();
    ASSERT_EQ(w->fgrid->DataRowCount(), 2);
    w->f_sdate->setText("2006");
    w->f_kname->setText("12");
    w->f_bname->setText("결의");

    test::FolderMovedAtCommit moved;
    a.dialogs.messages.clear();
    // As the program runs a handler: the box of an error it raises is the last word.
    Guard([&] { w->suiButton18Click(); });
    ASSERT_FALSE(moved.away.isEmpty());
    ASSERT_EQ(a.dialogs.messages.size(), 1);
    const QStringList names = moved.Names();
    const QString box = test::FolderMovedBoxStart(moved.held, moved.away, {names.value(0), names.value(1)});
    EXPECT_TRUE(a.dialogs.messages[0].startsWith(box)) << a.dialogs.messages[0].toStdString();
    EXPECT_EQ(a.Rows("select fcode, name from c_idnfile order by fcode"), QStringList({"1|1_001.jpg", "2|1_002.jpg"}));
    EXPECT_EQ(w->fgrid->DataRowCount(), 0);
}

// A book of more pages than a box can name, whose registration fails when its folder is renamed
// away before a later page, or is saved while its folder moved after the COMMIT: the box shows a
// screenful, names the list in the records' folder that holds every page, keeps the line of the
// set-aside record last, and stays on a 1366 x 768 screen with its button.
TEST_P(BookInsertWindow, ALongRegistrationBoxShowsAScreenfulAndListsEveryPage)
{
    constexpr int kPages = 60;
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved while its folder moved" : "failed as its folder moved");
        BookArchive a(GetParam());
        const QString records = a.dir.filePath("intent");
        SetStoreIntentPlace({records, [](const QString&) { return TStoreFolders{}; }});
        QStringList scans;
        for (int i = 1; i <= kPages; ++i) {
            scans << QString("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            a.MakeScan(scans.last());
        }
        InsertWindow iw(a, TBookKind::Idn);
        TBookInsert* w = iw.w;
        w->ShellListView1->setCurrentRow(0);
        w->suiButton3Click();
        ASSERT_EQ(w->fgrid->DataRowCount(), kPages);
        w->f_sdate->setText("2006");
        w->f_kname->setText("12");
        w->f_bname->setText("결의");
        a.dialogs.messages.clear();
        std::optional<test::FolderMovedAtCommit> moved;
        TStoreHooks hooks;
        int moves = 0;
        if (saved) {
            moved.emplace();
        } else {
            // Another process renames the book's folder away before the 51st page.
            hooks.beforeMove = [&](const QString&, const QString& to) {
                if (++moves != 51)
                    return;
                const QString folder = QFileInfo(to).path();
                ASSERT_TRUE(QDir().rename(folder, folder + ".old"));
                ASSERT_TRUE(QDir().mkdir(folder));
            };
            SetStoreHooks(&hooks);
        }
        Guard([&] { w->suiButton18Click(); });
        SetStoreHooks(nullptr);
        ASSERT_EQ(a.dialogs.messages.size(), 1);
        const QString box = a.dialogs.messages[0];
        QStringList files;
        if (saved) {
            ASSERT_EQ(moved->Names().size(), kPages);
            EXPECT_TRUE(box.startsWith(test::FolderMovedBoxStart(moved->held, moved->away, moved->Names().mid(0, 3))))
                << box.toStdString();
            for (const QString& name : moved->Names())
                files << moved->away + "/" + name;
            test::ExpectListedBox(box, records, files, "작업 기록은 따로 두었습니다: " + records + "/");
            EXPECT_EQ(a.Count("select count(*) from c_idnfile"), kPages);
        } else {
            EXPECT_TRUE(box.startsWith("작업 도중에 저장 폴더가 다른 곳으로 옮겨져 저장하지 않았습니다! 확인하십시오.\n"))
                << box.toStdString();
            // Every page moved so far comes back, each on a line of its own.
            ASSERT_GE(moves, 51);
            for (const QString& scan : scans.mid(0, moves))
                files << "파일은 원래 위치로 되돌렸습니다: " + a.scanDir + scan;
            for (const QString& scan : scans)
                EXPECT_TRUE(QFile::exists(a.scanDir + scan)) << scan.toStdString();
            test::ExpectListedBox(box, records, files);
            EXPECT_EQ(a.Count("select count(*) from c_idnfile"), 0);
        }
        moved.reset();
        SetStoreIntentPlace({});
    }
}

// A book is its folder's scans in order: a folder holding a scan whose name holds a backslash
// is not listed for registration at all (rather than registered with a page missing), and the
// box names each such scan. Picked alone, such a scan is not shown.
TEST_P(BookInsertWindow, AFolderWithAScanNameHoldingABackslashIsNotAdded)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb, TBookKind::Bb}) {
        SCOPED_TRACE(int(kind));
        BookArchive a(GetParam());
        const BackslashScans scans(a.scanDir);
        a.MakeScan("a.jpg");
        InsertWindow iw(a, kind);
        TBookInsert* w = iw.w;
        ASSERT_EQ(w->ListedFiles(), QStringList({"a.jpg", scans.names[0], scans.names[1]}));
        for (int row : {1, 2}) {
            w->ShellListView1->setCurrentRow(0);
            w->ShellListView1Click();
            ASSERT_FALSE(w->ImgView->IsEmpty());
            w->ShellListView1->setCurrentRow(row);
            w->ShellListView1Click();
            EXPECT_EQ(w->imgname->text(), scans.names[row - 1]);
            EXPECT_TRUE(w->ImgView->IsEmpty());
        }
        a.dialogs.messages.clear();
        EXPECT_FALSE(Guard([&] { w->suiButton3Click(); }));
        EXPECT_EQ(a.dialogs.messages, QStringList{NameRefusedText(scans.paths)});
        EXPECT_EQ(w->fgrid->DataRowCount(), 0);
        EXPECT_TRUE(w->suiButton3->isEnabled());
        EXPECT_TRUE(scans.Untouched());
        EXPECT_TRUE(QFile::exists(a.scanDir + "a.jpg"));
        EXPECT_EQ(FilesBelow(a.storeDir), QStringList());
        EXPECT_EQ(a.Count("select count(*) from " + BookKindInfo(kind).bookTable), 0);
    }
}

// A scan or folder whose name is not UTF-8 is left out of the list, and the box says which and
// why when the folder is opened (not again when the same folder is listed anew). The folder is
// not added as a book either, which would lack those pages: the box names the scans again.
TEST_P(BookInsertWindow, AFolderWithAScanNameThatIsNotUtf8IsNotAdded)
{
    for (TBookKind kind : {TBookKind::Idn, TBookKind::Hz, TBookKind::Tjb, TBookKind::Bb}) {
        SCOPED_TRACE(int(kind));
        BookArchive a(GetParam());
        const UndecodableScans scans(a.scanDir);
        a.MakeScan("a.jpg");
        InsertWindow iw(a, kind);
        TBookInsert* w = iw.w;
        const QString unlisted = UndecodableNameText(scans.refused);
        EXPECT_EQ(a.dialogs.messages, QStringList{unlisted + "\n\n" + UndecodableFolderText(scans.subfolder)});
        ASSERT_EQ(w->ListedFiles(), QStringList({"a.jpg", "bad\uFFFD.jpg"}));
        w->ShellTreeView1Click();
        EXPECT_EQ(a.dialogs.messages.size(), 1);

        a.dialogs.messages.clear();
        w->ShellListView1->setCurrentRow(0);
        EXPECT_FALSE(Guard([&] { w->suiButton3Click(); }));
        EXPECT_EQ(a.dialogs.messages, QStringList{unlisted});
        EXPECT_EQ(w->fgrid->DataRowCount(), 0);
        EXPECT_TRUE(w->suiButton3->isEnabled());
        EXPECT_TRUE(scans.Untouched());
        EXPECT_EQ(BytesOf(scans.twin), scans.twinData);
        EXPECT_EQ(FilesBelow(a.storeDir), QStringList());
        EXPECT_EQ(a.Count("select count(*) from " + BookKindInfo(kind).bookTable), 0);
    }
}

TEST_P(BookInsertWindow, EmptyPageListAndCancelRows)
{
    BookArchive a(GetParam());
    for (const char* n : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"})
        a.MakeScan(n);
    InsertWindow iw(a, TBookKind::Bb);
    TBookInsert* w = iw.w;
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), QStringLiteral("서류를 추가한 후 등록하십시오!"));
    w->ShellListView1->setCurrentRow(0);
    w->suiButton3Click();
    ASSERT_EQ(w->fgrid->DataRowCount(), 4);
    w->fgrid->SetRow(2);
    w->suiButton2Click();
    EXPECT_EQ(w->fgrid->DataRowCount(), 3);
    EXPECT_EQ(w->fgrid->Cell(2, 2), "3.jpg");
    EXPECT_EQ(w->fgrid->Cell(0, 3), "3");
    // The trailing row removes nothing; the last page row goes.
    w->fgrid->SetRow(w->fgrid->RowCount() - 1);
    w->suiButton2Click();
    EXPECT_EQ(w->fgrid->DataRowCount(), 3);
    w->fgrid->SetRow(3);
    w->suiButton2Click();
    EXPECT_EQ(w->fgrid->DataRowCount(), 2);
    EXPECT_EQ(w->fgrid->Cell(2, 2), "3.jpg");
}

TEST_P(BookInsertWindow, KindsDifferInFieldsAndAfterRegistration)
{
    BookArchive a(GetParam());
    a.MakeScan("p.jpg");
    {
        InsertWindow iw(a, TBookKind::Tjb);
        TBookInsert* w = iw.w;
        EXPECT_EQ(w->f_sdate->text(), "20061220");
        w->f_sdate->setText("");
        EXPECT_EQ(MaskedText(w->f_sdate), "00000000");
        w->ShellListView1->setCurrentRow(0);
        w->suiButton3Click();
        ASSERT_EQ(w->fgrid->DataRowCount(), 1);
        // One page listed is a registration in preparation already.
        w->ShellListView1->setCurrentRow(0);
        w->suiButton3Click();
        EXPECT_EQ(LastMessage(a), QStringLiteral("등록이 이미 준비중입니다! 신규로 시작하십시오."));
        EXPECT_EQ(w->fgrid->DataRowCount(), 1);
        w->f_kname->setText(QStringLiteral("제1호"));
        w->f_bname->setText("문서");
        w->suiButton18Click();
        EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 등록하십시오!"));
        w->f_sdate->setText("20061220");
        w->f_bname->setText(" ");
        a.dialogs.messages.clear();
        w->suiButton18Click();
        EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 등록하십시오!"));
        EXPECT_EQ(a.Count("select count(*) from c_tjbbook"), 0);
        w->f_bname->setText("문서");
        w->f_scode->setText("7");
        w->suiButton18Click();
        EXPECT_EQ(a.Rows("select sdate, kname, scode, bname from c_tjbbook"), QStringList({"20061220|제1호|7|문서"}));
        EXPECT_TRUE(w->suiButton3->isEnabled());
        // 신규: the book's fields are emptied.
        a.dialogs.questionAnswers = {true};
        w->suiButton26Click();
        EXPECT_EQ(w->f_kname->text() + w->f_bname->text(), QString());
    }
    a.MakeScan("q.jpg");
    a.MakeScan("r.tif");
    {
        InsertWindow iw(a, TBookKind::Hz);
        TBookInsert* w = iw.w;
        EXPECT_EQ(w->ListedFiles(), QStringList({"q.jpg"}));   // no TIFF for replotting plans
        w->ShellListView1->setCurrentRow(0);
        w->suiButton3Click();
        w->f_zname->clear();
        w->suiButton18Click();
        EXPECT_EQ(LastMessage(a), QStringLiteral("필수 정보를 입력한 후 등록하십시오!"));
        EXPECT_EQ(a.Count("select count(*) from c_hzbook"), 0);
        w->f_zname->setText("동부 ");
        w->f_edate->setText("0000-00-00");
        w->f_jbct->setText("3");
        w->f_jact->setText("4");
        w->f_obct->setText("5");
        w->f_oact->setText("6");
        w->suiButton18Click();
        EXPECT_EQ(a.Rows("select jbct, jact, obct, oact from c_hzbook"), QStringList({"3|4|5|6"}));
        EXPECT_EQ(a.Rows("select zname, edate, xarea, path from c_hzbook, c_hzfile where c_hzbook.xcode = c_hzfile.xcode"),
                  QStringList({"동부||0|2006\\동부 \\"}));
        EXPECT_FALSE(w->suiButton3->isEnabled());
        a.dialogs.questionAnswers = {true};
        w->suiButton26Click();
        EXPECT_TRUE(w->suiButton3->isEnabled());
        EXPECT_TRUE(w->f_zname->text().isEmpty());
    }
}

// The folder shown at closing goes back to the settings file in the drive letter form when it
// lies on a mapped drive (the share), as a native path elsewhere.
TEST_P(BookInsertWindow, ClosingStoresTheFolderInTheDriveForm)
{
    BookArchive a(GetParam());
    const QString onShare = a.storeDir + QStringLiteral("/scan 7");
    QDir().mkpath(onShare);
    const struct {
        QString folder;
        QString written;
    } cases[] = {
        {onShare, QStringLiteral("S:\\scan 7\\")},
        {a.scanDir, a.scanDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        InsertWindow iw(a, TBookKind::Hz);
        iw.w->SetFolder(c.folder);
        iw.w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(IniFile(a.state.FIniPath).ReadString(QStringLiteral("hz"), QStringLiteral("opendir"), QString()),
                  c.written);
    }
}

// The zone name becomes a folder level as typed: a name that climbs out or splits into levels
// is refused with the window's message, focus on the name, nothing registered.
TEST_P(BookInsertWindow, ZoneNameThatIsNoFolderLevelIsRefused)
{
    BookArchive a(GetParam());
    a.MakeScan("q.jpg");
    InsertWindow iw(a, TBookKind::Hz);
    TBookInsert* w = iw.w;
    w->ShellListView1->setCurrentRow(0);
    w->suiButton3Click();
    w->f_zname->setText("..\\..\\outside");
    const int questions = int(a.dialogs.questions.size());
    w->suiButton18Click();
    EXPECT_EQ(LastMessage(a), ZoneNameRefusedText());
    EXPECT_EQ(int(a.dialogs.questions.size()), questions);
    EXPECT_EQ(QApplication::focusWidget(), w->f_zname);
    EXPECT_EQ(a.Count("select count(*) from c_hzbook"), 0);
    EXPECT_EQ(w->fgrid->DataRowCount(), 1);
}

// Enter in the last book field of every kind goes to 등록 (the button exists when the chain is
// made) without pressing it.
TEST_P(BookInsertWindow, EnterInTheLastFieldGoesToRegister)
{
    BookArchive a(GetParam());
    for (TBookKind kind : BookKinds()) {
        SCOPED_TRACE(BookKindInfo(kind).code.toStdString());
        InsertWindow iw(a, kind);
        TBookInsert* w = iw.w;
        QLineEdit* last = kind == TBookKind::Hz ? w->f_oact : w->f_bname;
        last->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(last, &enter);
        EXPECT_EQ(QApplication::focusWidget(), w->suiButton18);
        EXPECT_TRUE(a.dialogs.messages.isEmpty());
        EXPECT_EQ(a.Count(QString("select count(*) from %1").arg(BookKindInfo(kind).bookTable)), 0);
    }
}
