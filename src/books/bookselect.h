#pragma once
// The classify windows Tidn_select, Thz_select, Ttjb_select and Tbb_select: one frame, configured by the
// kind, in which waiting books are found, opened and their pages shown (search tabs, waiting
// list, book list, page list, viewer), pages classified (the kind's input panel on page 1 of
// `sel`, a TBookPageInput), and books and pages maintained (page 0 of `sel`: page add, page
// out, book edit, book out through the book unit's store writes).
//
// The page list keeps the pages as read (TBookPage per row): every handler acts on the page of
// the row FPageRow and the book FBook that the last book click opened, never on a search row.
#include <QString>
#include <vector>

#include "books/bookfile.h"
#include "common/c8lib.h"
#include "sheets/cardcommon.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QGridLayout;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;
class TBookSelect;
class Query;

// The kind's page input on page 1 of `sel` ("서류속성입력 및 수정").
class TBookPageInput : public QWidget {
    Q_OBJECT
public:
    explicit TBookPageInput(TBookSelect& frame);
    // Empties what belongs to one page (lots, applicant, entry fields).
    virtual void ClearInput() = 0;
    // The page was shown: put its stored kind and attributes into the fields.
    virtual void PageShown(const TBookPage& page) = 0;
    virtual void Enter() = 0;    // 입력
    virtual void Change() = 0;   // 수정
    // F1 .. F12 of the window; true when the key was the panel's.
    virtual bool FunctionKey(int key) = 0;
    // Kind list of the panel (items carry their codes).
    virtual QComboBox* KindList() const = 0;
    // `sel` turned to the input page (hz: the kind's change handler and the town's villages).
    virtual void InputPageShown() {}
    // The kind list's choice changed (the panel's f_xkindChange / f_bkindChange).
    virtual void KindChanged() {}

protected:
    // The page 입력 may classify: nullptr (message shown, focus on the page list) when no page
    // is shown, no kind is chosen or the page is classified already.
    const TBookPage* PageToEnter();
    // The page 수정 may change, after the user agreed: nullptr when there is none or No.
    const TBookPage* PageToChange();
    // After a change: says it is done and re-opens the book on that page.
    void ChangeDone(int pageNumber);
    // A function key that picks a kind by its list position: turns to the input page and runs
    // the kind's change handler (a position past the end leaves no kind chosen).
    bool ChooseKindAt(int position);
    // The keys the idn and tjb panels share: F2 .. F11 pick kinds, F4 does nothing, F12 enters.
    bool SharedKindKey(int key);

    TBookSelect& frame_;

private:
    bool pageShown(const TBookPage* page) const;
};

// Kind lists: the items are the names, each with its code as the item's data.
void FillKindList(QComboBox* box, const std::vector<TCodeName>& kinds);
std::vector<TCodeName> LoadKindTable(const QString& table, const QString& orderBy = QStringLiteral("xcode"));
// Selects the item of that code (none when no item has it); false when none has it.
bool SelectKindCode(QComboBox* box, int code);
// Code of the selected item, 0 (a waiting page) when none is selected.
int SelectedKindCode(const QComboBox* box);
// Selects the item at a fixed list position; a position past the end changes nothing and
// returns false.
bool SelectKindPosition(QComboBox* box, int position);
// The kind name of a page's kind code in the kind's own table ("자료없음" for 0).
QString BookKindName(TBookKind kind, int code);

class TBookSelect : public TCardWindow {
    Q_OBJECT
public:
    TBookSelect(TBookKind kind, QWidget** slot, QWidget* parent = nullptr);

    TBookKind Kind() const { return kind_; }
    const TBookKindInfo& Info() const { return BookKindInfo(kind_); }

    // ---- state ----
    QString FSavedir;
    QString FRedir;
    QString FOpenDir;
    int FBookRow = 1;
    int FPageRow = 1;
    int FMatchRow = 1;
    bool FBooksListed = false;
    bool FPagesListed = false;
    bool FMatchesListed = false;
    int FBook = 0;                   // the opened book, 0 when none
    bool FPageChosen = false;        // a page row was made current since the book was opened
    std::vector<TBookPage> FPages;   // pages of the opened book, row r = FPages[r - 1]

