#pragma once
// The lot panel of the idn and tjb classify windows: a lot entry (town, village, 산, main and
// sub-number; for idn also the side "이동전"/"이동후"), the buttons 추가, 취소, 수정 and the lot list
// `jgrid`. The list is held here until 입력 or 수정 writes it; duplicates are found by value.
#include <QGroupBox>
#include <vector>

#include "books/bookclassify.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace rz {

class StringGrid;
class TLotEntry;

class TBookLotPanel : public QGroupBox {
    Q_OBJECT
public:
    // sides: the captions of the radio group jusock and of the 구분 column ({"이동전", "이동후"}
    // for idn, {"종전", "환지"} for hz), none for tjb. villagesByCode: the hz windows list
    // towns and villages in code order.
    TBookLotPanel(const QString& title, const QStringList& sides, QWidget* parent, bool villagesByCode = false);

    TLotEntry* lot;             // xjuso1 .. xjuso4, xsan
    QRadioButton* jusock0 = nullptr;   // "이동전"
    QRadioButton* jusock1 = nullptr;   // "이동후"
    QLabel* mjuso;
    QPushButton* suiButton10;   // 추가
    QPushButton* suiButton11;   // 취소
    QPushButton* suiButton3;    // 수정
    StringGrid* jgrid;
    int FLotRow = 1;
    bool FLotsListed = false;
    // Where the focus goes after 추가 (idn: the main number; tjb: the 입력 button).
    QWidget* afterAdd = nullptr;

    const std::vector<TPageLot>& Lots() const { return lots_; }
    // Empties the list and sets main and sub-number to 0.
    void ClearLots();
    // Lists stored lots (colour $DFFFFF, each selected as it comes).
    void ShowLots(const std::vector<TPageLot>& lots);
    void suiButton10Click();    // 추가
    void suiButton11Click();    // 취소
    void suiButton3Click();     // 수정
    void jgridClick();
    // F1 of the idn window: flips the side.
    void FlipSide();
    void SetSide(bool after);
    // The lot the fields describe; false (message shown, focus set) when village or main number
    // is missing.
    bool EnteredLot(TPageLot& lot);

private:
    QStringList cells(const TPageLot& l) const;
    bool withSide_;
    QStringList sides_;
    std::vector<TPageLot> lots_;
};

} // namespace rz
