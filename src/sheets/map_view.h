#pragma once
// The map view windows: Tck_view "측량결과도 조회", Twd_view "세부측량원도 조회" and Tzi_view
// "지적(임야)도 조회". One window configured by its kind's descriptor (TMapKindInfo): it finds
// the sheets that carry a lot (ck and wd also by survey kind and years), opens one with its
// lots, back sides and attachments, centres the view on a lot's marker, steps to the
// neighbouring lot numbers, measures distances and areas on the shown sheet, and hands the
// sheet to the output block (captures, map print, A4 piece, MicroStation or AutoCAD). Tzi_view
// also stores the scale of a sheet registered without one.
//
// Everything an action works on is the sheet that is opened (FOpened: its row, number, folder,
// file and scale as they were when it opened), never a row that is merely selected in the list.
#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

#include "sheets/cardcommon.h"
#include "sheets/map_view_data.h"
#include "sheets/mapfile.h"
#include "sheets/mapmeasure.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;
class TViewerLayer;
class TViewerOutput;
struct TLayerPaint;

class TMapViewWindow : public TCardWindow {
    Q_OBJECT
public:
    ~TMapViewWindow() override;

    const TMapKindInfo& Kind() const { return k_; }

    // ---- window state ----
    QString FSaveDir;
    bool FResultsReady = false;
    bool FLotsReady = false;
    bool FAttachmentsReady = false;
    bool FShowingAttachment = false;
    bool FMeasuring = false;
    int FResultRow = 1;
    int FLotRow = 1;
    int FAttachRow = 1;
    int FImageDpi = 0;          // resolution of the opened front image
    int FShownDpi = 0;          // resolution of the picture shown (front or attachment)
    QPoint FClickPoint;
    QString FCadUrl;            // zi: [public] cadurl
    int FCellVal = 0;           // zi: [viewer] cellval (read, unused)

    // The sheet that is opened: what every action works on.
    struct TOpenedSheet {
        int row = -1;           // its row in xgrid; -1 when none is open
        int xbun = 0;
        QString folder;
        QString name;
        QString scaleText;      // "축척" when it opened
        std::vector<TMapLot> lots; // its lots, in the order of the lot list
    };
    TOpenedSheet FOpened;
    // The search that filled the result list (the scale change refills the list from it).
    std::optional<TMapSearch> FLastSearch;
    TMapMeasure FMeasure;

    // ---- search ----
    TLotEntry* lot;
    QComboBox* xjuso1;
    QComboBox* xjuso2;
    QCheckBox* san;
    QLineEdit* xjuso3;
    QLineEdit* xjuso4;
    QCheckBox* dhck = nullptr;      // " 이동종목 :" (ck, wd)
    QComboBox* xkind = nullptr;
    QCheckBox* extck = nullptr;     // " 연도범위 :" (ck, wd)
    QLineEdit* fdate = nullptr;
    QLineEdit* rdate = nullptr;
    QCheckBox* marked;              // " 검색 지번 마커 표기"
    QPushButton* suiButton18;       // 검색
    QToolButton* SuiArrowButton1;   // up: next higher lot
    QToolButton* SuiArrowButton2;   // down: next lower lot

    // ---- lists ----
    QGroupBox* resultPanel;
    StringGrid* xgrid;
    QTabWidget* extsel;
    QGroupBox* lotPanel;
    StringGrid* zgrid;
    QGroupBox* attachPanel = nullptr;
    StringGrid* ygrid = nullptr;
    QPlainTextEdit* remark;

    // ---- viewer and outputs ----
    TDocumentViewer* ImgView;
    QProgressBar* suiProgressBar1;
    QWidget* suiPanel12;            // "메뉴": 돋보기, 취소
    QWidget* Panel2;                // zoom box and 화면보정
    QPushButton* suiButton6;        // 돋보기 활성화
    QPushButton* suiButton5;        // 활성화 된 기능 취소
    QPushButton* suiButton10;       // 화면 캡쳐 저장
    QPushButton* suiButton3;        // 화면 캡쳐 출력
    QPushButton* suiButton7;        // 화면 캡쳐 MicroSoft Word로 보내기
    QPushButton* suiButton13;       // 도면 출력
    QPushButton* suiButton2;        // MicroStation (ck, wd) or AutoCAD (zi)
    QPushButton* suiButton12;       // 거리, 면적 측정
    QPushButton* suiButton14;       // 종료 (계산)

