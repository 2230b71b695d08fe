#pragma once
// Lot entry of the map register windows ("주소 입력"): the lot list jusogrid, the entry of one
// lot (town, village, 산, main and sub-number, land category), adding and cancelling lots, the
// marker buttons and the number keys. The checks and the row rules are window-free functions;
// TMapLotPanel is the panel the three register windows place, configured by their kind.
#include <QGroupBox>
#include <QString>
#include <functional>
#include <vector>

#include "sheets/mapfile.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;
class TViewerLayer;
struct TLotLabel;

// Fields a failed check puts the focus on.
enum class TMapField { None, FrontButton, Town, MainNumber, SubNumber, Year };

struct TMapCheck {
    QString message;                 // empty when every check passed
    TMapField focus = TMapField::None;
    bool Ok() const { return message.isEmpty(); }
};

// One row of the lot list (columns 0 to 8).
struct TMapLotRow {
    QString town;
    QString village;
    QString gubun;        // "토지" or "임야"
    QString juso1;
    QString juso2;
    QString zimokName;
    QString xp;           // marker X, "" until marked
    QString yp;
    QString xcode;        // village code of town and village
    bool Marked() const { return !xp.isEmpty(); }
};

inline const QString kGubunLand = QStringLiteral("토지");
inline const QString kGubunForest = QStringLiteral("임야");

// Messages of the lot entry and of the register checks. Inline constants are one object per
// name in the whole program, and the book windows have texts of their own in this namespace:
// every name here is the map windows' own (kMsgMapBadYear, not kMsgBadYear).
inline const QString kMsgPickMap = QStringLiteral("도면을 선택하십시오!");
inline const QString kMsgLotListed = QStringLiteral("이미 추가된 지번입니다! 확인하십시오.");
inline const QString kMsgNeedLot = QStringLiteral("하나 이상의 지번이 마킹되어야 합니다! 확인하십시오.");
inline const QString kMsgMapBadYear = QStringLiteral("도면 연도의 형식이 잘못 입력되었습니다! 확인하십시오.");
inline const QString kMsgUnmarkedLot = QStringLiteral("마킹되지 않은 지번이 존재합니다! 확인하십시오.");
inline const QString kMsgCancelLot = QStringLiteral("지번을 취소하겠습니까?");

// Two rows name the same lot when town, village, 구분, main number, sub-number and land
// category are equal, each compared on its own.
bool SameMapLot(const TMapLotRow& a, const TMapLotRow& b);

// 추가: front chosen; village and main number given; (zi) a blank sub-number becomes "0";
// main number digits only (zi: and not 0); sub-number digits only; not listed yet. entry.juso2
// is normalised in place.
TMapCheck CheckMapLotAddition(const TMapKindInfo& k, bool frontChosen, TMapLotRow& entry,
                              const std::vector<TMapLotRow>& listed);

// 등록: front chosen; a lot listed; (ck, wd) year from 1000 to the current year; every lot marked.
TMapCheck CheckMapRegistration(const TMapKindInfo& k, bool frontChosen,
                               const std::vector<TMapLotRow>& lots, const QString& year);
// True when a typed year is four characters, at least 1000 and not after the current year.
bool MapYearValid(const QString& year);

// The label of a row's marker.
TLotLabel MapLotLabel(const TMapLotRow& row);
// The stored lot of a listed row (land category code looked up; "00" when the name has none).
TMapLot MapLotOfRow(const TMapLotRow& row);

// The lot panel of a register window.
class TMapLotPanel : public QGroupBox {
    Q_OBJECT
public:
    enum Col { cTown, cVillage, cGubun, cMain, cSub, cZimok, cXp, cYp, cXcode, cCount };

    TMapLotPanel(const TMapKindInfo& kind, TDocumentViewer* viewer, QWidget* parent);

    const TMapKindInfo& kind;
    TDocumentViewer* viewer;
    TLotEntry* lot;
    QComboBox* xjuso1;
    QComboBox* xjuso2;
    QLineEdit* xjuso3;
    QLineEdit* xjuso4;
    QComboBox* zimok;
    QPushButton* suiButton4;   // 추가
    QPushButton* suiButton5;   // 취소
    QPushButton* suiButton6;   // 마커
    QPushButton* suiButton16;  // 적용
    StringGrid* jusogrid;

    // Marker coordinate edits of the viewer's side bar (set by the window).
    QLineEdit* vx = nullptr;
    QLineEdit* vy = nullptr;

    int FLotRow = 1;
    bool FMarkerPending = false;

    // The window's answers and steps.
    std::function<bool()> frontChosen;           // a front image is chosen
    std::function<void()> focusFront;            // focus the front's 도면선택
    std::function<bool()> showingAttachment;     // (ck, wd) the viewer shows an attachment
    std::function<void()> showFront;             // (ck, wd) load the front again

    void FillLists();                 // town list and land categories, first items selected
    std::vector<TMapLotRow> Rows() const;
    TMapLotRow Row(int row) const;
    int LotCount() const;
    void ClearLots();                 // empties the list
    void ClearEntry();                // main and sub-number

    // Handlers.
    void AddLot();                    // 추가, F6
    void CancelLot();                 // 취소
    void SelectLot();                 // click on the list
    void StartMarker();               // 마커, F7
    void ApplyMarker();               // 적용, F8
    // The viewer's 취소: a pending marker is dropped.
    void MarkerCancelled();
    // The number keys F1, F2, F3, F5, F9; true when the key was one of them.
    bool HandleKey(int key);
    // Focus after a failed check.
    void FocusField(TMapField field);

private:
    TMapLotRow EntryRow() const;
    void ZimokLeave(bool& keepFocus);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace rz
