/*
 * StringGrid turns a QTableWidget into a grid of strings with a fixed layout. Row 0 is a bold,
 * grey header that cannot be selected, the last row is a trailing row kept below the data, and the
 * rows between are the data rows (DataRowCount). The current cell lives in row_ and col_; moveTo
 * changes them after asking onSelectCell, and syncCurrent mirrors them into Qt's selection as one
 * whole selected row. Mouse and key handlers send every move through pick or moveTo. Widths set by
 * SetColWidth are remembered in setWidths_, and with fitToValues_ on, columns only ever widen to
 * fit their text.
 */
#include "platform/grid.h"

#include "platform/errors.h"

#include <QFontMetrics>
#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

namespace rz {

namespace {
// Background of every header-row cell, applied by styleHeaderCell.
const QColor kHeaderColor(0xE0, 0xE0, 0xE0);
}

StringGrid::StringGrid(QWidget* parent)
    : QTableWidget(parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Row height follows the font: the text height plus 8 pixels of room.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false); // Tab leaves the grid, as in the other controls
    // Row 0 is the header and row 1 the trailing row, so a new grid has no data rows (DataRowCount
    // 0).
    setRowCount(2);
}

void StringGrid::SetColCount(int n)
{
    const int old = columnCount();
    // Negative counts become 0. Only columns added past the old count get a styled header cell,
    // and the current column is clamped to the last one so syncCurrent finds it in range.
    setColumnCount(qMax(0, n));
    for (int c = old; c < columnCount(); ++c)
        styleHeaderCell(c);
    if (col_ >= columnCount())
        col_ = qMax(0, columnCount() - 1);
    syncCurrent();
}

void StringGrid::SetRowCount(int n)
{
    // At least the header row stays; afterResize then pulls row_ back into range and restyles the
    // header.
    setRowCount(qMax(1, n));
    afterResize();
}

QString StringGrid::Cell(int col, int row) const
{
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

void StringGrid::SetCell(int col, int row, const QString& text)
{
    // ensureItem returns null out of range, so a cell outside the grid is ignored, not created.
    if (QTableWidgetItem* it = ensureItem(col, row)) {
        it->setText(text);
        if (fitToValues_)
            fitCell(col, row);
    }
}

void StringGrid::SetHeaders(const QStringList& headers)
{
    if (headers.size() > columnCount())
        SetColCount(static_cast<int>(headers.size()));
    for (int c = 0; c < headers.size(); ++c)
        SetCell(c, 0, headers[c]);
}

void StringGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col >= columnCount())
        return;
    // The width asked for is remembered (0 when hidden) so ClearRows can restore it before fitting
    // again.
    setWidths_[col] = qMax(0, width);
    // Zero or a negative width hides the column, and ColWidth then reports 0 for it.
    if (width <= 0) {
        setColumnHidden(col, true);
    } else {
        setColumnHidden(col, false);
        setColumnWidth(col, width);
    }
}

void StringGrid::SetFitToValues(bool on)
{
    fitToValues_ = on;
    // Turning fitting on widens at once; turning it off leaves the widths as they are.
    if (on)
        WidenColumnsToFit();
}

int StringGrid::WidthToShow(int col, int row) const
{
    // A cell out of range gives an invalid index and needs no width.
    const QModelIndex index = model()->index(row, col);
    if (!index.isValid())
        return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QAbstractItemDelegate* delegate = itemDelegateForColumn(col);
    if (!delegate)
        delegate = itemDelegate();
    // The delegate's own measure (text, its margins), and the grid line the cell gives up.
    return delegate->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
}

void StringGrid::fitCell(int col, int row)
{
    if (isColumnHidden(col) || Cell(col, row).isEmpty())
        return;
    // Columns only grow: a need of 84 in a column 60 wide sets it to 84, while a need of 40 leaves
    // it at 60.
    const int need = WidthToShow(col, row);
    if (need > columnWidth(col))
        setColumnWidth(col, need);
}

void StringGrid::WidenColumnsToFit()
{
    for (int c = 0; c < columnCount(); ++c)
        for (int r = 0; r < rowCount(); ++r)
            fitCell(c, r);
}

int StringGrid::ColWidth(int col) const
{
    if (col < 0 || col >= columnCount() || isColumnHidden(col))
        return 0;
    return columnWidth(col);
}

