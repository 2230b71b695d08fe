// String grid: header row, trailing row, hidden columns and the pick handlers.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "platform/grid.h"

namespace {

void mouse(QWidget* w, QEvent::Type type, const QPoint& pos)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, const QPoint& pos)
{
    mouse(w, QEvent::MouseButtonPress, pos);
    mouse(w, QEvent::MouseButtonRelease, pos);
}

void doubleClick(QWidget* w, const QPoint& pos)
{
    click(w, pos);
    mouse(w, QEvent::MouseButtonDblClick, pos);
    mouse(w, QEvent::MouseButtonRelease, pos);
}

void key(QWidget* w, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct GridFixture : ::testing::Test {
    rz::StringGrid grid;
    QStringList log;
    bool allow = true;
    void SetUp() override
    {
        grid.SetColCount(3);
        grid.SetHeaders({"년도", "도호", "xbun"});
        grid.ClearRows();
        grid.onSelectCell = [this](int col, int row, bool& can) {
            log << QString("select %1,%2").arg(col).arg(row);
            can = allow;
        };
        grid.onClick = [this] { log << QString("click %1").arg(grid.Row()); };
        grid.onDblClick = [this] { log << QString("dbl %1").arg(grid.Row()); };
    }
};

TEST_F(GridFixture, RowsAreAddedBeforeTheTrailingRow)
{
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.DataRowCount(), 0);
    EXPECT_EQ(grid.Cell(1, 0), "도호");
    EXPECT_EQ(grid.AddRow({"1999", "12", "7"}), 1);
    EXPECT_EQ(grid.AddRow({"2001", "3"}), 2);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.DataRowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 2), "2001");
    EXPECT_FALSE(grid.RowHasData(3)); // the trailing row stays empty
    EXPECT_TRUE(grid.RowHasData(1));
    grid.DeleteRow(1);
    EXPECT_EQ(grid.Cell(0, 1), "2001");
    grid.DeleteRow(2); // the trailing row is not removed
    grid.DeleteRow(0); // nor the header
    EXPECT_EQ(grid.RowCount(), 3);
    grid.ClearRows();
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cell(0, 1), "");
    EXPECT_EQ(grid.Cell(0, 0), "년도");
    EXPECT_TRUE(log.isEmpty()); // filling never runs the handlers
}

TEST_F(GridFixture, SetRowRunsSelectThenClickOnlyForAnotherRow)
{
    grid.AddRow({"1999"});
    grid.AddRow({"2001"});
    grid.SetRow(1); // already current: nothing happens
    EXPECT_TRUE(log.isEmpty());
    grid.SetRow(2);
    EXPECT_EQ(log, QStringList({"select 0,2", "click 2"}));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.currentRow(), 2);

    log.clear();
    allow = false; // a refused move leaves the row; the click handler still runs
    grid.SetRow(3);
    EXPECT_EQ(log, QStringList({"select 0,3", "click 2"}));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_THROW(grid.SetRow(9), std::exception);
}

TEST_F(GridFixture, MouseClicksPickDataRowsButNotTheHeader)
{
    grid.resize(400, 300);
    grid.AddRow({"1999"});
    grid.AddRow({"2001"});
    const QPoint header = grid.visualRect(grid.model()->index(0, 0)).center();
    const QPoint row2 = grid.visualRect(grid.model()->index(2, 1)).center();
    click(grid.viewport(), header);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_TRUE(log.isEmpty());
    click(grid.viewport(), row2);
    EXPECT_EQ(log, QStringList({"select 1,2", "click 2"}));
    log.clear();
    doubleClick(grid.viewport(), row2);
    EXPECT_EQ(log, QStringList({"click 2", "dbl 2"})); // one click, then the double click
    log.clear();
    key(&grid, Qt::Key_Up);
    EXPECT_EQ(log, QStringList({"select 1,1", "click 1"}));
    key(&grid, Qt::Key_Up); // the header row is never reached
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(GridFixture, WidthZeroHidesAColumnAndCellsAreReadOnly)
{
    grid.SetColWidth(2, 0);
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.ColWidth(2), 0);
    grid.SetColWidth(2, 60);
    EXPECT_FALSE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.ColWidth(2), 60);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
}

// A value is never cut ("chiefadmin" in a column laid out for "chiefad..."); a column wide
// enough keeps its width, a hidden key column stays hidden.
TEST_F(GridFixture, ColumnsWidenToTheirValues)
{
    grid.SetColWidth(0, 30);
    grid.SetColWidth(1, 400);
    grid.SetColWidth(2, 0);
    const QString longId = QStringLiteral("chiefadmin 지적통합관리담당");
    grid.AddRow({longId, QStringLiteral("1"), QStringLiteral("a very long hidden key value")});
    grid.WidenColumnsToFit();
    const QFontMetrics fm(grid.item(1, 0)->font());
    EXPECT_GT(grid.ColWidth(0), fm.horizontalAdvance(longId));
    EXPECT_EQ(grid.ColWidth(1), 400);
    EXPECT_TRUE(grid.isColumnHidden(2));
}

// The width a cell's text needs when shown whole: the text in the font, the item view's text
// margin on both sides, the grid line.
int Needed(const rz::StringGrid& grid, const QString& text, const QFont& font)
{
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    return QFontMetrics(font).horizontalAdvance(text) + 2 * margin + 1;
}

TEST_F(GridFixture, ColumnsFitTheValuesAsTheGridFills)
{
    const QStringList headers = {QStringLiteral("연도"), QStringLiteral("서류명칭"), QStringLiteral("지번"),
                                 QStringLiteral("key")};
    grid.SetColCount(4);
    grid.SetHeaders(headers);
    for (int c : {0, 1, 2})
        grid.SetColWidth(c, 20);
    grid.SetColWidth(3, 0);
    grid.SetFitToValues(true);
    QFont bold = grid.font();
    bold.setBold(true);
    for (int c : {0, 1, 2})
        EXPECT_GE(grid.ColWidth(c), Needed(grid, headers[c], bold)) << "header " << c;

    struct Case {
        int col;
        QString value;
    };
    const Case cases[] = {{0, QStringLiteral("2006")}, {1, QStringLiteral("토지이동결의서 제1권")}, {2, QStringLiteral("1010-1010")}};
    grid.AddRow({cases[0].value, QStringLiteral("가"), QString(), QStringLiteral("a long hidden key value")});
    grid.SetCell(cases[1].col, 1, cases[1].value);
    grid.SetCell(cases[2].col, 1, cases[2].value);
    for (const Case& c : cases)
        EXPECT_GE(grid.ColWidth(c.col), Needed(grid, c.value, grid.font())) << c.value.toStdString();
    EXPECT_TRUE(grid.isColumnHidden(3)) << "a hidden key column stays hidden";

    // Emptied, the columns go back to their widths and fit the header again.
    grid.ClearRows();
    EXPECT_GE(grid.ColWidth(1), Needed(grid, headers[1], bold));
    EXPECT_LT(grid.ColWidth(1), Needed(grid, cases[1].value, grid.font()));

    // A grid that does not fit keeps the widths it was given.
    rz::StringGrid fixed;
    fixed.SetColCount(1);
    fixed.SetColWidth(0, 30);
    fixed.AddRow({QStringLiteral("토지이동결의서")});
    EXPECT_EQ(fixed.ColWidth(0), 30);
}

} // namespace
