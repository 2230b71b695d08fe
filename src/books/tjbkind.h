#pragma once
// Ttjb_kind "전산화문서 종류 관리": the list of special-act document kinds (c_tjbkind), the one
// kind table users edit. The rules (listing, the name check, insert, rename, delete) are plain
// functions; the window calls them.
#include <QString>
#include <vector>

#include "common/c8lib.h"
#include "sheets/cardcommon.h"

class QLineEdit;
class QPushButton;

namespace rz {

class StringGrid;

// Every kind in code order ("select * from c_tjbkind order by xcode").
std::vector<TCodeName> LoadTjbKinds();
// True when the name, trimmed, is empty or a kind already has it. The trimmed name is what
// the check asks the database for (and what 추가 and 수정 store), so " 보증서 " and "보증서"
// are one name; the database compares them as it compares every name.
bool KindNameExists(const QString& name);
// Inserts a kind (the database gives its code); the name is stored trimmed.
void InsertTjbKind(const QString& name);
// Renames a kind; the name is stored trimmed.
void RenameTjbKind(int xcode, const QString& name);
void DeleteTjbKind(int xcode);

inline const QString kMsgKindNameTaken = QStringLiteral("이미 등록된 문서코드/명이거나 잘못된 입력입니다! 확인하십시오.");

class Ttjb_kind : public TCardWindow {
    Q_OBJECT
public:
    explicit Ttjb_kind(QWidget** slot, QWidget* parent = nullptr);

    int FRow = 1;           // selected row (every cell selection)

    StringGrid* pgrid;
    QPushButton* suiButton3;    // 삭제 (disabled)
    QLineEdit* zname;
    QLineEdit* zcode;
    QPushButton* suiButton14;   // 추가
    QPushButton* suiButton15;   // 수정
    QPushButton* suiButton4;    // 닫기
    QPushButton* suiButton27;   // 엑셀 (disabled)

    void FormCreate();
    void FillKindGrid();
    void pgridClick();
    void suiButton14Click();    // 추가
    void suiButton15Click();    // 수정
    void suiButton3Click();     // 삭제
    void suiButton27Click();    // 엑셀

protected:
    void showEvent(QShowEvent* e) override;
};

extern QWidget* tjb_kind;

} // namespace rz
