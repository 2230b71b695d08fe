#pragma once
// Region and lot entry: the town list, village list, "산" box, main number and sub-number that
// every document window uses to take a lot address, and the lot address record it yields.
//
// Typical use in a window:
//   TLotEntryConfig cfg;                       // card window: text lot numbers, variant A
//   cfg.storage = LotStorage::Text;
//   cfg.addressMessage = kMsgAddressSelect;
//   lot = new TLotEntry(cfg, this);            // creates xjuso1, xjuso2, san, xjuso3, xjuso4
//   layout->addWidget(lot);                    // or move lot->xjuso1 ... into your own layout
//   lot->nextField = searchButton;             // Enter in the sub-number goes there
//   lot->FillTowns();                          // in FormCreate; the first show runs SelectTown
//   ...
//   if (auto a = lot->ReadLot()) { use a->RegionCode, a->San, a->Juso1, a->Juso2 }
//   ...
//   FormKeyDown: if (lot->HandleStepKey(e->key())) return;
//
// The controls are public members and keep their object names ("xjuso1" ... or, with
// cfg.namePrefix = "re", "rexjuso1" ... "resan") so that windows and tests can reach them.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/c8lib.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace rz {

// One lot (필지). The numbers are kept as the texts that were entered; Juso1Int()/Juso2Int()
// give the integer form that the integer table families store.
struct TLotAddress {
    QString RegionCode = QStringLiteral("00000"); // five-digit village code (c_zipcode.xcode)
    int San = 0;                                  // 1 = 산 (forest) lot, 0 = land lot
    QString Juso1;                                // main number
    QString Juso2;                                // sub-number ("" = none for text tables)

    int Juso1Int() const { return Juso1.trimmed().toInt(); }
    int Juso2Int() const { return Juso2.trimmed().toInt(); } // "" gives 0
};

// How the window's table stores the lot numbers:
// Text    c_cardfile, c_ckjuso, c_wdjuso: text numbers, no sub-number is the empty text
//         (a sub-number "0" is taken as empty);
// Integer c_zijuso and the lot tables of the bound kinds: integers, no sub-number is 0
//         (a blank sub-number becomes "0" in the field).
enum class LotStorage { Text, Integer };

// Which statements fill the two lists.
enum class LotLists {
    ByCode,        // towns "select * from c_umgu order by xcode", villages ordered by xcode
                   // (card, ck and wd map windows, hz windows, integrated search, idn/tjb view)
    ByCodeNames,   // as ByCode, villages read with "select ridongname from c_zipcode " (Ttjb_view)
    ByName,        // cadastral-map windows: both lists ordered by name, name columns only
    ByNameInput    // special-act and movement-resolution input windows: "select *", ordered by name
};

// Number-stepping keys.
// A: F1 main + 1, F2 sub + 1, F3 sub empty.
// B: F1 main + 1, F2 main - 1, F3 sub empty, F5 sub + 1, F9 sub - 1.
enum class LotKeys { None, VariantA, VariantB };

// Messages of ReadLot().
inline const QString kMsgAddressEnter = QStringLiteral("주소를 입력하십시오!");
inline const QString kMsgAddressSelect = QStringLiteral("주소를 선택하십시오!");
inline const QString kMsgRegionSelect = QStringLiteral("지역을 선택하십시오!");
inline const QString kMsgMainNotNumber = QStringLiteral("본번이 숫자가 아닙니다! 확인하십시오.");
inline const QString kMsgSubNotNumber = QStringLiteral("부번이 숫자가 아닙니다! 확인하십시오.");

struct TLotEntryConfig {
    LotStorage storage = LotStorage::Text;
    LotLists lists = LotLists::ByCode;
    LotKeys keys = LotKeys::VariantA;
    // Message of ReadLot() when the village or the main number is empty.
    QString addressMessage = kMsgAddressSelect;
    // "" gives xjuso1..xjuso4 and san; "re" gives rexjuso1..rexjuso4 and resan.
    QString namePrefix;
    // Number edits of the bound-document windows take digits and Backspace only.
    bool digitsOnly = false;
    // Runs SelectTown() once at the group's first show (the windows' first show does this).
    bool selectTownOnFirstShow = true;
};

