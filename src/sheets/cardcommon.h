#pragma once
// Pieces the three card windows share: the checks of an entered card face, the classification
// lists, the list-key behaviour of the classification lists, grid row colours, buttons, the
// window base with its first show and function keys, the entry panel of a card face (lot,
// classification cascade, building or list name, face) and the viewer tool strip.
#include <QColor>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/workwindow.h"

class QAbstractButton;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace rz {

class TDocumentViewer;
class TLotEntry;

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

// 추가: a scan is picked and can be registered (ScanSourcesRefusedText), village and main
// number, building-name rules, scan not listed yet, digits of the numbers; the first failing
// check in that order.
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
// Enter in an edit focuses `next` when ok() holds; else the edit keeps the focus with its text
// selected (a year field's check before moving on).
void MakeEnterChecked(QWidget* field, QWidget* next, std::function<bool()> ok);

// ---- grids and buttons ----------------------------------------------------------------------

// Colours from the designer's BGR values: $F7FFFF listed scans, $DFFFFF search results.
inline QColor ListedRowColor() { return QColor(0xFF, 0xFF, 0xF7); }
inline QColor ResultRowColor() { return QColor(0xFF, 0xFF, 0xDF); }

// A push button with the designer's component name, caption and hint.
QPushButton* MakeCardButton(QWidget* parent, const char* name, const QString& caption,
                            const QString& hint = QString());
// A group box with the buttons (or other controls) side by side; they are moved into it.
QGroupBox* ButtonPanel(QWidget* parent, const QString& title, const QList<QWidget*>& buttons);
// A click runs fn inside Guard.
void OnClick(QAbstractButton* button, std::function<void()> fn);

// The lot entry group of a card window: text lot numbers, card town and village lists,
// number keys of variant A, no "산" box. Its widgets are placed by the window.
TLotEntry* NewCardLotEntry(QWidget* parent, const QString& addressMessage);

// ---- window base -------------------------------------------------------------------------

// Base of the three card windows: the first show runs FormShow once, and the function keys
// (the form sees them before its controls) go to FormKeyDown inside Guard. The default
// FormKeyDown steps the numbers of KeyLot (F1, F2, F3), steps the zoom of KeyViewer (F7, F8)
// and opens the help topic (F12).
class TCardWindow : public TWorkWindow {
    Q_OBJECT
public:
    virtual void FormShow() {}
    virtual bool FormKeyDown(int key);

protected:
    TCardWindow(QWidget** slot, QWidget* parent);
    void showEvent(QShowEvent* e) override;

    TLotEntry* KeyLot = nullptr;
    TDocumentViewer* KeyViewer = nullptr;

private:
    bool shown_ = false;
};

// ---- entry panel of a card face -----------------------------------------------------------

// Component names of an entry panel (register window: xjuso1, xjuso2, juso2 ... juso7;
// modify window: rejuso1 ... rejuso8).
struct TCardPanelNames {
    const char* town;
    const char* village;
    const char* level1;
    const char* level2;
    const char* level3;
    const char* mainNo;
    const char* subNo;
    const char* building;
    QString buildingHint;
    QString addressMessage;
};

// "지역 :" town and village, "구분1 :" to "구분3 :" with their cascade, "지번 :" main and
// sub-number, "건물 :" building or list name (at most 100 bytes) and the face radio group
// FRck ("앞면", "뒷면"). Enter moves village -> level 1 -> level 2 -> level 3 -> main number ->
// sub-number -> building name; the three lists swallow every other key.
class TCardEntryPanel : public QGroupBox {
    Q_OBJECT
public:
    TCardEntryPanel(const QString& title, const TCardPanelNames& names, QWidget* parent);

    TLotEntry* lot;
    QComboBox* town;
    QComboBox* village;
    QComboBox* level1;
    QComboBox* level2;
    QComboBox* level3;
    QLineEdit* mainNo;
    QLineEdit* subNo;
    QLineEdit* building;
    QGroupBox* FRck;
    QRadioButton* front;
    QRadioButton* back;
    QGridLayout* grid;   // the face group is at row 6, columns 0 and 1; column 2 is free

    int FaceIndex() const;
    void SetFaceIndex(int index);
    QString FaceText() const;

    // Fills level 1 and selects its first entry.
    void FillLevel1();
    // Level 1 chosen: level 2 filled, first selected, Level2Change, focus on level 2.
    void Level1Change();
    // Level 2 chosen: level 3 filled, first selected, focus on level 3.
    void Level2Change();
    // Level 3 chosen: focus on the main number.
    void Level3Change();
    // Shows a row's classification names; the lists of another branch are refilled so that
    // the names stand among their entries.
    void ShowClassification(const QString& name1, const QString& name2, const QString& name3);
    // code3 of the three names the lists show.
    int Gubun3Code() const;
    // The entered face as the checks read it.
    TCardEntry Entry() const;
    // Focus after a failed check (town, building name, main or sub-number with its text
    // selected); false for a field that is not the panel's.
    bool FocusField(TCardField field);
};

// Viewer panel "이미지 뷰어" of the card register and modify windows: the view above the strip
// with the zoom box, 화면보정, 90˚ and 180˚, 돋보기 (suiButton6), 취소 (suiButton5) and the
// magnification slider.
QWidget* BuildRegisterViewerPanel(TDocumentViewer* view, QWidget* parent);

} // namespace rz
