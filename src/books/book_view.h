#pragma once
// The book view frame: the one window behind Tidn_view, Thz_view, Ttjb_view and Tbb_view.
// It finds books by their own data, by a lot or by a person (a register entry in the
// non-corporate registers), lists their pages and the pages that match the search, shows a
// page in the viewer block with its tools, and prints or exports through the output block.
// What differs per kind comes from BookViewConfigFor(kind); the four classes of the kinds are
// thin subclasses that only name the kind and their global.
//
// The window reads only: it writes no row and moves no file (the replotting-plan view's print
// log is written by the output block).
#include <QStringList>
#include <functional>
#include <memory>

#include "books/book_viewfile.h"
#include "sheets/cardcommon.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;
class TViewerOutput;

// A radio group of the designer (djck, jusock, ock, bkck): items side by side, ItemIndex, and
// OnClick run when the user picks an item.
class TBookRadioGroup : public QWidget {
    Q_OBJECT
public:
    TBookRadioGroup(const QString& name, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);   // from code: OnClick does not run
    std::function<void()> OnClick;

private:
    QButtonGroup* group_;
};

class TBookView : public TCardWindow {
    Q_OBJECT
public:
    TBookView(TBookKind kind, QWidget** slot, QWidget* parent = nullptr);
    ~TBookView() override;

    const TBookViewConfig& Config() const { return cfg_; }
    TViewerOutput& Output() { return *output_; }

    // ---- window state ----
    QString FSavedir;              // the kind's savedir, read at creation
    QString FMarkerFile;
    int FBookRow = 1, FPageRow = 1, FMatchRow = 1;
    bool FBooksListed = false, FPagesListed = false, FMatchesListed = false;

    // ---- search panel "지번 검색" ----
    QGroupBox* searchPanel;
    QTabWidget* f_sel;
    QPushButton* suiButton18;       // 검색
    QProgressBar* suiProgressBar1;  // book fill (SelBar in bb)
    TBookRadioGroup* djck;
    QLineEdit* f_sdate;
    QLineEdit* f_kname;             // f_zname in hz
    TBookRadioGroup* jusock = nullptr;
    TLotEntry* lot = nullptr;
    QComboBox* xjuso1 = nullptr;
    QComboBox* xjuso2 = nullptr;
    QCheckBox* xsan = nullptr;
    QLineEdit* xjuso3 = nullptr;
    QLineEdit* xjuso4 = nullptr;
    QToolButton* SuiArrowButton1 = nullptr;
    QToolButton* SuiArrowButton2 = nullptr;
    TBookRadioGroup* ock = nullptr;     // person (idn, hz) or register entry (bkck, bb)
    QLineEdit* f_pname = nullptr;       // f_bname in bb
    QLineEdit* f_pid = nullptr;         // f_bid in bb
    QCheckBox* bdck = nullptr;          // bb
    QLineEdit* f_bdate = nullptr;       // bb

    // ---- lists ----
    QGroupBox* bookPanel;
    StringGrid* xgrid;
    QPushButton* suiButton1 = nullptr;  // bb: 검색 목록 확장/축소
    QGroupBox* pagePanel;
    StringGrid* fgrid;
    QProgressBar* suiProgressBar2;
    QGroupBox* ownPanel;
    StringGrid* ogrid;
    QPlainTextEdit* memo1 = nullptr;    // hz

    // ---- viewer and outputs ----
    TDocumentViewer* ImgView;
    QPushButton* suiButton17;   // 마커
    QPushButton* suiButton2;    // 적용
    QPushButton* suiButton5;    // 취소
    QPushButton* suiButton6;    // 돋보기 활성화
    QPushButton* suiButton3;    // 돋보기 환경
    QPushButton* suiButton8;    // 90도 회전
    QPushButton* suiButton9;    // 180도 회전
    QPushButton* suiButton7;    // 화면 캡쳐 출력
    QPushButton* suiButton11;   // MicroSoft Word로 보내기
    QPushButton* suiButton12;   // 화면 캡쳐 저장
    QPushButton* suiButton10;   // 화면 캡쳐 MicroSoft Word로 보내기
    QPushButton* suiButton4;    // 한글로 저장
    QPushButton* suiButton14;   // 화면 캡쳐 한글로 저장
    QPushButton* suiButton13;   // 출력
    QPushButton* suiButton15;   // 프린터 변경
    QCheckBox* CheckBox1;       // 수정출력
    QComboBox* coms;            // fee
    QCheckBox* psel = nullptr;  // hz: 범위
    QLineEdit* pn1 = nullptr;
    QLineEdit* pn2 = nullptr;

    // ---- handlers ----
    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void HelpRequested() override;
    void ClearResults();
    void f_selTabActive();
    void djckClick();
    void ockClick();            // bkckClick in bb
    void bdckClick();
    void f_sdateExit();
    void suiButton18Click();    // 검색
    void xgridClick();          // opens the book (double click in tjb and bb)
    void fgridClick();          // shows the page
    void ogridClick();
    void SuiArrowButton1Click();
    void SuiArrowButton2Click();
    void suiButton13Click();    // 출력 and F9
    void suiButton1Click();     // bb: widening of the book list

    // The search page shown now.
    TBookSearchPage CurrentPage() const;
    void ShowPage(TBookSearchPage page);
    // The lot of the search fields (lot tab), for the statements.
    TBookLot SearchedLot() const;
    // The lot fields as the print log reads them.
    TLotSearch LogLot() const;
    int CurrentBook() const;

private:
    void buildSearchPanel();
    void buildLists();
    QWidget* buildViewerPanel();
    QWidget* buildPrintPanel();
    void layOut(QWidget* viewerPanel, QWidget* printPanel);
    void focusPageField(TBookSearchPage page);
    bool checkSearch(TBookSearchPage page);
    void fillBooks(const std::vector<TBookHit>& hits);
    // The headings of the book and page lists with the counts of the rows listed.
    void setListHeadings();
    void fillMatches(const std::vector<QStringList>& rows);
    void showMatchPanel(bool open);
    void arrow(bool up);
    // Loads the page of FPageRow into the view at its kind's zoom.
    void loadPage(bool bb);
    TBbEntryFilter entryFilter() const;
    int pageIndex(TBookSearchPage page) const;

    TBookViewConfig cfg_;
    std::unique_ptr<TViewerOutput> output_;
};

} // namespace rz