class TLotEntry : public QWidget {
    Q_OBJECT
public:
    explicit TLotEntry(const TLotEntryConfig& config = {}, QWidget* parent = nullptr);

    // Controls (children of this widget; a window may move them into its own layout).
    QComboBox* xjuso1; // town: editable, at most 5 typed characters (a village code)
    QComboBox* xjuso2; // village: chosen from the list only (every key but Enter discarded)
    QCheckBox* san;    // "산"
    QLineEdit* xjuso3; // main number, at most 4 typed characters, hint "최대 숫자 4자리"
    QLineEdit* xjuso4; // sub-number, likewise

    // Enter in the sub-number focuses nextField (when set) and then runs onSubNumberEnter.
    QWidget* nextField = nullptr;
    std::function<void()> onSubNumberEnter;
    // Runs after a village was chosen (by the user or by ResolveTypedCode()).
    std::function<void()> onVillageChosen;

    const TLotEntryConfig& config() const { return config_; }

    // Town names of the configured town statement (TempQuery).
    QStringList LoadTowns() const;
    // Village names of a town code with the configured village statement (TempQuery).
    QStringList LoadVillages(int townCode) const;
    // Loads the town list and selects its first item.
    void FillTowns();
    // Puts towns into the list (a window with two groups runs the town query once:
    // auto towns = a->LoadTowns(); a->SetTowns(towns); b->SetTowns(towns);).
    void SetTowns(const QStringList& towns);
    // Reloads the village list for the town in the town box, selects the first village and
    // focuses the village list.
    void SelectTown();
    // Enter in the town box: a five-digit village code fills town and village.
    void ResolveTypedCode();
    // The town box loses the focus: a text that names no town keeps the focus there.
    // Returns true when the town text names a town.
    bool CheckTownOnExit();
    // A village was chosen: focus to the main number.
    void VillageChosen();
    // Validates the fields (in the order of the checks) and returns the lot, or shows the first
    // error through dialogs().Message(), focuses the field and returns nothing.
    std::optional<TLotAddress> ReadLot();
    // Only the region check ("지역을 선택하십시오!" when the village is empty); the region
    // code of the town and village texts, or nothing.
    std::optional<QString> ReadRegion();
    // Number-stepping keys of the configured variant; true when the key was one of them.
    bool HandleStepKey(int key);

    // Current texts.
    QString TownText() const;
    QString VillageText() const;
    // Fills the group from a stored lot (town and village names looked up from the code).
    void ShowLot(const TLotAddress& lot);
    // Empties the two numbers (and unticks 산 when clearSan).
    void ClearNumbers(bool clearSan = false);

    // ---- rules without a window ----
    // Grid text of the 산 flag: 1 "임야", 0 "토지"; a text other than "토지" reads as 1.
    static QString SanText(int san);
    static int SanFromText(const QString& text);
    // Lot of a grid row: region code of the town and village names, 산 from the 구분 text.
    static TLotAddress LotFromRow(const QString& town, const QString& village,
                                  const QString& sanText, const QString& juso1,
                                  const QString& juso2);
    // Stepping of a number text: +1 (empty gives "1"), -1 (empty, "0" or "1" give empty).
    // A text that is not a whole number raises the conversion error and changes nothing.
    static QString StepUp(const QString& number);
    static QString StepDown(const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    void clearVillages();
    TLotEntryConfig config_;
    bool shown_ = false;
    bool resolving_ = false;
    bool leavingTown_ = false; // the town box is handling its loss of the focus
};

// Focus on a line edit or an editable combo with its text selected (the windows' Enter chains
// and their checks' failures); any other widget only takes the focus.
void FocusAndSelect(QWidget* w);

} // namespace rz
