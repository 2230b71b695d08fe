#pragma once
// Rules of the digitisation analysis (Tfcheck), without a window: the nine modes with their
// grid columns, and each mode's rows and closing rows.
//
// The figures come from grouped statements (one per figure, joins on indexed keys) rather than
// one statement per classification, year or book; code names (villages, classifications) are
// looked up once per run. Modes 0, 1 and 6 still empty, refill and read back their scratch
// table (c_azck or c_azcard): each refill is one transaction that holds the table until its
// rows are read back, so that two clients running the analysis at the same moment wait for
// each other instead of mixing their rows.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace rz {

struct TAnalysisMode {
    QString item;        // the list's text
    int width = 0;       // the grid's width
    QStringList headers;
    QList<int> widths;
};

// The nine modes, by index.
const QList<TAnalysisMode>& AnalysisModes();

struct TAnalysisRow {
    QStringList cells;
    QColor text;        // invalid: the grid's own colour
    QColor background;  // invalid: the grid's own colour
};

// The rows of one run: data rows, then closing rows.
struct TAnalysisResult {
    std::vector<TAnalysisRow> rows;
};

inline const QColor kAnalysisTint = QColor(0xFF, 0xFF, 0xF7); // $F7FFFF

// Runs mode `mode` on the data module's queries. progress(percent) follows the rows.
// Database errors raise Error.
TAnalysisResult RunAnalysis(int mode, const std::function<void(int)>& progress = {});

// True when the level-2 classification's name is "카드" (else, also without a row, false).
bool IsCardGubun(int code2);

} // namespace rz
