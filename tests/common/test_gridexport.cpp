// Grid export: the workbook read back from its zip package (cells as text, the header filled,
// rows and borders), and the road through the desktop handler with its warnings.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zip.h>

#include "common/gridexport.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/launcher.h"

namespace rz {
namespace {

QByteArray Entry(const QString& zipPath, const char* name)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(za, name, 0, &st) == 0) {
        if (zip_file_t* zf = zip_fopen(za, name, 0)) {
            out.resize(qsizetype(st.size));
            out.resize(qsizetype(std::max<zip_int64_t>(0, zip_fread(zf, out.data(), st.size))));
            zip_fclose(zf);
        }
    }
    zip_close(za);
    return out;
}

// The texts of the sheet's cells by reference ("A2" -> text), through the shared strings.
QMap<QString, QString> Cells(const QString& path)
{
    const QString sheet = QString::fromUtf8(Entry(path, "xl/worksheets/sheet1.xml"));
    const QString shared = QString::fromUtf8(Entry(path, "xl/sharedStrings.xml"));
    QStringList strings;
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto m = si.globalMatch(shared); m.hasNext();)
        strings << m.next().captured(1);
    QMap<QString, QString> cells;
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"[^>]*t=\"s\"[^>]*><v>([0-9]+)</v></c>"));
    for (auto m = cell.globalMatch(sheet); m.hasNext();) {
        const auto hit = m.next();
        cells[hit.captured(1)] = strings.value(hit.captured(2).toInt());
    }
    return cells;
}

// Width of each column of the sheet by its number from 1.
QMap<int, double> ColumnWidths(const QString& sheet)
{
    QMap<int, double> widths;
    static const QRegularExpression col(QStringLiteral("<col min=\"([0-9]+)\" max=\"[0-9]+\" width=\"([0-9.]+)\""));
    for (auto m = col.globalMatch(sheet); m.hasNext();) {
        const auto hit = m.next();
        widths[hit.captured(1).toInt()] = hit.captured(2).toDouble();
    }
    return widths;
}

// The style index of each cell by reference.
QMap<QString, int> CellStyles(const QString& sheet)
{
    QMap<QString, int> styles;
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\" s=\"([0-9]+)\""));
    for (auto m = cell.globalMatch(sheet); m.hasNext();) {
        const auto hit = m.next();
        styles[hit.captured(1)] = hit.captured(2).toInt();
    }
    return styles;
}

// The elements of a kind in the styles part, in order ("fill", "border").
QStringList Elements(const QString& styles, const char* name)
{
    QStringList out;
    const QRegularExpression e(QStringLiteral("<%1>.*?</%1>|<%1/>").arg(QString::fromLatin1(name)),
                               QRegularExpression::DotMatchesEverythingOption);
    for (auto m = e.globalMatch(styles); m.hasNext();)
        out << m.next().captured(0);
    return out;
}

// The attributes of each cell format (cellXfs) in order.
QList<QMap<QString, int>> CellFormats(const QString& styles)
{
    QList<QMap<QString, int>> out;
    const int from = styles.indexOf(QStringLiteral("<cellXfs"));
    const int to = styles.indexOf(QStringLiteral("</cellXfs>"));
    static const QRegularExpression xf(QStringLiteral("<xf ([^>]*)"));
    static const QRegularExpression attr(QStringLiteral("([A-Za-z]+)=\"([0-9]+)\""));
    for (auto m = xf.globalMatch(styles.mid(from, to - from)); m.hasNext();) {
        QMap<QString, int> a;
        const QString attrs = m.next().captured(1);
        for (auto n = attr.globalMatch(attrs); n.hasNext();) {
            const auto hit = n.next();
            a[hit.captured(1)] = hit.captured(2).toInt();
        }
        out << a;
    }
    return out;
}

class GridExport : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    SpyLauncher spy;
    StringGrid grid;
    QTemporaryDir dir;
    void SetUp() override
    {
        setDialogs(&dialogs);
        setLauncher(&spy);
        grid.SetColCount(3);
        grid.ClearRows();
        grid.SetHeaders({QStringLiteral("등록자"), QStringLiteral("주민번호"), QStringLiteral("코드")});
    }
    void TearDown() override
    {
        setLauncher(nullptr);
        setDialogs(nullptr);
    }
};

