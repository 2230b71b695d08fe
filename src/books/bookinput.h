#pragma once
// Pieces the kinds' page input panels (bookinput_*.cpp) share: the owner's name and number of
// an idn applicant page or an hz plan page, the lots before and after a movement, kind lists.
#include <QString>
#include <vector>

#include "books/bookfile.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace rz {

struct TPageLot;

// What an empty registration number field shows.
inline const QString kNoRegNumber = QStringLiteral("000000-0000000");

// A kind list of the panel (50 items visible).
QComboBox* NewKindList(QWidget* parent, const char* name);
// Owner name (25 Korean characters) and registration number (13 digits, zero filled).
QLineEdit* NewOwnerNameEdit(QWidget* parent, const char* name);
QLineEdit* NewRegNumberEdit(QWidget* parent, const char* name);

// Puts the stored owner of the page (table c_idnown / c_hzown) into the two fields; a page
// without owner row leaves them as they are.
void ShowPageOwner(const QString& table, const TBookPage& page, QLineEdit* name, QLineEdit* reg);
// Enter in the name field: one stored number for the name fills the number field; several
// people of that name make the user type it (no one else's number is filled in).
void FillOwnerNumber(const QString& table, QLineEdit* name, QLineEdit* reg);
// The page's lots before (c_idnbefor / c_hzbefor) and then after the movement.
std::vector<TPageLot> LoadMovementLots(const QString& beforeTable, const QString& afterTable, const TBookPage& page);

} // namespace rz
