/*
 * Builds the file-analysis work window: a combo of analysis modes, a search button, a progress
 * bar, a result grid, and Excel export and close buttons. Search takes the selected mode's headers
 * and widths from AnalysisModes to shape the grid. It then runs that mode through RunAnalysis,
 * feeding its progress into the bar, and lists the returned rows with their colours. Every button
 * click runs inside Guard.
 */
#include "stats/fcheck.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gridexport.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "stats/fcheck_rules.h"

namespace rz {

// Points at the open window; the constructor sets it to this, and its address is handed to
// TWorkWindow.
QWidget* fcheck = nullptr;

Tfcheck::Tfcheck(QWidget* parent) : TWorkWindow(&fcheck, parent)
{
    fcheck = this;
    setObjectName(QStringLiteral("fcheck"));
    setWindowTitle(QStringLiteral("파일 분석"));
    helpTopic = QStringLiteral("4_3_h.htm");

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("산출 조건 :"), this));
    gubun = new QComboBox(this);
    gubun->setObjectName(QStringLiteral("gubun"));
    gubun->setEditable(false);
    // Combo item i is AnalysisModes()[i], so the combo index is the mode number later passed to
    // RunAnalysis.
    for (const TAnalysisMode& m : AnalysisModes())
        gubun->addItem(m.item);
    top->addWidget(gubun, 1);
    suiButton18 = new QPushButton(QStringLiteral("검색"), this);
    suiButton18->setObjectName(QStringLiteral("suiButton18"));
    top->addWidget(suiButton18);

    suiProgressBar = new QProgressBar(this);
    suiProgressBar->setObjectName(QStringLiteral("suiProgressBar"));
    suiProgressBar->setRange(0, 100);
    suiProgressBar->setValue(0);

    gridPanel = new QGroupBox(QStringLiteral("분석된 파일 갯수"), this);
    auto* gl = new QVBoxLayout(gridPanel);
    ygrid = new StringGrid(gridPanel);
    ygrid->setObjectName(QStringLiteral("ygrid"));
    ygrid->SetColCount(1);
    ygrid->ClearRows();
    gl->addWidget(ygrid, 1, Qt::AlignLeft);

    auto* exportPanel = new QGroupBox(QStringLiteral("내보내기"), this);
    auto* el = new QHBoxLayout(exportPanel);
    suiButton1 = new QPushButton(QStringLiteral("엑셀"), exportPanel);
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    el->addWidget(suiButton1);
    suiButton4 = new QPushButton(QStringLiteral("닫기"), this);
    suiButton4->setObjectName(QStringLiteral("suiButton4"));
    suiButton4->setToolTip(QStringLiteral("종료"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(exportPanel);
    bottom->addStretch(1);
    bottom->addWidget(suiButton4, 0, Qt::AlignBottom);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(suiProgressBar);
    lay->addWidget(gridPanel, 1);
    lay->addLayout(bottom);

    connect(suiButton18, &QPushButton::clicked, this, [this] { Guard([this] { suiButton18Click(); }); });
    connect(suiButton1, &QPushButton::clicked, this, [this] { Guard([this] { suiButton1Click(); }); });
    connect(suiButton4, &QPushButton::clicked, this, [this] { Guard([this] { suiButton4Click(); }); });
    resize(700, 640);
    FormCreate();
}

void Tfcheck::FormCreate()
{
    // Starts on mode 0, the card versus ledger count.
    gubun->setCurrentIndex(0);
}

void Tfcheck::suiButton18Click()
{
    const int mode = gubun->currentIndex();
    // With no selection (index -1), the grid and the bar stay as they were.
    if (mode < 0 || mode >= AnalysisModes().size())
        return;
    const TAnalysisMode& m = AnalysisModes()[mode];
    suiProgressBar->setValue(0);
    ygrid->ClearRows();
    ygrid->SetColCount(int(m.headers.size()));
    ygrid->SetHeaders(m.headers);
    // Grid width is the column widths plus 4 plus the scroll bar, but never under the mode's own
    // width. For example, mode 0 gives 80+70+4 = 154 plus the bar, which is below 200, so the grid
    // is 200 wide.
    int width = 4;
    for (int c = 0; c < m.widths.size(); ++c) {
        ygrid->SetColWidth(c, m.widths[c]);
        width += m.widths[c];
    }
    ygrid->setFixedWidth(std::max(m.width, width + ygrid->verticalScrollBar()->sizeHint().width()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor whenever this method is left, including when RunAnalysis throws.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Rows are listed as they come: a failing statement leaves what was filled.
    const TAnalysisResult result = RunAnalysis(mode, [this](int p) { suiProgressBar->setValue(p); });
    // Closing rows arrive with a background colour; tinted data rows arrive with a text colour,
    // which is applied to every column.
    for (const TAnalysisRow& row : result.rows) {
        const int r = ygrid->AddRow(row.cells);
        if (row.background.isValid())
            ygrid->SetRowColor(r, row.background);
        if (row.text.isValid())
            for (int c = 0; c < ygrid->ColCount(); ++c)
                if (QTableWidgetItem* it = ygrid->item(r, c))
                    it->setForeground(row.text);
    }
    // Ends at 100 even for mode 8 and for empty results, which never report progress.
    suiProgressBar->setValue(100);
    for (int c = 0; c < ygrid->ColCount(); ++c)
        ygrid->SetCell(c, ygrid->RowCount() - 1, QString());
}

void Tfcheck::suiButton1Click()
{
    ExportGridToExcel(*ygrid);
}

void Tfcheck::suiButton4Click()
{
    close();
}

} // namespace rz
