#pragma once
// Tcard_view "토지대장 조회": finds the faces of one lot, shows a face at its zoom, and prints
// certified copies of a face with its other side or of a whole 공유지연명부 bundle through the
// output block (a face that cannot be read is passed over and named when the print ends, and
// the view then shows the face the selection ended on, or none); capture, Word and
// printer-change buttons.
#include <memory>

#include "sheets/cardsearch.h"

class QCheckBox;

namespace rz {

class TViewerOutput;

class Tcard_view : public TCardSearchWindow {
    Q_OBJECT
public:
    explicit Tcard_view(QWidget* parent = nullptr);
    ~Tcard_view() override;

    int FVScale = 5;
    QString FMarkerFile;
    // The result row whose face the viewer shows (the page the edited view belongs to).
    int FShownRow = -1;

    // Print panel and export buttons.
    QPushButton* suiButton13;   // 출력
    QCheckBox* CheckBox1;       // 수정출력
    QCheckBox* oneck;           // 낱장 출력
    QPushButton* suiButton15;   // 프린터변경
    QPushButton* suiButton7;    // 화면 캡쳐 출력
    QPushButton* suiButton11;   // MicroSoft Word로 보내기
    QPushButton* suiButton12;   // 화면 캡쳐 저장
    QPushButton* suiButton10;   // 화면 캡쳐 MicroSoft Word로 보내기
    QPushButton* suiButton1;    // 닫기
    QPushButton* Panel2;        // 비율저장
    // Viewer tool strip.
    QPushButton* suiButton6;    // 돋보기
    QPushButton* suiButton3;    // 돋보기 환경
    QPushButton* suiButton5;    // 취소
    QPushButton* suiButton2;    // 적용
    QPushButton* suiButton17;   // 마커
    QPushButton* suiButton4;    // 흑/백

    TViewerOutput& Output() { return *output_; }

    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(int key) override;
    void ygridDblClick();       // opens the selected face
    void suiButton13Click();    // 출력
    void Panel2Click();         // 비율저장
    void suiButton1Click();

protected:
    void ClearResults() override;
    void AfterSearch(int count) override;
    void FaceLost() override;

private:
    // After a print moved the selection: the selected face is opened, or with `readable`
    // false (its picture could not be read for the print) the view is emptied.
    void ShowSelectedFace(bool readable);
    std::unique_ptr<TViewerOutput> output_;
};

extern QWidget* card_view;

} // namespace rz
