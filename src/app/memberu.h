#pragma once
// User window: lists, adds, modifies and deletes the members of c_member. The chief
// administrator sees and edits every member; any other user only his own record, without
// changing his id or level. Passwords are stored as Argon2id hashes and never shown: the
// password field takes a new password (empty on 수정 keeps the stored one).
#include <QHash>

#include "core/workwindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace rz {

class Query;
class StringGrid;

class Tmember : public TWorkWindow {
    Q_OBJECT
public:
    explicit Tmember(QWidget** slot = nullptr);

    StringGrid* sgrid;
    QLineEdit* mid;
    QLineEdit* mpass;
    QLineEdit* mname;
    QComboBox* mpower;
    QLineEdit* mlabel;
    QLineEdit* mtel;
    QPushButton* InsertButton; // "등록"
    QPushButton* UpdateButton; // "수정"
    QPushButton* DeleteButton; // "삭제"
    QPushButton* CloseButton;  // "닫기"

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FillGrid();
    void sgridClick();
    void InsertClick();
    void UpdateClick();
    void DeleteClick();
    void CloseClick();

    int SelectedRow() const { return selRow_; }
    // Makes row the selected row as a pick in the grid does (select-cell, then click).
    void SelectRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    bool hasSelectedMember() const;
    int selectedCode() const;
    int selectedLevel() const;
    // The id in mid belongs to a member other than exceptCode: shows the message, selects
    // the id and returns true.
    bool refuseTakenId(int exceptCode);
    // ExeQuery, closed and cleared for the next statement.
    static Query& statement();
    int selRow_ = 1;
    bool shown_ = false;
    bool activated_ = false;
    QHash<int, int> levels_; // xpower by xcode of the listed rows
};

// Global `member` (the window registry creates the window by class name).
extern QWidget* member;

} // namespace rz