void StringGrid::ClearRows()
{
    // Shrinking to the header row drops every data row and the trailing row's items; growing back
    // adds an empty trailing row.
    setRowCount(1);
    setRowCount(2);
    if (fitToValues_) {
        // Fitting never narrows, so columns are first put back to the widths given to SetColWidth,
        // or widths fitted to the old rows would remain.
        for (auto w = setWidths_.constBegin(); w != setWidths_.constEnd(); ++w)
            if (w.value() > 0 && w.key() < columnCount())
                setColumnWidth(w.key(), w.value());
        WidenColumnsToFit(); // the header row
    }
    row_ = 1;
    syncCurrent();
}

int StringGrid::AddRow(const QStringList& cells)
{
    // SetRowCount may leave only the header, so the trailing row is restored first and the insert
    // lands below the header.
    if (rowCount() < 2)
        setRowCount(2);
    // The new row goes just above the trailing row: with 4 rows (header, two data rows, trailing)
    // it becomes row 3, and the trailing row moves to 4.
    const int row = rowCount() - 1;
    insertRow(row);
    // Cells past the last column are dropped.
    for (int c = 0; c < cells.size() && c < columnCount(); ++c)
        SetCell(c, row, cells[c]);
    syncCurrent(); // the current row keeps its number, as in a grid that grew by one row
    return row;
}

void StringGrid::DeleteRow(int row)
{
    // The header and the trailing row cannot be deleted.
    if (row < 1 || row >= rowCount() - 1)
        return;
    removeRow(row);
    afterResize();
}

int StringGrid::DataRowCount() const
{
    return qMax(0, rowCount() - 2);
}

bool StringGrid::RowHasData(int row) const
{
    for (int c = 0; c < columnCount(); ++c)
        if (!Cell(c, row).isEmpty())
            return true;
    return false;
}

void StringGrid::SetRow(int row)
{
    // Neither onSelectCell nor onClick fires for the row already current.
    if (row == row_)
        return; // the current row is not picked again
    // The trailing row may be picked; only the header and rows past the end throw.
    if (row < 1 || row >= rowCount())
        throw Error(QStringLiteral("Grid index out of range"));
    pick(row, col_);
}

void StringGrid::SetRowColor(int row, const QColor& color)
{
    // Header cells keep their own background. Missing items are created so every column shows the
    // colour.
    if (row < 1 || row >= rowCount())
        return;
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* it = ensureItem(c, row))
            it->setBackground(color);
}

void StringGrid::SetColAlignment(int col, Qt::Alignment alignment)
{
    // Kept for the items ensureItem makes later; items that already exist in data rows change now,
    // and the header stays centred.
    colAlignments_[col] = alignment;
    for (int r = 1; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col))
            it->setTextAlignment(alignment);
}

// The select-cell handler may refuse the move; the click handler runs either way, as a
// click on the platform's grid does.
void StringGrid::pick(int row, int col)
{
    moveTo(row, col);
    if (onClick)
        onClick();
}

bool StringGrid::moveTo(int row, int col)
{
    // A grid with no columns still accepts column 0, so a row can be made current before columns
    // are set.
    if (row < 1 || row >= rowCount() || col < 0 || col >= qMax(1, columnCount()))
        return false;
    bool canSelect = true;
    if (onSelectCell)
        onSelectCell(col, row, canSelect);
    // A refused move leaves row_ and col_ as they were and returns false, which mousePressEvent
    // uses to skip the base handler.
    if (!canSelect)
        return false;
    row_ = row;
    col_ = col;
    syncCurrent();
    return true;
}

void StringGrid::syncCurrent()
{
    // With no valid current row, or no columns, nothing is shown selected.
    if (row_ < 1 || row_ >= rowCount() || columnCount() == 0) {
        clearSelection();
        return;
    }
    int col = col_;
    // A hidden or missing current column is replaced, for display only, by the first visible one,
    // or by the last column when all are hidden; col_ itself keeps its value.
    if (col >= columnCount() || isColumnHidden(col)) {
        col = 0;
        while (col < columnCount() - 1 && isColumnHidden(col))
            ++col;
    }
    setCurrentIndex(model()->index(row_, col));
    // The whole row is selected, whichever cell is current.
    selectRow(row_);
}

