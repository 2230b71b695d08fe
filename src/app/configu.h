#pragma once
// Settings window: edits most keys of revozod.ini group by group. Each group's "적용" writes
// only that group; "닫기" makes the main window read its settings again and closes.
#include <QMap>

#include "core/workwindow.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace rz {

class Tconfig : public TWorkWindow {
    Q_OBJECT
public:
    explicit Tconfig(QWidget** slot = nullptr);

    QTabWidget* PageControl;
    // 기본 설정
    QComboBox* ScaleCombo;  // 토지대장
    QComboBox* ScaleCombo1; // 측량결과도
    QComboBox* idnscale;    // 이동결의서
    QCheckBox* memock;
    QCheckBox* ckview;
    QCheckBox* stdck;
    // 출력 설정
    QCheckBox* ckcolor;
    QCheckBox* cksize;
    QLineEdit* prnq;
    QLineEdit* prntxt;
    QCheckBox* labelck;
    QCheckBox* frameck;
    // folders and files
    QLineEdit* cardsave;
    QLineEdit* cardre;
    QLineEdit* marker;
    QLineEdit* idnsave;
    QLineEdit* idnre;
    QLineEdit* hzsave;
    QLineEdit* hzre;
    QLineEdit* cksave;
    QLineEdit* ckre;
    QLineEdit* cadpath;
    QLineEdit* vppath;
    // 시스템
    QLineEdit* jusoset;
    QComboBox* filedrive;
    QLineEdit* filefolder;
    QPushButton* CloseButton; // "닫기"

    void FormCreate();
    // "적용" of a group, by the name of the group's first control ("ScaleCombo", "memock",
    // "cardsave", "filedrive", ...); the button's object name is "apply_" + that name.
    void Apply(const QString& group);
    // "폴더변경" of a folder edit (button "pick_" + edit name).
    void PickFolder(QLineEdit* edit);
    // "파일선택" (AutoCAD, VP Studio) and "불러오기" (marker).
    void PickProgram(QLineEdit* edit);
    void PickMarker();
    // Drive change ("적용" of the drive group).
    void ApplyDrive();
    void CloseClick();

    static QStringList CardScaleItems();
    static QStringList ScaleItems();

private:
    QMap<QString, std::function<void()>> apply_;
};

// Global `config` (the window registry creates the window by class name).
extern QWidget* config;

} // namespace rz
