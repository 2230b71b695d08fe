#pragma once
// What a grid cuts: the cells of its shown columns whose text is wider than the column, measured
// in the cell's font with the item view's text margin on both sides and the grid line.
#include <QFontMetrics>
#include <QStringList>
#include <QStyle>

#include "platform/grid.h"

namespace rz::test {

inline int TextWidthInCell(const StringGrid& grid, const QString& text, const QFont& font)
{
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return QFontMetrics(font).horizontalAdvance(text) + 2 * margin + 1;
}

// "col,row text" for every cut cell; empty when every value shows whole.
inline QStringList CutCells(const StringGrid& grid)
{
    QStringList cut;
    for (int c = 0; c < grid.ColCount(); ++c) {
        if (grid.ColWidth(c) == 0)
            continue;
        for (int r = 0; r < grid.RowCount(); ++r) {
            const QTableWidgetItem* it = grid.item(r, c);
            if (!it || it->text().isEmpty())
                continue;
            const QFont font = it->data(Qt::FontRole).isValid() ? it->font() : grid.font();
            if (TextWidthInCell(grid, it->text(), font) > grid.ColWidth(c))
                cut << QStringLiteral("%1,%2 %3").arg(c).arg(r).arg(it->text());
        }
    }
    return cut;
}

} // namespace rz::test
