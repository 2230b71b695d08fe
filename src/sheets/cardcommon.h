#pragma once
// Pieces the three card windows share: the checks of an entered card face, the classification
// lists, the list-key behaviour of the classification lists, grid row colours, the function
// keys of a window and the viewer tool strip.
#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;
class QHBoxLayout;

namespace rz {

class StringGrid;
class TDocumentViewer;

// ---- checks of an entered face (추가 of the register window, 수정 of the modify window) ----

enum class TCardField { None, FileList, Town, Building, MainNumber, SubNumber };

struct TCardCheck {
    QString message;                      // empty when every check passed
    TCardField focus = TCardField::None;
    bool Ok() const { return message.isEmpty(); }
};

struct TCardEntry {
    QString village;   // village text
    QString name3;     // level-3 classification name
    QString juso1;     // main number
    QString juso2;     // sub-number
    QString juso3;     // building or list name
};

// 추가: a scan is picked, village and main number, building-name rules, scan not listed yet,
// digits of the numbers; the first failing check in that order.
TCardCheck CheckCardAddition(bool scanPicked, const TCardEntry& entry, const QString& source,
                             const QStringList& listedSources);
// 수정: village, level-3 name and main number, building-name rules, digits of the numbers.
TCardCheck CheckCardEdit(const TCardEntry& entry);
// Search and arrows: village and main number (search only), digits of the numbers.
TCardCheck CheckCardSearch(const QString& village, const QString& juso1, const QString& juso2,
                           bool needMainNumber);

// ---- classification lists -------------------------------------------------------------

QStringList LoadGubun1Names();                                       // c_gubun1 by code1
QStringList LoadGubun2Names(const QString& name1);                   // c_gubun2 of level 1
QStringList LoadGubun3Names(const QString& name1, const QString& name2); // c_gubun3 of level 2
// Replaces a list's items (signals blocked) and selects the first.
void SetListItems(QComboBox* box, const QStringList& items);
// Selects the item of that text (signals blocked); false when the list has no such item.
bool SelectListText(QComboBox* box, const QString& text);

// Enter in a classification list focuses `next`; every other key is swallowed.
void MakeEnterOnlyList(QComboBox* box, QWidget* next);
// Enter in an edit focuses `next` (and runs onEnter when given).
void MakeEnterMovesOn(QWidget* field, QWidget* next, std::function<void()> onEnter = {});

// ---- grids ------------------------------------------------------------------------------

// Colours from the designer's BGR values: $F7FFFF listed scans, $DFFFFF search results.
inline QColor ListedRowColor() { return QColor(0xFF, 0xFF, 0xF7); }
inline QColor ResultRowColor() { return QColor(0xFF, 0xFF, 0xDF); }
void ColourRow(StringGrid* grid, int row, const QColor& color);

// ---- function keys ----------------------------------------------------------------------

// Window-wide function keys (the form sees them before its controls): F1 .. F12 call
// handler(key) inside Guard.
void InstallFunctionKeys(QWidget* window, const std::function<bool(int key)>& handler);

// Focus and select the text of a line edit or an editable combo.
void FocusAndSelect(QWidget* w);

} // namespace rz

namespace rz {

// Viewer panel "이미지 뷰어" of the card register and modify windows: the view above the strip
// with the zoom box, 화면보정, 90˚ and 180˚, 돋보기 (suiButton6), 취소 (suiButton5) and the
// magnification slider.
QWidget* BuildRegisterViewerPanel(TDocumentViewer* view, QWidget* parent);

} // namespace rz
