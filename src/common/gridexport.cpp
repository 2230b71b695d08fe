#include "common/gridexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include <cerrno>
#include <unistd.h>

#include <xlsxwriter.h>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/files.h"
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

// Characters a sheet's XML cannot carry as they are (tab and line feed can).
bool IsControl(char16_t u)
{
    return u < 0x20 && u != u'\t' && u != u'\n';
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// The format's escape of one UTF-16 unit: "_xHHHH_".
QString Escaped(char16_t u)
{
    return QStringLiteral("_x") + QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper() + QLatin1Char('_');
}

// Column widths past this are not taken by a spreadsheet.
constexpr double kMaxColumnWidth = 255.0;

// Names tried for a new workbook in one second before the export gives up.
constexpr int kWorkbookNameAttempts = 1000;

QString Count(int n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

QString SheetCellText(const QString& text, int maxChars, bool* cut)
{
    // The output of the units from i on, as far as the next `n` characters (an underscore's own
    // escape starts with "_" as the underscore does, so it never changes what a window sees).
    const auto ahead = [&text](qsizetype i, int n) {
        QString out;
        for (; i < text.size() && out.size() < n; ++i)
            out += IsControl(text[i].unicode()) ? Escaped(text[i].unicode()) : QString(text[i]);
        return out.left(n);
    };
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars));
    bool wasCut = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        QString token;
        qsizetype used = 1;
        if (IsControl(c.unicode())) {
            token = Escaped(c.unicode());
        } else if (c == QLatin1Char('_')) {
            // An underscore that a spreadsheet would read as the start of "_xHHHH_" is escaped
            // itself, so that the text reads back as it stands.
            const QString next = ahead(i + 1, 6);
            const bool escape = next.size() == 6 && next[0] == QLatin1Char('x') && IsHexDigit(next[1])
                && IsHexDigit(next[2]) && IsHexDigit(next[3]) && IsHexDigit(next[4]) && next[5] == QLatin1Char('_');
            token = escape ? Escaped(u'_') : QString(c);
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            token = text.mid(i, 2);
            used = 2;
        } else {
            token = QString(c);
        }
        if (out.size() + token.size() > maxChars) {
            wasCut = true;
            break;
        }
        out += token;
        i += used;
    }
    if (cut)
        *cut = wasCut;
    return out;
}

QString ExportCutsMessage(const TExportCuts& cuts, const TSheetLimits& limits)
{
    QStringList lines;
    if (cuts.cutCells > 0)
        lines << QStringLiteral("엑셀 한 셀에 들어가는 %1자를 넘는 셀 %2개는 앞의 %1자까지만 내보냈습니다.")
                     .arg(Count(limits.cellChars), Count(cuts.cutCells));
    if (cuts.rowsLeftOut > 0)
        lines << QStringLiteral("엑셀 시트의 %1행을 넘는 %2행은 내보내지 못했습니다.")
                     .arg(Count(limits.rows), Count(cuts.rowsLeftOut));
    return lines.join(QLatin1Char('\n'));
}

QString SheetColumnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString WorkbookFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("revozod"));
}