TEST_F(GridExport, CellsStayTextAndTheHeaderIsFilled)
{
    grid.AddRow({QStringLiteral("홍길동"), QStringLiteral("0101013234567"), QStringLiteral("00123")});
    grid.AddRow({QStringLiteral("김철수"), QStringLiteral("2024-01-05"), QStringLiteral("7")});
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    WriteGridWorkbook(grid, path);

    const QMap<QString, QString> cells = Cells(path);
    EXPECT_EQ(cells.value("A1"), QStringLiteral("등록자"));
    EXPECT_EQ(cells.value("C1"), QStringLiteral("코드"));
    EXPECT_EQ(cells.value("A2"), QStringLiteral("홍길동"));
    EXPECT_EQ(cells.value("B2"), QStringLiteral("0101013234567"));
    EXPECT_EQ(cells.value("C2"), QStringLiteral("00123"));
    EXPECT_EQ(cells.value("B3"), QStringLiteral("2024-01-05"));
    EXPECT_EQ(cells.value("C3"), QStringLiteral("7")); // a digit text is a text cell too

    const QString sheet = QString::fromUtf8(Entry(path, "xl/worksheets/sheet1.xml"));
    // No cell is a number: every one refers to a shared string.
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"[A-Z]+[0-9]+\"(?![^>]*t=\"s\")[^>]*><v>"))));
    // The header, two data rows and the empty trailing row, 20 points high, all bordered.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<dimension ref=\"A1:C4\"/>"))) << sheet.toStdString();
    EXPECT_EQ(sheet.count(QStringLiteral("ht=\"20\"")), 4);
    const QString styles = QString::fromUtf8(Entry(path, "xl/styles.xml"));
    EXPECT_TRUE(styles.contains(QStringLiteral("FFFFFF99"))) << styles.toStdString();
    EXPECT_TRUE(styles.contains(QStringLiteral("style=\"hair\"")));
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"@\"")));

    // Each column as wide as its widest text plus a margin of 2, a Hangul letter counting as
    // two digits: 등록자 / 홍길동 6, 0101013234567 13, 00123 5.
    const QMap<int, double> widths = ColumnWidths(sheet);
    const struct { int col; double width; } expected[] = {{1, 8}, {2, 15}, {3, 7}};
    for (const auto& e : expected) {
        ASSERT_TRUE(widths.contains(e.col)) << e.col;
        EXPECT_GE(widths[e.col], e.width) << "column " << e.col;
        EXPECT_LT(widths[e.col], e.width + 1) << "column " << e.col;
    }

    // Row 1 in the filled header style, every other row in the body style; both bordered.
    const QList<QMap<QString, int>> xfs = CellFormats(styles);
    const QMap<QString, int> style = CellStyles(sheet);
    ASSERT_EQ(style.size(), 12);
    const int header = style.value("A1");
    const int body = style.value("A2");
    EXPECT_NE(header, body);
    for (auto it = style.begin(); it != style.end(); ++it)
        EXPECT_EQ(it.value(), it.key().endsWith('1') && it.key().size() == 2 ? header : body) << it.key().toStdString();
    ASSERT_LT(std::max(header, body), xfs.size());
    const QStringList fills = Elements(styles, "fill");
    const QStringList borders = Elements(styles, "border");
    ASSERT_LT(xfs[header].value("fillId"), fills.size());
    EXPECT_TRUE(fills[xfs[header].value("fillId")].contains("FFFFFF99"));
    EXPECT_FALSE(fills[xfs[body].value("fillId")].contains("FFFFFF99"));
    for (int xf : {header, body}) {
        ASSERT_LT(xfs[xf].value("borderId"), borders.size());
        EXPECT_EQ(borders[xfs[xf].value("borderId")].count("style=\"hair\""), 4) << xf;
    }
}

TEST_F(GridExport, OpensAFreshWorkbookWithTheDesktopHandler)
{
    grid.AddRow({QStringLiteral("홍길동"), QString(), QStringLiteral("0012")});
    const QString first = ExportGridToExcel(grid);
    const QString second = ExportGridToExcel(grid);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    ASSERT_EQ(spy.calls.size(), 2);
    EXPECT_EQ(spy.calls[0].kind, "OpenDocument");
    EXPECT_EQ(spy.calls[0].target, first);
    EXPECT_EQ(Cells(first).value("C2"), QStringLiteral("0012"));
    EXPECT_TRUE(dialogs.calls.isEmpty());
    QFile::remove(first);
    QFile::remove(second);
}

TEST_F(GridExport, NothingWithoutADataRowAndAWarningWithoutAHandler)
{
    EXPECT_TRUE(ExportGridToExcel(grid).isEmpty()); // header and the empty trailing row only
    EXPECT_TRUE(spy.calls.isEmpty());
    EXPECT_TRUE(dialogs.calls.isEmpty());

    grid.AddRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    spy.hasHandler = false;
    EXPECT_TRUE(ExportGridToExcel(grid).isEmpty());
    EXPECT_TRUE(spy.calls.isEmpty());
    EXPECT_EQ(dialogs.messages, QStringList{kExcelMissingMessage});

    // A handler that cannot be started: the same warning, and no workbook is left behind.
    spy.hasHandler = true;
    spy.result = false;
    dialogs.clear();
    EXPECT_TRUE(ExportGridToExcel(grid).isEmpty());
    ASSERT_EQ(spy.calls.size(), 1);
    EXPECT_FALSE(QFile::exists(spy.calls[0].target));
    EXPECT_EQ(dialogs.messages, QStringList{kExcelMissingMessage});
}

TEST_F(GridExport, AWorkbookThatCannotBeWrittenSaysSo)
{
    grid.AddRow({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const QString path = dir.filePath(QStringLiteral("missing/t.xlsx"));
    try {
        WriteGridWorkbook(grid, path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unable to write to %1").arg(path));
    }
}

TEST(SheetColumns, Names)
{
    EXPECT_EQ(SheetColumnName(0), "A");
    EXPECT_EQ(SheetColumnName(1), "B");
    EXPECT_EQ(SheetColumnName(7), "H");
    EXPECT_EQ(SheetColumnName(25), "Z");
    EXPECT_EQ(SheetColumnName(26), "AA");
}

} // namespace
} // namespace rz