    // ---- measuring (the panel "거리, 면적 계산" stays hidden) ----
    QGroupBox* suiPanel11;
    StringGrid* arrgrid;
    QLineEdit* aval;
    QPushButton* suiButton1;        // 새로 시작

    // ---- scale change (zi) ----
    QGroupBox* scalepanel = nullptr;
    QComboBox* mscale = nullptr;
    QPushButton* suiButton4 = nullptr;   // 변경
    QPushButton* suiButton11 = nullptr;  // 취소

    TViewerOutput& Output() { return *output_; }

    // ---- handlers ----
    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void suiButton18Click();
    void xgridDblClick();
    void zgridClick();
    void ygridClick();
    void SuiArrowButton1Click();
    void SuiArrowButton2Click();
    void ResetSearch();
    void ResetForm();
    void SelectSearchedLot();
    // The lot the search fields name (village code of town and village, 산 box, numbers).
    TLotAddress searchedLot() const;

    // Measuring.
    void N3Click();
    void N4Click();
    void ImgViewDblClick();
    void suiButton1Click();
    // The press on the image: pan, a measuring point, or the A4 piece's point.
    void ImgViewMouseDown(Qt::MouseButton button, const QPointF& viewPos);

    // Scale change (zi).
    void suiButton4Click();
    void suiButton11Click();

    // The label a marker of the selected lot row carries (as burnt into the opened sheet).
    QString SelectedLotLabel() const;

protected:
    TMapViewWindow(TMapKind kind, QWidget** slot, QWidget* parent);
    void FormClose() override;

private:
    void buildSearchPanel();
    void buildLists();
    void buildViewerPanel();
    void buildMeasurePanel();
    void buildScalePanel();
    void layOut();
    void bindOutput();

    // The search fields checked in the order of the search (or of the arrows); nothing after a
    // message.
    std::optional<TMapSearch> readSearch(bool arrow);
    bool yearRangeBad();
    // Runs a search; allowShortcut lets a search for a lot of the one sheet shown only select
    // the lot (the scale change refills the list).
    void runSearch(const TMapSearch& s, bool allowShortcut);
    void arrow(bool higher);
    // Opens the sheet of a result row (xgridDblClick opens the selected one).
    void openRow(int row);
    // The result panel's caption with the count of the rows listed.
    void setResultCaption();
    // Burns the selected lot's stored marker into the shown image.
    void burnSelectedLotMarker();
    // Shows the measurement's rows in arrgrid.
    void showMeasureRows();
    void burnSegment(const TMeasureSegment& segment);
    int shownDenominator() const;
    bool openedHasNoScale() const;

    const TMapKindInfo& k_;
    std::unique_ptr<TViewerOutput> output_;
};

class Tck_view : public TMapViewWindow {
    Q_OBJECT
public:
    explicit Tck_view(QWidget* parent = nullptr);
};

class Twd_view : public TMapViewWindow {
    Q_OBJECT
public:
    explicit Twd_view(QWidget* parent = nullptr);
};

class Tzi_view : public TMapViewWindow {
    Q_OBJECT
public:
    explicit Tzi_view(QWidget* parent = nullptr);
};

extern QWidget* ck_view;
extern QWidget* wd_view;
extern QWidget* zi_view;

// The messages of the scale change and of a sheet that is no longer there.
inline const QString kScaleQuestion = QStringLiteral("축척이 설정되지 않았습니다. 변경하겠습니까?");
inline const QString kScaleNotStoredMessage =
    QStringLiteral("선택한 도면을 찾을 수 없어 축척을 변경하지 못했습니다! 다시 검색하십시오.");

} // namespace rz
