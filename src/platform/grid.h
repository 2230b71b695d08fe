#pragma once
// String grid with the semantics the windows rely on:
// - Cell(col, row) addresses a cell; row 0 is the fixed header row;
// - a list holds one empty trailing row; AddRow() inserts a row before it, so a result count
//   is RowCount() - 2;
// - a column of width 0 is hidden (key columns);
// - SetRow() from code runs the click handler exactly as a user's pick does;
// - the select-cell handler runs before the click handler and may refuse the move.
#include <QColor>
#include <QMap>
#include <QTableWidget>
#include <functional>

namespace rz {

class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    void SetColCount(int n);
    int RowCount() const { return rowCount(); }
    void SetRowCount(int n); // includes the header row

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // Header texts in row 0.
    void SetHeaders(const QStringList& headers);
    void SetColWidth(int col, int width); // 0 hides the column
    int ColWidth(int col) const;
    // Widens every shown column whose texts (header included) do not fit, so that no value is
    // cut; columns are never narrowed and hidden ones stay hidden.
    void WidenColumnsToFit();
    // Columns that fit their values as the grid fills: a text set into a shown column (header
    // included) that does not fit widens the column to show it whole, and ClearRows gives every
    // column back the width SetColWidth gave it. Off by default.
    void SetFitToValues(bool on);
    // Width a column needs to show the text of one cell whole: the text in the cell's font, the
    // cell's margins and the grid line.
    int WidthToShow(int col, int row) const;

    // Empties the list: header row plus one empty trailing row.
    void ClearRows();
    // Inserts a row before the trailing row and fills it; returns its index.
    int AddRow(const QStringList& cells);
    // Removes a data row (the header and the trailing row stay).
    void DeleteRow(int row);
    // Number of data rows (RowCount() - 2, never below 0).
    int DataRowCount() const;
    // True when the row has any non-empty cell.
    bool RowHasData(int row) const;

    int Row() const { return row_; }
    // Makes row current and runs onSelectCell then onClick, as a pick by the user does.
    void SetRow(int row);

    // Handlers; the window sets them.
    std::function<void(int col, int row, bool& canSelect)> onSelectCell;
    std::function<void()> onClick;
    std::function<void()> onDblClick;

    int Col() const { return col_; }
    // Background colour of a data row (all its cells, also cells filled later).
    void SetRowColor(int row, const QColor& color);
    // Alignment of a column's cells (also cells filled later).
    void SetColAlignment(int col, Qt::Alignment alignment);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pick(int row, int col);
    bool moveTo(int row, int col); // select-cell test and move; true when moved
    void syncCurrent();
    void afterResize();
    void styleHeaderCell(int col);
    QTableWidgetItem* ensureItem(int col, int row);
    int row_ = 1;
    int col_ = 0;
    bool pressed_ = false;
    QMap<int, Qt::Alignment> colAlignments_;
    QMap<int, int> setWidths_; // widths given by SetColWidth, for SetFitToValues
    bool fitToValues_ = false;
    void fitCell(int col, int row);
};

} // namespace rz
