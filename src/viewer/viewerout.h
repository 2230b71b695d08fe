#pragma once
// TViewerOutput: the output block of the document windows.
//
// One implementation of the output operations (screen capture with save, print and Word,
// page to Word, page prints, certified copies with the print log, map prints and the A4 piece,
// hand-over to MicroStation and AutoCAD, default-printer change, HWP buttons and the
// integrated search's own outputs). Each window fills a TViewerOutputHost with its viewer,
// its "수정출력" box, its page or result list and the other pieces its kind uses, and its
// thin button handlers call the operations below (or Bind() connects them).
//
// Pictures go through the staging file FAppDir + "Tools\imgtemp.bmp", written afresh for each
// output; an output whose staging fails stops with kStagingFailedMessage and never sends an
// older picture. Layout and fit follow the picture that is printed (stored file or edited
// view). Every print goes to printers().Printer(); previews through dialogs().PrintPreview.
#include <QImage>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <functional>

#include "viewer/print_log.h"
#include "viewer/printer.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TQuickRep;

// The windows that carry the output block.
enum class TOutputWindow {
    CardView, HzView, IdnView, TjbView, BbView, // page view windows
    CkView, WdView, ZiView,                     // map view windows
    MapInsert, MapSelect,                       // map register and modify windows (capture print)
    TotalView                                   // integrated search (viewing layer 1)
};

// What a window gives its output block.
struct TViewerOutputHost {
    TOutputWindow Window = TOutputWindow::IdnView;
    QWidget* Form = nullptr;            // the window (owner of layouts, disabled during previews)
    TDocumentViewer* Viewer = nullptr;  // ImgView (ImgView1 in the integrated search)
    QCheckBox* CheckBox1 = nullptr;     // "수정출력" (page view windows)
    QString SaveDir;                    // the kind's [kind] savedir, read when the window opened

    // The page list (fgrid), the card faces (ygrid of the card view) or the sheet list (xgrid).
    StringGrid* List = nullptr;
    std::function<int()> CurrentRow;    // row of the page or sheet shown
    int KindCol = -1;                   // kind name ("구분1" in the card view)
    int FolderCol = -1;                 // folder relative to SaveDir (-1: none, card view)
    int FileCol = -1;                   // file name (card view: path relative to SaveDir)
    int KeyCol = 0;                     // map windows: a sheet row is there when this is not empty
    int XbunCol = -1;                   // map windows: the map table's number (zi 3, total 5)

    // Overlay panels hidden while a capture is taken.
    struct Overlay {
        QWidget* Panel = nullptr;
        bool OnSave = false, OnPrint = false, OnWord = false;
        bool ShowAgain = true;          // shown again after the capture
    };
    QList<Overlay> Overlays;

    // Output buttons by component name ("suiButton12" ...), for ApplyUserLevel and Bind.
    QMap<QString, QWidget*> Buttons;

    // Map windows: back side and attachments (ygrid; columns 0 "서류종류", 1 "name").
    StringGrid* AttachList = nullptr;
    std::function<int()> AttachRow;            // FAttachRow
    std::function<bool()> ShowingAttachment;   // FShowingAttachment
    std::function<QPoint()> ClickPoint;        // FClickPoint (image pixels)
    std::function<double()> ImageDpi;          // FImageDpi

    // Replotting-plan view.
    std::function<int()> BookNumber;           // xgrid column 0 of the current book row
    std::function<TLotSearch()> LotSearch;     // f_sel lot tab boxes
    QComboBox* coms = nullptr;                 // fee combo
    QCheckBox* psel = nullptr;                 // "범위 :"
    QLineEdit* pn1 = nullptr;
    QLineEdit* pn2 = nullptr;
    QProgressBar* suiProgressBar1 = nullptr;

    // Integrated search (and the cadastral map view): [public] cadurl read when the window
    // opened; the drawing file open in the CAD layer ("" when none).
    QString CadUrl;
    std::function<QString()> CadDrawingFile;
};

// Fills the column numbers of a window kind (the window then sets its widgets and functions,
// and its overlay panels with CaptureOverlays).
TViewerOutputHost DefaultOutputHost(TOutputWindow window);

