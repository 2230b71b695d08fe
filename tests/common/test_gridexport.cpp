// Grid export: the workbook read back from its zip package (cells as text, the header filled,
// rows and borders), and the road through the desktop handler with its warnings.
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <zip.h>

#include "common/gridexport.h"
#include "platform/clock.h"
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

// A shared string's text as a spreadsheet reads it: the XML entities, then every "_xHHHH_" from
// left to right as the one character it stands for.
QString ReadBack(QString xml)
{
    xml.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    for (auto m = escape.globalMatch(xml); m.hasNext();) {
        const auto hit = m.next();
        out += xml.mid(from, hit.capturedStart() - from);
        out += QChar(char16_t(hit.captured(1).toUShort(nullptr, 16)));
        from = hit.capturedEnd();
    }
    return out + xml.mid(from);
}

// The texts of the sheet's cells by reference ("A2" -> text), through the shared strings.
QMap<QString, QString> Cells(const QString& path)
{
    const QString sheet = QString::fromUtf8(Entry(path, "xl/worksheets/sheet1.xml"));
    const QString shared = QString::fromUtf8(Entry(path, "xl/sharedStrings.xml"));
    QStringList strings;
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto m = si.globalMatch(shared); m.hasNext();)
        strings << ReadBack(m.next().captured(1));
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

TEST_F(GridExport, EveryTextReadsBackAsItStands)
{
    const QString texts[] = {
        QStringLiteral("_x0041_"),        // else read back as "A"
        QStringLiteral("_x004a_"),        // lower-case digits too
        QStringLiteral("a_x0041_b_x0042"),
        QStringLiteral("__x0041_"),
        QStringLiteral("_x005F_"),        // an escape of the underscore itself
        QStringLiteral("_x00_x"),         // no escape: stays as typed
        QString::fromUtf16(u"_x1234\x01"),  // "_x1234" followed by the escape of U+0001
        QString::fromUtf16(u"앞\0뒤", 3), // a NUL ends nothing
        QString::fromUtf16(u"x\x01y\x1Fz\x0D"),
        QStringLiteral("탭\t줄\n바꿈"),
        QStringLiteral("<&>\" '"),
        QString::fromUtf16(u"😀_x0041_😀"),
    };
    grid.SetColCount(1);
    grid.ClearRows();
    grid.SetHeaders({QStringLiteral("내용")});
    for (const QString& t : texts)
        grid.AddRow({t});
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    const TExportCuts cuts = WriteGridWorkbook(grid, path);
    EXPECT_FALSE(cuts.Any());
    const QMap<QString, QString> cells = Cells(path);
    int row = 2;
    for (const QString& t : texts) {
        const QString ref = QStringLiteral("A%1").arg(row++);
        EXPECT_EQ(cells.value(ref), t) << ref.toStdString() << " " << t.toStdString();
    }
}

