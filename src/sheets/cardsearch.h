#pragma once
// The lot search that the card modification and view windows share: search panel "지번 검색"
// (town, village, main and sub-number, lot arrows, building prefix, 검색), the result grid
// ygrid and the viewer. Each window configures it by kind and adds its own panels.
#include <QString>
#include <vector>

#include "sheets/cardcommon.h"
#include "sheets/cardfile.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace rz {

class Query;
class StringGrid;
class TDocumentViewer;
class TLotEntry;

class TCardSearchWindow : public TCardWindow {
    Q_OBJECT
public:
    enum class Kind { Select, View };

    // Form fields shared by both windows.
    QString FSaveDir;
    bool FResultsReady = false;
    int FGridRow = 1;
    // The rows of the last search, in grid order (row r is FFaces[r - 1]).
    std::vector<TCardFace> FFaces;

    // Search panel "지번 검색".
    TLotEntry* lot;
    QComboBox* xjuso1;
    QComboBox* xjuso2;
    QLineEdit* xjuso3;
    QLineEdit* xjuso4;
    QToolButton* SuiArrowButton1;   // up: next higher lot
    QToolButton* SuiArrowButton2;   // down: next lower lot
    QLineEdit* xjuso5;              // building prefix
    QPushButton* suiButton18;       // 검색
    QGroupBox* resultPanel;
    StringGrid* ygrid;
    TDocumentViewer* ImgView;

    // Handlers.
    void suiButton18Click();
    void SuiArrowButton1Click();
    void SuiArrowButton2Click();
    void ygridSelectCell(int col, int row, bool& canSelect);

    // The face of a grid row (nullptr for the header and the empty last row).
    const TCardFace* FaceAt(int row) const;

protected:
    TCardSearchWindow(Kind kind, QWidget** slot, QWidget* parent);

    // Widgets are made by the constructor; the window lays them out: search panel, results and
    // the window's own panels below them on the left, its viewer panel on the right.
    void LayOut(const QList<QWidget*>& below, QWidget* viewerPanel);

    virtual void ClearResults();
    // Runs after the search fields were checked and before the statement (the modification
    // window copies the lot into its edit side).
    virtual void BeforeSearch() {}
    // Runs after the grid was filled.
    virtual void AfterSearch(int count) {}
    // Columns of a result row.
    virtual QStringList ResultCells(const TCardFace& face) const;
    // The query of search and arrows: TempQuery (modification) or TempQuery2 (view).
    Query& SearchQuery() const;
    void FocusSearchField(int field);
    // Shows the face of a result row at a zoom item. A face that cannot be shown (its place
    // refused, its file unreadable) leaves none: the view is emptied and FaceLost runs before
    // the error goes on, so nothing of the face shown before stays beside the row chosen.
    void LoadFace(int row, int zoomItem);
    virtual void FaceLost() {}

    Kind kind_;

private:
    void Arrow(bool up);
    QWidget* searchPanel_;
};

} // namespace rz