void StringGrid::afterResize()
{
    // With row_ 5 and the grid cut to 3 rows, row_ becomes 2, the trailing row.
    if (row_ >= rowCount())
        row_ = qMax(1, rowCount() - 1);
    for (int c = 0; c < columnCount(); ++c)
        styleHeaderCell(c);
    syncCurrent();
}

void StringGrid::styleHeaderCell(int col)
{
    QTableWidgetItem* it = item(0, col);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(0, col, it);
    }
    // Enabled only: a header cell can be neither selected nor edited.
    it->setFlags(Qt::ItemIsEnabled);
    it->setBackground(kHeaderColor);
    QFont f = font();
    f.setBold(true);
    it->setFont(f);
    it->setTextAlignment(Qt::AlignCenter);
}

QTableWidgetItem* StringGrid::ensureItem(int col, int row)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return nullptr;
    // Text written into row 0 goes onto a styled header cell, so it keeps the header's look.
    if (row == 0)
        styleHeaderCell(col);
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        const auto a = colAlignments_.constFind(col);
        if (a != colAlignments_.constEnd())
            it->setTextAlignment(*a);
        setItem(row, col, it);
    }
    return it;
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    pressed_ = false;
    // Other buttons are taken without moving the current cell or reaching the base handler.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Returning while pressed_ is false keeps the release from firing onClick.
    if (!index.isValid() || index.row() < 1)
        return; // the header row is not a row that can be picked
    // Set before moveTo, so the release fires onClick even when onSelectCell refuses the move.
    pressed_ = true;
    // Pressing the current cell counts as moved without asking onSelectCell again.
    const bool moved = (index.row() == row_ && index.column() == col_) || moveTo(index.row(), index.column());
    // The base handler, which would move Qt's own selection, runs only when editing is on and the
    // move went through.
    if (moved && editTriggers() != QAbstractItemView::NoEditTriggers)
        QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (editTriggers() != QAbstractItemView::NoEditTriggers)
        QTableWidget::mouseReleaseEvent(event);
    // Only a release that follows a press on a data row counts as a click.
    if (!pressed_)
        return;
    pressed_ = false;
    if (onClick)
        onClick();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressed_ = false; // the second release of a double click is no click of its own
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() < 1)
        return;
    if (editTriggers() != QAbstractItemView::NoEditTriggers)
        QTableWidget::mouseDoubleClickEvent(event);
    // Fires for any data cell; the first press of the double click has already moved the current
    // cell.
    if (onDblClick)
        onDblClick();
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    const int last = rowCount() - 1;
    // The rows that fit in view, less one: a viewport 200 high with rows 24 high gives 200/24 = 8,
    // so Page Down moves 7 rows.
    const int page = qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize()) - 1);
    int row = row_;
    int col = col_;
    switch (event->key()) {
    case Qt::Key_Up: row = row_ - 1; break;
    case Qt::Key_Down: row = row_ + 1; break;
    case Qt::Key_PageUp: row = row_ - page; break;
    case Qt::Key_PageDown: row = row_ + page; break;
    // Home and End without Ctrl move nothing.
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier)
            row = 1;
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier)
            row = last;
        break;
    case Qt::Key_Left:
        // Steps left past hidden columns but stops at column 0 even when it is hidden.
        do { --col; } while (col > 0 && isColumnHidden(col));
        break;
    case Qt::Key_Right:
        do { ++col; } while (col < columnCount() - 1 && isColumnHidden(col));
        break;
    default:
        // Other keys belong to the window (Enter chains, function keys); with editing enabled
        // they edit the cell. No key moves the current row behind the handlers' back.
        if (editTriggers() != QAbstractItemView::NoEditTriggers)
            QTableWidget::keyPressEvent(event);
        else
            event->ignore();
        return;
    }
    // Keys never reach the header; the trailing row (last) can be reached.
    row = qBound(1, row, qMax(1, last));
    col = qBound(0, col, qMax(0, columnCount() - 1));
    // Stepping onto a hidden column at either end leaves the column unchanged.
    if (isColumnHidden(col))
        col = col_;
    // pick runs only on a real change, so onSelectCell and onClick do not fire at the edges.
    if (row != row_ || col != col_)
        pick(row, col);
    // Navigation keys are taken even when nothing moved, so they never reach the window.
    event->accept();
}

} // namespace rz