// The overlay panels a capture hides, by the window kind's rules, from the window's panels
// by component name: the survey-result and detailed-survey map views hide "suiPanel12" and
// "Panel2" (shown again) and "PnlMagn" (left hidden) for the capture print only; the cadastral
// map view hides those and "scalepanel" (left hidden) for print, save and Word; the integrated
// search hides "toolbox1" (shown again) for print, save and Word. Other windows hide nothing.
QList<TViewerOutputHost::Overlay> CaptureOverlays(TOutputWindow window,
                                                  const QMap<QString, QWidget*>& panels);

// Settings of a certified copy, read afresh at every press.
struct TCertSettings {
    bool labelck = true;
    bool frame = true;
    QString prtlabel;
    bool color = false;
    bool psize = false;
    int prnqrt = 0;     // 0: the driver's default (card view)
    bool prnlog = false;
};
// Settings of the page prints.
struct TPrintSettings {
    bool color = false;
    bool psize = false;
    int prnqrt = 300;
    bool prnlog = false;
};

// Message texts.
inline const QString kPrinterFaultMessage = QStringLiteral("출력할 프린터 상태가 올바르지 않습니다!");
inline const QString kWordMissingMessage = QStringLiteral("MicroSoft Word가 설치되어 있지 않습니다!");
inline const QString kPageNotFoundMessage =
    QStringLiteral("토지대장을 찾을 수 없습니다! 담당자에게 문의하십시오.");
inline const QString kRangeMessage = QStringLiteral("시작 순번이 범위 순번보다 큽니다! 확인하십시오.");
inline const QString kLargePrintQuestion = QStringLiteral("대용량 이미지 출력입니다. 출력하겠습니까?");
inline const QString kHwpNotice =
    QStringLiteral("한글97버전 이후 배급사에서 기능을 제공하지 않고 있습니다.");
inline const QString kStagingFailedMessage =
    QStringLiteral("출력할 이미지 파일을 만들 수 없습니다! 확인하십시오.");
inline const QString kMsurlMissingMessage =
    QStringLiteral("MicroStation 실행파일이 설정되지 않았습니다! 환경설정을 확인하십시오.");
inline const QString kCadurlMissingMessage = QStringLiteral(
    "AutoCAD 제품군이 설치되지 않았거나 환경을 설정하지 않았습니다! 확인하십시오.");

class TViewerOutput {
public:
    explicit TViewerOutput(TViewerOutputHost host);
    TViewerOutputHost& Host() { return host_; }

    // Connects the window's output buttons (Host().Buttons, by component name, as the window
    // kind carries them) to the operations, each inside Guard. Optional for the windows.
    void Bind();
    // Hides the level-restricted buttons when level is above 1 (the windows call it when
    // they are shown, with main->FUserLevel).
    void ApplyUserLevel(int level);

    // ---- Screen capture ----
    enum class TCaptureUse { Save, Print, Word };
    // The viewer's visible area (its viewport, without the scroll bars) grabbed from the
    // window itself and written to the staging file. Returns the capture.
    QImage CaptureView(TCaptureUse use);
    void CaptureSaveClick();
    void CapturePrintClick();
    void CaptureToWordClick();

    // ---- Word ----
    void ImageToWordClick();
    // A new .docx with the picture inline and centred, opened with the desktop's handler;
    // the Word warning when there is none.
    void WordInsertPicture(const QString& pictureFile);
    // False (after the "Word missing" warning) when no word processor handles .docx files.
    bool WordAvailable();

    // ---- Page prints (land-movement, special-act, non-corporate register views) ----
    void PrintPageClick();          // replotting-plan view: certified copies, page range
    bool PrintPage(int row, const TPrintSettings& s);

    // ---- Prints over several rows ----
    // A print over several rows (the card view's faces, the replotting-plan view's range of
    // pages) is one print run. While it lasts, PrintCertifiedCopy passes over a row whose
    // picture cannot be read (its place refused, its file no picture): the run notes it by
    // RowName and tells it when it ends, before any box naming the files written, and the
    // print goes on with the next row. A print of one row ends with the reader's error, as
    // any single print does.
    class TRowsPrint {
    public:
        TRowsPrint(TViewerOutput& out, int rows);
        ~TRowsPrint();
        TRowsPrint(const TRowsPrint&) = delete;
        TRowsPrint& operator=(const TRowsPrint&) = delete;

