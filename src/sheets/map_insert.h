#pragma once
// Map register windows: Tck_insert "측량결과도 등록", Twd_insert "세부측량원도 등록" and
// Tzi_insert "지적(임야)도 등록". A scanned map is chosen, given its sheet data and its lots
// with markers (and, ck and wd, back sides and attachments), and on 등록 moved into the kind's
// store with its rows (RegisterMapSheet). One window, configured by the kind's descriptor; zi
// has one panel instead of two tabs, no 신규, no year, kind or attachments and no help key.
#include <QString>
#include <memory>

#include "sheets/cardcommon.h"
#include "sheets/mapfile.h"
#include "sheets/mapwidgets.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rz {

class StringGrid;
class TDocumentViewer;
class TMapLotPanel;
class TMapSheetPanel;
class TViewerOutput;

inline const QString kMsgMapLoadFailed = QStringLiteral("올바른 파일포맷이 아니거나 파일을 찾을 수 없습니다!");
inline const QString kMapDialogTitle = QStringLiteral("등록할 측량 결과도 선택");
inline const QString kMapDialogFilter = QStringLiteral(
    "All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp;|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");

class TMapInsert : public TCardWindow {
    Q_OBJECT
public:
    TMapInsert(TMapKind kind, QWidget** slot, QWidget* parent);
    ~TMapInsert() override;

    const TMapKindInfo& kind;

    // Form fields.
    QString FOpenDir;
    QString FSaveDir;
    QString FViewMode;
    bool FShowingAttachment = false;
    int FAttachRow = 1;

    // Front and sheet data ("앞면"; zi: the panel "색인 정보 입력").
    QTabWidget* suiPageControl2 = nullptr;   // "앞면", "뒷면, 첨부서류" (ck, wd)
    QLineEdit* pathname;
    QLineEdit* imgname;
    QPushButton* suiButton7;                 // 도면선택 (front)
    TMapSheetPanel* sheet;
    TMapLotPanel* lots;

    // Back sides and attachments (ck, wd; nullptr for zi).
    QPushButton* suiButton11 = nullptr;      // 도면선택 (attachment)
    QLineEdit* pathname2 = nullptr;
    QLineEdit* imgname2 = nullptr;
    QComboBox* kindbox = nullptr;
    QPushButton* suiButton15 = nullptr;      // 추가
    StringGrid* xgrid = nullptr;
    QPushButton* suiButton10 = nullptr;      // 취소

    // Actions.
    QPushButton* suiButton1;                 // 등록
    QPushButton* suiButton2 = nullptr;       // 신규 (ck, wd)

    TDocumentViewer* ImgView;
    TMapViewerPanel viewerPanel;

    // Handlers.
    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void HelpRequested() override;
    void ResetForm();
    void suiButton7Click();    // choose the front
    void suiButton11Click();   // choose an attachment
    void suiButton15Click();   // add the attachment
    void suiButton10Click();   // cancel an attachment
    void xgridClick();         // show an attachment
    void suiButton1Click();    // 등록
    void suiButton2Click();    // 신규
    bool FormCloseQuery();

    // The chosen front (folder + name) is set.
    bool FrontChosen() const;
    // Loads the front again after an attachment was shown.
    void ShowFront();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QWidget* BuildFrontPanel(QWidget* parent);
    QWidget* BuildAttachmentPage(QWidget* parent);
    QString PickFile();
    // Loads a file with the wait picture and the progress bar; false (viewer unchanged) on failure.
    bool LoadWithBar(const QString& file, int zoomItem, int midway);
    bool AttachmentListed(const QString& file) const;
    void SetAttachmentChoice(const QString& folder, const QString& name);

    std::unique_ptr<TViewerOutput> output_;
    QString lastDialogFile_;
    bool addingAttachment_ = false;
};

class Tck_insert : public TMapInsert {
    Q_OBJECT
public:
    explicit Tck_insert(QWidget* parent = nullptr);
};
class Twd_insert : public TMapInsert {
    Q_OBJECT
public:
    explicit Twd_insert(QWidget* parent = nullptr);
};
class Tzi_insert : public TMapInsert {
    Q_OBJECT
public:
    explicit Tzi_insert(QWidget* parent = nullptr);
};

extern QWidget* ck_insert;
extern QWidget* wd_insert;
extern QWidget* zi_insert;

} // namespace rz
