#pragma once
// The book register windows Tidn_insert, Ttjb_insert, Thz_insert and Tbb_insert: one folder of
// scans becomes one waiting book. One class, configured by the kind (TBookKind); the four
// class names are thin subclasses. The write itself is RegisterBook of the book unit.
#include <QString>
#include <vector>

#include "books/bookfile.h"
#include "sheets/cardcommon.h"

class QGridLayout;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace rz {

class StringGrid;
class TDocumentViewer;

class TBookInsert : public TCardWindow {
    Q_OBJECT
public:
    TBookInsert(TBookKind kind, QWidget** slot, QWidget* parent = nullptr);

    TBookKind Kind() const { return kind_; }
    const TBookKindInfo& Info() const { return BookKindInfo(kind_); }

    // Settings read at creation.
    QString FOpenDir;
    QString FSaveDir;
    bool FBusy = false;
    int FPageRow = 1;

    // "파일 탐색기"
    QTreeWidget* ShellTreeView1;     // folders only, each item's data its full path
    QListWidget* ShellListView1;
    QLineEdit* pathname;
    QLineEdit* imgname;
    QProgressBar* suiProgressBar1;
    QPushButton* suiButton3;    // 추가
    // "추가된 서류 (한 권)"
    StringGrid* fgrid;
    QPushButton* suiButton2;    // 취소
    TDocumentViewer* ImgView;
    // "등록할 한 권의 정보" (a kind shows its own fields)
    QLineEdit* f_sdate;
    QLineEdit* f_kname = nullptr;
    QLineEdit* f_bname = nullptr;
    QLineEdit* f_scode = nullptr;   // tjb
    QLineEdit* f_edate = nullptr;   // hz
    QLineEdit* f_zname = nullptr;
    QLineEdit* f_xarea = nullptr;
    QLineEdit* f_jbct = nullptr;
    QLineEdit* f_jact = nullptr;
    QLineEdit* f_obct = nullptr;
    QLineEdit* f_oact = nullptr;
    // "실행"
    QPushButton* suiButton18 = nullptr;   // 등록
    QPushButton* suiButton26 = nullptr;   // hz: 신규

    // The folder shown in the tree (native, no trailing separator).
    QString SelectedFolder() const;
    void SetFolder(const QString& folder);

    // Handlers.
    void FormCreate();
    void FormShow() override;
    bool FormCloseQuery();
    void ShellTreeView1Click();
    void ShellListView1Click();
    void suiButton3Click();    // 추가
    void suiButton2Click();    // 취소
    void fgridClick();
    void suiButton18Click();   // 등록
    void suiButton26Click();   // 신규 (hz)
    void ResetBook();
    void ResetFiles();
    void RenumberRows();
    // Files of the file list in list order.
    QStringList ListedFiles() const;

protected:
    void FormClose() override;

private:
    void buildFields(QGridLayout* grid);
    void showFile(const QString& file);
    bool required() const;
    TBookRow bookValues() const;
    void fillFileList();
    void showFolderInTree();
    void fillFolderItem(QTreeWidgetItem* item);

    TBookKind kind_;
    QString folder_;
    QString toldFolder_; // the folder whose unlisted scans the clerk was last told of
};

class Tidn_insert : public TBookInsert {
public:
    explicit Tidn_insert(QWidget** slot) : TBookInsert(TBookKind::Idn, slot) {}
};
class Thz_insert : public TBookInsert {
public:
    explicit Thz_insert(QWidget** slot) : TBookInsert(TBookKind::Hz, slot) {}
};
class Ttjb_insert : public TBookInsert {
public:
    explicit Ttjb_insert(QWidget** slot) : TBookInsert(TBookKind::Tjb, slot) {}
};
class Tbb_insert : public TBookInsert {
public:
    explicit Tbb_insert(QWidget** slot) : TBookInsert(TBookKind::Bb, slot) {}
};

extern QWidget* idn_insert;
extern QWidget* hz_insert;
extern QWidget* tjb_insert;
extern QWidget* bb_insert;

} // namespace rz
