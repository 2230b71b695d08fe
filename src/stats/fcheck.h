#pragma once
// Tfcheck "파일 분석": counts what the archive holds in one of nine modes (card faces by type,
// village, classification and side; books, maps and registers per year; cadastral maps) into
// one grid, which goes to a spreadsheet with "엑셀".
#include "core/workwindow.h"

class QComboBox;
class QGroupBox;
class QProgressBar;
class QPushButton;

namespace rz {

class StringGrid;

class Tfcheck : public TWorkWindow {
    Q_OBJECT
public:
    explicit Tfcheck(QWidget* parent = nullptr);

    QComboBox* gubun;          // 산출 조건
    QPushButton* suiButton18;  // 검색
    QProgressBar* suiProgressBar;
    QGroupBox* gridPanel;      // 분석된 파일 갯수
    StringGrid* ygrid;
    QPushButton* suiButton1;   // 엑셀
    QPushButton* suiButton4;   // 닫기

    void FormCreate();
    void suiButton18Click();
    void suiButton1Click();
    void suiButton4Click();
};

extern QWidget* fcheck;

} // namespace rz
