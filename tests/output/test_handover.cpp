// Hand-over files and command lines of MicroStation and AutoCAD.
#include "output_fixture.h"

#include "platform/errors.h"
#include "support/outsidefile.h"
#include "viewer/handover.h"

using namespace rz;
using namespace rz::test;

namespace {

class Handover : public OutputFixture {
protected:
    void addZiRow(int xbun, int xscale, const QString& lbx, const QString& lby)
    {
        db->Exec(QString("insert into c_zifile (xbun, doho, xscale, lbx, lby, fpath, fname) values "
                         "(%1, 1, %2, '%3', '%4', 'a\\', 'b%1.jpg')") // one row per stored file
                     .arg(xbun).arg(xscale).arg(lbx, lby));
    }
};

} // namespace

// The key-in file is two commands joined by CR LF with nothing after the second, unlike the
// AutoCAD script, where every line ends with CR LF.
TEST_P(Handover, KeyinFileHasNoFinalLineEnd)
{
    EXPECT_EQ(MicroStationKeyins(), QByteArray("VBA LOAD C:\\QuorLink01.mvba\r\nVBA RUN QuorLink01_Module.Main"));
}

// Scale code 0 gives the scale "1" and code 4 gives "1200". A sheet number with no row gives found
// false and an empty scale, not an error.
TEST_P(Handover, ScaleOfTheImageLine)
{
    addZiRow(1, 0, "100.5", "200.25");
    addZiRow(2, 4, "300", "400");
    struct Case { QString xbun; QString scale; bool found; };
    const Case cases[] = {{"1", "1", true}, {"2", "1200", true}, {"3", "", false}};
    for (const Case& c : cases) {
        const TCadSheetRow row = LookupCadSheet("c_zifile", c.xbun);
        EXPECT_EQ(row.found, c.found);
        EXPECT_EQ(CadScale(row), c.scale);
    }
    // An empty sheet number is not a lookup miss: its conversion fails and throws.
    EXPECT_THROW(LookupCadSheet("c_zifile", ""), Error); // no current row: conversion error
}

// An image line is "image A", the path, "lbx,lby", the scale and a rotation of 0. Sheet 4 at
// 191234.5,445678.25 gives "... 191234.5,445678.25 1200 0".
TEST_P(Handover, ImageLinesAndScript)
{
    TCadSheetRow row{true, 4, "191234.5", "445678.25"};
    EXPECT_EQ(AutoCadImageLine("H:\\zi\\41110\\a.jpg", row),
              "image A H:\\zi\\41110\\a.jpg 191234.5,445678.25 1200 0");
    // A row that was never found leaves the coordinates and the scale empty, so the line becomes
    // "image A path ,  0".
    EXPECT_EQ(AutoCadImageLine("H:\\zi\\a.jpg", TCadSheetRow{}), "image A H:\\zi\\a.jpg ,  0"); // no row: empty fields
    EXPECT_EQ(AutoCadScript({"open x.dwg", "zoom E"}), QByteArray("open x.dwg\r\nzoom E\r\n"));
}

// A CR, LF or double quote in a path or a coordinate would start a new command line or break the
// quoting, so each such value is rejected with an Error.
TEST_P(Handover, PathsCannotAddCommands)
{
    TCadSheetRow row{true, 4, "1", "2"};
    EXPECT_THROW(AutoCadImageLine("H:\\zi\\a.jpg\r\nerase all", row), Error);
    EXPECT_THROW(AutoCadImageLine("H:\\zi\\a\".jpg", row), Error);
    EXPECT_THROW(AutoCadOpenLine("x.dwg\nquit"), Error);
    EXPECT_THROW(AutoCadImageLine("H:\\a.jpg", TCadSheetRow{true, 4, "1\nerase", "2"}), Error);
    // A blank would end the answer: such a path is quoted.
    EXPECT_EQ(AutoCadOpenLine("H:\\my maps\\x.dwg"), "open \"H:\\my maps\\x.dwg\"");
}

// The six-column list holds the sheet number in its fourth cell and the folder and file name in
// its last two. The picture's path is the store joined with those two cells.
TEST_P(Handover, SendToAutoCadWritesScriptAndStartsProgram)
{
    addZiRow(7, 4, "191234.5", "445678.25");
    TViewerOutputHost h = MakeHost(TOutputWindow::ZiView, 6);
    h.CadUrl = "C:\\Program Files\\AutoCAD\\acad.exe";
    TViewerOutput out(h);
    grid->AddRow({"12", "x", "y", "7", "41110\\", "s12.jpg"});
    grid->SetRow(1);

    // Three calls in a row: with no picture nothing is asked; when the question is answered no,
    // nothing is started; on the third call the scripted answers are used up and the hand-over
    // goes ahead.
    out.SendToAutoCad(); // empty viewer: nothing
    EXPECT_TRUE(dlg.questions.isEmpty());

    viewer->SetBitmap(TwoColourPicture(40, 30));
    dlg.questionAnswers = {false};
    out.SendToAutoCad();
    EXPECT_TRUE(spyLauncher.calls.isEmpty());

    out.SendToAutoCad();
    EXPECT_EQ(dlg.questions.last(), QStringLiteral("선택한 지적(임야)도를 AutoCAD 로 연결하겠습니까?"));
    // C: maps to the fixture's cdrive folder, so the script lands in that folder. Its image line
    // takes scale 1200 and the coordinates from the row of sheet 7.
    EXPECT_EQ(ReadAll(cdrive + "/cadlinkscrip.scr"),
              ("image A " + store + "41110\\s12.jpg 191234.5,445678.25 1200 0\r\nzoom E\r\n").toUtf8());
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    EXPECT_EQ(spyLauncher.calls[0].kind, "StartProgram");
    EXPECT_EQ(spyLauncher.calls[0].target, h.CadUrl);
    // AutoCAD gets "/b" and the script's native path as two separate arguments.
    EXPECT_EQ(spyLauncher.calls[0].args, QStringList({"/b", NativePath("C:\\cadlinkscrip.scr")}));
}

