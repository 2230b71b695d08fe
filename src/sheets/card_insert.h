#pragma once
// Tcard_insert "토지대장 등록": scans of land-register card faces are picked from a scanning
// folder, given their lot, classification, building or list name and face, listed, and on
// 등록 moved into the card store with one c_cardfile row each.
#include <QString>
#include <QStringList>
#include <vector>

#include "sheets/cardcommon.h"
#include "sheets/cardfile.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QLabel;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TLotEntry;

class Tcard_insert : public TCardWindow {
    Q_OBJECT
public:
    explicit Tcard_insert(QWidget* parent = nullptr);

    // Form fields.
    QString FOpenDir;
    QString FSaveDir;
    bool FAdding = false;
    int FGridRow = 1;

    // File browser "파일 탐색기".
    QComboBox* DriveComboBox1;
    QLabel* DirectoryLabel;        // the folder shown by the folder list
    QListWidget* DirectoryListBox1;
    QListWidget* FileListBox1;
    QLineEdit* pathname;
    QLineEdit* imgname;

    // Entry "등록할 서류 추가".
    TCardEntryPanel* entry;
    TLotEntry* lot;                // town xjuso1, village xjuso2, main juso5, sub juso6
    QComboBox* xjuso1;
    QComboBox* xjuso2;
    QComboBox* juso2;              // classification level 1
    QComboBox* juso3;              // level 2
    QComboBox* juso4;              // level 3
    QLineEdit* juso5;              // main number
    QLineEdit* juso6;              // sub-number
    QLineEdit* juso7;              // building or list name
    QRadioButton* FRckFront;       // FRck item 0 "앞면"
    QRadioButton* FRckBack;        // FRck item 1 "뒷면"
    QPushButton* suiButton4;       // 추가

    // List "추가된 서류".
    StringGrid* yjusogrid;
    QPushButton* suiButton2;       // 취소

    // Actions "실행".
    QPushButton* suiButton18;      // 등록
    QPushButton* suiButton26;      // 신규
    QPushButton* suiButton1;       // 닫기

    TDocumentViewer* ImgView;

    // The scanning folder (native path) and its lists. A folder picked from the folder list is
    // a listed name joined to its folder: it is taken as it is, never converted.
    QString CurrentFolder() const { return folder_; }
    void SetFolder(const QString& folder);
    // The user opens another folder (drive box or folder list): no scan of it is picked yet,
    // so the scan of the old folder is no longer shown nor offered to 추가.
    void FolderChosen(const QString& folder);
    int FRckIndex() const;
    void SetFRckIndex(int index);

    // Handlers.
    void FormCreate();
    void FormShow() override;
    bool FormCloseQuery();
    void FileListBox1Click();
    void juso2Change();
    void juso3Change();
    void juso4Change();
    void suiButton4Click();   // 추가
    void suiButton2Click();   // 취소
    void suiButton18Click();  // 등록
    void suiButton26Click();  // 신규
    void suiButton1Click();   // 닫기
    void yjusogridSelectCell(int col, int row, bool& canSelect);
    void yjusogridClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ResetCardInput();
    void ClearCardList();
    bool IsFileAlreadyAdded(const QString& file) const;
    QStringList ListedSources() const;
    void RefreshFiles(int selectRow);
    void SelectFileRow(int row);
    void LoadScan(const QString& file);

    QString folder_;
};

extern QWidget* card_insert;

} // namespace rz
