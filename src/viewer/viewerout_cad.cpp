// TViewerOutput: hand-over to MicroStation and AutoCAD, and the integrated search's own
// outputs (drawing print of layer 1, save layer 1, open the map's folder).
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/settings.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/grid.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"
#include "viewer/handover.h"
#include "viewer/viewerout.h"

namespace rz {

// ---- MicroStation (survey-result and detailed-survey map views) ----

void TViewerOutput::SendToMicroStation()
{
    const int row = currentRow();
    if (!host_.List || host_.List->Cell(host_.KeyCol, row).isEmpty() || viewerEmpty())
        return;
    // Only the noun changes with the window: the detailed-survey map view says "세부측량원도" and every
    // other caller says "측량결과도", both in the question and in the not-found message.
    const bool wd = host_.Window == TOutputWindow::WdView;
    const QString what = wd ? QStringLiteral("세부측량원도") : QStringLiteral("측량결과도");
    if (!dialogs().Question(QStringLiteral("선택한 %1를 MicroStation으로 연결하겠습니까?").arg(what)))
        return;
    // The MicroStation path is read from the settings file at each press, so a change takes effect
    // without reopening the window; when IsMsUrlSet rejects it, no hand-over file is touched.
    const QString msurl = ReadMsUrl(IniFile(main->FIniPath));
    if (!IsMsUrlSet(msurl)) {
        dialogs().Message(kMsurlMissingMessage);
        return;
    }

    // The world file, key-in and macro hand-over files are removed first; the picture is not in
    // this list because RemakeHandoverCopy below makes it afresh.
    for (const QString& f : {kHandoverJgw, kHandoverKeyin, kHandoverMvba})
        QFile::remove(NativePath(f));
    // The macro comes from the program's Lib folder; failing to place it raises rz::Error instead
    // of showing a message.
    if (!RemakeHandoverCopy(JoinPath(main->FAppDir, QStringLiteral("Lib\\QuorLink01.mvba")), kHandoverMvba))
        throw Error(QStringLiteral("Unable to write to %1").arg(kHandoverMvba));
    // The key-ins are written before the map is looked up, so a missing map returns with the macro
    // and key-in files already in place, but nothing is launched.
    WriteHandoverFile(kHandoverKeyin, MicroStationKeyins());

    const TShownMap shown = shownMap();
    if (!FileExists(shown.file)) {
        if (shown.attachment)
            dialogs().Message(QStringLiteral("첨부서류를 찾을 수 없습니다! 담당자에게 문의하십시오."));
        else
            dialogs().Message(QStringLiteral("%1를 찾을 수 없습니다! 담당자에게 문의하십시오.").arg(what));
        return;
    }
    // The picture is copied afresh: a failed copy never hands over the previous map.
    if (!RemakeHandoverCopy(shown.file, kHandoverJpg)) {
        dialogs().Message(kStagingFailedMessage);
        return;
    }
    // MicroStation starts only after every hand-over file has been written.
    launcher().StartProgram(msurl, MicroStationArgs());
}

// ---- AutoCAD (cadastral map view, integrated search) ----

void TViewerOutput::SendToAutoCad()
{
    const int row = currentRow();
    if (!host_.List || host_.List->Cell(host_.KeyCol, row).isEmpty() || viewerEmpty())
        return;
    // The integrated search picks the survey-result question and the c_ckfile sheet table; the
    // cadastral map view picks its own question and c_zifile.
    const bool total = host_.Window == TOutputWindow::TotalView;
    const QString question = total ? QStringLiteral("선택한 측량결과도를 AutoCAD 로 연결하겠습니까?")
                                   : QStringLiteral("선택한 지적(임야)도를 AutoCAD 로 연결하겠습니까?");
    if (!dialogs().Question(question))
        return;
    // CadUrl was read when the window opened; when it is empty, the warning shows and no script is
    // written.
    if (host_.CadUrl.isEmpty()) {
        dialogs().Message(kCadurlMissingMessage);
        return;
    }
    const TCadSheetRow sheet = LookupCadSheet(total ? QStringLiteral("c_ckfile") : QStringLiteral("c_zifile"),
                                              host_.List->Cell(host_.XbunCol, row));
    // The script inserts the row's stored picture, placed by the sheet row found through the
    // map-number cell, then runs "zoom E" so AutoCAD shows the whole drawing.
    const QByteArray script =
        AutoCadScript({AutoCadImageLine(StoredFile(row), sheet), QStringLiteral("zoom E")});
    WriteHandoverFile(kHandoverScript, script);
    launcher().StartProgram(host_.CadUrl, AutoCadArgs());
}

void TViewerOutput::ExportCadLayerToAutoCad()
{
    // Without a CadDrawingFile function, or with nothing open in the CAD layer, the press does
    // nothing.
    const QString drawing = host_.CadDrawingFile ? host_.CadDrawingFile() : QString();
    if (drawing.isEmpty())
        return;
    if (!dialogs().Question(QStringLiteral("레이어의 파일을 AutoCAD 로 내보내겠습니까?")))
        return;
    if (host_.CadUrl.isEmpty()) {
        dialogs().Message(kCadurlMissingMessage);
        return;
    }
    // The drawing is opened first; the map picture is added only when the viewer shows one, so the
    // layer can be exported on its own.
    QStringList lines{AutoCadOpenLine(drawing)};
    if (!viewerEmpty()) {
        const int row = currentRow();
        // Only the integrated search calls this, so the sheet table is always c_ckfile.
        const TCadSheetRow sheet = LookupCadSheet(QStringLiteral("c_ckfile"), host_.List->Cell(host_.XbunCol, row));
        lines << AutoCadImageLine(StoredFile(row), sheet);
    }
    WriteHandoverFile(kHandoverScript, AutoCadScript(lines));
    launcher().StartProgram(host_.CadUrl, AutoCadArgs());
}

// ---- Integrated search ----

void TViewerOutput::PrintLayer1Click()
{
    // Layer 1 as it is shown, staged, on the drawing print of the map views.
    printShownMap(true);
}

void TViewerOutput::SaveLayer1Click()
{
    if (viewerEmpty())
        return;
    QString name = dialogs().SaveFile(QString(), QString(), QStringLiteral("JPEG (*.jpg)|*.jpg"));
    if (name.isEmpty())
        return;
    // A name without a suffix gets ".jpg" (for example "map" becomes "map.jpg"); a name with
    // another suffix keeps it but still receives JPEG data, because the writer's format is fixed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".jpg");
    // A .jpg name holds JPEG data.
    QImageWriter writer(NativePath(name), "JPEG");
    writer.setQuality(90);
    // Converting to RGB32 drops any alpha channel before the JPEG encoding at quality 90 of 100; a
    // failed write raises rz::Error naming the file.
    if (!writer.write(host_.Viewer->Bitmap().convertToFormat(QImage::Format_RGB32)))
        throw Error(QStringLiteral("Unable to write to %1").arg(name));
}

void TViewerOutput::OpenMapFolderClick()
{
    const int row = currentRow();
    if (!host_.List || host_.List->Cell(host_.FolderCol, row).isEmpty() || viewerEmpty())
        return;
    // A row's folder is shown only where it lies in the store, every link followed.
    const QString folder = host_.List->Cell(host_.FolderCol, row);
    // Two checks must both pass: the folder text must stay inside the store, and SaveDir plus the
    // folder must resolve below SaveDir; if either fails, the refusal is raised as an error.
    if (!StoreFolderInside(folder) || !PlaceResolvesBelow(host_.SaveDir, host_.SaveDir + folder))
        throw Error(StoredPlaceRefusedText(folder, QString()));
    launcher().OpenDocument(NativePath(host_.SaveDir + folder));
}

} // namespace rz