namespace {

std::function<void(const QString&)>& WorkbookTakenHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// A descriptor closed when it goes out of scope.
struct HeldFile {
    int fd = -1;
    ~HeldFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Takes a fresh name in WorkbookFolder(): the file is created there (never through a link) and
// held open, so that the workbook is written into the very file taken.
QString TakeWorkbookName(HeldFile& file)
{
    // The clerk's spreadsheet program saves where the workbook was opened: it lies where the
    // clerk finds it again, and the program never removes it nor writes over another file.
    const QString folder = WorkbookFolder();
    if (!QDir().mkpath(folder))
        WriteFailed(folder);
    const QString stem = QStringLiteral("통계-") + Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= kWorkbookNameAttempts; ++n) {
        const QString path = QDir(folder).filePath(
            n == 1 ? stem + QStringLiteral(".xlsx") : QStringLiteral("%1-%2.xlsx").arg(stem).arg(n));
        // Made here, so no other export takes the same name; a name already there (a file, a
        // link, a folder) is passed over.
        file.fd = CreateNewFile(path);
        if (file.fd >= 0)
            return path;
        if (errno != EEXIST)
            WriteFailed(path);
    }
    WriteFailed(folder);
}

// Writes the grid's workbook into the file held for `path`. The writer names its file, so it
// writes into a new private folder of its own; the bytes are then copied through the held
// descriptor, and the name must still hold that file (a link or another file put there
// meanwhile is neither written through nor counted as the workbook).
TExportCuts WriteWorkbookInto(const StringGrid& grid, int fd, const QString& path, const TSheetLimits& limits)
{
    const QTemporaryDir staging;
    if (!staging.isValid())
        WriteFailed(path);
    const QString staged = staging.filePath(QStringLiteral("workbook.xlsx"));
    TExportCuts cuts;
    try {
        cuts = WriteGridWorkbook(grid, staged, limits);
    } catch (const Error&) {
        WriteFailed(path);
    }
    if (!CopyWholeTo(staged, fd, path))
        WriteFailed(path);
    return cuts;
}

} // namespace

void SetWorkbookTakenHook(std::function<void(const QString& path)> hook)
{
    WorkbookTakenHook() = std::move(hook);
}

QString NewWorkbookPath()
{
    HeldFile file;
    return TakeWorkbookName(file);
}

TExportCuts WriteGridWorkbook(const StringGrid& grid, const QString& path, const TSheetLimits& limits)
{
    const int cols = grid.ColCount();
    TExportCuts cuts;
    // The sheet ends at its last row: what lies past it is counted, not written.
    const int rows = std::min(grid.RowCount(), limits.rows);
    for (int r = rows; r < grid.RowCount(); ++r)
        if (grid.RowHasData(r))
            ++cuts.rowsLeftOut;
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
            bool cut = false;
            const QString text = SheetCellText(grid.Cell(c, r), limits.cellChars, &cut);
            if (cut)
                ++cuts.cutCells;
            widths[size_t(c)] = std::max(widths[size_t(c)], std::min(kMaxColumnWidth, DisplayWidth(text)));
            ok = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), f)
                == LXW_NO_ERROR;
        }
    }
    for (int c = 0; ok && c < cols; ++c) {
        const double w = widths[size_t(c)] > 0 ? std::min(kMaxColumnWidth, widths[size_t(c)] + 2.0) : LXW_DEF_COL_WIDTH;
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
    return cuts;
}

QString ExportGridToExcel(const StringGrid& grid, const TSheetLimits& limits)
{
    if (grid.RowCount() < 3)
        return QString();
    // The spreadsheet program is looked for before anything is written, so that a missing one
    // costs the user nothing but the warning.
    if (!launcher().HasHandlerFor(QStringLiteral(".xlsx"))) {
        dialogs().Warning(kExcelMissingMessage);
        return QString();
    }
    HeldFile file;
    const QString path = TakeWorkbookName(file);
    // The file taken is removed again when the export fails; what another put at its name is
    // not the program's and stays.
    const auto dropTaken = [&] {
        if (StillAt(file.fd, path))
            QFile::remove(path);
    };
    TExportCuts cuts;
    try {
        if (WorkbookTakenHook())
            WorkbookTakenHook()(path);
        cuts = WriteWorkbookInto(grid, file.fd, path, limits);
    } catch (...) {
        dropTaken();
        throw;
    }
    if (!launcher().OpenDocument(path)) {
        dropTaken();
        dialogs().Warning(kExcelMissingMessage);
        return QString();
    }
    if (cuts.Any())
        dialogs().Message(ExportCutsMessage(cuts, limits));
    return path;
}

} // namespace rz
