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
#include <QString>

namespace rz {

class StringGrid;

inline const QString kExcelMissingMessage = QStringLiteral("MicroSoft Exel이 설치되어 있지 않습니다!");

// Exports the grid as told above. Returns the workbook's path when it was written and handed
// to the desktop, else "".
QString ExportGridToExcel(const StringGrid& grid);

// Writes the grid into a new workbook at `path` (native path; an existing file is replaced):
// every cell a text cell in the text number format, hairline borders around every written
// cell, rows 20 points high, columns as wide as their widest text, the header row (row 0)
// filled light yellow. Raises Error("Unable to write to <path>") on failure.
void WriteGridWorkbook(const StringGrid& grid, const QString& path);

// A fresh file name for an export in the user's temporary folder (the file is created empty,
// so no other export takes the same name).
QString NewWorkbookPath();

// Name of a column of the sheet from its index from 0: A .. Z, AA, AB ...
QString SheetColumnName(int index);

} // namespace rz
