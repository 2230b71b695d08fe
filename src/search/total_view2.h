#pragma once
// Ttotal_view2 "지적 통합 검색": one place to find a document of any kind but the special-act
// papers by its lot or register data, and to look at up to four documents side by side. The
// left half is the page control `sel` with one search tab per kind (ck, card, idn, hz, bb, zi,
// wd), the right half the four-layer block (fourlayer.h). A tab hands the row chosen in its
// result grid to the frame, which loads it into the target layer (LoadSelectedDocument).
//
// The tabs share a design per family: TMapSearchTab (ck, wd, zi: one implementation read from
// the map kind's descriptor), TCardSearchTab, TBookLotTab (idn, hz) and TBbSearchTab. Their rules
// and statements live in total_rules.h and sheets/map_view_data.h.
#include <QImage>
#include <QMap>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "core/workwindow.h"
#include "search/total_rules.h"
#include "sheets/mapfile.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace rz {

class StringGrid;
class TFourLayerView;
class TImageLayer;
class TLotEntry;
class TViewerLayer;
class TViewerOutput;
struct TMapKindInfo;
class Ttotal_view2;

// The common shape of a tab's search panel and result panel.
class TTotalTabBase : public QWidget {
    Q_OBJECT
public:
    TTotalTabBase(Ttotal_view2& w, TTotalTab tab);
    const TTotalTabInfo& Info() const { return info_; }
    QGroupBox* SearchPanel;   // "검색"
    QGroupBox* ResultPanel;   // result caption with its count
    StringGrid* Grid;         // the result grid (bb: the page list fgrid is the loaded one)
    // The grid that LoadSelectedDocument reads on this page.
    virtual StringGrid* LoadGrid() const { return Grid; }
    void ShowCount(int count);

protected:
    Ttotal_view2& w_;
    const TTotalTabInfo& info_;
};

// Survey-result maps (ck), detailed-survey master maps (wd) and cadastral maps (zi).
class TMapSearchTab : public TTotalTabBase {
    Q_OBJECT
public:
    TMapSearchTab(Ttotal_view2& w, TTotalTab tab);
    const TMapKindInfo& Kind() const { return k_; }

    TLotEntry* lot;
    QToolButton* upArrow;
    QToolButton* downArrow;
    QCheckBox* kindBox = nullptr;   // dhck / wdhck
    QComboBox* kindList = nullptr;  // xkind / wxkind
    QCheckBox* yearBox = nullptr;   // feck / wfeck
    QLineEdit* fromYear = nullptr;
    QLineEdit* toYear = nullptr;
    QCheckBox* marked;
    QPushButton* searchButton;
    QToolButton* pageButton;        // suiButton14 / suiButton31 / suiButton28
    QTabWidget* sidePages;
    StringGrid* lotGrid;            // zgrid / wjgrid / egrid
    StringGrid* attachGrid = nullptr; // ygrid / wfgrid
    StringGrid* indexGrid = nullptr;  // igrid (ck; never filled)
    QPlainTextEdit* memo;           // remark / suiMemo1 / zremark

    void Search();
    void Step(bool higher);
    void OpenMap();
    void LotPick();
    void ResetTab();                // ResetCkTab / ResetWdTab / ResetZiTab
    void ResetLotGrids();
    void OpenAttachment();          // wd: images only (ck goes to the window's opener)

private:
    bool checkYears();
    bool selectSearchedLot();
    TLotAddress searchedLot() const;
    const TMapKindInfo& k_;
    std::vector<TMapLot> lots_;     // the lots of the opened map, in the order of lotGrid
    bool stepping_ = false;
};

class TCardSearchTab : public TTotalTabBase {
    Q_OBJECT
public:
    explicit TCardSearchTab(Ttotal_view2& w);
    TLotEntry* lot;
    QLineEdit* cjuso5;
    QToolButton* upArrow;    // SuiArrowButton3
    QToolButton* downArrow;  // SuiArrowButton4
    QPushButton* searchButton; // suiButton12
    QToolButton* toCk;       // suiButton16
    QToolButton* toIdn;      // suiButton19
    void Search();
    void Step(bool higher);
    void Open();
    void ResetTab();         // ResetCardTab
};

class TBookLotTab : public TTotalTabBase {
    Q_OBJECT
public:
    TBookLotTab(Ttotal_view2& w, TTotalTab tab);
    bool Hz() const { return info_.tab == TTotalTab::Hz; }
    TLotEntry* lot;
    QRadioButton* side0;
    QRadioButton* side1;
    QToolButton* upArrow;
    QToolButton* downArrow;
    QPushButton* searchButton;
    QToolButton* leftButton;   // suiButton20 / suiButton23
    QToolButton* rightButton;  // suiButton21 / suiButton29
    void Search();
    void Step(bool higher);
    void Open();
    void ResetTab();           // ResetIdnTab / ResetHzTab

private:
    std::optional<TBookLotSearch> readSearch(bool forStep);
};

