#include "common/gridexport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <vector>

#include <xlsxwriter.h>

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/launcher.h"

namespace rz {

namespace {

// Colour 36 of the spreadsheet's default palette: the light yellow of the header row.
constexpr lxw_color_t kHeaderFill = 0xFFFF99;
constexpr double kRowHeight = 20.0;

// Width of a text in the sheet's character units: wide (Hangul, CJK) characters take about
// two narrow ones. What an auto-fit of the columns gives, close enough.
double DisplayWidth(const QString& text)
{
    double w = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0xA4CF)
            || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60);
        w += wide ? 2.0 : 1.0;
    }
    return w;
}

[[noreturn]] void WriteFailed(const QString& path)
{
    throw Error(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace

QString SheetColumnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString NewWorkbookPath()
{
    QDir dir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    dir.mkpath(QStringLiteral("revozod-excel"));
    dir.cd(QStringLiteral("revozod-excel"));
    QTemporaryFile f(dir.filePath(QStringLiteral("통계-XXXXXX.xlsx")));
    f.setAutoRemove(false);
    if (!f.open())
        WriteFailed(dir.path());
    const QString name = f.fileName();
    f.close();
    return name;
}

void WriteGridWorkbook(const StringGrid& grid, const QString& path)
{
    const int cols = grid.ColCount();
    const int rows = grid.RowCount();
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        WriteFailed(path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);

    // Every cell is text ("@"): a code like 00123 or a resident number is not a number.
    lxw_format* body = workbook_add_format(wb);
    format_set_num_format(body, "@");
    format_set_border(body, LXW_BORDER_HAIR);
    format_set_align(body, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format* header = workbook_add_format(wb);
    format_set_num_format(header, "@");
    format_set_border(header, LXW_BORDER_HAIR);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_pattern(header, LXW_PATTERN_SOLID);
    format_set_bg_color(header, kHeaderFill);

    bool ok = ws != nullptr;
    std::vector<double> widths(size_t(std::max(cols, 0)), 0.0);
    for (int r = 0; ok && r < rows; ++r) {
        lxw_format* f = r == 0 ? header : body;
        ok = worksheet_set_row(ws, lxw_row_t(r), kRowHeight, nullptr) == LXW_NO_ERROR;
        for (int c = 0; ok && c < cols; ++c) {
            const QString text = grid.Cell(c, r);
            widths[size_t(c)] = std::max(widths[size_t(c)], DisplayWidth(text));
            ok = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), f)
                == LXW_NO_ERROR;
        }
    }
    for (int c = 0; ok && c < cols; ++c) {
        const double w = widths[size_t(c)] > 0 ? widths[size_t(c)] + 2.0 : LXW_DEF_COL_WIDTH;
        ok = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), w, nullptr) == LXW_NO_ERROR;
    }
    if (ok)
        worksheet_activate(ws);
    // The workbook is written by the close; it frees the workbook whatever happened.
    const lxw_error closed = workbook_close(wb);
    if (!ok || closed != LXW_NO_ERROR) {
        QFile::remove(path);
        WriteFailed(path);
    }
}

QString ExportGridToExcel(const StringGrid& grid)
{
    if (grid.RowCount() < 3)
        return QString();
    // The spreadsheet program is looked for before anything is written, so that a missing one
    // costs the user nothing but the warning.
    if (!launcher().HasHandlerFor(QStringLiteral(".xlsx"))) {
        dialogs().Warning(kExcelMissingMessage);
        return QString();
    }
    const QString path = NewWorkbookPath();
    try {
        WriteGridWorkbook(grid, path);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    if (!launcher().OpenDocument(path)) {
        QFile::remove(path);
        dialogs().Warning(kExcelMissingMessage);
        return QString();
    }
    return path;
}

} // namespace rz
