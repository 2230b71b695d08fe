#pragma once
// Tbb_view "비법인등록대장 조회": the book view frame on the non-corporate registers: volumes found by a register entry, no function keys.
#include "books/book_view.h"

namespace rz {

class Tbb_view : public TBookView {
public:
    explicit Tbb_view(QWidget* parent = nullptr);
};

extern QWidget* bb_view;

} // namespace rz
