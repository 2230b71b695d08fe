#pragma once
// Tcard_select "토지대장 수정": finds the faces of one lot, saves a face's changed lot,
// classification, building or list name and face (수정), and removes a face into the restore
// folder (복구).
#include "sheets/cardsearch.h"

class QRadioButton;

namespace rz {
class TCardEntryPanel;
}

namespace rz {

class Tcard_select : public TCardSearchWindow {
    Q_OBJECT
public:
    explicit Tcard_select(QWidget* parent = nullptr);

    QString FReDir;
    // The face whose values the edit panel shows (its xbun; 0 after a search until a row is
    // loaded): 수정 writes the panel over that face only.
    int FLoadedXbun = 0;

    // Edit panel "선택한 서류 수정".
    TCardEntryPanel* edit;
    TLotEntry* relot;          // town rejuso1, village rejuso2, main rejuso6, sub rejuso7
    QComboBox* rejuso1;
    QComboBox* rejuso2;
    QComboBox* rejuso3;        // classification level 1
    QComboBox* rejuso4;        // level 2
    QComboBox* rejuso5;        // level 3
    QLineEdit* rejuso6;
    QLineEdit* rejuso7;
    QLineEdit* rejuso8;        // building or list name
    QRadioButton* FRckFront;
    QRadioButton* FRckBack;
    QPushButton* suiButton2;   // 수정
    QPushButton* suiButton26;  // 복구
    QPushButton* suiButton1;   // 닫기

    int FRckIndex() const;
    void SetFRckIndex(int index);

    void FormCreate();
    void FormShow() override;
    void ygridClick();
    void suiButton2Click();    // 수정
    void suiButton26Click();   // 복구
    void suiButton1Click();
    void rejuso3Change();
    void rejuso4Change();
    void rejuso5Change();

protected:
    void ClearResults() override;
    void BeforeSearch() override;
    void FaceLost() override;

};

extern QWidget* card_select;

} // namespace rz
