#pragma once
// Map modify windows: Tck_select "측량결과도 수정", Twd_select "세부측량원도 수정" and
// Tzi_select "지적(임야)도 수정". Sheets are found by a lot (ck, wd: or by survey kind and year
// range; zi: or by serial range), loaded into the viewer, and their sheet data, lots with
// markers and (ck, wd) attachments changed; a sheet or (ck, wd) one attachment goes to the
// restore folder. One window configured by the kind's descriptor; every change runs through the
// window-free unit of sheets/mapedit.h. map_select.cpp holds the frame, search, loading and the
// sheet data; map_select_edit.cpp the lots, attachments and removal.
#include <QString>
#include <memory>
#include <vector>

#include "sheets/cardcommon.h"
#include "sheets/mapedit.h"
#include "sheets/mapwidgets.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;
class TMapSheetPanel;
class TViewerOutput;

class TMapSelect : public TCardWindow {
    Q_OBJECT
public:
    TMapSelect(TMapKind kind, QWidget** slot, QWidget* parent);
    ~TMapSelect() override;

    const TMapKindInfo& kind;

    // Settings and state.
    QString FOpenDir, FSaveDir, FReDir, FViewMode;
    int FResultRow = 1, FLotRow = 1, FAttachRow = 1, FSearchedLotRow = 1;
    bool FResultsReady = true, FLotsReady = true, FAttachmentsReady = true;
    bool FShowingAttachment = false, FMarkerPending = false;

    // Left pages.
    QTabWidget* xsel;
    // Search.
    QTabWidget* sel = nullptr;          // ck, wd: "지번검색", "등록종목검색"
    TLotEntry* search;                  // xjuso1 .. xjuso4, san
    QToolButton* SuiArrowButton1;       // up
    QToolButton* SuiArrowButton2;       // down
    QComboBox* xkind = nullptr;         // ck, wd
    QCheckBox* extck = nullptr;         // ck, wd " 연도 범위 :"
    QLineEdit* fdate = nullptr;
    QLineEdit* rdate = nullptr;
    QCheckBox* xsw = nullptr;           // zi " 순번으로 검색 :"
    QLineEdit* f_edate1 = nullptr;
    QLineEdit* f_edate2 = nullptr;
    QCheckBox* marked;
    QPushButton* suiButton18;           // 검색
    QGroupBox* suiPanel5;
    StringGrid* xgrid;
    TMapSheetPanel* sheet;
    QPushButton* suiButton15;           // 수정 (sheet data)
    // Lots.
    QGroupBox* suiPanel7;
    TLotEntry* edit;                    // rexjuso1 .. rexjuso4, resan
    QComboBox* zimok2;
    QPushButton* suiButton7;            // 마커
    QPushButton* suiButton4;            // 적용
    QPushButton* suiButton5;            // 수정
    QPushButton* suiButton6;            // 일괄수정
    QPushButton* suiButton10;           // 삭제 (lot)
    StringGrid* zgrid;
    // Attachments (ck, wd).
    QGroupBox* suiPanel3 = nullptr;
    QPushButton* suiButton11 = nullptr; // 도면선택
    QLineEdit* pathname2 = nullptr;
    QLineEdit* imgname2 = nullptr;
    QComboBox* kindbox = nullptr;
    QPushButton* suiButton12 = nullptr; // 추가
    QPushButton* suiButton3 = nullptr;  // 수정 (kind)
    QPushButton* suiButton2 = nullptr;  // 복구 (attachment)
    StringGrid* ygrid = nullptr;
    // Actions.
    QPushButton* suiButton26;           // 복구 / 삭제 (sheet)

    TDocumentViewer* ImgView;
    TMapViewerPanel viewerPanel;

    // The loaded sheet as read, its lots and attachments as stored (rows 1.. of the grids).
    bool Loaded() const { return loaded_.xbun != 0; }
    const TSheetInfo& LoadedSheet() const { return loaded_; }
    const std::vector<TMapLot>& LoadedLots() const { return lots_; }
    const std::vector<TMapAttachment>& LoadedAttachments() const { return attachments_; }

    // Handlers (frame, search, sheet data: map_select.cpp).
    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void HelpRequested() override;
    void ResetSearch();
    void ResetForm();
    void suiButton18Click();        // 검색
    void SuiArrowButton1Click();    // next higher lot
    void SuiArrowButton2Click();    // next lower lot
    void xgridClick();              // load the sheet of FResultRow
    void suiButton15Click();        // save the sheet data
    // Lots, attachments, removal (map_select_edit.cpp).
    void LoadMapLots();
    void LoadAttachments();
    void ShowListCounts();
    void zgridClick();
    void ygridClick();
    void suiButton7Click();         // 마커
    void suiButton4Click();         // 적용
    void suiButton10Click();        // delete a lot
    void suiButton5Click();         // change a lot
    void suiButton6Click();         // all lots to another village
    void suiButton11Click();        // pick an attachment file
    void suiButton12Click();        // add it
    void suiButton3Click();         // change an attachment's kind
    void suiButton2Click();         // remove an attachment
    void suiButton26Click();        // remove the sheet
    void MarkerCancelled();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* BuildSearchPage();
    QWidget* BuildLotPage();
    QWidget* BuildAttachmentPage();
    bool SearchLotChecks(bool needMain, QString& juso1, QString& juso2);
    // The arrow buttons: the next higher (up) or lower lot with a sheet, searched.
    void StepLot(bool up);
    TYearRange Years() const;
    void ShowResults(const std::vector<TMapHit>& hits);
    void ShowFront();
    // The lot the edit entry names (village code looked up, land category code).
    TMapLot EditedLot() const;
    // 마커 and 수정 checks; false after the message.
    bool EditChecks();
    // Shows a stored file of the loaded sheet (front or attachment) with the progress bar. One
    // that cannot be shown (its place refused, its file unreadable) leaves the view empty, so
    // nothing of the picture shown before stays beside the row chosen, and the error goes on.
    void LoadWithBar(const QString& folder, const QString& name, int zoomItem);

    TSheetInfo loaded_;
    std::vector<TMapLot> lots_;
    std::vector<TMapAttachment> attachments_;
    std::unique_ptr<TViewerOutput> output_;
    QString lastDialogFile_;
};

class Tck_select : public TMapSelect {
    Q_OBJECT
public:
    explicit Tck_select(QWidget* parent = nullptr);
};
class Twd_select : public TMapSelect {
    Q_OBJECT
public:
    explicit Twd_select(QWidget* parent = nullptr);
};
class Tzi_select : public TMapSelect {
    Q_OBJECT
public:
    explicit Tzi_select(QWidget* parent = nullptr);
};

extern QWidget* ck_select;
extern QWidget* wd_select;
extern QWidget* zi_select;

} // namespace rz