TEST_F(GridExport, WhatTheSheetCannotHoldIsCutAndTheUserTold)
{
    // Cells of at most 8 characters, sheets of 4 rows: the header and three data rows.
    const TSheetLimits limits{8, 4};
    grid.SetColCount(2);
    grid.ClearRows();
    grid.SetHeaders({QStringLiteral("내용"), QStringLiteral("코드")});
    grid.AddRow({QStringLiteral("123456789"), QStringLiteral("가나다라마바사아")}); // 9 cut to 8, 8 whole
    grid.AddRow({QString::fromUtf16(u"1234567😀"), QString::fromUtf16(u"123456\x01")}); // a pair or an escape is never split
    grid.AddRow({QStringLiteral("_x0041_"), QStringLiteral("12345678")});
    grid.AddRow({QStringLiteral("넷째"), QString()});
    grid.AddRow({QStringLiteral("다섯째"), QString()});

    const QString path = ExportGridToExcel(grid, limits);
    ASSERT_FALSE(path.isEmpty());
    const QMap<QString, QString> cells = Cells(path);
    const struct { const char* ref; QString text; } expected[] = {
        {"A2", QStringLiteral("12345678")}, {"B2", QStringLiteral("가나다라마바사아")},
        {"A3", QStringLiteral("1234567")},  {"B3", QStringLiteral("123456")},
        {"A4", QStringLiteral("_x")}, // "_x005F_x": the escape is never split        {"B4", QStringLiteral("12345678")},
    };
    for (const auto& e : expected)
        EXPECT_EQ(cells.value(e.ref), e.text) << e.ref;
    const QString sheet = QString::fromUtf8(Entry(path, "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<dimension ref=\"A1:B4\"/>"))) << sheet.toStdString();
    EXPECT_FALSE(cells.contains("A5"));
    // Four cells cut (A2, A3, B3, A4), the two data rows past the sheet's end left out; the
    // grid's empty trailing row is not counted.
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("엑셀 한 셀에 들어가는 8자를 넘는 셀 4개는 앞의 8자까지만 내보냈습니다.\n"
                                         "엑셀 시트의 4행을 넘는 2행은 내보내지 못했습니다.")});
    EXPECT_EQ(spy.calls.size(), 1);

    // The format's own limits: a cell of 40,000 characters goes out with its first 32,767; a grid
    // whose last data row is the sheet's last row loses nothing.
    dialogs.clear();
    grid.ClearRows();
    grid.AddRow({QString(40000, QLatin1Char('a')), QStringLiteral("b")});
    const QString big = ExportGridToExcel(grid);
    ASSERT_FALSE(big.isEmpty());
    EXPECT_EQ(Cells(big).value("A2"), QString(32767, QLatin1Char('a')));
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("엑셀 한 셀에 들어가는 32,767자를 넘는 셀 1개는 앞의 32,767자까지만 내보냈습니다.")});

    dialogs.clear();
    grid.ClearRows();
    for (int i = 0; i < 3; ++i)
        grid.AddRow({QStringLiteral("행"), QString()});
    EXPECT_FALSE(ExportGridToExcel(grid, limits).isEmpty()); // header, 3 rows and the empty one
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A workbook lies in the folder "revozod" of the user's documents, named by the time of the
// export, and stays there: the clerk's spreadsheet program saves in place. A name already there
// (a workbook of an earlier export, a link, a folder) is never written over: the next one is
// taken.
TEST_F(GridExport, WorkbooksStayInTheDocumentsFolderAndNeverReplaceAFile)
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(QStringLiteral("revozod"));
    EXPECT_EQ(WorkbookFolder(), folder);
    QDir(folder).removeRecursively();
    setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(9, 35, 12)); });
    const QString stem = folder + QStringLiteral("/통계-20261213-093512");

    grid.AddRow({QStringLiteral("홍길동"), QStringLiteral("1"), QStringLiteral("2")});
    const QString first = ExportGridToExcel(grid);
    EXPECT_EQ(first, stem + QStringLiteral(".xlsx"));
    EXPECT_EQ(Cells(first).value("A2"), QStringLiteral("홍길동"));

    // The clerk saved his changes over it; the same second's next exports take other names.
    QFile saved(first);
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
    saved.write("the clerk's work");
    saved.close();
    QDir().mkpath(stem + QStringLiteral("-2.xlsx"));                          // a folder
    QFile::link(QStringLiteral("/nonexistent/x"), stem + QStringLiteral("-3.xlsx")); // a dangling link
    EXPECT_EQ(ExportGridToExcel(grid), stem + QStringLiteral("-4.xlsx"));
    EXPECT_EQ(NewWorkbookPath(), stem + QStringLiteral("-5.xlsx"));
    QFile kept(first);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the clerk's work"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent/x")));

    // A spreadsheet program that cannot start: the fresh workbook goes, nothing else does.
    spy.result = false;
    EXPECT_EQ(ExportGridToExcel(grid), QString());
    EXPECT_FALSE(QFileInfo::exists(stem + QStringLiteral("-6.xlsx")));
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(stem + QStringLiteral("-4.xlsx")));
    setClock({});
    QDir(folder).removeRecursively();
}

// A link put at the workbook's name after the export took it (to a file outside, or to
// nothing) is not written through: the outside file keeps its bytes, nothing is made where the
// link points, the link stays (it is not the program's), nothing is handed to the spreadsheet
// program and the export says it could not write. The next export writes as before.
TEST_F(GridExport, ALinkPutAtTheTakenNameIsNotWrittenThrough)
{
    const QString outside = dir.filePath(QStringLiteral("outside.xlsx"));
    grid.AddRow({QStringLiteral("홍길동"), QStringLiteral("1"), QStringLiteral("2")});
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "a link to nothing" : "a link to a file outside");
        QFile::remove(outside);
        if (!dangling) {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("outside");
        }
        QString taken;
        SetWorkbookTakenHook([&](const QString& path) {
            taken = path;
            QFile::remove(path);
            QFile::link(outside, path);
        });
        QString error;
        try {
            ExportGridToExcel(grid);
        } catch (const Error& e) {
            error = e.message();
        }
        SetWorkbookTakenHook({});
        ASSERT_FALSE(taken.isEmpty());
        EXPECT_EQ(error, QStringLiteral("Unable to write to ") + taken);
        EXPECT_TRUE(QFileInfo(taken).isSymLink());
        QFile kept(outside);
        if (dangling) {
            EXPECT_FALSE(kept.exists());
        } else {
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("outside"));
        }
        EXPECT_TRUE(spy.calls.isEmpty());
        QFile::remove(taken);
    }
    const QString path = ExportGridToExcel(grid);
    EXPECT_EQ(Cells(path).value("A2"), QStringLiteral("홍길동"));
    QFile::remove(path);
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