    // ---- search ----
    QTabWidget* f_sel;
    QRadioButton* djck0;             // "시행연도 :"
    QRadioButton* djck1;             // "분류번호 :" (hz "지구명칭 :")
    QLineEdit* f_sdate;
    QLineEdit* f_kname;
    QComboBox* f_regcode;
    QToolButton* suiButton7;
    QRadioButton* sjusock0 = nullptr;   // "이동전"
    QRadioButton* sjusock1 = nullptr;   // "이동후"
    TLotEntry* slot = nullptr;          // sjuso1 .. sjuso4, ssan
    QToolButton* SuiArrowButton1 = nullptr;
    QToolButton* SuiArrowButton2 = nullptr;
    QPushButton* suiButton18;           // 검색
    QProgressBar* SelBar;
    QGroupBox* suiPanel6;               // "검색된 대장"
    QGroupBox* suiPanel7;               // "검색된 서류"
    StringGrid* xgrid;
    StringGrid* fgrid;
    QPushButton* suiButton1;            // 서류삭제

    // ---- sel ----
    QTabWidget* sel;
    QLineEdit* s_fcode;
    QComboBox* s_xkind = nullptr;       // bb: s_bkind
    QPushButton* suiButton13;           // 서류선택
    QLineEdit* pathname;
    QLineEdit* imgname;
    QPushButton* suiButton12;           // 추가
    QLineEdit* s_sdate;
    QLineEdit* s_kname = nullptr;
    QLineEdit* s_scode = nullptr;       // tjb
    QLineEdit* s_bname = nullptr;
    QLineEdit* s_edate = nullptr;       // hz: the book's completion date, zone, area, counts
    QLineEdit* s_zname = nullptr;
    QLineEdit* s_xarea = nullptr;
    QLineEdit* s_jbct = nullptr;
    QLineEdit* s_jact = nullptr;
    QLineEdit* s_obct = nullptr;
    QLineEdit* s_oact = nullptr;
    QPushButton* suiButton14;           // 수정 (book)
    QGroupBox* suiPanel10;              // "한 권 삭제"
    QPushButton* suiButton26;           // 삭제 (book out)
    TBookPageInput* input;

    // ---- viewer ----
    TDocumentViewer* ImgView;
    QGroupBox* ownPanel;                // "중복 지번"
    StringGrid* ogrid;
    QPlainTextEdit* suiMemo1 = nullptr; // "바로실행키"

    // ---- handlers ----
    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void LoadWaitingBooks();
    void suiButton18Click();            // 검색
    void f_regcodeEnter();
    void djckClick();
    void SuiArrowButton1Click();
    void SuiArrowButton2Click();
    void xgridClick();
    void fgridClick();
    void ogridClick();
    void f_selTabActive();
    void ClearBookView();

    // Maintenance (page 0 of sel).
    void suiButton13Click();            // 서류선택
    void suiButton12Click();            // page add
    void suiButton1Click();             // page out
    void suiButton26Click();            // book out
    void suiButton14Click();            // book edit

    // The page of the row FPageRow, nullptr when it is no page row.
    const TBookPage* CurrentPage() const;
    // Re-opens the current book (the book list's click) and makes the page row of that number
    // current again (0: none).
    void ReloadBook(int pageNumber = 0);
    // Makes the page list row of that page number current (runs the page click).
    void SelectPageNumber(int pageNumber);
    // Kind name of the current page row.
    QString CurrentKindName() const;
    // The sel page of the kind input, turned to when not shown.
    void ShowInputPage();

protected:
    void FormClose() override;

private:
    void buildSearch(QVBoxLayout* into);
    void buildMaintenance(QWidget* page);
    void clearBookFields();
    void fillBookRows(Query& q);
    void runSearchStatement(Query& q);
    void fillMatches();
    int lotTab() const;
    QString lotTable() const;
    void showPagePicture(const TBookPage& page, const QString& kindName);

    TBookKind kind_;
};

class Tidn_select : public TBookSelect {
public:
    explicit Tidn_select(QWidget** slot) : TBookSelect(TBookKind::Idn, slot) {}
};
class Thz_select : public TBookSelect {
public:
    explicit Thz_select(QWidget** slot) : TBookSelect(TBookKind::Hz, slot) {}
};
class Ttjb_select : public TBookSelect {
public:
    explicit Ttjb_select(QWidget** slot) : TBookSelect(TBookKind::Tjb, slot) {}
};
class Tbb_select : public TBookSelect {
public:
    explicit Tbb_select(QWidget** slot) : TBookSelect(TBookKind::Bb, slot) {}
};

extern QWidget* idn_select;
extern QWidget* tjb_select;
extern QWidget* hz_select;
extern QWidget* bb_select;

// Input panels of the kinds (bookinput_*.cpp).
TBookPageInput* NewIdnInput(TBookSelect& frame);
TBookPageInput* NewTjbInput(TBookSelect& frame);
TBookPageInput* NewBbInput(TBookSelect& frame);
TBookPageInput* NewHzInput(TBookSelect& frame);

} // namespace rz