    private:
        TViewerOutput& out_;
        bool several_;
        TPrintRun run_;
    };
    // A row as its list shows it: the card face's three classification names and its side,
    // a page's number and kind.
    QString RowName(int row) const;

    // ---- Certified copies ----
    TCertSettings ReadCertSettings() const;
    // Prints the certified copy of a row of the list (card view: the face row of ygrid).
    // True when the page printed. Card view: a printer fault raises rz::Error; replotting-
    // plan view: the fault message, and a print-log row only for a printed page. A picture
    // that cannot be read raises its error, or inside a TRowsPrint is noted and gives false.
    bool PrintCertifiedCopy(int row, const TCertSettings& s);

    // ---- Maps ----
    void PrintMapClick();
    // Prints a picture file on the picture page chosen by the picture's own size.
    // sheetOrBack: a map sheet or a back side (unscaled with psize "0").
    bool PrintMapSheet(const QString& file, bool color, bool psize, bool sheetOrBack);
    void PrintSplitA4();

    // ---- Hand-over ----
    void SendToMicroStation();
    void SendToAutoCad();
    void ExportCadLayerToAutoCad();   // integrated search: AutoCAD1 "AutoCAD 내보내기"

    // ---- Printer, HWP, integrated search ----
    void ChangeDefaultPrinter();
    void SaveAsHwpClick();
    void CaptureAsHwpClick();
    void PrintLayer1Click();          // integrated search suiButton13 "도면 출력"
    void SaveLayer1Click();           // integrated search suiButton1 "파일 저장"
    void OpenMapFolderClick();        // integrated search suiButton4 "파일 경로 열기"

    // ---- Shared pieces ----
    // FAppDir + "Tools\imgtemp.bmp".
    static QString StagingFile();
    // Writes a picture to the staging file afresh, made new as a hand-over file is
    // (RemakeHandoverFile); false (nothing left behind) on failure.
    static bool WriteStaging(const QImage& picture);
    // Copies a file to the staging file afresh, the same way; false on failure.
    static bool CopyToStaging(const QString& file);
    // Stored file of a list row: SaveDir + folder column + file column (Windows form); raises
    // when the row's place leaves the store.
    QString StoredFile(int row) const;
    // SaveDir + relative (StoredFileText).
    QString checkedStoredFile(const QString& relative) const;
    QString KindName(int row) const;
    // Sends a layout to the program's printer as one job; false on a printer fault.
    static bool SendToPrinter(const TQuickRep& layout);

private:
    bool viewerEmpty() const;
    bool editedOutput() const;
    int currentRow() const;
    // The picture printed for a row: the edited view (staged) for the shown page with
    // "수정출력" ticked, else the stored file. Returns a null image after a staging failure
    // (the message has been shown); throws rz::Error when the stored file cannot be read.
    QImage pagePicture(int row, bool stageEdited);
    void setFormEnabled(bool on);
    void writeCaptureLog();
    bool isBoundView() const;
    bool isMapView() const;
    // What a map window shows of its current sheet row: the sheet itself, or a row of the
    // back-side and attachment list.
    struct TShownMap {
        bool attachment = false;
        bool back = false;          // the attachment row's kind is "뒷면"
        QString file;               // the stored file of what is shown
    };
    TShownMap shownMap() const;
    // The drawing print of the map views and the integrated search: the question for a sheet
    // or a back side, then the stored file (or, fromViewer, the viewer's bitmap staged) on
    // the picture page; a sheet or back side prints unscaled with psize "0".
    void printShownMap(bool fromViewer);
    // One picture on the picture page of its shape, fitted, as the caller's settings say.
    // False after a printer fault (the message has been shown).
    bool printPicturePage(const QImage& picture, bool stretch, int quality, bool color);

    TViewerOutputHost host_;
    int rowsPrints_ = 0;    // TRowsPrint over several rows in progress
};

} // namespace rz
