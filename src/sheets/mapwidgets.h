#pragma once
// Pieces the map register and modify windows share: the sheet-data panel (year, survey kind,
// sheet number, scale, the eight corner coordinates and the remark, on four inner tabs) and the
// viewer panel "이미지 뷰어" with its side bar (zoom, smoothing, rotation, the magnifier panel,
// the marker coordinates vx, vy, the capture print button and the key memo).
#include <QGroupBox>
#include <QString>

#include "sheets/mapfile.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace rz {

class TDocumentViewer;

// Digits and Backspace only, at most maxDigits; an empty field shows "0" when the focus
// leaves it. Enter moves to `next` (when set) with its text selected, unless accept() says no.
void MakeMapNumberField(QLineEdit* edit, int maxDigits, const QString& hint);

class TMapSheetPanel : public QGroupBox {
    Q_OBJECT
public:
    // register: the survey-kind box is editable (a typed digit picks that item); else pick only.
    TMapSheetPanel(const TMapKindInfo& kind, const QString& caption, bool registerWindow,
                   QWidget* parent);

    const TMapKindInfo& kind;
    QTabWidget* suiPageControl1;
    QLineEdit* mdate = nullptr;     // ck, wd
    QComboBox* mxkind = nullptr;    // ck, wd
    QLineEdit* mdoho;
    QComboBox* mscale;
    QLineEdit* mltx;
    QLineEdit* mlty;
    QLineEdit* mrtx;
    QLineEdit* mrty;
    QLineEdit* mlbx;
    QLineEdit* mlby;
    QLineEdit* mrbx;
    QLineEdit* mrby;
    QPlainTextEdit* remark;
    // Focus after the last coordinate field of each tab and the scale: none by default.
    QWidget* afterScale = nullptr;

    // Survey kinds from c_ckkind in code order, first selected (ck, wd).
    void FillKinds();
    // Sheet number and coordinates "0", remark empty (year, kind and scale keep their values).
    void ResetNumbers();
    // The sheet data as entered (xdate, xkind code, xscale, doho, corners, remark).
    TSheetInfo Sheet() const;
    // Shows a sheet's data (kind and scale by their names and index).
    void ShowSheet(const TSheetInfo& s);
    // Page tab activation focus: year (or sheet number), upper-left X, lower-left X, remark.
    void FocusPage(int index);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool register_;
};

// The viewer panel of a map register or modify window.
struct TMapViewerPanel {
    QGroupBox* panel = nullptr;          // "이미지 뷰어" (suiPanel1)
    QProgressBar* ImgBar = nullptr;
    QLineEdit* vx = nullptr;             // "X좌표"
    QLineEdit* vy = nullptr;             // "Y좌표"
    QPushButton* printButton = nullptr;  // capture print "출력"
    QPushButton* magnButton = nullptr;   // 돋보기 (suiButton14)
    QPushButton* cancelButton = nullptr; // 취소 (suiButton13)
};
// magnPanelName: "suiPanel10" (register windows) or "suiPanel12" (modify windows);
// printName: the capture print button's component name.
TMapViewerPanel BuildMapViewerPanel(TDocumentViewer* view, QWidget* parent,
                                    const char* magnPanelName, const char* printName);

// Lines of the key memo under "빠른실행 :".
QString MapKeyMemoText();

} // namespace rz