class TBbSearchTab : public TTotalTabBase {
    Q_OBJECT
public:
    explicit TBbSearchTab(Ttotal_view2& w);
    StringGrid* LoadGrid() const override { return fgrid; }
    std::array<QRadioButton*, 3> bbck;
    QLineEdit* f_sdate;
    QLineEdit* f_bname;
    QLineEdit* f_bid;
    QPushButton* searchButton;  // suiButton24
    QToolButton* toHz;          // suiButton25
    QToolButton* toZi;          // suiButton26
    QGroupBox* pagePanel;       // suiPanel11
    StringGrid* fgrid;
    QGroupBox* ownPanel;
    StringGrid* ogrid;
    TBbMode Mode() const;
    void ChooseMode(TBbMode mode);
    void Search();
    void ListPages();           // bgridDblClick
    void OpenMatch();           // ogridClick
    void OpenPage();            // fgridDblClick

private:
    QString modeText() const;
};

class Ttotal_view2 : public TWorkWindow {
    Q_OBJECT
public:
    explicit Ttotal_view2(QWidget** slot = nullptr, QWidget* parent = nullptr);
    ~Ttotal_view2() override;

    // ---- shared state ----
    int FTargetLayer = 1;
    QMap<QString, QString> FSaveDir;    // by settings section
    QString FCadUrl;
    QString FVpUrl;
    bool FCkZiWdBbReady = false;
    bool FCardIdnHzReady = false;
    bool FLotsReady = false;
    bool FPagesReady = false;
    bool FAttachmentShown = false;
    bool FDuplicatesReady = false;
    int FPanMode = 1;
    QString SaveDirOf(TTotalTab tab) const { return FSaveDir.value(TotalTabInfo(tab).section); }
    // SaveDirOf(tab) + relative (a row's folder and name, Windows form); raises when the row's
    // place leaves the store (StoredFilePath).
    QString StoredFileOf(TTotalTab tab, const QString& relative) const;

    // ---- controls ----
    QTabWidget* sel;
    TFourLayerView* layers;
    QProgressBar* ingbar;
    QWidget* toolbox1 = nullptr;
    QCheckBox* ImageInterpolate;
    QCheckBox* suiCheckBox1;          // 돋보기 panel
    QGroupBox* overpan;
    QSlider* LayerOpacity;
    QCheckBox* LayerInterpolate;
    QWidget* imgpan;                  // brightness
    QLineEdit* bright1;
    QAction* N33 = nullptr;           // 이미지 조정
    QAction* N151 = nullptr;          // 명도15 + 보정
    std::array<TTotalTabBase*, kTotalTabCount> tabs{};
    TMapSearchTab* ck() const;
    TCardSearchTab* card() const;
    TBookLotTab* idn() const;
    TBookLotTab* hz() const;
    TBbSearchTab* bb() const;
    TMapSearchTab* zi() const;
    TMapSearchTab* wd() const;
    TViewerOutput* Output() const { return output_; }

    // ---- frame operations ----
    TImageLayer* ImageLayer(int number) const;
    bool LayerEmpty(int number) const;
    void LoadSelectedDocument();
    // The page menu of the result grids: load the active page's row into layer n.
    void LoadIntoLayer(int n);
    // The survey-result map's back side and attachments (ygrid).
    void ygridDblClick();
    // An attachment image (its folder and name relative to the tab's store) into the first
    // empty of layers 1, 3, 4 (FTargetLayer unchanged).
    void ShowAttachmentImage(TTotalTab tab, const QString& relative);
    // Hands a lot (positions of town and village, numbers) to another page and searches.
    void HandLot(TLotEntry* from, TTotalTab to);
    // Layer 1's lot markers of a lot grid.
    void BurnLotMarkers(StringGrid* lotGrid);
    void CentreLayer1On(StringGrid* lotGrid);
    // Shared part of the map tabs' resets.
    void ResetMapState();
    // FPanMode of the three image layers.
    void SetPanMode(int mode);

    // ---- layer 1 tools ----
    void ShowMagnifierClick();        // N12, suiButton6, F5
    void CancelToolClick();           // N13, suiButton5, F6
    void ToggleBrightPanel();         // N33
    void Bright15Click();             // N151
    void OverlayClick(int source);    // N110 (3), N111 (4)
    void LayerOpacityChange();
    bool FormKeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    void FormCreate();
    void FormShow();
    void buildLayers();
    void buildToolbox();
    void attachGridMenu(StringGrid* g);
    // StoredFileOf for a load into the layer; a refused place drops the layer's load first.
    QString layerFile(TImageLayer* layer, TTotalTab tab, const QString& relative) const;
    TViewerOutput* output_ = nullptr;
    TViewerLayer* overlay_ = nullptr;
    QImage overlayPicture_;
    bool shown_ = false;
};

extern QWidget* total_view2;

} // namespace rz