// With no AutoCAD path set, the user is told so before any script is written or any program is
// started.
TEST_P(Handover, AutoCadNotSet)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::ZiView, 6);
    TViewerOutput out(h);
    grid->AddRow({"12", "x", "y", "7", "a\\", "b.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(40, 30));
    out.SendToAutoCad();
    EXPECT_EQ(dlg.messages.last(), kCadurlMissingMessage);
    EXPECT_FALSE(QFile::exists(cdrive + "/cadlinkscrip.scr"));
    EXPECT_TRUE(spyLauncher.calls.isEmpty());
}

// The integrated search reads c_ckfile, with the sheet number in the sixth of its eight cells.
// Scale code 3 appears as 1000 in the image line.
TEST_P(Handover, CadLayerExportOfTheIntegratedSearch)
{
    db->Exec("insert into c_ckfile (xbun, xscale, lbx, lby, path, name) values (5, 3, '10', '20', 'p\\', 'm.jpg')");
    TViewerOutputHost h = MakeHost(TOutputWindow::TotalView, 8);
    h.CadUrl = "/opt/acad";
    QString drawing;
    h.CadDrawingFile = [&] { return drawing; };
    TViewerOutput out(h);
    grid->AddRow({"2001", "k", "1/1000", "3", "1", "5", "p\\", "m.jpg"});
    grid->SetRow(1);

    // The drawing comes from the CadDrawingFile callback. While it returns an empty path the
    // export stops before asking anything.
    out.ExportCadLayerToAutoCad(); // no drawing open
    EXPECT_TRUE(dlg.questions.isEmpty());

    drawing = store + "p\\m.dxf";
    // When the viewer holds no picture, the script only opens the drawing. Once a picture is
    // shown, the image line follows the open line.
    out.ExportCadLayerToAutoCad(); // layer 1 empty: open line only
    EXPECT_EQ(ReadAll(cdrive + "/cadlinkscrip.scr"), ("open " + drawing + "\r\n").toUtf8());

    viewer->SetBitmap(TwoColourPicture(40, 30));
    out.ExportCadLayerToAutoCad();
    EXPECT_EQ(ReadAll(cdrive + "/cadlinkscrip.scr"),
              ("open " + drawing + "\r\nimage A " + store + "p\\m.jpg 10,20 1000 0\r\n").toUtf8());
    // Only the last two calls start AutoCAD; the first stopped before the question.
    EXPECT_EQ(spyLauncher.calls.size(), 2);
}

TEST_P(Handover, MicroStationFiles)
{
    TViewerOutputHost h = MakeHost(TOutputWindow::CkView, 8);
    TViewerOutput out(h);
    const QString map = StorePicture("ck\\", "m1.jpg", TwoColourPicture(60, 40));
    grid->AddRow({"1", "a", "b", "c", "d", "e", "ck\\", "m1.jpg"});
    grid->SetRow(1);
    viewer->SetBitmap(TwoColourPicture(60, 40));

    // The MicroStation path is read from the settings file, key msurl in section public. Until it
    // is written there, the call stops with its message.
    out.SendToMicroStation(); // msurl absent: "no"
    EXPECT_EQ(dlg.messages.last(), kMsurlMissingMessage);
    EXPECT_FALSE(QFile::exists(cdrive + "/QuorLink01.txt"));

    ini().WriteString("public", "msurl", "C:\\Bentley\\ustation.exe");
    {
        QFile f(appDir + "Lib/QuorLink01.mvba");
        f.open(QIODevice::WriteOnly);
        f.write("macro");
    }
    {
        QFile f(cdrive + "/QuorLink01.jgw");
        f.open(QIODevice::WriteOnly);
        f.write("old");
    }
    // A stale world file is removed first. Then the macro project is copied from Lib, the key-ins
    // are written and the stored map is copied in as QuorLink01.jpg.
    out.SendToMicroStation();
    EXPECT_EQ(dlg.questions.last(), QStringLiteral("선택한 측량결과도를 MicroStation으로 연결하겠습니까?"));
    EXPECT_FALSE(QFile::exists(cdrive + "/QuorLink01.jgw"));
    EXPECT_EQ(ReadAll(cdrive + "/QuorLink01.mvba"), QByteArray("macro"));
    EXPECT_EQ(ReadAll(cdrive + "/QuorLink01.txt"), MicroStationKeyins());
    EXPECT_EQ(ReadAll(cdrive + "/QuorLink01.jpg"), ReadAll(map));
    ASSERT_EQ(spyLauncher.calls.size(), 1);
    EXPECT_EQ(spyLauncher.calls[0].target, "C:\\Bentley\\ustation.exe");
    // The "-s" switch and the key-in path form one joined argument, not two.
    EXPECT_EQ(spyLauncher.calls[0].args, QStringList({"-s" + NativePath("C:\\QuorLink01.txt")}));

    // A missing map: the message, and nothing is started.
    QFile::remove(map);
    out.SendToMicroStation();
    EXPECT_EQ(dlg.messages.last(), QStringLiteral("측량결과도를 찾을 수 없습니다! 담당자에게 문의하십시오."));
    EXPECT_EQ(spyLauncher.calls.size(), 1);
}

// A hand-over file is made new at its name: a link put there after the old file was removed
// (another's, to a file of theirs) is never written through; the hand-over fails with its
// message and the program is not started.
TEST_P(Handover, ALinkAtAHandoverNameIsNotWrittenThrough)
{
    // The sheet row, the stored map, the macro project and msurl all exist before the loop, so
    // each case gets as far as writing its own hand-over file.
    addZiRow(7, 4, "191234.5", "445678.25");
    const QString map = StorePicture("ck\\", "m1.jpg", TwoColourPicture(60, 40));
    {
        QFile f(appDir + "Lib/QuorLink01.mvba");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("macro");
    }
    ini().WriteString("public", "msurl", "C:\\Bentley\\ustation.exe");
    const OutsideFile victim(cdrive);
    QString linkAt;
    // The hook runs just after a hand-over file has been cleared. It puts a link to the outside
    // file at that one name, and only for the case under test.
    SetHandoverClearedHook([&](const QString& native) {
        if (native == NativePath(linkAt))
            QFile::link(victim.path, native);
    });
    struct Case {
        const char* what;
        QString name;           // the hand-over file
        bool microStation;      // else AutoCAD
        QString message;        // what the user is told
    };
    const Case cases[] = {
        {"AutoCAD script", kHandoverScript, false, "Unable to write to " + kHandoverScript},
        {"MicroStation macro project", kHandoverMvba, true, "Unable to write to " + kHandoverMvba},
        {"MicroStation key-ins", kHandoverKeyin, true, "Unable to write to " + kHandoverKeyin},
        {"MicroStation picture", kHandoverJpg, true, kStagingFailedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TViewerOutputHost h = MakeHost(c.microStation ? TOutputWindow::CkView : TOutputWindow::ZiView,
                                       c.microStation ? 8 : 6);
        // An AutoCAD path is set so that the AutoCAD case reaches its script instead of stopping
        // at the missing-path message.
        h.CadUrl = "/opt/acad";
        TViewerOutput out(h);
        if (c.microStation)
            grid->AddRow({"1", "a", "b", "c", "d", "e", "ck\\", "m1.jpg"});
        else
            grid->AddRow({"12", "x", "y", "7", "41110\\", "s12.jpg"});
        grid->SetRow(1);
        viewer->SetBitmap(TwoColourPicture(60, 40));
        linkAt = c.name;
        dlg.messages.clear();
        spyLauncher.calls.clear();
        Guard([&] { c.microStation ? out.SendToMicroStation() : out.SendToAutoCad(); });
        EXPECT_TRUE(victim.Untouched());
        EXPECT_TRUE(QFileInfo(NativePath(c.name)).isSymLink());
        EXPECT_EQ(dlg.messages, QStringList{c.message});
        EXPECT_TRUE(spyLauncher.calls.isEmpty());
        // Removing the link lets the next case start with no file at that name.
        QFile::remove(NativePath(c.name));
    }

    // The picture staged for the prints and Word: written or copied, the same.
    linkAt = TViewerOutput::StagingFile();
    // Writing a picture and copying the map to the staging file both return false while a link
    // sits at its name.
    EXPECT_FALSE(TViewerOutput::WriteStaging(TwoColourPicture(20, 20)));
    EXPECT_FALSE(TViewerOutput::CopyToStaging(map));
    EXPECT_TRUE(victim.Untouched());

    // Nothing put there: each file is made.
    linkAt.clear();
    EXPECT_TRUE(TViewerOutput::WriteStaging(TwoColourPicture(20, 20)));
    EXPECT_EQ(QImage(NativePath(TViewerOutput::StagingFile())).size(), QSize(20, 20));
    // The hook is reset, so no later test gets links put in its way.
    SetHandoverClearedHook({});
}

// Makes one instance of each Handover test per engine.
RZ_INSTANTIATE_ENGINES(Handover);
