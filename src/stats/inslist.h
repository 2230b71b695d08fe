#pragma once
// Tinslist "작업자 등록 현황 조회": one worker's registrations per day in one document kind,
// with page and lot amounts at fixed rates, a total row, the number of days, the minimum wage
// for them and an estimated wage; the grid goes to a spreadsheet with "엑셀".
#include "core/workwindow.h"
#include "stats/inslist_rules.h"

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace rz {

class StringGrid;

inline const QString kInslistOrderMessage = QStringLiteral("시작 접수일자가 끝 접수일자보다 후입니다! 확인하십시오.");
inline const QString kInslistNoDataMessage = QStringLiteral("조회할 데이터가 존재하지 않습니다.");

class Tinslist : public TWorkWindow {
    Q_OBJECT
public:
    explicit Tinslist(QWidget* parent = nullptr);

    QComboBox* xlist;
    QComboBox* gubun;         // the workers: names, each with its member code
    QLineEdit* m1_dt;
    QLineEdit* m2_dt;
    QPushButton* suiButton15;
    QPushButton* suiButton16;
    QCalendarWidget* Calendar1;
    QPushButton* suiButton18; // 산출
    QProgressBar* ingbar;
    StringGrid* ygrid;
    QLabel* totdt;
    QLabel* deval;
    QLabel* totval;
    QPushButton* suiButton1;  // 엑셀
    QPushButton* suiButton4;  // 닫기
    // The rates (read only).
    QLineEdit *f_pri, *f_si, *f_mun, *f_idnmsu, *f_idnpsu, *f_ckmsu, *f_ckpsu, *f_zimsu, *f_zipsu, *f_bbmsu, *f_bbpsu;

    TWorkRates rates;

    void FormCreate();
    void suiButton18Click();  // the run
    void suiButton15Click();
    void suiButton16Click();
    void Calendar1ContextPopup();
    void suiButton1Click();
    void suiButton4Click();

private:
    void showCalendar(QLineEdit* field);
    void fillGrid(const TWorkReport& report);
    QLineEdit* calendarField_ = nullptr;
};

extern QWidget* inslist;

} // namespace rz
