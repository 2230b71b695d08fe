#pragma once
// Grid export to a spreadsheet: the whole content of a string grid goes into a new .xlsx
// workbook (one grid row per sheet row, the header row included, every cell stored as text so
// that leading zeros, resident numbers and hyphenated dates arrive unchanged), which then opens
// with the desktop's handler for .xlsx files, for the user to save or print.
//
// How to call it: from the handler of a window's "엑셀" button, inside the window's Guard:
//
//     connect(suiButton1, &QPushButton::clicked, this,
//             [this] { Guard([this] { ExportGridToExcel(*ygrid); }); });
//
// A grid without a data row (header plus the empty trailing row) exports nothing and shows
// nothing. No spreadsheet program (no handler for .xlsx, or the handler cannot be started)
// gives the warning kExcelMissingMessage and leaves no file behind. A workbook that cannot be
// written raises Error("Unable to write to <file>"), which the Guard shows.
//
// What the format cannot hold is cut, never refused: a cell keeps its first 32,767 characters
// (an escaped character below takes the room of seven) and the sheet stops at its 1,048,576th
// row; the user is told what was cut in the application's box (ExportCutsMessage) once the
// workbook is open. Every text arrives as it stands: a literal
// "_x0041_" is written escaped (else a spreadsheet reads it as "A"), and a NUL or another control
// character goes in as the format's escape "_x0000_" instead of ending the text.
//
// The workbooks are written into the folder "revozod" under the user's documents folder (the
// desktop's documents location), named by the time of the export, and stay there: the clerk's
// spreadsheet program saves in place, so the program never removes a workbook it handed over.
#include <QString>
#include <functional>

namespace rz {

class StringGrid;

inline const QString kExcelMissingMessage = QStringLiteral("MicroSoft Exel이 설치되어 있지 않습니다!");

// The sheet's limits: characters in a cell, rows in a sheet (the .xlsx format's own; tests give
// smaller ones).
struct TSheetLimits {
    int cellChars = 32767;
    int rows = 1048576;
};

// What an export had to leave out.
struct TExportCuts {
    int cutCells = 0;    // cells whose text was cut at the cell limit
    int rowsLeftOut = 0; // grid rows holding text past the sheet's last row
    bool Any() const { return cutCells > 0 || rowsLeftOut > 0; }
};

// The message telling the user what an export left out ("" when nothing).
QString ExportCutsMessage(const TExportCuts& cuts, const TSheetLimits& limits = {});

// Exports the grid as told above. Returns the workbook's path when it was written and handed
// to the desktop, else "".
QString ExportGridToExcel(const StringGrid& grid, const TSheetLimits& limits = {});

// Writes the grid into a new workbook at `path` (native path; an existing file is replaced):
// every cell a text cell in the text number format, hairline borders around every written
// cell, rows 20 points high, columns as wide as their widest text, the header row (row 0)
// filled light yellow; texts escaped and cut as told above. Returns what was cut. Raises
// Error("Unable to write to <path>") on failure.
TExportCuts WriteGridWorkbook(const StringGrid& grid, const QString& path, const TSheetLimits& limits = {});

// A cell's text as the workbook stores it: literal "_xHHHH_" escaped, control characters as
// "_xHHHH_", at most maxChars characters (an escape or a surrogate pair is never split). `cut`
// tells whether text was left out.
QString SheetCellText(const QString& text, int maxChars, bool* cut = nullptr);

// The folder of exported workbooks: "revozod" under the user's documents location.
QString WorkbookFolder();
// A fresh workbook in WorkbookFolder() (made when missing): "통계-YYYYMMDD-HHMMSS.xlsx", or
// with "-2", "-3" ... before ".xlsx" when that name is there (a file, a folder, a link, even
// one to nothing). The file is created empty, so that no other export takes the same name and
// no file there is written over. An export writes its workbook through the descriptor of the
// file it took, never by its name again.
QString NewWorkbookPath();
// Called by an export after it took its workbook's name and before it writes the workbook;
// tests put something else at the name there. Empty in the program.
void SetWorkbookTakenHook(std::function<void(const QString& path)> hook);

// Name of a column of the sheet from its index from 0: A .. Z, AA, AB ...
QString SheetColumnName(int index);

} // namespace rz
